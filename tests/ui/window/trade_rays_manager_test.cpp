// The trade line manager against a fake window and fake chart views: records,
// the per-chart flush and its payloads, the profit throttle, prune and the
// drag suspension.

#include <QStringList>

#include "trade_rays_fixture.h"
#include "widgets/safe_dispatch.h"

namespace orvanta::test {
namespace {

// Drives TradeRaysManager through a fake host, clock and chart views, and checks its records as
// well as the payloads the charts receive. Placing a position writes a record keyed by chart and
// uid, then asks for a delayed redraw, so a test must move the clock with advance() or drain()
// before it looks at a view. The redraw sends position lines in one payload and drawings with
// pending lines merged in as another, both filtered by the panel's symbol and the account. _meta,
// _last_prices and _new_position_hold_until_ms describe the same positions and have to be filled
// and emptied together.
const QString ACCT = QStringLiteral("trade-account:demo:1001");

// Keeps the payload's order, so comparing with a QStringList also checks the drawing order. A
// payload without "shapes" gives an empty list, and a shape without an id adds an empty string, so
// the list still has one entry per shape.
QStringList ids_of(const Json& payload) {
  QStringList out;
  if (!payload.is_object() || !payload.contains("shapes")) return out;
  for (const Json& s : payload["shapes"]) out << QString::fromStdString(s.value("id", std::string()));
  return out;
}

// Returns the keys in the order the object iterates them. The expected lists below are not
// alphabetical, so they hold only while Json keeps insertion order and the manager writes its
// fields in that sequence.
std::vector<std::string> keys_of(const Json& obj) {
  std::vector<std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
  return out;
}

// A buy limit at 1.25 with its stop below and its target above, owned by ACCT and without a broker
// ticket. Tests overwrite or erase single fields afterwards to get another account, no account or
// a ticket.
Json pending_state(const char* tag, const char* state, const char* symbol = "GBPUSD", int chart_id = 2) {
  return Json{{"client_tag", tag},    {"chart_id", chart_id},   {"symbol", symbol},  {"side", "buy"},
              {"volume", 0.5},        {"order_kind", "buy_limit"}, {"price", 1.25},  {"sl", 1.24},
              {"tp", 1.27},           {"account_key", ACCT.toStdString()}, {"state", state}, {"order_ticket", 0}};
}

// A refused call has to return before it touches a map or starts a timer. The cases share one
// manager, so a record left behind by one of them would also show up in those after it.
TEST_F(TradeRaysTest, RefusedCreationsLeaveNoRecordAndNoTimer) {
  struct Case {
    const char* name;
    int chart;
    const char* symbol;
    std::int64_t ticket;
    double entry;
  } cases[] = {{"ticket 0", 1, "EURUSD", 0, 1.1},
               {"entry 0", 1, "EURUSD", 42, 0.0},
               {"chart 0", 0, "EURUSD", 42, 1.1},
               {"blank symbol", 1, "   ", 42, 1.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_->create_lines_for_position(c.chart, QString::fromLatin1(c.symbol), c.ticket, c.entry, 1.09);
    EXPECT_TRUE(m_->_meta.empty());
    EXPECT_TRUE(m_->_last_prices.empty());
    EXPECT_TRUE(m_->_new_position_hold_until_ms.empty());
    EXPECT_EQ(host().timers_waiting(), 0);
  }
}

TEST_F(TradeRaysTest, UidsAndSlugs) {
  // Without an account the uid falls back to the "ticket:" prefix. The next checks show that a
  // blank account counts as none, that outer spaces are trimmed, and that a ticket given as
  // numeric text is read as a number.
  EXPECT_EQ(TradeRaysManager::_make_uid(std::nullopt, 42), QStringLiteral("ticket:42"));
  EXPECT_EQ(TradeRaysManager::_make_uid(QStringLiteral("  "), Json("42")), QStringLiteral("ticket:42"));
  EXPECT_EQ(TradeRaysManager::_make_uid(QStringLiteral(" trade-account:demo:7 "), 42),
            QStringLiteral("trade-account:demo:7:42"));
  // Ticket text that is not a number becomes 0 and does not throw. Ticket 0 is also the value that
  // create_lines_for_position refuses.
  EXPECT_EQ(TradeRaysManager::_make_uid(std::nullopt, Json("x")), QStringLiteral("ticket:0"));

  // The slug becomes part of the shape ids. Hyphens at the ends are dropped, and a uid that leaves
  // nothing falls back to "trade". The last case uses a character that takes two UTF-16 units: 100
  // repeats have a QString size of 200, and the cut must leave 96 characters of size 192. Cutting
  // by size would leave 48 of them.
  struct Case {
    const char* name;
    QString uid;
    QString slug;
  } cases[] = {
      {"colons become hyphens", QStringLiteral("trade-account:demo:7:42"), QStringLiteral("trade-account-demo-7-42")},
      {"punctuation only", QStringLiteral(":::!!--"), QStringLiteral("trade")},
      {"Cyrillic kept", QStringLiteral(":Счёт:42:"), QStringLiteral("Счёт-42")},
      {"200 characters cut to 96", QString(200, QLatin1Char('a')), QString(96, QLatin1Char('a'))},
      {"cut counts code points", QString::fromUcs4(U"𝐀").repeated(100), QString::fromUcs4(U"𝐀").repeated(96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TradeRaysManager::_uid_slug(c.uid), c.slug);
  }
}

// The record is keyed by chart and uid, and the symbol is normalised to upper case, so "eurusd"
// and "EURUSD" meet in one record.
TEST_F(TradeRaysTest, CreateTwiceKeepsOneRecordAndEarlierSideAndVolume) {
  m_->create_lines_for_position(3, QStringLiteral("eurusd"), 42, 1.1, 1.09, std::nullopt, QStringLiteral("BUY"), 0.1);
  host().advance(100);
  // The call leaves out the stop, side and volume, and they are treated differently. The missing
  // stop clears the drawn one, since the levels are replaced as a pair, while side and volume keep
  // their earlier "buy" and 0.1.
  m_->create_lines_for_position(3, QStringLiteral("EURUSD"), 42, 1.1005, std::nullopt, 1.12);
  ASSERT_EQ(m_->_meta.size(), 1u);
  const Json& rec = m_->_meta.front().second;
  EXPECT_EQ(rec["uid"], ACCT.toStdString() + ":42");
  EXPECT_EQ(rec["symbol"], "EURUSD");
  EXPECT_EQ(rec["side"], "buy");
  EXPECT_EQ(rec["volume"], 0.1);
  EXPECT_EQ(rec["entry"], 1.1005);
  // The pair holds the stop first and the target second. An empty optional means that no such line
  // is drawn.
  const auto& drawn = m_->_last_prices.at({3, ACCT + QStringLiteral(":42")});
  EXPECT_FALSE(drawn.first.has_value());
  EXPECT_EQ(drawn.second, 1.12);
  // The hold starts again with the second call.
  EXPECT_EQ(m_->_new_position_hold_until_ms.at({3, ACCT + QStringLiteral(":42")}), host().now + 5000);
}

// A chart has one pending flush at a time. A later request neither adds a timer nor moves the
// first one, but it does replace the account the flush will draw for.
TEST_F(TradeRaysTest, TwoRequestsFlushOnceAtTheFirstDelayWithTheSecondAccount) {
  const QString other = QStringLiteral("trade-account:demo:2002");
  m_->create_lines_for_position(2, QStringLiteral("EURUSD"), 1, 1.1, std::nullopt, std::nullopt, {}, {}, ACCT);
  m_->create_lines_for_position(2, QStringLiteral("EURUSD"), 2, 1.2, std::nullopt, std::nullopt, {}, {}, other);
  // Runs the flushes that the two creations asked for, so that the payloads counted below come
  // only from the explicit requests.
  drain();
  view(2).positions.clear();

  m_->_schedule_chart_flush(2, ACCT, 35);
  host().advance(5);
  // Asks for delay 0 at 5 ms, yet the flush stays due at 35 ms. At 5 + 29 = 34 ms the view is
  // still empty, and one more millisecond brings the single payload.
  m_->_schedule_chart_flush(2, other, 0);
  host().advance(29);
  EXPECT_TRUE(view(2).positions.empty());
  host().advance(1);
  ASSERT_EQ(view(2).positions.size(), 1u);
  // Only ticket 2 is drawn, because the second request's account won. Ticket 1 keeps its record
  // but belongs to ACCT.
  EXPECT_EQ(ids_of(view(2).last_positions()), QStringList{QStringLiteral("trade-trade-account-demo-2002-2-entry")});
  EXPECT_FALSE(view(2).emitted);
  // A second timer from the later request would fire here and raise the count to 2.
  drain();
  EXPECT_EQ(view(2).positions.size(), 1u);
}

// The panel and its view are looked up when the timer fires, not when the redraw is requested. If
// either is absent the request ends there, without the retry that a suspended chart gets.
TEST_F(TradeRaysTest, MissingPanelOrViewDropsTheRedraw) {
  host().panels[2].has_view = false;  // chart 3
  m_->_schedule_chart_flush(3, ACCT, 0);
  m_->_schedule_chart_flush(9, ACCT, 0);  // no such panel
  drain();
  EXPECT_TRUE(view(3).positions.empty());
  EXPECT_EQ(host().timers_waiting(), 0);
  // Chart ids start at 1, so 0 and negative ids are turned away before a timer exists. Chart 9
  // above is different: it gets a timer and fails only at the lookup.
  for (int id : {0, -1}) m_->_schedule_chart_flush(id, ACCT, 0);
  EXPECT_EQ(host().timers_waiting(), 0);
}

// A flush that finds its chart suspended puts itself off by 180 ms and tries again, up to 60
// times. A drag that ends in time costs only a delay, while one that never ends cannot keep a
// timer running for good.
TEST_F(TradeRaysTest, SuspendedRedrawRetriesThenRunsOrIsLost) {
  struct Case {
    const char* name;
    std::int64_t release_after_ms;  // < 0: never released
    bool drawn;
  } cases[] = {{"released after 4 s runs at the next try", 4000, true},
               {"held beyond 60 tries is lost", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the fixture's setup again so that a case does not inherit the clock, the suspension or
    // the payloads of the one before.
    SetUp();
    m_->_on_chart_trade_tool_mode_changed(2, QStringLiteral("trade_line_drag"), true);  // chart 3
    m_->_schedule_chart_flush(3, ACCT, 35);
    if (c.release_after_ms >= 0) {
      host().advance(c.release_after_ms);
      // The mode is compared after trimming and without regard to case, so this ends the drag
      // begun above. The suspension lasts another 650 ms, until 4650 ms.
      m_->_on_chart_trade_tool_mode_changed(2, QStringLiteral(" Trade_Line_Drag "), false);
      EXPECT_TRUE(view(3).positions.empty());
      // Reaches 4649 ms, one short of the end. The tries fall at 35 + 180n ms, so the one at 4535
      // ms was put off again and the next comes at 4715 ms.
      host().advance(649);
      EXPECT_TRUE(view(3).positions.empty());
      // Reaches 4830 ms, which takes in the try at 4715 ms. A span of 181 ms contains a try
      // wherever the 180 ms steps fall, and the view gets a single payload because the draw ends
      // the series.
      host().advance(181);
      EXPECT_EQ(view(3).positions.size(), 1u);
    } else {
      // The first try is at 35 ms and 60 more follow 180 ms apart, the last at 10835 ms. The extra
      // 5 s show that neither a draw nor a timer comes later.
      host().advance(35 + 60 * 180 + 5000);
      EXPECT_TRUE(view(3).positions.empty());
      EXPECT_EQ(host().timers_waiting(), 0);
    }
  }
}

// The first argument of the mode call is a zero-based panel index, whereas the suspension is asked
// for by chart id. Index 0 therefore suspends chart 1 and leaves chart 2 free.
TEST_F(TradeRaysTest, OnlyLineDragsSuspendTheChart) {
  struct Case {
    const char* mode;
    bool suspends;
  } cases[] = {{"magic", false},
               {"parallel", false},
               {"trade_line_drag", true},
               {"trade_bracket_drag", true},
               {"PENDING_LINE_DRAG", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    m_->_on_chart_trade_tool_mode_changed(0, QString::fromLatin1(c.mode), true);
    EXPECT_EQ(m_->_trade_chart_sync_is_suspended(1), c.suspends);
    // An active drag has no time limit of its own. The 650 ms begin to count only when the tool
    // reports that it is no longer active.
    host().advance(5000);
    EXPECT_EQ(m_->_trade_chart_sync_is_suspended(1), c.suspends) << "still active";
    m_->_on_chart_trade_tool_mode_changed(0, QString::fromLatin1(c.mode), false);
    EXPECT_EQ(m_->_trade_chart_sync_is_suspended(1), c.suspends);
    // At 649 ms after the release the chart is still held, and at 650 ms it is free, so the end of
    // the window is exclusive.
    host().advance(649);
    EXPECT_EQ(m_->_trade_chart_sync_is_suspended(1), c.suspends);
    host().advance(1);
    EXPECT_FALSE(m_->_trade_chart_sync_is_suspended(1));
    EXPECT_FALSE(m_->_trade_chart_sync_is_suspended(2));
  }
  // Without a panel at the index the chart is index + 1.
  m_->_on_chart_trade_tool_mode_changed(11, QStringLiteral("trade_line_drag"), true);
  // Index 11 lies beyond the panels, so the chart id comes from the index alone, 11 + 1 = 12, and
  // the suspension is still recorded.
  EXPECT_TRUE(m_->_trade_chart_sync_is_suspended(12));
}

// The entry line is locked because an entry price cannot be moved, while the stop stays unlocked
// so that it can be dragged. The profit badge belongs to the entry only. "src" is the chart id
// less one: 0 for chart 1 and 7 for chart 8.
TEST_F(TradeRaysTest, PositionShapesCarryRoleColoursLocksAndSource) {
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, std::nullopt, std::nullopt,
                                QStringLiteral("buy"), 0.1);
  drain();
  Json p = view(1).last_positions();
  ASSERT_EQ(p["shapes"].size(), 1u);
  const Json& entry = p["shapes"][0];
  EXPECT_EQ(p["v"], 1);
  EXPECT_EQ(p["engine"], "native-trade");
  EXPECT_EQ(entry["id"], "trade-trade-account-demo-1001-42-entry");
  EXPECT_EQ(entry["locked"], true);
  EXPECT_EQ(entry["src"], 0);
  EXPECT_EQ(entry["style"]["strokeColor"], "#FFD400");
  EXPECT_EQ(entry["style"]["text"], "BUY 0.1");
  EXPECT_EQ(entry["style"]["profitBadgeText"], "P/L 0.00");
  // Checks the names and their order together, so a field that is added, dropped or moved fails
  // here.
  EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"type", "p", "locked", "id", "src", "style"}));
  EXPECT_EQ(keys_of(entry["style"]),
            (std::vector<std::string>{"tag", "uid", "ticket", "account_key", "symbol", "lineWidth", "dash",
                                      "fontSize", "textAlign", "textVAlign", "side", "volume", "role",
                                      "strokeColor", "textColor", "text", "profitBadgeText", "profitBadgeFill",
                                      "profitBadgeStroke", "profitBadgeTextColor"}));

  // Adds a stop to a position that is already recorded. The empty target stays undrawn, which
  // gives two shapes, with the entry first.
  m_->refresh_position_lines(42, std::nullopt, 1.095, std::nullopt);
  drain();
  p = view(1).last_positions();
  ASSERT_EQ(p["shapes"].size(), 2u);
  EXPECT_EQ(p["shapes"][1]["id"], "trade-trade-account-demo-1001-42-sl");
  EXPECT_EQ(p["shapes"][1]["locked"], false);
  EXPECT_EQ(p["shapes"][1]["style"]["strokeColor"], "#FF3B30");
  EXPECT_FALSE(p["shapes"][1]["style"].contains("profitBadgeText"));

  m_->create_lines_for_position(8, QStringLiteral("EURUSD"), 42, 1.1);
  // Set after the creation but before the flush. The new colour shows that the theme is read at
  // drawing time, again trimmed and without regard to case.
  host().theme = QStringLiteral(" LIGHT ");
  drain();
  EXPECT_EQ(view(8).last_positions()["shapes"][0]["src"], 7);
  EXPECT_EQ(view(8).last_positions()["shapes"][0]["style"]["strokeColor"], "#F97316");
}

// The symbol filter works on the payload and leaves the record alone. A panel that switches away
// receives an empty shape list, which clears its lines, and switching back needs only another
// flush.
TEST_F(TradeRaysTest, RecordOfAnotherSymbolIsNotDrawnUntilThePanelShowsItAgain) {
  m_->create_lines_for_position(4, QStringLiteral("EURUSD"), 7, 1.1);
  host().panels[3].symbol = QStringLiteral("gbpusd ");
  drain();
  EXPECT_TRUE(view(4).last_positions()["shapes"].empty());
  host().panels[3].symbol = QStringLiteral("EURUSD");
  m_->_schedule_chart_flush(4, std::nullopt, 0);
  drain();
  EXPECT_EQ(view(4).last_positions()["shapes"].size(), 1u);
}

// The records are created as tickets 5, 9 and 3 but drawn as 3, 9 and 5. EURUSD comes before
// GBPUSD, and the ticket decides only within a symbol; sorting by ticket alone would put 5 in the
// middle.
TEST_F(TradeRaysTest, PositionsAreOrderedBySymbolThenTicket) {
  host().panels[0].symbol.clear();  // a panel without a symbol draws every record
  m_->create_lines_for_position(1, QStringLiteral("GBPUSD"), 5, 1.3);
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 9, 1.1);
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 3, 1.1);
  drain();
  EXPECT_EQ(ids_of(view(1).last_positions()),
            (QStringList{QStringLiteral("trade-trade-account-demo-1001-3-entry"),
                         QStringLiteral("trade-trade-account-demo-1001-9-entry"),
                         QStringLiteral("trade-trade-account-demo-1001-5-entry")}));
}

