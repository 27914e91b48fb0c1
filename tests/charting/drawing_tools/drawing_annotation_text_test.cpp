/*
 * Checks how annotation text is prepared and placed: the string shown, the font that can draw it,
 * and the size, anchor and angle of the label. Text with right-to-left letters first gets a
 * direction mark, and the font is then chosen for that shown string, mark included. A fake font
 * provider answers which families exist and which code points they lack, so the results do not
 * depend on the fonts of the machine. Tests change its answers between lookups, which works
 * because answers are kept only while a font pass is open. The last tests apply text and style to
 * real label items.
 */
#include <cmath>

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/chart_drawing_tools_text_fonts.h"
#include "charting/drawing_tools/chart_drawing_tools_text_support.h"
#include "charting/view/chart_tables.h"
#include "drawing_overlay_fixture.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

const QString kRlm = QString(QChar(0x200F));
const QString kHebrew = QString::fromUtf8("שלום");
// Four letters, and the tests rely on it: the glyph counts expect four questions for a full check,
// and at(0) and at(1) pick letters for a font to lack.
const QString kPersian = QString::fromUtf8("سلام");

// Installed families and the code points each one lacks, as a test says.
class FakeFonts : public AnnotationFontProvider {
 public:
  std::optional<QStringList> families() const override { return installed; }
  // Has three answers: yes, no, and unknown for families in unknowable, which is looked at first
  // and so hides any entry in missing. A family named in neither set covers everything.
  std::optional<bool> has_code_point(const QFont& font, char32_t c) const override {
    const QString family = font.families().value(0);
    if (unknowable.contains(family)) return std::nullopt;
    return !missing.value(family).contains(c);
  }
  // An empty list means that no font is installed; nullopt means that the list cannot be had. The
  // lookup treats the two differently.
  std::optional<QStringList> installed = QStringList{};
  QHash<QString, QSet<char32_t>> missing;
  QSet<QString> unknowable;
};

class AnnotationTextTest : public DrawingOverlayTest {
 protected:
  void SetUp() override {
    DrawingOverlayTest::SetUp();
    auto fonts = std::make_shared<FakeFonts>();
    fonts_ = fonts.get();
    d()._set_annotation_font_provider(fonts);
  }
  QString family(const Json& style, const QString& text) { return d()._resolved_annotation_font_family(style, text); }
  // Does not keep the provider alive, so a test that installs another one should not use this
  // pointer afterwards.
  FakeFonts* fonts_ = nullptr;
};

TEST(AnnotationDisplayText, RightToLeftTextGetsTheMarkUnlessItAlreadyStartsWithADirectionMark) {
  struct Case {
    QString text;
    QString shown;
  };
  // U+2066 and U+2067 open a left-to-right and a right-to-left isolate, and U+200E is the
  // left-to-right mark. Text that starts with one has its direction settled, and another mark in
  // front would override that choice.
  const QString lri = QString(QChar(0x2066));
  const QString rli = QString(QChar(0x2067));
  const QString lrm = QString(QChar(0x200E));
  const QList<Case> cases{
      {"", ""},
      {"Entry 1.1050", "Entry 1.1050"},
      {"12345", "12345"},
      {kHebrew, kRlm + kHebrew},
      {"TP " + kPersian, kRlm + "TP " + kPersian},  // after Latin letters too
      {lri + kHebrew, lri + kHebrew},
      {rli + kHebrew, rli + kHebrew},
      {lrm + kHebrew, lrm + kHebrew},
      {kRlm + kHebrew, kRlm + kHebrew},
      {"bom" + QString(QChar(0xFEFF)), kRlm + "bom" + QString(QChar(0xFEFF))},
  };
  // The row that already starts with the right-to-left mark comes back unchanged, so preparing
  // such a text twice does not pile up marks.
  for (const Case& c : cases) EXPECT_EQ(ChartDrawingTools::_display_text_for_render(c.text), c.shown) << c.text.toStdString();
}

