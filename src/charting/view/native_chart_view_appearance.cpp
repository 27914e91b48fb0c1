// Appearance of the chart view: theme, chart panel settings, the colour and
// pen accessors the painting reads, the price axis switch and the display zone.

#include <algorithm>
#include <cmath>

#include <exception>
#include <limits>

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/rate_limited_relay.h"
#include "charting/canvas/region_item.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/gapless_time_axis.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"
#include "charting/view/replay_controls.h"
#include "core/contained_call.h"

namespace orvanta {

namespace {

// Both themes' rules of the tools panel in one sheet, picked by each styled
// widget's toolsTheme property: a switch then re-polishes the panel's
// widgets once, where setting a new sheet would re-polish each of them
// twice. The property sits on the widget itself, as a selector through an
// ancestor would be matched up the whole parent chain at every polish.
struct ToolsPanelRule {
  const char* type;  // with the attribute after it, then the state
  const char* state;
  const char* light;
  const char* dark;
};

constexpr ToolsPanelRule TOOLS_PANEL_RULES[] = {
    {"QFrame#nativeToolsPanel", "",
     "background:rgba(255,255,255,236);border:1px solid rgba(0,0,0,26);border-radius:10px;",
     "background:rgba(16,19,22,214);border:1px solid rgba(255,255,255,28);border-radius:10px;"},
    {"QFrame#nativeToolsDivider", "", "background:rgba(0,0,0,0.14);border:none;min-height:1px;max-height:1px;",
     "background:rgba(255,255,255,0.16);border:none;min-height:1px;max-height:1px;"},
    {"QToolButton", "",
     "min-width:25px;min-height:29px;padding:0px 2px;border:1px solid rgba(0,0,0,18);"
     "border-radius:8px;background:rgba(0,0,0,0.03);color:#111827;font-weight:600;",
     "min-width:25px;min-height:29px;padding:0px 2px;border:1px solid rgba(255,255,255,18);"
     "border-radius:8px;background:rgba(255,255,255,0.05);color:#f5f7fa;font-weight:600;"},
    {"QToolButton", ":hover", "background:rgba(0,0,0,0.07);", "background:rgba(255,255,255,0.10);"},
    {"QToolButton", ":checked", "border:1px solid rgba(37,99,235,220);background:rgba(37,99,235,0.10);",
     "border:1px solid rgba(255,213,74,220);background:rgba(255,213,74,0.18);"},
    {"QToolButton", ":disabled",
     "border:1px solid rgba(0,0,0,8);background:rgba(0,0,0,0.015);color:rgba(17,24,39,0.28);",
     "border:1px solid rgba(255,255,255,10);background:rgba(255,255,255,0.025);color:rgba(245,247,250,0.34);"},
};

const QString& tools_panel_sheet() {
  static const QString sheet = [] {
    QString out;
    for (const bool light : {true, false}) {
      const QString attribute = light ? QStringLiteral("[toolsTheme=\"light\"]") : QStringLiteral("[toolsTheme=\"dark\"]");
      for (const ToolsPanelRule& rule : TOOLS_PANEL_RULES) {
        out += QLatin1String(rule.type) + attribute + QLatin1String(rule.state) + QLatin1Char('{') +
               QLatin1String(light ? rule.light : rule.dark) + QLatin1Char('}');
      }
    }
    return out;
  }();
  return sheet;
}

// Every widget under the panel carries the theme, so that a button or
// divider matches the rules of the theme whatever it is.
void set_tools_panel_theme(QWidget* panel, const QString& theme) {
  panel->setProperty("toolsTheme", theme);
  for (QWidget* w : panel->findChildren<QWidget*>()) w->setProperty("toolsTheme", theme);
}

// What a new sheet on the panel would do to its widgets, done once, each
// after its parent.
void repolish_tools_panel(QWidget* panel) {
  QList<QWidget*> widgets{panel};
  widgets += panel->findChildren<QWidget*>();
  // Qt leaves a sheet change alone while nothing under it was polished yet.
  if (std::none_of(widgets.cbegin(), widgets.cend(),
                   [](const QWidget* w) { return w->testAttribute(Qt::WA_WState_Polished); })) {
    return;
  }
  for (qsizetype i = 0; i < widgets.size(); ++i) {
    QWidget* w = widgets[i];
    QStyle* style = w->style();
    // Unpolished first, so that the sheet style drops its cached rules.
    style->unpolish(w);
    style->polish(w);
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(w, &style_change);
  }
}

// Whether the panel and every widget under it took a style change, which
// follows each re-polish, since the panel took its look.
bool tools_look_polished(QWidget* panel, const QSet<QObject*>& restyled) {
  if (!restyled.contains(panel)) return false;
  const QList<QWidget*> widgets = panel->findChildren<QWidget*>();
  return std::all_of(widgets.cbegin(), widgets.cend(), [&](QWidget* w) { return restyled.contains(w); });
}

QString text_of(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump());
}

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

QString hex_of(const QColor& c) { return c.name(QColor::HexRgb); }

// A tuning value as a real: numbers and numeric texts; booleans, nulls,
// other types and non-finite values are no number.
std::optional<double> number_of(const Json& value) {
  double v = 0.0;
  if (value.is_number()) {
    v = value.get<double>();
  } else if (value.is_string()) {
    bool ok = false;
    v = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A whole number from an int, an integral text or a real (cut toward zero),
// held to the int range; nullopt for anything else.
std::optional<int> whole_number_of(const QVariant& value) {
  double d = 0.0;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      d = static_cast<double>(value.toLongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      d = std::trunc(value.toDouble());
      break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      bool ok = false;
      const qint64 v = value.toString().trimmed().toLongLong(&ok);
      if (!ok) return std::nullopt;
      d = static_cast<double>(v);
      break;
    }
    default:
      return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  d = std::clamp(d, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(d);
}

QString zoom_box_style(const QColor& color) {
  return QStringLiteral("QFrame#nativeZoomBox { border: 1px solid %1; background: rgba(0,0,0,0);}")
      .arg(color.name(QColor::HexRgb));
}

}  // namespace

// Notes which of the tools panel's widgets take a style change (which comes
// right after their re-polish) while the panel waits in the application's
// look for its view's theme.
class ToolsLookWatch : public QObject {
 public:
  using QObject::QObject;

  void start(QWidget* panel) {
    stop();
    _watched.append(panel);
    for (QWidget* w : panel->findChildren<QWidget*>()) _watched.append(w);
    for (const QPointer<QWidget>& w : _watched) w->installEventFilter(this);
  }
  void stop() {
    for (const QPointer<QWidget>& w : _watched) {
      if (w) w->removeEventFilter(this);
    }
    _watched.clear();
    _restyled.clear();
  }
  bool active() const { return !_watched.isEmpty(); }
  const QSet<QObject*>& restyled() const { return _restyled; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange) _restyled.insert(watched);
    return false;
  }

 private:
  QList<QPointer<QWidget>> _watched;
  QSet<QObject*> _restyled;
};

void NativeChartView::_follow_application_theme() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !_tools_panel || _tools_panel->styleSheet() != tools_panel_sheet()) return;
  const QString app_theme = app->property("theme").toString();
  if (app_theme == _seen_app_theme) return;
  _seen_app_theme = app_theme;
  const QString look =
      app_theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  set_tools_panel_theme(_tools_panel, look);
  if (!_tools_look_watch) _tools_look_watch = new ToolsLookWatch(this);
  _tools_look_watch->start(_tools_panel);
  // Should no theme follow for the view, the panel goes back to its own look.
  QTimer::singleShot(0, this, [this] { guarded([&] { _settle_tools_look(); }); });
}

