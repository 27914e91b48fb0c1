/*
 * Checks how reconcile_trade_visuals turns the broker's position and order rows into chart lines
 * and pending-order states, along with neighbouring rule functions. The rule tests call free
 * functions on literal tables, while the fixture tests feed rows through run() and compare the
 * strings RecordingHost collected. Two things outlive a run within one test: the host's record of
 * what it drew per ticket, and the states object, which the reconciler edits in place. A later run
 * is therefore judged against the earlier ones, so their order matters.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "ui/window/trade_reconcile.h"
#include "ui/window/trade_reconcile_host.h"

namespace orvanta::test {
namespace {

constexpr char ACCT[] = "trade-account:remote:1";

// Charts by id with their symbols, and a line manager that remembers what it
// drew per ticket, as the real one answers get_position_snapshot.
class RecordingHost : public TradeReconcileHost {
 public:
  std::map<int, QString> charts;
  QString single_symbol;
  std::vector<std::string> calls;
  // Kept across runs, unlike calls. The reconciler reads it back through get_position_snapshot,
  // which is what lets a second identical run draw nothing.
  std::map<std::int64_t, PositionSnapshot> drawn;

  std::vector<int> candidate_chart_ids_for_symbol(const QString& symbol) override {
    std::vector<int> out;
    for (const auto& [id, s] : charts) {
      if (s == symbol.trimmed().toUpper()) out.push_back(id);
    }
    // Reached only when no listed chart matches, so a listed chart takes precedence over the
    // selector's chart 1.
    if (out.empty() && !single_symbol.isEmpty() && single_symbol == symbol.trimmed().toUpper()) out.push_back(1);
    return out;
  }
  // Looks at charts alone and ignores single_symbol, so a chart known only through the selector
  // does not match here.
  bool chart_id_matches_symbol(int chart_id, const QString& symbol) override {
    const auto it = charts.find(chart_id);
    return it != charts.end() && it->second == symbol.trimmed().toUpper();
  }
  PositionSnapshot get_position_snapshot(std::int64_t ticket, const QString&) override {
    const auto it = drawn.find(ticket);
    return it != drawn.end() ? it->second : PositionSnapshot{};
  }
  void create_lines_for_position(int chart_id, const QString& symbol, std::int64_t ticket, double entry,
                                 std::optional<double> sl, std::optional<double> tp,
                                 const std::optional<QString>& side, std::optional<double> volume,
                                 const QString&) override {
    calls.push_back("position " + std::to_string(ticket) + " chart " + std::to_string(chart_id));
    // operator[] creates the snapshot on the first draw. Later draws overwrite prices, side and
    // volume, but chart ids accumulate without duplicates: drawing on 1 and then 3 leaves {1, 3}
    // for the one ticket.
    PositionSnapshot& snap = drawn[ticket];
    if (std::find(snap.chart_ids.begin(), snap.chart_ids.end(), chart_id) == snap.chart_ids.end()) {
      snap.chart_ids.push_back(chart_id);
    }
    snap.symbol = symbol;
    snap.entry = entry;
    snap.sl = sl;
    snap.tp = tp;
    snap.side = side.value_or(QString());
    snap.volume = volume;
  }
  void create_pending_order_line(int chart_id, const QString&, const QString& client_tag, const QString&,
                                 double price, const Json&, const Json&, const QString&, std::int64_t,
                                 const Json& sl, const Json&) override {
    // A null stop is printed as none, because get<double>() on a null Json throws.
    calls.push_back("order " + client_tag.toStdString() + " chart " + std::to_string(chart_id) + " price " +
                    format_real(price) + " sl " + (sl.is_null() ? std::string("none") : format_real(sl.get<double>())));
  }
  void remove_pending_order_line(const QString& client_tag, std::int64_t order_ticket, const QString&) override {
    calls.push_back("remove order " + client_tag.toStdString() + " ticket " + std::to_string(order_ticket));
  }
  Json pending_order_apply_drag_hold(const Json& state, const Json&, const Json&, const Json&,
                                     std::int64_t) override {
    return state;
  }
  std::int64_t now_ms() override { return 1'700'000'000'000; }
};

// Row of a buy position (type 0). By default sl and tp are present but null, so the row has the
// keys and no levels.
Json position(std::int64_t ticket, double entry, Json sl = Json(), Json tp = Json(), const char* symbol = "EURUSD",
              const char* comment = "") {
  return Json{{"ticket", ticket}, {"symbol", symbol}, {"type", 0},  {"price_open", entry},
              {"volume", 0.1},    {"sl", sl},         {"tp", tp},   {"comment", comment}};
}

// Row of a type 2 order, which the reconciler reads as buy_limit. The size is under
// volume_current, not volume, and the fixed stop 1.07 and target 1.12 come back in the expected
// calls and states.
Json order(std::int64_t ticket, double price, const char* symbol = "EURUSD", const char* comment = "") {
  return Json{{"ticket", ticket}, {"symbol", symbol}, {"type", 2},   {"price_open", price},
              {"volume_current", 0.2}, {"sl", 1.07},  {"tp", 1.12},  {"comment", comment}};
}

// Levels are compared with a relative band and a small absolute one. At 100000 a difference of
// 0.0005 is 5e-9 of the value and passes as equal, while 0.002 is 2e-8 and counts as a change.
// None is not the same as 0.
TEST(TradeReconcileRules, ChangeTestTable) {
  struct Case {
    const char* name;
    Json a, b;
    bool changed;
  } cases[] = {
      {"tiny relative difference", 1.1, 1.1000000005, false},
      {"below abs tolerance is zero", 0.0000000001, 0, false},
      {"none against none", Json(), Json(), false},
      {"none against zero", Json(), 0, true},
      {"zero against none", 0.0, Json(), true},
      {"a real move", 1.1, 1.1001, true},
      {"numeric text reads as a number", "1.1", 1.1, false},
      {"text that is no number is none", "abc", Json(), false},
      {"relative to the larger magnitude", 100000.0, 100000.0005, false},
      {"beyond the relative band", 100000.0, 100000.002, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_trade_sync_value_changed(c.a, c.b), c.changed);
  }
}

// A tag in the comment wins, then a state with the same order ticket, and last the ticket itself
// as mt5-order-N. Ticket 7 has a state, but under another account, so it falls through to
// mt5-order-7.
TEST(TradeReconcileRules, ClientTagAndOrderKind) {
  const Json states = {
      {"other-acct", {{"account_key", "trade-account:remote:2"}, {"order_ticket", 7}}},
      {"no-acct", {{"order_ticket", 8}}},
      {"mine", {{"account_key", ACCT}, {"order_ticket", 9}}},
  };
  struct Case {
    const char* name;
    Json order;
    const char* tag;
  } cases[] = {
      {"comment tag in any case", Json{{"ticket", 9}, {"comment", "x ORVANTA-NEXO:Ab_1-z rest"}}, "Ab_1-z"},
      {"state of this account", Json{{"ticket", 9}, {"comment", "manual"}}, "mine"},
      {"state without an account", Json{{"order", 8}}, "no-acct"},
      {"another account's state does not count", Json{{"ticket", 7}}, "mt5-order-7"},
      {"unknown ticket", Json{{"ticket", 70}}, "mt5-order-70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_pending_client_tag(c.order, states, QString::fromLatin1(ACCT)), QString::fromLatin1(c.tag));
  }
  // A type_name wins over the numeric type and is lowered, so Sell_Stop beats type 2. Type 1 is no
  // pending kind and gives an empty name.
  EXPECT_EQ(_normalize_pending_order_type_name(Json{{"type_name", "Sell_Stop"}, {"type", 2}}), "sell_stop");
  EXPECT_EQ(_normalize_pending_order_type_name(Json{{"type", 7}}), "sell_stop_limit");
  EXPECT_EQ(_normalize_pending_order_type_name(Json{{"type", 1}}), "");
}

TEST(TradeReconcileRules, CloseHoldsAndTicketSearch) {
  Json holds = Json::object();
  // The requested 100 ms is raised to the minimum, so a hold started at 1000 ends at 1250, and
  // that instant is already outside it.
  mark_close_hold(holds, 5, 100, 1000);   // at least 250 ms
  mark_close_hold(holds, 6, 7000, 1000);
  mark_close_hold(holds, -1, 7000, 1000);  // ignored
  EXPECT_TRUE(close_hold_active(holds, 5, 1249));
  EXPECT_FALSE(close_hold_active(holds, 5, 1250));
  EXPECT_FALSE(holds.contains("5"));  // an ended hold is removed
  const Json rows = Json::array({Json{{"ticket", 6}}, "junk", Json{{"position", 4}}, Json{{"ticket", 0}}});
  // Ticket 6 is held until 8000, so at 2000 its row is dropped along with the element that is no
  // object. At 8000 the hold is over and three rows remain.
  EXPECT_EQ(filter_held_positions(holds, rows, 2000), Json::array({Json{{"position", 4}}, Json{{"ticket", 0}}}));
  EXPECT_EQ(filter_held_positions(holds, rows, 8000).size(), 3u);

  // Each row carries the tag t1, so ticket and symbol decide. The first has no usable ticket.
  // Asking for EURUSD passes over GBPUSD and finds 12 through the order key, whatever the case of
  // the symbol. Without a symbol the first usable row, 11, wins; an empty tag finds nothing.
  const Json orders = Json::array({Json{{"ticket", 0}, {"comment", "orvanta-nexo:t1"}},
                                   Json{{"ticket", 11}, {"symbol", "GBPUSD"}, {"comment", "orvanta-nexo:t1"}},
                                   Json{{"order", 12}, {"symbol", "eurusd"}, {"comment", "orvanta-nexo:t1"}}});
  EXPECT_EQ(find_pending_order_ticket(orders, QStringLiteral(" t1 "), QStringLiteral("EURUSD")), 12);
  EXPECT_EQ(find_pending_order_ticket(orders, QStringLiteral("t1"), QString()), 11);
  EXPECT_EQ(find_pending_order_ticket(orders, QString(), QString()), 0);
}

class TradeReconcileTest : public ::testing::Test {
 protected:
  void run(const Json& positions, const Json& orders) {
    host.calls.clear();
    reconcile_trade_visuals(host, states, QString::fromLatin1(ACCT), positions, orders);
  }
  RecordingHost host;
  Json states = Json::object();
};

TEST_F(TradeReconcileTest, UnknownOrderGetsSmallestChartAndALineOnEachChart) {
  // The host's map is ordered by id, so 2 comes before 5: it becomes the state's chart and gets
  // the first line.
  host.charts = {{5, "EURUSD"}, {2, "EURUSD"}, {3, "GBPUSD"}};
  run(Json::array(), Json::array({order(7, 1.09), order(8, 1.30, "USDJPY")}));
  ASSERT_TRUE(states.contains("mt5-order-7"));
  const Json& s = states["mt5-order-7"];
  EXPECT_EQ(s["chart_id"], 2);
  EXPECT_EQ(s["side"], "buy");
  EXPECT_EQ(s["order_kind"], "buy_limit");
  EXPECT_EQ(s["state"], "placed");
  EXPECT_EQ(s["order_ticket"], 7);
  EXPECT_EQ(s["volume"], 0.2);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"order mt5-order-7 chart 2 price 1.09 sl 1.07",
                                                  "order mt5-order-7 chart 5 price 1.09 sl 1.07"}));
  // No chart shows USDJPY: a state without a chart and no line.
  ASSERT_TRUE(states.contains("mt5-order-8"));
  EXPECT_EQ(states["mt5-order-8"]["chart_id"], 0);
}

TEST_F(TradeReconcileTest, BookAuthoritativeStateFillsOnlyWhatItLacks) {
  host.charts = {{1, "EURUSD"}};
  // The state has three kinds of gap: sl is present but null, tp is missing and volume is 0. Only
  // the last two are filled from the row, and the stored price 1.08 beats the row's 1.09.
  states["mine"] = Json{{"account_key", ACCT}, {"order_ticket", 7},  {"book_authoritative", true},
                        {"price", 1.08},       {"sl", Json()},       {"volume", 0},
                        {"chart_id", 4}};
  run(Json::array(), Json::array({order(7, 1.09)}));
  const Json& s = states["mine"];
  EXPECT_TRUE(s["sl"].is_null());  // the user's own "no stop" wins
  EXPECT_EQ(s["tp"], 1.12);        // absent, so filled from the book
  EXPECT_EQ(s["price"], 1.08);
  EXPECT_EQ(s["volume"], 0.2);
  EXPECT_EQ(s["broker_volume"], 0.2);
  EXPECT_EQ(s["chart_id"], 4);  // its own, positive
  EXPECT_EQ(s["book_authoritative"], true);
  // The line goes to chart 1, the one chart showing EURUSD, although the state keeps its chart_id
  // of 4.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"order mine chart 1 price 1.08 sl none"}));
}

TEST_F(TradeReconcileTest, PositionDrawnOnItsChartsInOrderThenOnlyOnChange) {
  host.charts = {{3, "EURUSD"}, {1, "EURUSD"}};
  const Json p = position(42, 1.1, 1.095, Json());
  Json sell = p;
  sell["type"] = 1;
  run(Json::array({p}), Json::array());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"position 42 chart 1", "position 42 chart 3"}));
  run(Json::array({p}), Json::array());
  EXPECT_TRUE(host.calls.empty());

  struct Case {
    const char* name;
    Json row;
    bool draws;
  } cases[] = {
      {"stop within tolerance", position(42, 1.1, 1.0950000001, Json()), false},
      {"target appears", position(42, 1.1, 1.095, 1.11), true},
      {"stop removed (0 means none)", position(42, 1.1, 0, Json()), true},
      {"side changes", sell, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(Json::array({p}), Json::array());  // back to the drawn values
    run(Json::array({c.row}), Json::array());
    EXPECT_EQ(!host.calls.empty(), c.draws);
  }

  // A new chart of the symbol: drawn again on every chart.
  run(Json::array({p}), Json::array());
  // The snapshot of ticket 42 lists charts 1 and 3. That chart 2 is missing from it is enough for
  // a redraw, though no price changed.
  host.charts[2] = QStringLiteral("EURUSD");
  run(Json::array({p}), Json::array());
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"position 42 chart 1", "position 42 chart 2", "position 42 chart 3"}));
}

TEST_F(TradeReconcileTest, SingleSymbolSelectorAndVanishedChart) {
  host.single_symbol = QStringLiteral("XAUUSD");
  run(Json::array({position(5, 2000.0, Json(), Json(), "XAUUSD")}), Json::array({order(6, 1990.0, "XAUUSD")}));
  // Orders are handled before positions, so the order line comes first. Chart 1 comes from the
  // selector fallback, as charts is empty.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"order mt5-order-6 chart 1 price 1990.0 sl 1.07",
                                                  "position 5 chart 1"}));
  // Chart 1 now shows another symbol and the selector too: passed over.
  host.single_symbol.clear();
  host.charts = {{1, "EURUSD"}};
  // The snapshot still names chart 1, but that chart no longer matches XAUUSD. Order 6 has left
  // the book with no position bearing its tag, and no removal is recorded for it either.
  run(Json::array({position(5, 2000.0, Json(), Json(), "XAUUSD")}), Json::array());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TradeReconcileTest, FilledOrderLosesItsLineAndState) {
  host.charts = {{1, "EURUSD"}};
  states["t9"] = Json{{"account_key", ACCT}, {"order_ticket", 9}, {"chart_id", 1}, {"price", 1.09}};
  const Json filled = position(50, 1.09, Json(), Json(), "EURUSD", "orvanta-nexo:t9");

  // The order with price 0 still counts as live: its state stays.
  Json zero = order(9, 0, "EURUSD", "orvanta-nexo:t9");
  zero["price_open"] = 0;
  // With no price in the state or in the row there is nothing to draw an order line at, so the
  // position's line is the only call.
  states["t9"].erase("price");
  run(Json::array({filled}), Json::array({zero}));
  EXPECT_TRUE(states.contains("t9"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"position 50 chart 1"}));

  // The order has left the book and position 50 bears its tag, so it counts as filled. The
  // position is not drawn again, because its values still match the snapshot.
  run(Json::array({filled}), Json::array());
  EXPECT_FALSE(states.contains("t9"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"remove order t9 ticket 9"}));
}

}  // namespace
}  // namespace orvanta::test
