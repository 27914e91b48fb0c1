/*
 * Checks the drawing vocabulary and shape functions by feeding them small JSON shapes and
 * comparing the results with written-out values. Raw shapes are first normalised into flat
 * geometry with a style. Styles come from built-in defaults, overlaid by remembered settings, and
 * are turned into pens, colours and label text. Further tests cover snapping, freehand sampling,
 * dash patterns, tool titles and font lists. What the functions need from a chart reaches them
 * through a context, whose callbacks are set only in the tests that use them.
 */
#include <cmath>
#include <functional>
#include <stdexcept>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "charting/drawings/drawing_properties.h"
#include "charting/drawings/drawing_shapes.h"

namespace orvanta {
namespace {

// The parse result is dereferenced unconditionally, so the text passed in has to be valid JSON.
Json J(const char* text) { return *json_parse(std::string_view(text)); }

// By default this stands for panel 0, one-minute bars and the dark theme. The callbacks stay
// unset, so a test that needs one assigns it on the returned copy.
DrawingContext context(int panel_id = 0, double tf = 60.0, const QString& theme = QStringLiteral("dark")) {
  DrawingContext ctx;
  ctx.panel_id = panel_id;
  ctx.timeframe_seconds = tf;
  ctx.theme = theme;
  return ctx;
}

TEST(ShapeNormalisation, CasesByKind) {
  struct Case {
    const char* name;
    const char* input;
    int panel;
    double tf;
    // Receives the normalised shape and looks only at the fields its row is about, so other
    // defaults can change without touching every row.
    std::function<void(const Json&)> check;
  };
  const Case cases[] = {
      {"no type: a price of 0 and still no type", R"({"id":"a"})", 0, 60,
       [](const Json& s) {
         EXPECT_FALSE(s.contains("type"));
         EXPECT_EQ(s["p"], 0.0);
         EXPECT_EQ(s["style"], Json::object());
         EXPECT_EQ(s["locked"], false);
       }},
      {"type in capitals with blanks is read as its kind, left as it came", R"({"id":"a","type":" VLINE ","t":100.5})",
       0, 60,
       [](const Json& s) {
         // The kind is matched trimmed and without regard to case, yet the stored text is left
         // alone. A vertical line has only a time, so no price is added, unlike the typeless shape
         // above, which gets 0.
         EXPECT_EQ(s["type"], " VLINE ");
         EXPECT_EQ(s["t"], 100);  // half to even
         EXPECT_FALSE(s.contains("p"));
       }},
      {"no id on panel 2", R"({"type":"hline","p":1.5})", 2, 60,
       [](const Json& s) {
         // The pattern fixes the prefix, the panel number and the length of the lowercase hex
         // part, and leaves the digits themselves open.
         const QRegularExpression re(QStringLiteral("^native-2-[0-9a-f]{32}$"));
         EXPECT_TRUE(re.match(QString::fromStdString(s["id"].get<std::string>())).hasMatch()) << s["id"];
       }},
      {"src 0 kept on panel 3", R"({"id":"a","type":"hline","src":0})", 3, 60,
       [](const Json& s) { EXPECT_EQ(s["src"], 0); }},
      {"missing src takes the panel", R"({"id":"a","type":"hline"})", 3, 60,
       [](const Json& s) { EXPECT_EQ(s["src"], 3); }},
      {"empty or non-numeric src takes the panel", R"({"id":"a","type":"hline","src":"x"})", 3, 60,
       [](const Json& s) { EXPECT_EQ(s["src"], 3); }},
      {"nested points made flat", R"({"id":"a","type":"trend","p1":{"t":100.4,"p":1.5},"p2":{"t":200,"p":1.6}})", 0, 60,
       [](const Json& s) {
         // The key p1 holds an object on input and a plain price on output, so its time has to be
         // read before the key is overwritten. The time 100.4 is also rounded to 100.
         EXPECT_EQ(s["t1"], 100);
         EXPECT_EQ(s["p1"], 1.5);
         EXPECT_EQ(s["t2"], 200);
         EXPECT_EQ(s["p2"], 1.6);
       }},
      {"ray anchored at the earlier time, flat at its first price",
       R"({"id":"a","type":"ray","t1":2000,"p1":1.1,"t2":1000,"p2":1.3})", 0, 60,
       [](const Json& s) {
         // Only the times are put in order. The price stays that of the first point given, 1.1,
         // and not the 1.3 that came with the earlier time.
         EXPECT_EQ(s["t1"], 1000);
         EXPECT_EQ(s["t2"], 2000);
         EXPECT_EQ(s["p1"], 1.1);
         EXPECT_EQ(s["p2"], 1.1);
       }},
      {"M15 ray of one time gets one bar more", R"({"id":"a","type":"ray","t1":900,"p1":1,"t2":900,"p2":2})", 0, 900,
       [](const Json& s) {
         // A ray needs two different times to have a direction, so the second becomes 900 + 900 =
         // 1800, one bar of this timeframe later.
         EXPECT_EQ(s["t1"], 900);
         EXPECT_EQ(s["t2"], 1800);
       }},
      {"one-point pen doubled", R"({"id":"a","type":"pen","points":[[10.5,1.25]]})", 0, 60,
       [](const Json& s) { EXPECT_EQ(s["points"], J("[[10.5,1.25],[10.5,1.25]]")); }},
      {"object points become pairs, junk dropped", R"({"id":"a","type":"marker","points":[{"t":1,"p":2},"x",[3],[4,5,6]]})",
       0, 60, [](const Json& s) { EXPECT_EQ(s["points"], J("[[1.0,2.0],[4.0,5.0]]")); }},
      {"text gets its default text, locked read as truthy", R"({"id":"a","type":"text","t":5,"p":"2.5","locked":1})", 0,
       60,
       [](const Json& s) {
         // The price arrives as the string "2.5" and has to come out as a number.
         EXPECT_EQ(s["text"], "Text");
         EXPECT_EQ(s["p"], 2.5);
         EXPECT_EQ(s["locked"], true);
       }},
      {"unknown kind keeps its geometry untouched", R"({"id":"a","type":"spiral","t1":"q","extra":[1]})", 0, 60,
       [](const Json& s) {
         // For a known kind t1 would be made a number. Here even the string "q" survives, so
         // shapes of a kind this code does not know are not damaged by passing through.
         EXPECT_EQ(s["t1"], "q");
         EXPECT_EQ(s["extra"], J("[1]"));
       }},
  };
  for (const Case& c : cases) {
    // The checks run inside lambdas shared by one loop, so the row name is what tells a failure
    // apart.
    SCOPED_TRACE(c.name);
    const Json input = J(c.input);
    const Json out = normalize_shape(input, context(c.panel, c.tf));
    // The text is parsed a second time to get a reference that the call cannot have touched.
    EXPECT_EQ(input, J(c.input)) << "the input is not changed";
    c.check(out);
  }
}

TEST(ShapeStyles, BuiltInBoxOfBothThemes) {
  // The comparison is made on compact text, so the order of the keys and the form of the numbers
  // (1 against 1.0) count as well as the values. The adjacent literals join into one string.
  const char* dark =
      R"({"strokeColor":"#d4af37","fillColor":"#d4af37","lineWidth":1,"opacity":1.0,"fillOpacity":0.18,)"
      R"("showBorder":true,"text":"","textColor":"#d9dde3","fontSize":12,"fontFamily":"","textAlign":"center",)"
      R"("textVAlign":"middle","textPlacement":"inside","extendSide":"none"})";
  // Only the stroke, fill and text colours differ from the dark box.
  const char* light =
      R"({"strokeColor":"#667085","fillColor":"#667085","lineWidth":1,"opacity":1.0,"fillOpacity":0.18,)"
      R"("showBorder":true,"text":"","textColor":"#1f2937","fontSize":12,"fontFamily":"","textAlign":"center",)"
      R"("textVAlign":"middle","textPlacement":"inside","extendSide":"none"})";
  EXPECT_EQ(json_compact(default_shape_style("box", context())), dark);
  EXPECT_EQ(json_compact(default_shape_style("box", context(0, 60, " LIGHT "))), light);
}

TEST(ShapeStyles, RememberedSettingsOverlayTheBuiltIn) {
  DrawingContext ctx = context(0, 60, "light");
  QString asked_tool, asked_mode;
  // The lambda captures the two strings by reference, so they must outlive each use of the
  // context. They record the tool and theme under which the settings were looked up.
  ctx.last_settings = [&](const QString& tool, const QString& mode) {
    asked_tool = tool;
    asked_mode = mode;
    return QStringLiteral(R"({"text":"remembered","lineWidth":3,"dash":null,"custom":"kept"})");
  };
  const Json style = default_shape_style(" HLINE ", ctx);
  EXPECT_EQ(asked_tool, "hline");
  EXPECT_EQ(asked_mode, "light");
  // The remembered text is not carried into a kind whose built-in style has its own text, here an
  // empty one. Other remembered keys win over the built-in, unknown keys included.
  EXPECT_EQ(style["text"], "");
  EXPECT_EQ(style["lineWidth"], 3);
  // A remembered null is kept as a value and not skipped as if it were missing.
  EXPECT_TRUE(style["dash"].is_null());
  EXPECT_EQ(style["custom"], "kept");

  // A kind whose built-in has no text takes the remembered one.
  EXPECT_EQ(default_shape_style("pen", ctx)["text"], "remembered");

  // A lookup that throws and one that returns broken JSON both have to give exactly this style, so
  // lost settings never stop a shape from being drawn.
  const Json builtin = builtin_shape_style("hline", ctx);
  ctx.last_settings = [](const QString&, const QString&) -> QString { throw std::runtime_error("store"); };
  EXPECT_EQ(default_shape_style("hline", ctx), builtin);
  ctx.last_settings = [](const QString&, const QString&) { return QStringLiteral("{not json"); };
  EXPECT_EQ(default_shape_style("hline", ctx), builtin);
}

TEST(ShapePens, LinePensByKindAndStyle) {
  const DrawingContext ctx = context();
  // Without a border there is no pen at all, which callers must tell apart from a pen of some
  // default width.
  const auto hidden = shape_pen(J(R"({"type":"box","style":{"showBorder":false}})"), false, ctx);
  EXPECT_FALSE(hidden.has_value());

  const auto dashed = shape_pen(J(R"({"type":"box","style":{"dash":[4,4],"lineWidth":2.9}})"), true, ctx);
  ASSERT_TRUE(dashed.has_value());
  EXPECT_EQ(dashed->style(), Qt::CustomDashLine);
  EXPECT_EQ(dashed->dashPattern(), (QList<qreal>{4.0, 4.0}));
  EXPECT_EQ(dashed->width(), 3);  // whole part 2, one more when selected
  // A cosmetic pen keeps its width in pixels whatever the scale of the view, which matters in a
  // chart whose axes are zoomed separately.
  EXPECT_TRUE(dashed->isCosmetic());
  // The shape names no stroke colour, so the built-in one of the dark box is used, and selection
  // does not change it.
  EXPECT_EQ(dashed->color(), QColor("#d4af37"));

  const auto text_pen = shape_pen(J(R"({"type":"text","style":{"lineWidth":"x"}})"), false, ctx);
  // A width that is not a number falls back to 2 instead of failing.
  EXPECT_EQ(text_pen->width(), 2);
  EXPECT_EQ(text_pen->color(), QColor("#38bdf8"));
  EXPECT_EQ(text_pen->style(), Qt::SolidLine);
}

TEST(ShapePens, MarkerIsAWideTranslucentStrokeWithAHalo) {
  const DrawingContext ctx = context();
  const Json marker = J(R"({"type":"marker","style":{"markerColor":"#102030","lineWidth":2}})");
  const QPen plain = make_freehand_pen(marker, false, ctx);
  // The style's line width of 2 becomes a 6 px stroke for a marker.
  EXPECT_EQ(plain.width(), 6);
  EXPECT_EQ(plain.color().alpha(), 120);
  // QColor::rgb() reports full opacity, so this compares the colour channels apart from the alpha
  // checked above.
  EXPECT_EQ(plain.color().rgb(), QColor("#102030").rgb());
  EXPECT_EQ(plain.capStyle(), Qt::RoundCap);
  EXPECT_EQ(make_freehand_pen(marker, true, ctx).width(), 7);
  const QPen halo = make_freehand_selection_pen(marker, ctx);
  // The halo is 3 px wider than the unselected stroke, 6 + 3 = 9, so it shows 1.5 px on either
  // side.
  EXPECT_EQ(halo.width(), 9);
  EXPECT_EQ(halo.color().alpha(), 170);
  EXPECT_EQ(halo.color().rgb(), QColor("#38bdf8").rgb());

  const QPen pen = make_freehand_pen(J(R"({"type":"pen","style":{"penColor":"nonsense"}})"), false, ctx);
  EXPECT_EQ(pen.color(), QColor("#d9dde3"));  // the palette text after an invalid colour
  EXPECT_EQ(pen.width(), 2);
  // The same 3 px apply to a pen, which is not widened as a marker is: 1 + 3 = 4.
  EXPECT_EQ(make_freehand_selection_pen(J(R"({"type":"pen","style":{"lineWidth":1}})"), ctx).width(), 4);
}

TEST(ShapeStyles, ColourLookupAndLabel) {
  const Json style = J(R"({"a":" ","b":"bogus","c":" #00ff00 "})");
  // Names are tried in the order given. The blank and the invalid colour are passed over, and the
  // third is trimmed before it is read.
  EXPECT_EQ(style_color(style, {"a", "b", "c"}, "#ff0000"), QColor("#00ff00"));
  EXPECT_EQ(style_color(style, {"a", "b"}, "#ff0000"), QColor("#ff0000"));
  // White is the last resort when the given default is itself no colour.
  EXPECT_EQ(style_color(style, {"a"}, "bogus"), QColor("#ffffff"));

  // Each part is trimmed and the two are joined by two blanks. A missing part leaves no separator
  // behind, as the next line shows.
  EXPECT_EQ(shape_label_text(J(R"({"style":{"text":" A ","profitBadgeText":"+12"}})")), QString("A  +12"));
  EXPECT_EQ(shape_label_text(J(R"({"style":{"profitBadgeText":"+12"}})")), QString("+12"));
  // Blank text means no label, reported as an empty optional and not as an empty string.
  EXPECT_FALSE(shape_label_text(J(R"({"style":{"text":"  "}})")).has_value());
}

// Plot -> scene: 10 px per bar and per price unit, y pointing down.
std::optional<QPointF> to_scene(QPointF p) { return QPointF(p.x() * 10.0, -p.y() * 10.0); }
// The exact inverse of to_scene, so a difference in the snapped result comes from the snapping and
// not from the mapping.
std::optional<QPointF> to_plot(QPointF s) { return QPointF(s.x() / 10.0, -s.y() / 10.0); }

TEST(ShapeGeometry, SnapToFortyFiveDegreesOnScreen) {
  DrawingContext ctx = context();
  // One bar lasts 60 seconds, so time 600 lies at bar 10. The way back rounds to a whole bar.
  ctx.plot_x_for_time = [](double t) { return t / 60.0; };
  ctx.time_for_plot_x = [](double x) { return static_cast<qint64>(std::nearbyint(x)) * 60; };
  // 30 degrees above the start on screen: 100 px right, 57.7 px up.
  const double p2 = 10.0 * std::tan(M_PI / 6.0);
  // An angle of 30 degrees is nearer to 45 than to 0, and the length on screen is kept. That
  // length is 115.5 px, or 11.55 plot units, which gives 8.165 on each axis. The bar rounds to 8,
  // so the time is 480, while the price keeps the unrounded 8.165.
  const auto [t, p] = snap_segment_to_45(0, 0.0, 600, p2, ctx, to_scene, to_plot);
  const double length = std::hypot(10.0, p2);
  EXPECT_EQ(t, 480);  // on a bar time
  EXPECT_NEAR(p, length / std::sqrt(2.0), 1e-9);

  // A segment of no length has no angle to snap, so its end comes back as it was.
  const auto same = snap_segment_to_45(600, 1.5, 600, 1.5, ctx, to_scene, to_plot);
  EXPECT_EQ(same, (std::pair<qint64, double>{600, 1.5}));
  // When a point cannot be mapped to the screen, the unsnapped end is returned, so drawing can go
  // on.
  const auto failed = snap_segment_to_45(0, 0.0, 600, p2, ctx, [](QPointF) { return std::optional<QPointF>(); },
                                         to_plot);
  EXPECT_EQ(failed, (std::pair<qint64, double>{600, p2}));
}

TEST(ShapeGeometry, FreehandToleranceIsAboutOneAndAHalfPixels) {
  DrawingContext ctx = context();
  FreehandSampleInputs in;
  in.x_range = {0.0, 100.0};
  in.price_range = {1.0, 2.0};
  in.viewport_width = 800;
  in.viewport_height = 300;
  const auto [x_tol, p_tol] = freehand_sample_thresholds(in, ctx);
  // 100 bars over 800 px are 0.125 bars per pixel, times 1.5. For the price, 1 over 300 px times
  // 1.5 gives 0.005.
  EXPECT_DOUBLE_EQ(x_tol, 0.1875);
  EXPECT_DOUBLE_EQ(p_tol, 0.005);

  // No ranges and no sizes: spans of one bar and one move over 240 x 180
  // pixels, below the floors of 0.035 bars and a quarter move.
  FreehandSampleInputs unknown;
  // The raw values would be 1 / 240 * 1.5 = 0.00625 bars and 0.01 / 180 * 1.5, about 0.00008, so
  // both floors take effect.
  const auto [x2, p2] = freehand_sample_thresholds(unknown, ctx);
  EXPECT_DOUBLE_EQ(x2, 0.035);
  EXPECT_DOUBLE_EQ(p2, 0.01 * 0.25);
  unknown.widget_width = 20;  // below 80 px counts as 80
  unknown.x_range = {0.0, 10.0};
  unknown.price_range = {0.0, 0.0};
  // The widget width is used because the viewport width was left unset. The price range without
  // height must not disturb the time tolerance.
  EXPECT_DOUBLE_EQ(freehand_sample_thresholds(unknown, ctx).first, 10.0 / 80.0 * 1.5);
}

TEST(DrawingVocabulary, DashPatterns) {
  struct Case {
    const char* value;
    std::optional<DashPattern> pattern;
    const char* id;
  };
  const Case cases[] = {
      {"true", DashPattern{4.0, 4.0}, "dash"},
      {"false", std::nullopt, "solid"},
      {"null", std::nullopt, "solid"},
      {R"("Dotted")", DashPattern{1.0, 3.0}, "dotted"},
      {R"(" solid ")", std::nullopt, "solid"},
      {R"("wavy")", std::nullopt, "solid"},
      {R"([3, "2", 0, -1, "x"])", DashPattern{3.0, 2.0}, "short_dash"},
      {"5", std::nullopt, "solid"},
      {"[]", std::nullopt, "solid"},
      {R"({"a":1})", std::nullopt, "solid"},
      {"[3.0, 2.0]", DashPattern{3.0, 2.0}, "short_dash"},
      {"[2, 4]", DashPattern{2.0, 4.0}, "dash"},
      {"[6, 3]", DashPattern{6.0, 3.0}, "medium_dash"},
      {"[6, 3, 1, 3]", DashPattern{6.0, 3.0, 1.0, 3.0}, "dash_dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // In the mixed list, 3 and the numeric string "2" are kept, while zero, the negative number
    // and "x" are dropped, which leaves {3, 2}.
    EXPECT_EQ(normalize_dash_pattern(J(c.value)), c.pattern);
    // Both {4, 4} and {2, 4} read as "dash", so going from a pattern to its id and back can change
    // the pattern.
    EXPECT_EQ(line_style_id_for_dash(J(c.value)), c.id);
  }
  EXPECT_EQ(dash_pattern_for_line_style_id(" LONG_DASH "), (DashPattern{10.0, 4.0}));
  EXPECT_EQ(dash_pattern_for_line_style_id("nope"), std::nullopt);
  EXPECT_EQ(dash_pattern_for_line_style_id(""), std::nullopt);
  // Whole lengths are written with a decimal point, which matters wherever the stored text is
  // compared.
  EXPECT_EQ(json_compact(dash_pattern_json(dash_pattern_for_line_style_id("short_dash"))), "[3.0,2.0]");
  // This has to stop the test on failure, since front() on an empty list is undefined.
  ASSERT_EQ(LINE_STYLE_PRESETS.size(), 10u);
  EXPECT_EQ(LINE_STYLE_PRESETS.front().id, LINE_STYLE_SOLID_ID);
  // One fewer than the presets, since a solid line has no pattern to be found by. A new dashed
  // preset changes both counts.
  EXPECT_EQ(LINE_STYLE_IDS_BY_PATTERN.size(), 9u);
}

TEST(DrawingVocabulary, TitlesRowsAndFontKeys) {
  EXPECT_EQ(tool_title(" BOX "), "Rectangle");
  EXPECT_EQ(tool_title("rr"), "Risk / Reward");
  EXPECT_EQ(tool_title(""), "Drawing");
  EXPECT_EQ(tool_title("pointer"), "Pointer");
  // A tool without a title of its own gets its name in title case, where a hyphen also starts a
  // new word.
  EXPECT_EQ(tool_title("my-TOOL x"), "My-Tool X");
  for (const char* kind : {"arrow", "ruler", "marker", "pen", "path", "pointer"}) {
    EXPECT_FALSE(tool_has_specific_properties(kind)) << kind;
  }
  EXPECT_TRUE(tool_has_specific_properties(" Fib "));

  EXPECT_EQ(TEMPLATE_ROW_KIND_ROLE, Qt::UserRole + 1);
  // The action ids are negative, which keeps them apart from the default id 0 in the same list.
  EXPECT_EQ(TEMPLATE_ACTION_SAVE_ID, -101);
  EXPECT_EQ(TEMPLATE_ACTION_RESET_ID, -102);
  EXPECT_EQ(TEMPLATE_DEFAULT_ID, 0);

  // Whitespace is removed, repeated letters count once and the rest is sorted, so filters made of
  // the same letters share one cache entry.
  EXPECT_EQ(_font_filter_cache_key(" ba a\tc "), "abc");
  EXPECT_EQ(_font_filter_cache_key("cab"), _font_filter_cache_key("b a c"));
  EXPECT_NE(_font_filter_cache_key("   "), _font_filter_cache_key("a"));
  EXPECT_EQ(_font_filter_cache_key(""), _font_filter_cache_key("  "));

  // Names are trimmed, and empty ones and those starting with @ are left out. Duplicates are found
  // without regard to case and the first spelling wins, so "Alpha" stays and "alpha" and "ALPHA"
  // go.
  EXPECT_EQ(_clean_font_family_list({"beta", " Alpha ", "@Hidden", "", "alpha", "ALPHA"}),
            (QStringList{"Alpha", "beta"}));
  const QStringList first = _cached_font_families();
  // The flag is shared by the whole process and may already be set before this test, so only its
  // state after a call is checked.
  EXPECT_TRUE(_FONT_FAMILY_CACHE_READY);
  EXPECT_EQ(_cached_font_families(), first);
}

}  // namespace
}  // namespace orvanta
