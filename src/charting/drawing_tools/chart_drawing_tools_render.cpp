// Rendering the drawings payload: the full render, the items of one drawing
// by kind, their signal wiring, the read-back of a dragged item, overlay
// refreshes after view changes and the purge of stray drawing items.

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QTimer>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/ellipse_roi.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/line_segment_roi.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/rect_roi.h"
#include "charting/canvas/region_item.h"
#include "charting/canvas/rich_text_item.h"
#include "charting/canvas/text_item.h"
#include "charting/canvas/view_box.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/chart_drawing_tools_text_support.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/drawing_tools/interactive_text_item.h"
#include "charting/drawing_tools/rendered_drawing_item_reader.h"
#include "charting/view/candle_item.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_sessions_overlay_item.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/time_axis_overlay_item.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

// The fallback covers a non-object, a missing or null field and a non-finite result, so callers
// get a finite number as long as their fallback is one.
double number_of(const Json& object, const char* key, double fallback = 0.0) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  const double v = json_number_or_zero(&*it);
  return std::isfinite(v) ? v : fallback;
}

// A drawing without the field is unlocked.
bool locked_of(const Json& shape) {
  const auto it = shape.find("locked");
  return it != shape.end() && json_truthy(*it);
}

using shape_fields::style_of;

// Kinds defined by two points and built on a LineSegmentRoi in _create_drawing_item.
bool is_segment_kind(const QString& kind) {
  return kind == QLatin1String("trend") || kind == QLatin1String("arrow") || kind == QLatin1String("ruler") ||
         kind == QLatin1String("fib") || kind == QLatin1String("rr");
}

// Kinds whose overlays follow the view and get refreshed after a move.
bool has_dynamic_overlays(const QString& kind) {
  // Comparisons, which check the length first, cost less than hashing the
  // kind: this runs for every drawing on every pan step.
  return kind == QLatin1String("rr") || kind == QLatin1String("box") || kind == QLatin1String("fib") ||
         kind == QLatin1String("ray") || kind == QLatin1String("hline") || kind == QLatin1String("trend") ||
         kind == QLatin1String("vline") || kind == QLatin1String("circle");
}

// Entries of the stored point list: a lone point is not a stroke.
qsizetype stored_point_count(const Json& shape) {
  // A missing or non-array list counts as 0, so that such a path or stroke is not drawn.
  const auto it = shape.find("points");
  return it != shape.end() && it->is_array() ? static_cast<qsizetype>(it->size()) : 0;
}

// Kinds whose root item takes its geometry from the view and has to be synced after a view change,
// before its overlays are refreshed.
bool is_scene_line_kind(const QString& kind) {
  return kind == QLatin1String("ray") || kind == QLatin1String("hline") || kind == QLatin1String("vline");
}

// Guide lines stand for both hline and vline. A null root or one of another class passes through
// both casts without effect.
void sync_scene_root(QGraphicsItem* root) {
  if (auto* g = dynamic_cast<GuideLineItem*>(root)) {
    g->sync_geometry();
  } else if (auto* r = dynamic_cast<HorizontalRayItem*>(root)) {
    r->sync_geometry();
  }
}

}  // namespace

// ---- full render -----------------------------------------------------------------

void ChartDrawingTools::_render_drawings() {
  // Gives the reference below something to bind to when the payload has no shapes; being static,
  // it outlives the call.
  static const Json no_shapes = Json::array();
  const auto found = _view._drawings_payload().find("shapes");
  const Json& shapes = found != _view._drawings_payload().end() ? *found : no_shapes;
  const bool has_shapes = shapes.is_array() && !shapes.empty();
  // Without the time index, times cannot be placed on the plot. Drawings on screen are taken down
  // rather than left at old positions, except during a move, when the item being dragged has to
  // survive.
  if (has_shapes && !_drawings_time_index_ready()) {
    if (!_view._moving_drawing_id) {
      _clear_rendered_drawings();
      _sync_tool_action_states();
      guarded([&] { _refresh_drawing_focus_ui(); });
    }
    return;
  }
  if (_view._moving_drawing_id) {
    // A render would remove the item being dragged. The request is noted in this flag instead, so
    // that it can be made up for when the move is over.
    _view._drawings_render_deferred_while_moving = true;
    return;
  }
  _view._drawings_render_deferred_while_moving = false;
  _clear_rendered_drawings();
  if (has_shapes) {
    // Trimmed so that stray spaces in the stored selection do not make the drawing render as
    // unselected.
    const QString selected = _view._selected_drawing_id.value_or(QString()).trimmed();
    for (const Json& shape : shapes) {
      if (!shape.is_object()) continue;
      const QString id = text_of(shape, "id");
      // The id is the key of the item table, so a shape without one cannot be tracked and is not
      // drawn.
      if (id.isEmpty()) continue;
      std::optional<DrawingRenderInfo> info = _create_drawing_item(shape, id == selected);
      if (!info) continue;
      // The reference names the entry in the table, not the local info, so that the state applied
      // next lands in the stored copy.
      DrawingRenderInfo& stored = _view._drawing_items[id] = std::move(*info);
      guarded([&] { _apply_drawing_item_state(id, shape, stored); });
    }
  }
  _sync_tool_action_states();
  guarded([&] { _refresh_drawing_focus_ui(); });
  // Comes last because it looks at the finished payload and schedules another pass over view-bound
  // items once control is back in the event loop.
  _queue_drawings_geometry_sync_after_render();
}

