/*
 * Turns one poll of broker rows into drawing calls on the host and an updated map of pending order
 * states. Orders go first: each one merges its state, redraws its line on the charts of its symbol
 * and leaves its client tag in `live_tags`. Positions follow and read both the states and that
 * set: a position whose comment carries a tag no order of this poll claimed counts as that order
 * filled, so the order's line and state go. This is why the two passes cannot be swapped.
 */
#include "ui/window/trade_reconcile_host.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <set>

#include "trading/json_member.h"
#include "ui/window/trade_reconcile.h"

namespace orvanta {

namespace {

// Ends a failure at the row or chart it came from, so the loop around it goes on; what the call
// did before it threw stays done.
template <class F>
void contained(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

// Missing and non-text members both come back empty, so callers need one test.
QString text_of(const Json& row, const char* key) {
  const Json* v = json_member(row, key);
  if (v == nullptr || !v->is_string()) return {};
  return QString::fromStdString(v->get_ref<const std::string&>());
}

// A level of 0 means no level here: 0, negatives and unreadable values all give nothing.
std::optional<double> positive(const Json& v) {
  const std::optional<double> d = trade_sync_number(v);
  return d && *d > 0 ? d : std::nullopt;
}

Json opt_json(std::optional<double> v) { return v ? Json(*v) : Json(); }

// A member without a copy; null when missing or not a map.
const Json& member_of(const Json& row, std::string_view key) { return json_member_or_null(row, key); }

// A prefix test that minds case: "buy_limit" gives "buy", "BUY" gives nothing.
std::optional<QString> side_of_kind(const QString& kind) {
  if (kind.startsWith(QLatin1String("buy"))) return QStringLiteral("buy");
  if (kind.startsWith(QLatin1String("sell"))) return QStringLiteral("sell");
  return std::nullopt;
}

// Texts the rows repeat (symbols, sides): converted once per pass.
class TextCache {
 public:
  // Returns a reference into the deque, which stays valid while entries are appended; a vector
  // could move them.
  const QString& symbol(const Json& row) {
    const Json& v = member_of(row, "symbol");
    if (!v.is_string()) return _empty;
    const std::string& raw = v.get_ref<const std::string&>();
    for (const auto& [text, upper] : _symbols) {
      if (text == raw) return upper;
    }
    // The bound on distinct texts. Clearing ends the references handed out before, so a caller
    // must not keep one across another call.
    if (_symbols.size() >= 64) _symbols.clear();
    _symbols.emplace_back(raw, QString::fromStdString(raw).trimmed().toUpper());
    return _symbols.back().second;
  }

 private:
  QString _empty;
  std::deque<std::pair<std::string, QString>> _symbols;
};

void reconcile_order(TradeReconcileHost& host, Json& states, const QString& key, const Json& order,
                     std::set<QString>& live_tags) {
  const PendingOrderFacts f = pending_order_facts(order);
  if (f.ticket <= 0 || f.symbol.isEmpty()) return;
  const QString tag = resolve_pending_client_tag(order, states, key);
  // Entered before the price test below: an order without a usable price is still live, and a
  // position with the same tag must not retire it.
  live_tags.insert(tag);
  const std::string tag_key = tag.toStdString();
  static const Json no_state = Json::object();
  const auto found = states.find(tag_key);
  // Refers to the stored state itself, so everything taken from `previous` must be read before
  // that state is moved out further down.
  const Json& previous = found != states.end() && found->is_object() ? *found : no_state;

  PendingOrderMerge m;
  m.client_tag = tag;
  m.account_key = key;
  m.order_kind = !f.order_kind.isEmpty() ? f.order_kind : text_of(previous, "order_kind");
  m.side = side_of_kind(m.order_kind);
  // The kind decides the side; the stored side only serves when the kind starts with neither word.
  if (!m.side) {
    const QString own = text_of(previous, "side");
    if (!own.isEmpty()) m.side = own;
  }
  // Stored numbers fill in only for missing ones. With a stored price of 1.2, an absent broker
  // price gives 1.2, while a price of 0 stays 0 and ends the row at the next test.
  m.volume = f.volume.value_or(trade_sync_number(member_of(previous, "volume")).value_or(0));
  m.price = f.price.value_or(trade_sync_number(member_of(previous, "price")).value_or(0));
  // Written as a negation so that NaN is refused as well. The stored state is still untouched
  // here.
  if (!(m.price > 0)) return;

  std::vector<int> charts;
  const std::optional<double> own_chart = positive(member_of(previous, "chart_id"));
  if (own_chart && host.chart_id_matches_symbol(static_cast<int>(*own_chart), f.symbol)) {
    charts.push_back(static_cast<int>(*own_chart));
  }
  for (const int id : host.candidate_chart_ids_for_symbol(f.symbol)) charts.push_back(id);
  // The order's own chart may also be a candidate; without repeats each chart gets one drawing
  // call.
  m.charts = ascending_chart_set(std::move(charts));
  m.now_ms = host.now_ms();

  // The record is merged where it is kept, without a copy: a poll that
  // changes nothing rewrites the same values.
  Json state = found != states.end() && found->is_object() ? std::move(*found) : Json::object();
  // The slot in `states` has been moved from, so on a throw the state goes back, as far as it was
  // merged, before the error travels on.
  try {
    merge_pending_order_state_into(state, f, m);
    // Runs after the merge, so what the hold writes stands. It gets the broker's own values, not
    // the merged ones.
    host.pending_order_apply_drag_hold_in_place(state, opt_json(f.price), f.sl, f.tp, m.now_ms);
  } catch (...) {
    states[tag_key] = std::move(state);
    throw;
  }

  // The line follows the state after the hold: if that says 1.105 while the broker says 1.100, it
  // is drawn at 1.105.
  const std::optional<double> state_price = positive(member_of(state, "price"));
  const double line_price = state_price.value_or(f.price.value_or(m.price));
  Json volume = member_of(state, "volume");
  if (volume.is_null()) volume = f.volume && *f.volume > 0 ? Json(*f.volume) : Json();
  const Json side = m.side ? Json(m.side->toStdString()) : Json();
  const Json sl = opt_json(positive(member_of(state, "sl")));
  const Json tp = opt_json(positive(member_of(state, "tp")));
  // Stored before any drawing, so a failing chart cannot cost the state; the values the lines need
  // were read out above because this empties `state`.
  states[tag_key] = std::move(state);
  for (const int chart_id : m.charts) {
    contained([&] {
      host.create_pending_order_line(chart_id, f.symbol, tag, m.order_kind, line_price, volume, side, key, f.ticket,
                                     sl, tp);
    });
  }
}

// Gathers the charts for the position, redraws only on a difference from the snapshot, then
// retires the order it came from.
void reconcile_position(TradeReconcileHost& host, Json& states, const QString& key, const Json& row,
                        const std::set<QString>& live_tags, TextCache& texts) {
  const std::int64_t ticket = trade_row_ticket(row);
  const QString& symbol = texts.symbol(row);
  // A `price_open` that is missing or 0 falls back to `price_current`.
  const std::optional<double> entry = trade_row_first_number(row, {"price_open", "price_current"});
  if (ticket <= 0 || symbol.isEmpty() || !entry || !(*entry > 0)) return;

  const PositionSnapshot snap = host.get_position_snapshot(ticket, key);
  std::vector<int> drawn;
  // A chart that has since changed to another symbol no longer counts as drawn.
  for (const int c : snap.chart_ids) {
    if (c > 0 && host.chart_id_matches_symbol(c, symbol)) drawn.push_back(c);
  }
  drawn = ascending_chart_set(std::move(drawn));

  const QString tag = pending_client_tag_of_comment(member_of(row, "comment"));
  // Read before anything below can change the states.
  std::optional<double> linked_chart, linked_order_ticket;
  if (!tag.isEmpty()) {
    const auto found = states.find(tag.toStdString());
    if (found != states.end() && found->is_object()) {
      linked_chart = positive(member_of(*found, "chart_id"));
      linked_order_ticket = positive(member_of(*found, "order_ticket"));
    }
  }

  std::vector<int> charts = drawn;
  // The position also takes over the chart its pending order was tied to, if that chart still
  // shows the symbol.
  if (linked_chart && host.chart_id_matches_symbol(static_cast<int>(*linked_chart), symbol)) {
    charts.push_back(static_cast<int>(*linked_chart));
  }
  for (const int id : host.candidate_chart_ids_for_symbol(symbol)) charts.push_back(id);
  charts = ascending_chart_set(std::move(charts));
  if (charts.empty()) return;

  const std::optional<double> sl = positive(member_of(row, "sl"));
  const std::optional<double> tp = positive(member_of(row, "tp"));
  const std::optional<double> volume = positive(member_of(row, "volume"));
  std::optional<QString> side;
  // Kept optional so that a missing type is not taken for 0, which is buy.
  const std::optional<double> type = trade_sync_number(member_of(row, "type"));
  if (type && *type == 0) side = QStringLiteral("buy");
  else if (type && *type == 1) side = QStringLiteral("sell");

  bool draw = drawn.empty();
  for (const int id : charts) {
    // `charts` includes all of `drawn`, so only additions need looking for: drawn {2} against
    // charts {2, 5} finds 5 missing and draws. The search relies on ascending order.
    if (!std::binary_search(drawn.begin(), drawn.end(), id)) draw = true;
  }
  // Gives snapshot values the form the row values already have. A stored stop of 0 against a row
  // without one would otherwise count as a change on every poll.
  auto level = [](std::optional<double> v) { return v && *v > 0 ? v : std::nullopt; };
  if (!draw) {
    draw = trade_sync_numbers_changed(*entry, level(snap.entry)) ||
           trade_sync_numbers_changed(sl, level(snap.sl)) || trade_sync_numbers_changed(tp, level(snap.tp)) ||
           trade_sync_numbers_changed(volume, level(snap.volume)) ||
           // Both sides are already in their compared form: equal texts need
           // no case folding.
           (snap.side != side.value_or(QString()) &&
            side.value_or(QString()).toLower() != snap.side.trimmed().toLower()) ||
           (snap.symbol != symbol && symbol != snap.symbol.trimmed().toUpper());
  }
  if (draw) {
    for (const int chart_id : charts) {
      contained([&] { host.create_lines_for_position(chart_id, symbol, ticket, *entry, sl, tp, side, volume, key); });
    }
  }

  if (!tag.isEmpty() && live_tags.count(tag) == 0) {
    // Its pending order has filled: the order's line and state go.
    const std::int64_t order_ticket = static_cast<std::int64_t>(linked_order_ticket.value_or(0));
    // Contained by itself so that the state is erased even when removing the line fails. The
    // ticket is 0 when the state held none.
    contained([&] { host.remove_pending_order_line(tag, order_ticket, key); });
    states.erase(tag.toStdString());
  }
}

}  // namespace

// States are kept per account, so a key that is blank after trimming ends the step with nothing
// changed.
void reconcile_trade_visuals(TradeReconcileHost& host, Json& pending_states,
                             const std::optional<QString>& account_key, const Json& positions,
                             const Json& pending_orders) {
  const QString key = account_key.value_or(QString()).trimmed();
  if (key.isEmpty()) return;
  if (!pending_states.is_object()) pending_states = Json::object();
  std::set<QString> live_tags;
  TextCache texts;
  if (pending_orders.is_array()) {
    for (const Json& order : pending_orders) {
      if (!order.is_object()) continue;
      contained([&] { reconcile_order(host, pending_states, key, order, live_tags); });
    }
  }
  if (positions.is_array()) {
    for (const Json& row : positions) {
      if (!row.is_object()) continue;
      contained([&] { reconcile_position(host, pending_states, key, row, live_tags, texts); });
    }
  }
}

}  // namespace orvanta
