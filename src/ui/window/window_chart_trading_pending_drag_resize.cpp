// Chart trading: the volume of a pending order re-sized for a new stop, so
// that the order keeps the money-management risk. The record's own sizing
// figures win over fresh symbol information; any missing figure leaves the
// record as it was.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/window/window_chart_trading_pending_drag_support.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta {

using namespace pending_drag;

namespace {

// The first finite number among the sources, 0 included.
std::optional<double> first_finite(std::initializer_list<const Json*> sources, const char* key) {
  for (const Json* src : sources) {
    const Json& v = member(*src, key);
    if (v.is_number() && std::isfinite(v.get<double>())) return v.get<double>();
  }
  return std::nullopt;
}

// The same search for a whole number: a source whose value mm_whole turns down is passed over and
// the next one is tried.
std::optional<std::int64_t> first_whole(std::initializer_list<const Json*> sources, const char* key) {
  for (const Json* src : sources) {
    if (const std::optional<std::int64_t> v = mm_whole(member(*src, key))) return v;
  }
  return std::nullopt;
}

}  // namespace

// Works in three stages: the money to risk, the loss of one lot at the new stop, and the volume
// those two allow. An early exit hands back a plain copy of the record, so the caller sees the old
// volume and learns nothing about which figure was missing.
Json WindowChartTrading::_pending_order_recalculate_volume_for_sl(const Json& record, const Json& new_sl,
                                                                  std::optional<double> entry_price,
                                                                  std::int64_t account_id) {
  const Json unchanged = record;
  if (!record.is_object()) return unchanged;
  // An entry passed by the caller wins over the record's own price; both go through the same level
  // rule.
  const std::optional<double> entry = entry_price ? level(Json(*entry_price)) : level_of(record, "price");
  const std::optional<double> stop = level(new_sl);
  if (!entry || !stop) return unchanged;
  const QString side = text(record, "side").toLower();
  // The stop has to lie on the losing side of the entry, and a stop equal to the entry is turned
  // down too.
  if (side == QLatin1String("buy") && !(*stop < *entry)) return unchanged;
  if (side == QLatin1String("sell") && !(*stop > *entry)) return unchanged;
  const QString symbol = text(record, "symbol").toUpper();
  if (symbol.isEmpty()) return unchanged;

  // These values are only the fallback: the current money-management state replaces mode and boost
  // outright, but the risk value only when its own isn't 0.
  QString mode = text(record, "risk_mode").toLower();
  double risk_value = mm_real_or_zero(member(record, "risk_value"));
  double boost = mm_real_or_zero(member(record, "boost_pct"));
  try {
    const MoneyManagementFlatSettings mm = _money_management_state_payload();
    mode = mm.risk_mode.trimmed().toLower();
    if (mm.risk_value != 0.0) risk_value = mm.risk_value;
    boost = mm.boost_pct;
  } catch (...) {
  }
  if (mode.isEmpty()) mode = QStringLiteral("fixed");

  WindowTradeAccounts& accounts = w.trade_accounts();
  const QString host = accounts._mt5_proxy_host.value_or(QString()).trimmed();
  const int port = accounts._mt5_proxy_port.value_or(0);
  const QString session = accounts._mt5_proxy_session.value_or(QString()).trimmed();
  const bool connected = !host.isEmpty() && port > 0 && !session.isEmpty();
  const std::int64_t mapping = accounts._resolve_proxy_mapping_account_id(account_id);

  double target = 0.0;
  // Percent risk uses equity, then balance: 10000 at 1 percent gives a target of 100. Without a
  // connection or a positive account value the target stays 0, and the record's stored risk_target
  // steps in below.
  if (mode == QLatin1String("percent") && risk_value > 0) {
    if (connected) {
      const ProxyCallResult info = accounts._proxy_account_info_blocking(host, port, session);
      if (info.ok && info.result.is_object()) {
        std::optional<double> value = positive_of(info.result, "equity");
        if (!value) value = positive_of(info.result, "balance");
        if (value) target = *value * risk_value / 100.0;
      }
    }
  } else if (mode != QLatin1String("percent") && risk_value > 0) {
    target = risk_value;
  }
  if (target == 0.0) target = mm_real_or_zero(member(record, "risk_target"));
  if (!(target > 0) || !std::isfinite(target)) return unchanged;

  const Json none = Json::object();
  Json info = none;
  Json costs = none;
  if (connected) {
    const ProxyCallResult i = accounts._proxy_symbol_info_blocking(host, port, session, symbol, mapping);
    if (i.ok && i.result.is_object()) info = i.result;
    const ProxyCallResult c = accounts._proxy_symbol_costs_blocking(host, port, session, symbol, 1.0, mapping);
    if (c.ok && c.result.is_object()) costs = c.result;
  }
  // Kept in a local because the source list below holds bare pointers, which need objects that
  // live until the last lookup.
  const Json costs_info = member(costs, "symbol_info").is_object() ? member(costs, "symbol_info") : none;
  const std::initializer_list<const Json*> sources = {&record, &info, &costs_info};

  const int digits = static_cast<int>(first_whole(sources, "digits").value_or(0));
  const double point = first_finite(sources, "point").value_or(0.0);
  const double tick_size = first_finite(sources, "trade_tick_size").value_or(0.0);
  const double tick_value = std::fabs(first_finite(sources, "trade_tick_value").value_or(0.0));
  double volume_min = first_finite(sources, "volume_min").value_or(0.0);
  double volume_max = first_finite(sources, "volume_max").value_or(0.0);
  double volume_step = first_finite(sources, "volume_step").value_or(0.0);
  // With 3 or 5 digits a pip is ten points, so a point of 0.00001 gives a pip of 0.0001; otherwise
  // pip and point are equal.
  const double pip_size = first_finite({&record}, "pip_size").value_or(digits == 3 || digits == 5 ? point * 10 : point);
  const double pip_value = std::fabs(
      first_finite({&record}, "pip_value_per_lot").value_or(first_finite({&costs}, "pip_value").value_or(0.0)));
  const double commission = std::fabs(first_finite({&record, &costs}, "commission_per_lot").value_or(0.0));

  // The order matters: the step borrows a positive minimum first, then the minimum borrows the
  // step. A minimum of 0.1 without a step gives 0.1 for both, and with neither given both become
  // 0.01.
  if (volume_step <= 0) volume_step = volume_min > 0 ? volume_min : 0.01;
  if (volume_min <= 0) volume_min = volume_step > 0 ? volume_step : 0.01;
  if (volume_max <= 0 || volume_max < volume_min) volume_max = std::max(volume_min, 100.0);

  const double distance = std::fabs(*entry - *stop);
  // A stop practically at the entry would make the loss per lot tiny and the volume huge.
  if (distance <= _price_tolerance_from_point(*entry, point)) return unchanged;
  double risk_per_lot = 0.0;
  // A distance of 0.0020 with a pip of 0.0001 worth 10 risks 200 per lot. The tick figures serve
  // only when the pip figures are incomplete.
  if (pip_size > 0 && pip_value > 0) {
    risk_per_lot = distance / pip_size * pip_value;
  } else if (tick_size > 0 && tick_value > 0) {
    risk_per_lot = distance / tick_size * tick_value;
  } else {
    return unchanged;
  }
  // Commission goes in before the boost, so the boost raises both and lowers the volume: 200 plus
  // 7, boosted by 10 percent, is 227.7, and a target of 100 then asks for about 0.44 lots before
  // limits and step are considered.
  double total = risk_per_lot + commission;
  if (boost > 0) total *= 1.0 + boost / 100.0;
  if (!(total > 0) || !std::isfinite(total)) return unchanged;
  const std::optional<VolumeChoice> choice =
      _choose_volume_for_risk(target / total, target, total, volume_min, volume_max, volume_step);
  if (!choice) return unchanged;

  double point_value = 0.0;
  if (point > 0 && pip_size > 0 && pip_value > 0) {
    point_value = pip_value * point / pip_size;
  } else if (tick_size > 0 && tick_value > 0 && point > 0) {
    point_value = tick_value * point / tick_size;
  }

  // The figures used are written into the copy, defaults included, so a later re-sizing starts
  // from the same numbers. The broker_volume field is left to the caller.
  Json rec = record;
  rec["book_authoritative"] = true;
  rec["price"] = *entry;
  rec["sl"] = *stop;
  rec["volume"] = choice->volume;
  rec["risk_mode"] = mode.toStdString();
  rec["risk_value"] = risk_value;
  rec["risk_target"] = target;
  rec["boost_pct"] = boost;
  rec["commission_per_lot"] = commission;
  rec["pip_size"] = pip_size;
  rec["pip_value_per_lot"] = pip_value;
  rec["trade_tick_size"] = tick_size;
  rec["trade_tick_value"] = tick_value;
  rec["point"] = point;
  rec["digits"] = digits;
  if (point_value > 0) rec["point_value_usd"] = point_value;
  rec["volume_min"] = volume_min;
  rec["volume_max"] = volume_max;
  rec["volume_step"] = volume_step;
  return rec;
}

}  // namespace orvanta
