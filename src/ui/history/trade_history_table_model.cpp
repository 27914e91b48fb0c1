/*
 * Holds the rules of the trade history table: what its cells say, how rows are ordered and what
 * header and cell clicks change. The column list is the common reference, since sort values,
 * header marks, clicked sections and cell texts depend on its keys or its order. The sort list
 * belongs to the caller; a header click rewrites it, and the sorter, the header labels and the
 * hint read it through one pair parser, so they agree on which entries count. Selection and
 * expanded ids are also passed in and changed in place, and the only static data is the constant
 * column list.
 */
#include "ui/history/trade_history_table_model.h"

#include <algorithm>
#include <cmath>

#include "trading/money_management_rules.h"
#include "ui/history/history_values.h"
#include "ui/history/trade_history_summary.h"
#include "ui/trading/trade_table_format.h"

namespace orvanta {

namespace {

using history::json_double;
using history::json_int;
using history::json_int_value;

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// A member's text, trimmed: strings as they are, numbers in their JSON form;
// empty for anything else.
QString loose_text(const Json& object, const char* key) {
  const Json& v = member(object, key);
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  if (v.is_number()) return QString::fromStdString(v.dump());
  return {};
}

QString text_or_dash(const Json& object, const char* key) {
  const QString t = loose_text(object, key);
  return t.isEmpty() ? QStringLiteral("-") : t;
}

// A stored status text wins over the key and is shown as it stands. Without one, a key other than
// "tp" or "sl" reads "Manual".
QString label_for(const QString& key, const QString& status) {
  if (!status.isEmpty()) return status;
  if (key == QLatin1String("tp")) return QStringLiteral("TP");
  if (key == QLatin1String("sl")) return QStringLiteral("SL");
  return QStringLiteral("Manual");
}

// The default of -1 matches neither code, so a reason that gives no number ends up as "manual".
QString key_from_reason(const Json& reason) {
  const std::int64_t r = json_int_value(reason, -1);
  if (r == 5) return QStringLiteral("tp");
  if (r == 4) return QStringLiteral("sl");
  return QStringLiteral("manual");
}

// Brings both time fields to milliseconds so that rows with either one sort together: without a
// millisecond value, 1700000000 seconds become 1700000000000. A millisecond value of 0 counts as
// missing.
std::int64_t time_ms(const Json& row, const char* ms_key, const char* s_key) {
  const std::int64_t ms = json_int(row, ms_key);
  if (ms != 0) return ms;
  return json_int(row, s_key) * 1000;
}

// A pair of the sort list: [key, ascending]; false when it is not one.
bool read_pair(const Json& pair, QString& key, bool& ascending) {
  // On failure the outputs keep the caller's values. Extra elements after the first two are
  // ignored.
  if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string()) return false;
  key = QString::fromStdString(pair[0].get<std::string>());
  // The direction may be a boolean or a number, where 0 means descending; the default of 1 makes
  // ascending the fallback.
  ascending = pair[1].is_boolean() ? pair[1].get<bool>() : json_int_value(pair[1], 1) != 0;
  return true;
}

}  // namespace

// The functions that build trade and partial rows append their cells by position, so adding,
// removing or moving a column means changing both of them too. A key is also the name of the row
// field that most sort kinds read. The list is static, so returned references stay valid.
const std::vector<TradeHistoryColumn>& _trade_history_column_defs() {
  using K = TradeHistorySortKind;
  static const std::vector<TradeHistoryColumn> columns = {
      {"id", "ID", true, K::Integer, 64},
      {"symbol", "Symbol", false, K::Text, 86},
      {"side", "Side", true, K::Text, 62},
      {"volume", "Volume", true, K::Number, 74},
      {"entry_price", "Entry", true, K::Number, 90},
      {"exit_price", "Exit", true, K::Number, 90},
      {"swap", "Swap", true, K::Number, 86},
      {"commission", "Comm", true, K::Number, 86},
      {"profit", "P/L", true, K::Number, 96},
      {"status", "Status", true, K::Status, 74},
      {"partial_count", "Partials", true, K::Integer, 78},
      {"sl_histogram", "SL Histogram", false, K::ChangeCount, 138},
      {"tp_histogram", "TP Histogram", false, K::ChangeCount, 138},
      {"open_time", "Open Time", false, K::TimeMs, 152},
      {"close_time", "Close Time", false, K::TimeMs, 152},
      {"comment", "Comment", false, K::Text, 180},
  };
  return columns;
}

