// Pending-order lines against the user and the book: which payload lines
// count, previews, the sync's grace, fills turning into managed positions,
// and records of other accounts.

#include <gtest/gtest.h>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/pending_drag_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta::test {
namespace {

// Account key of demo account 77, the one SetUp() caches and connects. feed() and sync() pass it
// by default, so a record stamped with it counts as the polled account's own.
constexpr char KEY[] = "trade-account:orvanta:demo:77";
const QString TAG = QStringLiteral("magic_00000000bb");

// Calls the payload handler and the line sync directly, with records put straight into the store.
// Queued sends collect in shots_, line calls in probes_ and time is now_, so no test here waits on
// a real clock. The demo repository is global state, hence the reset before and after each test.
class PendingLinesTest : public PendingDragTest {
 protected:
  void SetUp() override {
    PendingDragTest::SetUp();
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}, {QStringLiteral("XAUUSD"), 1}});
    // A fatal failure here leaves SetUp() before connect_demo(), and gtest then skips the test
    // body, so no test runs against an account that was not cached.
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    connect_demo();
  }
  void TearDown() override {
    PendingDragTest::TearDown();
    demo::_reset_repo_for_testing();
  }
  // Writes the three connection fields directly instead of selecting the account. Tests drop the
  // session to play a lost connection and call this again to get it back.
  void connect_demo() {
    WindowTradeAccounts& a = window().trade_accounts();
    a._mt5_proxy_host = QStringLiteral("demo-local");
    a._mt5_proxy_port = 1;
    a._mt5_proxy_session = QStringLiteral("demo:77");
  }
  // Indexing with an unknown tag inserts a null record, so absence has to be checked with
  // contains() on the store, not through this helper.
  Json& rec(const QString& tag = TAG) { return trading()._pending_order_states[tag.toStdString()]; }
  // Replaces the whole record, so drag fields left by an earlier step or case are gone afterwards.
  void put(const Json& record) { trading()._pending_order_states[record["client_tag"].get<std::string>()] = record; }
  void feed(int chart_id, std::vector<Json> shapes, const char* key = KEY) {
    trading()._process_pending_order_drawings_payload(chart_id, QStringLiteral("EURUSD"), payload(std::move(shapes)),
                                                      key ? std::optional<QString>(key) : std::nullopt);
  }
  // A null key stands for no selected account. Mind the order of the two lists: open positions
  // first, then the pending orders of the book.
  void sync(const Json& positions, const Json& book, const char* key = KEY) {
    trading()._sync_pending_order_lines(key ? std::optional<QString>(key) : std::nullopt, positions, book);
  }
  // One polled pending order as the broker lists it. The target is 0.0; tests that need one
  // overwrite "tp" in the returned row.
  static Json book_row(std::int64_t ticket, double price, double sl, double volume) {
    return Json{{"ticket", ticket},
                {"order", ticket},
                {"symbol", "EURUSD"},
                {"type", 2},
                {"type_name", "buy_limit"},
                {"volume_current", volume},
                {"price_open", price},
                {"sl", sl},
                {"tp", 0.0},
                {"magic", 2026},
                {"comment", "Orvanta-magic"}};
  }
};

