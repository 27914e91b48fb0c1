/*
 * Keeps the records and levels of open positions drawn on charts and schedules a chart flush when
 * something shown may have changed. Records in _meta and levels in _last_prices share one key,
 * chart id plus position uid, so a position on two charts has two entries. Trade events create,
 * refresh and remove entries, while polls enter through sync_open_positions_cache and
 * prune_positions. Incoming levels pass through the drag hold before they are stored. The lookup
 * indexes over _meta stay right because erasures go through _erase_meta and _clear_meta.
 */
#include "ui/window/trade_rays_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QPointer>

#include "trading/json_member.h"
#include "ui/trading/live_trades_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_trade_rays_host.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// True for an account key of a uid: the key and a colon start it.
bool uid_of_account(const QString& uid, const QString& account_key) {
  // The colon matters: without it account "12" would also claim the uids of account "123".
  return uid.startsWith(account_key + QLatin1Char(':'));
}

// A member of a map without copying it; null when missing.
const Json& member_or_null(const Json& row, const char* field) { return json_member_or_null(row, field); }

// The members of a polled position the cache sync reads, found in one pass
// over the row; null for those it lacks.
struct PolledFields {
  const Json* sl;
  const Json* tp;
  const Json* type;
  const Json* volume;
  const Json* price_open;
  const Json* profit;
};

// The row must be an object, as the keys are read from its iterator; sync_open_positions_cache
// admits no other rows. The pointers lead into the row or to the shared null, so they can be read
// without a null check but must not outlive the row.
PolledFields polled_fields(const Json& row) {
  static const Json none;
  PolledFields f{&none, &none, &none, &none, &none, &none};
  const auto take = [](const Json*& slot, const Json& value) {
    if (slot == &none) slot = &value;
  };
  // The length is already known to match: only the letters are compared.
  const auto is = [](const std::string& k, std::string_view word) {
    return std::memcmp(k.data(), word.data(), word.size()) == 0;
  };
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& k = it.key();
    // The length picks the candidates first, which also keeps memcmp within the key's bytes.
    switch (k.size()) {
      case 2:
        if (is(k, "sl")) take(f.sl, *it);
        else if (is(k, "tp")) take(f.tp, *it);
        break;
      case 4:
        if (is(k, "type")) take(f.type, *it);
        break;
      case 6:
        if (is(k, "volume")) take(f.volume, *it);
        else if (is(k, "profit")) take(f.profit, *it);
        break;
      case 10:
        if (is(k, "price_open")) take(f.price_open, *it);
        break;
      default:
        break;
    }
  }
  return f;
}

}  // namespace

TradeRaysManager::TradeRaysManager(MainWindow* main_window) : QObject(main_window) {
  _host = std::make_unique<MainWindowTradeRaysHost>(*main_window, this);
  register_operations(main_window->dispatch());
  // The Live Trades rows carry the same marks as the labels.
  QPointer<MainWindow> win(main_window);
  // The main window is the context object, so Qt drops the connection when either end is
  // destroyed. The panel is looked up at each signal, because it may not exist yet.
  connect(this, &TradeRaysManager::stop_marks_changed, main_window, [this, win] {
    if (!win) return;
    try {
      LiveTradesPanel* panel = win->trade_monitor()._live_trades_panel;
      if (panel != nullptr) panel->set_stop_missing_tickets(stop_missing_tickets());
    } catch (...) {
      // The dock shows the marks on its next refresh.
    }
  });
}

// The mark belongs to the account and ticket, not to a chart. It stays until a positive stop
// arrives through refresh_position_lines or a poll, or until the position is removed.
void TradeRaysManager::mark_stop_missing(std::int64_t ticket, const std::optional<QString>& account_key) {
  if (ticket <= 0) return;
  const std::optional<QString> acct = _account_or_active(account_key);
  const PositionUid uid = _make_uid(acct, ticket);
  _stop_missing.insert(uid);
  for (const auto& [k, rec] : _meta) {
    if (k.second == uid) _schedule_chart_flush(k.first, acct, 0);
  }
  emit stop_marks_changed();
}

// A marked position still counts as missing its stop on a chart with no stored levels, and on one
// whose stored stop is absent or not above zero. A positive stored stop hides the mark on that
// chart even while the uid is still in the set.
bool TradeRaysManager::_stop_missing_shown(int chart_id, const PositionUid& uid) const {
  if (_stop_missing.count(uid) == 0) return false;
  const auto drawn = _last_prices.find({chart_id, uid});
  return drawn == _last_prices.end() || !drawn->second.first || *drawn->second.first <= 0.0;
}

