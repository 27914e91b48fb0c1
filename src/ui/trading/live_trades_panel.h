#pragma once

// The Live Trades dock's contents: a status line, the table of open
// positions (newest first, live profit, a close button per row) and the
// account summary line. It shows the snapshot it is given and asks nothing
// of the broker; a close button only reports the click.

#include <QFrame>
#include <QSet>
#include <set>

#include <QString>
#include <cstdint>

#include "core/json_text.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace orvanta {

// What the monitor knows when the dock is redrawn.
struct LiveTradesSnapshot {
  bool connected = false;  // the selected account trades over a session and one is set
  Json positions = Json::array();
  Json pending_orders = Json::array();
  Json account_info = Json::object();
  QString last_error;  // of the last poll; empty after a good one
  std::int64_t last_update_ms = 0;
  std::int64_t account_info_last_update_ms = 0;
  QSet<std::int64_t> close_inflight;
};

// Positions ordered by `time_update`, else `time`, newest first; equal times
// keep the poll's order.
Json _sorted_live_positions(const Json& positions);

// "Balance …   |   Equity …   |   …   |   Open n   |   Pending n   |   Updated hh:mm:ss".
QString _build_live_trades_summary_line(const Json& positions, const Json& pending_orders, const Json& account_info,
                                        std::int64_t last_update_ms, std::int64_t account_info_last_update_ms);

class LiveTradesPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int COLUMN_COUNT = 11;
  static constexpr int PL_COLUMN = 8;
  static constexpr int ACTION_COLUMN = 10;

  explicit LiveTradesPanel(QWidget* parent = nullptr);

  // Rebuilds status, rows and hint from the snapshot. The window calls it
  // only while the dock is visible.
  void refresh(const LiveTradesSnapshot& snapshot);
  void _refresh_live_trades_layout();
  // Restyles the frame, labels, table and every close button at once.
  void _apply_live_trades_theme(bool light);

  // The close cell of a row; its button is disabled for a ticket <= 0 or a
  // close in flight.
  QWidget* _make_live_trades_close_cell(std::int64_t ticket, const QString& symbol, bool inflight);

  // Positions the program meant to protect that have no stop: their SL cell
  // says "no SL" until a stop is there. Applied to the rows shown at once.
  void set_stop_missing_tickets(std::set<std::int64_t> tickets);
  const std::set<std::int64_t>& stop_missing_tickets() const { return _stop_missing; }

  QLabel* status_label() const { return _live_trades_status; }
  QTableWidget* table() const { return _live_trades_table; }
  QLabel* hint_label() const { return _live_trades_hint; }
  bool light() const { return _light; }

 signals:
  // The × of a row was clicked; the window closes the position (source "live").
  void close_requested(qint64 ticket, const QString& symbol);

 private:
  QLabel* _live_trades_status = nullptr;
  QTableWidget* _live_trades_table = nullptr;
  QLabel* _live_trades_hint = nullptr;
  bool _light = false;
  std::set<std::int64_t> _stop_missing;
  void _show_stop_mark(int row, std::int64_t ticket, const Json& sl);
};

}  // namespace orvanta
