// Appearance of the chart view: theme, chart panel settings, the colour and
// pen accessors the painting reads, the price axis switch and the display zone.

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QLabel>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/region_item.h"
#include "charting/native/chart_drawing_tools.h"
#include "charting/native/chart_grid_overlay_item.h"
#include "charting/native/chart_tables.h"
#include "charting/native/chart_trading_tools.h"
#include "charting/native/drawing_properties_panel.h"
#include "charting/native/gapless_time_axis.h"
#include "charting/native/guide_line_item.h"
#include "charting/native/native_view_box.h"
#include "charting/native/native_chart_view.h"
#include "charting/native/price_axis.h"

namespace orvanta {

namespace {

// The panel and its divider are matched by object name, so renaming either widget drops its style.
// The QToolButton rules reach every tool button inside the widget that gets the sheet.
QString tools_panel_style(bool light) {
  if (light) {
    return QStringLiteral(
        "QFrame#nativeToolsPanel{background:rgba(255,255,255,236);border:1px solid rgba(0,0,0,26);border-radius:10px;}"
        "QFrame#nativeToolsDivider{background:rgba(0,0,0,0.14);border:none;min-height:1px;max-height:1px;}"
        "QToolButton{min-width:25px;min-height:29px;padding:0px 2px;border:1px solid rgba(0,0,0,18);"
        "border-radius:8px;background:rgba(0,0,0,0.03);color:#111827;font-weight:600;}"
        "QToolButton:hover{background:rgba(0,0,0,0.07);}"
        "QToolButton:checked{border:1px solid rgba(37,99,235,220);background:rgba(37,99,235,0.10);}"
        "QToolButton:disabled{border:1px solid rgba(0,0,0,8);background:rgba(0,0,0,0.015);"
        "color:rgba(17,24,39,0.28);}");
  }
  return QStringLiteral(
      "QFrame#nativeToolsPanel{background:rgba(16,19,22,214);border:1px solid rgba(255,255,255,28);border-radius:10px;}"
      "QFrame#nativeToolsDivider{background:rgba(255,255,255,0.16);border:none;min-height:1px;max-height:1px;}"
      "QToolButton{min-width:25px;min-height:29px;padding:0px 2px;border:1px solid rgba(255,255,255,18);"
      "border-radius:8px;background:rgba(255,255,255,0.05);color:#f5f7fa;font-weight:600;}"
      "QToolButton:hover{background:rgba(255,255,255,0.10);}"
      "QToolButton:checked{border:1px solid rgba(255,213,74,220);background:rgba(255,213,74,0.18);}"
      "QToolButton:disabled{border:1px solid rgba(255,255,255,10);background:rgba(255,255,255,0.025);"
      "color:rgba(245,247,250,0.34);}");
}

// A string comes back without quotes, null as an empty string and anything else as its JSON text:
// 12 gives "12", true gives "true".
QString text_of(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump());
}

// Reads a switch leniently, ignoring case and outer spaces in text: " OFF ", "0" and a blank
// string are false, while other text such as "2" is true. Null, arrays and objects give the
// fallback.
bool truth_of(const Json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) {
    const QString t = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no") ||
        t == QLatin1String("off") || t.isEmpty()) {
      return false;
    }
    return true;
  }
  return fallback;
}

// HexRgb leaves the alpha out, so a palette colour that passes through here as a default loses its
// transparency.
QString hex_of(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

const ChartPalette& NativeChartView::palette() const { return chart_palette(_theme); }

// A missing key, a null and an empty string all count as not set and give the fallback. A string
// of spaces is not empty and is returned as it stands. The result is a copy, so it outlives a
// later change of the settings.
Json NativeChartView::_chart_panel_value(const char* key, const Json& fallback) const {
  if (!_chart_panel_settings.is_object()) return fallback;
  const auto it = _chart_panel_settings.find(key);
  if (it == _chart_panel_settings.end() || it->is_null()) return fallback;
  if (it->is_string() && it->get_ref<const std::string&>().empty()) return fallback;
  return *it;
}

QString NativeChartView::_chart_background_color() const {
  return text_of(_chart_panel_value("backgroundColor", hex_of(palette().background).toStdString()));
}

QString NativeChartView::_chart_price_text_color() const {
  return text_of(_chart_panel_value("priceTimeTextColor", hex_of(palette().text).toStdString()));
}

QString NativeChartView::_chart_up_color() const {
  return text_of(_chart_panel_value("upColor", hex_of(palette().bull).toStdString()));
}

QString NativeChartView::_chart_down_color() const {
  return text_of(_chart_panel_value("downColor", hex_of(palette().bear).toStdString()));
}

QString NativeChartView::_chart_last_price_text_color() const {
  return text_of(_chart_panel_value("lastPriceBoxTextColor", "#ffffff"));
}

QString NativeChartView::_chart_grid_color() const {
  return text_of(_chart_panel_value("gridColor", hex_of(palette().grid).toStdString()));
}

// The inner default covers a missing value; the outer one is reached only by an array or object.
bool NativeChartView::_chart_grid_visible() const { return truth_of(_chart_panel_value("showGrid", true), true); }

// Takes a number or numeric text and keeps it between 0.5 and 2: "3" gives 2, 0.2 gives 0.5, and
// "wide" gives 1.
double NativeChartView::_chart_grid_line_width() const {
  const Json v = _chart_panel_value("gridLineWidth", 1);
  double w = 1.0;
  if (v.is_number()) {
    w = v.get<double>();
  } else if (v.is_string()) {
    bool ok = false;
    w = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) w = 1.0;
  }
  // Must come before the clamp, which would let NaN through because every comparison with it is
  // false.
  if (!std::isfinite(w)) w = 1.0;
  return std::clamp(w, 0.5, 2.0);
}

