// Selection and focus of drawings: which drawing is selected, the style bar
// and lock badge placed next to it, live previews while a region drawing is
// dragged, the chart-interaction flags and the window-transition resets.

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

using shape_fields::style_of;

// Keeps the selected drawing's id in the view and makes the items, style panel and lock badge
// follow it. Focusing a drawing stores the id, restyles the old and new drawing and ends in
// _refresh_drawing_focus_ui, which fills, sizes and places the panel; clearing resets the same
// state and ends there too. While a region is dragged, a copy of its shape takes the live geometry
// and feeds the preview, leaving the stored shape alone. The remaining methods report interaction
// flags and reset or refresh this shared view state around a window transition.
bool locked_of(const Json& shape) {
  const auto it = shape.find("locked");
  return it != shape.end() && json_truthy(*it);
}

// Sorted-key JSON text of a value, non-ASCII kept.
std::string canonical_text(const Json& value) {
  // Parsing into nlohmann::json does the sorting, as that type keeps object keys in order:
  // {"b":1,"a":2} and {"a":2,"b":1} give one text. The replace handler swaps invalid UTF-8 for a
  // substitute where a strict dump would throw.
  const nlohmann::json sorted = nlohmann::json::parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                                      nullptr, false);
  // Parsing runs with exceptions off, so a failure shows up as a discarded value; the text then
  // keeps its unsorted key order.
  if (sorted.is_discarded()) return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Accepts finite numbers and strings that hold one, so " 1.5 " gives 1.5. Booleans, null, other
// text, NaN and infinity give nullopt.
std::optional<double> number(const Json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d)) return d;
  }
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// Values of a level list with their visibility.
QList<std::pair<double, bool>> level_list(const Json& list) {
  QList<std::pair<double, bool>> out;
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    if (entry.is_object()) {
      auto raw = entry.find("value");
      // "level" is read when the "value" key is absent. A "value" that is present but unreadable
      // drops the entry without trying "level".
      if (raw == entry.end()) raw = entry.find("level");
      const auto v = raw != entry.end() ? number(*raw) : std::nullopt;
      if (!v) continue;
      const auto vis = entry.find("visible");
      // A missing or null "visible" counts as shown; otherwise the value's truthiness decides.
      out.append({*v, vis == entry.end() || vis->is_null() || json_truthy(*vis)});
    } else if (const auto v = number(entry)) {
      out.append({*v, true});
    }
  }
  return out;
}

