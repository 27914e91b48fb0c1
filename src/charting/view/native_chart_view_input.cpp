// The event router of the chart: keys, viewport and scene mouse events, hover,
// clicks, and the window-state, resize and focus hooks.

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QFrame>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/contained_call.h"

namespace orvanta {

namespace {

bool ctrl_shift(Qt::KeyboardModifiers m) { return (m & Qt::ControlModifier) && (m & Qt::ShiftModifier); }

// Both modes select and drag on a press; _on_mouse_moved still tells them apart for the crosshair.
bool is_pointer_like(const QString& mode) {
  return mode == QLatin1String("cursor") || mode == QLatin1String("pointer");
}

// The scroll area hands its viewport's events to viewportEvent() through a
// filter of its own; a paint the keeper lets through goes the same way.
struct ViewportEventAccess : QAbstractScrollArea {
  // viewportEvent() is protected, and naming it through a derived struct is what makes it
  // reachable. The member pointer still dispatches virtually, so the area's own override runs, and
  // no ViewportEventAccess object is ever created.
  static bool send(QAbstractScrollArea* area, QEvent* event) {
    return (area->*&ViewportEventAccess::viewportEvent)(event);
  }
};

}  // namespace

// The type of an open draft outranks the tool mode, so a "path" draft stays a path even if the
// tool has changed since. Without a draft, or with one whose type is no string, the trimmed,
// lower-case tool mode answers.
QString NativeChartView::_active_kind() const {
  QString kind = _tool_mode;
  if (_draft_shape && _draft_shape->is_object()) {
    const auto it = _draft_shape->find("type");
    if (it != _draft_shape->end() && it->is_string()) kind = QString::fromStdString(it->get<std::string>());
  }
  return kind.trimmed().toLower();
}

void NativeChartView::_focus_chart_surface() {
  // The view, the canvas and the viewport are each focused in a guarded call of their own, so the
  // three attempts do not depend on one another.
  guarded([&] { setFocus(Qt::MouseFocusReason); });
  guarded([&] {
    if (_plot_widget) _plot_widget->setFocus(Qt::MouseFocusReason);
  });
  guarded([&] {
    if (_plot_widget && _plot_widget->viewport()) _plot_widget->viewport()->setFocus(Qt::MouseFocusReason);
  });
}

// Sends each event through the stages in order: quick input, keys, paint, viewport mouse, scene.
// True keeps the event from its target; whatever no stage claims goes to the base class and on to
// the target.
bool NativeChartView::eventFilter(QObject* watched, QEvent* event) {
  if (!event) return false;
  try {
    // Answered first and on its own path, so keys typed into the input, such as a minus or a
    // digit, never meet the chart's shortcuts.
    if (_tf_quick_input.made() && watched == _tf_quick_input.made()) {
      if (_route_quick_input_event(event)) return true;
      return QWidget::eventFilter(watched, event);
    }
    QWidget* viewport = _plot_widget ? _plot_widget->viewport() : nullptr;
    const bool is_viewport = viewport && watched == viewport;
    // A key left unclaimed climbs from viewport to canvas to view, and may pass these rules again
    // at each one.
    const bool is_widget = watched == this || (_plot_widget && watched == _plot_widget) || is_viewport;
    if (is_widget) {
      if (event->type() == QEvent::Leave) {
        guarded([&] { _on_pointer_left_chart(); });
      } else if (is_viewport && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove ||
                                 event->type() == QEvent::MouseButtonPress)) {
        // Moves and presses count as entering too, so a missed Enter does not leave the chart
        // treating the pointer as gone.
        _on_pointer_entered_chart();
      }
      if (event->type() == QEvent::ContextMenu) {
        std::optional<QPointF> scene_pos;
        // Only the viewport's event position can be mapped to the scene as it stands. From the
        // view or the canvas no position is passed, and the event is merely consumed.
        if (is_viewport && _plot_widget) {
          scene_pos = _plot_widget->mapToScene(static_cast<QContextMenuEvent*>(event)->pos());
        }
        event->accept();
        return _handle_context_menu(scene_pos);
      }
      if (event->type() == QEvent::ShortcutOverride) {
        // Copy and paste stay key presses on the chart surface, so that a
        // copy with nothing to copy is not consumed by the shortcut.
        const auto* ke = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers m = ke->modifiers();
        if ((m & Qt::ControlModifier) && !(m & Qt::ShiftModifier) && (ke->key() == Qt::Key_C || ke->key() == Qt::Key_V)) {
          event->accept();
          return true;
        }
      }
      if (event->type() == QEvent::KeyPress) {
        if (_route_widget_key(static_cast<QKeyEvent*>(event))) {
          event->accept();
          return true;
        }
      }
    }
    if (is_viewport && event->type() == QEvent::Paint) {
      _paint_viewport(static_cast<QPaintEvent*>(event));
      // _paint_viewport has already sent the event on itself; falling through would paint the
      // viewport a second time.
      return true;
    }
    if (is_viewport) {
      switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
          auto* me = static_cast<QMouseEvent*>(event);
          // The freehand stage sees only what the first stage declined. An event claimed here
          // never reaches the canvas, so no scene event follows from it and stage 5 stays out of
          // the gesture.
          if (_route_viewport_mouse(me) || _route_freehand_viewport(me)) {
            event->accept();
            return true;
          }
          break;
        }
        default:
          break;
      }
    }
    QGraphicsScene* scene = _plot_widget ? _plot_widget->scene() : nullptr;
    // Scene events arise from viewport events that passed the stages above. They carry scene
    // coordinates, so the scene stages need no mapping.
    if (scene && watched == scene) {
      switch (event->type()) {
        case QEvent::GraphicsSceneContextMenu: {
          auto* ce = static_cast<QGraphicsSceneContextMenuEvent*>(event);
          ce->accept();
          return _handle_context_menu(ce->scenePos());
        }
        case QEvent::GraphicsSceneMousePress:
          if (_route_scene_press(static_cast<QGraphicsSceneMouseEvent*>(event))) {
            event->accept();
            return true;
          }
          break;
        case QEvent::GraphicsSceneMouseMove:
          if (_route_scene_move(static_cast<QGraphicsSceneMouseEvent*>(event))) {
            event->accept();
            return true;
          }
          break;
        case QEvent::GraphicsSceneMouseRelease:
          if (_route_scene_release(static_cast<QGraphicsSceneMouseEvent*>(event))) {
            event->accept();
            return true;
          }
          break;
        default:
          break;
      }
    }
  } catch (...) {
    // A failed rule leaves the event to its target.
  }
  return QWidget::eventFilter(watched, event);
}

