// Annotation text shared by the text drawing and the labels of lines and
// zones: the right-to-left rule of the shown text, the font family that can
// draw it, the label font, text anchors, the angle and base point of a
// label laid along a segment, and the two label forms (scene labels and
// canvas text items).

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QSet>

#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/chart_drawing_tools_text_fonts.h"
#include "charting/drawing_tools/chart_drawing_tools_text_support.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using overlay_support::number_of;
using shape_fields::text_of;

// ---- font provider ----------------------------------------------------------------

std::optional<QStringList> AnnotationFontProvider::families() const {
  // An empty list is reported as "cannot be had". Candidate families are then left unfiltered
  // instead of all being ruled out.
  const QStringList list = QFontDatabase::families();
  return list.isEmpty() ? std::nullopt : std::optional<QStringList>(list);
}

// Asks by full code point first, then by the 16-bit form. The second question is limited to values
// up to 0xFFFF because the cast would cut a larger one, such as U+1F600, down to a different
// character. This version always gives a definite answer; none is left for overriding providers.
std::optional<bool> AnnotationFontProvider::has_code_point(const QFont& font, char32_t code_point) const {
  const QFontMetricsF metrics(font);
  if (metrics.inFontUcs4(static_cast<uint>(code_point))) return true;
  if (code_point <= 0xFFFF && metrics.inFont(QChar(static_cast<char16_t>(code_point)))) return true;
  return false;
}

// A null provider brings back the system one.
void ChartDrawingTools::_set_annotation_font_provider(std::shared_ptr<const AnnotationFontProvider> provider) {
  _annotation_fonts = std::move(provider);
}

// The default provider is a single static object, so its address stays the same and can serve as a
// cache key during a font pass.
const AnnotationFontProvider& ChartDrawingTools::_annotation_font_provider() const {
  static const AnnotationFontProvider system;
  return _annotation_fonts ? *_annotation_fonts : system;
}

// ---- right-to-left text -------------------------------------------------------------

namespace {

// The first range runs from the Hebrew block through the Arabic ones, and the other two hold
// Arabic presentation forms. The Arabic letter alef, U+0627, falls in the first.
bool is_rtl_code_point(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

constexpr char16_t kRtlMark = 0x200F;

}  // namespace

// One right-to-left code point is enough, so a mostly Latin label with a single Arabic letter
// counts as right-to-left.
bool ChartDrawingTools::_text_contains_rtl_script(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    if (is_rtl_code_point(c)) return true;
  }
  return false;
}

// Puts a right-to-left mark in front, so that a text starting with a Latin word or a digit is
// still laid out from the right. Text without right-to-left script comes back unchanged.
QString ChartDrawingTools::_display_text_for_render(const QString& text) {
  if (text.isEmpty() || !_text_contains_rtl_script(text)) return text;
  const char16_t first = text.at(0).unicode();
  // A text that already opens with a direction mark (U+200F, U+200E) or an isolate (U+2067,
  // U+2066) keeps its own choice. This also makes a second call on the result harmless: no second
  // mark is added.
  if (first == 0x200F || first == 0x200E || first == 0x2067 || first == 0x2066) return text;
  return QString(QChar(kRtlMark)) + text;
}

// ---- fonts -------------------------------------------------------------------------

