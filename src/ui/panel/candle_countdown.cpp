#include "ui/panel/candle_countdown.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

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

int CandleCountdown::text_advance(const QString& text) {
  const QFont& f = font();
  if (text != _advance_text || f != _advance_font) {
    _advance = QFontMetrics(f).horizontalAdvance(text);
    _advance_text = text;
    _advance_font = f;
  }
  return _advance;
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
                       !old.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\n'));
  if (!partial) {
    setText(text);
    return;
  }
  const qsizetype n = std::min(old.size(), text.size());
  qsizetype common = 0;
  while (common < n && old.at(common) == text.at(common)) ++common;
  // Back off one character more: kerning and overhang reach across it.
  qsizetype kept = std::max<qsizetype>(0, common - 1);
  if (kept > 0 && old.at(kept - 1).isHighSurrogate()) --kept;
  // Margin, indent and padding only move the text to the right of this.
  if (_contents_size != size()) {
    _contents = contentsRect();
    _contents_size = size();
  }
  const QRect cr = _contents;
  const int x = std::max(cr.left(), cr.left() + fontMetrics().horizontalAdvance(old.left(kept)) - 1);
  setAttribute(Qt::WA_UpdatesDisabled, true);
  setText(text);
  setAttribute(Qt::WA_UpdatesDisabled, false);
  update(QRect(QPoint(x, cr.top()), cr.bottomRight()));
}

void CandleCountdown::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::LayoutDirectionChange)
    _contents_size = QSize();
  QLabel::changeEvent(event);
}

bool CandleCountdown::event(QEvent* event) {
  if (event->type() == QEvent::ContentsRectChange) _contents_size = QSize();
  return QLabel::event(event);
}

}  // namespace orvanta
