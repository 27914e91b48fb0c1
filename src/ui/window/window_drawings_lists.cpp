// Owned and panel-local lists: loads (cache, key/value entries, rows,
// adoption, the one-time migration), persists, and the flush of open charts.

#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/window_drawings.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Looks at the first character only, so "{broken" passes; it keeps out empty and plain texts, not
// damaged JSON.
bool starts_like_json(const QString& text) {
  const QString t = text.trimmed();
  return t.startsWith(QLatin1Char('{')) || t.startsWith(QLatin1Char('['));
}

// The flag is kept per symbol, not per panel, so one panel's migration settles it for the others.
QString migrated_key(const QString& sym) { return QStringLiteral("drawings_migrated:") + sym; }
QString union_key(const QString& sym) { return QStringLiteral("drawings:") + sym; }

}  // namespace

// Slot 2 with " eurusd " gives "drawings_owned:2:EURUSD". The key has to stay stable, as lists
// saved earlier are found by it.
QString WindowDrawings::_owned_drawings_key(int idx, const QString& sym) {
  return QStringLiteral("drawings_owned:%1:%2").arg(idx).arg(_sym(sym));
}

QString WindowDrawings::_local_drawings_key(int idx, const QString& sym) {
  return QStringLiteral("drawings_local:%1:%2").arg(idx).arg(_sym(sym));
}

// An empty result and no result differ: shapes that are not a list give a valid empty list, while
// no value means the text could not be made and the caller must keep the old one.
std::optional<QString> WindowDrawings::_owned_list_text(const Json& shapes, std::int64_t ts) {
  Json kept = Json::array();
  if (shapes.is_array()) {
    for (const Json& shape : shapes) {
      // Managed trade shapes are filtered here, so they do not enter an owned list by way of a
      // persist or a restore.
      if (!shape.is_object() || _is_managed_trade_overlay_shape(shape)) continue;
      kept.push_back(shape);
    }
  }
  try {
    return QString::fromStdString(json_ordinary(Json{{"v", 2}, {"shapes", std::move(kept)}, {"ts", ts}}));
  } catch (...) {
    return std::nullopt;
  }
}

// Expects a normalised symbol, since it goes into the cache key as it is. The cache is set first,
// then the key/value entry, then the snapshot is passed to the writer. With the database as
// primary the entry is skipped and the table rows are the lasting copy.
void WindowDrawings::_store_owned_list_text(int idx, const QString& sym, const QString& text) {
  _owned_drawings_by_panel_symbol[{idx, sym}] = text;
  if (!_drawings_db_primary) guarded([&] { w._store.set_kv(_owned_drawings_key(idx, sym), text); });
  guarded([&] { _shadow_queue_owned_drawings(idx, sym, text); });
}

bool WindowDrawings::_persist_owned_drawings(int idx, const QString& symbol, const Json& shapes,
                                             std::optional<std::int64_t> ts) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return false;
  // An unwritable list keeps the cached one: writing an empty list instead
  // would delete the owner's drawings.
  const std::optional<QString> text = _owned_list_text(shapes, ts.value_or(_now_ms()));
  if (!text) return false;
  _store_owned_list_text(idx, sym, *text);
  return true;
}

// The stored points and properties are merged into one flat shape. On equal keys props_json wins
// over points_json, and both win over the id, type and src set first.
Json WindowDrawings::_shape_from_row(const DrawingRow& row, int src) {
  QString type = row.type.trimmed().toLower();
  if (type.isEmpty()) type = QStringLiteral("shape");
  Json shape{{"id", row.drawing_id.toStdString()}, {"type", type.toStdString()}, {"src", src}};
  for (const QString* text : {&row.points_json, &row.props_json}) {
    const std::optional<Json> parsed = json_parse(*text);
    if (!parsed || !parsed->is_object()) continue;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) shape[it.key()] = it.value();
  }
  return shape;
}

// Looks through the lists of all slots for this symbol; a cached list without shapes does not
// count.
bool WindowDrawings::_has_cached_owned_drawings_for_symbol(const QString& symbol) const {
  const QString sym = _sym(symbol);
  for (const auto& [key, text] : _owned_drawings_by_panel_symbol) {
    if (key.second == sym && !_shapes_of(text).empty()) return true;
  }
  return false;
}

