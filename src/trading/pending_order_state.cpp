/*
 * Matches stored order records to rows of the order book and of the position list, and brings both
 * sides' fields into one comparable form first. The two matchers at the end work alike: they read
 * the record's fields once, drop rows that contradict them, add points for fields that agree, and
 * leave the choice to best_of, which returns the top row only if it reaches the matcher's
 * threshold. Nothing is kept between calls, and a match is handed back as a copy, so it stays
 * valid after the list is gone.
 */
#include "trading/pending_order_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QRegularExpression>

#include "trading/json_numbers.h"
#include "trading/money_management_rules.h"
#include "trading/trade_order_rules.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

std::optional<double> number(const Json& v) { return finite_number(v); }

// Skips missing, unreadable and zero fields alike: a row with volume_current 0 and volume_initial
// 0.5 gives 0.5. A result of 0.0 means that no listed field held a usable number.
double first_nonzero(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const std::optional<double> v = number(member(row, key));
    if (v && *v != 0.0) return *v;
  }
  return 0.0;
}

// Integers and reals become text too, so a tag or symbol stored as a number still compares with
// one stored as a string. Null, booleans, arrays and objects give the empty string, which the
// matchers read as "not known".
QString text_of(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
  if (v.is_number()) return QString::number(v.get<double>(), 'g', 17);
  return {};
}

QString text_member(const Json& object, const char* key) { return text_of(member(object, key)); }

std::int64_t whole(const Json& v) { return whole_number(v); }

// Unlike first_nonzero, this stops at the first field that is not null, even if that field is 0 or
// unreadable, and then gives 0. The time only breaks ties between equal scores.
double row_time(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json& v = member(row, key);
    if (v.is_null()) continue;
    return number(v).value_or(0.0);
  }
  return 0.0;
}

// Ranks by score, then time, both high to low; equal pairs keep list order.
std::optional<Json> best_of(std::vector<std::tuple<double, double, const Json*>>& scored, double threshold) {
  if (scored.empty()) return std::nullopt;
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
    return std::get<1>(a) > std::get<1>(b);
  });
  // After the sort the front row has the highest score, so testing it alone decides for the whole
  // list.
  if (std::get<0>(scored.front()) < threshold) return std::nullopt;
  return *std::get<2>(scored.front());
}

}  // namespace