TEST(AnnotationDisplayText, RangeEdgesDecideRightToLeft) {
  // Three ranges count: 0590 to 08FF, FB50 to FDFF and FE70 to FEFF, ends included. Each is tested
  // by the last code point before it, its first, its last and the next one after. The emoji needs
  // two UTF-16 units, and neither may be taken for a letter.
  const QList<std::pair<char32_t, bool>> cases{{0x058F, false}, {0x0590, true},  {0x08FF, true},  {0x0900, false},
                                               {0xFB4F, false}, {0xFB50, true},  {0xFDFF, true},  {0xFE00, false},
                                               {0xFE6F, false}, {0xFE70, true},  {0xFEFF, true},  {0xFF00, false},
                                               {0x1F600, false}};
  for (const auto& [c, rtl] : cases) {
    const QString text = "a" + QStringView(QChar::fromUcs4(c)).toString();  // fromUcs4 would drop a lone BOM
    EXPECT_EQ(ChartDrawingTools::_text_contains_rtl_script(text), rtl) << std::hex << static_cast<uint>(c);
  }
}

TEST_F(AnnotationTextTest, LatinFallbacksInOrder) {
  struct Case {
    QStringList installed;
    QString family;
  };
  // The preference order is Segoe UI, Tahoma, Arial, whatever the order of the installed list: the
  // first row lists Arial first and still gets Segoe UI. With no candidate installed the answer is
  // an empty name, not some other installed font.
  const QList<Case> cases{{{"Arial", "Tahoma", "Segoe UI"}, "Segoe UI"},
                          {{"Arial", "Tahoma"}, "Tahoma"},
                          {{"Arial", "DejaVu Sans"}, "Arial"},
                          {{"DejaVu Sans"}, ""},
                          // installed names compare exactly
                          {{"segoe ui", "arial"}, ""}};
  for (const Case& c : cases) {
    fonts_->installed = c.installed;
    EXPECT_EQ(family(Json::object(), "Stop"), c.family) << c.installed.join(",").toStdString();
  }
}

TEST_F(AnnotationTextTest, RightToLeftTextTriesItsOwnListFirst) {
  // All the Latin candidates are installed as well, so Vazirmatn can win only because
  // right-to-left text has its own order.
  fonts_->installed = QStringList{"Arial", "Tahoma", "Segoe UI", "IRANSansX", "Vazirmatn"};
  EXPECT_EQ(family(Json::object(), kPersian), "Vazirmatn");
  fonts_->installed = QStringList{"Arial", "Tahoma", "Segoe UI", "IRANSansX"};
  EXPECT_EQ(family(Json::object(), kPersian), "IRANSansX");
  // A candidate without one of the letters gives way to the next.
  fonts_->missing["IRANSansX"] = {kPersian.toUcs4().at(1)};
  // Tahoma comes before Segoe UI here, the reverse of the Latin order.
  EXPECT_EQ(family(Json::object(), kPersian), "Tahoma");
}

TEST_F(AnnotationTextTest, RequestedFamilyWinsWhenInstalledAndCovering) {
  // The spaces around the name are trimmed before it is compared with the installed families.
  const Json style{{"fontFamily", "  Noto Naskh  "}};
  fonts_->installed = QStringList{"Noto Naskh", "Tahoma"};
  EXPECT_EQ(family(style, kPersian), "Noto Naskh");

  fonts_->installed = QStringList{"Tahoma"};  // not installed
  EXPECT_EQ(family(style, kPersian), "Tahoma");

  fonts_->installed = QStringList{"Noto Naskh", "Tahoma"};
  // Being installed is not enough: with its first letter missing, the requested family loses to a
  // fallback that has them all.
  fonts_->missing["Noto Naskh"] = {kPersian.toUcs4().at(0)};
  EXPECT_EQ(family(style, kPersian), "Tahoma");

  // Nobody covers the text: the requested family is still the answer.
  fonts_->missing["Tahoma"] = {kPersian.toUcs4().at(0)};
  EXPECT_EQ(family(style, kPersian), "Noto Naskh");
}

