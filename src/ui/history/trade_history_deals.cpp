/*
 * Turns a flat list of deals into closed-trade rows. Each JSON item is parsed into a plain struct,
 * the structs are sorted by time, and a folder replays them against a map of open legs keyed by
 * position id. Opening deals grow a leg; closing deals gather into a row kept inside that leg,
 * which is written out once the leg is used up or reversed. The replay relies on time order,
 * because a close takes its side, entry price and cost share from the leg as it stands at that
 * moment.
 */
#include "ui/history/trade_history_deals.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/history/history_values.h"

namespace orvanta {

namespace {

using history::json_double_value;
using history::json_int_value;
constexpr double EPS = TradeHistoryDeals::EPS;

struct Deal {
  std::int64_t ms = 0;
  std::int64_t sec = 0;
  std::int64_t ticket = 0;
  std::int64_t position_id = 0;
  std::string symbol;
  int type = -1;
  int entry = -1;
  int reason = -1;
  // Never below EPS, here or in read_deal, so close() can divide by it.
  double volume = EPS;
  double price = 0.0;
  double commission = 0.0;
  double swap = 0.0;
  double profit = 0.0;
  std::string comment;
};

// Codes other than 4 and 5, including -1 for a missing reason, count as manual.
const char* reason_name(int reason) {
  if (reason == 5) return "tp";
  if (reason == 4) return "sl";
  return "manual";
}

const char* status_for(const std::string& key) {
  if (key == "tp") return "TP";
  if (key == "sl") return "SL";
  return "Manual";
}

// One closing deal's part in a row. Its commission already includes the share of entry costs that
// fell to the closed volume, so the records of a row add up to the row's own commission.
struct CloseRecord {
  std::int64_t deal_ticket = 0;
  std::int64_t time = 0;
  std::int64_t time_msc = 0;
  double volume = 0.0;
  double price = 0.0;
  double profit = 0.0;
  double swap = 0.0;
  double commission = 0.0;
  int reason = -1;
};

// A row under construction, summed over all closes of a leg. The exit price is not stored but
// comes from exit_notional / exit_volume when the row is emitted: closing 1 at 100 and 3 at 104
// gives 412 / 4 = 103.
struct RowBuild {
  std::int64_t id = 0;
  std::int64_t deal_ticket = 0;
  std::string symbol;
  std::string side;
  double volume = 0.0;
  std::optional<double> entry_price;
  double exit_notional = 0.0;
  double exit_volume = 0.0;
  double swap = 0.0;
  double commission = 0.0;
  double profit = 0.0;
  std::int64_t open_time = 0;
  std::int64_t open_time_msc = 0;
  std::int64_t close_time = 0;
  std::int64_t close_time_msc = 0;
  int close_reason = 0;
  std::string close_reason_name;
  std::vector<CloseRecord> close_deals;
  std::string comment;
};

// The open part of one position. close_agg is empty until the first close and then holds the
// growing row, so that row lives exactly as long as its leg. entry_cost_total is the entry
// commission not yet charged to a close.
struct Leg {
  std::string side;
  double open_volume = 0.0;
  std::optional<double> avg_price;
  // Volume behind avg_price: deals without a price carry no weight in it.
  double priced_volume = 0.0;
  std::int64_t open_time = 0;
  std::int64_t open_time_msc = 0;
  double entry_cost_total = 0.0;
  std::string comment;
  std::optional<RowBuild> close_agg;
};

std::string trimmed_text(const Json& v, bool upper) {
  if (!v.is_string()) return {};
  const std::string& raw = v.get_ref<const std::string&>();
  std::size_t b = 0;
  std::size_t e = raw.size();
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (b < e && blank(raw[b])) ++b;
  while (e > b && blank(raw[e - 1])) --e;
  // Fast path for ASCII text that needs no case change. When upper is set, a single lower-case
  // letter is enough to send the text to the Qt path below.
  const bool plain = std::all_of(raw.begin() + b, raw.begin() + e, [upper](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !(upper && u >= 'a' && u <= 'z');
  });
  if (plain) return raw.substr(b, e - b);
  // Unicode blanks and letters: leave them to Qt.
  QString text = QString::fromStdString(raw).trimmed();
  if (upper) text = text.toUpper();
  return text.toStdString();
}

// One pass over the members: deals are read once each, and a list of
// thousands makes repeated look-ups the fold's main cost.
Deal read_deal(const Json& item) {
  Deal d;
  std::int64_t time_s = 0;
  std::int64_t time_msc = 0;
  std::int64_t position = 0;
  double fee = 0.0;
  for (auto it = item.begin(); it != item.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "ticket") d.ticket = json_int_value(v);
    else if (key == "position_id") d.position_id = json_int_value(v);
    else if (key == "position") position = json_int_value(v);
    else if (key == "symbol") d.symbol = trimmed_text(v, true);
    else if (key == "type") d.type = static_cast<int>(json_int_value(v, -1));
    else if (key == "entry") d.entry = static_cast<int>(json_int_value(v, -1));
    else if (key == "reason") d.reason = static_cast<int>(json_int_value(v, -1));
    else if (key == "volume") d.volume = std::max(EPS, json_double_value(v));
    else if (key == "price") d.price = json_double_value(v);
    else if (key == "commission") d.commission = json_double_value(v);
    else if (key == "fee") fee = json_double_value(v);
    else if (key == "swap") d.swap = json_double_value(v);
    else if (key == "profit") d.profit = json_double_value(v);
    else if (key == "comment") d.comment = trimmed_text(v, false);
    else if (key == "time") time_s = json_int_value(v);
    else if (key == "time_msc") time_msc = json_int_value(v);
  }
  // The position member is only a fallback, applied after the loop because the members may arrive
  // in either order.
  if (d.position_id <= 0) d.position_id = position;
  // Also left until after the loop: a commission member read after the fee would overwrite a sum
  // made earlier.
  d.commission += fee;
  // A positive time_msc wins for both fields, so 5250 gives sec 5 and ms 5250; with only a time of
  // 5 the pair is 5 and 5000.
  d.sec = time_msc > 0 ? time_msc / 1000 : time_s;
  d.ms = time_msc > 0 ? time_msc : time_s * 1000;
  return d;
}

Json close_record_json(const CloseRecord& c) {
  const std::string key = reason_name(c.reason);
  Json j = Json::object();
  j["deal_ticket"] = c.deal_ticket;
  j["time"] = c.time;
  j["time_msc"] = c.time_msc;
  j["volume"] = c.volume;
  j["price"] = c.price;
  j["profit"] = c.profit;
  j["swap"] = c.swap;
  j["commission"] = c.commission;
  j["status_key"] = key;
  j["status"] = status_for(key);
  j["reason"] = c.reason;
  return j;
}

// Sort key in milliseconds: the first non-zero time in the listed order. The opening time
// therefore decides the order, and the closing time counts only for rows without one.
std::int64_t newest_key(const Json& row) {
  for (const auto& [key, scale] : {std::pair{"open_time_msc", 1}, {"open_time", 1000},
                                   {"close_time_msc", 1}, {"close_time", 1000}}) {
    const std::int64_t v = row.value(key, std::int64_t{0}) * scale;
    if (v != 0) return v;
  }
  return 0;
}

class Folder {
 public:
  Folder(std::int64_t from, std::int64_t to) : from_(from), to_(to) {}

