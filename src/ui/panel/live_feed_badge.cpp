#include "ui/panel/live_feed_badge.h"

#include <QFontMetrics>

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

void LiveFeedBadge::paintEvent(QPaintEvent* event) {
  // A new rich text (or size) is laid out inside this paint, and the layout
  // then asks to repaint the whole badge: a second paint of the badge and the
  // chart under it with every changed bar. Whatever made the layout stale
  // (a new text, size, font or style) has already asked for the whole badge,
  // so this paint covers that request and it is dropped.
  const bool disabled = testAttribute(Qt::WA_UpdatesDisabled);
  setAttribute(Qt::WA_UpdatesDisabled, true);
  QLabel::paintEvent(event);
  setAttribute(Qt::WA_UpdatesDisabled, disabled);
}

int LiveFeedBadge::text_advance(const QString& text) {
  const QFont& f = font();
  for (const Measured& m : _measured) {
    if (m.valid && m.text == text && m.font == f) return m.advance;
  }
  Measured& slot = _measured[_next_measured];
  _next_measured = (_next_measured + 1) % _measured.size();
  slot.advance = QFontMetrics(f).horizontalAdvance(text);
  slot.text = text;
  slot.font = f;
  slot.valid = true;
  return slot.advance;
}

}  // namespace orvanta