TEST_F(AnnotationTextTest, UncheckableListOrGlyphsSkipNothing) {
  fonts_->installed = std::nullopt;
  // Without a list no family can be ruled out, so the requested one is taken, or else the first
  // candidate.
  EXPECT_EQ(family(Json{{"fontFamily", "Anything"}}, "Stop"), "Anything");
  EXPECT_EQ(family(Json::object(), "Stop"), "Segoe UI");

  fonts_->installed = QStringList{"Segoe UI"};
  fonts_->missing["Segoe UI"] = {U'S'};
  fonts_->unknowable = {"Segoe UI"};
  // The fake lacks the S but answers unknown, and unknown counts as covered. Otherwise a platform
  // that cannot look up glyphs would lose every candidate.
  EXPECT_EQ(family(Json::object(), "Stop"), "Segoe UI");
  // White space needs no glyph.
  fonts_->unknowable.clear();
  fonts_->missing["Segoe UI"] = {U' '};
  EXPECT_EQ(family(Json::object(), "a b"), "Segoe UI");
}

TEST_F(AnnotationTextTest, LabelFontNeedsTheMarkItShows) {
  fonts_->installed = QStringList{"Vazirmatn", "IRANSansX"};
  fonts_->missing["Vazirmatn"] = {0x200F};
  // The shown string has one code point more than the stored text, the mark, and that is the one
  // Vazirmatn lacks here.
  const QString shown = ChartDrawingTools::_display_text_for_render(kPersian);
  EXPECT_EQ(d()._annotation_font(Json::object(), shown).families().value(0), "IRANSansX");
  // The stored text alone would have taken the first.
  EXPECT_EQ(family(Json::object(), kPersian), "Vazirmatn");
}

// A pass keeps the provider's answers for equal questions, per provider, and
// the next pass (or a lookup outside one) asks again.
TEST_F(AnnotationTextTest, FontPassKeepsAnswersOnlyWhileItLives) {
  // Counts the questions that reach the provider. The counters are mutable because the overridden
  // methods are const.
  struct Counting : FakeFonts {
    std::optional<QStringList> families() const override {
      ++lists;
      return FakeFonts::families();
    }
    std::optional<bool> has_code_point(const QFont& font, char32_t c) const override {
      ++glyphs;
      return FakeFonts::has_code_point(font, c);
    }
    mutable int lists = 0;
    mutable int glyphs = 0;
  };
  // The test holds its own reference, so this provider survives being replaced further down and
  // can be installed again.
  auto counting = std::make_shared<Counting>();
  counting->installed = QStringList{"Arial", "Tahoma", "Segoe UI", "IRANSansX", "Vazirmatn"};
  counting->missing["Vazirmatn"] = {kPersian.toUcs4().at(1)};
  d()._set_annotation_font_provider(counting);
  const Json requested{{"fontFamily", "Tahoma"}};
  struct Case {
    Json style;
    QString text;
  };
  // The rows repeat on purpose: "Stop 2" shares four letters with "Stop", Tahoma is asked about
  // two scripts, and the last row equals the first.
  const QList<Case> cases{{Json::object(), "Stop"}, {Json::object(), "Stop 2"}, {Json::object(), kPersian},
                          {requested, kPersian},    {requested, "Stop"},        {Json::object(), "Stop"}};
  QStringList outside;
  for (const Case& c : cases) outside << family(c.style, c.text);
  EXPECT_EQ(outside, (QStringList{"Segoe UI", "Segoe UI", "IRANSansX", "Tahoma", "Tahoma", "Segoe UI"}));
  // The lookups outside a pass have raised the counters too, so they start again from zero here.
  counting->lists = counting->glyphs = 0;
  {
    // The pass lasts as long as this variable; an unnamed temporary would end at once and keep
    // nothing for the lookups below.
    const overlay_support::AnnotationFontPass pass;
    QStringList inside;
    for (const Case& c : cases) inside << family(c.style, c.text);
    EXPECT_EQ(inside, outside);
    // Six lookups share a single question for the installed families.
    EXPECT_EQ(counting->lists, 1);
    // "Stop" in Segoe UI, then only its "2"; Vazirmatn up to the letter it
    // lacks, then IRANSansX; Tahoma for the Persian and for "Stop"; the last
    // case asks nothing.
    EXPECT_EQ(counting->glyphs, 4 + 1 + 2 + 4 + 4 + 4);
    {
      // The end of an inner pass must not drop what the outer one has kept, which the unchanged
      // list count below confirms.
      const overlay_support::AnnotationFontPass nested;
      EXPECT_EQ(family(Json::object(), "Stop"), "Segoe UI");
    }
    // Still kept inside the outer pass: a changed list is not seen yet.
    counting->installed = QStringList{"Arial"};
    EXPECT_EQ(family(Json::object(), "Stop"), "Segoe UI");
    EXPECT_EQ(counting->lists, 1);

    // Another provider in the same pass gets its own answers.
    auto other = std::make_shared<FakeFonts>();
    other->installed = QStringList{"Tahoma"};
    d()._set_annotation_font_provider(other);
    // Segoe UI is the kept answer for the first provider; getting Tahoma shows that the answers
    // are not shared between providers.
    EXPECT_EQ(family(Json::object(), "Stop"), "Tahoma");
    d()._set_annotation_font_provider(counting);
  }
  // The pass is over: the new list and a lost glyph count again.
  EXPECT_EQ(family(Json::object(), "Stop"), "Arial");
  counting->installed = QStringList{"Arial", "Segoe UI"};
  // Segoe UI is installed again but lacks the p of "Stop", so Arial wins, and the repeated lookup
  // inside the pass has to agree.
  counting->missing["Segoe UI"] = {U'p'};
  {
    const overlay_support::AnnotationFontPass pass;
    EXPECT_EQ(family(Json::object(), "Stop"), "Arial");
    EXPECT_EQ(family(Json::object(), "Stop"), "Arial");
  }
  counting->missing.clear();
  EXPECT_EQ(family(Json::object(), "Stop"), "Segoe UI");
}

