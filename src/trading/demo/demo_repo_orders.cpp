// Order side of the demo broker: market fills, pending placement, changes,
// cancels and triggers, and the deal and balance bookkeeping.

#include <algorithm>
#include <cmath>

#include "trading/demo/demo_money.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// The tables keep 0 for an absent stop or target; answers to callers carry null instead.
Json level_or_null(double level) { return level > 0.0 ? Json(level) : Json(); }

// Ties the text a caller sends to the numeric code that is stored. The pending flag decides
// whether order_create fills at once or only records the order.
struct OrderKind {
  const char* name;
  int type;  // position type for market kinds, order type for pending ones
  bool pending;
};

// Names are lower case because order_create lower-cases its input before comparing. The pending
// names are also stored as type_name and matched again in _pending_fill_side, so renaming one here
// alone would leave orders that never fill.
constexpr OrderKind ORDER_KINDS[] = {
    {"buy", POSITION_TYPE_BUY, false},          {"sell", POSITION_TYPE_SELL, false},
    {"buy_limit", ORDER_TYPE_BUY_LIMIT, true},  {"sell_limit", ORDER_TYPE_SELL_LIMIT, true},
    {"buy_stop", ORDER_TYPE_BUY_STOP, true},    {"sell_stop", ORDER_TYPE_SELL_STOP, true},
};

// read_pending reads these by position, so the order here and the indexes there must change
// together. The state column is missing because both queries already restrict it to 'placed'.
const char* const PENDING_COLUMNS =
    "ticket, account_no, symbol, type, type_name, volume, price, sl, tp, magic, comment, time_setup,"
    " time_setup_msc";

DemoPendingRow read_pending(sqlite::Statement& st) {
  DemoPendingRow row;
  row.ticket = st.column_int64(0);
  row.account_no = st.column_text(1);
  row.symbol = st.column_text(2);
  row.type = static_cast<int>(st.column_int64(3));
  row.type_name = st.column_text(4);
  row.volume = st.column_double(5);
  row.price = st.column_double(6);
  row.sl = st.column_double(7);
  row.tp = st.column_double(8);
  row.magic = st.column_int64(9);
  row.comment = st.column_text(10);
  row.time_setup = st.column_int64(11);
  row.time_setup_msc = st.column_int64(12);
  return row;
}

}  // namespace

// Both account and ticket must match, so a ticket that belongs to another account comes back as
// nullopt, just like one that does not exist.
std::optional<DemoPendingRow> DemoRepo::_pending_row_locked(const QString& account_no, std::int64_t ticket) {
  sqlite::Statement st = _db.prepare(std::string("SELECT ") + PENDING_COLUMNS +
                                     " FROM demo_pending_orders WHERE account_no = ?1 AND ticket = ?2"
                                     " AND state = 'placed'");
  st.bind(1, account_no).bind(2, ticket);
  if (!st.step()) return std::nullopt;
  return read_pending(st);
}

// Copies the rows out before returning, so a caller can fill or delete orders while looping
// without disturbing an open read.
std::vector<DemoPendingRow> DemoRepo::_placed_orders_locked(const QString& account_no, const QString& symbol) {
  std::vector<DemoPendingRow> rows;
  Stmt cached = _cached(std::string("SELECT ") + PENDING_COLUMNS +
                         " FROM demo_pending_orders WHERE account_no = ?1 AND state = 'placed'"
                         " AND (?2 = '' OR symbol = ?2)");
  sqlite::Statement& st = *cached;
  st.bind(1, account_no).bind(2, symbol);
  while (st.step()) rows.push_back(read_pending(st));
  // The query sets no order of its own; sorting by ticket makes the result the same on each call.
  std::sort(rows.begin(), rows.end(),
            [](const DemoPendingRow& a, const DemoPendingRow& b) { return a.ticket < b.ticket; });
  return rows;
}

