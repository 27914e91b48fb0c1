// The application look re-polishes every widget once per switch, each after
// its parent, and keeps the Fusion style in force rather than making a new
// one.

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

// Counts the style changes it is told of, and notes which of its ancestors
// had been told already.
class StyleChangeLog : public QLabel {
 public:
  StyleChangeLog(const QString& name, std::vector<QString>& order, QWidget* parent)
      : QLabel(name, parent), _order(order) {
    setObjectName(name);
  }
  int style_changes = 0;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::StyleChange) {
      ++style_changes;
      _order.push_back(objectName());
    }
    QLabel::changeEvent(event);
  }

 private:
  std::vector<QString>& _order;
};

class ThemeApplyRepolishTest : public ::testing::Test {
 protected:
  void TearDown() override { qApp->setStyleSheet(QString()); }
  TempHome home_;
};

// Four levels deep, one level hidden: Qt's own re-polish of a changed sheet
// would reach a widget once per ancestor; the switch does each once, parents
// before their children.
TEST_F(ThemeApplyRepolishTest, EachSwitchRestylesEveryWidgetOnceAfterItsParent) {
  std::vector<QString> order;
  auto top = std::make_unique<StyleChangeLog>(QStringLiteral("top"), order, nullptr);
  auto* layout = new QVBoxLayout(top.get());
  auto* middle = new StyleChangeLog(QStringLiteral("middle"), order, top.get());
  layout->addWidget(middle);
  auto* inner = new StyleChangeLog(QStringLiteral("inner"), order, middle);
  auto* deep = new StyleChangeLog(QStringLiteral("deep"), order, inner);
  auto* hidden = new StyleChangeLog(QStringLiteral("hidden"), order, inner);
  top->show();
  hidden->hide();
  apply_theme(qApp, QStringLiteral("dark"));
  QApplication::processEvents();

  const std::vector<StyleChangeLog*> logs = {top.get(), middle, inner, deep, hidden};
  auto position = [&](const char* name) {
    return std::find(order.begin(), order.end(), QString::fromLatin1(name)) - order.begin();
  };
  for (const char* mode : {"light", "dark", "light"}) {
    SCOPED_TRACE(mode);
    order.clear();
    for (StyleChangeLog* log : logs) log->style_changes = 0;
    apply_theme(qApp, QString::fromLatin1(mode));
    for (StyleChangeLog* log : logs) {
      EXPECT_EQ(log->style_changes, 1) << log->objectName().toStdString();
    }
    EXPECT_LT(position("top"), position("middle"));
    EXPECT_LT(position("middle"), position("inner"));
    EXPECT_LT(position("inner"), position("deep"));
    EXPECT_LT(position("inner"), position("hidden"));
  }
}

// The widgets wear the new sheet's colours after the switch, the hidden one
// too, though Qt itself re-polished none of them.
TEST_F(ThemeApplyRepolishTest, EveryWidgetWearsTheNewLookShownOrHidden) {
  std::vector<QString> order;
  auto top = std::make_unique<StyleChangeLog>(QStringLiteral("top"), order, nullptr);
  auto* layout = new QVBoxLayout(top.get());
  auto* shown = new StyleChangeLog(QStringLiteral("shown"), order, top.get());
  auto* hidden = new StyleChangeLog(QStringLiteral("hidden"), order, top.get());
  layout->addWidget(shown);
  layout->addWidget(hidden);
  top->show();
  hidden->hide();
  struct Case {
    const char* mode;
    QColor window;
    QColor text;
  };
  // bg_window and fg of each look.
  const Case cases[] = {{"dark", QColor(0x0b, 0x0f, 0x14), QColor(0xff, 0xd5, 0x4a)},
                        {"light", QColor(0xff, 0xff, 0xff), QColor(0x11, 0x18, 0x27)},
                        {"dark", QColor(0x0b, 0x0f, 0x14), QColor(0xff, 0xd5, 0x4a)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    apply_theme(qApp, QString::fromLatin1(c.mode));
    for (QWidget* w : {static_cast<QWidget*>(top.get()), static_cast<QWidget*>(shown), static_cast<QWidget*>(hidden)}) {
      EXPECT_EQ(w->palette().color(QPalette::Window), c.window) << w->objectName().toStdString();
      EXPECT_EQ(w->palette().color(QPalette::WindowText), c.text) << w->objectName().toStdString();
    }
  }
}

// Another style in force is replaced by Fusion; a Fusion style in force, bare
// or under the sheet, is kept.
TEST_F(ThemeApplyRepolishTest, TheFusionStyleInForceIsKeptAnyOtherIsReplaced) {
  auto fusion_under_sheet = []() -> const QStyle* {
    const QStyle* style = QApplication::style();
    if (style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) return style;
    for (const QObject* child : style->children()) {
      const auto* inner = qobject_cast<const QStyle*>(child);
      if (inner && inner->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) return inner;
    }
    return nullptr;
  };
  ASSERT_TRUE(QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive));
  QApplication::setStyle(QStringLiteral("Windows"));
  apply_theme(qApp, QStringLiteral("dark"));
  const QStyle* first = fusion_under_sheet();
  ASSERT_NE(first, nullptr);
  apply_theme(qApp, QStringLiteral("light"));
  EXPECT_EQ(fusion_under_sheet(), first);
  apply_theme(qApp, QStringLiteral("light"));
  EXPECT_EQ(fusion_under_sheet(), first);
  qApp->setStyleSheet(QString());
  ASSERT_EQ(QApplication::style(), first);
  apply_theme(qApp, QStringLiteral("dark"));
  EXPECT_EQ(fusion_under_sheet(), first);
}

}  // namespace
}  // namespace orvanta::test