void NativeChartView::_settle_tools_look() {
  if (!_tools_look_watch || !_tools_look_watch->active() || !_tools_panel) return;
  _tools_look_watch->stop();
  if (_tools_panel->property("toolsTheme").toString() == _theme) return;
  set_tools_panel_theme(_tools_panel, _theme);
  repolish_tools_panel(_tools_panel);
}

const ChartPalette& NativeChartView::palette() const { return chart_palette(_theme); }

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

bool NativeChartView::_chart_grid_visible() const { return truth_of(_chart_panel_value("showGrid", true), true); }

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
  if (!std::isfinite(w)) w = 1.0;
  return std::clamp(w, 0.5, 2.0);
}

QPen NativeChartView::_chart_grid_pen() const {
  const bool light = _theme == QLatin1String("light");
  QColor color = parse_chart_color(_chart_grid_color()).value_or(palette().grid);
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
  pen.setDashPattern({1.0, 3.5});
  return pen;
}

QString NativeChartView::_chart_type_value() const {
  const QString t = text_of(_chart_panel_value("chartType", "Candlestick")).trimmed().toLower();
  if (t.contains(QLatin1String("line"))) return QStringLiteral("line");
  if (t.contains(QLatin1String("hollow"))) return QStringLiteral("hollow");
  return QStringLiteral("candlestick");
}

