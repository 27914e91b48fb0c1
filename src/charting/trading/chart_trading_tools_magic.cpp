// The Magic tool: arming, the press-drag-release that asks for a risk-sized
// order, its preview and the viewport cursor; and the two mode switches.

#include <algorithm>
#include <cmath>

#include <QGraphicsPixmapItem>
#include <QIcon>
#include <QPixmap>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

// Names the tool in the mode signal and marks a ruler preview as its own, so a drag neither
// updates nor ends a ruler that belongs to another source.
const QString kMagicSource = QStringLiteral("magic");
// A press that moves less than this on both axes stays a click: an offset of (2, 2) starts no
// drag, while (3, 0) does.
constexpr double kMagicStartPx = 3.0;
constexpr double kMagicMinDistance = 1e-9;
constexpr int kMagicCursorPx = 20;
constexpr int kMagicIconPx = 18;

bool light_theme(const NativeChartView& view) { return view._theme == QLatin1String("light"); }

// Any text other than limit or stop, the empty one included, means a market order.
QString normalized_order_type(const QString& order_type) {
  const QString t = order_type.trimmed().toLower();
  if (t == QLatin1String("limit") || t == QLatin1String("stop")) return t;
  return QStringLiteral("market");
}

// The icon at an exact logical size, or a null pixmap.
QPixmap sized_pixmap(const QPixmap& source, int px) {
  if (source.isNull()) return {};
  if (source.deviceIndependentSize().toSize() == QSize(px, px)) return source;
  return source.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Tries the icon loader first and the resolved file path second. The result is null when both
// fail, so callers need a fallback: the cursor becomes an arrow and the preview icon is hidden.
QPixmap tool_pixmap(ChartDrawingTools* drawing, const QString& name, int px) {
  if (!drawing) return {};
  const QIcon icon = drawing->_load_tool_icon(name);
  QPixmap pm = icon.isNull() ? QPixmap() : icon.pixmap(QSize(px, px));
  if (pm.isNull()) {
    const QString path = drawing->_resolve_tool_icon_path(name);
    if (!path.isEmpty()) pm = QPixmap(path);
  }
  return sized_pixmap(pm, px);
}

}  // namespace

// ---- mode switches ---------------------------------------------------------------------

void ChartTradingTools::set_magic_trade_mode(bool enabled, const QString& order_type) {
  _view._magic_trade_order_type = normalized_order_type(order_type);
  // Set before the calls below, because the cursor refresh, which cancelling a drag also runs,
  // reads this flag.
  _view._magic_trade_enabled = enabled;
  if (!enabled) {
    _cancel_magic_trade_drag(false);
  } else if (_view._parallel_trade_active || _view._parallel_trade_line || _view._parallel_trade_action_item) {
    _clear_parallel_trade_draft_internal(false);
  }
  _refresh_magic_trade_cursor();
  emit _view.chart_bridge()->trade_tool_mode_changed(kMagicSource, enabled);
}

void ChartTradingTools::set_parallel_trade_mode(bool enabled) {
  if (enabled) {
    // Magic is switched off before its drag is cancelled, so the cursor refresh inside the cancel
    // no longer picks the magic cursor.
    _view._magic_trade_enabled = false;
    _cancel_magic_trade_drag(false);
    _ensure_parallel_trade_draft();
  } else {
    _clear_parallel_trade_draft_internal(false);
  }
  _refresh_magic_trade_cursor();
  emit _view.chart_bridge()->trade_tool_mode_changed(QStringLiteral("parallel"), enabled);
}

void ChartTradingTools::clear_parallel_trade_draft() { _clear_parallel_trade_draft_internal(false); }

// ---- cursor ----------------------------------------------------------------------------