void ChartDrawingTools::_clear_rendered_drawings() {
  // The table is emptied before the first item goes. Code run by a removal then finds no entries
  // with dead pointers, and the purge at the end sees leftover drawing items as untracked.
  const DrawingItemTable entries = std::exchange(_view._drawing_items, {});
  for (const DrawingRenderInfo& info : entries) {
    // An arrow's head is not part of `items`, so it needs its own removal, and it goes before the
    // line it was created for.
    if (info.arrow_child) guarded([&] { _remove_plot_item(info.arrow_child); });
    for (QGraphicsItem* item : info.items) guarded([&] { _remove_plot_item(item); });
  }
  _purge_untracked_scene_drawing_items();
}

// ---- items of one drawing --------------------------------------------------------

std::optional<DrawingRenderInfo> ChartDrawingTools::_create_drawing_item(const Json& shape, bool selected) {
  // Builds the items for one shape, adds them to the scene and wires them. No result means no
  // plot, an unknown kind, too few points or an exception; the caller then skips the drawing. The
  // caller also has to store the result, as the items are not in the table yet.
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot || !shape.is_object()) return std::nullopt;
  QGraphicsScene* scene = plot->canvasScene();
  const QString kind = text_of(shape, "type").toLower();
  const QString id = text_of(shape, "id");
  const bool locked = locked_of(shape);
  const bool movable = !locked;
  const Json& style = style_of(shape);
  const QString tag = text_of(style, "tag").toLower();
  try {
    // Without a pen for the shape, an invisible one is used.
    const QPen pen = _shape_pen(shape, selected).value_or(QPen(Qt::NoPen));
    // Hovering shows the look of a selected drawing, since this is the same pen request with
    // `selected` set.
    const QPen hover_pen = _shape_pen(shape, true).value_or(QPen(Qt::NoPen));
    DrawingRenderInfo info;
    info.type = kind;
    // The root is always the first entry of `items`, with the overlays after it.
    // _refresh_shape_overlay_items depends on this order when it replaces what follows the first
    // entry.
    auto finish = [&](QGraphicsItem* root, const QList<QGraphicsItem*>& overlays) {
      info.item = root;
      info.items = {root};
      info.items += overlays;
    };

    if (kind == QLatin1String("hline") || kind == QLatin1String("vline")) {
      auto* line = new GuideLineItem(&_view, kind == QLatin1String("hline") ? QStringLiteral("horizontal")
                                                                             : QStringLiteral("vertical"),
                                     true, true);
      line->setPen(pen);
      line->setHoverPen(hover_pen);
      // A horizontal line sits at its price as stored; a vertical one stores a time, which has to
      // be turned into a plot x first.
      line->setValue(kind == QLatin1String("hline") ? number_of(shape, "p")
                                                     : _view._plot_x_for_time(number_of(shape, "t"), false));
      scene->addItem(line);
      // Wired after the value is set, so placing the line does not reach the handlers as if the
      // user had moved it.
      _connect_line_item(id, line);
      finish(line, _build_drawing_overlay_items(kind, shape, selected, line));
      // Lines tagged trade_sltp get an action overlay, and so does the order line of a pending
      // order. The sl and tp lines of a pending order have another role and get none.
      const bool trade_action =
          kind == QLatin1String("hline") &&
          (tag == QLatin1String("trade_sltp") ||
           (tag == QLatin1String("trade_pending_order") && text_of(style, "role").toLower() == QLatin1String("order")));
      if (trade_action) {
        ChartTradingLayer* trading = _view.trading_layer();
        if (QGraphicsItem* action = trading ? trading->_make_managed_trade_action_overlay(id) : nullptr) {
          info.items.append(action);
          // The overlay is listed twice on purpose: in `items` so that it is removed with the
          // drawing, and here so that an overlay refresh can recognise and keep it.
          info.managed_trade_action_item = action;
        }
      }
      return info;
    }

    if (kind == QLatin1String("ray")) {
      auto* ray = new HorizontalRayItem(&_view, true, true);
      ray->setPen(pen);
      ray->setHoverPen(hover_pen);
      // A ray is placed by its first point alone; its second point is kept in step by
      // _sync_shape_from_item.
      ray->setAnchor(_view._plot_x_for_time(number_of(shape, "t1"), false), number_of(shape, "p1"));
      scene->addItem(ray);
      _connect_line_item(id, ray);
      finish(ray, _build_drawing_overlay_items(kind, shape, selected, ray));
      return info;
    }

    if (kind == QLatin1String("text")) {
      QString text = QString::fromStdString(shape.value("text", Json("")).is_string() ? shape["text"].get<std::string>()
                                                                                     : std::string());
      // Blank text would leave nothing to see or click, so a placeholder is shown. The stored
      // shape is not changed.
      if (text.trimmed().isEmpty()) text = QStringLiteral("Text");
      // The last argument is false for a locked text even when it is selected.
      auto* item = new InteractiveTextItem(id, text, QStringLiteral("#ffffff"), QPointF(0.0, 1.0), selected && !locked);
      item->setPos(_view._plot_x_for_time(number_of(shape, "t"), false), number_of(shape, "p"));
      plot->addItem(item, true);
      _connect_text_item(id, item);
      // A text item has no overlays, so `items` holds just the root.
      finish(item, {});
      return info;
    }

    if (is_segment_kind(kind)) {
      const auto [x1, y1, x2, y2] = _shape_plot_points(shape);
      auto* roi = new canvas::LineSegmentRoi(QPointF(x1, y1), QPointF(x2, y2));
      // A locked drawing stays in place; the other interactions are still wired below, so it can
      // be clicked.
      roi->setTranslatable(movable);
      if (kind == QLatin1String("fib") || kind == QLatin1String("rr")) {
        // Fib and rr draw their line with a guide pen instead of the shape pen. It is set as base
        // and as current pen, and the hover pen is again the selected variant.
        const QPen guide = kind == QLatin1String("fib") ? _fib_guide_pen(shape, selected) : _rr_guide_pen(shape, selected);
        roi->setPen(guide);
        roi->setCurrentPen(guide);
        roi->setHoverPen(kind == QLatin1String("fib") ? _fib_guide_pen(shape, true) : _rr_guide_pen(shape, true));
      } else {
        roi->setPen(pen);
      }
      plot->addItem(roi, true);
      _connect_roi_item(id, roi);
      // An arrow has a head instead of overlays. The head is built from the finished line and
      // takes its colour, with a width of at least 1: a pen of 0.5 gives 1, a pen of 3 stays 3.
      const bool with_overlays = kind != QLatin1String("arrow");
      finish(roi, with_overlays ? _build_drawing_overlay_items(kind, shape, selected, roi) : QList<QGraphicsItem*>{});
      if (kind == QLatin1String("arrow")) {
        info.arrow_child = _create_arrow_child(roi, pen.color(), std::max(1.0, pen.widthF()));
      }
      return info;
    }

    if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
      const bool box = kind == QLatin1String("box");
      // The rectangle comes from the display helpers rather than straight from the stored corners.
      const QRectF r = box ? _box_display_plot_rect(shape) : _circle_display_plot_rect(shape);
      canvas::RoiItem* roi = box ? static_cast<canvas::RoiItem*>(new canvas::RectRoi(r.topLeft(), r.size(), false))
                                 : new canvas::EllipseRoi(r.topLeft(), r.size());
      roi->setTranslatable(movable);
      roi->setPen(pen);
      _apply_box_item_bounds(roi);
      // A locked box or circle gets no resize handles, and with translation switched off above it
      // can be neither moved nor resized.
      if (!locked) box ? _configure_box_handles(roi) : _configure_circle_handles(roi);
      // The item itself paints no fill.
      roi->setBrush(Qt::NoBrush);
      plot->addItem(roi, true);
      _connect_roi_item(id, roi);
      finish(roi, _build_drawing_overlay_items(kind, shape, selected, roi));
      return info;
    }

    if (kind == QLatin1String("path")) {
      const QList<QPointF> points = _shape_plot_points_list(shape);
      // Both counts must reach two. One stored point that comes out as two plotted points is still
      // refused.
      if (points.size() < 2 || stored_point_count(shape) < 2) return std::nullopt;
      EditablePathOptions options;
      options.pen = pen;
      options.movable = movable;
      auto* path = new EditablePathROI(points, false, Qt::ControlModifier, 12.0, QPointF(0, 0), options);
      plot->addItem(path, true);
      _connect_roi_item(id, path);
      finish(path, {});
      return info;
    }

    if (kind == QLatin1String("pen") || kind == QLatin1String("marker")) {
      const QList<QPointF> points = _shape_plot_points_list(shape);
      if (points.size() < 2 || stored_point_count(shape) < 2) return std::nullopt;
      // The stroke is given its own id and reports it in its signals, so the wiring below needs
      // none.
      auto* stroke = new FreehandStrokeItem(id, points, _make_freehand_pen(shape, selected),
                                            _make_freehand_selection_pen(shape), movable);
      // Wired before it is placed and selected, unlike the other items here.
      _connect_stroke_item(stroke);
      plot->addItem(stroke, true);
      if (selected) stroke->setSelected(true);
      finish(stroke, {});
      return info;
    }
  } catch (...) {
    // Items already placed stay untracked until the next purge.
  }
  // Reached by unknown kinds and after an exception.
  return std::nullopt;
}

