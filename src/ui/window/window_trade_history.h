#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QDockWidget>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include "core/json_text.h"
#include "ui/history/trade_history_fetch_gate.h"
#include "ui/history/trade_history_ranges.h"
#include "ui/window/trade_history_worker.h"
#include "ui/window/window_feature.h"

class QTimer;

namespace orvanta {

class TradeHistoryPanel;
class TradeLevelTraceRecorder;

// The trade history: the fetch behind its one-deep queue and token, the
// range presets and per-account preferences, the redraw scheduling held
// back while a chart is being dragged, and the "Trade History" dock.
class WindowTradeHistory : public WindowFeature {
 public:
  explicit WindowTradeHistory(MainWindow& window);
  ~WindowTradeHistory() override;

  // ---- State (the fetch's in-flight mark, queue and token live in the gate) --
  Json _trade_history_rows = Json::array();
  QString _trade_history_last_error;
  std::int64_t _trade_history_last_update_ms = 0;
  QString _trade_history_last_range_text;
  bool _trade_history_window_refresh_pending = false;
  QTimer* _trade_history_window_refresh_timer = nullptr;
  int _trade_history_rr_candles = 3;
  QTimer* _trade_history_rr_candles_apply_timer = nullptr;
  bool _trade_history_show_on_chart_enabled = false;
  TradeHistoryFetchGate _gate;

  QPointer<QDockWidget> _trade_history_window;
  bool _trade_history_window_opened = false;
  Json _trade_history_sort_specs = Json::array();
  QSet<QString> _trade_history_expanded_ids;
  std::int64_t _trade_history_selected_trade_id = 0;
  QPointer<TradeHistoryPanel> _trade_history_panel;

  bool _trade_history_inflight() const { return _gate.inflight(); }
  std::int64_t _trade_history_request_token() const { return _gate.token(); }

  // Seams for tests: wall-clock ms, the local zone, the mouse buttons and
  // keyboard modifiers the application reports, the remote deals call, and
  // the single-shot timer.
  std::function<std::int64_t()> _now_ms;
  QTimeZone _zone = QTimeZone::systemTimeZone();
  std::function<Qt::MouseButtons()> _mouse_buttons;
  std::function<Qt::KeyboardModifiers()> _keyboard_modifiers;
  TradeHistoryDealsCall _deals_call;

  // Constructor step 3: the two single-shot timers (none started).
  void init_state_and_timers();
  TradeLevelTraceRecorder& recorder();

  // ---- Fetch -----------------------------------------------------------------
  void _trade_history_refresh(bool force = true);
  void _queue_trade_history_refresh(bool force);
  void _drain_trade_history_refresh_queue();
  // A fetch when the window exists; false when none was asked for.
  bool _request_trade_history_refresh(bool force = true);
  void _apply_trade_history_result(qint64 token, bool ok, const Json& rows, const QString& error, bool demo);
  // The account changed or its runtime was cleared: results in flight are
  // stale and the rows, expanded set, error and update time go.
  void _reset_trade_history_for_account_change();
  bool _trade_history_bootstrap_needed(const QString& account_key, const QString& previous_account_key,
                                       const Json& previous_tickets, const Json& new_tickets, bool is_demo_monitor);

  // ---- Ranges and preferences ----------------------------------------------------
  QDate _today() const;
  QString _trade_history_scope_key();
  std::pair<QDateTime, QDateTime> _trade_history_current_range();
  TradeHistoryRanges::DateRange _trade_history_saved_range_dates();
  QString _trade_history_selected_preset() const;
  void _trade_history_sync_dynamic_range();
  void _trade_history_set_preset(const QString& preset, bool refresh = false, bool persist = true);
  QString _trade_history_pref_prefix();
  TradeHistoryRanges::Pref _trade_history_load_pref();
  void _trade_history_save_pref();
  void _trade_history_apply_saved_pref(bool refresh = false);
  void _apply_trade_history_startup_pref();

  // ---- Controls ------------------------------------------------------------------
  void _on_trade_history_range_changed();
  void _on_trade_history_datetime_edited();
  void _on_trade_history_refresh_clicked();
  void _on_trade_history_rr_candles_input_changed();
  void _apply_trade_history_rr_candles_from_ui();
  bool _trade_history_commit_pending_input_edits();
  void _trade_history_prepare_refresh_from_visible_range();

  // ---- Window redraw scheduling ------------------------------------------------
  void _schedule_trade_history_window_refresh(int delay_ms = 30);
  void _drain_trade_history_window_refresh_queue();
  bool _trade_history_chart_interaction_active();

  // ---- The dock (window_trade_history_dock.cpp) ------------------------------------
  void _open_trade_history_window();
  QDockWidget* _build_trade_history_dock();
  void _on_trade_history_dock_visibility_changed(bool visible);
  void _refresh_trade_history_window(bool allow_defer = true);
  void _apply_trade_history_theme();
  void _on_trade_history_header_clicked(int section);
  void _on_trade_history_table_cell_clicked(int row, int column);
  void _on_trade_history_show_on_chart_toggled(bool checked);

  // ---- Chart overlays (window_trade_history_overlays.cpp) ----------------------------
  // Every panel's history records rebuilt, or cleared while the box is off;
  // held back (a window redraw scheduled) while a chart interaction runs.
  void _refresh_trade_history_chart_overlays();
  void _clear_trade_history_chart_overlays();
  // `_trade_history_rr_candles`, at least 1; 3 when unset.
  int _trade_history_rr_candle_count() const;

  void register_operations(SafeDispatch& dispatch) override;

 private:
  std::int64_t _clock_ms() const;
  void _run_trade_history_fetch_now(const TradeHistoryRequest& request, bool demo);

  std::unique_ptr<TradeLevelTraceRecorder> _recorder;
};

}  // namespace orvanta
