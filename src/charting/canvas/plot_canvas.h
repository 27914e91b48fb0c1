#pragma once

// PlotCanvas: the widget that shows a ViewBox with its axes.
//
// It is a QGraphicsView whose scene (a CanvasScene) has the viewport's size
// and no transform, so scene coordinates are viewport pixels. The canvas
// lays out the view box and the visible axes (left, right, top, bottom) over
// the viewport on every resize and whenever an axis changes its thickness or
// visibility; a hidden axis takes no room. The whole viewport is repainted
// on every update, so items need not track pixel-exact dirty regions;
// while the mouse drags a region item or one of its handles (or the owner's
// probe says a drag of its own moves items in place), only the rectangle
// around what the scene reports dirty is repainted, and the whole viewport
// once the drag ends.
//
//   PlotCanvas(viewBox, axes)  takes ownership of the view box and the axes
//   viewBox(), axis(edge)      the parts (axis() is null for a missing edge)
//   showAxis(edge, show)
//   addItem / removeItem       items in data coordinates (through the view box)
//   canvasScene()              the scene, for items in pixel coordinates
//   setBackground(color)       viewport background
//   setTitle(text)             a centred title above the view box ("" for none)
//   setMenuEnabled(enabled)    the canvas has no menu; kept for callers

#include <functional>

#include <QColor>
#include <QGraphicsView>
#include <QList>
#include <QMap>

#include "charting/canvas/axis_item.h"

class QGraphicsSimpleTextItem;

namespace orvanta::canvas {

class CanvasScene;
class ViewBox;

class PlotCanvas : public QGraphicsView {
  Q_OBJECT

 public:
  PlotCanvas(ViewBox* viewBox, const QList<AxisItem*>& axes, QWidget* parent = nullptr);
  ~PlotCanvas() override;

  CanvasScene* canvasScene() const { return scene_; }
  ViewBox* viewBox() const { return view_box_; }
  AxisItem* axis(AxisItem::Edge edge) const { return axes_.value(edge, nullptr); }
  void showAxis(AxisItem::Edge edge, bool show);

  void addItem(QGraphicsItem* item, bool ignoreBounds = false);
  void removeItem(QGraphicsItem* item);

  void setBackground(const QColor& color);
  QColor background() const { return background_; }
  void setTitle(const QString& title);
  QString title() const { return title_; }
  void setMenuEnabled(bool enabled) { menu_enabled_ = enabled; }
  bool menuEnabled() const { return menu_enabled_; }

  // True while a drag the owner runs itself (no item grab) moves items in place.
  void setInPlaceDragProbe(std::function<bool()> probe) { in_place_drag_ = std::move(probe); }

  // Lays the parts out again over the current viewport.
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CanvasScene* scene_;
  ViewBox* view_box_;
  QMap<AxisItem::Edge, AxisItem*> axes_;
  // Partial repaints while a region item is dragged.
  void setDragRepaints(bool partial);
  bool dragsInPlace() const;
  bool drag_repaints_ = false;
  std::function<bool()> in_place_drag_;

  QGraphicsSimpleTextItem* title_item_ = nullptr;
  QString title_;
  QColor background_{Qt::black};
  bool menu_enabled_ = true;
};

}  // namespace orvanta::canvas
