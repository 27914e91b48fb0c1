/*
 * Keeps a block of text as glyph outlines with measured boxes and paints it as a stack of layers
 * through _kept. set_state() cleans the incoming values and compares them with the stored ones to
 * decide how much work follows: new geometry, a new paint generation, or just a new place.
 * _rebuild_geometry() derives the outlines and rectangles that paint(), _line_offset() and
 * _paint_layer() read. The layer list in paint() and the numbering in _paint_layer() are tied by
 * index alone, so they must change together.
 */
#include "charting/drawing_tools/annotation_label_item.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <QFontMetricsF>
#include <QPainter>
#include <QVarLengthArray>

namespace orvanta {

AnnotationLabelItem::AnnotationLabelItem(QGraphicsItem* parent) : canvas::GraphicsObject(parent) {
  setFlag(ItemIgnoresTransformations, true);
  setAcceptedMouseButtons(Qt::NoButton);
  _kept.setSingleBlendLayers(true);  // the fill and each line are one fill each
  // Needed here because a first set_state() that matches the defaults counts as the same geometry
  // and rebuilds nothing.
  _rebuild_geometry();
}

void AnnotationLabelItem::set_state(const AnnotationLabelState& state) {
  // Finiteness is tested first because std::clamp would let a NaN through; such an anchor falls
  // back to the centre.
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
  const auto padding = [](std::optional<double> given, double current) {
    if (!given || !std::isfinite(*given)) return current;
    return std::max(0.0, *given);
  };
  const double anchor_x = unit(state.anchor_x);
  const double anchor_y = unit(state.anchor_y);
  const double padding_x = padding(state.padding_x, _padding_x);
  const double padding_y = padding(state.padding_y, _padding_y);
  // A pan hands the same text at a new place: the glyph outlines stay.
  const bool same_geometry = state.text == _text && state.font == _font && anchor_x == _anchor_x &&
                             anchor_y == _anchor_y && padding_x == _padding_x && padding_y == _padding_y;
  const QColor fill_color = state.fill_color.value_or(QColor(Qt::transparent));
  const QColor border_color = state.border_color.value_or(QColor(Qt::transparent));
  const bool same_look = same_geometry && state.text_color == _text_color && state.show_fill == _show_fill &&
                         fill_color == _fill_color && state.show_border == _show_border &&
                         border_color == _border_color;
  if (!same_look) ++_paint_generation;
  // Qt needs this call before boundingRect() changes, so it precedes the assignments and the
  // rebuild.
  if (!same_geometry) prepareGeometryChange();
  _text = state.text;
  _font = state.font;
  _text_color = state.text_color;
  _anchor_x = anchor_x;
  _anchor_y = anchor_y;
  _show_fill = state.show_fill;
  _fill_color = fill_color;
  _show_border = state.show_border;
  _border_color = border_color;
  _padding_x = padding_x;
  _padding_y = padding_y;
  // Reads the members, so it must follow the assignments above.
  if (!same_geometry) _rebuild_geometry();
  setPos(state.scene_pos);
  setRotation(std::isfinite(state.rotation_deg) ? state.rotation_deg : 0.0);
  setOpacity(std::isfinite(state.opacity) ? std::clamp(state.opacity, 0.0, 1.0) : 1.0);
  setZValue(state.z_value);
  update();
}

void AnnotationLabelItem::_rebuild_geometry() {
  const QStringList lines = _text.split(QLatin1Char('\n'));  // an empty text gives one empty line
  const QFontMetricsF fm(_font);
  _line_spacing = std::max(1.0, fm.lineSpacing());
  _line_paths.clear();
  _line_rects.clear();
  double text_width = 0.0;
  for (const QString& line : lines) {
    QPainterPath path;
    path.addText(QPointF(0.0, fm.ascent()), _font, line);
    const QRectF r = path.boundingRect();
    _line_paths.append(path);
    // An empty line is stored too, which keeps both lists in step with the line numbers and leaves
    // its row blank.
    _line_rects.append(r);
    text_width = std::max(text_width, r.width());
  }
  const double text_height = _line_spacing * std::max<qsizetype>(1, lines.size());
  const double box_w = std::max(1.0, text_width + 2 * _padding_x);
  const double box_h = std::max(1.0, text_height + 2 * _padding_y);
  // The item's origin is the anchor point: a 60 px wide text with padding 8 gives a 76 px box,
  // running from -38 to 38 at anchor 0.5 and from 0 to 76 at anchor 0.
  _bounding_rect = QRectF(-box_w * _anchor_x, -box_h * _anchor_y, box_w, box_h);
  _text_rect = QRectF(_bounding_rect.left() + _padding_x, _bounding_rect.top() + _padding_y, std::max(1.0, text_width),
                      std::max(1.0, text_height));
}

void AnnotationLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!painter || !painter->isActive()) return;
  // One kept layer per blend (fill, each line), so the kept picture is the
  // direct one; the 1 px border is a hairline, drawn directly between them.
  QVarLengthArray<QRectF, 8> bounds;
  if (_show_fill) bounds.append(_bounding_rect);
  // The empty rectangle holds the border's index, so the lines after it keep their layer numbers.
  if (_show_border) bounds.append(QRectF());
  for (qsizetype i = 0; i < _line_paths.size(); ++i) bounds.append(_line_rects.at(i).translated(_line_offset(i)));
  _kept.paintLayers(painter, std::span<const QRectF>(bounds.data(), bounds.size()), _paint_generation,
                    [this](QPainter* p, int layer) { _paint_layer(p, layer); });
}

// Gives the shift that centres line i's glyph box in its row. With a spacing of 20 and two lines,
// the row centres lie 10 and 30 below the block's top.
QPointF AnnotationLabelItem::_line_offset(qsizetype i) const {
  const double block_h = std::max(1.0, _line_spacing * std::max<qsizetype>(1, _line_paths.size()));
  const double block_top = _text_rect.top() + (_text_rect.height() - block_h) / 2.0;
  const QPointF target(_text_rect.center().x(), block_top + _line_spacing * i + _line_spacing / 2.0);
  return target - _line_rects.at(i).center();
}

void AnnotationLabelItem::_paint_layer(QPainter* painter, int layer) const {
  // Layers in paint order: the fill, the border, then each line.
  enum class What { Fill, Border, Line } what = What::Line;
  if (_show_fill && layer == 0) {
    what = What::Fill;
  } else {
    // Strips the optional layers from the index until it counts lines: with fill and border shown,
    // layer 2 becomes 1, then 0, the first line.
    if (_show_fill) --layer;
    if (_show_border && layer == 0) what = What::Border;
    if (_show_border) --layer;
  }
  if (what == What::Line && (layer < 0 || layer >= _line_paths.size())) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  if (what == What::Fill) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(_fill_color);
    painter->drawRoundedRect(_bounding_rect, _corner_radius, _corner_radius);
  } else if (what == What::Border) {
    painter->setPen(QPen(_border_color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(_bounding_rect, _corner_radius, _corner_radius);
  } else {
    painter->setPen(Qt::NoPen);
    painter->setBrush(_text_color);
    // Uses the same offset as the bounds in paint(), so the outline falls inside the rectangle
    // given for its layer.
    painter->drawPath(_line_paths.at(layer).translated(_line_offset(layer)));
  }
  painter->restore();
}

}  // namespace orvanta
