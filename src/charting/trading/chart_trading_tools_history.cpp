// Sketches of closed trades: plain plot items (not drawings) rebuilt from the
// held records at every time-index rebuild.

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QPainter>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/graphics_object.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

// Two neighbouring labels of one risk-reward sketch count as overlapping below this vertical
// distance; a gap of exactly 12 does not.
constexpr double kStackGapPx = 12.0;

// Records come from the main window with numbers in the number fields; any
// other value (text among them) takes the field's default, so one odd record
// neither fails nor stops the others.
double number_or(const Json& record, const char* key, double fallback) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  // NaN and infinity still count as numbers to the type test, so they are turned away here before
  // they reach item positions or integer casts.
  return std::isfinite(v) ? v : fallback;
}

// An empty text counts as missing, so a default marker still shows when the record holds "". A
// text of blanks is kept, which is why the callers that compare the result trim it first.
QString text_or(const Json& record, const char* key, const QString& fallback) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return fallback;
  const QString text = QString::fromStdString(it->get<std::string>());
  return text.isEmpty() ? fallback : text;
}

// A colour text that cannot be parsed takes the fallback in the same way as a missing one.
QColor color_or(const Json& record, const char* key, const QColor& fallback) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return fallback;
  return parse_chart_color(QString::fromStdString(it->get<std::string>()).trimmed()).value_or(fallback);
}

// Accepts a boolean or a number, so true and 1 both switch the flag on, while a text such as
// "true" reads as false.
bool flag_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  return false;
}

// The cosmetic pen stays one pixel wide at whatever zoom the plot has. Dash lengths are counted in
// pen widths, and an empty list selects Qt's stock dashes.
QPen line_pen(const QColor& color, const QList<qreal>& dash) {
  QPen pen(color);
  pen.setWidthF(1.0);
  pen.setCosmetic(true);
  if (dash.isEmpty()) {
    pen.setStyle(Qt::DashLine);
  } else {
    pen.setDashPattern(dash);
  }
  return pen;
}

// Round dots of a fixed pixel size at plot points (the stop and target
// changes of a trade).
class HistoryDotsItem : public canvas::GraphicsObject {
 public:
  HistoryDotsItem(QList<QPointF> points, const QColor& color, double size_px)
      : _points(std::move(points)), _color(color), _size(size_px) {
    // Zero-sized rectangles do not unite, so the extent is taken by hand.
    if (!_points.isEmpty()) {
      double x0 = _points.first().x(), x1 = x0, y0 = _points.first().y(), y1 = y0;
      for (const QPointF& p : _points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
      }
      // For (1, 5) and (3, 2) this is the rectangle from (1, 2) to (3, 5). A single point gives a
      // rectangle without size, to which boundingRect adds the room for the dot.
      _data = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
  }

  QList<QPointF> points() const { return _points; }
  double dot_size() const { return _size; }

  // The dots keep their pixel size, so their extent in plot units changes with the zoom. A dot of
  // size 4 gets a margin of 6 pixels on each side, which covers its radius of 2 and the outline.
  // Without a valid pixel size there is no margin.
  QRectF boundingRect() const override {
    const QSizeF px = pixelSize();
    const double hx = px.isValid() ? px.width() * (_size + 2) : 0.0;
    const double hy = px.isValid() ? px.height() * (_size + 2) : 0.0;
    return _data.normalized().adjusted(-hx, -hy, hx, hy);
  }
  // boundingRect depends on the zoom, and Qt requires this notice before an item's bounds change;
  // otherwise the scene works with outdated bounds and can leave dots cut off or smeared.
  void viewTransformChanged() override { prepareGeometryChange(); }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    // The transform is read before it is reset, and each centre is then mapped by hand. Drawing
    // under the plot's own transform would stretch the circles wherever the x and y scales differ.
    const QTransform to_device = painter->transform();
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(_color, 1.0));
    painter->setBrush(_color);
    const double r = _size / 2.0;
    for (const QPointF& p : _points) painter->drawEllipse(to_device.map(p), r, r);
    painter->restore();
  }

 private:
  QList<QPointF> _points;
  QRectF _data;
  QColor _color;
  double _size;
};

// One horizontal line of a risk-reward sketch (stop, entry or a target) with the label shown
// beyond its right end.
struct Level {
  QString label;
  double price;
  QColor color;
};

// Turns one record at a time into items that go straight onto the plot and into a list. It keeps a
// reference to the view, so it must not outlive it; rebuild_history_items creates one for a single
// pass.
class SketchBuilder {
 public:
  explicit SketchBuilder(NativeChartView& view) : _view(view), _palette(view.palette()) {}

