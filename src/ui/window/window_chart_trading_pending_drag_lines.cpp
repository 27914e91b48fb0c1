// Chart trading: pending-order lines against the user and the book. A
// chart's drawings payload turns a moved stop or target of an order on its
// home chart into a preview or a queued change; the sync after each poll
// matches the records to the book, turns fills into managed positions and
// drops orders missing for longer than the grace.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "trading/json_member.h"
#include "ui/window/trade_reconcile.h"
#include "ui/window/window_chart_trading_pending_drag_support.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using namespace pending_drag;

namespace {

// Counted from when an order was first missed, or last touched if that is later. It bridges polls
// in which an order is absent for a moment, for example between a fill and the position showing
// up.
constexpr std::int64_t MISSING_GRACE_MS = 1800;
// Small enough that any real move of a line counts as a change, while equal values survive their
// way through the payload.
constexpr double PAYLOAD_LEVEL_EPS = 1e-12;

// Two absent levels do not differ; an absent and a present one do.
bool levels_differ(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return a.has_value() != b.has_value();
  return std::fabs(*a - *b) > PAYLOAD_LEVEL_EPS;
}

// The lines of one order in one payload.
struct LineGroup {
  // A copy of the record as it was when the payload was read, because handling the groups
  // overwrites the stored one.
  Json record;
  // Price by role, "order", "sl" or "tp". If a role occurs twice in a payload, the later line
  // wins.
  std::map<QString, double> roles;
  QString symbol;

  // An empty result means the payload has no such line, which the handler does not take as a
  // removed level.
  std::optional<double> role(const char* r) const {
    const auto it = roles.find(QString::fromLatin1(r));
    return it == roles.end() ? std::nullopt : std::optional<double>(it->second);
  }
};

// Rows name their ticket either way. The result may still be zero or less, so callers test it
// before use.
std::int64_t book_ticket(const Json& row) {
  std::int64_t t = whole(row, "ticket");
  if (t <= 0) t = whole(row, "order");
  return t;
}

// Skips zeros as well as missing fields: a price_open of 0 with a price_current of 1.1 gives 1.1.
std::optional<double> first_positive(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    if (const std::optional<double> v = positive_of(row, k)) return v;
  }
  return std::nullopt;
}

}  // namespace

