// The Parallel tool's draft: a draggable stop line labelled "Market Stop"
// with SET and X on its overlay (id "__parallel__").

#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>

#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/view_box.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

const QString kParallelId = QStringLiteral("__parallel__");

// Gives null both when there is no draft overlay and when the stored item is of another type, so
// callers need only one check.
ManagedTradeActionOverlayItem* parallel_overlay(const NativeChartView& view) {
  return dynamic_cast<ManagedTradeActionOverlayItem*>(view._parallel_trade_action_item);
}
const QColor kParallelColor("#a855f7");
// The label ends at 98% of the visible width: with view edges at 0 and 1000 device pixels it ends
// at 980, unless the overlay pushes it further left.
constexpr double kLabelAt = 0.98;
constexpr double kLabelGapPx = 6.0;
constexpr double kLabelBandPx = 22.0;

QPen parallel_pen(double width) {
  QPen pen(kParallelColor);
  pen.setWidthF(width);
  // A cosmetic pen keeps its width in pixels whatever the view's scale, so zooming the price axis
  // does not thicken the line.
  pen.setCosmetic(true);
  pen.setDashPattern({2.0, 4.0});
  return pen;
}

// The draft line draws its own label above itself near the right end, kept
// left of the overlay so the two never overlap.
class ParallelDraftLine : public canvas::InfiniteLineItem {
 public:
  ParallelDraftLine(NativeChartView* owner, double price) : canvas::InfiniteLineItem(price, 0), _owner(owner) {
    _font.setPointSizeF(9.0);
  }

  // The label is drawn outside the line's own rectangle, so the bounds grow by the label band
  // above and below. The band is in pixels and the rectangle in item units: at 0.5 units per
  // pixel, 22 pixels become 11 units. Without this the label could be clipped or leave traces when
  // the line moves.
  QRectF boundingRect() const override {
    const QSizeF px = pixelSize();
    const double pad = px.isValid() ? px.height() * kLabelBandPx : 0.0;
    return canvas::InfiniteLineItem::boundingRect().adjusted(0, -pad, 0, pad);
  }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
    canvas::InfiniteLineItem::paint(painter, option, widget);
    canvas::ViewBox* box = viewBox();
    if (!box) return;
    const canvas::ViewRange r = box->viewRange();
    // The line's ends are mapped to device pixels while the painter still has the item transform.
    // After resetTransform below, this mapping would be lost.
    const QTransform to_device = painter->transform();
    const QPointF left = to_device.map(QPointF(r.x.lo, value()));
    const QPointF right = to_device.map(QPointF(r.x.hi, value()));
    double end = left.x() + kLabelAt * (right.x() - left.x());
    const ManagedTradeActionOverlayItem* action = _owner ? parallel_overlay(*_owner) : nullptr;
    if (action && action->isVisible()) {
      const QRectF overlay = action->layout_union();
      // The overlay lays out in scene pixels, which are the viewport's.
      if (!overlay.isEmpty()) end = std::min(end, overlay.left() - kLabelGapPx);
    }
    const QString text = QStringLiteral("Market Stop");
    const QFontMetricsF fm(_font);
    painter->save();
    // Text is drawn in plain device pixels, so the chart's scaling cannot stretch or flip it. The
    // surrounding save and restore give the transform back to whatever is painted next.
    painter->resetTransform();
    painter->setFont(_font);
    painter->setPen(kParallelColor);
    painter->drawText(QPointF(end - fm.horizontalAdvance(text), left.y() - fm.descent() - 3.0), text);
    painter->restore();
  }

 private:
  NativeChartView* _owner;
  QFont _font;
};

}  // namespace

// Prefers the existing line's value, then the last candle's close, then 1.0. Because the line
// comes first, ensuring a draft that already exists keeps the price the user dragged it to.
double ChartTradingTools::_parallel_trade_draft_price() const {
  if (_view._parallel_trade_line) {
    const double value = _view._parallel_trade_line->value();
    if (std::isfinite(value)) return value;
  }
  const auto bars = _view._shown_or_all_candles();
  if (!bars.empty() && std::isfinite(bars.back().close)) return bars.back().close;
  return 1.0;
}

