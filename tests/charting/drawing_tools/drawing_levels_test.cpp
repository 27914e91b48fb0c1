// Fibonacci and risk/reward levels: level records, the rr level list and
// the band layout on a real offscreen chart (bars 100..200 over 9..11).

#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/line_segment_roi.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/level_band_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Seconds for a bar index, 60 to a bar, so T(120) is 1700007200 and stands at plot x 120.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Level 1 lies at p1 and level 0 at p2, whichever of the two is higher.
Json fib(const char* id, int b1, double p1, int b2, double p2, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "fib"}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}
// p1 is the entry and p2 the stop; the side of the trade follows from which is higher.
Json rr(const char* id, int b1, double p1, int b2, double p2, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "rr"}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}

// Flat form of one label map of a band. y is the middle of the text, not its top.
struct Label {
  QString text;
  double x, y, font_size;
  QString color;
};
// Holds a single y because lines_of checks that both ends of a level line are at the same height.
struct Line {
  double x1, y, x2, width;
  QString color;
};

class DrawingLevelsTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  // Puts shapes in the payload as they are and renders.
  void render_raw(const Json& shapes) {
    // Written straight into the payload, without set_drawings_state, so odd styles such as a text
    // size of 5 reach the renderer unchanged.
    view_->_edit_drawings_payload()["shapes"] = shapes;
    d()._render_drawings();
  }
  // A fib or rr keeps its guide as the first item and its band as the second. Returns null for an
  // unknown id, for a drawing with fewer than two items, or when the second item is of another
  // type, so tests check the result before using it where that matters.
  LevelBandOverlayItem* band(const char* id) {
    if (!view_->_drawing_items.contains(id)) return nullptr;
    const DrawingRenderInfo& info = view_->_drawing_items[id];
    return info.items.size() > 1 ? dynamic_cast<LevelBandOverlayItem*>(info.items.at(1)) : nullptr;
  }
  // Keeps the band's own order, which is the order of the visible levels; tests pick lines by that
  // index.
  static QList<Line> lines_of(const LevelBandOverlayItem* b) {
    QList<Line> out;
    for (const QVariant& v : b->lines()) {
      const QVariantMap m = v.toMap();
      EXPECT_DOUBLE_EQ(m["y1"].toDouble(), m["y2"].toDouble());
      out.append({m["x1"].toDouble(), m["y1"].toDouble(), m["x2"].toDouble(), m["width"].toDouble(),
                  m["color"].toString()});
    }
    return out;
  }
  static QList<Label> labels_of(const LevelBandOverlayItem* b) {
    QList<Label> out;
    for (const QVariant& v : b->labels()) {
      const QVariantMap m = v.toMap();
      out.append({m["text"].toString(), m["x"].toDouble(), m["y"].toDouble(), m["font_size"].toDouble(),
                  m["color"].toString()});
    }
    return out;
  }
  static QStringList texts(const QList<Label>& labels) {
    QStringList out;
    for (const Label& l : labels) out << l.text;
    return out;
  }
  // Bar 150 is arbitrary, since the height of a price does not depend on the bar.
  double scene_y(double price) const { return view_->_scene_pos_for_plot_point(150, price)->y(); }
  // Counts bands in the scene itself and not in _drawing_items, so one that was dropped from the
  // map but left in the scene still shows up.
  int bands_in_scene() const {
    int n = 0;
    for (QGraphicsItem* item : view_->plot_widget()->scene()->items()) n += dynamic_cast<LevelBandOverlayItem*>(item) != nullptr;
    return n;
  }
  // The colour expected of levels when neither the level nor the style names one.
  QString stroke() { return d()._default_tool_stroke_color(); }
};

// ---- records ---------------------------------------------------------------------

