#pragma once

#include <QLabel>

namespace orvanta {

// A label that reports mouse presses on it.
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void pressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace orvanta
