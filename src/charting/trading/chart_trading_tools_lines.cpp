// Position lines: the held trade positions payload, its rendering as entry,
// stop and target lines with their overlays, a line's live move and drop,
// and the live money label of a moving stop or target.

#include <cmath>

#include <QGraphicsScene>
#include <QTimer>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/trading/trade_line_fields.h"
#include "charting/view/chart_tables.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/input_state_provider.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using namespace trade_fields;

namespace {

// An empty id matches nothing, so shapes without an id are not mistaken for one another; with
// duplicate ids the first one wins. The result points into the payload and goes stale once that
// payload is replaced.
const Json* find_in(const Json& payload, const QString& id) {
  const Json* shapes = member(payload, "shapes");
  if (!shapes || !shapes->is_array() || id.isEmpty()) return nullptr;
  for (const Json& shape : *shapes) {
    if (shape.is_object() && text(shape, "id") == id) return &shape;
  }
  return nullptr;
}

bool is_sl_or_tp(const QString& role) { return role == QLatin1String("sl") || role == QLatin1String("tp"); }

}  // namespace

// ---- payload ---------------------------------------------------------------------

Json ChartTradingTools::_decode_trade_positions_payload(const QString& state_json) const {
  // The early returns below hand back this empty but well-formed payload, so a blank or unreadable
  // text clears the lines instead of leaving the old ones.
  Json out = Json{{"v", 1}, {"engine", "native-trade"}, {"shapes", Json::array()}};
  if (state_json.trimmed().isEmpty()) return out;
  const std::optional<Json> parsed = json_parse(state_json);
  if (!parsed || !parsed->is_object()) return out;
  const qint64 v = whole(*parsed, "v");
  // Version 0 becomes 1, so a text with version 0 and no shapes decodes to the same value as a
  // blank text and does not count as a change.
  out["v"] = v == 0 ? 1 : v;
  const Json* shapes = member(*parsed, "shapes");
  if (!shapes || !shapes->is_array()) return out;
  ChartDrawingTools* drawings = _drawing;
  for (const Json& shape : *shapes) {
    const Json* type = member(shape, "type");
    if (!type || !type->is_string() || lower(shape, "type") != QLatin1String("hline")) continue;
    // Entry, stop and target lines share this tag and differ by role. Whatever lacks the tag is
    // dropped here, so the held payload has no foreign shapes.
    if (lower(style_of(shape), "tag") != QLatin1String("trade_sltp")) continue;
    try {
      // A shape that fails to normalize throws before it is added, so it is left out and the loop
      // goes on with the next one.
      out["shapes"].push_back(drawings ? drawings->_normalize_shape(shape) : shape);
    } catch (...) {
    }
  }
  return out;
}

void ChartTradingTools::set_trade_positions_state(const QString& state_json, bool emit_change) {
  // The decoded payload is kept for as long as text and panel stay the same, which saves parsing
  // on repeated pushes. The comparison further down is still needed: a drag from 1.10 to 1.12
  // changes the held payload but not this cached one, so pushing the old text again differs from
  // what is held and puts the line back at 1.10.
  if (state_json != _last_trade_positions_text || _view._panel_id != _last_trade_positions_panel ||
      _last_trade_positions_panel < 0) {
    _last_trade_positions_decoded = _decode_trade_positions_payload(state_json);
    _last_trade_positions_text = state_json;
    _last_trade_positions_panel = _view._panel_id;
  }
  // The manager pushes every flush; an equal payload must not redraw. Equal
  // values are what equal compact texts mean, without writing either out.
  if (_last_trade_positions_decoded == _view._trade_positions_payload) return;
  _view._trade_positions_payload = _last_trade_positions_decoded;
  guarded([&] { _render_trade_positions(); });
  if (emit_change) guarded([&] { _emit_trade_positions_state(); });
}

// Writes out the held payload, so prices and labels changed by a drag are included; it is not the
// text that was last set.
QString ChartTradingTools::export_trade_positions_state() const { return _json_dumps(_view._trade_positions_payload); }

void ChartTradingTools::_emit_trade_positions_state() {
  const QString payload = export_trade_positions_state();
  emit _view.trade_positions_changed(_view._ctx_symbol, payload);
}

// The cast undoes the const that find_in adds; the payload itself is not const. Callers write
// price and label through this pointer straight into the held payload, so it must not be kept past
// a change of payload.
Json* ChartTradingTools::_trade_position_shape_by_id(const QString& shape_id) {
  return const_cast<Json*>(find_in(_view._trade_positions_payload, shape_id.trimmed()));
}

const Json* ChartTradingTools::_trade_position_shape_by_id(const QString& shape_id) const {
  return find_in(_view._trade_positions_payload, shape_id.trimmed());
}