bool NativeChartView::_handle_context_menu(std::optional<QPointF> scene_pos) {
  // A context menu request stands for adding a price alert at that spot. It is consumed with or
  // without a position.
  if (scene_pos) guarded([&] { _request_add_price_alert_at_scene_pos(*scene_pos); });
  return true;
}

// ---- stage 1: the quick input -----------------------------------------------------------

bool NativeChartView::_route_quick_input_event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      _hide_tf_quick_input(true);
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      _apply_tf_quick_input();
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    // Waits until the focus change is complete. Escape and Enter hide the panel themselves and
    // move the focus, so visibility is tested again when the timer fires. Having this as context
    // drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (_tf_quick_panel.made() && _tf_quick_panel.made()->isVisible()) _hide_tf_quick_input(true);
    });
  }
  return false;
}

// ---- stage 2: keys on the view, the canvas and its viewport ------------------------------

bool NativeChartView::_route_widget_key(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool meta = mods & Qt::MetaModifier;
  const bool panel_open = _tf_quick_panel.made() && _tf_quick_panel.made()->isVisible();

  // Comes before the trade rules for Escape, so one press closes the panel and leaves a running
  // trade drag alone.
  if (key == Qt::Key_Escape && panel_open) {
    _hide_tf_quick_input(true);
    return true;
  }
  const QString text = event->text();
  // Tests the typed text, not the key code, so keypad digits work as well. Shift is not ruled out,
  // which keeps layouts that need it for digits working.
  if (text.size() == 1 && text.at(0).isDigit() && !ctrl && !alt && !meta) {
    _show_tf_quick_input(text);
    return true;
  }
  // Pressing Shift ends the magic trade mode. It is consumed only while that mode or its drag is
  // on; otherwise the key goes on unclaimed.
  if (key == Qt::Key_Shift && (_magic_trade_enabled || _magic_trade_drag_active)) {
    _magic_trade_enabled = false;
    if (_trading_layer) guarded([&] { _trading_layer->_cancel_magic_trade_drag(true); });
    return true;
  }
  // Undo and redo are consumed even without a drawing layer. Copy differs: it returns the layer's
  // own answer, so a copy that took nothing is left unclaimed.
  if (ctrl && !shift && key == Qt::Key_Z) {
    if (_drawing_layer) guarded([&] { _drawing_layer->_request_undo_shortcut(); });
    return true;
  }
  if (ctrl && !shift && key == Qt::Key_C) {
    return _drawing_layer && guarded_value([&] { return _drawing_layer->_copy_selected_shape_to_clipboard(); }, false);
  }
  if (ctrl && !shift && key == Qt::Key_V) {
    if (!_drawing_layer) return false;
    // Consumed whatever the paste made of it: left to climb, the key reaches
    // the canvas and the view, and each would fetch the clipboard again.
    guarded([&] { _drawing_layer->_paste_shape_from_clipboard(); });
    return true;
  }
  if (ctrl && (key == Qt::Key_Y || (shift && key == Qt::Key_Z))) {
    if (_drawing_layer) guarded([&] { _drawing_layer->_request_redo_shortcut(); });
    return true;
  }
  // On a US keyboard plus shares its key with equals, and minus with underscore, so zoom works
  // with or without Shift.
  if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
    _apply_keyboard_zoom(true);
    return true;
  }
  if (key == Qt::Key_Minus || key == Qt::Key_Underscore) {
    _apply_keyboard_zoom(false);
    return true;
  }
  if (key == Qt::Key_Escape) {
    // One Escape can cancel several trade gestures at once. Collapsing the action menus does not
    // count as applied, so with only menus open the key is still passed on.
    bool applied = false;
    if (_trading_layer) {
      guarded([&] { _trading_layer->_collapse_managed_trade_action_menus(); });
      if (_magic_trade_enabled || _magic_trade_drag_active) {
        // The flag is dropped before the layer is called, so the cancel already runs with the mode
        // off.
        _magic_trade_enabled = false;
        guarded([&] { _trading_layer->_cancel_magic_trade_drag(true); });
        applied = true;
      }
      if (_trade_bracket_drag_active) {
        guarded([&] { _trading_layer->_cancel_trade_bracket_drag(true); });
        applied = true;
      }
      if (_parallel_trade_active) {
        guarded([&] { _trading_layer->_clear_parallel_trade_draft_internal(true); });
        applied = true;
      }
    }
    return applied;
  }
  return false;
}

