// Chart trading: drags of a placed pending order's stop and target. A
// released change is queued under a fresh token and sent 280 ms later; a
// stop change re-sizes the volume and, when the book's volume then differs
// by more than a quarter step, replaces the order. Holds keep the wanted
// values against the polled book; a failure puts the pre-drag values back.

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QStatusBar>
#include <QTimer>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "trading/json_member.h"
#include "trading/trade_order_rules.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_trading_pending_drag_support.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using namespace pending_drag;

namespace {

// Renewed by each preview, so a poll that arrives during a slow drag still finds the deadline
// ahead and leaves the moved line alone.
constexpr int PREVIEW_HOLD_MS = 1800;
// Written when a change is queued. The dirty and in-flight marks keep the hold active by
// themselves, so this deadline counts only once both are off.
constexpr int QUEUED_HOLD_MS = 7000;
// After a successful send both marks are off, and this deadline alone keeps the sent levels over a
// book that still shows the old ones. The hold ends earlier when the book matches.
constexpr int SENT_HOLD_MS = 5000;
// Changes queued within this delay collapse into one send, because each takes a new token and the
// earlier timers then find theirs outdated. Changes at 0, 100 and 200 ms lead to a single send at
// about 480 ms.
constexpr int FLUSH_DELAY_MS = 280;
constexpr int QUEUE_REDRAW_DELAY_MS = 35;
// Echoes of a send's own redraw are not queued again for this long.
constexpr int IGNORE_AFTER_SUCCESS_MS = 300;
// After a refused change the record is back at its pre-drag levels. A late payload that still
// carries the refused level would differ from it and be queued again without this pause.
constexpr int IGNORE_AFTER_FAILURE_MS = 800;

// Everything that lives only as long as a drag; both clearing paths erase exactly this list, so a
// new drag field has to be added here or it outlives the drag. broker_volume and ignore_until_ms
// are absent on purpose of use: they are still read after the drag has ended.
const char* const DRAG_FIELDS[] = {"drag_token",     "drag_dirty",       "drag_inflight",      "drag_hold_until_ms",
                                   "drag_change_sl", "drag_change_tp",   "drag_prev_price",    "drag_prev_sl",
                                   "drag_prev_tp",   "drag_prev_volume", "drag_desired_price", "drag_desired_sl",
                                   "drag_desired_tp"};

QString error_or(const QString& e) { return e.isEmpty() ? QStringLiteral("error") : e; }

// The record's line on its home chart with its own values.
void redraw_record(WindowChartTrading& t, const QString& tag, const Json& rec, int delay_ms) {
  // Nothing is drawn without a home chart and a usable price. A volume that is not positive or a
  // side that is not a string goes out as null instead of as a misleading value.
  const int chart_id = static_cast<int>(whole(rec, "chart_id"));
  const std::optional<double> price = level_of(rec, "price");
  if (chart_id <= 0 || !price) return;
  const Json volume = positive_of(rec, "volume") ? member(rec, "volume") : Json();
  const Json side = member(rec, "side").is_string() ? member(rec, "side") : Json();
  Lines{t}.create_pending(chart_id, text(rec, "symbol").toUpper(), tag, text(rec, "order_kind").toLower(), Json(*price),
                          volume, side, opt_text(text(rec, "account_key")), member(rec, "order_ticket"),
                          level_json(level_of(rec, "sl")), level_json(level_of(rec, "tp")), delay_ms);
}

}  // namespace

// Hold, ignore and missing times in the records are all on this clock. A caller that passes its
// own now_ms has to take it from here, or the deadlines no longer compare.
std::int64_t WindowChartTrading::_pending_drag_clock_ms() const {
  return _pending_drag_now_ms ? _pending_drag_now_ms() : QDateTime::currentMSecsSinceEpoch();
}