std::set<std::int64_t> TradeRaysManager::stop_missing_tickets(const std::optional<QString>& account_key) {
  std::set<std::int64_t> out;
  const std::optional<QString> acct = _account_or_active(account_key);
  // Ticket 0 is a placeholder: "acct:0" loses its last character and leaves "acct:". Without an
  // account the same step leaves "ticket:", so both uid forms are handled alike.
  const QString prefix = _make_uid(acct, 0);
  const QString head = prefix.left(prefix.size() - 1);  // "account:"
  for (const PositionUid& uid : _stop_missing) {
    if (!uid.startsWith(head)) continue;
    bool ok = false;
    const std::int64_t t = uid.mid(head.size()).toLongLong(&ok);
    if (ok && t > 0) out.insert(t);
  }
  return out;
}

// With a host handed in, no dispatch operation is registered and no panel is connected, so the
// owner has to do either if it needs them.
TradeRaysManager::TradeRaysManager(std::unique_ptr<TradeRaysHost> host, QObject* parent)
    : QObject(parent), _host(std::move(host)) {}

TradeRaysManager::~TradeRaysManager() = default;

// ---- identity ---------------------------------------------------------------

std::int64_t TradeRaysManager::_safe_int(const Json& value, std::int64_t fallback) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The cast drops the fraction, so 12.9 gives 12. The bound stays below the 64-bit maximum of
    // about 9.22e18, since casting a value outside the range is undefined.
    return std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<std::int64_t>(d) : fallback;
  }
  if (value.is_string()) {
    bool ok = false;
    const qlonglong n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    // The whole trimmed text has to be an integer: " 42 " gives 42, while "42.5" gives the
    // fallback.
    return ok ? n : fallback;
  }
  return fallback;
}

