// Ctrl+V on a chart with a huge drawing text on the clipboard: the paste
// must refuse it without copying or parsing it. One iteration is one paste
// through the drawing tools (the call the Ctrl+V key reaches) with the text
// already on the clipboard, as the user's copy left it.
//
//   BM_PasteRefused/200, /2       a drawing text of 200 MB or 2 MB, refused
//                                 (target: at most 100 ms per paste and a
//                                 resident-set peak at most 20 MB above the
//                                 level before the paste)
//   BM_PasteDrawing4KB            a 4 KB drawing text, pasted (for scale)
//   BM_PasteRefusedPlus50ms/2     the refusal with a deliberate 50 ms busy
//                                 wait inside the paste: the time figure
//                                 must show it
//   BM_PasteRefusedPlusCopy/200   the refusal after one deliberate copy of
//                                 the text inside the paste: the memory
//                                 figure must show some 400 MB
//
// Counters: ms_per_paste beside target_ms, peak_rss_growth_mb (the largest
// over the iterations, from VmHWM after resetting it) beside
// target_rss_growth_mb, and added_per_paste (drawings added: 0 when refused).

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QString>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "core/json_text.h"

namespace {

using namespace orvanta;

// kB from /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// From here on VmHWM is the peak since this call (Linux 4.0 and later).
bool reset_peak_rss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

class DelayedPasteTools : public ChartDrawingTools {
 public:
  DelayedPasteTools(NativeChartView& view, bool delay, bool copy) : ChartDrawingTools(view), delay_(delay), copy_(copy) {}
  bool _paste_shape_from_clipboard() override {
    if (delay_) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    if (copy_) {
      // What the paste did before: a copy of the text behind the prefix.
      const QString text = QApplication::clipboard()->text();
      const QString rest = text.mid(14);
      benchmark::DoNotOptimize(rest.constData());
    }
    return ChartDrawingTools::_paste_shape_from_clipboard();
  }

 private:
  bool delay_ = false;
  bool copy_ = false;
};

// A drawing's clipboard text of `bytes` bytes: a trend line and a member the
// reader ignores carrying the bulk.
QString drawing_text(qsizetype bytes) {
  const Json shape = Json{{"id", "t"}, {"type", "trend"}, {"t1", chart_bench::kStart}, {"p1", 1.1},
                          {"t2", chart_bench::kStart + 600}, {"p2", 1.101}, {"style", Json::object()}};
  const std::string head = std::string(DRAWING_CLIPBOARD_PREFIX) + json_ordinary(Json{{"v", 1}, {"shape", shape}});
  std::string text = head.substr(0, head.size() - 1) + ", \"pad\": \"";
  text.append(static_cast<size_t>(std::max<qsizetype>(0, bytes - static_cast<qsizetype>(text.size()) - 2)), 'a');
  text += "\"}";
  return QString::fromStdString(text);
}

void paste(benchmark::State& state, qsizetype bytes, bool delay, bool copy) {
  const std::unique_ptr<NativeChartView> owned = chart_bench::make_view();
  NativeChartView& view = *owned;
  view.set_candles(chart_bench::bars_for(3000));
  chart_bench::show_last_bars(view, 3000);
  if (delay || copy) view._install_test_companion(std::make_unique<DelayedPasteTools>(view, delay, copy));
  QApplication::processEvents();
  QApplication::clipboard()->setText(drawing_text(bytes));

  double worst_growth_kb = 0.0;
  double total_ms = 0.0;
  const size_t drawings_before = view._drawings_payload()["shapes"].size();
  std::int64_t pastes = 0;
  const bool peak_ok = reset_peak_rss();
  for (auto _ : state) {
    const long before_kb = status_kb("VmRSS");
    reset_peak_rss();
    const auto start = std::chrono::steady_clock::now();
    view.drawing_tools()->_paste_shape_from_clipboard();
    const auto stop = std::chrono::steady_clock::now();
    const long peak_kb = status_kb("VmHWM");
    total_ms += std::chrono::duration<double, std::milli>(stop - start).count();
    worst_growth_kb = std::max(worst_growth_kb, static_cast<double>(peak_kb - before_kb));
    ++pastes;
    benchmark::ClobberMemory();
  }
  state.counters["ms_per_paste"] = pastes ? total_ms / static_cast<double>(pastes) : 0.0;
  state.counters["target_ms"] = 100;
  state.counters["peak_rss_growth_mb"] = worst_growth_kb / 1024.0;
  state.counters["target_rss_growth_mb"] = 20;
  const size_t added = view._drawings_payload()["shapes"].size() - drawings_before;
  state.counters["added_per_paste"] = pastes ? static_cast<double>(added) / static_cast<double>(pastes) : 0.0;
  if (!peak_ok) state.SkipWithError("cannot reset the resident-set peak (/proc/self/clear_refs)");
  QApplication::clipboard()->clear();
}

constexpr qsizetype kMB = 1000 * 1000;

void BM_PasteRefused(benchmark::State& state) { paste(state, state.range(0) * kMB, false, false); }
void BM_PasteDrawing4KB(benchmark::State& state) { paste(state, 4 * 1024, false, false); }
void BM_PasteRefusedPlus50ms(benchmark::State& state) { paste(state, state.range(0) * kMB, true, false); }
void BM_PasteRefusedPlusCopy(benchmark::State& state) { paste(state, state.range(0) * kMB, false, true); }

}  // namespace

BENCHMARK(BM_PasteRefused)->Arg(200)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PasteDrawing4KB)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PasteRefusedPlus50ms)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteRefusedPlusCopy)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
