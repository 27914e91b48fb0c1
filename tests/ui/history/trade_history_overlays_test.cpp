/*
 * Turns closed-trade rows into chart overlay records and pins what comes out: the kind, marker
 * texts, colours, stop and target points, and how many R levels show. The builders make one
 * drawable EURUSD buy, and the tests spoil or extend copies of it before handing it to the overlay
 * functions, mostly through record(). A trade with a recorded stop becomes an "rr" record, one
 * without becomes a "no_sl" link, and a row lacking a usable id, symbol, side, price or time gives
 * no record. The last test runs a whole row list through the symbol filter.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "ui/history/trade_history_overlays.h"

namespace orvanta {
namespace {

// Whole seconds, as the rows' open and close times expect. Trace events carry milliseconds, so the
// tests write T0 * 1000 for them.
constexpr std::int64_t T0 = 1700000000;

Json sl_event(double value, std::int64_t time_msc) {
  return Json{{"time_msc", time_msc}, {"value", value}, {"kind", "set"}};
}
// A removal carries null instead of a price, which is how the trace tells "stop taken away" from a
// level.
Json removal(std::int64_t time_msc) { return Json{{"time_msc", time_msc}, {"value", nullptr}, {"kind", "remove"}}; }

// A closed buy of 1.1000 whose first recorded stop is 1.0950 (risk 0.0050).
Json buy_row(double exit, double net = 10.0) {
  // Swap and commission are 0, so the net result equals the profit argument until a test changes
  // them.
  return Json{{"id", 42},
              {"symbol", "EURUSD"},
              {"side", "buy"},
              {"entry_price", 1.1},
              {"exit_price", exit},
              {"open_time", T0},
              {"close_time", T0 + 600},
              {"profit", net},
              {"swap", 0.0},
              {"commission", 0.0},
              {"partials", Json::array()},
              {"sl_trace", Json::array({sl_event(1.095, T0 * 1000)})},
              {"tp_trace", Json::array()}};
}

Json record(const Json& row, const QString& theme = QStringLiteral("dark"), bool highlighted = false,
            int candles = 3) {
  // An empty optional becomes JSON null, so callers assert is_object() before they read fields; a
  // refused row then fails the test there and not at some later lookup.
  const std::optional<Json> item = _trade_history_overlay_item_for_row(row, highlighted, candles, theme);
  return item ? *item : Json(nullptr);
}

TEST(HistoryOverlays, VisibleRMultiplesFromTheBestOfExitAndPartials) {
  struct Case {
    const char* name;
    Json row;
    int expected;
  };
  // With a risk of 0.0050, the exit at 1.112 is 0.012 / 0.005 = 2.4 R and the partial at 1.116 is
  // 3.2 R, so the partial decides. A price of 0 and an entry that is not an object are passed
  // over.
  Json partial = buy_row(1.112);
  partial["partials"] = Json::array({Json{{"price", 1.116}}, Json{{"price", 0.0}}, "not a record"});
  // The exit at 1.104 is 0.8 R. The expected 1 shows the lower bound: one level stays visible even
  // when the trade never reached a full R.
  Json unpriced_partial = buy_row(1.104);
  unpriced_partial["partials"] = Json::array({Json{{"price", nullptr}}, Json{{"volume", 1.0}}});
  // The exit lost money, yet the partial at 1.2 is 0.1 / 0.005 = 20 R in favour. The best price
  // wins and the count is then capped at 3.
  Json far_partial = buy_row(1.09, -5.0);
  far_partial["partials"] = Json::array({Json{{"price", 1.2}}});
  // For a sell the stop lies above the entry: risk is 1.105 - 1.1 = 0.005 and the exit at 1.088
  // gains 0.012, again 2.4 R.
  Json sell = buy_row(1.088);
  sell["side"] = "sell";
  sell["sl_trace"] = Json::array({sl_event(1.105, T0 * 1000)});
  Json sell_loser = sell;
  sell_loser["exit_price"] = 1.112;
  const Case cases[] = {
      {"2.4 R", buy_row(1.112), 2},
      {"a 3.2 R partial raises it", partial, 3},
      {"unpriced partials do not count", unpriced_partial, 1},
      {"a losing trade", buy_row(1.09, -5.0), 1},
      {"a 20 R partial stops at three", far_partial, 3},
      {"a sell's 2.4 R", sell, 2},
      {"a losing sell", sell_loser, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json item = record(c.row);
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["kind"], "rr");
    EXPECT_EQ(item["tp_levels_visible"], c.expected);
  }
}

TEST(HistoryOverlays, AnRMultipleJustBelowAWholeNumberCountsAsIt) {
  struct Case {
    double exit;
    int expected;
  };
  // Risk 1 from an entry of 100: the exit's distance is the R multiple.
  const Case cases[] = {{101.9999995, 2}, {101.99999, 1}, {102.0, 2}, {100.5, 1}, {99.0, 1}, {103.9999995, 3}};
  // The ratio is rounded down with a small tolerance: 1.9999995 counts as 2, while 1.99999 stays
  // at 1. The tolerance keeps floating-point error from hiding a level that was reached. 99.0 is a
  // loss of 1 R and still gives the minimum of 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit);
    EXPECT_EQ(_trade_history_visible_rr_tp_count(Json::object(), QStringLiteral("buy"), 100.0, c.exit, 1.0),
              c.expected);
  }
  // The ratio takes its sign from the side: a sell from 100 to 97 moves 3 in favour, and 3 / 1.5 =
  // 2. An unknown side or a risk of 0 gives 0, so nothing is divided by zero.
  EXPECT_DOUBLE_EQ(_trade_history_price_rr_ratio(QStringLiteral("sell"), 100.0, 97.0, 1.5), 2.0);
  EXPECT_EQ(_trade_history_price_rr_ratio(QStringLiteral("hold"), 100.0, 103.0, 1.0), 0.0);
  EXPECT_EQ(_trade_history_price_rr_ratio(QStringLiteral("buy"), 100.0, 103.0, 0.0), 0.0);
}

TEST(HistoryOverlays, ColoursFollowTheNetResultAndTheTheme) {
  struct Case {
    const char* theme;
    double profit;
    // The colours are chosen by the sum of profit and costs, not by profit alone: 1.0 - 3.0 is a
    // loss although the profit is positive. A net as small as 1e-10 is treated as 0.
    double commission;
    const char* result;
    const char* rr_line;
    const char* neutral;
    // The entry colour equals the neutral one in the dark theme but has its own value in the light
    // theme, so the two are checked apart. An empty theme name gets the dark colours.
    const char* entry;
  };
  const Case cases[] = {
      {"dark", 10.0, -1.0, "#4ADE80", "#4ADE80", "#FFD54A", "#FFD54A"},
      {"dark", 1.0, -3.0, "#F87171", "#F87171", "#FFD54A", "#FFD54A"},
      // A net of exactly 0: the neutral result but the red R:R line.
      {"dark", 1.5, -1.5, "#FFD54A", "#F87171", "#FFD54A", "#FFD54A"},
      {"dark", 1e-10, 0.0, "#FFD54A", "#F87171", "#FFD54A", "#FFD54A"},
      {"light", 10.0, -1.0, "#16A34A", "#16A34A", "#6B7280", "#D97706"},
      {"light", 1.0, -3.0, "#DC2626", "#DC2626", "#6B7280", "#D97706"},
      {"light", 1.5, -1.5, "#6B7280", "#DC2626", "#6B7280", "#D97706"},
      {"", 1.5, -1.5, "#FFD54A", "#F87171", "#FFD54A", "#FFD54A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theme) + " " + std::to_string(c.profit + c.commission));
    Json row = buy_row(1.112);
    row["profit"] = c.profit;
    row["commission"] = c.commission;
    const Json item = record(row, QString::fromLatin1(c.theme));
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["result_color"], c.result);
    EXPECT_EQ(item["rr_line_color"], c.rr_line);
    EXPECT_EQ(item["neutral_color"], c.neutral);
    EXPECT_EQ(item["entry_color"], c.entry);
  }
}

TEST(HistoryOverlays, RiskRewardRecordTakesTheFirstStopAndLaterChangesAsPoints) {
  // The stop trace mixes events that must survive with ones that must not. The 999 ms on the 1.099
  // event would push its time to T0 + 121 if it were rounded instead of truncated.
  Json row = buy_row(1.112);
  row["sl_trace"] = Json::array({removal(T0 * 1000), sl_event(1.095, T0 * 1000 + 10),
                                 sl_event(1.099, (T0 + 120) * 1000 + 999), removal((T0 + 180) * 1000), "junk",
                                 sl_event(1.1, 0)});
  row["tp_trace"] = Json::array({sl_event(1.12, T0 * 1000), sl_event(1.125, (T0 + 60) * 1000)});
  const Json item = record(row, QStringLiteral("dark"), true, 7);
  ASSERT_TRUE(item.is_object());
  EXPECT_EQ(item["kind"], "rr");
  EXPECT_EQ(item["uid"], "42");
  EXPECT_EQ(item["trade_id"], 42);
  EXPECT_EQ(item["symbol"], "EURUSD");
  EXPECT_EQ(item["side"], "buy");
  // The stop comes from the first event that holds a level, here the one 10 ms after the leading
  // removal, not from the first event as such.
  EXPECT_DOUBLE_EQ(item["stop"].get<double>(), 1.095);
  EXPECT_EQ(item["candles"], 7);
  EXPECT_EQ(item["highlighted"], true);
  EXPECT_EQ(item["close_marker_text"], "▼");
  // The first event (a removal here) is left out, then the removals and the
  // event without a time; the time is truncated to seconds.
  EXPECT_EQ(item["sl_points"],
            Json::array({Json{{"time", T0}, {"value", 1.095}}, Json{{"time", T0 + 120}, {"value", 1.099}}}));
  // The opening target of 1.12 is skipped like the first stop event, so just the later change to
  // 1.125 remains.
  EXPECT_EQ(item["tp_points"], Json::array({Json{{"time", T0 + 60}, {"value", 1.125}}}));
  EXPECT_FALSE(item.contains("link_color"));

  // A candle count of 0 is raised to 1.
  EXPECT_EQ(record(row, QStringLiteral("dark"), false, 0)["candles"], 1);
  // Passing false keeps the first event, so both targets come back; the record above was built
  // with the first one skipped.
  EXPECT_EQ(_trade_history_trace_point_payloads(row["tp_trace"], false).size(), 2u);
  EXPECT_EQ(_trade_history_trace_point_payloads(Json("not a list"), false), Json::array());
}

TEST(HistoryOverlays, WithoutARecordedStopTheTradeIsALink) {
  struct Case {
    const char* name;
    const char* side;
    Json sl_trace;
    const char* entry_marker;
    const char* close_marker;
  };
  const Case cases[] = {
      {"no trace", "buy", nullptr, "▲", "▼"},
      {"only removals", "sell", Json::array({removal(T0 * 1000), removal(T0 * 1000 + 5)}), "▼", "▲"},
      {"a zero level", "Buy", Json::array({sl_event(0.0, T0 * 1000)}), "▲", "▼"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A net of 0 makes the light theme's neutral grey the expected result and link colour.
    Json row = buy_row(1.112, 0.0);
    row["side"] = c.side;
    // A null trace, a trace of removals alone and a level of 0.0 all count as having no stop. The
    // side "Buy" also shows that case does not matter for the markers.
    row["sl_trace"] = c.sl_trace;
    // Targets are recorded here on purpose: a link record must leave out tp_points even when the
    // trace has changes to offer.
    row["tp_trace"] = Json::array({sl_event(1.12, T0 * 1000), sl_event(1.13, T0 * 1000 + 1000)});
    const Json item = record(row, QStringLiteral("light"));
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["kind"], "no_sl");
    EXPECT_EQ(item["entry_marker_text"], c.entry_marker);
    EXPECT_EQ(item["close_marker_text"], c.close_marker);
    EXPECT_EQ(item["link_color"], "#6B7280");
    EXPECT_EQ(item["result_color"], "#6B7280");
    EXPECT_FALSE(item.contains("stop"));
    EXPECT_FALSE(item.contains("tp_points"));
  }
}

TEST(HistoryOverlays, RowsThatCannotBeDrawnGiveNoRecord) {
  struct Case {
    const char* name;
    const char* key;
    Json value;
  };
  const Case cases[] = {
      {"no id", "id", 0},
      {"no symbol", "symbol", "  "},
      {"a side that is neither", "side", "hold"},
      {"no entry price (entry before the range)", "entry_price", nullptr},
      {"no exit price", "exit_price", 0.0},
      {"a zero open time", "open_time", 0},
      {"a negative close time", "close_time", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils one field of a row that is otherwise drawable, so an empty result can be
    // put down to that field.
    Json row = buy_row(1.112);
    row[c.key] = c.value;
    EXPECT_FALSE(_trade_history_overlay_item_for_row(row, false, 3, QStringLiteral("dark")).has_value());
  }
  EXPECT_FALSE(_trade_history_overlay_item_for_row(Json("row"), false, 3, QStringLiteral("dark")).has_value());

  // The id falls back to the position.
  Json by_position = buy_row(1.112);
  // The id is erased here, not set to 0, and position_id then supplies the uid, which is text.
  by_position.erase("id");
  by_position["position_id"] = 9001;
  EXPECT_EQ(record(by_position)["uid"], "9001");
}

TEST(HistoryOverlays, APanelGetsOnlyTheTradesOfItsOwnSymbol) {
  Json rows = Json::array();
  // Prices are moved to match the symbol: entry 2040, stop 2035 and exit 2050 give a risk of 5 and
  // 2 R, so the row stays drawable and just its symbol decides whether it is kept.
  const auto add = [&](std::int64_t id, const char* symbol) {
    Json row = buy_row(2050.0);
    row["id"] = id;
    row["symbol"] = symbol;
    row["entry_price"] = 2040.0;
    row["sl_trace"] = Json::array({sl_event(2035.0, T0 * 1000)});
    rows.push_back(row);
  };
  add(1, "XAUUSD.m");
  add(2, "XAUUSD");
  add(3, "GOLD");
  add(4, " xauusd ");
  add(5, "BROKER:XAUUSD");
  add(6, "EURUSD");
  rows.push_back("junk");

  // Symbols are compared after trimming, upper-casing and dropping a prefix that ends in a colon.
  // So trades 2, 4 and 5 match, while the ".m" suffix keeps trade 1 apart and "GOLD" is not
  // treated as another name for XAUUSD.
  const Json items = _trade_history_overlay_items_for_symbol(rows, QStringLiteral("xauusd"), 4, 3,
                                                             QStringLiteral("dark"));
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::pair<std::int64_t, bool>> got;
  for (const Json& item : items) {
    got.emplace_back(item["trade_id"].get<std::int64_t>(), item["highlighted"].get<bool>());
    EXPECT_EQ(item["symbol"], "XAUUSD");
  }
  // The items keep the order of the input rows, and the highlight goes to the id passed in, 4.
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, bool>>{{2, false}, {4, true}, {5, false}}));

  EXPECT_EQ(_trade_history_overlay_items_for_symbol(rows, QString(), 0, 3, QStringLiteral("dark")), Json::array());
  // The suffix is part of the symbol but its case is not, so "XAUUSD.M" finds trade 1 and nothing
  // else.
  EXPECT_EQ(_trade_history_overlay_items_for_symbol(rows, QStringLiteral("XAUUSD.M"), 0, 3, QStringLiteral("dark"))
                .size(),
            1u);
  EXPECT_EQ(_trade_history_display_symbol(QStringLiteral("  ")), "");
  EXPECT_EQ(_trade_history_display_symbol(QStringLiteral("fx:gbpusd")), "GBPUSD");
}

}  // namespace
}  // namespace orvanta