void NativeChartView::_apply_crosshair_badge_style() {
  const bool light = _theme == QLatin1String("light");
  const QColor text = parse_chart_color(_chart_price_text_color()).value_or(palette().text);
  const QString sheet =
      QStringLiteral("QLabel{background:%1;border:%2;color:%3;border-radius:4px;padding:2px 6px;font-size:10px;"
                     "font-weight:600;}")
          .arg(light ? QStringLiteral("rgba(255,255,255,238)") : QStringLiteral("rgba(16,19,22,232)"),
               light ? QStringLiteral("1px solid rgba(17,24,39,32)") : QStringLiteral("1px solid rgba(255,255,255,28)"),
               text.name(QColor::HexRgb));
  _crosshair_badge_sheet = sheet;
  for (QLabel* badge : {_crosshair_time_badge.made(), _crosshair_price_badge.made()}) {
    if (badge) badge->setStyleSheet(sheet);
  }
}

void NativeChartView::_apply_zoom_box_style() {
  // The neutral colour by day, the accent colour by night.
  const bool light = _theme == QLatin1String("light");
  if (!_zoom_box_band.exists()) return;
  _zoom_box_sheet = zoom_box_style(light ? palette().neutral : palette().accent);
  if (QFrame* band = _zoom_box_band.made()) band->setStyleSheet(_zoom_box_sheet);
}

void NativeChartView::_apply_tf_quick_style() {
  if (!_tf_quick_panel.exists() || !_tf_quick_hint.exists() || !_tf_quick_input.exists()) return;
  _tf_quick_style_light = _theme == QLatin1String("light");
  if (_tf_quick_panel.made()) _apply_tf_quick_style_to_parts(*_tf_quick_style_light);
}

void NativeChartView::_apply_tf_quick_style_to_parts(bool light) {
  if (light) {
    _tf_quick_panel->setStyleSheet(QStringLiteral(
        "QFrame#nativeTfQuickPanel{background:rgba(255,255,255,246);border:1px solid rgba(0,0,0,30);"
        "border-radius:14px;}"));
    _tf_quick_hint->setStyleSheet(QStringLiteral("color:#4b5563;font-size:11px;font-weight:600;"));
    _tf_quick_input->setStyleSheet(QStringLiteral(
        "background:rgba(0,0,0,0.03);border:1px solid rgba(0,0,0,18);border-radius:10px;padding:6px 10px;"
        "color:#111827;font-size:18px;font-weight:700;selection-background-color:rgba(37,99,235,0.20);"));
    return;
  }
  _tf_quick_panel->setStyleSheet(QStringLiteral(
      "QFrame#nativeTfQuickPanel{background:rgba(16,19,22,244);border:1px solid rgba(255,255,255,22);"
      "border-radius:14px;}"));
  _tf_quick_hint->setStyleSheet(QStringLiteral("color:#b6c1cf;font-size:11px;font-weight:600;"));
  _tf_quick_input->setStyleSheet(QStringLiteral(
      "background:rgba(255,255,255,0.06);border:1px solid rgba(255,255,255,16);border-radius:10px;"
      "padding:6px 10px;color:#f8fafc;font-size:18px;font-weight:700;"
      "selection-background-color:rgba(56,189,248,0.25);"));
}

void NativeChartView::set_theme(const QString& theme) {
  // 1. Theme and palette.
  _theme = theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  const ChartPalette& p = palette();

  // 2. Zoom box and timeframe quick input.
  guarded([&] { _apply_zoom_box_style(); });
  guarded([&] { _apply_tf_quick_style(); });

  // 3. Crosshair pairs, replay selection line and mask.
  guarded([&] {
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
  });

  // 4. Tools panel sheet and tool icons of the theme.
  guarded([&] {
    if (!_tools_panel) return;
    // Taken already from the application's switch, whose re-polish drew it.
    const bool drawn = _tools_look_watch && _tools_look_watch->active() &&
                       _tools_panel->property("toolsTheme").toString() == _theme &&
                       tools_look_polished(_tools_panel, _tools_look_watch->restyled());
    if (_tools_look_watch) _tools_look_watch->stop();
    if (drawn) return;
    set_tools_panel_theme(_tools_panel, _theme);
    if (_tools_panel->styleSheet() != tools_panel_sheet()) {
      _tools_panel->setStyleSheet(tools_panel_sheet());
    } else {
      repolish_tools_panel(_tools_panel);
    }
  });
  if (_drawing_layer) guarded([&] { _drawing_layer->_apply_tool_button_icons(); });

  // 5. Drawing properties panel; a failure here is ignored.
  guarded([&] {
    if (_drawing_layer) _drawing_layer->_update_drawing_properties_panel_icons();
    if (_drawing_layer) _drawing_layer->_set_drawing_properties_panel_theme(_theme);
  });

  // 6. Lock badge and tool action buttons.
  if (_drawing_layer) {
    guarded([&] { _drawing_layer->_apply_drawing_lock_badge_style(); });
    guarded([&] { _drawing_layer->_sync_tool_action_states(); });
  }

  // 7. Drawings, then the candles with the view kept.
  if (_drawing_layer) guarded([&] { _drawing_layer->_render_drawings(); });
  guarded([&] { _render_current_data(false, true); });

  // 8. Price alert lines and trade action overlays.
  guarded([&] { _refresh_price_alert_items(); });
  if (_trading_layer) guarded([&] { _trading_layer->_refresh_managed_trade_overlays(); });

  // 9. Everything the panel settings leave to the palette.
  guarded([&] { _apply_chart_panel_visual_settings(); });

  // 10. Focus panel, Magic cursor, replay mask.
  if (_drawing_layer) guarded([&] { _drawing_layer->_refresh_drawing_focus_ui(); });
  if (_trading_layer) guarded([&] { _trading_layer->_refresh_magic_trade_cursor(); });
  guarded([&] { _update_replay_mask(); });
}

