/*
 * Runs the demo repository through several live ticks of one bar and checks that a stop, target,
 * bar or position that appears between two ticks takes effect at the next. The clock is set before
 * the ticks that depend on it, then push delivers a price, and the outcome is read back from the
 * demo_positions table. Changes come either through the repository's own calls or through a second
 * database connection, which the repository's own code does not see happen.
 */
#include <gtest/gtest.h>

#include "demo_repo_fixture.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

// Live ticks of one bar rerun the one-symbol pass; whatever changed in the
// file between two ticks must count at the second.
class DemoTickPassTest : public DemoRepoTest {
 protected:
  void SetUp() override {
    DemoRepoTest::SetUp();
    add_default_catalog();
  }
  std::int64_t closed(std::int64_t ticket) {
    return count("SELECT closed FROM demo_positions WHERE ticket = ?", {ticket});
  }
  // A write through a second connection, as the chart pipeline's store makes.
  void exec_elsewhere(const char* sql, const sqlite::Values& values = {}) {
    // The connection lives only for this call, so the write is finished before the next tick is
    // pushed. The timeout makes it wait up to five seconds for a lock rather than fail at once.
    sqlite::Database other(path_);
    other.set_busy_timeout(5000);
    sqlite::Statement st = other.prepare(sql);
    st.bind_all(values);
    st.run();
  }
};

TEST_F(DemoTickPassTest, AChangeBetweenTwoTicksOfOneBarCountsAtTheSecond) {
  enum class Change { own_stop, other_stop, other_bar, own_target };
  struct Case {
    const char* name;
    Change change;  // made after two quiet ticks; the third tick's price follows
    double third_price;
    int reason;
  };
  // Each third price can close the position only through the change. The stop moves from 1.09900
  // to 1.09990, so 1.09980 is beyond the new stop but not the old one; 1.10030 likewise passes
  // only the added target of 1.10020.
  const Case cases[] = {
      {"a stop moved by the broker itself", Change::own_stop, 1.09980, DEAL_REASON_SL},
      {"a stop written through another connection", Change::other_stop, 1.09980, DEAL_REASON_SL},
      {"a stored bar through the stop, from another connection", Change::other_bar, 1.10000, DEAL_REASON_SL},
      {"a target added by the broker itself", Change::own_target, 1.10030, DEAL_REASON_TP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bar stored by an earlier case reaches down to 1.09800 and would stop out the positions
    // of later cases.
    exec("DELETE FROM candles");
    set_clock(T0 + 180);
    push("EURUSD", 1.10000, T0 + 180);
    const ProxyCallResult opened = repo_->order_create("1", "EURUSD", "buy", 1.0, std::nullopt, 1.09900, std::nullopt);
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    const std::int64_t ticket = opened.result["position"];
    // Moves the opening back to T0 + 60, so that the bar at T0 + 120 falls within the position's
    // life. Seconds and milliseconds are changed together to stay in step.
    exec("UPDATE demo_positions SET time = ?1, time_msc = ?1 * 1000 WHERE ticket = ?2", {T0 + 60, ticket});
    set_clock(T0 + 200);
    // Two ticks of the same bar, both above the stop, let the pass settle into whatever it keeps
    // between ticks before the change is made.
    push("EURUSD", 1.10010, T0 + 180);
    push("EURUSD", 1.10005, T0 + 180);
    ASSERT_EQ(closed(ticket), 0);

    switch (c.change) {
      case Change::own_stop:
        ASSERT_TRUE(repo_->position_modify("1", ticket, "", 1.09990, std::nullopt).ok);
        break;
      case Change::other_stop:
        exec_elsewhere("UPDATE demo_positions SET sl = 1.09990 WHERE ticket = ?", {ticket});
        break;
      case Change::other_bar:
        // The low of 1.09800 goes through the unchanged stop at 1.09900, while the tick that
        // follows, at 1.10000, does not; only the stored bar can cause the close.
        exec_elsewhere("INSERT OR REPLACE INTO candles (symbol, tf, t, o, h, l, c) VALUES"
                       " ('EURUSD', 'M1', ?, 1.1, 1.1, 1.09800, 1.1)",
                       {T0 + 120});
        break;
      case Change::own_target:
        ASSERT_TRUE(repo_->position_modify("1", ticket, "", std::nullopt, 1.10020).ok);
        break;
    }
    set_clock(T0 + 210);
    push("EURUSD", c.third_price, T0 + 180);
    EXPECT_EQ(closed(ticket), 1);
    EXPECT_EQ(count("SELECT close_reason FROM demo_positions WHERE ticket = ?", {ticket}), c.reason);
    // After a failed expectation the position would stay open and disturb the next case.
    if (closed(ticket) == 0) repo_->position_close("1", ticket);
  }
}

TEST_F(DemoTickPassTest, APositionOpenedBetweenTwoTicksIsWatchedFromTheNext) {
  set_clock(T0 + 10);
  push("EURUSD", 1.10000, T0);
  push("EURUSD", 1.10000, T0);  // no position yet: an empty pass is kept
  const ProxyCallResult opened = repo_->order_create("1", "EURUSD", "sell", 1.0, std::nullopt, 1.10050, std::nullopt);
  ASSERT_TRUE(opened.ok) << opened.error.toStdString();
  const std::int64_t ticket = opened.result["position"];
  set_clock(T0 + 20);
  // For a sell the stop lies above the entry, so 1.10060 passes 1.10050.
  push("EURUSD", 1.10060, T0);
  EXPECT_EQ(closed(ticket), 1);
  EXPECT_EQ(count("SELECT close_reason FROM demo_positions WHERE ticket = ?", {ticket}), DEAL_REASON_SL);
}

}  // namespace
}  // namespace orvanta::demo::test
