// Trade action overlays: what each trade line's overlay shows, what its
// clicks ask of the main window, its hit test, and the open-menu and
// held-button bookkeeping that holds back position-line renders.

#include <QGraphicsScene>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/trading/trade_line_fields.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using namespace trade_fields;

namespace {

// The overlay state lookup and the click handler both compare against this id before searching for
// a stored shape, because the draft has none. It must stay spelled exactly as the id that the
// draft's own overlay is created with.
const QString kParallelId = QStringLiteral("__parallel__");

// Position overlays, then pending-order overlays, then any other overlay of
// the scene (the Parallel draft's).
QList<ManagedTradeActionOverlayItem*> all_overlays(const NativeChartView& view) {
  QList<ManagedTradeActionOverlayItem*> out;
  // Remembers what was already collected, so an overlay found in two of the sources is listed
  // once, at the place where it was first met.
  QSet<const QGraphicsItem*> seen;
  auto add = [&](QGraphicsItem* item) {
    auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(item);
    if (overlay && !seen.contains(overlay)) {
      seen.insert(overlay);
      out.append(overlay);
    }
  };
  for (QGraphicsItem* item : view._trade_position_overlay_items) add(item);
  for (const DrawingRenderInfo& info : view._drawing_items) add(info.managed_trade_action_item);
  canvas::PlotCanvas* plot = view.plot_widget();
  if (QGraphicsScene* scene = plot ? plot->scene() : nullptr) {
    // The walk sorts every item of the scene; it runs on every range change.
    bool untracked = false;
    // A pass over the live overlays tells whether this scene holds one that neither map supplied.
    // With two tracked position overlays and no draft the answer is no, and the scene walk is
    // skipped.
    for (const ManagedTradeActionOverlayItem* overlay : ManagedTradeActionOverlayItem::_live_overlays()) {
      if (overlay->scene() == scene && !seen.contains(overlay)) {
        untracked = true;
        break;
      }
    }
    if (untracked) {
      for (QGraphicsItem* item : scene->items()) add(item);
    }
  }
  return out;
}

}  // namespace

// Builds what an overlay shows from the current shape, so both layout and painting can ask again
// at any time. An empty state means hidden: it is returned for an unknown id, a shape that is not
// an hline, an unhandled tag and role pair, a price that is not positive, or an exception.
ManagedTradeOverlayState ChartTradingTools::_managed_trade_overlay_state(const QString& shape_id) const {
  const QString id = shape_id.trimmed();
  if (id == kParallelId) return _parallel_draft_overlay_state();
  ManagedTradeOverlayState state;
  try {
    const Json* shape = _managed_trade_shape_by_id(id);
    if (!shape || lower(*shape, "type") != QLatin1String("hline")) return {};
    const Json& style = style_of(*shape);
    const QString tag = lower(style, "tag");
    const QString role = lower(style, "role");
    const QString phase = lower(style, "state");
    // Stop and target lines of a pending order get no overlay; only the order line itself carries
    // buttons.
    if (tag == QLatin1String("trade_pending_order") && (role == QLatin1String("sl") || role == QLatin1String("tp"))) {
      return {};
    }
    state.role = role;
    state.label_main = text(style, "text");
    state.label_pnl = text(style, "profitBadgeText");
    // With both texts present they are joined by two spaces, so "A" and "B" give "A  B". Otherwise
    // whichever one is filled becomes the label, and with neither it stays empty.
    if (!state.label_main.isEmpty() && !state.label_pnl.isEmpty()) {
      state.label = state.label_main + QStringLiteral("  ") + state.label_pnl;
    } else {
      state.label = !state.label_main.isEmpty() ? state.label_main : state.label_pnl;
    }
    // The first non-empty colour in this order wins. The theme default below applies only when all
    // three are empty.
    for (const char* key : {"strokeColor", "textColor", "color"}) {
      state.line_color = text(style, key);
      if (!state.line_color.isEmpty()) break;
    }
    if (state.line_color.isEmpty()) {
      state.line_color = _view._theme == QLatin1String("light") ? QStringLiteral("#7c6f00") : QStringLiteral("#d4af37");
    }
    if (tag == QLatin1String("trade_sltp") && role == QLatin1String("entry")) {
      state.actions = {{QStringLiteral("trade_close"), QStringLiteral("X"), false}};
      // Having menu actions is also what makes the label clickable in the overlay, so only entry
      // rows open a menu. The ids must match the keys of the table in
      // _on_managed_trade_action_requested, or a click is dropped there.
      state.menu_actions = {{QStringLiteral("trade_close_5"), QStringLiteral("5"), false},
                            {QStringLiteral("trade_close_10"), QStringLiteral("10"), false},
                            {QStringLiteral("trade_close_25"), QStringLiteral("25"), false},
                            {QStringLiteral("trade_close_50"), QStringLiteral("50"), false},
                            {QStringLiteral("trade_rf"), QStringLiteral("RF"), false}};
    } else if (tag == QLatin1String("trade_sltp") && role == QLatin1String("sl")) {
      state.actions = {{QStringLiteral("trade_cancel_sl"), QStringLiteral("X"), false}};
    } else if (tag == QLatin1String("trade_sltp") && role == QLatin1String("tp")) {
      state.actions = {{QStringLiteral("trade_cancel_tp"), QStringLiteral("X"), false}};
    } else if (tag == QLatin1String("trade_pending_order") && role == QLatin1String("order")) {
      // A missing or null showSetButtons counts as on; only a present value that tests false turns
      // the set button off. A draft then falls through to the single cancel button, as does an
      // order in any other phase.
      const Json* show = member(style, "showSetButtons");
      const bool set_buttons = !show || show->is_null() || json_truthy(*show);
      if (phase == QLatin1String("draft") && set_buttons) {
        QString set_text = text(style, "setButtonText");
        if (set_text.isEmpty()) set_text = QStringLiteral("SET");
        state.actions = {{QStringLiteral("pending_set"), set_text, true},
                         {QStringLiteral("pending_cancel"), QStringLiteral("X"), false}};
      } else {
        state.actions = {{QStringLiteral("pending_cancel_order"), QStringLiteral("X"), false}};
      }
    } else {
      return {};
    }
    double price = number(*shape, "p").value_or(0.0);
    // A live price replaces the stored one, so the row follows the line while the shape still
    // holds the older value. The positive test below runs on the result, not on the stored price.
    if (const auto live = _managed_trade_live_price(id)) price = *live;
    state.price = price;
    state.label_pnl_color = text(style, "profitBadgeTextColor");
    state.label_color = text(style, "textColor");
    if (state.label_color.isEmpty()) state.label_color = state.line_color;
    state.visible = price > 0.0;
    if (!state.visible) return {};
  } catch (...) {
    return {};
  }
  return state;
}

