// Life of a demo position: the stop and target scan over stored bars, the
// live test, the sync pass, closes and level changes.

#include <algorithm>
#include <cmath>

#include "trading/demo/demo_money.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// Decides when an open demo position ends at its stop or target, and writes closes and level
// changes to the database. A sync pass first triggers pending orders, then tests each open
// position against stored bars and, if those give no close, against the current quote. Both tests
// are gated by armed times, worked out from the position row and its modify events, so a level is
// not judged by prices from before it was set. Client closes and modifies run a sync first under
// the same lock, and client closes share the pass's closing routine. One-symbol passes keep their
// reads on the repo and reuse them while the database stamp is unchanged.
const char* const POSITION_COLUMNS =
    "ticket, account_no, symbol, type, volume, price_open, sl, tp, magic, comment, time, time_msc, time_update,"
    " time_update_msc, closed, close_time, close_time_msc, close_price, close_reason, initial_volume, initial_sl,"
    " initial_tp";

// Reads by position, so these indexes and the order of names in POSITION_COLUMNS must change
// together. Index 18, for instance, is close_reason and 19 is initial_volume; a name inserted
// before them shifts every later field.
DemoPositionRow read_position(sqlite::Statement& st) {
  DemoPositionRow row;
  row.ticket = st.column_int64(0);
  row.account_no = st.column_text(1);
  row.symbol = st.column_text(2);
  row.type = static_cast<int>(st.column_int64(3));
  row.volume = st.column_double(4);
  row.price_open = st.column_double(5);
  row.sl = st.column_double(6);
  row.tp = st.column_double(7);
  row.magic = st.column_int64(8);
  row.comment = st.column_text(9);
  row.time = st.column_int64(10);
  row.time_msc = st.column_int64(11);
  row.time_update = st.column_int64(12);
  row.time_update_msc = st.column_int64(13);
  row.closed = static_cast<int>(st.column_int64(14));
  row.close_time = st.column_int64(15);
  row.close_time_msc = st.column_int64(16);
  row.close_price = st.column_double(17);
  row.close_reason = static_cast<int>(st.column_int64(18));
  row.initial_volume = st.column_double(19);
  row.initial_sl = st.column_double(20);
  row.initial_tp = st.column_double(21);
  return row;
}

// Serves both event queries below, which therefore have to select the same eight columns in the
// same order.
DemoPositionEvent read_event(sqlite::Statement& st) {
  DemoPositionEvent ev;
  ev.id = st.column_int64(0);
  ev.position_id = st.column_int64(1);
  ev.old_sl = st.column_double(2);
  ev.new_sl = st.column_double(3);
  ev.old_tp = st.column_double(4);
  ev.new_tp = st.column_double(5);
  ev.time = st.column_int64(6);
  ev.time_msc = st.column_int64(7);
  return ev;
}

// Zero in the table stands for "no level", and callers get JSON null for it instead of a price of
// 0.
Json level_or_null(double level) { return level > 0.0 ? Json(level) : Json(); }

QString failed(const char* text) { return QString::fromLatin1(text); }

// A savepoint inside the pass: one order that fails leaves no trace.
class Savepoint {
 public:
  explicit Savepoint(sqlite::Database& db) : _db(db) { _db.exec("SAVEPOINT demo_step"); }
  // Unless release() finished, this undoes the step. ROLLBACK TO reverts the changes but leaves
  // the savepoint on the stack, so RELEASE has to follow to remove it. Errors are swallowed
  // because the destructor may run while another exception is unwinding, where a second one would
  // end the program.
  ~Savepoint() {
    if (_done) return;
    try {
      _db.exec("ROLLBACK TO demo_step");
      _db.exec("RELEASE demo_step");
    } catch (...) {
    }
  }
  // _done is set only after the RELEASE has succeeded, so a release that throws is still rolled
  // back by the destructor.
  void release() {
    _db.exec("RELEASE demo_step");
    _done = true;
  }

 private:
  sqlite::Database& _db;
  bool _done = false;
};

}  // namespace

// ---- rows -----------------------------------------------------------------------

std::optional<DemoPositionRow> DemoRepo::_position_row_locked(const QString& account_no, std::int64_t ticket,
                                                               bool open_only) {
  // With open_only false a closed row is returned too, which lets a close tell "already closed"
  // from "does not exist".
  sqlite::Statement st = _db.prepare(std::string("SELECT ") + POSITION_COLUMNS +
                                     " FROM demo_positions WHERE account_no = ?1 AND ticket = ?2" +
                                     (open_only ? " AND closed = 0" : ""));
  st.bind(1, account_no).bind(2, ticket);
  if (!st.step()) return std::nullopt;
  return read_position(st);
}

// An empty symbol selects every open position of the account; the symbol test is in the SQL so
// that one cached statement serves both uses.
std::vector<DemoPositionRow> DemoRepo::_open_positions_locked(const QString& account_no, const QString& symbol) {
  std::vector<DemoPositionRow> rows;
  Stmt cached = _cached(std::string("SELECT ") + POSITION_COLUMNS +
                         " FROM demo_positions WHERE account_no = ?1 AND closed = 0 AND (?2 = '' OR symbol = ?2)"
                         " ORDER BY ticket ASC");
  sqlite::Statement& st = *cached;
  st.bind(1, account_no).bind(2, symbol);
  while (st.step()) rows.push_back(read_position(st));
  return rows;
}

std::vector<DemoPositionEvent> DemoRepo::_position_events_locked(const QString& account_no,
                                                                  std::int64_t position_id) {
  // Oldest first, with id breaking ties in time. _armed_times lets the last matching event win, so
  // this order decides its result.
  std::vector<DemoPositionEvent> events;
  sqlite::Statement st = _db.prepare(
      "SELECT id, position_id, old_sl, new_sl, old_tp, new_tp, time, time_msc FROM demo_position_events"
      " WHERE account_no = ?1 AND position_id = ?2 AND event_type = 'modify' ORDER BY time_msc ASC, id ASC");
  st.bind(1, account_no).bind(2, position_id);
  while (st.step()) events.push_back(read_event(st));
  return events;
}

