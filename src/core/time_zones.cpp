/*
 * Resolves loosely written zone ids to a display zone and converts epoch seconds to date-times of
 * that zone. Text timestamps are parsed and handed to the numeric overload, which checks the
 * range, resolves the id and falls back to local time for an unresolved one. Fixed offsets are
 * held as plain seconds beside named zones, and their ids are written in one canonical form that
 * the resolver can read back.
 */
#include "core/time_zones.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/general_settings.h"

namespace orvanta {
namespace {

constexpr int DAY_SECONDS = 24 * 3600;
// Years 1 to 9999: the range a date-time of the program can name.
constexpr qint64 MIN_EPOCH_SECOND = -62135596800LL;
constexpr qint64 MAX_EPOCH_SECOND = 253402300799LL;

// The id "system" without a zone; datetime_for_zone_id takes this pair as a request for local
// time.
ZoneResolution unresolved() { return ZoneResolution{QStringLiteral("system"), std::nullopt, false}; }

ZoneResolution system_zone() {
  const QDateTime now = QDateTime::currentDateTime();
  if (!now.isValid()) return unresolved();
  // The present offset, not the full rules: a time across a daylight-saving
  // change shows with today's offset.
  return ZoneResolution{QStringLiteral("system"), DisplayZone::fixed_offset(now.offsetFromUtc()), true};
}

// The groups are sign, hours and optional minutes. The hours give back a digit when the minutes
// need it, so "+330" reads as 3 h 30 min just like "+0330".
const QRegularExpression& fixed_offset_pattern() {
  static const QRegularExpression re(
      QStringLiteral("^(?:fixed:)?(?:utc)?\\s*([+-])\\s*(\\d{1,2})(?::?(\\d{2}))?$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// The pattern's Unicode option lets \d match digits of other scripts, so each character is read
// through digitValue(). An absent minutes group is empty and gives 0.
int digits_value(const QString& digits) {
  int value = 0;
  for (const QChar ch : digits) value = value * 10 + qMax(0, ch.digitValue());
  return value;
}

// Keeps the wall time and the offset in force at that instant, but no longer the zone's rules.
QDateTime with_fixed_offset(const QDateTime& dt) {
  QDateTime out(dt.date(), dt.time(), Qt::OffsetFromUTC, dt.offsetFromUtc());
  return out;
}

}  // namespace

DisplayZone DisplayZone::fixed_offset(int offset_seconds) {
  DisplayZone z;
  z.fixed_ = true;
  z.offset_seconds_ = offset_seconds;
  return z;
}

DisplayZone DisplayZone::named(const QTimeZone& zone) {
  DisplayZone z;
  z.zone_ = zone;
  return z;
}

QDateTime DisplayZone::to_zone(const QDateTime& utc) const {
  if (fixed_) return utc.toOffsetFromUtc(offset_seconds_);
  return utc.toTimeZone(zone_);
}

int DisplayZone::offset_from_utc(qint64 epoch_seconds) const {
  if (fixed_) return offset_seconds_;
  // A named zone's offset depends on the instant, as daylight saving comes and goes; a fixed one
  // ignores it.
  return zone_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(epoch_seconds, Qt::UTC));
}

ZoneResolution resolve_zone_id(const QString& zone_id) {
  QString text = zone_id.trimmed();
  // Cuts a display label back to its id. A bare "UTC+3" has no blank and bracket, so it stays
  // whole for the offset pattern.
  const qsizetype label = text.indexOf(QLatin1String(" (utc"), 0, Qt::CaseInsensitive);
  if (label >= 0) text = text.left(label).trimmed();

  const QString lower = text.toLower();
  if (lower.isEmpty() || lower == u"system local" || lower == u"local" || lower == u"system" || lower == u"default")
    return system_zone();
  if (lower == u"z" || lower == u"gmt" || lower == u"utc")
    return ZoneResolution{QStringLiteral("UTC"), DisplayZone::named(QTimeZone::utc()), true};

  const QRegularExpressionMatch m = fixed_offset_pattern().match(text);
  if (m.hasMatch()) {
    // Minutes are not limited to 59; they simply add up.
    const qint64 magnitude = qint64(digits_value(m.captured(2))) * 3600 + qint64(digits_value(m.captured(3))) * 60;
    // "+23:59" gives 86340 and passes; "+23:60" gives 86400, a full day, and is refused.
    if (magnitude >= DAY_SECONDS) return unresolved();
    const int offset = static_cast<int>(m.captured(1) == u"-" ? -magnitude : magnitude);
    // The id is rebuilt from the seconds, so "utc - 5:30" comes back as "fixed:-05:30".
    return ZoneResolution{fixed_offset_zone_id(offset), DisplayZone::fixed_offset(offset), true};
  }

  const QTimeZone zone(text.toUtf8());
  if (zone.isValid()) return ZoneResolution{text, DisplayZone::named(zone), true};
  return unresolved();
}

std::optional<QDateTime> datetime_for_zone_id(double timestamp, const QString& zone_id) {
  if (std::isnan(timestamp)) return std::nullopt;
  // Nearest second, an exact half to the even one (the default rounding mode).
  const double rounded = std::nearbyint(timestamp);
  // Must come before the cast to qint64, which is undefined for a double outside that type's
  // range. Infinities fail here too.
  if (!(rounded >= static_cast<double>(MIN_EPOCH_SECOND) && rounded <= static_cast<double>(MAX_EPOCH_SECOND)))
    return std::nullopt;
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(rounded), Qt::UTC);
  if (!utc.isValid()) return std::nullopt;

  const ZoneResolution r = resolve_zone_id(zone_id);
  if (r.valid && r.zone) return r.zone->to_zone(utc);

  const QTimeZone platform(r.id.toUtf8());
  if (platform.isValid()) {
    const QDateTime converted = utc.toTimeZone(platform);
    if (!converted.isValid()) return std::nullopt;
    return with_fixed_offset(converted);
  }
  if (r.id == u"system") {
    const QDateTime local = utc.toLocalTime();
    return local.isValid() ? local : utc;
  }
  return std::nullopt;
}

std::optional<QDateTime> datetime_for_zone_id(const QString& timestamp_text, const QString& zone_id) {
  const std::optional<double> value = parse_decimal_text(timestamp_text);
  if (!value) return std::nullopt;
  return datetime_for_zone_id(*value, zone_id);
}

QString fixed_offset_zone_id(double offset_sec) {
  qint64 whole = 0;
  // The clamp keeps both the cast and the negation below within qint64; a value that is not finite
  // leaves 0.
  if (std::isfinite(offset_sec)) whole = static_cast<qint64>(std::clamp(std::trunc(offset_sec), -9.0e15, 9.0e15));
  const QChar sign = whole >= 0 ? QLatin1Char('+') : QLatin1Char('-');
  const qint64 magnitude = whole >= 0 ? whole : -whole;
  const qint64 hours = magnitude / 3600;
  const qint64 minutes = (magnitude % 3600) / 60;
  return QStringLiteral("fixed:%1%2:%3")
      .arg(sign)
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'));
}

}  // namespace orvanta