// Turns an overlay click into a signal of the view or its bridge. The shape is looked up again at
// click time, so a line that has gone since the overlay was laid out makes the click do nothing.
void ChartTradingTools::_on_managed_trade_action_requested(const QString& shape_id, const QString& action_id) {
  const QString id = shape_id.trimmed();
  const QString action = action_id.trimmed().toLower();
  if (id == kParallelId) {
    _on_parallel_draft_action(action);
    return;
  }
  const Json* shape = _managed_trade_shape_by_id(id);
  if (!shape) return;
  const Json& style = style_of(*shape);
  const QString tag = lower(style, "tag");
  QString symbol = text(style, "symbol");
  // A shape without a symbol of its own is taken to belong to the symbol the chart currently
  // shows.
  if (symbol.isEmpty()) symbol = _view._ctx_symbol;
  symbol = symbol.toUpper();
  if (tag == QLatin1String("trade_pending_order")) {
    const QString client_tag = text(style, "client_tag");
    const qint64 ticket = order_ticket(style);
    const double price = number(*shape, "p").value_or(0.0);
    if (action == QLatin1String("pending_set")) {
      // Setting needs a positive price, while cancelling goes out whatever the price is, since it
      // identifies the order by client tag, ticket and symbol.
      if (price > 0.0) emit _view.chart_bridge()->pending_order_set_requested(client_tag, price);
    } else if (action == QLatin1String("pending_cancel") || action == QLatin1String("pending_cancel_order")) {
      emit _view.pending_order_cancel_requested(client_tag, ticket, symbol);
    }
    return;
  }
  if (tag != QLatin1String("trade_sltp")) return;
  // Maps overlay button ids to the action names the signal carries. An id that is not in the table
  // is ignored and is not passed on.
  static const QHash<QString, QString> kPositionActions = {
      {QStringLiteral("trade_close"), QStringLiteral("close")},
      {QStringLiteral("trade_close_5"), QStringLiteral("close_5")},
      {QStringLiteral("trade_close_10"), QStringLiteral("close_10")},
      {QStringLiteral("trade_close_25"), QStringLiteral("close_25")},
      {QStringLiteral("trade_close_50"), QStringLiteral("close_50")},
      {QStringLiteral("trade_rf"), QStringLiteral("rf")},
      {QStringLiteral("trade_cancel_sl"), QStringLiteral("cancel_sl")},
      {QStringLiteral("trade_cancel_tp"), QStringLiteral("cancel_tp")},
  };
  const auto it = kPositionActions.constFind(action);
  if (it == kPositionActions.cend()) return;
  emit _view.trade_line_action_requested(whole(style, "ticket"), symbol, *it);
}