  // Clearing the list first lets one builder serve many records without handing back an item
  // twice. A kind other than the two below draws nothing.
  QList<QGraphicsItem*> build(const Json& record) {
    _items.clear();
    try {
      const QString kind = text_or(record, "kind", QString()).trimmed().toLower();
      if (kind == QLatin1String("no_sl")) {
        simple(record);
      } else if (kind == QLatin1String("rr")) {
        risk_reward(record);
      }
    } catch (...) {
      // One broken record spares the others; what it drew so far is still
      // handed back so that the next rebuild removes it.
    }
    return _items;
  }

 private:
  // Items keep the x found here as a fixed number, so when the mapping from time to x changes they
  // have to be rebuilt.
  double x_of(double time) const { return _view._plot_x_for_time(time, false); }
  // The floor keeps the width of a sketch above zero when the bar step is zero or negative.
  double step() const { return std::max(_view._plot_bar_step, 1e-6); }

  // The list is what remove_history_items later works from; an item put on the plot without
  // passing through here would stay there.
  void add(QGraphicsItem* item) {
    if (canvas::PlotCanvas* plot = _view.plot_widget()) plot->addItem(item, true);
    _items << item;
  }
  void segment(double x0, double y0, double x1, double y1, const QPen& pen) {
    auto* curve = new canvas::CurveItem();
    curve->setPen(pen);
    curve->setData({x0, x1}, {y0, y1});
    add(curve);
  }
  void text(const QString& value, double x, double y, const QColor& color, QPointF anchor) {
    auto* item = new canvas::TextItem(value, color, anchor);
    item->setPos(x, y);
    add(item);
  }

  // The line and the entry marker take the neutral colour and the closing marker the result
  // colour, so the outcome shows at the closing end alone.
  void simple(const Json& record) {
    const double open_x = x_of(number_or(record, "open_time", 0.0));
    const double close_x = x_of(number_or(record, "close_time", 0.0));
    const double entry = number_or(record, "entry", 0.0);
    const double exit = number_or(record, "exit", 0.0);
    const QColor neutral = color_or(record, "neutral_color", _palette.neutral);
    const QColor result = color_or(record, "result_color", _palette.neutral);
    segment(open_x, entry, close_x, exit, line_pen(neutral, {}));
    text(text_or(record, "entry_marker_text", QStringLiteral("▲")), open_x, entry, neutral, {0.5, 0.5});
    text(text_or(record, "close_marker_text", QStringLiteral("▼")), close_x, exit, result, {0.5, 0.5});
  }

