// Bracket drag: a press on a position's entry line or a placed order's line
// and a vertical drag preview a new stop or target, written on release as
// a new level line or a move of the existing one.

#include <cmath>

#include "charting/canvas/infinite_line_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawings/drawing_properties.h"
#include "charting/drawings/drawing_shapes.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/trading/trade_line_fields.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using namespace trade_fields;

namespace {

// Both distances are vertical and in scene units: how near a press must be to a line, and how far
// the pointer must travel before the press counts as a drag.
constexpr double kPickPx = 6.0;
constexpr double kStartPx = 3.0;
const char* const kSltp = "trade_sltp";
const char* const kPending = "trade_pending_order";

// Decides which lines can grow a stop or target: a position's entry, or an order line whose state
// is not "draft". An order without a state passes. Stop and target lines fail on their role, so
// they cannot start a bracket.
bool is_candidate(const Json& shape) {
  if (lower(shape, "type") != QLatin1String("hline")) return false;
  const Json& style = style_of(shape);
  const QString tag = lower(style, "tag");
  const QString role = lower(style, "role");
  if (tag == QLatin1String(kSltp)) return role == QLatin1String("entry");
  return tag == QLatin1String(kPending) && role == QLatin1String("order") &&
         lower(style, "state") != QLatin1String("draft");
}

// Makes an identifier usable inside a shape id. Each other character becomes its own dash, so
// "#A_1 b" gives "A-1-b". Text of punctuation alone ends up empty, which callers replace with a
// fixed word.
QString slug(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) out += c.isLetterOrNumber() ? c : QLatin1Char('-');
  while (out.startsWith('-')) out.remove(0, 1);
  while (out.endsWith('-')) out.chop(1);
  // Cut last, so the limit applies to the text that remains after trimming the dashes.
  return out.left(96);
}

// A cosmetic pen keeps its one-pixel width at any zoom. Colours and dash match the defaults
// _upsert_trade_bracket_level writes, so the preview looks like the line it will become.
QPen bracket_pen(const QString& role) {
  QPen pen(QColor(role == QLatin1String("sl") ? "#FF3B30" : "#34C759"));
  pen.setWidth(1);
  pen.setCosmetic(true);
  pen.setStyle(Qt::CustomDashLine);
  pen.setDashPattern({2, 4});
  return pen;
}

// Repairs a missing or malformed "shapes" member in place with an empty array, so callers can
// append at once. Null means the payload itself is no object.
Json* shapes_of(Json& payload) {
  if (!payload.is_object()) return nullptr;
  Json& shapes = payload["shapes"];
  if (!shapes.is_array()) shapes = Json::array();
  return &shapes;
}

}  // namespace

std::optional<QString> ChartTradingTools::_trade_entry_shape_at_scene_pos(QPointF scene_pos) const {
  // Action buttons lying over a line take the press first; otherwise a click on one would begin a
  // bracket drag.
  if (!_view._plot_scene_rect().contains(scene_pos) || _scene_hits_managed_trade_action(scene_pos)) {
    return std::nullopt;
  }
  std::optional<QString> best;
  double best_dy = kPickPx;
  // Positions are searched before drawings, and the nearest line over both lists wins. At
  // distances 5 and then 2 the second is taken; at 4 and 4 the first stays, so a position beats an
  // order at equal distance.
  for (const Json* payload : {&std::as_const(_view)._trade_positions_payload, &_view._drawings_payload()}) {
    const Json* shapes = member(*payload, "shapes");
    if (!shapes || !shapes->is_array()) continue;
    for (const Json& shape : *shapes) {
      if (!is_candidate(shape)) continue;
      const QString id = text(shape, "id");
      const auto price = number(shape, "p");
      if (id.isEmpty() || !price) continue;
      const auto y = _view._scene_y_for_price(*price);
      if (!y) continue;
      const double dy = std::fabs(*y - scene_pos.y());
      // Strictly nearer wins, so the first of equal distance stays.
      if (dy <= kPickPx && (!best || dy < best_dy)) {
        best = id;
        best_dy = dy;
      }
    }
  }
  return best;
}