const Json* ChartTradingTools::_managed_trade_shape_by_id(const QString& shape_id) const {
  // Position lines are searched before the drawings, where the pending-order lines live, so an id
  // present in both yields the position line.
  const QString id = shape_id.trimmed();
  if (const Json* shape = find_in(_view._trade_positions_payload, id)) return shape;
  return find_in(_view._drawings_payload(), id);
}

// Reads the price from the line on screen, not from the payload. A position line found under the
// id settles the matter: if its value is zero, negative or not finite the result is empty, and the
// drawings are not tried.
std::optional<double> ChartTradingTools::_managed_trade_live_price(const QString& shape_id) const {
  const QString id = shape_id.trimmed();
  auto usable = [](double v) { return std::isfinite(v) && v > 0.0 ? std::optional<double>(v) : std::nullopt; };
  if (auto* line = dynamic_cast<GuideLineItem*>(_view._trade_position_items.value(id, nullptr))) {
    return usable(line->value());
  }
  const auto it = _view._drawing_items.constFind(id);
  if (it != _view._drawing_items.cend()) {
    if (auto* line = dynamic_cast<GuideLineItem*>(it->item)) return usable(line->value());
  }
  return std::nullopt;
}

// ---- rendering -------------------------------------------------------------------

void ChartTradingTools::_render_trade_positions() {
  // An id whose line left both payloads can never be released by its
  // overlay again; kept, it would hold back every later render.
  auto gone = [this](const QString& id) {
    // The parallel draft is judged by its own active flag and not by a payload lookup.
    if (id == QLatin1String("__parallel__")) return !_view._parallel_trade_active;
    return _managed_trade_shape_by_id(id) == nullptr;
  };
  for (QSet<QString>* ids : {&_view._managed_trade_open_menu_ids, &_view._managed_trade_action_active_ids}) {
    for (auto it = ids->begin(); it != ids->end();) {
      // erase returns the iterator after the removed id, which allows the set to be thinned while
      // it is being walked.
      it = gone(*it) ? ids->erase(it) : std::next(it);
    }
  }
  // The lines on screen stay untouched during an interaction and the wish to draw is just noted.
  // The new payload is already held by then, so when _end_trade_position_move runs the render
  // later it draws the latest state.
  if (_managed_trade_action_interaction_active()) {
    _view._trade_positions_render_deferred_while_moving = true;
    return;
  }
  _view._trade_positions_render_deferred_while_moving = false;

  ChartDrawingTools* drawings = _drawing;
  auto remove = [drawings](QGraphicsItem* item) {
    if (item && drawings) guarded([&] { drawings->_remove_plot_item(item); });
  };
  // The items come off the plot before the maps are cleared, because the maps are what this code
  // finds them by.
  for (QGraphicsItem* item : std::as_const(_view._trade_position_items)) remove(item);
  for (QGraphicsItem* item : std::as_const(_view._trade_position_overlay_items)) remove(item);
  _view._trade_position_items.clear();
  _view._trade_position_overlay_items.clear();

  const Json* shapes = member(_view._trade_positions_payload, "shapes");
  if (shapes && shapes->is_array()) {
    for (const Json& shape : *shapes) {
      // Lines and overlays are stored by id, and the move and drop handlers look them up by it, so
      // a shape without one gets no line.
      if (text(shape, "id").isEmpty()) continue;
      guarded([&] { _create_trade_position_item(shape); });
    }
  }
  guarded([&] { _refresh_managed_trade_overlays(); });
}