// ---- stage 3: viewport presses, moves and releases --------------------------------------

bool NativeChartView::_route_viewport_mouse(QMouseEvent* event) {
  const QPoint vp = event->position().toPoint();
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (event->type() == QEvent::MouseButtonPress) {
    if (_tf_quick_panel.made() && _tf_quick_panel.made()->isVisible() && !_tf_quick_panel->geometry().contains(vp)) {
      // Focus is not restored here because the very next step focuses the chart surface for every
      // press.
      _hide_tf_quick_input(false);
    }
    _focus_chart_surface();
    if (event->button() == Qt::MiddleButton) {
      if (_drawing_layer) guarded([&] { _drawing_layer->_toggle_pointer_cursor_mode(); });
      return true;
    }
    // Other buttons go on to the scene, where a right press closes a path draft.
    if (event->button() != Qt::LeftButton) return false;
    const std::optional<QPointF> p = _viewport_event_scene_pos(event);
    // A press anywhere but on a trade action folds the open action menus. If the hit test fails,
    // the fallback of false folds them too.
    if (p && _trading_layer &&
        !guarded_value([&] { return _trading_layer->_scene_hits_managed_trade_action(*p); }, false)) {
      guarded([&] { _trading_layer->_collapse_managed_trade_action_menus(); });
    }
    const bool on_focus_ui =
        p && _drawing_layer && guarded_value([&] { return _drawing_layer->_scene_hits_focus_ui(*p); }, false);
    const bool in_scale = p && _is_in_price_scale_area(*p);
    // The left press is offered in a fixed order: magic trade, ruler, zoom box. So in "cursor"
    // mode Ctrl+Shift opens the zoom box only where the ruler preview declined to start. The price
    // scale and the focus UI keep their presses out of the first two.
    if (_magic_trade_enabled && p && !in_scale && !on_focus_ui && _trading_layer &&
        guarded_value([&] { return _trading_layer->_start_magic_trade_drag(*p); }, false)) {
      return true;
    }
    if (_tool_mode == QLatin1String("cursor") && p && !in_scale && !on_focus_ui && _drawing_layer &&
        guarded_value([&] { return _drawing_layer->_start_transient_ruler_preview(*p, QStringLiteral("cursor")); },
                      false)) {
      return true;
    }
    if (ctrl_shift(mods) && p && !in_scale && _start_zoom_box(vp)) return true;
    return false;
  }
  const bool move = event->type() == QEvent::MouseMove;
  const bool release = event->type() == QEvent::MouseButtonRelease;
  if (move && _zoom_box_active) {
    // The modifiers are tested on every move: letting go of Ctrl or Shift cancels the box at the
    // next one. That move is consumed as well.
    if (!ctrl_shift(mods)) {
      _cancel_zoom_box();
    } else {
      _update_zoom_box(vp);
    }
    return true;
  }
  if (release && _zoom_box_active) {
    // The modifiers may have been let go since the last move, in which case the release cancels
    // instead of zooming.
    if (ctrl_shift(mods)) {
      _finish_zoom_box(vp);
    } else {
      _cancel_zoom_box();
    }
    return true;
  }
  if (move && _magic_trade_drag_active && _trading_layer) {
    const auto p = _viewport_event_scene_pos(event);
    // A move the layer declines is not consumed, unlike the release below, which always is.
    return p && guarded_value([&] { return _trading_layer->_update_magic_trade_drag(*p); }, false);
  }
  if (release && _magic_trade_drag_active && _trading_layer) {
    guarded([&] { _trading_layer->_finish_magic_trade_drag(false); });
    return true;
  }
  if (move && _trade_bracket_drag_active && _trading_layer) {
    const auto p = _viewport_event_scene_pos(event);
    // When the layer declines, the move travels on to the scene, where _route_scene_move offers it
    // to the same drag once more.
    return p && guarded_value([&] { return _trading_layer->_update_trade_bracket_drag(*p); }, false);
  }
  if (release && _trade_bracket_drag_active && _trading_layer) {
    guarded([&] { _trading_layer->_finish_trade_bracket_drag(false); });
    return true;
  }
  // Runs for releases that no gesture above claimed. False still lets the scene have the release.
  if (release && _drawing_layer) guarded([&] { _drawing_layer->_schedule_selection_refresh_flush(); });
  return false;
}

