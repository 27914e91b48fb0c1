// The main window's price alert controller: which alert lines each chart
// shows, the check of every live price, the trigger with its sound, message
// and history, and the alert actions that come from the charts and panels.

#include <chrono>
#include <cmath>

#include <QDateTime>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include "charting/view/native_chart_view.h"
#include "core/prompt.h"
#include "sounds/alert_sounds.h"
#include "storage/candle_store.h"
#include "ui/alerts/edit_price_alert_dialog.h"
#include "ui/alerts/price_alert_text.h"
#include "ui/alerts/price_alerts_dialog.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/window_workspace.h"
#include "widgets/modal_runner.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Compared in whole seconds, so the real pause can be shorter than three: a trigger at 10.9 s
// counts as 10, and one at 13.0 s is let through after 2.1 s.
constexpr std::int64_t REFIRE_SECONDS = 3;
constexpr std::int64_t BEEP_REPEAT_MS = 10000;
// With ticks on time, the sound repeats at 850 ms, 1700 ms and so on up to the 11th tick at 9350
// ms. The 12th, at 10200 ms, is past BEEP_REPEAT_MS and stops the timer.
constexpr int BEEP_INTERVAL_MS = 850;
constexpr int MESSAGE_MS = 8000;

// Infinity would pass the test against zero, so finiteness is tested too.
bool usable_price(double price) { return std::isfinite(price) && price > 0.0; }

// The alert cache and the last prices are keyed by this form, so " btcusd " and "BTCUSD" share one
// entry. Normalise before touching either map.
QString norm_symbol(const QString& symbol) { return symbol.trimmed().toUpper(); }

Json alert_entry(const PriceAlertRecord& a) {
  // toStdString gives UTF-8, which Json strings have to be.
  return Json{{"id", a.id},
              {"symbol", a.symbol.toStdString()},
              {"price", a.price},
              {"condition", a.condition.toStdString()},
              {"is_active", a.is_active},
              {"is_one_shot", a.is_one_shot},
              {"note", a.note.toStdString()},
              {"owner_chart_id", a.owner_chart_id},
              {"sync_all_charts", a.sync_all_charts}};
}

}  // namespace

void WindowPlans::_install_price_alert_seams() {
  _alert_now_ms = [] { return static_cast<std::int64_t>(QDateTime::currentMSecsSinceEpoch()); };
  _alert_play_sound = [](int sound_id) { play_alert_sound(sound_id); };
  _alert_stop_sound = [] { stop_alert_sound(); };
  _show_alert_tray_message = [this](const QString& title, const QString& text) {
    // The tray is looked up at the time of the message and not captured, because _ensure_tray may
    // run after this seam is installed.
    if (QSystemTrayIcon* tray = w.update_checks()._tray)
      tray->showMessage(title, text, QSystemTrayIcon::Information, MESSAGE_MS);
  };
  _show_alert_status_message = [this](const QString& text, int timeout_ms) {
    w.statusBar()->showMessage(text, timeout_ms);
  };
}

WindowPlans::PriceAlertList WindowPlans::_read_active_price_alerts(const QString& symbol) {
  // The result is a list even when the read fails, then an empty one, so callers may dereference
  // it without a null test.
  auto list = std::make_shared<std::vector<PriceAlertRecord>>();
  try {
    *list = w._store.list_price_alerts(symbol, false);
  } catch (...) {
    list->clear();
  }
  return list;
}

std::optional<double> WindowPlans::_forming_close(const QString& symbol, const QString& timeframe) {
  QString tf = timeframe.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  try {
    const std::optional<CurrentBarRow> bar = w._store.get_current_bar(symbol, tf);
    // A missing bar, a failed read and an unusable close all end as no value, so the dialogs get
    // either a usable price or none.
    if (bar && usable_price(bar->close)) return bar->close;
  } catch (...) {
  }
  return std::nullopt;
}

int WindowPlans::_price_alert_chart_id(int slot) {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  // Falls back to the slot's position when the panel is missing or has no id of its own: slot 2
  // gives 3. Slot -1 gives 0, which the last line raises to 1, so an id is at least 1.
  int id = slot + 1;
  if (slot >= 0 && slot < panels.size() && panels[slot] != nullptr && panels[slot]->chart_id >= 1)
    id = panels[slot]->chart_id;
  return id >= 1 ? id : 1;
}

