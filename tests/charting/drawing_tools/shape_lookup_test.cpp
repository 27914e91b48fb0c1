/*
 * Looks shapes up by id in a payload whose ids are padded, non-ASCII or not strings, and tells
 * which shape was found by its "p".
 */
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"

namespace orvanta::test {
namespace {

using ShapeLookupTest = ChartTest;

// Ids are matched trimmed on both sides, whatever blank pads them.
TEST_F(ShapeLookupTest, ShapeByIdMatchesTrimmedIds) {
  // The "p" values are distinct and none is 0, which leaves 0 free to mean no match. U+00A0 and
  // U+3000 are blanks outside ASCII.
  view_->_edit_drawings_payload()["shapes"] = Json::array({
      Json{{"id", "plain"}, {"type", "hline"}, {"p", 1.0}},
      Json{{"id", "  padded\t"}, {"type", "hline"}, {"p", 2.0}},
      Json{{"id", "\u00a0wide\u3000"}, {"type", "hline"}, {"p", 3.0}},
      Json{{"id", 7}, {"type", "hline"}, {"p", 4.0}},
      Json{{"id", "plain2"}, {"type", "hline"}, {"p", 5.0}},
      Json{{"id", "ünï"}, {"type", "hline"}, {"p", 6.0}},
  });
  struct Case {
    const char* wanted;
    double p;  // 0: none
  };
  // " plain " trims to "plain" and finds 1.0; "plai" is only a prefix, and "7" does not match the
  // numeric id 7.
  const Case cases[] = {
      {"plain", 1.0}, {" plain ", 1.0}, {"padded", 2.0}, {"wide", 3.0},  {"7", 0.0},
      {"plain2", 5.0}, {"plai", 0.0},   {"", 0.0},       {"ünï", 6.0}, {"\u00a0ünï", 6.0},
  };
  ChartDrawingTools& tools = *view_->drawing_tools();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    const Json* shape = tools._shape_by_id(QString::fromUtf8(c.wanted));
    if (c.p == 0.0) {
      EXPECT_EQ(shape, nullptr);
    } else {
      ASSERT_NE(shape, nullptr);
      EXPECT_DOUBLE_EQ((*shape)["p"].get<double>(), c.p);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
