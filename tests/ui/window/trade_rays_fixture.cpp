/*
 * Implements the fakes that let the trade rays manager run without a window: views that record
 * payloads, a host that answers from plain fields, and a timer queue on a clock the test moves.
 * Work the manager defers lands in single_shot() and runs when advance() passes its due time, so
 * its results reach a view only then.
 */
#include "trade_rays_fixture.h"

#include <algorithm>

namespace orvanta::test {

// Returns a null Json both when nothing was received and when the last payload does not parse.
Json FakeTradeLinesView::last_positions() const {
  if (positions.empty()) return Json();
  return json_parse(positions.back()).value_or(Json());
}

Json FakeTradeLinesView::last_drawings() const {
  if (drawings.empty()) return Json();
  return json_parse(drawings.back()).value_or(Json());
}

std::vector<int> FakeTradeRaysHost::panel_chart_ids() const {
  std::vector<int> out;
  for (const Panel& p : panels) out.push_back(p.chart_id);
  return out;
}

std::optional<int> FakeTradeRaysHost::chart_id_at_index(int index) const {
  // The index is a position in panels, not a chart id: after SetUp, index 0 gives chart 1.
  if (index < 0 || index >= static_cast<int>(panels.size())) return std::nullopt;
  return panels[index].chart_id;
}

bool FakeTradeRaysHost::has_panel(int chart_id) const {
  return std::any_of(panels.begin(), panels.end(), [&](const Panel& p) { return p.chart_id == chart_id; });
}

QString FakeTradeRaysHost::panel_symbol(int chart_id) const {
  for (const Panel& p : panels) {
    if (p.chart_id == chart_id) return p.symbol;
  }
  return QString();
}

TradeLinesView* FakeTradeRaysHost::panel_view(int chart_id) {
  for (const Panel& p : panels) {
    // The view is created on first request. A std::map keeps its elements in place, so the pointer
    // stays good as other views are added.
    if (p.chart_id == chart_id) return p.has_view ? &views[chart_id] : nullptr;
  }
  return nullptr;
}

ProxyCallResult FakeTradeRaysHost::symbol_info(const Connection& c, const QString& symbol) {
  // Counted before the choice below, so forwarded and failing calls count too.
  ++symbol_info_calls;
  if (!symbol_info_answer) return TradeRaysHost::symbol_info(c, symbol);
  if (symbol_info_answer->is_object()) return ProxyCallResult::success(*symbol_info_answer);
  return ProxyCallResult::failure(QStringLiteral("unknown symbol"));
}

std::optional<ChartSymbolMetadata> FakeTradeRaysHost::chart_symbol_metadata(const QString& symbol) {
  const auto it = catalog.find(symbol);
  if (it == catalog.end()) return std::nullopt;
  return it->second;
}

void FakeTradeRaysHost::single_shot(int ms, std::function<void()> fn) {
  // A negative delay is due at once, and seq keeps timers with the same due time in the order they
  // were queued.
  timers.push_back({now + std::max(0, ms), seq++, std::move(fn)});
}

void FakeTradeRaysHost::advance(std::int64_t ms) {
  const std::int64_t end = now + ms;
  for (;;) {
    auto next = std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // The queue is searched again after each callback, so a timer queued by a callback also fires
    // if it is due by end. With advance(100), a 35 ms timer that queues another 35 ms one sees
    // both fire, at 35 and at 70.
    if (next == timers.end() || next->due > end) break;
    now = std::max(now, next->due);
    // The callback is moved out and its entry erased before the call, because it may queue a timer
    // and so invalidate next.
    std::function<void()> fn = std::move(next->fn);
    timers.erase(next);
    fn();
  }
  now = end;
}

void TradeRaysTest::SetUp() {
  auto host = std::make_unique<FakeTradeRaysHost>();
  // The raw pointer is taken before the host moves into the manager, which owns it from then on.
  host_ = host.get();
  host_->account = QStringLiteral("trade-account:demo:1001");
  for (int id = 1; id <= 8; ++id) host_->panels.push_back({id, QStringLiteral("EURUSD"), true});
  m_ = std::make_unique<TradeRaysManager>(std::move(host));
}

}  // namespace orvanta::test