// Writes only the position. The caller adds the matching entry deal and supplies the transaction
// that holds both.
std::int64_t DemoRepo::_insert_position_locked(const DemoPositionRow& row) {
  // Several parameters are used twice: ?10 and ?11 also fill the update times, and ?4, ?6 and ?7
  // also fill the initial volume, stop and target. history_summary later compares stop moves with
  // that initial stop.
  sqlite::Statement st = _db.prepare(
      "INSERT INTO demo_positions (account_no, symbol, type, volume, price_open, sl, tp, magic, comment, time,"
      " time_msc, time_update, time_update_msc, swap, commission, closed, close_time, close_time_msc,"
      " close_price, close_reason, initial_volume, initial_sl, initial_tp)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?10, ?11, 0.0, 0.0, 0, 0, 0, 0.0, 0, ?4, ?6, ?7)");
  st.bind(1, row.account_no).bind(2, row.symbol).bind(3, row.type).bind(4, row.volume);
  st.bind(5, row.price_open).bind(6, row.sl).bind(7, row.tp).bind(8, row.magic).bind(9, row.comment);
  st.bind(10, row.time).bind(11, row.time_msc);
  st.run();
  // Has to be read before the next insert on this connection, such as the deal, replaces it.
  // Callers use it as the position ticket.
  return _db.last_insert_rowid();
}

