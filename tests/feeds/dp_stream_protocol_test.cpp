#include <gtest/gtest.h>

#include "feeds/dp_stream_protocol.h"

namespace orvanta {
namespace {

// 2024-03-05T12:34:56Z
constexpr std::int64_t INSTANT = 1709642096;
// 2024-03-05T00:00:00Z
constexpr std::int64_t MIDNIGHT = 1709596800;

Json row_from(const char* text) {
  auto row = json_parse(std::string_view(text));
  EXPECT_TRUE(row.has_value()) << text;
  return row.value_or(Json::object());
}

struct NormalizeCase {
  const char* name;
  const char* row;           // one server row
  std::int64_t time;         // expected `time`; 0: the row is dropped
  bool confirmed = true;
  const char* source = "dp";
};

TEST(DpBarNormalization, HistoryRows) {
  const NormalizeCase cases[] = {
      // One instant, every way the server may write it.
      {"seconds", R"({"time": 1709642096, "close": 1})", INSTANT},
      {"milliseconds", R"({"time": 1709642096000, "close": 1})", INSTANT},
      {"microseconds", R"({"time": 1709642096000000, "close": 1})", INSTANT},
      {"nanoseconds", R"({"time": 1709642096000000000, "close": 1})", INSTANT},
      {"millisecond digit text", R"({"time": " 1709642096000 ", "close": 1})", INSTANT},
      {"fractional seconds", R"({"time": 1709642096.75, "close": 1})", INSTANT},
      {"iso with Z", R"({"open_time_utc": "2024-03-05T12:34:56Z", "close": 1})", INSTANT},
      {"iso without offset", R"({"open_time_utc": "2024-03-05T12:34:56", "close": 1})", INSTANT},
      {"iso +03:30", R"({"open_time_utc": "2024-03-05T16:04:56+03:30", "close": 1})", INSTANT},
      {"iso with fraction and space", R"({"open_time_utc": "2024-03-05 12:34:56.250Z", "close": 1})", INSTANT},
      {"date alone", R"({"open_time_utc": "2024-03-05", "close": 1})", MIDNIGHT},
      // Which time field wins.
      {"open_time_utc before time", R"({"open_time_utc": 1709642096, "time": 1600000000, "close": 1})", INSTANT},
      {"unreadable open_time_utc falls to time", R"({"open_time_utc": "soon", "time": 1709642096})", INSTANT},
      {"time before broker_open_ts", R"({"time": 1709642096, "broker_open_ts": 1709652896})", INSTANT},
      {"broker_open_ts as last choice", R"({"broker_open_ts": 1709652896})", 1709652896},
      {"no time at all is dropped", R"({"close": 1.5, "broker_open_ts": 0})", 0},
      {"zero and negative times are dropped", R"({"open_time_utc": 0, "time": -5})", 0},
      {"price that is not a number drops the row", R"({"time": 1709642096, "close": "n/a"})", 0},
      // confirmed and source.
      {"confirmed absent is true", R"({"time": 1709642096})", INSTANT, true},
      {"confirmed false", R"({"time": 1709642096, "confirmed": false})", INSTANT, false},
      {"confirmed 0", R"({"time": 1709642096, "confirmed": 0})", INSTANT, false},
      {"confirmed empty text", R"({"time": 1709642096, "confirmed": ""})", INSTANT, false},
      {"confirmed null", R"({"time": 1709642096, "confirmed": null})", INSTANT, false},
      {"history status is not read", R"({"time": 1709642096, "status": "forming"})", INSTANT, true},
      {"blank source", R"({"time": 1709642096, "source": "  "})", INSTANT, true, "dp"},
      {"source trimmed", R"({"time": 1709642096, "source": " mt5 "})", INSTANT, true, "mt5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BarList bars = _normalize_dp_bars(Json::array({row_from(c.row)}));
    if (c.time == 0) {
      EXPECT_TRUE(bars.isEmpty());
      continue;
    }
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]["time"].get<std::int64_t>(), c.time);
    EXPECT_EQ(bars[0]["confirmed"].get<bool>(), c.confirmed);
    EXPECT_EQ(bars[0]["source"].get<std::string>(), c.source);
  }
}

TEST(DpBarNormalization, LiveRowsTakeConfirmedFromStatus) {
  const NormalizeCase cases[] = {
      {"no confirmed, status closed in any case", R"({"time": 1709642096, "status": " CLOSED "})", INSTANT, true},
      {"no confirmed, status forming", R"({"time": 1709642096, "status": "forming"})", INSTANT, false},
      {"no confirmed, no status", R"({"time": 1709642096})", INSTANT, false},
      {"confirmed false beats status closed", R"({"time": 1709642096, "confirmed": false, "status": "closed"})",
       INSTANT, false},
      {"confirmed true", R"({"time": 1709642096, "confirmed": true, "source": "engine"})", INSTANT, true},
      {"own symbol in server form", R"({"time": 1709642096, "symbol": "eurusd"})", INSTANT, false},
      {"other symbol is dropped", R"({"time": 1709642096, "symbol": "GBPUSD"})", 0},
      {"other timeframe is dropped", R"({"time": 1709642096, "timeframe": "M5"})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json payload = Json::object();
    payload["current_pack"] = true;
    payload["bars"] = Json::array({row_from(c.row)});
    const BarList bars = _current_pack_rows_from_live_payload(payload, QStringLiteral(":EURUSD"), "M1");
    if (c.time == 0) {
      EXPECT_TRUE(bars.isEmpty());
      continue;
    }
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]["time"].get<std::int64_t>(), c.time);
    EXPECT_EQ(bars[0]["confirmed"].get<bool>(), c.confirmed);
    EXPECT_EQ(bars[0]["source"].get<std::string>(), "dp-current-pack");
  }
}

TEST(DpBarNormalization, DuplicateTimesKeepArrivalOrderAfterSorting) {
  const Json rows = row_from(R"([
      {"time": 1709642160, "close": 3},
      {"time": 1709642100, "close": 1},
      "not a row",
      {"time": 1709642160, "close": 4},
      {"time": 1709642100, "close": 2}])");
  const BarList bars = _normalize_dp_bars(rows);
  ASSERT_EQ(bars.size(), 4);
  std::vector<double> closes;
  for (const auto& bar : bars) closes.push_back(bar["close"].get<double>());
  EXPECT_EQ(closes, (std::vector<double>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace orvanta
