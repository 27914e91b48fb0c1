#pragma once

// The chart's access to the time-zone functions: resolve_zone_id and
// datetime_for_zone_id, with resolutions kept per id because the axis asks
// for every tick. The system zone's present offset is taken again after a
// second; every other id resolves once.

#include <optional>

#include <QDateTime>
#include <QString>

#include "core/time_zones.h"

namespace orvanta {

ZoneResolution chart_resolve_zone_id(const QString& zone_id);

// As datetime_for_zone_id: the date-time of the second (rounded half to
// even) in the zone, nullopt for a value that is not a number.
std::optional<QDateTime> chart_datetime_for_zone_id(double timestamp, const QString& zone_id);

}  // namespace orvanta