void WindowPlans::_refresh_price_alerts_for_symbol(const QString& symbol) {
  const QString sym = norm_symbol(symbol);
  if (sym.isEmpty()) return;
  const PriceAlertList alerts = _read_active_price_alerts(sym);
  // The cache gets the full list, before the filter by chart below. An alert can therefore fire
  // although no open chart shows its line.
  _price_alerts_cache.insert(sym, alerts);
  // Iterates over a copy of the list, so a change to _panels during the loop does not disturb it.
  // The copy does not keep the panels themselves alive.
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (int slot = 0; slot < panels.size(); ++slot) {
    ChartPanel* panel = panels[slot];
    guarded([&] {
      // This return leaves the lambda only, and the loop goes on with the next panel.
      if (panel == nullptr || panel->view == nullptr) return;
      if (norm_symbol(panel->symbol()) != sym) return;
      const int chart_id = _price_alert_chart_id(slot);
      Json shown = Json::array();
      for (const PriceAlertRecord& a : *alerts) {
        // An alert owned by chart 2 and not synced appears only where _price_alert_chart_id gives
        // 2. A synced one appears on each chart of the symbol.
        if (a.sync_all_charts || a.owner_chart_id == chart_id) shown.push_back(alert_entry(a));
      }
      // Sent even when empty, so that the line of the last removed alert disappears too.
      panel->view->set_price_alerts(shown);
    });
  }
}

// Fires on a crossing between two successive prices of the symbol. The bar's time, high and low
// take no part, so a level touched between two received prices goes unnoticed if both lie on the
// same side.
void WindowPlans::_maybe_check_price_alerts(const QString& symbol, double price, std::int64_t, double, double) {
  const QString sym = norm_symbol(symbol);
  if (sym.isEmpty() || !usable_price(price)) return;

  auto last = _price_alert_last_price.find(sym);
  if (last == _price_alert_last_price.end()) {
    _price_alert_last_price.insert(sym, price);  // the first price only primes the test
    return;
  }
  const double prev = last.value();
  // Stored before anything below can return or throw, so the next call compares with this price
  // and does not test the same step twice.
  last.value() = price;

  PriceAlertList alerts = _price_alerts_cache.value(sym);
  // The store is read only for a symbol without a cached list. Later changes to its alerts reach
  // this check through _refresh_price_alerts_for_symbol, so code that edits alerts has to call it.
  if (!alerts) {
    alerts = _read_active_price_alerts(sym);
    _price_alerts_cache.insert(sym, alerts);
  }
  std::int64_t now_s = 0;
  try {
    now_s = _alert_now_ms() / 1000;
  } catch (...) {
    return;
  }
  // `alerts` keeps this list alive while a trigger's refresh replaces the entry.
  for (const PriceAlertRecord& a : *alerts) {
    // The try sits inside the loop so that one failing alert does not keep the rest from being
    // checked.
    try {
      if (!a.is_active || a.id <= 0 || !(a.price > 0.0)) continue;
      const double thr = a.price;
      // The earlier price must lie strictly on one side, while the new one may equal the level.
      // With a level of 100, 99.5 to 100 fires upward and 100 to 101 does not fire again. A move
      // from 100 to 99 does not fire either, as it did not start above the level.
      const bool up = prev < thr && price >= thr;
      const bool down = prev > thr && price <= thr;
      bool fires = false;
      // Condition text other than these two names fires in both directions.
      if (a.condition == QLatin1String("cross_up")) fires = up;
      else if (a.condition == QLatin1String("cross_down")) fires = down;
      else fires = up || down;
      if (!fires) continue;
      const auto fired = _price_alert_last_fired.constFind(a.id);
      if (fired != _price_alert_last_fired.constEnd() && now_s - fired.value() < REFIRE_SECONDS) continue;
      // Recorded before the trigger runs, so the pause holds even if the trigger throws.
      _price_alert_last_fired.insert(a.id, now_s);
      _handle_price_alert_trigger(sym, a, price, now_s);
    } catch (...) {
    }
  }
}