// Each case starts from the same Magic order, entry 1.1 and stop 1.098, and feeds one payload.
// Either exactly one change is queued or the record stays equal in every field.
TEST_F(PendingLinesTest, WhichPayloadLinesCount) {
  struct Case {
    const char* name;
    int chart_id;
    std::vector<Json> shapes;
    std::optional<double> queued_sl;  // none: nothing queued, the record untouched
    const char* owner = KEY;
  };
  const Case cases[] = {
      {"the home chart", 1, {line(TAG, "order", 1.1), line(TAG, "sl", 1.097)}, 1.097},
      {"another chart changes nothing", 2, {line(TAG, "order", 1.1), line(TAG, "sl", 1.097)}, std::nullopt},
      {"the tag in another case is no pending line", 1, {line(TAG, "sl", 1.097, "Trade_Pending_Order")}, std::nullopt},
      {"a shape type in capitals counts", 1, {line(TAG, "sl", 1.097, "trade_pending_order", "HLINE")}, 1.097},
      {"a price of 0 is ignored", 1, {line(TAG, "order", 1.1), line(TAG, "sl", 0.0)}, std::nullopt},
      {"a missing stop line never removes the stop", 1, {line(TAG, "order", 1.1)}, std::nullopt},
      {"of two lines of one role the later counts",
       1,
       {line(TAG, "sl", 1.096), line(TAG, "order", 1.1), line(TAG, "sl", 1.097)},
       1.097},
      {"the stop where it was is no change", 1, {line(TAG, "sl", 1.098)}, std::nullopt},
      {"a record of another account", 1, {line(TAG, "sl", 1.097)}, std::nullopt, "trade-account:orvanta:demo:78"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // shots_ keeps growing over the loop, so without this a change queued by an earlier case would
    // be counted again.
    shots_.clear();
    const Json record = magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(c.owner));
    put(record);
    feed(c.chart_id, c.shapes);
    if (!c.queued_sl) {
      EXPECT_TRUE(shots_.empty());
      // Comparing the whole record also catches a stray drag field or a moved price, which a check
      // of the stop alone would miss.
      EXPECT_EQ(rec(), record);
      continue;
    }
    EXPECT_EQ(shots_.size(), 1u);
    EXPECT_NEAR(rec()["sl"].get<double>(), *c.queued_sl, 1e-12);
    // The stop from before the drag is kept beside the new one: sl becomes 1.097 while
    // drag_prev_sl holds 1.098. It is the value a later payload is compared with to see that the
    // line came back.
    EXPECT_NEAR(rec()["drag_prev_sl"].get<double>(), 1.098, 1e-12);
    EXPECT_EQ(rec()["drag_dirty"], true);
  }

  // Nothing without an account key or shapes.
  shots_.clear();
  // The last case left a record of account 78. With a fresh one owned by KEY, the stop at 1.097
  // would count, so the missing key alone explains why nothing is queued.
  put(magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY)));
  feed(1, {line(TAG, "sl", 1.097)}, nullptr);
  // "shapes" is a string here instead of an array, which must be ignored without touching the
  // record.
  trading()._process_pending_order_drawings_payload(1, "EURUSD", Json{{"shapes", "x"}}, QString::fromLatin1(KEY));
  EXPECT_TRUE(shots_.empty());
}