// Rebuilds one slot's list from its own table rows and caches it. While the database is not
// primary this is tried once per slot and symbol, and the attempt is noted before the read, so an
// empty answer is not asked for again.
QString WindowDrawings::_shadow_restore_owned_drawings_from_db(int idx, const QString& symbol) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty() || !_shadow_drawings_restore_enabled) return {};
  const PanelSymbolKey key{idx, sym};
  if (!_drawings_db_primary) {
    if (_shadow_drawings_restore_attempted.count(key) != 0) return {};
    _shadow_drawings_restore_attempted.insert(key);
  }
  std::vector<DrawingRow> rows;
  // Table rows use chart numbers starting at 1, so slot 0 reads the rows of chart 1.
  guarded([&] { rows = w._store.get_active_drawings(sym, idx + 1); });
  if (rows.empty()) return {};
  Json shapes = Json::array();
  for (const DrawingRow& row : rows) {
    if (row.drawing_id.trimmed().isEmpty()) continue;
    shapes.push_back(_shape_from_row(row, idx));
  }
  const std::optional<QString> text = _owned_list_text(shapes, _now_ms());
  if (!text) return {};
  _owned_drawings_by_panel_symbol[key] = *text;
  // Saved as a key/value entry as well, so that the next run finds the list there without reading
  // the rows.
  if (!_drawings_db_primary) guarded([&] { w._store.set_kv(_owned_drawings_key(idx, sym), *text); });
  return *text;
}

// Adoption: lets a slot take over rows whose panel no longer shows the symbol. If slot 0 opens
// EURUSD and rows belong to chart 3, they become slot 0's unless slot 2 shows EURUSD now. It stops
// when some slot already has cached shapes for the symbol, so the same drawings are not taken
// twice.
QString WindowDrawings::_shadow_restore_symbol_drawings_from_db(int idx, const QString& symbol) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty() || !_drawings_db_primary || !_shadow_drawings_restore_enabled) return {};
  if (_has_cached_owned_drawings_for_symbol(sym)) return {};
  std::vector<DrawingRow> rows;
  guarded([&] { rows = w._store.get_active_drawings_for_symbol(sym); });
  Json shapes = Json::array();
  std::set<QString> seen;
  for (const DrawingRow& row : rows) {
    const int owner = static_cast<int>(row.owner_chart_id - 1);
    // Rows of a panel that shows the symbol now are that panel's own.
    if (owner != idx && _panel_shows(owner, sym)) continue;
    const QString id = row.drawing_id.trimmed();
    // Rows without an id and repeated ids are skipped; the first row of an id is the one kept.
    if (id.isEmpty() || !seen.insert(id).second) continue;
    shapes.push_back(_shape_from_row(row, idx));
  }
  if (shapes.empty()) return {};
  const std::optional<QString> text = _owned_list_text(shapes, _now_ms());
  if (!text) return {};
  _owned_drawings_by_panel_symbol[{idx, sym}] = *text;
  // The writer's upsert moves the rows to the adopting owner.
  guarded([&] { _shadow_queue_owned_drawings(idx, sym, *text); });
  return *text;
}

