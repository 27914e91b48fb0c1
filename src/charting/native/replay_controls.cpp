/*
 * Sets up the bare toolbar frame: its object name, arrow cursor, panel look and minimum height.
 */
#include "charting/native/replay_controls.h"

namespace orvanta {

ReplayControls::ReplayControls(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("nativeReplayControls"));
  setCursor(Qt::ArrowCursor);
  setFrameShape(QFrame::StyledPanel);
  setMinimumHeight(22);
}

}  // namespace orvanta
