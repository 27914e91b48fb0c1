#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "storage/candle_store_records.h"
#include "ui/window/drawings_panel_access.h"
#include "ui/window/drawings_write_queue.h"
#include "ui/window/window_feature.h"

class QTimer;

namespace orvanta {

inline constexpr char DRAWINGS_WRITER_THREAD_NAME[] = "orvanta_drawings_shadow";
// How long the writer's coalescing holds a snapshot.
inline constexpr int DRAWINGS_COALESCE_MS = 180;
// How long the close waits for the writer to take its stop sentinel.
inline constexpr int DRAWINGS_WRITER_JOIN_MS = 500;
// Captured view states longer than this are dropped.
inline constexpr int VIEW_STATE_CAPTURE_LIMIT = 200000;

struct DrawingsWriterSlot;

// Drawings persistence and synchronisation across panels: the owned lists per
// panel slot and symbol, loading them back (with adoption and the one-time
// migration), the table writer thread with its coalescing and queue, the
// synced unions of panels with Sync Tools on, and the saved view states.
// Sources: window_drawings.cpp (state, payloads, the change handler),
// window_drawings_lists.cpp (loads and persists), window_drawings_sync.cpp,
// window_drawings_writer.cpp, window_drawings_view_state.cpp.
class WindowDrawings : public WindowFeature {
 public:
  using PanelSymbolKey = std::pair<int, QString>;
  using ChartSymbolKey = std::pair<std::int64_t, QString>;
  // Writes one snapshot; runs on the writer thread, must not touch the window.
  using DrawingsWriter = std::function<void(const DrawingsWriteItem& item)>;

  explicit WindowDrawings(MainWindow& window);
  ~WindowDrawings() override;

  // ---- caches (GUI thread), kept for the whole run ----
  std::map<QString, QString> _drawings_by_symbol;  // last synced union text
  std::map<QString, double> _drawings_ts_by_symbol;
  std::map<PanelSymbolKey, QString> _local_drawings_by_panel_symbol;
  std::map<PanelSymbolKey, QString> _owned_drawings_by_panel_symbol;
  // Inert undo memory of deleted drawings.
  std::map<QString, Json> _undo_deleted_by_symbol;
  std::map<QString, Json> _redo_deleted_by_symbol;
  // Coalesced snapshots; the order list keeps first-added order.
  std::map<PanelSymbolKey, QString> _shadow_drawings_pending;
  std::vector<PanelSymbolKey> _shadow_drawings_pending_order;
  // Writer thread only.
  std::map<ChartSymbolKey, std::set<QString>> _shadow_drawings_last_ids;
  // "SYM|TF" to the saved view state text.
  std::map<QString, Json> _view_state_by_symbol_tf;
  int _drawings_trash_limit = 100;
  bool _suppress_undo_recording = false;

  bool _shadow_drawings_enabled = false;
  bool _shadow_drawings_restore_enabled = false;
  bool _drawings_db_primary = false;
  std::shared_ptr<DrawingsWriteQueue> _shadow_drawings_queue;
  std::set<PanelSymbolKey> _shadow_drawings_restore_attempted;
  QTimer* _shadow_drawings_flush_timer = nullptr;

  // The selected trade account's key; no value until the trade monitor
  // offers one.
  std::function<std::optional<QString>()> _get_trade_monitor_account_key;

  // Constructor step 12: the maps, limits and undo state.
  void init_state();
  // Constructor step 13: engine flags, queue, flush timer, writer thread.
  void init_engine(const QString& engine_mode);

  // ---- payloads ----
  static Json _parse_drawings_payload(const QString& text);
  static Json _normalize_drawings_payload(const QString& text, int default_src);
  static void _ensure_shape_meta(Json& shape, int default_src);
  static bool _is_managed_trade_overlay_shape(const Json& shape);
  static QString _strip_managed_trade_overlays_from_payload(const QString& text);
  // The trimmed id text of a shape; empty when blank or absent.
  static QString _shape_id(const Json& shape);

  // ---- the change handlers ----
  void _on_panel_drawings(int src_idx, const QString& symbol, const QString& tf, const QString& state_json);
  void _on_panel_trade_positions(int src_idx, const QString& symbol, const QString& state_json);

  // ---- owned and panel-local lists ----
  QString _load_owned_drawings(int idx, const QString& sym);
  // False when the list could not be written (nothing changed then).
  bool _persist_owned_drawings(int idx, const QString& sym, const Json& shapes,
                               std::optional<std::int64_t> ts = std::nullopt);
  QString _load_local_drawings(int idx, const QString& sym);
  void _persist_local_drawings(int idx, const QString& sym, const QString& text);
  bool _has_cached_owned_drawings_for_symbol(const QString& sym) const;
  QString _shadow_restore_owned_drawings_from_db(int idx, const QString& sym);
  QString _shadow_restore_symbol_drawings_from_db(int idx, const QString& sym);
  static QString _owned_drawings_key(int idx, const QString& sym);
  static QString _local_drawings_key(int idx, const QString& sym);
  void _persist_drawings_export(const QString& sym, const QString& text);
  // Persists the drawings and view states of every open panel (nothing
  // without panels).
  void _flush_open_chart_states_best_effort();

