#pragma once

// ReplayControls: the floating replay toolbar of a chart: step back, play or
// pause, step forward, the three speeds, close and the replay bar's time. A
// press off its buttons drags it inside its parent.
//
// Most charts never replay, so the title, buttons and time are made the first
// time the toolbar is shown or one of them is asked for; until then a theme
// switch has only the frame to restyle. What was set before shows on them.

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

  QToolButton* prev_button() const { return _built()._prev; }
  QToolButton* play_button() const { return _built()._play; }
  QToolButton* next_button() const { return _built()._next; }
  QToolButton* close_button() const { return _built()._close; }
  // The button of speed 1, 3 or 10; nullptr for any other.
  QToolButton* speed_button(int speed) const { return _built()._speed_buttons.value(speed, nullptr); }
  QLabel* status_label() const { return _built()._status; }
  // Whether the title, buttons and time exist yet.
  bool parts_made() const { return _status != nullptr; }

  void setVisible(bool visible) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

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
  // Makes the parts when missing; a const accessor may make them.
  const ReplayControls& _built() const;
  void _make_parts();

  // What the parts show, kept while they are not made.
  bool _playing = false;
  int _speed = 1;
  QString _status_text = QStringLiteral("Ready");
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