// ---- wiring ----------------------------------------------------------------------

void ChartDrawingTools::_connect_line_item(const QString& shape_id, InteractiveLineItem* item) {
  // The item is the context object of its connections, so they end with it. The handlers capture
  // the id by value and look the drawing up again, which keeps them valid after the payload
  // changes. Dragging and a change of position both lead to _on_drawing_position_changed.
  if (!item) return;
  guarded([&] {
    QObject::connect(item, &InteractiveLineItem::sigClicked, item,
                     [this, shape_id] { guarded([&] { _on_drawing_single_clicked(shape_id); }); });
  });
  guarded([&] {
    QObject::connect(item, &InteractiveLineItem::sigPressed, item,
                     [this, shape_id] { guarded([&] { _on_line_item_pressed(shape_id); }); });
  });
  guarded([&] {
    QObject::connect(item, &InteractiveLineItem::sigDragged, item,
                     [this, shape_id] { guarded([&] { _on_drawing_position_changed(shape_id); }); });
  });
  guarded([&] {
    QObject::connect(item, &InteractiveLineItem::sigPositionChanged, item,
                     [this, shape_id] { guarded([&] { _on_drawing_position_changed(shape_id); }); });
  });
  guarded([&] {
    QObject::connect(item, &InteractiveLineItem::sigReleased, item,
                     [this, shape_id](bool moved) { guarded([&] { _on_line_item_released(shape_id, moved); }); });
  });
  // One turn later, so that nothing done while the item is built commits.
  QTimer::singleShot(0, item, [this, item, shape_id] {
    // The timer also has the item as context, so if a render removes the item before the next
    // turn, this never runs on a dead pointer.
    guarded([&] {
      QObject::connect(item, &InteractiveLineItem::sigPositionChangeFinished, item,
                       [this, shape_id] { guarded([&] { _on_drawing_changed(shape_id); }); });
    });
  });
}