TEST_F(DrawingLevelsTest, FibLevelRecordsAndTheirFallbacks) {
  // The levels expected whenever the style yields no readable entry at all.
  const QList<double> defaults{0.0, 0.236, 0.382, 0.5, 0.618, 1.0};
  struct Case {
    const char* name;
    Json style;
    QList<double> values;
    QList<bool> visible;
    QStringList colors;  // empty: all in the stroke colour
  };
  // Unreadable entries are dropped one by one, and the defaults come in only when nothing is left.
  // In the mixed case {"level": 0.786} gives 0.786, "0.5" gives 0.5, and value 1 beats level 9.
  // The second 0.5 stays: the list is neither sorted nor cleared of duplicates. An entry whose
  // value is "x" is lost even with a good level beside it, leaving just 0.2.
  const QList<Case> cases{
      {"absent", Json::object(), defaults, {}, {}},
      {"empty list", Json{{"fibLevels", Json::array()}}, defaults, {}, {}},
      {"only unreadable", Json{{"fibLevels", {"x", nullptr, Json{{"color", "#ff0000"}}, true}}}, defaults, {}, {}},
      {"bare numbers", Json{{"fibLevels", {0, 0.5, 1}}}, {0.0, 0.5, 1.0}, {}, {}},
      {"level key, numeric text, order kept",
       Json{{"fibLevels", {Json{{"level", 0.786}}, "0.5", Json{{"value", 1}, {"level", 9}}, 0.5}}},
       {0.786, 0.5, 1.0, 0.5},
       {},
       {}},
      {"value present but unreadable does not fall back to level",
       Json{{"fibLevels", {Json{{"value", "x"}, {"level", 0.3}}, 0.2}}},
       {0.2},
       {},
       {}},
      {"own colour and visibility",
       Json{{"fibLevels", {Json{{"value", 0.5}, {"visible", false}, {"color", "#ff0000"}}, Json{{"value", 1}, {"color", ""}}}}},
       {0.5, 1.0},
       {false, true},
       {"#ff0000", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto specs = d()._fib_level_specs(Json{{"type", "fib"}, {"style", c.style}});
    ASSERT_EQ(specs.size(), c.values.size());
    for (qsizetype i = 0; i < specs.size(); ++i) {
      EXPECT_DOUBLE_EQ(specs[i].value, c.values[i]);
      // An empty list in the table stands for every level visible.
      EXPECT_EQ(specs[i].visible, c.visible.isEmpty() ? true : c.visible[i]);
      // An empty colour, in the table or in the level itself, means the stroke colour.
      const QString want = c.colors.isEmpty() || c.colors[i].isEmpty() ? stroke() : c.colors[i];
      // Compared as QColor, so a different spelling of the same colour passes.
      EXPECT_EQ(QColor(specs[i].color), QColor(want)) << specs[i].color.toStdString();
    }
  }
  // The stroke colour of the style is the colour of levels without their own.
  const auto own = d()._fib_level_specs(Json{{"style", {{"strokeColor", "#123456"}, {"fibLevels", {0.5}}}}});
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(QColor(own[0].color), QColor("#123456"));
  // With no level list the defaults take the style's stroke colour too; index 3 is level 0.5.
  const auto dflt = d()._fib_level_specs(Json{{"style", {{"strokeColor", "#123456"}}}});
  ASSERT_EQ(dflt.size(), 6);
  EXPECT_EQ(QColor(dflt[3].color), QColor("#123456"));
}

TEST_F(DrawingLevelsTest, RiskRewardTargetsAndLevels) {
  struct Case {
    const char* name;
    Json style;
    QList<double> values;
  };
  // A count makes the targets 1 to n, with n held between 1 and 10: 25 gives ten, -2 gives one,
  // and 2.9 is cut to two. Zero is not held to 1 but gives the default three, as does a count that
  // cannot be read. A list with a readable entry overrides the count and keeps its order, so 1.5
  // stays before 0.5.
  const QList<Case> cases{
      {"absent", Json::object(), {1, 2, 3}},
      {"tpLevels 25", Json{{"tpLevels", 25}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"tpLevels -2", Json{{"tpLevels", -2}}, {1}},
      {"tpLevels 2.9 whole part", Json{{"tpLevels", 2.9}}, {1, 2}},
      {"empty list with 0", Json{{"rrTpLevels", Json::array()}, {"tpLevels", 0}}, {1, 2, 3}},
      {"unreadable count", Json{{"tpLevels", "many"}}, {1, 2, 3}},
      {"own list wins over the count", Json{{"rrTpLevels", {1.5, Json{{"level", 0.5}}}}, {"tpLevels", 9}}, {1.5, 0.5}},
      {"only unreadable entries", Json{{"rrTpLevels", {"x", nullptr}}}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto specs = d()._rr_tp_level_specs(Json{{"type", "rr"}, {"style", c.style}});
    ASSERT_EQ(specs.size(), c.values.size());
    for (qsizetype i = 0; i < specs.size(); ++i) EXPECT_DOUBLE_EQ(specs[i].value, c.values[i]);
  }

  const ChartPalette& pal = chart_palette("dark");
  struct Level {
    QString label;
    double price;
  };
  // An ASSERT leaves only this lambda. A wrong number of levels skips the comparison for that
  // shape, and the checks after it still run.
  const auto check = [&](const Json& shape, const QList<Level>& want) {
    const auto got = d()._rr_level_descriptors(shape);
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].label, want[i].label);
      EXPECT_NEAR(got[i].price, want[i].price, 1e-9) << want[i].label.toStdString();
      EXPECT_EQ(got[i].text_color, got[i].line_color);
    }
  };
  {
    SCOPED_TRACE("buy");
    // The stop is below the entry, so this is a buy with a risk of 100 - 95 = 5. Target n is at
    // 100 + 5n: 105, 110 and 115.
    check(rr("a", 0, 100, 5, 95), {{"SL", 95}, {"E", 100}, {"1", 105}, {"2", 110}, {"3", 115}});
  }
  {
    SCOPED_TRACE("sell");
    // The stop is above the entry, so the same distance counts downwards: 95, 90 and 85.
    check(rr("a", 0, 100, 5, 105), {{"SL", 105}, {"E", 100}, {"1", 95}, {"2", 90}, {"3", 85}});
  }
  {
    SCOPED_TRACE("hidden target, fractions, zero on the entry");
    // Targets are multiples of the risk of 5: 1.5 gives 107.5, 0 gives the entry price and 0.5
    // gives 102.5. The hidden 2 leaves no gap in the list.
    check(rr("a", 0, 100, 5, 95, {{"rrTpLevels", {Json{{"value", 2}, {"visible", false}}, 1.5, 0, 0.5}}}),
          {{"SL", 95}, {"E", 100}, {"1.5", 107.5}, {"0", 100}, {"0.5", 102.5}});
  }
  // Entry and stop at one price leave no risk to multiply, so there are no levels, not even SL and
  // E.
  EXPECT_TRUE(d()._rr_level_descriptors(rr("a", 0, 100, 5, 100)).isEmpty());

  // Colours: own keys, their second names, then the palette; "#rrggbb".
  const auto palette = d()._rr_level_descriptors(rr("a", 0, 100, 5, 95));
  // The order is fixed: the stop at 0, the entry at 1, then the targets.
  EXPECT_EQ(palette[0].line_color, pal.bear.name());
  EXPECT_EQ(palette[1].line_color, pal.accent.name());
  EXPECT_EQ(palette[2].line_color, pal.bull.name());
  // An slColor that is no colour gives way to sellColor, while a good tpColor beats buyColor. The
  // eight-digit labelColor loses its leading alpha, so #80112233 becomes #112233. The results are
  // compared as text, which is why the expected names are in lower case.
  const auto named = d()._rr_level_descriptors(
      rr("a", 0, 100, 5, 95, {{"sellColor", "#AA0011"}, {"slColor", "nonsense"}, {"labelColor", "#80112233"},
                              {"tpColor", "#00FF00"}, {"buyColor", "#0000ff"}}));
  EXPECT_EQ(named[0].line_color, "#aa0011");
  EXPECT_EQ(named[1].line_color, "#112233");
  EXPECT_EQ(named[2].line_color, "#00ff00");
}

TEST_F(DrawingLevelsTest, XBoundsAndGuidePens) {
  // The ends come back in rising order even when the second point is the earlier one.
  const auto [s, e] = d()._rr_plot_x_bounds(rr("a", 130, 10, 120, 9.5));
  EXPECT_DOUBLE_EQ(s, 120);
  EXPECT_DOUBLE_EQ(e, 130);
  // Both points on one bar would give a band without width, so the end is set three bars on, from
  // 130 to 133.
  const auto [s2, e2] = d()._rr_plot_x_bounds(rr("a", 130, 10, 130, 9.5));
  EXPECT_DOUBLE_EQ(s2, 130);
  EXPECT_DOUBLE_EQ(e2, 133);

  // The flag asks for the selected look, which adds one pixel: a line width of 2 becomes 3.
  const QPen shown = d()._fib_guide_pen(fib("f", 1, 1, 2, 2, {{"strokeColor", "#ff0000"}, {"lineWidth", 2}}), true);
  EXPECT_EQ(shown.color(), QColor("#ff0000"));
  EXPECT_DOUBLE_EQ(shown.widthF(), 3.0);
  // A hidden guide gets a fully transparent colour and a solid line, so the dash of the style is
  // dropped.
  const QPen hidden = d()._fib_guide_pen(fib("f", 1, 1, 2, 2, {{"fibGuideVisible", false}, {"dash", {4, 2}}}), false);
  EXPECT_EQ(hidden.color().alpha(), 0);
  EXPECT_EQ(hidden.style(), Qt::SolidLine);
  EXPECT_EQ(d()._rr_guide_pen(rr("r", 1, 1, 2, 2, {{"rrGuideVisible", false}}), false).color().alpha(), 0);

  // A hidden guide still carries its handles and takes the drag.
  render_raw(Json::array({fib("f", 120, 10.5, 160, 9.5, {{"fibGuideVisible", false}})}));
  auto* roi = dynamic_cast<canvas::LineSegmentRoi*>(view_->_drawing_items["f"].item);
  ASSERT_NE(roi, nullptr);
  EXPECT_EQ(roi->pen().color().alpha(), 0);
  // Both end handles are there although the line has no visible colour, and the band still shows
  // its six default levels.
  EXPECT_EQ(roi->handles().size(), 2);
  ASSERT_NE(band("f"), nullptr);
  EXPECT_EQ(lines_of(band("f")).size(), 6);
}

// ---- band layout -----------------------------------------------------------------

TEST_F(DrawingLevelsTest, FibBandLinesLabelsAndSizes) {
  render_raw(Json::array({fib("f", 120, 10.2, 140, 10.0,
                              {{"strokeColor", "#336699"},
                               {"lineWidth", 2},
                               {"fibTextSize", 5},
                               {"dash", {4, 2}},
                               {"fibLevels", {0, 0.236, 0.5, 1, -0.27, 1.618, Json{{"value", 0.382}, {"visible", false}}}}}),
                          fib("up", 120, 9.5, 140, 10.5, {{"fibLevels", {0, 0.5, 1}}}),
                          fib("quiet", 120, 9.5, 140, 10.5, {{"fibShowText", false}})}));
  LevelBandOverlayItem* b = band("f");
  ASSERT_NE(b, nullptr);
  const QList<Label> labels = labels_of(b);
  // The hidden 0.382 has neither line nor label. The others keep the order of the list, so -0.27
  // comes after 1.
  EXPECT_EQ(texts(labels), QStringList({"0", "0.236", "0.5", "1", "-0.27", "1.618"}));
  const QList<Line> lines = lines_of(b);
  ASSERT_EQ(lines.size(), 6);
  // Only x is used from these two points; the price of 10 is just a value inside the view.
  const QPointF left = *view_->_scene_pos_for_plot_point(120, 10);
  const QPointF right = *view_->_scene_pos_for_plot_point(140, 10);
  const QList<double> values{0, 0.236, 0.5, 1, -0.27, 1.618};
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // A level v is at p2 + (p1 - p2) * v, here 10.0 + 0.2v. So 0.236 is at 10.0472, -0.27 falls
    // below the second point at 9.946, and 1.618 rises past the first at 10.3236.
    EXPECT_NEAR(lines[i].y, scene_y(10.0 + 0.2 * values[i]), 1e-6);
    EXPECT_NEAR(lines[i].x1, left.x(), 1e-6);
    EXPECT_NEAR(lines[i].x2, right.x(), 1e-6);
    EXPECT_DOUBLE_EQ(lines[i].width, 2.0);  // not selected
    EXPECT_EQ(QColor(lines[i].color), QColor("#336699"));
    // The label starts 2 px to the right of the line's end and is centred on the line.
    EXPECT_NEAR(labels[i].x, lines[i].x2 + 2.0, 1e-6);
    EXPECT_NEAR(labels[i].y, lines[i].y, 1e-6);
    EXPECT_DOUBLE_EQ(labels[i].font_size, 8.0);  // 5 is raised to 8
  }
  // The dash pattern of the style is handed on to each line; the first one stands for them.
  EXPECT_EQ(b->lines().first().toMap()["dash"].toList().size(), 2);

  // p1 below p2: level 0 at the second point (the high), 1 at the first.
  const QList<Line> up = lines_of(band("up"));
  ASSERT_EQ(up.size(), 3);
  EXPECT_NEAR(up[0].y, scene_y(10.5), 1e-6);
  EXPECT_NEAR(up[1].y, scene_y(10.0), 1e-6);
  EXPECT_NEAR(up[2].y, scene_y(9.5), 1e-6);

  // Turning the text off removes the labels and leaves all six default lines.
  EXPECT_EQ(lines_of(band("quiet")).size(), 6);
  EXPECT_TRUE(band("quiet")->labels().isEmpty());
}

