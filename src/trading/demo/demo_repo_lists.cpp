// The read side of the demo broker: symbols, open positions, placed orders,
// deals and one closed-trade row per closed position.

#include <algorithm>
#include <cmath>

#include "trading/demo/demo_money.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// Levels use 0 for "not set", so 0 goes out as null while 1.085 stays a number. Negative values
// and NaN fail the same test and also become null.
Json level_or_null(double level) { return level > 0.0 ? Json(level) : Json(); }
Json positive_or_null(double value) { return value > 0.0 ? Json(value) : Json(); }
std::string text(const QString& s) { return s.toStdString(); }
// Replaces a stored 0 with MAGIC, the same substitution _record_deal_locked makes when it writes a
// deal.
std::int64_t magic_or_default(std::int64_t magic) { return magic != 0 ? magic : MAGIC; }

// Epoch seconds from a number or numeric text, fractions cut.
std::optional<std::int64_t> whole_seconds(const Json& value) {
  // Passed to _safe_int as its fallback, so text that cannot be read is told apart from a real 0,
  // which is a valid bound.
  constexpr std::int64_t NOT_A_NUMBER = INT64_MIN;
  // Null, booleans, arrays and objects count as an absent bound and are never converted.
  if (!value.is_number() && !value.is_string()) return std::nullopt;
  const std::int64_t v = _safe_int(value, NOT_A_NUMBER);
  if (v == NOT_A_NUMBER) return std::nullopt;
  return v;
}

// An absent or unreadable bound widens the window: the start falls back to 0 and the end to one
// day past now. With now at 1000000, two null bounds give {0, 1086400}. The bounds are not
// swapped, so a start later than the end matches no rows.
std::pair<std::int64_t, std::int64_t> window_bounds(const Json& from, const Json& to) {
  return {whole_seconds(from).value_or(0), whole_seconds(to).value_or(_now_pair().first + 86400)};
}

// One demo_deals row, shared by the plain deal list and the closed-trade summary. The account
// number is left out because both queries already filter on it.
struct DealRecord {
  std::int64_t ticket = 0, order_id = 0, position_id = 0;
  QString symbol;
  int type = 0, entry = 0, reason = 0;
  double volume = 0.0, price = 0.0, profit = 0.0, swap = 0.0, commission = 0.0;
  std::int64_t magic = 0;
  QString comment;
  std::int64_t time = 0, time_msc = 0;
};

// The order of these names is a contract with read_deal, which reads by index. Moving or inserting
// a column here without the same change there would put values into the wrong fields.
const char* const DEAL_COLUMNS =
    "ticket, order_id, position_id, symbol, type, entry, reason, volume, price, profit, swap, commission, magic,"
    " comment, time, time_msc";

// Copies the row the statement stands on, so step() must have returned true just before. Indexes 0
// to 15 follow DEAL_COLUMNS.
DealRecord read_deal(sqlite::Statement& st) {
  DealRecord d;
  d.ticket = st.column_int64(0);
  d.order_id = st.column_int64(1);
  d.position_id = st.column_int64(2);
  d.symbol = st.column_text(3);
  d.type = static_cast<int>(st.column_int64(4));
  d.entry = static_cast<int>(st.column_int64(5));
  d.reason = static_cast<int>(st.column_int64(6));
  d.volume = st.column_double(7);
  d.price = st.column_double(8);
  d.profit = st.column_double(9);
  d.swap = st.column_double(10);
  d.commission = st.column_double(11);
  d.magic = st.column_int64(12);
  d.comment = st.column_text(13);
  d.time = st.column_int64(14);
  d.time_msc = st.column_int64(15);
  return d;
}

}  // namespace

ProxyCallResult DemoRepo::symbols(const QString& account_no) {
  QMutexLocker guard(&_lock);
  ensure_account(account_no);
  Json list = Json::array();
  for (const QString& s : catalog_symbols()) list.push_back(text(s));
  return ProxyCallResult::success(std::move(list));
}