int _trade_history_col_index(const QString& key) {
  const auto& columns = _trade_history_column_defs();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    if (key == QLatin1String(columns[i].key)) return i;
  }
  return -1;
}

std::int64_t _trade_history_row_id(const Json& row) { return TradeHistorySummary::row_ticket(row); }

// Key and label may come from different fields: close_reason 5 with the status "Closed", and no
// key text, gives ("tp", "Closed").
std::pair<QString, QString> _trade_history_status_info(const Json& row) {
  QString key = loose_text(row, "status_key").toLower();
  if (key.isEmpty()) key = loose_text(row, "close_reason_name").toLower();
  if (key.isEmpty()) key = key_from_reason(member(row, "close_reason"));
  return {key, label_for(key, loose_text(row, "status"))};
}

std::pair<QString, QString> _trade_history_partial_status_info(const Json& record) {
  QString key = loose_text(record, "status_key").toLower();
  const Json& reason = member(record, "reason");
  // The reason may be text or a number. Without the string check, loose_text would turn the number
  // 5 into the key "5" instead of letting key_from_reason map it to "tp".
  if (key.isEmpty() && reason.is_string()) key = loose_text(record, "reason").toLower();
  if (key.isEmpty()) key = key_from_reason(reason);
  return {key, label_for(key, loose_text(record, "status"))};
}

// Compares only the field that this value's kind fills and does not look at the other's kind. The
// default branch serves Integer, ChangeCount and TimeMs, which all use the whole number.
bool TradeHistorySortValue::operator<(const TradeHistorySortValue& other) const {
  switch (kind) {
    case TradeHistorySortKind::Number:
      return number < other.number;
    case TradeHistorySortKind::Text:
    case TradeHistorySortKind::Status:
      return text < other.text;
    default:
      return whole < other.whole;
  }
}

TradeHistorySortValue _trade_history_sort_value(const Json& row, const QString& key) {
  TradeHistorySortValue v;
  const int index = _trade_history_col_index(key);
  if (index < 0) {
    // A key outside the columns still sorts, as the text of the row field with that name. Numbers
    // then compare as text, so "10" comes before "9".
    v.kind = TradeHistorySortKind::Text;
    v.text = loose_text(row, key.toUtf8().constData()).toLower();
    return v;
  }
  const TradeHistoryColumn& column = _trade_history_column_defs()[static_cast<std::size_t>(index)];
  v.kind = column.sort;
  switch (column.sort) {
    case TradeHistorySortKind::Integer:
      v.whole = json_int(row, column.key);
      break;
    case TradeHistorySortKind::Number:
      v.number = json_double(row, column.key);
      break;
    case TradeHistorySortKind::Text:
      v.text = loose_text(row, column.key).toLower();
      break;
    case TradeHistorySortKind::Status:
      // Sorts by the label the cell shows, not by the status key.
      v.text = _trade_history_status_info(row).second.toLower();
      break;
    case TradeHistorySortKind::ChangeCount: {
      const std::string base = column.key;  // "sl_histogram" / "tp_histogram"
      // Only null leads to the _count field; a stored change count of 0 is a real value and is
      // kept.
      const Json& change = member(row, (base + "_change_count").c_str());
      v.whole = change.is_null() ? json_int(row, (base + "_count").c_str()) : json_int_value(change);
      break;
    }
    case TradeHistorySortKind::TimeMs:
      v.whole = key == QLatin1String("open_time") ? time_ms(row, "open_time_msc", "open_time")
                                                  : time_ms(row, "close_time_msc", "close_time");
      break;
  }
  return v;
}

