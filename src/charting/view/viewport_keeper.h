#pragma once

// ViewportKeeper: the last pixels the chart viewport painted for a few small
// parts it was asked to repaint alone, put back when such a part is asked
// for again. A translucent badge over the chart (the candle countdown
// refreshes ten times a second) repaints the chart under it each time; the
// chart under it mostly did not change, but a paint of the part still walks
// the whole scene and paints every item crossing it.
//
// A part is put back only while:
//   - the paint's region is one rectangle inside a kept part;
//   - the paint goes to the same 32-bit image at the same whole-pixel place
//     and ratio (1 or 2) as when the part was kept;
//   - the view's scene, its mapping and its scroll are as they were: any
//     item update (Qt hands those to the views through a queued call to the
//     scene) or direct viewport update (noted on the scene) since the part
//     was kept means the part may no longer be what a paint would give, even
//     when the paint that follows it lies inside the part;
//   - no paint of the viewport since touched the part.
// Anything else is painted directly; a direct paint of one small rectangle
// is kept afterwards, the oldest of the kept parts giving way.
//
// A paint of rectangles lying apart (a tick's candle, price line and label
// with a badge's new text, which Qt hands over as one region) is painted
// group by group, each under a system clip of its own rectangles: painted as
// one, every item across the region's outline is drawn under a clip of many
// rectangles. Each pixel is painted once, by the same items, either way.
//
//   paint(viewport, event, direct)   handles the viewport's paint event;
//                                    direct(e) paints e as Qt would
//   setEnabled(false)                every paint direct (tests' reference)

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <array>
#include <functional>
#include <vector>

class QPaintEvent;
class QWidget;

namespace orvanta {

class ViewportKeeper {
 public:
  static void setEnabled(bool on);
  static bool enabled();

  void paint(QWidget* viewport, QPaintEvent* event, const std::function<void(QPaintEvent*)>& direct);
  void clear();

  bool lastPutBack() const { return last_put_back_; }
  quint64 putBacks() const { return put_backs_; }
  // Paints split into groups so far.
  quint64 splitPaints() const { return split_paints_; }

  // The groups a paint of `region` is split into: rectangles whose common
  // bounding box is not much larger than they are stay together.
  static std::vector<QRegion> groups_of(const QRegion& region);

 private:
  struct Target {
    QImage* image = nullptr;
    QRect device;  // the paint's rectangle in device pixels
    int dpr = 1;
    QPoint offset;  // the viewport's origin in device pixels
  };
  // What the viewport's pixels hang on besides the device.
  struct ViewState {
    bool known = false;
    quint64 generation = 0;
    QTransform transform;
    QPoint scroll;
    bool operator==(const ViewState&) const = default;
  };
  static ViewState view_state(QWidget* viewport);

  struct Part {
    const QImage* image = nullptr;
    QSize image_size;
    QImage::Format format = QImage::Format_Invalid;
    int dpr = 1;
    QPoint offset;
    QRect area;  // viewport coordinates
    QRect device;
    QImage pixels;
    ViewState state;
    quint64 used = 0;
  };
  static bool target_of(QWidget* viewport, const QRect& rect, Target* out);
  static bool same_device(const Part& part, const Target& t);
  bool paint_in_groups(QWidget* viewport, QPaintEvent* event, const std::function<void(QPaintEvent*)>& direct);

  std::array<Part, 3> parts_{};
  quint64 clock_ = 0;
  quint64 put_backs_ = 0;
  quint64 split_paints_ = 0;
  bool last_put_back_ = false;
};

}  // namespace orvanta