void ChartTradingTools::_create_trade_position_item(const Json& shape) {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  ChartDrawingTools* drawings = _drawing;
  if (!scene || !drawings) return;
  const QString id = text(shape, "id");
  const QString role = lower(style_of(shape), "role");
  const Json* locked_value = member(shape, "locked");
  // The entry role locks a line whatever its locked field says. For other roles, a locked value
  // that is not a boolean counts as unlocked.
  const bool locked = (locked_value && locked_value->is_boolean() && locked_value->get<bool>()) ||
                      role == QLatin1String("entry");
  const double price = number(shape, "p").value_or(0.0);

  const QPen pen = drawings->_shape_pen(shape, false).value_or(QPen(Qt::NoPen));
  auto* line = new GuideLineItem(&_view, QStringLiteral("horizontal"), !locked, true);
  line->setPen(pen);
  line->setHoverPen(pen);
  line->setValue(price);
  // Movable lines lie above locked ones, so a stop or target at the entry price stays on top where
  // the pointer can reach it.
  line->setZValue(locked ? 135 : 140);
  scene->addItem(line);
  // The scene owns the items it accepts. A line it did not take has no other owner and is deleted
  // here, before its id enters the map.
  if (line->scene() != scene) {
    delete line;
    return;
  }
  _view._trade_position_items.insert(id, line);
  // Connected after setValue, so placing the line does not count as a move, and after the map
  // entry exists, since the handler finds the line there. With the line as context, the connection
  // ends when the line is deleted.
  QObject::connect(line, &InteractiveLineItem::sigPositionChanged, line,
                   [this, id] { guarded([&] { _on_trade_position_moved(id); }); });
  // One turn later, so that nothing done while the line is built counts as a drop.
  QTimer::singleShot(0, line, [this, line, id] {
    QObject::connect(line, &InteractiveLineItem::sigPositionChangeFinished, line,
                     [this, id] { guarded([&] { _on_trade_position_drop(id); }); });
  });

  auto* overlay = new ManagedTradeActionOverlayItem(&_view, id, _view._theme);
  scene->addItem(overlay);
  // The same ownership rule holds for the overlay; if the scene refuses it, the line stays in
  // place without one.
  if (overlay->scene() != scene) {
    delete overlay;
    return;
  }
  QObject::connect(overlay, &ManagedTradeActionOverlayItem::action_requested, overlay,
                   [this](const QString& shape_id, const QString& action_id) {
                     guarded([&] { _on_managed_trade_action_requested(shape_id, action_id); });
                   });
  _view._trade_position_overlay_items.insert(id, overlay);
}

// ---- moving a line ---------------------------------------------------------------

void ChartTradingTools::_on_trade_position_moved(const QString& shape_id) {
  _view._mark_chart_interaction_active();
  Json* shape = _trade_position_shape_by_id(shape_id);
  auto* line = dynamic_cast<GuideLineItem*>(_view._trade_position_items.value(shape_id, nullptr));
  if (shape && line) {
    // The price goes into the held payload at each step of the move, not just at the drop, so an
    // export made halfway already matches the screen.
    const double price = line->value();
    if (std::isfinite(price)) {
      (*shape)["p"] = price;
      const Json& style = style_of(*shape);
      // Stops and targets carry a label that depends on the price; an entry line keeps the text it
      // came with.
      if (lower(style, "tag") == QLatin1String("trade_sltp") && is_sl_or_tp(lower(style, "role"))) {
        (*shape)["style"]["text"] = _trade_position_live_level_label(*shape, price).toStdString();
      }
    }
  }
  // A change of position counts as a drag only while the left button is down, since a value set by
  // code can arrive here too. Comparing the ids announces the drag once instead of at each mouse
  // step.
  if ((InputStateProvider::current().mouse_buttons() & Qt::LeftButton) &&
      _view._moving_trade_position_id.value_or(QString()) != shape_id) {
    _begin_trade_position_move(shape_id);
  }
  guarded([&] { _sync_managed_trade_overlay_item(shape_id); });
  guarded([&] { _refresh_managed_trade_overlays(); });
}

// Each start announced here needs _end_trade_position_move later: that call resets the id, sends
// the matching false and runs a render held back in the meantime.
void ChartTradingTools::_begin_trade_position_move(const QString& shape_id) {
  _view._moving_trade_position_id = shape_id;
  guarded([&] { emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("trade_line_drag"), true); });
}

void ChartTradingTools::_on_trade_position_drop(const QString& shape_id) {
  Json* shape = _trade_position_shape_by_id(shape_id);
  auto* line = dynamic_cast<GuideLineItem*>(_view._trade_position_items.value(shape_id, nullptr));
  // A new payload may have arrived during the drag without this shape. The move is still ended, so
  // the moving id does not linger, but there is no new price to announce.
  if (!shape || !line) {
    _end_trade_position_move(shape_id);
    return;
  }
  const double price = line->value();
  if (std::isfinite(price)) {
    (*shape)["p"] = price;
    if (is_sl_or_tp(lower(style_of(*shape), "role"))) {
      (*shape)["style"]["text"] = _trade_position_live_level_label(*shape, price).toStdString();
    }
  }
  // The price is in the held payload before the deferred render runs, so
  // the line stays where it was dropped.
  _end_trade_position_move(shape_id);
  guarded([&] { _emit_trade_positions_state(); });
}

void ChartTradingTools::_end_trade_position_move(const QString& shape_id) {
  // The id is reset before the deferred render, which asks again whether an interaction is active;
  // if one still is, the render notes itself for later once more. A call for another line leaves
  // the id alone.
  if (_view._moving_trade_position_id.value_or(QString()) == shape_id) _view._moving_trade_position_id.reset();
  guarded([&] { emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("trade_line_drag"), false); });
  if (_view._trade_positions_render_deferred_while_moving) guarded([&] { _render_trade_positions(); });
  guarded([&] { _refresh_managed_trade_overlays(); });
}