// Finds the line the user is moving on this chart through the view's moving drawing id and returns
// its client tag and role. The pair stays empty when nothing is being moved or the moved shape is
// no pending-order line; the payload handler uses this to tell a drag in progress from a finished
// one.
std::pair<std::optional<QString>, std::optional<QString>> WindowChartTrading::_pending_order_drag_context(
    int chart_id) {
  if (chart_id <= 0) return {};
  ChartPanel* panel = w.trade_monitor()._get_panel_by_chart_id(chart_id);
  if (panel == nullptr || panel->view == nullptr) return {};
  NativeChartView* view = panel->view;
  if (!view->_moving_drawing_id || view->drawing_tools() == nullptr) return {};
  const Json* shape = std::as_const(*view->drawing_tools())._shape_by_id(*view->_moving_drawing_id);
  if (shape == nullptr || !shape->is_object()) return {};
  const Json& style = member(*shape, "style");
  if (text(style, "tag").toLower() != QLatin1String("trade_pending_order")) return {};
  const QString tag = text(style, "client_tag");
  const QString role = text(style, "role").toLower();
  return {opt_text(tag), opt_text(role)};
}

Json WindowChartTrading::_pending_order_apply_drag_preview(const Json& record, const Json& price, const Json& sl,
                                                           const Json& tp, bool change_sl, bool change_tp,
                                                           std::optional<std::int64_t> now_ms) {
  Json rec = record.is_object() ? record : Json::object();
  const std::int64_t now = now_ms.value_or(_pending_drag_clock_ms());
  std::optional<double> want_price = level(price);
  if (!want_price) want_price = level_of(rec, "drag_desired_price");
  if (!want_price) want_price = level_of(rec, "price");
  // The old flags have to be read before they are overwritten below, since they decide whether the
  // record's sl and tp are still the pre-drag values or already dragged ones.
  const bool had_sl = flag(rec, "drag_change_sl");
  const bool had_tp = flag(rec, "drag_change_tp");
  const bool sl_changes = had_sl || change_sl;
  const bool tp_changes = had_tp || change_tp;
  const std::optional<double> pre_sl = had_sl ? level_of(rec, "drag_prev_sl") : level_of(rec, "sl");
  const std::optional<double> pre_tp = had_tp ? level_of(rec, "drag_prev_tp") : level_of(rec, "tp");
  // A level changed by this call wins, then one wanted by an earlier preview, then the record's
  // own. A changed level that level() turns down stays empty and does not fall back.
  const std::optional<double> want_sl =
      change_sl ? level(sl) : (had_sl ? level_of(rec, "drag_desired_sl") : level_of(rec, "sl"));
  const std::optional<double> want_tp =
      change_tp ? level(tp) : (had_tp ? level_of(rec, "drag_desired_tp") : level_of(rec, "tp"));

  // Both marks are carried over, not raised: a preview takes no token and starts no timer, it only
  // holds the line.
  rec["drag_dirty"] = flag(rec, "drag_dirty");
  rec["drag_inflight"] = flag(rec, "drag_inflight");
  rec["drag_hold_until_ms"] = now + PREVIEW_HOLD_MS;
  rec["drag_change_sl"] = sl_changes;
  rec["drag_change_tp"] = tp_changes;
  // Previous and wanted entry are the same value here, as only the stop and target can move.
  // Queuing later takes its send price from the previous entry.
  rec["drag_prev_price"] = level_json(want_price);
  rec["drag_prev_sl"] = sl_changes ? level_json(pre_sl) : Json(nullptr);
  rec["drag_prev_tp"] = tp_changes ? level_json(pre_tp) : Json(nullptr);
  if (want_price) {
    rec["drag_desired_price"] = *want_price;
    rec["price"] = *want_price;
  }
  rec["drag_desired_sl"] = sl_changes ? level_json(want_sl) : Json(nullptr);
  rec["drag_desired_tp"] = tp_changes ? level_json(want_tp) : Json(nullptr);
  if (sl_changes) rec["sl"] = level_json(want_sl);
  if (tp_changes) rec["tp"] = level_json(want_tp);
  // A drag counts as a sighting of the order, so the grace for missing orders starts afresh
  // instead of running out under the user's hand.
  rec["last_seen_ms"] = now;
  rec["missing_since_ms"] = 0;
  return rec;
}

