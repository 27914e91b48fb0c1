// The drawings table writer: 180 ms coalescing on the GUI thread, an
// unbounded queue, and one writer thread that applies snapshots to the
// `charts` and `drawings` tables.

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include <QTimer>

#include "charting/drawings/drawing_shapes.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/window_drawings.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Members of a shape that are its geometry, stored apart from the rest.
bool is_geometry_key(const std::string& key) {
  // Names are matched whole and by case. A geometry member missing from this list would be stored
  // with the other properties instead of the points.
  static const char* const keys[] = {"l", "p", "t", "l1", "l2", "p1", "p2", "t1", "t2", "pts", "points"};
  return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

// A value that can't be written becomes an empty object, so the drawing still gets its row.
QString compact_or_empty_object(const Json& value) {
  try {
    return QString::fromStdString(json_compact(value));
  } catch (...) {
    return QStringLiteral("{}");
  }
}

}  // namespace

// The thread shares the queue, the writer slot and the promise, and holds no pointer to the
// window.
void WindowDrawings::_start_writer_thread() {
  if (_writer_thread) return;  // one writer per window
  try {
    auto finished = std::make_shared<std::promise<void>>();
    _writer_finished = finished->get_future().share();
    _writer_thread = std::make_unique<std::thread>(
        [queue = _shadow_drawings_queue, writer = _writer, finished] {
          _shadow_drawings_worker_loop(queue, writer);
          // Lets `stop_writer` wait with a time limit, which a plain join does not offer.
          finished->set_value();
        });
    _writer_started = true;
  } catch (...) {
    // Without a thread nothing would empty the queue. Clearing both flags makes later queueing
    // return at once and sends broadcasts back to the key-value store.
    _writer_thread.reset();
    _writer_started = false;
    _shadow_drawings_enabled = false;
    _drawings_db_primary = false;
  }
}

// Returns false when the thread is still busy after the wait; it is then not joined and the call
// can be repeated. A negative time counts as 0 and only checks. Changes still in the pending map
// are not queued here, so a caller that wants them written flushes first.
bool WindowDrawings::stop_writer(int join_ms) {
  if (!_writer_thread) return true;
  if (_shadow_drawings_queue) _shadow_drawings_queue->put_stop();
  if (_writer_finished.valid() &&
      _writer_finished.wait_for(std::chrono::milliseconds(std::max(0, join_ms))) == std::future_status::ready) {
    if (_writer_thread->joinable()) _writer_thread->join();
    return true;
  }
  return false;
}

void WindowDrawings::set_drawings_writer(DrawingsWriter writer) {
  // The worker copies the function under this same mutex, so a replacement takes effect from the
  // next item it picks up.
  std::lock_guard<std::mutex> lock(_writer->mutex);
  _writer->writer = std::move(writer);
}

// Keeps one pending text per panel and symbol. Two changes to the same list at 0 and 100 ms leave
// as one item with the second text, in the place of the first.
void WindowDrawings::_shadow_queue_owned_drawings(int idx, const QString& symbol, const QString& text) {
  if (!_shadow_drawings_enabled) return;
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return;
  const PanelSymbolKey key{idx, sym};
  if (_shadow_drawings_pending.find(key) == _shadow_drawings_pending.end()) {
    _shadow_drawings_pending_order.push_back(key);
  }
  // An empty text is queued as an empty list, so that clearing a chart also removes its rows.
  _shadow_drawings_pending[key] = text.isEmpty() ? QStringLiteral("{\"v\":2,\"shapes\":[]}") : text;
  // Never restarted: a change waits at most one period however fast others follow.
  if (_shadow_drawings_flush_timer != nullptr && !_shadow_drawings_flush_timer->isActive()) {
    _shadow_drawings_flush_timer->start(DRAWINGS_COALESCE_MS);
  }
}

void WindowDrawings::_shadow_flush_drawings_pending() {
  if (!_shadow_drawings_enabled || !_shadow_drawings_queue || _shadow_drawings_pending.empty()) return;
  // Both containers are taken out before the loop, so anything queued from now on belongs to the
  // next flush. The clears are needed because a moved-from container has no guaranteed content.
  auto pending = std::move(_shadow_drawings_pending);
  auto order = std::move(_shadow_drawings_pending_order);
  _shadow_drawings_pending.clear();
  _shadow_drawings_pending_order.clear();
  for (const PanelSymbolKey& key : order) {
    guarded([&] {
      const auto it = pending.find(key);
      if (it == pending.end()) return;
      DrawingsWriteItem item;
      item.panel_idx = key.first;
      item.symbol = key.second;
      // These values stand for a panel that has closed since the change was queued; its drawings
      // are still written. For an open panel the timeframe and switch are read now, not at the
      // time of the change.
      item.timeframe = QStringLiteral("M1");
      item.tools_sync = 1;
      if (_is_open_panel(key.first)) {
        item.timeframe = _tf(panels().timeframe(key.first));
        item.tools_sync = panels().sync_tools_enabled(key.first) ? 1 : 0;
      }
      item.snapshot = it->second;
      _shadow_drawings_queue->put(std::move(item));
    });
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
      return;
    }
    if (!item || item->stop) return;
    try {
      // The function is copied under the lock and called outside it, so `set_drawings_writer`
      // never waits for a database write.
      DrawingsWriter write;
      {
        std::lock_guard<std::mutex> lock(writer->mutex);
        write = writer->writer;
      }
      if (write) write(*item);
    } catch (...) {
    }
    // Reached after a failed write and with no writer set as well, so such an item counts as done
    // and is not tried again.
    queue->task_done();
  }
}

