#pragma once

// Chart set-up shared by the chart benchmarks: the same random walk of M1 bars
// and the same offscreen 1920x1080 view, so their figures compare.

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "charting/native/chart_factory.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace orvanta::chart_bench {

constexpr qint64 kStart = 1600000000;
constexpr int kVisible = 1500;

// Fixed seed: every run and every program draws the same bars.
inline Json make_bars(int n) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> move(-0.0006, 0.0006);
  std::uniform_real_distribution<double> wick(0.0, 0.0004);
  Json out = Json::array();
  double close = 1.1;
  for (int i = 0; i < n; ++i) {
    const double open = close;
    close = open + move(rng);
    out.push_back({{"time", kStart + static_cast<qint64>(i) * 60},
                   {"open", open},
                   {"high", std::max(open, close) + wick(rng)},
                   {"low", std::min(open, close) - wick(rng)},
                   {"close", close},
                   {"volume", 1.0}});
  }
  return out;
}

// Built once per size: a million bars take a while to make.
inline const Json& bars_for(int n) {
  static std::map<int, Json> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, make_bars(n)).first;
  return it->second;
}

// Shown and laid out, EURUSD M1 at five digits, no bars yet.
inline std::unique_ptr<NativeChartView> make_view() {
  auto view = create_chart_view();
  view->resize(1920, 1080);
  view->show();
  QApplication::processEvents();
  view->set_context("EURUSD", "M1");
  view->set_price_precision(5, 0.00001);
  return view;
}

// The newest kVisible of n bars in view, with the usual right margin, and
// the price range fitted to them as the panel fits it; without the fit most
// bars of a long walk lie outside the plot and cost nothing to draw.
inline void show_last_bars(NativeChartView& view, int n, bool refresh_render_window = true) {
  view.view_box()->setXRange(n - kVisible - 0.5, n - 0.5 + 20, 0.0);
  view._maybe_autofit_visible_y(true);
  if (refresh_render_window) view._refresh_candle_render_window(true);
}


// The programs' main: an offscreen application around the registered benchmarks.
inline int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The chart opens its template store in the data folder: never the real one.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace orvanta::chart_bench