// The drawings half reads the view's exported drawings, takes out earlier trade lines by their
// style tag, keeps the other shapes in order and appends lines built from the host's pending
// states. The result replaces the chart's drawings, so a user shape lost on the way would be gone
// from the chart.
TEST_F(TradeRaysTest, DrawingsHalfKeepsUserShapesAndReplacesTradeLines) {
  for (auto& p : host().panels) p.symbol = QStringLiteral("GBPUSD");
  host().panels[0].symbol = QStringLiteral("EURUSD");
  host().pending["pl-1"] = pending_state("pl-1", "placed");
  host().pending["draft-1"] = pending_state("draft-1", "", "GBPUSD", 2);
  host().pending["other"] = pending_state("other", "placed");
  // A state of another account is left out. The one below, which has no account key at all, is
  // drawn for the selected account.
  host().pending["other"]["account_key"] = "trade-account:demo:9999";
  host().pending["anyone"] = pending_state("anyone", "placed");
  host().pending["anyone"].erase("account_key");
  host().pending["anyone"]["order_ticket"] = 77;
  host().pending["pl-1"]["order_ticket"] = 55;
  // The pending tag is written with spaces and capitals and must still be recognised. "u2" has no
  // style at all and counts as the user's own shape, so reading the tag has to cope with a missing
  // style.
  view(2).exported = QString::fromStdString(json_compact(Json{
      {"v", 2},
      {"engine", "native"},
      {"shapes",
       {{{"type", "trend"}, {"id", "u1"}, {"style", {{"tag", "mine"}}}},
        {{"type", "hline"}, {"id", "pending-old-order"}, {"style", {{"tag", " Trade_Pending_Order "}}}},
        {{"type", "hline"}, {"id", "u2"}},
        {{"type", "hline"}, {"id", "trade-x-entry"}, {"style", {{"tag", "trade_sltp"}}}},
        {{"type", "text"}, {"id", "u3"}, {"style", {{"tag", "note"}}}}}}}));
  m_->_schedule_chart_flush(2, std::nullopt, 0);
  m_->_schedule_chart_flush(5, std::nullopt, 0);
  m_->_schedule_chart_flush(1, std::nullopt, 0);
  drain();

  const Json d = view(2).last_drawings();
  EXPECT_EQ(d["engine"], "native");
  // The stamp is taken when the flush runs, before drain() has moved the clock on to its present
  // value.
  EXPECT_EQ(d["ts"], host().now - 1000);
  // User shapes come first, then the pending orders by ticket: 0 for the draft, 55 and 77. The
  // draft gives only its order line although its state holds a stop and a target; a placed order
  // gives all three.
  EXPECT_EQ(ids_of(d), (QStringList{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3"),
                                    QStringLiteral("pending-draft-1-order"), QStringLiteral("pending-pl-1-order"),
                                    QStringLiteral("pending-pl-1-sl"), QStringLiteral("pending-pl-1-tp"),
                                    QStringLiteral("pending-anyone-order"), QStringLiteral("pending-anyone-sl"),
                                    QStringLiteral("pending-anyone-tp")}));
  // Indexes 0 to 2 are the user's shapes, so the draft sits at 3 and the placed order's lines at 4
  // to 6. An empty state is reported as "draft", which leaves the line movable and shows the set
  // buttons.
  const Json& draft = d["shapes"][3];
  EXPECT_EQ(draft["locked"], false);
  EXPECT_EQ(draft["style"]["strokeColor"], "#FF3B30");
  EXPECT_EQ(draft["style"]["text"], "SET: BUY LIMIT");
  EXPECT_EQ(draft["style"]["showSetButtons"], true);
  EXPECT_EQ(draft["style"]["state"], "draft");
  // A placed order is locked and changes colour and wording. Its stop line below stays unlocked.
  const Json& order = d["shapes"][4];
  EXPECT_EQ(order["locked"], true);
  EXPECT_EQ(order["style"]["strokeColor"], "#69C9FF");
  EXPECT_EQ(order["style"]["text"], "ORDER: BUY LIMIT");
  EXPECT_EQ(order["style"]["ticket"], 55);
  EXPECT_EQ(order["src"], 1);
  EXPECT_EQ(keys_of(order["style"]),
            (std::vector<std::string>{"tag", "role", "client_tag", "ticket", "order_ticket", "account_key", "symbol",
                                      "order_kind", "side", "volume", "lineWidth", "dash", "fontSize", "textAlign",
                                      "textVAlign", "strokeColor", "textColor", "text", "state", "showSetButtons",
                                      "setButtonText", "entry_price"}));
  const Json& sl = d["shapes"][5];
  EXPECT_EQ(sl["style"]["fontSize"], 8);
  EXPECT_EQ(sl["style"]["strokeColor"], "#FF3B30");
  EXPECT_EQ(sl["locked"], false);
  // The stop of this buy lies 0.01 under the order price, so the estimate is a loss and the badge
  // stroke is red.
  EXPECT_EQ(sl["style"]["text"], "SL  P/L -0.01");
  EXPECT_EQ(sl["style"]["profitBadgeStroke"], "#FF453A");
  EXPECT_EQ(d["shapes"][6]["style"]["strokeColor"], "#34C759");

  // Chart 5 shows GBPUSD too: the orders placed from chart 2 show there.
  QStringList on5 = ids_of(view(5).last_drawings());
  // Pending lines follow the symbol and not the chart_id in the state, which is 2. "src" still
  // names the chart that draws them, 4 for chart 5.
  EXPECT_TRUE(on5.contains(QStringLiteral("pending-pl-1-tp")));
  EXPECT_EQ(view(5).last_drawings()["shapes"][0]["src"], 4);
  EXPECT_FALSE(on5.contains(QStringLiteral("pending-other-order")));
  // Chart 1 shows EURUSD: no pending line.
  EXPECT_TRUE(view(1).last_drawings()["shapes"].empty());
  EXPECT_EQ(view(1).last_drawings()["v"], 2);
}

