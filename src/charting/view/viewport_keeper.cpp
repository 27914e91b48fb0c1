#include "charting/view/viewport_keeper.h"

#include <cmath>
#include <cstring>

#include <QGraphicsView>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include "charting/canvas/canvas_scene.h"

namespace orvanta {

namespace {

bool g_enabled = true;

// QWidget::redirected() is protected: it names the device and offset the
// window's paint has sent the widget to.
struct RedirectAccess : QWidget {
  static QPaintDevice* of(const QWidget* widget, QPoint* offset) {
    return (widget->*&RedirectAccess::redirected)(offset);
  }
};

// A paint of more rectangles than this is painted as one.
constexpr int kMaxSplitRects = 16;
// Rectangles stay in one group while their bounding box holds at most twice
// their pixels and this many more: a paint of its own costs a walk of the
// scene and a painter's start, more than painting a few more pixels.
constexpr qint64 kGroupSlack = 4096;

qint64 area_of(const QRect& r) { return static_cast<qint64>(r.width()) * r.height(); }

// Badge-sized parts only: a copy of a larger one would cost more than a
// kept small part saves, and large repaints are rarely asked for twice.
constexpr qint64 kMaxKeptArea = 8192;

}  // namespace

void ViewportKeeper::setEnabled(bool on) { g_enabled = on; }

bool ViewportKeeper::enabled() { return g_enabled; }

void ViewportKeeper::clear() {
  for (Part& p : parts_) p = Part{};
}

bool ViewportKeeper::target_of(QWidget* viewport, const QRect& rect, Target* out) {
  // Where the window's paint sends the viewport: found without a painter,
  // whose start on a widget costs more than putting a part back.
  QPoint redirect;
  QPaintDevice* device = RedirectAccess::of(viewport, &redirect);
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) return false;
  const qreal ratio = image->devicePixelRatio();
  if (ratio != 1.0 && ratio != 2.0) return false;
  const int dpr = static_cast<int>(ratio);
  const QPoint offset = -redirect * dpr;
  const QRect in_device(offset + rect.topLeft() * dpr, rect.size() * dpr);
  // The paint's clip in device pixels must be exactly this rectangle: it
  // proves the mapping, and no other paint is under way on the image.
  QPaintEngine* engine = image->paintEngine();
  if (!engine || engine->isActive() || !image->rect().contains(in_device) || engine->systemClip() != QRegion(in_device)) {
    return false;
  }
  *out = Target{image, in_device, dpr, offset};
  return true;
}

ViewportKeeper::ViewState ViewportKeeper::view_state(QWidget* viewport) {
  auto* view = qobject_cast<QGraphicsView*>(viewport->parentWidget());
  if (!view || view->viewport() != viewport) return {};
  auto* scene = qobject_cast<canvas::CanvasScene*>(view->scene());
  if (!scene) return {};
  return {true, scene->paintGeneration(), view->viewportTransform(),
          QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value())};
}

bool ViewportKeeper::same_device(const Part& part, const Target& t) {
  return part.image == t.image && part.image_size == t.image->size() && part.format == t.image->format() &&
         part.dpr == t.dpr && part.offset == t.offset;
}

std::vector<QRegion> ViewportKeeper::groups_of(const QRegion& region) {
  struct Group {
    QRect box;
    qint64 area;
    QRegion region;
  };
  std::vector<Group> groups;
  for (const QRect& r : region) groups.push_back({r, area_of(r), QRegion(r)});
  // The pair whose merge wastes least goes first, while one fits.
  for (;;) {
    std::size_t best_i = 0, best_j = 0;
    qint64 best_waste = -1;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      for (std::size_t j = i + 1; j < groups.size(); ++j) {
        const qint64 pixels = groups[i].area + groups[j].area;
        const qint64 box = area_of(groups[i].box | groups[j].box);
        if (box > 2 * pixels + kGroupSlack) continue;
        if (best_waste < 0 || box - pixels < best_waste) {
          best_waste = box - pixels;
          best_i = i;
          best_j = j;
        }
      }
    }
    if (best_waste < 0) break;
    Group& into = groups[best_i];
    into.box |= groups[best_j].box;
    into.area += groups[best_j].area;
    into.region += groups[best_j].region;
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(best_j));
  }
  std::vector<QRegion> out;
  out.reserve(groups.size());
  for (Group& g : groups) out.push_back(std::move(g.region));
  return out;
}

