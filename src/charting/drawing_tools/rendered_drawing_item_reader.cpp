/*
 * Finds a drawing's rendered item in the view by its trimmed id, then reads or moves it according
 * to its dynamic type. The view is held by reference and must outlive the reader.
 */
#include "charting/drawing_tools/rendered_drawing_item_reader.h"

#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

bool RenderedDrawingItemReader::has_render_info(const QString& shape_id) const {
  return _view._drawing_items.contains(shape_id.trimmed());
}

std::optional<DrawingItemGeometry> RenderedDrawingItemReader::read_item_geometry(const QString& shape_id,
                                                                                 const QString&) const {
  const auto it = _view._drawing_items.constFind(shape_id.trimmed());
  // An entry without an item gives nullopt here, although has_render_info reports true for it.
  if (it == _view._drawing_items.cend() || !it->item) return std::nullopt;
  QGraphicsItem* root = it->item;
  DrawingItemGeometry g;
  if (auto* line = dynamic_cast<GuideLineItem*>(root)) {
    g.value = line->value();
    return g;
  }
  if (auto* ray = dynamic_cast<HorizontalRayItem*>(root)) {
    g.pos = QPointF(ray->startPlotX(), ray->priceValue());
    return g;
  }
  if (auto* stroke = dynamic_cast<FreehandStrokeItem*>(root)) {
    // Stroke points are relative to the item, so its position is added: (3, 4) in a stroke at (10,
    // 20) becomes (13, 24).
    for (const QPointF& p : stroke->points()) g.points.append(p + stroke->pos());
    return g;
  }
  g.pos = root->pos();
  if (auto* roi = dynamic_cast<canvas::RoiItem*>(root)) {
    g.size = roi->regionSize();
    g.handles = roi->handlePositions();
  }
  return g;
}

void RenderedDrawingItemReader::place_line_item(const QString& shape_id, double price) {
  const auto it = _view._drawing_items.constFind(shape_id.trimmed());
  if (it == _view._drawing_items.cend()) return;
  // The cast gives null for a missing item or another type, and the call then changes nothing.
  if (auto* line = dynamic_cast<GuideLineItem*>(it->item)) line->setValue(price);
}

}  // namespace orvanta
