// Prices of the demo broker: the live quotes pushed by the chart pipeline,
// the display quote with its stored-bar fallback, and the stored-bar window
// that the stop and target scan replays.

#include <algorithm>
#include <cmath>

#include "core/symbol_text.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// Returns a borrowed pointer into bar, so it stays usable only while bar lives and is not
// modified. Null means the key is absent.
const Json* member(const Json& bar, const char* key) {
  const auto it = bar.find(key);
  return it == bar.end() ? nullptr : &*it;
}

// An absent key reads as 0.0, the same as a zero price, so callers test for a positive value
// instead of for presence.
double real_member(const Json& bar, const char* key) {
  const Json* v = member(bar, key);
  return v ? _safe_float(*v, 0.0) : 0.0;
}

std::int64_t int_member(const Json& bar, const char* key) {
  const Json* v = member(bar, key);
  return v ? _safe_int(*v, 0) : 0;
}

}  // namespace

// Runs one query and hands each row to on_row. A std::exception from preparing, binding, stepping
// or the callback ends the read quietly, and rows already delivered keep their effect. Callers
// therefore see a failed read as a short or empty result.
void DemoRepo::_read_rows(const char* sql, const sqlite::Values& values,
                           const std::function<void(sqlite::Statement&)>& on_row) {
  try {
    Stmt st = _cached(sql);
    st->bind_all(values);
    while (st->step()) on_row(*st);
  } catch (const std::exception&) {
  }
}