// An explicit side wins. Otherwise a label containing "sell" gives sell, and whatever is left
// counts as buy.
QString ChartTradingTools::_trade_bracket_drag_side_for_style(const Json& style) {
  const QString side = lower(style, "side");
  if (side == QLatin1String("buy") || side == QLatin1String("sell")) return side;
  const QString label = lower(style, "text");
  if (label.contains(QLatin1String("sell"))) return QStringLiteral("sell");
  return QStringLiteral("buy");
}

// For a buy at 100, 95 is a stop and 105 a target; for a sell it is the reverse. A price exactly
// at the entry is a target for both sides.
QString ChartTradingTools::_trade_bracket_role_for_price(double price) const {
  const double entry = _view._trade_bracket_entry_price;
  if (_view._trade_bracket_drag_side == QLatin1String("sell")) {
    return price > entry ? QStringLiteral("sl") : QStringLiteral("tp");
  }
  return price < entry ? QStringLiteral("sl") : QStringLiteral("tp");
}

// Arms the drag without drawing anything yet. All checks come before the first write to the view,
// so a refused press leaves the drag state untouched.
bool ChartTradingTools::_start_trade_bracket_drag(const std::optional<QString>& shape_id, QPointF scene_pos) {
  if (!shape_id) return false;
  const Json* shape = _managed_trade_shape_by_id(*shape_id);
  if (!shape || !is_candidate(*shape)) return false;
  const Json& style = style_of(*shape);
  const auto price = positive(*shape, "p");
  const qint64 ticket = order_ticket(style);
  QString symbol = text(style, "symbol");
  if (symbol.isEmpty()) symbol = _view._ctx_symbol;
  symbol = symbol.toUpper();
  // Without a positive ticket the new level could not be tied to its position or order.
  if (!price || ticket <= 0 || symbol.isEmpty()) return false;

  ChartViewState& v = _view;
  v._trade_bracket_drag_active = true;
  v._trade_bracket_drag_started = false;
  // The id is kept instead of the shape pointer, because the payload may change while the drag
  // runs. The finish looks the shape up again.
  v._trade_bracket_drag_shape_id = text(*shape, "id");
  v._trade_bracket_drag_mode.clear();
  v._trade_bracket_drag_side = _trade_bracket_drag_side_for_style(style);
  v._trade_bracket_drag_symbol = symbol;
  v._trade_bracket_drag_uid = text(style, "uid");
  v._trade_bracket_drag_account_key = text(style, "account_key");
  v._trade_bracket_drag_ticket = ticket;
  v._trade_bracket_drag_volume = number(style, "volume");
  v._trade_bracket_entry_price = *price;
  v._trade_bracket_price = *price;
  v._trade_bracket_start_scene = scene_pos;
  if (_view._trade_bracket_preview_line) _view._trade_bracket_preview_line->hide();
  _view._mark_chart_interaction_active();
  // Emitted after the state is filled in, so a listener that reads the view finds the drag active.
  guarded([&] { emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("trade_bracket_drag"), true); });
  return true;
}

// Returns true while a drag is armed and the point maps to the plot, even before the threshold is
// reached. False means no drag is active or the point could not be converted.
bool ChartTradingTools::_update_trade_bracket_drag(QPointF scene_pos) {
  if (!_view._trade_bracket_drag_active) return false;
  const auto point = _view._scene_to_point(scene_pos);
  if (!point) return false;
  _view._mark_chart_interaction_active();
  // The flag latches: once the pointer has moved 3 units vertically, returning to the start does
  // not undo it. Sideways movement alone never starts the drag.
  if (std::fabs(scene_pos.y() - _view._trade_bracket_start_scene.y()) >= kStartPx) {
    _view._trade_bracket_drag_started = true;
  }
  canvas::InfiniteLineItem* preview = _view._trade_bracket_preview_line;
  if (!_view._trade_bracket_drag_started) {
    if (preview) preview->hide();
    return true;
  }
  double price = point->y();
  if (ChartDrawingTools* drawings = _drawing) {
    price = drawings->_magnet_snap_point(QStringLiteral("hline"), point->x(), point->y()).second;
  }
  // The role follows the snapped price, not the raw pointer. On a buy at 100, a pointer at 99.9
  // that snaps to 100 previews a target. Role and price are stored together for the finish, and
  // crossing the entry switches between stop and target.
  const QString role = _trade_bracket_role_for_price(price);
  _view._trade_bracket_drag_mode = role;
  _view._trade_bracket_price = price;
  if (preview) {
    const QPen pen = bracket_pen(role);
    preview->setPen(pen);
    preview->setHoverPen(pen);
    preview->setValue(price);
    preview->show();
  }
  return true;
}