QPen NativeChartView::_chart_grid_pen() const {
  const bool light = _theme == QLatin1String("light");
  QColor color = parse_chart_color(_chart_grid_color()).value_or(palette().grid);
  // An opaque colour is toned down to a fixed alpha, a very faint one is raised to the floor, and
  // values between are kept. In the dark theme 255 becomes 88, 20 becomes 52 and 120 stays 120.
  const int opaque_alpha = light ? 84 : 88;
  const int floor_alpha = light ? 46 : 52;
  if (color.alpha() >= 255) {
    color.setAlpha(opaque_alpha);
  } else if (color.alpha() < floor_alpha) {
    color.setAlpha(floor_alpha);
  }
  QPen pen(color);
  pen.setWidthF(_chart_grid_line_width());
  pen.setCosmetic(true);
  // Dash lengths count in pen widths: at width 2 the dashes are 2 px and the gaps 7 px.
  pen.setDashPattern({1.0, 3.5});
  return pen;
}

// Matches by substring, with "line" tested first, so a text holding both words gives line. "Hollow
// Candles" gives hollow, and unknown text gives candlestick.
QString NativeChartView::_chart_type_value() const {
  const QString t = text_of(_chart_panel_value("chartType", "Candlestick")).trimmed().toLower();
  if (t.contains(QLatin1String("line"))) return QStringLiteral("line");
  if (t.contains(QLatin1String("hollow"))) return QStringLiteral("hollow");
  return QStringLiteral("candlestick");
}

// Background and border follow the theme alone, while the text colour can be overridden by the
// panel settings. Badges not yet created are skipped.
void NativeChartView::_apply_crosshair_badge_style() {
  const bool light = _theme == QLatin1String("light");
  const QColor text = parse_chart_color(_chart_price_text_color()).value_or(palette().text);
  const QString sheet =
      QStringLiteral("QLabel{background:%1;border:%2;color:%3;border-radius:4px;padding:2px 6px;font-size:10px;"
                     "font-weight:600;}")
          .arg(light ? QStringLiteral("rgba(255,255,255,238)") : QStringLiteral("rgba(16,19,22,232)"),
               light ? QStringLiteral("1px solid rgba(17,24,39,32)") : QStringLiteral("1px solid rgba(255,255,255,28)"),
               text.name(QColor::HexRgb));
  for (QLabel* badge : {_crosshair_time_badge, _crosshair_price_badge}) {
    if (badge) badge->setStyleSheet(sheet);
  }
}

// Any name but "light" selects dark. _theme is set first because palette() and the colour
// accessors used by the later steps read it.
void NativeChartView::set_theme(const QString& theme) {
  _theme = theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  const ChartPalette& p = palette();

  // Not made cosmetic here, since GuideLineItem::setPen does that itself; the selection line's pen
  // below sets it explicitly.
  QPen line_pen(p.line);
  line_pen.setWidth(1);
  for (GuideLineItem* g : {_crosshair_v, _crosshair_h, _external_crosshair_v, _external_crosshair_h}) {
    if (g) g->setPen(line_pen);
  }
  if (_selection_line) {
    QPen pen(p.selection);
    pen.setWidth(1);
    pen.setCosmetic(true);
    _selection_line->setPen(pen);
  }
  if (_replay_mask) _replay_mask->setBrush(p.mask);

  if (_tools_panel) _tools_panel->setStyleSheet(tools_panel_style(_theme == QLatin1String("light")));
  if (_drawing_tools) {
    _drawing_tools->_apply_tool_button_icons();
    _drawing_tools->_update_drawing_properties_panel_icons();
    if (_drawing_properties_panel) _drawing_properties_panel->set_theme(_theme);
    _drawing_tools->_apply_drawing_lock_badge_style();
    _drawing_tools->_sync_tool_action_states();
    _drawing_tools->_render_drawings();
  }
  _render_current_data(false, true);
  if (_trading_tools) _trading_tools->_refresh_managed_trade_overlays();
  // Settings the user has not given fall back to the palette, so the background, axes, badges and
  // line pen have to be worked out again for the new theme.
  _apply_chart_panel_visual_settings();
  if (_drawing_tools) _drawing_tools->_refresh_drawing_focus_ui();
  if (_trading_tools) _trading_tools->_refresh_magic_trade_cursor();
}