  // Type 0 is a buy and 1 a sell; deals of another type, or without a position id or symbol, leave
  // the fold untouched.
  void add(const Deal& d) {
    if ((d.type != 0 && d.type != 1) || d.position_id <= 0 || d.symbol.empty()) return;
    const std::string side = d.type == 0 ? "BUY" : "SELL";
    auto it = legs_.find(d.position_id);
    Leg* leg = it == legs_.end() ? nullptr : &it->second;
    bool closes = false;
    if (d.entry == 0) {
      closes = false;
    } else if (d.entry == 1 || d.entry == 2 || d.entry == 3) {
      closes = true;
    } else {
      // With an unknown entry code the direction decides: a deal against the leg's side closes it,
      // while one on the same side, or without a leg, opens.
      closes = leg && leg->side != side;
    }
    if (!closes) {
      open(d, side, leg);
    } else {
      close(d, side, leg);
    }
  }

  // Moves the rows out, so it can be called once per folder. Legs still open at this point yield
  // no row, even when part of them was closed.
  Json finish() {
    // Keys are computed once: looking members up inside the comparator
    // would cost more than the whole fold.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) order.emplace_back(newest_key(rows_[i]), i);
    // Stable, so rows with equal keys keep the order in which they were emitted.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(order.size());
    for (const auto& [key, i] : order) out.push_back(std::move(rows_[i]));
    return out;
  }

 private:
  // Adds to a leg on the same side, or starts a new one. The average price is weighted by volume:
  // 1 at 100 plus 3 at 104 gives (100 + 312) / 4 = 103. A deal without a price still raises the
  // open volume but leaves the average alone.
  void open(const Deal& d, const std::string& side, Leg* leg) {
    if (leg && leg->side == side) {
      leg->open_volume = std::max(EPS, leg->open_volume) + d.volume;
      if (d.price > 0) {
        const double weight = leg->avg_price ? leg->priced_volume : 0.0;
        const double old_avg = leg->avg_price.value_or(0.0);
        leg->priced_volume = weight + d.volume;
        leg->avg_price = (weight * old_avg + d.volume * d.price) / leg->priced_volume;
      }
      leg->entry_cost_total += d.commission;
      // Keeps the earliest complete time pair and replaces one that is missing.
      if (d.sec > 0 && d.ms > 0 &&
          (leg->open_time <= 0 || leg->open_time_msc <= 0 || d.ms < leg->open_time_msc)) {
        leg->open_time = d.sec;
        leg->open_time_msc = d.ms;
      }
      if (leg->comment.empty()) leg->comment = d.comment;
      return;
    }
    start_leg(d.position_id, side, d.volume, d.price, d, d.commission);
  }

