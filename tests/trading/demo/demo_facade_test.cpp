/*
 * Exercises the free demo functions, which reach one shared repository through _repo() and build
 * it on first use. The fixture points that repository at its own database and discards it around
 * each test, so no state leaks from one test into the next. Covered are sessions without an
 * account, concurrent and failed builds, labels, malformed bars, and one trade followed from the
 * pushed quote to the close by a stored bar.
 */
#include <gtest/gtest.h>

#include <thread>

#include "demo_repo_fixture.h"
#include "trading/demo/demo_facade.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

class DemoFacadeTest : public DemoRepoTest {
 protected:
  void SetUp() override {
    DemoRepoTest::SetUp();
    // The path is set before the reset, so whichever call comes next builds its repository on this
    // test's database and not on one left from before.
    _set_repo_path_for_testing(path_);
    _reset_repo_for_testing();
  }
  // Undoes the setup in reverse: the shared repository is dropped while the path is still set, and
  // the base fixture cleans up last.
  void TearDown() override {
    _reset_repo_for_testing();
    _set_repo_path_for_testing(QString());
    DemoRepoTest::TearDown();
  }
};

TEST_F(DemoFacadeTest, AnEmptyAccountNumberIsNotConnected) {
  // Four ways to have no account: no text, a bare prefix, the same prefix with blanks and
  // capitals, and a session of another kind.
  for (const char* session : {"", "demo:", "  DEMO:  ", "mt5-session"}) {
    SCOPED_TRACE(session);
    const QString s = QString::fromLatin1(session);
    const ProxyCallResult lists[] = {demo_positions_list_call(s), demo_pending_orders_list_call(s),
                                     demo_symbols_list_call(s), demo_history_get_call(s, "deals", 0, nullptr),
                                     demo_history_rows_call(s, 0, nullptr)};
    for (const ProxyCallResult& r : lists) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "not connected");
      // List calls fail with an empty array and record calls with an empty object, so a caller
      // finds the same JSON shape on failure as on success.
      EXPECT_EQ(r.result, Json::array());
    }
    const ProxyCallResult records[] = {
        demo_order_create_call(s, "EURUSD", "buy", 1), demo_pending_order_modify_call(s, 1),
        demo_pending_order_cancel_call(s, 1),          demo_symbol_tick_call(s, "EURUSD"),
        demo_symbol_info_call(s, "EURUSD"),            demo_symbol_costs_call(s, "EURUSD"),
        demo_account_info_call(s),                     demo_position_modify_call(s, 1),
        demo_position_close_call(s, 1)};
    for (const ProxyCallResult& r : records) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "not connected");
      EXPECT_EQ(r.result, Json::object());
    }
  }
}