TEST_F(DrawingLevelsTest, BandKeepsToThePlotArea) {
  // 1.618 of the range 10.0..10.9 lies above 11: neither line nor label.
  // The drawing reaches past the right edge: lines cut there, labels end
  // 2 px inside it.
  render_raw(Json::array({fib("f", 150, 10.9, 260, 10.0, {{"fibLevels", {0, 0.5, 1, 1.618}}}),
                          fib("top", 120, 10.995, 140, 10.0, {{"fibLevels", {1}}})}));
  const QRectF clip = d()._level_band_plot_clip();
  ASSERT_FALSE(clip.isEmpty());
  const QList<Line> lines = lines_of(band("f"));
  const QList<Label> labels = labels_of(band("f"));
  // Level 1.618 is at 10.0 + 0.9 * 1.618, about 11.456, beyond the view's top of 11.
  EXPECT_EQ(texts(labels), QStringList({"0", "0.5", "1"}));
  ASSERT_EQ(lines.size(), 3);
  QFont font = QApplication::font();
  // Has to match the size the band uses when the style gives none, since the widths below are
  // measured with this font.
  font.setPointSizeF(8);
  const QFontMetricsF fm(font);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].x2, clip.right(), 1e-6);
    // A label takes the width of its text, at least 8, plus 4. With the line cut at the clip's
    // edge there is no room beside it, so the label is pushed back until it ends 2 px inside.
    const double width = std::max(8.0, fm.horizontalAdvance(labels[i].text)) + 4.0;
    EXPECT_NEAR(labels[i].x + width, clip.right() - 2.0, 1e-6) << labels[i].text.toStdString();
  }
  // A label on the top edge moves down until it is whole.
  const QList<Label> top = labels_of(band("top"));
  ASSERT_EQ(top.size(), 1);
  EXPECT_NEAR(top[0].y, clip.top() + std::max(8.0, fm.height()) / 2.0, 1e-6);
  // The price of 10.995 is just under the top of the view, so the line stays near the edge while
  // its label moves down. This is the case where a label is not centred on its line.
  EXPECT_NEAR(lines_of(band("top"))[0].y, clip.top(), 2.0);
}

