#include "charting/canvas/line_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QImage>
#include <QPaintEngine>

#include "charting/canvas/direct_image_area.h"
#include "charting/canvas/raster_blend.h"

namespace orvanta::canvas {

void LineStamp::draw(QPainter* painter, const QLineF* lines, int count) {
  auto stroke = [&] { painter->drawLines(lines, count); };
  if (count <= 0) return;
  QImage* image = direct_image(painter, DirectImageRules{.full_opacity_only = true});
  if (!image) return stroke();
  QPaintEngine* engine = painter->paintEngine();
  if (painter->renderHints() & QPainter::Antialiasing) return stroke();
  const QPen& pen = painter->pen();
  const QColor color = pen.color();
  if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || QColor::fromRgba(color.rgba()) != color) {
    return stroke();
  }
  const QTransform t = painter->deviceTransform();
  if (t.type() > QTransform::TxTranslate || std::fabs(t.dx()) > 1e6 || std::fabs(t.dy()) > 1e6) return stroke();
  const double ix = std::floor(t.dx());
  const double iy = std::floor(t.dy());
  const double fx = t.dx() - ix;
  const double fy = t.dy() - iy;
  const QPoint whole(static_cast<int>(ix), static_cast<int>(iy));

  QRect area = image->rect();
  // Without a painter clip the area is exactly where the engine may write.
  const bool exact = !painter->hasClipping();
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) {
    if (system.rectCount() != 1) return stroke();
    area &= system.boundingRect();
  }
  if (painter->hasClipping()) {
    const QRegion clip = painter->clipRegion();
    if (clip.rectCount() != 1) return stroke();
    // A pixel of margin for any rounding between the region and the engine's clip.
    area &= t.mapRect(QRectF(clip.boundingRect())).toAlignedRect().adjusted(1, 1, -1, -1);
  }

  auto* bits = const_cast<uchar*>(image->constBits());  // bits() would detach
  const qsizetype stride = image->bytesPerLine();
  const QPainter::RenderHints hints = painter->renderHints();
  Stamp* found = nullptr;
  for (Stamp& s : stamps_) {
    if (s.fx == fx && s.fy == fy && s.hints == hints && s.pen == pen &&
        std::equal(lines, lines + count, s.lines.begin(), s.lines.end())) {
      found = &s;
      break;
    }
  }
  if (!found) {
    constexpr std::size_t kKept = 6;
    // Under another clip a dashed line's pattern or a slanted line's steps
    // start elsewhere; solid lines along the grid keep their pixels.
    const bool cuttable = pen.style() == Qt::SolidLine && std::all_of(lines, lines + count, [](const QLineF& l) {
      return l.x1() == l.x2() || l.y1() == l.y2();
    });
    Stamp fresh{std::vector<QLineF>(lines, lines + count), pen, hints, fx, fy, QRect(), {}, State::Seen, cuttable};
    if (stamps_.size() < kKept) {
      stamps_.push_back(std::move(fresh));
    } else {
      stamps_[next_] = std::move(fresh);
      next_ = (next_ + 1) % kKept;
    }
    return stroke();
  }
  if (found->state == State::Seen) return learn(*found, painter, image, area, whole, exact);
  const QRect box = found->box.translated(whole);
  if (found->state == State::Failed) return stroke();
  if (area.contains(box)) {
    for (const Run& r : found->runs) put(bits + (box.top() + r.y) * stride, box.left() + r.x, r);
  } else if (found->cuttable && exact) {
    for (const Run& r : found->runs) put_within(bits, stride, box, r, area);
  } else {
    return stroke();
  }
  ++stamps_written_;
}

void LineStamp::put_within(uchar* bits, qsizetype stride, const QRect& box, const Run& run, const QRect& area) {
  const int y = box.top() + run.y;
  if (y < area.top() || y > area.bottom()) return;
  const int from = std::max(box.left() + run.x, area.left());
  const int to = std::min(box.left() + run.x + run.length - 1, area.right());
  if (from > to) return;
  Run part = run;
  part.length = to - from + 1;
  put(bits + y * stride, from, part);
}