QPoint ChartTradingTools::_magic_trade_cursor_hot_spot(QSize size) {
  // A 20 by 20 pixmap has its hot spot at (14, 4), towards the upper right. An empty size is
  // treated as 1 by 1, and the clamp then gives (0, 0), so the spot stays inside the picture.
  const int w = std::max(size.width(), 1);
  const int h = std::max(size.height(), 1);
  const int x = static_cast<int>(std::lround(w * 0.72));
  const int y = static_cast<int>(std::lround(h * 0.22));
  return {std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)};
}

void ChartTradingTools::_refresh_magic_trade_cursor() {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QWidget* viewport = plot ? plot->viewport() : nullptr;
  if (!viewport) return;
  // Over the price scale, or while it is dragged, the resize cursor goes before the tool's own.
  if (_view._price_scale_hover || _view._price_scale_drag_active) {
    viewport->setCursor(Qt::SizeVerCursor);
    return;
  }
  if (_view._magic_trade_enabled) {
    _view._refresh_pointer_hover_state();
    _view._hide_local_crosshair();
    const QString name =
        light_theme(_view) ? QStringLiteral("trade_magic_cursor.png") : QStringLiteral("trade_magic_cursor_gold.png");
    // Cursors are cached by picture name, so each theme variant keeps its own. The arrow used when
    // a picture is missing is cached as well, which means the lookup is not repeated at later
    // refreshes.
    auto it = _view._magic_trade_cursor_cache.constFind(name);
    if (it == _view._magic_trade_cursor_cache.cend()) {
      const QPixmap pm = tool_pixmap(_drawing, name, kMagicCursorPx);
      QCursor cursor(Qt::ArrowCursor);
      if (!pm.isNull()) {
        const QPoint hot = _magic_trade_cursor_hot_spot(pm.deviceIndependentSize().toSize());
        cursor = QCursor(pm, hot.x(), hot.y());
      }
      it = _view._magic_trade_cursor_cache.insert(name, cursor);
    }
    viewport->setCursor(*it);
    return;
  }
  // With the tool off, the viewport's own cursor is dropped first, and the pointer display is then
  // restored according to the current tool mode.
  viewport->unsetCursor();
  if (_view._tool_mode == QLatin1String("cursor")) {
    _view._show_cursor_immediately();
  } else if (_view._tool_mode == QLatin1String("pointer")) {
    _view._refresh_pointer_hover_state();
  }
}

// ---- the drag --------------------------------------------------------------------------

bool ChartTradingTools::_start_magic_trade_drag(QPointF scene_pos) {
  const std::optional<QPointF> point = _view._scene_to_point(scene_pos);
  // A press that maps to no finite plot point starts nothing and leaves the drag state as it was.
  if (!point || !std::isfinite(point->x()) || !std::isfinite(point->y())) return false;
  _view._magic_trade_drag_active = true;
  _view._magic_trade_drag_started = false;
  // The entry stays at the price of the press, while the stop begins there and follows the
  // pointer. The press point itself is kept in scene coordinates, because the start threshold is
  // measured on screen and not in price.
  _view._magic_trade_entry_price = point->y();
  _view._magic_trade_stop_price = point->y();
  _view._magic_trade_start_scene = scene_pos;

  // The drawing tools' measuring ruler when it is there; else the view's own
  // dashed preview line from the press point to the pointer.
  ChartDrawingTools* drawing = _drawing;
  const bool ruler =
      drawing && drawing->_start_transient_ruler_preview(scene_pos, kMagicSource, QStringLiteral("#a855f7"));
  if (!ruler && _view._magic_trade_preview_line) {
    _view._magic_trade_preview_line->setData({point->x(), point->x()}, {point->y(), point->y()});
    _view._magic_trade_preview_line->show();
  }

  if (QGraphicsPixmapItem* icon = _view._magic_trade_preview_icon_item) {
    const QPixmap pm =
        tool_pixmap(_drawing, light_theme(_view) ? QStringLiteral("magic.png") : QStringLiteral("magic_gold.png"),
                    kMagicIconPx);
    if (pm.isNull()) {
      icon->hide();
    } else {
      icon->setPixmap(pm);
      const QSizeF size = pm.deviceIndependentSize();
      // Centres the icon on the press point; a picture 18 px wide and high is moved by 9 each way.
      icon->setPos(scene_pos - QPointF(size.width() / 2.0, size.height() / 2.0));
      icon->show();
    }
  }
  return true;
}

