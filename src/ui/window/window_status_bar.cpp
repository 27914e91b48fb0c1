/*
 * Builds the window's status bar and keeps it current: connection states, transfer speed, the
 * write failure notice, and the toasts and live line state passed on to the chart panels. The
 * labels are built first; timers started separately then call the periodic work by operation name,
 * under the names that register_operations adds. Feed statistics, the clock and the panel access
 * can each be replaced by injected functions, and the methods go through these before the window's
 * own objects. Some labels are optional: while they do not exist, the latest values for them are
 * kept and written once they are created.
 */
#include "ui/window/window_status_bar.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "core/write_failure_monitor.h"
#include "feeds/chart_feed_interface.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_workspace.h"
#include "widgets/clickable_label.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Interval of the single-shot timer that commits a pending data server state.
constexpr int DATA_SERVER_STATUS_DELAY_MS = 7000;
constexpr std::int64_t TOAST_REPEAT_WINDOW_MS = 1500;
constexpr double LIVE_DATA_FRESH_S = 6.0;

// A number from a statistics value: numbers, flags and numeric texts;
// nothing for anything else or a value that is not finite.
std::optional<double> stat_number(const Json& stats, const char* key) {
  if (!stats.is_object()) return std::nullopt;
  const auto it = stats.find(key);
  if (it == stats.end()) return std::nullopt;
  const Json& v = *it;
  std::optional<double> out;
  try {
    if (v.is_boolean()) {
      out = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
      out = v.get<double>();
    } else if (v.is_string()) {
      bool ok = false;
      const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
      if (ok) out = d;
    }
  } catch (...) {
    return std::nullopt;
  }
  if (out && !std::isfinite(*out)) return std::nullopt;
  return out;
}

// Reads one element of an array reading. Anything unusable becomes 0.0 instead of an empty result,
// and flags count as unusable here, unlike in stat_number.
double item_number(const Json& v) {
  try {
    if (v.is_number()) {
      const double d = v.get<double>();
      return std::isfinite(d) ? d : 0.0;
    }
    if (v.is_string()) {
      bool ok = false;
      const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
      return ok && std::isfinite(d) ? d : 0.0;
    }
  } catch (...) {
  }
  return 0.0;
}

// A missing key, a value of another type and an empty text all come back empty, so callers can
// fall through to their next source with one isEmpty test.
QString stat_text(const Json& stats, const char* key) {
  if (!stats.is_object()) return QString();
  const auto it = stats.find(key);
  if (it == stats.end() || !it->is_string()) return QString();
  return QString::fromStdString(it->get<std::string>());
}

// Nonzero numbers and the texts 1, true and yes count as true, whatever their case or surrounding
// blanks. Any other text, such as "on", is false, and so is a missing key.
bool stat_true(const Json& stats, const char* key) {
  if (!stats.is_object()) return false;
  const auto it = stats.find(key);
  if (it == stats.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  if (it->is_string()) {
    const QString t = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
  }
  return false;
}

}  // namespace

WindowStatusBar::WindowStatusBar(MainWindow& window) : WindowFeature(window) {}

WindowStatusBar::~WindowStatusBar() {
  WriteFailureMonitor& monitor = WriteFailureMonitor::instance();
  // Zero stands for "no listener installed", so an instance whose build never ran removes nothing.
  if (_write_failure_listener != 0) monitor.remove_listener(_write_failure_listener);
  if (_write_failure_change_listener != 0) monitor.remove_change_listener(_write_failure_change_listener);
}

void WindowStatusBar::_show_write_failure(const QString& message) {
  const QString text = message.trimmed();
  if (text.isEmpty()) return;
  // Showing the text also emits messageChanged, which build connects to
  // _on_statusbar_message_changed; that is how a write failure becomes a toast on a chart panel as
  // well.
  w.statusBar()->showMessage(text, 10000);
}