// Works in two passes: the first gathers the lines of each order, the second compares them with
// the record. The stop and target of an order have to be seen together so that one change can
// carry both. Without an account key nothing is done.
void WindowChartTrading::_process_pending_order_drawings_payload(int chart_id, const QString& symbol,
                                                                 const Json& payload,
                                                                 const std::optional<QString>& account_key) {
  const QString current = account_key.value_or(QString()).trimmed();
  if (current.isEmpty() || !payload.is_object() || !member(payload, "shapes").is_array()) return;
  WindowTradeAccounts& accounts = w.trade_accounts();
  const QString host = accounts._mt5_proxy_host.value_or(QString()).trimmed();
  const int port = accounts._mt5_proxy_port.value_or(0);
  const QString session = accounts._mt5_proxy_session.value_or(QString()).trimmed();
  const bool connected = !host.isEmpty() && port > 0 && !session.isEmpty();
  const std::int64_t now = _pending_drag_clock_ms();
  // Read once for the whole payload. If it stays empty, every order is handled as if no line were
  // being moved.
  std::pair<std::optional<QString>, std::optional<QString>> context;
  guarded([&] { context = _pending_order_drag_context(chart_id); });

  // Keeps the orders in the sequence of their first line, which the sorted map alone would lose.
  std::vector<QString> order;
  std::map<QString, LineGroup> groups;
  for (const Json& shape : member(payload, "shapes")) {
    if (!shape.is_object() || text(shape, "type").toLower() != QLatin1String("hline")) continue;
    const Json& style = member(shape, "style");
    if (!style.is_object() || text(style, "tag") != QLatin1String("trade_pending_order")) continue;
    const QString tag = text(style, "client_tag");
    if (tag.isEmpty()) continue;
    const std::string key = tag.toStdString();
    // Tested before the subscript, because operator[] on a JSON object would add a null record for
    // an unknown tag.
    if (!_pending_order_states.contains(key) || !_pending_order_states[key].is_object()) continue;
    const Json& record = _pending_order_states[key];
    // A record without an owner counts as the current account's; one of another account is left
    // alone.
    QString owner = text(record, "account_key");
    if (owner.isEmpty()) owner = current;
    if (owner != current) continue;
    // Lines of the same order on other charts are ignored, so only the home chart can change it. A
    // record without a home accepts any chart.
    const std::int64_t home = whole(record, "chart_id");
    if (home > 0 && chart_id > 0 && home != chart_id) continue;
    const std::optional<double> p = positive_of(shape, "p");
    if (!p) continue;
    QString role = text(style, "role").toLower();
    if (role.isEmpty()) role = QStringLiteral("order");
    auto it = groups.find(tag);
    if (it == groups.end()) {
      LineGroup g;
      g.record = record;
      g.symbol = text(style, "symbol");
      if (g.symbol.isEmpty()) g.symbol = text(record, "symbol");
      if (g.symbol.isEmpty()) g.symbol = symbol.trimmed();
      g.symbol = g.symbol.toUpper();
      it = groups.emplace(tag, std::move(g)).first;
      order.push_back(tag);
    }
    it->second.roles[role] = *p;
  }

  for (const QString& tag : order) {
    guarded([&] {
      const LineGroup& g = groups.at(tag);
      const Json& rec = g.record;
      const std::string key = tag.toStdString();
      const std::optional<double> order_price = g.role("order");

      // The mouse still holds a line of this order, so its new level is only shown. Just the role
      // being moved is flagged as changed; other orders in the same payload go on to the
      // comparison below.
      if (context.first == tag && (context.second == QLatin1String("sl") || context.second == QLatin1String("tp"))) {
        const bool change_sl = context.second == QLatin1String("sl") && g.role("sl");
        const bool change_tp = context.second == QLatin1String("tp") && g.role("tp");
        const Json price = order_price ? Json(*order_price) : member(rec, "price");
        _pending_order_states[key] = _pending_order_apply_drag_preview(
            rec, price, level_json(g.role("sl")), level_json(g.role("tp")), change_sl, change_tp, now);
        return;
      }
      // Without a connection or a ticket there is nothing to send to, and the record, with any
      // drag state in it, stays as it is.
      if (!connected || whole(rec, "order_ticket") <= 0) return;

      // During a drag the record's own sl already holds the dragged level, so the comparison must
      // use the level before it. A stop taken from 1.1000 to 1.0980 is released at 1.0980: against
      // 1.1000 this is a change and is queued, whereas against the record's 1.0980 the drag would
      // be lost.
      const bool held = flag(rec, "drag_change_sl") || flag(rec, "drag_change_tp");
      std::optional<double> prev_price = level_of(rec, "price");
      if (held) {
        if (const std::optional<double> p = level_of(rec, "drag_prev_price")) prev_price = p;
      }
      const std::optional<double> prev_sl =
          flag(rec, "drag_change_sl") ? level_of(rec, "drag_prev_sl") : level_of(rec, "sl");
      const std::optional<double> prev_tp =
          flag(rec, "drag_change_tp") ? level_of(rec, "drag_prev_tp") : level_of(rec, "tp");
      const std::optional<double> line_sl = g.role("sl");
      const std::optional<double> line_tp = g.role("tp");
      const std::optional<double> cur_sl = line_sl ? line_sl : level_of(rec, "sl");
      const std::optional<double> cur_tp = line_tp ? line_tp : level_of(rec, "tp");
      // Only a line that is present can have changed; a missing stop line neither removes nor
      // queues anything.
      const bool changed_sl = line_sl && levels_differ(line_sl, prev_sl);
      const bool changed_tp = line_tp && levels_differ(line_tp, prev_tp);

      // The lines are back where the drag began, so there is nothing to send. Clearing the state
      // also erases the token and dirty mark, which stops a send that is still waiting for its
      // timer.
      if (!changed_sl && !changed_tp) {
        if (held || flag(rec, "drag_dirty") || flag(rec, "drag_inflight")) {
          Json back = _pending_order_clear_drag_state(rec);
          if (order_price) back["price"] = *order_price;
          back["sl"] = level_json(cur_sl);
          back["tp"] = level_json(cur_tp);
          _pending_order_states[key] = back;
        }
        return;
      }
      // The payload may be the echo of a placement, an edit or a send.
      if (whole(rec, "ignore_until_ms") > now) return;
      std::optional<double> price = order_price;
      if (!price) price = level_of(rec, "price");
      if (!price) price = prev_price;
      if (!price) return;
      int home = static_cast<int>(whole(rec, "chart_id"));
      if (home <= 0) home = chart_id;
      // A level that did not move is passed as empty, which the queue reads as unchanged. The
      // pre-drag values go along so that a failure after several queued moves still returns to the
      // first level.
      _queue_pending_order_drag_modify(tag, rec, home, g.symbol, current, price, changed_sl ? cur_sl : std::nullopt,
                                       changed_tp ? cur_tp : std::nullopt, prev_price, prev_sl, prev_tp);
    });
  }
}

