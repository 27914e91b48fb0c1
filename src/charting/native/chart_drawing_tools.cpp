/*
 * Runs the tool mode, the tools panel layout, the interaction flag and the removal of scene items
 * for one chart view. The state lives in the view, so these methods read and write its members and
 * keep nothing themselves. A new anchor is stored first and then applied by the same positioning
 * code that serves the default place. Removal takes an item off the plot at once but puts off its
 * destruction.
 */
#include "charting/native/chart_drawing_tools.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include "charting/canvas/plot_canvas.h"
#include "charting/native/chart_tables.h"
#include "charting/native/native_chart_bridge.h"
#include "charting/native/native_chart_view.h"

namespace orvanta {

namespace {
// The match is exact and case-sensitive; _set_tool_mode turns a mode that fails it into "pointer".
bool is_tool_mode(const QString& mode) {
  return std::any_of(TOOL_SPECS.begin(), TOOL_SPECS.end(),
                     [&](const ToolSpec& s) { return mode == QLatin1String(s.mode); });
}
}  // namespace

// ---- tool mode, tools panel and shortcuts ------------------------------------

void ChartDrawingTools::_install_chart_shortcuts() {}

void ChartDrawingTools::_set_tool_mode(const QString& mode) {
  const QString m = is_tool_mode(mode) ? mode : QStringLiteral("pointer");
  _view._tool_mode = m;
  for (auto it = _view._tool_buttons.cbegin(); it != _view._tool_buttons.cend(); ++it) {
    // Without the blocker, setChecked would emit toggled for each button that changes, and a
    // connected handler could start another mode change in the middle of this loop.
    const QSignalBlocker block(it.value());
    it.value()->setChecked(it.key() == m);
  }
  if (QToolButton* b = _view._tool_buttons.value(m, nullptr); b && _view._tools_scroll_area) {
    _view._tools_scroll_area->ensureWidgetVisible(b, 0, 0);
  }
  // Passes the flag's present value, so the panning choice itself stays as it was; _tool_mode
  // already holds the new mode by now.
  _view._set_vertical_pan_enabled(_view._vertical_pan_unlocked);
}

void ChartDrawingTools::_toggle_pointer_cursor_mode() {
  // Each mode other than "cursor" leads to "cursor", so from a drawing tool it takes two toggles
  // to reach "pointer".
  _set_tool_mode(_view._tool_mode == QLatin1String("cursor") ? QStringLiteral("pointer") : QStringLiteral("cursor"));
}

void ChartDrawingTools::_configure_magnet_action_button(QToolButton* button) {
  if (button) button->setCheckable(true);
}

void ChartDrawingTools::_refresh_tools_scroll_content_size() {
  if (!_view._tools_content || !_view._tools_scroll_area) return;
  QSize hint = _view._tools_content->sizeHint();
  // The content is at least as wide as the viewport but keeps its hinted height: a 40 px hint in a
  // 56 px viewport becomes 56 px wide.
  hint.setWidth(std::max(hint.width(), _view._tools_scroll_area->viewport()->width()));
  _view._tools_content->resize(hint);
}

void ChartDrawingTools::_position_tools_panel() {
  QFrame* panel = _view._tools_panel;
  if (!panel) return;
  constexpr int kInset = 12;
  int left = 12;
  int top = 72;
  int width = panel->width();
  int height = panel->sizeHint().height();
  // The anchor replaces the default corner, can only widen the panel, and caps its height unless
  // the anchor height is 0, which means no cap.
  if (_view._tools_panel_anchor_rect) {
    const QRect a = *_view._tools_panel_anchor_rect;
    left = a.left();
    top = a.top();
    width = std::max(width, a.width());
    if (a.height() > 0) height = std::min(height, a.height());
  }
  // The outer max keeps the upper bound from falling below kInset, since std::clamp is undefined
  // for crossed bounds. A 300 px panel in a 200 px view gives max_left = 12, not -112.
  const int max_left = std::max(kInset, _view.width() - width - kInset);
  const int max_top = std::max(kInset, _view.height() - height - kInset);
  left = std::clamp(left, kInset, max_left);
  top = std::clamp(top, kInset, max_top);
  // Height is cut again once top is final. In a 600 px high view, a 900 px hint moves top from 72
  // to 12 and leaves a height of 576, with the inset kept at the bottom.
  height = std::max(0, std::min(height, _view.height() - top - kInset));
  panel->setGeometry(left, top, width, std::max(height, 0));
}

void ChartDrawingTools::set_tools_panel_anchor(int left, int top, int width, int height) {
  // Negative positions become 0 and the width is at least 42. A negative height becomes 0, which
  // _position_tools_panel reads as no height cap.
  _view._tools_panel_anchor_rect = QRect(std::max(0, left), std::max(0, top), std::max(42, width), std::max(0, height));
  _position_tools_panel();
}

void ChartDrawingTools::toggle_tools() {
  if (!_view._tools_panel) return;
  // isHidden() tells whether the panel itself was hidden; isVisible() would also be false while a
  // parent is not shown, and the toggle would then go the wrong way.
  _view._tools_panel->setVisible(_view._tools_panel->isHidden());
}

void ChartDrawingTools::_apply_tool_button_icons() {}

void ChartDrawingTools::_sync_tool_action_states() {}

QString ChartDrawingTools::_normalize_magnet_mode(const QString& mode) {
  const QString m = mode.trimmed().toLower();
  return VALID_MAGNET_MODES.contains(m) ? m : QStringLiteral("soft");
}

// ---- properties panel and focus widgets ----------------------------------------

void ChartDrawingTools::_update_drawing_properties_panel_icons() {}
void ChartDrawingTools::_apply_drawing_lock_badge_style() {}
void ChartDrawingTools::_refresh_drawing_focus_ui(bool) {}
void ChartDrawingTools::_apply_selected_template_to_drawing(int) {}
void ChartDrawingTools::_save_selected_drawing_template() {}
void ChartDrawingTools::_delete_selected_drawing_template(int) {}
void ChartDrawingTools::_reset_selected_shape_default_template() {}
void ChartDrawingTools::_set_selected_drawing_quick_color(const QString&) {}
void ChartDrawingTools::_set_selected_drawing_secondary_color(const QString&) {}
void ChartDrawingTools::_set_selected_drawing_line_width(int) {}
void ChartDrawingTools::_set_selected_drawing_dash_style(const QString&) {}
void ChartDrawingTools::_set_selected_drawing_opacity(double) {}
void ChartDrawingTools::_set_selected_drawing_extend_side(const QString&) {}
void ChartDrawingTools::_set_selected_drawing_border_visibility(bool) {}
void ChartDrawingTools::_open_selected_drawing_properties_dialog() {}
void ChartDrawingTools::_on_drawing_properties_panel_position_changed(int, int) {}

// ---- drawings state ------------------------------------------------------------

void ChartDrawingTools::_render_draft_preview() {}

void ChartDrawingTools::_emit_trade_positions_state() {
  // Emits on each call, without comparing the payload with the one sent before.
  emit _view.trade_positions_changed(_view._ctx_symbol, _json_dumps(_view._trade_positions_payload));
}

// ---- hit tests and interaction -------------------------------------------------

void ChartDrawingTools::_mark_chart_interaction_active() { _view._drawing_interaction_active = true; }

void ChartDrawingTools::_clear_chart_interaction_if_idle() {
  // A draft, a running drag, a pending refresh or a held left button keeps the flag set. Nothing
  // is scheduled here for later, so the flag stays until another call finds the view idle.
  if (_view._draft_shape || _view._price_scale_drag_active || _view._trade_bracket_drag_active ||
      _view._selection_refresh_pending || _view._drawings_refresh_pending ||
      (QApplication::mouseButtons() & Qt::LeftButton)) {
    return;
  }
  _view._drawing_interaction_active = false;
}

// ---- scene items ----------------------------------------------------------------

void ChartDrawingTools::_remove_plot_item(QGraphicsItem* item) {
  // Pass a plain item only once: each call queues its own delete.
  if (!item) return;
  if (canvas::PlotCanvas* plot = _view.plot_widget()) plot->removeItem(item);
  // Parent and scene are read afresh, as the plot may already have taken the item out. Detaching
  // matters for the deferred delete: a parent destroyed in the meantime would delete its children,
  // and the item would then be deleted twice.
  if (item->parentItem()) item->setParentItem(nullptr);
  if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
  item->hide();
  if (QGraphicsObject* object = item->toGraphicsObject()) {
    object->deleteLater();
  } else {
    // A plain item has no deleteLater(); the same deferral keeps a caller
    // inside the item's own handler safe.
    QTimer::singleShot(0, qApp, [item] { delete item; });
  }
}

// ---- magnet --------------------------------------------------------------------

std::pair<qint64, double> ChartDrawingTools::_magnet_snap_point(const QString&, double x, double y, bool) const {
  return {_view._time_for_plot_x(x, false), y};
}

std::tuple<double, double, qint64> ChartDrawingTools::_magnet_hover_values(double x_value, double y_value) const {
  return {x_value, y_value, _view._time_for_plot_x(x_value, false)};
}

}  // namespace orvanta
