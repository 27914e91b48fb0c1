/*
 * Looks up time zones and turns timestamps into zoned date-times through a per-thread cache. The
 * conversion resolves its id through that cache, converts directly when a zone object came back,
 * and otherwise hands the request to the uncached function.
 */
#include "charting/view/chart_time_zone.h"

#include <cmath>

#include <QElapsedTimer>
#include <QHash>

namespace orvanta {

ZoneResolution chart_resolve_zone_id(const QString& zone_id) {
  struct Entry {
    ZoneResolution resolution;
    QElapsedTimer age;
  };
  // One cache per thread, so lookups need no lock; each thread resolves an id for itself.
  thread_local QHash<QString, Entry> cache;
  auto it = cache.find(zone_id);
  if (it != cache.end()) {
    // Tests the resolved id, not the requested one, so any request that resolves to "system" also
    // ages.
    const bool system = it->resolution.id == QLatin1String("system");
    if (!system || it->age.elapsed() < 1000) return it->resolution;
  }
  if (cache.size() > 64) cache.clear();
  Entry entry{resolve_zone_id(zone_id), {}};
  entry.age.start();
  it = cache.insert(zone_id, entry);
  return it->resolution;
}

std::optional<QDateTime> chart_datetime_for_zone_id(double timestamp, const QString& zone_id) {
  if (!std::isfinite(timestamp)) return std::nullopt;
  const ZoneResolution r = chart_resolve_zone_id(zone_id);
  if (r.valid && r.zone) {
    const double secs = std::nearbyint(timestamp);
    // The range check must precede the cast: a double beyond qint64 has no defined conversion.
    if (secs < -62135596800.0 || secs > 253402300799.0) return std::nullopt;
    return r.zone->to_zone(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), QTimeZone::utc()));
  }
  // Ids only the platform knows, and the fallbacks, as the foundation gives them.
  return datetime_for_zone_id(timestamp, zone_id);
}

}  // namespace orvanta
