/*
 * Makes the same broker calls through a remote session and a demo session and checks that both
 * results carry the members callers read. The session text alone selects the side, since host and
 * port are passed either way. SetUp prepares the demo side: it fills a temporary database, points
 * the demo repository at it and pushes one bar as the price. The test then walks one position per
 * side through open, list, modify, partial close and full close, so each step relies on the one
 * before.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

#include "proxy_fixture.h"
#include "storage/sqlite_db.h"
#include "storage/candle_store.h"
#include "trading/demo/demo_facade.h"

namespace orvanta::test {
namespace {

// Anything but an object yields an empty set, so a failed or oddly shaped result shows up as a
// list of missing members.
std::set<std::string> keys_of(const Json& obj) {
  std::set<std::string> out;
  if (obj.is_object()) {
    for (auto it = obj.begin(); it != obj.end(); ++it) out.insert(it.key());
  }
  return out;
}

// The members a caller reads must be there for a demo session as for the
// remote one; either side may carry more.
void expect_common(const Json& remote, const Json& demo, std::initializer_list<const char*> read, const char* what) {
  SCOPED_TRACE(what);
  const std::set<std::string> r = keys_of(remote), d = keys_of(demo);
  // Non-fatal checks let one run report every missing member on both sides.
  for (const char* k : read) {
    EXPECT_TRUE(r.count(k)) << "remote lacks " << k;
    EXPECT_TRUE(d.count(k)) << "demo lacks " << k;
  }
}

// A demo account in a database file of its own, priced by a pushed bar.
class ProxyDemoShapesTest : public ProxySimTest {
 protected:
  void SetUp() override {
    ProxySimTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("orvanta_cache.sqlite");
    { CandleStore store(path_); }
    {
      // The connection is confined to this block, so it is gone before the demo repository is
      // pointed at the same file.
      sqlite::Database db(path_);
      const auto exec = [&db](const char* sql, const sqlite::Values& values) {
        sqlite::Statement st = db.prepare(sql);
        st.bind_all(values);
        st.run();
      };
      int priority = 0;
      for (const char* s : {"EURUSD", "XAUUSD"}) {
        exec("INSERT OR REPLACE INTO symbols (name, priority) VALUES (?, ?)",
             {QString::fromLatin1(s), std::int64_t{priority++}});
      }
      // The account number is what the session text "demo:77" refers to in the test.
      exec("INSERT OR REPLACE INTO demo_accounts_cache (account_no, display_name, initial_margin, leverage, raw_json)"
           " VALUES (?, ?, ?, ?, ?)",
           {QStringLiteral("77"), QStringLiteral("Desk 77"), 10000.0, std::int64_t{100}, QStringLiteral("{}")});
    }
    // The path is set before the reset, so that a repository opened afterwards uses this test's
    // file and not one kept from earlier.
    demo::_set_repo_path_for_testing(path_);
    demo::_reset_repo_for_testing();
    // Rounds down to the start of the minute, as an M1 bar needs: 1700000000 % 60 is 20, giving
    // 1699999980. Bid and ask lie 0.00005 on either side of the close.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    demo::demo_push_live_bar(QStringLiteral("EURUSD"), QStringLiteral("M1"),
                             Json{{"time", now - now % 60}, {"close", 1.1}, {"bid", 1.09995}, {"ask", 1.10005}});
  }
  void TearDown() override {
    // Undone in reverse: the repository is reset while the temporary directory still exists, since
    // dir_ is destroyed only after TearDown.
    demo::_reset_repo_for_testing();
    demo::_set_repo_path_for_testing(QString());
    ProxySimTest::TearDown();
  }
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(ProxyDemoShapesTest, ADemoSessionAnswersTheSameCallsInTheSameShapes) {
  const QString remote = connect_session();
  const QString demo = QStringLiteral("demo:77");
  // The remote price is not known in advance, so the remote stop levels are set relative to this
  // bid. The demo price is fixed at 1.1 by the pushed bar, which allows literal levels there.
  const double bid = _proxy_symbol_tick_blocking_static(host_, port_, remote, "EURUSD").result["bid"];

  const ProxyCallResult tr = _proxy_symbol_tick_blocking_static(host_, port_, remote, "EURUSD");
  const ProxyCallResult td = _proxy_symbol_tick_blocking_static(host_, port_, demo, "EURUSD");
  // Only the demo call is asserted; a failed remote call would surface as missing members in the
  // comparison.
  ASSERT_TRUE(td.ok) << td.error.toStdString();
  expect_common(tr.result, td.result, {"symbol", "bid", "ask", "time"}, "tick");

  const ProxyCallResult ir = _proxy_symbol_info_blocking_static(host_, port_, remote, "EURUSD");
  const ProxyCallResult id = _proxy_symbol_info_blocking_static(host_, port_, demo, "EURUSD");
  ASSERT_TRUE(id.ok) << id.error.toStdString();
  expect_common(ir.result, id.result, {"digits", "point", "volume_min", "volume_step"}, "info");

  const ProxyCallResult ar = _proxy_account_info_blocking_static(host_, port_, remote);
  const ProxyCallResult ad = _proxy_account_info_blocking_static(host_, port_, demo);
  ASSERT_TRUE(ad.ok) << ad.error.toStdString();
  expect_common(ar.result, ad.result, {"balance", "equity", "margin", "leverage", "currency"}, "account");

  const ProxyCallResult cr = _proxy_order_create_blocking_static(host_, port_, remote, "EURUSD", "buy", 0.1,
                                                                 std::nullopt, bid - 0.01, bid + 0.01);
  const ProxyCallResult cd =
      _proxy_order_create_blocking_static(host_, port_, demo, "EURUSD", "buy", 0.1, std::nullopt, 1.09, 1.11);
  ASSERT_TRUE(cr.ok && cd.ok) << cr.error.toStdString() << " / " << cd.error.toStdString();
  expect_common(cr.result, cd.result, {"retcode", "order", "position", "price_open"}, "order.create");
  EXPECT_EQ(cd.result["retcode"], 10009);

  const ProxyCallResult lr = _proxy_positions_list_blocking_static(host_, port_, remote);
  const ProxyCallResult ld = _proxy_positions_list_blocking_static(host_, port_, demo);
  ASSERT_TRUE(lr.ok && ld.ok);
  // Exactly one position per side ensures that element 0 is the one just opened, and guards the
  // indexing below.
  ASSERT_EQ(lr.result.size(), 1u);
  ASSERT_EQ(ld.result.size(), 1u);
  expect_common(lr.result[0], ld.result[0],
                {"ticket", "symbol", "type", "volume", "price_open", "price_current", "sl", "tp", "profit"},
                "positions.list");

  // The position number from the order reply is the ticket that the later modify and close calls
  // need.
  const std::int64_t rt = cr.result["position"], dt = cd.result["position"];
  // An omitted tp goes out as null, so the listed value is passed back while only sl moves, from
  // bid - 0.01 to bid - 0.02.
  const ProxyCallResult mr = _proxy_position_modify_blocking_static(host_, port_, remote, rt, "EURUSD", bid - 0.02,
                                                                    lr.result[0]["tp"].get<double>());
  const ProxyCallResult md = _proxy_position_modify_blocking_static(host_, port_, demo, dt, "EURUSD", 1.08, 1.11);
  ASSERT_TRUE(mr.ok && md.ok) << mr.error.toStdString() << " / " << md.error.toStdString();
  expect_common(mr.result, md.result, {"retcode"}, "position.modify");

  // Closing 0.04 of 0.1 leaves 0.06 open, and both sides mark the partial close with 10010 instead
  // of 10009.
  const ProxyCallResult pr = _proxy_position_close_blocking_static(host_, port_, remote, rt, "EURUSD", 0.04);
  const ProxyCallResult pd = _proxy_position_close_blocking_static(host_, port_, demo, dt, "EURUSD", 0.04);
  ASSERT_TRUE(pr.ok && pd.ok) << pr.error.toStdString() << " / " << pd.error.toStdString();
  EXPECT_EQ(pr.result["retcode"], 10010);
  EXPECT_EQ(pd.result["retcode"], 10010);
  expect_common(pr.result, pd.result, {"retcode", "volume", "price"}, "partial close");

  // Without a volume the close takes the remaining 0.06, so the retcode is 10009 and the demo list
  // ends up empty.
  const ProxyCallResult fr = _proxy_position_close_blocking_static(host_, port_, remote, rt, "EURUSD");
  const ProxyCallResult fd = _proxy_position_close_blocking_static(host_, port_, demo, dt, "EURUSD");
  ASSERT_TRUE(fr.ok && fd.ok);
  EXPECT_EQ(fr.result["retcode"], 10009);
  EXPECT_EQ(fd.result["retcode"], 10009);
  EXPECT_TRUE(_proxy_positions_list_blocking_static(host_, port_, demo).result.empty());
}

}  // namespace
}  // namespace orvanta::test