namespace {

// Provider answers kept while an AnnotationFontPass lives; the coverage of a
// family stands for the application font with that family.
struct CoverageKey {
  const AnnotationFontProvider* provider = nullptr;
  QString family;
  char32_t code_point = 0;
  bool operator==(const CoverageKey&) const = default;
};

size_t qHash(const CoverageKey& k, size_t seed = 0) {
  return qHashMulti(seed, quintptr(k.provider), k.family, k.code_point);
}

// The text itself is not part of the key, because the candidate list depends only on the requested
// family and on whether the text is right-to-left.
struct CandidatesKey {
  const AnnotationFontProvider* provider = nullptr;
  QString requested;
  bool rtl = false;
  bool operator==(const CandidatesKey&) const = default;
};

size_t qHash(const CandidatesKey& k, size_t seed = 0) {
  return qHashMulti(seed, quintptr(k.provider), k.requested, k.rtl);
}

// Counts the living passes. The three caches below are read and filled only while it is above
// zero, and emptied when it returns to zero.
int g_font_pass_depth = 0;  // GUI thread only
QHash<const AnnotationFontProvider*, std::optional<QStringList>> g_font_pass_families;
QHash<CoverageKey, std::optional<bool>> g_font_pass_coverage;
QHash<CandidatesKey, QStringList> g_font_pass_candidates;

std::optional<QStringList> installed_families(const AnnotationFontProvider& fonts) {
  if (g_font_pass_depth > 0) {
    if (const auto it = g_font_pass_families.constFind(&fonts); it != g_font_pass_families.cend()) return *it;
  }
  std::optional<QStringList> installed;
  try {
    installed = fonts.families();
  } catch (...) {
    // A provider that throws is treated like one that has no list.
    installed.reset();
  }
  // A failed read is kept as none as well, so the provider is asked only once per pass.
  if (g_font_pass_depth > 0) g_font_pass_families.insert(&fonts, installed);
  return installed;
}

// `pass_family`: the family of `font` over the application font, when the
// answers may be kept for the pass.
bool font_supports_text(const AnnotationFontProvider& fonts, const QFont& font, const QString& text,
                        const QString* pass_family) {
  if (text.isEmpty()) return true;
  // Answers are kept by family name alone, so only a caller whose font is the application font
  // with that family may pass the name. Any other font would read or leave answers that do not
  // belong to it.
  const bool keep = pass_family && g_font_pass_depth > 0;
  for (const char32_t c : text.toUcs4()) {
    // Spaces need no glyph, so a font is not rejected for lacking one.
    if (QChar::isSpace(c)) continue;
    std::optional<bool> has;
    const CoverageKey key{&fonts, keep ? *pass_family : QString(), c};
    // Without caching, the iterator is set to the end, so the lookup counts as a miss and the
    // provider is asked.
    if (const auto it = keep ? g_font_pass_coverage.constFind(key) : g_font_pass_coverage.cend();
        it != g_font_pass_coverage.cend()) {
      has = *it;
    } else {
      try {
        has = fonts.has_code_point(font, c);
      } catch (...) {
        has.reset();
      }
      if (keep) g_font_pass_coverage.insert(key, has);
    }
    // What cannot be checked counts as covered.
    if (has && !*has) return false;
  }
  return true;
}

}  // namespace

bool ChartDrawingTools::_font_supports_text(const QFont& font, const QString& text) const {
  // The caller's font can differ from the application font in more than its family, so no family
  // name is passed and nothing is cached.
  return font_supports_text(_annotation_font_provider(), font, text, nullptr);
}