// Sorts pointers into the input and copies each row once at the end. With the pairs symbol
// ascending and profit descending, the profit pass runs first and the symbol pass second, so rows
// of one symbol stay in falling profit order.
Json _sorted_trade_history_rows(const Json& rows, const Json& sort_specs) {
  std::vector<const Json*> order;
  if (rows.is_array()) {
    for (const Json& row : rows) {
      if (row.is_object()) order.push_back(&row);
    }
  }
  std::vector<std::pair<QString, bool>> pairs;
  if (sort_specs.is_array()) {
    for (const Json& pair : sort_specs) {
      QString key;
      bool ascending = true;
      if (read_pair(pair, key, ascending)) pairs.emplace_back(key, ascending);
    }
  }
  // Tests the parsed pairs, so a list holding nothing but malformed entries also gets the default
  // order.
  if (pairs.empty()) pairs.emplace_back(QStringLiteral("open_time"), false);
  // Last pair first, each sort stable, so the first pair decides.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    const QString& key = it->first;
    const bool ascending = it->second;
    std::vector<std::pair<TradeHistorySortValue, const Json*>> keyed;
    keyed.reserve(order.size());
    // Sort values are worked out once per row and pass, which keeps JSON lookups and text
    // conversion out of the comparisons.
    for (const Json* row : order) keyed.emplace_back(_trade_history_sort_value(*row, key), row);
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
      // Descending swaps the operands instead of negating the result. A negated comparison would
      // call equal rows less than each other, which std::stable_sort does not allow, and their
      // earlier order would be lost.
      return ascending ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  }
  Json out = Json::array();
  for (const Json* row : order) out.push_back(*row);
  return out;
}

QStringList _trade_history_header_labels(const Json& sort_specs) {
  QStringList labels;
  for (const TradeHistoryColumn& column : _trade_history_column_defs()) labels << QString::fromUtf8(column.header);
  if (!sort_specs.is_array()) return labels;
  int position = 0;
  for (const Json& pair : sort_specs) {
    QString key;
    bool ascending = true;
    if (!read_pair(pair, key, ascending)) continue;
    // Counted before the column lookup, so the mark gives the pair's true rank: with an unknown
    // key first and profit descending second, the header reads "P/L ▼2".
    ++position;
    const int index = _trade_history_col_index(key);
    if (index < 0) continue;
    labels[index] += QLatin1Char(' ') + (ascending ? QStringLiteral("\u25b2") : QStringLiteral("\u25bc")) +
                     QString::number(position);
  }
  return labels;
}

bool _trade_history_apply_header_click(Json& sort_specs, int section, bool ctrl) {
  const auto& columns = _trade_history_column_defs();
  // Checked before the list is touched, so a false result leaves the caller's sort list as it was.
  if (section < 0 || section >= static_cast<int>(columns.size())) return false;
  if (!sort_specs.is_array()) sort_specs = Json::array();
  const std::string key = columns[static_cast<std::size_t>(section)].key;
  Json kept = Json::array();
  std::optional<bool> found;
  // Splits off the clicked column's pairs and remembers their direction; if it occurs twice, the
  // last one counts. Other entries stay in order, including ones that read_pair rejects.
  for (const Json& pair : sort_specs) {
    QString k;
    bool ascending = true;
    if (read_pair(pair, k, ascending) && k.toStdString() == key) {
      found = ascending;
      continue;
    }
    kept.push_back(pair);
  }
  // Ctrl on a column that is not sorted also returns true, though no pair is removed.
  if (ctrl) {
    sort_specs = std::move(kept);
    return true;
  }
  Json next = Json::array();
  // With profit descending and symbol ascending in the list, a click on Symbol gives symbol
  // descending, then profit descending. The earlier sort remains as the tie-breaker.
  next.push_back(Json::array({key, found ? !*found : true}));
  for (const Json& pair : kept) next.push_back(pair);
  sort_specs = std::move(next);
  return true;
}

