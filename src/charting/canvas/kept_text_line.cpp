#include "charting/canvas/kept_text_line.h"

#include <cmath>

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace orvanta::canvas {

namespace {
constexpr int kKeptFlags = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip;
// drawText's line width for text that does not wrap.
constexpr double kUnwrappedWidth = 0x01000000;
}  // namespace

KeptTextLine::KeptTextLine() = default;
KeptTextLine::~KeptTextLine() = default;
KeptTextLine::KeptTextLine(KeptTextLine&&) noexcept = default;
KeptTextLine& KeptTextLine::operator=(KeptTextLine&&) noexcept = default;

bool KeptTextLine::plain(const QString& text, const QFont& font) {
  if (text.isEmpty() || font.underline() || font.overline() || font.strikeOut()) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator ||
        u == QChar::ParagraphSeparator) {
      return false;
    }
  }
  return true;
}

void KeptTextLine::draw(QPainter* painter, const QRectF& rect, const QString& text, int flags) {
  last_kept_ = false;
  const bool centred = flags & Qt::AlignHCenter;
  if ((flags & ~kKeptFlags) || !(flags & Qt::AlignVCenter) || (centred && (flags & Qt::AlignLeft))) {
    layout_.reset();
    painter->drawText(rect, flags, text);
    return;
  }
  // The painter's font is the one resolved for its device, which drawText lays out with.
  const QFont font = painter->font();
  const Qt::LayoutDirection direction = painter->layoutDirection();
  if (direction == Qt::RightToLeft || !plain(text, font)) {
    layout_.reset();
    painter->drawText(rect, flags, text);
    return;
  }
  // Font equality leaves out the device's dpi, which the layout's metrics follow.
  const QPaintDevice* device = painter->device();
  const QSize dpi = device ? QSize(device->logicalDpiX(), device->logicalDpiY()) : QSize();
  if (!layout_ || text != text_ || !(font == font_) || direction != direction_ || dpi != dpi_) {
    text_ = text;
    font_ = font;
    direction_ = direction;
    dpi_ = dpi;
    layout_ = std::make_unique<QTextLayout>(text, font);
    layout_->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    layout_->setTextOption(option);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid()) {
      line.setLineWidth(kUnwrappedWidth);
      line.setPosition(QPointF(0.0, 0.0));
    }
    const bool more = layout_->createLine().isValid();
    layout_->endLayout();
    if (!line.isValid() || more) {
      layout_.reset();
      painter->drawText(rect, flags, text);
      return;
    }
    height_ = line.ascent() + line.descent();
    width_ = line.naturalTextWidth();
    advance_ = line.horizontalAdvance();
  }
  const double yoff = (rect.height() - height_) / 2.0;
  // drawText checks the clip against the natural width and places a centred
  // line by its advance.
  const double bounds_x = centred ? (rect.width() - width_) / 2.0 : 0.0;
  const double xoff = centred ? (rect.width() - advance_) / 2.0 : 0.0;
  const QPointF at(rect.x() + xoff, rect.y() + yoff);
  // drawText clips to the rectangle only when the text reaches out of it.
  const bool clip = !(flags & Qt::TextDontClip) &&
                    !rect.contains(QRectF(QPointF(rect.x() + bounds_x, rect.y() + yoff), QSizeF(width_, height_)));
  if (clip) {
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
  }
  layout_->lineAt(0).draw(painter, at);
  if (clip) painter->restore();
  last_kept_ = true;
}

}  // namespace orvanta::canvas
