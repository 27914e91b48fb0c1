/*
 * Sizes, places and shows the two wide sidebar docks, which share one remembered width. Showing a
 * dock hides its peer, tabs the two in the left area, applies the width limits and resizes it to
 * the shared width. Two timer passes then repeat the preparation once the event loop has run. User
 * resizes reach the shared width through the event filter, which skips the dock that is just being
 * shown. The steps run under guarded one by one, so a failing step does not keep the later ones
 * from running.
 */
#include "ui/window/window_sidebars.h"

#include <algorithm>
#include <cstdlib>

#include <QDockWidget>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "ui/window/main_window.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowSidebars::WindowSidebars(MainWindow& window) : WindowFeature(window) {}

bool WindowSidebars::_dock_is_wide_sidebar(const QDockWidget* dock) const {
  if (dock == nullptr) return false;
  const QString name = dock->objectName().trimmed();
  return name == QLatin1String("symbolListDock") || name == QLatin1String("tradeAccountsDock");
}

// A 1000 px window gives 450; 500 px gives 225, raised to 280; 1400 px gives 630, cut to 540. The
// result is never below MIN_WIDTH, so the range used for clamping cannot be empty.
int WindowSidebars::max_width_for_window(int window_width) {
  if (window_width <= 0) return MAX_WIDTH;
  return std::max(MIN_WIDTH, std::min(MAX_WIDTH, static_cast<int>(0.45 * window_width)));
}

int WindowSidebars::_sidebar_min_width(const QDockWidget* dock) const {
  return _dock_is_wide_sidebar(dock) ? MIN_WIDTH : 0;
}

int WindowSidebars::_sidebar_max_width(const QDockWidget* dock) const {
  return _dock_is_wide_sidebar(dock) ? max_width_for_window(w.width()) : 0;
}

int WindowSidebars::_sidebar_clamp_width(int width, const QDockWidget* dock) const {
  if (width <= 0) width = DEFAULT_SHARED_WIDTH;
  int low = MIN_WIDTH;
  int high = max_width_for_window(w.width());
  // No dock means the wide sidebar range; only a dock of another kind gets 0 to MAX_WIDTH.
  if (dock != nullptr && !_dock_is_wide_sidebar(dock)) {
    low = 0;
    high = MAX_WIDTH;
  }
  return std::max(low, std::min(high, width));
}

int WindowSidebars::_sidebar_default_width(const QDockWidget* dock) const {
  if (!_dock_is_wide_sidebar(dock)) return 0;
  // Zero counts as not set. With 500 stored and a 1000 px window this returns 450 and leaves the
  // stored value alone.
  const int shared = _sidebar_shared_width != 0 ? _sidebar_shared_width : DEFAULT_SHARED_WIDTH;
  return _sidebar_clamp_width(shared, dock);
}

QDockWidget* WindowSidebars::_sidebar_peer_dock(const QDockWidget* dock) const {
  if (!_dock_is_wide_sidebar(dock)) return nullptr;
  QDockWidget* symbols = w.symbols()._symbol_list_dialog;
  QDockWidget* accounts = w.trade_accounts()._trade_accounts_dock;
  if (dock == symbols) return accounts;
  if (dock == accounts) return symbols;
  return nullptr;
}

bool WindowSidebars::_docked_left_or_right(const QDockWidget* dock) const {
  if (dock->isFloating()) return false;
  const Qt::DockWidgetArea area = w.dockWidgetArea(const_cast<QDockWidget*>(dock));
  return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
}

void WindowSidebars::_apply_sidebar_dock_limits(QDockWidget* dock) {
  if (!_dock_is_wide_sidebar(dock)) return;
  // A floating dock, or one at the top or bottom, loses the cap, so the limits must be applied
  // again whenever the dock changes its place.
  const int max_width = _docked_left_or_right(dock) ? _sidebar_max_width(dock) : NO_MAX_WIDTH;
  for (QWidget* target : {static_cast<QWidget*>(dock), dock->widget()}) {
    if (target == nullptr) continue;
    guarded([&] {
      target->setMinimumWidth(MIN_WIDTH);
      target->setMaximumWidth(max_width);
      target->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    });
  }
}