QString _trade_history_sort_hint(const Json& sort_specs) {
  QStringList parts;
  if (sort_specs.is_array()) {
    for (const Json& pair : sort_specs) {
      QString key;
      bool ascending = true;
      if (!read_pair(pair, key, ascending)) continue;
      const int index = _trade_history_col_index(key);
      // Unlike the header labels, the hint keeps pairs with an unknown key and prints the key
      // itself, since they do take part in the sort.
      const QString header =
          index >= 0 ? QString::fromUtf8(_trade_history_column_defs()[static_cast<std::size_t>(index)].header) : key;
      parts << header + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
  }
  if (parts.isEmpty()) return {};
  return QStringLiteral("Sort ") + parts.join(QStringLiteral(" > "));
}

// Follows the same fallback as the summary statistics, so the cell and the "Partials" total count
// a row alike.
std::int64_t _trade_history_partial_count(const Json& row) {
  const std::int64_t count = json_int(row, "partial_count");
  if (count != 0) return count;
  const Json& partials = member(row, "partials");
  return partials.is_array() ? static_cast<std::int64_t>(partials.size()) : 0;
}

QStringList _trade_history_trade_row_texts(const Json& row, bool expanded) {
  QStringList t;
  const std::int64_t id = json_int(row, "id");
  t << (id != 0 ? QString::number(id) : QStringLiteral("-"));
  t << text_or_dash(row, "symbol") << text_or_dash(row, "side");
  t << _format_trade_price_text(member(row, "volume")) << _format_trade_price_text(member(row, "entry_price"))
    << _format_trade_price_text(member(row, "exit_price"));
  t << _format_trade_money_text(member(row, "swap")) << _format_trade_money_text(member(row, "commission"))
    << _format_trade_money_text(member(row, "profit"));
  t << _trade_history_status_info(row).second;
  const std::int64_t partials = _trade_history_partial_count(row);
  // The arrow shows the fold state, "3 ▸" folded and "3 ▾" expanded. A row without partials shows
  // a plain "0", as there is nothing to unfold.
  t << (partials > 0 ? QString::number(partials) + QLatin1Char(' ') +
                           (expanded ? QStringLiteral("\u25be") : QStringLiteral("\u25b8"))
                     : QStringLiteral("0"));
  for (const char* key : {"sl_histogram", "tp_histogram"}) {
    const QString h = loose_text(row, key);
    t << (h.isEmpty() ? QStringLiteral("(0)") : h);
  }
  t << _format_trade_cell_time_text(member(row, "open_time")) << _format_trade_cell_time_text(member(row, "close_time"));
  t << text_or_dash(row, "comment");
  return t;
}

// Mixes two sources: symbol, side, entry price and open time come from the parent trade, while
// volume, exit price, money, status and close time come from the partial close.
QStringList _trade_history_partial_row_texts(const Json& row, const Json& record, int index) {
  QStringList t;
  t << QStringLiteral("deal ") + QString::number(index);
  t << text_or_dash(row, "symbol") << text_or_dash(row, "side");
  t << _format_trade_price_text(member(record, "volume")) << _format_trade_price_text(member(row, "entry_price"))
    << _format_trade_price_text(member(record, "price"));
  t << _format_trade_money_text(member(record, "swap")) << _format_trade_money_text(member(record, "commission"))
    << _format_trade_money_text(member(record, "profit"));
  t << _trade_history_partial_status_info(record).second;
  // Fills the partials column and leaves both histogram cells blank; without these three entries
  // the times would slide under the wrong headers.
  t << QStringLiteral("deal") << QString() << QString();
  t << _format_trade_cell_time_text(member(row, "open_time")) << _format_trade_cell_time_text(member(record, "time"));
  QString detail = QStringLiteral("Partial close #") + QString::number(index);
  const std::int64_t deal = json_int(record, "deal_ticket");
  // The ticket is added only when positive: index 2 with ticket 991 ends as "[DEAL] Partial close
  // #2 | deal 991".
  if (deal > 0) detail += QStringLiteral(" | deal ") + QString::number(deal);
  t << QStringLiteral("[DEAL] ") + detail;
  return t;
}

TradeHistoryCellClick _trade_history_apply_cell_click(const Json& meta, int column, std::int64_t& selected_trade_id,
                                                      QSet<QString>& expanded_ids) {
  TradeHistoryCellClick out;
  if (!meta.is_object()) return out;
  const QString kind = loose_text(meta, "row_kind");
  // Rows of another kind return before anything is written, so such a click keeps the current
  // selection and the expanded set.
  if (kind != QLatin1String("trade") && kind != QLatin1String("partial")) return out;
  out.handled = true;
  const std::int64_t trade_id = json_int(meta, "trade_id");
  // Applies to partial rows as well: a click on one selects the trade named by its trade_id.
  selected_trade_id = trade_id;
  const bool trade_row = kind == QLatin1String("trade");
  out.outline = trade_row;
  // Folding needs a trade row, the partials column, a positive id and at least one partial. A
  // click elsewhere on the row only selects and outlines it.
  if (trade_row && column == _trade_history_col_index(QStringLiteral("partial_count")) && trade_id > 0 &&
      json_int(meta, "partial_count") > 0) {
    const QString id = QString::number(trade_id);
    if (expanded_ids.contains(id)) {
      expanded_ids.remove(id);
    } else {
      expanded_ids.insert(id);
    }
    out.toggled = true;
  }
  return out;
}

}  // namespace orvanta
