#pragma once

// The chart's access to time-zone ids ("system", "UTC", "fixed:+HH:MM" or an
// IANA name): resolution and the date-time of an epoch second in a zone.

#include <optional>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace orvanta {

struct ChartZoneResolution {
  QString id;                      // canonical id
  std::optional<QTimeZone> zone;   // absent when only the platform knows it
  bool valid = false;
};

ChartZoneResolution chart_resolve_zone_id(const QString& zone_id);

// nullopt when the value is not a number or the zone cannot be resolved.
std::optional<QDateTime> chart_datetime_for_zone_id(double timestamp, const QString& zone_id);

}  // namespace orvanta