void ChartDrawingTools::_connect_roi_item(const QString& shape_id, canvas::RoiItem* item) {
  if (!item) return;
  guarded([&] {
    QObject::connect(item, &canvas::RoiItem::sigClicked, item,
                     [this, shape_id] { guarded([&] { _on_drawing_single_clicked(shape_id); }); });
  });
  // For these items the change signals as well as the finish signal wait one turn, so that setting
  // up handles and bounds is not taken for an edit. Clicks are wired at once.
  QTimer::singleShot(0, item, [this, item, shape_id] {
    guarded([&] {
      QObject::connect(item, &canvas::RoiItem::sigRegionChanged, item,
                       [this, shape_id] { guarded([&] { _on_drawing_position_changed(shape_id); }); });
    });
    guarded([&] {
      // Two handlers share this signal. Qt calls them in the order of connection, so the stored
      // shape is synced by _on_drawing_position_changed before _on_drawing_live_changed sees it.
      QObject::connect(item, &canvas::RoiItem::sigRegionChanged, item,
                       [this, shape_id] { guarded([&] { _on_drawing_live_changed(shape_id); }); });
    });
    guarded([&] {
      QObject::connect(item, &canvas::RoiItem::sigRegionChangeFinished, item,
                       [this, shape_id] { guarded([&] { _on_drawing_changed(shape_id); }); });
    });
  });
}

namespace {
// Text items and freehand strokes have signals of the same names that carry the drawing's id, so
// one template serves both. A drag is seen at its start and its end; the steps in between are not
// wired here.
template <class Item, class Tools>
void connect_own_id_item(Tools* tools, Item* item) {
  guarded([&] {
    QObject::connect(item, &Item::clicked, item,
                     [tools](const QString& id) { guarded([&] { tools->_on_drawing_single_clicked(id); }); });
  });
  guarded([&] {
    QObject::connect(item, &Item::double_clicked, item,
                     [tools](const QString& id) { guarded([&] { tools->_queue_drawing_double_click_focus(id); }); });
  });
  guarded([&] {
    QObject::connect(item, &Item::move_started, item,
                     [tools](const QString& id) { guarded([&] { tools->_begin_drawing_move(id); }); });
  });
  guarded([&] {
    QObject::connect(item, &Item::move_finished, item,
                     [tools](const QString& id) { guarded([&] { tools->_on_drawing_changed(id); }); });
  });
}
}  // namespace

// The id argument is unused because the item reports its own.
void ChartDrawingTools::_connect_text_item(const QString&, InteractiveTextItem* item) {
  if (item) connect_own_id_item(this, item);
}

void ChartDrawingTools::_connect_stroke_item(FreehandStrokeItem* item) {
  if (item) connect_own_id_item(this, item);
}

// The drawing is focused first and the move begins after that. _on_line_item_released ends the
// move again when the press was no more than a click.
void ChartDrawingTools::_on_line_item_pressed(const QString& shape_id) {
  if (shape_id.trimmed().isEmpty()) return;
  _focus_drawing_for_direct_interaction(shape_id);
  _begin_drawing_move(shape_id);
}

void ChartDrawingTools::_on_line_item_released(const QString&, bool moved) {
  // A release after real movement is left to sigPositionChangeFinished and _on_drawing_changed;
  // ending the move here as well would come on top of that.
  if (!moved) _end_drawing_move();
}

// ---- read-back of live geometry --------------------------------------------------

