/*
 * Turns candles and a JSON configuration into session boxes and day, week and month separators.
 * resolve_zones and parse_minutes read the configuration first, and their results feed both
 * source_key, which sums up the inputs as text, and build_source, which walks the candles once.
 * Session windows are tested in the sessions zone, separators in the calendar zone.
 * separator_style and separator_label supply the look and text of a separator on their own.
 * Missing or mistyped settings fall back to defaults or count as off.
 */
#include "charting/view/session_overlay_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "charting/view/chart_time_zone.h"

namespace orvanta {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kUnixEpochJulianDay = 2440588;
constexpr double kMinSecs = -62135596800.0;  // 0001-01-01
constexpr double kMaxSecs = 253402300799.0;  // 9999-12-31 23:59:59

// Fixed English names, so labels do not change with the system's locale.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// A missing key, a value that is not a string and a cfg that is not an object all give an empty
// text, which callers treat as not set.
QString text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// The pointer refers into cfg, so it holds only while cfg lives and is not changed.
const Json* entry_of(const Json& cfg, const char* key) {
  const auto colors = cfg.find("colors");
  if (colors == cfg.end() || !colors->is_object()) return nullptr;
  const auto it = colors->find(key);
  return it != colors->end() && it->is_object() ? &*it : nullptr;
}

std::optional<double> opacity_of(const Json* entry) {
  if (!entry) return std::nullopt;
  const auto it = entry->find("opacity");
  if (it == entry->end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QString color_of(const Json* entry, const char* fallback) {
  const QString c = entry ? text_of(*entry, "color").trimmed() : QString();
  return c.isEmpty() ? QString::fromLatin1(fallback) : c;
}

// Local calendar fields of epoch seconds in one zone. Offsets are looked up
// once per quarter hour: zone transitions fall on quarter hours, and the
// walk over every candle would otherwise ask the zone database per bar.
class ZoneClock {
 public:
  explicit ZoneClock(const QString& zone_id) : _id(zone_id), _resolution(chart_resolve_zone_id(zone_id)) {}

  struct Local {
    qint64 day = 0;  // days since 1970-01-01 in the zone
    int minute = 0;  // minute of day
  };

  std::optional<Local> local(qint64 t) {
    // Times outside the years 1 to 9999 have no local fields, and build_source skips such candles.
    if (static_cast<double>(t) < kMinSecs || static_cast<double>(t) > kMaxSecs) return std::nullopt;
    // When the id did not resolve, the slower date-time lookup is asked for each candle, without
    // the quarter-hour cache.
    if (!_resolution.valid || !_resolution.zone) {
      const auto dt = datetime_for_zone_id(static_cast<double>(t), _id);
      if (!dt || !dt->isValid()) return std::nullopt;
      return Local{dt->date().toJulianDay() - kUnixEpochJulianDay, dt->time().hour() * 60 + dt->time().minute()};
    }
    const qint64 local_secs = t + offset(t);
    const qint64 day = floor_div(local_secs, kSecondsPerDay);
    const qint64 sec = local_secs - day * kSecondsPerDay;
    return Local{day, static_cast<int>(sec / 60)};
  }

 private:
  // C++ division rounds toward zero, which would put times before 1970 in the wrong day. One
  // second before the epoch in UTC, -1 / 86400 is 0 but this gives -1, so local() returns day -1
  // and minute 1439.
  static qint64 floor_div(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

  int offset(qint64 t) {
    const DisplayZone& z = *_resolution.zone;
    if (z.is_fixed_offset()) return z.fixed_offset_seconds();
    const qint64 bucket = floor_div(t, 900);
    if (bucket != _bucket) {
      _bucket = bucket;
      _offset = z.offset_from_utc(t);
    }
    return _offset;
  }

  QString _id;
  ZoneResolution _resolution;
  // No time that local() lets through falls in this bucket, so the first call always looks the
  // offset up.
  qint64 _bucket = std::numeric_limits<qint64>::min();
  int _offset = 0;
};

QDate date_of_day(qint64 day) { return QDate::fromJulianDay(day + kUnixEpochJulianDay); }

}  // namespace

// The order matters: parse_minutes, the styles and the session index in build_source all use
// positions in this table. The name is also the key under "colors", and the start and end keys are
// looked up under "times".
const std::array<SessionOverlayBuilder::SessionKind, 3>& SessionOverlayBuilder::sessions() {
  static const std::array<SessionKind, 3> table{{{"asia", "AsiaStart", "AsiaEnd", "#FACC15", "ASIA"},
                                                 {"london", "LondonStart", "LondonEnd", "#22C55E", "LONDON"},
                                                 {"ny", "NyStart", "NyEnd", "#EF4444", "NY"}}};
  return table;
}

// The first text is the switch under "separators" and also picks the label form in
// separator_label; the second is the key under "colors".
const std::array<SessionOverlayBuilder::SeparatorKind, 3>& SessionOverlayBuilder::separators() {
  static const std::array<SeparatorKind, 3> table{{{"day", "day_sep", "#FFB6C1", 0.35, 1.0, 5.0, 1.0},
                                                   {"week", "week_sep", "#A855F7", 0.45, 1.2, 4.0, 1.0},
                                                   {"month", "month_sep", "#800080", 0.45, 1.2, 3.2, 1.15}}};
  return table;
}

// Gives minutes after midnight, or nothing for text that is not a time of day: "09:30" gives 570,
// "9:5" gives 545, and "24:00" or "09:30:00" give nothing.
std::optional<int> SessionOverlayBuilder::parse_time_minutes(const QString& value) {
  const QString text = value.trimmed();
  const int colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) return std::nullopt;
  bool ok_h = false;
  bool ok_m = false;
  const QString hs = text.left(colon).trimmed();
  const QString ms = text.mid(colon + 1).trimmed();
  // Whole numbers only: no signs, no fractions.
  auto digits = [](const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  };
  // toInt alone would accept a sign such as "+9". Its ok flags still matter afterwards, for digit
  // runs too long for an int.
  if (!digits(hs) || !digits(ms)) return std::nullopt;
  const int h = hs.toInt(&ok_h);
  const int m = ms.toInt(&ok_m);
  if (!ok_h || !ok_m || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return h * 60 + m;
}

// The start belongs to the window, the end does not. An end at or before the start wraps past
// midnight: for 22:00-06:00 (1320 to 360), minutes 1380 and 120 are inside and 720 is outside.
// Equal times cover the whole day.
bool SessionOverlayBuilder::in_window(int minute, std::optional<int> start, std::optional<int> end) {
  if (!start || !end) return false;
  if (*end > *start) return *start <= minute && minute < *end;
  return minute >= *start || minute < *end;
}

bool SessionOverlayBuilder::separator_on(const Json& cfg, const char* name) {
  if (!cfg.is_object()) return false;
  const auto seps = cfg.find("separators");
  if (seps == cfg.end() || !seps->is_object()) return false;
  const auto it = seps->find(name);
  // Only a JSON true switches a separator on; 1 or "true" counts as off.
  return it != seps->end() && it->is_boolean() && it->get<bool>();
}

// One separator is enough to show the overlay, even when "enabled" is false or missing.
bool SessionOverlayBuilder::overlay_visible(const Json& cfg) {
  if (!cfg.is_object()) return false;
  const auto en = cfg.find("enabled");
  if (en != cfg.end() && en->is_boolean() && en->get<bool>()) return true;
  return separator_on(cfg, "day") || separator_on(cfg, "week") || separator_on(cfg, "month");
}

// The sessions zone comes from "sessions_tz", then "base_tz", then UTC. Only an empty text moves
// on to the next key; a zone that does not resolve goes straight to UTC. The calendar zone falls
// back to the sessions zone in both cases.
SessionOverlayBuilder::Zones SessionOverlayBuilder::resolve_zones(const Json& cfg) {
  QString wanted = text_of(cfg, "sessions_tz").trimmed();
  if (wanted.isEmpty()) wanted = text_of(cfg, "base_tz").trimmed();
  if (wanted.isEmpty()) wanted = QStringLiteral("UTC");
  const ZoneResolution s = chart_resolve_zone_id(wanted);
  Zones zones;
  zones.sessions = s.valid ? s.id : QStringLiteral("UTC");
  const QString cal = text_of(cfg, "calendar_tz").trimmed();
  if (cal.isEmpty()) {
    zones.calendar = zones.sessions;
  } else {
    const ZoneResolution c = chart_resolve_zone_id(cal);
    zones.calendar = c.valid ? c.id : zones.sessions;
  }
  return zones;
}

SessionOverlayBuilder::Minutes SessionOverlayBuilder::parse_minutes(const Json& cfg) {
  Minutes out;
  const auto times = cfg.is_object() ? cfg.find("times") : cfg.end();
  const Json empty = Json::object();
  // The iterator is read only after both checks, so a missing or mistyped "times" leaves every
  // window unset.
  const Json& t = (cfg.is_object() && times != cfg.end() && times->is_object()) ? *times : empty;
  for (std::size_t i = 0; i < sessions().size(); ++i) {
    out[i] = {parse_time_minutes(text_of(t, sessions()[i].start_key)),
              parse_time_minutes(text_of(t, sessions()[i].end_key))};
  }
  return out;
}

QString SessionOverlayBuilder::source_key(std::span<const Candle> candles, const Json& cfg, const Zones& zones,
                                          const Minutes& minutes) {
  QString key;
  key.reserve(256);
  key += QString::number(candles.empty() ? 0 : candles.front().time) + QLatin1Char('|');
  key += QString::number(candles.empty() ? 0 : candles.back().time) + QLatin1Char('|');
  key += QString::number(static_cast<qint64>(candles.size())) + QLatin1Char('|');
  key += zones.sessions + QLatin1Char('|') + zones.calendar + QLatin1Char('|');
  for (const auto& [s, e] : minutes) {
    // A dash marks a missing time and keeps it apart from 0, which is midnight.
    key += (s ? QString::number(*s) : QStringLiteral("-")) + QLatin1Char(',') +
           (e ? QString::number(*e) : QStringLiteral("-")) + QLatin1Char('|');
  }
  for (const auto& sep : separators()) key += separator_on(cfg, sep.name) ? QLatin1Char('1') : QLatin1Char('0');
  key += QLatin1Char('|');
  const auto colors = cfg.is_object() ? cfg.find("colors") : cfg.end();
  // The colors are written out whole, so a change to any color or opacity in them changes the key.
  if (cfg.is_object() && colors != cfg.end()) key += QString::fromStdString(colors->dump());
  return key;
}

// Expects candles in time order, since separators come from comparing each candle with the one
// before. The step is only stored in the result and plays no part in the walk.
SessionOverlaySource SessionOverlayBuilder::build_source(std::span<const Candle> candles, const Json& cfg,
                                                         const Zones& zones, const Minutes& minutes, double step) {
  SessionOverlaySource src;
  src.step_sec = step;

  // Per session: fill, alpha and label do not depend on the candle.
  struct Style {
    QString fill;
    int alpha;
    QString label;
  };
  std::array<Style, 3> styles;
  const auto times_it = cfg.is_object() ? cfg.find("times") : cfg.end();
  const Json times = (cfg.is_object() && times_it != cfg.end() && times_it->is_object()) ? *times_it : Json::object();
  for (std::size_t i = 0; i < sessions().size(); ++i) {
    const SessionKind& kind = sessions()[i];
    const Json* entry = entry_of(cfg, kind.name);
    const double opacity = std::clamp(opacity_of(entry).value_or(0.1), 0.0, 1.0);
    // The lower bound keeps a session faintly visible even at opacity 0, which gives 12. The
    // default 0.1 gives 25.5, rounded to 26.
    const int alpha = std::clamp(static_cast<int>(std::nearbyint(opacity * 255.0)), 12, 255);
    QString label = QString::fromLatin1(kind.word);
    const QString start_text = text_of(times, kind.start_key).trimmed();
    const QString end_text = text_of(times, kind.end_key).trimmed();
    // The label shows the times as configured, not the parsed minutes. With only a start of 09:00
    // the text is "ASIA 09:00-", and the trimming below removes the dash left at the end.
    if (!start_text.isEmpty() || !end_text.isEmpty()) {
      label += QLatin1Char(' ') + start_text + QLatin1Char('-') + end_text;
      qsizetype a = 0;
      qsizetype b = label.size();
      auto trim_char = [](QChar c) { return c == u'-' || c.isSpace(); };
      while (a < b && trim_char(label.at(a))) ++a;
      while (b > a && trim_char(label.at(b - 1))) --b;
      label = label.mid(a, b - a);
    }
    styles[i] = {color_of(entry, kind.default_color), alpha, label};
  }
  // A window counts only with both times set; when none does, the walk finds separators alone.
  bool any_session = false;
  for (const auto& [s, e] : minutes) any_session = any_session || (s && e);
  const bool want_day = separator_on(cfg, "day");
  const bool want_week = separator_on(cfg, "week");
  const bool want_month = separator_on(cfg, "month");

  ZoneClock session_clock(zones.sessions);
  ZoneClock calendar_clock(zones.calendar);
  const bool same_zone = zones.sessions == zones.calendar;
  // (session day, session index) -> position in src.sessions
  std::map<std::pair<qint64, int>, std::size_t> index;

  // The first usable candle only sets the values to compare with, so no separator stands at the
  // start of the data.
  bool have_prev = false;
  qint64 prev_day = 0;
  std::pair<int, int> prev_week{0, 0};
  std::pair<int, int> prev_month{0, 0};
  for (const Candle& c : candles) {
    const auto sl = session_clock.local(c.time);
    if (!sl) continue;
    const auto cl = same_zone ? sl : calendar_clock.local(c.time);
    if (!cl) continue;

    // Week and month can change only when the day does, so the calendar work is done once per day
    // rather than per candle.
    if (!have_prev || cl->day != prev_day) {
      const QDate d = date_of_day(cl->day);
      int iso_year = 0;
      const int week = d.weekNumber(&iso_year);
      // The ISO year goes with the week because it can differ from the calendar year: 2024-12-29
      // is in week 52 of 2024, while 2024-12-30 is in week 1 of 2025. The pair also keeps equal
      // week numbers of different years apart.
      const std::pair<int, int> wk{iso_year, week};
      const std::pair<int, int> mo{d.year(), d.month()};
      if (have_prev) {
        // The separator takes the time of the first candle of the new day, not midnight. When
        // candles jump from Friday to Monday, one day line stands at Monday's first candle.
        if (want_day) src.day.push_back(c.time);
        if (want_week && wk != prev_week) src.week.push_back(c.time);
        if (want_month && mo != prev_month) src.month.push_back(c.time);
      }
      prev_day = cl->day;
      prev_week = wk;
      prev_month = mo;
      have_prev = true;
    }

    if (!any_session) continue;
    const int m = sl->minute;
    // Windows may overlap, so one candle can count toward several sessions.
    for (std::size_t i = 0; i < minutes.size(); ++i) {
      const auto [start, end] = minutes[i];
      if (!in_window(m, start, end)) continue;
      qint64 session_day = sl->day;
      // Past midnight, a wrapped session still belongs to the day it began. For 22:00-06:00, a
      // candle at 02:00 on Tuesday gets Monday's key and joins the candles from 23:00 on Monday.
      // The end is known to be set here, as in_window rejects a missing one.
      if (*end <= *start && m < *end) session_day -= 1;
      const auto key = std::make_pair(session_day, static_cast<int>(i));
      const auto it = index.find(key);
      if (it == index.end()) {
        // The map holds a position rather than a pointer, because push_back can move the records.
        // The size is read before the push, so it is the new record's position.
        index.emplace(key, src.sessions.size());
        src.sessions.push_back(SessionRecord{QString::fromLatin1(sessions()[i].name), c.time, c.time, c.high, c.low,
                                             styles[i].fill, styles[i].alpha, styles[i].label});
      } else {
        // A later candle only widens the record: times 100 and 160 with highs 5 and 7 give start
        // 100, end 160 and high 7.
        SessionRecord& r = src.sessions[it->second];
        r.start_t = std::min(r.start_t, c.time);
        r.end_t = std::max(r.end_t, c.time);
        r.hi = std::max(r.hi, c.high);
        r.lo = std::min(r.lo, c.low);
      }
    }
  }
  return src;
}

// The color and the opacity fall back separately, so an entry with only a color keeps the kind's
// default opacity. Unlike the session fill there is no lower bound: opacity 0 stays 0.
std::pair<QString, double> SessionOverlayBuilder::separator_style(const Json& cfg, const SeparatorKind& kind) {
  const Json* entry = cfg.is_object() ? entry_of(cfg, kind.color_key) : nullptr;
  return {color_of(entry, kind.default_color),
          std::clamp(opacity_of(entry).value_or(kind.default_opacity), 0.0, 1.0)};
}

QString SessionOverlayBuilder::separator_label(const SeparatorKind& kind, qint64 time, const QString& calendar_zone) {
  const auto dt = chart_datetime_for_zone_id(static_cast<double>(time), calendar_zone);
  // An invalid date has month 0, which would index before the month table, so it ends here with an
  // empty label.
  if (!dt || !dt->isValid()) return {};
  const QDate d = dt->date();
  const QString month = QString::fromLatin1(kMonths[d.month() - 1]);
  const QString name = QString::fromLatin1(kind.name);
  // For 2024-01-01 00:00 in the calendar zone, the day label is "01 Jan 00:00", the week label
  // "Week 01 Jan" and the month label "Jan 2024". Any name other than day or week takes the month
  // form.
  if (name == QLatin1String("day")) {
    return two(d.day()) + QLatin1Char(' ') + month + QLatin1Char(' ') + two(dt->time().hour()) + QLatin1Char(':') +
           two(dt->time().minute());
  }
  if (name == QLatin1String("week")) return QStringLiteral("Week ") + two(d.day()) + QLatin1Char(' ') + month;
  return month + QLatin1Char(' ') + QString::number(d.year());
}

}  // namespace orvanta
