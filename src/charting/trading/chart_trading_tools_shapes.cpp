// The tests and level rules of chart trading's shapes that the drawing
// machinery relies on.

#include <cmath>

#include "charting/drawings/drawing_shapes.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

// Returns a reference into the shape, or to a shared empty object when there is no usable style.
// Callers can read keys without a null check, but must not keep the reference longer than the
// shape.
const Json& style_of(const Json& shape) {
  static const Json empty = Json::object();
  if (!shape.is_object()) return empty;
  const auto it = shape.find("style");
  return it != shape.end() && it->is_object() ? *it : empty;
}

QString text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : json_value_text(&*it);
}

// Yields a value only when it is finite and above zero, so a missing key, 0, a negative number and
// NaN all look the same to the caller and lead on to the next fallback.
std::optional<double> positive(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  const double v = json_number_or_zero(&*it);
  return std::isfinite(v) && v > 0.0 ? std::optional<double>(v) : std::nullopt;
}

// The result points into the payload, so it holds only while that payload is alive and unchanged.
// With duplicate ids the first shape wins.
const Json* find_shape(const Json& payload, const QString& id) {
  if (!payload.is_object()) return nullptr;
  const auto shapes = payload.find("shapes");
  if (shapes == payload.end() || !shapes->is_array()) return nullptr;
  for (const Json& shape : *shapes) {
    if (shape.is_object() && text_of(shape, "id") == id) return &shape;
  }
  return nullptr;
}

}  // namespace

bool ChartTradingTools::_is_auto_rr_snapshot(const Json& shape) {
  return shape.is_object() && shape_kind(shape) == QLatin1String("rr") &&
         shape_style_text(shape, "tag") == QLatin1String("auto_rr_snapshot");
}

bool ChartTradingTools::_is_managed_trade_overlay_id(const QString& drawing_id) const {
  const QString id = drawing_id.trimmed();
  if (id.isEmpty()) return false;
  const Json* shape = find_shape(_view._trade_positions_payload, id);
  if (!shape) shape = find_shape(_view._drawings_payload(), id);
  return shape && is_managed_trade_shape(*shape);
}

// Keeps a pending stop or target at least one step on its proper side of the entry. With entry 100
// and step 0.01, a buy target is at least 100.01 and a buy stop at most 99.99; for a sell the two
// swap. Other roles, and levels whose entry price or side is unknown, keep their price; a
// non-finite price gives no result.
std::optional<double> ChartTradingTools::_pending_constrain_level_price(const Json& shape, double price) const {
  if (!std::isfinite(price)) return std::nullopt;
  const QString role = shape_style_text(shape, "role");
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return price;
  const Json& style = style_of(shape);
  const Json* entry = _pending_entry_shape(shape);
  const Json& entry_style = entry ? style_of(*entry) : style_of(Json());
  // The entry line's own position comes first, so a level follows an entry that has been moved.
  // The entry_price fields in the level's style and then the entry's style are fallbacks.
  std::optional<double> entry_price = entry ? positive(*entry, "p") : std::nullopt;
  if (!entry_price) entry_price = positive(style, "entry_price");
  if (!entry_price) entry_price = positive(entry_style, "entry_price");
  const QString side = _pending_trade_side(shape, entry);
  if (!entry_price || side.isEmpty()) return price;
  std::optional<double> step = positive(style, "point");
  // The entry's point is consulted only when the level has no numeric one. A numeric point that is
  // zero or negative leaves the step empty, and the chart's minimum move, or 0.01, is used below.
  if (!style.contains("point") || !style["point"].is_number()) step = positive(entry_style, "point");
  const double s =
      step.value_or(std::max(_view._price_min_move > 0.0 ? _view._price_min_move : 0.01, 1e-12));
  const bool buy = side == QLatin1String("buy");
  const bool target = role == QLatin1String("tp");
  if (buy == target) return std::max(price, *entry_price + s);  // buy target, sell stop: above the entry
  return std::min(price, *entry_price - s);                     // buy stop, sell target: below it
}

// A stop or target is labelled with its role and, if there is a badge, two spaces and the badge:
// role "sl" with badge "X" gives "SL  X".
QString ChartTradingTools::_pending_level_live_label(const Json& shape, double price) const {
  const QString role = shape_style_text(shape, "role");
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return text_of(style_of(shape), "text");
  QString label = role.toUpper();
  if (const auto badge = _pending_level_live_badge(shape, price); badge && !badge->trimmed().isEmpty()) {
    label += QStringLiteral("  ") + badge->trimmed();
  }
  return label;
}

void ChartTradingTools::_update_pending_level_live_style(Json& shape, double price) const {
  const QString role = shape_style_text(shape, "role");
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return;
  if (!shape.is_object()) return;
  // Indexing a missing key inserts a null, which is not an object either, so an absent style and a
  // malformed one are both replaced here before being written to.
  if (!shape["style"].is_object()) shape["style"] = Json::object();
  Json& style = shape["style"];
  style["text"] = _pending_level_live_label(shape, price).toStdString();
  // The badge is now part of the text, so its separate fields are removed; a reader that joins
  // text and badge would otherwise show it twice.
  for (const char* key : {"profitBadgeText", "profitBadgeFill", "profitBadgeStroke", "profitBadgeTextColor"}) {
    style.erase(key);
  }
}


}  // namespace orvanta
