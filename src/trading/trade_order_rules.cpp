/*
 * Turns loosely typed order results and list rows into the decisions around a chart order: its
 * comment, the position it opened, its status text, and whether an unanswered send was carried
 * out. After an answered send, the result's ticket steers the row search, the found row completes
 * the result, and the result can seed a local row. After an unanswered one, rows are compared with
 * the tickets listed before sending, so the caller must take that list first. The functions keep
 * no state between calls.
 */
#include "trading/trade_order_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "trading/json_numbers.h"
#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "trading/risk_order_rules.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

std::optional<double> number(const Json& v) { return finite_number(v); }

std::int64_t whole(const Json& v) { return whole_number(v); }

// Anything but a string gives an empty text, so a numeric symbol or comment fails the later match
// instead of throwing from get().
QString text_of(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  return {};
}

// A result field as the status line writes it.
QString field_text(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number_integer()) return QString::fromStdString(v.dump());
  if (v.is_number()) {
    const double d = v.get<double>();
    // Below 9e15, just under 2^53, a double holds every whole number exactly, so the cast neither
    // overflows nor loses digits: 10009.0 is written as "10009".
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return QString::number(static_cast<qint64>(d));
    // 17 significant digits are enough to read the same double back, at the price of 0.1 showing
    // as 0.10000000000000001.
    return QString::number(d, 'g', 17);
  }
  return QString::fromStdString(v.dump());
}

// Accepts 1.0 as well as 1; NaN, infinity, null and strings are refused.
bool is_whole_number(const Json& v) {
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isfinite(d) && d == std::trunc(d);
  }
  return false;
}

}  // namespace

QString _trade_ui_key(int chart_id) {
  return QStringLiteral("trade_ui:") + QString::number(std::clamp(chart_id, 1, 8));
}

QString _trade_ui_key(const Json& chart_id) {
  if (!is_whole_number(chart_id)) return _trade_ui_key(1);
  const double d = chart_id.get<double>();
  // The range is applied while the value is still a double, because casting one outside int's
  // range is undefined: 1e12 gives 8 without reaching the cast.
  return _trade_ui_key(d < 1 ? 1 : (d > 8 ? 8 : static_cast<int>(d)));
}

Json _normalize_trade_ui_state(const Json& stored_in) {
  const Json stored = stored_in.is_object() ? stored_in : Json::object();
  bool open = true;
  // Only an absent key keeps the default of true. A stored null counts as present and goes through
  // json_truthy.
  if (stored.contains("open")) open = json_truthy(stored["open"]);
  QString type = text_of(member(stored, "trade_type")).toLower();
  if (type != QLatin1String("limit") && type != QLatin1String("stop")) type = QStringLiteral("market");
  Json out = Json::object();
  out["open"] = open;
  out["trade_type"] = type.toStdString();
  return out;
}

QString _trade_open_comment(const QString& kind, const QString&) {
  const QString k = kind.trimmed().toLower();
  // The row searches below look for this prefix in the lower-cased comment, so a change here has
  // to be made there too, or the program's orders lose one of their two marks.
  if (k == QLatin1String("magic") || k == QLatin1String("parallel")) return QStringLiteral("Orvanta-") + k;
  return QStringLiteral("Orvanta-classic");
}

QString _format_order_volume(double volume) {
  char buf[64];
  // %g keeps six significant digits, so 0.1234567 is written as 0.123457.
  std::snprintf(buf, sizeof buf, "%g", volume);
  return QString::fromLatin1(buf);
}

std::int64_t _order_result_position_ticket(const Json& result, bool also_ticket) {
  const std::int64_t position = whole(member(result, "position"));
  if (position > 0) return position;
  // Without also_ticket a result that names only `ticket` gives 0, and _local_open_position_row
  // then builds no row from it.
  if (also_ticket) {
    const std::int64_t ticket = whole(member(result, "ticket"));
    if (ticket > 0) return ticket;
  }
  return 0;
}

