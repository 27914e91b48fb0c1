/*
 * Tests the editors for Fibonacci levels and for take-profit levels through the JSON they take and
 * return and through clicks on their rows. Levels given to the constructor or to set_levels become
 * rows, and levels() reads the rows back, so most checks compare what went in with what comes out.
 * Adding a level depends on the last row, and removing one changes which row goes without a
 * separator. The colour dialog is replaced by a callback for the length of one test, so no window
 * opens.
 */
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFrame>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/fib_level_row.h"
#include "charting/drawing_tools/fib_levels_editor.h"
#include "charting/drawing_tools/rr_tp_level_row.h"
#include "charting/drawing_tools/rr_tp_levels_editor.h"
#include "widgets/color_picker.h"
#include "widgets/theme_toggle.h"

namespace orvanta {
namespace {

// Keeps the order of the rows, so comparisons also check the order. Every record must hold a
// number under "value".
std::vector<double> values_of(const Json& levels) {
  std::vector<double> out;
  for (const Json& l : levels) out.push_back(l["value"].get<double>());
  return out;
}

TEST(FibLevelsEditor, DefaultsAndRecordShape) {
  // An empty array given to the constructor brings the default levels, whereas an empty array
  // given to set_levels later leaves the editor with no rows.
  FibLevelsEditor editor(Json::array());
  const Json levels = editor.levels();
  EXPECT_EQ(values_of(levels), (std::vector<double>{0.0, 0.236, 0.382, 0.5, 0.618, 1.0}));
  EXPECT_EQ(levels[0], (Json{{"value", 0.0}, {"visible", true}, {"color", "#d4af37"}}));
  EXPECT_EQ(editor.rows()[0]->visible_cb->size(), QSize(31, 16));
  EXPECT_EQ(editor.rows()[0]->value_spin->size(), QSize(80, 24));

  RrTpLevelsEditor tp;
  // These records have no colour, unlike those of the other editor.
  EXPECT_EQ(tp.levels(), Json::parse(R"([{"value":1.0,"visible":true},{"value":2.0,"visible":true},
                                         {"value":3.0,"visible":true}])"));
}

TEST(FibLevelsEditor, ValuesAreClampedAndRoundedAndBadInputFallsBack) {
  // Values are rounded to four decimals, 0.23606 to 0.2361, and limited to -10 to 10. A missing
  // colour and an unreadable one differ: the first takes the default #d4af37, the second becomes
  // white. An unreadable value becomes 0.
  struct Case {
    const char* name;
    Json level;
    Json want;
  } cases[] = {
      {"four decimals", Json{{"value", 0.23606}, {"visible", false}, {"color", "#FF0000"}},
       Json{{"value", 0.2361}, {"visible", false}, {"color", "#ff0000"}}},
      {"above the range", Json{{"value", 12}}, Json{{"value", 10.0}, {"visible", true}, {"color", "#d4af37"}}},
      {"below the range", Json{{"value", -11.5}}, Json{{"value", -10.0}, {"visible", true}, {"color", "#d4af37"}}},
      {"no number", Json{{"value", "x"}, {"color", "not a colour"}},
       Json{{"value", 0.0}, {"visible", true}, {"color", "#ffffff"}}},
      {"text number", Json{{"value", " 0.5 "}}, Json{{"value", 0.5}, {"visible", true}, {"color", "#d4af37"}}},
      {"bare number", Json(0.786), Json{{"value", 0.786}, {"visible", true}, {"color", "#d4af37"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FibLevelsEditor editor(Json::array({c.level}));
    EXPECT_EQ(editor.levels(), Json::array({c.want}));
  }
  // Here the range is 0 to 100, and an unreadable value becomes 1 and not 0.
  struct TpCase {
    const char* name;
    Json level;
    double want;
  } tp_cases[] = {{"negative", Json{{"value", -1}}, 0.0},
                  {"above", Json{{"value", 250}}, 100.0},
                  {"unreadable", Json{{"value", nullptr}}, 1.0},
                  {"rounded", Json{{"value", 2.00004}}, 2.0}};
  for (const TpCase& c : tp_cases) {
    SCOPED_TRACE(c.name);
    RrTpLevelsEditor editor(Json::array({c.level}));
    EXPECT_EQ(values_of(editor.levels()), std::vector<double>{c.want});
  }
}

TEST(FibLevelsEditor, AddFollowsTheLastRow) {
  FibLevelsEditor fib;
  // A new level lies 0.1 above the last row, so 1.0 is followed by 1.1.
  QTest::mouseClick(fib.add_button(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(values_of(fib.levels()).back(), 1.1);
  EXPECT_EQ(fib.levels().back(), (Json{{"value", 1.1}, {"visible", true}, {"color", "#d4af37"}}));

  fib.set_levels(Json::array());
  EXPECT_EQ(fib.levels(), Json::array());
  // With no last row to follow, the new level starts at 1.272.
  fib.add_level();
  EXPECT_EQ(values_of(fib.levels()), std::vector<double>{1.272});

  fib.set_levels(Json::array({Json{{"value", 10}}}));
  // The limit of 10 holds here as well: the new row stays at 10 and repeats the value before it,
  // as duplicates are allowed.
  fib.add_level();
  EXPECT_EQ(values_of(fib.levels()), (std::vector<double>{10.0, 10.0}));

  RrTpLevelsEditor tp;
  // This editor steps by 1 from the last row and starts at 1 when it is empty.
  tp.add_level();
  EXPECT_EQ(values_of(tp.levels()), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
  tp.set_levels(Json::array());
  tp.add_level();
  EXPECT_EQ(values_of(tp.levels()), std::vector<double>{1.0});
}

TEST(FibLevelsEditor, RemovingRowsKeepsOrderAndSeparators) {
  FibLevelsEditor fib;
  fib.show();
  auto separators = [&] {
    std::vector<bool> out;
    // isHidden tells whether the separator itself was hidden, whether or not its parents are on
    // screen.
    for (const FibLevelRow* r : fib.rows()) out.push_back(!r->separator->isHidden());
    return out;
  };
  EXPECT_EQ(separators(), (std::vector<bool>{true, true, true, true, true, false}));
  // A QPointer becomes null when its object is destroyed, which is how the test sees the moment of
  // deletion.
  QPointer<FibLevelRow> second = fib.rows()[1];
  QTest::mouseClick(second->remove_btn, Qt::LeftButton);
  EXPECT_EQ(values_of(fib.levels()), (std::vector<double>{0.0, 0.382, 0.5, 0.618, 1.0}));
  ASSERT_TRUE(second);  // destroyed only once the event loop runs
  EXPECT_TRUE(second->isHidden());
  // Delivers the pending deletions directly, since no event loop runs here to do it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);

  // The row before the removed one is now last and must lose its separator.
  QTest::mouseClick(fib.rows().back()->remove_btn, Qt::LeftButton);
  EXPECT_EQ(separators(), (std::vector<bool>{true, true, true, false}));
  while (!fib.rows().isEmpty()) QTest::mouseClick(fib.rows().front()->remove_btn, Qt::LeftButton);
  EXPECT_EQ(fib.levels(), Json::array());

  RrTpLevelsEditor tp;
  QTest::mouseClick(tp.rows()[2]->remove_btn, Qt::LeftButton);
  EXPECT_EQ(values_of(tp.levels()), (std::vector<double>{1.0, 2.0}));
  EXPECT_TRUE(tp.rows()[1]->separator->isHidden());
}

TEST(FibLevelsEditor, ChipOpensTheLevelColourChooser) {
  std::vector<ColorPickRequest> asked;
  // The answer has an alpha of 40, but the request asks for no alpha, so only the channels 12, 34
  // and 56 reach the stored "#123456".
  std::optional<QColor> answer = QColor(0x12, 0x34, 0x56, 40);
  // The callback holds answer by reference, so changing it later changes what the next click gets.
  ScopedColorPicker picker([&](const ColorPickRequest& r) {
    asked.push_back(r);
    return answer;
  });
  FibLevelsEditor fib(Json::array({Json{{"value", 0.5}, {"color", "#00ff00"}}}));
  FibLevelRow* row = fib.rows()[0];
  QTest::mouseClick(row->color_btn, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Choose Level Color");
  EXPECT_FALSE(asked[0].alpha);
  EXPECT_EQ(asked[0].initial, QColor("#00ff00"));
  EXPECT_EQ(fib.levels()[0]["color"], "#123456");

  // An empty answer stands for a cancelled dialog and must leave the colour as it was.
  answer.reset();
  QTest::mouseClick(row->color_btn, Qt::LeftButton);
  EXPECT_EQ(fib.levels()[0]["color"], "#123456");

  row->visible_cb->click();
  EXPECT_EQ(fib.levels()[0]["visible"], false);
}

}  // namespace
}  // namespace orvanta