// Turns one pushed bar into the stored live quote of its symbol and, from the second push on,
// syncs that symbol's accounts. Bars with no usable symbol or price are dropped, and no exception
// reaches the pusher.
void DemoRepo::push_live_bar(const QString& symbol, const QString& timeframe, const Json& bar) {
  try {
    const QString canonical = _canonical_display_symbol(display_symbol_from_full(symbol));
    if (canonical.isEmpty() || !bar.is_object()) return;
    const std::int64_t time = int_member(bar, "time");
    std::int64_t time_msc = int_member(bar, "time_msc");
    // The millisecond time falls back from time_msc to t_msc and then to the seconds field: time
    // 1700000000 alone gives 1700000000000. With none of them positive it stays 0.
    if (time_msc <= 0) time_msc = int_member(bar, "t_msc");
    if (time_msc <= 0) time_msc = time > 0 ? time * 1000 : 0;
    double last = real_member(bar, "last");
    if (!(last > 0.0)) last = real_member(bar, "close");
    // The negated comparison also catches NaN, which a plain last <= 0.0 would let through. The
    // midpoint is used only when both sides are positive.
    if (!(last > 0.0)) {
      const double bid = real_member(bar, "bid");
      const double ask = real_member(bar, "ask");
      if (bid > 0.0 && ask > 0.0) last = (bid + ask) / 2.0;
    }
    if (!(last > 0.0) || !std::isfinite(last)) return;
    std::int64_t updated_msc = _now_pair().second;

    QMutexLocker guard(&_lock);
    const auto previous = _live_quotes.find(canonical);
    // The clock was read before the lock was taken, so another push may have stored a later stamp
    // meanwhile. Stepping one past it keeps stamps from going backwards: stored 1005 and read 1003
    // gives 1006.
    if (previous != _live_quotes.end() && previous->second.updated_msc > updated_msc)
      updated_msc = previous->second.updated_msc + 1;
    // Bid and ask are both stored as last. The bar's own bid and ask matter only for the midpoint
    // above.
    _live_quotes[canonical] = DemoLiveQuote{canonical, time, time_msc, last, last, last, updated_msc};
    const std::int64_t pushes = ++_warmup_counts[canonical];
    // The first push after start only primes the quote.
    if (pushes >= 2) {
      try {
        // Runs after the quote is stored and with _lock still held. If it throws, the new quote
        // stays in place.
        _sync_symbol_accounts_locked(canonical);
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

// Gives a cleaned copy of the stored quote, or nothing when the symbol is unknown or no positive
// last price can be had. A returned quote thus has last above zero, while bid and ask may be 0 for
// missing.
std::optional<DemoLiveQuote> DemoRepo::_live_quote(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return std::nullopt;
  DemoLiveQuote q;
  {
    // The lock covers only the lookup and the copy; the clean-up below works on the local copy.
    QMutexLocker guard(&_lock);
    const auto it = _live_quotes.find(canonical);
    if (it == _live_quotes.end()) return std::nullopt;
    q = it->second;
  }
  if (!(q.last > 0.0) && q.bid > 0.0 && q.ask > 0.0) q.last = (q.bid + q.ask) / 2.0;
  if (!(q.last > 0.0)) return std::nullopt;
  if (!(q.bid > 0.0)) q.bid = 0.0;
  if (!(q.ask > 0.0)) q.ask = 0.0;
  if (q.time < 0) q.time = 0;
  if (q.time_msc < 0) q.time_msc = 0;
  return q;
}

// The spread is zero for every account and symbol, so the half-spread in both quote builders comes
// out as 0 and a side filled from last equals last.
double DemoRepo::_spread_points(const QString&, const QString&, const DemoSymbolSpec&) const { return 0.0; }

// Builds a tick from the live quote alone. Unlike quote(), it returns nothing when there is no
// live price and does not turn to stored bars.
std::optional<DemoTick> DemoRepo::_quote_from_live(const QString& account_no, const QString& symbol) {
  const std::optional<DemoSymbolSpec> spec = spec_for_symbol(symbol);
  if (!spec) return std::nullopt;
  const std::optional<DemoLiveQuote> live = _live_quote(spec->symbol);
  if (!live) return std::nullopt;
  // Half the spread converted from points to price: 10 points of 0.01 would give 0.05 on each side
  // of last.
  const double half = std::max(0.0, _spread_points(account_no, spec->symbol, *spec) * spec->point / 2.0);
  double last = live->last, bid = live->bid, ask = live->ask;
  if (!(last > 0.0) && bid > 0.0 && ask > 0.0) last = (bid + ask) / 2.0;
  if ((!(bid > 0.0) || !(ask > 0.0)) && last > 0.0) {
    bid = last - half;
    ask = last + half;
  }
  if (!(last > 0.0) && bid > 0.0 && ask > 0.0) last = (bid + ask) / 2.0;
  if (!(last > 0.0) || !(bid > 0.0) || !(ask > 0.0)) return std::nullopt;
  DemoTick tick;
  tick.symbol = spec->symbol;
  tick.bid = _round_to_digits(bid, spec->digits);
  tick.ask = _round_to_digits(ask, spec->digits);
  tick.last = _round_to_digits(last, spec->digits);
  // Keeps the rule that ask is not below bid after the two have been rounded separately.
  if (tick.ask < tick.bid) tick.ask = tick.bid;
  tick.time = live->time;
  tick.time_msc = live->time_msc;
  tick.updated_msc = live->updated_msc;
  return tick;
}

// Market actions go through the live-only path, so they get no price from an old stored bar.
std::optional<DemoTick> DemoRepo::_quote_for_market_actions(const QString& account_no, const QString& symbol) {
  return _quote_from_live(account_no, symbol);
}

DemoQuoteResult DemoRepo::quote(const QString& account_no, const QString& symbol) {
  // _live_quote and _mid_price_from_db take _lock again while it is held here, so it has to be a
  // recursive mutex. A plain one would deadlock.
  QMutexLocker guard(&_lock);
  const std::optional<DemoSymbolSpec> spec = spec_for_symbol(symbol);
  if (!spec) return {false, {}, QStringLiteral("symbol is not supported in Orvanta Demo")};
  const double half = std::max(0.0, _spread_points(account_no, spec->symbol, *spec) * spec->point / 2.0);
  DemoTick tick;
  tick.symbol = spec->symbol;
  if (const std::optional<DemoLiveQuote> live = _live_quote(spec->symbol)) {
    tick.last = live->last;
    tick.bid = live->bid;
    tick.ask = live->ask;
    tick.time = live->time;
    tick.time_msc = live->time_msc;
    tick.updated_msc = live->updated_msc;
    if (!(tick.last > 0.0) && tick.bid > 0.0 && tick.ask > 0.0) tick.last = (tick.bid + tick.ask) / 2.0;
    if ((!(tick.bid > 0.0) || !(tick.ask > 0.0)) && tick.last > 0.0) {
      tick.bid = tick.last - half;
      tick.ask = tick.last + half;
    }
  }
  // Since _live_quote returns only quotes with a positive last, this fallback runs when the symbol
  // has no usable live quote.
  if (!(tick.last > 0.0) && (!(tick.bid > 0.0) || !(tick.ask > 0.0))) {
    const auto [price, sec, msc] = _mid_price_from_db(spec->symbol);
    if (!(price > 0.0)) return {false, {}, QStringLiteral("no market data for ") + spec->symbol};
    tick.last = price;
    tick.bid = price - half;
    tick.ask = price + half;
    tick.time = sec;
    tick.time_msc = msc;
    // Zero marks a price that came from a stored bar and not from a live push; _tick_effective_msc
    // then relies on the bar time.
    tick.updated_msc = 0;
  }
  if (!(tick.last > 0.0) && tick.bid > 0.0 && tick.ask > 0.0) tick.last = (tick.bid + tick.ask) / 2.0;
  tick.bid = _round_to_digits(tick.bid, spec->digits);
  tick.ask = _round_to_digits(tick.ask, spec->digits);
  tick.last = _round_to_digits(tick.last > 0.0 ? tick.last : (tick.bid + tick.ask) / 2.0, spec->digits);
  if (tick.ask < tick.bid) tick.ask = tick.bid;
  return {true, tick, QString()};
}

// Picks one price from the stored bars and returns it with its bar time in seconds and
// milliseconds. All zeros mean no usable price was found. Rows are read under the alias keys and
// then under keys matched by suffix, and all compete in consider.
std::tuple<double, std::int64_t, std::int64_t> DemoRepo::_mid_price_from_db(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return {0.0, 0, 0};
  QMutexLocker guard(&_lock);
  struct Candidate {
    int score = 0;
    std::int64_t t = 0;
    double price = 0.0;
  };
  std::optional<Candidate> best;
  auto consider = [&best](std::int64_t t, double close, double bid, double ask) {
    Candidate c;
    // A missing or crossed bid and ask pair is ignored and the row competes with its close at the
    // lower score.
    if (bid > 0.0 && ask > 0.0 && ask >= bid) {
      c.price = (bid + ask) / 2.0;
      c.score = 2;
    } else {
      c.price = close;
      c.score = 1;
    }
    c.t = t;
    if (!(c.price > 0.0) || !std::isfinite(c.price)) return;
    // Score is compared before time, so a midpoint at t=100 beats a plain close at t=200. Among
    // equal scores the newer bar wins, then the higher price.
    if (!best || std::tie(c.score, c.t, c.price) > std::tie(best->score, best->t, best->price)) best = c;
  };
  auto current_row = [&consider](sqlite::Statement& st) {
    consider(st.column_int64(0), st.column_double(1), st.column_double(2), st.column_double(3));
  };
  auto candle_row = [&consider](sqlite::Statement& st) { consider(st.column_int64(0), st.column_double(1), 0, 0); };
  for (const QString& key : _db_symbol_aliases(canonical)) {
    _read_rows("SELECT t, c, bid, ask FROM bar_current WHERE symbol = ?1 ORDER BY t DESC", {key}, current_row);
    // Taking several candles lets an older one serve when the newest has no positive close.
    // Timeframes are not separated here.
    _read_rows("SELECT t, c FROM candles WHERE symbol = ?1 ORDER BY t DESC LIMIT 3", {key}, candle_row);
  }
  const QString pattern = _suffix_like_pattern(canonical);
  _read_rows("SELECT t, c, bid, ask FROM bar_current WHERE symbol LIKE ?1 ESCAPE '\\' ORDER BY t DESC",
            {pattern}, current_row);
  // The 5 newest candles across the suffix-matched keys.
  std::vector<std::pair<std::int64_t, double>> newest;
  for (const QString& key : _suffix_candle_keys_locked(canonical)) {
    // Five per key are enough, because a candle outside its own key's newest five cannot be among
    // the newest five overall.
    _read_rows("SELECT t, c FROM candles WHERE symbol = ?1 ORDER BY t DESC LIMIT 5", {key},
              [&newest](sqlite::Statement& st) { newest.emplace_back(st.column_int64(0), st.column_double(1)); });
  }
  std::stable_sort(newest.begin(), newest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (newest.size() > 5) newest.resize(5);
  for (const auto& [t, c] : newest) consider(t, c, 0, 0);
  if (!best) return {0.0, 0, 0};
  return {best->price, best->t, best->t * 1000};
}

// Collects the distinct timeframe codes found in candles and bar_current for the symbol, sorted
// from shortest to longest. _market_bars_from_db_locked depends on that order, as it takes the
// first.
QStringList DemoRepo::_available_market_timeframes_locked(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  QStringList codes;
  if (canonical.isEmpty()) return codes;
  auto add = [&codes](sqlite::Statement& st) {
    const QString code = st.column_text(0).trimmed().toUpper();
    if (!code.isEmpty() && !codes.contains(code)) codes.push_back(code);
  };
  auto add_codes = [&codes](const QStringList& found) {
    for (const QString& tf : found) {
      const QString code = tf.trimmed().toUpper();
      if (!code.isEmpty() && !codes.contains(code)) codes.push_back(code);
    }
  };
  for (const QString& key : _db_symbol_aliases(canonical)) {
    add_codes(_candle_timeframes_locked(key));
    _read_rows("SELECT DISTINCT tf FROM bar_current WHERE symbol = ?1", {key}, add);
  }
  for (const QString& key : _suffix_candle_keys_locked(canonical)) add_codes(_candle_timeframes_locked(key));
  _read_rows("SELECT DISTINCT tf FROM bar_current WHERE symbol LIKE ?1 ESCAPE '\\'",
            {_suffix_like_pattern(canonical)}, add);
  std::stable_sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
    const std::int64_t sa = _timeframe_seconds(a), sb = _timeframe_seconds(b);
    if (sa != sb) return sa < sb;
    // Codes of equal length are ordered by name, so the result does not depend on which table or
    // key was read first.
    return a < b;
  });
  return codes;
}

// Returns the symbol's bars of its shortest stored timeframe, at most one per bar time, in
// ascending time. No symbol or no timeframe gives a default window.
DemoBarWindow DemoRepo::_market_bars_from_db_locked(const QString& symbol, std::int64_t since_sec) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return {};
  const QStringList tfs = _available_market_timeframes_locked(canonical);
  if (tfs.isEmpty()) return {};
  const QString tf = tfs.front();
  const std::int64_t length = std::max<std::int64_t>(1, _timeframe_seconds(tf));
  const std::int64_t start = std::max<std::int64_t>(0, since_sec);
  // Reads one bar length further back so the bar already open at since_sec is included. With
  // 60-second bars and since_sec 1030, reading starts at 970 and catches the bar of 1020.
  const std::int64_t read_start = std::max<std::int64_t>(0, start - length);

  struct Kept {
    DemoMarketBar bar;
    int priority = 0;
  };
  // Keyed by bar time, so the map both removes duplicates across keys and tables and puts the bars
  // in order.
  std::map<std::int64_t, Kept> kept;
  auto take = [&kept, read_start](sqlite::Statement& st, int priority, bool current) {
    DemoMarketBar bar;
    bar.t = st.column_int64(0);
    bar.o = st.column_double(1);
    bar.h = st.column_double(2);
    bar.l = st.column_double(3);
    bar.c = st.column_double(4);
    // Only the bar_current queries select columns 5 and 6; the candles queries stop at the close.
    if (current) {
      bar.bid = std::max(0.0, st.column_double(5));
      bar.ask = std::max(0.0, st.column_double(6));
    }
    bar.is_current = current;
    if (bar.t <= 0 || bar.t < read_start || !(bar.c > 0.0)) return;
    // The open is repaired first because the high and low fall back on it. A row with only a close
    // of 5 becomes a flat bar at 5.
    if (!(bar.o > 0.0)) bar.o = bar.c;
    if (!(bar.h > 0.0)) bar.h = std::max(bar.o, bar.c);
    if (!(bar.l > 0.0)) bar.l = std::min(bar.o, bar.c);
    // Widens the range to hold open and close: open 10, high 9, close 11 gives high 11.
    bar.h = std::max({bar.h, bar.o, bar.c});
    bar.l = std::min({bar.l, bar.o, bar.c});
    const auto it = kept.find(bar.t);
    // Alias rows (3) outrank suffix rows (1) even when the suffix row is current. At equal
    // priority a current bar replaces a candle, and on a full tie the row read later wins.
    if (it != kept.end() &&
        std::make_pair(priority, current) < std::make_pair(it->second.priority, it->second.bar.is_current))
      return;
    kept[bar.t] = Kept{bar, priority};
  };
  for (const QString& key : _db_symbol_aliases(canonical)) {
    _read_rows("SELECT t, o, h, l, c FROM candles WHERE symbol = ?1 AND tf = ?2 AND t >= ?3 ORDER BY t ASC",
              {key, tf, read_start}, [&](sqlite::Statement& st) { take(st, 3, false); });
    _read_rows(
              "SELECT t, o, h, l, c, bid, ask FROM bar_current WHERE symbol = ?1 AND tf = ?2 AND t >= ?3"
              " ORDER BY t ASC",
              {key, tf, read_start}, [&](sqlite::Statement& st) { take(st, 3, true); });
  }
  const QString pattern = _suffix_like_pattern(canonical);
  for (const QString& key : _suffix_candle_keys_locked(canonical)) {
    _read_rows("SELECT t, o, h, l, c FROM candles WHERE symbol = ?1 AND tf = ?2 AND t >= ?3 ORDER BY t ASC",
              {key, tf, read_start}, [&](sqlite::Statement& st) { take(st, 1, false); });
  }
  _read_rows(
            "SELECT t, o, h, l, c, bid, ask FROM bar_current WHERE symbol LIKE ?1 ESCAPE '\\' AND tf = ?2"
            " AND t >= ?3 ORDER BY t ASC",
            {pattern, tf, read_start}, [&](sqlite::Statement& st) { take(st, 1, true); });

  DemoBarWindow window;
  window.tf_seconds = length;
  window.bars.reserve(kept.size());
  for (const auto& [t, k] : kept) window.bars.push_back(k.bar);
  window.last_time = window.bars.empty() ? 0 : window.bars.back().t;
  return window;
}

// Finds the candle keys that end in a colon plus the symbol, stepping from one distinct key to the
// next instead of reading every candle row.
QStringList DemoRepo::_suffix_candle_keys_locked(const QString& canonical) {
  QStringList keys;
  if (canonical.isEmpty()) return keys;
  // LIKE's folding: ASCII letters match in either case, nothing else does.
  auto ascii_lower = [](QByteArray text) {
    for (char& ch : text)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return text;
  };
  // The leading colon stops partial matches: for EURUSD, a key ending in :EURUSD fits but one
  // ending in :XEURUSD does not.
  const QByteArray wanted = ascii_lower((QStringLiteral(":") + canonical).toUtf8());
  try {
    Stmt next = _cached("SELECT symbol FROM candles WHERE symbol > ?1 ORDER BY symbol LIMIT 1");
    QString after;
    for (;;) {
      next->reset();
      next->bind(1, after);
      if (!next->step()) break;
      // Must advance on every key, matching or not, or the next probe would return the same key
      // forever.
      after = next->column_text(0);
      if (ascii_lower(after.toUtf8()).endsWith(wanted)) keys.push_back(after);
    }
  } catch (const std::exception&) {
    // Drops the keys found so far, so a failed walk looks like no match and not like a partial
    // list.
    return {};
  }
  return keys;
}

// Walks the distinct timeframes of one key the same way, each probe asking for the next tf above
// the last. Codes come back as stored; the caller trims, uppercases and merges them.
QStringList DemoRepo::_candle_timeframes_locked(const QString& key) {
  QStringList tfs;
  try {
    Stmt next = _cached("SELECT tf FROM candles WHERE symbol = ?1 AND tf > ?2 ORDER BY tf LIMIT 1");
    QString after;
    for (;;) {
      next->reset();
      next->bind(1, key).bind(2, after);
      if (!next->step()) break;
      after = next->column_text(0);
      tfs.push_back(after);
    }
  } catch (const std::exception&) {
    return {};
  }
  return tfs;
}

// Latest of the tick's positive times, in milliseconds, or 0 if it has none. For time 10, time_msc
// 9500 and updated_msc 0 the result is 10000.
std::int64_t DemoRepo::_tick_effective_msc(const DemoTick& tick) {
  std::int64_t best = 0;
  if (tick.updated_msc > 0) best = std::max(best, tick.updated_msc);
  if (tick.time_msc > 0) best = std::max(best, tick.time_msc);
  if (tick.time > 0) best = std::max(best, tick.time * 1000);
  return best;
}

// Volume is a constant 0, not taken from the tick.
Json DemoRepo::tick_row(const DemoTick& tick) {
  return Json{{"symbol", tick.symbol.toStdString()},
              {"bid", tick.bid},
              {"ask", tick.ask},
              {"last", tick.last},
              {"time", tick.time},
              {"time_msc", tick.time_msc},
              {"updated_msc", tick.updated_msc},
              {"volume", 0}};
}

}  // namespace orvanta::demo
