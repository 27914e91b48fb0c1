/*
 * Takes drawing changes from the chart panels and files the shapes under the panel slot named in
 * their src field, one owned list per slot and symbol. A change arrives as JSON text, is
 * normalised so that its shapes have an id and an integer src, is split by owner, and the
 * resulting lists are stored and handed on to the table writer. After that the trade rays are told
 * and synced panels get the new union. The caches belong to the GUI thread, while the writer
 * function runs on its own thread; init_engine creates the queue between the two.
 */
#include "ui/window/window_drawings.h"

#include <cmath>
#include <limits>

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include "charting/drawings/drawing_shapes.h"
#include "charting/trading/chart_trading_tools.h"
#include "core/app_config.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/workspace_drawings_panels.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// A missing argument and one that does not convert to a number both read as 0, which as a panel
// index means the first slot.
int int_arg(const QVariantList& args, int i) {
  if (i >= args.size()) return 0;
  bool ok = false;
  const int value = args.at(i).toInt(&ok);
  return ok ? value : 0;
}

QString text_arg(const QVariantList& args, int i) { return i < args.size() ? args.at(i).toString() : QString(); }

}  // namespace

// The account lookup is a lambda so that the trade accounts feature is reached when a key is
// needed, not while the window is still building its features. The writer slot exists from here
// on, but the queue is null until init_engine runs.
WindowDrawings::WindowDrawings(MainWindow& window)
    : WindowFeature(window),
      // The selected account's key: automatic boxes of that account stay on
      // the charts, the others are hidden.
      _get_trade_monitor_account_key([this] { return w.trade_accounts()._get_trade_monitor_account_key(); }),
      _panels(std::make_unique<WorkspaceDrawingsPanels>(window)),
      _writer(std::make_shared<DrawingsWriterSlot>()) {}

WindowDrawings::~WindowDrawings() {
  // The writer may still be inside the store; the store outlives the window,
  // so the writer must be gone before the window is.
  if (_shadow_drawings_queue) _shadow_drawings_queue->close();
  // Closing the queue first lets the worker loop end; joining before that would wait for a thread
  // that is itself waiting for snapshots. The joinable test matters because joining a finished
  // handle throws.
  if (_writer_thread && _writer_thread->joinable()) _writer_thread->join();
}

void WindowDrawings::set_panel_access(std::unique_ptr<DrawingsPanelAccess> access) {
  // A null access is ignored, because panels() dereferences the pointer without a test.
  if (access) _panels = std::move(access);
}

void WindowDrawings::init_state() {
  _drawings_by_symbol.clear();
  _drawings_ts_by_symbol.clear();
  _local_drawings_by_panel_symbol.clear();
  _owned_drawings_by_panel_symbol.clear();
  _undo_deleted_by_symbol.clear();
  _redo_deleted_by_symbol.clear();
  const int limit = config::DRAWINGS_TRASH_LIMIT;
  // A zero or negative configured limit falls back to 100.
  _drawings_trash_limit = limit > 0 ? limit : 100;
  _suppress_undo_recording = false;
}

// The modes build on one another: "shadow" turns on the writer, "shadow_read" adds restoring, and
// "db" adds the table as primary store. " DB " is read as "db"; "legacy", an empty text and
// unknown modes leave the three flags off.
WindowDrawings::EngineFlags WindowDrawings::engine_flags_for(const QString& engine_mode) {
  QString mode = engine_mode.trimmed().toLower();
  if (mode.isEmpty()) mode = QStringLiteral("legacy");
  EngineFlags flags;
  flags.writer = mode == QLatin1String("shadow") || mode == QLatin1String("shadow_read") || mode == QLatin1String("db");
  flags.restore = mode == QLatin1String("shadow_read") || mode == QLatin1String("db");
  flags.db_primary = mode == QLatin1String("db");
  return flags;
}

