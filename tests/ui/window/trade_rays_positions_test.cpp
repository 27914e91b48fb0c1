// Dragged stop and target lines to position modifications: the role swap,
// the immediate-trigger refusal, the debounce, the holds after success and
// the restore and ignore window after a failure.

#include <functional>

#include "trade_rays_fixture.h"
#include "ui/window/trade_line_drag_rules.h"

namespace orvanta::test {
namespace {

// Follows a dragged stop or target from the chart's report to the broker call. A report is
// compared with the drawn levels; a moved one is put on the right role, checked against the
// current price, drawn at once and queued for 260 ms. Then position_modify runs: success starts a
// hold against stale polls, and failure restores the snapshot's levels and ignores reports for a
// short time. _position_drag_state carries a drag through these steps, while _last_prices says
// what is drawn. The fake clock has to be moved for any of the timed steps to happen.
const QString ACCT = QStringLiteral("trade-account:demo:1001");

// One recorded modify call. The field "at" is the fake clock's time of the call, from which the
// debounce is measured.
struct Modify {
  std::int64_t ticket;
  QString symbol;
  std::optional<double> sl, tp;
  std::int64_t at;
};

// The fake window plus the live snapshot, the modify call and the status bar.
class DragHost : public FakeTradeRaysHost {
 public:
  Json live_trades_positions() override { return live; }
  bool position_modify(std::int64_t ticket, const QString& symbol, std::optional<double> sl,
                       std::optional<double> tp) override {
    // Recorded before the callback runs, so the call is counted even if the callback changes the
    // manager's records.
    modifies.push_back({ticket, symbol, sl, tp, now});
    // Runs while the manager is still waiting for position_modify to return, which lets a test
    // change the records in the middle of the call.
    if (during_modify) during_modify();
    return modify_ok;
  }
  void kick_trade_sync_burst() override { ++bursts; }
  void show_status(const QString& text, int ms) override {
    status = text;
    status_ms = ms;
  }

  Json live = Json::array();
  bool modify_ok = true;
  std::function<void()> during_modify;
  std::vector<Modify> modifies;
  int bursts = 0;
  QString status;
  int status_ms = 0;
};

// Shapes a line as the chart would report it. The uid is account, colon and ticket, the same form
// _make_uid gives, because the manager has to match it with its own record.
Json line(std::int64_t ticket, const char* role, double price, const QString& acct = ACCT) {
  const QString uid = acct + QLatin1Char(':') + QString::number(ticket);
  return Json{{"type", "hline"},
              {"p", price},
              {"style",
               {{"tag", "trade_sltp"},
                {"ticket", ticket},
                {"uid", uid.toStdString()},
                {"account_key", acct.toStdString()},
                {"symbol", "EURUSD"},
                {"role", role}}}};
}

// An empty optional leaves that line out of the report altogether, as for a position without a
// stop. The entry line is present in every report.
QString report(std::int64_t ticket, double entry, std::optional<double> sl, std::optional<double> tp) {
  Json shapes = Json::array({line(ticket, "entry", entry)});
  if (sl) shapes.push_back(line(ticket, "sl", *sl));
  if (tp) shapes.push_back(line(ticket, "tp", *tp));
  return QString::fromStdString(json_compact(Json{{"v", 1}, {"shapes", shapes}}));
}

// A type of 0 is a buy and 1 a sell. A missing level is written as null rather than 0.
Json live_row(std::int64_t ticket, int type, double open, double current, std::optional<double> sl,
              std::optional<double> tp) {
  return Json{{"ticket", ticket},         {"symbol", "EURUSD"}, {"type", type},
              {"price_open", open},       {"price_current", current},
              {"sl", sl ? Json(*sl) : Json()}, {"tp", tp ? Json(*tp) : Json()}, {"volume", 0.1}};
}

class TradeRaysPositionsTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  // Gives a fresh host and manager, and is called again inside table tests so that holds, timers
  // and recorded calls do not leak between cases.
  void make() {
    auto host = std::make_unique<DragHost>();
    // The manager takes ownership of the host below, so the raw pointer must be taken before the
    // move. It stays valid only as long as m_ holds this manager.
    host_ = host.get();
    host_->account = ACCT;
    host_->panels.push_back({1, QStringLiteral("EURUSD"), true});
    host_->panels.push_back({2, QStringLiteral("EURUSD"), true});
    host_->catalog[QStringLiteral("EURUSD")] = ChartSymbolMetadata{QStringLiteral("EURUSD"), 5, 0.00001, 1.0};
    m_ = std::make_unique<TradeRaysManager>(std::move(host));
  }