// Market kinds become a position and a deal at the current quote; pending kinds become a stored
// order that waits for its price. The shared checks on kind, symbol, volume and quote come first,
// so a refusal there writes no order.
ProxyCallResult DemoRepo::order_create(const QString& account_no_in, const QString& symbol,
                                        const QString& order_type, double volume, std::optional<double> price,
                                        std::optional<double> sl_in, std::optional<double> tp_in,
                                        const QString& comment_in) {
  const QString kind_text = order_type.trimmed().toLower();
  const OrderKind* kind = nullptr;
  for (const OrderKind& k : ORDER_KINDS)
    if (kind_text == QLatin1String(k.name)) kind = &k;
  if (!kind) return ProxyCallResult::failure(QStringLiteral("unsupported order type"));

  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  if (auto [pass, message] = _catalog_trade_gate_locked(symbol); !pass) return ProxyCallResult::failure(message);
  const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(symbol);
  if (!spec) {
    return ProxyCallResult::failure(QStringLiteral(
        "Trading metadata is not available for this symbol yet. Please refresh the symbol catalog and try again."));
  }
  const double lots = _quantize_volume(*spec, volume);
  // Written as a negation so that NaN is refused along with zero and negative sizes.
  if (!(lots > 0.0)) return ProxyCallResult::failure(QStringLiteral("invalid lot size"));

  _sync_locked(account_no);

  // Pending kinds need a live tick as well, since their entry price is checked against the current
  // bid or ask.
  const std::optional<DemoTick> tick = _quote_for_market_actions(account_no, spec->symbol);
  if (!tick) return ProxyCallResult::failure(QStringLiteral("Live market data is not active for ") + spec->symbol);

  const QString comment = comment_in.trimmed().isEmpty() ? QStringLiteral("Orvanta-classic") : comment_in.trimmed();
  const double sl = _level_or_zero(sl_in);
  const double tp = _level_or_zero(tp_in);
  // Tolerance for price comparisons: two prices closer than half a point count as the same level.
  const double half_point = 0.5 * spec->point;
  const int digits = spec->digits;
  // Read once, so the position and its deal carry the same time stamp.
  const auto [now_sec, now_msc] = _now_pair();

  if (!kind->pending) {
    const bool buy = kind->type == POSITION_TYPE_BUY;
    // A buy opens at the ask and a sell at the bid, the opposite of the side used for valuing it,
    // so a new position starts out behind by the spread.
    const double entry = buy ? tick->ask : tick->bid;
    if (!(entry > 0.0)) return ProxyCallResult::failure(QStringLiteral("market price is not available"));
    // A level of 0 means none and skips its check. With a point of 0.0001 and an entry of 1.1000,
    // a BUY stop at 1.0999 passes because it is below 1.09995, while 1.09997 is refused.
    if (buy) {
      if (sl > 0.0 && sl >= entry - half_point)
        return ProxyCallResult::failure(QStringLiteral("for BUY, stop loss must be below entry"));
      if (tp > 0.0 && tp <= entry + half_point)
        return ProxyCallResult::failure(QStringLiteral("for BUY, take profit must be above entry"));
    } else {
      if (sl > 0.0 && sl <= entry + half_point)
        return ProxyCallResult::failure(QStringLiteral("for SELL, stop loss must be above entry"));
      if (tp > 0.0 && tp >= entry - half_point)
        return ProxyCallResult::failure(QStringLiteral("for SELL, take profit must be below entry"));
    }
    DemoPositionRow row;
    row.account_no = account_no;
    row.symbol = spec->symbol;
    row.type = kind->type;
    row.volume = lots;
    row.price_open = _round_to_digits(entry, digits);
    row.sl = sl > 0.0 ? _round_to_digits(sl, digits) : 0.0;
    row.tp = tp > 0.0 ? _round_to_digits(tp, digits) : 0.0;
    row.magic = MAGIC;
    row.comment = comment;
    row.time = now_sec;
    row.time_msc = now_msc;
    // Position and entry deal belong together, so the commit comes only after both inserts. A
    // position without its deal would lack its opening record in the history.
    WriteScope tx(_db);
    const std::int64_t ticket = _insert_position_locked(row);
    _fault("order_create:position");
    // A market order has no row of its own, so the position ticket also serves as the order id. An
    // entry deal realises no profit, hence 0.0.
    const std::int64_t deal = _record_deal_locked(account_no, ticket, ticket, row.symbol, row.type, DEAL_ENTRY_IN,
                                                  DEAL_REASON_CLIENT, lots, row.price_open, 0.0, comment, MAGIC,
                                                  now_sec, now_msc);
    tx.commit();
    return ProxyCallResult::success(Json{{"retcode", RETCODE_DONE},
                                         {"order", ticket},
                                         {"position", ticket},
                                         {"deal", deal},
                                         {"price_open", row.price_open},
                                         {"price_current", row.price_open},
                                         {"sl", level_or_null(row.sl)},
                                         {"tp", level_or_null(row.tp)},
                                         {"comment", comment.toStdString()}});
  }

  // Only pending kinds reach this point; a price sent with a market kind is ignored.
  if (!price || !(*price > 0.0) || !std::isfinite(*price))
    return ProxyCallResult::failure(QStringLiteral("entry price is required"));
  // Rounded before the checks below, so the value compared with the market is the very value that
  // gets stored.
  const double entry = _round_to_digits(*price, digits);
  auto shown = [digits](double value) { return QString::number(value, 'f', digits); };
  const QString name = kind_text;
  // A buy limit waits below the ask, a sell limit above the bid, and stops the other way round.
  // With ask 1.1000 and a point of 0.0001, a buy limit at 1.0999 is accepted and one at 1.1000
  // refused. The half-point gap mirrors _pending_fill_side, so an accepted order does not fill on
  // the same tick.
  if (name == QLatin1String("buy_limit") && !(entry < tick->ask - half_point))
    return ProxyCallResult::failure(QStringLiteral("BUY LIMIT entry must be below current Ask (%1)").arg(shown(tick->ask)));
  if (name == QLatin1String("sell_limit") && !(entry > tick->bid + half_point))
    return ProxyCallResult::failure(QStringLiteral("SELL LIMIT entry must be above current Bid (%1)").arg(shown(tick->bid)));
  if (name == QLatin1String("buy_stop") && !(entry > tick->ask + half_point))
    return ProxyCallResult::failure(QStringLiteral("BUY STOP entry must be above current Ask (%1)").arg(shown(tick->ask)));
  if (name == QLatin1String("sell_stop") && !(entry < tick->bid - half_point))
    return ProxyCallResult::failure(QStringLiteral("SELL STOP entry must be below current Bid (%1)").arg(shown(tick->bid)));

  const double stored_sl = sl > 0.0 ? _round_to_digits(sl, digits) : 0.0;
  const double stored_tp = tp > 0.0 ? _round_to_digits(tp, digits) : 0.0;
  WriteScope tx(_db);
  // The 'placed' state is what the pending lookups filter on; a row without it would never be
  // listed or filled.
  sqlite::Statement st = _db.prepare(
      "INSERT INTO demo_pending_orders (account_no, symbol, type, type_name, volume, price, sl, tp, magic, comment,"
      " time_setup, time_setup_msc, state) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'placed')");
  st.bind(1, account_no).bind(2, spec->symbol).bind(3, kind->type).bind(4, name).bind(5, lots).bind(6, entry);
  st.bind(7, stored_sl).bind(8, stored_tp).bind(9, MAGIC).bind(10, comment).bind(11, now_sec).bind(12, now_msc);
  st.run();
  const std::int64_t ticket = _db.last_insert_rowid();
  tx.commit();
  // The return code says placed, not done, because no position exists until the order triggers.
  return ProxyCallResult::success(Json{{"retcode", RETCODE_PLACED},
                                       {"order", ticket},
                                       {"ticket", ticket},
                                       {"price_open", entry},
                                       {"sl", level_or_null(stored_sl)},
                                       {"tp", level_or_null(stored_tp)},
                                       {"comment", comment.toStdString()}});
}