  void risk_reward(const Json& record) {
    const double open_time = number_or(record, "open_time", 0.0);
    const double close_time = number_or(record, "close_time", 0.0);
    const double entry = number_or(record, "entry", 0.0);
    const double stop = number_or(record, "stop", 0.0);
    const double exit = number_or(record, "exit", 0.0);
    const double risk = std::fabs(entry - stop);
    // With entry and stop at the same price the targets would all fall on the entry, and a missing
    // open time reads as 0; in both cases nothing is drawn.
    if (!(risk > 0.0) || !(open_time > 0.0)) return;
    const bool buy = text_or(record, "side", QString()).trimmed().toLower() == QLatin1String("buy");
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. 2.9 candles become 2, and zero or a negative count becomes 1.
    const int candles = std::max(1, static_cast<int>(std::clamp(number_or(record, "candles", 3.0), -1e6, 1e6)));
    const double tp_value = std::clamp(number_or(record, "tp_levels_visible", 1.0), -9.0, 9.0);
    // Between one and three targets are drawn: 0 gives 1, 2.7 gives 2, and 50 is first cut to 9
    // and then to 3.
    const int tp_count = std::clamp(static_cast<int>(tp_value), 1, 3);
    const QColor result = color_or(record, "result_color", _palette.neutral);
    const QColor rr_color = color_or(record, "rr_line_color", result);
    const QColor entry_color = color_or(record, "entry_color", _palette.accent);

    const double left = x_of(open_time);
    const double right = left + candles * step();
    QList<Level> levels{{QStringLiteral("S"), stop, rr_color}, {QStringLiteral("E"), entry, entry_color}};
    // Targets lie at whole multiples of the risk. A buy at 100 with its stop at 95 gets 105, 110
    // and 115; a sell at 100 with its stop at 105 gets 95, 90 and 85.
    for (int i = 1; i <= tp_count; ++i) {
      levels.append({QString::number(i), buy ? entry + i * risk : entry - i * risk, rr_color});
    }

    // Labels closer than 12 px step right one after another.
    QList<double> ys;
    // Overlap is judged by scene position, since the same prices move apart or together with the
    // zoom. Levels without a known position get places 20 apart, wider than the stacking gap, so
    // they do not stack on one another.
    for (qsizetype i = 0; i < levels.size(); ++i) {
      const std::optional<double> y = _view._scene_y_for_price(levels.at(i).price);
      ys << (y && std::isfinite(*y) ? *y : 20.0 * static_cast<double>(i));
    }
    QList<qsizetype> order(levels.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes, not the levels, from the smallest scene y up. The stable sort keeps levels at
    // the same height in their listed order, so equal input gives the same stacking at each
    // rebuild.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ys.at(a) < ys.at(b); });
    QList<int> stack(levels.size(), 0);
    for (qsizetype k = 1; k < order.size(); ++k) {
      const qsizetype cur = order.at(k);
      const qsizetype prev = order.at(k - 1);
      // Counting on from the neighbour's step keeps a chain of close labels apart: heights 100,
      // 108, 115 and 140 give steps 0, 1, 2 and 0.
      if (ys.at(cur) - ys.at(prev) < kStackGapPx) stack[cur] = stack.at(prev) + 1;
    }

    const QList<qreal> dash_dot{6.0, 3.0, 1.0, 3.0};
    // The sideways step is in x units: a bar step of 1 gives 0.7, and a bar step of 0.2 would give
    // 0.14 and is raised to 0.35.
    const double shift = std::max(0.7 * step(), 0.35);
    for (qsizetype i = 0; i < levels.size(); ++i) {
      const Level& level = levels.at(i);
      segment(left, level.price, right, level.price, line_pen(level.color, dash_dot));
      text(level.label, right + stack.at(i) * shift, level.price, level.color, {0.0, 0.5});
    }

    // A record without a close time has its marker at the right end of the lines, and an exit of 0
    // counts as missing and puts it at the entry price.
    const double close_x = close_time > 0.0 ? x_of(close_time) : right;
    text(text_or(record, "close_marker_text", QStringLiteral("•")), close_x, exit != 0.0 ? exit : entry, result,
         {0.5, 0.5});

    const double dot = flag_of(record, "highlighted") ? 6.0 : 4.0;
    // Each list is optional and becomes a single item, however many points it holds.
    for (const char* key : {"sl_points", "tp_points"}) {
      const auto it = record.find(key);
      if (it == record.end() || !it->is_array()) continue;
      QList<QPointF> points;
      for (const Json& p : *it) {
        if (!p.is_object()) continue;
        // A point without a numeric time and value has no place to go.
        const auto t = p.find("time");
        const auto v = p.find("value");
        if (t == p.end() || v == p.end() || !t->is_number() || !v->is_number()) continue;
        const double time = t->get<double>();
        const double value = v->get<double>();
        if (!std::isfinite(time) || !std::isfinite(value)) continue;
        points << QPointF(x_of(time), value);
      }
      if (!points.isEmpty()) add(new HistoryDotsItem(points, rr_color, dot));
    }
  }

  NativeChartView& _view;
  const ChartPalette& _palette;
  QList<QGraphicsItem*> _items;
};

void remove_history_items(NativeChartView& view, ChartDrawingTools* drawing) {
  // The held list is emptied before the first removal, so it does not go on naming items that are
  // already being taken off the plot.
  const QList<QGraphicsItem*> items = std::exchange(view._history_overlay_items, {});
  for (QGraphicsItem* item : items) {
    try {
      if (drawing) drawing->_remove_plot_item(item);
    } catch (...) {
      // Already gone.
    }
  }
}

void rebuild_history_items(NativeChartView& view, ChartDrawingTools* drawing) {
  remove_history_items(view, drawing);
  SketchBuilder builder(view);
  for (const Json& record : view._history_overlay_payloads) view._history_overlay_items << builder.build(record);
}

}  // namespace

// Replaces the whole set. Input that is not an array, or that holds no objects, leaves no records
// and so clears the sketches. The records are stored because refresh_history_trade_overlays draws
// from them again.
void ChartTradingTools::set_history_trade_overlays(const Json& items) {
  QList<Json> records;
  if (items.is_array()) {
    for (const Json& item : items) {
      if (item.is_object()) records << item;
    }
  }
  _view._history_overlay_payloads = std::move(records);
  rebuild_history_items(_view, _drawing);
}

void ChartTradingTools::refresh_history_trade_overlays() {
  if (_view._history_overlay_payloads.isEmpty()) return;
  rebuild_history_items(_view, _drawing);
}

// The records have to go along with the items, or the next refresh would draw the sketches again.
void ChartTradingTools::clear_history_trade_overlays() {
  _view._history_overlay_payloads.clear();
  remove_history_items(_view, _drawing);
}

}  // namespace orvanta