// The result can be infinite or not a number, so a caller that needs a usable price must test for
// that itself.
std::optional<double> TradeRaysManager::_safe_float(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

// The account is trimmed here so that the same account with stray spaces gives the same uid.
// Ticket 7 becomes "acct:7", or "ticket:7" when the account is missing or blank.
PositionUid TradeRaysManager::_make_uid(const std::optional<QString>& account_key, std::int64_t ticket) {
  const QString acct = account_key.value_or(QString()).trimmed();
  if (!acct.isEmpty()) return acct + QLatin1Char(':') + QString::number(ticket);
  return QStringLiteral("ticket:") + QString::number(ticket);
}

PositionUid TradeRaysManager::_make_uid(const std::optional<QString>& account_key, const Json& ticket) {
  return _make_uid(account_key, _safe_int(ticket, 0));
}

QString TradeRaysManager::_uid_slug(const QString& uid) {
  // Code points, so that letters of any script survive whole.
  QList<uint> out;
  for (const uint cp : uid.toUcs4()) {
    // Each other code point becomes one dash and runs are not merged: "acct:12" gives "acct-12"
    // and "a::1" gives "a--1".
    out.push_back(QChar::isLetter(cp) || QChar::isDigit(cp) ? cp : uint('-'));
  }
  while (!out.isEmpty() && out.front() == uint('-')) out.pop_front();
  while (!out.isEmpty() && out.back() == uint('-')) out.pop_back();
  // The limit counts code points, so the cut can't split a surrogate pair.
  if (out.size() > 96) out.resize(96);
  if (out.isEmpty()) return QStringLiteral("trade");
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

// A host that throws counts as having no account, so callers carry on with uids of the "ticket:"
// form.
std::optional<QString> TradeRaysManager::_get_active_account_key() {
  try {
    const std::optional<QString> key = _host->monitor_account_key();
    if (!key) return std::nullopt;
    const QString t = key->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<QString> TradeRaysManager::_account_or_active(const std::optional<QString>& account_key) {
  if (account_key && !account_key->trimmed().isEmpty()) return account_key->trimmed();
  return _get_active_account_key();
}

// Reads a chart shape back into the position it stands for. A shape that isn't a horizontal line
// tagged trade_sltp with a positive ticket gives a default ShapeRef, which callers have to tell
// from a real match.
TradeRaysManager::ShapeRef TradeRaysManager::_shape_ref(const Json& shape,
                                                        const std::optional<QString>& fallback_account_key) {
  if (!shape.is_object() || shape.value("type", Json()) != "hline") return {};
  const Json style = shape.value("style", Json::object());
  if (!style.is_object() || style.value("tag", Json()) != "trade_sltp") return {};
  const std::int64_t ticket = _safe_int(style.value("ticket", Json()), 0);
  if (ticket <= 0) return {};
  const auto text_of = [&](const char* k) {
    const Json v = style.value(k, Json());
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
  };
  ShapeRef ref;
  ref.ticket = ticket;
  QString acct = text_of("account_key");
  // The shape's own account comes first, and the fallback is used when it is missing or blank.
  if (acct.trimmed().isEmpty()) acct = fallback_account_key.value_or(QString());
  ref.account_key = acct.trimmed();
  ref.uid = text_of("uid");
  // A uid stored in the shape is taken as it stands; one is built from the account and ticket only
  // when there is none.
  if (ref.uid.isEmpty()) ref.uid = _make_uid(ref.account_key, ticket);
  ref.role = text_of("role").trimmed().toLower();
  return ref;
}

std::vector<int> TradeRaysManager::_iter_panels() const {
  try {
    return _host->panel_chart_ids();
  } catch (...) {
    return {};
  }
}

// Finds a record's place through the index and checks the hit against _meta itself, so an outdated
// index costs a rebuild rather than a wrong record.
std::optional<std::size_t> TradeRaysManager::_meta_position(const Key& key) const {
  auto rebuild = [this] {
    _meta_index.clear();
    for (std::size_t i = 0; i < _meta.size(); ++i) _meta_index.emplace(_meta[i].first, i);  // the first one wins
    _meta_index_stale = false;
  };
  if (_meta_index_stale || _meta_index.size() > _meta.size()) rebuild();
  auto it = _meta_index.find(key);
  const auto holds = [&] { return it != _meta_index.end() && it->second < _meta.size() && _meta[it->second].first == key; };
  // A miss is believed only while index and vector have the same size. A hit that points at
  // another key, or a miss with differing sizes, leads to one rebuild and a second look.
  if (!holds() && (it != _meta_index.end() || _meta_index.size() != _meta.size())) {
    // Changed behind the index's back: read it again.
    rebuild();
    it = _meta_index.find(key);
  }
  if (!holds()) return std::nullopt;
  return it->second;
}

// Gives the places in _meta of a position's records on all charts, in ascending order. The
// reference leads into the index, so it must not be kept across an erase, a clear or a rebuild.
const std::vector<std::size_t>& TradeRaysManager::_meta_places(const PositionUid& uid) const {
  static const std::vector<std::size_t> none;
  auto rebuild = [this] {
    _meta_uid_index.clear();
    _meta_uid_indexed = 0;
    _meta_uid_index_stale = false;
  };
  if (_meta_uid_index_stale || _meta_uid_indexed > _meta.size()) rebuild();
  // Records are appended in between erases: the index grows from where it ended.
  for (; _meta_uid_indexed < _meta.size(); ++_meta_uid_indexed) {
    _meta_uid_index[_meta[_meta_uid_indexed].first.second].push_back(_meta_uid_indexed);
  }
  const auto it = _meta_uid_index.find(uid);
  return it == _meta_uid_index.end() ? none : it->second;
}

// The pointer leads into the _meta vector: an append can move the records and an erase shifts
// them, so fetch it again after either.
TradeLineRecord* TradeRaysManager::_record(const Key& key) {
  const std::optional<std::size_t> at = _meta_position(key);
  return at ? &_meta[*at].second : nullptr;
}

const TradeLineRecord* TradeRaysManager::_record(const Key& key) const {
  const std::optional<std::size_t> at = _meta_position(key);
  return at ? &_meta[*at].second : nullptr;
}

// An erase moves every later record down one place, so both indexes are marked stale and rebuilt
// at their next lookup. The iterator is left on the following record, so a loop must not advance
// it as well.
void TradeRaysManager::_erase_meta(std::vector<std::pair<Key, TradeLineRecord>>::iterator& it) {
  it = _meta.erase(it);
  _meta_index_stale = true;
  _meta_uid_index_stale = true;
}

void TradeRaysManager::_clear_meta() {
  _meta.clear();
  _meta_index.clear();
  // Empty indexes match an empty vector exactly, so no rebuild is due.
  _meta_index_stale = false;
  _meta_uid_index.clear();
  _meta_uid_indexed = 0;
  _meta_uid_index_stale = false;
}

// ---- records -----------------------------------------------------------------

void TradeRaysManager::create_lines_for_position(int chart_id, const QString& symbol, std::int64_t ticket,
                                                 double entry, std::optional<double> sl, std::optional<double> tp,
                                                 const std::optional<QString>& side, std::optional<double> volume,
                                                 const std::optional<QString>& account_key) {
  const QString sym = symbol.trimmed().toUpper();
  // The negated test also refuses an entry that is not a number, for which every comparison is
  // false.
  if (chart_id <= 0 || ticket <= 0 || !(entry > 0) || !std::isfinite(entry) || sym.isEmpty()) return;
  const std::optional<QString> acct = _account_or_active(account_key);
  const PositionUid uid = _make_uid(acct, ticket);
  const Key key{chart_id, uid};
  TradeLineRecord* rec = _record(key);
  // The lookup above has just refreshed the index if it was stale, so a new record can be entered
  // at its place at once, which spares the next lookup a rebuild.
  if (rec == nullptr) {
    _meta.emplace_back(key, Json::object());
    if (!_meta_index_stale) _meta_index.emplace(key, _meta.size() - 1);
    rec = &_meta.back().second;
  }
  // The copy keeps the earlier side, volume and profit, so a call that lacks them doesn't wipe
  // what is known. For a new record it is empty, and profit starts at 0.0.
  const Json old = *rec;
  TradeLineRecord& r = *rec;
  r["uid"] = uid.toStdString();
  r["ticket"] = ticket;
  r["account_key"] = acct ? Json(acct->toStdString()) : Json();
  r["symbol"] = sym.toStdString();
  QString s = side.value_or(QString()).trimmed().toLower();
  if (s.isEmpty()) {
    const Json earlier = old.value("side", Json());
    if (earlier.is_string()) s = QString::fromStdString(earlier.get<std::string>());
  }
  r["side"] = s.isEmpty() ? Json() : Json(s.toStdString());
  if (volume && std::isfinite(*volume)) r["volume"] = *volume;
  else r["volume"] = old.value("volume", Json());
  r["entry"] = entry;
  const Json profit = old.value("profit", Json());
  r["profit"] = profit.is_number() ? profit : Json(0.0);

  _ensure_meta_math(chart_id, uid, sym, acct);
  _last_prices[key] = _apply_position_drag_hold(chart_id, uid, _normalize_level(sl), _normalize_level(tp));
  // The first poll after an opening may not list the position yet; the hold keeps prune_positions
  // from dropping its lines until it runs out.
  _hold_new_position(chart_id, uid, NEW_POSITION_HOLD_MS);
  _schedule_chart_flush(chart_id, acct, DEFAULT_FLUSH_DELAY_MS);
}

void TradeRaysManager::refresh_position_lines(std::int64_t ticket, const std::optional<QString>& account_key,
                                              std::optional<double> sl, std::optional<double> tp) {
  if (ticket <= 0) return;
  const std::optional<QString> acct = _account_or_active(account_key);
  const PositionUid uid = _make_uid(acct, ticket);
  // Only a positive stop ends the mark, and the signal goes out only if there was one; a missing
  // or zero stop leaves it in place.
  if (sl && *sl > 0.0 && _stop_missing.erase(uid) > 0) emit stop_marks_changed();
  // The charts are gathered before anything is updated, each chart once, in the order of their
  // records.
  std::vector<int> charts;
  for (const auto& [k, rec] : _meta) {
    if (k.second == uid && std::find(charts.begin(), charts.end(), k.first) == charts.end()) charts.push_back(k.first);
  }
  for (const int chart_id : charts) {
    _last_prices[{chart_id, uid}] = _apply_position_drag_hold(chart_id, uid, _normalize_level(sl), _normalize_level(tp));
    // With the hold gone, the next prune_positions whose list lacks this ticket drops the lines.
    _clear_new_position_hold(uid, chart_id);
    _schedule_chart_flush(chart_id, acct, 0);
  }
}

void TradeRaysManager::remove_position_lines(std::int64_t ticket, const std::optional<QString>& account_key) {
  const std::optional<QString> acct = _account_or_active(account_key);
  const PositionUid uid = _make_uid(acct, ticket);
  // Collects the charts while entries are being erased, because afterwards nothing tells which
  // charts still show the old lines.
  std::set<int> charts;
  const auto drop = [&](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (it->first.second == uid) {
        charts.insert(it->first.first);
        it = map.erase(it);
      } else {
        ++it;
      }
    }
  };
  drop(_last_prices);
  drop(_pending_ignore_until_ms);
  // _meta is a vector with indexes over it, so it can't go through the map helper above and needs
  // _erase_meta.
  for (auto it = _meta.begin(); it != _meta.end();) {
    if (it->first.second == uid) {
      charts.insert(it->first.first);
      _erase_meta(it);
    } else {
      ++it;
    }
  }
  drop(_position_drag_state);
  drop(_new_position_hold_until_ms);
  if (_stop_missing.erase(uid) > 0) emit stop_marks_changed();
  for (const int chart_id : charts) {
    if (chart_id > 0) _schedule_chart_flush(chart_id, acct, DEFAULT_FLUSH_DELAY_MS);
  }
}

void TradeRaysManager::clear_all_trade_lines() {
  // The chart ids have to be read before the maps are cleared. If no entry names a chart, the open
  // panels are flushed instead, so that leftover lines are redrawn too.
  std::set<int> charts;
  for (const auto& [k, v] : _last_prices) charts.insert(k.first);
  for (const auto& [k, v] : _pending_ignore_until_ms) charts.insert(k.first);
  for (const auto& [k, v] : _meta) charts.insert(k.first);
  for (const auto& [k, v] : _position_drag_state) charts.insert(k.first);
  for (const auto& [k, v] : _new_position_hold_until_ms) charts.insert(k.first);
  _last_prices.clear();
  _pending_ignore_until_ms.clear();
  _clear_meta();
  _position_drag_state.clear();
  _new_position_hold_until_ms.clear();
  if (charts.empty()) {
    for (const int id : _iter_panels()) charts.insert(id);
  }
  for (const int chart_id : charts) {
    if (chart_id > 0) _schedule_chart_flush(chart_id, std::nullopt, DEFAULT_FLUSH_DELAY_MS);
  }
}

// Stores nothing about the order: it checks the chart, symbol, tag and price, then schedules a
// flush of that chart.
void TradeRaysManager::create_pending_order_line(int chart_id, const QString& symbol, const QString& client_tag,
                                                 const QString&, const Json& price, const Json&, const Json&,
                                                 const std::optional<QString>& account_key, const Json&, bool,
                                                 const QString&, const Json&, const Json&, const Json& delay_ms) {
  const std::optional<double> p = _safe_float(price);
  if (chart_id <= 0 || symbol.trimmed().isEmpty() || client_tag.trimmed().isEmpty() || !p || !(*p > 0) ||
      !std::isfinite(*p)) {
    return;
  }
  int delay = 0;
  if (!delay_ms.is_null()) {
    const std::optional<double> d = _safe_float(delay_ms);
    // A null delay means at once and unreadable or non-finite input the default delay. A number is
    // cut to whole milliseconds, so 250.7 gives 250, negative ones give 0, and the cap of one day
    // keeps the cast within int.
    if (!d || !std::isfinite(*d)) delay = DEFAULT_FLUSH_DELAY_MS;
    else delay = *d > 0 ? static_cast<int>(std::min(*d, 86400000.0)) : 0;
  }
  _schedule_chart_flush(chart_id, _account_or_active(account_key), delay);
}

void TradeRaysManager::clear_all_pending_order_lines() {
  // The set drops repeated chart ids; the test below skips the 0 that stands for a panel without
  // one.
  std::set<int> charts;
  for (const int id : _iter_panels()) charts.insert(id);
  for (const int chart_id : charts) {
    if (chart_id > 0) _schedule_chart_flush(chart_id, std::nullopt, DEFAULT_FLUSH_DELAY_MS);
  }
}

void TradeRaysManager::prune_pending_orders(const std::set<QString>&, const std::optional<QString>& account_key) {
  std::set<int> charts;
  for (const int id : _iter_panels()) charts.insert(id);
  std::optional<QString> acct;
  // A blank account is passed on as none and not replaced by the active one, unlike in
  // remove_pending_order_line.
  if (account_key && !account_key->trimmed().isEmpty()) acct = account_key->trimmed();
  for (const int chart_id : charts) {
    if (chart_id > 0) _schedule_chart_flush(chart_id, acct, DEFAULT_FLUSH_DELAY_MS);
  }
}

void TradeRaysManager::remove_pending_order_line(const QString& client_tag, std::int64_t order_ticket,
                                                 const std::optional<QString>& account_key) {
  // Either a tag or a positive ticket is enough to go on; neither is used to pick charts, so all
  // open panels are flushed.
  if (client_tag.trimmed().isEmpty() && order_ticket <= 0) return;
  std::set<int> charts;
  for (const int id : _iter_panels()) charts.insert(id);
  const std::optional<QString> acct = _account_or_active(account_key);
  for (const int chart_id : charts) {
    if (chart_id > 0) _schedule_chart_flush(chart_id, acct, DEFAULT_FLUSH_DELAY_MS);
  }
}

// Merges a position's records from all its charts, and for each field the first usable value wins:
// with no stop on the first chart and 1.05 on the second, "sl" is 1.05. An unknown position gives
// nulls and an empty chart list.
Json TradeRaysManager::get_position_snapshot(std::int64_t ticket, const std::optional<QString>& account_key) {
  const std::optional<QString> acct = _account_or_active(account_key);
  const PositionUid uid = _make_uid(acct, ticket);
  Json out = {{"ticket", Json()}, {"uid", Json()},    {"account_key", Json()}, {"symbol", Json()},
              {"side", Json()},   {"volume", Json()}, {"entry", Json()},       {"sl", Json()},
              {"tp", Json()},     {"chart_ids", Json::array()}};
  bool any = false;
  for (const auto& [k, rec] : _meta) {
    if (k.second != uid) continue;
    if (!any) {
      out["ticket"] = ticket;
      out["uid"] = uid.toStdString();
      out["account_key"] = acct ? Json(acct->toStdString()) : Json();
      any = true;
    }
    out["chart_ids"].push_back(k.first);
    for (const char* f : {"symbol", "side"}) {
      const Json v = rec.value(f, Json());
      if (out[f].is_null() && v.is_string() && !v.get<std::string>().empty()) out[f] = v;
    }
    for (const char* f : {"volume", "entry"}) {
      const Json v = rec.value(f, Json());
      if (out[f].is_null() && !v.is_null()) out[f] = v;
    }
    const auto lp = _last_prices.find(k);
    if (lp != _last_prices.end()) {
      if (out["sl"].is_null() && lp->second.first) out["sl"] = *lp->second.first;
      if (out["tp"].is_null() && lp->second.second) out["tp"] = *lp->second.second;
    }
  }
  return out;
}

void TradeRaysManager::sync_open_positions_cache(const std::vector<Json>& positions,
                                                 const std::optional<QString>& account_key) {
  // Without an account the rows can't be matched to uids, so nothing is touched.
  if (!account_key || account_key->trimmed().isEmpty()) return;
  const QString acct = account_key->trimmed();
  // The rows by ticket: a uid of this account is read back to its ticket,
  // so no uid text is built per row.
  std::unordered_map<std::int64_t, const Json*> by_ticket;
  by_ticket.reserve(positions.size());
  for (const Json& row : positions) {
    if (!row.is_object()) continue;
    std::int64_t ticket = _safe_int(member_or_null(row, "ticket"), 0);
    if (ticket <= 0) ticket = _safe_int(member_or_null(row, "position"), 0);
    if (ticket <= 0) continue;
    // If two rows carry the same ticket, the later one is used.
    by_ticket[ticket] = &row;
  }
  const QString prefix = acct + QLatin1Char(':');  // as _make_uid writes it for a key that is set
  const auto row_of = [&](const PositionUid& uid) -> const Json* {
    // Only the exact text _make_uid writes: the prefix, then the ticket's
    // digits without a leading zero.
    if (uid.size() <= prefix.size() || uid.size() - prefix.size() > 19 || !uid.startsWith(prefix)) return nullptr;
    const QStringView digits = QStringView(uid).mid(prefix.size());
    if (digits.front() == QLatin1Char('0')) return nullptr;
    std::uint64_t ticket = 0;
    for (const QChar c : digits) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return nullptr;
      ticket = ticket * 10 + (c.unicode() - '0');
    }
    // Nineteen digits fit an unsigned 64-bit number but may exceed the signed maximum, so the
    // accumulated value is checked before the cast.
    if (ticket > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
    const auto found = by_ticket.find(static_cast<std::int64_t>(ticket));
    return found == by_ticket.end() ? nullptr : found->second;
  };
  // A stop the broker now reports ends the mark; a row not polled yet keeps it.
  bool marks_changed = false;
  for (auto it = _stop_missing.begin(); it != _stop_missing.end();) {
    const Json* found = row_of(*it);
    const std::optional<double> sl = found == nullptr ? std::nullopt : _normalize_level(member_or_null(*found, "sl"));
    if (sl && *sl > 0.0) {
      it = _stop_missing.erase(it);
      marks_changed = true;
    } else {
      ++it;
    }
  }
  // The dock reads the marks on every refresh of its own: only a change is told.
  if (marks_changed) emit stop_marks_changed();
  // One reading of the clock serves the whole poll, so all charts are throttled against the same
  // moment.
  const std::int64_t now = _host->now_ms();
  std::set<int> marked;
  // `_last_prices` and `_meta_index` are sorted alike: one walk along the
  // index finds every record, where a lookup per key compared uid texts.
  auto cursor = _meta_index.cbegin();
  const auto record_of = [&](const Key& key) -> TradeLineRecord* {
    // Equal sizes suggest that the index covers every record; only then does running past the key
    // mean that there is none.
    if (!_meta_index_stale && _meta_index.size() == _meta.size()) {
      while (cursor != _meta_index.cend() && cursor->first < key) ++cursor;
      if (cursor == _meta_index.cend() || cursor->first != key) return nullptr;
      const std::size_t at = cursor->second;
      if (at < _meta.size() && _meta[at].first == key) return &_meta[at].second;
    }
    // A stale index, or one changed behind its back: the full lookup reads
    // it again, and the walk goes on in the index it leaves.
    TradeLineRecord* rec = _record(key);
    // A rebuild clears the index and with it the cursor's node, so the cursor has to be set anew
    // before the walk goes on.
    cursor = _meta_index.lower_bound(key);
    return rec;
  };
  for (auto& [key, drawn] : _last_prices) {
    const Json* found = row_of(key.second);
    if (found == nullptr) continue;
    const Json& row = *found;
    const PolledFields polled = polled_fields(row);
    // The old pair is copied before it is overwritten, because the comparison below is against the
    // levels drawn so far. What is compared is the outcome of the drag hold, not the raw polled
    // levels.
    const LevelPair previous = drawn;
    drawn = _apply_position_drag_hold(key.first, key.second, _normalize_level(*polled.sl),
                                      _normalize_level(*polled.tp));
    try {
      bool structural = _levels_changed(previous.first, drawn.first) || _levels_changed(previous.second, drawn.second);
      bool profit_changed = false;
      TradeLineRecord* rec = record_of(key);
      if (rec != nullptr && rec->is_object()) {
        // Written in place and only where a value differs: a poll that
        // changes nothing copies no record.
        const auto put = [rec](const char* field, const Json& value, bool& changed) {
          Json* at = json_member(*rec, field);
          if (at == nullptr) {
            (*rec)[field] = value;
            changed = true;
          } else if (*at != value) {
            *at = value;
            changed = true;
          } else if (at->type() != value.type()) {
            *at = value;  // the same number, kept as the poll wrote it
          }
        };
        const auto put_side = [rec, &put](const char* side, bool& changed) {
          const Json* at = json_member(*rec, "side");
          if (at != nullptr && at->is_string() && at->get_ref<const std::string&>() == side) return;
          put("side", Json(side), changed);
        };
        const Json& type = *polled.type;
        // Type 0 is a buy and 1 a sell; a missing or any other type leaves the known side alone.
        const std::int64_t side = type.is_null() ? -1 : _safe_int(type, -1);
        if (side == 0) put_side("buy", structural);
        else if (side == 1) put_side("sell", structural);
        if (const Json& v = *polled.volume; v.is_number()) put("volume", v, structural);
        if (const Json& po = *polled.price_open; po.is_number()) {
          // An opening price of zero or less doesn't replace the known entry.
          if (const auto d = _safe_float(po); d && *d > 0) put("entry", Json(*d), structural);
        }
        if (const Json& pr = *polled.profit; pr.is_number()) put("profit", pr, profit_changed);
      } else {
        // No record, or one that is not a map: the copy-and-compare of old.
        Json old = rec ? *rec : Json::object();
        Json copy = old;
        const std::int64_t type = row.contains("type") ? _safe_int(row["type"], -1) : -1;
        if (type == 0) copy["side"] = "buy";
        else if (type == 1) copy["side"] = "sell";
        if (row.contains("volume") && row["volume"].is_number()) copy["volume"] = row["volume"];
        if (const auto po = _safe_float(row.value("price_open", Json())); po && row["price_open"].is_number() && *po > 0) {
          copy["entry"] = *po;
        }
        if (row.contains("profit") && row["profit"].is_number()) copy["profit"] = row["profit"];
        // Only an existing record is written back; the sync never adds one.
        if (rec != nullptr && !copy.empty()) *rec = copy;
        // Profit is taken out of both copies so that a move in profit alone doesn't count as
        // structural, which would bypass the throttle.
        Json old_np = old, new_np = copy;
        old_np.erase("profit");
        new_np.erase("profit");
        structural = structural || old_np != new_np;
        profit_changed = old.value("profit", Json()) != copy.value("profit", Json());
      }
      // During a drag the levels and the record have been updated, but no flush is asked for and
      // the profit stamp stays as it was.
      if (_position_drag_active(key.first, key.second)) continue;
      if (structural) {
        marked.insert(key.first);
        // A structural change always marks the chart and restarts the throttle, since that flush
        // covers the profit as well.
        _profit_flush_last_ms[key.first] = now;
      } else if (profit_changed) {
        const auto stamp = _profit_flush_last_ms.find(key.first);
        // A chart's first profit change passes at once; later ones have to wait until the throttle
        // time has gone by since its last stamp. Stamps are kept per chart, so several positions
        // on it share one.
        if (stamp == _profit_flush_last_ms.end() || now - stamp->second >= PROFIT_FLUSH_THROTTLE_MS) {
          marked.insert(key.first);
          _profit_flush_last_ms[key.first] = now;
        }
      }
    } catch (...) {
      // A row that throws doesn't stop the others; its chart is flushed in case the record was
      // partly written.
      marked.insert(key.first);
    }
  }
  // Each chart is scheduled once, however many of its positions changed.
  for (const int chart_id : marked) {
    if (chart_id > 0) _schedule_chart_flush(chart_id, acct, DEFAULT_FLUSH_DELAY_MS);
  }
}

// Drops the entries of positions that are no longer open, including those of other accounts. It
// schedules no flush itself, and a blank account clears every map it handles.
void TradeRaysManager::prune_positions(const std::vector<Json>& positions, const std::optional<QString>& account_key) {
  const QString acct = account_key.value_or(QString()).trimmed();
  if (acct.isEmpty()) {
    _last_prices.clear();
    _clear_meta();
    _position_drag_state.clear();
    _pending_ignore_until_ms.clear();
    _new_position_hold_until_ms.clear();
    return;
  }
  std::set<PositionUid> open;
  for (const Json& row : positions) {
    if (!row.is_object()) continue;
    std::int64_t ticket = _safe_int(row.value("ticket", Json()), 0);
    if (ticket <= 0) ticket = _safe_int(row.value("position", Json()), 0);
    if (ticket > 0) open.insert(_make_uid(acct, ticket));
  }
  // Keep: this account's open uids, and its vanished ones while still held as new.
  const auto keep = [&](const Key& k) {
    // The account test comes first, so a hold can't keep another account's position.
    if (k.first <= 0 || k.second.isEmpty() || !uid_of_account(k.second, acct)) return false;
    if (open.count(k.second) != 0) return true;
    return _is_new_position_held(k.first, k.second);
  };
  const auto prune_map = [&](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (keep(it->first)) ++it;
      else it = map.erase(it);
    }
  };
  prune_map(_last_prices);
  prune_map(_pending_ignore_until_ms);
  for (auto it = _meta.begin(); it != _meta.end();) {
    if (keep(it->first)) ++it;
    else _erase_meta(it);
  }
  prune_map(_position_drag_state);
  // The keep test isn't used on this map, because it can erase an expired hold from the very map
  // being walked and so invalidate the iterator. A uid that the poll lists needs no hold any more
  // and goes too.
  for (auto it = _new_position_hold_until_ms.begin(); it != _new_position_hold_until_ms.end();) {
    const Key& k = it->first;
    if (k.first <= 0 || !uid_of_account(k.second, acct) || open.count(k.second) != 0 ||
        it->second <= _host->now_ms()) {
      it = _new_position_hold_until_ms.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- new-position hold --------------------------------------------------------

void TradeRaysManager::_hold_new_position(int chart_id, const PositionUid& uid, std::int64_t hold_ms) {
  if (chart_id <= 0 || uid.isEmpty()) return;
  // A negative time counts as zero, and such a hold has already ended when it is next checked.
  // Calling again for the same chart and uid replaces the deadline.
  _new_position_hold_until_ms[{chart_id, uid}] = _host->now_ms() + std::max<std::int64_t>(0, hold_ms);
}

bool TradeRaysManager::_is_new_position_held(int chart_id, const PositionUid& uid, std::optional<std::int64_t> now) {
  const auto it = _new_position_hold_until_ms.find({chart_id, uid});
  if (it == _new_position_hold_until_ms.end()) return false;
  const std::int64_t t = now.value_or(_host->now_ms());
  // The deadline itself counts as over: a hold until 5000 is gone at 5000. An expired entry is
  // erased on the spot, so this check changes the map.
  if (it->second <= 0 || it->second <= t) {
    _new_position_hold_until_ms.erase(it);
    return false;
  }
  return true;
}

void TradeRaysManager::_clear_new_position_hold(const PositionUid& uid, std::optional<int> chart_id) {
  for (auto it = _new_position_hold_until_ms.begin(); it != _new_position_hold_until_ms.end();) {
    // Without a chart id the hold ends on every chart that has the position.
    if (it->first.second == uid && (!chart_id || it->first.first == *chart_id)) it = _new_position_hold_until_ms.erase(it);
    else ++it;
  }
}

// The operations are found by these exact names and take untyped arguments, so a renamed operation
// or a reordered list isn't caught by the compiler. The handlers capture this, so the manager has
// to exist whenever they run.
void TradeRaysManager::register_operations(SafeDispatch& dispatch) {
  // The workspace names the chart only: the current account, at once.
  dispatch.add(QStringLiteral("_schedule_chart_flush"), [this](const QVariantList& args) {
    if (args.isEmpty()) return;
    _schedule_chart_flush(args.at(0).toInt(), _get_active_account_key(), 0);
  });
  dispatch.add(QStringLiteral("_on_chart_trade_tool_mode_changed"), [this](const QVariantList& args) {
    // A list that is too short is ignored, which keeps the at() calls within range.
    if (args.size() < 3) return;
    _on_chart_trade_tool_mode_changed(args.at(0).toInt(), args.at(1).toString(), args.at(2).toBool());
  });
}

}  // namespace orvanta
