/*
 * Turns a zone id into a QTimeZone and an epoch second into a date-time there.
 * chart_datetime_for_zone_id checks the number, then asks chart_resolve_zone_id, which answers
 * from a per-thread cache or calls resolve_uncached. The resolver tries its forms in order: system
 * aliases, UTC aliases, fixed offsets, then named zones. An id that fits none comes back as
 * "system" with no zone and valid false.
 */
#include "charting/native/chart_time_zone.h"

#include <cmath>

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

namespace orvanta {

namespace {

// Interim resolver until the foundation's zone functions are in: the same
// id forms, resolved through Qt's zone database.
ChartZoneResolution resolve_uncached(const QString& zone_id) {
  QString text = zone_id.trimmed();
  // A display label is cut off, so "Europe/Paris (UTC+01:00)" resolves as "Europe/Paris".
  const int label = text.toLower().indexOf(QStringLiteral(" (utc"));
  if (label >= 0) text = text.left(label).trimmed();
  const QString lower = text.toLower();
  if (lower.isEmpty() || lower == QLatin1String("system") || lower == QLatin1String("local") ||
      lower == QLatin1String("system local") || lower == QLatin1String("default")) {
    const QDateTime now = QDateTime::currentDateTime();
    return {QStringLiteral("system"), QTimeZone(now.offsetFromUtc()), true};
  }
  if (lower == QLatin1String("z") || lower == QLatin1String("gmt") || lower == QLatin1String("utc")) {
    return {QStringLiteral("UTC"), QTimeZone::utc(), true};
  }
  static const QRegularExpression fixed(
      QStringLiteral("^(?:fixed:)?(?:utc)?\\s*([+-])\\s*(\\d{1,2})(?::?(\\d{2}))?$"),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = fixed.match(text);
  if (m.hasMatch()) {
    const int sign = m.captured(1) == QLatin1String("-") ? -1 : 1;
    // For "utc+530" the pattern gives back a digit to read 5 and 30, so the result is 19800
    // seconds and the id "fixed:+05:30".
    const int seconds = m.captured(2).toInt() * 3600 + (m.captured(3).isEmpty() ? 0 : m.captured(3).toInt() * 60);
    if (seconds >= 24 * 3600) return {QStringLiteral("system"), std::nullopt, false};
    const int offset = sign * seconds;
    const int mag = std::abs(offset);
    const QString id = QStringLiteral("fixed:%1%2:%3")
                           .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                           .arg(mag / 3600, 2, 10, QLatin1Char('0'))
                           .arg((mag % 3600) / 60, 2, 10, QLatin1Char('0'));
    return {id, QTimeZone(offset), true};
  }
  const QTimeZone named(text.toUtf8());
  if (named.isValid()) return {text, named, true};
  return {QStringLiteral("system"), std::nullopt, false};
}

}  // namespace

// Axis texts resolve the display zone for every tick, so resolutions are
// kept per id; the system zone's present offset is taken again after a second.
ChartZoneResolution chart_resolve_zone_id(const QString& zone_id) {
  struct Entry {
    ChartZoneResolution resolution;
    QElapsedTimer age;
  };
  thread_local QHash<QString, Entry> cache;
  auto it = cache.find(zone_id);
  if (it != cache.end()) {
    // Tested on the resolved id, so failed lookups, which also read "system", are tried again
    // after a second.
    const bool system = it->resolution.id == QLatin1String("system");
    if (!system || it->age.elapsed() < 1000) return it->resolution;
  }
  // Clearing invalidates the iterator, which the insert below sets anew.
  if (cache.size() > 64) cache.clear();
  Entry entry{resolve_uncached(zone_id), {}};
  entry.age.start();
  it = cache.insert(zone_id, entry);
  return it->resolution;
}

std::optional<QDateTime> chart_datetime_for_zone_id(double timestamp, const QString& zone_id) {
  if (!std::isfinite(timestamp)) return std::nullopt;
  const double secs = std::nearbyint(timestamp);
  // The limit comes before the cast, so the value fits a qint64.
  if (std::fabs(secs) > 253402300799.0) return std::nullopt;
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), QTimeZone::utc());
  if (!utc.isValid()) return std::nullopt;
  const ChartZoneResolution r = chart_resolve_zone_id(zone_id);
  if (r.valid && r.zone) return utc.toTimeZone(*r.zone);
  // Unresolved ids carry "system" too and get the platform's local time here.
  if (r.id == QLatin1String("system")) return utc.toLocalTime();
  return std::nullopt;
}

}  // namespace orvanta
