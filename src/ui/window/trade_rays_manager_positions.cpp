// Dragged stop and target lines to position modifications: a chart's report
// of its trade lines becomes one modify per chart and position, sent a
// moment after the last change, with the dragged levels held on the chart
// against polls that still carry the old ones.

#include <algorithm>
#include <cmath>
#include <vector>

#include "trading/money_management_rules.h"
#include "ui/window/trade_line_drag_rules.h"
#include "ui/window/trade_rays_manager.h"

namespace orvanta {

namespace {

QString text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return QString();
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Zero and negative numbers count as absent, so callers can chain fallbacks with a plain test.
std::optional<double> positive_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) && v > 0 ? std::optional<double>(v) : std::nullopt;
}

// One position's lines gathered from a chart report. An empty entry, sl or tp means that the
// report held no usable line for that role, not that the level was removed.
struct ReportedPosition {
  QString uid;
  std::int64_t ticket = 0;
  QString account_key;
  QString symbol;
  std::optional<double> entry, sl, tp;
};

// "buy", "sell" or empty from a position row.
QString side_of_row(const Json& row) {
  const QString side = text_of(row, "side").trimmed().toLower();
  if (side == QLatin1String("buy") || side == QLatin1String("sell")) return side;
  Json type = row.is_object() ? row.value("type", Json()) : Json();
  if (type.is_null() && row.is_object()) type = row.value("position_type", Json());
  // The numeric type is used when the side text is no help. The default is -1 because 0 means buy:
  // an unreadable type must give no side rather than a buy.
  const std::int64_t t = TradeRaysManager::_safe_int(type, -1);
  if (t == 0) return QStringLiteral("buy");
  if (t == 1) return QStringLiteral("sell");
  return QString();
}

// Falls back to the position member when ticket is missing or 0. The row must be an object, since
// value() throws otherwise; callers check that first.
std::int64_t ticket_of_row(const Json& row) {
  std::int64_t t = TradeRaysManager::_safe_int(row.value("ticket", Json()), 0);
  if (t == 0) t = TradeRaysManager::_safe_int(row.value("position", Json()), 0);
  return t;
}

}  // namespace

void TradeRaysManager::handle_trade_positions_changed(int chart_id, const QString& symbol,
                                                      const QString& positions_json) {
  if (positions_json.trimmed().isEmpty()) return;
  const std::optional<Json> payload = json_parse(positions_json);
  if (!payload) return;
  _handle_position_shapes_payload(chart_id, symbol, *payload);
}

// Takes the same path as handle_trade_positions_changed, so a drag counts whichever report brings
// it.
void TradeRaysManager::handle_drawings_changed(int chart_id, const QString& symbol, const QString&,
                                               const QString& drawings_json) {
  if (drawings_json.trimmed().isEmpty()) return;
  const std::optional<Json> payload = json_parse(drawings_json);
  if (!payload) return;
  _handle_position_shapes_payload(chart_id, symbol, *payload);
}

