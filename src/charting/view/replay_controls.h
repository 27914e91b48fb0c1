#pragma once

// ReplayControls: the floating replay toolbar of a chart: step back, play or
// pause, step forward, the three speeds, close and the replay bar's time. A
// press off its buttons drags it inside its parent.

#include <QFrame>
#include <QHash>
#include <QPoint>

class QLabel;
class QToolButton;

namespace orvanta {

class ReplayControls : public QFrame {
  Q_OBJECT

 public:
  explicit ReplayControls(QWidget* parent = nullptr);

  QToolButton* prev_button() const { return _prev; }
  QToolButton* play_button() const { return _play; }
  QToolButton* next_button() const { return _next; }
  QToolButton* close_button() const { return _close; }
  // The button of speed 1, 3 or 10; nullptr for any other.
  QToolButton* speed_button(int speed) const { return _speed_buttons.value(speed, nullptr); }
  QLabel* status_label() const { return _status; }

  void set_playing(bool playing);
  // Checks the button of the speed and unchecks the others.
  void set_speed(int speed);
  void set_status(const QString& text);

 signals:
  void prev_requested();
  void next_requested();
  void play_pause_requested();
  void close_requested();
  void speed_requested(int speed);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QToolButton* _prev = nullptr;
  QToolButton* _play = nullptr;
  QToolButton* _next = nullptr;
  QToolButton* _close = nullptr;
  QLabel* _status = nullptr;
  QHash<int, QToolButton*> _speed_buttons;
  bool _dragging = false;
  QPoint _press_global;
  QPoint _press_pos;
};

}  // namespace orvanta
