/*
 * Serves chart requests for history before a given time and mirrors the crosshair between panels
 * of the same symbol. A history request is offered to the load coordinator first; one it does not
 * take is queued under its request id and sent to the feed, one at a time. The active id keeps the
 * queue waiting until that request completes or times out, and both ends lead through the same
 * completion step, which starts the next. A separate map from panel to request time keeps a panel
 * from asking again too soon.
 */
#include "ui/window/window_chart_history.h"

#include <algorithm>
#include <stdexcept>

#include <QDateTime>
#include <QTimer>

#include "charting/view/native_chart_view.h"
#include "feeds/chart_feed_interface.h"
#include "feeds/dp_load_coordinator.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// " m5 " gives "M5" and a blank text gives "M1", so the result is never empty.
QString upper_tf(const QString& timeframe) {
  const QString tf = timeframe.trimmed().toUpper();
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

}  // namespace

WindowChartHistory::WindowChartHistory(MainWindow& window) : WindowFeature(window) {
  // Clock and timer are replaceable members. The window is the timer's context object, so Qt drops
  // the callback once the window is destroyed.
  now_s = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
  single_shot = [this](int delay_ms, std::function<void()> callback) {
    QTimer::singleShot(delay_ms, &w, std::move(callback));
  };
}

WindowChartHistory::~WindowChartHistory() = default;

void WindowChartHistory::_on_lazy_load_requested(int idx, const QString& symbol, const QString& timeframe,
                                                 std::int64_t before_t, int count, const QString& req_id) {
  WindowFeeds& feeds = w.feeds();
  if (feeds._dp_loader_active()) {
    try {
      // A true result means the coordinator took the request. Only here is a negative time raised
      // to 0; the queue below refuses times that are not positive.
      if (feeds._dp_load_coordinator->handle_lazy_request(idx, symbol, upper_tf(timeframe), std::max<std::int64_t>(0, before_t),
                                                         count > 0 ? count : 300, req_id)) {
        return;
      }
    } catch (...) {
      // Falls through to the window's own queue; the coordinator drops the
      // answer it did not ask for, so the request ends by its time-out.
    }
  }

  const auto& panels = w.workspace()._panels;
  if (idx < 0 || idx >= panels.size()) return;
  const double now = now_s();
  // One request per panel until it is too old. With a timeout of 10 s, a request made at 100 s
  // blocks one at 109 s but not one at 110 s, so a lost answer cannot lock the panel for good.
  if (auto it = _lazy_pending.find(idx); it != _lazy_pending.end() && now - it->second < _lazy_pending_timeout_s) {
    return;
  }
  FallbackLazyRequest request;
  request.idx = idx;
  // Symbol and timeframe are stored in normalised form because the timeout handler compares them
  // with the panel's, normalised the same way.
  request.full_symbol = WindowChartLoading::_full_symbol(symbol.trimmed().toUpper());
  request.timeframe = upper_tf(timeframe);
  if (request.full_symbol.isEmpty() || request.timeframe.isEmpty()) return;
  if (before_t <= 0) return;
  request.before_t = before_t;
  request.count = count > 0 ? count : 300;

  QString rid = req_id.trimmed();
  if (rid.isEmpty()) {
    // Milliseconds and panel index make up the id: 12.5 s on panel 2 ends in "12500_2".
    rid = QStringLiteral("vexapp_lazy_%1_%2").arg(static_cast<qint64>(now * 1000.0)).arg(idx);
  }
  _lazy_req_to_panel[rid] = idx;
  _lazy_pending[idx] = now;
  _vexapp_lazy_request_meta[rid] = request;
  // A repeated id keeps its place in the queue, but its details were just replaced by the newer
  // ones.
  if (!_vexapp_lazy_queue.contains(rid)) _vexapp_lazy_queue.append(rid);
  _pump_vexapp_lazy_queue();
}

// Sends the next usable request, and only while none is active.
void WindowChartHistory::_pump_vexapp_lazy_queue() {
  if (!_vexapp_lazy_active_req_id.isEmpty()) return;
  while (!_vexapp_lazy_queue.isEmpty()) {
    const QString rid = _vexapp_lazy_queue.takeFirst();
    const auto it = _vexapp_lazy_request_meta.find(rid);
    // The request was completed while it waited; its id is simply skipped.
    if (it == _vexapp_lazy_request_meta.end()) continue;
    // A copy, so the values do not depend on the map entry while the feed is called.
    const FallbackLazyRequest request = it->second;
    if (request.full_symbol.isEmpty() || request.timeframe.isEmpty() || request.before_t <= 0) {
      _vexapp_lazy_request_meta.erase(it);
      _lazy_req_to_panel.erase(rid);
      continue;
    }
    // Set before the feed is called: the timeout handler ignores any id but the active one, so a
    // failure below would otherwise leave the request in place.
    _vexapp_lazy_active_req_id = rid;
    try {
      ChartFeedInterface* feed = w.feeds().feed;
      if (feed == nullptr) throw std::runtime_error("no chart feed");
      feed->request_history_before(request.full_symbol, request.timeframe, request.before_t, request.count, rid);
    } catch (...) {
      // A failed send is handled as an immediate timeout. That path pumps the queue itself, hence
      // the return instead of another turn of the loop.
      _on_vexapp_lazy_request_timeout(rid);
      return;
    }
    // At least one second: a setting of 200 becomes 1000.
    const int timeout_ms = std::max(1000, _vexapp_lazy_request_timeout_ms);
    // The timer is not cancelled on completion; when it fires late, its id is no longer active and
    // nothing happens.
    single_shot(timeout_ms, [this, rid] { guarded([&] { _on_vexapp_lazy_request_timeout(rid); }); });
    return;
  }
}