void WindowStatusBar::_refresh_write_failure_notice() {
  if (_status_write_failure == nullptr) return;
  const QString text = WriteFailureMonitor::instance().notice_text();
  if (_status_write_failure->text() != text) {
    _status_write_failure->setText(text);
    _status_write_failure->setToolTip(text);
  }
  // An empty notice hides the label, so it disappears once the monitor has nothing left to report.
  _status_write_failure->setVisible(!text.isEmpty());
}

void WindowStatusBar::build() {
  QStatusBar* bar = w.statusBar();
  auto label = [bar](const QString& text) { return new QLabel(text, bar); };
  _status_data_title = label(QStringLiteral("Data-server :"));
  _status_conn = label(QStringLiteral("disconnected"));
  _status_speed = new ClickableLabel(QStringLiteral("-/-"), bar);
  _status_write_failure = label(QString());
  _status_write_failure->setObjectName(QStringLiteral("statusWriteFailure"));
  // A label otherwise guesses the format, and a message that looks like markup would be rendered
  // instead of shown as it is.
  _status_write_failure->setTextFormat(Qt::PlainText);
  _status_write_failure->setStyleSheet(QStringLiteral("color:#FF5A52;font-weight:800;"));
  _status_write_failure->hide();

  // Without a previous sample the first tick has no base for a rate from byte totals and shows
  // only what the feed reports itself.
  _status_speed_prev_feed_id.reset();
  _status_speed_prev_bytes_up.reset();
  _status_speed_prev_bytes_down.reset();
  _status_speed_prev_ts.reset();
  _data_server_status = _proxy_server_status = _mt_server_status = QStringLiteral("disconnected");
  _data_server_pending_status.reset();
  _data_server_status_timer = new QTimer(&w);
  _data_server_status_timer->setSingleShot(true);
  // A coarse timer may fire a little early; the delay is a promise.
  _data_server_status_timer->setTimerType(Qt::PreciseTimer);
  _data_server_status_timer->setInterval(DATA_SERVER_STATUS_DELAY_MS);
  QObject::connect(_data_server_status_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_commit_pending_data_server_status")); });
  _last_statusbar_toast_msg.clear();
  _last_statusbar_toast_ms = 0;

  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(18);
  for (QLabel* l : {_status_data_title, _status_conn}) bar->addWidget(l);
  // Permanent: a passing status message must not cover it.
  bar->addPermanentWidget(_status_write_failure);
  bar->addPermanentWidget(_status_speed);
  // When they are to stay hidden, the extra labels are not created here. Their values wait in the
  // _given fields until _make_extra_status_labels is called later. The call must come after the
  // labels above, since it refuses to work without the connection and speed labels.
  if (!_release_hide_extra_status_labels()) _make_extra_status_labels();

  // Gives the labels their first colours; for extra labels that do not exist it stores the state
  // instead.
  guarded([this] { _refresh_connection_status_indicators(); });
  QObject::connect(bar, &QStatusBar::messageChanged, &w, [this](const QString& message) {
    guarded([&] { _on_statusbar_message_changed(message); });
  });

  // Writers report from their own threads; the window is alive while the
  // listener is installed (the destructor removes it under the monitor's lock).
  MainWindow* window = &w;
  _write_failure_listener = WriteFailureMonitor::instance().set_listener([this, window](const QString& message) {
    // The queued call moves the work to the window's thread, where widgets may be touched. The
    // message is captured by value, because the reference may no longer be valid when the call
    // runs.
    QMetaObject::invokeMethod(
        window, [this, message] { guarded([&] { _show_write_failure(message); }); }, Qt::QueuedConnection);
  });
  _write_failure_change_listener = WriteFailureMonitor::instance().set_change_listener([this, window] {
    QMetaObject::invokeMethod(
        window, [this] { guarded([&] { _refresh_write_failure_notice(); }); }, Qt::QueuedConnection);
  });
  // Writes that failed before the window was there (start-up's own) are
  // named at once.
  guarded([this] { _refresh_write_failure_notice(); });

  // The speed label opens the server panel.
  _status_speed->setCursor(Qt::PointingHandCursor);
  QObject::connect(_status_speed, &ClickableLabel::pressed, &w,
                   [this] { w._safe_call(QStringLiteral("_toggle_server_panel")); });
}

// Returns true when the extra labels exist afterwards, false when build has not made the basic
// ones yet. A repeated call creates nothing: the first label's pointer stands for the whole group.
bool WindowStatusBar::_make_extra_status_labels() {
  if (_status_proxy_title != nullptr) return true;
  QStatusBar* bar = w.statusBar();
  if (bar == nullptr || _status_conn == nullptr || _status_speed == nullptr) return false;
  const bool hidden = _release_hide_extra_status_labels();
  auto label = [bar, hidden](const QString& text) {
    auto* l = new QLabel(text, bar);
    // Hidden before the bar takes it, so the bar does not show it first.
    if (hidden) l->hide();
    return l;
  };
  _status_proxy_title = label(QStringLiteral(" | Proxy-server :"));
  _status_proxy_conn = label(QStringLiteral("disconnected"));
  _status_mt_title = label(QStringLiteral(" | Meta Trader :"));
  _status_mt_conn = label(QStringLiteral("disconnected"));
  _status_chart_source = label(QStringLiteral("Chart : Orvanta"));
  _status_chart_source->setToolTip(QStringLiteral("Active chart source"));
  _status_chart_diag = label(QStringLiteral("snap:- | live:-"));
  _status_chart_diag->setToolTip(QStringLiteral("Chart snapshot/live diagnostics"));
  // The same places as when the bar was built with them: after the data
  // label, and after the speed label (nothing else is added to the bar).
  for (QLabel* l : {_status_proxy_title, _status_proxy_conn, _status_mt_title, _status_mt_conn}) bar->addWidget(l);
  bar->addPermanentWidget(_status_chart_source);
  bar->addPermanentWidget(_status_chart_diag);
  // The label pointers are set by now, so these setters write to the labels instead of storing the
  // values again. The stored copies are dropped afterwards, as the labels hold the state from here
  // on.
  if (_proxy_conn_state_given) _set_conn_label_state(_status_proxy_conn, *_proxy_conn_state_given);
  if (_mt_conn_state_given) _set_conn_label_state(_status_mt_conn, *_mt_conn_state_given);
  if (_chart_source_given) _set_chart_source_label(_chart_source_given->first, _chart_source_given->second);
  if (_chart_diag_given) _set_chart_diag_label(_chart_diag_given->first, _chart_diag_given->second);
  _proxy_conn_state_given.reset();
  _mt_conn_state_given.reset();
  _chart_source_given.reset();
  _chart_diag_given.reset();
  return true;
}

namespace {

void set_label_text(QLabel* label, const QString& text, const QString& tip) {
  label->setText(text);
  // Equal tooltips are not set again: the labels refresh on every live tail.
  if (label->toolTip() != tip) label->setToolTip(tip);
}

}  // namespace

void WindowStatusBar::_set_chart_source_label(const QString& text, const QString& tip) {
  if (_status_chart_source == nullptr) {
    // Only the latest pair is kept; an earlier one that was never shown is replaced.
    _chart_source_given.emplace(text, tip);
    return;
  }
  set_label_text(_status_chart_source, text, tip);
}

void WindowStatusBar::_set_chart_diag_label(const QString& text, const QString& tip) {
  if (_status_chart_diag == nullptr) {
    _chart_diag_given.emplace(text, tip);
    return;
  }
  set_label_text(_status_chart_diag, text, tip);
}

// To be called once, since a second call would start new timers while the old ones, owned by the
// window, keep firing.
void WindowStatusBar::start_timers() {
  _status_timer = new QTimer(&w);
  _status_timer->setInterval(1000);
  QObject::connect(_status_timer, &QTimer::timeout, &w, [this] { w._safe_call(QStringLiteral("_update_status")); });
  _status_timer->start();

  _global_live_line_state = QStringLiteral("red");
  _global_live_line_last_eval_ts = 0.0;
  _global_live_line_timer = new QTimer(&w);
  _global_live_line_timer->setInterval(5000);
  QObject::connect(_global_live_line_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_refresh_global_live_line_state")); });
  _global_live_line_timer->start();
  // The first evaluation comes with the next event loop pass; otherwise the line would stay at its
  // red start value until the 5 s timer first fires.
  QTimer::singleShot(0, &w, [this] { w._safe_call(QStringLiteral("_refresh_global_live_line_state")); });
}

// ---- connection labels ------------------------------------------------------

QString WindowStatusBar::_normalize_connection_state(const QString& value) {
  // Unknown or empty text counts as disconnected, so an unexpected word never shows up as a
  // working connection: " Connected " gives connected, "online" gives disconnected.
  const QString s = value.trimmed().toLower();
  if (s == QLatin1String("connected") || s == QLatin1String("connecting") || s == QLatin1String("disconnected")) {
    return s;
  }
  return QStringLiteral("disconnected");
}

QString WindowStatusBar::connection_state_color(const QString& state) {
  const QString s = _normalize_connection_state(state);
  if (s == QLatin1String("connected")) return QStringLiteral("#16C172");
  if (s == QLatin1String("connecting")) return QStringLiteral("#F59E0B");
  return QStringLiteral("#FF5A52");
}

// A null label is accepted because the extra labels may not exist. Text and colour both come from
// the normalized state, so they cannot contradict each other.
void WindowStatusBar::_set_conn_label_state(QLabel* label, const QString& state) {
  if (label == nullptr) return;
  const QString s = _normalize_connection_state(state);
  label->setText(s);
  // Every status report lands here; an equal sheet would still re-polish the
  // label and lay out and repaint the status bar.
  const QString sheet = QStringLiteral("color:") + connection_state_color(s) + QStringLiteral(";font-weight:800;");
  if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
}

void WindowStatusBar::_refresh_connection_status_indicators() {
  guarded([this] { _set_conn_label_state(_status_conn, _data_server_status); });
  guarded([this] {
    // Without the label the state is kept for _make_extra_status_labels, and the setter call below
    // does nothing.
    if (_status_proxy_conn == nullptr) _proxy_conn_state_given = _proxy_server_status;
    _set_conn_label_state(_status_proxy_conn, _proxy_server_status);
  });
  guarded([this] {
    if (_status_mt_conn == nullptr) _mt_conn_state_given = _mt_server_status;
    _set_conn_label_state(_status_mt_conn, _mt_server_status);
  });
}

// Shows a state without any delay; the delayed path ends here as well, through
// _commit_pending_data_server_status.
void WindowStatusBar::_apply_data_server_status_now(const QString& state) {
  _data_server_status = _normalize_connection_state(state);
  _refresh_connection_status_indicators();
}

void WindowStatusBar::_commit_pending_data_server_status() {
  // The pending state stays; the next "connected" clears it.
  if (!_data_server_pending_status || _data_server_pending_status->isEmpty()) return;
  _apply_data_server_status_now(*_data_server_pending_status);
}

// ---- status tick and speed --------------------------------------------------

double WindowStatusBar::_now_s() const {
  // The injected clock takes precedence. Speed samples, the live line and the toast repeat window
  // all read the time here, so they follow the same clock.
  if (wall_clock_s) return wall_clock_s();
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

WindowStatusBar::FeedReading WindowStatusBar::_read_feed() const {
  if (feed_reading) return feed_reading();
  FeedReading reading;
  ChartFeedInterface* feed = w.feeds().feed;
  if (feed == nullptr) return reading;
  // The address serves only as an identity, to notice that the feed was replaced; it is never
  // turned back into a pointer.
  reading.feed_id = reinterpret_cast<std::uintptr_t>(feed);
  reading.stats = feed->get_stats().to_json();
  return reading;
}

// Gives the identity without collecting statistics when the window's own feed is used; an injected
// reading is called in full.
std::optional<std::uintptr_t> WindowStatusBar::_read_feed_id() const {
  if (feed_reading) return feed_reading().feed_id;
  ChartFeedInterface* feed = w.feeds().feed;
  if (feed == nullptr) return std::nullopt;
  return reinterpret_cast<std::uintptr_t>(feed);
}

// The parts fail independently: a failed reading leaves empty statistics, a failed rate
// calculation leaves zeros, and trouble with the chart diagnostics does not stop the speed label
// from being updated.
void WindowStatusBar::_update_status() {
  FeedReading reading;
  guarded([&] { reading = _read_feed(); });
  if (!reading.stats.is_object()) reading.stats = Json::object();

  std::pair<double, double> rates{0.0, 0.0};
  try {
    rates = _resolve_status_speed_bps(reading.stats);
  } catch (...) {
    rates = {0.0, 0.0};
  }

  guarded([&] {
    WindowChartLoading& loading = w.chart_loading();
    Json& diag = loading._chart_diag;
    if (!diag.is_object()) diag = Json::object();
    // Must be read before source_display is overwritten below, since the old value is one of the
    // fallbacks for the reason.
    const QString previous_display = diag.contains("source_display") && diag["source_display"].is_string()
                                         ? QString::fromStdString(diag["source_display"].get<std::string>())
                                         : QString();
    const auto& decision = loading._chart_source_decision;
    const QString display = decision.display.isEmpty() ? QStringLiteral("Orvanta") : decision.display;
    QString reason = decision.reason;
    // The decision's own reason wins. Otherwise the first text that is not empty is taken: the
    // feed's source, then the display name of the previous tick, then the fixed name, so the
    // reason never ends up empty.
    if (reason.isEmpty()) {
      for (const QString& candidate :
           {stat_text(reading.stats, "source"), previous_display, QStringLiteral("orvanta_server")}) {
        if (!candidate.isEmpty()) {
          reason = candidate;
          break;
        }
      }
    }
    diag["source_display"] = display.toStdString();
    diag["source_reason"] = reason.toStdString();
    loading._refresh_chart_diag_labels();
  });

  guarded([&] {
    if (_status_speed == nullptr) return;
    _status_speed->setText(QStringLiteral("↓ ") + _format_status_rate(rates.first) + QStringLiteral("  ↑ ") +
                           _format_status_rate(rates.second));
  });
}

std::pair<double, double> WindowStatusBar::_resolve_status_speed_bps(const Json& stats,
                                                                     std::optional<double> sample_ts) {
  // Returns the pair (down, up). A positive reported rate is used as it is; otherwise the rate
  // comes from the growth of the byte totals since the previous call. With 4000 bytes at 10.0 s
  // and 10000 bytes at 12.0 s the result is 6000 / 2.0 = 3000. Every completed call replaces the
  // stored sample, so an extra call shortens the interval the next one measures.
  double down = 0.0;
  double up = 0.0;
  std::optional<double> total_down;
  std::optional<double> total_up;
  if (stats.is_object()) {
    down = stat_number(stats, "bps_down").value_or(0.0);
    up = stat_number(stats, "bps_up").value_or(0.0);
    total_down = stat_number(stats, "bytes_down");
    total_up = stat_number(stats, "bytes_up");
  } else if (stats.is_array() && stats.size() >= 2) {
    // The array form is down, then up. It carries no totals, so no rate can be derived from it,
    // and the next call has no byte base either.
    down = item_number(stats[0]);
    up = item_number(stats[1]);
  }

  std::optional<std::uintptr_t> feed_id;
  guarded([&] { feed_id = _read_feed_id(); });
  // Totals of different feeds cannot be compared, so a new feed starts without a base. An unknown
  // identity is treated the same way, even if the previous one was unknown too.
  if (!feed_id || _status_speed_prev_feed_id != feed_id) {
    _status_speed_prev_ts.reset();
    _status_speed_prev_bytes_down.reset();
    _status_speed_prev_bytes_up.reset();
  }

  const double ts = sample_ts.value_or(_now_s());
  // A clock that stands still or runs backwards yields no derived rate. The floor of one
  // millisecond keeps two samples taken almost together from producing a huge value.
  if (_status_speed_prev_ts && ts > *_status_speed_prev_ts) {
    const double dt = std::max(0.001, ts - *_status_speed_prev_ts);
    // A total below the previous one means the counter started again; the difference would be
    // negative, so the reported value stays.
    if (down <= 0.0 && total_down && _status_speed_prev_bytes_down && *total_down >= *_status_speed_prev_bytes_down) {
      down = (*total_down - *_status_speed_prev_bytes_down) / dt;
    }
    if (up <= 0.0 && total_up && _status_speed_prev_bytes_up && *total_up >= *_status_speed_prev_bytes_up) {
      up = (*total_up - *_status_speed_prev_bytes_up) / dt;
    }
  }

  // Stored even when no rate could be derived, for example after the clock was set back, so that
  // the next call measures from this sample.
  _status_speed_prev_feed_id = feed_id;
  _status_speed_prev_ts = ts;
  _status_speed_prev_bytes_down = total_down;
  _status_speed_prev_bytes_up = total_up;
  return {std::max(0.0, down), std::max(0.0, up)};
}

// Takes bytes and shows bits: 1500000 bytes per second are 12000000 bits, which two divisions turn
// into "12 mbs". Fractions are cut, not rounded, so 124.9 bytes (999.2 bits) show as "999 bps"
// while 125 bytes show as "1 kbs". Negative and non-finite input shows as "0 bps".
QString WindowStatusBar::_format_status_rate(double bytes_per_s) {
  static const std::array<const char*, 4> units{"bps", "kbs", "mbs", "gbs"};
  double value = std::isfinite(bytes_per_s) ? std::max(0.0, bytes_per_s) * 8.0 : 0.0;
  std::size_t unit = 0;
  for (int i = 0; i < 3; ++i) {
    if (value >= 1000.0) {
      value /= 1000.0;
      ++unit;
    }
  }
  // Only the largest unit can still exceed 999 here, and it is capped. The limit of 1e6 comes
  // before the cast because a double too large for the integer type has no defined conversion.
  const long long whole = std::clamp(static_cast<long long>(std::min(value, 1e6)), 0LL, 999LL);
  return QString::number(whole) + QLatin1Char(' ') + QString::fromLatin1(units[unit]);
}

// ---- live line ----------------------------------------------------------------

QString WindowStatusBar::_determine_global_live_line_state(const Json& stats, double now_s) {
  // The feed's own verdict wins over the connection flag and the data age; any other word is
  // ignored and the state is worked out below.
  const QString own = stat_text(stats, "live_line_state").trimmed().toLower();
  if (own == QLatin1String("red") || own == QLatin1String("green") || own == QLatin1String("yellow")) return own;
  if (!stat_true(stats, "connected")) return QStringLiteral("red");
  // A missing time becomes 0.0 and means no live data yet, so a connected feed is yellow. With the
  // last data at 100.0, a check at 106.0 is still green and one at 106.5 is yellow. A time ahead
  // of the clock gives a negative age and counts as green.
  const double last = stat_number(stats, "last_live_data_wall_ts").value_or(0.0);
  if (last > 0.0 && now_s - last <= LIVE_DATA_FRESH_S) return QStringLiteral("green");
  return QStringLiteral("yellow");
}

void WindowStatusBar::_refresh_global_live_line_state() {
  Json stats = Json::object();
  try {
    stats = _read_feed().stats;
    if (!stats.is_object()) stats = Json::object();
  } catch (...) {
    // Empty statistics have no connection flag, so a failed reading ends as red.
    stats = Json::object();
  }
  const double now = _now_s();
  QString state;
  try {
    state = _determine_global_live_line_state(stats, now);
  } catch (...) {
    state = QStringLiteral("red");
  }
  _global_live_line_state = state.isEmpty() ? QStringLiteral("red") : state;
  _global_live_line_last_eval_ts = now;
  // Sent on every evaluation, changed or not, so a panel added since the last one receives the
  // state too.
  _broadcast_global_live_line_state(_global_live_line_state);
}

void WindowStatusBar::_broadcast_global_live_line_state(const QString& state) {
  // The injected access counts only when its panels function is set, and it is then used as a
  // whole: a function missing from it is skipped, not taken from the default.
  const PanelAccess access = panel_access.panels ? panel_access : default_panel_access();
  QList<QWidget*> panels;
  guarded([&] { panels = _panel_list(); });
  for (QWidget* panel : panels) {
    // Guarded panel by panel, so one that fails does not keep the state from the rest.
    guarded([&] {
      if (panel == nullptr || !access.set_global_live_line_state) return;
      access.set_global_live_line_state(panel, state, access.symbol ? access.symbol(panel) : QString(),
                                        access.timeframe ? access.timeframe(panel) : QString());
    });
  }
}

// ---- toasts -------------------------------------------------------------------

void WindowStatusBar::_on_statusbar_message_changed(const QString& message) {
  const QString text = message.trimmed();
  // An empty text means the bar was cleared; the clearMessage call below comes back through here
  // and ends at this line.
  if (text.isEmpty()) return;
  const auto now_ms = static_cast<std::int64_t>(std::llround(_now_s() * 1000.0));
  // The same text within 1500 ms makes no second toast. A suppressed repeat does not renew the
  // time: with one message per second, those at 0 and 2000 ms are shown and the one at 1000 ms is
  // not. A stored time of zero means there was no toast before.
  if (text == _last_statusbar_toast_msg && now_ms != 0 && _last_statusbar_toast_ms != 0 &&
      now_ms - _last_statusbar_toast_ms < TOAST_REPEAT_WINDOW_MS) {
    return;  // the repeat stays on the status bar
  }
  _last_statusbar_toast_msg = text;
  _last_statusbar_toast_ms = now_ms;
  guarded([&] { _show_chart_panel_toast(text, 10000); });
  QStatusBar* bar = w.statusBar();
  // The text moves from the bar to the toast. Clearing waits for the next event loop pass, outside
  // the signal that announced the message, and the text is compared again there because a newer
  // message may have replaced it.
  if (bar->currentMessage().trimmed() == text) {
    QTimer::singleShot(0, &w, [this, text] {
      guarded([&] {
        QStatusBar* b = w.statusBar();
        if (b->currentMessage().trimmed() == text) b->clearMessage();
      });
    });
  }
}

void WindowStatusBar::_show_chart_panel_toast(const QString& message, int timeout_ms, QWidget* panel) {
  const QString text = message.trimmed();
  if (text.isEmpty()) return;
  QWidget* target = _resolve_chart_panel_for_toast(panel);
  // With no panel open there is nowhere to show a toast, and the call ends quietly.
  if (target == nullptr) return;
  QString kind;
  try {
    kind = _infer_chart_toast_kind(text);
  } catch (...) {
    kind = QStringLiteral("error");
  }
  const PanelAccess access = panel_access.panels ? panel_access : default_panel_access();
  if (access.show_status_toast) access.show_status_toast(target, text, _chart_toast_duration_ms(timeout_ms), kind);
}

QString WindowStatusBar::_infer_chart_toast_kind(const QString& message) {
  static const char* const ERROR_WORDS[] = {
      "fail",    "failed",  "error",   "cannot",    "can not", "not connected", "disabled",
      "invalid", "unsupported", "disconnect", "missing", "refused", "timed out", "timeout",
      "offline", "denied",  "rejected", "unable"};
  // Looks for parts of words regardless of case, so "Disconnected" is an error through
  // "disconnect". Text with none of the words is a success.
  const QString lower = message.toLower();
  if (lower.isEmpty()) return QStringLiteral("error");
  for (const char* word : ERROR_WORDS) {
    if (lower.contains(QLatin1String(word))) return QStringLiteral("error");
  }
  return QStringLiteral("success");
}

int WindowStatusBar::_chart_toast_duration_ms(int timeout_ms) {
  // Zero or less asks for the default of 10000 ms; other values are held in range, so 1000 becomes
  // 2500 and 20000 becomes 10000.
  if (timeout_ms <= 0) return 10000;
  return std::clamp(timeout_ms, 2500, 10000);
}

// The preferred panel is only compared with the list, never dereferenced, so a pointer to a panel
// that has left the list does no harm. Next comes the panel holding the keyboard focus, then the
// first visible one, and finally the first in the list even if it is hidden.
QWidget* WindowStatusBar::_resolve_chart_panel_for_toast(QWidget* preferred) const {
  const QList<QWidget*> panels = _panel_list();
  if (panels.isEmpty()) return nullptr;
  if (preferred != nullptr && panels.contains(preferred)) return preferred;
  // The focus usually sits on a child widget inside a panel, hence the climb through the parents.
  for (QWidget* walk = QApplication::focusWidget(); walk != nullptr; walk = walk->parentWidget()) {
    if (panels.contains(walk)) return walk;
  }
  for (QWidget* panel : panels) {
    if (panel != nullptr && panel->isVisible()) return panel;
  }
  return panels.first();
}

// ---- panels -------------------------------------------------------------------

WindowStatusBar::PanelAccess WindowStatusBar::default_panel_access() const {
  PanelAccess access;
  MainWindow* window = &w;
  // Reads the workspace on every call, so panels opened or closed later are taken into account.
  // The other functions cast each widget to the panel type; a widget of another type gives empty
  // text or is left alone.
  access.panels = [window] {
    QList<QWidget*> out;
    for (ChartPanel* panel : window->workspace()._panels) out.append(panel);
    return out;
  };
  access.symbol = [](QWidget* panel) {
    auto* p = qobject_cast<ChartPanel*>(panel);
    return p != nullptr ? p->symbol() : QString();
  };
  access.timeframe = [](QWidget* panel) {
    auto* p = qobject_cast<ChartPanel*>(panel);
    return p != nullptr ? p->timeframe() : QString();
  };
  access.set_global_live_line_state = [](QWidget* panel, const QString& state, const QString& symbol,
                                         const QString& timeframe) {
    if (auto* p = qobject_cast<ChartPanel*>(panel)) p->set_global_live_line_state(state, symbol, timeframe);
  };
  access.show_status_toast = [](QWidget* panel, const QString& message, int duration_ms, const QString& kind) {
    if (auto* p = qobject_cast<ChartPanel*>(panel)) p->show_status_toast(message, duration_ms, kind);
  };
  return access;
}

QList<QWidget*> WindowStatusBar::_panel_list() const {
  const PanelAccess access = panel_access.panels ? panel_access : default_panel_access();
  QList<QWidget*> out;
  if (!access.panels) return out;
  for (QWidget* panel : access.panels()) {
    // Null entries are dropped here, which lets the toast lookup use the first element without
    // another test.
    if (panel != nullptr) out.append(panel);
  }
  return out;
}

// The names must match the texts given to _safe_call in build and start_timers exactly, because
// the timers find their work by these strings.
void WindowStatusBar::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_update_status"), [this] { _update_status(); });
  dispatch.add_simple(QStringLiteral("_refresh_global_live_line_state"),
                      [this] { _refresh_global_live_line_state(); });
  dispatch.add_simple(QStringLiteral("_commit_pending_data_server_status"),
                      [this] { _commit_pending_data_server_status(); });
  dispatch.add_simple(QStringLiteral("_refresh_connection_status_indicators"),
                      [this] { _refresh_connection_status_indicators(); });
}

}  // namespace orvanta