// On failure returns nullopt and puts the reason in error; on success error is left untouched.
// Modify and cancel share it, so both refuse a ticket whose symbol does not fit the one named.
std::optional<DemoPendingRow> DemoRepo::_named_pending_locked(const QString& account_no, std::int64_t ticket,
                                                               const QString& symbol, QString& error) {
  std::optional<DemoPendingRow> order = _pending_row_locked(account_no, ticket);
  if (!order) {
    error = QStringLiteral("pending order not found");
  } else if (_symbol_mismatch(symbol, order->symbol)) {
    error = QStringLiteral("pending-order symbol mismatch");
    order.reset();
  }
  return order;
}

// Returns the side of the position to open, or -1 while the price is not reached. Buys watch the
// ask and sells the bid. Within half a point counts as reached: with a point of 0.0001, a buy
// limit at 1.1000 fills once the ask is 1.10005 or lower, a buy stop once it is 1.09995 or higher.
int DemoRepo::_pending_fill_side(const DemoPendingRow& order, const DemoSymbolSpec& spec, const DemoTick& tick) {
  const double half_point = 0.5 * spec.point;
  const QString name = order.type_name.trimmed().toLower();
  if (name == QLatin1String("buy_limit")) return tick.ask <= order.price + half_point ? POSITION_TYPE_BUY : -1;
  if (name == QLatin1String("sell_limit")) return tick.bid >= order.price - half_point ? POSITION_TYPE_SELL : -1;
  if (name == QLatin1String("buy_stop")) return tick.ask >= order.price - half_point ? POSITION_TYPE_BUY : -1;
  if (name == QLatin1String("sell_stop")) return tick.bid <= order.price + half_point ? POSITION_TYPE_SELL : -1;
  // An unknown type name never fills.
  return -1;
}

