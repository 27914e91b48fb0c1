#include "ui/panel/live_feed_badge.h"

namespace orvanta {

LiveFeedBadge::LiveFeedBadge(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("liveFeedStatus"));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_StyledBackground, true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setWordWrap(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  hide();
}

}  // namespace orvanta
