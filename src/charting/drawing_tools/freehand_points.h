#pragma once

// Point lists of pen and marker drawings.
//
// normalize_freehand_points: a clean list of (x, y) pairs out of whatever a
// drawing record or a draft holds: entries that are mappings give (t, p), a
// missing or empty value counting as 0.0; lists of at least two numbers give
// their first two; anything else, or values that are no numbers, is skipped.
// With duplicate_single a lone pair is doubled, so that one point still
// makes a (zero-length) stroke.
//
// simplify_freehand_points: thins a freshly drawn stroke. It keeps the first
// point, every middle point that moved by at least a tolerance on either
// axis from the last kept point (not from its neighbour, so slow drifts add
// up), and the last point unless it repeats the last kept one.

#include <QList>
#include <QPointF>

#include "core/json_text.h"

namespace orvanta {

QList<QPointF> normalize_freehand_points(const Json& raw_points, bool duplicate_single = true);

QList<QPointF> simplify_freehand_points(const Json& raw_points, double x_tolerance, double y_tolerance);
QList<QPointF> simplify_freehand_points(const QList<QPointF>& raw_points, double x_tolerance, double y_tolerance);

}  // namespace orvanta