void ChartDrawingTools::_sync_shape_from_item(const QString& raw_id, bool refresh_overlays) {
  // Copies the position of the live item into the stored shape for hline, vline, ray, text and
  // trend. It creates no undo step and emits nothing; that is left to the callers.
  const QString shape_id = raw_id.trimmed();
  if (shape_id.isEmpty()) return;
  // While a shift edit of this trend is running, the session determines its geometry, and a
  // read-back would overwrite it.
  if (_view._trend_shift_edit_session && _view._trend_shift_edit_session->is_object() &&
      text_of(*_view._trend_shift_edit_session, "shape_id") == shape_id) {
    return;
  }
  const auto it = _view._drawing_items.find(shape_id);
  Json* shape = _shape_by_id(shape_id);
  // Both the item and the shape are needed: the one is read, the other written.
  if (it == _view._drawing_items.end() || !shape) return;

  if (_ctrl_drag_duplicate_session(shape_id)) {
    // A duplicate session keeps the stored shape; only its live shape moves.
    if (std::optional<Json> live = _ctrl_drag_duplicate_live_shape(shape_id)) {
      (*_view._ctrl_drag_duplicate_state)["live_shape"] = *live;
      // The overlays are drawn from the live shape, as the stored one still holds the old
      // position.
      if (refresh_overlays) _refresh_shape_overlay_items(shape_id, &*live);
    }
    return;
  }

  QGraphicsItem* root = it->item;
  if (!root) return;
  const QString kind = it->type;
  // Undoes the mapping by _plot_x_for_time with which the items were placed; both are called with
  // the same flag.
  auto time_at = [this](double x) { return _view._time_for_plot_x(x, false); };
  if (kind == QLatin1String("hline")) {
    auto* line = dynamic_cast<GuideLineItem*>(root);
    if (!line) return;
    double price = line->value();
    // A non-finite value must not reach the payload, so the stored price stays.
    if (!std::isfinite(price)) return;
    const Json& style = style_of(*shape);
    const bool pending = text_of(style, "tag").toLower() == QLatin1String("trade_pending_order");
    if (pending) {
      ChartTradingLayer* trading = _view.trading_layer();
      // The trading layer may hold a pending level within limits. No result leaves the stored
      // price untouched; without a trading layer the dragged price is taken as it is. If a drag to
      // 105 is held at 100, the line is put back to 100 and 100 is stored.
      const std::optional<double> held = trading ? trading->_pending_constrain_level_price(*shape, price)
                                                 : std::optional<double>(price);
      if (!held) return;
      // The tolerance avoids moving the line again for a mere rounding difference.
      if (std::abs(*held - price) > 1e-12) line->setValue(*held);
      price = *held;
    }
    (*shape)["p"] = price;
    const QString role = text_of(style, "role").toLower();
    // The label of a pending sl or tp level depends on its price, so it is rewritten with each
    // read-back. The new price has to be stored before this.
    if (pending && (role == QLatin1String("sl") || role == QLatin1String("tp")) && _view.trading_layer()) {
      (*shape)["style"]["text"] = _view.trading_layer()->_pending_level_live_label(*shape, price).toStdString();
    }
  } else if (kind == QLatin1String("vline")) {
    auto* line = dynamic_cast<GuideLineItem*>(root);
    if (!line || !std::isfinite(line->value())) return;
    (*shape)["t"] = time_at(line->value());
  } else if (kind == QLatin1String("ray")) {
    auto* ray = dynamic_cast<HorizontalRayItem*>(root);
    if (!ray || !std::isfinite(ray->startPlotX()) || !std::isfinite(ray->priceValue())) return;
    const qint64 t1 = time_at(ray->startPlotX());
    const double price = ray->priceValue();
    // The second point stays at least one timeframe step to the right of the first. With a step of
    // 60, dragging t1 to 1000 turns an old t2 of 900 into 1060, while an old t2 of 5000 is kept.
    // p2 takes the same price, so the ray stays horizontal.
    const qint64 step = timeframe_step_seconds(_view._timeframe_seconds);
    const qint64 old_t2 = static_cast<qint64>(number_of(*shape, "t2"));
    (*shape)["t1"] = t1;
    (*shape)["p1"] = price;
    (*shape)["t2"] = std::max(old_t2, t1 + step);
    (*shape)["p2"] = price;
    _enforce_ray_geometry(*shape);
  } else if (kind == QLatin1String("text")) {
    (*shape)["t"] = time_at(root->pos().x());
    (*shape)["p"] = root->pos().y();
  } else if (kind == QLatin1String("trend")) {
    auto* roi = dynamic_cast<canvas::RoiItem*>(root);
    // The ends are read from the first two handles. Handle positions are relative to the item, so
    // its own position is added: an item at (10, 5) with a handle at (2, 1) gives the end (12, 6).
    if (!roi || roi->handles().size() < 2) return;
    const QPointF a = roi->pos() + roi->handles()[0]->pos();
    const QPointF b = roi->pos() + roi->handles()[1]->pos();
    (*shape)["t1"] = time_at(a.x());
    (*shape)["p1"] = a.y();
    (*shape)["t2"] = time_at(b.x());
    (*shape)["p2"] = b.y();
  } else {
    // Other kinds, box and circle among them, are not read back here, and their overlays are not
    // refreshed by this call either.
    return;
  }
  if (refresh_overlays) _refresh_shape_overlay_items(shape_id);
}


