/*
 * Shows a range of data coordinates in a rectangle and lets the mouse pan and zoom it. The range
 * is the state everything follows: updateTransform() turns it and the box's size into the
 * transform of one child group that holds the data items, then tells the scene and listeners.
 * Mouse events are first turned into drag and wheel events, whose handlers compute new ranges and
 * pass them to setRange(), where the limits are applied.
 */
#include "charting/canvas/view_box.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_layer_effect.h"

namespace orvanta::canvas {

namespace {

// Holds the data items; paints nothing itself.
class ChildGroup : public QGraphicsItem {
 public:
  explicit ChildGroup(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setFlag(ItemHasNoContents, true);
  }
  QRectF boundingRect() const override { return {}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

constexpr double kDragStartPx = 3.0;

}  // namespace

DragEvent::DragEvent(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                     QPointF pos, QPointF lastPos, QPointF buttonDownPos, QPointF scenePos,
                     QPointF lastScenePos, QPointF buttonDownScenePos, bool start, bool finish)
    : button_(button),
      buttons_(buttons),
      modifiers_(modifiers),
      pos_(pos),
      last_pos_(lastPos),
      down_pos_(buttonDownPos),
      scene_pos_(scenePos),
      last_scene_pos_(lastScenePos),
      down_scene_pos_(buttonDownScenePos),
      start_(start),
      finish_(finish) {}

WheelEvent::WheelEvent(int delta, Qt::Orientation orientation, QPointF pos, QPointF scenePos,
                       Qt::KeyboardModifiers modifiers)
    : delta_(delta), orientation_(orientation), pos_(pos), scene_pos_(scenePos), modifiers_(modifiers) {}

QPoint WheelEvent::angleDelta() const {
  return orientation_ == Qt::Horizontal ? QPoint(delta_, 0) : QPoint(0, delta_);
}

ViewBox::ViewBox(QGraphicsItem* parent) : QGraphicsWidget(parent) {
  // Data items reach far beyond the visible range when zoomed in; the clip cuts them to the box.
  setFlag(ItemClipsChildrenToShape, true);
  setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
  child_group_ = new ChildGroup(this);
  // The data items repaint from one kept picture while none of them changes.
  layer_effect_ = new PlotLayerEffect(child_group_);
  child_group_->setGraphicsEffect(layer_effect_);
  // Needs child_group_, so it runs after the group is made.
  updateTransform();
}

ViewBox::~ViewBox() = default;

QRectF ViewBox::boundingRect() const { return QRectF(QPointF(0, 0), size()); }

QRectF ViewBox::viewRect() const {
  // The rectangle's top() is the lowest y value, not the upper edge on screen: a y range of 10 to
  // 60 gives top() 10 and bottom() 60.
  return QRectF(range_.x.lo, range_.y.lo, range_.x.span(), range_.y.span());
}

// Applies the limits in a fixed order: the span is first brought within its bounds about the
// centre, then the range is shifted inside min and max with its span kept. With min 0, a range of
// -10 to 90 becomes 0 to 100.
Range ViewBox::constrained(Range r, const std::optional<double>& min, const std::optional<double>& max,
                           const std::optional<double>& minSpan,
                           const std::optional<double>& maxSpan) const {
  if (r.lo > r.hi) std::swap(r.lo, r.hi);
  double span = r.span();
  const double centre = (r.lo + r.hi) / 2.0;
  if (maxSpan && *maxSpan > 0 && span > *maxSpan) {
    r = {centre - *maxSpan / 2.0, centre + *maxSpan / 2.0};
  }
  span = r.span();
  // Runs after the maximum, so the minimum span wins if the two conflict.
  if (minSpan && *minSpan > 0 && span < *minSpan) {
    r = {centre - *minSpan / 2.0, centre + *minSpan / 2.0};
  }
  // A range wider than the whole allowed stretch cannot be shifted into it, so it becomes that
  // stretch, even where this is below the minimum span.
  if (min && max && *max >= *min && r.span() > *max - *min) {
    r = {*min, *max};
  }
  if (min && r.lo < *min) {
    const double shift = *min - r.lo;
    r = {r.lo + shift, r.hi + shift};
  }
  if (max && r.hi > *max) {
    const double shift = r.hi - *max;
    r = {r.lo - shift, r.hi - shift};
    if (min && r.lo < *min) r.lo = *min;
  }
  return r;
}

bool ViewBox::setXRange(double lo, double hi, double padding) {
  return setRange(Range{lo, hi}, std::nullopt, padding);
}

bool ViewBox::setYRange(double lo, double hi, double padding) {
  return setRange(std::nullopt, Range{lo, hi}, padding);
}

// Padding is a share of the span added at each end: 0 to 100 with 0.1 becomes -10 to 110, before
// the limits apply. A reversed range is swapped, and a negative padding counts as 0.
bool ViewBox::setRange(std::optional<Range> x, std::optional<Range> y, double padding) {
  auto padded = [padding](Range r) {
    if (r.lo > r.hi) std::swap(r.lo, r.hi);
    const double pad = std::max(0.0, padding) * r.span();
    return Range{r.lo - pad, r.hi + pad};
  };
  auto finite = [](const Range& r) { return std::isfinite(r.lo) && std::isfinite(r.hi); };
  // Both axes are worked out on a copy, so a non-finite y returns false without applying a valid
  // x.
  ViewRange next = range_;
  if (x) {
    if (!finite(*x)) return false;
    next.x = constrained(padded(*x), limits_.xMin, limits_.xMax, limits_.minXRange, limits_.maxXRange);
  }
  if (y) {
    if (!finite(*y)) return false;
    next.y = constrained(padded(*y), limits_.yMin, limits_.yMax, limits_.minYRange, limits_.maxYRange);
  }
  // Compared after the limits, so a pan pushed against a limit emits nothing, and a listener that
  // sets the same range again ends here.
  if (next.x == range_.x && next.y == range_.y) return true;
  range_ = next;
  // Before the signal, so that its receivers find the range and the transform in step.
  updateTransform();
  emit sigRangeChanged(this);
  return true;
}

void ViewBox::setLimits(const ViewLimits& limits) {
  limits_ = limits;
  // The present range is brought inside the new limits at once.
  ViewRange next{constrained(range_.x, limits_.xMin, limits_.xMax, limits_.minXRange, limits_.maxXRange),
                 constrained(range_.y, limits_.yMin, limits_.yMax, limits_.minYRange, limits_.maxYRange)};
  if (next.x == range_.x && next.y == range_.y) return;
  range_ = next;
  updateTransform();
  emit sigRangeChanged(this);
}

void ViewBox::setMouseEnabled(bool x, bool y) {
  mouse_x_ = x;
  mouse_y_ = y;
}

void ViewBox::addItem(QGraphicsItem* item, bool ignoreBounds) {
  if (!item) return;
  item->setParentItem(child_group_);
  if (ignoreBounds) {
    ignore_bounds_.insert(item);
  } else {
    // Adding an item again without the flag takes back an earlier request to ignore its bounds.
    ignore_bounds_.remove(item);
  }
}

void ViewBox::removeItem(QGraphicsItem* item) {
  if (!item) return;
  ignore_bounds_.remove(item);
  if (item->parentItem() == child_group_) {
    // Without a parent the item is still in the scene as a top-level item, so it is taken out of
    // that as well; the caller then owns it.
    item->setParentItem(nullptr);
    if (item->scene()) item->scene()->removeItem(item);
  }
}

bool ViewBox::ignoresBounds(const QGraphicsItem* item) const { return ignore_bounds_.contains(item); }

std::optional<QTransform> ViewBox::viewTransform() const {
  const double w = size().width();
  const double h = size().height();
  const double xs = range_.x.span();
  const double ys = range_.y.span();
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  if (!(w > 0) || !(h > 0) || !(xs > 0) || !(ys > 0)) return std::nullopt;
  const double sx = w / xs;
  // Negative because data y grows upwards and item y downwards. In an 800 x 400 box showing x 0 to
  // 100 and y 0 to 50 the scales are 8 and -8: (0, 50) lands on (0, 0) and (0, 0) on (0, 400).
  const double sy = -h / ys;
  return QTransform(sx, 0, 0, sy, -range_.x.lo * sx, -range_.y.hi * sy);
}

std::optional<QPointF> ViewBox::mapViewToScene(QPointF point) const {
  const auto t = viewTransform();
  if (!t) return std::nullopt;
  const QPointF local = t->map(point);
  const QPointF out = mapToScene(local);
  if (!std::isfinite(out.x()) || !std::isfinite(out.y())) return std::nullopt;
  return out;
}

std::optional<QPointF> ViewBox::mapSceneToView(QPointF point) const {
  const auto t = viewTransform();
  if (!t) return std::nullopt;
  bool invertible = false;
  const QTransform inv = t->inverted(&invertible);
  if (!invertible) return std::nullopt;
  // The reverse order of mapViewToScene(): scene to box first, then box to data.
  const QPointF out = inv.map(mapFromScene(point));
  if (!std::isfinite(out.x()) || !std::isfinite(out.y())) return std::nullopt;
  return out;
}

void ViewBox::updateTransform() {
  const auto t = viewTransform();
  if (t) {
    child_group_->setTransform(*t);
    child_group_->setVisible(true);
  } else {
    // No area or no span: nothing in data coordinates can be placed.
    child_group_->setVisible(false);
  }
  if (auto* s = qobject_cast<CanvasScene*>(scene())) {
    // The scale and turn of data to scene, whatever stands above the box.
    std::optional<QTransform> scale;
    // Read after setTransform() above, so it holds the new scale; without a transform the scene is
    // passed an empty value.
    if (t) scale = child_group_->sceneTransform();
    s->notifyViewTransformChanged(this, scale);
  }
  emit sigTransformChanged(this);
}

void ViewBox::resizeEvent(QGraphicsSceneResizeEvent* event) {
  QGraphicsWidget::resizeEvent(event);
  updateTransform();
}

void ViewBox::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  press_ = Press{};
  press_.button = event->button();
  press_.pos = press_.last_pos = event->pos();
  press_.scene_pos = press_.last_scene_pos = event->scenePos();
  // Accepting the press makes this item the mouse grabber, so the moves and the release arrive
  // here.
  event->accept();
}

void ViewBox::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  // A dropped drag stays dropped until the next press.
  if (press_.button == Qt::NoButton || press_.dropped) return;
  const QPointF pos = event->pos();
  const QPointF scenePos = event->scenePos();
  bool start = false;
  if (!press_.dragging) {
    const QPointF d = scenePos - press_.scene_pos;
    if (std::hypot(d.x(), d.y()) < kDragStartPx) return;
    press_.dragging = true;
    start = true;
  }
  // The first event starts from the press position, so the movement below the threshold is not
  // lost: pressed at x 100, a move to 102 sends nothing and one to 104 sends a step of 4.
  DragEvent drag(press_.button, event->buttons(), event->modifiers(), pos, start ? press_.pos : press_.last_pos,
                 press_.pos, scenePos, start ? press_.scene_pos : press_.last_scene_pos, press_.scene_pos,
                 start, false);
  mouseDragEvent(drag, NoAxis);
  // Refusal counts on the first event alone; ignoring a later one does not end the drag.
  if (start && !drag.isAccepted()) press_.dropped = true;
  press_.last_pos = pos;
  press_.last_scene_pos = scenePos;
}

void ViewBox::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  // A click that stayed under the threshold sends no drag event, so no finish comes without a
  // start.
  if (event->button() == press_.button && press_.dragging && !press_.dropped) {
    DragEvent drag(press_.button, event->buttons(), event->modifiers(), event->pos(), press_.last_pos,
                   press_.pos, event->scenePos(), press_.last_scene_pos, press_.scene_pos, false, true);
    mouseDragEvent(drag, NoAxis);
  }
  if (event->button() == press_.button) press_ = Press{};
}

