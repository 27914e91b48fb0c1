#pragma once

#include <cstdint>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

class TradeLevelTraceRecorder;

// The change histograms of closed-trade rows and the summary line of the
// rows shown. No widgets: the window reads texts, counts and a colour name.
class TradeHistorySummary {
 public:
  struct Cell {
    QString text;
    int count = 0;
    QString tooltip;
  };

  // `trace` may be null. Kind "sl" (any case, trimmed) is the stop loss,
  // anything else the take profit.
  static Cell _trade_level_histogram_cell(const Json* trace, const QString& kind, std::int64_t fallback_count,
                                          const TradeLevelTraceRecorder& recorder);
  // Copies of the rows that are objects, each with its display fields.
  static Json _attach_trade_history_traces(const Json& rows, const QString& account_key,
                                           TradeLevelTraceRecorder& recorder);
  static Json _build_trade_history_summary_stats(const Json& rows);
  // "#RRGGBB" for the net total in the theme mode ("light", else dark).
  static QString _trade_history_net_color(double net_total, const QString& theme);
  static QString _trade_history_net_color(const Json& net_total, const QString& theme);
  // First non-zero of id, position_id, position, deal_ticket; 0 when none.
  static std::int64_t row_ticket(const Json& row);
};

}  // namespace orvanta
