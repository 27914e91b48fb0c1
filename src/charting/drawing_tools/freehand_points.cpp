/*
 * Turns loosely typed JSON into finite points and thins them by distance. Reading comes first and
 * drops what it cannot use, so the thinning loop for JSON input compares finite numbers only. Both
 * stages share one helper that doubles a lone point.
 */
#include "charting/drawing_tools/freehand_points.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvanta {

namespace {

// A value read as a double: numbers and numeric texts; a missing or empty
// value is 0.0 when `empty_is_zero`; nullopt when it cannot be read.
std::optional<double> read_double(const Json* value, bool empty_is_zero) {
  if (!value || value->is_null()) {
    if (empty_is_zero) return 0.0;
    return std::nullopt;
  }
  if (value->is_number()) {
    const double d = value->get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (value->is_string()) {
    // Text is trimmed and read in the C locale, so " 1.5 " gives 1.5 while "1,5" is rejected.
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (text.isEmpty()) {
      if (empty_is_zero) return 0.0;
      return std::nullopt;
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// The pointer refers into the object and must not outlive it; null stands for an absent key, which
// read_double accepts.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QList<QPointF> with_single_doubled(QList<QPointF> points, bool duplicate_single) {
  if (duplicate_single && points.size() == 1) points.append(points.first());
  return points;
}

}  // namespace

QList<QPointF> normalize_freehand_points(const Json& raw_points, bool duplicate_single) {
  QList<QPointF> out;
  if (!raw_points.is_array()) return out;
  for (const Json& entry : raw_points) {
    std::optional<double> x;
    std::optional<double> y;
    // An empty mapping therefore gives (0, 0), whereas a list holding a null is dropped, since its
    // values may not be empty.
    if (entry.is_object()) {
      x = read_double(member(entry, "t"), true);
      y = read_double(member(entry, "p"), true);
    } else if (entry.is_array() && entry.size() >= 2) {
      x = read_double(&entry[0], false);
      y = read_double(&entry[1], false);
    }
    if (x && y) out.append(QPointF(*x, *y));
  }
  return with_single_doubled(out, duplicate_single);
}

QList<QPointF> simplify_freehand_points(const QList<QPointF>& points, double x_tolerance, double y_tolerance) {
  if (points.size() <= 1) return with_single_doubled(points, true);
  // The sign of a tolerance is ignored and a non-finite one counts as 0. The floor of 1e-9 matters
  // because the test below is >=: with a tolerance of 0 even exact repeats would be kept.
  const double tx = std::max(std::isfinite(x_tolerance) ? std::fabs(x_tolerance) : 0.0, 1e-9);
  const double ty = std::max(std::isfinite(y_tolerance) ? std::fabs(y_tolerance) : 0.0, 1e-9);
  QList<QPointF> kept{points.first()};
  // With an x tolerance of 1 and constant y, x values 0, 0.4, 0.8, 1.2, 1.5 keep 0 and 1.2 here;
  // 1.5 is added after the loop.
  for (qsizetype i = 1; i + 1 < points.size(); ++i) {
    const QPointF& p = points.at(i);
    const QPointF& last = kept.last();
    if (std::fabs(p.x() - last.x()) >= tx || std::fabs(p.y() - last.y()) >= ty) kept.append(p);
  }
  const QPointF& end = points.last();
  if (std::fabs(end.x() - kept.last().x()) >= 1e-12 || std::fabs(end.y() - kept.last().y()) >= 1e-12) {
    kept.append(end);
  }
  // If all points coincide, only the first was kept, and it is doubled here.
  return with_single_doubled(kept, true);
}

QList<QPointF> simplify_freehand_points(const Json& raw_points, double x_tolerance, double y_tolerance) {
  // No doubling at this stage, because the other overload does it after thinning.
  return simplify_freehand_points(normalize_freehand_points(raw_points, false), x_tolerance, y_tolerance);
}

}  // namespace orvanta
