#pragma once

// LinearRegionItem: a shaded vertical band between two x values, spanning the
// visible y range, with one InfiniteLineItem on each boundary (lines()). Lives
// in a ViewBox.
//
//   setRegion / region   the two x values (kept ordered)
//   setBrush             fill of the band
//   setMovable           whether the boundary lines can be dragged; a drag
//                        of a line moves that boundary and emits
//                        sigRegionChanged, its release sigRegionChangeFinished

#include <array>

#include <QBrush>

#include "charting/canvas/graphics_object.h"
#include "charting/canvas/view_box.h"

namespace orvanta::canvas {

class InfiniteLineItem;

class LinearRegionItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit LinearRegionItem(double lo = 0.0, double hi = 1.0, QGraphicsItem* parent = nullptr);

  void setRegion(double lo, double hi);
  Range region() const;
  void setBrush(const QBrush& brush);
  QBrush brush() const { return brush_; }
  void setMovable(bool movable);
  bool movable() const { return movable_; }
  const std::array<InfiniteLineItem*, 2>& lines() const { return lines_; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  void viewTransformChanged() override;

 signals:
  void sigRegionChanged(orvanta::canvas::LinearRegionItem* region);
  void sigRegionChangeFinished(orvanta::canvas::LinearRegionItem* region);

 private:
  std::array<InfiniteLineItem*, 2> lines_{};
  QBrush brush_;
  bool movable_ = true;
};

}  // namespace orvanta::canvas
