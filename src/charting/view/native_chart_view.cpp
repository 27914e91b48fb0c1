#include "charting/view/native_chart_view.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/rate_limited_relay.h"
#include "charting/canvas/region_item.h"
#include "charting/view/candle_item.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_sessions_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/gapless_time_axis.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"
#include "charting/view/page_shim.h"
#include "charting/view/price_axis.h"
#include "charting/view/replay_controls.h"
#include "charting/view/time_axis_overlay_item.h"
#include "core/app_config.h"
#include "storage/drawing_template_store.h"

namespace orvanta {

namespace {

QPen dashed_cosmetic_pen(const QColor& color) {
  QPen pen(color);
  pen.setWidth(1);
  pen.setCosmetic(true);
  pen.setDashPattern({2.0, 4.0});
  return pen;
}

// Accepts integers, integral texts and reals (cut toward zero); nullopt otherwise.
std::optional<qint64> whole_number(const QVariant& value) {
  bool ok = false;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
      return static_cast<qint64>(std::trunc(d));
    }
    case QMetaType::QString: {
      const qint64 v = value.toString().trimmed().toLongLong(&ok);
      if (ok) return v;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

NativeChartView::NativeChartView(ChartCompanionMaker make_companions, QWidget* parent) : QWidget(parent) {
  // 1-2. Widget, page shim, bridge and the two companions.
  setObjectName(QStringLiteral("nativeChartView"));
  _page = std::make_unique<PageShim>(this);
  _bridge = new NativeChartBridge(this);
  if (make_companions) {
    ChartCompanions companions = make_companions(*this);
    _drawing_layer = std::move(companions.drawing);
    _trading_layer = std::move(companions.trading);
    _drawing_tools_typed = companions.drawing_tools;
    _trading_tools_typed = companions.trading_tools;
  }

  // 3. Context fields (initial values of the state record), view-state and
  // lazy-history timers.
  _view_state_emit_timer = new QTimer(this);
  _view_state_emit_timer->setSingleShot(true);
  connect(_view_state_emit_timer, &QTimer::timeout, this, [this] { _emit_view_state_now(); });
  _lazy_history_resume_timer = new QTimer(this);
  _lazy_history_resume_timer->setSingleShot(true);
  connect(_lazy_history_resume_timer, &QTimer::timeout, this, [this] { _resume_lazy_history_after_transition(); });

  // 4. Candle data: the record already holds it; the timeframe seconds of "M1".
  _timeframe_seconds = _safe_tf_to_seconds(_ctx_tf);
  _candle_width_seconds = 0.7;
  _replay = ReplayState{};

  // 5. The template store on the application database; a failure to open it
  // reaches the caller.
  _tool_theme_bridge = std::make_unique<ToolThemeBridge>(config::db_file());

  // 6. Trade preview lines.
  _magic_trade_preview_line = new canvas::CurveItem();
  _magic_trade_preview_line->setPen(dashed_cosmetic_pen(QColor("#a855f7")));
  _trade_bracket_preview_line = new canvas::InfiniteLineItem(0.0, 0);
  _trade_bracket_preview_line->setMovable(false);
  _trade_bracket_preview_line->setPen(dashed_cosmetic_pen(QColor("#34c759")));
  _trade_bracket_preview_line->setHoverPen(dashed_cosmetic_pen(QColor("#34c759")));
  _trade_bracket_preview_line->setZValue(145);

  // 7. Axes, view box and the plot canvas.
  _bottom_axis = new GaplessTimeAxis(this, canvas::AxisItem::Bottom);
  _right_axis = new PriceAxis(this, canvas::AxisItem::Right);
  _view_box = new NativeViewBox(this);
  _plot_widget = new canvas::PlotCanvas(_view_box, {_bottom_axis, _right_axis}, this);
  _plot_widget->setMenuEnabled(false);
  // A fib or rr body drag runs through the scene routing, not an item grab.
  _plot_widget->setInPlaceDragProbe([this] { return _drawing_layer && _drawing_layer->_active_fib_rr_footprint_drag(); });

  // 8. Viewport backend.
  _apply_native_chart_viewport_backend();

  // 9. Keyboard focus.
  setFocusPolicy(Qt::StrongFocus);
  _plot_widget->setFocusPolicy(Qt::StrongFocus);
  _plot_widget->viewport()->setFocusPolicy(Qt::StrongFocus);

  // 10. Canvas set-up: dark background, no built-in grid, right axis only,
  // values on both axes, 40 px time axis, pan on x only, no auto range.
  _plot_widget->setBackground(chart_palette(QStringLiteral("dark")).background);
  _plot_widget->setDragMode(QGraphicsView::NoDrag);
  _plot_widget->showAxis(canvas::AxisItem::Left, false);
  _plot_widget->showAxis(canvas::AxisItem::Right, true);
  _bottom_axis->setShowValues(true);
  _right_axis->setShowValues(true);
  _bottom_axis->setHeight(40);
  _view_box->setMouseEnabled(true, false);

  // 11. Candles and the line of the line chart type.
  _candle_item = new CandleItem();
  _plot_widget->addItem(_candle_item);
  _line_item = new canvas::CurveItem();
  {
    QPen pen(chart_palette(_theme).selection);
    pen.setWidthF(1.4);
    pen.setCosmetic(true);
    _line_item->setPen(pen);
  }
  _line_item->hide();
  _plot_widget->addItem(_line_item);

  // 12. Grid and sessions overlays in the scene.
  canvas::CanvasScene* scene = _plot_widget->canvasScene();
  _grid_overlay = new ChartGridOverlayItem(this);
  scene->addItem(_grid_overlay);
  _sessions_overlay = new ChartSessionsOverlayItem(this);
  scene->addItem(_sessions_overlay);
  _grid_overlay->sync_geometry();
  _sessions_overlay->sync_geometry();

  // 13. Crosshair and external crosshair.
  auto make_guide = [&](const QString& orientation, double z) {
    auto* line = new GuideLineItem(this, orientation, false, false, false);
    line->setPen(QPen(QColor("#94a3b8"), 1));
    line->setZValue(z);
    line->hide();
    scene->addItem(line);
    return line;
  };
  _crosshair_v = make_guide(QStringLiteral("vertical"), 205);
  _crosshair_h = make_guide(QStringLiteral("horizontal"), 205);
  _external_crosshair_v = make_guide(QStringLiteral("vertical"), 204);
  _external_crosshair_h = make_guide(QStringLiteral("horizontal"), 204);

  // 14. Badges on the viewport.
  QWidget* viewport = _plot_widget->viewport();
  _crosshair_time_badge.arm([this] { _make_crosshair_badges(); });
  _crosshair_price_badge.arm([this] { _make_crosshair_badges(); });
  _apply_crosshair_badge_style();

  // 15. Replay mask, selection line and replay time label.
  _replay_mask = new canvas::LinearRegionItem(0.0, 1.0);
  _replay_mask->setMovable(false);
  _replay_mask->setZValue(30);
  _replay_mask->setBrush(chart_palette(_theme).mask);
  _set_region_item_pen(_replay_mask, QPen(Qt::NoPen));
  _replay_mask->hide();
  _plot_widget->addItem(_replay_mask, true);
  _selection_line = new canvas::InfiniteLineItem(0.0, 90);
  _selection_line->setMovable(false);
  {
    QPen pen(chart_palette(_theme).selection);
    pen.setWidth(1);
    pen.setCosmetic(true);
    _selection_line->setPen(pen);
  }
  _selection_line->hide();
  _plot_widget->addItem(_selection_line, true);
  _replay_selection_axis_overlay = new TimeAxisOverlayItem(this, true);
  _replay_selection_axis_overlay->hide();
  scene->addItem(_replay_selection_axis_overlay);

  // 16. Last price line and label.
  _last_price_line = new GuideLineItem(this, QStringLiteral("horizontal"), false, false, false);
  {
    QPen pen(chart_palette(_theme).accent);
    pen.setWidth(1);
    _last_price_line->setPen(pen);
  }
  _last_price_line->set_strip_repaints(true);
  _last_price_line->setZValue(206);
  _last_price_line->hide();
  scene->addItem(_last_price_line);
  _last_price_overlay = new LastPriceOverlayItem(this);
  _last_price_overlay->hide();
  scene->addItem(_last_price_overlay);

  // 17. Magic preview line and icon, trade-bracket preview line.
  _plot_widget->addItem(_magic_trade_preview_line, true);
  _magic_trade_preview_line->hide();
  _magic_trade_preview_icon_item = new QGraphicsPixmapItem();
  _magic_trade_preview_icon_item->setZValue(146);
  _magic_trade_preview_icon_item->hide();
  scene->addItem(_magic_trade_preview_icon_item);
  _plot_widget->addItem(_trade_bracket_preview_line, true);
  _trade_bracket_preview_line->hide();

  // 18. Input wiring.
  connect(scene, &canvas::CanvasScene::sigMouseClicked, this,
          [this](const canvas::MouseClickEvent& event) { _on_mouse_clicked(event); });
  scene->installEventFilter(this);
  viewport->installEventFilter(this);
  _plot_widget->installEventFilter(this);
  installEventFilter(this);
  _mouse_proxy = new canvas::RateLimitedRelay(_mouse_proxy_rate_limit, this);
  connect(scene, &canvas::CanvasScene::sigMouseMoved, _mouse_proxy,
          [relay = _mouse_proxy](QPointF pos) { relay->push({pos}); });
  connect(_mouse_proxy, &canvas::RateLimitedRelay::delivered, this, [this](const QVariantList& args) {
    if (!args.isEmpty()) _on_mouse_moved(args.first().toPointF());
  });
  connect(_view_box, &canvas::ViewBox::sigRangeChanged, this, [this] { _on_range_changed(); });

  // 19. Zoom box.
  _zoom_box_band.arm([this] { _make_zoom_box(); });

  // 20. Timeframe quick input. Made here, its input would have followed the
  // last focusable widget of the chain so far.
  for (QWidget* w = window()->previousInFocusChain(); w; w = w->previousInFocusChain()) {
    if (w->focusPolicy() != Qt::NoFocus) {
      _tf_quick_tab_anchor = w;
      break;
    }
    if (w == window()) break;
  }
  _tf_quick_panel.arm([this] { _make_tf_quick_panel(); });
  _tf_quick_hint.arm([this] { _make_tf_quick_panel(); });
  _tf_quick_input.arm([this] { _make_tf_quick_panel(); });

  // 21. Layout: the plot canvas fills the view.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_plot_widget, 1);

  // 22. Shortcuts.
  _drawing_layer->_install_chart_shortcuts();

  // 23. Replay controls and timers.
  _replay_controls = new ReplayControls(this);
  _replay_controls->hide();
  _replay_timer = new QTimer(this);
  _connect_replay_controls();
  _last_price_timer = new QTimer(this);
  _last_price_timer->setInterval(1000);
  connect(_last_price_timer, &QTimer::timeout, this, [this] { _update_last_price_line(); });
  _last_price_timer->start();

  // 24. Tools panel.
  _build_tools_panel();

  // 25. Drawing properties panel and lock badge.
  _drawing_layer->_build_drawing_properties_panel(viewport);
  _drawing_lock_badge.arm([this, viewport = QPointer<QWidget>(viewport)] {
    if (viewport) _make_drawing_lock_badge(viewport);
  });

  // 26. Mouse tracking, theme, vertical pan off, pointer mode, tools placement.
  setMouseTracking(true);
  if (QCoreApplication* app = QCoreApplication::instance()) _seen_app_theme = app->property("theme").toString();
  set_theme(QStringLiteral("dark"));
  _set_vertical_pan_enabled(false);
  _drawing_layer->_set_tool_mode(QStringLiteral("pointer"));
  _drawing_layer->_position_tools_panel();
}

NativeChartView::~NativeChartView() {
  // The state record is destroyed before QWidget deletes the children, so the
  // canvas (whose items call back into the state) goes first.
  removeEventFilter(this);
  // Nothing is made on a view that goes.
  for (auto* part : {&_crosshair_time_badge, &_crosshair_price_badge, &_tf_quick_hint}) part->arm(nullptr);
  _zoom_box_band.arm(nullptr);
  _tf_quick_panel.arm(nullptr);
  _tf_quick_input.arm(nullptr);
  _drawing_lock_badge.arm(nullptr);
  if (_plot_widget) {
    _plot_widget->canvasScene()->removeEventFilter(this);
    _plot_widget->viewport()->removeEventFilter(this);
    _plot_widget->removeEventFilter(this);
    if (QLineEdit* input = _tf_quick_input.made()) input->removeEventFilter(this);
    _tf_quick_input.reset();
    _tf_quick_panel.reset();
    disconnect(_view_box, nullptr, this, nullptr);
    delete _plot_widget;
    _plot_widget = nullptr;
  }
}

// ---- parts made when first needed ------------------------------------------------------

void NativeChartView::_settle_made_part(QWidget* part) {
  QWidget* viewport = part->parentWidget();
  // The drawing properties panel stacks over the widgets the viewport had
  // at the build, which this part was one of.
  if (viewport && viewport == _drawing_properties_panel_viewport) {
    _widgets_under_drawing_properties_panel.emplace_back(part);
  }
  // Made with the view, it was polished with the viewport.
  if (viewport && viewport->testAttribute(Qt::WA_WState_Polished)) part->ensurePolished();
}

void NativeChartView::_make_crosshair_badges() {
  if (_crosshair_time_badge.made() || !_plot_widget) return;
  QWidget* viewport = _plot_widget->viewport();
  auto* time_badge = new QLabel(viewport);
  time_badge->setObjectName(QStringLiteral("nativeCrosshairTimeBadge"));
  auto* price_badge = new QLabel(viewport);
  price_badge->setObjectName(QStringLiteral("nativeCrosshairPriceBadge"));
  _crosshair_time_badge.set(time_badge);
  _crosshair_price_badge.set(price_badge);
  for (QLabel* badge : {time_badge, price_badge}) {
    badge->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    badge->setTextFormat(Qt::PlainText);
    badge->hide();
  }
  for (QLabel* badge : {time_badge, price_badge}) {
    if (!_crosshair_badge_sheet.isNull()) badge->setStyleSheet(_crosshair_badge_sheet);
    _settle_made_part(badge);
  }
}

void NativeChartView::_make_zoom_box() {
  if (_zoom_box_band.made() || !_plot_widget) return;
  auto* band = new QFrame(_plot_widget->viewport());
  band->setObjectName(QStringLiteral("nativeZoomBox"));
  band->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  band->hide();
  _zoom_box_band.set(band);
  if (!_zoom_box_sheet.isNull()) band->setStyleSheet(_zoom_box_sheet);
  _settle_made_part(band);
}

void NativeChartView::_make_tf_quick_panel() {
  if (_tf_quick_panel.made() || !_plot_widget) return;
  auto* panel = new QFrame(_plot_widget->viewport());
  panel->setObjectName(QStringLiteral("nativeTfQuickPanel"));
  auto* tf_layout = new QVBoxLayout(panel);
  tf_layout->setContentsMargins(12, 10, 12, 10);
  tf_layout->setSpacing(6);
  auto* hint = new QLabel(QStringLiteral("Timeframe (min)"), panel);
  hint->setTextFormat(Qt::PlainText);
  hint->setObjectName(QStringLiteral("nativeTfQuickHint"));
  hint->setAlignment(Qt::AlignCenter);
  auto* input = new QLineEdit(panel);
  input->setObjectName(QStringLiteral("nativeTfQuickInput"));
  input->setAlignment(Qt::AlignCenter);
  input->setMaxLength(5);
  input->setPlaceholderText(QStringLiteral("1 / 15 / 60"));
  input->setValidator(new QIntValidator(1, 10080, input));
  tf_layout->addWidget(hint);
  tf_layout->addWidget(input);
  _tf_quick_panel.set(panel);
  _tf_quick_hint.set(hint);
  _tf_quick_input.set(input);
  input->installEventFilter(this);
  // The router takes Return first; this only answers a return from elsewhere.
  connect(input, &QLineEdit::returnPressed, this, [this] { _apply_tf_quick_input(); });
  panel->hide();
  if (_tf_quick_tab_anchor) QWidget::setTabOrder(_tf_quick_tab_anchor, input);
  if (_tf_quick_style_light) _apply_tf_quick_style_to_parts(*_tf_quick_style_light);
  _settle_made_part(panel);
}

void NativeChartView::_make_drawing_lock_badge(QWidget* viewport) {
  if (_drawing_lock_badge.made()) return;
  auto* badge = new QLabel(viewport);
  badge->setFixedSize(24, 24);
  badge->setAlignment(Qt::AlignCenter);
  badge->hide();
  _drawing_lock_badge.set(badge);
  // Stacked as if made with the view, right after the drawing properties
  // panel's place: over the panel and the widgets there before it.
  if (viewport == _drawing_properties_panel_viewport) {
    const auto& earlier = _widgets_under_drawing_properties_panel;
    for (QObject* child : viewport->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      // The panel's type is the drawing tools' own, known here by name only.
      if (!w || w == badge || w->inherits("orvanta::DrawingPropertiesPanel") ||
          std::find(earlier.begin(), earlier.end(), w) != earlier.end()) {
        continue;
      }
      badge->stackUnder(w);
      break;
    }
  }
  // Its look follows the view's theme alone, so the theme now gives the
  // sheet and icon the last switch would have.
  if (_drawing_layer) _drawing_layer->_apply_drawing_lock_badge_style();
  // Made with the view, it was polished with the viewport. It stays out of
  // the widgets the drawing properties panel stacks over: it came after it.
  if (viewport->testAttribute(Qt::WA_WState_Polished)) badge->ensurePolished();
}

DrawingPropertiesPanel* NativeChartView::_ensure_drawing_properties_panel() {
  return _drawing_layer ? _drawing_layer->_ensure_drawing_properties_panel() : _drawing_properties_panel;
}

// ---- context and identity -------------------------------------------------------

void NativeChartView::set_context(const QString& symbol, const QString& tf) {
  const QString new_symbol = symbol.trimmed().toUpper();
  QString new_tf = tf.trimmed().toUpper();
  if (new_tf.isEmpty()) new_tf = QStringLiteral("M1");
  QString old_tf = _ctx_tf.trimmed().toUpper();
  if (old_tf.isEmpty()) old_tf = QStringLiteral("M1");
  const bool changed = new_symbol != _ctx_symbol.trimmed().toUpper() || new_tf != old_tf;

  _ctx_symbol = new_symbol;
  _ctx_tf = new_tf;
  _timeframe_seconds = _safe_tf_to_seconds(new_tf);
  _candle_width_seconds = 0.7;

  // The undo histories never cross a set_context, changed or not.
  _drawings_history_undo.clear();
  _drawings_history_redo.clear();

  if (changed) {
    _pending_view_state.reset();
    _plot_time_index_context_key.reset();
    _lazy_request_inflight = false;
    _lazy_history_exhausted = false;
    _reset_auto_fit_tracking();
  }
  _update_last_price_line();
}

void NativeChartView::set_panel_id(const QVariant& panel_id) {
  _panel_id = static_cast<int>(whole_number(panel_id).value_or(0));
}

void NativeChartView::set_chart_id(const QVariant& chart_id) {
  const qint64 v = whole_number(chart_id).value_or(1);
  _chart_id = static_cast<int>(std::max<qint64>(1, std::min<qint64>(v, std::numeric_limits<int>::max())));
}

void NativeChartView::set_title(const QString& title) {
  if (_plot_widget) _plot_widget->setTitle(title);
}

// ---- frame --------------------------------------------------------------------------

void NativeChartView::_apply_native_chart_viewport_backend() {
  // Only the raster viewport is built; an "opengl" request keeps it too.
  _native_chart_viewport_backend = QStringLiteral("raster");
}

void NativeChartView::_build_tools_panel() {
  _tools_panel = new QFrame(this);
  _tools_panel->setObjectName(QStringLiteral("nativeToolsPanel"));
  _tools_panel->setAttribute(Qt::WA_StyledBackground, true);
  auto* panel_layout = new QVBoxLayout(_tools_panel);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->setSpacing(0);

  _tools_scroll_area = new QScrollArea(_tools_panel);
  _tools_scroll_area->setObjectName(QStringLiteral("nativeToolsScrollArea"));
  _tools_scroll_area->setFrameShape(QFrame::NoFrame);
  _tools_scroll_area->setWidgetResizable(false);
  _tools_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _tools_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _tools_scroll_area->setStyleSheet(
      QStringLiteral("QScrollArea#nativeToolsScrollArea{background:transparent;border:0px;} "
                     "QScrollArea#nativeToolsScrollArea > QWidget > QWidget{background:transparent;}"));

  _tools_content = new QFrame();
  _tools_content->setObjectName(QStringLiteral("nativeToolsContent"));
  _tools_content->setStyleSheet(QStringLiteral("QFrame#nativeToolsContent{background:transparent;border:0px;}"));
  auto* content_layout = new QVBoxLayout(_tools_content);
  content_layout->setContentsMargins(4, 6, 4, 6);
  content_layout->setSpacing(4);

  for (const QString& entry : TOOL_PANEL_LAYOUT) {
    if (entry == QLatin1String("divider")) {
      content_layout->addSpacing(1);
      auto* divider = new QFrame(_tools_content);
      divider->setObjectName(QStringLiteral("nativeToolsDivider"));
      divider->setFixedHeight(1);
      content_layout->addWidget(divider);
      content_layout->addSpacing(1);
      continue;
    }
    auto* button = new QToolButton(_tools_content);
    button->setToolTip(tool_tooltip(entry));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    button->setFixedSize(26, 29);
    button->setIconSize(QSize(19, 19));
    content_layout->addWidget(button);
    if (entry == QLatin1String("magnet")) {
      button->setProperty("toolAction", entry);
      _drawing_layer->_configure_magnet_action_button(button);
      _tool_action_buttons.insert(entry, button);
    } else {
      button->setCheckable(true);
      button->setProperty("toolMode", entry);
      connect(button, &QToolButton::clicked, this, [this, entry] { _drawing_layer->_set_tool_mode(entry); });
      _tool_buttons.insert(entry, button);
    }
  }

  _tools_scroll_area->setWidget(_tools_content);
  panel_layout->addWidget(_tools_scroll_area);
  _drawing_layer->_refresh_tools_scroll_content_size();
  _tools_panel->resize(_tools_panel->sizeHint());
  _tools_panel->show();
}


}  // namespace orvanta