namespace {

// The families a text may take, in order: the requested one, then the list
// for its script; repeats (in any case) and names not installed left out.
QStringList usable_candidates(const AnnotationFontProvider& fonts, const QString& requested, bool rtl) {
  // The order is the preference: the first family that covers the whole text is taken.
  static const QStringList rtl_candidates{"Vazirmatn", "IRANSansX", "IRANSans", "B Nazanin",
                                          "Tahoma",    "Segoe UI",  "Arial"};
  static const QStringList latin_candidates{"Segoe UI", "Tahoma", "Arial"};
  QStringList candidates;
  if (!requested.isEmpty()) candidates.append(requested);
  candidates += rtl ? rtl_candidates : latin_candidates;

  const std::optional<QStringList> installed = installed_families(fonts);
  QStringList usable;
  QSet<QString> tried;
  for (const QString& name : candidates) {
    if (name.isEmpty()) continue;
    const QString key = name.toCaseFolded();
    // With "Arial" requested for Latin text the raw list is Arial, Segoe UI, Tahoma, Arial. The
    // last one is dropped here and the requested family keeps its first place.
    if (tried.contains(key)) continue;
    tried.insert(key);
    // When the installed list is unknown, every name stays in and the coverage test decides.
    if (installed && !installed->contains(name, Qt::CaseSensitive)) continue;
    usable.append(name);
  }
  return usable;
}

QString resolve_annotation_font_family_now(const ChartDrawingTools& tools, const QString& requested,
                                           const QString& text) {
  const AnnotationFontProvider& fonts = tools._annotation_font_provider();
  const bool rtl = ChartDrawingTools::_text_contains_rtl_script(text);
  QStringList usable;
  if (g_font_pass_depth > 0) {
    const CandidatesKey key{&fonts, requested, rtl};
    const auto it = g_font_pass_candidates.constFind(key);
    usable = it != g_font_pass_candidates.cend() ? *it
                                                 : *g_font_pass_candidates.insert(key, usable_candidates(fonts, requested, rtl));
  } else {
    usable = usable_candidates(fonts, requested, rtl);
  }
  for (const QString& name : usable) {
    // Each candidate is tested as the application font with only the family replaced, which is
    // what the coverage cache expects.
    QFont font = QApplication::font();
    font.setFamilies({name});
    if (font_supports_text(fonts, font, text, &name)) return name;
  }
  // No candidate covers the text, so the requested name is returned even if it is not installed.
  // It may be empty.
  return requested;
}

}  // namespace

overlay_support::AnnotationFontPass::AnnotationFontPass() { ++g_font_pass_depth; }

overlay_support::AnnotationFontPass::~AnnotationFontPass() {
  // Only the outermost pass clears the caches, so an inner one ending early does not cost the
  // outer one its answers. The next pass asks the provider afresh.
  if (--g_font_pass_depth == 0) {
    g_font_pass_families.clear();
    g_font_pass_coverage.clear();
    g_font_pass_candidates.clear();
  }
}

QString ChartDrawingTools::_resolved_annotation_font_family(const Json& style, const QString& text) const {
  return resolve_annotation_font_family_now(*this, text_of(style, "fontFamily"), text);
}

QFont ChartDrawingTools::_annotation_font(const Json& style, const QString& text, bool selected) const {
  QFont font = QApplication::font();
  const std::optional<double> size = number_of(style, "fontSize");
  // A missing or zero size takes the default of 10, or 11 when selected. Any other size is raised
  // to at least 6 points: 4 and -3 both give 6.
  if (size && *size != 0.0) {
    font.setPointSizeF(std::max(6.0, *size));
  } else {
    font.setPointSizeF(selected ? 11.0 : 10.0);
  }
  const QString family = _resolved_annotation_font_family(style, text);
  // An empty family means nothing was requested and no candidate fitted; the application font's
  // own family then stays.
  if (!family.isEmpty()) font.setFamilies({family});
  return font;
}

// A null or non-object style gives the left and top defaults, (0, 1). Unknown words fall to the
// last case of each chain, so "center" with "bottom" gives (0.5, 0).
std::pair<double, double> ChartDrawingTools::_text_anchor_for_style(const Json* style) {
  static const Json empty = Json::object();
  const Json& s = style && style->is_object() ? *style : empty;
  const QString align = overlay_support::key_or(s, "textAlign", "left");
  const QString valign = overlay_support::key_or(s, "textVAlign", "top");
  const double ax = align == QLatin1String("left") ? 0.0 : align == QLatin1String("center") ? 0.5 : 1.0;
  const double ay = valign == QLatin1String("top") ? 1.0 : valign == QLatin1String("middle") ? 0.5 : 0.0;
  return {ax, ay};
}

// ---- labels along a segment ------------------------------------------------------------

namespace {

// Scene-pixel differences of two plot points, plot units when they cannot be mapped.
std::pair<double, double> segment_deltas(const NativeChartView& view, double x1, double y1, double x2, double y2) {
  std::optional<QPointF> a;
  std::optional<QPointF> b;
  try {
    a = view._scene_pos_for_plot_point(x1, y1);
    b = view._scene_pos_for_plot_point(x2, y2);
  } catch (...) {
    // Clearing one point is enough, since the scene difference needs both. Scene and plot units
    // are never mixed in one result.
    a.reset();
  }
  if (a && b) return {b->x() - a->x(), b->y() - a->y()};
  return {x2 - x1, y2 - y1};
}

}  // namespace