// Replaces the settings as a whole: a key absent from the new object returns to its default
// instead of keeping its earlier value. Anything but an object clears them all.
void NativeChartView::apply_chart_panel_settings(const Json& settings) {
  _chart_panel_settings = settings.is_object() ? settings : Json::object();
  // Applied only when the key is present, so leaving it out keeps the axis as it is now. A key
  // that is present but null reads as true.
  if (_chart_panel_settings.contains("showPriceTimeBar")) {
    set_price_scale_visible(truth_of(_chart_panel_settings["showPriceTimeBar"], true));
  }
  _apply_chart_panel_visual_settings();
}

// Pushes the current settings and theme into the widgets that exist. Both set_theme and
// apply_chart_panel_settings end up here, so it must give the same result when run repeatedly.
void NativeChartView::_apply_chart_panel_visual_settings() {
  if (_plot_widget) {
    // A colour that cannot be parsed leaves the previous background in place; the pens below fall
    // back to the palette instead.
    if (const auto bg = parse_chart_color(_chart_background_color())) _plot_widget->setBackground(*bg);
  }
  {
    const QPen pen(parse_chart_color(_chart_price_text_color()).value_or(palette().text));
    for (canvas::AxisItem* axis : {static_cast<canvas::AxisItem*>(_bottom_axis), static_cast<canvas::AxisItem*>(_right_axis)}) {
      if (!axis) continue;
      axis->setPen(pen);
      axis->setTextPen(pen);
    }
  }
  _apply_crosshair_badge_style();
  // Updated ahead of the candle refresh further down, so that code run from there reads the new
  // type.
  _chart_type = _chart_type_value();
  if (_tools_panel) _tools_panel->setVisible(truth_of(_chart_panel_value("toolsOpen", true), true));
  if (_line_item) {
    // The line chart takes the up colour, and the palette's selection colour if that text cannot
    // be parsed.
    QPen pen(parse_chart_color(_chart_up_color()).value_or(palette().selection));
    pen.setWidthF(1.4);
    pen.setCosmetic(true);
    _line_item->setPen(pen);
  }
  _update_right_axis_width();
  if (_grid_overlay) {
    _grid_overlay->sync_geometry();
    _grid_overlay->update();
  }
  _refresh_candle_render_window(true);
  _update_last_price_line();
}

// Hiding the axis also locks vertical panning and drops a scale drag in progress, whose start
// range would otherwise linger. Showing it again does not unlock panning.
void NativeChartView::set_price_scale_visible(bool visible) {
  if (_plot_widget) _plot_widget->showAxis(canvas::AxisItem::Right, visible);
  if (!visible) {
    _set_vertical_pan_enabled(false);
    _price_scale_drag_active = false;
    _price_scale_drag_start_range.reset();
    if (_trading_tools) _trading_tools->_refresh_magic_trade_cursor();
  }
  if (_trading_tools) _trading_tools->_refresh_managed_trade_overlays();
  _update_last_price_line();
}

// The first mouse flag stays on whatever is passed. The state is stored even while there is no
// view box.
void NativeChartView::_set_vertical_pan_enabled(bool enabled) {
  _vertical_pan_unlocked = enabled;
  if (_view_box) _view_box->setMouseEnabled(true, enabled);
}

// Blank text means "system". An id that does not resolve is stored as "system" with no zone, so
// the id and the zone always change together. Only repaints are requested; no chart data is
// touched.
void NativeChartView::set_time_zone(const QString& tz) {
  const ZoneResolution r = chart_resolve_zone_id(tz.trimmed().isEmpty() ? QStringLiteral("system") : tz);
  _display_time_zone_id = r.valid ? r.id : QStringLiteral("system");
  _display_time_zone = r.valid ? r.zone : std::nullopt;
  if (_bottom_axis) _bottom_axis->update();
  if (_plot_widget) _plot_widget->viewport()->update();
}

}  // namespace orvanta