// The level prices the style bar keeps clear of: visible fib levels or the
// rr stop, entry and targets; the two points when there are none.
QList<double> level_prices(const QString& kind, const Json& shape, double p1, double p2) {
  const Json& style = style_of(shape);
  QList<double> prices;
  if (kind == QLatin1String("fib")) {
    const auto it = style.find("fibLevels");
    auto levels = it != style.end() ? level_list(*it) : QList<std::pair<double, bool>>{};
    // The default levels stand in when no level could be read. A list whose levels are all hidden
    // is not empty, so it gets no defaults and ends at the two-point fallback below.
    if (levels.isEmpty()) {
      for (double v : {0.0, 0.236, 0.382, 0.5, 0.618, 1.0}) levels.append({v, true});
    }
    for (const auto& [v, visible] : levels) {
      // Level 0 lies on p2 and level 1 on p1: with p1 = 100 and p2 = 80, level 0.382 gives 80 + 20
      // * 0.382 = 87.64.
      if (visible) prices.append(p2 + (p1 - p2) * v);
    }
  } else {
    // Here p1 is the entry and p2 the stop. With p1 = 100 and p2 = 95 the risk is 5 and the side
    // is buy, so targets 1, 2 and 3 lie at 105, 110 and 115. With no risk nothing is added and the
    // fallback applies.
    const double risk = std::abs(p1 - p2);
    if (risk > 0) {
      const bool buy = p2 < p1;
      prices = {p2, p1};
      const auto it = style.find("rrTpLevels");
      QList<std::pair<double, bool>> targets;
      if (it != style.end() && it->is_array() && !it->empty()) targets = level_list(*it);
      if (targets.isEmpty()) {
        int count = 3;
        const auto tp = style.find("tpLevels");
        // The count is cut to a whole number and then held to 1..10: 4.9 gives 4, 25 gives 10 and
        // -2 gives 1. A value that cuts to zero, such as 0.5, keeps the default of 3.
        if (const auto v = tp != style.end() ? number(*tp) : std::nullopt; v && std::trunc(*v) != 0.0) {
          count = std::clamp(static_cast<int>(std::trunc(*v)), 1, 10);
        }
        for (int i = 1; i <= count; ++i) targets.append({double(i), true});
      }
      for (const auto& [v, visible] : targets) {
        if (visible) prices.append(buy ? p1 + v * risk : p1 - v * risk);
      }
    }
  }
  // The caller takes the largest and smallest price without checking for an empty list, so at
  // least one price must be returned.
  if (prices.isEmpty()) prices = {p1, p2};
  return prices;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// ---- focusing ----------------------------------------------------------------------

bool ChartDrawingTools::_focus_drawing_for_direct_interaction(const QString& raw_id) {
  // Returns true when the drawing became or stayed the selection. An empty or unknown id and a
  // managed trade shape return false and leave the present selection alone.
  const QString id = raw_id.trimmed();
  if (id.isEmpty()) return false;
  if (ChartTradingLayer* trading = _view.trading_layer(); trading && trading->_is_managed_trade_overlay_id(id)) {
    return false;
  }
  const Json* shape = _shape_by_id(id);
  if (!shape || is_managed_trade_shape(*shape)) return false;
  // Unlike the refusals above, an auto rr shape also clears whatever was selected.
  if (_is_auto_rr_shape(*shape)) {
    _clear_selected_drawing(true);
    return false;
  }
  // Kept before the id is overwritten, so the drawing that loses the selection can be restyled
  // below.
  const std::optional<QString> previous = _view._selected_drawing_id;
  _view._selected_drawing_id = id;
  _view._moving_drawing_id.reset();
  guarded([&] { _sync_shape_from_item(id, true); });
  // The saved offset is loaded on a change of selection; focusing the same drawing again keeps the
  // offset now in use.
  if (previous != id) {
    _view._drawing_properties_panel_offset_shape_id = id;
    _view._drawing_properties_panel_offset = _saved_drawing_panel_offset(id);
  }
  _sync_tool_action_states();
  static const QSet<QString> overlay_kinds{"rr", "box", "fib", "ray", "hline", "trend", "vline", "circle"};
  auto restyle = [&](const QString& target) {
    // Looked up afresh, since the shape pointer taken above dates from before the sync.
    const Json* s = _shape_by_id(target);
    const auto it = _view._drawing_items.find(target);
    if (!s || it == _view._drawing_items.end()) return;
    const Json copy = *s;
    guarded([&] { _apply_drawing_item_state(target, copy, *it); });
    if (overlay_kinds.contains(it->type)) guarded([&] { _refresh_shape_overlay_items(target); });
  };
  // The old drawing is restyled once the new id is stored, so it is handled as unselected.
  // Focusing the same drawing again restyles it once.
  if (previous && previous->trimmed() != id) restyle(previous->trimmed());
  restyle(id);
  _refresh_drawing_focus_ui();
  return true;
}

std::optional<QPoint> ChartDrawingTools::_saved_drawing_panel_offset(const QString& shape_id) const {
  const Json* shape = _shape_by_id(shape_id);
  // Pens and markers share one offset under "marker_pen", so an offset saved there serves all
  // drawings of both kinds. Other kinds look theirs up by shape id.
  if (shape && (shape_kind(*shape) == QLatin1String("pen") || shape_kind(*shape) == QLatin1String("marker"))) {
    const auto it = _view._drawing_properties_panel_offsets_by_family.constFind(QStringLiteral("marker_pen"));
    if (it != _view._drawing_properties_panel_offsets_by_family.cend()) return *it;
    return std::nullopt;
  }
  const auto it = _view._drawing_properties_panel_offsets_by_shape_id.constFind(shape_id);
  if (it != _view._drawing_properties_panel_offsets_by_shape_id.cend()) return *it;
  return std::nullopt;
}

void ChartDrawingTools::_on_drawing_clicked(const QString& shape_id) {
  _focus_drawing_for_direct_interaction(_ctrl_drag_duplicate_effective_shape_id(shape_id.trimmed()));
}

void ChartDrawingTools::_on_drawing_single_clicked(const QString& shape_id) { _on_drawing_clicked(shape_id); }

void ChartDrawingTools::_on_drawing_double_clicked(const QString& shape_id) { _on_drawing_clicked(shape_id); }

void ChartDrawingTools::_queue_drawing_double_click_focus(const QString& shape_id) {
  const QString id = shape_id.trimmed();
  if (id.isEmpty()) return;
  // The id is resolved now: the session may be gone by the next turn.
  const QString mapped = _ctrl_drag_duplicate_effective_shape_id(id);
  // The zero timer runs the focus in a later turn of the event loop. With the view as context
  // object, Qt drops the call if the view is destroyed first; this object is captured as a plain
  // pointer and must live as long as the view.
  QTimer::singleShot(0, &_view, [this, mapped] { guarded([&] { _on_drawing_clicked(mapped); }); });
}

void ChartDrawingTools::_clear_selected_drawing(bool render) {
  // Nothing is selected, so it is enough to hide leftover widgets. This path returns without
  // rendering, even when render is true.
  if (!_view._selected_drawing_id) {
    if (_view._drawing_properties_panel) _view._drawing_properties_panel->hide();
    if (QLabel* badge = _view._drawing_lock_badge.made()) badge->hide();
    return;
  }
  // Cancelled while the selected id is still set, before the state below is reset.
  if (_ctrl_drag_duplicate_session()) guarded([&] { _cancel_ctrl_drag_duplicate_session(); });
  _view._selected_drawing_id.reset();
  _view._moving_drawing_id.reset();
  _view._drawing_properties_panel_offset.reset();
  _view._drawing_properties_panel_offset_shape_id.reset();
  // Without a signature and a size, the next drawing shown must fill the panel and measure it
  // again.
  _view._drawing_focus_panel_state_signature.reset();
  _view._drawing_focus_panel_size = QSize();
  _sync_tool_action_states();
  if (render) _render_drawings();
  // With no id selected, this call takes the branch that hides the panel and the badge.
  _refresh_drawing_focus_ui();
}

// ---- the focus UI ------------------------------------------------------------------

// _drawing_focus_capabilities and _drawing_focus_templates: chart_drawing_tools_quick.cpp.

QString ChartDrawingTools::_drawing_focus_panel_signature(const QString& shape_id, const Json& shape,
                                                          const Json& capabilities, const Json& templates,
                                                          int selected_template_id) const {
  // Gathers the id and what set_state receives into one text. Equal texts mean the panel already
  // shows this state and need not be filled again.
  Json parts = Json::array();
  parts.push_back(shape_id.toStdString());
  parts.push_back(shape_kind(shape).toStdString());
  parts.push_back(locked_of(shape));
  parts.push_back(canonical_text(style_of(shape)));
  parts.push_back(canonical_text(capabilities.is_object() ? capabilities : Json::object()));
  Json entries = Json::array();
  if (templates.is_array()) {
    for (const Json& t : templates) {
      if (!t.is_object()) continue;
      const auto id = t.find("id");
      const auto name = t.find("name");
      const auto del = t.find("deletable");
      // Templates are compared by id, name and deletable flag, in list order. Other fields do not
      // affect the signature, and a missing id counts as 0.
      entries.push_back(Json::array(
          {id != t.end() ? static_cast<qint64>(json_number_or_zero(&*id)) : qint64{0},
           name != t.end() ? json_value_text(&*name).toStdString() : std::string(),
           del != t.end() && json_truthy(*del)}));
    }
  }
  parts.push_back(entries);
  parts.push_back(selected_template_id);
  return QString::fromStdString(parts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Works in a fixed order: decide whether to show anything, refresh the content, settle the size,
// compute the position, then place panel and badge. The position depends on the size, so the
// content has to come first.
void ChartDrawingTools::_refresh_drawing_focus_ui(bool refresh_state) {
  // The panel is made below, once there is a drawing to show it for.
  DrawingPropertiesPanel* panel = _view._drawing_properties_panel;
  QLabel* badge = _view._drawing_lock_badge.made();
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot || (!panel && !_view._drawing_properties_panel_viewport)) return;
  const std::optional<QString> selected = _view._selected_drawing_id;
  // Catches a selection that changed without going through the focus method, so one drawing's
  // offset is not applied to another.
  if (selected != _view._drawing_properties_panel_offset_shape_id) {
    _view._drawing_properties_panel_offset_shape_id = selected;
    _view._drawing_properties_panel_offset = selected ? _saved_drawing_panel_offset(*selected) : std::nullopt;
  }
  auto hide_ui = [&] {
    if (panel) panel->hide();
    if (badge) badge->hide();
  };
  const QString id = selected.value_or(QString()).trimmed();
  // Read only: the payload, and what is kept per generation of it, stay as they are.
  const Json* stored = id.isEmpty() ? nullptr : std::as_const(*this)._shape_by_id(id);
  // The UI also hides during a draft, for a drawing that has no item, and for a pending trade
  // order. Dropping the signature and size makes the next show start from fresh content.
  if (!stored || _is_auto_rr_shape(*stored) || _view._draft_shape ||
      !_view._drawing_items.contains(id) || shape_style_text(*stored, "tag") == QLatin1String("trade_pending_order")) {
    hide_ui();
    _view._drawing_focus_panel_state_signature.reset();
    _view._drawing_focus_panel_size = QSize();
    return;
  }
  // A copy keeps the shape's values fixed for the rest of the method, whatever the calls below do
  // to the payload.
  const Json shape = *stored;
  const QString kind = shape_kind(shape);
  if (!panel) panel = _ensure_drawing_properties_panel();
  if (!panel) return;

  // A hidden panel may hold old content, so showing it again checks the state even when the caller
  // asked for a move alone.
  if (!refresh_state && panel->isHidden()) refresh_state = true;
  if (refresh_state) {
    const Json capabilities = _drawing_focus_capabilities(shape);
    const Json templates = _drawing_focus_templates(shape);
    const int template_id = _view._drawing_template_selection_by_shape_id.value(id, 0);
    const QString signature = _drawing_focus_panel_signature(id, shape, capabilities, templates, template_id);
    // An unchanged signature skips both the filling and the layout of the panel, and the stored
    // size stays in use.
    if (_view._drawing_focus_panel_state_signature != signature) {
      panel->set_state(kind, style_of(shape), locked_of(shape), capabilities, templates, template_id);
      panel->adjustSize();
      _view._drawing_focus_panel_size = panel->sizeHint();
      _view._drawing_focus_panel_state_signature = signature;
    }
  }
  QSize size = _view._drawing_focus_panel_size;
  if (size.isEmpty()) size = panel->size();
  if (size.isEmpty()) {
    size = panel->sizeHint();
    _view._drawing_focus_panel_size = size;
  }

  const QTransform to_viewport = plot->viewportTransform();
  auto to_vp = [&](std::optional<QPointF> scene) -> std::optional<QPointF> {
    // A missing or non-finite scene position gives nullopt, so it never reaches the rounding to
    // int.
    if (!scene || !std::isfinite(scene->x()) || !std::isfinite(scene->y())) return std::nullopt;
    return to_viewport.map(*scene);
  };
  const std::optional<QPointF> anchor = to_vp(_drawing_focus_anchor_scene_pos(id, shape));
  if (!anchor) {
    hide_ui();
    return;
  }
  const int W = plot->viewport()->width();
  const int H = plot->viewport()->height();
  const int w = std::max(0, size.width());
  const int h = std::max(0, size.height());
  const double gap = kind == QLatin1String("text") ? 20.0 : 10.0;
  // A viewport 800 wide and a panel 200 wide give 592. In a viewport too small for the panel the
  // limit becomes 8, which keeps the upper bound of std::clamp from falling below its lower bound.
  const int max_x = std::max(8, W - w - 8);
  const int max_y = std::max(8, H - h - 8);
  auto clamp_x = [&](double x) { return std::clamp(round_even(x), 8, max_x); };
  auto default_y = [&] { return std::clamp(round_even(anchor->y() - h - gap), 8, max_y); };
  // Above when it fits, else below when it fits, else the top margin; above
  // is not held to the bottom edge.
  auto choose = [&](double top, double bottom) {
    // With h = 40, gap = 10 and top = 100 the panel goes to 50. With top = 50 it would land at 0,
    // less than 8, so it goes below: bottom = 120 gives 130 if that is within max_y.
    const int above = round_even(top - h - gap);
    if (above >= 8) return above;
    const int below = round_even(bottom + gap);
    if (below <= max_y) return below;
    return 8;
  };
  int x = clamp_x(anchor->x() - w / 2.0);
  // Stays empty until a placement by the drawing's real extent succeeds; otherwise default_y
  // places the panel from the anchor.
  std::optional<int> y;
  try {
    if (kind == QLatin1String("text")) {
      const QRectF rect = _drawing_scene_rect(id);
      const auto a = rect.isEmpty() ? std::nullopt : to_vp(rect.topLeft());
      const auto b = rect.isEmpty() ? std::nullopt : to_vp(rect.bottomRight());
      if (a && b) {
        const QRectF r = QRectF(*a, *b).normalized();
        x = clamp_x(r.center().x() - w / 2.0);
        y = choose(r.top(), r.bottom());
      }
    } else if (kind == QLatin1String("box") || kind == QLatin1String("circle") || kind == QLatin1String("rr") ||
               kind == QLatin1String("fib")) {
      double cx = 0.0;
      double hi = 0.0;
      double lo = 0.0;
      if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
        const QRectF r = kind == QLatin1String("box") ? _box_display_plot_rect(shape) : _circle_display_plot_rect(shape);
        // Caught below in this method: y is reset and the placement falls back to the anchor, with
        // x still centred on it.
        if (r.isNull()) throw 0;
        cx = r.left() + r.width() / 2.0;
        // The rectangle is in plot units, where top need not be the higher price and the height
        // may be negative. Taking max and min makes hi the higher price in either case.
        hi = std::max(r.top(), r.top() + r.height());
        lo = std::min(r.top(), r.top() + r.height());
      } else {
        const auto [x1, p1, x2, p2] = _shape_plot_points(shape);
        cx = (x1 + x2) / 2.0;
        const QList<double> prices = level_prices(kind, shape, p1, p2);
        hi = *std::max_element(prices.begin(), prices.end());
        lo = *std::min_element(prices.begin(), prices.end());
      }
      const auto top = to_vp(_view._scene_pos_for_plot_point(cx, hi));
      const auto bottom = to_vp(_view._scene_pos_for_plot_point(cx, lo));
      // One converted edge is enough to centre the panel, but choosing between above and below
      // needs both.
      if (top || bottom) x = clamp_x((top ? *top : *bottom).x() - w / 2.0);
      if (top && bottom) y = choose(top->y(), bottom->y());
    }
  } catch (...) {
    y.reset();
  }
  if (!y) y = default_y();

  // Stored without the offset, because the offset is relative to this point and the badge below is
  // placed from it.
  _view._drawing_properties_panel_anchor = QPoint(x, *y);
  QPoint place = _view._drawing_properties_panel_anchor;
  if (_view._drawing_properties_panel_offset && _view._drawing_properties_panel_offset_shape_id == selected) {
    const QPoint moved = place + *_view._drawing_properties_panel_offset;
    // Clamped again after the move: with max_x = 592, a place of 300 and an offset of 400 end at
    // 592, not 700.
    place = QPoint(std::clamp(moved.x(), 8, max_x), std::clamp(moved.y(), 8, max_y));
  }
  panel->move(place);
  panel->show();
  panel->raise();

  if (!_view._drawing_lock_badge.exists()) return;
  if (locked_of(shape)) {
    if (!badge) badge = _view._drawing_lock_badge;
    if (!badge) return;
    const int bx = round_even(anchor->x()) - 12;
    // Taken from the anchor and not from the panel's final place, so the badge stays by the
    // drawing when an offset moves the panel away. An anchor y of 200 gives 170.
    const int by = _view._drawing_properties_panel_anchor.y() - 24 - 6;
    // The lower bound wins in a viewport too small for the badge.
    badge->move(std::max(8, std::min(bx, W - 24 - 8)), std::max(8, std::min(by, H - 24 - 8)));
    badge->show();
    badge->raise();
  } else if (badge) {
    badge->hide();
  }
}

// ---- live changes -------------------------------------------------------------------

void ChartDrawingTools::_on_drawing_live_changed(const QString& raw_id) {
  // Changes reported while the duplicate sync flag is set are ignored, so they cannot lead back
  // into the sync calls at the end of this method.
  if (_view._ctrl_drag_duplicate_syncing) return;
  _mark_chart_interaction_active();
  const QString id = _ctrl_drag_duplicate_effective_shape_id(raw_id.trimmed());
  static const QSet<QString> kinds{"rr", "box", "fib", "arrow", "ruler", "trend", "circle"};
  const auto it = _view._drawing_items.find(id);
  const Json* stored = _shape_by_id(id);
  if (it == _view._drawing_items.end() || !stored || !it->item || !kinds.contains(it->type)) return;
  auto* roi = dynamic_cast<canvas::RoiItem*>(it->item);
  if (!roi) return;
  const QString kind = it->type;
  // A drawing that is being moved is previewed as unselected, even though its id is still the
  // selected one.
  const bool selected = _view._selected_drawing_id.value_or(QString()).trimmed() == id &&
                        _view._moving_drawing_id.value_or(QString()).trimmed() != id;
  auto time_at = [this](double x) { return _view._time_for_plot_x(x, false); };
  // Tries to update the existing overlay items first. If that reports false or does not finish,
  // updated is still false and the overlays are refreshed from the live shape instead.
  auto preview = [&](const Json& live) {
    bool updated = false;
    guarded([&] { updated = _preview_shape_overlay_items(id, live, selected); });
    if (!updated) _refresh_shape_overlay_items(id, &live);
  };

  if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
    // These kinds take their corners from position and size: position (10, 100) with size (5, 20)
    // gives times at x = 10 and 15 and prices 100 and 120.
    const QPointF pos = roi->pos();
    const QSizeF size = roi->regionSize();
    Json live = *stored;
    live["t1"] = time_at(pos.x());
    live["p1"] = pos.y();
    live["t2"] = time_at(pos.x() + size.width());
    live["p2"] = pos.y() + size.height();
    // The limits are applied to the copy, so the preview shows the constrained shape while the
    // stored one keeps its values.
    guarded([&] { kind == QLatin1String("box") ? _constrain_box_shape_to_view(live) : _constrain_circle_shape_to_view(live); });
    try {
      preview(live);
    } catch (...) {
      guarded([&] { _refresh_shape_overlay_items(id); });
    }
    guarded([&] { _sync_ctrl_drag_duplicate_preview(); });
    return;
  }

  // The remaining kinds are defined by two end handles. Handle positions are relative to the
  // region, so its own position is added to get plot coordinates.
  if (roi->handles().size() < 2) return;
  const QPointF a = roi->pos() + roi->handles()[0]->pos();
  const QPointF b = roi->pos() + roi->handles()[1]->pos();
  if (kind == QLatin1String("trend")) {
    // While a shift edit session holds this trend line, or once one begins below, the method stops
    // here, with neither a preview nor a duplicate sync.
    if (_view._trend_shift_edit_session && _view._trend_shift_edit_session->is_object() &&
        text_of(*_view._trend_shift_edit_session, "shape_id") == id) {
      return;
    }
    bool editing = false;
    guarded([&] { editing = _maybe_begin_trend_shift_edit_session(id, a.x(), a.y(), b.x(), b.y()); });
    if (editing) return;
  }
  try {
    if (kind == QLatin1String("arrow")) {
      const std::optional<QPen> pen = _shape_pen(*stored, selected);
      const QColor color = pen ? pen->color() : QColor(Qt::white);
      const double width = std::max(1.0, pen ? pen->widthF() : 1.0);
      // The arrow child is made on the first change that needs it and updated afterwards. Without
      // a pen it is white, and its width is at least 1.
      if (!it->arrow_child) {
        it->arrow_child = _create_arrow_child(roi, color, width);
      } else {
        _update_arrow_child(roi, it->arrow_child, color, width);
      }
    } else {
      Json live = *stored;
      live["t1"] = time_at(a.x());
      live["p1"] = a.y();
      live["t2"] = time_at(b.x());
      live["p2"] = b.y();
      preview(live);
    }
  } catch (...) {
    // After a failed preview the overlays are refreshed from the stored shape, as no live shape is
    // passed.
    guarded([&] { _refresh_shape_overlay_items(id); });
  }
  guarded([&] { _sync_ctrl_drag_duplicate_preview(); });
}

