/*
 * Runs tables of inputs through the time zone and symbol text functions and compares the exact
 * results. Zone text is resolved to an id, a validity flag and a zone; timestamps are then shown
 * in the zone an id names, and offsets in seconds are turned into ids. Expected values for the
 * system zone are computed at run time, because they depend on the machine's clock and local
 * offset.
 */
#include "core/time_zones.h"

#include <limits>

#include <gtest/gtest.h>

#include "core/state_store_fixture.h"
#include "core/symbol_text.h"

namespace orvanta {
namespace {

TEST(TimeZones, ResolveZoneIds) {
  struct Case {
    const char* input;
    const char* id;
    bool valid;
    std::optional<int> fixed_offset;  // set: a fixed-offset zone of these seconds
  };
  // Minutes above 59 are carried: +01:75 is 3600 + 75 * 60 = 8100 seconds, which gives the id
  // fixed:+02:15. The total has to stay under 24 hours, so +23:59 passes while +23:60 is refused.
  // Refused text still yields the id system, and only the valid flag tells it from a real choice
  // of the system zone.
  const Case cases[] = {
      {"fixed:+03:30", "fixed:+03:30", true, 12600},
      {"UTC+3:30", "fixed:+03:30", true, 12600},
      {"utc +0330", "fixed:+03:30", true, 12600},
      {"+3:30", "fixed:+03:30", true, 12600},
      {"utc - 5:30", "fixed:-05:30", true, -19800},
      {"-7", "fixed:-07:00", true, -25200},
      {"+01:75", "fixed:+02:15", true, 8100},
      {"FIXED:+23:59", "fixed:+23:59", true, 86340},
      {"+24", "system", false, std::nullopt},
      {"-30:00", "system", false, std::nullopt},
      {"+23:60", "system", false, std::nullopt},
      {"+3:3", "system", false, std::nullopt},
      {"GMT", "UTC", true, std::nullopt},
      {"z", "UTC", true, std::nullopt},
      {"Utc", "UTC", true, std::nullopt},
      {"UTC (UTC+00:00)", "UTC", true, std::nullopt},
      {"Asia/Tehran", "Asia/Tehran", true, std::nullopt},
      {"Asia/Tehran (UTC+03:30)", "Asia/Tehran", true, std::nullopt},
      {"  Europe/Paris (utc+01:00) ", "Europe/Paris", true, std::nullopt},
      {"Mars/Olympus_Mons", "system", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ZoneResolution r = resolve_zone_id(QString::fromUtf8(c.input));
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.zone.has_value(), c.valid);
    if (c.fixed_offset) {
      ASSERT_TRUE(r.zone && r.zone->is_fixed_offset());
      EXPECT_EQ(r.zone->fixed_offset_seconds(), *c.fixed_offset);
    }
  }
}

TEST(TimeZones, SystemSpellingsTakeThePresentOffset) {
  const int now_offset = QDateTime::currentDateTime().offsetFromUtc();
  for (const char* input : {"", "   ", "Local", "system", "DEFAULT", "System Local"}) {
    SCOPED_TRACE(input);
    const ZoneResolution r = resolve_zone_id(QString::fromLatin1(input));
    EXPECT_EQ(r.id, "system");
    EXPECT_TRUE(r.valid);
    ASSERT_TRUE(r.zone && r.zone->is_fixed_offset());
    EXPECT_EQ(r.zone->fixed_offset_seconds(), now_offset);
  }
  // Half a year away the present offset still holds, daylight saving or not.
  const qint64 half_year_ago = QDateTime::currentSecsSinceEpoch() - 182 * 86400;
  // 182 * 86400 is 15724800 seconds, far enough to cross a daylight saving change where the
  // machine's zone has one.
  const auto shown = datetime_for_zone_id(static_cast<double>(half_year_ago), QStringLiteral("system"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->offsetFromUtc(), now_offset);
}

TEST(TimeZones, DatetimeForZoneId) {
  // 2024-01-15 12:00:00 UTC; Tehran keeps +03:30 all year.
  const double noon = 1705320000.0;
  struct Case {
    const char* name;
    double timestamp;
    const char* zone;
    std::optional<const char*> iso;  // nullopt: nothing
    int offset;
  };
  // Halves go to the even second: noon is even, so noon + 0.5 falls back to 12:00:00 and noon +
  // 1.5 rises to 12:00:02. At -23:00 noon lands on 13:00 of the day before. 253402300800 is the
  // first second of year 10000 in UTC and gives nothing.
  const Case cases[] = {
      {"utc", noon, "UTC", "2024-01-15T12:00:00+00:00", 0},
      {"fixed offset", noon, "fixed:+03:30", "2024-01-15T15:30:00+03:30", 12600},
      {"wide fixed offset", noon, "-23:00", "2024-01-14T13:00:00-23:00", -82800},
      {"iana zone", noon, "Asia/Tehran", "2024-01-15T15:30:00+03:30", 12600},
      {"half rounds to even, down", noon + 0.5, "UTC", "2024-01-15T12:00:00+00:00", 0},
      {"half rounds to even, up", noon + 1.5, "UTC", "2024-01-15T12:00:02+00:00", 0},
      {"below half", noon + 0.49, "UTC", "2024-01-15T12:00:00+00:00", 0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), "UTC", std::nullopt, 0},
      {"infinite", std::numeric_limits<double>::infinity(), "UTC", std::nullopt, 0},
      {"beyond year 9999", 253402300800.0, "UTC", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dt = datetime_for_zone_id(c.timestamp, QString::fromLatin1(c.zone));
    ASSERT_EQ(dt.has_value(), c.iso.has_value());
    if (!dt) continue;
    EXPECT_EQ(dt->toString(Qt::ISODate), QString::fromLatin1(*c.iso));
    EXPECT_EQ(dt->offsetFromUtc(), c.offset);
    EXPECT_EQ(dt->toSecsSinceEpoch(), QDateTime::fromString(QString::fromLatin1(*c.iso), Qt::ISODate)
                                          .toSecsSinceEpoch());
  }
  // An id nobody knows shows the system's local time.
  const auto unknown = datetime_for_zone_id(noon, QStringLiteral("Nowhere/Special"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, QDateTime::fromSecsSinceEpoch(1705320000, Qt::LocalTime));
  // Equality of QDateTime compares instants alone, so the offset has to be checked separately.
  EXPECT_EQ(unknown->offsetFromUtc(), QDateTime::fromSecsSinceEpoch(1705320000).offsetFromUtc());
  // Timestamps given as text.
  EXPECT_FALSE(datetime_for_zone_id(QStringLiteral("soon"), QStringLiteral("UTC")));
  ASSERT_TRUE(datetime_for_zone_id(QStringLiteral(" 1705320000.5 "), QStringLiteral("UTC")));
  EXPECT_EQ(datetime_for_zone_id(QStringLiteral("1705320000.5"), QStringLiteral("UTC"))->toSecsSinceEpoch(),
            1705320000);
}

TEST(TimeZones, FixedOffsetZoneIds) {
  struct Case {
    double seconds;
    const char* id;
  };
  // Seconds are cut to whole minutes toward zero: 3599.9 gives 59 minutes and -5430, which is
  // -90.5 minutes, gives -01:30. The sign survives even when nothing else does, so -45 becomes
  // fixed:-00:00. Hours are not held below 24, as 360000 seconds show.
  const Case cases[] = {
      {12600, "fixed:+03:30"},  {-18000, "fixed:-05:00"}, {0, "fixed:+00:00"},
      {45, "fixed:+00:00"},     {-45, "fixed:-00:00"},    {3599.9, "fixed:+00:59"},
      {-5430, "fixed:-01:30"},  {360000, "fixed:+100:00"}, {std::numeric_limits<double>::quiet_NaN(), "fixed:+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(fixed_offset_zone_id(c.seconds), c.id);
  }
}

TEST(SymbolText, NormaliseAndDisplay) {
  struct Case {
    const char* input;
    const char* full;
  };
  // Text up to the first colon is dropped, the rest is trimmed and upper-cased, and one colon goes
  // in front: "a: b:c " keeps " b:c " and becomes ":B:C". Blank text stays empty instead of
  // turning into a lone colon.
  for (const Case c : {Case{"  eurusd ", ":EURUSD"}, Case{"gpbusd", ":GBPUSD"}, Case{"FX:xauusd", ":XAUUSD"},
                       Case{"FX:GPBUSD", ":GPBUSD"}, Case{":", ":"}, Case{"", ""}, Case{"   ", ""},
                       Case{"a: b:c ", ":B:C"}}) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_symbol(QString::fromLatin1(c.input)), c.full);
  }
  // Here full holds the expected display text, which has no leading colon; text without a colon is
  // kept whole.
  for (const Case c : {Case{":eurusd", "EURUSD"}, Case{"BTCUSD", "BTCUSD"}, Case{"A:B:C", "B:C"},
                       Case{" fx: xauusd ", "XAUUSD"}, Case{"", ""}}) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(display_symbol_from_full(QString::fromLatin1(c.input)), c.full);
  }
}

}  // namespace
}  // namespace orvanta
