// Drawings sync across the panels of one symbol with Sync Tools on: the
// switch, the union of the members' owned lists, and what each view is given.

#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/window_drawings.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Both texts parse to the same empty version 2 list and differ only in spacing. The spaced one
// goes to a view whose own list is missing; the compact one is the fallback for an empty symbol or
// a list that can't be written.
const QString EMPTY_LIST_ORDINARY = QStringLiteral("{\"v\": 2, \"shapes\": []}");
const QString EMPTY_LIST_COMPACT = QStringLiteral("{\"v\":2,\"shapes\":[]}");

}  // namespace

// The switch is on unless the stored text is one of five words. A missing entry or a failed read
// leaves the value empty and so counts as on; " Off " is trimmed and lowered to "off" and counts
// as off.
bool WindowDrawings::_load_sync_tools_enabled(int idx) {
  QString value;
  guarded([&] { value = w._store.get_state(QStringLiteral("sync_tools_enabled:") + QString::number(idx)); });
  value = value.trimmed().toLower();
  return !(value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("off") ||
           value == QLatin1String("no") || value == QLatin1String("disabled"));
}

// The choice is saved before the panel is checked, so it is kept for a panel that is closed or
// shows no symbol. Only an open panel with a symbol goes on to refresh views.
void WindowDrawings::_on_sync_tools_toggled(int idx, bool enabled) {
  guarded([&] {
    w._store.set_state(QStringLiteral("sync_tools_enabled:") + QString::number(idx),
                       enabled ? QStringLiteral("1") : QStringLiteral("0"));
  });
  if (!_is_open_panel(idx)) return;
  const QString sym = _sym(panels().symbol(idx));
  if (sym.isEmpty()) return;
  // Chart ids in the store start at 1, so panel 0 is chart 1. The table writer uses the same
  // offset, and the two have to stay equal for drawings to find their owner.
  guarded([&] { w._store.upsert_chart(idx + 1, sym, _tf(panels().timeframe(idx)), enabled); });
  if (enabled) {
    guarded([&] { _load_owned_drawings(idx, sym); });
  } else {
    // A panel that leaves the group gets its own list back at once, since the broadcast below
    // passes over panels whose switch is off.
    guarded([&] {
      QString own = _load_owned_drawings(idx, sym);
      if (own.isEmpty()) own = EMPTY_LIST_ORDINARY;
      if (panels().has_view(idx)) panels().set_drawings_state(idx, _filter_runtime_drawings_payload_for_active_account(own));
    });
  }
  // Needed in both directions: the other members gain this panel's shapes when it joins and lose
  // them when it leaves. The union asks the panels for their switches and not `enabled`, so the
  // panel must already report the new value.
  guarded([&] { _broadcast_synced_drawings(sym); });
}

// Walks the open panels in index order and merges the lists of those that show the symbol with the
// switch on. Nothing is returned only when the result can't be written as JSON; an empty symbol
// gives an empty list.
std::optional<QString> WindowDrawings::_synced_union_text(const QString& symbol) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return EMPTY_LIST_COMPACT;
  std::vector<QString> order;
  std::map<QString, Json> by_id;
  DrawingsPanelAccess& open = panels();
  const int count = open.panel_count();
  for (int idx = 0; idx < count; ++idx) {
    if (!_panel_shows(idx, sym) || !open.sync_tools_enabled(idx)) continue;
    Json shapes = _shapes_of(_load_owned_drawings(idx, sym));
    for (Json& shape : shapes) {
      if (!shape.is_object()) continue;
      QString id = _shape_id(shape);
      // The merge is keyed by id, so a shape without one is given its metadata here before it is
      // looked up.
      if (id.isEmpty()) {
        _ensure_shape_meta(shape, idx);
        id = _shape_id(shape);
      }
      // First position, last content.
      if (by_id.find(id) == by_id.end()) order.push_back(id);
      // If panel 0 owns A and B, and panel 1 owns a newer B and C, the result is A, the B of panel
      // 1, then C.
      by_id[id] = std::move(shape);
    }
  }
  Json shapes = Json::array();
  for (const QString& id : order) shapes.push_back(std::move(by_id[id]));
  try {
    // The current time goes into the text, so two unions of the same shapes can still differ as
    // strings.
    return QString::fromStdString(json_ordinary(Json{{"v", 2}, {"shapes", std::move(shapes)}, {"ts", _now_ms()}}));
  } catch (...) {
    return std::nullopt;
  }
}