// Works in two passes. The first gathers the entry, sl and tp shapes of the active account into
// one group per position; the second compares each group with the last known levels, adjusts and
// rounds what moved, and queues one modify. Both levels travel together, so a drag of one line
// must carry the other along unchanged.
void TradeRaysManager::_handle_position_shapes_payload(int chart_id, const QString& symbol, const Json& payload) {
  const std::optional<QString> active = _get_active_account_key();
  if (!active || !payload.is_object()) return;
  const auto shapes = payload.find("shapes");
  if (shapes == payload.end() || !shapes->is_array()) return;
  const QString reported_symbol = symbol.trimmed().toUpper();

  std::vector<ReportedPosition> groups;
  for (const Json& shape : *shapes) {
    const ShapeRef ref = _shape_ref(shape, active);
    if (ref.ticket <= 0) continue;
    if (ref.role != QLatin1String("entry") && ref.role != QLatin1String("sl") && ref.role != QLatin1String("tp")) {
      continue;
    }
    if (!ref.account_key.isEmpty() && ref.account_key != *active) continue;
    const auto p = shape.find("p");
    if (p == shape.end() || !p->is_number()) continue;
    const double price = p->get<double>();
    // Lines of one position may come in any order; if a role appears twice, the later shape wins.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const ReportedPosition& r) { return r.uid == ref.uid; });
    if (g == groups.end()) {
      groups.push_back({ref.uid, ref.ticket, ref.account_key, QString(), {}, {}, {}});
      g = groups.end() - 1;
    }
    QString sym = text_of(shape.value("style", Json::object()), "symbol").trimmed().toUpper();
    if (sym.isEmpty()) sym = reported_symbol;
    if (!sym.isEmpty()) g->symbol = sym;
    if (ref.role == QLatin1String("entry")) g->entry = price;
    else if (ref.role == QLatin1String("sl")) g->sl = price;
    else g->tp = price;
  }

  const std::int64_t now = _host->now_ms();
  for (const ReportedPosition& g : groups) {
    // The try sits inside the loop so that a failure with one position does not stop the others.
    try {
      const Key key{chart_id, g.uid};
      // After a failed modify the chart may still report the dragged line; without this window
      // that report would queue the refused change again.
      if (const auto ig = _pending_ignore_until_ms.find(key); ig != _pending_ignore_until_ms.end() && ig->second > now) {
        continue;
      }
      if (!g.sl && !g.tp) continue;

      std::optional<double> prev_sl, prev_tp;
      if (const auto lp = _last_prices.find(key); lp != _last_prices.end()) {
        prev_sl = lp->second.first;
        prev_tp = lp->second.second;
      }
      // The last prices may know one level and lack the other, so each gap is filled separately
      // from the snapshot.
      if (!prev_sl || !prev_tp) {
        const Json snap = get_position_snapshot(g.ticket, active);
        if (!prev_sl) prev_sl = _normalize_level(snap.value("sl", Json()));
        if (!prev_tp) prev_tp = _normalize_level(snap.value("tp", Json()));
      }
      // The reported price is compared as it stands.
      const auto moved = [](std::optional<double> reported, std::optional<double> previous) {
        if (!reported) return false;
        // A line with no previous level is a new stop or target, so it counts as moved.
        if (!previous) return true;
        return std::fabs(*reported - *previous) > 1e-12;
      };
      const bool sl_changed = moved(g.sl, prev_sl);
      const bool tp_changed = moved(g.tp, prev_tp);
      if (!sl_changed && !tp_changed) continue;

      const QString sym = g.symbol.isEmpty() ? reported_symbol : g.symbol;
      if (sym.isEmpty()) continue;

      // The live snapshot only: no broker call for a drag.
      Json row = Json::object();
      const Json live = _host->live_trades_positions();
      if (live.is_array()) {
        for (const Json& r : live) {
          if (r.is_object() && ticket_of_row(r) == g.ticket && text_of(r, "symbol").trimmed().toUpper() == sym) {
            row = r;
            break;
          }
        }
        // The second pass lets in a row with the right ticket but no symbol text. It runs second
        // so that a row naming the symbol is preferred.
        if (row.empty()) {
          for (const Json& r : live) {
            if (!r.is_object() || ticket_of_row(r) != g.ticket) continue;
            const QString rs = text_of(r, "symbol").trimmed().toUpper();
            if (rs.isEmpty() || rs == sym) {
              row = r;
              break;
            }
          }
        }
      }
      const QString side = side_of_row(row);
      std::optional<double> current = positive_of(row, "price_current");
      if (!current) current = positive_of(row, "price_open");
      std::optional<double> point;
      if (const TradeLineRecord* rec = _record(key)) point = positive_of(*rec, "point");
      if (!point) point = positive_of(_get_symbol_info_cached(sym, active), "point");
      std::optional<double> entry = g.entry && *g.entry > 0 ? g.entry : std::nullopt;
      if (!entry) entry = positive_of(row, "price_open");

      // A level missing from the report keeps its previous value, so dragging only the stop does
      // not clear the target.
      const TradeLevels wanted{g.sl ? g.sl : prev_sl, g.tp ? g.tp : prev_tp};
      TradeLevels levels = _canonicalize_trade_levels_for_side(side, entry, current, point, wanted,
                                                               {prev_sl, prev_tp}, sl_changed, tp_changed);
      // A dragged level lands anywhere between ticks: it goes out with the
      // symbol's digits, as the broker would hold it.
      const Json digits = _symbol_digits(key, sym, active);
      if (!digits.is_null()) {
        if (levels.sl && *levels.sl > 0) levels.sl = _round_price_for_digits(levels.sl, digits);
        if (levels.tp && *levels.tp > 0) levels.tp = _round_price_for_digits(levels.tp, digits);
      }
      // Checked after rounding, because the rounded levels are the ones that would be sent. A
      // refused drag queues nothing: the lines are refreshed with the levels of the live row, and
      // the status bar names the ticket.
      if (_position_levels_would_trigger_immediately(side, current, point, levels)) {
        refresh_position_lines(g.ticket, active, _normalize_level(row.value("sl", Json())),
                               _normalize_level(row.value("tp", Json())));
        _host->show_status(
            QStringLiteral("Ignored immediate-trigger trade level for ticket=%1.").arg(g.ticket), 5000);
        continue;
      }
      _queue_position_modify_from_drag(chart_id, g.uid, g.ticket, sym,
                                       g.account_key.isEmpty() ? active : std::optional<QString>(g.account_key),
                                       _normalize_level(levels.sl), _normalize_level(levels.tp),
                                       _normalize_level(prev_sl), _normalize_level(prev_tp));
    } catch (...) {
    }
  }
}