TEST_F(PendingLinesTest, DraggedAwayAndBack) {
  // With a drag recorded the lines at the pre-drag values end it: the
  // queued change is dropped with the drag fields and the values stand.
  put(magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY)));
  // Moves the stop from 1.098 to 1.096, which queues one change and gives the record a drag_token.
  // The entry line stays at 1.1.
  feed(1, {line(TAG, "order", 1.1), line(TAG, "sl", 1.096)});
  ASSERT_EQ(shots_.size(), 1u);
  ASSERT_TRUE(rec().contains("drag_token"));
  feed(1, {line(TAG, "order", 1.1), line(TAG, "sl", 1.098)});
  EXPECT_FALSE(rec().contains("drag_token"));
  EXPECT_FALSE(rec().contains("drag_change_sl"));
  EXPECT_NEAR(rec()["sl"].get<double>(), 1.098, 1e-12);
  fire_shots();  // the old token finds nothing to send
  // Neither a success nor a failure text appeared, so the shot that was still queued ended without
  // sending.
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(PendingLinesTest, AMovingLineIsAPreviewEvenWithoutAConnectionOrInTheIgnoreTime) {
  // The drag context is read from the chart view's moving drawing, so this test needs panels with
  // real views.
  QList<ChartPanel*> panels = open_panels({"EURUSD"}, /*with_views=*/true);
  NativeChartView* view = panels[0]->view;
  ASSERT_NE(view, nullptr);
  const Json lines = payload({line(TAG, "order", 1.1), line(TAG, "sl", 1.097)});
  view->drawing_tools()->set_drawings_state(lines, /*silent=*/true);
  // Index 1 is the stop line of the payload above, which is why the context below reports the role
  // "sl".
  view->_moving_drawing_id = QString::fromStdString(lines["shapes"][1]["id"].get<std::string>());
  const auto [ctx_tag, ctx_role] = trading()._pending_order_drag_context(1);
  ASSERT_EQ(ctx_tag, std::optional<QString>(TAG));
  EXPECT_EQ(ctx_role, std::optional<QString>("sl"));

  window().trade_accounts()._mt5_proxy_session.reset();
  Json record = magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY));
  put(record);
  feed(1, {line(TAG, "order", 1.1), line(TAG, "sl", 1.097)});
  EXPECT_TRUE(shots_.empty());
  // A preview holds the record for 1800 ms from now and takes the new stop at once, but sets no
  // drag_token, so nothing is waiting to be sent.
  EXPECT_EQ(rec()["drag_hold_until_ms"], now_ + 1800);
  EXPECT_EQ(rec()["sl"], 1.097);
  EXPECT_EQ(rec()["drag_prev_sl"], 1.098);
  EXPECT_FALSE(rec().contains("drag_token"));

  connect_demo();
  // The local record still has the stop at 1.098 and no drag fields. Putting it back undoes the
  // first preview, so the 1.097 checked below must come from this feed, inside the ignore time.
  record["ignore_until_ms"] = now_ + 1000;
  put(record);
  feed(1, {line(TAG, "order", 1.1), line(TAG, "sl", 1.097)});
  EXPECT_TRUE(shots_.empty());
  EXPECT_EQ(rec()["sl"], 1.097);

  // Released, the line is read as a change; without a connection nothing is queued.
  view->_moving_drawing_id.reset();
  window().trade_accounts()._mt5_proxy_session.reset();
  feed(1, {line(TAG, "order", 1.1), line(TAG, "sl", 1.097)});
  EXPECT_TRUE(shots_.empty());
  EXPECT_EQ(trading()._pending_order_drag_context(1).first, std::nullopt);
}

TEST_F(PendingLinesTest, MissingOrdersKeepTheirLinesForTheGraceAndComeBack) {
  Json record = magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY));
  // Last seen 5 s ago is already longer than the 1.8 s grace, yet the first sync keeps the record.
  // The grace runs from the first sync that misses the order, not from last_seen_ms.
  record["last_seen_ms"] = now_ - 5000;
  put(record);
  open_panels({"EURUSD"});
  const Json none = Json::array();
  const Json listed = Json::array({book_row(5, 1.1, 1.098, 0.2)});

  sync(none, none);
  ASSERT_TRUE(trading()._pending_order_states.contains(TAG.toStdString()));
  EXPECT_EQ(rec()["missing_since_ms"], now_);
  now_ += 1000;
  sync(none, listed);
  // Being listed again sets the start of the absence back to 0, so a later miss gets the full
  // grace.
  EXPECT_EQ(rec()["missing_since_ms"], 0);
  EXPECT_EQ(rec()["last_seen_ms"], now_);
  // Counted from the start: missed at 0, listed at 1000, missed again at 1500. At 3300 the second
  // absence is exactly 1800 ms old and the lines stay; at 3301 they go. Had the first miss still
  // counted, 3300 would be too late.
  now_ += 500;
  sync(none, none);
  now_ += 1800;
  sync(none, none);
  ASSERT_TRUE(trading()._pending_order_states.contains(TAG.toStdString())) << "1.8 s is still within the grace";
  EXPECT_EQ(probe_calls("remove_pending_order_line").size(), 0u);
  now_ += 1;
  sync(none, none);
  EXPECT_FALSE(trading()._pending_order_states.contains(TAG.toStdString()));
  EXPECT_EQ(probe_calls("remove_pending_order_line"), std::vector<QString>{TAG});
  // The sync ends by pruning lines on the charts with the list of tags to keep, which is empty
  // once the last record has gone.
  EXPECT_EQ(probes_.back().first, "prune_pending_orders");
  EXPECT_TRUE(probes_.back().second["keep"].empty());
}