// Turns a finished drag into a stored change with a delayed send. An empty sl_in or tp_in means
// that level was not moved. Nothing is queued without a tag, an entry price, a chart and a symbol,
// whereas a missing account key is stored as null and does not stop the change.
void WindowChartTrading::_queue_pending_order_drag_modify(
    const QString& client_tag, const Json& record, int chart_id_in, const QString& symbol_in,
    const std::optional<QString>& account_key_in, std::optional<double> price_in, std::optional<double> sl_in,
    std::optional<double> tp_in, std::optional<double> prev_price_in, std::optional<double> prev_sl_in,
    std::optional<double> prev_tp_in) {
  const QString tag = client_tag.trimmed();
  if (tag.isEmpty()) return;
  auto as_level = [](std::optional<double> v) { return v ? level(Json(*v)) : std::nullopt; };
  // Read from the argument and not from the cleaned level: a value that is present but turned down
  // by level() still counts as a change, to an empty level.
  const bool change_sl = sl_in.has_value();
  const bool change_tp = tp_in.has_value();
  const std::optional<double> want_sl = as_level(sl_in);
  const std::optional<double> want_tp = as_level(tp_in);
  const std::optional<double> prev_price = as_level(prev_price_in);
  const std::optional<double> prev_sl = as_level(prev_sl_in);
  const std::optional<double> prev_tp = as_level(prev_tp_in);
  // A drag never moves a placed order's entry.
  const std::optional<double> send_price = prev_price ? prev_price : as_level(price_in);
  if (!send_price) return;
  Json rec = record.is_object() ? record : Json::object();
  // The record's chart wins over the caller's, while the caller's symbol and account win over the
  // record's.
  int chart_id = static_cast<int>(whole(rec, "chart_id"));
  if (chart_id <= 0) chart_id = chart_id_in;
  if (chart_id <= 0) return;
  QString symbol = symbol_in.trimmed().toUpper();
  if (symbol.isEmpty()) symbol = text(rec, "symbol").toUpper();
  if (symbol.isEmpty()) return;
  QString account_key = account_key_in.value_or(QString()).trimmed();
  if (account_key.isEmpty()) account_key = text(rec, "account_key");
  if (account_key.isEmpty()) {
    guarded([&] { account_key = w.trade_accounts()._get_trade_monitor_account_key().value_or(QString()).trimmed(); });
  }

  // One sequence serves all orders. The token written into the record makes this change the
  // current one, and any timer still running for an older token of the same order will do nothing.
  const std::int64_t token = ++_pending_order_drag_token_seq;
  const std::int64_t now = _pending_drag_clock_ms();
  // Both volumes are taken before the re-sizing below. With a record at 0.50 and no broker_volume,
  // both become 0.50; if the new stop makes the volume 0.40, the send can compare 0.40 with 0.50,
  // and a failure can go back to 0.50.
  const std::optional<double> prev_volume = positive_of(rec, "volume");
  std::optional<double> broker_volume = positive_of(rec, "broker_volume");
  if (!broker_volume) broker_volume = prev_volume;

  rec["client_tag"] = tag.toStdString();
  rec["chart_id"] = chart_id;
  rec["symbol"] = symbol.toStdString();
  rec["account_key"] = account_key.isEmpty() ? Json(nullptr) : Json(account_key.toStdString());
  rec["price"] = *send_price;
  rec["sl"] = change_sl ? level_json(want_sl) : level_json(level_of(rec, "sl"));
  rec["tp"] = change_tp ? level_json(want_tp) : level_json(level_of(rec, "tp"));
  rec["drag_token"] = token;
  rec["drag_dirty"] = true;
  // An older change may still be on the wire. Its answer will no longer match the token and is
  // dropped, so the record describes only the new change.
  rec["drag_inflight"] = false;
  rec["drag_hold_until_ms"] = now + QUEUED_HOLD_MS;
  rec["drag_change_sl"] = change_sl;
  rec["drag_change_tp"] = change_tp;
  rec["drag_prev_price"] = level_json(prev_price);
  rec["drag_prev_sl"] = level_json(prev_sl);
  rec["drag_prev_tp"] = level_json(prev_tp);
  rec["drag_prev_volume"] = level_json(prev_volume);
  rec["drag_desired_price"] = *send_price;
  rec["drag_desired_sl"] = change_sl ? level_json(want_sl) : Json(nullptr);
  rec["drag_desired_tp"] = change_tp ? level_json(want_tp) : Json(nullptr);
  rec["broker_volume"] = level_json(broker_volume);
  rec["last_seen_ms"] = now;
  rec["missing_since_ms"] = 0;

  // Only a stop that still has a level re-sizes the volume; taking the stop away or moving the
  // target leaves it as it is. The account lookup has a guard of its own, and mapping starts at 0
  // as the value used when nothing is resolved.
  if (change_sl && want_sl) {
    guarded([&] {
      std::int64_t mapping = 0;
      guarded([&] { mapping = w.trade_accounts()._resolve_proxy_mapping_account_id(); });
      rec = _pending_order_recalculate_volume_for_sl(rec, Json(*want_sl), send_price, mapping);
    });
  }
  // Stored only after the re-sizing, so that the send finds the new stop and the volume that
  // belongs to it together. The redraw likewise shows both.
  _pending_order_states[tag.toStdString()] = rec;
  guarded([&] { redraw_record(*this, tag, rec, QUEUE_REDRAW_DELAY_MS); });

  MainWindow* win = &w;
  // The timer carries just the tag and the token, by value. The record is looked up again when it
  // fires, and the call goes by name through the operation registered at the end of this file.
  auto fire = [win, tag, token] {
    win->_safe_call(QStringLiteral("_flush_pending_order_drag_modify"), {tag, QVariant::fromValue<qlonglong>(token)});
  };
  // When this hook is set it receives the delay and the callback in place of the Qt timer.
  if (_pending_drag_single_shot) {
    _pending_drag_single_shot(FLUSH_DELAY_MS, fire);
  } else {
    // With the window as context object, Qt drops the call if the window is destroyed before the
    // delay is over.
    QTimer::singleShot(FLUSH_DELAY_MS, &w, fire);
  }
}