  // A buy at 1.1000 (current 1.1000) with SL 1.0950 and TP 1.1050 on chart 1.
  void open_buy(std::int64_t ticket = 101, bool in_snapshot = true) {
    // With in_snapshot false the manager knows the position, but the live list has no row for it
    // and so no current price.
    m_->create_lines_for_position(1, QStringLiteral("EURUSD"), ticket, 1.1000, 1.0950, 1.1050,
                                  QStringLiteral("buy"), 0.1, ACCT);
    if (in_snapshot) host_->live.push_back(live_row(ticket, 0, 1.1000, 1.1000, 1.0950, 1.1050));
    host_->advance(100);  // the creation's flush
  }

  // Throws if the key is absent, so it suits only positions whose lines still exist. Tests that
  // remove lines look at the map itself.
  TradeRaysManager::LevelPair drawn(std::int64_t ticket = 101, int chart = 1) {
    return m_->_last_prices.at({chart, TradeRaysManager::_make_uid(ACCT, ticket)});
  }

  DragHost* host_ = nullptr;
  std::unique_ptr<TradeRaysManager> m_;
};

// The tolerance is a quarter of the point but at least 1e-9: 0.00001 / 4 = 0.0000025. Only without
// a point does the price count, 25000 * 1e-9 = 0.000025, again with 1e-9 as the floor, which is
// what 0.5 gets.
TEST(TradeLineDragRules, ToleranceAndTrigger) {
  EXPECT_DOUBLE_EQ(_price_tolerance(1.1, 0.00001), 0.0000025);
  EXPECT_DOUBLE_EQ(_price_tolerance(1.1, -0.00001), 0.0000025) << "the point's absolute value";
  EXPECT_DOUBLE_EQ(_price_tolerance(1.1, 1e-12), 1e-9);
  EXPECT_DOUBLE_EQ(_price_tolerance(25000.0, std::nullopt), 25000.0 * 1e-9);
  EXPECT_DOUBLE_EQ(_price_tolerance(0.5, std::nullopt), 1e-9);

  // The current price is 1.1000 and the tolerance 0.0000025. A buy stop is refused from 1.0999975
  // upwards, so 1.0999980 fails and 1.0999970 passes. A buy target is refused up to 1.1000025. A
  // sell mirrors both, and an unknown side is never refused.
  struct Case {
    const char* name;
    const char* side;
    std::optional<double> sl, tp;
    bool refused;
  } cases[] = {{"buy stop at the price", "buy", 1.1000, std::nullopt, true},
               {"buy stop inside the tolerance", "buy", 1.0999980, std::nullopt, true},
               {"buy stop below it", "buy", 1.0999970, std::nullopt, false},
               {"buy target at the price", "buy", std::nullopt, 1.1000020, true},
               {"sell stop at the price", "sell", 1.1000, std::nullopt, true},
               {"sell target above it", "sell", std::nullopt, 1.1001, true},
               {"sell sound levels", "sell", 1.1050, 1.0950, false},
               {"unknown side", "", 1.2, 1.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_position_levels_would_trigger_immediately(QString::fromLatin1(c.side), 1.1000, 0.00001, {c.sl, c.tp}),
              c.refused);
  }
  // Without a current price there is nothing to compare with, so even a buy stop of 1.2 is let
  // through.
  EXPECT_FALSE(_position_levels_would_trigger_immediately(QStringLiteral("buy"), std::nullopt, 0.00001, {1.2, 1.0}));
}

// When one line has moved across the price, its level goes to the other role and the untouched
// role keeps its old level: a buy stop dragged to 1.1005 is sent as target 1.1005 with stop
// 1.0950. When both moved they are sent as reported. A position that is missing from the snapshot
// is neither swapped nor refused.
TEST_F(TradeRaysPositionsTest, DraggedLevelsAreSentOnTheRightRoles) {
  struct Case {
    const char* name;
    bool sell;
    bool in_snapshot;
    std::optional<double> report_sl, report_tp;
    bool sent;
    std::optional<double> sl, tp;
  } cases[] = {
      {"stop past the price becomes the target", false, true, 1.1005, 1.1050, true, 1.0950, 1.1005},
      {"stop at the price is refused", false, true, 1.1000, 1.1050, false, {}, {}},
      {"stop below the price is sent", false, true, 1.0990, 1.1050, true, 1.0990, 1.1050},
      {"both moved: sent as reported", false, true, 1.0900, 1.1100, true, 1.0900, 1.1100},
      {"target below the entry becomes the stop", false, true, 1.0950, 1.0980, true, 1.0980, 1.1050},
      {"not in the snapshot: sent as dragged", false, false, 1.1005, 1.1050, true, 1.1005, 1.1050},
      {"a sell's target above the entry becomes the stop", true, true, std::nullopt, 1.2010, true, 1.2010, 1.1900},
      {"nothing moved", false, true, 1.0950, 1.1050, false, {}, {}},
      {"moved by less than 1e-12", false, true, 1.0950 + 1e-13, 1.1050, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    if (c.sell) {
      // Entry 1.2000, current 1.1990, target 1.1900, no stop.
      m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 101, 1.2000, std::nullopt, 1.1900,
                                    QStringLiteral("sell"), 0.1, ACCT);
      // The dragged target 1.2010 lies above the sell's entry 1.2000, so it becomes the stop while
      // 1.1900 stays as the target.
      host_->live.push_back(live_row(101, 1, 1.2000, 1.1990, std::nullopt, 1.1900));
      host_->advance(100);
    } else {
      open_buy(101, c.in_snapshot);
    }
    m_->handle_trade_positions_changed(1, QStringLiteral("eurusd"),
                                       report(101, c.sell ? 1.2000 : 1.1000, c.report_sl, c.report_tp));
    // The modify waits 260 ms after the report, so 259 ms must show no call, and the last
    // millisecond brings it.
    host_->advance(259);
    EXPECT_TRUE(host_->modifies.empty()) << "not before 260 ms";
    host_->advance(1);
    if (!c.sent) {
      EXPECT_TRUE(host_->modifies.empty());
      continue;
    }
    ASSERT_EQ(host_->modifies.size(), 1u);
    const Modify& mod = host_->modifies[0];
    EXPECT_EQ(mod.ticket, 101);
    EXPECT_EQ(mod.symbol, QStringLiteral("EURUSD"));
    EXPECT_EQ(mod.sl, c.sl);
    EXPECT_EQ(mod.tp, c.tp);
    // The drawn pair has to match what was sent, after any swap, and not what the chart reported.
    EXPECT_EQ(drawn(), (TradeRaysManager::LevelPair{c.sl, c.tp}));
    EXPECT_EQ(host_->bursts, 1);
  }
}

// The refusal takes effect within the report call itself. The message, the restored levels and the
// cleared drag state are checked before the clock moves.
TEST_F(TradeRaysPositionsTest, AnImmediateTriggerRestoresTheSnapshotLevels) {
  open_buy();
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.1000, 1.1050));
  EXPECT_EQ(host_->status, QStringLiteral("Ignored immediate-trigger trade level for ticket=101."));
  EXPECT_EQ(host_->status_ms, 5000);
  EXPECT_EQ(drawn(), (TradeRaysManager::LevelPair{1.0950, 1.1050}));
  EXPECT_TRUE(m_->_position_drag_state.empty());
  host_->advance(1000);
  EXPECT_TRUE(host_->modifies.empty());
  // The chart still shows the line where it was dropped, so putting back the record is not enough.
  // The redraw sends entry, stop and target again.
  EXPECT_EQ(host_->views[1].last_positions()["shapes"].size(), 3u) << "the lines were redrawn";
}

