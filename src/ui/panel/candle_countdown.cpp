#include "ui/panel/candle_countdown.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace orvanta {

CandleCountdown::CandleCountdown(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("candleCloseStatus"));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_StyledBackground, true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setWordWrap(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  hide();
}

int CandleCountdown::_measure(const QString& text) {
  const QFont& f = font();
  if (const std::optional<int> kept = _unshaped_measure.advance(f, text)) return *kept;
  return QFontMetrics(f).horizontalAdvance(text);
}

int CandleCountdown::text_advance(const QString& text) {
  const QFont& f = font();
  if (text != _advance_text || f != _advance_font) {
    _advance = _measure(text);
    _advance_text = text;
    _advance_font = f;
  }
  return _advance;
}

int CandleCountdown::line_spacing() {
  const QFont& f = font();
  if (_line_spacing < 0 || f != _spacing_font) {
    _line_spacing = QFontMetrics(f).lineSpacing();
    _spacing_font = f;
  }
  return _line_spacing;
}

QString CandleCountdown::elided_text(const QString& text, int width) {
  const QFont& f = font();
  if (width != _elide_width || text != _elide_text || f != _elide_font) {
    // The rounded advance at least 1 px inside the width: the unrounded one
    // fits too, and eliding would give the text back unchanged.
    const bool fits = !text.contains(QChar(0x9c)) && text_advance(text) <= width - 1;
    _elide_result = fits ? text : QFontMetrics(f).elidedText(text, Qt::ElideRight, width);
    _elide_text = text;
    _elide_width = width;
    _elide_font = f;
  }
  return _elide_result;
}

void CandleCountdown::set_line_text(const QString& text) {
  const QString old = this->text();
  if (old == text) return;
  const bool partial = isVisible() && updatesEnabled() && textFormat() == Qt::PlainText && !wordWrap() &&
                       (alignment() & Qt::AlignLeft) && layoutDirection() == Qt::LeftToRight && !old.isEmpty() &&
                       !old.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\n')) && old == _shown_text;
  if (!partial) {
    setText(text);
    _shown_text = text;
    _shown_advance = text_advance(text);
    return;
  }
  const qsizetype n = std::min(old.size(), text.size());
  qsizetype common = 0;
  while (common < n && old.at(common) == text.at(common)) ++common;
  // Back off one character more: kerning and overhang reach across it.
  qsizetype kept = std::max<qsizetype>(0, common - 1);
  if (kept > 0 && old.at(kept - 1).isHighSurrogate()) --kept;
  if (_contents_size != size()) {
    _contents = contentsRect();
    _contents_size = size();
  }
  const QRect cr = _contents;
  // Where QLabel starts a left-aligned text: its margin and indent inside
  // the contents.
  const QFont& f = font();
  const int x0 = cr.left() + margin() + _text_indent();
  const int advance = text_advance(text);
  // Mostly the same prefix many times in a row: only the last digits change.
  const QString prefix = old.left(kept);
  if (prefix != _prefix_text || f != _prefix_font) {
    _prefix_advance = _measure(prefix);
    _prefix_text = prefix;
    _prefix_font = f;
  }
  const int left = std::max(cr.left(), x0 + _prefix_advance - 1);
  // A few pixels past the longer text for the last glyph's overhang.
  const int right = std::min(cr.right(), x0 + std::max(_shown_advance, advance) + 4);
  setAttribute(Qt::WA_UpdatesDisabled, true);
  setText(text);
  setAttribute(Qt::WA_UpdatesDisabled, false);
  _shown_text = text;
  _shown_advance = advance;
  if (left > right) return;
  const QRect part(QPoint(left, cr.top()), QPoint(right, cr.bottom()));
  // Qt would paint the background through the style sheet's rounded path;
  // the next paint does it instead (see paintEvent).
  if (!_own_background && _flat_background_covers(part)) {
    setAttribute(Qt::WA_StyledBackground, false);
    _own_background = true;
  }
  update(part);
}