// Without the database as primary the order is cache, key/value entry, then one try at the rows.
// With it the order is cache, the slot's own rows, adoption, and last the one-time split of the
// older union. The first source that yields a text ends the search.
QString WindowDrawings::_load_owned_drawings(int idx, const QString& symbol) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return {};
  const PanelSymbolKey key{idx, sym};
  CandleStore& store = w._store;

  if (!_drawings_db_primary) {
    if (const auto it = _owned_drawings_by_panel_symbol.find(key); it != _owned_drawings_by_panel_symbol.end()) {
      return it->second;
    }
    QString stored;
    guarded([&] { stored = store.get_kv(_owned_drawings_key(idx, sym)).value_or(QString()); });
    if (!stored.isEmpty()) {
      _owned_drawings_by_panel_symbol[key] = stored;
      return stored;
    }
    return _shadow_restore_owned_drawings_from_db(idx, sym);
  }

  if (const auto it = _owned_drawings_by_panel_symbol.find(key); it != _owned_drawings_by_panel_symbol.end()) {
    const QString cached = it->second;
    // An empty cached list is checked against the table, because rows may have become active since
    // it was cached. The query for ids comes first, so the full rows are read only when there is
    // something to restore.
    if (_shapes_of(cached).empty()) {
      QStringList active;
      guarded([&] { active = store.get_active_drawing_ids(sym, idx + 1); });
      if (!active.isEmpty()) {
        const QString restored = _shadow_restore_owned_drawings_from_db(idx, sym);
        if (!restored.isEmpty()) return restored;
      }
    }
    return cached;
  }

  const QString restored = _shadow_restore_owned_drawings_from_db(idx, sym);
  if (!restored.isEmpty()) {
    // Drawings found in the table settle the migration, so the older union is not split on top of
    // them later.
    guarded([&] { store.set_kv(migrated_key(sym), QStringLiteral("1")); });
    return restored;
  }
  const QString adopted = _shadow_restore_symbol_drawings_from_db(idx, sym);
  if (!adopted.isEmpty()) {
    guarded([&] { store.set_kv(migrated_key(sym), QStringLiteral("1")); });
    return adopted;
  }

  QString flag;
  guarded([&] { flag = store.get_kv(migrated_key(sym)).value_or(QString()); });
  if (!flag.isEmpty()) return {};
  bool any_active = false;
  guarded([&] { any_active = store.has_any_active_drawings(sym); });
  // Active rows exist but were not taken, for example because they belong to another panel showing
  // the symbol. The union is not imported beside them.
  if (any_active) {
    guarded([&] { store.set_kv(migrated_key(sym), QStringLiteral("1")); });
    return {};
  }
  QString older;
  guarded([&] { older = store.get_kv(union_key(sym)).value_or(QString()); });
  // An unreadable older union is left where it is rather than emptied.
  if (!older.isEmpty() && _payload_readable(older)) {
    const Json payload = _normalize_drawings_payload(older, idx);
    const std::int64_t ts = _ts_of(payload);
    std::vector<int> owners;
    std::map<int, Json> groups;
    for (const Json& shape : payload["shapes"]) {
      // Shapes without an owner were given idx by the normalisation. With idx 1, shapes with src
      // 0, 2 and none go to slots 0, 2 and 1.
      int owner = static_cast<int>(shape["src"].get<std::int64_t>());
      if (owner < 0) owner = 0;
      if (groups.find(owner) == groups.end()) {
        owners.push_back(owner);
        groups[owner] = Json::array();
      }
      groups[owner].push_back(shape);
    }
    for (const int owner : owners) {
      guarded([&] {
        // A ts of 0 means the union had none, so the current time is used instead.
        _persist_owned_drawings(owner, sym, groups[owner], ts != 0 ? std::optional<std::int64_t>(ts) : std::nullopt);
      });
    }
    // Set before the union is emptied: if the run ends between the two steps, the union is still
    // there but is not imported a second time.
    guarded([&] { store.set_kv(migrated_key(sym), QStringLiteral("1")); });
    guarded([&] { store.set_kv(union_key(sym), QString()); });
    // The split may have given this slot a list, which is now in the cache; otherwise its drawings
    // belong to other slots and it gets nothing.
    if (const auto it = _owned_drawings_by_panel_symbol.find(key); it != _owned_drawings_by_panel_symbol.end()) {
      return it->second;
    }
    return {};
  }
  // With no readable union there is nothing to split, and the flag spares later loads the same
  // lookups.
  guarded([&] { store.set_kv(migrated_key(sym), QStringLiteral("1")); });
  return {};
}

// Returns the cached or saved local list. With the database as primary, an empty cached list is
// replaced by the slot's own rows or by adopted ones; these land in the owned cache, and the local
// entry stays as it was.
QString WindowDrawings::_load_local_drawings(int idx, const QString& symbol) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return {};
  const PanelSymbolKey key{idx, sym};
  if (const auto it = _local_drawings_by_panel_symbol.find(key); it != _local_drawings_by_panel_symbol.end()) {
    const QString cached = it->second;
    if (_drawings_db_primary && _shapes_of(cached).empty()) {
      QStringList active;
      guarded([&] { active = w._store.get_active_drawing_ids(sym, idx + 1); });
      if (!active.isEmpty()) {
        const QString restored = _shadow_restore_owned_drawings_from_db(idx, sym);
        if (!restored.isEmpty()) return restored;
      }
      const QString adopted = _shadow_restore_symbol_drawings_from_db(idx, sym);
      if (!adopted.isEmpty()) return adopted;
    }
    return cached;
  }
  QString stored;
  guarded([&] { stored = w._store.get_kv(_local_drawings_key(idx, sym)).value_or(QString()); });
  // An empty answer is not cached, so the next load asks the store again.
  if (!stored.isEmpty()) _local_drawings_by_panel_symbol[key] = stored;
  return stored;
}