// ---- stage 4: freehand drafts -----------------------------------------------------------

bool NativeChartView::_route_freehand_viewport(QMouseEvent* event) {
  if (!_drawing_layer) return false;
  const QString kind = _active_kind();
  if (kind != QLatin1String("pen") && kind != QLatin1String("marker")) return false;
  const auto p = _viewport_event_scene_pos(event);
  if (event->type() == QEvent::MouseButtonPress) {
    // A second press during an open draft is declined, so it cannot restart the stroke.
    if (event->button() != Qt::LeftButton || _draft_shape || !p) return false;
    guarded([&] { _drawing_layer->_begin_draft(_tool_mode, *p); });
    return true;
  }
  // From here on a draft is open: its moves are consumed even without a position, so the canvas
  // cannot pan or select under the stroke.
  if (!_draft_shape) return false;
  if (event->type() == QEvent::MouseMove) {
    if (p) guarded([&] { _drawing_layer->_update_draft(*p); });
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    // Adds the release point before the commit, so the stroke ends where the button went up.
    if (p) guarded([&] { _drawing_layer->_update_draft(*p); });
    guarded([&] { _drawing_layer->_commit_draft(); });
    return true;
  }
  return false;
}

// ---- stage 5: scene presses, moves and releases ------------------------------------------

bool NativeChartView::_add_one_click_drawing(const QString& mode, QPointF scene_pos) {
  const auto point = _scene_to_point(scene_pos);
  // Without a view box there is no plot point; the press is then left unclaimed and no shape is
  // built.
  if (!point || !_drawing_layer) return false;
  ChartDrawingLayer& d = *_drawing_layer;
  Json shape = Json::object();
  shape["id"] = d._generate_shape_id().toStdString();
  shape["type"] = mode.toStdString();
  shape["src"] = _panel_id;
  shape["locked"] = false;
  shape["style"] = d._default_shape_style(mode);
  const double x = point->x();
  const double y = point->y();
  if (mode == QLatin1String("hline")) {
    // The snap returns a time and a price; a horizontal line keeps only the price.
    shape["p"] = d._magnet_snap_point(mode, x, y).second;
  } else if (mode == QLatin1String("ray")) {
    const auto [t1, p1] = d._magnet_snap_point(mode, x, y);
    const double tf = _timeframe_seconds > 0 && std::isfinite(_timeframe_seconds) ? _timeframe_seconds : 60.0;
    // The ray's second point lies one timeframe later at the same price: with 300 seconds, t2 is
    // t1 + 300. A timeframe that is not positive and finite counts as 60, and the floor of 1 keeps
    // the two points from coinciding in time.
    const qint64 step = std::max<qint64>(1, std::llround(tf));
    shape["t1"] = t1;
    shape["p1"] = p1;
    shape["t2"] = t1 + step;
    shape["p2"] = p1;
    d._enforce_ray_geometry(shape);
  } else if (mode == QLatin1String("vline")) {
    // A vertical line has no price, so its time is snapped directly instead of through the magnet.
    shape["t"] = _snap_time(x, false);
  } else {  // text
    const auto [t, p] = d._magnet_snap_point(mode, x, y);
    shape["text"] = "Text";
    shape["t"] = t;
    shape["p"] = p;
  }
  d._append_shape(shape);
  // One click places one shape: back in pointer mode, the next press selects instead of adding
  // another.
  d._set_tool_mode(QStringLiteral("pointer"));
  return true;
}