// Each new report restarts the 260 ms wait and replaces the queued levels. Drags at 0, 100 and 200
// ms therefore give one call at 460 ms with the last stop, 1.0920.
TEST_F(TradeRaysPositionsTest, ThreeDragsWithinTheDelaySendOneModify) {
  open_buy();
  std::int64_t last_drag = 0;
  for (const double sl : {1.0940, 1.0930, 1.0920}) {
    last_drag = host_->now;
    m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, sl, 1.1050));
    host_->advance(100);
  }
  host_->advance(1000);
  ASSERT_EQ(host_->modifies.size(), 1u);
  EXPECT_EQ(host_->modifies[0].sl, 1.0920);
  EXPECT_EQ(host_->modifies[0].at, last_drag + 260);

  // The same position dragged on two charts: two keys, two modifies.
  m_->create_lines_for_position(2, QStringLiteral("EURUSD"), 101, 1.1000, 1.0920, 1.1050, QStringLiteral("buy"),
                                0.1, ACCT);
  // Lets the hold that follows the first modify run out, so the two new drags start from a settled
  // state.
  host_->advance(6000);
  host_->modifies.clear();
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0910, 1.1050));
  m_->handle_trade_positions_changed(2, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0900, 1.1050));
  host_->advance(300);
  // The queue is keyed by chart and uid, so a drag on one chart does not replace the one waiting
  // on the other.
  EXPECT_EQ(host_->modifies.size(), 2u);
}