// Resets the whole drag state and hides the preview, also when no drag is active. The signal goes
// out only for a drag that was really running, so repeated calls stay silent.
void ChartTradingTools::_cancel_trade_bracket_drag(bool notify) {
  const bool was_active = _view._trade_bracket_drag_active;
  ChartViewState& v = _view;
  v._trade_bracket_drag_active = false;
  v._trade_bracket_drag_started = false;
  v._trade_bracket_drag_shape_id.reset();
  v._trade_bracket_drag_mode.clear();
  v._trade_bracket_drag_side.clear();
  v._trade_bracket_drag_symbol.clear();
  v._trade_bracket_drag_uid.clear();
  v._trade_bracket_drag_account_key.clear();
  v._trade_bracket_drag_ticket = 0;
  v._trade_bracket_drag_volume.reset();
  v._trade_bracket_entry_price = 0.0;
  v._trade_bracket_price = 0.0;
  v._trade_bracket_start_scene = QPointF();
  if (_view._trade_bracket_preview_line) _view._trade_bracket_preview_line->hide();
  if (notify && was_active) {
    guarded([&] { emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("trade_bracket_drag"), false); });
  }
}

void ChartTradingTools::_finish_trade_bracket_drag(bool cancelled) {
  // Everything the finish needs is copied out first, since the cancel call below clears these
  // fields.
  const bool active = _view._trade_bracket_drag_active;
  const bool started = _view._trade_bracket_drag_started;
  const QString role = _view._trade_bracket_drag_mode;
  const double price = _view._trade_bracket_price;
  const QString source_id = _view._trade_bracket_drag_shape_id.value_or(QString());
  std::optional<Json> source;
  // A full copy, because the signal below may lead a listener to replace the payload, which would
  // leave a pointer into it dangling.
  if (const Json* shape = _managed_trade_shape_by_id(source_id)) source = *shape;
  // Silent here; the signal is sent below, once the state is already cleared, so a listener may
  // start something new.
  _cancel_trade_bracket_drag(false);
  if (!active) return;
  guarded([&] { emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("trade_bracket_drag"), false); });
  // A plain click ends here: the threshold was never reached and the role is still empty. A source
  // line that vanished during the drag also ends it without a write.
  if (cancelled || !started || (role != QLatin1String("sl") && role != QLatin1String("tp")) ||
      !std::isfinite(price) || price <= 0.0 || !source) {
    return;
  }
  const bool pending = lower(style_of(*source), "tag") == QLatin1String(kPending);
  // An unchanged level needs neither a redraw nor a state signal.
  if (!_upsert_trade_bracket_level(*source, role, price)) return;
  // Levels of pending orders live in the drawings payload and those of positions in the trade
  // positions payload, so each kind refreshes its own layer. The separate guards let the emit run
  // even if rendering throws.
  if (pending) {
    if (ChartDrawingTools* drawings = _drawing) {
      guarded([&] { drawings->_render_drawings(); });
      guarded([&] { drawings->_emit_drawings_state(); });
    }
  } else {
    guarded([&] { _render_trade_positions(); });
    guarded([&] { _emit_trade_positions_state(); });
  }
}