void WindowDrawings::_persist_local_drawings(int idx, const QString& symbol, const QString& text) {
  const QString sym = _sym(symbol);
  // Text that does not look like JSON is ignored, which keeps the last good list instead of
  // overwriting it.
  if (sym.isEmpty() || text.isEmpty() || !starts_like_json(text)) return;
  const QString stripped = _strip_managed_trade_overlays_from_payload(text);
  _local_drawings_by_panel_symbol[{idx, sym}] = stripped;
  if (!_drawings_db_primary) guarded([&] { w._store.set_kv(_local_drawings_key(idx, sym), stripped); });
}

// Unlike the local list, the union is written to the key/value store in every mode.
void WindowDrawings::_persist_drawings_export(const QString& symbol, const QString& text) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty() || !starts_like_json(text)) return;
  const QString stripped = _strip_managed_trade_overlays_from_payload(text);
  _drawings_by_symbol[sym] = stripped;
  guarded([&] { w._store.set_kv(union_key(sym), stripped); });
}

// Saves the panels one after another. With the database as primary a panel's shapes become its
// owned list; otherwise the union per symbol is saved. View states are saved in both modes.
void WindowDrawings::_flush_open_chart_states_best_effort() {
  DrawingsPanelAccess& open = panels();
  const int count = open.panel_count();
  if (count <= 0) return;
  for (int idx = 0; idx < count; ++idx) {
    QString sym;
    QString tf;
    guarded([&] {
      sym = _sym(open.symbol(idx));
      tf = _tf(open.timeframe(idx));
    });
    if (_drawings_db_primary && !sym.isEmpty()) {
      guarded([&] {
        const QString exported = _export_panel_drawings_sync(idx);
        if (!exported.isEmpty()) {
          const Json payload = _normalize_drawings_payload(exported, idx);
          Json own = Json::array();
          // The export can hold shapes of other synced panels, so only this slot's own are kept;
          // the others are saved on their own panel's turn.
          for (const Json& shape : payload["shapes"])
            if (shape["src"].get<std::int64_t>() == idx) own.push_back(shape);
          const std::int64_t ts = _ts_of(payload);
          _persist_owned_drawings(idx, sym, own, ts != 0 ? std::optional<std::int64_t>(ts) : std::nullopt);
        } else if (const auto it = _owned_drawings_by_panel_symbol.find({idx, sym});
                   it != _owned_drawings_by_panel_symbol.end()) {
          // Without an export the last cached list is queued again, since storing an empty one
          // would drop the panel's drawings.
          _shadow_queue_owned_drawings(idx, sym, it->second);
        }
      });
    }
    if (!_drawings_db_primary && !sym.isEmpty()) {
      guarded([&] {
        // The cached union goes first and a fresh export of an open view then replaces it, so a
        // panel without a view still keeps its last known drawings.
        if (const auto it = _drawings_by_symbol.find(sym); it != _drawings_by_symbol.end()) {
          w._store.set_kv(union_key(sym), it->second);
        }
      });
      guarded([&] {
        if (open.has_view(idx)) _persist_drawings_export(sym, open.export_drawings_state(idx));
      });
    }
    if (!sym.isEmpty()) {
      guarded([&] {
        // Same order for view states, under keys such as "EURUSD|M1"; a cached state that is not
        // text is passed over.
        const auto it = _view_state_by_symbol_tf.find(sym + QLatin1Char('|') + tf);
        if (it != _view_state_by_symbol_tf.end() && it->second.is_string()) {
          w._store.set_kv(_view_state_db_key(sym, tf), QString::fromStdString(it->second.get<std::string>()));
        }
      });
      guarded([&] {
        if (open.has_view(idx)) _persist_view_export(sym, tf, Json(open.view_state_json(idx).toStdString()));
      });
    }
  }
  // The owned lists were only passed on as pending snapshots, so one flush after the loop moves
  // them all into the writer queue.
  if (_drawings_db_primary) guarded([this] { _shadow_flush_drawings_pending(); });
}

}  // namespace orvanta
