// Chart panel: the trade bar's state, its Magic and Parallel tools and the
// Magic cancel zone.

#include <vector>

#include <QButtonGroup>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QSet>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/chart_panel_view_calls.h"
#include "ui/panel/trade_bar.h"
#include "widgets/safe_dispatch.h"
#include "widgets/wheel_double_spin_box.h"

namespace orvanta {

namespace {

// Keeps the trade bar's order type, its collapsed state and its Magic and Parallel tools in step
// with the chart view. Clicks come in through _wire_trade_bar, saved state through
// set_trade_ui_state and changes made in the view through _on_trade_tool_mode_changed. All of them
// meet in set_magic_tool_active and set_parallel_tool_active, which set the button with its
// signals blocked and then tell the view, unless the change came from there. Parallel exists for
// market orders only. An order type other than market, limit or stop is read as market.
QString normalize_trade_type(const QString& raw) {
  const QString t = raw.trimmed().toLower();
  if (t == QLatin1String("market") || t == QLatin1String("limit") || t == QLatin1String("stop")) return t;
  return QStringLiteral("market");
}

// Reads a loosely typed value as yes or no: 0, "", [], {} and null are false. Any text that is not
// empty is true, even "false".
bool json_truth(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get<std::string>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

}  // namespace

// Needs the trade bar to exist, as _trade_panel is used without a test. Call it once per bar,
// since a second call would connect each button twice.
void ChartPanel::_wire_trade_bar() {
  TradeBar* bar = _trade_panel;
  for (QToolButton* b : bar->type_buttons()) {
    connect(b, &QToolButton::toggled, this, [this, b](bool checked) {
      guarded([&] {
        // A change of type toggles two buttons, the old one off and the new one on. Acting on the
        // new one alone gives a single update and a single signal.
        if (!checked) return;
        _trade_type = normalize_trade_type(b->property("tradeTypeKey").toString());
        _update_trade_tool_visibility();
        // Sends the new order type to the view while Magic is on. from_bridge leaves Parallel
        // alone, and force_apply makes the call reach the view in spite of from_bridge.
        if (_trade_panel->magic_btn->isChecked()) set_magic_tool_active(true, false, true);
        emit trade_ui_changed(trade_ui_state());
      });
    });
  }
  connect(bar->magic_btn, &QToolButton::toggled, this,
          [this](bool checked) { guarded([&] { _on_magic_btn_toggled(checked); }); });
  connect(bar->parallel_btn, &QToolButton::toggled, this,
          [this](bool checked) { guarded([&] { _on_parallel_btn_toggled(checked); }); });
  auto action = [this](const QString& side) {
    guarded([&] {
      const QString sym = symbol().trimmed().toUpper();
      // Without a symbol there is nothing to trade, so the click asks for nothing.
      if (sym.isEmpty()) return;
      double volume = 0.0;
      guarded([&] { volume = _trade_panel->lot_input->value(); });
      emit trade_action_requested(Json{{"symbol", sym.toStdString()},
                                       {"side", side.trimmed().toLower().toStdString()},
                                       {"volume", volume},
                                       {"trade_type", normalize_trade_type(_trade_type).toStdString()}});
    });
  };
  connect(bar->buy_btn, &QPushButton::clicked, this, [action] { action(QStringLiteral("buy")); });
  connect(bar->sell_btn, &QPushButton::clicked, this, [action] { action(QStringLiteral("sell")); });
}

void ChartPanel::_on_magic_btn_toggled(bool checked) {
  guarded([&] { _animate_trade_mini_button(_trade_panel->magic_btn, checked); });
  set_magic_tool_active(checked);
}

void ChartPanel::_on_parallel_btn_toggled(bool checked) {
  guarded([&] { _animate_trade_mini_button(_trade_panel->parallel_btn, checked); });
  set_parallel_tool_active(checked, false, !checked);
}

// A short pulse of the icon, 95 ms out and 135 ms back: 18 to 21 to 18 px when switched on, 18 to
// 17 to 18 when switched off. Each button has at most one running group in _trade_mini_anims.
void ChartPanel::_animate_trade_mini_button(QToolButton* button, bool checked) {
  if (!button) return;
  if (auto running = _trade_mini_anims.value(button)) {
    running->stop();
    running->deleteLater();
  }
  _trade_mini_anims.remove(button);
  // A pulse stopped halfway leaves an odd size, so the next one begins from the resting size.
  button->setIconSize(QSize(18, 18));
  auto* group = new QSequentialAnimationGroup(this);
  auto* grow = new QPropertyAnimation(button, "iconSize", group);
  grow->setDuration(95);
  grow->setStartValue(QSize(18, 18));
  grow->setEndValue(checked ? QSize(21, 21) : QSize(17, 17));
  grow->setEasingCurve(QEasingCurve::OutCubic);
  // Has no start value, so it begins at the size the first half has reached, 21 or 17.
  auto* back = new QPropertyAnimation(button, "iconSize", group);
  back->setDuration(135);
  back->setEndValue(QSize(18, 18));
  back->setEasingCurve(QEasingCurve::OutCubic);
  group->addAnimation(grow);
  group->addAnimation(back);
  _trade_mini_anims.insert(button, group);
  // The button may be destroyed before the pulse ends, so the last step tests this pointer before
  // it sets the size.
  QPointer<QToolButton> guard(button);
  connect(group, &QSequentialAnimationGroup::finished, this, [this, group, guard] {
    if (guard) guard->setIconSize(QSize(18, 18));
    if (_trade_mini_anims.value(guard.data()) == group) _trade_mini_anims.remove(guard.data());
    group->deleteLater();
  });
  group->start();
}

Json ChartPanel::trade_ui_state() const {
  return Json{{"open", !_trade_collapsed}, {"trade_type", normalize_trade_type(_trade_type).toStdString()}};
}

// Takes the same form that trade_ui_state returns. Anything but an object counts as empty, and
// missing fields mean an open bar with market orders.
void ChartPanel::set_trade_ui_state(const Json& state, bool emit_signal) {
  const Json s = state.is_object() ? state : Json::object();
  const bool open = s.contains("open") ? json_truth(s["open"]) : true;
  QString type = QStringLiteral("market");
  if (s.contains("trade_type") && s["trade_type"].is_string()) {
    type = normalize_trade_type(QString::fromStdString(s["trade_type"].get<std::string>()));
  }
  guarded([&] {
    // The blockers last until the end of this lambda, so checking a button does not run the
    // toggled handler, which would emit trade_ui_changed during a restore. The type is therefore
    // stored by hand below.
    std::vector<QSignalBlocker> blocks;
    blocks.reserve(3);
    for (QToolButton* b : _trade_panel->type_buttons()) blocks.emplace_back(b);
    for (QToolButton* b : _trade_panel->type_buttons()) {
      if (b->property("tradeTypeKey").toString() == type) b->setChecked(true);
    }
    _trade_type = type;
  });
  // Comes after the type, which decides whether the order row shows, and before the visibility
  // update, which reads the collapsed state.
  guarded([&] { _set_trade_collapsed(!open, emit_signal); });
  guarded([&] { _update_trade_tool_visibility(); });
  guarded([&] {
    if (_trade_panel->magic_btn->isChecked()) set_magic_tool_active(true, false, true);
  });
  if (emit_signal) emit trade_ui_changed(trade_ui_state());
}

// With from_bridge the view already knows, so only the button follows. force_apply sends the mode
// to the view all the same.
void ChartPanel::set_magic_tool_active(bool active, bool from_bridge, bool force_apply) {
  QToolButton* magic = _trade_panel ? _trade_panel->magic_btn : nullptr;
  if (magic && magic->isChecked() != active) {
    // Without the block, setChecked would run _on_magic_btn_toggled and come back into this
    // method.
    const QSignalBlocker block(magic);
    magic->setChecked(active);
  }
  // The tools exclude each other, so Parallel is switched off before the view hears of Magic. The
  // calls do not go round in circles, because switching off never touches the other tool.
  if (active && !from_bridge) set_parallel_tool_active(false, false, true);
  if (from_bridge && !force_apply) return;
  if (view) guarded([&] { view_set_magic_trade_mode(*view, active, normalize_trade_type(_trade_type)); });
}

void ChartPanel::set_parallel_tool_active(bool active, bool from_bridge, bool /*clear_line*/, bool force_apply) {
  // A request to switch on under "limit" or "stop" becomes a switch-off, which also unchecks the
  // button.
  if (normalize_trade_type(_trade_type) != QLatin1String("market")) active = false;
  QToolButton* parallel = _trade_panel ? _trade_panel->parallel_btn : nullptr;
  if (parallel && parallel->isChecked() != active) {
    const QSignalBlocker block(parallel);
    parallel->setChecked(active);
  }
  if (active && !from_bridge) set_magic_tool_active(false);
  if (from_bridge && !force_apply) return;
  // Off always removes the draft line.
  if (view) guarded([&] { view_set_parallel_trade_mode(*view, active); });
}

void ChartPanel::clear_trade_tools(bool clear_parallel) {
  guarded([&] { set_magic_tool_active(false); });
  guarded([&] { set_parallel_tool_active(false, false, clear_parallel); });
}

void ChartPanel::clear_parallel_trade_draft() {
  if (view) guarded([&] { view_clear_parallel_trade_draft(*view); });
  // The draft is already gone from the view, so from_bridge limits this to unchecking the button.
  guarded([&] { set_parallel_tool_active(false, true); });
}

// The view reports its own change here, hence from_bridge: sending the mode back would only echo
// it. Other tool names are ignored.
void ChartPanel::_on_trade_tool_mode_changed(const QString& tool, bool active) {
  const QString name = tool.trimmed().toLower();
  if (name == QLatin1String("magic")) {
    set_magic_tool_active(active, true);
  } else if (name == QLatin1String("parallel")) {
    set_parallel_tool_active(active, true, false);
  }
}

void ChartPanel::_update_trade_tool_visibility() {
  if (!_trade_panel) return;
  const bool market = normalize_trade_type(_trade_type) == QLatin1String("market");
  _trade_panel->parallel_btn->setVisible(market);
  _trade_panel->parallel_btn->setEnabled(market);
  const bool order_row = market && !_trade_collapsed;
  _trade_panel->section_divider_wrap->setVisible(order_row);
  _trade_panel->row_order->setVisible(order_row);
  if (!market) guarded([&] { set_parallel_tool_active(false, false, true); });
  // The layout is brought up to date before the bar is placed, so that the placing works with the
  // size of the rows now shown.
  guarded([&] {
    _trade_panel->row_tools->updateGeometry();
    _trade_panel->layout_main->invalidate();
    _trade_panel->layout_main->activate();
  });
  _position_trade_panel();
}

void ChartPanel::_set_trade_collapsed(bool collapsed, bool emit_signal) {
  _trade_collapsed = collapsed;
  TradeBar* bar = _trade_panel;
  if (bar) {
    const bool market = normalize_trade_type(_trade_type) == QLatin1String("market");
    bar->handle_placeholder->setVisible(collapsed);
    bar->row_types->setVisible(!collapsed);
    bar->divider_wrap->setVisible(!collapsed);
    bar->row_tools->setVisible(!collapsed);
    bar->section_divider_wrap->setVisible(!collapsed && market);
    bar->row_order->setVisible(!collapsed && market);
    if (collapsed) {
      bar->layout_main->setContentsMargins(6, 6, 6, 6);
    } else {
      // The wide right margin keeps the rows clear of the toggle button, which lies outside the
      // layout and is placed by _position_trade_toggle_btn.
      bar->layout_main->setContentsMargins(8, 8, 34, 8);
    }
    bar->layout_main->invalidate();
    bar->layout_main->activate();
  }
  guarded([&] { _update_trade_toggle_icon(); });
  _position_trade_panel();
  if (emit_signal) emit trade_ui_changed(trade_ui_state());
}

void ChartPanel::_position_trade_toggle_btn() {
  if (!_trade_panel || !_trade_panel->toggle_btn) return;
  QToolButton* t = _trade_panel->toggle_btn;
  const int pad = _trade_collapsed ? 6 : 8;
  // Right-aligned by hand: in an open bar 200 px wide, a 20 px button goes to x = 172. The max
  // keeps it from leaving the left edge of a very narrow bar.
  t->move(std::max(pad, _trade_panel->width() - t->width() - pad), pad);
  t->raise();
}

void ChartPanel::_update_trade_toggle_icon() {
  if (!_trade_panel || !_trade_panel->toggle_btn) return;
  const bool light = _theme_mode.toLower() == QLatin1String("light");
  const QString suffix = light ? QString() : QStringLiteral("_gold");
  const QString dir = _trade_collapsed ? QStringLiteral("down") : QStringLiteral("up");
  QStringList names;
  // Lists the bold form before the plain one. An open bar in the dark look gives
  // chevron_up_bold_gold.svg, chevron_up_bold_gold.png, chevron_up_gold.svg and
  // chevron_up_gold.png.
  for (const QString& base : {QStringLiteral("chevron_%1_bold").arg(dir), QStringLiteral("chevron_%1").arg(dir)}) {
    names << base + suffix + ".svg" << base + suffix + ".png";
  }
  const auto path = _resolve_bundled_icon_path(names);
  _trade_panel->toggle_btn->setIcon(path ? QIcon(*path) : QIcon());
  _trade_panel->toggle_btn->setIconSize(QSize(18, 18));
}

void ChartPanel::_update_trade_mini_icons() {
  if (!_trade_panel) return;
  const bool light = _theme_mode.toLower() == QLatin1String("light");
  for (QToolButton* b : {_trade_panel->magic_btn, _trade_panel->parallel_btn}) {
    const QString key = b->property("iconKey").toString().trimmed();
    if (key.isEmpty()) continue;
    const auto path = _resolve_bundled_icon_path({key + (light ? ".png" : "_gold.png")});
    b->setIcon(path ? QIcon(*path) : QIcon());
  }
}

// Covers the widgets that are in the bar at the time of the call; one added later gets no filter.
// Mouse tracking makes moves arrive without a pressed button too.
void ChartPanel::_install_trade_panel_magic_cancel_filters() {
  if (!_trade_panel) return;
  QList<QWidget*> widgets{_trade_panel};
  widgets += _trade_panel->findChildren<QWidget*>();
  QSet<QWidget*> done;
  for (QWidget* w : widgets) {
    if (done.contains(w)) continue;
    done.insert(w);
    w->installEventFilter(this);
    w->setMouseTracking(true);
  }
}

// Climbs the parents until it meets the bar, which counts as related itself. An object that is not
// a widget ends the search with false, even if the bar is further up.
bool ChartPanel::_is_trade_panel_related_object(QObject* object) const {
  if (!_trade_panel) return false;
  for (QObject* o = object; o; o = o->parent()) {
    if (o == _trade_panel) return true;
    if (!o->isWidgetType()) return false;
  }
  return false;
}

// The drag flag is cleared in any case, and Magic is switched off through the normal path, so the
// view is told as well.
void ChartPanel::_cancel_magic_trade_from_overlay_release() {
  _magic_drag_over_trade_panel = false;
  if (_trade_panel && _trade_panel->magic_btn->isChecked()) set_magic_tool_active(false);
}

}  // namespace orvanta
