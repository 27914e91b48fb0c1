/*
 * Builds the window's status bar and drives it with timers. build() has to run first: it makes the
 * labels, the single-shot debounce timer and the signal connections, while start_timers() adds the
 * two repeating timers. Timer ticks go through the window's _safe_call by operation name, and
 * register_operations adds the methods under those same names. The refresh and commit handlers
 * have empty bodies, so the labels keep the texts given at creation.
 */
#include "ui/window_status_bar.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "ui/clickable_label.h"
#include "ui/main_window.h"
#include "ui/safe_dispatch.h"
#include "ui/window_data_servers.h"

namespace orvanta {

WindowStatusBar::WindowStatusBar(MainWindow& window) : WindowFeature(window) {}

// Meant to run once per window, as a second call would add another set of labels and connections
// to the same bar. The labels belong to the bar and the timer to the window, so Qt deletes them
// with their parents and the pointers here own nothing.
void WindowStatusBar::build() {
  QStatusBar* bar = w.statusBar();
  auto label = [bar](const QString& text) { return new QLabel(text, bar); };
  _status_data_title = label(QStringLiteral("Data-server :"));
  _status_conn = label(QStringLiteral("disconnected"));
  _status_proxy_title = label(QStringLiteral(" | Proxy-server :"));
  _status_proxy_conn = label(QStringLiteral("disconnected"));
  _status_mt_title = label(QStringLiteral(" | Meta Trader :"));
  _status_mt_conn = label(QStringLiteral("disconnected"));
  _status_speed = new ClickableLabel(QStringLiteral("-/-"), bar);
  _status_chart_source = label(QStringLiteral("Chart : Orvanta"));
  _status_chart_source->setToolTip(QStringLiteral("Active chart source"));
  _status_chart_diag = label(QStringLiteral("snap:- | live:-"));
  _status_chart_diag->setToolTip(QStringLiteral("Chart snapshot/live diagnostics"));

  _status_speed_prev_feed_id.reset();
  _status_speed_prev_bytes_up.reset();
  _status_speed_prev_bytes_down.reset();
  _status_speed_prev_ts.reset();
  _data_server_status = _proxy_server_status = _mt_server_status = QStringLiteral("disconnected");
  _data_server_pending_status.reset();
  // Created stopped. Once started it fires a single time after 7000 ms, and starting it again
  // before that begins the wait anew, so a status that changes back quickly need not be committed.
  _data_server_status_timer = new QTimer(&w);
  _data_server_status_timer->setSingleShot(true);
  _data_server_status_timer->setInterval(7000);
  // The window is the context object, so Qt drops the connection when the window goes. The lambda
  // holds this feature by pointer, so the feature has to live as long as the window can deliver
  // signals.
  QObject::connect(_data_server_status_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_commit_pending_data_server_status")); });
  _last_statusbar_toast_msg.clear();
  _last_statusbar_toast_ms = 0;

  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(18);
  // Plain widgets sit on the left and can be covered by a temporary message; the permanent ones
  // added below sit on the right and stay visible.
  for (QLabel* l : {_status_data_title, _status_conn, _status_proxy_title, _status_proxy_conn, _status_mt_title,
                    _status_mt_conn}) {
    bar->addWidget(l);
  }
  bar->addPermanentWidget(_status_speed);
  bar->addPermanentWidget(_status_chart_source);
  bar->addPermanentWidget(_status_chart_diag);

  guarded([this] { _refresh_connection_status_indicators(); });
  // With the check returning true, what stays visible is the data server title, its state and the
  // speed label. The hidden labels still exist, so code may set their text without a null check.
  if (_release_hide_extra_status_labels()) {
    for (QLabel* l : {_status_proxy_title, _status_proxy_conn, _status_mt_title, _status_mt_conn,
                      static_cast<QLabel*>(_status_chart_source), _status_chart_diag}) {
      l->hide();
    }
  }
  // Qt also sends this signal with an empty message when a temporary message is cleared, so the
  // handler has to accept empty text.
  QObject::connect(bar, &QStatusBar::messageChanged, &w, [this](const QString& message) {
    guarded([&] { _on_statusbar_message_changed(message); });
  });

  // The speed label opens the server panel.
  _status_speed->setCursor(Qt::PointingHandCursor);
  QObject::connect(_status_speed, &ClickableLabel::pressed, &w,
                   [this] { guarded([this] { w.data_servers()._toggle_server_panel(); }); });
}

// Call it once: a second call would replace the pointers while the first timers kept running.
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
  // The repeating timer first fires after 5 seconds. This zero-delay call makes the first
  // evaluation as soon as the event loop runs.
  QTimer::singleShot(0, &w, [this] { w._safe_call(QStringLiteral("_refresh_global_live_line_state")); });
}

void WindowStatusBar::_refresh_connection_status_indicators() {}
void WindowStatusBar::_commit_pending_data_server_status() {}
void WindowStatusBar::_update_status() {}
void WindowStatusBar::_refresh_global_live_line_state() {}
void WindowStatusBar::_on_statusbar_message_changed(const QString&) {}
void WindowStatusBar::_show_chart_panel_toast(const QString&, int, QWidget*) {}

// The strings must match the names given to _safe_call in build() and start_timers(); renaming one
// side alone breaks the link to the handler.
void WindowStatusBar::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_update_status"), [this] { _update_status(); });
  dispatch.add_simple(QStringLiteral("_refresh_global_live_line_state"),
                      [this] { _refresh_global_live_line_state(); });
  dispatch.add_simple(QStringLiteral("_commit_pending_data_server_status"),
                      [this] { _commit_pending_data_server_status(); });
}

}  // namespace orvanta