std::optional<Json> _pick_new_position_row(const Json& rows, const QString& symbol_in, const QString& side_in,
                                           std::int64_t hinted_ticket) {
  if (!rows.is_array()) return std::nullopt;
  const QString symbol = symbol_in.trimmed().toUpper();
  const QString side = side_in.trimmed().toLower();
  const Json* best = nullptr;
  int best_score = -1;
  double best_time = 0.0;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    if (text_of(member(row, "symbol")).toUpper() != symbol) continue;
    const bool has_type = row.contains("type");
    const Json& type = member(row, "type");
    // A row without the key stays in and merely earns no side points; a key holding null is passed
    // over.
    if (has_type && !is_whole_number(type)) continue;
    const Json& magic_value = member(row, "magic");
    if (!magic_value.is_null() && !magic_value.is_number()) continue;
    const Json& time_value = !member(row, "time_update").is_null() ? member(row, "time_update") : member(row, "time");
    if (!time_value.is_null() && !time_value.is_number()) continue;

    const std::int64_t magic = magic_value.is_null() ? 0 : whole(magic_value);
    const bool ours = text_of(member(row, "comment")).toLower().contains(QLatin1String("orvanta-"));
    if (hinted_ticket > 0) {
      std::int64_t ticket = whole(member(row, "ticket"));
      // Rows may carry their number under either key; 0 stands for missing.
      if (ticket == 0) ticket = whole(member(row, "position"));
      // Only the row the order named: another position of the symbol (one
      // the user opened) must never take its place.
      if (ticket != hinted_ticket) continue;
    } else if (magic != ORVANTA_ORDER_MAGIC && !ours) {
      continue;
    }
    // A row with the magic, the comment and the right side reaches 10 + 5 + 3 = 18. The wrong side
    // only costs the 3 points, and the hinted row wins even with a score of 0.
    int score = 0;
    if (magic == ORVANTA_ORDER_MAGIC) score += 10;
    if (ours) score += 5;
    if (has_type) {
      const std::int64_t t = whole(type);
      if ((side == QLatin1String("buy") && t == 0) || (side == QLatin1String("sell") && t == 1)) score += 3;
    }
    const double time = time_value.is_null() ? 0.0 : time_value.get<double>();
    // Both comparisons are strict, so of two rows equal in score and time the earlier one in the
    // list stays.
    if (!best || score > best_score || (score == best_score && time > best_time)) {
      best = &row;
      best_score = score;
      best_time = time;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

Json _complete_order_result(Json result, const Json& row) {
  if (!result.is_object()) result = Json::object();
  std::int64_t ticket = whole(member(row, "ticket"));
  if (ticket == 0) ticket = whole(member(row, "position"));
  // A row without a number leaves the `position` the result already had.
  if (ticket != 0) result["position"] = ticket;
  for (const char* key : {"price_open", "price_current", "sl", "tp"}) {
    const Json& v = member(row, key);
    // Row values replace those of the result, but a null never erases one. The copied price_open
    // is also the first key _order_result_entry_price looks at, so it takes precedence over the
    // result's `price`.
    if (!v.is_null()) result[key] = v;
  }
  return result;
}

QString _order_sent_status_text(const QString& symbol, const Json& result) {
  QString text = QStringLiteral("Order sent (") + symbol + QLatin1Char(')');
  for (const char* key : {"retcode", "order", "deal"}) {
    const Json& v = member(result, key);
    if (v.is_null()) continue;
    text += QLatin1Char(' ') + QString::fromLatin1(key) + QLatin1Char('=') + field_text(v);
  }
  return text;
}

std::optional<double> _order_result_entry_price(const Json& result) {
  for (const char* key : {"price_open", "price", "price_current", "price_exec", "price_fill"}) {
    const Json& v = member(result, key);
    if (v.is_null()) continue;
    // The first non-null key settles the answer, even if it holds no finite number; later keys are
    // not tried.
    return number(v);
  }
  return std::nullopt;
}

std::optional<Json> _local_open_position_row(const QString& symbol, const QString& side, double volume,
                                             const Json& result) {
  const std::int64_t ticket = _order_result_position_ticket(result);
  const std::optional<double> entry = _order_result_entry_price(result);
  if (ticket <= 0 || !entry || *entry <= 0) return std::nullopt;
  Json row = Json::object();
  row["ticket"] = ticket;
  row["position"] = ticket;
  row["symbol"] = symbol.trimmed().toUpper().toStdString();
  const QString s = side.trimmed().toLower();
  // 0 and 1 are the same side codes _pick_new_position_row compares with; any other side is stored
  // as null.
  row["type"] = s == QLatin1String("buy") ? Json(0) : (s == QLatin1String("sell") ? Json(1) : Json(nullptr));
  row["volume"] = volume;
  row["price_open"] = *entry;
  row["price_current"] = *entry;
  for (const char* key : {"sl", "tp"}) {
    const std::optional<double> v = number(member(result, key));
    // Missing levels are written as explicit nulls, so both keys are present in the row.
    row[key] = v ? Json(*v) : Json(nullptr);
  }
  row["comment"] = text_of(member(result, "comment")).toStdString();
  const std::int64_t magic = whole(member(result, "magic"));
  // Falling back to the program's own magic lets the local row pass the ownership test of the
  // searches.
  row["magic"] = magic != 0 ? magic : ORVANTA_ORDER_MAGIC;
  return row;
}

std::optional<double> _level_to_digits(std::optional<double> level, const Json& digits) {
  // Written as a negated comparison so that NaN is caught as well.
  if (!level || !(*level > 0.0) || !std::isfinite(*level) || digits.is_null()) return level;
  const std::optional<double> r = _round_price_for_digits(level, digits);
  // A small level must not turn into 0: if 0.00004 rounds to 0 at 4 digits, the unrounded 0.00004
  // is kept.
  return r && *r > 0.0 ? r : level;
}

Json _level_to_digits(const Json& level, const Json& digits) {
  if (!level.is_number()) return level;
  // The explicit optional selects the overload above; a bare double would convert to either
  // parameter type and be ambiguous.
  const std::optional<double> r = _level_to_digits(std::optional<double>(level.get<double>()), digits);
  return r ? Json(*r) : level;
}

Json _digits_of(const Json& row) {
  const Json& d = member(row, "digits");
  if (!is_whole_number(d)) return Json();
  const std::int64_t n = whole(d);
  // More than 15 digits also gives null, and null digits make _level_to_digits leave the level
  // unrounded.
  return n >= 0 && n <= 15 ? Json(n) : Json();
}

bool _order_create_answer_missing(const QString& error) {
  const QString e = error.trimmed().toLower();
  // The whole text must match after trimming and lower-casing: "connection timed out" does not
  // count. New wording in the errors passed in needs a new entry here.
  return e == QLatin1String("timed out") || e == QLatin1String("connection reset by peer") ||
         e == QLatin1String("broken pipe") || e == QLatin1String("empty response");
}

QString _order_no_answer_status_text(const QString& error, int waited_s) {
  const QString tail = QStringLiteral("; checking whether the order was placed\u2026");
  if (error.trimmed().toLower() == QLatin1String("timed out")) {
    // A wait of 0 or less is shown as 1 s.
    return QStringLiteral("No answer from the broker in %1 s").arg(std::max(1, waited_s)) + tail;
  }
  return QStringLiteral("No answer from the broker (%1)").arg(error.trimmed()) + tail;
}

QString _order_not_placed_reason(const QString& error, const QString& symbol, int waited_s) {
  return QStringLiteral("no answer from the broker (%1) and no new %2 position within %3 s")
      .arg(error.trimmed().isEmpty() ? QStringLiteral("error") : error.trimmed(), symbol.trimmed().toUpper())
      .arg(waited_s);
}

QString _order_no_baseline_reason(const QString& error) {
  return QStringLiteral("no answer from the broker (%1), and no list from before the order to compare "
                        "with; check Live Trades before sending it again")
      .arg(error.trimmed().isEmpty() ? QStringLiteral("error") : error.trimmed());
}

// Rows without a number are left out, and a value that is no array gives an empty list. As
// `before`, an empty list makes every row look new, so a failed listing must be told apart by the
// caller.
std::vector<std::int64_t> _order_row_tickets(const Json& rows) {
  std::vector<std::int64_t> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    std::int64_t t = whole(member(row, "ticket"));
    if (t == 0) t = whole(member(row, "position"));
    if (t == 0) t = whole(member(row, "order"));
    if (t != 0) out.push_back(t);
  }
  return out;
}

std::optional<Json> _pick_unanswered_order_row(const Json& rows, const std::vector<std::int64_t>& before,
                                               const QString& symbol, const QString& side, double volume,
                                               const QString& kind) {
  if (!rows.is_array() || !(volume > 0.0)) return std::nullopt;
  // Only rows the list before sending did not hold, of the volume sent; the
  // new-position search then scores them by its magic and comment rules.
  Json fresh = Json::array();
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    std::int64_t ticket = whole(member(row, "ticket"));
    if (ticket == 0) ticket = whole(member(row, "position"));
    // The number is looked up in the same order as in _order_row_tickets, so a position listed
    // before sending is recognised here.
    if (ticket <= 0 || std::find(before.begin(), before.end(), ticket) != before.end()) continue;
    const std::optional<double> v = number(member(row, "volume"));
    // For 0.1 lots the tolerance is 0.005, so 0.104 passes and 0.11 does not. Above 0.25 lots the
    // 2 % takes over: 0.02 for 1 lot.
    if (!v || std::fabs(*v - volume) > std::max(0.005, volume * 0.02)) continue;
    fresh.push_back(row);
  }
  // With no ticket to hint at, 0 is passed, which leaves only rows bearing the program's marks as
  // candidates.
  return _pick_risk_position_row(fresh, symbol, side, 0, kind, volume, 0.0);
}