void ViewBox::wheelEvent(QGraphicsSceneWheelEvent* event) {
  WheelEvent wheel(event->delta(), event->orientation(), event->pos(), event->scenePos(), event->modifiers());
  mouseWheelEvent(wheel, NoAxis);
  // Hands the handler's answer back to Qt, which offers an ignored wheel event to the items
  // beneath.
  event->setAccepted(wheel.isAccepted());
}

void ViewBox::mouseDragEvent(DragEvent& event, int axis) {
  if (event.button() != Qt::LeftButton && event.button() != Qt::MiddleButton) {
    event.ignore();
    return;
  }
  event.accept();
  const double w = size().width();
  const double h = size().height();
  if (!(w > 0) || !(h > 0)) return;
  const QPointF d = event.pos() - event.lastPos();
  const bool panX = mouse_x_ && axis != YAxis;
  const bool panY = mouse_y_ && axis != XAxis;
  std::optional<Range> x, y;
  if (panX) {
    // The data follows the pointer, so the range moves the other way: 80 px to the right in a box
    // 800 wide showing 0 to 100 gives -10 to 90.
    const double shift = -d.x() / w * range_.x.span();
    x = Range{range_.x.lo + shift, range_.x.hi + shift};
  }
  if (panY) {
    // No minus here, because the y axis is flipped: dragging down brings higher values into view.
    const double shift = d.y() / h * range_.y.span();
    y = Range{range_.y.lo + shift, range_.y.hi + shift};
  }
  if (x || y) setRange(x, y);
}

void ViewBox::mouseWheelEvent(WheelEvent& event, int axis) {
  event.accept();
  const auto t = viewTransform();
  if (!t || event.delta() == 0) return;
  // One common wheel notch is a delta of 120, so the exponent is -15 and the span shrinks to about
  // 0.743 of itself; turning back by the same amount undoes it.
  const double factor = std::pow(1.02, -event.delta() / 8.0);
  const QPointF centre = t->inverted().map(event.pos());
  std::optional<Range> x, y;
  if (mouse_x_ && axis != YAxis) {
    // Scaling both ends about the pointer keeps the value under it in place, unless a limit shifts
    // the range: 0 to 100 with the pointer at 25 becomes about 6.4 to 80.7.
    x = Range{centre.x() + (range_.x.lo - centre.x()) * factor, centre.x() + (range_.x.hi - centre.x()) * factor};
  }
  if (mouse_y_ && axis != XAxis) {
    y = Range{centre.y() + (range_.y.lo - centre.y()) * factor, centre.y() + (range_.y.hi - centre.y()) * factor};
  }
  if (x || y) setRange(x, y);
}

}  // namespace orvanta::canvas