// A new level is drawn before the broker has agreed to it, so a failure has to take it back.
// Reports that arrive just afterwards may still carry the refused level and would send it again.
TEST_F(TradeRaysPositionsTest, AFailedModifyRestoresTheLinesAndIgnoresReportsBriefly) {
  open_buy();
  host_->modify_ok = false;
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0990, 1.1050));
  EXPECT_EQ(drawn(), (TradeRaysManager::LevelPair{1.0990, 1.1050})) << "drawn while queued";
  host_->advance(260);
  ASSERT_EQ(host_->modifies.size(), 1u);
  EXPECT_EQ(drawn(), (TradeRaysManager::LevelPair{1.0950, 1.1050}));
  EXPECT_TRUE(m_->_position_drag_state.empty());
  EXPECT_EQ(host_->bursts, 0);

  // The broker would accept from here on, so a missing second call can only come from the ignore
  // window.
  host_->modify_ok = true;
  host_->advance(500);
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0980, 1.1050));
  host_->advance(300);
  EXPECT_EQ(host_->modifies.size(), 1u) << "500 ms after the failure: ignored";

  // 260 ms are spent on the debounce again, but the window is judged when the report arrives. At
  // 900 ms it has passed, and the same report is now sent.
  host_->advance(100);  // 900 ms after the failure
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0980, 1.1050));
  host_->advance(300);
  ASSERT_EQ(host_->modifies.size(), 2u);
  EXPECT_EQ(host_->modifies[1].sl, 1.0980);
}

TEST_F(TradeRaysPositionsTest, APollWithinTheHoldKeepsTheDraggedStop) {
  open_buy();
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0990, 1.1050));
  host_->advance(260);
  ASSERT_EQ(host_->modifies.size(), 1u);
  // A successful modify keeps the chart's redraws suspended, so a flush cannot draw old levels
  // over the dragged line.
  EXPECT_TRUE(m_->_trade_chart_sync_is_suspended(1));

  // A poll that still has the stop from before the drag, as when it was read before the broker
  // applied the change.
  const std::vector<Json> stale{live_row(101, 0, 1.1, 1.1, 1.0950, 1.1050)};
  host_->advance(3000);
  m_->sync_open_positions_cache(stale, ACCT);
  EXPECT_EQ(drawn(), (TradeRaysManager::LevelPair{1.0990, 1.1050})) << "3 s after: the dragged stop stays";

  // The poll now agrees with the dragged stop, which ends the hold 3 s in, without waiting for its
  // 5 s.
  const std::vector<Json> fresh{live_row(101, 0, 1.1, 1.1, 1.0990, 1.1050)};
  m_->sync_open_positions_cache(fresh, ACCT);
  EXPECT_TRUE(m_->_position_drag_state.empty()) << "the broker's confirmation ends the hold";

  // Once the hold is over a poll's levels win again.
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0985, 1.1050));
  // 260 ms until the modify and 5001 ms more, one past the hold. The broker never confirmed
  // 1.0985, so the poll's 1.0950 takes over.
  host_->advance(260 + 5001);
  m_->sync_open_positions_cache(stale, ACCT);
  EXPECT_EQ(drawn(), (TradeRaysManager::LevelPair{1.0950, 1.1050}));
}