// The line's own record comes first and spares the symbol lookup. Negative digits and digits held
// as text are refused. Null means unknown, and the caller then sends the price unrounded.
Json TradeRaysManager::_symbol_digits(const Key& key, const QString& symbol,
                                      const std::optional<QString>& account_key) {
  if (const TradeLineRecord* rec = _record(key)) {
    const std::optional<std::int64_t> d = mm_whole(mm_member(*rec, "digits"));
    if (d && *d >= 0 && !mm_member(*rec, "digits").is_string()) return Json(*d);
  }
  const Json info = _get_symbol_info_cached(symbol, account_key);
  const std::optional<std::int64_t> d = mm_whole(mm_member(info, "digits"));
  if (d && *d >= 0 && !mm_member(info, "digits").is_string()) return Json(*d);
  return Json();
}

// Stores the wanted levels and starts a delayed send. Each call takes a new token, so a run of
// drags sends only its last state: if two drags get tokens 7 and 8, the timer for 7 finds 8 stored
// and does nothing. The previous levels are kept for putting the lines back on failure.
void TradeRaysManager::_queue_position_modify_from_drag(int chart_id, const PositionUid& uid, std::int64_t ticket,
                                                        const QString& symbol,
                                                        const std::optional<QString>& account_key,
                                                        std::optional<double> sl, std::optional<double> tp,
                                                        std::optional<double> prev_sl,
                                                        std::optional<double> prev_tp) {
  if (chart_id <= 0 || uid.isEmpty() || symbol.trimmed().isEmpty()) return;
  const std::int64_t token = ++_position_drag_seq;
  const Key key{chart_id, uid};
  PositionDragState& st = _position_drag_state[key];
  st.ticket = ticket;
  st.symbol = symbol.trimmed().toUpper();
  st.account_key = _account_or_active(account_key);
  st.desired_sl = sl;
  st.desired_tp = tp;
  st.prev_sl = prev_sl;
  st.prev_tp = prev_tp;
  st.dirty = true;
  // An earlier send may still be waiting for its answer; the new token makes that answer void, so
  // this state starts afresh.
  st.inflight = false;
  st.token = token;
  st.hold_until_ms = _host->now_ms() + DRAG_QUEUED_HOLD_MS;
  // Recording the wanted levels now makes the chart's next report of the same prices compare as
  // unmoved instead of queueing again.
  _last_prices[key] = {sl, tp};
  _schedule_chart_flush(chart_id, st.account_key, 0);
  // uid is captured by value because the caller's reference may be gone when the timer fires.
  _host->single_shot(DRAG_MODIFY_DELAY_MS,
                     [this, chart_id, uid, token] { _flush_position_modify_from_drag(chart_id, uid, token); });
}

// Sends the stored levels if this timer still belongs to the newest drag and nothing has sent them
// yet.
void TradeRaysManager::_flush_position_modify_from_drag(int chart_id, const PositionUid& uid, std::int64_t token) {
  const Key key{chart_id, uid};
  auto it = _position_drag_state.find(key);
  if (it == _position_drag_state.end() || it->second.token != token || !it->second.dirty) return;
  if (it->second.ticket <= 0 || it->second.symbol.isEmpty()) return;
  // Cleared before the blocking call, so a second run with the same token returns early.
  it->second.dirty = false;
  it->second.inflight = true;
  // Copies: the blocking call may let the state change under us.
  const PositionDragState sent = it->second;
  bool ok = false;
  try {
    ok = _host->position_modify(sent.ticket, sent.symbol, sent.desired_sl, sent.desired_tp);
  } catch (...) {
    ok = false;
  }
  it = _position_drag_state.find(key);
  // The map is searched again because the iterator may not have survived the call. A changed token
  // means a newer drag owns the state, and this result must not touch it.
  if (it == _position_drag_state.end() || it->second.token != token) return;
  if (ok) {
    PositionDragState& st = it->second;
    st.dirty = false;
    st.inflight = false;
    // The hold starts again from the answer, giving polls time to catch up with the new levels.
    st.hold_until_ms = _host->now_ms() + DRAG_SENT_HOLD_MS;
    st.desired_sl = sent.desired_sl;
    st.desired_tp = sent.desired_tp;
    _last_prices[key] = {sent.desired_sl, sent.desired_tp};
    _schedule_chart_flush(chart_id, sent.account_key, 0);
    try {
      _host->kick_trade_sync_burst();
    } catch (...) {
    }
    return;
  }
  // On failure the drag state goes, and its hold with it. The last prices return to the levels
  // before the drag, and the redraw is scheduled after that. Chart reports for this position are
  // ignored for a while so that the old drag is not picked up again.
  _position_drag_state.erase(it);
  _pending_ignore_until_ms[key] = _host->now_ms() + DRAG_FAILED_IGNORE_MS;
  _last_prices[key] = {sent.prev_sl, sent.prev_tp};
  _schedule_chart_flush(chart_id, sent.account_key, 0);
}

}  // namespace orvanta