bool NativeChartView::_route_scene_press(QGraphicsSceneMouseEvent* event) {
  // Without the drawing layer nothing is routed, and that includes the start of a price scale
  // drag.
  if (!_drawing_layer) return false;
  ChartDrawingLayer& d = *_drawing_layer;
  const QPointF p = event->scenePos();
  const Qt::MouseButton button = event->button();
  const bool left = button == Qt::LeftButton;
  const bool pointer_like = is_pointer_like(_tool_mode);
  // A trade line under the pointer takes the press before a drawing it crosses.
  const bool on_trade_line =
      left && pointer_like && _trading_layer &&
      guarded_value([&] { return _trading_layer->_scene_hits_movable_trade_position(p); }, false);
  std::optional<QString> at_press;
  // The id stays empty for drawing tools and on a trade line. The left press then counts as
  // missing every drawing and clears the selection below, unless it is on the focus UI.
  if (pointer_like && !on_trade_line) {
    at_press = guarded_value([&] { return d._drawing_id_at_scene_pos(p); }, std::nullopt);
  }
  const bool on_focus_ui = guarded_value([&] { return d._scene_hits_focus_ui(p); }, false);
  if (left && !at_press && !on_focus_ui) guarded([&] { d._clear_selected_drawing(true); });
  if (left && _trading_layer &&
      !guarded_value([&] { return _trading_layer->_scene_hits_managed_trade_action(p); }, false)) {
    guarded([&] { _trading_layer->_collapse_managed_trade_action_menus(); });
  }
  if (left && at_press && pointer_like) {
    // Has to precede the Ctrl rules further down, which act only when the pressed drawing is also
    // the selected one.
    guarded([&] { d._focus_drawing_for_direct_interaction(*at_press); });
    if (guarded_value([&] { return d._should_begin_fib_rr_footprint_drag(*at_press, p); }, false) &&
        guarded_value([&] { return d._begin_fib_rr_footprint_drag(*at_press, p); }, false)) {
      return true;
    }
  }
  const bool in_scale = _is_in_price_scale_area(p);
  if (left && !_draft_shape && pointer_like && !in_scale && _trading_layer &&
      !guarded_value([&] { return _scene_hits_price_alert_button(p); }, false)) {
    // The entry may be empty and is passed on as it is; the layer decides whether a bracket drag
    // starts. If it declines, the press goes on through the rules below.
    const auto entry = guarded_value([&] { return _trading_layer->_trade_entry_shape_at_scene_pos(p); }, std::nullopt);
    if (guarded_value([&] { return _trading_layer->_start_trade_bracket_drag(entry, p); }, false)) return true;
  }
  if (left && (event->modifiers() & Qt::ControlModifier) && pointer_like && at_press && _selected_drawing_id &&
      *_selected_drawing_id == *at_press) {
    const Json* shape = d._shape_by_id(*at_press);
    const bool locked = shape && shape->is_object() && shape->value("locked", false) == true;
    const bool path = d._has_editable_path_item(*at_press);
    // Ctrl on an unlocked, editable path inserts a point there and consumes the press. Locked
    // paths and other shapes take the duplicate branch instead.
    if (!locked && path) {
      if (guarded_value([&] { return d._insert_path_point_from_scene_pos(*at_press, p); }, false)) {
        guarded([&] { d._on_drawing_changed(*at_press); });
        return true;
      }
    } else if (shape && guarded_value([&] { return d._is_copyable_shape(*shape); }, false)) {
      guarded([&] {
        // Only arms the copy. The press is not consumed, so the item still receives it and can be
        // dragged; a release without a clone drops the armed state again.
        d._arm_ctrl_drag_duplicate(*at_press, p);
        d._mark_chart_interaction_active();
      });
    }
  }
  if (left && !_draft_shape && pointer_like &&
      (guarded_value([&] { return d._scene_hits_movable_drawing(p); }, false) ||
       (_trading_layer &&
        guarded_value([&] { return _trading_layer->_scene_hits_movable_trade_position(p); }, false)))) {
    // The flag is raised first, then false hands the press to the scene, whose item does the
    // dragging. The rules below for the scale and the drawing tools are thereby skipped.
    guarded([&] { d._mark_chart_interaction_active(); });
    return false;
  }
  const QString kind = _active_kind();
  // Paths are built click by click: the first left press opens the draft and later ones add
  // points. This stands before the price scale rule, so a path press over the scale adds to the
  // path instead of scaling.
  if (_tool_mode == QLatin1String("path") || kind == QLatin1String("path")) {
    if (left) {
      if (_draft_shape) {
        guarded([&] { d._append_path_draft_point(p); });
      } else {
        guarded([&] { d._begin_draft(QStringLiteral("path"), p); });
      }
      return true;
    }
    if (button == Qt::RightButton) {
      // A right press also brings a context menu event, which this view answers with a price alert
      // request. The guard is therefore armed before the draft is finished.
      guarded([&] { _arm_context_menu_guard(240); });
      guarded([&] { d._finish_path_draft(); });
      return true;
    }
  }
  if (!left) return false;
  if (in_scale) {
    // An alert reaching into the scale area keeps its press; elsewhere on the scale even a drawing
    // tool starts a scale drag.
    if (guarded_value([&] { return _scene_hits_price_alert(p); }, false)) return false;
    return _begin_price_scale_drag(p);
  }
  static const QStringList one_click = {QStringLiteral("ray"), QStringLiteral("hline"), QStringLiteral("vline"),
                                        QStringLiteral("text")};
  // An open draft's kind governs the press, else the tool mode.
  if (one_click.contains(kind)) {
    return guarded_value([&] { return _add_one_click_drawing(kind, p); }, false);
  }
  static const QStringList two_point = {QStringLiteral("rr"),    QStringLiteral("box"),   QStringLiteral("fib"),
                                        QStringLiteral("arrow"), QStringLiteral("ruler"), QStringLiteral("trend"),
                                        QStringLiteral("circle")};
  if (two_point.contains(kind)) {
    // The press only opens the draft: _route_scene_move stretches it and _route_scene_release
    // commits it, so these shapes are drawn in one drag.
    guarded([&] { d._begin_draft(kind, p); });
    return true;
  }
  if ((kind == QLatin1String("pen") || kind == QLatin1String("marker")) && !_draft_shape) {
    guarded([&] { d._begin_draft(kind, p); });
    return true;
  }
  return false;
}

