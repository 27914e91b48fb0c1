#pragma once

// GraphicsObject: base of the items a program paints on a PlotCanvas.
//
// viewTransformChanged() is called whenever the mapping from data to scene
// changes (a new visible range, a resize of the view box); an item that
// depends on it re-lays itself out there. Items may live in a ViewBox (data
// coordinates) or straight in the scene (pixel coordinates); both are told.
//
// viewBox() is the nearest ViewBox ancestor, or else the view box of the
// canvas whose scene holds the item. pixelSize() is the size of one viewport
// pixel in the item's own coordinates (empty when unknown).

#include <QGraphicsObject>
#include <QRectF>
#include <QSizeF>

namespace orvanta::canvas {

class ViewBox;
class PlotCanvas;

class GraphicsObject : public QGraphicsObject {
  Q_OBJECT

 public:
  explicit GraphicsObject(QGraphicsItem* parent = nullptr);
  ~GraphicsObject() override;

  virtual void viewTransformChanged() {}
  bool followsViewScaleOnly() const { return follows_view_scale_only_; }

  ViewBox* viewBox() const;
  PlotCanvas* canvas() const;
  QSizeF pixelSize() const;

  // Repaints this part of the item (item coordinates) in every view that
  // shows it, without marking the item dirty: under a full-viewport update
  // mode a dirty item repaints the whole viewport.
  void repaintInViews(const QRectF& rect) const;

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
  // For an item whose viewTransformChanged() depends only on the scale and
  // turn of its device transform: a change that only moves the mapping is
  // not passed on. The item must report changes of its own or its
  // ancestors' scale through markViewScaleStale().
  void setFollowsViewScaleOnly(bool on);
  void markViewScaleStale();

 private:
  bool follows_view_scale_only_ = false;
};

}  // namespace orvanta::canvas
