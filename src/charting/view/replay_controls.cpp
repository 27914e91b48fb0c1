/*
 * Builds a draggable toolbar lazily and turns its button clicks into signals. The setters store
 * the playing state, speed and status first and touch the widgets only once these exist;
 * _make_parts then replays the stored values through the same setters. Size hints and showing the
 * bar go through _built, which makes the parts at most once. The mouse handlers share the drag
 * state from press to release.
 */
#include "charting/view/replay_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace orvanta {

namespace {

const char* const kSheet =
    "QFrame#nativeReplayControls{background:rgba(16,19,22,210); color:#f5f7fa; border:1px solid rgba(255,255,255,35); "
    "border-radius:10px;} QLabel{font-size:9px;} QToolButton{background:rgba(255,255,255,20); color:#f5f7fa; "
    "border:1px solid rgba(255,255,255,25); border-radius:6px; padding:1px 2px; min-width:18px; min-height:16px; "
    "font-size:9px;} QToolButton:checked{background:rgba(56,189,248,80); border-color:rgba(56,189,248,180);}";

}  // namespace

ReplayControls::ReplayControls(QWidget* parent) : QFrame(parent) {
  // The frame rule in kSheet selects by this name; under another name the bar loses its fill,
  // border and rounded corners.
  setObjectName(QStringLiteral("nativeReplayControls"));
  setCursor(Qt::ArrowCursor);
  setFrameShape(QFrame::StyledPanel);
  setStyleSheet(QString::fromLatin1(kSheet));
  setMinimumHeight(22);
}

const ReplayControls& ReplayControls::_built() const {
  if (!parts_made()) const_cast<ReplayControls*>(this)->_make_parts();
  return *this;
}

void ReplayControls::_make_parts() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);

  auto* title = new QLabel(QStringLiteral("Replay"), this);
  title->setStyleSheet(QStringLiteral("font-weight:700; font-size:9px;"));
  layout->addWidget(title);
  layout->addSpacing(1);
  auto button = [this, layout](const QString& text) {
    auto* b = new QToolButton(this);
    b->setText(text);
    layout->addWidget(b);
    return b;
  };
  _prev = button(QStringLiteral("\u25C0"));
  _play = button(QStringLiteral("Play"));
  _next = button(QStringLiteral("\u25B6"));
  layout->addSpacing(2);
  // The speed is captured by value, so each button sends its own number. A click toggles only the
  // clicked button; the others change in set_speed.
  for (const int speed : {1, 3, 10}) {
    QToolButton* b = button(QString::number(speed) + QLatin1Char('x'));
    b->setCheckable(true);
    _speed_buttons.insert(speed, b);
    connect(b, &QToolButton::clicked, this, [this, speed] { emit speed_requested(speed); });
  }
  layout->addSpacing(2);
  _close = button(QStringLiteral("Close"));
  auto* status = new QLabel(QStringLiteral("Ready"), this);
  status->setStyleSheet(QStringLiteral("color:#d0d6de; font-size:9px;"));
  layout->addWidget(status);
  layout->addStretch(1);

  connect(_prev, &QToolButton::clicked, this, &ReplayControls::prev_requested);
  connect(_next, &QToolButton::clicked, this, &ReplayControls::next_requested);
  connect(_play, &QToolButton::clicked, this, &ReplayControls::play_pause_requested);
  connect(_close, &QToolButton::clicked, this, &ReplayControls::close_requested);

  // Last: it marks the parts as made.
  _status = status;
  // Then what was set before, as it was set on parts made at once (a label
  // made with a text sizes unlike one given it later).
  set_speed(_speed);
  set_playing(_playing);
  set_status(_status_text);
}

// The parts are made before the frame shows, so it is first laid out with its full content. Hiding
// a bar that was never shown makes nothing.
void ReplayControls::setVisible(bool visible) {
  if (visible) _built();
  QFrame::setVisible(visible);
}

// Without the parts there is no layout to measure, so asking for a size makes them.
QSize ReplayControls::sizeHint() const { return _built().QFrame::sizeHint(); }

QSize ReplayControls::minimumSizeHint() const { return _built().QFrame::minimumSizeHint(); }

void ReplayControls::set_playing(bool playing) {
  _playing = playing;
  // This return keeps the parts unmade: adjustSize asks for the size hint, which would make them.
  if (!parts_made()) return;
  _play->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
  adjustSize();
}

void ReplayControls::set_speed(int speed) {
  _speed = speed;
  if (!parts_made()) return;
  // A speed without a button, such as 5, leaves all three unchecked.
  for (auto it = _speed_buttons.cbegin(); it != _speed_buttons.cend(); ++it) it.value()->setChecked(it.key() == speed);
  adjustSize();
}

void ReplayControls::set_status(const QString& text) {
  _status_text = text;
  if (!parts_made()) return;
  _status->setText(text);
  adjustSize();
}

void ReplayControls::mousePressEvent(QMouseEvent* event) {
  // Buttons take their own presses; anything that reaches the frame drags it.
  if (event->button() == Qt::LeftButton && !qobject_cast<QToolButton*>(childAt(event->position().toPoint()))) {
    _dragging = true;
    // Global coordinates are kept because the frame moves under the pointer, which shifts local
    // ones. Pressed at (500, 300) with the frame at (20, 10), a pointer at (530, 290) puts it at
    // (50, 0).
    _press_global = event->globalPosition().toPoint();
    _press_pos = pos();
    event->accept();
    return;
  }
  QFrame::mousePressEvent(event);
}

void ReplayControls::mouseMoveEvent(QMouseEvent* event) {
  if (_dragging) {
    move(_press_pos + (event->globalPosition().toPoint() - _press_global));
    event->accept();
    return;
  }
  QFrame::mouseMoveEvent(event);
}

void ReplayControls::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button ends a drag; releases of other buttons go to the base class.
  if (_dragging && event->button() == Qt::LeftButton) {
    _dragging = false;
    event->accept();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

}  // namespace orvanta