// Takes one quote and hands its tick on to _position_profit, so the shown price and the shown
// profit come from the same moment. The caller holds _lock.
Json DemoRepo::_position_list_row(const QString& account_no, const DemoPositionRow& p) {
  const DemoQuoteResult q = quote(account_no, p.symbol);
  DemoTick tick;
  // With no quote the open price stands in for the market, so the row still appears, with
  // price_current equal to price_open and a profit of 0.
  tick.bid = tick.ask = tick.last = p.price_open;
  if (q.ok) tick = q.tick;
  // A position is valued at the side that would close it: a buy at the bid, a sell at the ask.
  // With bid 1.1000 and ask 1.1002, a buy shows 1.1000 and a sell 1.1002.
  const double current = p.type == POSITION_TYPE_BUY ? tick.bid : tick.ask;
  const double profit = q.ok ? _position_profit(account_no, p, tick) : 0.0;
  return Json{{"ticket", p.ticket},
              {"position", p.ticket},
              {"symbol", text(p.symbol)},
              {"type", p.type},
              {"volume", p.volume},
              {"price_open", p.price_open},
              {"price_current", current},
              {"sl", level_or_null(p.sl)},
              {"tp", level_or_null(p.tp)},
              {"swap", 0.0},
              {"profit", _round6(profit)},
              {"time", p.time},
              {"time_msc", p.time_msc},
              {"time_update", p.time_update != 0 ? p.time_update : p.time},
              {"time_update_msc", p.time_update_msc != 0 ? p.time_update_msc : p.time_msc},
              {"comment", text(p.comment)},
              {"magic", magic_or_default(p.magic)}};
}

ProxyCallResult DemoRepo::positions(const QString& account_no_in, const QString& symbol) {
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  // Runs before the rows are read, so whatever it changes in them already shows in this list.
  _sync_locked(account_no);
  const QString wanted = symbol.trimmed().toUpper();
  Json list = Json::array();
  for (const DemoPositionRow& p : _open_positions_locked(account_no, wanted))
    list.push_back(_position_list_row(account_no, p));
  return ProxyCallResult::success(std::move(list));
}

ProxyCallResult DemoRepo::pending_orders(const QString& account_no_in, const QString& symbol) {
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  _sync_locked(account_no);
  const QString wanted = symbol.trimmed().toUpper();
  Json list = Json::array();
  for (const DemoPendingRow& o : _placed_orders_locked(account_no, wanted)) {
    // The three volume fields are equal because an order is filled whole or not at all.
    // price_current repeats the order's own price, as no quote is taken here.
    list.push_back(Json{{"ticket", o.ticket},
                        {"order", o.ticket},
                        {"symbol", text(o.symbol)},
                        {"type", o.type},
                        {"type_name", text(o.type_name)},
                        {"volume_initial", o.volume},
                        {"volume_current", o.volume},
                        {"volume", o.volume},
                        {"price_open", o.price},
                        {"price_current", o.price},
                        {"price", o.price},
                        {"sl", level_or_null(o.sl)},
                        {"tp", level_or_null(o.tp)},
                        {"time_setup", o.time_setup},
                        {"time_setup_msc", o.time_setup_msc},
                        {"comment", text(o.comment)},
                        {"magic", magic_or_default(o.magic)}});
  }
  return ProxyCallResult::success(std::move(list));
}

ProxyCallResult DemoRepo::history(const QString& account_no_in, const QString&, const Json& from, const Json& to,
                                   const QString& symbol) {
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  _sync_locked(account_no);
  const auto [lo, hi] = window_bounds(from, to);
  const QString wanted = symbol.trimmed().toUpper();
  // Both ends of the window are inclusive, so a deal stamped exactly at the end is listed. Deals
  // of the same second are kept in ticket order.
  sqlite::Statement st = _db.prepare(std::string("SELECT ") + DEAL_COLUMNS +
                                     " FROM demo_deals WHERE account_no = ?1 AND time >= ?2 AND time <= ?3"
                                     " AND (?4 = '' OR symbol = ?4) ORDER BY time ASC, ticket ASC");
  // ?4 occurs twice in the SQL but is bound once. The symbol test is exact, which is why the
  // filter is upper-cased first, as _record_deal_locked does when storing.
  st.bind(1, account_no).bind(2, lo).bind(3, hi).bind(4, wanted);
  Json list = Json::array();
  while (st.step()) {
    const DealRecord d = read_deal(st);
    list.push_back(Json{{"ticket", d.ticket},
                        {"order", d.order_id},
                        {"position_id", d.position_id},
                        {"position", d.position_id},
                        {"symbol", text(d.symbol)},
                        {"type", d.type},
                        {"entry", d.entry},
                        {"reason", d.reason},
                        {"volume", d.volume},
                        {"price", d.price},
                        {"profit", d.profit},
                        {"swap", d.swap},
                        {"commission", d.commission},
                        {"comment", text(d.comment)},
                        {"time", d.time},
                        {"time_msc", d.time_msc},
                        {"magic", magic_or_default(d.magic)}});
  }
  return ProxyCallResult::success(std::move(list));
}