// The angle is measured in scene pixels, because the two axes have their own scales and a
// plot-unit slope would not match the line on screen. It is brought into the range above -90 up to
// 90, so the text never stands on its head: dx -10 and dy 10 give 135, which becomes -45.
double ChartDrawingTools::_segment_text_rotation_degrees(double x1, double y1, double x2, double y2) const {
  const auto [dx, dy] = segment_deltas(_view, x1, y1, x2, y2);
  // A segment without a usable direction, too short or not finite, gets level text.
  if (!std::isfinite(dx) || !std::isfinite(dy) || (std::abs(dx) <= 1e-9 && std::abs(dy) <= 1e-9)) return 0.0;
  double angle = std::atan2(dy, dx) * 180.0 / M_PI;
  while (angle > 90.0) angle -= 180.0;
  while (angle <= -90.0) angle += 180.0;
  return angle;
}

QPointF ChartDrawingTools::_segment_text_anchor_point(double x1, double y1, double x2, double y2,
                                                      const QString& align_in) const {
  QString align = align_in.trimmed().toLower();
  if (align.isEmpty()) align = QStringLiteral("center");
  double t = 0.5;
  // The centre needs no length, so the mapping to the scene is skipped for it.
  if (align != QLatin1String("center")) {
    const auto [dx, dy] = segment_deltas(_view, x1, y1, x2, y2);
    double length = std::hypot(dx, dy);
    if (!std::isfinite(length) || length < 1.0) length = 1.0;
    // The label sits 18 pixels in from the end, as a share of the length held between 0.12 and
    // 0.35. A length of 100 gives 0.18, so left is at 0.18 and right at 0.82; a length of 30 gives
    // 0.6, cut to 0.35; a length of 400 gives 0.045, raised to 0.12.
    const double pad = std::min(0.35, std::max(0.12, 18.0 / length));
    t = align == QLatin1String("left") ? pad : 1.0 - pad;
  }
  // The share was worked out in pixels but is applied to the plot coordinates, so the result is a
  // plot point. It counts from the first point given, whichever side that is on screen.
  return {x1 + t * (x2 - x1), y1 + t * (y2 - y1)};
}

// When the point cannot be mapped, the plot coordinates are returned as they are, so callers
// always get a point.
QPointF ChartDrawingTools::_scene_point_for_plot_xy(double x, double y) const {
  std::optional<QPointF> p;
  try {
    p = _view._scene_pos_for_plot_point(x, y);
  } catch (...) {
    p.reset();
  }
  return p ? *p : QPointF(x, y);
}

// ---- the two label forms -------------------------------------------------------------

namespace {

// Labels of the selected drawing are stacked above those of the others.
double label_z(bool selected) { return selected ? 124.0 : 118.0; }

}  // namespace

void ChartDrawingTools::_apply_annotation_text_rotation(QGraphicsItem* item, std::optional<double> degrees) {
  if (!item) return;
  const double angle = degrees && std::isfinite(*degrees) ? *degrees : 0.0;
  // The canvas text item has no inner text: it turns as a whole about its anchor.
  item->setRotation(angle);
}

void ChartDrawingTools::_add_annotation_text_item(QList<QGraphicsItem*>& items, const QString& text, double x,
                                                  double y, double ax, double ay, const Json& style, bool selected) {
  if (text.isEmpty()) return;
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot) return;
  // The font is later chosen for this shown text, so an added direction mark takes part in the
  // coverage test too.
  const QString shown = _display_text_for_render(text);
  const QColor color = _style_color(style, {QStringLiteral("textColor")}, _view.palette().text.name());
  auto* item = new canvas::TextItem(shown, color, QPointF(ax, ay));
  guarded([&] { item->setFont(_annotation_font(style, shown, selected)); });
  guarded([&] { item->setOpacity(_style_opacity(&style)); });
  item->setZValue(label_z(selected));
  item->setPos(x, y);
  _apply_annotation_text_rotation(item, std::nullopt);
  plot->addItem(item, true);
  items.append(item);
}