bool CandleCountdown::_flat_background_covers(const QRect& part) {
  if (!testAttribute(Qt::WA_StyledBackground) || autoFillBackground()) return false;
  if (!_flat_known || _flat_size != size()) {
    _flat_known = true;
    _flat_size = size();
    _flat_color = palette().color(QPalette::Window);
    _flat = !size().isEmpty();
    _frame_outside = true;
    const QRect cr = contentsRect();
    // The style's paint against a direct fill, over two backdrops, inside
    // the contents; anything but equal pixels keeps the style's paint.
    for (const QRgb backdrop : {qRgb(0x10, 0x20, 0x30), qRgb(0xf0, 0xe0, 0xd0)}) {
      if (!_flat) break;
      QImage styled(size(), QImage::Format_ARGB32_Premultiplied);
      styled.fill(backdrop);
      QImage filled = styled;
      {
        QPainter p(&styled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QStyleOption opt;
        opt.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
      }
      {
        QPainter p(&filled);
        p.fillRect(cr, _flat_color);
      }
      QImage framed(size(), QImage::Format_ARGB32_Premultiplied);
      framed.fill(backdrop);
      {
        QPainter p(&framed);
        drawFrame(&p);
      }
      for (int y = cr.top(); _flat && y <= cr.bottom(); ++y)
        for (int x = cr.left(); _flat && x <= cr.right(); ++x) _flat = styled.pixel(x, y) == filled.pixel(x, y);
      for (int y = cr.top(); _frame_outside && y <= cr.bottom(); ++y)
        for (int x = cr.left(); _frame_outside && x <= cr.right(); ++x)
          _frame_outside = framed.pixel(x, y) == backdrop;
    }
    _flat = _flat && !cr.isEmpty();
  }
  return _flat && contentsRect().contains(part);
}

void CandleCountdown::paintEvent(QPaintEvent* event) {
  // The attribute was only off so that Qt skips its background step; it is
  // back before anything is drawn, so the style sees the badge as always.
  const bool own = _own_background && !testAttribute(Qt::WA_StyledBackground);
  _drew_kept_glyphs = false;
  _kept_glyphs_drawn = 0;
  if (_own_background) {
    _own_background = false;
    setAttribute(Qt::WA_StyledBackground, true);
  }
  if (own) {
    // What Qt's background step does for a styled child, but with a direct
    // fill when the whole part lies in the flat middle.
    const QRegion& region = event->region();
    QPainter p(this);  // ended before the label's own painter begins
    if (_flat_known && _flat && _flat_size == size() && contentsRect().contains(region.boundingRect())) {
      for (const QRect& r : region) p.fillRect(r, _flat_color);
      if (_frame_outside && _draws_one_plain_line()) {
        // The label's own paint without its frame, which lies outside the
        // contents and so draws nothing in this part.
        _draw_line_text(p, region.boundingRect());
        return;
      }
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setClipRegion(region);
      QStyleOption opt;
      opt.initFrom(this);
      style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    }
    p.end();
  }
  QLabel::paintEvent(event);
}

int CandleCountdown::_text_indent() {
  // QLabel's indent: half an "x" with a frame and no indent set.
  const QFont& f = font();
  if (_x_advance < 0 || f != _metrics_font) {
    // Measured again only with a new font: each refresh needs it.
    _x_advance = QFontMetrics(f).horizontalAdvance(QLatin1Char('x'));
    _metrics_font = f;
  }
  int indent_px = indent();
  if (indent_px < 0 && frameWidth()) indent_px = _x_advance / 2 - margin();
  return std::max(0, indent_px);
}

bool CandleCountdown::_draws_one_plain_line() const {
  // The states in which QLabel draws its text with one drawItemText call.
  const QString& t = text();
  return textFormat() == Qt::PlainText && !wordWrap() && (alignment() & Qt::AlignLeft) &&
         layoutDirection() == Qt::LeftToRight && !t.isEmpty() && !t.isRightToLeft() &&
         !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\t')) && !t.contains(QLatin1Char('&')) &&
         pixmap().isNull() && !buddy() && textInteractionFlags() == Qt::NoTextInteraction;
}

void CandleCountdown::_draw_line_text(QPainter& p, const QRect& part) {
  QRect lr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  lr.setLeft(lr.left() + _text_indent());
  QStyleOption opt;
  opt.initFrom(this);
  const int flags = int(QStyle::visualAlignment(Qt::LeftToRight, alignment())) | Qt::TextForceLeftToRight;
  _drew_kept_glyphs = _draw_kept_glyphs(p, lr, flags, opt.palette, part);
  if (!_drew_kept_glyphs) style()->drawItemText(&p, lr, flags, opt.palette, isEnabled(), text(), foregroundRole());
}

bool CandleCountdown::_draw_kept_glyphs(QPainter& p, const QRect& lr, int flags, const QPalette& palette,
                                        const QRect& part) {
  // Whole device pixels only: the proof below is drawn without a transform.
  const QTransform device = p.deviceTransform();
  if (!isEnabled() || lr.isEmpty() || device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx()) ||
      device.dy() != std::floor(device.dy()) || p.device() == nullptr || p.device()->devicePixelRatioF() != 1.0)
    return false;
  const QString& t = text();
  const QFont f = p.font();
  qreal width = 0;
  // Only the glyphs that reach the part: the paint is clipped to it, and most
  // of the text lies left of the changed digits.
  const std::optional<QGlyphRun> run =
      _unshaped_draw.glyph_run(f, t, &width, part.left() - lr.left(), part.right() + 1 - lr.left());
  // A text wider than its rect is clipped by the style's draw.
  if (!run || width > lr.width()) return false;
  const QBrush brush = palette.brush(foregroundRole());
  const GlyphDrawProof key{f, lr.size(), brush, style(), flags, logicalDpiX(), logicalDpiY()};
  if (!_proof_known || !(key == _proof)) {
    _proof = key;
    _proof_known = true;
    _proof_ok = false;
    // The style's text and the kept glyphs, each on its own image with room
    // around the rect, must give the same pixels.
    constexpr int pad = 8;
    QImage styled(lr.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    styled.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    styled.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    if (styled.logicalDpiX() != logicalDpiX() || styled.logicalDpiY() != logicalDpiY()) return false;
    styled.fill(Qt::transparent);
    QImage kept = styled;
    const QRect r(QPoint(pad, pad), lr.size());
    QRectF bounds;
    {
      QPainter q(&styled);
      q.setFont(f);
      q.setPen(p.pen());
      style()->drawItemText(&q, r, flags, palette, true, t, foregroundRole());
      bounds = q.boundingRect(QRectF(r), flags, t);
    }
    QTextLayout layout(t, f);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || !QRectF(r).contains(bounds)) return false;
    _baseline = bounds.top() - r.top() + line.ascent();
    const std::optional<QGlyphRun> whole = _unshaped_draw.glyph_run(f, t);
    if (!whole) return false;
    {
      QPainter q(&kept);
      q.setFont(f);
      q.setPen(QPen(brush, p.pen().widthF()));
      q.drawGlyphRun(QPointF(r.left(), r.top() + _baseline), *whole);
    }
    QImage blank(styled.size(), styled.format());
    blank.fill(Qt::transparent);
    _proof_ok = styled == kept && styled != blank;
  }
  if (!_proof_ok) return false;
  const QPen saved = p.pen();
  p.setPen(QPen(brush, saved.widthF()));
  p.drawGlyphRun(QPointF(lr.left(), lr.top() + _baseline), *run);
  p.setPen(saved);
  _kept_glyphs_drawn = run->glyphIndexes().size();
  return true;
}

void CandleCountdown::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::LayoutDirectionChange)
    _contents_size = QSize();
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) _flat_known = false;
  // The proof is keyed on these too; a new style may even sit where the old
  // one was freed.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::FontChange)
    _proof_known = false;
  if (event->type() == QEvent::StyleChange && _own_background) {
    // A new style paints the next time through Qt's own step again.
    _own_background = false;
    setAttribute(Qt::WA_StyledBackground, true);
  }
  QLabel::changeEvent(event);
}

bool CandleCountdown::event(QEvent* event) {
  if (event->type() == QEvent::ContentsRectChange) {
    _contents_size = QSize();
    _flat_known = false;
  }
  return QLabel::event(event);
}

}  // namespace orvanta