TEST_F(DrawingLevelsTest, RiskRewardBand) {
  render_raw(Json::array({rr("buy", 120, 10.0, 140, 9.8, {{"fibTextSize", 12}}),
                          rr("same", 120, 10.0, 140, 10.0),
                          rr("small", 120, 10.0, 140, 9.8, {{"rrTextSize", 3}, {"fibTextSize", 12}})}));
  const QList<Label> labels = labels_of(band("buy"));
  EXPECT_EQ(texts(labels), QStringList({"SL", "E", "1", "2", "3"}));
  // Without an rrTextSize the fibTextSize applies to a risk/reward as well.
  for (const Label& l : labels) EXPECT_DOUBLE_EQ(l.font_size, 12.0);
  const QList<Line> lines = lines_of(band("buy"));
  ASSERT_EQ(lines.size(), 5);
  // Index 2 is the first target: the risk is 10.0 - 9.8 = 0.2, which puts it at 10.2.
  EXPECT_NEAR(lines[2].y, scene_y(10.2), 1e-6);
  EXPECT_EQ(QColor(lines[0].color), chart_palette("dark").bear);
  EXPECT_EQ(QColor(labels[0].color), chart_palette("dark").bear);
  // The drawing's own rrTextSize of 3 is used before the fibTextSize of 12 and is then raised to
  // 8.
  EXPECT_DOUBLE_EQ(labels_of(band("small"))[0].font_size, 8.0);
  // Equal prices: the band is there, with nothing in it.
  ASSERT_NE(band("same"), nullptr);
  EXPECT_TRUE(band("same")->lines().isEmpty());
  EXPECT_TRUE(band("same")->labels().isEmpty());
}