std::optional<Json> _pick_unanswered_pending_row(const Json& rows, const std::vector<std::int64_t>& before,
                                                 const QString& symbol_in, const QString& order_kind, double volume,
                                                 double price, double point) {
  if (!rows.is_array() || !(volume > 0.0) || !(price > 0.0)) return std::nullopt;
  const QString symbol = symbol_in.trimmed().toUpper();
  const QString kind = order_kind.trimmed().toLower();
  // With a point of 0.00001 the tolerance is 0.000005, so a price one point away is refused. The
  // floor of 1e-9 still absorbs floating-point noise when the point is 0.
  const double price_tol = std::max(1e-9, std::fabs(point) / 2);
  const Json* best = nullptr;
  int best_score = -1;
  for (const Json& row : rows) {
    if (!row.is_object() || text_of(member(row, "symbol")).toUpper() != symbol) continue;
    // Side and type must both match: a "buy_stop" of equal price and volume is no match for a
    // "buy_limit".
    if (_normalize_pending_order_type_name(row).trimmed().toLower() != kind) continue;
    const std::int64_t ticket = _pending_order_row_ticket(row);
    if (ticket <= 0 || std::find(before.begin(), before.end(), ticket) != before.end()) continue;
    if (std::fabs(_pending_order_row_volume(row) - volume) > std::max(0.005, volume * 0.02)) continue;
    if (std::fabs(_pending_order_row_price(row) - price) > price_tol) continue;
    const bool magic = whole(member(row, "magic")) == ORVANTA_ORDER_MAGIC;
    const QString comment = text_of(member(row, "comment")).toLower();
    const bool ours = comment.contains(QLatin1String("orvanta-"));
    if (!magic && !ours) continue;
    // Both marks give 20, the magic alone 12, the comment alone 8. Times are not compared here, so
    // equal scores keep the earlier row.
    const int score = (magic ? 12 : 0) + (ours ? 8 : 0);
    if (!best || score > best_score) {
      best = &row;
      best_score = score;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace orvanta