TEST_F(DemoFacadeTest, TwoFirstCallsOnTwoThreadsShareOneRepository) {
  // Each thread writes its own slot and both are joined before the slots are read, so the test
  // itself needs no lock.
  DemoRepo* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = &_repo(); });
  std::thread b([&] { seen[1] = &_repo(); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(&_repo(), seen[0]);
}

TEST_F(DemoFacadeTest, AFailedBuildIsTriedAgainOnTheNextCall) {
  _reset_repo_for_testing();
  // A plain file stands where the database path needs a folder, which makes opening the database
  // fail. The inner scope closes that file before the path is used.
  const QString blocker = dir_.filePath("not-a-folder");
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  _set_repo_path_for_testing(blocker + "/orvanta_cache.sqlite");
  EXPECT_ANY_THROW(_repo());
  // While the build keeps failing, the helpers degrade instead of throwing: an empty list, a
  // default spec, and a label made from the number alone.
  EXPECT_TRUE(demo_symbols_list().isEmpty());
  EXPECT_EQ(_spec_for_symbol("EURUSD")->pip_value, 10.0);  // the default spec
  demo_push_live_bar("EURUSD", "M1", Json{{"close", 1.1}});  // swallowed
  EXPECT_EQ(demo_account_label("9"), "Ovt-Demo-9");
  // Only the path is put back, with no reset, so the last check holds only if the failed build
  // left nothing behind that blocks a new one.
  _set_repo_path_for_testing(path_);
  add_symbol("EURUSD", 1);
  EXPECT_EQ(demo_symbols_list(), QStringList{"EURUSD"});
}

TEST_F(DemoFacadeTest, LabelsAndBarsThatAreNotRecords) {
  EXPECT_EQ(demo_account_label("  "), "Orvanta Demo");
  EXPECT_EQ(demo_account_label("42"), "Ovt-Demo-42");
  // Asking for the label of an unknown account also leaves a state row for it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_account_state WHERE account_no = '42'"), 1);
  add_cached_account("43", 100, 10, "Desk");
  EXPECT_EQ(demo_account_label("43"), "Desk");
  EXPECT_NO_THROW(demo_push_live_bar("EURUSD", "M1", Json::array({1.1})));
  EXPECT_NO_THROW(demo_push_live_bar("EURUSD", "M1", Json("1.1")));
  EXPECT_FALSE(_repo()._live_quote("EURUSD"));
}

TEST_F(DemoFacadeTest, ACachedAccountTradesOnPushedBarsAndAStoredBarClosesItsBuyAtTheStop) {
  add_default_catalog();
  // The plain name is empty, so the label has to come from display_name in the JSON.
  add_cached_account("77", 10000, 200, "", R"({"display_name": "Desk 77"})");
  const QString session = make_demo_session("77");
  EXPECT_EQ(demo_account_label("77"), "Desk 77");

  set_clock(T0 + 30);
  demo_push_live_bar(":EURUSD", "M1", Json{{"time", T0}, {"close", 1.10000}, {"bid", 1.09995}, {"ask", 1.10005}});
  const ProxyCallResult tick = demo_symbol_tick_call(session, "EURUSD");
  ASSERT_TRUE(tick.ok);
  // The bar's own bid 1.09995 and ask 1.10005 are not used: both sides equal its close. The update
  // time is the clock at T0 + 30, not the bar time T0. The quote was pushed under ":EURUSD" and is
  // found without the colon.
  EXPECT_EQ(tick.result["bid"], 1.1);
  EXPECT_EQ(tick.result["ask"], 1.1);
  EXPECT_EQ(tick.result["updated_msc"], (T0 + 30) * 1000);

  const ProxyCallResult order = demo_order_create_call(session, "EURUSD", "buy", 1.0, std::nullopt, 1.09900, 1.10300);
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  const std::int64_t ticket = order.result["position"];
  ProxyCallResult info = demo_account_info_call(session);
  EXPECT_EQ(info.result["balance"], 10000.0);
  EXPECT_EQ(info.result["leverage"], 200);
  // One lot is 100000 units, so 100000 * 1.1 / 200 = 550.
  EXPECT_EQ(info.result["margin"], 550.0);

  set_clock(T0 + 200);
  // The live price stays above the stop at 1.09900, so only the stored bars can close the buy. The
  // first bar's low of 1.0996 misses the stop; the second one's 1.0988 reaches it.
  demo_push_live_bar(":EURUSD", "M1", Json{{"time", T0 + 180}, {"close", 1.10020}});
  add_candle(":EURUSD", "M1", T0 + 60, 1.1, 1.1002, 1.0996, 1.1);
  add_candle(":EURUSD", "M1", T0 + 120, 1.1, 1.1001, 1.0988, 1.0990);
  // Listing the positions is what runs the scan over the stored bars, so the buy is already gone
  // from the answer.
  const ProxyCallResult open_rows = demo_positions_list_call(session);
  ASSERT_TRUE(open_rows.ok);
  EXPECT_TRUE(open_rows.result.empty());

  const Json trades = demo_history_rows_call(session, 0, nullptr).result;
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0]["position"], ticket);
  EXPECT_EQ(trades[0]["close_reason"], DEAL_REASON_SL);
  // The exit is booked at the stop, not at the bar's low, and dated with the start of that bar.
  // The loss is (1.099 - 1.1) * 100000 = -100.
  EXPECT_EQ(trades[0]["exit_price"], 1.099);
  EXPECT_EQ(trades[0]["close_time"], T0 + 120);
  EXPECT_NEAR(double(trades[0]["profit"]), -100.0, 1e-6);
  info = demo_account_info_call(session);
  EXPECT_NEAR(double(info.result["balance"]), 9900.0, 1e-6);
  EXPECT_EQ(info.result["margin"], 0.0);
}

}  // namespace
}  // namespace orvanta::demo::test