bool ChartTradingTools::_update_magic_trade_drag(QPointF scene_pos) {
  if (!_view._magic_trade_drag_active) return false;
  const std::optional<QPointF> point = _view._scene_to_point(scene_pos);
  if (!point || !std::isfinite(point->y())) return false;
  const QPointF delta = scene_pos - _view._magic_trade_start_scene;
  // Once set, the flag stays set for this drag, so moving back close to the press point does not
  // turn it into a click again.
  if (std::fabs(delta.x()) >= kMagicStartPx || std::fabs(delta.y()) >= kMagicStartPx) {
    _view._magic_trade_drag_started = true;
  }
  _view._magic_trade_stop_price = point->y();
  ChartDrawingTools* drawing = _drawing;
  // The ruler is updated only while it is still this tool's own. If it has been taken over or
  // ended, the dashed line is shown instead.
  const bool ruler = _view._transient_ruler_active && _view._transient_ruler_source == kMagicSource && drawing &&
                     drawing->_update_transient_ruler_preview(scene_pos);
  if (!ruler && _view._magic_trade_preview_line) {
    // The press point is mapped again at each step, so the line still begins under it if the view
    // has moved since. The start price is the stored entry and is not mapped anew.
    const std::optional<QPointF> start = _view._scene_to_point(_view._magic_trade_start_scene);
    const double x0 = start ? start->x() : point->x();
    _view._magic_trade_preview_line->setData({x0, point->x()}, {_view._magic_trade_entry_price, point->y()});
    _view._magic_trade_preview_line->show();
  }
  return true;
}

void ChartTradingTools::_finish_magic_trade_drag(bool cancelled) {
  if (!_view._magic_trade_drag_active) return;
  // Read before the cancel below, which resets the started flag.
  const bool started = _view._magic_trade_drag_started;
  const double entry = _view._magic_trade_entry_price;
  const double stop = _view._magic_trade_stop_price;
  _cancel_magic_trade_drag(false);
  // A cancelled drag or a plain click ends here and leaves the tool armed for another try.
  if (cancelled || !started) return;
  // Entry and stop at practically the same price leave no distance to size an order by, so no
  // request is sent.
  if (!std::isfinite(entry) || !std::isfinite(stop) || std::fabs(entry - stop) <= kMagicMinDistance) return;
  // One request per arming.
  NativeChartBridge* bridge = _view.chart_bridge();
  emit bridge->magic_trade_requested(entry, stop, _view._magic_trade_order_type);
  _view._magic_trade_enabled = false;
  _refresh_magic_trade_cursor();
  emit bridge->trade_tool_mode_changed(kMagicSource, false);
}

// Also called when no drag is running, for instance on a mode switch, so each step has to work
// with nothing to undo. It does not disarm the tool: the cursor refresh goes by the enabled flag,
// and an armed tool keeps its cursor.
void ChartTradingTools::_cancel_magic_trade_drag(bool notify) {
  _view._magic_trade_drag_active = false;
  _view._magic_trade_drag_started = false;
  _view._magic_trade_pointer_id.reset();
  if (_view._transient_ruler_active && _view._transient_ruler_source == kMagicSource) {
    if (ChartDrawingTools* drawing = _drawing) drawing->_finish_transient_ruler_preview(false);
  }
  if (_view._magic_trade_preview_line) {
    _view._magic_trade_preview_line->clear();
    _view._magic_trade_preview_line->hide();
  }
  if (_view._magic_trade_preview_icon_item) _view._magic_trade_preview_icon_item->hide();
  _refresh_magic_trade_cursor();
  if (notify) emit _view.chart_bridge()->trade_tool_mode_changed(kMagicSource, false);
}

}  // namespace orvanta
