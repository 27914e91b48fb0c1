/*
 * Sends left presses on the field and on the box through one gate, _request_popup, which drops
 * those that come while the list is visible or too soon after the last accepted one. showPopup
 * then delivers a held style change, lets Qt open the list, colours it, and corrects its position
 * once control is back in the event loop. One event filter serves two objects: the field, whose
 * left clicks and keys it consumes, and the list, whose style changes it holds back while hidden.
 */
#include "widgets/better_combo_box.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace orvanta {

namespace {

double monotonic_seconds() {
  // Milliseconds of the monotonic clock since its own origin (boot on
  // Linux), so the first request is never inside the spacing.
  QElapsedTimer t;
  t.start();
  return static_cast<double>(t.msecsSinceReference()) / 1000.0;
}

// Only "light", ignoring case and outer spaces, selects the light colours; an unset property or a
// missing application object means dark.
bool light_theme() {
  const QVariant theme = qApp ? qApp->property("theme") : QVariant();
  return theme.toString().trimmed().toLower() == QLatin1String("light");
}

bool is_left(const QEvent* event) {
  return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

// Clears a flag when the scope ends, however it ends.
struct FlagReset {
  bool& flag;
  ~FlagReset() { flag = false; }
};

}  // namespace

BetterComboBox::BetterComboBox(QWidget* parent) : QComboBox(parent), _clock(monotonic_seconds) {
  // A new combo box is not editable, so this returns early here; the real set-up comes with
  // setEditable(true).
  _configure_line_edit();
}

void BetterComboBox::set_monotonic_clock(std::function<double()> clock) {
  // An empty function would throw when called, so it is replaced by the real clock and _clock
  // stays callable.
  _clock = clock ? std::move(clock) : std::function<double()>(monotonic_seconds);
}

// QComboBox::setEditable is not virtual: a call through a QComboBox pointer bypasses the set-up
// and release done here.
void BetterComboBox::setEditable(bool editable) {
  QComboBox::setEditable(editable);
  if (editable) {
    _configure_line_edit();
  } else {
    // lineEdit() is already null by now, so the release works from the stored pointer.
    _release_line_edit();
  }
}

void BetterComboBox::_configure_line_edit() {
  try {
    QLineEdit* edit = lineEdit();
    if (!isEditable() || !edit) return;
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setCursor(Qt::PointingHandCursor);
    edit->deselect();
    // Repeating the set-up on the same field leaves the filter alone; a new field takes it over
    // from the old one.
    if (_filtered_line_edit != edit) {
      if (_filtered_line_edit) _filtered_line_edit->removeEventFilter(this);
      edit->installEventFilter(this);
      _filtered_line_edit = edit;
    }
  } catch (...) {
  }
}

void BetterComboBox::_release_line_edit() {
  if (_filtered_line_edit) _filtered_line_edit->removeEventFilter(this);
  _filtered_line_edit = nullptr;
}

void BetterComboBox::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  // Qt has made the list by the end of the box's first style change.
  if (event->type() == QEvent::StyleChange) _watch_list();
}

void BetterComboBox::_watch_list() {
  QAbstractItemView* list = view();
  if (list == nullptr || list == _watched_list) return;
  if (_watched_list) _watched_list->removeEventFilter(this);
  // A pending change concerned the previous list and must not trigger a restyle of the new one.
  _list_restyle_pending = false;
  list->installEventFilter(this);
  _watched_list = list;
}

void BetterComboBox::_restyle_list() {
  if (!_list_restyle_pending || !_watched_list) return;
  _list_restyle_pending = false;
  // The list is usually still hidden here, so without this flag the filter would hold back the
  // very event sent below and mark it pending again.
  _restyling_list = true;
  FlagReset reset{_restyling_list};
  // One change for all that were held: each only says "restyle from the
  // style now in force".
  QEvent style_change(QEvent::StyleChange);
  QCoreApplication::sendEvent(_watched_list, &style_change);
}