bool NativeChartView::_route_scene_move(QGraphicsSceneMouseEvent* event) {
  if (!_drawing_layer) return false;
  ChartDrawingLayer& d = *_drawing_layer;
  const QPointF p = event->scenePos();
  // A move reports no changed button, so the set of held ones is read instead.
  const bool left_held = event->buttons() & Qt::LeftButton;
  if (left_held && guarded_value([&] { return d._active_fib_rr_footprint_drag(); }, false) &&
      guarded_value([&] { return d._update_fib_rr_footprint_drag(p); }, false)) {
    return true;
  }
  if (_moving_drawing_id) {
    // The id is copied because the calls may reset the member it lives in. The move is not
    // consumed here, so the item keeps following the pointer.
    const QString id = *_moving_drawing_id;
    guarded([&] { d._sync_shape_from_item(id, true); });
    guarded([&] { d._sync_ctrl_drag_duplicate_preview(); });
  } else if (left_held && _selected_drawing_id) {
    const auto it = _drawing_items.constFind(*_selected_drawing_id);
    // Straight lines can be dragged without _moving_drawing_id being set, so a selected one is
    // synced whenever the left button is held.
    if (it != _drawing_items.cend() && (it->type == QLatin1String("hline") || it->type == QLatin1String("vline"))) {
      const QString id = *_selected_drawing_id;
      guarded([&] { d._sync_shape_from_item(id, true); });
    }
  }
  if (_trade_bracket_drag_active && _trading_layer &&
      guarded_value([&] { return _trading_layer->_update_trade_bracket_drag(p); }, false)) {
    return true;
  }
  if (_transient_ruler_active && guarded_value([&] { return d._update_transient_ruler_preview(p); }, false)) {
    return true;
  }
  if (_price_scale_drag_active && _price_scale_drag_start_range) {
    _apply_price_scale_drag(p);
    return true;
  }
  if (_draft_shape) {
    guarded([&] { d._update_draft(p); });
    return true;
  }
  // Reached only when no gesture claimed the move, so the hover cursor does not interfere with
  // drags.
  _update_price_scale_cursor(p);
  return false;
}