TEST_F(AnnotationTextTest, FontSizes) {
  struct Case {
    Json style;
    bool selected;
    double points;
  };
  // Without a usable size the default is 10 points, or 11 when selected; 0 and text count as no
  // size. A given size is raised to at least 6, so 3 becomes 6, and selection does not enlarge it:
  // 14 stays 14.
  const QList<Case> cases{{Json::object(), false, 10},          {Json::object(), true, 11},
                          {Json{{"fontSize", 3}}, false, 6},     {Json{{"fontSize", 14}}, true, 14},
                          {Json{{"fontSize", 0}}, false, 10},    {Json{{"fontSize", "big"}}, true, 11},
                          {Json{{"fontSize", 6.5}}, false, 6.5}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(d()._annotation_font(c.style, "x", c.selected).pointSizeF(), c.points) << c.style.dump();
  }
}

TEST(AnnotationAnchors, TextDrawingAnchorFractions) {
  struct Case {
    std::optional<Json> style;
    double ax;
    double ay;
  };
  // The vertical fraction is 1 for the default and 0 for bottom. Words are trimmed and compared
  // without case. An unknown word gives the same result as right or bottom, while an empty one
  // gives the default.
  const QList<Case> cases{{std::nullopt, 0, 1},
                          {Json::object(), 0, 1},
                          {Json{{"textAlign", " Center "}, {"textVAlign", "MIDDLE"}}, 0.5, 0.5},
                          {Json{{"textAlign", "right"}, {"textVAlign", "bottom"}}, 1, 0},
                          {Json{{"textAlign", "justify"}, {"textVAlign", "baseline"}}, 1, 0},
                          {Json{{"textAlign", ""}, {"textVAlign", ""}}, 0, 1}};
  for (const Case& c : cases) {
    // No style at all is passed as a null pointer and must give the same anchor as an empty
    // object.
    const auto [ax, ay] = ChartDrawingTools::_text_anchor_for_style(c.style ? &*c.style : nullptr);
    EXPECT_EQ(ax, c.ax) << (c.style ? c.style->dump() : "none");
    EXPECT_EQ(ay, c.ay) << (c.style ? c.style->dump() : "none");
  }
}