bool BetterComboBox::eventFilter(QObject* watched, QEvent* event) {
  try {
    if (watched == _watched_list && event) {
      // Consuming the event leaves just the flag behind: three style changes sent to a closed list
      // cost one restyle when it opens.
      if (event->type() == QEvent::StyleChange && !_restyling_list && !_watched_list->isVisible()) {
        _list_restyle_pending = true;
        return true;
      }
      // A list shown other than through showPopup still opens restyled.
      if (event->type() == QEvent::Show) _restyle_list();
    }
    if (watched == _filtered_line_edit && event) {
      switch (event->type()) {
        case QEvent::MouseButtonPress:
          if (is_left(event)) {
            _request_popup();
            return true;
          }
          break;
        case QEvent::MouseButtonRelease:
        // The second press of a double click arrives as this type, so swallowing it makes no
        // further request for the list.
        case QEvent::MouseButtonDblClick:
          if (is_left(event)) return true;
          break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
          return true;
        default:
          break;
      }
    }
  } catch (...) {
  }
  return QComboBox::eventFilter(watched, event);
}

void BetterComboBox::mousePressEvent(QMouseEvent* event) {
  // Qt's own handler would open the list itself, past the spacing check, so left presses do not
  // reach it.
  if (event->button() == Qt::LeftButton) {
    _request_popup();
    event->accept();
    return;
  }
  QComboBox::mousePressEvent(event);
}

void BetterComboBox::_request_popup() {
  QAbstractItemView* list = view();
  if (list && list->window() && list->window()->isVisible()) return;
  // After a request at 10.00 s, one at 10.05 s is dropped and one at 10.20 s passes. The last
  // request starts as 0, so a supplied clock that begins below 0.18 has its first request dropped
  // too.
  const double now = _clock();
  // The field and the box may both pass on the press of one click.
  if (now - _last_popup_request < POPUP_REQUEST_SPACING_S) return;
  // Recorded before opening, so a press handled while showPopup runs already falls within the
  // spacing.
  _last_popup_request = now;
  showPopup();
}

void BetterComboBox::showPopup() {
  // Stops a nested call from opening the list again; the guard below clears the flag even if Qt's
  // call throws.
  if (_popup_opening) return;
  _popup_opening = true;
  FlagReset reset{_popup_opening};
  // Before Qt measures the list for its size and place.
  _watch_list();
  _restyle_list();
  QComboBox::showPopup();
  _apply_popup_theme();
  // Runs after Qt has finished placing the list. With this box as context object, the call is
  // dropped if the box is destroyed first.
  QTimer::singleShot(0, this, [this] { _position_popup(); });
}

void BetterComboBox::hidePopup() {
  _popup_opening = false;
  QComboBox::hidePopup();
}

void BetterComboBox::_apply_popup_theme() {
  try {
    QAbstractItemView* list = view();
    if (!list) return;
    const bool light = light_theme();
    const QString bg = light ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    const QString fg = light ? QStringLiteral("#111827") : QStringLiteral("#FFD54A");
    // Setting a style sheet sends the list a style change; as the list is normally visible by now,
    // the filter lets it through.
    list->setStyleSheet(
        QStringLiteral("QListView, QAbstractItemView { background-color: %1; color: %2; "
                       "selection-background-color: transparent; selection-color: %2; outline: 0; }"
                       "QListView::item, QAbstractItemView::item { background: transparent; color: %2; }"
                       "QListView::item:hover, QAbstractItemView::item:hover { background: transparent; }"
                       "QListView::item:selected, QAbstractItemView::item:selected { background: transparent; "
                       "border: 1px solid #87CEEB; }")
            .arg(bg, fg));
  } catch (...) {
  }
}

void BetterComboBox::_position_popup() {
  try {
    QAbstractItemView* list = view();
    QWidget* popup = list ? list->window() : nullptr;
    // A list without a window of its own would make the move below shift the window that holds the
    // box.
    if (!popup || popup == window()) return;
    const QPoint below = mapToGlobal(rect().bottomLeft());
    const QPoint above = mapToGlobal(rect().topLeft());
    QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    const int space_below = avail.bottom() - below.y();
    const int space_above = above.y() - avail.top();
    const int height = popup->height();
    // With 300 px below the box, a 400 px list stays below, as 300 reaches min(400, 220). With 150
    // px below and 800 above it does not, and Qt's placement is kept.
    const bool stay_below = space_below >= std::min(height, BELOW_ROOM_PX) || space_below >= space_above;
    if (!stay_below) return;
    // The left and top limits are applied last, so they win for a list
    // larger than the screen.
    const int x = std::max(avail.left(), std::min(below.x(), avail.right() - popup->width()));
    // A list that stays below but does not fit is pushed up: with the box ending at 700, the
    // screen at 1000 and a height of 400, it starts at 600.
    const int y = std::max(avail.top(), std::min(below.y(), avail.bottom() - height));
    popup->move(x, y);
  } catch (...) {
  }
}

}  // namespace orvanta