// Digits found in the record win; otherwise the symbol info cached by the trade rays for the
// record's account is asked. The result can be null when neither knows them.
Json WindowChartTrading::_pending_record_digits(const Json& record, const QString& symbol) {
  Json digits = _digits_of(record);
  if (!digits.is_null() || !_trade_rays || symbol.trimmed().isEmpty()) return digits;
  // One branch is an element and the other a temporary, so the conditional yields a copy, and
  // binding it to the reference keeps that copy alive to the end of the method.
  const Json& acct = record.is_object() && record.contains("account_key") ? record["account_key"] : Json();
  const std::optional<QString> account_key =
      acct.is_string() ? std::optional<QString>(QString::fromStdString(acct.get<std::string>())) : std::nullopt;
  guarded([&] { digits = _digits_of(_trade_rays->_get_symbol_info_cached(symbol.trimmed().toUpper(), account_key)); });
  return digits;
}

// Sends the change the token stands for, as a plain modify or as a replacement order, and writes
// the outcome into the record. The token must still be the record's and the dirty mark must be
// set, so a repeated call for the same change ends here.
void WindowChartTrading::_flush_pending_order_drag_modify(const QString& client_tag, std::int64_t token) {
  const QString tag = client_tag.trimmed();
  const std::string key = tag.toStdString();
  if (tag.isEmpty() || !_pending_order_states.contains(key)) return;
  // A copy, because the stored record can be changed by others while the blocking calls below run;
  // it is read again afterwards.
  Json rec = _pending_order_states[key];
  if (!rec.is_object() || whole(rec, "drag_token") != token || !flag(rec, "drag_dirty")) return;

  WindowTradeAccounts& accounts = w.trade_accounts();
  const QString host = accounts._mt5_proxy_host.value_or(QString()).trimmed();
  const int port = accounts._mt5_proxy_port.value_or(0);
  const QString session = accounts._mt5_proxy_session.value_or(QString()).trimmed();
  // Without a connection the change waits; the next account change empties the records.
  if (host.isEmpty() || port <= 0 || session.isEmpty()) return;

  // The ticket, entry and symbol address the order at the broker. Returning here leaves the dirty
  // mark set, so the hold stays active.
  const std::int64_t ticket = whole(rec, "order_ticket");
  std::optional<double> send_price = level_of(rec, "drag_desired_price");
  if (!send_price) send_price = level_of(rec, "price");
  const QString symbol = text(rec, "symbol").toUpper();
  if (ticket <= 0 || !send_price || symbol.isEmpty()) return;

  const bool change_sl = flag(rec, "drag_change_sl");
  const bool change_tp = flag(rec, "drag_change_tp");
  // Dragged levels fall between ticks: they go out with the symbol's digits.
  const Json digits = _pending_record_digits(rec, symbol);
  send_price = _level_to_digits(send_price, digits);
  // The send levels are empty for a level that was not dragged, and the modify call gets these.
  // With five digits, a stop dragged to 1.098442 goes out as 1.09844.
  const std::optional<double> send_sl =
      change_sl ? _level_to_digits(level_of(rec, "drag_desired_sl"), digits) : std::nullopt;
  const std::optional<double> send_tp =
      change_tp ? _level_to_digits(level_of(rec, "drag_desired_tp"), digits) : std::nullopt;
  // A replacement is a whole new order and needs both levels, so the one that was not dragged is
  // filled in from the record.
  const std::optional<double> final_sl = change_sl ? send_sl : _level_to_digits(level_of(rec, "sl"), digits);
  const std::optional<double> final_tp = change_tp ? send_tp : _level_to_digits(level_of(rec, "tp"), digits);
  std::int64_t mapping = 0;
  guarded([&] { mapping = accounts._resolve_proxy_mapping_account_id(); });

  // Stored before the call: dropping the dirty mark keeps the same change from being sent twice,
  // and the in-flight mark keeps a poll in the meantime from putting the book's levels back.
  rec["drag_dirty"] = false;
  rec["drag_inflight"] = true;
  _pending_order_states[key] = rec;

  const std::optional<double> wanted_volume = positive_of(rec, "volume");
  // The last fallback compares the wanted volume with itself, which finds no difference and leads
  // to a plain modify.
  std::optional<double> book_volume = positive_of(rec, "broker_volume");
  if (!book_volume) book_volume = positive_of(rec, "drag_prev_volume");
  if (!book_volume) book_volume = wanted_volume;

  ProxyCallResult res;
  std::int64_t new_ticket = ticket;
  bool replaced = false;
  try {
    // The modify call carries no volume, so a changed volume can reach the book only through a new
    // order. A moved target never takes this path.
    if (change_sl && wanted_volume && book_volume &&
        _pending_order_volume_changed_enough(*book_volume, *wanted_volume, rec)) {
      res = _pending_order_replace_with_volume(host, port, session, rec, ticket, symbol, *send_price,
                                               level_json(final_sl), level_json(final_tp), mapping);
      if (res.ok) {
        replaced = true;
        // The replacement step writes _replacement_order itself; the other two names are
        // fallbacks, and the old ticket stays if none is positive.
        for (const char* f : {"_replacement_order", "order", "ticket"}) {
          const std::int64_t t = whole(res.result, f);
          if (t > 0) {
            new_ticket = t;
            break;
          }
        }
      }
    } else {
      res = accounts._proxy_pending_order_modify_blocking(host, port, session, ticket, symbol, send_price, send_sl,
                                                          send_tp, mapping);
    }
  } catch (const std::exception& e) {
    // A throw becomes an ordinary failure, so it passes through the same restoring path below and
    // the in-flight mark does not remain set.
    res = ProxyCallResult::failure(QString::fromUtf8(e.what()));
  } catch (...) {
    res = ProxyCallResult::failure(QStringLiteral("error"));
  }

  // Taken after the call, so that the hold and ignore times count from the answer and not from the
  // send, however long the call took.
  const std::int64_t now = _pending_drag_clock_ms();
  Json cur =
      _pending_order_states.contains(key) && _pending_order_states[key].is_object() ? _pending_order_states[key] : rec;
  // A newer change took over while this one was on the wire.
  if (whole(cur, "drag_token") != token) return;

  if (res.ok) {
    // The change flags and wanted levels are kept on success, with both send marks off. The hold
    // needs them to recognise the moment when the book shows the sent levels.
    cur["state"] = "placed";
    cur["order_ticket"] = new_ticket;
    cur["price"] = *send_price;
    if (change_sl) cur["sl"] = level_json(final_sl);
    if (change_tp) cur["tp"] = level_json(final_tp);
    // After a plain modify the book's volume is unchanged; only a replacement brings the re-sized
    // volume there. The next stop drag is compared with this value.
    if (replaced && wanted_volume) cur["broker_volume"] = *wanted_volume;
    cur["drag_dirty"] = false;
    cur["drag_inflight"] = false;
    cur["drag_hold_until_ms"] = now + SENT_HOLD_MS;
    cur["drag_desired_price"] = *send_price;
    cur["drag_change_sl"] = change_sl;
    cur["drag_change_tp"] = change_tp;
    cur["drag_desired_sl"] = change_sl ? level_json(final_sl) : Json(nullptr);
    cur["drag_desired_tp"] = change_tp ? level_json(final_tp) : Json(nullptr);
    cur["ignore_until_ms"] = now + IGNORE_AFTER_SUCCESS_MS;
    _pending_order_states[key] = cur;
    guarded([&] { redraw_record(*this, tag, cur, 0); });
    guarded([this] { _refresh_pending_orders_window(); });
    guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
    return;
  }

  // All pre-drag values have to be read before the drag state is cleared, since clearing erases
  // them.
  std::optional<double> prev_price = level_of(cur, "drag_prev_price");
  if (!prev_price) prev_price = level_of(cur, "price");
  const bool moved_sl = flag(cur, "drag_change_sl");
  const bool moved_tp = flag(cur, "drag_change_tp");
  const Json prev_sl = level_json(level_of(cur, "drag_prev_sl"));
  const Json prev_tp = level_json(level_of(cur, "drag_prev_tp"));
  const std::optional<double> prev_volume = positive_of(cur, "drag_prev_volume");
  cur = _pending_order_clear_drag_state(cur);
  if (prev_price) cur["price"] = *prev_price;
  // The volume goes back together with the stop, because the stop change had re-sized it. An empty
  // previous stop is put back as empty, so a refused first stop disappears again.
  if (moved_sl) {
    cur["sl"] = prev_sl;
    if (prev_volume) cur["volume"] = *prev_volume;
  }
  if (moved_tp) cur["tp"] = prev_tp;
  cur["ignore_until_ms"] = now + IGNORE_AFTER_FAILURE_MS;
  _pending_order_states[key] = cur;
  if (prev_price) guarded([&] { redraw_record(*this, tag, cur, 0); });
  const QString message = QStringLiteral("Pending order modify failed: ") + error_or(res.error);
  guarded([&] { w.statusBar()->showMessage(message, 9000); });
}