  // ---- sync ----
  bool _load_sync_tools_enabled(int idx);
  void _on_sync_tools_toggled(int idx, bool enabled);
  QString _compute_synced_drawings_js(const QString& sym);
  // False when the union could not be made (nothing was given then).
  bool _broadcast_synced_drawings(const QString& sym);
  void _apply_drawings_to_panel(int idx);
  QString _filter_runtime_drawings_payload_for_active_account(const QString& text);
  QString _export_panel_drawings_sync(int idx);

  // ---- table writer ----
  void _shadow_queue_owned_drawings(int idx, const QString& sym, const QString& text);
  // Moves every pending snapshot into the writer queue.
  void _shadow_flush_drawings_pending();
  // The writer thread's body: take, write, mark done, until the stop
  // sentinel or the queue's close.
  static void _shadow_drawings_worker_loop(std::shared_ptr<DrawingsWriteQueue> queue,
                                           std::shared_ptr<DrawingsWriterSlot> writer);
  // Writer thread; applies one snapshot to the store.
  void _shadow_apply_owned_snapshot_to_db(int idx, const QString& sym, const QString& tf, int sync_enabled,
                                          const QString& text);
  static std::pair<Json, Json> _shadow_split_shape_for_db(const Json& shape);
  // After the close's wait: the stop sentinel, then at most the join bound
  // for the writer to end. True when it ended.
  bool stop_writer(int join_ms = DRAWINGS_WRITER_JOIN_MS);
  // Replaces what the writer thread does with each snapshot.
  void set_drawings_writer(DrawingsWriter writer);
  bool writer_thread_started() const { return _writer_started; }

  // ---- view states ----
  void _on_panel_view_state(int src_idx, const QString& symbol, const QString& tf, const QString& state_json);
  static QString _view_state_db_key(const QString& sym, const QString& tf);
  // A captured state: a text or any JSON value.
  void _persist_view_export(const QString& sym, const QString& tf, const Json& exported);

  // The open panels; the workspace's unless replaced (tests).
  DrawingsPanelAccess& panels() const { return *_panels; }
  void set_panel_access(std::unique_ptr<DrawingsPanelAccess> access);

  void register_operations(SafeDispatch& dispatch) override;

  // Engine flags for a mode text: writer, restore, database primary.
  struct EngineFlags {
    bool writer = false;
    bool restore = false;
    bool db_primary = false;
  };
  static EngineFlags engine_flags_for(const QString& engine_mode);

 private:
  // "SYM" from " sym "; empty stays empty.
  static QString _sym(const QString& symbol);
  // "TF" from " tf ", "M1" when empty.
  static QString _tf(const QString& timeframe);
  static std::int64_t _now_ms();
  // An integer from an integer, a whole real or a numeric text.
  static std::optional<std::int64_t> _integer_of(const Json& value);
  // A payload's `ts` as an integer; 0 when absent or no number.
  static std::int64_t _ts_of(const Json& payload);
  static bool _is_auto_rr(const Json& shape);
  // A JSON object with a `shapes` list.
  static bool _payload_readable(const QString& text);
  static QString _account_key_of(const Json& shape);
  bool _is_open_panel(int idx) const;
  bool _panel_shows(int idx, const QString& sym) const;
  // The owned list text of shapes, or nothing when it cannot be written.
  static std::optional<QString> _owned_list_text(const Json& shapes, std::int64_t ts);
  void _store_owned_list_text(int idx, const QString& sym, const QString& text);
  // An owned list text as its shapes; empty for an unreadable text.
  static Json _shapes_of(const QString& list_text);
  static Json _shape_from_row(const DrawingRow& row, int src);
  // The selected trade account's key, trimmed; empty when it cannot trade.
  QString _active_account_key() const;
  // Auto-RR shapes of a list that views are not shown under the active key.
  Json _hidden_auto_rr_shapes(const Json& shapes);
  std::optional<QString> _synced_union_text(const QString& sym);
  void _start_writer_thread();

  std::unique_ptr<DrawingsPanelAccess> _panels;
  std::shared_ptr<DrawingsWriterSlot> _writer;
  std::unique_ptr<std::thread> _writer_thread;
  std::shared_future<void> _writer_finished;
  bool _writer_started = false;
};

// The writer the drawings thread calls, replaceable while it runs.
struct DrawingsWriterSlot {
  std::mutex mutex;
  WindowDrawings::DrawingsWriter writer;
};

}  // namespace orvanta
