/*
 * Holds the fake host's larger methods and two builders for drawing payloads. Symbol replies come
 * from JSON objects that a test may empty to make a lookup fail. A modification that succeeds
 * changes the held row first and then re-enters the engine, so both the engine and the test's next
 * pass meet the new levels.
 */
#include "position_management_fixture.h"

#include <algorithm>

namespace orvanta::test {

void FakePositionHost::set_eurusd_info() {
  info = {{"symbol", "EURUSD"},       {"digits", 5},          {"point", 0.00001},   {"trade_tick_size", 0.00001},
          {"trade_tick_value", 1.0},  {"trade_contract_size", 100000.0},          {"volume_step", 0.01},
          {"volume_min", 0.01},       {"volume_max", 100.0}};
  costs = {{"symbol", "EURUSD"}, {"commission_per_lot", 0.0}, {"symbol_info", {{"digits", 5}, {"point", 0.00001}}}};
}

// The pointer leads into live_positions, so a write through it changes what the next pass reads.
// It goes stale once that array is replaced or grows.
Json* FakePositionHost::position(std::int64_t ticket) {
  for (Json& row : live_positions) {
    if (row.value("ticket", 0) == ticket) return &row;
  }
  return nullptr;
}

ProxyCallResult FakePositionHost::symbol_info(const QString&) {
  ++info_calls;
  return info.empty() ? ProxyCallResult::failure(QStringLiteral("symbol not found")) : ProxyCallResult::success(info);
}

ProxyCallResult FakePositionHost::symbol_costs(const QString&) {
  return costs.empty() ? ProxyCallResult::failure(QStringLiteral("symbol not found"))
                       : ProxyCallResult::success(costs);
}

ProxyCallResult FakePositionHost::positions_list(const QString&) {
  ++list_calls;
  return ProxyCallResult::success(live_positions);
}

bool FakePositionHost::_proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol,
                                              std::optional<double> sl, std::optional<double> tp) {
  // Recorded before modify_ok is looked at, so refused attempts count too; the retry tests depend
  // on that.
  modifies.push_back({ticket, symbol, sl, tp});
  if (!modify_ok) return false;
  // A level that was left out becomes 0.0, which a row uses for no level.
  if (Json* row = position(ticket)) {
    (*row)["sl"] = sl.value_or(0.0);
    (*row)["tp"] = tp.value_or(0.0);
  }
  if (engine != nullptr) engine->_mm_maybe_register_after_position_level_modify(ticket, symbol, sl, tp);
  return true;
}

std::pair<std::optional<Json>, QString> FakePositionHost::_find_open_position_snapshot(
    std::int64_t ticket, const std::optional<QString>&, bool) {
  if (Json* row = position(ticket)) return {*row, QString()};
  return {std::nullopt, QStringLiteral("position not found")};
}

void FakePositionHost::run_timers() {
  // Taken out of the member first, so a callback that schedules another timer adds to the emptied
  // list and not to the one being walked.
  auto pending = std::move(timers);
  timers.clear();
  // The delay serves only to order the calls: all pending timers run, now stays unchanged, and
  // equal delays keep their scheduling order.
  std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [delay, fn] : pending) fn();
}

QString payload_of(const Json& shapes) {
  return QString::fromStdString(json_compact(Json{{"v", 2}, {"shapes", shapes}}));
}

// The engine reads p1 back as the entry and p2 as the stop; side and symbol are fixed to a EURUSD
// buy.
Json auto_rr_box(const char* id, const char* uid, std::int64_t ticket, const char* account_key, double p1,
                 double p2, int candles, int src) {
  return Json{{"type", "rr"},
              {"id", id},
              {"p1", p1},
              {"p2", p2},
              {"t1", 1000},
              {"t2", 2000},
              {"src", src},
              {"locked", true},
              {"style",
               {{"tag", "auto_rr_snapshot"},
                {"uid", uid},
                {"ticket", ticket},
                {"account_key", account_key},
                {"symbol", "EURUSD"},
                {"side", "buy"},
                {"candles", candles}}}};
}

}  // namespace orvanta::test
