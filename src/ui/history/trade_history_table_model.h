#pragma once

// The Trade History table without widgets: its columns, sort values and
// order, header marks, header clicks, the close kind of a row and the cell
// texts of trade and partial-close rows.

#include <cstdint>
#include <utility>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/json_text.h"

namespace orvanta {

enum class TradeHistorySortKind { Integer, Number, Text, Status, ChangeCount, TimeMs };

struct TradeHistoryColumn {
  const char* key;
  const char* header;
  bool centred;
  TradeHistorySortKind sort;
  int min_width;
};

// The sixteen columns in their order.
const std::vector<TradeHistoryColumn>& _trade_history_column_defs();
// A key's column; -1 when unknown.
int _trade_history_col_index(const QString& key);

// First non-zero of id, position_id, position, deal_ticket; 0 when none.
std::int64_t _trade_history_row_id(const Json& row);

// (key, label) of a closed row: status_key, else close_reason_name, else the
// close_reason number (5 "tp", 4 "sl", else "manual").
std::pair<QString, QString> _trade_history_status_info(const Json& row);
// The same for a partial-close record (status_key, reason, status).
std::pair<QString, QString> _trade_history_partial_status_info(const Json& record);

// A row's value for one column, comparable with the values of the same
// column only.
struct TradeHistorySortValue {
  TradeHistorySortKind kind = TradeHistorySortKind::Integer;
  std::int64_t whole = 0;
  double number = 0.0;
  QString text;
  bool operator<(const TradeHistorySortValue& other) const;
};
TradeHistorySortValue _trade_history_sort_value(const Json& row, const QString& key);

// Sort pairs are a list of [column key, ascending]. Copies of the rows that
// are objects, sorted by the pairs (newest open time first without any); a
// descending pair keeps equal rows in their previous order.
Json _sorted_trade_history_rows(const Json& rows, const Json& sort_specs);

// Each header, with " ▲1"-style marks ("P/L ▼1") for a sorted column.
QStringList _trade_history_header_labels(const Json& sort_specs);

// A header click: Ctrl removes the column's pair; otherwise a sorted column
// moves to the front with its direction flipped, an unsorted one is put in
// front ascending. False for a section outside the columns.
bool _trade_history_apply_header_click(Json& sort_specs, int section, bool ctrl);

// "Sort P/L DESC > Symbol ASC"; empty without pairs.
QString _trade_history_sort_hint(const Json& sort_specs);

// The partial count: `partial_count`, else the length of `partials`.
std::int64_t _trade_history_partial_count(const Json& row);

// Cell texts of a trade row, one per column.
QStringList _trade_history_trade_row_texts(const Json& row, bool expanded);
// Cell texts of the i-th (1-based) partial close `record` of trade row `row`.
QStringList _trade_history_partial_row_texts(const Json& row, const Json& record, int index);

// What a click on a table cell changed.
struct TradeHistoryCellClick {
  bool handled = false;      // the row carries trade-history meta
  bool outline = false;      // a trade row: outline it
  bool toggled = false;      // its partial rows were expanded or folded
};
// `meta` is the row's {row_kind, trade_id, partial_count | partial_index}.
TradeHistoryCellClick _trade_history_apply_cell_click(const Json& meta, int column, std::int64_t& selected_trade_id,
                                                      QSet<QString>& expanded_ids);

}  // namespace orvanta