TEST_F(AnnotationTextTest, TrendLabelBasePointsAlongSegmentsOfScreenLengths) {
  struct Case {
    double length_px;
    double fraction;
  };
  // The fractions fit an inset of 18 px kept between 0.12 and 0.35 of the length: 18/50 is 0.36
  // and is cut to 0.35, 18/100 is 0.18, and 18/400 is 0.045 and is raised to 0.12.
  const QList<Case> cases{{50, 0.35}, {100, 0.18}, {400, 0.12}};
  const double ppb = px_per_bar();
  // The scale is a divisor below, so a view without a proper width has to stop the test here.
  ASSERT_GT(ppb, 0.5);
  for (const Case& c : cases) {
    const double x1 = 120;
    // Turns a length on screen into bars: at 8 px per bar, 400 px would be 50 bars.
    const double x2 = x1 + c.length_px / ppb;
    const QPointF left = d()._segment_text_anchor_point(x1, 10, x2, 10, "left");
    const QPointF right = d()._segment_text_anchor_point(x1, 10, x2, 10, " RIGHT");
    const QPointF centre = d()._segment_text_anchor_point(x1, 10, x2, 10, "");
    EXPECT_NEAR((left.x() - x1) / (x2 - x1), c.fraction, 1e-6) << c.length_px;
    // The right label is measured back from the far end, so both sides must have the same inset.
    EXPECT_NEAR((x2 - right.x()) / (x2 - x1), c.fraction, 1e-6) << c.length_px;
    EXPECT_NEAR((centre.x() - x1) / (x2 - x1), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(left.y(), 10.0);
  }
}

TEST_F(AnnotationTextTest, SegmentAnglesFoldIntoTheUpperHalf) {
  const double ppb = px_per_bar();
  const double ppp = px_per_price();
  const double dx = 100.0 / ppb;
  // 100 px across and about 57.7 px up make 30 degrees on screen; dividing by the pixels per price
  // unit turns that height into a price.
  const double dy = 100.0 * std::tan(M_PI / 6.0) / ppp;  // price units for a 30 degree rise
  struct Case {
    double x1, y1, x2, y2, degrees;
  };
  // Falling prices give positive degrees, as y grows downwards on screen. Drawing a segment
  // backwards gives the same angle, since -150 becomes 30 and 180 becomes 0, so text never stands
  // on its head. Vertical segments give 90 both ways, and a single point gives 0.
  const QList<Case> cases{{120, 10, 120 + dx, 10 - dy, 30},  {120, 10, 120 + dx, 10 + dy, -30},
                          {120 + dx, 10 + dy, 120, 10, -30}, {120 + dx, 10 - dy, 120, 10, 30},
                          {130, 9.5, 130, 10.5, 90},         {130, 10.5, 130, 9.5, 90},
                          {130, 10, 130, 10, 0},             {140, 10, 120, 10, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(d()._segment_text_rotation_degrees(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-6)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST_F(AnnotationTextTest, SceneLabelAnchorsSwapWhenTurnedUpright) {
  AnnotationLabelItem label;
  struct Case {
    Json style;
    std::optional<double> rotation;
    double ax, ay;
  };
  const Json left_top{{"textAlign", "left"}, {"textVAlign", "top"}};
  const Json centre_top{{"textAlign", "center"}, {"textVAlign", "top"}};
  // The upright rows fit the rule that (x, y) becomes (1 - y, 1 - x): centre top goes from (0.5,
  // 1) to (0, 0.5), while left top and right bottom map to themselves. An empty style centres the
  // label, unlike the default for text drawings.
  const QList<Case> cases{{left_top, 90.0, 0, 1},       {left_top, -90.0, 0, 1},    {left_top, 270.0, 0, 1},
                          {centre_top, 90.0, 0, 0.5},   {centre_top, std::nullopt, 0.5, 1},
                          {Json::object(), 0.0, 0.5, 0.5}, {Json{{"textAlign", "right"}, {"textVAlign", "bottom"}}, 90.0, 1, 0}};
  for (const Case& c : cases) {
    d()._update_annotation_text_item(&label, "Label", 150, 10, c.style, false, c.rotation);
    EXPECT_EQ(label.anchor_x(), c.ax) << c.style.dump() << " " << c.rotation.value_or(0);
    EXPECT_EQ(label.anchor_y(), c.ay) << c.style.dump() << " " << c.rotation.value_or(0);
  }
}

TEST_F(AnnotationTextTest, BlankTextHidesTheLabelAndALaterTextShowsIt) {
  auto* label = new AnnotationLabelItem();
  // The scene owns the label from here on; the delete at the end also takes it out of the scene.
  view_->plot_widget()->scene()->addItem(label);
  d()._update_annotation_text_item(label, "Stop", 150, 10, Json::object(), true, 0.0, true);
  EXPECT_TRUE(label->isVisible());
  // A selected label is stacked at 124 and others at 118, so the selected one is drawn above its
  // neighbours.
  EXPECT_EQ(label->zValue(), 124);
  EXPECT_EQ(label->padding_y(), 0);
  EXPECT_EQ(label->pos(), scene_of(150, 10));
  // Spaces alone count as blank. The label is hidden and not removed, so the same item can be
  // shown again later.
  d()._update_annotation_text_item(label, "   ", 150, 10, Json::object());
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(label->text(), "Stop");  // kept, only hidden
  d()._update_annotation_text_item(label, kHebrew, 150, 10, Json{{"opacity", 0.5}});
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), kRlm + kHebrew);
  EXPECT_EQ(label->zValue(), 118);
  EXPECT_DOUBLE_EQ(label->opacity(), 0.5);
  delete label;
}

TEST_F(AnnotationTextTest, CanvasLabelsStandUprightAtTheirPlotPoint) {
  QList<QGraphicsItem*> items;
  // Empty text adds no item, so callers cannot count on one new entry for each call.
  d()._add_annotation_text_item(items, "", 150, 10, 0.5, 0.5, Json::object());
  EXPECT_TRUE(items.isEmpty());
  d()._add_annotation_text_item(items, kHebrew, 150, 10, 0, 1, Json{{"textColor", "#ff0000"}, {"fontSize", 13}}, true);
  ASSERT_EQ(items.size(), 1);
  auto* text = dynamic_cast<canvas::TextItem*>(items[0]);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), kRlm + kHebrew);
  EXPECT_EQ(text->color(), QColor("#ff0000"));
  EXPECT_EQ(text->anchor(), QPointF(0, 1));
  // The canvas label keeps plot coordinates, bar and price, where the scene label above was placed
  // in scene pixels.
  EXPECT_EQ(text->pos(), QPointF(150, 10));
  EXPECT_EQ(text->zValue(), 124);
  EXPECT_EQ(text->font().pointSizeF(), 13);
  // The turn is given by hand so that the update has something to undo.
  text->setRotation(30);
  d()._update_annotation_text_item(text, "Moved", 160, 10.5, Json::object());
  EXPECT_EQ(text->rotation(), 0);
  EXPECT_EQ(text->pos(), QPointF(160, 10.5));
  EXPECT_EQ(text->text(), "Moved");
  EXPECT_EQ(text->anchor(), QPointF(0, 1));  // the update leaves the anchor
  // The update passes an empty style, so the earlier red gives way to the palette's text colour
  // instead of staying.
  EXPECT_EQ(text->color(), view_->palette().text);
  d()._remove_plot_item(text);
}

}  // namespace
}  // namespace orvanta::test