void WindowPlans::_handle_price_alert_trigger(const QString& symbol, const PriceAlertRecord& alert, double price,
                                              std::int64_t now_s) {
  // 1.
  const QString sym = norm_symbol(symbol);
  // Without a symbol or a stored id there is nothing to log, flash or refresh.
  if (sym.isEmpty() || alert.id <= 0) return;
  // 2.
  const QString title = QStringLiteral("Price Alert \u2014 ") + sym;
  // The first line shows the alert's own level, the second the live price that crossed it. A note,
  // if present, becomes a third line.
  QString text = QStringLiteral("Triggered at ") + price_alert_short_price(alert.price) + QStringLiteral(" (") +
                 price_alert_condition_label(alert.condition) + QStringLiteral(")\nCurrent: ") +
                 price_alert_short_price(price);
  const QString note = alert.note.trimmed();
  if (!note.isEmpty()) text += QLatin1Char('\n') + note;
  // 3.
  guarded([&] { _play_price_alert_sound(); });
  // 4.
  guarded([&] {
    WindowUpdateChecks& checks = w.update_checks();
    // Comes before the test, since the pointer may be set by this call. If there is still no tray,
    // the message goes to the status bar.
    checks._ensure_tray();
    if (checks._tray != nullptr) {
      if (_show_alert_tray_message) _show_alert_tray_message(title, text);
    } else {
      QString line = text;
      // The status bar shows a single line, so the line breaks become dashes.
      line.replace(QLatin1Char('\n'), QStringLiteral(" \u2014 "));
      if (_show_alert_status_message) _show_alert_status_message(title + QStringLiteral(": ") + line, MESSAGE_MS);
    }
  });
  // 5-8 are direct store writes, committed before the trigger returns, so a
  // close right after a trigger keeps them.
  guarded([&] { w._store.log_price_alert_event(alert.id, sym, alert.condition, alert.price, price, note, now_s); });
  // Kept as a lambda because it may run twice, before and after the refresh. It addresses the
  // panels by symbol and does not look at the alert's owner chart.
  auto flash = [&] {
    for (ChartPanel* panel : w.workspace()._panels) {
      guarded([&] {
        if (panel != nullptr && panel->view != nullptr && norm_symbol(panel->symbol()) == sym)
          panel->view->flash_price_alert(static_cast<int>(alert.id));
      });
    }
  };
  guarded(flash);
  guarded([&] { w._store.mark_price_alert_triggered(alert.id); });
  guarded([&] {
    // Must precede the refresh, which reads the active alerts from the store again. In the other
    // order a one-shot alert would return to the cache as active and could fire at the next
    // crossing.
    if (alert.is_one_shot) w._store.set_price_alert_active(alert.id, false);
  });
  // 9.
  _refresh_price_alerts_for_symbol(sym);
  // The refresh replaces every line, the flashing one too: a line that stays
  // is flashed again so the flash is seen.
  if (!alert.is_one_shot) guarded(flash);
}

void WindowPlans::_play_price_alert_sound() {
  int sound_id = _price_alert_sound_id;
  // A sound id outside 1 to 5 is played as 1, and the stored setting stays unchanged.
  if (sound_id < 1 || sound_id > 5) sound_id = 1;
  if (_alert_beep_timer == nullptr) {
    // Created at the first trigger and reused after that. The window is its parent and deletes it.
    _alert_beep_timer = new QTimer(&w);
    QObject::connect(_alert_beep_timer, &QTimer::timeout, &w, [this] { guarded([this] { _on_alert_beep_tick(); }); });
  }
  // A running sound is ended first, so that a second alert starts its sound from the beginning.
  if (_alert_stop_sound) _alert_stop_sound();
  if (_alert_play_sound) _alert_play_sound(sound_id);
  // A trigger during the repetition moves the end to 10 seconds from now, and start() begins the
  // interval again.
  _alert_beep_end_ms = _alert_now_ms() + BEEP_REPEAT_MS;
  // The repeats use this copy, so a change of _price_alert_sound_id takes effect with the next
  // trigger.
  _alert_beep_mode = sound_id;
  _alert_beep_timer->start(BEEP_INTERVAL_MS);
}

void WindowPlans::_on_alert_beep_tick() {
  // An end of 0 means no time limit here, which is why stop_price_alert_sound stops the timer as
  // well as clearing the end.
  if (_alert_beep_end_ms > 0 && _alert_now_ms() >= _alert_beep_end_ms) {
    if (_alert_beep_timer != nullptr) _alert_beep_timer->stop();
    return;
  }
  if (_alert_play_sound) _alert_play_sound(_alert_beep_mode);
}

void WindowPlans::stop_price_alert_sound() {
  if (_alert_beep_timer != nullptr) _alert_beep_timer->stop();
  _alert_beep_end_ms = 0;
  guarded([&] {
    if (_alert_stop_sound) _alert_stop_sound();
  });
}

void WindowPlans::_on_price_alerts(int slot) {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (slot < 0 || slot >= panels.size() || panels[slot] == nullptr) return;
  ChartPanel* panel = panels[slot];
  const QString sym = norm_symbol(panel->symbol());
  if (sym.isEmpty()) return;
  // Symbol, price and chart id are taken once, before the dialog runs. While it is open, the
  // callback passed to it can update the cache and the charts.
  const std::optional<double> last = _forming_close(sym, panel->timeframe());
  // The panels keep no crosshair record here, so the button passes none.
  PriceAlertsDialog dialog(
      w._store, sym, last, std::nullopt, [this](const QString& s) { _refresh_price_alerts_for_symbol(s); },
      _price_alert_chart_id(slot), &w);
  run_modal(dialog);
}