// The new drawings are built from the export. If that cannot be read as an object with a "shapes"
// list, writing anything back would wipe the user's shapes, so the drawings half stops while the
// positions half goes on.
TEST_F(TradeRaysTest, UnreadableExportLeavesTheDrawingsAlone) {
  host().pending["pl-1"] = pending_state("pl-1", "placed", "EURUSD", 1);
  for (const char* text : {"{not json", "{\"v\":2}", "{\"v\":2,\"shapes\":{}}", "[1,2]"}) {
    SCOPED_TRACE(text);
    view(1).exported = QString::fromLatin1(text);
    view(1).drawings.clear();
    m_->_schedule_chart_flush(1, std::nullopt, 0);
    drain();
    EXPECT_TRUE(view(1).drawings.empty());
    EXPECT_FALSE(view(1).positions.empty()) << "the positions half still runs";
  }
}

// The call passes no stop or target, yet three lines appear, because they are built from the
// host's pending state and not from the arguments.
TEST_F(TradeRaysTest, EmptyPendingBookRemovesEveryPendingLine) {
  host().pending["pl-1"] = pending_state("pl-1", "placed", "EURUSD", 1);
  m_->create_pending_order_line(1, QStringLiteral("EURUSD"), QStringLiteral("pl-1"), QStringLiteral("buy_limit"),
                                Json(1.25));
  drain();
  ASSERT_EQ(view(1).last_drawings()["shapes"].size(), 3u);
  // Feeds the drawn payload back as the chart's export, as if the chart now held these lines.
  // Without this there would be nothing for the next flush to remove.
  view(1).exported = view(1).drawings.back();
  host().pending = Json::object();
  m_->clear_all_pending_order_lines();
  drain();
  EXPECT_TRUE(view(1).last_drawings()["shapes"].empty());
}