  // Takes volume and cost separately from the deal because a reversal passes only its leftover
  // part. The map assignment overwrites any leg the position still has, along with the row inside
  // it.
  void start_leg(std::int64_t position_id, const std::string& side, double volume, double price,
                 const Deal& d, double entry_cost) {
    Leg fresh;
    fresh.side = side;
    fresh.open_volume = volume;
    if (price > 0) {
      fresh.avg_price = price;
      fresh.priced_volume = volume;
    }
    fresh.open_time = d.sec;
    fresh.open_time_msc = d.ms;
    fresh.entry_cost_total = entry_cost;
    fresh.comment = d.comment;
    legs_[position_id] = std::move(fresh);
  }

  // Books a closing deal on its leg's row. The row is emitted when nothing remains open, when the
  // deal reverses the position, or at once when no leg is known; otherwise the leg is reduced and
  // waits for further closes.
  void close(const Deal& d, const std::string& deal_side, Leg* leg) {
    // Without a leg the side is inferred: a SELL deal must have closed a BUY.
    const std::string closed_side = leg ? leg->side : (deal_side == "BUY" ? "SELL" : "BUY");
    const double open_before = leg ? std::max(0.0, leg->open_volume) : 0.0;
    // Capped at the open volume, so a deal of 5 against 3 open closes 3.
    const double closed = open_before > EPS ? std::min(d.volume, open_before) : d.volume;
    double share = 0.0;
    if (leg && closed > EPS && open_before > EPS) {
      // Entry costs are charged in proportion to the closed part: with -6 on a leg of 3, closing 2
      // takes -4 and leaves -2 for the last close.
      share = leg->entry_cost_total * std::clamp(closed / open_before, 0.0, 1.0);
    }
    const bool reversal = d.entry == 2;
    // A reversal's own commission is split between the closed volume and the
    // new leg, so the rows add up to what the broker charged.
    const double own_commission = (reversal && leg) ? d.commission * (closed / d.volume) : d.commission;

    // Holds the row when there is no leg to keep it in; it is emitted before this function
    // returns.
    RowBuild local;
    RowBuild* row = nullptr;
    if (leg && leg->close_agg) {
      row = &*leg->close_agg;
    } else {
      RowBuild fresh;
      fresh.id = d.position_id;
      fresh.deal_ticket = d.ticket;
      fresh.symbol = d.symbol;
      fresh.side = closed_side;
      if (leg) {
        fresh.entry_price = leg->avg_price;
        fresh.open_time = leg->open_time;
        fresh.open_time_msc = leg->open_time_msc;
      }
      fresh.comment = !d.comment.empty() ? d.comment : (leg ? leg->comment : std::string());
      if (leg) {
        leg->close_agg = std::move(fresh);
        row = &*leg->close_agg;
      } else {
        local = std::move(fresh);
        row = &local;
      }
    }

    // Overwritten on every close, as are the close time and reason further down, so the finished
    // row shows those of its last deal.
    row->deal_ticket = d.ticket;
    row->symbol = d.symbol;
    row->side = closed_side;
    row->volume += closed;
    // Closes without a price stay out of the exit average but still count in the row's volume.
    if (d.price > 0 && closed > EPS) {
      row->exit_notional += d.price * closed;
      row->exit_volume += closed;
    }
    row->swap += d.swap;
    row->profit += d.profit;
    row->commission += share + own_commission;
    if (leg) {
      // The row copied these from the leg at its first close; a later opening deal may have
      // supplied what was missing then.
      if ((!row->entry_price || *row->entry_price == 0.0) && leg->avg_price) row->entry_price = leg->avg_price;
      if (row->open_time == 0) row->open_time = leg->open_time;
      if (row->open_time_msc == 0) row->open_time_msc = leg->open_time_msc;
    }
    row->close_time = d.sec;
    row->close_time_msc = d.ms;
    row->close_reason = d.reason;
    row->close_reason_name = reason_name(d.reason);
    CloseRecord rec;
    rec.deal_ticket = d.ticket;
    rec.time = d.sec;
    rec.time_msc = d.ms;
    rec.volume = closed;
    rec.price = d.price;
    rec.profit = d.profit;
    rec.swap = d.swap;
    rec.commission = share + own_commission;
    rec.reason = d.reason;
    row->close_deals.push_back(rec);
    // The latest non-empty closing comment wins over earlier ones and over the entry comment.
    if (!d.comment.empty()) row->comment = d.comment;

    // The opening deal was not in the list: the row goes out without an entry price or opening
    // time.
    if (!leg) {
      emit_row(*row);
      return;
    }
    if (reversal) {
      // Must come before start_leg or erase, since row points into the leg that either of them
      // discards.
      emit_row(*row);
      // A reversal of 5 against 3 open leaves 2, which start a leg on the deal's own side. A
      // commission of -5 is then split into -3 for the closed row and -2 for the new leg.
      const double leftover = std::max(0.0, d.volume - open_before);
      if (leftover > EPS) {
        start_leg(d.position_id, deal_side, leftover, d.price, d, d.commission * leftover / d.volume);
      } else {
        legs_.erase(d.position_id);
      }
      return;
    }
    const double remaining = std::max(0.0, open_before - closed);
    if (remaining > EPS) {
      // Scaled with the volume so that a later entry is averaged against what is still open:
      // closing 1 of 4 turns a priced volume of 4 into 3.
      if (open_before > EPS) leg->priced_volume *= remaining / open_before;
      leg->open_volume = remaining;
      leg->entry_cost_total -= share;
      return;
    }
    emit_row(*row);
    legs_.erase(d.position_id);
  }