bool NativeChartView::_route_scene_release(QGraphicsSceneMouseEvent* event) {
  if (!_drawing_layer) return false;
  ChartDrawingLayer& d = *_drawing_layer;
  const QPointF p = event->scenePos();
  // Each gesture in progress takes the release before the general draft commit, in the order of
  // the tests. Only one is finished per release.
  if (guarded_value([&] { return d._active_fib_rr_footprint_drag(); }, false)) {
    guarded([&] { d._finish_fib_rr_footprint_drag(false); });
    return true;
  }
  if (_trade_bracket_drag_active && _trading_layer) {
    guarded([&] { _trading_layer->_finish_trade_bracket_drag(false); });
    return true;
  }
  if (_transient_ruler_active) {
    guarded([&] { d._finish_transient_ruler_preview(true); });
    return true;
  }
  if (_price_scale_drag_active) {
    _end_price_scale_drag(p);
    return true;
  }
  // A path draft outlives the release. Were this test below the general commit, the first click
  // would already close the path.
  if (_draft_shape && _active_kind() == QLatin1String("path")) return true;
  if (guarded_value([&] { return d._active_trend_shift_edit_session(); }, false)) {
    guarded([&] { d._finish_trend_shift_edit_session(false); });
    return true;
  }
  if (_draft_shape) {
    guarded([&] { d._update_draft(p); });
    guarded([&] { d._commit_draft(); });
    return true;
  }
  if (_moving_drawing_id) {
    const QString id = *_moving_drawing_id;
    // The item still has to handle this release, as false is returned below, so finalizing waits
    // for the event loop. The id is captured by value because the member may have changed by then,
    // and the layer is tested again.
    QTimer::singleShot(0, this, [this, id] {
      if (_drawing_layer) guarded([&] { _drawing_layer->_finalize_active_drawing_move(id); });
    });
  } else if (_ctrl_drag_duplicate_state && _ctrl_drag_duplicate_state->is_object() &&
             !_ctrl_drag_duplicate_state->contains("clone_id")) {
    // Ctrl was pressed on a drawing but no clone came of it, so the armed copy is dropped and
    // cannot leak into the next drag.
    _ctrl_drag_duplicate_state.reset();
  }
  guarded([&] { d._schedule_selection_refresh_flush(); });
  return false;
}

// ---- hover and clicks ---------------------------------------------------------------------

void NativeChartView::_on_mouse_moved(QPointF s) {
  if (_pointer_left_chart) return;  // held back by the relay from before the pointer left
  _last_scene_mouse_pos = s;
  _hover_scene_mouse_pos = s;
  // Outside the plot only the hover position is dropped; _last_scene_mouse_pos keeps the point.
  if (!_plot_scene_rect().contains(s)) {
    _hover_scene_mouse_pos.reset();
    guarded([&] { _hide_local_crosshair(); });
    return;
  }
  const auto raw = _scene_to_point(s);
  if (!raw) return;
  const bool selecting = _replay.selecting;
  if (_drawing_layer) {
    // The "cursor" tool shows the magnet-snapped guides, while "pointer" only records the snapped
    // values and keeps the crosshair hidden. An open draft or a replay selection prevents the
    // hiding.
    if (_tool_mode == QLatin1String("cursor")) {
      guarded([&] {
        const auto [x, y, t] = _drawing_layer->_magnet_hover_values(raw->x(), raw->y());
        _apply_local_hover_guides(x, y, t, true);
      });
    } else if (_tool_mode == QLatin1String("pointer")) {
      guarded([&] {
        const auto [x, y, t] = _drawing_layer->_magnet_hover_values(raw->x(), raw->y());
        const auto sp = _scene_pos_for_plot_point(x, y);
        // If the snapped point has no scene position, the raw pointer position stands in.
        _apply_hidden_hover_state(x, y, t, sp ? sp : std::optional<QPointF>(s));
      });
      if (!_draft_shape && !selecting) guarded([&] { _hide_local_crosshair(); });
    } else if (!_draft_shape && !selecting) {
      guarded([&] { _hide_local_crosshair(); });
    }
  }
  if (selecting) {
    guarded([&] {
      // Uses the raw x, not the snapped one. The line is placed on the bar: index 42 with a step
      // of 60 gives 2520. An index outside the candles leaves the preview time and the line as
      // they were, but the mask is still updated.
      const int idx = _index_for_plot_x(raw->x());
      _replay_preview_index = idx;
      if (idx >= 0 && idx < _all_candles.size()) {
        _replay_preview_time = _all_candles.at(idx).time;
        if (_selection_line) _selection_line->setValue(idx * _plot_bar_step);
      }
      _update_replay_mask();
    });
  }
}

