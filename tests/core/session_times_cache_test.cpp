/*
 * Checks the small cache file that holds session hours and the time they expire.
 * next_session_times_expiry picks that time, write_session_times_cache stores both parts as
 * indented JSON, and read_session_times_cache returns them. The two parts are read independently,
 * so damage to one does not lose the other. The writer needs an existing data folder, which a test
 * has to create first.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "support/temp_home.h"

namespace orvanta {
namespace {

// In seconds: 3 * 3600 + 30 * 60 = 12600, the unit QDateTime expects for an offset.
constexpr int PLUS_0330 = 3 * 3600 + 30 * 60;

QDateTime at(int y, int mo, int d, int h, int mi, int offset = PLUS_0330) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, offset);
}

class SessionTimesCacheTest : public test::TempHomeTest {
 protected:
  QString path() const { return QDir(temp_home_.data_dir()).filePath("session_times_cache.json"); }
  void write_raw(const QByteArray& bytes) { test::write_test_file(path(), bytes); }
  QByteArray read_raw() const { return test::read_test_file(path()); }
};

TEST(SessionTimesExpiry, OneOClockOfTheNextDayInTheOffsetOfNow) {
  struct Case {
    const char* name;
    QDateTime now;
    QDateTime expected;
  };
  // The expiry falls on the next calendar day even when 01:00 of the same day is still ahead: from
  // 00:30 on the 18th it is 01:00 on the 19th, not half an hour later.
  const Case cases[] = {
      {"late evening", at(2026, 12, 17, 23, 59), at(2026, 12, 18, 1, 0)},
      {"just after midnight", at(2026, 12, 18, 0, 30), at(2026, 12, 19, 1, 0)},
      {"end of month and year", at(2026, 12, 31, 12, 0), at(2027, 1, 1, 1, 0)},
      {"negative offset", at(2026, 3, 1, 8, 0, -5 * 3600), at(2026, 3, 2, 1, 0, -5 * 3600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QDateTime got = next_session_times_expiry(c.now);
    EXPECT_EQ(got.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
    // Comparing the instants alone would accept the same moment in another offset, so the offset
    // is checked by itself.
    EXPECT_EQ(got.offsetFromUtc(), c.now.offsetFromUtc());
  }
  // Validity spans: 61 minutes from 23:59, 24 h 30 min from 00:30.
  EXPECT_EQ(at(2026, 12, 17, 23, 59).secsTo(next_session_times_expiry(at(2026, 12, 17, 23, 59))), 61 * 60);
  EXPECT_EQ(at(2026, 12, 18, 0, 30).secsTo(next_session_times_expiry(at(2026, 12, 18, 0, 30))), (24 * 60 + 30) * 60);
}

TEST_F(SessionTimesCacheTest, WriteThenReadKeepsHoursAndExpiryWithItsOffset) {
  // The writer does not make this folder, as the next test shows, so without this line the write
  // would fail.
  QDir().mkpath(temp_home_.data_dir());
  const Json times = {{"AsiaStart", "02:00"}, {"NyEnd", "22:00"}, {"Note", "caf\u00e9"}};
  ASSERT_TRUE(write_session_times_cache(times, at(2026, 12, 18, 1, 0)));
  const QByteArray raw = read_raw();
  // The expiry is written with its own offset and not converted to UTC, so the file shows the
  // local hour.
  EXPECT_TRUE(raw.contains("\"expires_at\": \"2026-12-18T01:00:00+03:30\"")) << raw.toStdString();
  EXPECT_TRUE(raw.startsWith("{\n  \"times\": {\n    \"AsiaStart\""));
  EXPECT_TRUE(raw.contains("caf\xc3\xa9"));  // non-ASCII kept, not escaped

  const SessionTimesCacheFile read = read_session_times_cache();
  EXPECT_EQ(read.times, times);
  ASSERT_TRUE(read.expires_at.has_value());
  EXPECT_EQ(read.expires_at->toMSecsSinceEpoch(), at(2026, 12, 18, 1, 0).toMSecsSinceEpoch());
}

TEST_F(SessionTimesCacheTest, WriteDoesNotCreateTheDataFolder) {
  // A missing data folder makes the write return false and leaves the disk as it was.
  EXPECT_FALSE(write_session_times_cache(Json{{"AsiaStart", "01:00"}}, at(2026, 1, 2, 1, 0)));
  EXPECT_FALSE(QFileInfo::exists(temp_home_.data_dir()));
}

TEST_F(SessionTimesCacheTest, ReadingOddFiles) {
  struct Case {
    const char* name;
    QByteArray content;  // empty: no file
    Json times;
    bool has_expiry;
  };
  const Json hours = {{"AsiaStart", "01:00"}};
  // A bad expiry costs only the expiry and keeps the hours; bad times cost only the hours and keep
  // the expiry. The readable expiries all name one instant: 01:00 at +03:30 is 21:30 UTC on the
  // day before, which is why one expected value serves them all.
  const Case cases[] = {
      {"no file", "", Json::object(), false},
      {"broken text", "{\"times\": {", Json::object(), false},
      {"an array", "[1, 2]", Json::object(), false},
      {"times not an object", R"({"times": ["01:00"], "expires_at": "2026-12-18T01:00:00+03:30"})", Json::object(), true},
      {"expiry missing", R"({"times": {"AsiaStart": "01:00"}})", hours, false},
      {"expiry empty", R"({"times": {"AsiaStart": "01:00"}, "expires_at": ""})", hours, false},
      {"expiry unreadable", R"({"times": {"AsiaStart": "01:00"}, "expires_at": "tomorrow"})", hours, false},
      {"expiry a number", R"({"times": {"AsiaStart": "01:00"}, "expires_at": 1797800000})", hours, false},
      {"expiry in UTC", R"({"times": {"AsiaStart": "01:00"}, "expires_at": "2026-12-17T21:30:00Z"})", hours, true},
      {"expiry with milliseconds", R"({"times": {"AsiaStart": "01:00"}, "expires_at": "2026-12-18T01:00:00.000+03:30"})",
       hours, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case wrote, so that empty content really means there is no file.
    QFile::remove(path());
    if (!c.content.isEmpty()) write_raw(c.content);
    const SessionTimesCacheFile read = read_session_times_cache();
    EXPECT_EQ(read.times, c.times);
    EXPECT_EQ(read.expires_at.has_value(), c.has_expiry);
    if (c.has_expiry) {
      EXPECT_EQ(read.expires_at->toMSecsSinceEpoch(), at(2026, 12, 18, 1, 0).toMSecsSinceEpoch());
    }
  }
}

TEST_F(SessionTimesCacheTest, ExpiryWithoutOffsetIsLocalTime) {
  write_raw(R"({"times": {"AsiaStart": "01:00"}, "expires_at": "2026-12-18T01:00:00"})");
  const SessionTimesCacheFile read = read_session_times_cache();
  ASSERT_TRUE(read.expires_at.has_value());
  // The expected value is built in local time as well, so the test holds in whatever time zone it
  // runs.
  EXPECT_EQ(read.expires_at->toMSecsSinceEpoch(),
            QDateTime(QDate(2026, 12, 18), QTime(1, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

}  // namespace
}  // namespace orvanta
