#include "ui/panel/candle_countdown.h"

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

}  // namespace orvanta