TEST_F(TradeRaysPositionsTest, LinesRemovedDuringTheModifyAreNotBroughtBack) {
  open_buy();
  // Erases the manager's records for this key while it is inside position_modify. After the call
  // it has to look them up again; writing the levels back would revive lines of a position that is
  // gone.
  host_->during_modify = [this] { m_->remove_position_lines(101, ACCT); };
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0990, 1.1050));
  host_->advance(260);
  ASSERT_EQ(host_->modifies.size(), 1u);
  EXPECT_TRUE(m_->_position_drag_state.empty());
  EXPECT_TRUE(m_->_last_prices.empty());
  // The modify itself succeeded, but with no record left the steps that follow a success are
  // skipped.
  EXPECT_EQ(host_->bursts, 0);
}

// Each text leaves the drag state empty, so nothing is queued. The entry-only case shows that a
// moved entry line is not taken as a level.
TEST_F(TradeRaysPositionsTest, ReportsThatAreIgnored) {
  open_buy();
  // Adds the shape with push_back so that "shapes" is surely a list of one, whatever brace
  // initialisation would make of a lone object.
  const auto shapes_text = [](const Json& shape) {
    Json payload = Json::object();
    payload["shapes"] = Json::array();
    payload["shapes"].push_back(shape);
    return QString::fromStdString(json_compact(payload));
  };
  Json text_price = line(101, "sl", 1.0);
  // Read as a number this would be a moved stop. Text is refused for prices, although a ticket may
  // come as text.
  text_price["p"] = "1.0990";
  struct Case {
    const char* name;
    QString text;
  } cases[] = {
      {"not JSON", QStringLiteral("{\"shapes\": [")},
      {"empty", QString()},
      {"no shapes list", QStringLiteral("{\"shapes\": {}}")},
      {"another account's line", shapes_text(line(101, "sl", 1.0990, QStringLiteral("trade-account:x")))},
      {"price not a number", shapes_text(text_price)},
      {"entry only", shapes_text(line(101, "entry", 1.2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), c.text);
    EXPECT_TRUE(m_->_position_drag_state.empty());
  }
  // The same report starts a drag in other tests. Without a selected account there is nothing to
  // match the line's account with.
  host_->account.reset();
  m_->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), report(101, 1.1000, 1.0990, 1.1050));
  EXPECT_TRUE(m_->_position_drag_state.empty()) << "no tradable account selected";
  // Moves well past the 260 ms debounce to show that no timer was left waiting from any of the
  // reports.
  host_->advance(1000);
  EXPECT_TRUE(host_->modifies.empty());
}

// The drawings report goes down the same path as the positions report: the trade lines are picked
// out, the trend line is passed over, and the modify follows after the same 260 ms.
TEST_F(TradeRaysPositionsTest, DrawingsReportsCarryTheSameLines) {
  open_buy();
  Json drawings = json_parse(report(101, 1.1000, 1.0990, 1.1050)).value();
  drawings["shapes"].push_back(Json{{"type", "trend"}, {"id", "t1"}});
  m_->handle_drawings_changed(1, QStringLiteral("EURUSD"), QStringLiteral("H1"),
                              QString::fromStdString(json_compact(drawings)));
  host_->advance(260);
  ASSERT_EQ(host_->modifies.size(), 1u);
  EXPECT_EQ(host_->modifies[0].sl, 1.0990);
}

}  // namespace
}  // namespace orvanta::test
