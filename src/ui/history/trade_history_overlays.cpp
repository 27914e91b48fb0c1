/*
 * Converts closed-trade rows into JSON items for drawing trades on a chart. The symbol-level
 * function filters the rows for one panel and builds an item for each usable row; the small
 * helpers supply its colours, marker glyphs, risk multiples and trace points. A row with a
 * recorded stop becomes an "rr" item with levels and traces, and one without becomes a plain
 * "no_sl" item. Nothing is kept between calls.
 */
#include "ui/history/trade_history_overlays.h"

#include <algorithm>
#include <cmath>

#include "core/symbol_text.h"
#include "ui/history/history_values.h"
#include "ui/history/trade_history_table_model.h"

namespace orvanta {

using history::json_double;
using history::json_double_value;
using history::json_int;
using history::json_text_member;

namespace {

// Results within this distance of zero count as neither profit nor loss, so rounding residue in
// the sum does not pick a colour.
constexpr double RESULT_EPS = 1e-9;
// An R multiple this close below a whole number counts as that number.
constexpr double RR_WHOLE_EPS = 1e-6;

bool is_light(const QString& theme) { return theme == QLatin1String("light"); }

QString theme_color(const QString& theme, const char* dark, const char* light) {
  return QString::fromLatin1(is_light(theme) ? light : dark);
}

}  // namespace

// Net result. Swap and commission are added because they carry their own sign: profit 10, swap -1
// and commission -2 give 7. A missing member counts as 0.
double _trade_history_result_value(const Json& row) {
  return json_double(row, "profit") + json_double(row, "swap") + json_double(row, "commission");
}

QString _trade_history_result_color_hex(double result, const QString& theme) {
  if (result > RESULT_EPS) return theme_color(theme, "#4ADE80", "#16A34A");
  if (result < -RESULT_EPS) return theme_color(theme, "#F87171", "#DC2626");
  return _trade_history_neutral_history_color_hex(theme);
}

// Has no neutral case: a result of zero takes the loss colour here, unlike in the result colour
// above.
QString _trade_history_rr_line_color_hex(double result, const QString& theme) {
  return result > RESULT_EPS ? theme_color(theme, "#4ADE80", "#16A34A") : theme_color(theme, "#F87171", "#DC2626");
}

QString _trade_history_neutral_history_color_hex(const QString& theme) {
  return theme_color(theme, "#FFD54A", "#6B7280");
}

QString _trade_history_entry_line_color_hex(const QString& theme) { return theme_color(theme, "#FFD54A", "#D97706"); }

QString _trade_history_marker_symbol(const QString& side, bool closing) {
  const bool buy = side.trimmed().toLower() == QLatin1String("buy");
  // Closing flips the arrow: a buy opens with ▲ and closes with ▼, a sell the reverse. Any side
  // text other than "buy" is treated as a sell.
  return (buy != closing) ? QStringLiteral("▲") : QStringLiteral("▼");
}

QString _trade_history_display_symbol(const QString& symbol) {
  const QString text = symbol.trimmed();
  if (text.isEmpty()) return {};
  return display_symbol_from_full(normalize_symbol(text)).toUpper();
}

// The first positive value in the stop trace, in list order; events without a usable value are
// passed over. No value means the trade is drawn without a risk scale.
std::optional<double> _trade_history_first_stop_value(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("sl_trace");
  if (it == row.end() || !it->is_array()) return std::nullopt;
  for (const Json& event : *it) {
    if (!event.is_object()) continue;
    const double value = json_double(event, "value");
    if (value > 0) return value;
  }
  return std::nullopt;
}

// Distance from entry in units of risk, positive when in the trade's favour. With entry 100 and
// risk 5, a price of 110 gives 2 for a buy and -2 for a sell. The side must already be lower case,
// and unusable input gives 0.
double _trade_history_price_rr_ratio(const QString& side, double entry, double price, double risk) {
  // Written as negated comparisons so that a NaN is rejected as well.
  if (!(entry > 0) || !(price > 0) || !(risk > 0)) return 0.0;
  if (side == QLatin1String("buy")) return (price - entry) / risk;
  if (side == QLatin1String("sell")) return (entry - price) / risk;
  return 0.0;
}

// Number of target levels to show, taken from the best multiple reached by the final exit or any
// partial close. A trade that ran to 3 on a partial and then closed at 1 therefore still shows
// three levels.
int _trade_history_visible_rr_tp_count(const Json& row, const QString& side, double entry, double exit,
                                       double risk) {
  double best = _trade_history_price_rr_ratio(side, entry, exit, risk);
  if (row.is_object()) {
    const auto it = row.find("partials");
    if (it != row.end() && it->is_array()) {
      for (const Json& partial : *it) {
        if (!partial.is_object()) continue;
        const double price = json_double(partial, "price");
        if (price > 0) best = std::max(best, _trade_history_price_rr_ratio(side, entry, price, risk));
      }
    }
  }
  // The small addition repairs division error: 1.9999995 becomes 2.0000005 and floors to 2. The
  // clamp then keeps the count between 1 and 3, so a losing trade shows one level and a multiple
  // of 5.2 shows three.
  const double whole = std::floor(std::max(0.0, best) + RR_WHOLE_EPS);
  return static_cast<int>(std::clamp(whole, 1.0, 3.0));
}

Json _trade_history_trace_point_payloads(const Json& events, bool skip_first) {
  Json points = Json::array();
  if (!events.is_array()) return points;
  bool first = true;
  for (const Json& event : events) {
    if (!event.is_object()) continue;
    // The flag is spent on the first object event, whether or not its value is usable, so
    // skip_first never drops a later event instead.
    if (first) {
      first = false;
      if (skip_first) continue;
    }
    const std::int64_t time_msc = json_int(event, "time_msc");
    const double value = json_double(event, "value");
    if (time_msc <= 0 || !(value > 0)) continue;
    // Points are in whole seconds, so events within the same second share a time.
    points.push_back(Json{{"time", time_msc / 1000}, {"value", value}});
  }
  return points;
}

std::optional<Json> _trade_history_overlay_item_for_row(const Json& row, bool highlighted, int candles,
                                                        const QString& theme) {
  if (!row.is_object()) return std::nullopt;
  const std::int64_t trade_id = _trade_history_row_id(row);
  if (trade_id <= 0) return std::nullopt;
  const QString symbol = _trade_history_display_symbol(json_text_member(row, "symbol"));
  const QString side = json_text_member(row, "side").toLower();
  if (symbol.isEmpty() || (side != QLatin1String("buy") && side != QLatin1String("sell"))) return std::nullopt;
  const double entry = json_double(row, "entry_price");
  const double exit = json_double(row, "exit_price");
  const std::int64_t open_time = json_int(row, "open_time");
  const std::int64_t close_time = json_int(row, "close_time");
  // A null price reads as 0, so a row without a known entry or exit gets no overlay.
  if (!(entry > 0) || !(exit > 0) || open_time <= 0 || close_time <= 0) return std::nullopt;
  candles = std::max(1, candles);

  const double result = _trade_history_result_value(row);
  const QString neutral = _trade_history_neutral_history_color_hex(theme);
  Json item = Json::object();
  item["uid"] = std::to_string(trade_id);
  item["trade_id"] = trade_id;
  item["symbol"] = symbol.toStdString();
  item["side"] = side.toStdString();
  item["entry"] = entry;
  item["exit"] = exit;
  item["open_time"] = open_time;
  item["close_time"] = close_time;
  item["highlighted"] = highlighted;
  item["result_color"] = _trade_history_result_color_hex(result, theme).toStdString();
  item["neutral_color"] = neutral.toStdString();
  item["close_marker_text"] = _trade_history_marker_symbol(side, true).toStdString();

  const std::optional<double> stop = _trade_history_first_stop_value(row);
  // Returns early: this kind carries none of the stop, level or trace members, so a reader has to
  // look at "kind" first.
  if (!stop) {
    item["kind"] = "no_sl";
    item["entry_marker_text"] = _trade_history_marker_symbol(side, false).toStdString();
    item["link_color"] = neutral.toStdString();
    return item;
  }
  // Zero when the stop sits exactly at entry; the ratio helper then returns 0 and a single level
  // is shown.
  const double risk = std::abs(entry - *stop);
  item["kind"] = "rr";
  item["stop"] = *stop;
  item["candles"] = candles;
  item["tp_levels_visible"] = _trade_history_visible_rr_tp_count(row, side, entry, exit, risk);
  item["rr_line_color"] = _trade_history_rr_line_color_hex(result, theme).toStdString();
  item["entry_color"] = _trade_history_entry_line_color_hex(theme).toStdString();
  const auto trace = [&](const char* key) {
    const auto it = row.find(key);
    // A row without the list gives an empty array, so both point members are present in each "rr"
    // item.
    return it == row.end() ? Json::array() : _trade_history_trace_point_payloads(*it, true);
  };
  item["sl_points"] = trace("sl_trace");
  item["tp_points"] = trace("tp_trace");
  return item;
}

Json _trade_history_overlay_items_for_symbol(const Json& rows, const QString& panel_symbol,
                                             std::int64_t selected_trade_id, int candles, const QString& theme) {
  Json items = Json::array();
  // Panel and row symbols pass through the same conversion, so different spellings of one symbol
  // can match. A blank panel symbol matches nothing.
  const QString wanted = _trade_history_display_symbol(panel_symbol);
  if (wanted.isEmpty() || !rows.is_array()) return items;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    if (_trade_history_display_symbol(json_text_member(row, "symbol")) != wanted) continue;
    const bool highlighted = _trade_history_row_id(row) == selected_trade_id;
    // Rows that cannot be drawn are left out, so the result can be shorter than the list of
    // matching rows.
    if (auto item = _trade_history_overlay_item_for_row(row, highlighted, candles, theme)) {
      items.push_back(std::move(*item));
    }
  }
  return items;
}

}  // namespace orvanta
