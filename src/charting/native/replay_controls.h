#pragma once

// ReplayControls: the floating replay toolbar of a chart. This is its
// construction surface (object name and signals); its buttons and dragging
// come with the replay work.

#include <QFrame>

namespace orvanta {

class ReplayControls : public QFrame {
  Q_OBJECT

 public:
  explicit ReplayControls(QWidget* parent = nullptr);

 signals:
  void prev_requested();
  void next_requested();
  void play_pause_requested();
  void close_requested();
  void speed_requested(int speed);
};

}  // namespace orvanta
