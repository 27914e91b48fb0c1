/*
 * Declares the fixture for trade rays tests: a manager that owns a fake host, which in turn owns
 * the fake chart views. A test sets the host's public fields, calls the manager, moves the clock
 * on to let queued work run, then reads the payloads the views kept. No real time passes and no
 * window is needed.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/json_text.h"
#include "ui/window/trade_lines_view.h"
#include "ui/window/trade_rays_host.h"
#include "ui/window/trade_rays_manager.h"

namespace orvanta::test {

// A chart view that keeps what the manager hands it.
class FakeTradeLinesView : public TradeLinesView {
 public:
  void set_trade_positions_state(const QString& payload_json, bool emit_change) override {
    positions.push_back(payload_json);
    // Stays true once any call has asked for the change to be emitted.
    emitted = emitted || emit_change;
  }
  QString export_drawings_state() const override { return exported; }
  void replace_trade_overlays_and_set_drawings(const QString& payload_json) override {
    drawings.push_back(payload_json);
  }

  Json last_positions() const;
  Json last_drawings() const;

  QString exported;
  std::vector<QString> positions;
  std::vector<QString> drawings;
  bool emitted = false;
};

// Panels, account, pending states, a hand-driven clock and timer queue.
class FakeTradeRaysHost : public TradeRaysHost {
 public:
  // With has_view false the panel is still listed, but panel_view() returns null for it.
  struct Panel {
    int chart_id = 0;
    QString symbol;
    bool has_view = true;
  };

  std::vector<int> panel_chart_ids() const override;
  std::optional<int> chart_id_at_index(int index) const override;
  bool has_panel(int chart_id) const override;
  QString panel_symbol(int chart_id) const override;
  TradeLinesView* panel_view(int chart_id) override;
  // An empty optional stands for having no account key at all.
  std::optional<QString> monitor_account_key() override { return account; }
  const Json& pending_order_states() const override { return pending; }
  QString theme_mode() const override { return theme; }
  Connection connection() const override { return conn; }
  ProxyCallResult symbol_info(const Connection& c, const QString& symbol) override;
  std::optional<ChartSymbolMetadata> chart_symbol_metadata(const QString& symbol) override;
  std::int64_t now_ms() const override { return now; }
  void single_shot(int ms, std::function<void()> fn) override;

  // Moves the clock on, firing due timers in order.
  void advance(std::int64_t ms);
  int timers_waiting() const { return static_cast<int>(timers.size()); }

  std::vector<Panel> panels;
  // Kept apart from panels, so a view may exist for a chart that has no panel.
  std::map<int, FakeTradeLinesView> views;
  std::optional<QString> account;
  Json pending = Json::object();
  QString theme = QStringLiteral("dark");
  Connection conn;
  std::map<QString, ChartSymbolMetadata> catalog;
  std::optional<Json> symbol_info_answer;  // none: the real proxy call
  int symbol_info_calls = 0;
  // A fixed start makes due times the same on each run; only advance() moves it.
  std::int64_t now = 1'700'000'000'000;

 private:
  struct Timer {
    // An absolute time on the scale of now, not a delay.
    std::int64_t due;
    std::int64_t seq;
    std::function<void()> fn;
  };
  std::vector<Timer> timers;
  std::int64_t seq = 0;
};

class TradeRaysTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Valid while m_ lives, since the manager owns the host.
  FakeTradeRaysHost& host() { return *host_; }
  // Creates an empty view when the manager has not asked for one yet, so a test can read a chart
  // that was never drawn on.
  FakeTradeLinesView& view(int chart_id) { return host_->views[chart_id]; }
  // Fires every waiting timer (clock moved on by a second).
  void drain() { host_->advance(1000); }

  // Dangles after m_.reset() until SetUp() runs again.
  FakeTradeRaysHost* host_ = nullptr;
  std::unique_ptr<TradeRaysManager> m_;
};

}  // namespace orvanta::test
