// Time display, the grid line positions and the price axis width.

#include <algorithm>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"

namespace orvanta {

namespace {

// Indexed by month minus one. An invalid QDate has month 0 and would read before the array, so
// callers check the date first.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Written digit by digit: every axis paint formats a few dozen of them.
QString two(int v) {
  // The digit arithmetic below holds only for 0 to 99, where 7 gives "07". Other values take the
  // general formatter, which pads but never cuts: 123 stays "123".
  if (v < 0 || v > 99) return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
  const QChar digits[2] = {QChar(u'0' + v / 10), QChar(u'0' + v % 10)};
  return QString(digits, 2);
}

// English month names whatever the locale.
QString day_month(const QDate& d) { return two(d.day()) + QLatin1Char(' ') + QLatin1String(kMonths[d.month() - 1]); }

QString hour_minute(const QTime& t) {
  const int h = t.hour();
  const int m = t.minute();
  // An invalid QTime reports -1 for its parts, which must not reach the digit arithmetic.
  if (h < 0 || h > 99 || m < 0 || m > 99) return two(h) + QLatin1Char(':') + two(m);
  const QChar text[5] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10),
                         QChar(u'0' + m % 10)};
  return QString(text, 5);
}

QString year_month(const QDate& d) { return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(two(d.month())); }

// Three decimals keep floating point noise out of the width signature.
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

ZoneResolution NativeChartView::_resolve_display_time_zone(const QString& zone_id) const {
  return chart_resolve_zone_id(zone_id);
}

// Tries the zone id first, then the stored zone object, and at last the local time of the machine.
// The result is nullopt only when the timestamp is not finite or cannot be made into a valid date.
std::optional<QDateTime> NativeChartView::_display_datetime(double ts) const {
  if (!std::isfinite(ts)) return std::nullopt;
  const double secs = std::nearbyint(ts);
  QString id = _display_time_zone_id.trimmed();
  if (id.isEmpty()) id = QStringLiteral("system");
  if (auto dt = chart_datetime_for_zone_id(secs, id)) return dt;
  // Also keeps the cast below defined, as a double beyond the qint64 range must not be converted.
  if (std::fabs(secs) > 253402300799.0) return std::nullopt;
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), QTimeZone::utc());
  if (!utc.isValid()) return std::nullopt;
  if (_display_time_zone) {
    const QDateTime in_zone = _display_time_zone->to_zone(utc);
    if (in_zone.isValid()) return in_zone;
  }
  return utc.toLocalTime();
}

// The span picks the detail, and both limits are inclusive: up to 7 days (604800 s) gives the
// time, up to 120 days the day and month, anything longer year and month. The day boundary flag
// matters only in the first case, where it puts the date on a line above the time.
QString NativeChartView::_format_time_axis_value(double ts, qint64 span_seconds, bool show_day_boundary) const {
  const auto dt = _display_datetime(ts);
  if (!dt || !dt->isValid()) return {};
  const QDate d = dt->date();
  if (!d.isValid()) return {};
  if (span_seconds <= 604800) {
    const QString time = hour_minute(dt->time());
    return show_day_boundary ? day_month(d) + QLatin1Char('\n') + time : time;
  }
  if (span_seconds <= 10368000) return day_month(d);
  return year_month(d);
}

// Independent of the zoom, unlike the axis labels: always date and time, as in "2024-03-05 09:07".
QString NativeChartView::_format_crosshair_time_value(double ts) const {
  const auto dt = _display_datetime(ts);
  if (!dt || !dt->isValid()) return {};
  const QDate d = dt->date();
  return year_month(d) + QLatin1Char('-') + two(d.day()) + QLatin1Char(' ') + hour_minute(dt->time());
}

// Rounds the raw step up to 1, 2, 5 or 10 times a power of ten. A span of 47 with 10 lines gives
// raw 4.7, base 1, factor 4.7 and so 5. Rounding up keeps the lines from growing much denser than
// asked; an empty or non-finite span gives 1.
double NativeChartView::_nice_grid_step(double span, double target_lines) {
  const double s = std::fabs(span);
  if (!std::isfinite(s) || s <= 1e-9) return 1.0;
  const double raw = std::max(s / std::max(1.0, target_lines), 1e-9);
  const double e = std::floor(std::log10(raw));
  const double base = std::pow(10.0, e);
  const double f = raw / base;
  if (f <= 1.0) return base;
  if (f <= 2.0) return 2.0 * base;
  if (f <= 5.0) return 5.0 * base;
  return 10.0 * base;
}