// Finds the line that already holds this role for the source. If both sides carry a client tag
// (orders) or a uid (positions), that comparison alone decides, even when the tickets agree.
// Otherwise the tickets must be positive and equal.
bool ChartTradingTools::_trade_position_shape_matches_role(const Json& candidate, const Json& source,
                                                           const QString& tag, const QString& role) {
  if (lower(candidate, "type") != QLatin1String("hline")) return false;
  const Json& cs = style_of(candidate);
  const Json& ss = style_of(source);
  if (lower(cs, "tag") != tag || lower(cs, "role") != role) return false;
  const bool pending = tag == QLatin1String(kPending);
  const char* identity = pending ? "client_tag" : "uid";
  const QString a = text(cs, identity);
  const QString b = text(ss, identity);
  if (!a.isEmpty() && !b.isEmpty()) return a == b;
  const qint64 ta = pending ? order_ticket(cs) : whole(cs, "ticket");
  const qint64 tb = pending ? order_ticket(ss) : whole(ss, "ticket");
  const QString ka = text(cs, "account_key");
  const QString kb = text(ss, "account_key");
  // An account key missing on one side is accepted; two different keys are not, since ticket 7 may
  // exist in two accounts.
  return ta > 0 && ta == tb && (ka.isEmpty() || kb.isEmpty() || ka == kb);
}

QString ChartTradingTools::_trade_position_shape_id_for_role(const Json& source, const QString& role) {
  const QString id = text(source, "id");
  // Both suffixes are six characters long, so one cut serves both: "trade-7-entry" with role "sl"
  // gives "trade-7-sl". The other forms below apply only when the source id has neither ending.
  if (id.endsWith(QLatin1String("-entry")) || id.endsWith(QLatin1String("-order"))) {
    return id.left(id.size() - 6) + QLatin1Char('-') + role;
  }
  const Json& style = style_of(source);
  const QString client_tag = text(style, "client_tag");
  if (lower(style, "tag") == QLatin1String(kPending) && !client_tag.isEmpty()) {
    const QString s = slug(client_tag);
    return QStringLiteral("pending-") + (s.isEmpty() ? QStringLiteral("pending") : s) + QLatin1Char('-') + role;
  }
  const QString uid = text(style, "uid");
  if (!uid.isEmpty()) {
    const QString s = slug(uid);
    return QStringLiteral("trade-") + (s.isEmpty() ? QStringLiteral("trade") : s) + QLatin1Char('-') + role;
  }
  const qint64 ticket = whole(style, "ticket");
  // Ticket 55 with role "tp" gives "trade-55-tp"; without a positive ticket the middle part is
  // "position".
  return QStringLiteral("trade-") + (ticket > 0 ? QString::number(ticket) : QStringLiteral("position")) +
         QLatin1Char('-') + role;
}

