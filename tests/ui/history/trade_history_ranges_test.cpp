/*
 * Checks how the history window picks its date range, stores it and decides when to fetch. Preset
 * keys become pairs of dates whose end is the day after the last one shown, and those pairs become
 * instants in a given time zone. Today and the zone are passed in, so results don't depend on the
 * machine's clock. Preferences go through a counting store whose values the tests also read and
 * write directly. The last three tests drive the fetch gate, which keeps state between calls, so
 * the order of their calls matters.
 */
#include <gtest/gtest.h>

#include "history_fixture.h"
#include "ui/history/trade_history_fetch_gate.h"
#include "ui/history/trade_history_ranges.h"

namespace orvanta {
namespace {

using Ranges = TradeHistoryRanges;

// Parts must be zero-padded; text that doesn't fit the pattern gives an invalid QDate.
QDate d(const char* text) { return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd")); }

TEST(HistoryRanges, PresetDates) {
  struct Case {
    const char* preset;
    const char* today;
    const char* from;
    const char* to;
  };
  // The end date is exclusive. Today counts as one of the days, so 7d on 2024-03-03 goes back six
  // days over the leap day to 2024-02-26, and 30d goes back 29. An unknown key gives today's
  // range, and keys are trimmed and lower-cased before they are matched.
  const Case cases[] = {
      {"today", "2024-03-15", "2024-03-15", "2024-03-16"},
      {"yesterday", "2024-03-01", "2024-02-29", "2024-03-01"},
      {"yesterday", "2024-01-01", "2023-12-31", "2024-01-01"},
      {"7d", "2024-03-03", "2024-02-26", "2024-03-04"},
      {"30d", "2024-03-15", "2024-02-15", "2024-03-16"},
      {"this_month", "2024-03-31", "2024-03-01", "2024-04-01"},
      {"prev_month", "2024-01-20", "2023-12-01", "2024-01-01"},
      {"prev_month", "2024-03-31", "2024-02-01", "2024-03-01"},
      {"bogus", "2024-03-15", "2024-03-15", "2024-03-16"},
      {" TODAY ", "2024-12-31", "2024-12-31", "2025-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " on " + c.today);
    const auto range = Ranges::_trade_history_dates_for_preset(QString::fromLatin1(c.preset), d(c.today));
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, d(c.from));
    EXPECT_EQ(range->second, d(c.to));
  }
  // Unlike an unknown key, custom gives no dates, so the caller has to get them from the edits or
  // the stored preference.
  EXPECT_FALSE(Ranges::_trade_history_dates_for_preset(QStringLiteral("custom"), d("2024-03-15")));
  // The ranges of these four contain today; those of yesterday and prev_month end before it.
  for (const char* key : {"today", "7d", "30d", "this_month"}) {
    EXPECT_TRUE(Ranges::_trade_history_is_dynamic_preset(QString::fromLatin1(key))) << key;
  }
  for (const char* key : {"yesterday", "prev_month", "custom", ""}) {
    EXPECT_FALSE(Ranges::_trade_history_is_dynamic_preset(QString::fromLatin1(key))) << key;
  }
  // The size is asserted first because the next line indexes the list. Position 5 is checked, so
  // reordering the presets breaks this test.
  ASSERT_EQ(Ranges::presets().size(), 7u);
  EXPECT_EQ(Ranges::presets()[5].label, QStringLiteral("Previous Month"));
}

TEST(HistoryRanges, CurrentRangeIsWholeLocalDays) {
  const QTimeZone berlin("Europe/Berlin");
  const QTimeZone santiago("America/Santiago");
  ASSERT_TRUE(berlin.isValid());
  struct Case {
    const char* name;
    QTimeZone zone;
    std::optional<Ranges::DateRange> edits;
    qint64 from_utc;
    qint64 to_utc;
  };
  // Both ends are the first moment of their day in the zone. At UTC+3, midnight on 15 March is
  // 21:00 UTC on the 14th. Berlin goes from UTC+1 to UTC+2 on 31 March, so that day runs from
  // 23:00 to 22:00 UTC, and adding 24 hours to the start would overshoot by one. A To on or before
  // From becomes the day after From, and an invalid From becomes today.
  const Case cases[] = {
      {"fixed zone", QTimeZone(3 * 3600), Ranges::DateRange{d("2024-03-15"), d("2024-03-17")},
       QDateTime(d("2024-03-14"), QTime(21, 0), QTimeZone::utc()).toSecsSinceEpoch(),
       QDateTime(d("2024-03-16"), QTime(21, 0), QTimeZone::utc()).toSecsSinceEpoch()},
      {"a 23-hour day", berlin, Ranges::DateRange{d("2024-03-31"), d("2024-04-01")},
       QDateTime(d("2024-03-30"), QTime(23, 0), QTimeZone::utc()).toSecsSinceEpoch(),
       QDateTime(d("2024-03-31"), QTime(22, 0), QTimeZone::utc()).toSecsSinceEpoch()},
      {"To not later than From", QTimeZone::utc(), Ranges::DateRange{d("2024-03-15"), d("2024-03-10")},
       QDateTime(d("2024-03-15"), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch(),
       QDateTime(d("2024-03-16"), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch()},
      {"invalid From", QTimeZone::utc(), Ranges::DateRange{QDate(), d("2024-03-30")},
       QDateTime(d("2024-03-20"), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch(),
       QDateTime(d("2024-03-30"), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [from, to] = Ranges::_trade_history_current_range(c.edits, {}, d("2024-03-20"), c.zone);
    EXPECT_EQ(from.toSecsSinceEpoch(), c.from_utc);
    EXPECT_EQ(to.toSecsSinceEpoch(), c.to_utc);
  }
  // This part is skipped where the system's time zone data lacks the zone, while Berlin is
  // required above.
  if (santiago.isValid()) {
    // Clocks there skip from 24:00 to 01:00: the day starts at its first moment.
    const auto [from, to] = Ranges::_trade_history_current_range(
        Ranges::DateRange{d("2024-09-08"), d("2024-09-09")}, {}, d("2024-09-08"), santiago);
    EXPECT_TRUE(from.isValid());
    // The instant is converted to the zone before its date is read, since the same moment can fall
    // on another date elsewhere.
    EXPECT_EQ(from.toTimeZone(santiago).date(), d("2024-09-08"));
    // The day runs from 01:00 to the next midnight, which makes 23 hours.
    EXPECT_EQ(to.toSecsSinceEpoch() - from.toSecsSinceEpoch(), 23 * 3600);
  }
}

TEST(HistoryRanges, StoredRangeWithoutTheWindow) {
  struct Case {
    const char* name;
    Ranges::Pref pref;
    const char* from;
    const char* to;
  };
  // With no edits, the stored preference decides. A custom pair is used when both texts parse and
  // To is later than From. The second row holds the same day twice and falls back to today,
  // whereas edits in that state would keep From. A preset is worked out anew from today, so its
  // empty date texts don't matter.
  const Case cases[] = {
      {"custom", {QStringLiteral("custom"), QStringLiteral("2024-02-01"), QStringLiteral("2024-02-05"), 3},
       "2024-02-01", "2024-02-05"},
      {"custom reversed", {QStringLiteral("custom"), QStringLiteral("2024-02-05"), QStringLiteral("2024-02-05"), 3},
       "2024-03-20", "2024-03-21"},
      {"custom unreadable", {QStringLiteral("custom"), QStringLiteral("yesterday"), QString(), 3}, "2024-03-20",
       "2024-03-21"},
      {"preset", {QStringLiteral("yesterday"), QString(), QString(), 3}, "2024-03-19", "2024-03-20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [from, to] =
        Ranges::_trade_history_current_range(std::nullopt, c.pref, d("2024-03-20"), QTimeZone::utc());
    EXPECT_EQ(from.date(), d(c.from));
    EXPECT_EQ(to.date(), d(c.to));
  }
}

TEST(HistoryRanges, PreferencesPerScope) {
  test::CountingStateStore store;
  // An empty account key and the data-only key share the global scope; a real account key is
  // appended whole.
  EXPECT_EQ(Ranges::_trade_history_pref_prefix(QString()), QStringLiteral("trade_history_pref:global"));
  EXPECT_EQ(Ranges::_trade_history_pref_prefix(QStringLiteral("orvanta:data-only")),
            QStringLiteral("trade_history_pref:global"));
  EXPECT_EQ(Ranges::_trade_history_pref_prefix(QStringLiteral("orvanta:demo:1")),
            QStringLiteral("trade_history_pref:orvanta:demo:1"));

  // Nothing is stored yet, so these are the defaults: today, 3 candles and no dates.
  Ranges::Pref fresh = Ranges::_trade_history_load_pref(store, QStringLiteral("orvanta:demo:1"));
  EXPECT_EQ(fresh.preset, QStringLiteral("today"));
  EXPECT_EQ(fresh.rr_candles, 3);
  EXPECT_TRUE(fresh.from_text.isEmpty());

  Ranges::_trade_history_save_pref(store, QStringLiteral("orvanta:demo:1"), QStringLiteral("7D"), d("2024-03-14"),
                                   d("2024-03-21"), 0);
  EXPECT_EQ(store.values[QStringLiteral("trade_history_pref:orvanta:demo:1:preset")], QStringLiteral("7d"));
  EXPECT_EQ(store.values[QStringLiteral("trade_history_pref:orvanta:demo:1:from")], QStringLiteral("2024-03-14"));
  EXPECT_EQ(store.values[QStringLiteral("trade_history_pref:orvanta:demo:1:to")], QStringLiteral("2024-03-21"));
  // Saving a count of 0 writes the default 3, while a stored "0" is raised to 1 on load, as the
  // cases below show.
  EXPECT_EQ(store.values[QStringLiteral("trade_history_pref:orvanta:demo:1:rr_candles")], QStringLiteral("3"));

  struct Bad {
    const char* preset;
    const char* rr;
    const char* want_preset;
    int want_rr;
  };
  // An unknown preset loads as today and a count that isn't a number as 3. Letter case and outer
  // spaces are forgiven, so " 12 " loads as 12.
  for (const Bad& b : {Bad{"weekly", "x", "today", 3}, Bad{"PREV_MONTH", "0", "prev_month", 1},
                       Bad{"custom", " 12 ", "custom", 12}}) {
    SCOPED_TRACE(b.preset);
    // Written straight into the store, because saving would normalise the values first.
    store.values[QStringLiteral("trade_history_pref:global:preset")] = QString::fromLatin1(b.preset);
    store.values[QStringLiteral("trade_history_pref:global:rr_candles")] = QString::fromLatin1(b.rr);
    const auto p = Ranges::_trade_history_load_pref(store, QString());
    EXPECT_EQ(p.preset, QString::fromLatin1(b.want_preset));
    EXPECT_EQ(p.rr_candles, b.want_rr);
  }

  // The start-up write resets the range and keeps the R:R count; other scopes stay.
  store.values[QStringLiteral("trade_history_pref:orvanta:demo:1:rr_candles")] = QStringLiteral("7");
  Ranges::_apply_trade_history_startup_pref(store, QStringLiteral("orvanta:demo:1"), d("2024-03-20"));
  const auto p = Ranges::_trade_history_load_pref(store, QStringLiteral("orvanta:demo:1"));
  EXPECT_EQ(p.preset, QStringLiteral("custom"));
  EXPECT_EQ(p.from_text, QStringLiteral("2024-03-20"));
  // The range starts today, and its exclusive end is two days later, so it covers 20 and 21 March.
  EXPECT_EQ(p.to_text, QStringLiteral("2024-03-22"));
  EXPECT_EQ(p.rr_candles, 7);
  // This "custom" was left by the last case of the loop above, so it shows that the global scope
  // wasn't touched.
  EXPECT_EQ(store.values[QStringLiteral("trade_history_pref:global:preset")], QStringLiteral("custom"));
  // Uses count because operator[] would create the missing key.
  EXPECT_EQ(store.values.count(QStringLiteral("trade_history_pref:global:from")), 0u);

  store.fail_reads = true;
  store.fail_writes = true;
  // The store still holds "custom" here, so getting "today" proves that a failed read ends in the
  // defaults.
  EXPECT_EQ(Ranges::_trade_history_load_pref(store, QString()).preset, QStringLiteral("today"));
  // There is nothing to compare: the test passes if the failed write doesn't throw.
  Ranges::_trade_history_save_pref(store, QString(), QStringLiteral("today"), d("2024-03-20"), d("2024-03-21"), 3);
}

TEST(HistoryRanges, TodayFollowsTheZone) {
  // 23:30 UTC is already 00:30 on the next day at an offset of 3600 seconds.
  const qint64 ms = QDateTime(d("2024-03-20"), QTime(23, 30), QTimeZone::utc()).toMSecsSinceEpoch();
  EXPECT_EQ(Ranges::today_in(QTimeZone::utc(), ms), d("2024-03-20"));
  EXPECT_EQ(Ranges::today_in(QTimeZone(3600), ms), d("2024-03-21"));
  EXPECT_EQ(Ranges::range_text(d("2024-03-20"), d("2024-03-22")), QStringLiteral("2024-03-20 -> 2024-03-22"));
}

TEST(HistoryFetchGate, RequestsDuringAFetchCollapseIntoOne) {
  TradeHistoryFetchGate gate;
  const auto first = gate.begin(false);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(gate.take_queued());
  // Just the fourth call passes true. The three calls before it and the six after pass false and
  // must not clear that flag.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(gate.begin(i == 3).has_value());
  EXPECT_FALSE(gate.take_queued());  // still in flight
  EXPECT_TRUE(gate.finish(*first));
  const auto queued = gate.take_queued();
  ASSERT_TRUE(queued.has_value());
  // The ten refused requests became one, which carries true because one of them asked for it.
  EXPECT_TRUE(*queued);
  EXPECT_FALSE(gate.take_queued());
  const auto second = gate.begin(*queued);
  ASSERT_TRUE(second.has_value());
  // Refused calls use up no token, so the second fetch gets the very next number.
  EXPECT_EQ(*second, *first + 1);
  EXPECT_TRUE(gate.finish(*second));
  EXPECT_FALSE(gate.take_queued());
}

TEST(HistoryFetchGate, AResultOvertakenByAnAccountChangeIsStale) {
  TradeHistoryFetchGate gate;
  const auto token = gate.begin(true);
  ASSERT_TRUE(token);
  gate.invalidate();
  // False tells the caller to drop the result; afterwards the gate must be free again.
  EXPECT_FALSE(gate.finish(*token));
  EXPECT_FALSE(gate.inflight());
}

TEST(HistoryFetchGate, BootstrapTest) {
  TradeHistoryFetchGate gate;
  const QString a = QStringLiteral("trade-account:orvanta:remote:1");
  const QString b = QStringLiteral("trade-account:orvanta:demo:2");
  const Json one = Json::array({5, 6});
  // The gate remembers which accounts it has polled, so the same arguments give true here and
  // false on the next line.
  EXPECT_TRUE(gate._trade_history_bootstrap_needed(a, a, one, one, false));  // first poll
  EXPECT_FALSE(gate._trade_history_bootstrap_needed(a, a, one, one, false));
  // Id 6 is gone from the second list, but with the flag false that doesn't matter; the same lists
  // give true further down with the flag set.
  EXPECT_FALSE(gate._trade_history_bootstrap_needed(a, a, one, Json::array({5}), false));
  EXPECT_TRUE(gate._trade_history_bootstrap_needed(b, a, one, one, true));  // first poll of b
  // Order and additional ids are ignored: 5 and 6 are both still there.
  EXPECT_FALSE(gate._trade_history_bootstrap_needed(b, b, one, Json::array({6, 5, 0}), true));
  EXPECT_TRUE(gate._trade_history_bootstrap_needed(b, b, one, Json::array({5}), true));
  // Account a was polled before, so it is the differing second key that gives true.
  EXPECT_TRUE(gate._trade_history_bootstrap_needed(a, b, one, one, false));  // account changed
  EXPECT_TRUE(gate._trade_history_bootstrap_needed(b, b, Json::array({"x"}), Json::array({"y"}), true));
  // An empty account key gives false, even on its first poll.
  EXPECT_FALSE(gate._trade_history_bootstrap_needed(QString(), QString(), one, one, false));
}

}  // namespace
}  // namespace orvanta