// Goes through hidden overlays as well, because hide_menu also clears an open-menu record whose
// overlay is no longer showing its menu. Such a record would keep
// _managed_trade_action_interaction_active true.
void ChartTradingTools::_collapse_managed_trade_action_menus() {
  for (ManagedTradeActionOverlayItem* overlay : all_overlays(_view)) guarded([&] { overlay->hide_menu(); });
}

void ChartTradingTools::_refresh_managed_trade_overlays() {
  for (ManagedTradeActionOverlayItem* overlay : all_overlays(_view)) {
    guarded([&] {
      overlay->set_theme(_view._theme);
      overlay->sync_geometry();
    });
  }
}

// Brings one overlay up to date after its line changed. The position map is asked first, then the
// drawing items; an id found in neither is ignored.
void ChartTradingTools::_sync_managed_trade_overlay_item(const QString& shape_id) {
  const QString id = shape_id.trimmed();
  auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(_view._trade_position_overlay_items.value(id, nullptr));
  if (!overlay) {
    const auto it = _view._drawing_items.constFind(id);
    if (it != _view._drawing_items.cend()) overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(it->managed_trade_action_item);
  }
  if (!overlay) return;
  overlay->set_theme(_view._theme);
  // Showing comes before the sync because sync_geometry has the last word: it hides the item again
  // when the state is not visible or there is nothing to place.
  overlay->show();
  overlay->sync_geometry();
  overlay->update();
}

// Tells whether a scene point belongs to a trade overlay. The first test asks the scene and climbs
// from the hit item to its parents, so a child of an overlay would count too. The second asks the
// overlays for their own bounds, which include the margin and an open menu.
bool ChartTradingTools::_scene_hits_managed_trade_action(QPointF scene_pos) const {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (scene) {
    for (QGraphicsItem* hit : scene->items(scene_pos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
      for (QGraphicsItem* cur = hit; cur; cur = cur->parentItem()) {
        if (auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(cur); overlay && overlay->isVisible()) {
          return true;
        }
      }
    }
  }
  for (ManagedTradeActionOverlayItem* overlay : all_overlays(_view)) {
    if (overlay->contains_scene_pos(scene_pos)) return true;
  }
  return false;
}

// True while a position line is being moved, an overlay button is held or a menu is open. Any one
// of the three is enough to hold back a position render.
bool ChartTradingTools::_managed_trade_action_interaction_active() const {
  return _view._moving_trade_position_id.has_value() || !_view._managed_trade_action_active_ids.isEmpty() ||
         !_view._managed_trade_open_menu_ids.isEmpty();
}

// Runs the held-back render once nothing is in progress. It must be called after the move, press
// or menu record has been cleared, or the first test still sees the interaction and returns.
void ChartTradingTools::_flush_deferred_trade_positions_render_if_idle() {
  if (_managed_trade_action_interaction_active() || !_view._trade_positions_render_deferred_while_moving) return;
  guarded([&] { _render_trade_positions(); });
}

QGraphicsItem* ChartTradingTools::_make_managed_trade_action_overlay(const QString& shape_id) {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->canvasScene() : nullptr;
  if (!scene) return nullptr;
  auto* action = new ManagedTradeActionOverlayItem(&_view, shape_id, _view._theme);
  // The scene takes ownership here. If the item did not end up in it, nobody else would own the
  // item, so it is deleted before returning null.
  scene->addItem(action);
  if (action->scene() != scene) {
    delete action;
    return nullptr;
  }
  // The overlay is the context object, so the connection ends with it. The lambda still holds a
  // plain pointer to these tools, which therefore have to outlive the overlay.
  QObject::connect(action, &ManagedTradeActionOverlayItem::action_requested, action,
                   [this](const QString& id, const QString& action_id) {
                     guarded([&] { _on_managed_trade_action_requested(id, action_id); });
                   });
  return action;
}

void ChartTradingTools::_sync_managed_trade_action_overlay(QGraphicsItem* item, bool moving) {
  auto* action = dynamic_cast<ManagedTradeActionOverlayItem*>(item);
  if (!action) return;
  guarded([&] { action->set_theme(_view._theme); });
  // The overlay stays hidden during a move. Afterwards it is made visible first and then laid out,
  // and that layout may hide it again if the line no longer has anything to show.
  action->setVisible(!moving);
  if (!moving) guarded([&] { action->sync_geometry(); });
}

bool ChartTradingTools::_is_managed_trade_action_overlay(const QGraphicsObject* object) const {
  return qobject_cast<const ManagedTradeActionOverlayItem*>(object) != nullptr;
}

}  // namespace orvanta
