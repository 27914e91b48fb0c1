#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace orvanta {

// A zone that times can be shown in: a fixed offset from UTC (any magnitude
// below 24 hours, wider than QTimeZone's own offset range) or a zone of the
// time-zone database.
class DisplayZone {
 public:
  static DisplayZone fixed_offset(int offset_seconds);
  static DisplayZone named(const QTimeZone& zone);

  bool is_fixed_offset() const { return fixed_; }
  int fixed_offset_seconds() const { return offset_seconds_; }
  const QTimeZone& time_zone() const { return zone_; }

  // The same instant as a date-time of this zone.
  QDateTime to_zone(const QDateTime& utc) const;
  // Offset from UTC at the instant, in seconds.
  int offset_from_utc(qint64 epoch_seconds) const;

 private:
  bool fixed_ = false;
  int offset_seconds_ = 0;
  QTimeZone zone_;
};

// The result of resolving a zone id: the canonical id, the zone (nothing when
// only the platform's time-zone service knows the id) and whether it resolved.
struct ZoneResolution {
  QString id;
  std::optional<DisplayZone> zone;
  bool valid = false;
};

// Accepts "system" and its spellings, "UTC" and its spellings, fixed offsets
// written loosely ("UTC+3", "utc - 5:30", "+0330", "fixed:+03:30"), display
// labels ("Asia/Tehran (UTC+03:30)") and IANA names. Never fails: an id that
// cannot be resolved gives ("system", nothing, invalid).
ZoneResolution resolve_zone_id(const QString& zone_id);

// The date-time of an epoch second (rounded half to even) in the zone; an id
// that cannot be resolved shows the system's local time. Nothing for a value
// that is not a number or lies outside years 1 to 9999.
std::optional<QDateTime> datetime_for_zone_id(double timestamp, const QString& zone_id);
std::optional<QDateTime> datetime_for_zone_id(const QString& timestamp_text, const QString& zone_id);

// "fixed:" + sign + hours (at least two digits) + ":" + two-digit minutes;
// leftover seconds are dropped, an unusable value counts as 0.
QString fixed_offset_zone_id(double offset_sec);

}  // namespace orvanta