// The call checks its price and starts a timer but records no line of its own. Negative and null
// delays mean 0, text that is not a number falls back to 35 ms, and a usable number is taken as
// given.
TEST_F(TradeRaysTest, PendingRequestsOnlySchedule) {
  struct Case {
    const char* name;
    Json price;
    Json delay;
    int fires_at;  // -1: refused
  } cases[] = {{"price 0", Json(0), Json(0), -1},
               {"price text", Json("x"), Json(0), -1},
               {"negative delay", Json(1.2), Json(-5), 0},
               {"empty delay", Json(1.2), Json(), 0},
               {"unreadable delay", Json(1.2), Json("soon"), 35},
               {"given delay", Json(1.2), Json(120), 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    m_->create_pending_order_line(6, QStringLiteral("EURUSD"), QStringLiteral("t1"), QStringLiteral("buy_limit"),
                                  c.price, Json(), Json(), std::nullopt, Json(), false, QStringLiteral("draft"),
                                  Json(), Json(), c.delay);
    if (c.fires_at < 0) {
      EXPECT_EQ(host().timers_waiting(), 0);
      continue;
    }
    // Stops one millisecond early to show that the flush does not come before its delay. For delay
    // 0 this is skipped, and advance(0) below runs what is already due.
    if (c.fires_at > 0) {
      host().advance(c.fires_at - 1);
      EXPECT_TRUE(view(6).positions.empty());
    }
    host().advance(c.fires_at > 0 ? 1 : 0);
    EXPECT_EQ(view(6).positions.size(), 1u);
    // No state for the tag: no line.
    EXPECT_TRUE(view(6).last_drawings()["shapes"].empty());
  }
  m_->remove_pending_order_line(QString(), 0);
  EXPECT_EQ(host().timers_waiting(), 0);
}

// A profit that changes alone redraws a chart at most once per 650 ms, while a changed level is
// drawn without waiting. This keeps frequent polls from redrawing the chart for each small change
// in profit.
TEST_F(TradeRaysTest, ProfitOnlyChangesAreThrottledPerChart) {
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, 1.09, std::nullopt, QStringLiteral("buy"), 0.1);
  drain();
  const auto row = [](double profit, double sl) {
    return Json{{"ticket", 42}, {"type", 0}, {"volume", 0.1}, {"price_open", 1.1}, {"sl", sl}, {"tp", 0},
                {"profit", profit}};
  };
  m_->sync_open_positions_cache({row(1.0, 1.09)}, ACCT);  // first profit stamp
  host().advance(35);
  const std::size_t after_first = view(1).positions.size();
  host().advance(100);
  // Comes 135 ms after the first profit stamp, within the 650 ms, and only the profit differs, so
  // it asks for no redraw.
  m_->sync_open_positions_cache({row(2.0, 1.09)}, ACCT);
  host().advance(35);
  EXPECT_EQ(view(1).positions.size(), after_first) << "profit-only within 650 ms is not drawn";
  // The stop moves from 1.09 to 1.092, which gets past the throttle. The redraw carries the newest
  // profit, 3.00, along with it.
  m_->sync_open_positions_cache({row(3.0, 1.092)}, ACCT);
  host().advance(35);
  ASSERT_EQ(view(1).positions.size(), after_first + 1) << "a moved stop is drawn at once";
  EXPECT_EQ(view(1).last_positions()["shapes"][0]["style"]["profitBadgeText"], "P/L +3.00");
  host().advance(650);
  m_->sync_open_positions_cache({row(4.0, 1.092)}, ACCT);
  host().advance(35);
  EXPECT_EQ(view(1).positions.size(), after_first + 2) << "650 ms later the profit shows";
  // Without an account nothing happens.
  m_->sync_open_positions_cache({row(9.0, 1.05)}, std::nullopt);
  EXPECT_EQ(host().timers_waiting(), 0);
}