void ChartDrawingTools::_on_drawing_position_changed(const QString& raw_id) {
  // The duplicate sync moves items itself; without this test those moves would come back in here
  // as if the user had made them.
  if (_view._ctrl_drag_duplicate_syncing) return;
  // During a duplicating drag the id that counts may differ from the one the signal was wired
  // with, so the steps below use the translated id.
  const QString shape_id = _ctrl_drag_duplicate_effective_shape_id(raw_id.trimmed());
  if (_view._trend_shift_edit_session && _view._trend_shift_edit_session->is_object() &&
      text_of(*_view._trend_shift_edit_session, "shape_id") == shape_id) {
    return;
  }
  _mark_chart_interaction_active();
  // Overlays are left out of the sync because the lines below deal with them, first by a cheaper
  // preview.
  _sync_shape_from_item(shape_id, false);
  if (const Json* shape = _shape_by_id(shape_id)) {
    // A drawing being moved has its overlays drawn as unselected, even though it is the selection.
    // _refresh_shape_overlay_items applies the same rule.
    const bool selected = _view._selected_drawing_id.value_or(QString()).trimmed() == shape_id &&
                          _view._moving_drawing_id.value_or(QString()).trimmed() != shape_id;
    bool updated = false;
    guarded([&] { updated = _preview_shape_overlay_items(shape_id, *shape, selected); });
    // The preview reports whether it could update the overlays; if not, they are rebuilt.
    if (!updated) _refresh_shape_overlay_items(shape_id);
  }
  // A change made by code, with no button held, must not start a move.
  if (_current_mouse_buttons() & Qt::LeftButton) _begin_drawing_move(shape_id);
  // Runs last, so that the preview follows geometry that has already been read back.
  guarded([&] { _sync_ctrl_drag_duplicate_preview(); });
}

// ---- overlay refresh -------------------------------------------------------------

// The preview dispatcher: chart_drawing_tools_areas.cpp.

void ChartDrawingTools::_refresh_shape_overlay_items(const QString& raw_id, const Json* given) {
  const QString shape_id = raw_id.trimmed();
  if (shape_id.isEmpty()) return;
  // A caller may pass a shape that differs from the stored one, as the duplicating drag does with
  // its live shape. Without one, the stored shape is used.
  const Json* shape = given && given->is_object() ? given : _shape_by_id(shape_id);
  const auto it = _view._drawing_items.find(shape_id);
  if (!shape || it == _view._drawing_items.end()) return;
  DrawingRenderInfo& info = *it;
  const QString kind = info.type;
  if (!has_dynamic_overlays(kind) || !info.item) return;
  const Json shape_copy = *shape;  // the stored shape may move while items change

  guarded([&] {
    if (kind == QLatin1String("hline") || kind == QLatin1String("vline")) {
      auto* line = dynamic_cast<GuideLineItem*>(info.item);
      if (!line) return;
      const double target = kind == QLatin1String("hline") ? number_of(shape_copy, "p")
                                                            : _view._plot_x_for_time(number_of(shape_copy, "t"), false);
      // The line is set only when the value has really changed. Otherwise its geometry is still
      // synced, because a pan or zoom moves it on screen while its value stays the same.
      if (std::isfinite(target) && std::abs(target - line->value()) > 1e-12) {
        line->setValue(target);
      } else {
        line->sync_geometry();
      }
    } else if (kind == QLatin1String("ray")) {
      auto* ray = dynamic_cast<HorizontalRayItem*>(info.item);
      if (!ray) return;
      const double x = _view._plot_x_for_time(number_of(shape_copy, "t1"), false);
      const double p = number_of(shape_copy, "p1");
      // As for the guide lines: a new anchor only when time or price differ by more than 1e-12,
      // otherwise just a sync to the view.
      if (std::isfinite(x) && std::isfinite(p) &&
          (std::abs(x - ray->startPlotX()) > 1e-12 || std::abs(p - ray->priceValue()) > 1e-12)) {
        ray->setAnchor(x, p);
      } else {
        ray->sync_geometry();
      }
    }
  });

  if (kind == QLatin1String("box")) {
    // Boxes and circles update their existing items, so they skip the removal and rebuilding
    // further down.
    guarded([&] { _apply_box_item_in_place(shape_id, shape_copy, info); });
    return;
  }
  if (kind == QLatin1String("circle")) {
    guarded([&] { _apply_circle_item_in_place(shape_id, shape_copy, info); });
    return;
  }
  QGraphicsItem* action = info.managed_trade_action_item;
  // A copy of the list without the root, which stays in the scene and keeps its signals, so that a
  // drag in progress is not cut off.
  const QList<QGraphicsItem*> old = info.items.mid(1);
  for (QGraphicsItem* item : old) {
    // The trade action overlay is not built by _build_drawing_overlay_items, so removing it here
    // would lose it. It is kept and appended again at the end.
    if (item != action) guarded([&] { _remove_plot_item(item); });
  }
  const bool selected = _view._selected_drawing_id.value_or(QString()).trimmed() == shape_id &&
                        _view._moving_drawing_id.value_or(QString()).trimmed() != shape_id;
  QList<QGraphicsItem*> overlays;
  guarded([&] { overlays = _build_drawing_overlay_items(kind, shape_copy, selected, info.item); });
  // The list is put together from the root again, so that no pointer to a removed overlay stays in
  // the table.
  info.items = {info.item};
  info.items += overlays;
  if (action) info.items.append(action);
}