// Only the drag fields go; price, sl, tp and volume stay at whatever they hold, possibly dragged
// values, so callers set them afterwards. A record that is no object gives an empty one.
Json WindowChartTrading::_pending_order_clear_drag_state(const Json& record) {
  Json rec = record.is_object() ? record : Json::object();
  for (const char* f : DRAG_FIELDS) rec.erase(f);
  return rec;
}

// Copying form of the hold below, for callers that keep their own state; the sync works in place
// on a record it already owns.
Json WindowChartTrading::_pending_order_apply_drag_hold(const Json& state, const Json& live_price, const Json& live_sl,
                                                        const Json& live_tp, std::int64_t now_ms) {
  Json rec = state.is_object() ? state : Json::object();
  apply_drag_hold_in_place(*this, rec, live_price, live_sl, live_tp, now_ms);
  return rec;
}

void pending_drag::apply_drag_hold_in_place(WindowChartTrading& t, Json& rec, const Json& live_price,
                                            const Json& live_sl, const Json& live_tp, std::int64_t now_ms) {
  if (!rec.is_object()) rec = Json::object();
  const std::optional<double> book_price = level(live_price);
  const std::optional<double> book_sl = level(live_sl);
  const std::optional<double> book_tp = level(live_tp);
  const bool change_sl = flag(rec, "drag_change_sl");
  const bool change_tp = flag(rec, "drag_change_tp");
  const bool defined = change_sl || change_tp;
  const bool dirty = flag(rec, "drag_dirty");
  const bool inflight = flag(rec, "drag_inflight");
  // Without a change flag neither the marks nor the deadline count, as there is no wanted level to
  // hold.
  const bool active = defined && (dirty || inflight || whole(rec, "drag_hold_until_ms") > now_ms);
  // Only the dragged levels are compared. A wanted empty stop matches a book without one, which is
  // how a removal is confirmed.
  const bool matches =
      defined &&
      (!change_sl || t._pending_order_drag_values_match(level_json(book_sl), member(rec, "drag_desired_sl"))) &&
      (!change_tp || t._pending_order_drag_values_match(level_json(book_tp), member(rec, "drag_desired_tp")));
  const bool authoritative = flag(rec, "book_authoritative");

  // A missing book price leaves the record's price, but an empty stop or target is taken over,
  // because it says that the order has none.
  auto take_book = [&](Json& r) {
    if (book_price) json_slot(r, "price") = *book_price;
    json_slot(r, "sl") = level_json(book_sl);
    json_slot(r, "tp") = level_json(book_tp);
  };
  // A dragged level is used even when empty. A level that was not dragged comes from the record
  // and, failing that, from the book.
  auto take_wanted = [&](Json& r) {
    std::optional<double> price = level_of(r, "drag_desired_price");
    if (!price) price = level_of(r, "price");
    if (!price) price = book_price;
    std::optional<double> sl = change_sl ? level_of(r, "drag_desired_sl") : level_of(r, "sl");
    if (!change_sl && !sl) sl = book_sl;
    std::optional<double> tp = change_tp ? level_of(r, "drag_desired_tp") : level_of(r, "tp");
    if (!change_tp && !tp) tp = book_tp;
    json_slot(r, "price") = level_json(price);
    json_slot(r, "sl") = level_json(sl);
    json_slot(r, "tp") = level_json(tp);
  };
  auto clear_drag = [](Json& r) {
    for (const char* f : DRAG_FIELDS) r.erase(f);
  };

  // Here the record outranks the book, which only fills in a price, stop or target the record does
  // not have.
  if (authoritative && !defined) {
    if (!level_of(rec, "price") && book_price) json_slot(rec, "price") = *book_price;
    if (json_member(rec, "sl") == nullptr) json_slot(rec, "sl") = level_json(book_sl);
    if (json_member(rec, "tp") == nullptr) json_slot(rec, "tp") = level_json(book_tp);
    return;
  }
  // A match does not end the drag while a send is due or running: clearing would erase the token
  // and dirty mark that the send checks.
  if (matches && !dirty && !inflight) {
    clear_drag(rec);
    take_book(rec);
    return;
  }
  if (active) {
    take_wanted(rec);
    return;
  }
  // The hold has run out, but a record that outranks the book keeps its wanted levels and loses
  // only the drag state. They must be taken first, as clearing erases them.
  if (authoritative) {
    take_wanted(rec);
    clear_drag(rec);
    return;
  }
  if (defined) clear_drag(rec);
  take_book(rec);
}