// While a drag is held, a poll may still report the levels from before it. Drawing those would
// make the line jump back under the user's hand, so the sync keeps the desired level and asks for
// no redraw.
TEST_F(TradeRaysTest, DraggedPositionIsNotRedrawnAndKeepsItsLevels) {
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, 1.09);
  drain();
  const TradeRaysManager::Key key{1, ACCT + QStringLiteral(":42")};
  // Sets the drag state by hand instead of reporting a drag, so only the sync is tested here and
  // no modify is queued.
  TradeRaysManager::PositionDragState st;
  st.desired_sl = 1.095;
  st.hold_until_ms = host().now + 5000;
  m_->_position_drag_state[key] = st;
  const std::size_t before = view(1).positions.size();
  m_->sync_open_positions_cache({Json{{"ticket", 42}, {"sl", 1.09}, {"profit", 5.0}}}, ACCT);
  drain();
  EXPECT_EQ(view(1).positions.size(), before);
  // The creation stored 1.09 and the poll reports 1.09 too, so 1.095 can come only from the drag
  // state.
  EXPECT_EQ(m_->_last_prices.at(key).first, 1.095);
  // Once the poll reports the dragged stop, the hold ends.
  m_->sync_open_positions_cache({Json{{"ticket", 42}, {"sl", 1.095}}}, ACCT);
  EXPECT_EQ(m_->_position_drag_state.count(key), 0u);
}

