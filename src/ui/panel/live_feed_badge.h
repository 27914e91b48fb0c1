#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <array>

namespace orvanta {

// The live feed badge of a chart panel (object name "liveFeedStatus"): a
// one-line label over the chart, right of the trade bar. The panel owns its
// texts and kind; the label only shows them.
class LiveFeedBadge : public QLabel {
  Q_OBJECT

 public:
  explicit LiveFeedBadge(QWidget* parent = nullptr);

  // QFontMetrics(font()).horizontalAdvance(text). Every live tick places the
  // badge, measuring its text (and, when compact, each line); most ticks
  // leave those texts as they were, so the last few answers are kept.
  int text_advance(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Measured {
    QString text;
    QFont font;
    int advance = 0;
    bool valid = false;
  };
  std::array<Measured, 4> _measured;
  std::size_t _next_measured = 0;
};

}  // namespace orvanta
