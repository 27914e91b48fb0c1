#pragma once

// BetterComboBox: the drop-down selector of the window (chart panel
// selectors, corner bar, plan dialogs). A Qt combo box with four changes:
//   - made editable, its field only shows the current entry: the field is
//     read-only, never takes the keyboard and opens the list on a click;
//   - one click opens the list exactly once, however many presses the field
//     and the box pass on for it (requests 0.18 s apart at least);
//   - the list is coloured from the application's "theme" property each
//     time it opens;
//   - the list opens below the box when there is room, kept on the screen;
//   - while the list is closed, a style change sent to it waits until it
//     opens: Qt would lay out every entry again for each one, and a theme
//     switch sends several (once per styled ancestor) to a list no one sees.
// Everything else is Qt's combo box. GUI thread only.

#include <functional>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

class QAbstractItemView;
class QMouseEvent;

namespace orvanta {

class BetterComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit BetterComboBox(QWidget* parent = nullptr);

  // Qt's setEditable, then the field set-up (or the filter removed).
  void setEditable(bool editable);

  void showPopup() override;
  void hidePopup() override;

  // The monotonic clock in seconds that spaces the list requests; tests
  // give their own.
  void set_monotonic_clock(std::function<double()> clock);

  bool popup_opening() const { return _popup_opening; }
  double last_popup_request() const { return _last_popup_request; }
  QLineEdit* filtered_line_edit() const { return _filtered_line_edit; }
  // Whether the closed list holds a style change back for its next opening.
  bool popup_restyle_pending() const { return _list_restyle_pending; }

  static constexpr double POPUP_REQUEST_SPACING_S = 0.18;
  static constexpr int BELOW_ROOM_PX = 220;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _configure_line_edit();
  void _release_line_edit();
  void _request_popup();
  void _apply_popup_theme();
  void _position_popup();
  void _watch_list();
  void _restyle_list();

  bool _popup_opening = false;
  double _last_popup_request = 0.0;
  QPointer<QLineEdit> _filtered_line_edit;
  QPointer<QAbstractItemView> _watched_list;
  bool _list_restyle_pending = false;
  bool _restyling_list = false;
  std::function<double()> _clock;
};

}  // namespace orvanta