// Prune drops records that are missing from the broker's list, but a position placed less than 5 s
// ago is kept, since a poll may not know it yet. The hold does not protect records of another
// account.
TEST_F(TradeRaysTest, PruneKeepsNewPositionsHeldAndDropsOtherAccounts) {
  const QString other = QStringLiteral("trade-account:demo:2002");
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 1, 1.1, 1.09);
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 2, 1.1, 1.09, {}, {}, {}, other);
  m_->create_lines_for_position(2, QStringLiteral("EURUSD"), 3, 1.1, 1.09);
  host().advance(2000);
  // The ticket is given under "position" here and under "ticket" further down, and both are
  // accepted. Ticket 1 is unlisted but held, ticket 2 goes with its account, and ticket 3 is
  // listed, which ends its hold early.
  m_->prune_positions({Json{{"position", 3}}}, ACCT);
  EXPECT_EQ(host().timers_waiting(), 0) << "prune asks for no redraw";
  ASSERT_EQ(m_->_meta.size(), 2u);
  EXPECT_EQ(m_->_meta[0].first.second, ACCT + QStringLiteral(":1")) << "placed 2 s ago: held";
  EXPECT_EQ(m_->_meta[1].first.second, ACCT + QStringLiteral(":3"));
  EXPECT_EQ(m_->_new_position_hold_until_ms.count({2, ACCT + QStringLiteral(":3")}), 0u) << "listed: hold ends";
  // 2000 + 3001 = 5001 ms after placing, just past the 5000 ms hold, so the unlisted ticket 1 is
  // dropped this time.
  host().advance(3001);
  m_->prune_positions({Json{{"ticket", 3}}}, ACCT);
  ASSERT_EQ(m_->_meta.size(), 1u);
  EXPECT_EQ(m_->_last_prices.size(), 1u);
  // Without an account no record can belong to the current one, so everything goes, including
  // ticket 3, which was listed a moment ago.
  m_->prune_positions({}, std::nullopt);
  EXPECT_TRUE(m_->_meta.empty());
  EXPECT_TRUE(m_->_last_prices.empty());
}