void ChartDrawingTools::_refresh_dynamic_drawing_overlays() {
  const overlay_support::AnnotationFontPass font_pass;
  // One index of the payload, kept while the payload stays as it was: a
  // look-up per drawing would scan every shape, and this runs on every pan
  // step. The first shape of an id wins, as in _shape_by_id.
  const quint64 generation = _view._drawings_payload_generation();
  if (!_dynamic_overlay_index || _dynamic_overlay_index->first != generation) {
    QHash<QString, qsizetype> index;
    const auto shapes = _view._drawings_payload().find("shapes");
    if (shapes != _view._drawings_payload().end() && shapes->is_array()) {
      index.reserve(static_cast<qsizetype>(shapes->size()));
      // Backwards, so that the first shape of an id is the one left standing.
      for (std::size_t i = shapes->size(); i-- > 0;) {
        const Json& shape = (*shapes)[i];
        if (!shape.is_object()) continue;
        const auto found = shape.find("id");
        if (found == shape.end() || !found->is_string()) continue;
        const std::string& raw = found->get_ref<const std::string&>();
        const QString id = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).trimmed();
        // A later insert overwrites an earlier one. With ids A, B, A the inserts run 2, 1, 0, and
        // A ends at position 0.
        if (!id.isEmpty()) index.insert(id, static_cast<qsizetype>(i));
      }
    }
    _dynamic_overlay_index.emplace(generation, std::move(index));
  }
  // A copy: a refresh below may rewrite the payload and so the kept index.
  const QHash<QString, qsizetype> index = _dynamic_overlay_index->second;
  // The keys are copied and each id is looked up anew, because a refresh in the loop may change
  // the item table.
  const QStringList ids = _view._drawing_items.keys();
  for (const QString& id : ids) {
    const auto it = std::as_const(_view._drawing_items).find(id);
    if (it == _view._drawing_items.cend() || id.trimmed().isEmpty() || !has_dynamic_overlays(it->type)) continue;
    // Comes before the shape look-up, so a line follows the view even when the payload no longer
    // holds its shape.
    if (is_scene_line_kind(it->type)) guarded([&] { sync_scene_root(it->item); });
    const auto found = index.constFind(id.trimmed());
    if (found == index.cend()) continue;
    // By position each time: a refresh above may have rewritten the payload.
    const auto now = _view._drawings_payload().find("shapes");
    // The list may have become shorter since it was indexed, so the position is checked before
    // use.
    if (now == _view._drawings_payload().end() || !now->is_array() ||
        static_cast<std::size_t>(*found) >= now->size()) {
      continue;
    }
    const Json& shape = (*now)[static_cast<std::size_t>(*found)];
    // While the payload is the one indexed, the shape there is the id's.
    if (_view._drawings_payload_generation() != generation && text_of(shape, "id") != id.trimmed()) continue;
    const bool selected = _view._selected_drawing_id.value_or(QString()).trimmed() == id &&
                          _view._moving_drawing_id.value_or(QString()).trimmed() != id;
    bool updated = false;
    guarded([&] { updated = _preview_shape_overlay_items(id, shape, selected); });
    // The reference leads into the payload; _refresh_shape_overlay_items makes its own copy before
    // it changes items.
    if (!updated) guarded([&] { _refresh_shape_overlay_items(id, &shape); });
  }
}

// ---- geometry sync after a render -----------------------------------------------

void ChartDrawingTools::_queue_drawings_geometry_sync_after_render() {
  // Several renders in a row share the timers that are already waiting.
  if (_view._drawings_geometry_sync_pending) return;
  static const Json no_shapes = Json::array();
  const auto found = _view._drawings_payload().find("shapes");
  const Json& shapes = found != _view._drawings_payload().end() ? *found : no_shapes;
  if (!shapes.is_array()) return;
  // The pass is worth scheduling only if the payload holds one of these kinds. When it does run,
  // it covers the wider set of has_dynamic_overlays.
  static const QSet<QString> kinds{"rr", "fib", "ray", "hline", "vline"};
  bool any = false;
  for (const Json& s : shapes) {
    if (s.is_object() && kinds.contains(text_of(s, "type").toLower())) {
      any = true;
      break;
    }
  }
  if (!any) return;
  _view._drawings_geometry_sync_pending = true;
  // One pass runs on the next turn of the event loop and another about 80 ms later, for a view
  // whose geometry is still changing after the first. The first pass clears the pending flag, so a
  // render between the two queues a new pair. The view is the timers' context, so they end with
  // it.
  QTimer::singleShot(0, &_view, [this] { guarded([&] { _flush_drawings_geometry_sync_after_render(); }); });
  QTimer::singleShot(80, &_view, [this] { guarded([&] { _flush_drawings_geometry_sync_after_render(); }); });
}

void ChartDrawingTools::_flush_drawings_geometry_sync_after_render() {
  _view._drawings_geometry_sync_pending = false;
  // Checked again at this point because a move may have begun, or the time index been lost, since
  // the timer was set.
  if (_view._moving_drawing_id || !_drawings_time_index_ready()) return;
  guarded([&] { _refresh_dynamic_drawing_overlays(); });
  guarded([&] { _refresh_drawing_focus_ui(false); });
}