ProxyCallResult DemoRepo::pending_order_modify(const QString& account_no_in, std::int64_t ticket,
                                                const QString& symbol, std::optional<double> price,
                                                std::optional<double> sl, std::optional<double> tp) {
  if (ticket <= 0) return ProxyCallResult::failure(QStringLiteral("order ticket is required"));
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  // The lookup follows the sync, so an order that the sync has just removed is reported as not
  // found rather than changed.
  _sync_locked(account_no);
  QString error;
  const std::optional<DemoPendingRow> order = _named_pending_locked(account_no, ticket, symbol, error);
  if (!order) return ProxyCallResult::failure(error);
  const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(order->symbol);
  if (!spec) return ProxyCallResult::failure(QStringLiteral("unsupported symbol"));
  // An omitted price, stop or target keeps its stored value, so a caller can change just one of
  // them.
  const double new_price = price ? *price : order->price;
  if (!(new_price > 0.0) || !std::isfinite(new_price))
    return ProxyCallResult::failure(QStringLiteral("entry price is invalid"));
  // A stop that is present replaces the stored one, and a zero from _level_or_zero stores "no
  // stop". The clamp turns a negative stored level into 0.
  const double new_sl = sl ? _level_or_zero(sl) : std::max(0.0, order->sl);
  const double new_tp = tp ? _level_or_zero(tp) : std::max(0.0, order->tp);
  const int digits = spec->digits;
  const double stored_price = _round_to_digits(new_price, digits);
  const double stored_sl = new_sl > 0.0 ? _round_to_digits(new_sl, digits) : 0.0;
  const double stored_tp = new_tp > 0.0 ? _round_to_digits(new_tp, digits) : 0.0;
  // A change also resets the setup time, so the order afterwards shows when it was last modified,
  // not when it was first placed.
  const auto [now_sec, now_msc] = _now_pair();
  WriteScope tx(_db);
  sqlite::Statement st = _db.prepare(
      "UPDATE demo_pending_orders SET price = ?1, sl = ?2, tp = ?3, time_setup = ?4, time_setup_msc = ?5"
      " WHERE account_no = ?6 AND ticket = ?7");
  st.bind(1, stored_price).bind(2, stored_sl).bind(3, stored_tp).bind(4, now_sec).bind(5, now_msc);
  st.bind(6, account_no).bind(7, ticket);
  st.run();
  tx.commit();
  return ProxyCallResult::success(Json{{"retcode", RETCODE_DONE},
                                       {"order", ticket},
                                       {"ticket", ticket},
                                       {"price_open", stored_price},
                                       {"sl", level_or_null(stored_sl)},
                                       {"tp", level_or_null(stored_tp)}});
}

ProxyCallResult DemoRepo::pending_order_cancel(const QString& account_no_in, std::int64_t ticket,
                                                const QString& symbol) {
  if (ticket <= 0) return ProxyCallResult::failure(QStringLiteral("order ticket is required"));
  QMutexLocker guard(&_lock);
  const QString account_no = account_no_in.trimmed();
  _sync_locked(account_no);
  QString error;
  const std::optional<DemoPendingRow> order = _named_pending_locked(account_no, ticket, symbol, error);
  if (!order) return ProxyCallResult::failure(error);
  WriteScope tx(_db);
  // The row is deleted, not marked, so a second cancel of the same ticket ends in "pending order
  // not found".
  sqlite::Statement st = _db.prepare("DELETE FROM demo_pending_orders WHERE account_no = ?1 AND ticket = ?2");
  st.bind(1, account_no).bind(2, ticket);
  st.run();
  tx.commit();
  return ProxyCallResult::success(Json{{"retcode", RETCODE_DONE}, {"order", ticket}, {"ticket", ticket}});
}

// Resolves the spec and, when the caller has no tick, a quote, then leaves the fill to
// _trigger_with_spec_locked. False means nothing was written: no spec, no quote, or a price not
// yet reached.
bool DemoRepo::_trigger_pending_locked(const QString& account_no, const DemoPendingRow& order,
                                        const std::optional<DemoTick>& given) {
  const std::optional<DemoSymbolSpec> spec = _spec_for_symbol_locked(order.symbol);
  if (!spec) return false;
  DemoTick tick;
  if (given) {
    tick = *given;
  } else {
    const DemoQuoteResult q = quote(account_no, order.symbol);
    if (!q.ok) return false;
    tick = q.tick;
  }
  return _trigger_with_spec_locked(account_no, order, *spec, tick);
}