TEST_F(PendingLinesTest, FoundOrdersTakeTheBookAndMoveToAChartShowingTheirSymbol) {
  // The panels get chart ids by position: XAUUSD is chart 1 and EURUSD chart 2. Both records have
  // to end on chart 2.
  open_panels({"XAUUSD", "EURUSD"});
  Json own = magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY));
  // Leaves the own record without a target, so the 1.11 expected below can only have come from the
  // book.
  own.erase("tp");
  put(own);
  Json found = magic_record("mt5-order-6", 6, 1.2, 1.19, 0.3, QString::fromLatin1(KEY));
  // Even with this flag false and no comment, the record tagged mt5-order-6 takes price, stop,
  // target and volume from the book.
  found["book_authoritative"] = false;
  found["comment"] = "";
  put(found);
  Json row6 = book_row(6, 1.21, 1.18, 0.4);
  row6["tp"] = 1.25;
  row6["comment"] = "";
  // Price, stop and volume all differ from the own record, so the checks can tell a kept value
  // from one copied out of the book.
  Json row5 = book_row(5, 1.1005, 1.0975, 0.25);
  row5["tp"] = 1.11;
  sync(Json::array(), Json::array({row5, row6}));

  // This terminal's own values stay; only what it lacks comes from the book.
  EXPECT_EQ(rec()["price"], 1.1);
  EXPECT_EQ(rec()["sl"], 1.098);
  EXPECT_EQ(rec()["tp"], 1.11);
  EXPECT_EQ(rec()["volume"], 0.2);
  // The book's volume is stored beside the own one: volume stays 0.2 while broker_volume becomes
  // 0.25.
  EXPECT_EQ(rec()["broker_volume"], 0.25);
  EXPECT_EQ(rec()["chart_id"], 2);
  EXPECT_EQ(rec("mt5-order-6")["price"], 1.21);
  EXPECT_EQ(rec("mt5-order-6")["sl"], 1.18);
  EXPECT_EQ(rec("mt5-order-6")["tp"], 1.25);
  EXPECT_EQ(rec("mt5-order-6")["volume"], 0.4);
  std::vector<int> charts;
  for (const auto& [call, args] : probes_) {
    if (call == "create_pending_order_line") {
      charts.push_back(args["chart_id"].get<int>());
      EXPECT_EQ(args["delay_ms"], 35);
    }
  }
  EXPECT_EQ(charts, (std::vector<int>{2, 2}));
  ASSERT_EQ(probes_.back().first, "prune_pending_orders");
  // Array equality depends on order; the tags are expected in ascending order, "magic_" before
  // "mt5-".
  EXPECT_EQ(probes_.back().second["keep"], Json::array({TAG.toStdString(), "mt5-order-6"}));
}