// Two absent levels are equal and an absent one never equals a present one; two prices are
// compared with the tolerance for price changes.
bool WindowChartTrading::_pending_order_drag_values_match(const Json& a, const Json& b) {
  const std::optional<double> x = level(a);
  const std::optional<double> y = level(b);
  if (!x && !y) return true;
  if (!x || !y) return false;
  return !_pending_order_price_changed_enough(Json(*x), Json(*y));
}

// Volumes that are not finite or not positive count as unchanged, so bad data never causes an
// order to be replaced.
bool WindowChartTrading::_pending_order_volume_changed_enough(double old_volume, double new_volume,
                                                              const Json& record) {
  if (!std::isfinite(old_volume) || !std::isfinite(new_volume) || old_volume <= 0 || new_volume <= 0) return false;
  // With a step of 0.01 the tolerance is 0.0025: 0.50 against 0.51 is a change, rounding noise is
  // not. Without a step it scales with the volume, from 1e-8 for volumes up to 1.
  const std::optional<double> step = positive_of(record, "volume_step");
  const double tolerance = step ? std::max(1e-9, *step / 4.0)
                                : std::max(1e-9, 1e-8 * std::max({std::fabs(old_volume), std::fabs(new_volume), 1.0}));
  return std::fabs(old_volume - new_volume) > tolerance;
}

