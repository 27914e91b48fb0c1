#pragma once

// The Pendings dock's contents: one pending order book made of the orders
// of the last poll merged with the records this terminal tracks, a status
// line, the table with an Edit and a Delete button per row, and the hint.
// It shows what it is given; the buttons only report the row.

#include <cstdint>
#include <optional>

#include <QFrame>
#include <QString>

#include "core/json_text.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace orvanta {

// The book: a merged row per tracked record (not draft, of this account),
// then every polled order no record claimed, newest first by set-up time.
// `account_key` is the monitor's account key (none when unknown).
Json _pending_order_book_rows(const Json& live_pending_orders, const Json& pending_order_states,
                              const std::optional<QString>& account_key);

// What the window knows when the dock is redrawn.
struct PendingOrdersSnapshot {
  bool connected = false;
  Json live_pending_orders = Json::array();
  Json pending_order_states = Json::object();
  std::optional<QString> account_key;
  QString last_error;
  std::int64_t last_update_ms = 0;
};

class PendingOrdersPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int COLUMN_COUNT = 9;
  static constexpr int ACTION_COLUMN = 8;

  explicit PendingOrdersPanel(QWidget* parent = nullptr);

  void refresh(const PendingOrdersSnapshot& snapshot);
  void _apply_pending_orders_theme(bool light);
  QWidget* _make_pending_action_cell(const Json& order_data);
  // Restyles every Edit and Delete button under `parent` (the table when
  // null).
  void _style_pending_action_buttons(QWidget* parent = nullptr);
  static QString _pending_order_button_style(const QString& role, bool light);

  QLabel* status_label() const { return _pending_orders_status; }
  QTableWidget* table() const { return _pending_orders_table; }
  QLabel* hint_label() const { return _pending_orders_hint; }

 signals:
  // Each carries its own copy of the row.
  void edit_requested(const QVariant& order_data);
  void cancel_requested(const QVariant& order_data);

 private:
  QLabel* _pending_orders_status = nullptr;
  QTableWidget* _pending_orders_table = nullptr;
  QLabel* _pending_orders_hint = nullptr;
  bool _light = false;
};

// A row as the buttons carry it (its JSON text), and back; the read-back
// also takes a QVariant holding the row object itself.
QVariant pending_row_variant(const Json& row);
Json pending_row_from_variant(const QVariant& value);

}  // namespace orvanta
