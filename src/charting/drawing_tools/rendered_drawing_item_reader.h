#pragma once

// RenderedDrawingItemReader: reads the geometry of the rendered items of a
// view's drawings (its _drawing_items) for the commit of an edit.

#include <memory>

#include "charting/drawing_tools/drawing_item_reader.h"

namespace orvanta {

class NativeChartView;

class RenderedDrawingItemReader final : public DrawingItemReader {
 public:
  explicit RenderedDrawingItemReader(NativeChartView& view) : _view(view) {}
  bool has_render_info(const QString& shape_id) const override;
  std::optional<DrawingItemGeometry> read_item_geometry(const QString& shape_id, const QString& kind) const override;
  void place_line_item(const QString& shape_id, double price) override;

 private:
  NativeChartView& _view;
};

}  // namespace orvanta
