#include "ui/panel/candle_countdown.h"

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

QString CandleCountdown::elided_text(const QString& text, int width) {
  const QFont& f = font();
  if (width != _elide_width || text != _elide_text || f != _elide_font) {
    _elide_result = QFontMetrics(f).elidedText(text, Qt::ElideRight, width);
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
  const QRect cr = contentsRect();
  const int x = std::max(cr.left(), cr.left() + fontMetrics().horizontalAdvance(old.left(kept)) - 1);
  setAttribute(Qt::WA_UpdatesDisabled, true);
  setText(text);
  setAttribute(Qt::WA_UpdatesDisabled, false);
  update(QRect(QPoint(x, cr.top()), cr.bottomRight()));
}

}  // namespace orvanta