// Also accepts an id that is still queued: its details go, and the pump passes over it later. The
// active id must be cleared before pumping, or the pump would return at once.
void WindowChartHistory::_complete_vexapp_lazy_request(const QString& req_id) {
  if (req_id.isEmpty()) return;
  if (req_id == _vexapp_lazy_active_req_id) _vexapp_lazy_active_req_id.clear();
  _vexapp_lazy_request_meta.erase(req_id);
  _lazy_req_to_panel.erase(req_id);
  _pump_vexapp_lazy_queue();
}

void WindowChartHistory::_on_vexapp_lazy_request_timeout(const QString& req_id) {
  if (req_id.isEmpty() || req_id != _vexapp_lazy_active_req_id) return;
  int idx = -1;
  QString full_symbol;
  QString timeframe;
  if (const auto it = _vexapp_lazy_request_meta.find(req_id); it != _vexapp_lazy_request_meta.end()) {
    idx = it->second.idx;
    full_symbol = it->second.full_symbol;
    timeframe = it->second.timeframe;
  } else if (const auto slot = _lazy_req_to_panel.find(req_id); slot != _lazy_req_to_panel.end()) {
    idx = slot->second;
  }
  const auto& panels = w.workspace()._panels;
  if (idx >= 0 && idx < panels.size()) {
    guarded([&] {
      ChartPanel* panel = panels.at(idx);
      if (panel == nullptr || panel->view == nullptr) return;
      // Only a chart that still shows the pair may ask again.
      if (WindowChartLoading::_full_symbol(panel->symbol()) == full_symbol &&
          upper_tf(panel->timeframe()) == timeframe) {
        panel->view->lazy_load_error(req_id);
      }
    });
  }
  // Frees the panel for a new request before the next queued one is sent.
  if (idx >= 0) _lazy_pending.erase(idx);
  _complete_vexapp_lazy_request(req_id);
}

// Timeframes are not compared: an M1 and an H1 chart of one symbol share the crosshair, each
// receiving the source's timeframe.
void WindowChartHistory::_on_panel_crosshair(int source_idx, const QString& symbol, const QString& timeframe,
                                             std::int64_t time, double price, bool visible) {
  _last_interacted_panel_idx = source_idx;
  const QString sym = symbol.trimmed().toUpper();
  const QString tf = timeframe.trimmed().toUpper();
  const auto& panels = w.workspace()._panels;
  for (int i = 0; i < panels.size(); ++i) {
    if (i == source_idx) continue;
    guarded([&] {
      ChartPanel* panel = panels.at(i);
      if (panel == nullptr || panel->view == nullptr) return;
      const QString other = panel->symbol().trimmed().toUpper();
      if (!sym.isEmpty() && !other.isEmpty() && other == sym) {
        panel->view->set_external_crosshair(sym, tf, time, price, visible);
      } else {
        // Panels of another symbol are told to hide it, which also clears a crosshair left from
        // when the symbols matched.
        panel->view->set_external_crosshair(sym, tf, 0, 0.0, false);
      }
    });
  }
}

// Arguments are read by position, and `value()` gives an invalid variant past the end. A short
// list therefore reads as 0, false or empty text instead of failing.
void WindowChartHistory::register_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_on_lazy_load_requested"), [this](const QVariantList& a) {
    _on_lazy_load_requested(a.value(0).toInt(), a.value(1).toString(), a.value(2).toString(),
                            a.value(3).toLongLong(), a.value(4).toInt(), a.value(5).toString());
  });
  dispatch.add(QStringLiteral("_on_panel_crosshair"), [this](const QVariantList& a) {
    _on_panel_crosshair(a.value(0).toInt(), a.value(1).toString(), a.value(2).toString(), a.value(3).toLongLong(),
                        a.value(4).toDouble(), a.value(5).toBool());
  });
  dispatch.add_simple(QStringLiteral("_pump_vexapp_lazy_queue"), [this] { _pump_vexapp_lazy_queue(); });
  dispatch.add(QStringLiteral("_complete_vexapp_lazy_request"),
               [this](const QVariantList& a) { _complete_vexapp_lazy_request(a.value(0).toString()); });
  dispatch.add(QStringLiteral("_on_vexapp_lazy_request_timeout"),
               [this](const QVariantList& a) { _on_vexapp_lazy_request_timeout(a.value(0).toString()); });
}

}  // namespace orvanta