// Gives each record one of three outcomes: matched to a book row it is merged and redrawn, matched
// to a position it is handed over and erased, and otherwise it waits out the grace before it is
// dropped. Without an account all lines and records go at once.
void WindowChartTrading::_sync_pending_order_lines(const std::optional<QString>& account_key_in, const Json& positions,
                                                   const Json& pending_orders) {
  const Lines lines{*this};
  const QString key_text = account_key_in.value_or(QString()).trimmed();
  if (key_text.isEmpty()) {
    guarded([&] {
      if (_trade_rays != nullptr) lines.clear_all();
    });
    _pending_order_states = Json::object();
    return;
  }
  if (_trade_rays == nullptr) return;
  const std::optional<QString> key(key_text);
  // Static, so the references to it stay valid. Input that is no array acts as an empty book, and
  // unmatched orders then go through the grace and do not vanish at once.
  static const Json no_rows = Json::array();
  const Json& book = pending_orders.is_array() ? pending_orders : no_rows;
  const Json& open = positions.is_array() ? positions : no_rows;

  // The book by tag and ticket, built only when there is a record to match.
  std::map<QString, const Json*> by_tag;
  // Both maps point into the caller's rows, which stay unchanged during the pass. For a repeated
  // tag or ticket the last row wins.
  std::map<std::int64_t, const Json*> by_ticket;
  bool indexed = false;
  auto index_book = [&] {
    if (indexed) return;
    indexed = true;
    for (const Json& row : book) {
      if (!row.is_object()) continue;
      const QString tag = pending_client_tag_of_comment(member(row, "comment"));
      if (!tag.isEmpty()) by_tag[tag] = &row;
      const std::int64_t t = book_ticket(row);
      if (t > 0) by_ticket[t] = &row;
    }
  };

  WindowTradeMonitor& monitor = w.trade_monitor();
  const std::int64_t now = _pending_drag_clock_ms();
  // Tags whose lines must survive the pruning at the end: matched orders and those still within
  // the grace.
  std::set<QString> keep;
  // The records as they were before the pass; each is taken out once.
  Json snapshot = _pending_order_states;
  // Walking a copy lets the body erase and replace stored records without invalidating the
  // iterator.
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
    index_book();
    const std::string skey = it.key();
    const QString tag = QString::fromStdString(skey);
    guarded([&] {
      if (!it.value().is_object()) {
        _pending_order_states.erase(skey);
        return;
      }
      Json rec = std::move(it.value());
      // The ticket from before the match, needed to remove the lines that were drawn under it.
      const std::int64_t rec_ticket = whole(rec, "order_ticket");
      QString owner = text(rec, "account_key");
      if (owner.isEmpty()) owner = key_text;
      if (owner != key_text) {
        guarded([&] { lines.remove_pending(tag, rec_ticket, key); });
        _pending_order_states.erase(skey);
        return;
      }

      const QString symbol = text(rec, "symbol").toUpper();
      int home = static_cast<int>(whole(rec, "chart_id"));
      // The home chart may show another symbol by now. The record then moves to the first chart
      // that fits; if none does, home is 0 for this pass only and the stored chart stays.
      if (home <= 0 || !monitor._chart_id_matches_symbol(home, symbol)) {
        const std::vector<int> charts = monitor._candidate_chart_ids_for_symbol(symbol);
        if (!charts.empty()) {
          home = charts.front();
          json_slot(rec, "chart_id") = home;
        } else {
          home = 0;
        }
      }

      // found owns the row when the last search supplies it, so it has to live as long as row is
      // used.
      const Json* row = nullptr;
      std::optional<Json> found;
      // The tag comes first because a replacement changes the ticket while the order's comment is
      // carried on. The search by the record's other data is the last resort.
      if (const auto f = by_tag.find(tag); f != by_tag.end()) {
        row = f->second;
      } else if (const auto t = by_ticket.find(rec_ticket); rec_ticket > 0 && t != by_ticket.end()) {
        row = t->second;
      } else if ((found = _find_pending_order_for_meta(rec, book))) {
        row = &*found;
      }

      if (row) {
        const std::int64_t ticket = book_ticket(*row);
        const double price = first_positive(*row, {"price_open", "price_current", "price"})
                                 .value_or(mm_real_or_zero(member(rec, "price")));
        const std::optional<double> volume = first_positive(*row, {"volume_current", "volume_initial"});
        const double book_volume = volume.value_or(mm_real_or_zero(member(rec, "volume")));
        const std::optional<double> sl = positive_of(*row, "sl");
        const std::optional<double> tp = positive_of(*row, "tp");
        const double merge_price = price > 0 ? price : mm_real_or_zero(member(rec, "price"));
        json_slot(rec, "state") = "placed";
        json_slot(rec, "order_ticket") = ticket;
        // Stored even when the record keeps its own volume, since a stop drag later compares the
        // two to decide whether the order must be replaced.
        if (book_volume > 0) json_slot(rec, "broker_volume") = book_volume;
        // Such a record keeps its values and takes from the book only what it lacks; otherwise the
        // book overwrites them.
        if (flag(rec, "book_authoritative")) {
          if (!level_of(rec, "price") && price > 0) json_slot(rec, "price") = price;
          if (json_member(rec, "sl") == nullptr) json_slot(rec, "sl") = level_json(sl);
          if (json_member(rec, "tp") == nullptr) json_slot(rec, "tp") = level_json(tp);
          if (!positive_of(rec, "volume") && book_volume > 0) json_slot(rec, "volume") = book_volume;
        } else {
          json_slot(rec, "price") = level_json(level(Json(price)));
          json_slot(rec, "sl") = level_json(sl);
          json_slot(rec, "tp") = level_json(tp);
          if (book_volume > 0) json_slot(rec, "volume") = book_volume;
        }
        if (whole(rec, "placed_ms") <= 0) json_slot(rec, "placed_ms") = now;
        json_slot(rec, "last_seen_ms") = now;
        json_slot(rec, "missing_since_ms") = 0;
        // Has to follow the merge above, because it puts the wanted levels of a running drag back
        // over the book's.
        apply_drag_hold_in_place(*this, rec, level_json(level(Json(merge_price))), level_json(sl), level_json(tp), now);
        // Everything the line needs is read here, before the record is moved into the store and
        // can no longer be used.
        const std::optional<double> line_price = level_of(rec, "price");
        const std::optional<double> line_volume = positive_of(rec, "volume");
        const QString order_kind = text(rec, "order_kind").toLower();
        const Json side = member(rec, "side").is_string() ? member(rec, "side") : Json();
        const Json line_sl = level_json(level_of(rec, "sl"));
        const Json line_tp = level_json(level_of(rec, "tp"));
        _pending_order_states[skey] = std::move(rec);
        guarded([&] {
          lines.create_pending(home, symbol, tag, order_kind, line_price ? Json(*line_price) : Json(price),
                               line_volume ? Json(*line_volume) : Json(book_volume), side, key, Json(ticket),
                               line_sl, line_tp, TradeRaysManager::DEFAULT_FLUSH_DELAY_MS);
        });
        keep.insert(tag);
        return;
      }

      // Reached only when no book row matches, so a matching position means the order was filled.
      if (const std::optional<Json> pos = _find_position_for_pending_meta(rec, open)) {
        std::int64_t ticket = whole(*pos, "ticket");
        if (ticket <= 0) ticket = whole(*pos, "position");
        const double entry =
            first_positive(*pos, {"price_open", "price_current"}).value_or(mm_real_or_zero(member(rec, "price")));
        const Json& type = member(*pos, "type");
        QString side = text(rec, "side").toLower();
        // Position type 0 is a buy and 1 a sell; the position's own type overrides the side in the
        // record.
        if (type.is_number() && type.get<double>() == 0) side = QStringLiteral("buy");
        if (type.is_number() && type.get<double>() == 1) side = QStringLiteral("sell");
        const double volume = positive_of(*pos, "volume").value_or(mm_real_or_zero(member(rec, "volume")));
        const std::optional<double> sl = positive_of(*pos, "sl");
        const std::optional<double> tp = positive_of(*pos, "tp");
        guarded([&] { lines.remove_pending(tag, rec_ticket, key); });
        // Position lines need a ticket, an entry and a chart. If one is missing, the pending lines
        // and the record still go.
        if (ticket > 0 && entry > 0 && home > 0) {
          const QString pos_symbol = symbol.isEmpty() ? text(*pos, "symbol").toUpper() : symbol;
          guarded([&] {
            lines.probe("create_lines_for_position", Json{{"chart_id", home}, {"ticket", ticket}});
            _trade_rays->create_lines_for_position(home, pos_symbol, ticket, entry, sl, tp, opt_text(side),
                                                   volume > 0 ? std::optional<double>(volume) : std::nullopt, key);
          });
          // Only a position with a stop is registered for management.
          if (sl) {
            guarded([&] {
              PositionManagement::Registration r;
              r.chart_id = home;
              r.symbol = pos_symbol;
              r.side = side;
              r.volume = volume;
              r.ticket = ticket;
              r.entry = entry;
              r.sl = *sl;
              r.tp = tp;
              r.account_key = key;
              QString kind = _extract_open_trade_kind_from_comment(text(rec, "comment"));
              r.open_trade_kind = kind.isEmpty() ? QStringLiteral("magic") : kind;
              QString comment = text(rec, "comment");
              if (comment.isEmpty()) comment = text(*pos, "comment");
              r.comment = opt_text(comment);
              const std::optional<std::int64_t> opened = mm_whole(member(*pos, "time"));
              if (opened && *opened > 0) r.open_time = opened;
              r.discovered_via = QStringLiteral("pending");
              PositionManagement& mm = position_management();
              mm._mm_register_position(r);
              // Registration need not have produced a state, so it is looked up before the
              // follow-up steps use it.
              const QString uid = _mm_position_uid(key_text, ticket);
              const auto state = mm.states().find(uid);
              if (state == mm.states().end()) return;
              mm._mm_apply_auto_rr_for_state(state->second);
              mm._mm_schedule_post_open_actions(uid, {650, 1800, 3400});
            });
          }
        }
        _pending_order_states.erase(skey);
        return;
      }

      // The first positive time counts, with the last sighting preferred over placement and
      // creation.
      std::int64_t last_touch = 0;
      for (const char* f : {"last_seen_ms", "placed_ms", "created_ms"}) {
        last_touch = whole(rec, f);
        if (last_touch > 0) break;
      }
      std::int64_t missing = whole(rec, "missing_since_ms");
      if (missing <= 0) {
        missing = now;
        json_slot(rec, "missing_since_ms") = now;
      }
      // An order first missed at 12000 ms, and last seen before that, is kept up to and including
      // 13800 and dropped by the first pass after it.
      const std::int64_t since = last_touch > 0 ? std::max(last_touch, missing) : missing;
      if (now - since <= MISSING_GRACE_MS) {
        // Stored again so that missing_since_ms persists; otherwise each pass would start the
        // grace anew.
        _pending_order_states[skey] = std::move(rec);
        keep.insert(tag);
        return;
      }
      guarded([&] { lines.remove_pending(tag, rec_ticket, key); });
      _pending_order_states.erase(skey);
    });
  }
  // Runs after the loop, when the set of kept tags is complete; earlier it would take away lines
  // of orders not yet visited.
  guarded([&] { lines.prune(keep, key); });
}

}  // namespace orvanta