TEST_F(DrawingLevelsTest, OneBandReLaidOutInPlace) {
  d().set_drawings_state(Json{{"v", 2},
                              {"engine", "native"},
                              {"shapes", {fib("f", 120, 10.5, 140, 9.5), rr("r", 150, 10.0, 160, 9.8)}}});
  d()._render_drawings();
  settle();
  EXPECT_EQ(bands_in_scene(), 2);
  LevelBandOverlayItem* fb = band("f");
  LevelBandOverlayItem* rb = band("r");
  // Kept to compare addresses later: the refreshes below must reuse these very items.
  ASSERT_TRUE(fb && rb);
  EXPECT_EQ(view_->_drawing_items["f"].items.size(), 2);
  const double before = lines_of(fb)[0].x1;

  // A pan moves every line without a new item.
  set_view(90, 190, 9.0, 11.0);
  // Band lines are held in scene coordinates, so a change of the view moves them only once they
  // are laid out again.
  d()._refresh_dynamic_drawing_overlays();
  EXPECT_EQ(band("f"), fb);
  EXPECT_EQ(band("r"), rb);
  EXPECT_EQ(bands_in_scene(), 2);
  // The line still starts at bar 120, which is now 30 bars into the view and not 20.
  EXPECT_NEAR(lines_of(fb)[0].x1, view_->_scene_pos_for_plot_point(120, 10.5)->x(), 1e-6);
  EXPECT_NE(lines_of(fb)[0].x1, before);

  // Selected: one pixel wider; while it is being moved, the plain width.
  view_->_selected_drawing_id = QStringLiteral("f");
  d()._refresh_dynamic_drawing_overlays();
  EXPECT_DOUBLE_EQ(lines_of(fb)[0].width, 2.0);
  view_->_moving_drawing_id = QStringLiteral("f");
  d()._refresh_dynamic_drawing_overlays();
  EXPECT_DOUBLE_EQ(lines_of(fb)[0].width, 1.0);
  // Ends the move, so the steps that follow do not run with a drawing marked as moving.
  view_->_moving_drawing_id.reset();

  // A live shape re-lays out the same band.
  Json live = fib("f", 120, 10.8, 140, 9.5);
  // The live shape is passed in and not stored. Its p1 goes from 10.5 to 10.8, and the last
  // default level, 1.0, lies at p1, so the last line has to be at 10.8.
  EXPECT_TRUE(d()._preview_fib_overlay_items(view_->_drawing_items["f"], live, false));
  EXPECT_NEAR(lines_of(fb).back().y, scene_y(10.8), 1e-6);
  // An entry holding only the guide has no band to lay out, and the preview reports that with
  // false.
  DrawingRenderInfo bare{QStringLiteral("fib"), view_->_drawing_items["f"].item, {view_->_drawing_items["f"].item}};
  EXPECT_FALSE(d()._preview_fib_overlay_items(bare, live, false));

  // A re-render replaces the bands; none is left behind.
  d()._render_drawings();
  settle();
  // Only the count is checked, because fb and rb still name the replaced items.
  EXPECT_EQ(bands_in_scene(), 2);
}