// Builds the level's full style first, then either merges it into the line already holding the
// role or appends a new one. Returning false tells the finish that nothing changed.
bool ChartTradingTools::_upsert_trade_bracket_level(const Json& source, const QString& role, double price) {
  const Json& ss = style_of(source);
  const bool pending = lower(ss, "tag") == QLatin1String(kPending);
  const QString tag = QLatin1String(pending ? kPending : kSltp);
  Json& payload = pending ? _view._edit_drawings_payload() : _view._trade_positions_payload;
  Json* shapes = shapes_of(payload);
  if (!shapes) return false;

  // The style of the level as the table gives it; keys of an existing line
  // not named here are kept.
  Json style = Json::object();
  const auto copy_text = [&](const char* key) { style[key] = text(ss, key).toStdString(); };
  style["tag"] = tag.toStdString();
  QString symbol = text(ss, "symbol");
  if (symbol.isEmpty()) symbol = _view._ctx_symbol;
  if (pending) {
    copy_text("client_tag");
    const qint64 ticket = order_ticket(ss);
    style["ticket"] = ticket;
    // The ticket is written under both names, so the level carries the same number whichever one a
    // reader uses.
    style["order_ticket"] = ticket;
    copy_text("account_key");
    style["symbol"] = symbol.toUpper().toStdString();
    copy_text("order_kind");
  } else {
    copy_text("uid");
    style["ticket"] = whole(ss, "ticket");
    copy_text("account_key");
    style["symbol"] = symbol.toUpper().toStdString();
  }
  style["role"] = role.toStdString();
  copy_text("side");
  const Json* volume = member(ss, "volume");
  // Null is written on purpose when the source has no volume: in the merge below it replaces an
  // older volume on an existing line.
  style["volume"] = volume ? *volume : Json(nullptr);
  if (pending) {
    const QString phase = text(ss, "state");
    style["state"] = (phase.isEmpty() ? QStringLiteral("placed") : phase).toStdString();
  }
  style["lineWidth"] = number(ss, "lineWidth") ? whole(ss, "lineWidth") : 1;
  const Json* dash = member(ss, "dash");
  const auto pattern = normalize_dash_pattern(dash ? *dash : Json());
  // A source dash that cannot be normalised falls back to the pattern of the preview pen.
  style["dash"] = pattern ? Json(*pattern) : Json::array({2, 4});
  style["fontSize"] = number(ss, "fontSize") ? whole(ss, "fontSize") : 11;
  const QString align = text(ss, "textAlign");
  style["textAlign"] = (align.isEmpty() ? QStringLiteral("right") : align).toStdString();
  const QString valign = text(ss, "textVAlign");
  style["textVAlign"] = (valign.isEmpty() ? QStringLiteral("middle") : valign).toStdString();
  const char* color = role == QLatin1String("sl") ? "#FF3B30" : "#34C759";
  style["strokeColor"] = color;
  style["textColor"] = color;
  style["text"] = role.toUpper().toStdString();
  // Price and contract details are copied only when present, so the merge keeps the values an
  // existing line already has instead of overwriting them with nulls.
  if (!pending) {
    for (const char* key :
         {"trade_tick_size", "trade_tick_value", "trade_contract_size", "point", "digits", "currency_profit"}) {
      const Json* value = member(ss, key);
      if (value && !value->is_null()) style[key] = *value;
    }
  }

  Json* existing = nullptr;
  for (Json& candidate : *shapes) {
    if (candidate.is_object() && _trade_position_shape_matches_role(candidate, source, tag, role)) {
      existing = &candidate;
      break;
    }
  }
  if (existing) {
    const double min_move = _view._price_min_move > 0.0 ? _view._price_min_move : 0.01;
    // With a price step of 0.01 the first term is 0.0005. If that is the largest of the three, a
    // drop 0.0003 away from the old price counts as the same price.
    const double tolerance = std::max({0.05 * min_move, 1e-6 * _view._plot_bar_step, 1e-9});
    const auto old_price = number(*existing, "p");
    const bool same_price = old_price && std::fabs(*old_price - price) <= tolerance;
    const Json* locked = member(*existing, "locked");
    const bool was_locked = locked && json_truthy(*locked);
    Json merged = style_of(*existing);
    // New values win key by key, while keys the new style does not name survive from the old line.
    for (auto it = style.begin(); it != style.end(); ++it) merged[it.key()] = it.value();
    const bool same_style = merged == style_of(*existing);
    // A locked line counts as changed even at the same price and style, because the write below
    // unlocks it.
    if (same_price && !was_locked && same_style) return false;
    // Within the tolerance the old number stays, so a style update does not shift the price by a
    // rounding remainder.
    if (!same_price) (*existing)["p"] = price;
    (*existing)["locked"] = false;
    (*existing)["style"] = std::move(merged);
    return true;
  }

  Json shape = Json::object();
  shape["id"] = _trade_position_shape_id_for_role(source, role).toStdString();
  shape["type"] = "hline";
  // The new level stays on the source's panel; a missing or non-numeric value falls back to this
  // view's panel.
  const Json* src = member(source, "src");
  shape["src"] = src && src->is_number() ? *src : Json(_view._panel_id);
  shape["locked"] = false;
  shape["p"] = price;
  shape["style"] = std::move(style);
  ChartDrawingTools* drawings = _drawing;
  shapes->push_back(drawings ? drawings->_normalize_shape(shape) : shape);
  return true;
}

}  // namespace orvanta
