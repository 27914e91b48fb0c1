// Chart trading: storing and redrawing one pending-order record, and the
// reference price of a new order.

#include <cmath>

#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// Anything but a string gives empty text, so an absent member and a blank one are handled alike
// below.
QString text_member(const Json& object, const char* key) {
  const Json& v = member(object, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
}

// Turns an unusable level into an explicit JSON null, the form in which a line without stop loss
// or take profit is passed on.
Json level_or_none(const Json& v) {
  const std::optional<double> level = _pending_order_norm_level(v);
  return level ? Json(*level) : Json(nullptr);
}

// Zero, negative, infinite and NaN values count as absent, as does a number given as text. It
// guards both the volume of a line and the prices of a tick.
std::optional<double> positive(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d <= 0) return std::nullopt;
  return d;
}

}  // namespace

// Stores the record first and draws second, so a failing redraw still leaves the record in place.
// The given record replaces the old one whole; members missing from meta are not carried over from
// it.
void WindowChartTrading::_pending_order_repaint_book_meta(const QString& client_tag, const Json& meta, int delay_ms,
                                                          bool refresh_panel) {
  QString tag = client_tag.trimmed();
  // The argument's tag wins over the one in meta. With neither, there is no key to store under, so
  // nothing is stored or drawn.
  if (tag.isEmpty()) tag = text_member(meta, "client_tag");
  if (tag.isEmpty()) return;
  Json record = meta.is_object() ? meta : Json::object();
  // Writes the tag into the record too, so that its key and its client_tag agree whichever of the
  // two sources it came from.
  record["client_tag"] = tag.toStdString();
  _pending_order_states[tag.toStdString()] = record;

  const Json& chart_value = member(record, "chart_id");
  const int chart_id = chart_value.is_number() ? static_cast<int>(chart_value.get<double>()) : 0;
  const QString symbol = text_member(record, "symbol");
  const std::optional<double> price = _pending_order_norm_level(member(record, "price"));
  // A line needs a chart, a symbol and a price. A record lacking one of them is kept and can still
  // show in the panel, but gets no line.
  if (chart_id > 0 && !symbol.isEmpty() && price) {
    guarded([&] {
      if (!_trade_rays) _trade_rays = new TradeRaysManager(&w);
      const QString account = text_member(record, "account_key");
      const QString state = text_member(record, "state");
      _trade_rays->create_pending_order_line(
          chart_id, symbol, tag, text_member(record, "order_kind").toLower(), Json(*price),
          positive(member(record, "volume")) ? member(record, "volume") : Json(),
          record.contains("side") && member(record, "side").is_string() ? member(record, "side") : Json(),
          account.isEmpty() ? std::nullopt : std::optional<QString>(account), member(record, "order_ticket"),
          /*locked=*/false, state.isEmpty() ? QStringLiteral("placed") : state, level_or_none(member(record, "sl")),
          level_or_none(member(record, "tp")), Json(std::max(0, delay_ms)));
    });
  }
  if (refresh_panel) guarded([this] { _refresh_pending_orders_window(); });
}

// Prefers the last price already held for the symbol, which costs no broker call and is the same
// for both sides. Failing that, it asks for a tick and blocks until the answer is there. An empty
// result means that no usable price was found.
std::optional<double> WindowChartTrading::_get_pending_order_reference_price(const QString& symbol_in,
                                                                              const QString& side_in) {
  const QString symbol = symbol_in.trimmed().toUpper();
  if (symbol.isEmpty()) return std::nullopt;
  const auto last = w.plans()._price_alert_last_price.constFind(symbol);
  if (last != w.plans()._price_alert_last_price.cend() && std::isfinite(*last) && *last > 0) return *last;

  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.host.isEmpty() || c.port <= 0 || c.session.isEmpty()) return std::nullopt;
  ProxyCallResult tick;
  try {
    tick = accounts._proxy_symbol_tick_blocking(c.host, c.port, c.session, symbol);
  } catch (...) {
    return std::nullopt;
  }
  if (!tick.ok) return std::nullopt;
  const bool buy = side_in.trimmed().toLower() == QLatin1String("buy");
  // A buy is filled at the ask and a sell at the bid, so that side is tried first, then the last
  // trade, then the other side. For a buy with ask 0 and last 1.1012, the ask is skipped and
  // 1.1012 is returned.
  static const char* const buy_order[] = {"ask", "last", "bid"};
  static const char* const sell_order[] = {"bid", "last", "ask"};
  for (const char* key : buy ? buy_order : sell_order) {
    if (const std::optional<double> v = positive(member(tick.result, key))) return v;
  }
  return std::nullopt;
}

}  // namespace orvanta
