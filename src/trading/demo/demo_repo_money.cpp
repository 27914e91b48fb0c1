// Symbol information, costs, floating profit and the account snapshot.

#include <cmath>

#include "trading/demo/demo_money.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {
const char* const NOT_SUPPORTED = "symbol is not supported in Orvanta Demo";
}

// The account is not consulted, so the answer is the same for each one. The spread is a constant
// 0.0, not taken from a quote.
ProxyCallResult DemoRepo::symbol_info(const QString&, const QString& symbol) {
  const std::optional<DemoSymbolSpec> spec = spec_for_symbol(symbol);
  if (!spec) return ProxyCallResult::failure(QString::fromLatin1(NOT_SUPPORTED));
  const std::string name = spec->symbol.toStdString();
  return ProxyCallResult::success(Json{{"name", name},
                                       {"symbol", name},
                                       {"digits", spec->digits},
                                       {"point", spec->point},
                                       {"trade_tick_size", spec->trade_tick_size()},
                                       {"trade_tick_value", spec->trade_tick_value()},
                                       {"trade_contract_size", spec->contract_size},
                                       {"volume_min", spec->volume_min},
                                       {"volume_max", spec->volume_max},
                                       {"volume_step", spec->volume_step},
                                       {"spread", 0.0},
                                       {"spread_float", false},
                                       {"currency_profit", ACCOUNT_CURRENCY},
                                       {"currency_margin", ACCOUNT_CURRENCY}});
}

ProxyCallResult DemoRepo::symbol_costs(const QString&, const QString& symbol, const Json& lot) {
  const std::optional<DemoSymbolSpec> spec = spec_for_symbol(symbol);
  if (!spec) return ProxyCallResult::failure(QString::fromLatin1(NOT_SUPPORTED));
  // The sign of the lot is dropped, so -0.5 counts as 0.5. Zero, NaN and infinity are replaced by
  // one lot on the next line.
  double volume = std::fabs(_safe_float(lot, 1.0));
  if (!(volume > 0.0) || !std::isfinite(volume)) volume = 1.0;
  // The pip value is scaled to the requested volume: 10 per lot at 0.5 lots gives 5.
  return ProxyCallResult::success(Json{{"symbol", spec->symbol.toStdString()},
                                       {"pip_value", spec->pip_value * volume},
                                       {"commission_per_lot", 0.0},
                                       {"symbol_info",
                                        {{"digits", spec->digits},
                                         {"point", spec->point},
                                         {"trade_tick_size", spec->trade_tick_size()},
                                         {"trade_tick_value", spec->trade_tick_value()}}}});
}

// A caller that already holds a tick passes it in, which avoids a second quote and keeps its
// figures consistent. Without one the method asks for a quote itself. An unknown symbol yields 0.
double DemoRepo::_position_profit(const QString& account_no, const DemoPositionRow& position,
                                   const std::optional<DemoTick>& given) {
  const std::optional<DemoSymbolSpec> spec = spec_for_symbol(position.symbol);
  if (!spec) return 0.0;
  // Starting both sides at the open price makes the difference, and so the profit, 0 when no quote
  // arrives.
  double bid = position.price_open, ask = position.price_open;
  if (given) {
    bid = given->bid;
    ask = given->ask;
  } else {
    const DemoQuoteResult q = quote(account_no, position.symbol);
    if (q.ok) {
      bid = q.tick.bid;
      ask = q.tick.ask;
    }
  }
  // Positive means a gain for either side. A sell opened at 1.1000 with the ask at 1.0990 gives
  // +0.0010; a buy is measured against the bid instead.
  const double diff = position.type == POSITION_TYPE_BUY ? bid - position.price_open : position.price_open - ask;
  return _profit_for_diff(*spec, diff, position.volume);
}

// Works equity and margin out afresh from the balance and the open positions on each call; nothing
// computed here is stored. The caller must hold _lock.
Json DemoRepo::_account_snapshot_locked(const QString& account_no) {
  const DemoAccountRecord account = ensure_account(account_no);
  // Keeps a stored leverage of 0 or below from reaching _margin_required.
  const int leverage = std::max(1, account.leverage);
  double floating = 0.0;
  double margin = 0.0;
  for (const DemoPositionRow& position : _open_positions_locked(account.account_no, QString())) {
    const DemoQuoteResult q = quote(account.account_no, position.symbol);
    // A position without a quote adds nothing to the floating profit, yet its margin is still
    // counted below, at the open price, so margin does not drift with the market.
    if (q.ok) floating += _position_profit(account.account_no, position, q.tick);
    if (const std::optional<DemoSymbolSpec> spec = spec_for_symbol(position.symbol))
      margin += _margin_required(position.price_open, position.volume, leverage, *spec);
  }
  const double equity = account.balance + floating;
  // A percentage: balance 1000, floating 50 and margin 210 give 1050 / 210 * 100 = 500. With no
  // margin in use the level is reported as 0, which avoids dividing by zero.
  const double level = margin > 0.0 ? equity / margin * 100.0 : 0.0;
  const std::string number = account.account_no.toStdString();
  const QString currency = account.currency.isEmpty() ? QString::fromLatin1(ACCOUNT_CURRENCY) : account.currency;
  const QString name =
      account.display_name.isEmpty() ? QStringLiteral("Ovt-Demo-") + account.account_no : account.display_name;
  // Rounding happens only on the way out; free margin is taken from the unrounded equity and
  // margin.
  return Json{{"login", number},
              {"account_no", number},
              {"balance", _round6(account.balance)},
              {"equity", _round6(equity)},
              {"profit", _round6(floating)},
              {"margin", _round6(margin)},
              {"margin_free", _round6(equity - margin)},
              {"margin_level", _round6(level)},
              {"leverage", leverage},
              {"currency", currency.toStdString()},
              {"name", name.toStdString()}};
}

ProxyCallResult DemoRepo::account_info(const QString& account_no) {
  // One lock spans the sync and the snapshot, so no other holder of _lock can change the account
  // between them.
  QMutexLocker guard(&_lock);
  _sync_locked(account_no);
  return ProxyCallResult::success(_account_snapshot_locked(account_no));
}

}  // namespace orvanta::demo
