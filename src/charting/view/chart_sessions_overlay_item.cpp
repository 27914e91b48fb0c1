/*
 * Paints session boxes and dashed separator lines from a payload that the owner supplies in scene
 * pixels. The sync step copies the owner's plot rectangle into the cached bounds and shows or
 * hides the item; painting then clips to those bounds and asks for the payload again each time.
 * The sync therefore has to run after the plot area or the overlay's visibility changes, or
 * painting works with a stale rectangle. Boxes go down first, so separators and their tags lie
 * over them.
 */
#include "charting/view/chart_sessions_overlay_item.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include "charting/view/native_chart_view.h"
#include "charting/view/session_overlay_builder.h"

namespace orvanta {

namespace {

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// Sits above the grid, whose z value is -20, and takes no mouse or hover input. It stays hidden
// until sync_geometry finds a usable plot rectangle.
ChartSessionsOverlayItem::ChartSessionsOverlayItem(NativeChartView* owner) : _owner(owner) {
  setZValue(-14);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  hide();
}

void ChartSessionsOverlayItem::sync_geometry() {
  const QRectF old = _bounds;
  const QRectF rect = _owner ? _owner->_plot_data_scene_rect().normalized() : QRectF();
  if (rect.isEmpty() || !rect.isValid() || !_owner->_session_overlay_visible()) {
    // The scene must hear of the change while _bounds still holds the old rectangle, because
    // boundingRect returns that field directly.
    prepareGeometryChange();
    _bounds = QRectF();
    hide();
    update();
    return;
  }
  prepareGeometryChange();
  // One pixel of margin on each side leaves room for lines drawn exactly on the plot's edge.
  _bounds = rect.adjusted(-1, -1, 1, 1);
  show();
  // Old and new areas are repainted together, so nothing stays behind where the plot shrank or
  // moved.
  if (scene()) scene()->update(old.united(_bounds));
  update();
}

void ChartSessionsOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!painter || !_owner || _bounds.isEmpty()) return;
  const auto payload = _owner->_session_overlay_payload();
  if (!payload || (payload->sessions.empty() && payload->separators.empty())) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->save();
  painter->setClipRect(_bounds);

  // Box edges snap to whole pixels and tall boxes go out in bands of at
  // most 64 rows: the raster engine hands any blend of 96 rows or more to
  // its thread pool in 64-row pieces, and with a few hundred boxes on screen
  // those hand-offs cost far more than the blending itself.
  constexpr int kBandRows = 64;
  QFont box_font = painter->font();
  box_font.setPointSizeF(8.5);
  for (const SessionBoxEntry& e : payload->sessions) {
    // One non-finite edge drops the whole entry, since rounding it to an int further down would
    // have no defined result.
    if (!finite(e.left) || !finite(e.right) || !finite(e.top) || !finite(e.bottom)) continue;
    if (e.right <= e.left || e.bottom <= e.top) continue;
    const QRectF box(QPointF(e.left, e.top), QPointF(e.right, e.bottom));
    QColor fill(e.fill);
    fill.setAlpha(std::clamp(e.alpha, 0, 255));
    const QRectF clipped = box & _bounds;
    if (!clipped.isEmpty()) {
      // Rounding edges rather than widths makes two boxes that share an edge land on the same
      // pixel, with neither a gap nor a doubly blended column between them.
      const int l = static_cast<int>(std::lround(clipped.left()));
      const int r = static_cast<int>(std::lround(clipped.right()));
      const int t = static_cast<int>(std::lround(clipped.top()));
      const int b = static_cast<int>(std::lround(clipped.bottom()));
      // Bands abut without overlapping, so a translucent fill is blended once per pixel. With t =
      // 10 and b = 160 they start at 10, 74 and 138 and are 64, 64 and 22 rows high.
      for (int y = t; y < b; y += kBandRows) painter->fillRect(QRect(l, y, r - l, std::min(kBandRows, b - y)), fill);
    }
    // A mid_y of exactly 0.0 counts as no middle line.
    if (finite(e.mid_y) && e.mid_y != 0.0) {
      QColor line(e.line);
      line.setAlpha(255);
      QPen pen(line, 1.0);
      pen.setCosmetic(true);
      pen.setDashPattern({3.0, 4.0});
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      painter->drawLine(QPointF(e.left, e.mid_y), QPointF(e.right, e.mid_y));
    }
    // A label needs room for one line of text.
    if (payload->show_times && !e.label.isEmpty() && box.width() >= 42.0 && box.height() >= 18.0) {
      painter->setFont(box_font);
      painter->setPen(QColor(e.text_color));
      painter->drawText(box.adjusted(4, 3, -4, -3), Qt::AlignLeft | Qt::AlignTop, e.label);
    }
  }

  QFont tag_font = painter->font();
  tag_font.setPointSizeF(8.0);
  const QFontMetricsF fm(tag_font);
  // The builder's list, not the payload's map, sets the order of painting and the dash style; a
  // kind without entries in the payload is skipped.
  for (const auto& kind : SessionOverlayBuilder::separators()) {
    const auto it = payload->separators.find(QString::fromLatin1(kind.name));
    if (it == payload->separators.end()) continue;
    for (const SeparatorEntry& e : it->second) {
      if (!finite(e.x)) continue;
      QColor color(e.color);
      // A non-finite opacity falls back to 0.4, which gives alpha 102.
      const double opacity = finite(e.opacity) ? e.opacity : 0.4;
      color.setAlpha(std::clamp(static_cast<int>(std::nearbyint(opacity * 255.0)), 0, 255));
      QPen pen(color, kind.pen_width);
      pen.setCosmetic(true);
      pen.setDashPattern({kind.dash_on, kind.dash_off});
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      painter->drawLine(QPointF(e.x, _bounds.top()), QPointF(e.x, _bounds.bottom()));
      if (!payload->show_times || e.label.isEmpty()) continue;
      // Without a text colour of its own the label takes the line's colour; name() carries no
      // alpha, so the text is opaque even on a faint line.
      QColor text(e.text_color.isEmpty() ? color.name() : e.text_color);
      if (!text.isValid()) text = QColor(QStringLiteral("#ffffff"));
      // Five pixels of padding on each side, with a floor: an advance of 20 gives 34, one of 40
      // gives 50.
      const double w = std::max(34.0, fm.horizontalAdvance(e.label) + 10.0);
      const double h = std::max(14.0, fm.height() + 4.0);
      QRectF tag(e.x - w / 2.0, _bounds.bottom() - 3.0 - h, w, h);
      // Kept inside the plot: first the left edge, then the right.
      if (tag.left() < _bounds.left()) tag.moveLeft(_bounds.left());
      // This check runs last, so a tag wider than the plot lines up with the right edge and the
      // clip cuts its left end.
      if (tag.right() > _bounds.right()) tag.moveRight(_bounds.right());
      // Light text gets a dark plate and dark text a light one, which keeps the label readable
      // over boxes and lines.
      const QColor backing = text.lightnessF() > 0.55 ? QColor(16, 19, 22, 222) : QColor(255, 255, 255, 236);
      painter->setPen(Qt::NoPen);
      painter->setBrush(backing);
      painter->drawRoundedRect(tag, 4.0, 4.0);
      painter->setFont(tag_font);
      painter->setPen(text);
      painter->drawText(tag, Qt::AlignCenter, e.label);
    }
  }
  painter->restore();
}

}  // namespace orvanta
