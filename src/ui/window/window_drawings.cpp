#include "ui/window/window_drawings.h"

#include <pthread.h>

#include <thread>

#include <QTimer>

#include "core/app_config.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowDrawings::WindowDrawings(MainWindow& window)
    : WindowFeature(window), _writer(std::make_shared<DrawingsWriterSlot>()) {}

WindowDrawings::~WindowDrawings() {
  // The writer thread is never joined; closing its queue lets it end.
  if (_shadow_drawings_queue) _shadow_drawings_queue->close();
}

void WindowDrawings::init_state() {
  _drawings_by_symbol.clear();
  _drawings_ts_by_symbol.clear();
  _local_drawings_by_panel_symbol.clear();
  _owned_drawings_by_panel_symbol.clear();
  _undo_deleted_by_symbol.clear();
  _redo_deleted_by_symbol.clear();
  const int limit = config::DRAWINGS_TRASH_LIMIT;
  _drawings_trash_limit = limit > 0 ? limit : 100;
  _last_interacted_panel_idx = 0;
  _suppress_undo_recording = false;
}

WindowDrawings::EngineFlags WindowDrawings::engine_flags_for(const QString& engine_mode) {
  QString mode = engine_mode.trimmed().toLower();
  if (mode.isEmpty()) mode = QStringLiteral("legacy");
  EngineFlags flags;
  flags.writer = mode == QLatin1String("shadow") || mode == QLatin1String("shadow_read") || mode == QLatin1String("db");
  flags.restore = mode == QLatin1String("shadow_read") || mode == QLatin1String("db");
  flags.db_primary = mode == QLatin1String("db");
  return flags;
}

void WindowDrawings::init_engine(const QString& engine_mode) {
  const EngineFlags flags = engine_flags_for(engine_mode);
  _shadow_drawings_enabled = flags.writer;
  _shadow_drawings_restore_enabled = flags.restore;
  _drawings_db_primary = flags.db_primary;

  _shadow_drawings_pending.clear();
  _shadow_drawings_queue = std::make_shared<DrawingsWriteQueue>();
  _shadow_drawings_last_ids.clear();
  _shadow_drawings_restore_attempted.clear();
  _shadow_drawings_flush_timer = new QTimer(&w);
  _shadow_drawings_flush_timer->setSingleShot(true);
  QObject::connect(_shadow_drawings_flush_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_shadow_flush_drawings_pending")); });

  if (_shadow_drawings_enabled) {
    try {
      std::thread thread(&WindowDrawings::_shadow_drawings_worker_loop, _shadow_drawings_queue, _writer);
      thread.detach();
      _writer_started = true;
    } catch (...) {
      _writer_started = false;
      _shadow_drawings_enabled = false;
      _drawings_db_primary = false;
    }
  }
  _view_state_by_symbol_tf.clear();
}

void WindowDrawings::_flush_open_chart_states_best_effort() {
  // Nothing to export until chart panels exist.
  if (w.workspace()._panels.isEmpty()) return;
}

void WindowDrawings::_shadow_flush_drawings_pending() {
  if (!_shadow_drawings_enabled || !_shadow_drawings_queue || _shadow_drawings_pending.empty()) return;
  auto pending = std::move(_shadow_drawings_pending);
  _shadow_drawings_pending.clear();
  for (auto& [key, snapshot] : pending) {
    DrawingsWriteItem item;
    item.panel_idx = key.first;
    item.symbol = key.second;
    const auto context = w.chart_loading().panel_write_context(key.first);
    item.timeframe = context.timeframe.isEmpty() ? QStringLiteral("M1") : context.timeframe;
    item.tools_sync = context.tools_sync ? 1 : 0;
    item.snapshot = std::move(snapshot);
    _shadow_drawings_queue->put(std::move(item));
  }
}

void WindowDrawings::_shadow_drawings_worker_loop(std::shared_ptr<DrawingsWriteQueue> queue,
                                                  std::shared_ptr<DrawingsWriterSlot> writer) {
  // The OS keeps at most 15 characters of a thread name.
  const QByteArray name = QByteArray(DRAWINGS_WRITER_THREAD_NAME).left(15);
  pthread_setname_np(pthread_self(), name.constData());
  while (true) {
    std::optional<DrawingsWriteItem> item;
    try {
      item = queue->get();
    } catch (...) {
      continue;
    }
    if (!item) return;
    try {
      DrawingsWriter write;
      {
        std::lock_guard<std::mutex> lock(writer->mutex);
        write = writer->writer;
      }
      if (write) write(*item);
    } catch (...) {
    }
    queue->task_done();
  }
}

void WindowDrawings::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_shadow_flush_drawings_pending"), [this] { _shadow_flush_drawings_pending(); });
}

void WindowDrawings::set_drawings_writer(DrawingsWriter writer) {
  std::lock_guard<std::mutex> lock(_writer->mutex);
  _writer->writer = std::move(writer);
}

}  // namespace orvanta