  // Applies the visible range and writes the JSON row. The start is inclusive and the end
  // exclusive, so adjacent ranges never share a row.
  void emit_row(const RowBuild& r) {
    // A row without a closing time is placed by its opening time.
    const std::int64_t range_time = r.close_time != 0 ? r.close_time : r.open_time;
    if (range_time < from_ || range_time >= to_) return;
    std::string key = QString::fromStdString(r.close_reason_name).toLower().toStdString();
    if (key.empty()) key = "manual";
    Json row = Json::object();
    row["id"] = r.id;
    row["deal_ticket"] = r.deal_ticket;
    row["symbol"] = r.symbol;
    row["side"] = r.side;
    row["volume"] = r.volume;
    // An unknown price is written as null rather than 0, here and for the exit price.
    row["entry_price"] = (r.entry_price && *r.entry_price > 0) ? Json(*r.entry_price) : Json(nullptr);
    row["exit_price"] = r.exit_volume > EPS ? Json(r.exit_notional / r.exit_volume) : Json(nullptr);
    row["swap"] = r.swap;
    row["commission"] = r.commission;
    row["profit"] = r.profit;
    row["open_time"] = r.open_time;
    row["open_time_msc"] = r.open_time_msc;
    row["close_time"] = r.close_time;
    row["close_time_msc"] = r.close_time_msc;
    row["close_reason"] = r.close_reason;
    row["close_reason_name"] = key;
    row["status"] = status_for(key);
    row["status_key"] = key;
    Json partials = Json::array();
    // Stops before the last record, as the final close is represented by the row itself: three
    // closes give two partials, a single close none.
    for (std::size_t i = 0; i + 1 < r.close_deals.size(); ++i) partials.push_back(close_record_json(r.close_deals[i]));
    const auto partial_count = static_cast<std::int64_t>(partials.size());
    row["partials"] = std::move(partials);
    row["partial_count"] = partial_count;
    row["sl_move_count"] = 0;
    row["sl_worse_count"] = 0;
    row["tp_change_count"] = 0;
    row["comment"] = r.comment;
    rows_.push_back(std::move(row));
  }

  std::int64_t from_;
  std::int64_t to_;
  std::unordered_map<std::int64_t, Leg> legs_;
  std::vector<Json> rows_;
};

}  // namespace

Json TradeHistoryDeals::_build_closed_trade_rows_from_deals(const Json& deals, std::int64_t visible_from_ts,
                                                            std::int64_t visible_to_ts) {
  std::vector<Deal> parsed;
  if (deals.is_array()) {
    parsed.reserve(deals.size());
    for (const auto& item : deals) {
      if (item.is_object()) parsed.push_back(read_deal(item));
    }
  }
  // Equal times are ordered by ticket, which makes the replay independent of the list's order for
  // deals with distinct tickets.
  std::stable_sort(parsed.begin(), parsed.end(), [](const Deal& a, const Deal& b) {
    return a.ms != b.ms ? a.ms < b.ms : a.ticket < b.ticket;
  });
  Folder folder(visible_from_ts, visible_to_ts);
  for (const auto& d : parsed) folder.add(d);
  return folder.finish();
}

}  // namespace orvanta