// One ticket recorded on three charts has one uid but three keys. Removal by ticket has to find
// them all and ask each chart for a redraw, or the lines would stay on the charts it missed.
TEST_F(TradeRaysTest, RemovalAndClearRedrawInAscendingChartOrder) {
  std::vector<int> order;
  m_->create_lines_for_position(5, QStringLiteral("EURUSD"), 42, 1.1);
  m_->create_lines_for_position(3, QStringLiteral("EURUSD"), 42, 1.1);
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1);
  const Json snap = m_->get_position_snapshot(42);
  // The snapshot lists the charts in the order in which the records were created.
  EXPECT_EQ(snap["chart_ids"], Json::array({5, 3, 1}));
  EXPECT_EQ(snap["entry"], 1.1);
  drain();
  for (int id : {1, 3, 5}) view(id).positions.clear();
  m_->remove_position_lines(42);
  EXPECT_TRUE(m_->_meta.empty());
  EXPECT_TRUE(m_->_new_position_hold_until_ms.empty());
  host().advance(35);
  for (int id : {1, 3, 5}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(view(id).positions.size(), 1u);
    // The charts do get a payload, and it is empty. That is what takes the old lines off.
    EXPECT_TRUE(view(id).last_positions()["shapes"].empty());
  }
  // An unknown ticket gives an empty chart list and a null uid and does not throw.
  EXPECT_EQ(m_->get_position_snapshot(42)["chart_ids"], Json::array());
  EXPECT_TRUE(m_->get_position_snapshot(42)["uid"].is_null());
  // Nothing recorded: every panel's chart redraws.
  m_->clear_all_trade_lines();
  EXPECT_EQ(host().timers_waiting(), 8);
  m_->refresh_position_lines(42, std::nullopt, 1.0, 2.0);
  EXPECT_EQ(host().timers_waiting(), 8) << "refresh never places lines";
}

// Calls go by name with a list of arguments, and missing ones at the end take their defaults.
// Chart 4 alone means delay 0 and the selected account.
TEST_F(TradeRaysTest, WindowOperationsAreRegisteredByName) {
  SafeDispatch dispatch;
  m_->register_operations(dispatch);
  dispatch._safe_call(QStringLiteral("_schedule_chart_flush"), {4});
  host().advance(0);
  EXPECT_EQ(view(4).positions.size(), 1u) << "delay 0";
  EXPECT_EQ(m_->_chart_flush_account->at(4), ACCT);
  // Passes the zero-based panel index 3, hence the check on chart 4.
  dispatch._safe_call(QStringLiteral("_on_chart_trade_tool_mode_changed"),
                      {3, QStringLiteral("trade_bracket_drag"), true});
  EXPECT_TRUE(m_->_trade_chart_sync_is_suspended(4));
}

}  // namespace
}  // namespace orvanta::test
