#include "ui/panel/candle_countdown.h"

#include <QFontMetrics>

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

}  // namespace orvanta