// The order has left the book and a matching position is open in the same sync. The record then
// goes at once, without the grace, and what replaces it depends on the position's stop, its
// comment and whether a chart shows the symbol.
TEST_F(PendingLinesTest, FillsBecomeManagedPositionsOnTheHomeChart) {
  struct Case {
    const char* name;
    const char* comment;
    double sl;
    bool chart_shows_symbol;
    const char* kind;  // none: no money management
    bool lines;
  };
  const Case cases[] = {
      {"a Magic fill", "Orvanta-magic", 1.098, true, "magic", true},
      {"a comment without a kind counts as magic", "", 1.098, true, "magic", true},
      {"the comment's kind", "Orvanta-parallel", 1.098, true, "parallel", true},
      {"without a stop: lines only", "Orvanta-magic", 0.0, true, nullptr, true},
      {"no chart shows the symbol: the record just goes", "Orvanta-magic", 1.098, false, nullptr, false},
  };
  std::int64_t ticket = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ticket per case, from 101 up, keeps a snapshot or uid of an earlier case from
    // satisfying a later one.
    ++ticket;
    probes_.clear();
    trading()._mm_position_management.clear();
    open_panels({c.chart_shows_symbol ? "EURUSD" : "XAUUSD"});
    Json record = magic_record(TAG, 7, 1.1, 1.098, 0.2, QString::fromLatin1(KEY));
    record["comment"] = c.comment;
    put(record);
    // The position's ticket differs from the order's 7, so the two are not joined by equal
    // tickets. Its stop comes from the case while the record keeps 1.098: with 0.0 here no money
    // management starts, so the position's stop decides.
    const Json position = Json{{"ticket", ticket},     {"symbol", "EURUSD"},   {"type", 0}, {"volume", 0.2},
                               {"price_open", 1.1},    {"sl", c.sl},           {"tp", 0.0}, {"magic", 2026},
                               {"comment", c.comment}, {"time", 1'700'000'000}};
    sync(Json::array({position}), Json::array());
    EXPECT_FALSE(trading()._pending_order_states.contains(TAG.toStdString()));
    EXPECT_EQ(probe_calls("remove_pending_order_line"), std::vector<QString>{TAG});
    const Json snap = trading()._trade_rays->get_position_snapshot(ticket, QString::fromLatin1(KEY));
    EXPECT_EQ(snap["chart_ids"], c.lines ? Json::array({1}) : Json::array()) << snap.dump();
    // Managed positions are stored under account key and ticket, for example
    // trade-account:orvanta:demo:77:101.
    const QString uid = QString::fromLatin1(KEY) + ":" + QString::number(ticket);
    const auto& states = trading()._mm_position_management;
    if (!c.kind) {
      EXPECT_TRUE(states.empty());
      continue;
    }
    ASSERT_EQ(states.count(uid), 1u);
    EXPECT_EQ(states.at(uid)["open_trade_kind"], c.kind);
    EXPECT_EQ(states.at(uid)["discovered_via"], "pending");
    EXPECT_EQ(states.at(uid)["chart_id"], 1);
  }
}

TEST_F(PendingLinesTest, OtherAccountsRecordsGoAndNoAccountClearsEverything) {
  open_panels({"EURUSD"});
  put(magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY)));
  put(magic_record("magic_00000000cc", 6, 1.1, 1.098, 0.2, "trade-account:orvanta:demo:78"));
  // The key is erased, not left as an empty text, so the record has no owner field at all.
  Json keyless = magic_record("magic_00000000dd", 8, 1.1, 1.098, 0.2, "");
  keyless.erase("account_key");
  put(keyless);
  // Order 6 is missing from the book too, but a missing order would get the grace. That its record
  // goes in the first sync is due to its other account.
  const Json book = Json::array({book_row(5, 1.1, 1.098, 0.2), book_row(8, 1.1, 1.098, 0.2)});
  sync(Json::array(), book);
  EXPECT_EQ(probe_calls("remove_pending_order_line"), std::vector<QString>{"magic_00000000cc"});
  EXPECT_TRUE(trading()._pending_order_states.contains(TAG.toStdString()));
  EXPECT_TRUE(trading()._pending_order_states.contains("magic_00000000dd")) << "a keyless record is the polled one's";
  EXPECT_FALSE(trading()._pending_order_states.contains("magic_00000000cc"));

  // The book still lists orders 5 and 8; without an account key this does not matter and the whole
  // store is emptied.
  sync(Json::array(), book, nullptr);
  EXPECT_TRUE(trading()._pending_order_states.empty());
  EXPECT_EQ(probes_.back().first, "clear_all_pending_order_lines");
}

}  // namespace
}  // namespace orvanta::test