QString _extract_pending_client_tag_from_comment(const QString& comment) {
  const QString text = comment.trimmed();
  if (text.isEmpty()) return {};
  // Static, so the pattern is compiled once, on the first call.
  static const QRegularExpression re(QStringLiteral("orvanta-nexo:([A-Za-z0-9_-]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString _extract_pending_client_tag_from_comment(const Json& comment) {
  return _extract_pending_client_tag_from_comment(text_of(comment));
}

// Case and outer blanks do not matter: " Buy" with "LIMIT" gives "buy_limit".
std::optional<QString> _normalize_pending_order_kind(const QString& side, const QString& trade_type) {
  const QString s = side.trimmed().toLower();
  const QString t = trade_type.trimmed().toLower();
  if (s != QLatin1String("buy") && s != QLatin1String("sell")) return std::nullopt;
  if (t != QLatin1String("limit") && t != QLatin1String("stop")) return std::nullopt;
  return s + QLatin1Char('_') + t;
}

QString _normalize_pending_order_type_name(const Json& row) {
  const QString name = text_member(row, "type_name").toLower();
  // A name that is set is returned in lower case as it stands, without a check against the kinds
  // below.
  if (!name.isEmpty()) return name;
  const Json& type = member(row, "type");
  const std::optional<double> code = number(type);
  // A fractional code such as 2.5 is refused here; the cast in the switch would otherwise cut it
  // to 2.
  if (!code || *code != std::trunc(*code)) return {};
  switch (static_cast<int>(*code)) {
    case 2: return QStringLiteral("buy_limit");
    case 3: return QStringLiteral("sell_limit");
    case 4: return QStringLiteral("buy_stop");
    case 5: return QStringLiteral("sell_stop");
    case 6: return QStringLiteral("buy_stop_limit");
    case 7: return QStringLiteral("sell_stop_limit");
    default: return {};
  }
}

std::optional<double> _pending_order_norm_level(const Json& value) {
  const std::optional<double> v = number(value);
  if (!v || *v <= 0.0) return std::nullopt;
  return v;
}

bool _pending_order_price_changed_enough(const Json& old_price, const Json& new_price) {
  const std::optional<double> a = number(old_price);
  const std::optional<double> b = number(new_price);
  if (!a || !b) return true;
  // The tolerance grows with the price: about 2e-5 at 2000, but 1e-8 for prices of 1 or less.
  const double tolerance = std::max(1e-9, 1e-8 * std::max({std::fabs(*a), std::fabs(*b), 1.0}));
  return std::fabs(*a - *b) > tolerance;
}

std::int64_t _pending_order_row_ticket(const Json& row) {
  return static_cast<std::int64_t>(first_nonzero(row, {"ticket", "order", "order_ticket"}));
}

double _pending_order_row_volume(const Json& row) {
  return first_nonzero(row, {"volume_current", "volume_initial", "volume", "broker_volume"});
}

double _pending_order_row_price(const Json& row) {
  return first_nonzero(row, {"price_open", "price_current", "price", "entry"});
}

std::optional<Json> _find_pending_order_for_meta(const PendingOrderState& meta, const Json& rows) {
  if (!rows.is_array()) return std::nullopt;
  const QString tag = text_member(meta, "client_tag");
  const QString symbol = text_member(meta, "symbol").toUpper();
  const QString side = text_member(meta, "side").toLower();
  const QString kind = text_member(meta, "order_kind").toLower();
  const std::int64_t ticket = whole(member(meta, "order_ticket"));
  const double volume = number(member(meta, "volume")).value_or(0.0);
  const double price = number(member(meta, "price")).value_or(0.0);

  std::vector<std::tuple<double, double, const Json*>> scored;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    double score = 0.0;
    const std::int64_t row_ticket = static_cast<std::int64_t>(first_nonzero(row, {"ticket", "order"}));
    // Ticket and tag weigh far more than the other fields, but they do not exempt a row from the
    // exclusions below: a different symbol, kind or volume still drops it.
    if (ticket > 0 && row_ticket > 0 && row_ticket == ticket) score += 150;
    const QString row_tag = _extract_pending_client_tag_from_comment(member(row, "comment"));
    if (!tag.isEmpty() && !row_tag.isEmpty() && row_tag == tag) score += 120;
    const QString row_symbol = text_member(row, "symbol").toUpper();
    if (!symbol.isEmpty() && !row_symbol.isEmpty()) {
      if (symbol != row_symbol) continue;
      score += 6;
    }
    const QString row_kind = _normalize_pending_order_type_name(row);
    if (!kind.isEmpty() && !row_kind.isEmpty()) {
      if (kind != row_kind) continue;
      score += 16;
    } else if (kind.isEmpty() && !side.isEmpty() && !row_kind.isEmpty()) {
      // With only a side on record, the row's kind must begin with it, as "sell_limit" does for
      // "sell". Agreement earns no points here.
      if (!row_kind.startsWith(side + QLatin1Char('_'))) continue;
    }
    if (whole(member(row, "magic")) == ORVANTA_ORDER_MAGIC) score += 3;
    const double row_volume = first_nonzero(row, {"volume_current", "volume_initial", "volume"});
    if (volume > 0 && row_volume > 0) {
      const double diff = std::fabs(volume - row_volume);
      if (diff <= 1e-9) {
        score += 6;
      } else if (diff <= std::max(1e-9, 0.15 * volume)) {
        // For a record of 1.00 lots, a row of 0.90 is within 15 percent and gets 2 points, while a
        // row of 0.80 is dropped.
        score += 2;
      } else {
        continue;
      }
    }
    const double row_price = first_nonzero(row, {"price_open", "price_current", "price"});
    if (price > 0 && row_price > 0) {
      // Price moves the score but never drops a row. At 2000 the tolerance is 0.04: a gap of 0.03
      // adds 12, a gap of 0.10 is 2.5 tolerances and adds 3.5, and a gap of 0.20 is 5 tolerances
      // and takes off 5.
      const double t = std::max(1e-6, 2e-5 * price);
      const double d = std::fabs(price - row_price);
      if (d <= t) {
        score += 12;
      } else if (d <= 4 * t) {
        score += std::max(0.0, 6.0 - d / t);
      } else {
        score -= std::min(6.0, d / t);
      }
    }
    scored.emplace_back(score, row_time(row, {"time_done_setup", "time_setup", "time", "time_done"}), &row);
  }
  // A symbol match alone (6) falls short of 8; with a near volume (2) it just reaches it.
  return best_of(scored, 8.0);
}

std::optional<Json> _find_position_for_pending_meta(const PendingOrderState& meta, const Json& positions) {
  if (!positions.is_array()) return std::nullopt;
  const QString tag = text_member(meta, "client_tag");
  const QString symbol = text_member(meta, "symbol").toUpper();
  const QString side = text_member(meta, "side").toLower();
  // The kind compared here is the one named in the record's comment, not its order_kind field.
  const QString kind = _extract_open_trade_kind_from_comment(text_member(meta, "comment"));
  const double volume = number(member(meta, "volume")).value_or(0.0);
  const double price = number(member(meta, "price")).value_or(0.0);

  std::vector<std::tuple<double, double, const Json*>> scored;
  for (const Json& position : positions) {
    if (!position.is_object()) continue;
    const QString p_symbol = text_member(position, "symbol").toUpper();
    if (!symbol.isEmpty() && !p_symbol.isEmpty() && symbol != p_symbol) continue;
    const std::optional<double> type = number(member(position, "type"));
    // Once the record names a side, a position without a readable type is dropped too, not just
    // one of the opposite side.
    if (side == QLatin1String("buy") && (!type || *type != 0.0)) continue;
    if (side == QLatin1String("sell") && (!type || *type != 1.0)) continue;
    double score = 0.0;
    const QString p_tag = _extract_pending_client_tag_from_comment(member(position, "comment"));
    if (!tag.isEmpty() && !p_tag.isEmpty() && p_tag == tag) score += 100;
    const QString p_kind = _extract_open_trade_kind_from_comment(text_member(position, "comment"));
    if (!kind.isEmpty() && !p_kind.isEmpty()) {
      if (kind != p_kind) continue;
      score += 18;
    } else if (!p_kind.isEmpty()) {
      score += 3;
    }
    if (whole(member(position, "magic")) == ORVANTA_ORDER_MAGIC) score += 5;
    const double p_volume = number(member(position, "volume")).value_or(0.0);
    if (volume > 0 && p_volume > 0) {
      // Stricter than the order matcher: volumes that differ at all beyond rounding noise rule the
      // position out.
      if (std::fabs(volume - p_volume) > 1e-9) continue;
      score += 4;
    }
    const double p_price = first_nonzero(position, {"price_open", "price_current"});
    if (price > 0 && p_price > 0) {
      const double t = std::max(1e-6, 2e-5 * price);
      const double d = std::fabs(price - p_price);
      // A fill away from the order price costs at most 8 points, so a tag match worth 100 survives
      // it.
      score += d <= t ? 10.0 : -std::min(8.0, d / t);
    }
    scored.emplace_back(score, row_time(position, {"time_update", "time"}), &position);
  }
  return best_of(scored, 5.0);
}

}  // namespace orvanta