// Creates the new order first and cancels the old one after it, so a refused create leaves the old
// order as it was. Both exist for a moment; if the old one cannot be cancelled, the new one is
// cancelled again to get back to a single order.
ProxyCallResult WindowChartTrading::_pending_order_replace_with_volume(const QString& host, int port,
                                                                       const QString& session, const Json& record,
                                                                       std::int64_t old_ticket, const QString& symbol,
                                                                       double price, const Json& sl, const Json& tp,
                                                                       std::int64_t account_id) {
  const std::optional<double> volume = positive_of(record, "volume");
  const QString kind = text(record, "order_kind").toLower();
  if (!volume || kind.isEmpty()) return ProxyCallResult::failure(QStringLiteral("replacement volume/type is invalid"));
  // The sync looks for a tag in the comments of the book's rows before it compares tickets, so the
  // record's comment is passed on to the new order.
  QString comment = text(record, "comment");
  if (comment.isEmpty()) comment = _trade_open_comment(QStringLiteral("classic"));
  WindowTradeAccounts& accounts = w.trade_accounts();
  const ProxyCallResult created = accounts._proxy_order_create_blocking(
      host, port, session, symbol, kind, *volume, price, level(sl), level(tp), comment, account_id);
  if (!created.ok) {
    return {false, created.result,
            created.error.isEmpty() ? QStringLiteral("replacement create failed") : created.error};
  }
  std::int64_t new_ticket = whole(created.result, "order");
  if (new_ticket <= 0) new_ticket = whole(created.result, "ticket");
  if (new_ticket <= 0) return ProxyCallResult::failure(QStringLiteral("replacement order ticket was not returned"));

  const ProxyCallResult cancelled =
      accounts._proxy_pending_order_cancel_blocking(host, port, session, old_ticket, symbol, account_id);
  // An answer of "not found", in any letter case, counts as done, since there is then no old order
  // left to cancel.
  if (cancelled.ok || cancelled.error.contains(QLatin1String("not found"), Qt::CaseInsensitive)) {
    Json result = created.result.is_object() ? created.result : Json::object();
    // The caller takes the new ticket from _replacement_order and stores it in the record.
    result["_replaced_order"] = old_ticket;
    result["_replacement_order"] = new_ticket;
    return ProxyCallResult::success(std::move(result));
  }
  QString error =
      QStringLiteral("old pending order cancel failed after replacement create: ") + error_or(cancelled.error);
  const ProxyCallResult undo =
      accounts._proxy_pending_order_cancel_blocking(host, port, session, new_ticket, symbol, account_id);
  // Two live orders would stay behind a plain failure: say so.
  if (!undo.ok) {
    error += QStringLiteral(" (replacement order %1 is still open: %2)").arg(new_ticket).arg(error_or(undo.error));
  }
  return ProxyCallResult::failure(error);
}

// The name and the argument order, tag and then token, have to agree with the call made by the
// timer callback in the queuing method.
void WindowChartTrading::_register_pending_drag_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_flush_pending_order_drag_modify"), [this](const QVariantList& a) {
    bool ok = false;
    // A token that cannot be converted is refused, as toLongLong would otherwise hand on 0 as if
    // it were one.
    const qlonglong token = a.value(1).toLongLong(&ok);
    if (!ok) return;
    _flush_pending_order_drag_modify(a.value(0).toString(), token);
  });
}

}  // namespace orvanta
