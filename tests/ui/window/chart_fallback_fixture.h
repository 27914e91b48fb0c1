#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "core/json_text.h"
#include "ui/window/chart_fallback_feed.h"
#include "ui/window/chart_loading_fixture.h"

namespace orvanta {
class ChartPanel;
}

namespace orvanta::test {

// A chart feed that records what the fallback paths ask of it.
class ScriptedFallbackFeed : public ChartFallbackFeed {
 public:
  struct Handshake {
    QString full_symbol, timeframe;
    int count;
  };
  struct Sync {
    QString full_symbol, timeframe;
    std::int64_t from_t;
    int limit;
    QString tag;
    std::optional<std::int64_t> baseline_t;
  };
  struct Before {
    QString full_symbol, timeframe;
    std::int64_t before_t;
    int count;
    QString req_id, tag;
  };

  bool exists() const override { return true; }
  FeedStats get_stats() override;
  bool snapshot_live_allowed(const QString&, const QString&) override { return true; }
  QString send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) override;
  void mark_stream_pending(const QString& chart_id) override { pending.append(chart_id); }
  void mark_stream_ready(const QString& chart_id) override { ready.append(chart_id); }
  void mark_pair_stream_ready(const QString& full_symbol, const QString& timeframe) override {
    pair_ready.append(full_symbol + QLatin1Char('|') + timeframe);
  }
  void seed_chart_anchor(const QString&, const QString&, const BarRecord&) override {}
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t, int count,
                              const QString& req_id, const QString& tag) override;
  QString request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t, int limit,
                             const QString& tag, std::optional<std::int64_t> baseline_t) override;

  double connected = 1.0;
  bool fail_handshake = false;
  std::vector<Handshake> handshakes;
  std::vector<Sync> syncs;
  std::vector<Before> befores;
  QStringList pending, ready, pair_ready;
};

// A window built without the load coordinator, with a scripted feed, fake
// timers, a fixed wall clock for the bar guard and a settable monotonic clock.
class ChartFallbackTest : public ChartLoadingTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The window with the fallback gate open.
  MainWindow& fallback_window();
  // Panels with chart bodies showing the pairs.
  QList<ChartPanel*> body_panels(const QList<std::pair<QString, QString>>& pairs);
  // Live status line of a panel.
  static QString status_of(ChartPanel* panel);
  static int candle_count(ChartPanel* panel);

  std::shared_ptr<ScriptedFallbackFeed> feed_;
  std::int64_t now_s_ = 0;
  double mono_s_ = 100.0;
};

// n bars of one timeframe ending at last_t (ascending); confirmed unless said.
Json bars_ending(std::int64_t last_t, int n, std::int64_t tf_s = 60, std::optional<bool> confirmed = true);
BarList as_list(const Json& bars);

}  // namespace orvanta::test