void WindowSidebars::_ensure_sidebar_dock_visible_width(QDockWidget* dock) {
  if (!_dock_is_wide_sidebar(dock) || !_docked_left_or_right(dock)) return;
  const int target = _sidebar_default_width(dock);
  // Small differences are left alone: with a target of 360, widths from 352 to 368 cause no
  // resize.
  if (std::abs(dock->width() - target) > 8) w.resizeDocks({dock}, {target}, Qt::Horizontal);
}

void WindowSidebars::_remember_sidebar_width(QDockWidget* dock) {
  if (!_dock_is_wide_sidebar(dock)) return;
  bool docked = false;
  try {
    docked = _docked_left_or_right(dock);
  } catch (...) {
    return;
  }
  if (!docked || dock->width() <= 0) return;
  const int clamped = _sidebar_clamp_width(dock->width(), dock);
  // Steps under 4 px are ignored: with 360 stored, 363 changes nothing and 364 is kept.
  if (std::abs(clamped - _sidebar_shared_width) >= 4) _sidebar_shared_width = clamped;
}

void WindowSidebars::_retabify_sidebar_docks() {
  QDockWidget* symbols = w.symbols()._symbol_list_dialog;
  QDockWidget* accounts = w.trade_accounts()._trade_accounts_dock;
  if (symbols == nullptr || accounts == nullptr) return;
  // One floating sidebar is enough to leave both where they are.
  if (symbols->isFloating() || accounts->isFloating()) return;
  for (QDockWidget* dock : {symbols, accounts}) {
    if (w.dockWidgetArea(dock) != Qt::LeftDockWidgetArea) w.addDockWidget(Qt::LeftDockWidgetArea, dock);
  }
  w.tabifyDockWidget(symbols, accounts);
}

void WindowSidebars::_prepare_sidebar_dock(QDockWidget* dock) {
  if (!_dock_is_wide_sidebar(dock)) return;
  guarded([&] {
    if (!dock->isFloating() && w.dockWidgetArea(dock) != Qt::LeftDockWidgetArea) {
      w.addDockWidget(Qt::LeftDockWidgetArea, dock);
    }
  });
  guarded([this] { _retabify_sidebar_docks(); });
  guarded([&] { _apply_sidebar_dock_limits(dock); });
}

void WindowSidebars::_show_sidebar_dock(QDockWidget* dock) {
  if (!_dock_is_wide_sidebar(dock)) return;
  // Set before the first layout change, because the resize events that follow would otherwise
  // overwrite the shared width.
  _sidebar_show_in_progress = dock;
  guarded([&] {
    if (QDockWidget* peer = _sidebar_peer_dock(dock)) peer->hide();
  });
  guarded([&] { _prepare_sidebar_dock(dock); });
  guarded([&] {
    dock->show();
    dock->raise();
    dock->setFocus();
  });
  guarded([&] { w.docks()._apply_dock_widget_chrome(dock); });
  guarded([&] { _apply_sidebar_dock_limits(dock); });
  guarded([&] { _ensure_sidebar_dock_visible_width(dock); });

  // The dock may be deleted before the timers fire; the guarded pointer then reads null and the
  // pass is skipped.
  QPointer<QDockWidget> target(dock);
  auto finish = [this, target] {
    if (!target.isNull()) _finish_showing(target);
  };
  QTimer::singleShot(0, &w, finish);
  QTimer::singleShot(80, &w, finish);
}

void WindowSidebars::_finish_showing(QDockWidget* dock) {
  guarded([&] { _prepare_sidebar_dock(dock); });
  guarded([&] { _ensure_sidebar_dock_visible_width(dock); });
  // Cleared only after the dock has its target width; the width it really got is then stored on
  // purpose.
  _sidebar_show_in_progress = nullptr;
  guarded([&] { _remember_sidebar_width(dock); });
  guarded([this] { w.docks()._hide_redundant_dock_tab_bars(); });
  guarded([this] { w.docks()._sync_edge_dock_tabs(); });
}

void WindowSidebars::filter_event(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Resize) return;
  QDockWidget* symbols = w.symbols()._symbol_list_dialog;
  QDockWidget* accounts = w.trade_accounts()._trade_accounts_dock;
  // The comparison comes before the cast, so only the two known docks are ever treated as docks.
  if (watched == nullptr || (watched != symbols && watched != accounts)) return;
  auto* dock = static_cast<QDockWidget*>(watched);
  if (dock == _sidebar_show_in_progress) return;
  guarded([&] { _remember_sidebar_width(dock); });
}

}  // namespace orvanta
