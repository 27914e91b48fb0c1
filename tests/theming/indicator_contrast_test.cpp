// Under both looks the indicators of check boxes and radio buttons and the
// arrows of spin boxes stand out from what is around them, and the spin
// buttons sit inside their field.

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/temp_home.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

// Smallest brightness difference, on a scale of 0 to 255, that counts as visible: on a white
// ground of 255 some pixel has to be at 195 or below.
constexpr int MIN_LUMA_STEP = 60;

// The weights add up to 1, so the result stays within 0 to 255; pure red gives 0.299 * 255 = 76.2,
// rounded to 76.
int luma(QColor c) { return static_cast<int>(std::lround(0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue())); }

// The largest luma step between `ground` and any pixel of `rect` in `image`.
int strongest_step(const QImage& image, const QRect& rect, QColor ground) {
  int best = 0;
  // A rectangle wholly outside the image becomes empty, the loops do not run and the result is 0,
  // which fails the callers' minimum.
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, std::abs(luma(image.pixelColor(x, y)) - luma(ground)));
  }
  return best;
}

// Mean luma of the middle of `rect`, where a checked indicator shows its mark.
int middle_luma(const QImage& image, const QRect& rect) {
  const QPoint c = rect.center();
  int sum = 0, n = 0;
  // Nine pixels around the centre, so one odd pixel weighs little. Nothing is clipped here: the
  // centre must lie at least one pixel inside the image.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      sum += luma(image.pixelColor(c.x() + dx, c.y() + dy));
      ++n;
    }
  }
  return sum / n;
}

// Asks the style in force where it puts the indicator, so the rectangle follows the sheet. It is
// in the button's own coordinates and fits a grab of that button.
QRect indicator_rect(QAbstractButton* button, QStyle::SubElement element) {
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.text = button->text();
  // initFrom covers only what all widgets share, so the checked state is added by hand.
  opt.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
  return button->style()->subElementRect(element, &opt, button);
}

// Filled by hand because the widget's own initStyleOption is protected. The option only serves to
// ask for button geometry. The grabbed picture follows the widget's real state: at its minimum of
// 0 the down button is painted as disabled.
QStyleOptionSpinBox spin_option(QAbstractSpinBox* spin) {
  QStyleOptionSpinBox opt;
  opt.initFrom(spin);
  opt.rect = spin->rect();
  opt.subControls = QStyle::SC_All;
  opt.buttonSymbols = spin->buttonSymbols();
  opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  opt.frame = spin->hasFrame();
  return opt;
}

class IndicatorContrastTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { apply_theme(qApp, QString::fromLatin1(GetParam())); }
  // Takes only the sheet off; the style that apply_theme left in force stays.
  void TearDown() override { qApp->setStyleSheet(QString()); }

  // The window ground of the look, read off a plain widget.
  QColor ground() {
    QWidget plain;
    plain.resize(20, 20);
    return plain.grab().toImage().pixelColor(10, 10);
  }

  TempHome home_;
};

TEST_P(IndicatorContrastTest, CheckAndRadioIndicatorsShowInBothStates) {
  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  QList<QAbstractButton*> buttons;
  for (const bool checked : {false, true}) {
    auto* box = new QCheckBox(QStringLiteral("Sync across charts"), &root);
    auto* radio = new QRadioButton(QStringLiteral("Iran"), &root);
    // Radio buttons with one parent exclude each other by default; without that each keeps the
    // state given to it here.
    radio->setAutoExclusive(false);
    box->setChecked(checked);
    radio->setChecked(checked);
    buttons << box << radio;
    layout->addWidget(box);
    layout->addWidget(radio);
  }
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  const QColor window = ground();
  int middles[2][2] = {};  // [radio][checked]
  for (QAbstractButton* b : buttons) {
    const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
    SCOPED_TRACE(std::string(radio ? "radio " : "check box ") + (b->isChecked() ? "checked" : "unchecked"));
    const QRect rect =
        indicator_rect(b, radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator);
    ASSERT_FALSE(rect.isEmpty());
    const QImage image = b->grab().toImage();
    // One pixel that differs enough will do, so the border of an empty box passes. Whether the
    // mark shows is left to the comparison of middles below.
    EXPECT_GE(strongest_step(image, rect, window), MIN_LUMA_STEP);
    middles[radio][b->isChecked()] = middle_luma(image, rect);
  }
  for (const int radio : {0, 1}) {
    SCOPED_TRACE(radio ? "radio" : "check box");
    // Middles of 255 and 190 differ by 65 and pass; 255 and 200 differ by 55 and fail.
    EXPECT_GE(std::abs(middles[radio][1] - middles[radio][0]), MIN_LUMA_STEP) << "checked reads apart from unchecked";
  }
}

TEST_P(IndicatorContrastTest, SpinButtonsSitInsideTheFieldWithVisibleArrows) {
  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  auto* whole = new QSpinBox(&root);
  auto* decimal = new QDoubleSpinBox(&root);
  whole->setFixedWidth(90);
  decimal->setFixedWidth(90);
  layout->addWidget(whole);
  layout->addWidget(decimal);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  for (QAbstractSpinBox* spin : {static_cast<QAbstractSpinBox*>(whole), static_cast<QAbstractSpinBox*>(decimal)}) {
    SCOPED_TRACE(spin->metaObject()->className());
    const QStyleOptionSpinBox opt = spin_option(spin);
    const QImage image = spin->grab().toImage();
    const QRect field = spin->rect();
    for (const auto sc : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
      SCOPED_TRACE(sc == QStyle::SC_SpinBoxUp ? "up" : "down");
      const QRect button = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, sc, spin);
      ASSERT_FALSE(button.isEmpty());
      // Inside the field's frame, not over it.
      EXPECT_TRUE(field.adjusted(1, 1, -1, -1).contains(button)) << button.x() << "," << button.y() << " "
                                                                 << button.width() << "x" << button.height();
      // Samples the button's face near its left and outer edges, away from the arrow in the
      // middle. A button whose top left is (70, 1) is sampled at (72, 2) for "up".
      const QColor face = image.pixelColor(button.left() + 2, sc == QStyle::SC_SpinBoxUp ? button.top() + 1
                                                                                        : button.bottom() - 1);
      // Trimming two pixels at the sides and one at top and bottom keeps the button's border from
      // passing as an arrow.
      EXPECT_GE(strongest_step(image, button.adjusted(2, 1, -2, -1), face), MIN_LUMA_STEP);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothLooks, IndicatorContrastTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta::test
