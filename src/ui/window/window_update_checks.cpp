/*
 * Runs a periodic update check and, once its result is in, the check for public messages, and also
 * serves the window's update, About and diagnostics dialogs. A timer tick sets a pending flag and
 * starts the update manager; its checked or failed signal then clears the flag and queues the
 * message check. A found update changes the Help menu and may raise a tray balloon.
 * _init_update_checker must run before the timers, manager and badge icon exist, and the shutdown
 * calls tolerate its absence. Failures in side steps are contained so that one of them does not
 * hold up the rest.
 */
#include "ui/window/window_update_checks.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/update/update_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_public_messages.h"
#include "ui/window/window_shutdown.h"
#include "ui/window/window_status_bar.h"
#include "ui/trading/trade_tools_report_dialog.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/modal_runner.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "update/update_manager.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A live position reduced to the keys the diagnostics need.
Json position_sample(const Json& position) {
  static const char* const keys[] = {"ticket", "position", "symbol", "type",  "volume",  "price_open",
                                     "sl",     "tp",       "profit", "time", "time_msc"};
  Json out = Json::object();
  for (const char* key : keys) {
    const auto it = position.find(key);
    out[key] = it != position.end() ? *it : Json(nullptr);
  }
  return out;
}

// The last `limit` elements of a list (objects only when objects_only).
Json last_of(const Json& list, int limit, bool objects_only, const std::function<Json(const Json&)>& map) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  // With 45 elements and a limit of 30 the copy starts at index 15. Sizes are compared before
  // subtracting because an unsigned difference would wrap for short lists.
  const size_t start = list.size() > static_cast<size_t>(limit) ? list.size() - limit : 0;
  for (size_t i = start; i < list.size(); ++i) {
    // The window is chosen before this filter, so skipped elements are not replaced by earlier
    // ones and the result may be shorter than limit.
    if (objects_only && !list[i].is_object()) continue;
    out.push_back(map ? map(list[i]) : list[i]);
  }
  return out;
}

}  // namespace

// Only fills the replaceable hooks. Timers and the update manager wait for _init_update_checker.
WindowUpdateChecks::WindowUpdateChecks(MainWindow& window) : WindowFeature(window) {
  _get_selected_trade_account_state = [this] {
    WindowTradeAccounts& accounts = w.trade_accounts();
    accounts._get_selected_trade_account_state();
    const SelectedTradeAccount r = accounts._selected_trade_account_ref();
    return Json{{"key", r.key.toStdString()},
                {"family", r.family.toStdString()},
                {"kind", r.kind.toStdString()},
                {"local_account_id", r.local_account_id},
                {"account_no", r.account_no.toStdString()},
                {"raw", r.raw.toStdString()},
                {"legacy", r.legacy}};
  };
  _get_trade_monitor_account_key = [this] { return w.trade_accounts()._get_trade_monitor_account_key(); };
  _run_trade_tools_report_dialog = [](const QString& db_path, const Json& context, QWidget* parent) {
    TradeToolsReportDialog dialog(db_path, context, parent);
    run_modal(dialog);
  };
  _tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  _show_tray_message = [](QSystemTrayIcon& tray, const QString& title, const QString& text) {
    // The balloon time is in milliseconds, so this asks for ten seconds; the platform may treat it
    // as a hint.
    tray.showMessage(title, text, QSystemTrayIcon::Information, 10000);
  };
}

WindowUpdateChecks::~WindowUpdateChecks() = default;

QIcon WindowUpdateChecks::_make_red_dot_icon() {
  try {
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(255, 0, 0));
    painter.setBrush(QColor(255, 0, 0));
    // An 8 by 8 circle at offset 1 leaves a one-pixel border in the 10 by 10 pixmap for the
    // smoothed edge.
    painter.drawEllipse(1, 1, 8, 8);
    // Painting must end before the pixmap is copied into the icon, as a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
  } catch (...) {
    return QIcon();
  }
}