// ---- interaction flags ---------------------------------------------------------------

bool ChartDrawingTools::has_active_chart_interaction() const {
  // Neither this set nor the blocking one below contains the other: a pending refresh counts here
  // but does not block, while a running ruler blocks but does not count here.
  return _view._drawing_interaction_active || _view._draft_shape || _view._price_scale_drag_active ||
         _view._trade_bracket_drag_active || _view._drawings_refresh_pending;
}

bool ChartDrawingTools::has_blocking_chart_interaction() const {
  // Asks for the mouse buttons directly, so a held left button blocks even when no drag flag is
  // set.
  return (_current_mouse_buttons() & Qt::LeftButton) || _view._draft_shape || _view._price_scale_drag_active ||
         _view._trade_bracket_drag_active || _view._magic_trade_drag_active || _view._transient_ruler_active ||
         _view._zoom_box_active || _view._moving_trade_position_id || _view._moving_drawing_id ||
         _view._fib_rr_footprint_drag_state || _view._trend_shift_edit_session;
}

// ---- window transitions ----------------------------------------------------------------

void ChartDrawingTools::_reset_transient_drawing_state_for_window_transition() {
  // If cancelling throws, the session state is dropped directly, so no session survives the
  // transition.
  if (_view._ctrl_drag_duplicate_state) {
    try {
      _cancel_ctrl_drag_duplicate_session();
    } catch (...) {
      _view._ctrl_drag_duplicate_state.reset();
    }
  }
  _view._fib_rr_footprint_drag_state.reset();
  _view._moving_drawing_id.reset();
  _view._ctrl_drag_duplicate_syncing = false;
  _view._drawings_render_deferred_while_moving = false;
  // Remembered before the flag is cleared, because the held render runs at the end, once the move
  // state has been reset.
  const bool trade_render_was_deferred = _view._trade_positions_render_deferred_while_moving;
  _view._trade_positions_render_deferred_while_moving = false;
  _view._managed_trade_open_menu_ids.clear();
  _view._managed_trade_action_active_ids.clear();
  // Positions taken before the transition may lie over something else once the window has changed,
  // so hover and cursor logic must wait for new ones.
  _view._last_scene_mouse_pos.reset();
  _view._hover_scene_mouse_pos.reset();
  _view._drawing_interaction_active = false;
  // The held trade payload was never drawn; an identical later payload
  // would not redraw it, so draw it now.
  if (trade_render_was_deferred) {
    if (ChartTradingLayer* trading = _view.trading_layer()) guarded([&] { trading->_render_trade_positions(); });
  }
}

void ChartDrawingTools::_restore_after_window_transition() {
  _view._last_scene_mouse_pos.reset();
  _view._hover_scene_mouse_pos.reset();
  // Line geometry comes before the overlays and the focus UI, which places its panel from the
  // drawing's scene position and the viewport size and so needs the new layout.
  guarded([&] { _view._sync_runtime_line_geometry(); });
  guarded([&] { _refresh_dynamic_drawing_overlays(); });
  guarded([&] { _refresh_drawing_focus_ui(); });
  guarded([&] { _view._focus_chart_surface(); });
}

}  // namespace orvanta
