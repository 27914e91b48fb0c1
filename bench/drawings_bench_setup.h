#pragma once

// Drawings shared by the drawings benchmarks: the same seeded mix of all
// fourteen kinds over the chart of chart_bench_setup.h, so their figures
// compare.

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_set>

#include <QGraphicsItem>
#include <QGraphicsScene>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/view_box.h"
#include "charting/view/native_chart_view.h"
#include "core/json_text.h"

namespace orvanta::chart_bench {

inline void busy_wait(std::chrono::microseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// `count` drawings spread over `range` of a chart of `bars` bars. With
// `extras`, every drawing that can show a label carries a text and boxes and
// circles a fill; lines carry their tags and fib and rr their bands anyway.
inline Json mixed_drawings(const canvas::ViewRange& range, int bars, int count, bool extras) {
  static const char* kinds[] = {"hline", "vline", "trend", "ray", "arrow",  "box", "circle",
                                "text",  "fib",   "rr",    "ruler", "marker", "pen", "path"};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> ux(0.02, 0.98);
  std::uniform_real_distribution<double> uy(0.05, 0.95);
  auto bar_time = [bars](double x) { return kStart + static_cast<qint64>(std::clamp(x, 0.0, bars - 1.0)) * 60; };
  auto px = [&] { return range.x.lo + ux(rng) * (range.x.hi - range.x.lo); };
  auto py = [&] { return range.y.lo + uy(rng) * (range.y.hi - range.y.lo); };
  Json shapes = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string kind = kinds[i % 14];
    Json s{{"id", "d" + std::to_string(i)}, {"type", kind}, {"style", {{"lineWidth", 1 + i % 3}}}};
    if (extras) {
      static const std::unordered_set<std::string> labelled{"hline", "vline", "trend", "ray", "box", "circle"};
      if (labelled.count(kind)) s["style"]["text"] = "label " + std::to_string(i);
      if (kind == "box" || kind == "circle") s["style"]["fillOpacity"] = 0.25;
    }
    const double x1 = px();
    const double x2 = std::min(x1 + 5 + ux(rng) * 60, range.x.hi);
    if (kind == "hline") {
      s["p"] = py();
    } else if (kind == "vline") {
      s["t"] = bar_time(x1);
    } else if (kind == "text") {
      s["t"] = bar_time(x1);
      s["p"] = py();
      s["text"] = "note " + std::to_string(i);
    } else if (kind == "marker" || kind == "pen" || kind == "path") {
      Json pts = Json::array();
      double p = py();
      for (int k = 0; k < (kind == "path" ? 5 : 40); ++k) {
        pts.push_back(Json::array({bar_time(x1 + k), p}));
        p += (uy(rng) - 0.5) * 0.0004;
      }
      s["points"] = pts;
    } else {
      s["t1"] = bar_time(x1);
      s["p1"] = py();
      s["t2"] = bar_time(kind == "ray" ? x1 + 1 : x2);
      s["p2"] = kind == "ray" ? s["p1"].get<double>() : py();
    }
    shapes.push_back(s);
  }
  return shapes;
}

// What the chart's scene holds now, to tell items a run created.
inline std::unordered_set<const QGraphicsItem*> scene_items(const NativeChartView& view) {
  std::unordered_set<const QGraphicsItem*> out;
  for (const QGraphicsItem* item : view.plot_widget()->scene()->items()) out.insert(item);
  return out;
}

}  // namespace orvanta::chart_bench
