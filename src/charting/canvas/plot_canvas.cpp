#include "charting/canvas/plot_canvas.h"

#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QResizeEvent>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/roi_item.h"
#include "charting/canvas/solid_fill.h"
#include "charting/canvas/view_box.h"

namespace orvanta::canvas {

namespace {
constexpr double kTitleHeight = 22.0;
}

PlotCanvas::PlotCanvas(ViewBox* viewBox, const QList<AxisItem*>& axes, QWidget* parent)
    : QGraphicsView(parent), scene_(new CanvasScene(this)), view_box_(viewBox ? viewBox : new ViewBox()) {
  // Items move with every range change; an index would be rebuilt constantly.
  scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(scene_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setDragMode(QGraphicsView::NoDrag);
  setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
  setCacheMode(QGraphicsView::CacheNone);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  // The background brush covers the whole viewport: no second fill first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
  setBackground(background_);

  scene_->addItem(view_box_);
  for (AxisItem* axis : axes) {
    if (!axis) continue;
    axes_.insert(axis->edge(), axis);
    scene_->addItem(axis);
    axis->linkToView(view_box_);
    connect(axis, &AxisItem::sigThicknessChanged, this, &PlotCanvas::relayout);
    connect(axis, &QGraphicsObject::visibleChanged, this, &PlotCanvas::relayout);
  }
  relayout();
}

PlotCanvas::~PlotCanvas() {
  // The scene goes first (it is a child); its items unregister from it there.
  setScene(nullptr);
  delete scene_;
}

void PlotCanvas::showAxis(AxisItem::Edge edge, bool show) {
  if (AxisItem* a = axis(edge)) a->setVisible(show);
}

void PlotCanvas::addItem(QGraphicsItem* item, bool ignoreBounds) { view_box_->addItem(item, ignoreBounds); }

void PlotCanvas::removeItem(QGraphicsItem* item) { view_box_->removeItem(item); }

void PlotCanvas::setBackground(const QColor& color) {
  background_ = color;
  setBackgroundBrush(color);
  note_direct_repaint(this);
  viewport()->update();
}

void PlotCanvas::setTitle(const QString& title) {
  title_ = title;
  if (title.isEmpty()) {
    delete title_item_;
    title_item_ = nullptr;
  } else {
    if (!title_item_) {
      title_item_ = new QGraphicsSimpleTextItem();
      scene_->addItem(title_item_);
    }
    title_item_->setText(title);
  }
  relayout();
}

void PlotCanvas::relayout() {
  const QSize vs = viewport()->size();
  const double w = vs.width();
  const double h = vs.height();
  scene_->setSceneRect(0, 0, w, h);
  auto thickness = [this](AxisItem::Edge e) {
    AxisItem* a = axis(e);
    return (a && a->isVisible()) ? a->thickness() : 0.0;
  };
  const double top = (title_item_ ? kTitleHeight : 0.0) + thickness(AxisItem::Top);
  const double left = thickness(AxisItem::Left);
  const double right = thickness(AxisItem::Right);
  const double bottom = thickness(AxisItem::Bottom);
  const double boxW = std::max(0.0, w - left - right);
  const double boxH = std::max(0.0, h - top - bottom);
  view_box_->setGeometry(QRectF(left, top, boxW, boxH));
  if (AxisItem* a = axis(AxisItem::Left)) a->setGeometry(QRectF(0, top, left, boxH));
  if (AxisItem* a = axis(AxisItem::Right)) a->setGeometry(QRectF(left + boxW, top, right, boxH));
  if (AxisItem* a = axis(AxisItem::Top)) a->setGeometry(QRectF(left, top - thickness(AxisItem::Top), boxW, thickness(AxisItem::Top)));
  if (AxisItem* a = axis(AxisItem::Bottom)) a->setGeometry(QRectF(left, top + boxH, boxW, bottom));
  if (title_item_) {
    const QRectF tr = title_item_->boundingRect();
    title_item_->setPos(std::max(0.0, (w - tr.width()) / 2.0), std::max(0.0, (kTitleHeight - tr.height()) / 2.0));
  }
  note_direct_repaint(this);
  viewport()->update();
}

void PlotCanvas::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  relayout();
}

void PlotCanvas::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  relayout();
}

void PlotCanvas::drawBackground(QPainter* painter, const QRectF& rect) {
  // The whole viewport is filled on every frame: written directly it costs
  // a pass over the frame's memory instead of two.
  if (!fill_solid_background(painter, rect, backgroundBrush())) QGraphicsView::drawBackground(painter, rect);
}

namespace {
// A drag of a region item (or its handle) changes a few items in place; a
// full-viewport repaint of every event costs many times the drag itself.
bool dragsRegion(const QGraphicsScene* scene) {
  for (const QGraphicsItem* item = scene ? scene->mouseGrabberItem() : nullptr; item; item = item->parentItem()) {
    if (dynamic_cast<const RoiItem*>(item) || dynamic_cast<const RoiHandle*>(item)) return true;
  }
  return false;
}
}  // namespace

bool PlotCanvas::dragsInPlace() const {
  return dragsRegion(scene_) || (in_place_drag_ && in_place_drag_());
}

void PlotCanvas::setDragRepaints(bool partial) {
  if (partial == drag_repaints_) return;
  drag_repaints_ = partial;
  // One rectangle around what changed: a region of several rectangles (even
  // when they all but coincide) makes every fill clip span by span and hand
  // its rows to other threads, which costs several times the extra pixels.
  setViewportUpdateMode(partial ? QGraphicsView::BoundingRectViewportUpdate : QGraphicsView::FullViewportUpdate);
  // Antialiased edges reach past an item's bounds: a partial repaint keeps the margin.
  setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, !partial);
  // Whatever relied on whole-viewport repaints during the drag is painted afresh.
  if (!partial) {
    note_direct_repaint(this);
    viewport()->update();
  }
}

void PlotCanvas::mousePressEvent(QMouseEvent* event) {
  QGraphicsView::mousePressEvent(event);
  setDragRepaints(dragsInPlace());
}

void PlotCanvas::mouseMoveEvent(QMouseEvent* event) {
  // The grab may have ended without a release here (the item went away).
  if (drag_repaints_ && !dragsInPlace()) setDragRepaints(false);
  QGraphicsView::mouseMoveEvent(event);
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent* event) {
  QGraphicsView::mouseReleaseEvent(event);
  setDragRepaints(dragsInPlace());
}

}  // namespace orvanta::canvas