void NativeChartView::apply_chart_panel_settings(const Json& settings) {
  _chart_panel_settings = settings.is_object() ? settings : Json::object();
  if (_chart_panel_settings.contains("showPriceTimeBar")) {
    set_price_scale_visible(truth_of(_chart_panel_settings["showPriceTimeBar"], true));
  }
  _apply_chart_panel_visual_settings();
}

void NativeChartView::_apply_chart_panel_visual_settings() {
  // 1. Plot background; an invalid colour keeps the one there is.
  guarded([&] {
    if (!_plot_widget) return;
    if (const auto bg = parse_chart_color(_chart_background_color())) _plot_widget->setBackground(*bg);
  });
  // 2. Axis text and line pens.
  guarded([&] {
    const QPen pen(parse_chart_color(_chart_price_text_color()).value_or(palette().text));
    for (canvas::AxisItem* axis :
         {static_cast<canvas::AxisItem*>(_bottom_axis), static_cast<canvas::AxisItem*>(_right_axis)}) {
      if (!axis) continue;
      axis->setPen(pen);
      axis->setTextPen(pen);
    }
  });
  // 3. Crosshair badges.
  guarded([&] { _apply_crosshair_badge_style(); });
  // 4. Chart type.
  guarded([&] { _chart_type = _chart_type_value(); });
  // 5. Tools panel.
  guarded([&] {
    if (_tools_panel) _tools_panel->setVisible(truth_of(_chart_panel_value("toolsOpen", true), true));
  });
  // 6. Line of the line chart type.
  guarded([&] {
    if (!_line_item) return;
    QPen pen(parse_chart_color(_chart_up_color()).value_or(palette().selection));
    pen.setWidthF(1.4);
    pen.setCosmetic(true);
    _line_item->setPen(pen);
  });
  // 7. Price axis width.
  guarded([&] { _update_right_axis_width(); });
  // 8. Grid geometry and the sessions overlay.
  guarded([&] {
    if (!_grid_overlay) return;
    _grid_overlay->sync_geometry();
    _grid_overlay->update();
  });
  guarded([&] { _rebuild_session_overlay_payload(); });
  // 9. Candles of the render window, forced.
  guarded([&] { _refresh_candle_render_window(true); });
  // 10. Last price line.
  guarded([&] { _update_last_price_line(); });
}

void NativeChartView::set_price_scale_visible(bool visible) {
  guarded([&] {
    if (_plot_widget) _plot_widget->showAxis(canvas::AxisItem::Right, visible);
  });
  if (!visible) {
    // Nothing may keep scaling a price axis that is gone; showing it again
    // switches nothing back on.
    _price_scale_drag_active = false;
    _price_scale_drag_start_range.reset();
    guarded([&] { _set_vertical_pan_enabled(false); });
    if (_trading_layer) guarded([&] { _trading_layer->_refresh_magic_trade_cursor(); });
  }
  // Items on the price axis read its rectangle, empty while it is hidden.
  guarded([&] { _refresh_price_alert_items(); });
  guarded([&] { _rebuild_session_overlay_payload(); });
  if (_trading_layer) guarded([&] { _trading_layer->_refresh_managed_trade_overlays(); });
  guarded([&] { _update_last_price_line(); });
}

void NativeChartView::_set_vertical_pan_enabled(bool enabled) {
  _vertical_pan_unlocked = enabled;
  if (!_view_box) return;
  try {
    const bool pans = (_tool_mode == QLatin1String("cursor") || _tool_mode == QLatin1String("pointer")) &&
                      !_draft_shape && !_price_scale_drag_active;
    _view_box->setMouseEnabled(pans, pans && enabled);
  } catch (...) {
  }
}