void NativeChartView::_on_mouse_clicked(const canvas::MouseClickEvent& event) {
  if (event.button == Qt::LeftButton && _replay.selecting) {
    // The start bar is sought in three steps: the last hovered index, then the bar under the
    // selection line, then the time at the click. A negative index means that no bar was found.
    int idx = _replay_preview_index;
    if (idx < 0 && _selection_line) {
      idx = guarded_value([&] { return _index_for_plot_x(_selection_line->value()); }, -1);
    }
    if (idx >= 0) {
      guarded([&] { start_chart_replay_at_index(idx, {.preserve_view = true}); });
    } else {
      const qint64 t = guarded_value([&] { return _resolve_replay_target_time(event.scenePos); }, qint64{0});
      guarded([&] { start_chart_replay_at_time(t, {.preserve_view = true}); });
    }
    return;
  }
  _focus_chart_surface();
  if (!_drawing_layer) return;
  ChartDrawingLayer& d = *_drawing_layer;
  const QPointF p = event.scenePos;
  // Any button's double click ends here, even on empty space, so it never clears the selection.
  if (event.isDouble) {
    if (const auto id = guarded_value([&] { return d._drawing_id_at_scene_pos(p); }, std::nullopt)) {
      guarded([&] { d._on_drawing_double_clicked(*id); });
    }
    return;
  }
  if (event.button != Qt::LeftButton) return;
  if (guarded_value([&] { return d._scene_hits_focus_ui(p); }, false)) return;
  const bool on_trade = _trading_layer &&
                        guarded_value([&] { return _trading_layer->_scene_hits_movable_trade_position(p); }, false);
  if (on_trade) return;  // the line's click, not a drawing's it crosses
  if (const auto id = guarded_value([&] { return d._drawing_id_at_scene_pos(p); }, std::nullopt)) {
    guarded([&] { d._on_drawing_single_clicked(*id); });
    return;
  }
  // Clicking an alert keeps the selected drawing; only a click that hits nothing tested above
  // clears it.
  const bool on_alert = guarded_value([&] { return _scene_hits_price_alert(p); }, false);
  if (!on_alert) guarded([&] { d._clear_selected_drawing(true); });
}

// ---- window, resize and context menu --------------------------------------------------------

void NativeChartView::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting keeps the event from climbing to the parent widget. The alert request itself comes
  // from the event filter.
  if (event) event->accept();
}

void NativeChartView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event && event->type() == QEvent::StyleChange) guarded([&] { _follow_application_theme(); });
  if (!event || (event->type() != QEvent::WindowStateChange && event->type() != QEvent::ActivationChange)) return;
  QWidget* w = window();
  // A view whose window is minimized or inactive drops its half-done drawing state, since the
  // release that would end a drag may never arrive.
  const bool gone = w && (w->isMinimized() || !w->isActiveWindow());
  if (gone) {
    if (_drawing_layer) guarded([&] { _drawing_layer->_reset_transient_drawing_state_for_window_transition(); });
  } else {
    // Restoring waits for the event loop, so the window change is complete before the layer acts.
    QTimer::singleShot(0, this, [this] {
      if (_drawing_layer) guarded([&] { _drawing_layer->_restore_after_window_transition(); });
    });
  }
}

void NativeChartView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Everything placed by viewport size or scene geometry is laid out again after the base class
  // has handled the resize. Each step is guarded separately, so the steps stay independent of one
  // another.
  guarded([&] { _position_replay_controls(); });
  if (_drawing_layer) guarded([&] { _drawing_layer->_position_tools_panel(); });
  guarded([&] { _position_tf_quick_panel(); });
  guarded([&] {
    if (_grid_overlay) _grid_overlay->sync_geometry();
  });
  guarded([&] { _rebuild_session_overlay_payload(); });
  guarded([&] { _sync_runtime_line_geometry(); });
  guarded([&] { _update_last_price_line(); });
  guarded([&] { _update_crosshair_badges(); });
  guarded([&] { _refresh_price_alert_items(); });
  if (_trading_layer) guarded([&] { _trading_layer->_refresh_managed_trade_overlays(); });
  if (_drawing_layer) {
    guarded([&] { _drawing_layer->_refresh_dynamic_drawing_overlays(); });
    guarded([&] { _drawing_layer->_refresh_drawing_focus_ui(); });
  }
  guarded([&] { _update_replay_mask(); });
}

void NativeChartView::_paint_viewport(QPaintEvent* event) {
  // Not tested for null: eventFilter calls this only for the viewport's own paint events, which
  // require a canvas.
  canvas::PlotCanvas* canvas = _plot_widget;
  // A translucent background blends over what the device held before, so
  // only an opaque one gives the same pixels whatever lay there.
  if (!canvas->backgroundBrush().isOpaque()) {
    // Cleared because the paint below bypasses the keeper, so what it held would no longer match
    // the screen.
    _viewport_keeper.clear();
    ViewportEventAccess::send(canvas, event);
    return;
  }
  // The callback calls viewportEvent() directly; sending the event to the viewport again would
  // pass through this filter and end up here once more.
  _viewport_keeper.paint(canvas->viewport(), event, [&](QPaintEvent* e) { ViewportEventAccess::send(canvas, e); });
}

}  // namespace orvanta