// Order matters here: the flags, the queue and the writer function are set before the thread
// starts, since its loop takes the queue and the writer slot. The queue is created even when the
// writer is off.
void WindowDrawings::init_engine(const QString& engine_mode) {
  const EngineFlags flags = engine_flags_for(engine_mode);
  _shadow_drawings_enabled = flags.writer;
  _shadow_drawings_restore_enabled = flags.restore;
  _drawings_db_primary = flags.db_primary;

  _shadow_drawings_pending.clear();
  _shadow_drawings_pending_order.clear();
  _shadow_drawings_queue = std::make_shared<DrawingsWriteQueue>();
  _shadow_drawings_last_ids.clear();
  _shadow_drawings_restore_attempted.clear();
  _shadow_drawings_flush_timer = new QTimer(&w);
  _shadow_drawings_flush_timer->setSingleShot(true);
  // The timer fires a named operation, so the name must match the one added in
  // register_operations.
  QObject::connect(_shadow_drawings_flush_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_shadow_flush_drawings_pending")); });

  // The lambda holds this and runs on the writer thread, which is why the destructor has to join
  // that thread before the members go away.
  set_drawings_writer([this](const DrawingsWriteItem& item) {
    _shadow_apply_owned_snapshot_to_db(item.panel_idx, item.symbol, item.timeframe, item.tools_sync, item.snapshot);
  });
  if (_shadow_drawings_enabled) _start_writer_thread();
  _view_state_by_symbol_tf.clear();
}

// ---- small helpers ----

QString WindowDrawings::_sym(const QString& symbol) { return symbol.trimmed().toUpper(); }

QString WindowDrawings::_tf(const QString& timeframe) {
  const QString tf = timeframe.trimmed().toUpper();
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

bool WindowDrawings::_is_open_panel(int idx) const { return idx >= 0 && idx < panels().panel_count(); }

// The sym argument must already be trimmed and in upper case. Only the panel's own symbol is
// normalised here, so passing "eurusd" would not match a panel showing EURUSD.
bool WindowDrawings::_panel_shows(int idx, const QString& sym) const {
  return _is_open_panel(idx) && !sym.isEmpty() && _sym(panels().symbol(idx)) == sym;
}

std::int64_t WindowDrawings::_now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// Accepts 3, 3.0 and " 7 ", but gives nothing for 3.5 or for the text "3.0", because texts must
// parse as whole integers.
std::optional<std::int64_t> WindowDrawings::_integer_of(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bound stays below the 64-bit maximum of about 9.22e18, as casting a larger real would be
    // undefined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    bool ok = false;
    const qlonglong n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Unlike _integer_of this cuts off fractions: 1700.9 gives 1700, and so does the text "1.7e3". A
// result of 0 also stands for "no time stamp", and callers that need a real time replace it with
// the current one.
std::int64_t WindowDrawings::_ts_of(const Json& payload) {
  if (!payload.is_object() || !payload.contains("ts")) return 0;
  const Json& ts = payload["ts"];
  if (ts.is_number()) {
    const double d = ts.get<double>();
    // Integers are read directly, since a double cannot hold every value above 2^53 exactly.
    if (ts.is_number_integer()) return ts.get<std::int64_t>();
    return std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<std::int64_t>(d) : 0;
  }
  if (ts.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(ts.get<std::string>()).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<std::int64_t>(d) : 0;
  }
  return 0;
}

bool WindowDrawings::_is_auto_rr(const Json& shape) { return ChartTradingTools::_is_auto_rr_snapshot(shape); }

QString WindowDrawings::_shape_id(const Json& shape) {
  if (!shape.is_object()) return {};
  const auto it = shape.find("id");
  if (it == shape.end()) return {};
  return json_value_text(&*it).trimmed();
}

// ---- payloads ----

Json WindowDrawings::_parse_drawings_payload(const QString& text) {
  std::optional<Json> parsed;
  if (!text.trimmed().isEmpty()) parsed = json_parse(text);
  // Broken or non-object text becomes an empty version 2 payload, so callers can use "shapes" as a
  // list without testing it.
  if (!parsed || !parsed->is_object()) return Json{{"v", 2}, {"shapes", Json::array()}};
  Json payload = std::move(*parsed);
  // The other fields survive: {"ts":5} becomes an object with the same ts and an empty list.
  if (!payload.contains("shapes") || !payload["shapes"].is_array()) payload["shapes"] = Json::array();
  return payload;
}

// The strict counterpart of _parse_drawings_payload, for callers that must tell an empty list from
// a damaged one.
bool WindowDrawings::_payload_readable(const QString& text) {
  const std::optional<Json> parsed = json_parse(text);
  if (!parsed || !parsed->is_object()) return false;
  const auto it = parsed->find("shapes");
  return it != parsed->end() && it->is_array();
}

// After this the shapes are objects with an id and an integer src, which is what lets the callers
// read src without a type check. Entries that are not objects are dropped.
Json WindowDrawings::_normalize_drawings_payload(const QString& text, int default_src) {
  Json payload = _parse_drawings_payload(text);
  Json shapes = Json::array();
  for (Json& shape : payload["shapes"]) {
    if (!shape.is_object()) continue;
    _ensure_shape_meta(shape, default_src);
    shapes.push_back(std::move(shape));
  }
  payload["shapes"] = std::move(shapes);
  if (payload.contains("ts")) payload["ts"] = _ts_of(payload);
  return payload;
}

// Fills in what is missing and leaves a usable id alone. With default_src 1, a src of "2" becomes
// 2, while a missing src, 1.5 or true becomes 1.
void WindowDrawings::_ensure_shape_meta(Json& shape, int default_src) {
  if (!shape.is_object()) return;
  if (_shape_id(shape).isEmpty()) {
    QString kind;
    if (const auto it = shape.find("type"); it != shape.end()) kind = json_value_text(&*it).trimmed().toLower();
    if (kind.isEmpty()) kind = QStringLiteral("shape");
    // The UUID's 128-bit value modulo 10^18: up to 18 digits, no leading zeros.
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    unsigned __int128 value = 0;
    // The cast to unsigned char prevents sign extension; a byte such as 0xFF would otherwise set
    // all the higher bits of the value.
    for (const char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
    const auto number = static_cast<unsigned long long>(value % static_cast<unsigned __int128>(1000000000000000000ULL));
    shape["id"] = (kind + QLatin1Char('-') + QString::number(number)).toStdString();
  }
  const auto src = shape.find("src");
  const bool blank = src == shape.end() || src->is_null() ||
                     (src->is_string() && QString::fromStdString(src->get<std::string>()).trimmed().isEmpty());
  std::optional<std::int64_t> owner;
  if (!blank && !src->is_boolean()) owner = _integer_of(*src);
  // Owners outside the int range fall back to default_src, so later casts of src to int keep the
  // value.
  if (owner && (*owner < std::numeric_limits<int>::min() || *owner > std::numeric_limits<int>::max())) owner.reset();
  shape["src"] = owner ? *owner : static_cast<std::int64_t>(default_src);
}

bool WindowDrawings::_is_managed_trade_overlay_shape(const Json& shape) {
  return shape.is_object() && is_managed_trade_shape(shape);
}

// Removes the managed trade shapes, so that they are not saved as the user's drawings.
QString WindowDrawings::_strip_managed_trade_overlays_from_payload(const QString& text) {
  Json payload = _parse_drawings_payload(text);
  Json kept = Json::array();
  bool dropped = false;
  for (const Json& shape : payload["shapes"]) {
    if (!shape.is_object()) continue;
    if (_is_managed_trade_overlay_shape(shape)) {
      dropped = true;
      continue;
    }
    kept.push_back(shape);
  }
  // With nothing to drop the caller gets its exact text back, including text that could not be
  // parsed.
  if (!dropped) return text;
  payload["shapes"] = std::move(kept);
  try {
    return QString::fromStdString(json_ordinary(payload));
  } catch (...) {
    // If the payload cannot be written as text, an empty one is returned rather than the input,
    // which still holds the overlays.
    return QStringLiteral("{\"v\":2,\"shapes\":[]}");
  }
}

Json WindowDrawings::_shapes_of(const QString& list_text) { return _parse_drawings_payload(list_text)["shapes"]; }

QString WindowDrawings::_active_account_key() const {
  QString active;
  guarded([&] {
    // No lookup, no offered key and a blank key all end as an empty text, which callers read as
    // "no account selected".
    if (_get_trade_monitor_account_key) active = _get_trade_monitor_account_key().value_or(QString()).trimmed();
  });
  return active;
}

// With "A1" active, an automatic box keyed "B2" is hidden and one keyed "A1" is not. Without an
// active account every automatic box counts as hidden, as does one without a key.
Json WindowDrawings::_hidden_auto_rr_shapes(const Json& shapes) {
  const QString active = _active_account_key();
  Json hidden = Json::array();
  for (const Json& shape : shapes) {
    if (!shape.is_object() || !_is_auto_rr(shape)) continue;
    if (active.isEmpty() || _account_key_of(shape) != active) hidden.push_back(shape);
  }
  return hidden;
}

QString WindowDrawings::_account_key_of(const Json& shape) {
  const auto style = shape.find("style");
  if (style == shape.end() || !style->is_object()) return {};
  const auto key = style->find("account_key");
  return key == style->end() ? QString() : json_value_text(&*key).trimmed();
}

// ---- the change handler ----

void WindowDrawings::_on_panel_drawings(int src_idx, const QString& symbol, const QString& tf,
                                        const QString& state_json) {
  // The payload is the full set of shapes the source view holds, so an id missing from it means a
  // deletion. Lists are replaced first, for owners in the payload and then for owners that
  // vanished from it; the trade rays and the synced panels follow.
  DrawingsPanelAccess& open = panels();
  const int count = open.panel_count();
  if (count <= 0) return;
  guarded([&] { open.note_interacted_panel(src_idx); });
  const QString sym = _sym(symbol);
  if (src_idx < 0 || src_idx >= count || sym.isEmpty()) return;
  // An unreadable payload would read as "no drawings" and delete them all.
  if (!_payload_readable(state_json)) return;

  const Json payload = _normalize_drawings_payload(state_json, src_idx);
  const std::int64_t ts = _ts_of(payload);

  // The vector keeps the owners in the order they first appear, which the map would lose.
  std::vector<int> owners;
  std::map<int, Json> groups;
  for (const Json& shape : payload["shapes"]) {
    std::int64_t owner = shape["src"].get<std::int64_t>();
    if (owner < 0) owner = 0;
    const int o = static_cast<int>(owner);
    if (groups.find(o) == groups.end()) {
      owners.push_back(o);
      groups[o] = Json::array();
    }
    groups[o].push_back(shape);
  }

  bool flush_now = false;
  // Writes an owner's new list; the removed ids are soft-deleted at once.
  // Auto-RR boxes the view was not shown stay: their absence says nothing.
  auto replace_owned = [&](int owner, const Json& group) {
    // Read before anything is stored, because deletions are the difference between the old and the
    // new list. With a, b and a hidden h before and a, c in the group, the new list is a, c, h and
    // the removed id is b.
    const Json previous = _shapes_of(_load_owned_drawings(owner, sym));
    Json kept = group;
    std::set<QString> ids;
    for (const Json& shape : kept) ids.insert(_shape_id(shape));
    for (const Json& shape : _hidden_auto_rr_shapes(previous)) {
      const QString id = _shape_id(shape);
      if (id.isEmpty() || ids.count(id) != 0) continue;
      kept.push_back(shape);
      ids.insert(id);
    }
    QStringList removed;
    for (const Json& shape : previous) {
      const QString id = _shape_id(shape);
      if (id.isEmpty() || ids.count(id) != 0) continue;
      removed.append(id);
      // A removed automatic box also asks for an immediate flush, like one that is present in the
      // group.
      if (_is_auto_rr(shape)) flush_now = true;
    }
    // The text is made before any deletion, so a list that cannot be written leaves both the table
    // rows and the cached list as they were.
    const std::optional<QString> text = _owned_list_text(kept, ts);
    if (!text) return;
    if (!removed.isEmpty()) guarded([&] { w._store.soft_delete_drawing_ids(removed); });
    _store_owned_list_text(owner, sym, *text);
  };

  for (const int owner : owners) {
    // Shapes of slots that are not open now are left out here, and the lists already stored for
    // those slots stay unchanged.
    if (owner >= count) continue;
    const Json& group = groups[owner];
    for (const Json& shape : group)
      if (_is_auto_rr(shape)) flush_now = true;
    guarded([&] { replace_owned(owner, group); });
  }

  bool src_sync = false;
  guarded([&] { src_sync = open.sync_tools_enabled(src_idx); });
  // A source panel without shapes in its own payload has had its last drawing deleted, so its list
  // must be emptied too.
  std::vector<int> to_clear{src_idx};
  // A synced view also shows the shapes of the other synced panels on the same symbol, so their
  // absence counts as deletion. Without sync the payload says nothing about other panels.
  if (src_sync) {
    for (int idx = 0; idx < count; ++idx) {
      bool member = false;
      guarded([&] { member = idx != src_idx && _panel_shows(idx, sym) && open.sync_tools_enabled(idx); });
      if (member) to_clear.push_back(idx);
    }
  }
  for (const int owner : to_clear) {
    // Owners with a group were handled above; replacing them with an empty list now would delete
    // what was just stored.
    if (groups.find(owner) != groups.end()) continue;
    guarded([&] { replace_owned(owner, Json::array()); });
  }

  // Changes to automatic boxes go to the writer queue now instead of waiting for the coalescing
  // timer.
  if (flush_now) guarded([this] { _shadow_flush_drawings_pending(); });

  guarded([&] {
    TradeRaysManager* rays = w.chart_trading()._trade_rays;
    // Leaves only this lambda: the pending order call is skipped too, but the broadcast below
    // still runs.
    if (rays == nullptr) return;
    // The raw text is the fallback; normally the receivers get the normalised payload with its
    // filled-in ids and owners.
    QString text = state_json;
    guarded([&] { text = QString::fromStdString(json_ordinary(payload)); });
    int chart_id = open.chart_id(src_idx);
    // Without a chart id of its own a panel uses its slot plus one, so slot 2 becomes chart 3.
    if (chart_id <= 0) chart_id = src_idx + 1;
    rays->handle_drawings_changed(chart_id, sym, _tf(tf), text);
    w._safe_call(QStringLiteral("_handle_pending_order_drawings_changed"), {chart_id, sym, text});
  });

  // Comes last, after the owned lists have been replaced, so the union is not built from the lists
  // before this change.
  if (src_sync) guarded([&] { _broadcast_synced_drawings(sym); });
}

// Passes the positions on to the trade rays and leaves the drawing lists alone.
void WindowDrawings::_on_panel_trade_positions(int src_idx, const QString& symbol, const QString& state_json) {
  DrawingsPanelAccess& open = panels();
  const int count = open.panel_count();
  if (count <= 0 || src_idx < 0 || src_idx >= count) return;
  int chart_id = open.chart_id(src_idx);
  if (chart_id <= 0) chart_id = src_idx + 1;
  const QString sym = _sym(symbol);
  if (chart_id <= 0 || sym.isEmpty()) return;
  TradeRaysManager* rays = w.chart_trading()._trade_rays;
  if (rays != nullptr) rays->handle_trade_positions_changed(chart_id, sym, state_json);
}

// Makes the handlers callable by name with positional arguments. Panel changes arrive as slot,
// symbol, timeframe and JSON text, so a caller must keep that order.
void WindowDrawings::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_shadow_flush_drawings_pending"), [this] { _shadow_flush_drawings_pending(); });
  dispatch.add_simple(QStringLiteral("_flush_open_chart_states_best_effort"),
                      [this] { _flush_open_chart_states_best_effort(); });
  dispatch.add(QStringLiteral("_on_panel_drawings"), [this](const QVariantList& a) {
    _on_panel_drawings(int_arg(a, 0), text_arg(a, 1), text_arg(a, 2), text_arg(a, 3));
  });
  dispatch.add(QStringLiteral("_on_panel_view_state"), [this](const QVariantList& a) {
    _on_panel_view_state(int_arg(a, 0), text_arg(a, 1), text_arg(a, 2), text_arg(a, 3));
  });
  dispatch.add(QStringLiteral("_on_sync_tools_toggled"), [this](const QVariantList& a) {
    // A missing flag counts as sync switched off.
    _on_sync_tools_toggled(int_arg(a, 0), a.size() > 1 && a.at(1).toBool());
  });
  dispatch.add(QStringLiteral("_on_panel_trade_positions"), [this](const QVariantList& a) {
    _on_panel_trade_positions(int_arg(a, 0), text_arg(a, 1), text_arg(a, 2));
  });
  dispatch.add(QStringLiteral("_apply_drawings_to_panel"),
               [this](const QVariantList& a) { _apply_drawings_to_panel(int_arg(a, 0)); });
  dispatch.add(QStringLiteral("_broadcast_synced_drawings"),
               [this](const QVariantList& a) { _broadcast_synced_drawings(text_arg(a, 0)); });
}

}  // namespace orvanta