// ---- live label ------------------------------------------------------------------

const Json* ChartTradingTools::_trade_position_entry_shape(const Json& shape) const {
  const Json& style = style_of(shape);
  const QString uid = text(style, "uid");
  const qint64 ticket = whole(style, "ticket");
  const QString account = text(style, "account_key");
  const Json* shapes = member(_view._trade_positions_payload, "shapes");
  if (!shapes || !shapes->is_array()) return nullptr;
  for (const Json& other : *shapes) {
    const Json& os = style_of(other);
    if (lower(os, "tag") != QLatin1String("trade_sltp") || lower(os, "role") != QLatin1String("entry")) continue;
    const QString other_uid = text(os, "uid");
    // When both lines have a uid, it alone decides: a different uid rules the candidate out even
    // if the tickets agree. The ticket counts when either side lacks a uid.
    if (!uid.isEmpty() && !other_uid.isEmpty()) {
      if (uid == other_uid) return &other;
      continue;
    }
    const QString other_account = text(os, "account_key");
    // An account missing on either side does not prevent a match. Ticket 7 of account A matches
    // ticket 7 without an account, but not ticket 7 of account B. A ticket of 0 or less matches
    // nothing.
    if (ticket > 0 && whole(os, "ticket") == ticket &&
        (account.isEmpty() || other_account.isEmpty() || account == other_account)) {
      return &other;
    }
  }
  return nullptr;
}

// Gives the size without a sign, so callers add one where they need it. Smaller amounts get more
// decimals: 12.5 gives 12.50, 0.25 gives 0.25, 0.0042 gives 0.0042, and 0.000001 rounds down to 0.
QString ChartTradingTools::_trade_level_format_amount(double amount) {
  if (std::isnan(amount)) return QStringLiteral("0.00");
  const double a = std::fabs(amount);
  if (a >= 1.0) return QString::number(a, 'f', 2);
  QString out = QString::number(a, 'f', a >= 0.01 ? 3 : 5);
  while (out.contains('.') && out.endsWith('0')) out.chop(1);
  if (out.endsWith('.')) out.chop(1);
  return out.isEmpty() ? QStringLiteral("0") : out;
}

QString ChartTradingTools::_trade_position_live_level_label(const Json& shape, double price) const {
  const Json& style = style_of(shape);
  const QString role = lower(style, "role");
  if (!is_sl_or_tp(role)) return text(style, "text");
  const Json* entry = _trade_position_entry_shape(shape);
  const Json& entry_style = entry ? style_of(*entry) : style_of(Json());
  const std::optional<double> entry_price = entry ? positive(*entry, "p") : std::nullopt;
  QString side = lower(style, "side");
  if (side.isEmpty()) side = lower(entry_style, "side");
  const bool buy = side == QLatin1String("buy");
  // Without an entry price and a clear side no gain or loss can be worked out, so the label falls
  // back to the role in capitals and the plain price.
  if (!entry_price || (!buy && side != QLatin1String("sell"))) {
    return role.toUpper() + QLatin1Char(' ') + _view._format_price_value(price);
  }
  const double entry_p = entry_price.value_or(0.0);
  // Positive when the level lies on the winning side: with an entry at 100 and a level at 105, a
  // buy gives 5 and a sell gives -5.
  const double d = buy ? price - entry_p : entry_p - price;
  std::optional<double> volume = positive(style, "volume");
  if (!volume) volume = positive(entry_style, "volume");
  const double vol = volume.value_or(1.0);
  // Each figure is looked up separately, so one may come from the line itself and another from its
  // entry.
  auto own_or_entry = [&](const char* key) {
    const auto own = number(style, key);
    return own ? own : number(entry_style, key);
  };
  const auto tick_size = own_or_entry("trade_tick_size");
  const auto tick_value = own_or_entry("trade_tick_value");
  const auto contract = own_or_entry("trade_contract_size");
  double amount = d;
  // A distance of 0.5 with tick size 0.01, tick value 1 and volume 2 is 50 ticks, or 100. The
  // tests keep a zero tick size out of the division. Failing that, contract size 100 gives 0.5 *
  // 100 * 2, also 100; with neither, the bare price distance remains.
  if (tick_size && tick_value && std::fabs(*tick_size) > 1e-12 && std::fabs(*tick_value) > 1e-12) {
    amount = d / *tick_size * *tick_value * vol;
  } else if (contract && *contract > 0.0) {
    amount = d * *contract * vol;
  }
  // The dash is a separator and not a minus sign. The amount has lost its sign, so a stop that
  // loses 100 reads sl-100.00 and a target that wins 100 reads tp-100.00.
  return role + QLatin1Char('-') + _trade_level_format_amount(amount);
}

}  // namespace orvanta
