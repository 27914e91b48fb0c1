// Replay across panels: one panel is the master, whose replay events move
// every other chart to the same moment of time.

#include <limits>

#include <QStatusBar>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

constexpr int REPLAY_MESSAGE_MS = 7000;
constexpr int UNREADABLE_MINUTES = 1'000'000'000;

}  // namespace

void WindowChartLoading::_on_reply_placeholder_clicked() { _start_chart_replay(std::nullopt); }

void WindowChartLoading::_on_chart_panel_replay_requested(int panel_idx) { _start_chart_replay(panel_idx); }

int WindowChartLoading::_resolve_replay_master_panel_idx(std::optional<int> preferred) const {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (panels.isEmpty()) return -1;
  auto has_view = [&panels](int idx) {
    return idx >= 0 && idx < panels.size() && panels[idx] != nullptr && panels[idx]->view != nullptr;
  };
  for (const std::optional<int>& candidate :
       {preferred, std::optional<int>(w.chart_history()._last_interacted_panel_idx)}) {
    if (candidate && has_view(*candidate)) return *candidate;
  }
  int best = -1;
  int best_minutes = std::numeric_limits<int>::max();
  for (int i = 0; i < panels.size(); ++i) {
    if (!has_view(i)) continue;
    int minutes = UNREADABLE_MINUTES;
    try {
      minutes = panels[i]->timeframe_minutes();
    } catch (...) {
      minutes = UNREADABLE_MINUTES;
    }
    if (best < 0 || minutes < best_minutes) {
      best = i;
      best_minutes = minutes;
    }
  }
  return best;
}

void WindowChartLoading::_start_chart_replay(std::optional<int> requesting_idx) {
  auto say = [this](const QString& text) { guarded([&] { w.statusBar()->showMessage(text, REPLAY_MESSAGE_MS); }); };
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (panels.isEmpty()) {
    say(QStringLiteral("Open a chart first to use replay."));
    return;
  }
  const int master = _resolve_replay_master_panel_idx(requesting_idx);
  if (master < 0 || master >= panels.size()) {
    say(QStringLiteral("Chart replay could not find a valid chart."));
    return;
  }
  _stop_replay_followers(true);
  _replay_active = false;
  _replay_master_panel_idx = master;

  ChartPanel* panel = panels[master];
  bool ready = false;
  if (panel != nullptr && panel->view != nullptr) {
    try {
      panel->apply_replay_default_position();
      panel->view->enter_chart_replay_select_mode();
      say(QStringLiteral("Replay selection is ready on %1 %2. Move the vertical line and click to start.")
              .arg(panel->symbol(), panel->timeframe()));
      ready = true;
    } catch (...) {
      ready = false;
    }
  }
  if (!ready) say(QStringLiteral("Chart replay could not be started on this chart."));
}

void WindowChartLoading::_on_chart_replay_event(int panel_idx, const QString&, const QString&, const QString& event,
                                                qint64 time) {
  const QString name = event.trimmed().toLower();
  if (name.isEmpty() || panel_idx < 0) return;
  if (_replay_master_panel_idx < 0) _replay_master_panel_idx = panel_idx;
  if (panel_idx != _replay_master_panel_idx) return;

  if (name == QLatin1String("started")) {
    _replay_active = true;
    _sync_replay_followers(time, true);
  } else if (name == QLatin1String("tick")) {
    if (_replay_active) _sync_replay_followers(time, false);
  } else if (name == QLatin1String("stopped")) {
    _stop_replay_followers(true);
    _replay_active = false;
    _replay_master_panel_idx = -1;
  }
}

void WindowChartLoading::_sync_replay_followers(qint64 time, bool started) {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (panels.isEmpty() || _replay_master_panel_idx < 0 || _replay_master_panel_idx >= panels.size()) return;
  for (int i = 0; i < panels.size(); ++i) {
    if (i == _replay_master_panel_idx) continue;
    ChartPanel* panel = panels[i];
    if (panel == nullptr || panel->view == nullptr) continue;
    guarded([&] {
      if (started) {
        panel->view->start_chart_replay_at_time(
            time, {.show_controls = false, .closed_only = false, .emit_event = false});
      } else {
        panel->view->sync_chart_replay_to_time(time);
      }
    });
  }
}

void WindowChartLoading::_stop_replay_followers(bool restore_full_view) {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  for (int i = 0; i < panels.size(); ++i) {
    if (i == _replay_master_panel_idx) continue;
    ChartPanel* panel = panels[i];
    if (panel == nullptr || panel->view == nullptr) continue;
    guarded([&] { panel->view->stop_chart_replay({.restore_full_view = restore_full_view, .emit_event = false}); });
  }
}

}  // namespace orvanta