// ---- purge -----------------------------------------------------------------------

QList<QGraphicsItem*> ChartDrawingTools::_iter_live_scene_item_roots() const {
  // Lists what the purge has to spare. An item that the view holds and that
  // _is_scene_drawing_candidate accepts must be added here, or the next render removes it from the
  // scene while the view still points to it.
  QList<QGraphicsItem*> out;
  // Many of these items exist only part of the time, so null pointers are left out here instead of
  // at each call.
  auto add = [&out](QGraphicsItem* item) {
    if (item) out.append(item);
  };
  const NativeChartView& v = _view;
  add(v._candle_item);
  add(v._line_item);
  add(v._crosshair_v);
  add(v._crosshair_h);
  add(v._external_crosshair_v);
  add(v._external_crosshair_h);
  add(v._replay_mask);
  add(v._selection_line);
  add(v._replay_selection_axis_overlay);
  add(v._last_price_line);
  add(v._magic_trade_preview_line);
  add(v._magic_trade_preview_icon_item);
  add(v._trade_bracket_preview_line);
  add(v._sessions_overlay);
  add(v._grid_overlay);
  add(v._last_price_overlay);
  // During _clear_rendered_drawings the table is already empty, so this loop protects nothing
  // then, and leftover drawing items can be purged.
  for (const DrawingRenderInfo& info : v._drawing_items) {
    add(info.arrow_child);
    for (QGraphicsItem* item : info.items) add(item);
  }
  for (QGraphicsItem* item : v._trade_position_items) add(item);
  for (QGraphicsItem* item : v._trade_position_overlay_items) add(item);
  for (QGraphicsItem* item : v._draft_preview_items) add(item);
  for (QGraphicsItem* item : v._transient_ruler_items) add(item);
  for (QGraphicsItem* item : v._history_overlay_items) add(item);
  for (QGraphicsItem* item : v._auto_rr_items) add(item);
  // The Parallel draft's line and overlay.
  add(v._parallel_trade_line);
  add(v._parallel_trade_action_item);
  for (QGraphicsItem* item : v._price_alert_items) add(item);
  return out;
}

bool ChartDrawingTools::_is_auto_rr_shape(const Json& shape) const {
  // Without a trading layer no shape counts as automatic. _apply_selected_shape_updates refuses to
  // edit the ones that do.
  const ChartTradingLayer* trading = _view.trading_layer();
  return trading && trading->_is_auto_rr_shape(shape);
}

bool ChartDrawingTools::_is_scene_drawing_candidate(const QGraphicsItem* item) const {
  if (!item) return false;
  // qobject_cast needs a QObject, so plain graphics items can never be candidates.
  const QGraphicsObject* object = item->toGraphicsObject();
  if (!object) return false;
  // Line and ray items are InteractiveLineItems, not canvas lines, so they
  // stay out like the level bands and the other overlays.
  return qobject_cast<const canvas::RoiItem*>(object) || qobject_cast<const canvas::InfiniteLineItem*>(object) ||
         qobject_cast<const canvas::CurveItem*>(object) || qobject_cast<const canvas::TextItem*>(object) ||
         qobject_cast<const canvas::RichTextItem*>(object) || qobject_cast<const FreehandStrokeItem*>(object) ||
         qobject_cast<const AnnotationLabelItem*>(object) ||
         (_view.trading_layer() && _view.trading_layer()->_is_managed_trade_action_overlay(object));
}

QGraphicsItem* ChartDrawingTools::_orphan_scene_drawing_root(QGraphicsItem* item,
                                                           const QSet<const QGraphicsItem*>& kept) const {
  // Walks from the item up through its parents. A kept item anywhere on the way spares the whole
  // chain; otherwise the outermost candidate is returned, so that a tree is removed as one. A
  // label inside a stray box, for instance, gives the box.
  QGraphicsItem* root = nullptr;
  for (QGraphicsItem* cur = item; cur; cur = cur->parentItem()) {
    // Tested at each level, so children of a tracked item are spared without being listed
    // themselves.
    if (kept.contains(cur)) return nullptr;
    if (_is_scene_drawing_candidate(cur)) root = cur;
  }
  return root;
}

void ChartDrawingTools::_purge_untracked_scene_drawing_items() {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->canvasScene() : nullptr;
  if (!scene) return;
  QSet<const QGraphicsItem*> kept;
  for (QGraphicsItem* item : _iter_live_scene_item_roots()) kept.insert(item);
  QList<QGraphicsItem*> orphans;
  // Several items of one tree lead to the same root, which must be removed only once.
  QSet<const QGraphicsItem*> seen;
  // Roots are collected first and removed afterwards. Removing one inside this loop could delete
  // children that are still ahead in the list, and the walk would then touch dead pointers.
  for (QGraphicsItem* item : scene->items()) {
    QGraphicsItem* root = _orphan_scene_drawing_root(item, kept);
    if (root && !seen.contains(root)) {
      seen.insert(root);
      orphans.append(root);
    }
  }
  // Each root is the outermost candidate of its chain, so none of them lies inside another and
  // removing one does not take away the next.
  for (QGraphicsItem* root : orphans) guarded([&] { _remove_plot_item(root); });
}

}  // namespace orvanta
