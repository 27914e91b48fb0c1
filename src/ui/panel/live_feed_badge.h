#pragma once

#include <QLabel>

namespace orvanta {

// The live feed badge of a chart panel (object name "liveFeedStatus"): a
// one-line label over the chart, right of the trade bar. The panel owns its
// texts and kind; the label only shows them.
class LiveFeedBadge : public QLabel {
  Q_OBJECT

 public:
  explicit LiveFeedBadge(QWidget* parent = nullptr);
};

}  // namespace orvanta
