#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <QString>

#include "core/json_text.h"
#include "ui/window/drawings_write_queue.h"
#include "ui/window/window_feature.h"

class QTimer;

namespace orvanta {

inline constexpr char DRAWINGS_WRITER_THREAD_NAME[] = "orvanta_drawings_shadow";

struct DrawingsWriterSlot;

// Drawings persistence and synchronisation across panels: the drawing maps,
// undo and redo, the drawings engine flags and the writer thread with its
// queue. The chart-side operations (export, restore, sync) are not built
// yet; what the constructor and the shutdown need is.
class WindowDrawings : public WindowFeature {
 public:
  using PanelSymbolKey = std::pair<int, QString>;
  // Writes one snapshot; runs on the writer thread, must not touch the window.
  using DrawingsWriter = std::function<void(const DrawingsWriteItem& item)>;

  explicit WindowDrawings(MainWindow& window);
  ~WindowDrawings() override;

  // State of the field table.
  std::map<QString, Json> _drawings_by_symbol;
  std::map<QString, double> _drawings_ts_by_symbol;
  std::map<PanelSymbolKey, Json> _local_drawings_by_panel_symbol;
  std::map<PanelSymbolKey, Json> _owned_drawings_by_panel_symbol;
  std::map<QString, Json> _undo_deleted_by_symbol;
  std::map<QString, Json> _redo_deleted_by_symbol;
  std::map<PanelSymbolKey, Json> _shadow_drawings_pending;
  std::map<PanelSymbolKey, Json> _shadow_drawings_last_ids;
  std::map<QString, Json> _view_state_by_symbol_tf;
  int _drawings_trash_limit = 100;
  int _last_interacted_panel_idx = 0;
  bool _suppress_undo_recording = false;

  bool _shadow_drawings_enabled = false;
  bool _shadow_drawings_restore_enabled = false;
  bool _drawings_db_primary = false;
  std::shared_ptr<DrawingsWriteQueue> _shadow_drawings_queue;
  std::set<PanelSymbolKey> _shadow_drawings_restore_attempted;
  QTimer* _shadow_drawings_flush_timer = nullptr;

  // Constructor step 12: the maps, limits and undo state.
  void init_state();
  // Constructor step 13: engine flags, queue, flush timer, writer thread.
  void init_engine(const QString& engine_mode);

  // Persists the drawings and view states of every open panel (nothing
  // without panels).
  void _flush_open_chart_states_best_effort();
  // Moves every pending snapshot into the writer queue.
  void _shadow_flush_drawings_pending();
  // The writer thread's body: take, write, mark done, until the queue closes.
  static void _shadow_drawings_worker_loop(std::shared_ptr<DrawingsWriteQueue> queue,
                                           std::shared_ptr<DrawingsWriterSlot> writer);

  // Replaces what the writer thread does with each snapshot.
  void set_drawings_writer(DrawingsWriter writer);
  bool writer_thread_started() const { return _writer_started; }

  void register_operations(SafeDispatch& dispatch) override;

  // Engine flags for a mode text: writer, restore, database primary.
  struct EngineFlags {
    bool writer = false;
    bool restore = false;
    bool db_primary = false;
  };
  static EngineFlags engine_flags_for(const QString& engine_mode);

 private:
  std::shared_ptr<DrawingsWriterSlot> _writer;
  bool _writer_started = false;
};

// The writer the drawings thread calls, replaceable while it runs.
struct DrawingsWriterSlot {
  std::mutex mutex;
  WindowDrawings::DrawingsWriter writer;
};

}  // namespace orvanta