void ChartDrawingTools::_update_annotation_text_item(QGraphicsItem* item, const QString& text, double x, double y,
                                                     const Json& style, bool selected, std::optional<double> rotation,
                                                     bool cut_line) {
  if (!item) return;
  const QString shown = _display_text_for_render(text);
  // A blank text hides the item but keeps it. A later call with real text shows it again.
  if (shown.trimmed().isEmpty()) {
    item->hide();
    return;
  }
  const QColor color = _style_color(style, {QStringLiteral("textColor")}, _view.palette().text.name());
  const double opacity = _style_opacity(&style);
  const double z = label_z(selected);

  // The two label forms are told apart by their type; an item of another type is left as it is.
  if (auto* label = dynamic_cast<AnnotationLabelItem*>(item)) {
    const QString align = overlay_support::key_or(style, "textAlign", "center");
    const QString valign = overlay_support::key_or(style, "textVAlign", "middle");
    const double r = rotation && std::isfinite(*rotation) ? *rotation : 0.0;
    double ax = 0.5;
    double ay = 0.5;
    // True for 90, -90 and 270 alike, since the angle is taken without its sign and modulo 180.
    // The small tolerance absorbs the rounding of a computed angle.
    if (std::abs(std::fmod(std::abs(r), 180.0) - 90.0) <= 0.001) {
      // Turned upright: the text's own left-right runs along the scene's y.
      ax = valign == QLatin1String("top") ? 0.0 : valign == QLatin1String("middle") ? 0.5 : 1.0;
      // The two alignments trade places here: "center" with "top" gives (0, 0.5) when upright,
      // against (0.5, 1) for level text.
      ay = align == QLatin1String("left") ? 1.0 : align == QLatin1String("center") ? 0.5 : 0.0;
    } else {
      ax = align == QLatin1String("left") ? 0.0 : align == QLatin1String("center") ? 0.5 : 1.0;
      ay = valign == QLatin1String("top") ? 1.0 : valign == QLatin1String("middle") ? 0.5 : 0.0;
    }
    AnnotationLabelState state;
    state.text = shown;
    guarded([&] { state.font = _annotation_font(style, shown, selected); });
    state.text_color = color;
    // This form is placed in scene coordinates, so it has to be updated again whenever the view
    // moves or rescales. The canvas text item below takes plot coordinates.
    state.scene_pos = _scene_point_for_plot_xy(x, y);
    state.anchor_x = ax;
    state.anchor_y = ay;
    state.rotation_deg = r;
    state.show_fill = cut_line;
    QColor background(_view._chart_background_color());
    if (!background.isValid()) background = _view.palette().background;
    // With cut_line the fill is the chart's background at 230 of 255, which all but hides the line
    // behind the text. Otherwise it is fully transparent.
    background.setAlpha(cut_line ? 230 : 0);
    state.fill_color = background;
    state.padding_y = 0.0;
    state.opacity = opacity;
    state.z_value = z;
    label->set_state(state);
    label->show();
    return;
  }

  // This form uses neither `rotation` nor `cut_line`: it is set level each time. Its anchor stays
  // the one given when the item was created.
  if (auto* canvas_text = dynamic_cast<canvas::TextItem*>(item)) {
    guarded([&] { canvas_text->setText(shown); });
    guarded([&] { canvas_text->setColor(color); });
    guarded([&] { canvas_text->setFont(_annotation_font(style, shown, selected)); });
    canvas_text->setOpacity(opacity);
    canvas_text->setZValue(z);
    canvas_text->show();
    canvas_text->setPos(x, y);
    _apply_annotation_text_rotation(canvas_text, std::nullopt);
  }
}

}  // namespace orvanta
