/*
 * Builds the display data of closed trades: two histogram cells for each row, one summary line for
 * the set and a colour for the net total. Row decoration gets the recorder's traces, narrows them
 * to one account, finds each row's trace by ticket and writes the cells into a copy of the row.
 * The statistics are a separate pass that reads the money fields of the rows and needs none of the
 * added ones. Nothing is remembered here between calls.
 */
#include "ui/history/trade_history_summary.h"

#include <cstdio>

#include <QStringList>

#include "ui/history/history_values.h"
#include "ui/history/trade_level_trace_recorder.h"

namespace orvanta {

namespace {

using history::json_double;
using history::json_int;

// Copies one event list of a trace, keeping order and dropping entries that are not objects. A
// wrong type or a missing key gives an empty array, so the result can go into a row unchecked.
Json map_entries(const Json& trace, const char* key) {
  Json out = Json::array();
  if (!trace.is_object()) return out;
  const auto it = trace.find(key);
  if (it == trace.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    if (e.is_object()) out.push_back(e);
  }
  return out;
}

}  // namespace

// Key order matters when a row carries several numbers: id 0 with position_id 812 and deal_ticket
// 990 gives 812. Traces are looked up by this result.
std::int64_t TradeHistorySummary::row_ticket(const Json& row) {
  for (const char* key : {"id", "position_id", "position", "deal_ticket"}) {
    const std::int64_t v = json_int(row, key);
    if (v != 0) return v;
  }
  return 0;
}

TradeHistorySummary::Cell TradeHistorySummary::_trade_level_histogram_cell(const Json* trace, const QString& kind,
                                                                           std::int64_t fallback_count,
                                                                           const TradeLevelTraceRecorder& recorder) {
  const QString k = kind.trimmed().toLower() == QLatin1String("sl") ? QStringLiteral("sl") : QStringLiteral("tp");
  if (trace) {
    const auto s = recorder._trade_level_trace_render_summary(*trace, k);
    // A trace without events falls through, so it cannot hide a count that the row itself still
    // holds.
    if (!s.events.empty()) {
      return {s.text.isEmpty() ? QStringLiteral("(0)") : s.text, s.change_count, s.tooltip};
    }
  }
  // Only the number is known here: a count of 4 reads "… (4)", and the same 4 is returned as the
  // cell's count.
  if (fallback_count > 0) {
    return {QString(QChar(0x2026)) + QStringLiteral(" (") + QString::number(fallback_count) + QLatin1Char(')'),
            static_cast<int>(fallback_count),
            QStringLiteral("Saved histogram is not available for this older trade yet.")};
  }
  return {QStringLiteral("(0)"), 0, QStringLiteral("No recorded levels.")};
}

Json TradeHistorySummary::_attach_trade_history_traces(const Json& rows, const QString& account_key,
                                                       TradeLevelTraceRecorder& recorder) {
  Json out = Json::array();
  if (!rows.is_array()) return out;
  // The shared empty object lets the row loop search account_map without a null check when the
  // account has no traces.
  static const Json no_traces = Json::object();
  const Json* account_map = &no_traces;
  const Json& accounts = recorder._load_trade_level_traces()["accounts"];
  if (accounts.is_object()) {
    const auto it = accounts.find(account_key.toStdString());
    if (it != accounts.end() && it->is_object()) account_map = &*it;
  }
  for (const auto& src : rows) {
    if (!src.is_object()) continue;
    Json row = src;
    const std::int64_t ticket = row_ticket(row);
    const Json* trace = nullptr;
    if (ticket != 0) {
      // JSON object keys are strings, so ticket 812 is searched as "812". Ticket 0 means the row
      // has no identity and skips the search.
      const auto it = account_map->find(std::to_string(ticket));
      if (it != account_map->end() && it->is_object()) trace = &*it;
    }
    const Cell sl = _trade_level_histogram_cell(trace, QStringLiteral("sl"), json_int(row, "sl_move_count"), recorder);
    const Cell tp = _trade_level_histogram_cell(trace, QStringLiteral("tp"), json_int(row, "tp_change_count"), recorder);
    row["sl_histogram"] = sl.text.toStdString();
    row["tp_histogram"] = tp.text.toStdString();
    // Each count is stored under two names; the table's sort value reads the _change_count one
    // first and _count only when that is null.
    row["sl_histogram_change_count"] = sl.count;
    row["tp_histogram_change_count"] = tp.count;
    row["sl_histogram_count"] = sl.count;
    row["tp_histogram_count"] = tp.count;
    row["sl_histogram_tooltip"] = sl.tooltip.toStdString();
    row["tp_histogram_tooltip"] = tp.tooltip.toStdString();
    row["sl_trace"] = trace ? map_entries(*trace, "sl_events") : Json::array();
    row["tp_trace"] = trace ? map_entries(*trace, "tp_events") : Json::array();
    out.push_back(std::move(row));
  }
  return out;
}

Json TradeHistorySummary::_build_trade_history_summary_stats(const Json& rows) {
  std::int64_t trades = 0;
  std::int64_t wins = 0;
  std::int64_t losses = 0;
  std::int64_t partials_total = 0;
  double price_total = 0.0;
  double swap_total = 0.0;
  double commission_total = 0.0;
  double net_total = 0.0;
  if (rows.is_array()) {
    for (const auto& row : rows) {
      if (!row.is_object()) continue;
      const double profit = json_double(row, "profit");
      const double swap = json_double(row, "swap");
      const double commission = json_double(row, "commission");
      // Swap and commission are added with their own signs: profit 10, swap -1 and commission -2
      // give a net of 7.
      const double net = profit + swap + commission;
      ++trades;
      price_total += profit;
      swap_total += swap;
      commission_total += commission;
      net_total += net;
      // The tolerance absorbs rounding residue, as in 0.3 - 0.1 - 0.2, which is not exactly zero.
      // A flat trade is neither win nor loss but still counts as a trade: one win, one loss and
      // two flat trades give 25.0%.
      if (net > 1e-9) ++wins;
      if (net < -1e-9) ++losses;
      std::int64_t partials = json_int(row, "partial_count");
      if (partials == 0) {
        const auto it = row.find("partials");
        if (it != row.end() && it->is_array()) partials = static_cast<std::int64_t>(it->size());
      }
      partials_total += partials;
    }
  }
  // The check avoids a division by zero when there are no rows. The stored win_rate stays
  // unrounded; only the text has one decimal.
  const double win_rate = trades > 0 ? static_cast<double>(wins) / static_cast<double>(trades) * 100.0 : 0.0;
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", win_rate);
  QStringList parts;
  parts << QStringLiteral("Trades ") + QString::number(trades)
        << QStringLiteral("Net ") + history::signed_money_text(net_total)
        << QStringLiteral("Price P/L ") + history::signed_money_text(price_total)
        << QStringLiteral("Swap ") + history::signed_money_text(swap_total)
        << QStringLiteral("Comm ") + history::signed_money_text(commission_total)
        << QStringLiteral("Win ") + QString::fromLatin1(rate) + QLatin1Char('%');
  if (partials_total > 0) parts << QStringLiteral("Partials ") + QString::number(partials_total);

  Json out = Json::object();
  out["trades"] = trades;
  out["price_total"] = price_total;
  out["swap_total"] = swap_total;
  out["commission_total"] = commission_total;
  out["net_total"] = net_total;
  out["wins"] = wins;
  out["losses"] = losses;
  out["partials_total"] = partials_total;
  out["win_rate"] = win_rate;
  out["text"] = parts.join(QStringLiteral("   |   ")).toStdString();
  return out;
}

// Uses the same tolerance as the win and loss counts, so a total within 1e-9 of zero gets the
// neutral colour.
QString TradeHistorySummary::_trade_history_net_color(double net_total, const QString& theme) {
  const bool light = theme.trimmed().toLower() == QLatin1String("light");
  if (net_total > 1e-9) return light ? QStringLiteral("#16A34A") : QStringLiteral("#4ADE80");
  if (net_total < -1e-9) return light ? QStringLiteral("#DC2626") : QStringLiteral("#FB7185");
  return light ? QStringLiteral("#D97706") : QStringLiteral("#FFD54A");
}

QString TradeHistorySummary::_trade_history_net_color(const Json& net_total, const QString& theme) {
  // Only a real number counts; anything else is neutral.
  const double v = net_total.is_number() ? net_total.get<double>() : 0.0;
  return _trade_history_net_color(v, theme);
}

}  // namespace orvanta