std::map<std::int64_t, std::vector<DemoPositionEvent>> DemoRepo::_open_position_events_locked(
    const QString& account_no, const std::vector<std::int64_t>& tickets) {
  std::map<std::int64_t, std::vector<DemoPositionEvent>> events;
  // minmax_element on an empty list returns end iterators, which must not be dereferenced below.
  if (tickets.empty()) return events;
  const auto [lo, hi] = std::minmax_element(tickets.begin(), tickets.end());
  // Gives every requested ticket an entry, empty if it has no events. These entries are also the
  // filter for the range read: for tickets 5 and 9 the query returns events of 5 to 9, and those
  // of 6, 7 and 8 are dropped because they have no entry.
  for (const std::int64_t t : tickets) events[t];
  // One index range over the account's events of these tickets.
  Stmt cached = _cached(
      "SELECT id, position_id, old_sl, new_sl, old_tp, new_tp, time, time_msc FROM demo_position_events"
      " WHERE account_no = ?1 AND position_id >= ?2 AND position_id <= ?3 AND event_type = 'modify'");
  sqlite::Statement& st = *cached;
  st.bind(1, account_no).bind(2, *lo).bind(3, *hi);
  while (st.step()) {
    DemoPositionEvent ev = read_event(st);
    const auto it = events.find(ev.position_id);
    if (it != events.end()) it->second.push_back(ev);
  }
  // The range query has no ORDER BY, so each list is put here into the order that
  // _position_events_locked gets from SQL.
  for (auto& [ticket, list] : events) {
    std::sort(list.begin(), list.end(), [](const DemoPositionEvent& a, const DemoPositionEvent& b) {
      return std::tie(a.time_msc, a.id) < std::tie(b.time_msc, b.id);
    });
  }
  return events;
}

// ---- armed times and the stored-bar scan ----------------------------------------

DemoArmedTimes DemoRepo::_armed_times(const DemoPositionRow& p, const DemoSymbolSpec& spec,
                                       const std::vector<DemoPositionEvent>& events) const {
  // Levels count as equal within a quarter of a point, so rounding noise does not pass for a
  // change. With a point of 0.01 the tolerance is 0.0025; the floor of 1e-12 keeps it above zero
  // if the point is 0.
  const double tol = std::max(0.25 * spec.point, 1e-12);
  const std::int64_t open_ms = p.time_msc != 0 ? p.time_msc : p.time * 1000;
  // Milliseconds are preferred, then seconds times 1000, and a row with no update time at all
  // falls back to its open time.
  const std::int64_t update_ms =
      p.time_update_msc != 0 ? p.time_update_msc : (p.time_update != 0 ? p.time_update : p.time) * 1000;
  const double sl = std::max(0.0, p.sl), tp = std::max(0.0, p.tp);
  std::optional<std::int64_t> sl_armed, tp_armed;
  // A level that still equals the one set at opening counts from the open, unless a later event
  // below replaces that time.
  if (sl > 0.0 && p.initial_sl > 0.0 && std::fabs(p.initial_sl - sl) <= tol) sl_armed = open_ms;
  if (tp > 0.0 && p.initial_tp > 0.0 && std::fabs(p.initial_tp - tp) <= tol) tp_armed = open_ms;
  // Needs the events oldest first, since each match overwrites the one before. An event counts for
  // a level only if it really moved it, and moved it to today's value. With a stop of 100 at open,
  // then 90, then 100 again, the armed time is that of the second change, not the open. An event
  // that moved only the target leaves the stop's time alone.
  for (const DemoPositionEvent& ev : events) {
    const std::int64_t when = ev.time_msc != 0 ? ev.time_msc : ev.time * 1000;
    if (sl > 0.0 && std::fabs(ev.new_sl - ev.old_sl) > tol && std::fabs(ev.new_sl - sl) <= tol) sl_armed = when;
    if (tp > 0.0 && std::fabs(ev.new_tp - ev.old_tp) > tol && std::fabs(ev.new_tp - tp) <= tol) tp_armed = when;
  }
  DemoArmedTimes armed;
  // When neither the opening nor an event explains the level, the later of open and last update is
  // used, so no earlier price can trigger it. A level that is not set keeps the default armed
  // time.
  if (sl > 0.0) armed.sl_armed_msc = sl_armed.value_or(std::max(open_ms, update_ms));
  if (tp > 0.0) armed.tp_armed_msc = tp_armed.value_or(std::max(open_ms, update_ms));
  return armed;
}

DemoArmedTimes DemoRepo::_position_level_armed_times_locked(const QString& account_no,
                                                             const DemoPositionRow& position,
                                                             const DemoSymbolSpec& spec) {
  return _armed_times(position, spec, _position_events_locked(account_no.trimmed(), position.ticket));
}