void WindowPlans::_on_price_alert_add_from_chart(int slot, const QString& symbol, const QString& timeframe,
                                                 double price) {
  const QString sym = norm_symbol(symbol);
  if (sym.isEmpty() || !usable_price(price)) return;
  // The last price comes from the forming bar, while the clicked price is handed to the editor
  // separately.
  const std::optional<double> last = _forming_close(sym, timeframe);
  EditPriceAlertDialog editor(sym, std::nullopt, last, price, &w);
  // Cancelling leaves store, cache and charts untouched.
  if (run_modal(editor) != QDialog::Accepted) return;
  const PriceAlertResult r = editor.result_payload();
  std::optional<std::int64_t> id;
  try {
    id = w._store.create_price_alert(sym, r.price, r.condition, r.is_one_shot, r.is_active, r.note,
                                     _price_alert_chart_id(slot), r.sync_all_charts);
  } catch (...) {
    id.reset();
  }
  // Covers both a throw and a store that returned no id. Nothing was added, so the lines need no
  // refresh.
  if (!id) return;
  _refresh_price_alerts_for_symbol(sym);
}

void WindowPlans::_on_price_alert_edit_from_chart(int slot, std::int64_t alert_id) {
  if (alert_id <= 0) return;
  std::optional<PriceAlertRecord> alert;
  try {
    // Read from the store and not the cache, so the editor starts from the values stored now.
    alert = w._store.get_price_alert(alert_id);
  } catch (...) {
    alert.reset();
  }
  if (!alert || norm_symbol(alert->symbol).isEmpty()) return;
  const QString sym = norm_symbol(alert->symbol);
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  // The slot only supplies the timeframe for the last price. The symbol comes from the alert
  // itself.
  const QString tf = (slot >= 0 && slot < panels.size() && panels[slot] != nullptr) ? panels[slot]->timeframe()
                                                                                  : QStringLiteral("M1");
  const std::optional<double> last = _forming_close(sym, tf);
  EditPriceAlertDialog editor(sym, alert, last, std::nullopt, &w);
  if (run_modal(editor) != QDialog::Accepted) return;
  const PriceAlertResult r = editor.result_payload();
  bool ok = false;
  try {
    // No chart id is passed, unlike on creation, so editing does not hand the alert to the chart
    // it was opened from.
    ok = w._store.update_price_alert(alert_id, r.price, r.condition, r.is_one_shot, r.is_active, r.note,
                                     r.sync_all_charts);
  } catch (...) {
    ok = false;
  }
  if (!ok) return;
  _refresh_price_alerts_for_symbol(sym);
}

namespace {

// The alert's symbol as stored, else the symbol of the panel in the slot.
QString symbol_for_line(CandleStore& store, const QList<ChartPanel*>& panels, int slot, std::int64_t alert_id) {
  try {
    if (const std::optional<PriceAlertRecord> a = store.get_price_alert(alert_id)) {
      const QString sym = norm_symbol(a->symbol);
      if (!sym.isEmpty()) return sym;
    }
  } catch (...) {
  }
  // Reached when the alert is gone, its symbol is blank or the read failed. The panel's symbol
  // still lets the caller refresh the chart in that slot.
  if (slot >= 0 && slot < panels.size() && panels[slot] != nullptr) return norm_symbol(panels[slot]->symbol());
  return QString();
}

}  // namespace

void WindowPlans::_on_price_alert_update_from_chart(int slot, std::int64_t alert_id, double price) {
  if (alert_id <= 0 || !usable_price(price)) return;
  // Found before the write, so the refresh has its symbol whatever the update does.
  const QString sym = symbol_for_line(w._store, w.workspace()._panels, slot, alert_id);
  try {
    w._store.update_price_alert(alert_id, price);
  } catch (...) {
  }
  // Also after a failed or empty update: the line goes back to what the store
  // holds (or goes), never staying at a price that was not stored.
  if (!sym.isEmpty()) _refresh_price_alerts_for_symbol(sym);
}

void WindowPlans::_on_price_alert_delete_from_chart(int slot, std::int64_t alert_id) {
  if (alert_id <= 0) return;
  // Has to come before the deletion, since afterwards the store can no longer tell which symbol
  // the alert belonged to.
  const QString sym = symbol_for_line(w._store, w.workspace()._panels, slot, alert_id);
  bool ok = false;
  try {
    ok = w._store.delete_price_alert(alert_id);
  } catch (...) {
    ok = false;
  }
  // After a failed deletion the alert is taken to be still stored, so its line stays on the chart.
  if (!ok) return;
  if (!sym.isEmpty()) _refresh_price_alerts_for_symbol(sym);
}

}  // namespace orvanta
