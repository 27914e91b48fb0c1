#pragma once

// The small frameless dialog that lists the data servers with their ping
// time and link quality, marks the one in use, pins another on a row click
// (through its owner), asks for a fresh list and adds a server of the
// user's own. It never talks to the manager itself: its owner connects them.

#include <QDialog>
#include <QString>

#include <optional>

#include "core/json_text.h"
#include "servers/server_manager.h"

class QLabel;
class QLineEdit;
class QShowEvent;
class QTableWidget;
class QToolButton;
class QWidget;

namespace orvanta {

class ServerPanel : public QDialog {
  Q_OBJECT

 public:
  explicit ServerPanel(QWidget* parent = nullptr);

  QToolButton* btn_add = nullptr;
  QToolButton* btn_refresh = nullptr;
  QToolButton* btn_close = nullptr;
  QTableWidget* table = nullptr;
  QLabel* title = nullptr;

  // The add form.
  QWidget* add_form = nullptr;
  QLineEdit* edit_name = nullptr;
  QLineEdit* edit_host = nullptr;
  QLineEdit* edit_port = nullptr;
  QLineEdit* edit_scheme = nullptr;
  QToolButton* btn_save = nullptr;
  QToolButton* btn_cancel = nullptr;

  void update_servers(const orvanta::ServerSnapshotList& snapshots);
  void set_active_base_url(const QString& base_url);
  // The base of the table's current row; nothing without one.
  std::optional<QString> selected_base_url() const;
  // "light" selects the light look, any other text the dark one.
  void apply_theme(const QString& theme);
  void _center_on_parent();

  const ServerSnapshotList& rows() const { return _rows; }
  const QString& active_base_url() const { return _active_base_url; }
  const QString& theme() const { return _theme; }

  // The texts of one table row, for the table and tests.
  static QString ping_text(const ServerSnapshot& snapshot);
  static QString link_text(const ServerSnapshot& snapshot);
  // The entry the add form emits for these field texts.
  static Json build_entry(const QString& name, const QString& host, const QString& port, const QString& scheme);

 signals:
  void server_add_requested(const orvanta::Json& entry);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _redraw();
  void _toggle_add_form();
  void _save_add_form();
  void _cancel_add_form();
  void _clear_add_form();
  void _apply_icons();

  ServerSnapshotList _rows;
  QString _active_base_url;
  // Set when rows were drawn while the panel was hidden: their heights wait
  // for the next show, as measuring them is most of a redraw and every ping
  // cycle redraws.
  bool _row_heights_stale = false;
  QString _theme = QStringLiteral("dark");
};

}  // namespace orvanta