namespace {

// The earliest armed time of the set levels; 0 when none.
std::int64_t scan_since(const DemoPositionRow& p, const DemoArmedTimes& armed) {
  std::int64_t since = 0;
  for (const auto& [level, when] : {std::pair{p.sl, armed.sl_armed_msc}, std::pair{p.tp, armed.tp_armed_msc}}) {
    // Unset levels and levels without an armed time are left out; otherwise their 0 would be taken
    // for the earliest time.
    if (level > 0.0 && when > 0 && (since == 0 || when < since)) since = when;
  }
  return since;
}

// Plain division rounds towards zero, which for negative times would be too late. Here -1500 over
// 1000 gives -2, not -1. The divisor must be positive.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Finds the first stored bar that reached the stop or the target. The result is in one of three
// states: no mark when there was nothing to scan, a mark without a hit when the window was read to
// its end, or a hit with reason, price and time. The window may be shared with other positions and
// start too early for this one.
DemoHistoryScan DemoRepo::_scan_window(const DemoPositionRow& p, const DemoSymbolSpec& spec,
                                        const DemoArmedTimes& armed, const DemoBarWindow& window) const {
  DemoHistoryScan result;
  const double sl = std::max(0.0, p.sl), tp = std::max(0.0, p.tp);
  if (sl <= 0.0 && tp <= 0.0) return result;
  const std::int64_t since = scan_since(p, armed);
  if (since <= 0 || window.bars.empty()) return result;
  // The bars this position's own window read would give: from one bar before its start.
  const std::int64_t length = std::max<std::int64_t>(1, window.tf_seconds);
  // Worked example: armed at 3,600,500 ms with 60-second bars, the floor is 3600 s and the start
  // 3540 s. Earlier bars, present only for the sake of other positions, are skipped. The binary
  // search relies on the bars being in ascending time.
  const std::int64_t read_start = std::max<std::int64_t>(0, std::max<std::int64_t>(0, floor_div(since, 1000)) - length);
  const auto first = std::lower_bound(window.bars.begin(), window.bars.end(), read_start,
                                      [](const DemoMarketBar& b, std::int64_t t) { return b.t < t; });
  if (first == window.bars.end()) return result;

  // The tests treat bar prices as lying midway between bid and ask, so half the spread is the
  // distance to the side on which the position closes. hp adds half a point of slack against
  // rounding.
  const double half_spread = std::max(0.0, _spread_points(p.account_no, p.symbol, spec) * spec.point / 2.0);
  const double hp = 0.5 * spec.point;
  const bool buy = p.type == POSITION_TYPE_BUY;
  const DemoMarketBar* sl_bar = nullptr;
  const DemoMarketBar* tp_bar = nullptr;
  // A level is tested only on bars that start at or after its armed time. A bar's high and low do
  // not say when they occurred, so the bar in which the level was set could show a price from
  // before it. Armed at 90,000 ms with 60-second bars, the bar from 60,000 to 120,000 is skipped
  // and the one starting at 120,000 is the first tested.
  auto takes_part = [](double level, std::int64_t armed_ms, std::int64_t start, std::int64_t end) {
    if (!(level > 0.0) || armed_ms <= 0 || end <= armed_ms) return false;
    return !(start < armed_ms && armed_ms < end);  // the bar in which it was set
  };
  // Both levels are followed separately and each keeps its first hit, so the loop runs on after
  // one hit until the other is found or the bars end.
  for (auto it = first; it != window.bars.end() && !(sl_bar && tp_bar); ++it) {
    const DemoMarketBar& bar = *it;
    if (bar.t <= 0) continue;
    const std::int64_t start = bar.t * 1000;
    const std::int64_t end = (bar.t + length) * 1000;
    if (!sl_bar && takes_part(sl, armed.sl_armed_msc, start, end)) {
      // For a buy with a stop of 100, a point of 0.01 and a spread of 20 points, half_spread is
      // 0.1 and hp 0.005, so a low of 100.105 or less is a hit. A sell mirrors this on the high.
      const bool hit = buy ? bar.l <= sl + half_spread + hp : bar.h >= sl - half_spread - hp;
      if (hit) sl_bar = &bar;
    }
    if (!tp_bar && takes_part(tp, armed.tp_armed_msc, start, end)) {
      // The spread works against the target: with the same numbers, a buy with a target of 110
      // needs a high of at least 110.095, so a bar that just touches 110 is not enough.
      const bool hit = buy ? bar.h >= tp + half_spread - hp : bar.l <= tp - half_spread + hp;
      if (hit) tp_bar = &bar;
    }
  }
  // Set even when no bar was late enough to be tested: the window has been looked at, and the sync
  // pass may record how far.
  result.has_mark = true;
  const DemoMarketBar* chosen = nullptr;
  // If both levels were reached in the same bar, the stop wins, since the bar cannot tell which
  // came first.
  if (sl_bar && (!tp_bar || sl_bar->t <= tp_bar->t)) {
    chosen = sl_bar;
    result.reason = DEAL_REASON_SL;
    // The close is priced at the level itself, not at the bar's low or high, even when the bar
    // went well beyond it.
    result.close_price = _round_to_digits(sl, spec.digits);
  } else if (tp_bar) {
    chosen = tp_bar;
    result.reason = DEAL_REASON_TP;
    result.close_price = _round_to_digits(tp, spec.digits);
  }
  if (chosen) {
    result.hit = true;
    // The exact moment inside the bar is unknown, so the start of the bar stands for the hit time.
    result.time = chosen->t;
    result.time_msc = chosen->t * 1000;
    result.scanned_until = chosen->t;
    result.scanned_until_msc = chosen->t * 1000;
  } else {
    result.scanned_until = window.bars.back().t;
    result.scanned_until_msc = window.bars.back().t * 1000;
  }
  return result;
}

// The scan for a single position, with its own bar window. An empty result, without mark or hit,
// comes back when the symbol has no spec, no level is set or no armed time is known.
DemoHistoryScan DemoRepo::_resolve_position_from_history_locked(const QString& account_no,
                                                                 const DemoPositionRow& position) {
  const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(position.symbol);
  if (!spec) return {};
  if (!(position.sl > 0.0) && !(position.tp > 0.0)) return {};
  const DemoArmedTimes armed = _position_level_armed_times_locked(account_no, position, *spec);
  const std::int64_t since = scan_since(position, armed);
  if (since <= 0) return {};
  const DemoBarWindow window = _market_bars_from_db_locked(position.symbol, floor_div(since, 1000));
  return _scan_window(position, *spec, armed, window);
}

// ---- the sync pass ------------------------------------------------------------------

DemoRepo::PassStamp DemoRepo::_pass_stamp_locked() {
  PassStamp stamp;
  try {
    {
      // total_changes() counts the rows changed through this connection, while data_version moves
      // when another connection commits. Kept reads need both, as either one alone misses half of
      // the writes.
      Stmt st = _cached("SELECT total_changes()");
      if (st->step()) stamp.changes = st->column_int64(0);
    }
    {
      Stmt st = _cached("PRAGMA data_version");
      if (st->step()) stamp.data_version = st->column_int64(0);
    }
  } catch (const std::exception&) {
    // Drops a half-filled stamp, so that one good value is not compared without the other.
    return {};
  }
  return stamp;
}

// Reads the open positions of a pass and scans each against stored bars. armed and scans run
// parallel to open by index, so open must not be reordered or filtered after the sort. The rows
// are partial: volume, open price and comment, among others, stay at their defaults, so nothing
// may compute profit from them.
DemoRepo::PassPositions DemoRepo::_read_pass_positions_locked(const QString& account_no, const QString& only,
                                                              const std::function<bool(const QString&)>& wanted) {
  PassPositions pass;
  std::vector<DemoPositionRow>& open = pass.open;
  {
    // Only what the pass looks at; a close reads its row again.
    Stmt st = _cached(
        "SELECT ticket, type, sl, tp, time, time_msc, time_update, time_update_msc, initial_sl, initial_tp, symbol"
        " FROM demo_positions WHERE account_no = ?1 AND closed = 0 AND (?2 = '' OR symbol = ?2)");
    st->bind(1, account_no).bind(2, only);
    open.reserve(256);
    while (st->step()) {
      DemoPositionRow p;
      p.ticket = st->column_int64(0);
      p.account_no = account_no;
      p.type = static_cast<int>(st->column_int64(1));
      p.sl = st->column_double(2);
      p.tp = st->column_double(3);
      p.time = st->column_int64(4);
      p.time_msc = st->column_int64(5);
      p.time_update = st->column_int64(6);
      p.time_update_msc = st->column_int64(7);
      p.initial_sl = st->column_double(8);
      p.initial_tp = st->column_double(9);
      // A one-symbol pass knows the symbol; the others read it.
      p.symbol = only.isEmpty() ? st->column_text(10) : only;
      if (wanted(p.symbol)) open.push_back(std::move(p));
    }
    // Ticket order, sorted here rather than by a temporary b-tree.
    std::sort(open.begin(), open.end(),
              [](const DemoPositionRow& a, const DemoPositionRow& b) { return a.ticket < b.ticket; });
  }

  // Per symbol: spec, modify events and one stored-bar window for all its positions.
  std::map<QString, std::map<std::int64_t, std::vector<DemoPositionEvent>>> events;
  pass.armed.resize(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    const DemoPositionRow& p = open[i];
    auto it = pass.symbols.find(p.symbol);
    // The first position of a symbol sets up the symbol's context, and collects the tickets of all
    // its other positions so that a single event query covers them.
    if (it == pass.symbols.end()) {
      PassSymbol ctx;
      ctx.spec = _spec_for_symbol_locked(p.symbol);
      if (ctx.spec) {
        std::vector<std::int64_t> tickets;
        for (const DemoPositionRow& q : open)
          if (q.symbol == p.symbol) tickets.push_back(q.ticket);
        events[p.symbol] = _open_position_events_locked(account_no, tickets);
      }
      it = pass.symbols.emplace(p.symbol, std::move(ctx)).first;
    }
    PassSymbol& ctx = it->second;
    // Without a spec there is no point size to compare levels with. Such positions stay in the
    // list with empty armed times and scans, and _sync_locked passes over them.
    if (!ctx.spec) continue;
    const auto& symbol_events = events[p.symbol];
    const auto ev = symbol_events.find(p.ticket);
    pass.armed[i] =
        _armed_times(p, *ctx.spec, ev == symbol_events.end() ? std::vector<DemoPositionEvent>{} : ev->second);
    const std::int64_t since = scan_since(p, pass.armed[i]);
    // The window has to reach back to the earliest armed time of the symbol's positions;
    // _scan_window then trims it for each of them.
    if (since > 0 && (ctx.since_min == 0 || since < ctx.since_min)) ctx.since_min = since;
  }
  for (auto& [symbol, ctx] : pass.symbols) {
    if (!ctx.spec || ctx.since_min <= 0) continue;
    try {
      ctx.window = _market_bars_from_db_locked(symbol, floor_div(ctx.since_min, 1000));
    } catch (...) {
      // A failed bar read costs these positions only their history scan. Their scans stay empty,
      // without a hit or a mark, and the live quote test still runs.
      ctx.window_ok = false;
    }
  }
  pass.scans.resize(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    const auto it = pass.symbols.find(open[i].symbol);
    if (it == pass.symbols.end() || !it->second.spec || !it->second.window_ok) continue;
    try {
      pass.scans[i] = _scan_window(open[i], *it->second.spec, pass.armed[i], it->second.window);
    } catch (...) {
      pass.scans[i] = {};
    }
  }
  return pass;
}

// Brings one account up to date. Without a symbol set it covers every symbol, and with an empty
// set it only ensures the account and commits. The lock is taken again here although callers such
// as position_close already hold it, so _lock must be recursive.
void DemoRepo::_sync_locked(const QString& account_no_in, const std::optional<std::set<QString>>& symbols) {
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  std::optional<std::set<QString>> filter;
  if (symbols) {
    filter.emplace();
    for (const QString& s : *symbols) filter->insert(_canonical_display_symbol(s));
  }
  // Non-empty only for a pass over exactly one symbol; this is what turns on the narrower SQL
  // reads and the kept results below.
  const QString only = (filter && filter->size() == 1) ? *filter->begin() : QString();
  auto wanted = [&filter, &only](const QString& symbol) {
    if (!only.isEmpty()) return true;  // the reads already hold only that symbol
    return !filter || filter->count(_canonical_display_symbol(symbol)) > 0;
  };

  WriteScope tx(_db);
  ensure_account(account_no);

  // One quote per symbol and pass, so all its orders and positions are judged by the same tick. A
  // missing quote is remembered too and not asked for again. The references handed out stay valid
  // because std::map does not move its elements on insertion.
  std::map<QString, std::optional<DemoTick>> quotes;
  // Keyed by the stored symbol, which is already canonical for rows this
  // broker wrote; the quote itself is asked for the canonical form.
  auto quote_for = [&](const QString& symbol) -> const std::optional<DemoTick>& {
    auto it = quotes.find(symbol);
    if (it == quotes.end())
      it = quotes.emplace(symbol, _quote_for_market_actions(account_no, _canonical_display_symbol(symbol))).first;
    return it->second;
  };

  std::map<QString, std::optional<DemoSymbolSpec>> specs;
  auto spec_for = [&](const QString& symbol) -> const std::optional<DemoSymbolSpec>& {
    auto it = specs.find(symbol);
    if (it == specs.end()) it = specs.emplace(symbol, _spec_for_symbol_locked(symbol)).first;
    return it->second;
  };
  // A one-symbol pass keeps what it read while the database stays unchanged.
  const bool keep = !only.isEmpty();
  const std::pair<QString, QString> key{account_no, only};
  if (!filter || !filter->empty()) {
    std::vector<DemoPendingRow> read_orders;
    const std::vector<DemoPendingRow>* placed = nullptr;
    if (keep) {
      // Taken before the rows are read, so any change counted later makes the next pass read them
      // again.
      const PassStamp now = _pass_stamp_locked();
      auto it = _pass_orders.find(key);
      if (it == _pass_orders.end() || !now.valid() || !(it->second.stamp == now)) {
        PassOrders fresh{now, _placed_orders_locked(account_no, only)};
        it = _pass_orders.insert_or_assign(key, std::move(fresh)).first;
      }
      // Points into the kept entry, so nothing in the order loop may replace or erase that entry
      // while it is being walked.
      placed = &it->second.placed;
    } else {
      read_orders = _placed_orders_locked(account_no, only);
      placed = &read_orders;
    }
    // A trigger writes, and the next pass then reads the orders again.
    for (const DemoPendingRow& order : *placed) {
      if (!wanted(order.symbol)) continue;
      const std::optional<DemoTick>& tick = quote_for(order.symbol);
      if (!tick) continue;
      try {
        const std::optional<DemoSymbolSpec>& spec = spec_for(order.symbol);
        // A negative side means that the tick does not fill this order yet, and the order stays
        // placed.
        if (!spec || _pending_fill_side(order, *spec, *tick) < 0) continue;
        // Covers this one order's writes. If the trigger throws, they are undone and the loop goes
        // on, while orders filled earlier in the pass are kept.
        Savepoint step(_db);
        _trigger_with_spec_locked(account_no, order, *spec, *tick);
        step.release();
      } catch (...) {
      }
    }
  }

  PassPositions read_positions;
  const PassPositions* pass = &read_positions;
  if (keep) {
    // Taken after the triggers: a filled order opened a row to look at.
    const PassStamp now = _pass_stamp_locked();
    auto it = _pass_positions.find(key);
    // A reused entry brings its armed times and bar scans with it, not just the rows, so a tick
    // without a write in between costs only the live test.
    if (it == _pass_positions.end() || !now.valid() || !(it->second.stamp == now)) {
      PassPositions fresh = _read_pass_positions_locked(account_no, only, wanted);
      fresh.stamp = now;
      it = _pass_positions.insert_or_assign(key, std::move(fresh)).first;
    }
    pass = &it->second;
  } else if (!filter || !filter->empty()) {
    read_positions = _read_pass_positions_locked(account_no, only, wanted);
  }
  const std::vector<DemoPositionRow>& open = pass->open;
  const std::vector<DemoArmedTimes>& armed = pass->armed;

  // Evaluation times to write, grouped by value. Within one bar only the
  // milliseconds move, and a write of them alone leaves the index on
  // time_update untouched.
  struct Stamp {
    Json msc_only = Json::array();
    Json both = Json::array();
  };
  std::map<std::pair<std::int64_t, std::int64_t>, Stamp> stamps;
  auto stamp = [&stamps](const DemoPositionRow& p, std::int64_t sec, std::int64_t msc) {
    // Skipping equal values saves more than a write: an update would also move the database stamp
    // and make the next pass read everything again.
    if (p.time_update == sec && p.time_update_msc == msc) return;
    Stamp& group = stamps[{sec, msc}];
    (p.time_update == sec ? group.msc_only : group.both).push_back(p.ticket);
  };
  // For positions the live test cannot judge: the end of the bar scan then serves as their
  // evaluation time. Without a mark nothing is written.
  auto stamp_mark = [&stamp](const DemoPositionRow& p, const DemoHistoryScan& scan) {
    if (!scan.has_mark) return;
    const std::int64_t stored = p.time_update != 0 ? p.time_update : p.time;
    stamp(p, std::max(scan.scanned_until, stored), scan.scanned_until_msc);
  };

  // Closes below write; the rows of this pass stay the ones read before them.
  const PassPositions& kept_pass = *pass;
  const PassSymbol* last_ctx = nullptr;
  QString last_symbol;
  for (std::size_t i = 0; i < open.size(); ++i) {
    const DemoPositionRow& p = open[i];
    // Rows are in ticket order, so symbols may alternate. The lookup is repeated only when the
    // symbol differs from that of the previous row.
    if (!last_ctx || last_symbol != p.symbol) {
      const auto found = kept_pass.symbols.find(p.symbol);
      last_ctx = found == kept_pass.symbols.end() ? nullptr : &found->second;
      last_symbol = p.symbol;
    }
    if (!last_ctx || !last_ctx->spec) continue;
    const DemoSymbolSpec& spec = *last_ctx->spec;
    const DemoHistoryScan& scan = kept_pass.scans[i];
    // History comes before the quote: a level reached in a stored bar closes the position at that
    // bar's time, even if the price has since moved back.
    if (scan.hit && scan.close_price > 0.0 && (scan.reason == DEAL_REASON_SL || scan.reason == DEAL_REASON_TP)) {
      _close_position_locked(account_no, p, scan.close_price, scan.reason, std::nullopt, scan.time, scan.time_msc);
      continue;
    }
    const std::optional<DemoTick>& tick = quote_for(p.symbol);
    if (!tick) {
      stamp_mark(p, scan);
      continue;
    }
    const std::int64_t effective = _tick_effective_msc(*tick);
    const double sl = std::max(0.0, p.sl), tp = std::max(0.0, p.tp);
    // A level with an armed time needs a tick from that time or later: armed at 6000, a tick at
    // 5000 is not ready and one at 6000 is. A tick without a time cannot prove that it is later
    // and does not count either. A level without an armed time is always ready.
    auto ready = [effective](double level, std::int64_t armed_ms) {
      if (!(level > 0.0)) return false;
      return !(armed_ms > 0 && (effective == 0 || effective < armed_ms));
    };
    const bool sl_ready = ready(sl, armed[i].sl_armed_msc);
    const bool tp_ready = ready(tp, armed[i].tp_armed_msc);
    // Applies only when both levels are set and neither is ready. Positions with one level or none
    // go on, and at least get the tick's time as their evaluation time.
    if (sl > 0.0 && tp > 0.0 && !sl_ready && !tp_ready) {
      stamp_mark(p, scan);
      continue;
    }
    const double hp = 0.5 * spec.point;
    double level = 0.0;
    int reason = 0;
    // A buy would close at the bid and a sell at the ask, and the tick has both, so no spread is
    // added here as it is for bars. With a stop of 100 and a point of 0.01, a buy closes at a bid
    // of 100.005 or less. The stop is tested first and wins if both levels are met.
    if (p.type == POSITION_TYPE_BUY) {
      if (sl_ready && tick->bid <= sl + hp) {
        level = sl;
        reason = DEAL_REASON_SL;
      } else if (tp_ready && tick->bid >= tp - hp) {
        level = tp;
        reason = DEAL_REASON_TP;
      }
    } else {
      if (sl_ready && tick->ask >= sl - hp) {
        level = sl;
        reason = DEAL_REASON_SL;
      } else if (tp_ready && tick->ask <= tp + hp) {
        level = tp;
        reason = DEAL_REASON_TP;
      }
    }
    std::int64_t eval_sec = std::max(tick->time, scan.has_mark ? scan.scanned_until : 0);
    std::int64_t eval_msc = tick->time_msc;
    // With neither a tick time nor a scan mark, both values come from the clock as a matching
    // pair.
    if (eval_sec == 0) {
      std::tie(eval_sec, eval_msc) = _now_pair();
    } else if (eval_msc == 0) {
      eval_msc = eval_sec * 1000;
    }
    if (reason != 0) {
      // As in the bar scan, the price is the rounded level and not the quote that reached it.
      _close_position_locked(account_no, p, _round_to_digits(level, spec.digits), reason, std::nullopt, eval_sec,
                             eval_msc);
    } else {
      stamp(p, eval_sec, eval_msc);
    }
  }

  // One statement per distinct time: the tickets travel as a JSON array that json_each unpacks, so
  // the number of positions does not change the SQL text. The closed = 0 condition keeps the
  // recorded times of closed rows as they are.
  for (const auto& [when, group] : stamps) {
    if (!group.msc_only.empty()) {
      Stmt st = _cached(
          "UPDATE demo_positions SET time_update_msc = ?2 WHERE account_no = ?3 AND closed = 0"
          " AND time_update = ?1 AND ticket IN (SELECT value FROM json_each(?4))");
      st->bind(1, when.first).bind(2, when.second).bind(3, account_no).bind(4, json_compact(group.msc_only));
      st->run();
    }
    if (!group.both.empty()) {
      Stmt st = _cached(
          "UPDATE demo_positions SET time_update = ?1, time_update_msc = ?2 WHERE account_no = ?3 AND closed = 0"
          " AND ticket IN (SELECT value FROM json_each(?4))");
      st->bind(1, when.first).bind(2, when.second).bind(3, account_no).bind(4, json_compact(group.both));
      st->run();
    }
  }
  tx.commit();
}

// Runs a one-symbol pass for each account that holds an open position or a placed order in this
// symbol. Accounts with neither are not touched. The symbol is compared with the stored one in its
// canonical form.
void DemoRepo::_sync_symbol_accounts_locked(const QString& symbol) {
  QMutexLocker guard(&_lock);
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return;
  // Runs with every live tick: read again only after a write.
  const PassStamp now = _pass_stamp_locked();
  auto kept = _pass_accounts.find(canonical);
  if (kept == _pass_accounts.end() || !now.valid() || !(kept->second.stamp == now)) {
    PassAccounts fresh{now, {}};
    Stmt st = _cached(
        "SELECT account_no FROM demo_positions WHERE symbol = ?1 AND closed = 0"
        " UNION SELECT account_no FROM demo_pending_orders WHERE symbol = ?1 AND state = 'placed'");
    st->bind(1, canonical);
    while (st->step()) {
      const QString account = st->column_text(0).trimmed();
      // UNION already removes equal names, but trimming can make two different ones equal, and the
      // account would then be synced twice.
      if (!account.isEmpty() && !fresh.accounts.contains(account)) fresh.accounts.push_back(account);
    }
    kept = _pass_accounts.insert_or_assign(canonical, std::move(fresh)).first;
  }
  // A copy, so the loop does not depend on the kept entry while the passes run.
  const QStringList accounts = kept->second.accounts;
  for (const QString& account : accounts) {
    try {
      _sync_locked(account, std::set<QString>{canonical});
    } catch (...) {
      // One account's failure leaves the others to run.
    }
  }
}

// ---- closes ---------------------------------------------------------------------------

ProxyCallResult DemoRepo::_close_position_locked(const QString& account_no, const DemoPositionRow& position,
                                                  double close_price, int reason, std::optional<double> volume,
                                                  std::optional<std::int64_t> when_sec,
                                                  std::optional<std::int64_t> when_msc) {
  // Only the ticket is taken from the given position; everything else is read fresh. The sync pass
  // depends on this, because its rows lack volume and open price. The position update, the deal
  // and the balance change are separate writes, so the caller must hold a transaction around them.
  const std::optional<DemoPositionRow> row = _position_row_locked(account_no, position.ticket, false);
  if (!row) return ProxyCallResult::failure(failed("position not found"));
  const std::int64_t ticket = row->ticket;
  // Closing a closed position counts as success, so a repeated request does no harm. The reply
  // describes the latest closing deal, with zeros for deal and volume if none is found, and no
  // second profit is booked.
  if (row->closed != 0) {
    std::int64_t deal = 0;
    double deal_volume = 0.0, deal_price = 0.0;
    sqlite::Statement st = _db.prepare(
        "SELECT ticket, volume, price FROM demo_deals WHERE account_no = ?1 AND position_id = ?2 AND entry = 1"
        " ORDER BY time_msc DESC, time DESC, ticket DESC LIMIT 1");
    st.bind(1, account_no).bind(2, ticket);
    if (st.step()) {
      deal = st.column_int64(0);
      deal_volume = st.column_double(1);
      deal_price = st.column_double(2);
    }
    return ProxyCallResult::success(Json{{"retcode", RETCODE_DONE},
                                         {"order", ticket},
                                         {"position", ticket},
                                         {"deal", deal},
                                         {"volume", deal_volume},
                                         {"price", row->close_price != 0.0 ? row->close_price : deal_price},
                                         {"already_closed", true}});
  }
  const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(row->symbol);
  if (!spec) return ProxyCallResult::failure(failed("unsupported symbol"));
  const double open_volume = row->volume;
  if (!(open_volume > 0.0)) return ProxyCallResult::failure(failed("position volume is invalid"));
  double close_volume = open_volume;
  if (volume) {
    // Rounding comes before the cap. A request for 5 lots on a position of 2 therefore ends at
    // exactly the open volume and counts as a full close.
    close_volume = _quantize_volume(*spec, *volume);
    if (!(close_volume > 0.0)) return ProxyCallResult::failure(failed("close volume is invalid"));
    close_volume = std::min(close_volume, open_volume);
  }
  // Positive means a gain for either direction: opened at 100 and closed at 103, a buy gives 3 and
  // a sell -3.
  const double diff = row->type == POSITION_TYPE_BUY ? close_price - row->price_open : row->price_open - close_price;
  const double profit = _profit_for_diff(*spec, diff, close_volume);
  std::int64_t sec = 0, msc = 0;
  // Both times must be given to be used; with only one of them the clock supplies the pair.
  if (when_sec && when_msc) {
    sec = *when_sec;
    msc = *when_msc;
    if (sec <= 0) sec = _now_pair().first;
    if (msc <= 0) msc = sec * 1000;
  } else {
    std::tie(sec, msc) = _now_pair();
  }

  // The small margin lets a close that differs from the open volume only by floating-point noise
  // end the position, rather than leave a tiny remainder open.
  const bool full = close_volume >= open_volume - 1e-12;
  if (full) {
    sqlite::Statement st = _db.prepare(
        "UPDATE demo_positions SET closed = 1, close_time = ?1, close_time_msc = ?2, close_price = ?3,"
        " close_reason = ?4, time_update = ?1, time_update_msc = ?2"
        " WHERE account_no = ?5 AND ticket = ?6 AND closed = 0");
    st.bind(1, sec).bind(2, msc).bind(3, close_price).bind(4, reason).bind(5, account_no).bind(6, ticket);
    st.run();
    // No row changed means that the position was closed after it was read. Returning here, before
    // the deal and the balance, keeps the profit from being booked twice.
    if (_db.changes() == 0) {
      return ProxyCallResult::success(Json{{"retcode", RETCODE_DONE},
                                           {"order", ticket},
                                           {"position", ticket},
                                           {"deal", 0},
                                           {"volume", 0.0},
                                           {"price", close_price},
                                           {"already_closed", true}});
    }
  } else {
    // The row is changed only if it still holds the volume read above. Closing 0.3 of 1.0 writes
    // 0.7, which would be wrong had another close reduced it meanwhile; in that case the call
    // fails before any deal is recorded.
    sqlite::Statement st = _db.prepare(
        "UPDATE demo_positions SET volume = ?1, time_update = ?2, time_update_msc = ?3"
        " WHERE account_no = ?4 AND ticket = ?5 AND closed = 0 AND abs(volume - ?6) <= 1e-9");
    st.bind(1, open_volume - close_volume).bind(2, sec).bind(3, msc).bind(4, account_no).bind(5, ticket);
    st.bind(6, open_volume);
    st.run();
    if (_db.changes() == 0) return ProxyCallResult::failure(failed("position changed while closing"));
  }
  _fault("close:position");
  // Books the volume actually closed, so a partial close leaves its own deal and the position can
  // be closed further later.
  const std::int64_t deal = _record_deal_locked(account_no, ticket, ticket, row->symbol, row->type, DEAL_ENTRY_OUT,
                                                reason, close_volume, close_price, profit, row->comment, row->magic,
                                                sec, msc);
  _fault("close:deal");
  _update_balance_locked(account_no, profit);
  return ProxyCallResult::success(Json{{"retcode", full ? RETCODE_DONE : RETCODE_DONE_PARTIAL},
                                       {"order", ticket},
                                       {"position", ticket},
                                       {"deal", deal},
                                       {"volume", close_volume},
                                       {"price", close_price}});
}

// Looks only at open positions. error is set exactly when nothing is returned, so callers can pass
// it straight on.
std::optional<DemoPositionRow> DemoRepo::_named_position_locked(const QString& account_no, std::int64_t ticket,
                                                                 const QString& symbol, QString& error) {
  std::optional<DemoPositionRow> position = _position_row_locked(account_no, ticket, true);
  if (!position) {
    error = failed("position not found");
  } else if (_symbol_mismatch(symbol, position->symbol)) {
    error = failed("position symbol mismatch");
    position.reset();
  }
  return position;
}

ProxyCallResult DemoRepo::position_close(const QString& account_no_in, std::int64_t ticket, const QString& symbol,
                                          std::optional<double> volume) {
  if (ticket <= 0) return ProxyCallResult::failure(failed("position ticket is required"));
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  // A stop or target that was already reached takes precedence over the client's close. The lookup
  // below then no longer finds the position, and the client gets "position not found".
  _sync_locked(account_no);
  QString error;
  const std::optional<DemoPositionRow> position = _named_position_locked(account_no, ticket, symbol, error);
  if (!position) return ProxyCallResult::failure(error);
  const DemoQuoteResult q = quote(account_no, position->symbol);
  if (!q.ok)
    return ProxyCallResult::failure(q.message.isEmpty() ? failed("market price is not available") : q.message);
  // Closing a buy means selling at the bid, and closing a sell means buying at the ask.
  const double price = position->type == POSITION_TYPE_BUY ? q.tick.bid : q.tick.ask;
  if (!(price > 0.0)) return ProxyCallResult::failure(failed("market price is not available"));
  WriteScope tx(_db);
  ProxyCallResult result = _close_position_locked(account_no, *position, price, DEAL_REASON_CLIENT, volume);
  // Committed only on success; every failure returns without reaching commit().
  if (result.ok) tx.commit();
  return result;
}

ProxyCallResult DemoRepo::position_modify(const QString& account_no_in, std::int64_t ticket, const QString& symbol,
                                           std::optional<double> sl_in, std::optional<double> tp_in) {
  if (ticket <= 0) return ProxyCallResult::failure(failed("position ticket is required"));
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  // Runs the old levels first, so a position whose stop was already reached closes there and
  // cannot have that stop moved away afterwards.
  _sync_locked(account_no);
  QString error;
  const std::optional<DemoPositionRow> position = _named_position_locked(account_no, ticket, symbol, error);
  if (!position) return ProxyCallResult::failure(error);
  const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(position->symbol);
  if (!spec) return ProxyCallResult::failure(failed("unsupported symbol"));
  const std::optional<DemoTick> tick = _quote_from_live(account_no, position->symbol);

  const double old_sl = std::max(0.0, position->sl), old_tp = std::max(0.0, position->tp);
  // A level that is not passed keeps its old value, while one that comes out as zero removes the
  // level.
  const double raw_sl = sl_in ? _level_or_zero(sl_in) : old_sl;
  const double raw_tp = tp_in ? _level_or_zero(tp_in) : old_tp;
  const double new_sl = raw_sl > 0.0 ? _round_to_digits(raw_sl, spec->digits) : 0.0;
  const double new_tp = raw_tp > 0.0 ? _round_to_digits(raw_tp, spec->digits) : 0.0;
  // Must match the tolerance in _armed_times, so that each change recorded here is also recognised
  // there as one. With a point of 0.01, a shift of 0.002 counts as no change and records no event.
  const double tol = std::max(0.25 * spec->point, 1e-12);
  const bool sl_changed = std::fabs(new_sl - old_sl) > tol;
  const bool tp_changed = std::fabs(new_tp - old_tp) > tol;

  std::int64_t sec = 0, msc = 0;
  const std::int64_t effective = tick ? _tick_effective_msc(*tick) : 0;
  // The change is dated by the quote when it has a time, because the sync pass compares this time
  // with later tick times. A different clock could arm the level too early or too late.
  if (effective > 0) {
    msc = effective;
    sec = std::max<std::int64_t>(1, effective / 1000);
  } else {
    std::tie(sec, msc) = _now_pair();
    const std::int64_t stored_msc = position->time_update_msc != 0 ? position->time_update_msc
                                                                   : position->time_update * 1000;
    // Without a quote time the clock is used, but never a time before the last stored evaluation.
    if (stored_msc > msc) {
      msc = stored_msc;
      sec = position->time_update != 0 ? position->time_update : stored_msc / 1000;
    }
  }

  WriteScope tx(_db);
  sqlite::Statement st = _db.prepare(
      "UPDATE demo_positions SET sl = ?1, tp = ?2, time_update = ?3, time_update_msc = ?4"
      " WHERE account_no = ?5 AND ticket = ?6");
  st.bind(1, new_sl).bind(2, new_tp).bind(3, sec).bind(4, msc).bind(5, account_no).bind(6, ticket);
  st.run();
  // The event fixes the moment at which the new level starts to count. Without it _armed_times
  // would fall back to the row's update time, which sync passes keep moving, and stored bars after
  // the change could be missed. The UPDATE above runs even if neither level changed, but then no
  // event is written.
  if (sl_changed || tp_changed) {
    QStringList notes;
    if (sl_changed) notes << QStringLiteral("sl");
    if (tp_changed) notes << QStringLiteral("tp");
    _record_position_event_locked(account_no, ticket, QStringLiteral("modify"), old_sl, new_sl, old_tp, new_tp,
                                  notes.join(QLatin1Char(',')), sec, msc);
  }
  tx.commit();
  return ProxyCallResult::success(Json{{"retcode", RETCODE_DONE},
                                       {"position", ticket},
                                       {"order", ticket},
                                       {"sl", level_or_null(new_sl)},
                                       {"tp", level_or_null(new_tp)}});
}

}  // namespace orvanta::demo