// Picks the closed positions whose closing time lies in the window, then rebuilds each trade from
// its deals: volume-weighted prices, summed results, earlier exits as partials and counts of level
// changes. Rows come back newest opening first.
ProxyCallResult DemoRepo::history_summary(const QString& account_no_in, const Json& from, const Json& to,
                                           const QString& symbol) {
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  _sync_locked(account_no);
  const auto [lo, hi] = window_bounds(from, to);
  const QString wanted = symbol.trimmed().toUpper();

  std::vector<DemoPositionRow> closed;
  {
    // The window tests the first non-zero value of close_time, time_update and time. A row with 0,
    // 500 and 100 is therefore judged at 500. The start is inclusive, the end exclusive.
    sqlite::Statement st = _db.prepare(
        "SELECT ticket FROM demo_positions WHERE account_no = ?1 AND closed = 1"
        " AND (CASE WHEN close_time <> 0 THEN close_time WHEN time_update <> 0 THEN time_update ELSE time END)"
        " >= ?2"
        " AND (CASE WHEN close_time <> 0 THEN close_time WHEN time_update <> 0 THEN time_update ELSE time END)"
        " < ?3 AND (?4 = '' OR symbol = ?4) ORDER BY time DESC, time_msc DESC, ticket DESC");
    st.bind(1, account_no).bind(2, lo).bind(3, hi).bind(4, wanted);
    std::vector<std::int64_t> tickets;
    while (st.step()) tickets.push_back(st.column_int64(0));
    // Drops the finished query before _position_row_locked runs its own lookups; the tickets were
    // gathered first for that reason.
    st = sqlite::Statement();
    for (const std::int64_t t : tickets)
      if (auto row = _position_row_locked(account_no, t, false)) closed.push_back(*row);
  }

  // Keeps the sort key beside the finished JSON, so sorting need not read it back out of the
  // object.
  struct Row {
    Json json;
    std::int64_t key = 0;
  };
  std::vector<Row> rows;
  for (const DemoPositionRow& p : closed) {
    std::vector<DealRecord> entries, exits;
    {
      // Oldest first matters below: exits.back() has to be the final close, and the first entry
      // deal with a comment supplies the text.
      sqlite::Statement st = _db.prepare(std::string("SELECT ") + DEAL_COLUMNS +
                                         " FROM demo_deals WHERE account_no = ?1 AND position_id = ?2"
                                         " ORDER BY time_msc ASC, time ASC, ticket ASC");
      st.bind(1, account_no).bind(2, p.ticket);
      while (st.step()) {
        DealRecord d = read_deal(st);
        // Deals with any other entry code are ignored.
        if (d.entry == DEAL_ENTRY_IN) entries.push_back(std::move(d));
        else if (d.entry == DEAL_ENTRY_OUT) exits.push_back(std::move(d));
      }
    }
    // A position without a closing deal yields no row. This also guarantees that exits.back()
    // below is valid.
    if (exits.empty()) continue;

    double in_volume = 0.0, in_value = 0.0;
    std::int64_t open_time = p.time, open_msc = p.time_msc;
    // Zero means a missing time, not the earliest one. A kept 0 takes a candidate of 500, a kept
    // 500 ignores 0, and 300 then replaces 500.
    auto earliest = [](std::int64_t& kept, std::int64_t candidate) {
      if (candidate != 0 && (kept == 0 || candidate < kept)) kept = candidate;
    };
    QString comment = p.comment.trimmed();
    for (const DealRecord& d : entries) {
      // A deal without real volume or price stays out of both sums, so it cannot skew the average,
      // though its times and comment still count.
      if (d.volume > 1e-9 && d.price > 0.0) {
        in_volume += d.volume;
        in_value += d.volume * d.price;
      }
      earliest(open_time, d.time);
      earliest(open_msc, d.time_msc);
      if (comment.isEmpty()) comment = d.comment.trimmed();
    }
    double out_volume = 0.0, out_value = 0.0, profit = 0.0, swap = 0.0, commission = 0.0;
    Json partials = Json::array();
    for (std::size_t i = 0; i < exits.size(); ++i) {
      const DealRecord& d = exits[i];
      out_volume += d.volume;
      out_value += d.volume * d.price;
      profit += d.profit;
      swap += d.swap;
      commission += d.commission;
      // Each exit except the last becomes a partial: three exits give two partials, a single exit
      // gives an empty list.
      if (i + 1 < exits.size()) {
        partials.push_back(Json{{"deal_ticket", d.ticket},
                                {"time", d.time},
                                {"time_msc", d.time_msc},
                                {"volume", d.volume},
                                {"price", d.price},
                                {"profit", d.profit},
                                {"swap", d.swap},
                                {"commission", d.commission},
                                {"status_key", text(_deal_reason_key(d.reason))},
                                {"status", text(_deal_reason_label(d.reason))},
                                {"reason", d.reason}});
      }
    }
    const DealRecord& last = exits.back();
    double volume = p.initial_volume;
    // The negated comparison also catches NaN. Entry volume is preferred to exit volume as the
    // substitute for a missing initial volume.
    if (!(volume > 1e-9)) volume = in_volume > 1e-9 ? in_volume : out_volume;
    // Weighted by volume: 1 lot at 100 and 3 lots at 104 give 412 / 4 = 103. The checks avoid a
    // division by zero and fall back to the position's own price.
    const double entry_price = (in_volume > 0.0 && in_value > 0.0) ? in_value / in_volume : p.price_open;
    const double exit_price = out_volume > 0.0 && out_value > 0.0 ? out_value / out_volume : p.close_price;
    // Closing data on the position row wins; a 0 there means it was not recorded, and the last
    // exit fills the gap.
    const int reason = p.close_reason != 0 ? p.close_reason : last.reason;
    const std::int64_t close_time = p.close_time != 0 ? p.close_time : last.time;
    const std::int64_t close_msc = p.close_time_msc != 0 ? p.close_time_msc : last.time_msc;

    const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(p.symbol);
    // Levels are doubles, so a change must exceed a quarter point to count. With a point of 0.0001
    // the limit is 0.000025: a one-point move counts, rounding noise does not. Without a spec only
    // the tiny floor applies.
    const double tol = spec ? std::max(0.25 * spec->point, 1e-12) : 1e-12;
    int sl_moves = 0, sl_worse = 0, tp_changes = 0;
    for (const DemoPositionEvent& ev : _position_events_locked(account_no, p.ticket)) {
      // Setting a first stop or removing one counts as a move too, since an absent stop is 0.
      if (std::fabs(ev.new_sl - ev.old_sl) > tol) {
        ++sl_moves;
        // "Worse" is measured against the initial stop, not the previous one. For a buy that began
        // with a stop at 1.0800, going from 1.0850 to 1.0820 is a move but not worse, while 1.0790
        // is.
        if (p.initial_sl > 0.0 && ev.new_sl > 0.0) {
          const bool worse = p.type == POSITION_TYPE_BUY ? ev.new_sl < p.initial_sl - tol
                                                         : ev.new_sl > p.initial_sl + tol;
          if (worse) ++sl_worse;
        }
      }
      if (std::fabs(ev.new_tp - ev.old_tp) > tol) ++tp_changes;
    }
    const std::string key = text(_deal_reason_key(reason));
    // deal_ticket is that of the final exit, while exit_price averages all exits, partial ones
    // included.
    Json row{{"id", p.ticket},
             {"position_id", p.ticket},
             {"position", p.ticket},
             {"deal_ticket", last.ticket},
             {"symbol", text(p.symbol.toUpper())},
             {"side", p.type == POSITION_TYPE_BUY ? "BUY" : "SELL"},
             {"volume", volume},
             {"entry_price", positive_or_null(entry_price)},
             {"exit_price", positive_or_null(exit_price)},
             {"swap", swap},
             {"commission", commission},
             {"profit", profit},
             {"open_time", open_time},
             {"open_time_msc", open_msc},
             {"close_time", close_time},
             {"close_time_msc", close_msc},
             {"close_reason", reason},
             {"close_reason_name", key},
             {"status_key", key},
             {"status", text(_deal_reason_label(reason))},
             {"comment", text(comment)},
             {"partials", partials},
             {"partial_count", partials.size()},
             {"sl_move_count", sl_moves},
             {"sl_worse_count", sl_worse},
             {"tp_change_count", tp_changes}};
    // The key is in milliseconds throughout, so an opening time known only in seconds is
    // multiplied by 1000 before it is compared with the others.
    const std::int64_t sort_key = open_msc != 0 ? open_msc : (open_time != 0 ? open_time * 1000 : close_msc);
    rows.push_back(Row{std::move(row), sort_key});
  }
  // Needed although the query was ordered, because entry deals can move an opening time earlier.
  // Equal keys keep the query's order.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
  Json list = Json::array();
  for (Row& r : rows) list.push_back(std::move(r.json));
  return ProxyCallResult::success(std::move(list));
}

}  // namespace orvanta::demo