// Creates the draft or refreshes the one that exists, so it may be called repeatedly. The active
// flag and the line have to be in place before the overlay is synced at the end, because
// _parallel_draft_overlay_state reports hidden without either.
void ChartTradingTools::_ensure_parallel_trade_draft() {
  _view._parallel_trade_active = true;
  const double price = _parallel_trade_draft_price();
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot) return;
  NativeChartView* view = &_view;
  if (!_view._parallel_trade_line) {
    auto* line = new ParallelDraftLine(view, price);
    line->setZValue(145);
    // Overlays follow the line on every move, the draft's own at once.
    QObject::connect(line, &canvas::InfiniteLineItem::sigPositionChanged, line, [view](canvas::InfiniteLineItem*) {
      if (ChartTradingTools* tools = view->trading_tools()) tools->_refresh_managed_trade_overlays();
      if (ManagedTradeActionOverlayItem* action = parallel_overlay(*view)) action->sync_geometry();
    });
    plot->addItem(line, true);
    _view._parallel_trade_line = line;
  }
  canvas::InfiniteLineItem* line = _view._parallel_trade_line;
  line->setPen(parallel_pen(1.0));
  line->setHoverPen(parallel_pen(1.3));
  line->setMovable(true);
  line->setValue(price);
  line->show();

  if (!_view._parallel_trade_action_item) {
    auto* overlay = new ManagedTradeActionOverlayItem(view, kParallelId, _view._theme);
    // The overlay serves only the draft, so its clicks go straight to it.
    QObject::connect(overlay, &ManagedTradeActionOverlayItem::action_requested, overlay,
                     [view](const QString& shape_id, const QString& action_id) {
                       if (shape_id.trimmed() != kParallelId) return;
                       ChartTradingTools* tools = view->trading_tools();
                       if (tools) tools->_on_parallel_draft_action(action_id);
                     });
    if (QGraphicsScene* scene = plot->scene()) scene->addItem(overlay);
    _view._parallel_trade_action_item = overlay;
  }
  if (ManagedTradeActionOverlayItem* action = parallel_overlay(_view)) {
    action->set_theme(_view._theme);
    action->sync_geometry();
  }
  line->update();
}

// Takes the draft down; calling it with no draft only resets the flag and, if asked, sends the
// signal. Passing false for notify clears the draft without announcing that the tool mode ended.
void ChartTradingTools::_clear_parallel_trade_draft_internal(bool notify) {
  _view._parallel_trade_active = false;
  ChartDrawingTools* drawing = _drawing;
  if (canvas::InfiniteLineItem* line = _view._parallel_trade_line) {
    // The view's pointer is cleared before the line is hidden and removed, so code reached from
    // the removal finds no draft and not a line on its way out. The overlay below is handled the
    // same way.
    _view._parallel_trade_line = nullptr;
    line->hide();
    if (drawing) drawing->_remove_plot_item(line);
  }
  if (QGraphicsItem* overlay = _view._parallel_trade_action_item) {
    _view._parallel_trade_action_item = nullptr;
    if (drawing) {
      drawing->_remove_plot_item(overlay);
    } else {
      overlay->hide();
    }
  }
  if (notify) emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("parallel"), false);
}

ManagedTradeOverlayState ChartTradingTools::_parallel_draft_overlay_state() const {
  if (!_view._parallel_trade_active || !_view._parallel_trade_line) return {};
  ManagedTradeOverlayState state;
  const double price = _view._parallel_trade_line->value();
  // A non-finite value becomes 0 and then fails the positive test, so the overlay hides instead of
  // being placed at a meaningless price.
  state.price = std::isfinite(price) ? price : 0.0;
  state.visible = state.price > 0.0;
  if (!state.visible) return {};
  state.line_color = kParallelColor.name();
  // No label text and no role are set, so the overlay consists of the two buttons alone and,
  // having no label, does not take part in label collisions.
  state.actions = {{QStringLiteral("parallel_set"), QStringLiteral("SET"), true},
                   {QStringLiteral("parallel_cancel"), QStringLiteral("X"), false}};
  return state;
}

void ChartTradingTools::_on_parallel_draft_action(const QString& action_id) {
  const QString action = action_id.trimmed().toLower();
  if (action == QLatin1String("parallel_set")) {
    if (_view._parallel_trade_line) {
      // The price is sent before the draft is cleared, because clearing drops the line that holds
      // it. Both actions end with the tool mode signal.
      emit _view.chart_bridge()->parallel_trade_requested(_view._parallel_trade_line->value());
    }
    _clear_parallel_trade_draft_internal(true);
  } else if (action == QLatin1String("parallel_cancel")) {
    _clear_parallel_trade_draft_internal(true);
  }
}

}  // namespace orvanta