// The manager and both timers get the window as parent, which deletes them, so the raw pointers
// kept here must not be deleted by this class.
void WindowUpdateChecks::_init_update_checker() {
  _update_badge_icon = _make_red_dot_icon();
  _tray = nullptr;
  _update_mgr = new update::UpdateManager(&w);
  QObject::connect(_update_mgr, &update::UpdateManager::checked, &w, [this](const update::UpdateInfo& info) {
    guarded([&] { _on_silent_update_checked(info); });
  });
  QObject::connect(_update_mgr, &update::UpdateManager::failed, &w,
                   [this](const QString& text) { guarded([&] { _on_silent_update_failed(text); }); });
  _pending_public_after_update = false;

  _check_timer = new QTimer(&w);
  // The setting is in minutes, so 5 becomes 300000 ms. The lower bound of 1 matters because a zero
  // interval would make the timer fire on every turn of the event loop.
  _check_timer->setInterval(std::max(1, config::CHECK_PUBLIC_MESSAGE) * 60 * 1000);
  QObject::connect(_check_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_run_periodic_checks")); });
  _check_timer->start();

  // Gives an early first check, since the repeating timer fires only after a full interval has
  // passed.
  _first_check_timer = new QTimer(&w);
  _first_check_timer->setSingleShot(true);
  _first_check_timer->setInterval(2500);
  QObject::connect(_first_check_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_run_periodic_checks")); });
  _first_check_timer->start();
}

void WindowUpdateChecks::_check_public_messages_soon() {
  // A window that has begun to close starts no fetch: its shutdown has
  // already waited for the workers it knows.
  QTimer::singleShot(0, &w, [this] {
    // Tested when the queued call runs, not when it is queued, so a close that begins in between
    // is noticed.
    if (w.shutdown().run_count() > 0) return;
    guarded([this] { w.public_messages()._check_public_messages(); });
  });
}

void WindowUpdateChecks::_run_periodic_checks() {
  try {
    // A running check is left alone and the messages are fetched directly. The pending flag is not
    // touched, so a run that set it earlier still gets its own follow-up.
    if (_update_mgr != nullptr && _update_mgr->is_busy()) {
      w.public_messages()._check_public_messages();
      return;
    }
    // Set before the check starts, so that a result handler finds it however early the result
    // arrives.
    _pending_public_after_update = true;
    _silent_check_update();
  } catch (...) {
    // No result can be counted on after an exception, so the flag is dropped, which keeps a later
    // result from acting on it, and the messages are checked here instead.
    _pending_public_after_update = false;
    guarded([this] { w.public_messages()._check_public_messages(); });
  }
}

void WindowUpdateChecks::_silent_check_update() {
  if (_update_mgr == nullptr) return;
  QString base;
  try {
    base = auth::get_auth_base_url(&w._store).trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  } catch (...) {
    // An empty base skips set_manifest_url below, so the manager keeps the address it had and the
    // check still runs.
    base.clear();
  }
  QString token;
  try {
    token = get_desktop_token(w._store);
  } catch (...) {
    token.clear();
  }
  if (!base.isEmpty()) _update_mgr->set_manifest_url(base + QStringLiteral("/updates/latest.json"));
  // Set on every run, even when empty, so a token from an earlier run does not linger after the
  // lookup fails.
  _update_mgr->set_user_token(token);
  _update_mgr->check();
}

void WindowUpdateChecks::_on_silent_update_checked(const update::UpdateInfo& info) {
  if (info.available) {
    guarded([this] { _set_update_badge(true); });
    guarded([&] {
      const QString latest = info.latest_version.trimmed();
      // Compares trimmed versions, so repeated checks that find the same release keep the badge on
      // without another balloon.
      if (get_last_notified_update_version().trimmed() != latest) {
        guarded([&] { _notify_update_available(info); });
        // Recorded even when no tray was available: _notify_update_available then simply returns,
        // and this version is not announced again.
        set_last_notified_update_version(latest);
      }
    });
  } else {
    guarded([this] { _set_update_badge(false); });
  }
  if (_pending_public_after_update) {
    // Cleared before queuing, so one periodic run leads to at most one follow-up, whichever signal
    // arrives.
    _pending_public_after_update = false;
    _check_public_messages_soon();
  }
}

// A silent check fails silently: the text is ignored and the badge keeps its last state. The
// message check still follows, since it does not depend on an update being found.
void WindowUpdateChecks::_on_silent_update_failed(const QString&) {
  if (_pending_public_after_update) {
    _pending_public_after_update = false;
    _check_public_messages_soon();
  }
}

void WindowUpdateChecks::_set_update_badge(bool on) {
  QMenu* help = w.menus()._help_menu;
  QAction* update = w.menus()._act_update;
  if (on) {
    if (help != nullptr) help->setIcon(_update_badge_icon);
    if (update != nullptr) update->setText(QStringLiteral("Update (NEW)"));
  } else {
    // An empty icon removes the dot.
    if (help != nullptr) help->setIcon(QIcon());
    if (update != nullptr) update->setText(QStringLiteral("Update"));
  }
}

// Creates the tray icon on the first notice rather than at start. If the system offers no tray at
// that moment, _tray stays null and the next notice tries again.
void WindowUpdateChecks::_ensure_tray() {
  if (_tray != nullptr) return;
  try {
    if (!_tray_available || !_tray_available()) return;
    auto* tray = new QSystemTrayIcon(&w);
    const QIcon icon = w.windowIcon();
    // A window without an icon falls back to the red dot, because a tray icon needs an image
    // before it is shown.
    tray->setIcon(icon.isNull() ? _update_badge_icon : icon);
    tray->setVisible(true);
    // Stored only after setup went through, so other methods never see a half-prepared tray.
    _tray = tray;
  } catch (...) {
    _tray = nullptr;
  }
}

void WindowUpdateChecks::_notify_update_available(const update::UpdateInfo& info) {
  _ensure_tray();
  if (_tray == nullptr) return;
  QString message = QStringLiteral("New update available: ") + info.latest_version;
  if (!info.notes.isEmpty()) message += QLatin1Char('\n') + info.notes;
  if (_show_tray_message) _show_tray_message(*_tray, QStringLiteral("Orvanta Update"), message);
}

QString WindowUpdateChecks::_update_failure_marker_path() {
  return QDir(QDir(config::data_dir()).filePath(QStringLiteral("updates")))
      .filePath(QString::fromLatin1(UPDATE_FAILED_MARKER_NAME));
}

void WindowUpdateChecks::_show_update_failure_if_any() {
  const QString marker = _update_failure_marker_path();
  if (!QFile::exists(marker)) return;
  QString log_path;
  {
    // The inner block closes the file before the removal below, which matters on Windows, where an
    // open file usually cannot be deleted. If it cannot be opened, the path stays empty and the
    // notice omits the log line.
    QFile file(marker);
    if (file.open(QIODevice::ReadOnly)) log_path = config::decode_utf8_dropping_invalid(file.readAll()).trimmed();
  }
  // Removed before the warning appears, so the notice is normally shown once even if the program
  // ends while the message is open.
  guarded([&] { QFile::remove(marker); });
  QString text = QStringLiteral("Update failed to apply (most likely permissions).\n");
  if (!log_path.isEmpty()) text += QStringLiteral("Log: ") + log_path + QLatin1Char('\n');
  text += QStringLiteral("Tip: If the app is installed under Program Files, run as Administrator or reinstall to a "
                         "per-user folder.");
  prompt().warning(&w, QStringLiteral("Update"), text);
}

void WindowUpdateChecks::shutdown_update_manager(int timeout_ms) {
  if (_update_mgr != nullptr) _update_mgr->shutdown(timeout_ms);
}

void WindowUpdateChecks::stop_check_timer() {
  if (_check_timer != nullptr) _check_timer->stop();
  // The first check has its own timer, so stopping only the repeating one could still let a check
  // start during the close. A check already running is not affected.
  if (_first_check_timer != nullptr) _first_check_timer->stop();
}

// Gathers each section on its own, so an error in one does not lose the others. The account and
// monitor key have fallback values; the remaining sections leave their keys out when they fail.
Json WindowUpdateChecks::_trade_tools_report_context() {
  Json context = Json::object();
  try {
    Json account = _get_selected_trade_account_state ? _get_selected_trade_account_state() : Json::object();
    context["selected_trade_account"] = account.is_object() ? account : Json::object();
  } catch (...) {
    context["selected_trade_account"] = Json::object();
  }
  guarded([&] {
    const WindowTradeAccounts& accounts = w.trade_accounts();
    Json host = accounts._mt5_proxy_host ? Json(accounts._mt5_proxy_host->toStdString()) : Json(nullptr);
    Json port = accounts._mt5_proxy_port ? Json(*accounts._mt5_proxy_port) : Json(nullptr);
    // Both values are built before either is stored, so a failed conversion does not leave a host
    // without its port.
    context["mt5_proxy_host"] = host;
    context["mt5_proxy_port"] = port;
  });
  guarded([&] {
    // Only whether a session is held; the id itself is a secret.
    const auto& session = w.trade_accounts()._mt5_proxy_session;
    context["mt5_proxy_session"] = session.has_value() && !session->isEmpty();
  });
  guarded([&] { context["data_server_status"] = w.status()._data_server_status.toStdString(); });
  try {
    const auto key = _get_trade_monitor_account_key ? _get_trade_monitor_account_key() : std::nullopt;
    context["trade_monitor_account_key"] = key ? Json(key->toStdString()) : Json(nullptr);
  } catch (...) {
    context["trade_monitor_account_key"] = nullptr;
  }
  guarded([&] {
    const Json& positions = w.trade_monitor()._live_trades_positions;
    // The count covers the whole list, while the sample holds at most the last 30 entries: 45
    // positions give a count of 45 and a sample of up to 30.
    Json count = positions.is_array() ? Json(positions.size()) : Json(0);
    Json sample = last_of(positions, TRADE_TOOLS_REPORT_SAMPLE, true, position_sample);
    context["live_positions_count"] = count;
    context["live_positions_sample"] = sample;
  });
  guarded([&] {
    const Json& orders = w.trade_monitor()._live_pending_orders;
    Json count = orders.is_array() ? Json(orders.size()) : Json(0);
    // Orders are copied whole, with neither the object filter nor the key reduction used for
    // positions.
    Json sample = last_of(orders, TRADE_TOOLS_REPORT_SAMPLE, false, nullptr);
    context["live_pending_orders_count"] = count;
    context["live_pending_orders_sample"] = sample;
  });
  guarded([&] {
    Json panels = Json::array();
    for (ChartPanel* panel : std::as_const(w.workspace()._panels)) {
      if (panel == nullptr) continue;
      panels.push_back(Json{{"chart_id", panel->chart_id},
                            {"symbol", panel->symbol().toStdString()},
                            {"timeframe", panel->timeframe().toStdString()}});
    }
    context["panels"] = panels;
  });
  return context;
}

void WindowUpdateChecks::_on_trade_tools_report() {
  try {
    QString db_path = w._store.db_path;
    // Falls back to the configured database file when the store has no path of its own.
    if (db_path.isEmpty()) db_path = config::db_file();
    const Json context = _trade_tools_report_context();
    if (_run_trade_tools_report_dialog) _run_trade_tools_report_dialog(db_path, context, &w);
  } catch (const std::exception& e) {
    prompt().warning(&w, QStringLiteral("trade-tools-report"), error_text(e));
  } catch (...) {
    prompt().warning(&w, QStringLiteral("trade-tools-report"), QStringLiteral("unknown error"));
  }
}

void WindowUpdateChecks::_open_update_dialog() {
  try {
    // The dialog lives on the stack, so a replacement runner must finish with it before returning.
    UpdateDialog dialog(&w._store, &w);
    if (_update_dialog_runner) {
      _update_dialog_runner(dialog);
    } else {
      dialog.exec();
    }
  } catch (const std::exception& e) {
    prompt().warning(&w, QStringLiteral("Update"), QStringLiteral("Unable to open update dialog:\n") + error_text(e));
  } catch (...) {
    prompt().warning(&w, QStringLiteral("Update"), QStringLiteral("Unable to open update dialog:\nunknown error"));
  }
}

void WindowUpdateChecks::_on_about() {
  const QString notice = QStringLiteral("Version %1\nCharting and trading terminal.").arg(config::get_current_version());
  prompt().information(&w, QStringLiteral("About"), QString::fromLatin1(config::APP_NAME) + QStringLiteral("\n\n") + notice);
}

void WindowUpdateChecks::_open_about_dialog() {
  try {
    _on_about();
  } catch (const std::exception& e) {
    // If the version text cannot be built, the box still opens with the application name and the
    // error in its place.
    prompt().information(&w, QStringLiteral("About"),
                         QString::fromLatin1(config::APP_NAME) + QStringLiteral("\n\n") + error_text(e));
  } catch (...) {
    prompt().information(&w, QStringLiteral("About"), QString::fromLatin1(config::APP_NAME) + QStringLiteral("\n\n"));
  }
}

void WindowUpdateChecks::register_operations(SafeDispatch& dispatch) {
  // The timers call this operation by its text through _safe_call, so the name here and the one in
  // _init_update_checker must stay identical.
  dispatch.add_simple(QStringLiteral("_run_periodic_checks"), [this] { _run_periodic_checks(); });
  dispatch.add_simple(QStringLiteral("_on_trade_tools_report"), [this] { _on_trade_tools_report(); });
  dispatch.add_simple(QStringLiteral("_open_update_dialog"), [this] { _open_update_dialog(); });
  dispatch.add_simple(QStringLiteral("_open_about_dialog"), [this] { _open_about_dialog(); });
}

}  // namespace orvanta
