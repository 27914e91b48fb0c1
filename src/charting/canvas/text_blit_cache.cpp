#include "charting/canvas/text_blit_cache.h"

#include <cmath>
#include <cstring>

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QStaticText>

#include "charting/canvas/direct_image_area.h"

namespace orvanta::canvas {

namespace {

// Enough for every axis text of a few zoom levels; past it all are dropped.
constexpr int kMaxEntries = 512;
// Texts measured; a long session of prices passes through many.
constexpr qsizetype kMaxLines = 4096;

bool uniform(const QImage& image, const QRect& r, quint32& value) {
  value = reinterpret_cast<const quint32*>(image.constScanLine(r.top()))[r.left()];
  const uchar* bits = image.constBits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* line = reinterpret_cast<const quint32*>(bits + y * stride) + r.left();
    quint32 differ = 0;  // no early exit: the loop vectorises
    for (int x = 0; x < r.width(); ++x) differ |= line[x] ^ value;
    if (differ) return false;
  }
  return true;
}

bool same_block(const QImage& device, const QRect& r, const QImage& kept) {
  for (int y = 0; y < r.height(); ++y) {
    const uchar* a = device.constBits() + (r.top() + y) * device.bytesPerLine() + r.left() * 4;
    if (std::memcmp(a, kept.constScanLine(y), static_cast<std::size_t>(r.width()) * 4) != 0) return false;
  }
  return true;
}

bool ring_is(const QImage& image, quint32 value) {
  const int w = image.width();
  const int h = image.height();
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    if (y == 0 || y == h - 1) {
      for (int x = 0; x < w; ++x) {
        if (line[x] != value) return false;
      }
    } else if (line[0] != value || line[w - 1] != value) {
      return false;
    }
  }
  return true;
}

}  // namespace

void TextBlitCache::clear() {
  lines_.clear();
  count_ = 0;
}

void TextBlitCache::draw(QPainter* painter, const QPointF& pos, const QStaticText& text, const QString& line) {
  auto direct = [&] { painter->drawStaticText(pos, text); };
  QImage* image = direct_image(painter, DirectImageRules{.full_opacity_only = true});
  if (!image) return direct();
  QPaintEngine* engine = painter->paintEngine();
  const QImage::Format format = image->format();
  const QPen& pen = painter->pen();
  if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern) return direct();
  const QTransform t = painter->deviceTransform();
  if (t.type() > QTransform::TxTranslate || std::fabs(t.dx()) > 1e6 || std::fabs(t.dy()) > 1e6) return direct();

  Look look{painter->font(), pen.color(), painter->renderHints(), painter->layoutDirection(), format};
  if (!(look == look_)) {
    clear();
    look_ = std::move(look);
  }

  // The block the glyphs may reach, in device pixels, with room for their
  // antialiased edges; the kept image proves they stay off its rim.
  if (lines_.size() > kMaxLines) clear();
  Line& kept_line = lines_[line];
  if (!kept_line.measured) {
    const QFontMetricsF metrics(look_.font);
    kept_line.ink = metrics.boundingRect(line).translated(0, metrics.ascent());
    kept_line.measured = true;
  }
  const QRectF logical =
      QRectF(pos, text.size()).united(kept_line.ink.translated(pos)).adjusted(-3, -3, 3, 3);
  const QRect box = logical.translated(t.dx(), t.dy()).toAlignedRect();
  QRect area = image->rect();
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) {
    if (system.rectCount() != 1) return direct();
    area &= system.boundingRect();
  }
  if (painter->hasClipping()) {
    const QRegion clip = painter->clipRegion();
    if (clip.rectCount() != 1) return direct();
    // A pixel of margin for any rounding between the region and the engine's clip.
    area &= painter->deviceTransform().mapRect(QRectF(clip.boundingRect())).toAlignedRect().adjusted(1, 1, -1, -1);
  }
  if (box.isEmpty() || !area.contains(box)) return direct();

  quint32 under = 0;
  if (!uniform(*image, box, under)) return direct();
  const double fx = t.dx() - std::floor(t.dx());
  const double fy = t.dy() - std::floor(t.dy());
  Entry* found = nullptr;
  for (Entry& e : kept_line.entries) {
    if (e.x == pos.x() && e.y == pos.y() && e.fx == fx && e.fy == fy && e.under == under && e.size == box.size()) {
      found = &e;
      break;
    }
  }
  if (!found) {
    // Kept only once seen again: a drag moves the texts every frame.
    Entry entry{pos.x(), pos.y(), fx, fy, under, box.size(), QImage(), State::Seen};
    if (count_ >= kMaxEntries) {
      // The places go; the measured texts stay (measuring costs more than drawing).
      for (Line& l : lines_) l.entries.clear();
      count_ = 0;
    }
    kept_line.entries.push_back(std::move(entry));
    ++count_;
    return direct();
  }
  if (found->state == State::Failed) return direct();
  if (found->state == State::Valid) {
    // The engine writes into the image's own buffer; bits() would detach.
    auto* bits = const_cast<uchar*>(image->constBits());
    const qsizetype stride = image->bytesPerLine();
    for (int y = 0; y < box.height(); ++y) {
      std::memcpy(bits + (box.top() + y) * stride + box.left() * 4, found->image.constScanLine(y),
                  static_cast<std::size_t>(box.width()) * 4);
    }
    ++blits_;
    return;
  }

  // Seen before: the text over the same pixels in an image of its own,
  // shifted by whole pixels so every glyph lands on the same fraction.
  QImage kept(box.size(), format);
  kept.fill(under);
  {
    QPainter p(&kept);
    p.setRenderHints(look_.hints);
    p.setFont(look_.font);
    p.setPen(pen);
    p.setLayoutDirection(look_.direction);
    p.setTransform(QTransform::fromTranslate(t.dx() - box.left(), t.dy() - box.top()));
    p.drawStaticText(pos, text);
  }
  direct();
  if (ring_is(kept, under) && same_block(*image, box, kept)) {
    found->image = std::move(kept);
    found->state = State::Valid;
  } else {
    found->state = State::Failed;
  }
}

}  // namespace orvanta::canvas