QList<double> NativeChartView::_grid_vertical_scene_positions() const {
  QList<double> out;
  const auto range = _view_range();
  if (!range || !_view_box) return out;
  double left = range->x.lo;
  double right = range->x.hi;
  if (left > right) std::swap(left, right);
  const double step = std::max(1.0, _nice_grid_step(right - left, 6));
  // Starts on a multiple of the step, not at the view edge, so lines stay on the same plot
  // positions while panning. For 37 to 157 the step is 20: 20 is skipped, 40 to 140 are kept, 160
  // is skipped.
  for (double v = std::floor(left / step) * step; v <= right + step; v += step) {
    if (v < left - 1e-6 || v > right + 1e-6) continue;
    if (const auto p = _view_box->mapViewToScene(QPointF(v, 0.0))) out.append(p->x());
  }
  return out;
}

QList<double> NativeChartView::_grid_horizontal_scene_positions() const {
  QList<double> out;
  const auto range = _view_range();
  if (!range) return out;
  double low = range->y.lo;
  double high = range->y.hi;
  if (low > high) std::swap(low, high);
  const double move = _price_min_move > 0 ? _price_min_move : 0.01;
  // Lines are never closer than the smallest price move.
  const double step = std::max(move, _nice_grid_step(high - low, 10));
  for (double v = std::floor(low / step) * step; v <= high + step; v += step) {
    // The tolerance keeps a line that lies on the range edge although repeated addition has left
    // it slightly off.
    if (v < low - 1e-9 || v > high + 1e-9) continue;
    if (const auto y = _scene_y_for_price(v)) out.append(*y);
  }
  return out;
}

// Sizes the axis from a few sample texts, the last close and both ends of the range, instead of
// every tick label. Widths are cached per text, and the axis is touched only when the signature
// changes.
void NativeChartView::_update_right_axis_width() {
  if (!_right_axis) return;
  QStringList samples;
  if (!_current_candles.isEmpty()) samples.append(_format_price_axis_value(_current_candles.constLast().close));
  if (const auto range = _view_range()) {
    samples.append(_format_price_axis_value(range->y.lo));
    samples.append(_format_price_axis_value(range->y.hi));
  }
  // Prices that formatted to nothing are dropped; the zero sample then guarantees a text to
  // measure.
  samples.removeAll(QString());
  if (samples.isEmpty()) samples.append(_format_price_axis_value(0.0));

  const QFont font = _right_axis->tickFont().value_or(QApplication::font());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
  // The cache is keyed by text alone, so its widths hold for one font and one resolution and must
  // go when either changes.
  if (!(font == _right_axis_measured_font) || dpi != _right_axis_measured_dpi) {
    _right_axis_text_widths.clear();
    _right_axis_measured_font = font;
    _right_axis_measured_dpi = dpi;
  }
  // Shaping a text for its advance costs more than the rest of a range change.
  if (_right_axis_text_widths.size() > 512) _right_axis_text_widths.clear();
  std::optional<QFontMetricsF> fm;
  double text_width = 0.0;
  for (const QString& s : samples) {
    auto it = _right_axis_text_widths.constFind(s);
    if (it == _right_axis_text_widths.constEnd()) {
      // The metrics are built on the first miss only; when all samples are cached none are
      // created.
      if (!fm) fm.emplace(font);
      it = _right_axis_text_widths.insert(s, fm->horizontalAdvance(s));
    }
    text_width = std::max(text_width, *it);
  }
  double axis_width = std::max(52.0, text_width + 14.0);
  if (_last_price_overlay) axis_width = std::max(axis_width, _last_price_overlay->minimum_axis_width());
  // Centres the widest sample, with at least 4 pixels before it. A text of 30 gives width 52 and
  // offset 11; a text of 60 gives 74 and 7.
  const double text_offset = std::max(4.0, (axis_width - text_width) / 2.0);

  RightAxisWidthSignature signature{samples,   font.family(),      font.pointSizeF(),
                                    font.weight(), round3(axis_width), round3(text_offset)};
  if (_right_axis_width_signature && *_right_axis_width_signature == signature) return;
  // Rounded up, so a fractional width never leaves the text short of room.
  _right_axis->setWidth(std::ceil(axis_width));
  _right_axis->setTickTextOffset(static_cast<int>(std::lround(text_offset)));
  _right_axis_width_signature = signature;
}

}  // namespace orvanta