void LineStamp::put(uchar* row, int x, const Run& run) {
  // Without antialiasing a translucent (or thin) pen blends one value per
  // pixel, as a solid span does.
  source_over_const_row(reinterpret_cast<quint32*>(row) + x, run.value, run.length);
}

void LineStamp::learn(Stamp& stamp, QPainter* painter, QImage* image, const QRect& area, const QPoint& whole,
                      bool exact) {
  // What a stroke of the batch covers, learnt in an image of its own shifted
  // by whole pixels, then checked against the stroke on the device.
  const QLineF* lines = stamp.lines.data();
  const int count = static_cast<int>(stamp.lines.size());
  auto stroke = [&] { painter->drawLines(lines, count); };
  const QTransform t = painter->deviceTransform();
  const QPen& pen = stamp.pen;
  QRectF bounds;
  for (int i = 0; i < count; ++i) bounds |= QRectF(lines[i].p1(), lines[i].p2()).normalized();
  const double margin = std::max(1.0, pen.widthF()) + 2.0;
  // What falls off the image is never drawn.
  const QRect box = t.mapRect(bounds).adjusted(-margin, -margin, margin, margin).toAlignedRect() & image->rect();
  if (box.isEmpty() || static_cast<qint64>(box.width()) * box.height() > 4'000'000) return stroke();
  // Learnt in a partial paint only when it may be cut to later ones; checked
  // where this paint reaches.
  const bool whole_box = area.contains(box);
  const QRect seen = box & area;
  if (!whole_box && (!stamp.cuttable || !exact || seen.isEmpty())) return stroke();
  const bool open_top = box.top() == 0, open_left = box.left() == 0;
  const bool open_bottom = box.bottom() == image->height() - 1, open_right = box.right() == image->width() - 1;

  auto* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const QImage before = image->copy(box);
  QImage covered(box.size(), QImage::Format_ARGB32_Premultiplied);
  covered.fill(0);
  {
    QPainter p(&covered);
    p.setRenderHints(stamp.hints);
    p.setPen(pen);
    p.setTransform(QTransform::fromTranslate(t.dx() - box.left(), t.dy() - box.top()));
    p.drawLines(lines, count);
  }
  stroke();
  std::vector<Run> runs;
  bool ok = true;
  for (int y = 0; ok && y < box.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(covered.constScanLine(y));
    for (int x = 0; ok && x < box.width();) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      // A covered pixel on the rim (but at the image's edge) means the block
      // may have been too small. Over nothing, a pixel shows what the stroke
      // blends there.
      const int start = x;
      const quint32 value = row[x];
      while (x < box.width() && row[x] == value) ++x;
      if ((y == 0 && !open_top) || (y == box.height() - 1 && !open_bottom) || (start == 0 && !open_left) ||
          (x == box.width() && !open_right)) {
        ok = false;
        break;
      }
      runs.push_back({y, start, x - start, value});
    }
  }
  // The device must show exactly the block as it was with the runs written
  // (where the paint reaches).
  QImage expected = before;
  uchar* expected_bits = expected.bits();
  const QRect in_block = seen.translated(-box.topLeft());
  for (const Run& r : runs) {
    put_within(expected_bits, expected.bytesPerLine(), QRect(QPoint(0, 0), box.size()), r, in_block);
  }
  for (int y = 0; ok && y < box.height(); ++y) {
    ok = std::memcmp(bits + (box.top() + y) * stride + box.left() * 4, expected.constScanLine(y),
                     static_cast<std::size_t>(box.width()) * 4) == 0;
  }
  if (ok && !runs.empty()) {
    stamp.box = box.translated(-whole);
    stamp.runs = std::move(runs);
    stamp.state = State::Valid;
  } else {
    stamp.state = State::Failed;
  }
}

}  // namespace orvanta::canvas