// Turns a reached order into a position, its deal and the removal of the order. It opens no
// WriteScope, so the caller must provide the transaction; otherwise a failure between the steps
// could leave both the position and an order that would fill again.
bool DemoRepo::_trigger_with_spec_locked(const QString& account_no, const DemoPendingRow& order,
                                          const DemoSymbolSpec& spec_ref, const DemoTick& tick) {
  const DemoSymbolSpec* spec = &spec_ref;
  const int side = _pending_fill_side(order, *spec, tick);
  // Decided before the first write, so an order that is not due leaves the tables untouched.
  if (side < 0) return false;

  const auto [now_sec, now_msc] = _now_pair();
  DemoPositionRow row;
  row.account_no = account_no;
  row.symbol = order.symbol;
  row.type = side;
  row.volume = order.volume;
  // A quote that jumped through the order price still fills at the order's own price.
  row.price_open = _round_to_digits(order.price, spec->digits);
  row.sl = std::max(0.0, order.sl);
  row.tp = std::max(0.0, order.tp);
  row.magic = order.magic;
  row.comment = order.comment;
  row.time = now_sec;
  row.time_msc = now_msc;
  const std::int64_t ticket = _insert_position_locked(row);
  _fault("trigger:position");
  // The deal names the new position and, as its order id, the ticket of the pending order. That
  // keeps the link to the order after its row is gone.
  _record_deal_locked(account_no, ticket, order.ticket, row.symbol, side, DEAL_ENTRY_IN, DEAL_REASON_CLIENT,
                      row.volume, row.price_open, 0.0, row.comment, row.magic, now_sec, now_msc);
  // Without this removal the next tick at the same price would fill the order a second time.
  sqlite::Statement del = _db.prepare("DELETE FROM demo_pending_orders WHERE account_no = ?1 AND ticket = ?2");
  del.bind(1, account_no).bind(2, order.ticket);
  del.run();
  return true;
}

// Adds one row to the deal history and returns its ticket. It does not touch the balance; a caller
// that realises a profit has to book that through _update_balance_locked.
std::int64_t DemoRepo::_record_deal_locked(const QString& account_no, std::int64_t position_id,
                                            std::int64_t order_id, const QString& symbol, int type_code, int entry,
                                            int reason, double volume, double price, double profit,
                                            const QString& comment, std::int64_t magic,
                                            std::optional<std::int64_t> when_sec,
                                            std::optional<std::int64_t> when_msc) {
  std::int64_t sec = 0, msc = 0;
  // The two times are used only as a pair: if either is absent, both come from the clock, so
  // seconds and milliseconds cannot describe different moments.
  if (!when_sec || !when_msc) {
    std::tie(sec, msc) = _now_pair();
  } else {
    sec = *when_sec;
    msc = *when_msc;
    // A zero or negative second is replaced by the current one, and missing milliseconds are
    // derived from the seconds: 1700000000 with 0 becomes 1700000000000. The order matters, as the
    // second step relies on the first.
    if (sec <= 0) sec = _now_pair().first;
    if (msc <= 0) msc = sec * 1000;
  }
  sqlite::Statement st = _db.prepare(
      "INSERT INTO demo_deals (account_no, position_id, order_id, symbol, type, entry, reason, volume, price,"
      " profit, swap, commission, magic, comment, time, time_msc)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0.0, 0.0, ?11, ?12, ?13, ?14)");
  // Stored trimmed and in upper case because history filters deals by an exact match on an
  // upper-cased symbol.
  st.bind(1, account_no).bind(2, position_id).bind(3, order_id).bind(4, symbol.trimmed().toUpper());
  st.bind(5, type_code).bind(6, entry).bind(7, reason).bind(8, volume).bind(9, price).bind(10, profit);
  st.bind(11, magic != 0 ? magic : static_cast<std::int64_t>(MAGIC)).bind(12, comment).bind(13, sec).bind(14, msc);
  st.run();
  return _db.last_insert_rowid();
}

// Applies a signed change, so a loss is passed as a negative amount: a balance of 1000 with -25
// becomes 975. An account without a row is left alone without an error.
void DemoRepo::_update_balance_locked(const QString& account_no, double amount) {
  // The addition happens inside the statement, so no balance read earlier can overwrite a newer
  // one. updated_at comes from SQLite's clock, in whole seconds.
  sqlite::Statement st = _db.prepare(
      "UPDATE demo_account_state SET balance = balance + ?1, updated_at = CAST(strftime('%s','now') AS INTEGER)"
      " WHERE account_no = ?2");
  st.bind(1, amount).bind(2, account_no);
  st.run();
}

}  // namespace orvanta::demo
