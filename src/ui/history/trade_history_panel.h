#pragma once

// The Trade History dock's contents: the filter bar (range, dates, Refresh,
// show on chart, R:R candles), the closed-trades table with expandable
// partial-close rows and the hint line with the summary. It shows the state
// it is given and reports what the user does; fetching, the range rules and
// the chart overlays belong to the window.

#include <cstdint>

#include <QFrame>
#include <QSet>
#include <QString>

#include "core/json_text.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

namespace orvanta {

class RowOutlineTableWidget;

// What the window knows when the table is redrawn.
struct TradeHistoryViewState {
  bool connected = false;  // the selected account's proxy session is up
  Json rows = Json::array();  // closed rows with their display fields
  bool inflight = false;
  QString last_error;
  QString last_range_text;
  std::int64_t last_update_ms = 0;
  bool show_on_chart = false;
  Json sort_specs = Json::array();  // [[column key, ascending], ...]
  QSet<QString> expanded_ids;
  std::int64_t selected_trade_id = 0;
  QString theme;  // "light", anything else is dark
};

class TradeHistoryPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int ROW_HEIGHT_TRADE = 30;
  static constexpr int ROW_HEIGHT_PARTIAL = 24;

  explicit TradeHistoryPanel(int rr_candles = 3, QWidget* parent = nullptr);

  // Header marks, status, check box, rows, outline, layout and hint.
  void refresh(const TradeHistoryViewState& state);
  void _update_trade_history_header_labels(const Json& sort_specs);
  void _refresh_trade_history_layout();
  void _apply_trade_history_theme(bool light);

  // The meta of a table row ({row_kind, trade_id, partial_count |
  // partial_index}); null when the row carries none.
  Json row_meta(int row) const;

  QComboBox* range_combo() const { return _trade_history_range_combo; }
  QDateEdit* from_edit() const { return _trade_history_from_edit; }
  QDateEdit* to_edit() const { return _trade_history_to_edit; }
  QPushButton* refresh_button() const { return _trade_history_refresh_btn; }
  QCheckBox* show_on_chart_check() const { return _trade_history_show_on_chart_check; }
  QLabel* rr_candles_label() const { return _trade_history_rr_candles_label; }
  QSpinBox* rr_candles_spin() const { return _trade_history_rr_candles_spin; }
  RowOutlineTableWidget* table() const { return _trade_history_table; }
  QLabel* status_label() const { return _trade_history_status; }
  QLabel* hint_label() const { return _trade_history_hint; }

 signals:
  void range_changed(int index);
  void datetime_edited();
  void refresh_clicked();
  void header_clicked(int section);
  void cell_clicked(int row, int column);
  void show_on_chart_toggled(bool checked);
  void rr_candles_changed(int value);

 private:
  void _fill_trade_row(int r, const Json& row, bool expanded, bool light);
  void _fill_partial_row(int r, const Json& row, const Json& record, int index, bool light);
  QString _hint_html(const TradeHistoryViewState& state, const Json& sorted_rows) const;

  QComboBox* _trade_history_range_combo = nullptr;
  QDateEdit* _trade_history_from_edit = nullptr;
  QDateEdit* _trade_history_to_edit = nullptr;
  QPushButton* _trade_history_refresh_btn = nullptr;
  QCheckBox* _trade_history_show_on_chart_check = nullptr;
  QLabel* _trade_history_rr_candles_label = nullptr;
  QSpinBox* _trade_history_rr_candles_spin = nullptr;
  RowOutlineTableWidget* _trade_history_table = nullptr;
  QLabel* _trade_history_status = nullptr;
  QLabel* _trade_history_hint = nullptr;
};

}  // namespace orvanta
