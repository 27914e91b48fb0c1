// Price alert lines of the chart view: replacing and flashing the lines, the
// strip along the price axis where a right click asks for a new alert, and
// the guard that keeps one click from asking twice.

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/price_alert_item.h"
#include "charting/view/price_axis.h"
#include "core/contained_call.h"

namespace orvanta {

namespace {

// A whole number: an integer, a real without fraction or a text spelling an
// integer. Booleans are no numbers here.
std::optional<qint64> alert_id_of(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The bound 9e15 lies just under 2^53, below which a double holds whole numbers exactly, so
    // the cast neither rounds nor overflows: 7.0 gives 7, while 7.5 and infinity give no id.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9e15) return std::nullopt;
    return static_cast<qint64>(d);
  }
  if (v.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

std::optional<double> alert_price_of(const Json& v) {
  double d = std::numeric_limits<double>::quiet_NaN();
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    bool ok = false;
    d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

// Replaces the whole set rather than merging into it, so an empty array, or a value that is no
// array, leaves the chart without alert lines.
void NativeChartView::set_price_alerts(const Json& alerts) {
  // 1. Every line goes; the deletion is deferred, so a line whose own signal
  // led here lives until its handler has returned.
  const QList<QGraphicsItem*> old = _price_alert_items.values();
  // Emptied before the items are taken down, so that a lookup by id made during the removal finds
  // no line that is on its way out.
  _price_alert_items.clear();
  for (QGraphicsItem* item : old) {
    guarded([&] {
      if (_drawing_layer) {
        _drawing_layer->_remove_plot_item(item);
      } else if (QGraphicsObject* object = item->toGraphicsObject()) {
        // removeItem hands ownership back to the caller, so the deletion has to follow here.
        // Leaving the scene first makes the line vanish at once, though the object lives on until
        // the event loop deletes it.
        if (item->scene()) item->scene()->removeItem(item);
        object->deleteLater();
      }
    });
  }

  // 2. A line for each usable entry.
  QGraphicsScene* scene = _plot_widget ? _plot_widget->scene() : nullptr;
  if (scene && alerts.is_array()) {
    for (const Json& entry : alerts) {
      if (!entry.is_object() || !entry.contains("id") || !entry.contains("price")) continue;
      const auto id = alert_id_of(entry["id"]);
      const auto price = alert_price_of(entry["price"]);
      // The id stays 64 bits wide until this range check, because the cast to int below would
      // mangle a larger one: 3000000000 is skipped instead of becoming another id.
      if (!id || !price || *id < 1 || *id > std::numeric_limits<int>::max() || *price <= 0.0) continue;
      const int alert_id = static_cast<int>(*id);
      if (_price_alert_items.contains(alert_id)) continue;  // ids are distinct; a repeat is dropped
      auto* item = new PriceAlertOverlayItem(this, alert_id, *price, _theme);
      // Signals are chained straight to the bridge's signals, so the view keeps no handler for
      // them, and Qt drops the connections when the item is destroyed.
      connect(item, &PriceAlertOverlayItem::move_finished, _bridge, &NativeChartBridge::price_alert_update_requested);
      connect(item, &PriceAlertOverlayItem::delete_requested, _bridge,
              &NativeChartBridge::price_alert_delete_requested);
      connect(item, &PriceAlertOverlayItem::edit_requested, _bridge, &NativeChartBridge::price_alert_edit_requested);
      scene->addItem(item);
      // An item the scene did not take has no owner and is not in the map yet, so it is deleted
      // right here.
      if (item->scene() != scene) {
        delete item;
        continue;
      }
      _price_alert_items.insert(alert_id, item);
    }
  }

  // 3.
  _refresh_price_alert_items();
}

void NativeChartView::flash_price_alert(int alert_id) {
  auto* item = _price_alert_item_from_scene_item(_price_alert_items.value(alert_id, nullptr));
  if (!item) return;
  item->set_flash_active(true);
  // The item is the timer's context: a line removed and deleted before
  // the end takes its timer with it, and a new line of that id is not touched.
  QTimer::singleShot(900, item, [item] { item->set_flash_active(false); });
}

void NativeChartView::_refresh_price_alert_items() {
  // as_const keeps the range loop from detaching, and so copying, the shared Qt container.
  for (QGraphicsItem* raw : std::as_const(_price_alert_items)) {
    auto* item = _price_alert_item_from_scene_item(raw);
    if (!item) continue;
    guarded([&] {
      item->set_theme(_theme);
      item->sync_geometry();
    });
  }
}

// Climbs the parent chain, so a child item of an alert line resolves to that line too. Null in
// gives null out, which lets callers pass the result of a failed lookup.
PriceAlertOverlayItem* NativeChartView::_price_alert_item_from_scene_item(QGraphicsItem* item) const {
  for (QGraphicsItem* it = item; it; it = it->parentItem()) {
    if (auto* alert = dynamic_cast<PriceAlertOverlayItem*>(it)) return alert;
  }
  return nullptr;
}

bool NativeChartView::_scene_hits_price_alert(QPointF scene_pos) const {
  QGraphicsScene* scene = _plot_widget ? _plot_widget->scene() : nullptr;
  if (!scene) return false;
  // Tests the items' shapes instead of their bounding rectangles, so a point that is merely inside
  // a line's bounds does not count as a hit.
  for (QGraphicsItem* item : scene->items(scene_pos, Qt::IntersectsItemShape)) {
    if (_price_alert_item_from_scene_item(item)) return true;
  }
  return false;
}

QList<QRectF> NativeChartView::_trade_overlay_scene_rects() const {
  QList<QRectF> out;
  if (!_trading_layer) return out;
  // An overlay may be reached through both lists walked below; the set lets it contribute one
  // rectangle at most.
  QSet<const QGraphicsItem*> seen;
  auto add = [&](QGraphicsItem* item) {
    if (!item || seen.contains(item) || !item->isVisible() || !item->scene()) return;
    seen.insert(item);
    const QGraphicsObject* object = item->toGraphicsObject();
    if (!object || !_trading_layer->_is_managed_trade_action_overlay(object)) return;
    // An overlay's bounds keep 3 px around what it draws.
    const QRectF drawn = item->sceneBoundingRect().adjusted(3, 3, -3, -3);
    // Taking 3 px off each side can turn a tiny rectangle inside out: a width of 5 becomes -1,
    // which isValid rejects.
    if (drawn.isValid() && !drawn.isEmpty()) out.append(drawn);
  };
  for (QGraphicsItem* item : _trade_position_overlay_items) add(item);
  for (const DrawingRenderInfo& info : _drawing_items) add(info.managed_trade_action_item);
  return out;
}

bool NativeChartView::_scene_hits_price_alert_button(QPointF scene_pos) const {
  for (QGraphicsItem* raw : std::as_const(_price_alert_items)) {
    const PriceAlertOverlayItem* item = _price_alert_item_from_scene_item(raw);
    if (!item || !item->isVisible()) continue;
    // The point is mapped into the item's own coordinates before its parts are looked up.
    const QString part = item->_part_at(item->mapFromScene(scene_pos));
    if (part == QLatin1String("close") || part == QLatin1String("edit")) return true;
  }
  return false;
}

bool NativeChartView::_is_in_price_alert_trigger_area(QPointF scene_pos) const {
  if (!_right_axis || !_right_axis->isVisible()) return false;
  QRectF strip = _right_axis_scene_rect();
  if (strip.isEmpty()) return false;
  const double width = std::max(_price_alert_context_width, _price_scale_interaction_width);
  // A narrow axis is widened to the left, into the plot, with its right edge kept: a strip from
  // 900 to 940 and a wanted width of 60 give 880 to 940.
  if (strip.width() < width) strip.setLeft(strip.right() - width);
  return strip.contains(scene_pos);
}

// Returns true once the request has been emitted. The checks run before the guard is armed, so a
// refused click does not block the next one.
bool NativeChartView::_request_add_price_alert_at_scene_pos(std::optional<QPointF> scene_pos) {
  if (!scene_pos || !_bridge) return false;
  if (_current_context_menu_time_ms() < _context_menu_guard_until_ms) return false;
  if (_draft_shape) return false;
  if (_tool_mode == QLatin1String("path")) return false;
  if (!_is_in_price_alert_trigger_area(*scene_pos)) return false;
  if (_scene_hits_price_alert(*scene_pos)) return false;
  const auto point = _scene_to_point(scene_pos);
  if (!point) return false;
  const double price = _quantize_price(point->y());
  // Checked after quantizing, so the value tested is the very one that is sent.
  if (!std::isfinite(price) || price <= 0.0) return false;
  const QString symbol = _ctx_symbol.trimmed().toUpper();
  if (symbol.isEmpty()) return false;
  QString timeframe = _ctx_tf.trimmed().toUpper();
  if (timeframe.isEmpty()) timeframe = QStringLiteral("M1");
  // Armed before the signal goes out, because directly connected slots run inside the emit; a
  // second call for the same click made from there already meets the guard. Armed at 1000, it
  // refuses through 1239 and lets 1240 pass.
  _arm_context_menu_guard(240);
  try {
    emit _bridge->price_alert_add_requested(symbol, timeframe, price);
  } catch (...) {
    return false;
  }
  return true;
}

void NativeChartView::_arm_context_menu_guard(int duration_ms) {
  const qint64 now = _current_context_menu_time_ms();
  // A negative duration counts as zero, and a new call replaces the previous end instead of
  // extending it.
  _context_menu_guard_until_ms = now + std::max(0, duration_ms);
}

qint64 NativeChartView::_current_context_menu_time_ms() const {
  try {
    if (_context_menu_clock) return _context_menu_clock();
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed, so the guard's length holds.
    // A clock set on the view takes precedence over it.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  } catch (...) {
    return 0;
  }
}

}  // namespace orvanta
