// The chart header's timeframe box shows every code whole, in both looks.

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "chart_panel_fixture.h"
#include "theming/theme_apply.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// The width a line edit has for its text, as it lays the text out: the
// contents rect of its style, less its text margins and the two pixels it
// keeps on either side.
int text_room(QLineEdit* edit) {
  QStyleOptionFrame opt;
  opt.initFrom(edit);
  opt.rect = edit->rect();
  opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  if (edit->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
  const QRect contents =
      edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(edit->textMargins());
  return contents.width() - 2 * 2;
}

// What the text needs to show whole: its advance, the cursor's pixel after
// it, and whatever its first and last glyphs reach outside the advance.
int text_need(QLineEdit* edit, const QString& text) {
  const QFontMetrics fm(edit->font());
  return fm.horizontalAdvance(text) + 1 + std::max(0, -fm.leftBearing(text.front())) +
         std::max(0, -fm.rightBearing(text.back()));
}

class TimeframeBoxTest : public ChartPanelTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_P(TimeframeBoxTest, EveryCodeFitsTheBox) {
  const QString mode = QString::fromLatin1(GetParam());
  store_theme_mode(mode);
  apply_theme(qApp, mode);
  ChartPanel& p = shown_panel_with_body(900, 560);
  p.apply_theme(mode);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  QLineEdit* edit = p.tf_combo->lineEdit();
  ASSERT_NE(edit, nullptr);
  for (const QString& code : TF_OPTIONS) {
    SCOPED_TRACE(code.toStdString());
    p.set_selection(p.symbol(), code);
    QApplication::processEvents();
    ASSERT_EQ(edit->text(), code);
    EXPECT_LE(text_need(edit, code), text_room(edit))
        << "box " << p.tf_combo->width() << " px, line edit " << edit->width() << " px";
  }
  EXPECT_LE(p.tf_combo->width(), 67) << "the box keeps its width";
}

INSTANTIATE_TEST_SUITE_P(BothLooks, TimeframeBoxTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta::test