// A failed union reads as an empty list here. Callers that must tell the two apart use
// `_synced_union_text` directly.
QString WindowDrawings::_compute_synced_drawings_js(const QString& sym) {
  return _synced_union_text(sym).value_or(EMPTY_LIST_COMPACT);
}

// True means that the union was built and handed round, not that a view took it. False means an
// empty symbol or a union that could not be written, and then neither the remembered text nor a
// view has changed.
bool WindowDrawings::_broadcast_synced_drawings(const QString& symbol) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return false;
  // An unwritable union is given to nobody: an empty one would wipe views.
  const std::optional<QString> text = _synced_union_text(sym);
  if (!text) return false;
  _drawings_by_symbol[sym] = *text;
  if (!_drawings_db_primary) guarded([&] { w._store.set_kv(QStringLiteral("drawings:") + sym, *text); });
  // The remembered and stored texts keep the shapes of every account; only the copy for the views
  // is filtered.
  const QString shown = _filter_runtime_drawings_payload_for_active_account(*text);
  DrawingsPanelAccess& open = panels();
  const int count = open.panel_count();
  for (int idx = 0; idx < count; ++idx) {
    // Guarded per panel, so that a failure at one view does not keep the list from the rest.
    guarded([&] {
      if (_panel_shows(idx, sym) && open.sync_tools_enabled(idx) && open.has_view(idx)) {
        open.set_drawings_state(idx, shown);
      }
    });
  }
  return true;
}

void WindowDrawings::_apply_drawings_to_panel(int idx) {
  if (!_is_open_panel(idx)) return;
  DrawingsPanelAccess& open = panels();
  const QString sym = _sym(open.symbol(idx));
  if (sym.isEmpty()) return;
  if (!open.sync_tools_enabled(idx)) {
    QString own = _load_owned_drawings(idx, sym);
    if (own.isEmpty()) own = EMPTY_LIST_ORDINARY;
    if (open.has_view(idx)) open.set_drawings_state(idx, _filter_runtime_drawings_payload_for_active_account(own));
    return;
  }
  guarded([&] { _load_owned_drawings(idx, sym); });
  bool broadcast = false;
  guarded([&] { broadcast = _broadcast_synced_drawings(sym); });
  if (broadcast) return;
  // Reached when the broadcast failed. The union is tried once more for this panel alone, and if
  // it still can't be written the view keeps what it shows.
  const std::optional<QString> text = _synced_union_text(sym);
  if (text && open.has_view(idx)) open.set_drawings_state(idx, _filter_runtime_drawings_payload_for_active_account(*text));
}

QString WindowDrawings::_filter_runtime_drawings_payload_for_active_account(const QString& text) {
  Json payload = _parse_drawings_payload(text);
  const QString active = _active_account_key();
  Json kept = Json::array();
  bool dropped = false;
  for (const Json& shape : payload["shapes"]) {
    if (!shape.is_object()) continue;
    if (_is_managed_trade_overlay_shape(shape)) {
      dropped = true;
      continue;
    }
    // With active account A, an automatic shape of account B is dropped and one of A is kept. With
    // no active account all automatic shapes go.
    if (_is_auto_rr(shape) && (active.isEmpty() || _account_key_of(shape) != active)) {
      dropped = true;
      continue;
    }
    kept.push_back(shape);
  }
  // When nothing was dropped the text goes back exactly as it came. Entries that are not objects
  // don't count as dropped, so on their own they cause no rewrite.
  if (!dropped) return text;
  payload["shapes"] = std::move(kept);
  try {
    return QString::fromStdString(json_ordinary(payload));
  } catch (...) {
    return EMPTY_LIST_COMPACT;
  }
}

// The result is not filtered by account. A synced panel exports the last broadcast text if there
// is one and otherwise a fresh union; an unsynced panel exports its owned list, or its local one
// when that is empty.
QString WindowDrawings::_export_panel_drawings_sync(int idx) {
  if (!_is_open_panel(idx)) return {};
  DrawingsPanelAccess& open = panels();
  const QString sym = _sym(open.symbol(idx));
  if (sym.isEmpty()) return {};
  if (open.sync_tools_enabled(idx)) {
    if (const auto it = _drawings_by_symbol.find(sym); it != _drawings_by_symbol.end()) return it->second;
    return _synced_union_text(sym).value_or(QString());
  }
  const QString own = _load_owned_drawings(idx, sym);
  if (!own.isEmpty()) return own;
  return _load_local_drawings(idx, sym);
}

}  // namespace orvanta
