/*
 * Turns line and caption records into parsed lists and a bounding rectangle, then paints from
 * those lists. set_layout and set_layout_records read their input differently but share
 * _make_line, _make_label and _compute_bounds. Each parses completely before it touches the item,
 * and returns early when neither the bounds nor the records changed. The records as given are kept
 * beside the parsed form for lines() and labels(); typed ones become variants through
 * _materialize_records once they are needed. paint() works on the parsed lists and keeps measured
 * captions by list index.
 */
#include "charting/drawing_tools/level_band_overlay_item.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QVariantMap>

namespace orvanta {

namespace {

const QColor kDefaultColor("#d4af37");

bool is_blank(const QVariant& v) {
  return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// A number, the fallback for a missing, empty or zero value, nullopt when
// the value cannot be read.
std::optional<double> number_or(const QVariantMap& record, const char* key, double fallback) {
  // With a fallback of 8, a value of "12.5" gives 12.5, "0" or blank text gives 8, and "abc" gives
  // nullopt, which later drops the entry. For coordinates the fallback is 0, so a real zero is
  // unaffected.
  const QVariant v = record.value(QLatin1String(key));
  if (is_blank(v)) return fallback;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d == 0.0 ? fallback : d;
}

QColor color_or_default(const QVariantMap& record) {
  const QVariant v = record.value(QStringLiteral("color"));
  if (is_blank(v)) return kDefaultColor;
  const QColor c = v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor(v.toString().trimmed());
  return c.isValid() ? c : kDefaultColor;
}

QFont label_font(int point_size) {
  QFont font;
  font.setPointSize(point_size);
  return font;
}

// The label's tight box (else its advance and line height), kept per text
// and size for the current application font: bands are re-laid out on
// every pan step, and the tight box is the dear part of that.
QRectF label_extent(const QString& text, int point_size) {
  static QFont base;
  static QHash<QPair<int, QString>, QRectF> cache;
  const QFont app;
  // The key holds only size and text, so a change of application font makes every stored box
  // stale. The size check bounds the cache as caption texts change: the first lookup that finds
  // more than 4096 entries empties it.
  if (cache.isEmpty() || !(app == base) || cache.size() > 4096) {
    cache.clear();
    base = app;
  }
  const QPair<int, QString> key(point_size, text);
  if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
  const QFontMetricsF fm(label_font(point_size));
  QRectF r = fm.tightBoundingRect(text);
  // Text of spaces alone has no ink and so an empty tight box; the advance and height, each at
  // least 8, still give it an area.
  if (r.isEmpty()) r = QRectF(0, 0, std::max(8.0, fm.horizontalAdvance(text)), std::max(8.0, fm.height()));
  cache.insert(key, r);
  return r;
}

}  // namespace

LevelBandOverlayItem::LevelBandOverlayItem(QGraphicsItem* parent) : QGraphicsObject(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setFlag(ItemIsSelectable, false);
  setFlag(ItemIsMovable, false);
  // A small repaint (a drag nearby) draws only the captions it reaches.
  setFlag(ItemUsesExtendedStyleOption, true);
}

std::optional<LevelBandOverlayItem::Line> LevelBandOverlayItem::_make_line(
    std::optional<double> x1, std::optional<double> y1, std::optional<double> x2, std::optional<double> y2,
    std::optional<double> width, const QColor& color, const QVariantList& dash) {
  if (!x1 || !y1 || !x2 || !y2 || !width) return std::nullopt;
  Line line;
  line.p1 = QPointF(*x1, *y1);
  line.p2 = QPointF(*x2, *y2);
  line.color = color;
  line.width = std::max(1.0, *width);
  for (const QVariant& d : dash) {
    bool ok = false;
    const double v = d.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    line.dash.append(v);
  }
  return line;
}

std::optional<LevelBandOverlayItem::Label> LevelBandOverlayItem::_make_label(const QString& text,
                                                                             std::optional<double> x,
                                                                             std::optional<double> y,
                                                                             std::optional<double> font_size,
                                                                             const QColor& color) {
  if (text.isEmpty() || !x || !y || !font_size) return std::nullopt;
  Label label;
  label.text = text;
  label.x = *x;
  label.y = *y;
  label.color = color;
  // The clamp comes before the cast because converting a double outside the range of int is
  // undefined. After it 9.8 becomes 9, while 0.4 and -3 both end at 1, since a QFont needs a point
  // size above zero.
  label.font_size = std::max(1, static_cast<int>(std::trunc(std::clamp(*font_size, -1e6, 1e6))));
  return label;
}

QList<LevelBandOverlayItem::Line> LevelBandOverlayItem::_parse_lines(const QVariantList& lines) {
  QList<Line> out;
  for (const QVariant& entry : lines) {
    // An entry that cannot be read as a map counts as an empty one: its numbers take their
    // defaults and it becomes a zero-length line at the origin.
    const QVariantMap r = entry.toMap();
    if (auto line = _make_line(number_or(r, "x1", 0.0), number_or(r, "y1", 0.0), number_or(r, "x2", 0.0),
                               number_or(r, "y2", 0.0), number_or(r, "width", 1.0), color_or_default(r),
                               r.value(QStringLiteral("dash")).toList())) {
      out.append(*line);
    }
  }
  return out;
}

QList<LevelBandOverlayItem::Label> LevelBandOverlayItem::_parse_labels(const QVariantList& labels) {
  QList<Label> out;
  for (const QVariant& entry : labels) {
    const QVariantMap r = entry.toMap();
    if (auto label = _make_label(r.value(QStringLiteral("text")).toString(), number_or(r, "x", 0.0),
                                 number_or(r, "y", 0.0), number_or(r, "font_size", 8.0), color_or_default(r))) {
      out.append(*label);
    }
  }
  return out;
}

QRectF LevelBandOverlayItem::_compute_bounds(const QList<Line>& lines, const QList<Label>& labels) {
  QRectF bounds;
  const auto unite = [&bounds](const QRectF& r) { bounds = bounds.isNull() ? r : bounds.united(r); };
  // normalized() comes first because endpoints running right to left give a negative width, which
  // the margin would not widen correctly. A level from (110, 50) to (10, 50) has no height; the
  // margin turns it into a box from (6, 46) to (114, 54).
  for (const Line& line : lines) unite(QRectF(line.p1, line.p2).normalized().adjusted(-4, -4, 4, 4));
  for (const Label& label : labels) {
    const QRectF r = label_extent(label.text, label.font_size);
    // The caption starts at x and is centred on y. A tight box of 40 by 10 at (100, 200) is placed
    // at (100, 195) with size 44 by 10, then grows to (98, 193) with size 48 by 14.
    const QRectF placed(label.x, label.y - r.height() / 2.0, r.width() + 4.0, r.height());
    unite(placed.adjusted(-2, -2, 2, 2));
  }
  return bounds;
}

namespace {

QVariantMap line_variant(const LevelBandOverlayItem::LineRecord& r) {
  return QVariantMap{{QStringLiteral("x1"), r.x1},       {QStringLiteral("y1"), r.y1},
                     {QStringLiteral("x2"), r.x2},       {QStringLiteral("y2"), r.y2},
                     {QStringLiteral("color"), r.color}, {QStringLiteral("width"), r.width},
                     {QStringLiteral("dash"), r.dash}};
}

QVariantMap label_variant(const LevelBandOverlayItem::LabelRecord& r) {
  return QVariantMap{{QStringLiteral("text"), r.text},
                     {QStringLiteral("x"), r.x},
                     {QStringLiteral("y"), r.y},
                     {QStringLiteral("color"), r.color},
                     {QStringLiteral("font_size"), r.font_size}};
}

// number_or for a number already read: zero takes the fallback.
std::optional<double> typed_number_or(double d, double fallback) {
  if (!std::isfinite(d)) return std::nullopt;
  return d == 0.0 ? fallback : d;
}

QColor typed_color_or_default(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return kDefaultColor;
  const QColor c(t);
  return c.isValid() ? c : kDefaultColor;
}

}  // namespace

void LevelBandOverlayItem::_materialize_records() const {
  // While the flag is set, _lines and _labels still hold an earlier layout; clearing and refilling
  // both makes them match the typed records. They are mutable so that the const getters can do
  // this.
  if (!_records_pending) return;
  _lines.clear();
  _labels.clear();
  _lines.reserve(_line_records.size());
  _labels.reserve(_label_records.size());
  for (const LineRecord& r : _line_records) _lines.append(line_variant(r));
  for (const LabelRecord& r : _label_records) _labels.append(label_variant(r));
  _records_pending = false;
}

QVariantList LevelBandOverlayItem::lines() const {
  _materialize_records();
  return _lines;
}

QVariantList LevelBandOverlayItem::labels() const {
  _materialize_records();
  return _labels;
}

void LevelBandOverlayItem::set_layout_records(const QList<LineRecord>& lines, const QList<LabelRecord>& labels) {
  QList<Line> parsed_lines;
  parsed_lines.reserve(lines.size());
  for (const LineRecord& r : lines) {
    if (auto line = _make_line(typed_number_or(r.x1, 0.0), typed_number_or(r.y1, 0.0), typed_number_or(r.x2, 0.0),
                               typed_number_or(r.y2, 0.0), typed_number_or(r.width, 1.0),
                               typed_color_or_default(r.color), r.dash)) {
      parsed_lines.append(*line);
    }
  }
  QList<Label> parsed_labels;
  parsed_labels.reserve(labels.size());
  for (const LabelRecord& r : labels) {
    if (auto label = _make_label(r.text, typed_number_or(r.x, 0.0), typed_number_or(r.y, 0.0),
                                 typed_number_or(r.font_size, 8.0), typed_color_or_default(r.color))) {
      parsed_labels.append(*label);
    }
  }
  const QRectF bounds = _compute_bounds(parsed_lines, parsed_labels);
  // Equal bounds only mean that the layout may be the same, since a changed colour leaves them
  // alone. Different bounds, as after a pan, skip the record comparison.
  if (bounds == _bounds) {
    bool same = false;
    if (_records_pending) {
      same = lines == _line_records && labels == _label_records;
    } else {
      // With the flag clear, the held layout may have come from set_layout, which leaves no typed
      // records; comparing as variants covers both origins.
      QVariantList line_variants;
      QVariantList label_variants;
      for (const LineRecord& r : lines) line_variants.append(line_variant(r));
      for (const LabelRecord& r : labels) label_variants.append(label_variant(r));
      same = line_variants == _lines && label_variants == _labels;
    }
    if (same) return;
  }
  // boundingRect() returns _bounds, so the scene must be told before the member changes; otherwise
  // its index could go on using the old rectangle.
  prepareGeometryChange();
  _bounds = bounds;
  _line_records = lines;
  _label_records = labels;
  _records_pending = true;
  _parsed_lines = std::move(parsed_lines);
  _parsed_labels = std::move(parsed_labels);
  update();
}

void LevelBandOverlayItem::set_layout(const QVariantList& lines, const QVariantList& labels) {
  QVariantList line_copies;
  for (const QVariant& l : lines) line_copies.append(l.isValid() ? l : QVariant(QVariantMap()));
  QVariantList label_copies;
  for (const QVariant& l : labels) label_copies.append(l.isValid() ? l : QVariant(QVariantMap()));
  const QList<Line> parsed_lines = _parse_lines(line_copies);
  const QList<Label> parsed_labels = _parse_labels(label_copies);
  const QRectF bounds = _compute_bounds(parsed_lines, parsed_labels);
  // Typed records still pending must become variants before the comparison, which would otherwise
  // run against an older layout. This also clears the flag; left set, the next lines() call would
  // refill _lines from the typed records and lose the new ones.
  _materialize_records();
  if (bounds == _bounds && line_copies == _lines && label_copies == _labels) return;
  prepareGeometryChange();
  _bounds = bounds;
  _lines = line_copies;
  _labels = label_copies;
  _line_records.clear();
  _label_records.clear();
  _parsed_lines = parsed_lines;
  _parsed_labels = parsed_labels;
  update();
}

void LevelBandOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  if (!painter || !painter->isActive()) return;
  // Captions wholly outside the exposed rectangle would be clipped away:
  // laying their text out is the dear part of a paint.
  const QRectF exposed = option ? option->exposedRect : QRectF();
  auto unexposed = [&exposed](const QRectF& r) {
    return !exposed.isEmpty() && !exposed.intersects(r.adjusted(-2, -2, 2, 2));
  };
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  for (const Line& line : _parsed_lines) {
    QPen pen(line.color);
    pen.setCosmetic(true);
    pen.setWidthF(line.width);
    if (!line.dash.isEmpty()) pen.setDashPattern(line.dash);
    painter->setPen(pen);
    painter->drawLine(line.p1, line.p2);
  }
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Metrics without a device follow the application font and the primary screen's dpi.
  const QFont app;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSizeF dpi = screen ? QSizeF(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()) : QSizeF();
  // Further down a slot is checked only against its text and size, so a new font or dpi must
  // discard all slots here.
  if (!(app == _label_paint_base) || dpi != _label_paint_dpi) {
    _label_paint.clear();
    _label_paint_base = app;
    _label_paint_dpi = dpi;
  }
  // Slots belong to positions in the list, not to texts: a caption arriving at an index that held
  // another text is measured again, and surplus slots go when the list shrinks.
  _label_paint.resize(static_cast<std::size_t>(_parsed_labels.size()));
  for (qsizetype i = 0; i < _parsed_labels.size(); ++i) {
    const Label& label = _parsed_labels[i];
    LabelPaint& kept = _label_paint[static_cast<std::size_t>(i)];
    // A fresh slot has font size 0 while a parsed label has at least 1, so the first pass always
    // measures.
    if (kept.font_size != label.font_size || kept.text != label.text) {
      kept.text = label.text;
      kept.font_size = label.font_size;
      kept.font = label_font(label.font_size);
      const QFontMetricsF fm(kept.font);
      kept.h = std::max(8.0, fm.height());
      kept.w = std::max(8.0, fm.horizontalAdvance(label.text)) + 4.0;
    }
    if (unexposed(QRectF(label.x, label.y - kept.h / 2.0, kept.w, kept.h))) continue;
    painter->setFont(kept.font);
    painter->setPen(label.color);
    kept.line.draw(painter, QRectF(label.x, label.y - kept.h / 2.0, kept.w, kept.h), label.text);
  }
  painter->restore();
}

}  // namespace orvanta