TEST_F(DrawingLevelsTest, DraftPreviewShowsTheBand) {
  // The first point of the draft is the entry at 10.0, and the update sets the stop at 9.8.
  ASSERT_TRUE(d()._begin_draft("rr", QPointF(scene_px(120, 10.0))));
  ASSERT_TRUE(d()._update_draft(QPointF(scene_px(140, 9.8))));
  LevelBandOverlayItem* draft_band = nullptr;
  // Draft items are kept in their own list, where band() does not look, so the band is found by
  // its type.
  for (QGraphicsItem* item : view_->_draft_preview_items) {
    if (auto* b = dynamic_cast<LevelBandOverlayItem*>(item)) draft_band = b;
  }
  ASSERT_NE(draft_band, nullptr);
  EXPECT_EQ(texts(labels_of(draft_band)), QStringList({"SL", "E", "1", "2", "3"}));
  EXPECT_DOUBLE_EQ(lines_of(draft_band)[0].width, 2.0);  // drafts show as selected
  d()._clear_draft_preview();
}

TEST_F(DrawingLevelsTest, ClampsOfLinesAndLabels) {
  // A made-up clip of 200 by 100 keeps the expected numbers independent of the chart's size.
  const QRectF clip(0, 0, 200, 100);
  struct LineCase {
    const char* name;
    std::optional<QPointF> a, b;
    std::optional<std::tuple<double, double, double>> want;
  };
  // The result is the left x, the height and the right x. A line from 250 to -20 is put in rising
  // order and cut to 0 and 200. A height exactly on the edge counts as inside, while half a pixel
  // above it gives nothing. Lines wholly beside the clip and lines of no length give nothing
  // either.
  const QList<LineCase> line_cases{
      {"inside", QPointF(10, 50), QPointF(90, 50), std::make_tuple(10.0, 50.0, 90.0)},
      {"reversed and cut", QPointF(250, 40), QPointF(-20, 40), std::make_tuple(0.0, 40.0, 200.0)},
      {"top edge counts", QPointF(10, 0), QPointF(90, 0), std::make_tuple(10.0, 0.0, 90.0)},
      {"above", QPointF(10, -0.5), QPointF(90, -0.5), std::nullopt},
      {"below", QPointF(10, 101), QPointF(90, 101), std::nullopt},
      {"outside to the right", QPointF(210, 50), QPointF(300, 50), std::nullopt},
      {"zero length", QPointF(10, 50), QPointF(10, 50), std::nullopt},
      {"missing point", std::nullopt, QPointF(10, 50), std::nullopt},
  };
  for (const LineCase& c : line_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d()._clamp_level_band_scene_line(c.a, c.b, clip), c.want);
  }
  EXPECT_FALSE(d()._clamp_level_band_scene_line(QPointF(1, 1), QPointF(5, 1), QRectF()));

  QFont font = QApplication::font();
  font.setPointSizeF(10);
  const QFontMetricsF fm(font);
  // Room taken by a label: the text's width, at least 8, plus 4, and the font's height, at least
  // 8. x is the left end of that room and y its middle.
  const double w = std::max(8.0, fm.horizontalAdvance("0.5")) + 4.0;
  const double h = std::max(8.0, fm.height());
  struct LabelCase {
    const char* name;
    QString text;
    double x, y;
    QRectF clip;
    std::optional<QPointF> want;
  };
  // A label moves by the least that brings it inside, with 2 px kept free at the sides. When the
  // clip is too small, the right and bottom edges win. For a clip exactly w wide, x is w - w - 2 =
  // -2, past the left edge. For a clip h/2 high, y is h/2 - h/2 = 0, so the upper half sticks out.
  const QList<LabelCase> label_cases{
      {"inside", "0.5", 20, 50, clip, QPointF(20, 50)},
      {"near the top", "0.5", 20, 1, clip, QPointF(20, h / 2.0)},
      {"near the bottom", "0.5", 20, 99, clip, QPointF(20, 100 - h / 2.0)},
      {"past the right", "0.5", 199, 50, clip, QPointF(200 - w - 2, 50)},
      {"left of the clip", "0.5", -30, 50, clip, QPointF(2, 50)},
      {"clip narrower than the label", "0.5", 5, 50, QRectF(0, 0, w, 100), QPointF(-2, 50)},
      {"clip lower than the label", "0.5", 20, 3, QRectF(0, 0, 200, h / 2), QPointF(20, h / 2 - h / 2.0)},
      {"empty text", "", 20, 50, clip, std::nullopt},
      {"empty clip", "0.5", 20, 50, QRectF(), std::nullopt},
  };
  for (const LabelCase& c : label_cases) {
    SCOPED_TRACE(c.name);
    const auto got = d()._clamp_level_band_label(c.text, c.x, c.y, 10, c.clip);
    // Stops before the values are read when only one side has a result; where both are empty the
    // case ends here.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_NEAR(got->x(), c.want->x(), 1e-6);
      EXPECT_NEAR(got->y(), c.want->y(), 1e-6);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