bool ViewportKeeper::paint_in_groups(QWidget* viewport, QPaintEvent* event,
                                     const std::function<void(QPaintEvent*)>& direct) {
  const QRegion& region = event->region();
  if (region.rectCount() < 2 || region.rectCount() > kMaxSplitRects) return false;
  const std::vector<QRegion> groups = groups_of(region);
  if (groups.size() < 2) return false;
  QPoint redirect;
  QPaintDevice* device = RedirectAccess::of(viewport, &redirect);
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  // At ratio 1 a system clip is held as it is set, in the window's pixels.
  if (image->devicePixelRatio() != 1.0) return false;
  QPaintEngine* engine = image->paintEngine();
  // The system clip must be this paint's region, where the window's paint
  // set it: that proves the mapping, and that no other paint is under way.
  const QPoint to_window = -redirect;
  if (!engine || engine->isActive() || engine->systemClip() != region.translated(to_window)) return false;
  for (const QRegion& group : groups) {
    engine->setSystemClip(group.translated(to_window));
    if (engine->systemClip() != group.translated(to_window)) {
      // The engine holds a clip some other way: the whole region as one.
      engine->setSystemClip(region.translated(to_window));
      direct(event);
      return true;
    }
    QPaintEvent part(group);
    direct(&part);
  }
  engine->setSystemClip(region.translated(to_window));
  ++split_paints_;
  return true;
}

void ViewportKeeper::paint(QWidget* viewport, QPaintEvent* event, const std::function<void(QPaintEvent*)>& direct) {
  last_put_back_ = false;
  const QRegion& region = event->region();
  const QRect rect = region.boundingRect();
  const bool one_rect = region.rectCount() == 1 && !rect.isEmpty();
  if (g_enabled && one_rect) {
    Part* kept = nullptr;
    for (Part& p : parts_) {
      if (!p.pixels.isNull() && p.area.contains(rect)) kept = &p;
    }
    Target t;
    if (kept && kept->state == view_state(viewport) && target_of(viewport, rect, &t) && same_device(*kept, t)) {
      const int bpp = 4;
      auto* bits = const_cast<uchar*>(t.image->constBits());  // bits() would detach
      const qsizetype stride = t.image->bytesPerLine();
      const QPoint from = t.device.topLeft() - kept->device.topLeft();
      for (int y = 0; y < t.device.height(); ++y) {
        std::memcpy(bits + (t.device.top() + y) * stride + t.device.left() * bpp,
                    kept->pixels.constScanLine(from.y() + y) + from.x() * bpp,
                    static_cast<std::size_t>(t.device.width()) * bpp);
      }
      kept->used = ++clock_;
      ++put_backs_;
      last_put_back_ = true;
      return;
    }
  }
  if (!g_enabled || !paint_in_groups(viewport, event, direct)) direct(event);
  // What this paint changed is no longer what a kept part shows.
  for (Part& p : parts_) {
    if (!p.pixels.isNull() && region.intersects(p.area)) p = Part{};
  }
  if (!g_enabled || !one_rect || static_cast<qint64>(rect.width()) * rect.height() > kMaxKeptArea) return;
  const ViewState state = view_state(viewport);
  Target t;
  if (!state.known || !target_of(viewport, rect, &t)) return;
  Part* slot = &parts_[0];
  for (Part& p : parts_) {
    if (p.pixels.isNull()) {
      slot = &p;
      break;
    }
    if (p.used < slot->used) slot = &p;
  }
  *slot = Part{t.image, t.image->size(), t.image->format(), t.dpr, t.offset, rect, t.device,
               t.image->copy(t.device), state, ++clock_};
}

}  // namespace orvanta