// Splits {"id": "a", "type": "line", "p1": 5, "color": "red"} into points {"p1": 5} and props
// {"color": "red"}. A value that is not an object gives two empty objects.
std::pair<Json, Json> WindowDrawings::_shadow_split_shape_for_db(const Json& shape) {
  Json points = Json::object();
  Json props = Json::object();
  if (!shape.is_object()) return {points, props};
  for (auto it = shape.begin(); it != shape.end(); ++it) {
    const std::string& key = it.key();
    // The id and type have columns of their own in the row, and `src` goes into neither part.
    if (key == "id" || key == "src" || key == "type") continue;
    if (is_geometry_key(key)) points[key] = it.value();
    else props[key] = it.value();
  }
  return {points, props};
}

// Makes the table match one snapshot: shapes in it are written, and ids known from before but
// absent now are soft-deleted. The text must therefore be the owner's whole list, never a part of
// it.
void WindowDrawings::_shadow_apply_owned_snapshot_to_db(int idx, const QString& symbol, const QString& tf,
                                                         int sync_enabled, const QString& text) {
  if (idx < 0) idx = 0;
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return;
  // An unreadable snapshot is no reason to delete the owner's rows.
  if (!_payload_readable(text)) return;
  const std::int64_t chart_id = static_cast<std::int64_t>(idx) + 1;
  CandleStore& store = w._store;
  guarded([&] { store.upsert_chart(chart_id, sym, _tf(tf), sync_enabled != 0); });

  const Json payload = _parse_drawings_payload(text);
  std::vector<DrawingRow> rows;
  std::set<QString> current;
  for (const Json& shape : payload["shapes"]) {
    const QString id = _shape_id(shape);
    if (id.isEmpty()) continue;
    // Noted before the row is built, so a shape whose row fails is not mistaken for a removed one.
    current.insert(id);
    guarded([&] {
      DrawingRow row;
      row.drawing_id = id;
      row.symbol = sym;
      QString type;
      if (const auto it = shape.find("type"); it != shape.end()) type = json_value_text(&*it).trimmed().toLower();
      // " Line " is stored as "line", and a missing or blank type as "shape".
      row.type = type.isEmpty() ? QStringLiteral("shape") : type;
      row.owner_chart_id = chart_id;
      const auto [points, props] = _shadow_split_shape_for_db(shape);
      row.points_json = compact_or_empty_object(points);
      row.props_json = compact_or_empty_object(props);
      rows.push_back(std::move(row));
    });
  }

  const ChartSymbolKey key{chart_id, sym};
  std::set<QString> previous;
  guarded([&] {
    // The ids of the last snapshot spare a table read, but only while the table is not the primary
    // store. In primary mode, and the first time for a chart and symbol, the active ids come from
    // the table.
    const auto remembered = _shadow_drawings_last_ids.find(key);
    if (!_drawings_db_primary && remembered != _shadow_drawings_last_ids.end()) {
      previous = remembered->second;
      return;
    }
    for (const QString& id : store.get_active_drawing_ids(sym, chart_id)) previous.insert(id.trimmed());
  });

  guarded([&] {
    if (!rows.empty()) store.upsert_drawings_batch(rows);
  });

  QStringList removed;
  for (const QString& id : previous)
    if (!id.isEmpty() && current.count(id) == 0) removed.append(id);  // a std::set is sorted
  if (!removed.isEmpty()) {
    guarded([&] { store.soft_delete_drawing_ids(removed); });
    // Soft-deleted rows stay as trash up to the limit, so the purge is needed only after a
    // removal.
    guarded([&] { store.purge_deleted_drawings(sym, _drawings_trash_limit); });
  }
  // Set after the comparison; set earlier, the snapshot would be compared with itself and no
  // removal would be found.
  _shadow_drawings_last_ids[key] = std::move(current);
}

}  // namespace orvanta