void NativeChartView::set_time_zone(const QString& tz) {
  const QString wanted = tz.trimmed().isEmpty() ? QStringLiteral("system") : tz;
  const ZoneResolution r = chart_resolve_zone_id(wanted);
  if (r.valid) {
    _display_time_zone_id = r.id;
    _display_time_zone = r.zone;
  } else {
    _display_time_zone_id = QStringLiteral("system");
    _display_time_zone = chart_resolve_zone_id(QStringLiteral("system")).zone;
  }
  guarded([&] {
    if (_bottom_axis) _bottom_axis->update();
    if (_plot_widget) {
      canvas::note_direct_repaint(_plot_widget);
      _plot_widget->viewport()->update();
    }
  });
  guarded([&] { _update_replay_ui(_replay_controls && _replay_controls->isVisible()); });
}

// ---- tuning ---------------------------------------------------------------------------

void NativeChartView::apply_perf_config(const Json& cfg) {
  if (cfg.is_object()) {
    auto value = [&cfg](const char* key) -> std::optional<double> {
      const auto it = cfg.find(key);
      if (it == cfg.end()) return std::nullopt;
      return number_of(*it);
    };
    if (const auto v = value("panSpeedX")) _pan_speed_x = std::max(0.1, *v);
    if (const auto v = value("panSpeedY")) _pan_speed_y = std::max(0.1, *v);
    if (const auto v = value("wheelZoomSpeed")) _wheel_zoom_speed = std::clamp(*v, 0.2, 4.0);
    if (const auto it = cfg.find("magnetMode"); it != cfg.end() && !it->is_null()) {
      const QString mode = text_of(*it).trimmed().toLower();
      _magnet_mode = mode == QLatin1String("hard") ? QStringLiteral("hard") : QStringLiteral("soft");
    }
    if (const auto v = value("magnetSoftPx")) _magnet_snap_threshold_px = std::max(2.0, *v);
    if (const auto v = value("magnetHardPx")) _magnet_hard_threshold_px = *v;
  }
  // The hard threshold never lies inside the soft one, whether or not it
  // came with this map.
  _magnet_hard_threshold_px = std::max(_magnet_hard_threshold_px, _magnet_snap_threshold_px);

  if (_draft_shape && _drawing_layer) guarded([&] { _drawing_layer->_render_draft_preview(); });
  if (_tool_mode == QLatin1String("cursor")) guarded([&] { _show_cursor_immediately(); });
  if (_drawing_layer) guarded([&] { _drawing_layer->_sync_tool_action_states(); });
}

void NativeChartView::set_view_state_persist_ms(const QVariant& ms) {
  const auto v = whole_number_of(ms);
  _view_state_persist_ms = v ? std::max(50, *v) : 500;
}

void NativeChartView::set_perf_tuning(const QVariant& update_flush_ms, const QVariant& crosshair_sync_fps) {
  const auto flush = whole_number_of(update_flush_ms);
  _update_flush_ms = flush ? std::max(16, *flush) : 500;
  const auto fps = whole_number_of(crosshair_sync_fps);
  _crosshair_sync_fps = fps ? std::clamp(*fps, 5, 120) : 20;
  if (_crosshair_sync_fps != _mouse_proxy_rate_limit) _rebuild_mouse_proxy(_crosshair_sync_fps);
}

bool NativeChartView::_rebuild_mouse_proxy(int rate) {
  canvas::CanvasScene* scene = _plot_widget ? _plot_widget->canvasScene() : nullptr;
  canvas::RateLimitedRelay* fresh = nullptr;
  try {
    fresh = new canvas::RateLimitedRelay(rate, this);
    if (scene) {
      connect(scene, &canvas::CanvasScene::sigMouseMoved, fresh, [relay = fresh](QPointF pos) { relay->push({pos}); });
    }
    connect(fresh, &canvas::RateLimitedRelay::delivered, this, [this](const QVariantList& args) {
      if (!args.isEmpty()) _on_mouse_moved(args.first().toPointF());
    });
  } catch (...) {
    delete fresh;
    return false;
  }
  if (canvas::RateLimitedRelay* old = _mouse_proxy) {
    // Cut both ends first: a move the old relay still holds is never delivered.
    disconnect(old, nullptr, this, nullptr);
    if (scene) disconnect(scene, nullptr, old, nullptr);
    old->deleteLater();
  }
  _mouse_proxy = fresh;
  _mouse_proxy_rate_limit = rate;
  return true;
}

}  // namespace orvanta
