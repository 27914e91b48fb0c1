/*
 * Drives the blocking proxy calls against the simulator and checks both directions of the line
 * protocol: the exact text of the requests, and how a reply, a closed connection or a silence
 * turns into a ProxyCallResult. A test scripts the peer with knob() before it makes the call, then
 * looks at the returned result or at the lines the simulator recorded. Knobs belong to the test's
 * own simulator, while the read time-out override lives in the client and is cleared by the
 * fixture's TearDown.
 */
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "proxy_fixture.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// The line as sent with its id replaced, so it can be compared as text.
std::string without_id(const Json& line) {
  std::string text = line.get<std::string>();
  // Anchored at the start, so the id must be the first member: 32 lower-case hex digits, with one
  // space after the colon and the comma.
  const QRegularExpression id_re(QStringLiteral(R"re(^\{"id": "([0-9a-f]{32})", )re"));
  const QRegularExpressionMatch m = id_re.match(QString::fromStdString(text));
  EXPECT_TRUE(m.hasMatch()) << text;
  // The match is plain ASCII, so its UTF-16 length equals its byte count: 8 + 32 + 3 = 43 bytes
  // are replaced. Without a match the length is 0, the marker lands in front of the whole text,
  // and the caller's comparison fails too.
  return text.replace(0, static_cast<size_t>(m.capturedLength(0)), "{\"id\": \"<id>\", ");
}

using ProxyLinesTest = ProxySimTest;

// Comparing text instead of parsed JSON also pins the member order, number spellings such as 1.0,
// and whether an unset value is null or left out. The call results are ignored, as only the
// recorded line matters.
TEST_F(ProxyLinesTest, RequestsAreWrittenExactly) {
  // The symbol is upper-cased, the order type trimmed and lower-cased, and a blank comment
  // replaced by the default. Unset price, sl and tp are left out altogether.
  _proxy_order_create_blocking_static(host_, port_, "S", "eurusd", " BUY ", 0.1, std::nullopt, std::nullopt,
                                      std::nullopt, "  ");
  EXPECT_EQ(without_id(last_line()),
            R"({"id": "<id>", "cmd": "order.create", "session": "S", "symbol": "EURUSD", "order_type": "buy", )"
            R"("volume": 0.1, "deviation": 20, "magic": 2026, "comment": "Orvanta-classic"})");

  // Unlike order.create, a modify writes an unset level as null instead of dropping it.
  _proxy_position_modify_blocking_static(host_, port_, "S", 42, "xauusd", 1990.5);
  EXPECT_EQ(without_id(last_line()),
            R"({"id": "<id>", "cmd": "position.modify", "session": "S", "position": 42, "symbol": "XAUUSD", )"
            R"("sl": 1990.5, "tp": null})");

  // Zero counts as not given: lot 0.0 becomes 1.0, the days become 30 and the deals 5000.
  _proxy_symbol_costs_blocking_static(host_, port_, "S", "gbpusd", 0.0, 0, 0);
  EXPECT_EQ(without_id(last_line()),
            R"({"id": "<id>", "cmd": "symbol.costs", "session": "S", "symbol": "GBPUSD", "lot": 1.0, )"
            R"("lookback_days": 30, "max_deals": 5000})");

  _proxy_order_create_blocking_static(host_, port_, "S", "EURUSD", "buy_limit", 1.0, 1.05, 1.04, 1.07, "mine");
  EXPECT_EQ(without_id(last_line()),
            R"({"id": "<id>", "cmd": "order.create", "session": "S", "symbol": "EURUSD", "order_type": "buy_limit", )"
            R"("volume": 1.0, "deviation": 20, "magic": 2026, "comment": "mine", "price": 1.05, "sl": 1.04, "tp": 1.07})");

  // An empty symbol is dropped from the line, and a given volume follows the comment.
  _proxy_position_close_blocking_static(host_, port_, "S", 9, "", 0.5);
  EXPECT_EQ(without_id(last_line()),
            R"({"id": "<id>", "cmd": "position.close", "session": "S", "position": 9, "deviation": 20, )"
            R"("magic": 2026, "comment": "orvanta-nexo-close", "volume": 0.5})");

  // A blank mode falls back to deals. The bounds keep their kind: an integer is written as a
  // number, a text is trimmed and stays quoted.
  _proxy_history_get_blocking_static(host_, port_, "S", "  ", 1700000000, " 1700086400 ");
  EXPECT_EQ(without_id(last_line()),
            R"({"id": "<id>", "cmd": "history.get", "session": "S", "mode": "deals", "from": 1700000000, )"
            R"("to": "1700086400"})");
}

TEST_F(ProxyLinesTest, LocalChecksAndDemoSessionsOpenNoSocket) {
  // Read ahead of the table below, because its initialisers already make the calls and the loop
  // only checks stored results. Comparing with an earlier value avoids assuming that the counter
  // starts at zero.
  const std::int64_t before = proxy_detail::exchange_count();
  struct Case {
    const char* name;
    ProxyCallResult result;
    const char* error;
  };
  const Case cases[] = {
      {"blank session", _proxy_positions_list_blocking_static(host_, port_, "   "), "not connected"},
      {"blank session before demo", _proxy_symbol_tick_blocking_static(host_, port_, " ", "EURUSD"), "not connected"},
      {"modify ticket 0", _proxy_pending_order_modify_blocking_static(host_, port_, "S", 0), "order ticket is required"},
      {"cancel ticket -3", _proxy_pending_order_cancel_blocking_static(host_, port_, "S", -3), "order ticket is required"},
      {"tick without symbol", _proxy_symbol_tick_blocking_static(host_, port_, "S", "  "), "symbol is required"},
      {"info without symbol", _proxy_symbol_info_blocking_static(host_, port_, "S", ""), "symbol is required"},
      {"costs without symbol", _proxy_symbol_costs_blocking_static(host_, port_, "S", ""), "symbol is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result.ok);
    EXPECT_EQ(c.result.error, QString::fromLatin1(c.error));
  }
  // A demo session is answered by the demo broker, whatever it says here.
  _proxy_positions_list_blocking_static(host_, port_, "DEMO:5");
  _proxy_order_create_blocking_static(host_, port_, "demo:5", "EURUSD", "buy", 0.1);
  EXPECT_EQ(proxy_detail::exchange_count(), before);
  // The counter is the client's view and the recorded lines are the simulator's, so both ends
  // agree that nothing was sent.
  EXPECT_TRUE(lines().empty());
}

TEST_F(ProxyLinesTest, RepliesAsTable) {
  struct Case {
    const char* name;
    // The literals are held as JSON strings, not parsed, which lets the table carry broken or
    // empty text.
    Json reply;  // a text is sent as it is
    const char* command;
    bool ok;
    const char* error;
  };
  // An ok reply can still fail on its retcode: 10009 and 10008 pass, also when written as text,
  // 10006 does not, and one that is no integer leaves the ok standing. Fallback texts depend on
  // the command: a bare {"ok": false} gives "error" for order.create but "proxy error" for
  // positions.list.
  const Case cases[] = {
      {"done", R"({"ok": true, "data": {"result": {"retcode": 10009, "order": 5}}})", "order.create", true, ""},
      {"placed", R"({"ok": true, "data": {"result": {"retcode": "10008"}}})", "order.create", true, ""},
      {"rejected with comment", R"({"ok": true, "data": {"result": {"retcode": 10006, "comment": " Rejected "}}})",
       "order.create", false, "Rejected"},
      {"rejected with comment2", R"({"ok": true, "data": {"result": {"retcode": 10006, "comment2": "No money"}}})",
       "order.create", false, "No money"},
      {"rejected bare", R"({"ok": true, "data": {"result": {"retcode": 10006}}})", "order.create", false,
       "trade failed (retcode=10006)"},
      {"retcode not an integer", R"({"ok": true, "data": {"result": {"retcode": "x"}}})", "order.create", true, ""},
      {"error text", R"({"ok": false, "error": "market closed"})", "order.create", false, "market closed"},
      {"error code only", R"({"ok": false, "error": {"code": 42}})", "order.create", false, "42"},
      {"no error", R"({"ok": false})", "order.create", false, "error"},
      {"no error, positions", R"({"ok": false})", "positions.list", false, "proxy error"},
      {"error object without members, positions", R"({"ok": false, "error": {}})", "positions.list", false,
       "proxy error"},
      {"not JSON", "{\"ok\": tr", "order.create", false, "invalid JSON response"},
      {"not an object", "[1, 2]", "order.create", false, "reply is not a JSON object"},
      {"not an object, position close", "[1, 2]", "position.close", false, "error"},
      {"empty", "", "order.create", false, "empty response"},
      {"empty, connect", "", "mt5.connect", false, "empty response from proxy"},
      {"empty, position modify", "", "position.modify", false, "error"},
      {"connect not JSON", "<html>", "mt5.connect", false, "invalid JSON response: <html>"},
      {"list not a list", R"({"ok": true, "data": {"positions": {"a": 1}}})", "positions.list", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    knob("next_reply", c.reply.is_string() ? c.reply : Json(json_ordinary(c.reply)));
    const std::string cmd = c.command;
    // A command name that matches none of the branches would leave this default result to be
    // compared, so a new command in the table needs a branch here.
    ProxyCallResult r;
    if (cmd == "order.create") r = _proxy_order_create_blocking_static(host_, port_, "S", "EURUSD", "buy", 0.1);
    if (cmd == "positions.list") r = _proxy_positions_list_blocking_static(host_, port_, "S");
    if (cmd == "position.close") r = _proxy_position_close_blocking_static(host_, port_, "S", 1);
    if (cmd == "position.modify") r = _proxy_position_modify_blocking_static(host_, port_, "S", 1);
    if (cmd == "mt5.connect") r = _proxy_mt5_connect_blocking_static(host_, port_, "1", "p", "s");
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    // Successful rows expect an empty error, so a text left behind on success fails as well.
    EXPECT_EQ(r.error, QString::fromLatin1(c.error));
  }
}

TEST_F(ProxyLinesTest, FailedResultsKeepTheirObjects) {
  knob("next_reply", R"({"ok": true, "data": {"result": {"retcode": 10006, "comment": "no"}}})");
  const ProxyCallResult order = _proxy_order_create_blocking_static(host_, port_, "S", "EURUSD", "buy", 0.1);
  // A rejected trade still hands back the broker's inner result object, so a caller can read the
  // retcode.
  EXPECT_EQ(order.result, J(R"({"retcode": 10006, "comment": "no"})"));
  knob("next_reply", R"({"ok": false, "error": "gone", "extra": 1})");
  const ProxyCallResult close = _proxy_position_close_blocking_static(host_, port_, "S", 1);
  EXPECT_EQ(close.error, "gone");
  // With ok false there is no inner result to unwrap, and a close returns the whole reply, unknown
  // members included.
  EXPECT_EQ(close.result, J(R"({"ok": false, "error": "gone", "extra": 1})"));
  knob("next_reply", R"({"ok": true, "data": {"result": 7}})");
  // When the inner result is not an object, order.create falls back to the data object around it,
  // while a close gives an empty object.
  EXPECT_EQ(_proxy_order_create_blocking_static(host_, port_, "S", "EURUSD", "buy", 0.1).result, J(R"({"result": 7})"));
  knob("next_reply", R"({"ok": true, "data": {"result": 7}})");
  EXPECT_EQ(_proxy_position_close_blocking_static(host_, port_, "S", 1).result, Json::object());
}

TEST_F(ProxyLinesTest, TransportFaults) {
  // A peer that closes before any byte.
  knob("drop", 1);
  EXPECT_EQ(_proxy_positions_list_blocking_static(host_, port_, "S").error, "empty response");

  // 4097 bytes a byte at a time, more bytes after the newline.
  const std::string filler(4097 - 60, 'x');
  const std::string big = R"({"ok": true, "data": {"positions": [{"comment": ")" + filler + R"("}]}})";
  knob("next_reply", big);
  knob("chunk1", true);
  const ProxyCallResult chunked = _proxy_positions_list_blocking_static(host_, port_, "S");
  // This knob stays set until changed, so it is cleared before the assertion below can leave the
  // test.
  knob("chunk1", false);
  ASSERT_TRUE(chunked.ok) << chunked.error.toStdString();
  // The result is the positions array itself, and all 4037 filler characters must survive
  // reassembly from single bytes.
  EXPECT_EQ(chunked.result[0]["comment"].get<std::string>().size(), filler.size());

  // A silent peer.
  knob("delay_ms", 3000);
  // The client gives up after 200 ms while the peer holds its reply for 3000 ms; setting 0
  // afterwards removes the override.
  proxy_detail::set_read_timeout_override_ms(200);
  EXPECT_EQ(_proxy_account_info_blocking_static(host_, port_, "S").error, "timed out");
  proxy_detail::set_read_timeout_override_ms(0);
  knob("delay_ms", 0);

  // A port nobody listens on.
  QTcpServer closed;
  // Port 0 lets the system pick a free port. Closing the listener again leaves a number that was
  // just free, so connecting to it is refused.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // Must be read before close(), as a server that is not listening reports port 0.
  const int dead_port = closed.serverPort();
  closed.close();
  EXPECT_EQ(_proxy_positions_list_blocking_static(host_, dead_port, "S").error, "connection refused");
}

TEST_F(ProxyLinesTest, SymbolListFallsBackSortedAndUnique) {
  // An array supplies one reply per request, in order: the first command fails and the second one
  // answers.
  knob("next_reply", Json::array({R"({"ok": false, "error": {"code": 5}})",
                                  R"({"ok": true, "data": {"symbols": ["b", "A", "b"]}})"}));
  const ProxyCallResult r = _proxy_symbols_list_blocking_static(host_, port_, "S");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // The repeated b is dropped, and the upper-case A sorts before the lower-case b.
  EXPECT_EQ(r.result, J(R"(["A", "b"])"));
  const std::vector<Json> sent = lines();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].get<std::string>().find("\"cmd\": \"symbols.tradeable\""), std::string::npos);
  EXPECT_NE(sent[1].get<std::string>().find("\"cmd\": \"symbols.list\""), std::string::npos);

  // When both commands fail without a usable text, an empty error counts as none and the generic
  // word is returned.
  knob("next_reply", Json::array({R"({"ok": false})", R"({"ok": false, "error": ""})"}));
  EXPECT_EQ(_proxy_symbols_list_blocking_static(host_, port_, "S").error, "error");
}

TEST_F(ProxyLinesTest, NoErrorTextCarriesTheRequest) {
  // The request holds the session and, for a connect, the password.
  knob("next_reply", "<<< not json");
  // A connect quotes an unparsable reply in its error, so this covers an error text built from
  // wire data.
  const ProxyCallResult r = _proxy_mt5_connect_blocking_static(host_, port_, "1", "s3cret-pass", "srv");
  EXPECT_FALSE(r.error.contains(QStringLiteral("s3cret-pass")));
  knob("delay_ms", 3000);
  proxy_detail::set_read_timeout_override_ms(150);
  const ProxyCallResult t = _proxy_mt5_connect_blocking_static(host_, port_, "1", "s3cret-pass", "srv");
  EXPECT_FALSE(t.error.contains(QStringLiteral("s3cret-pass")));
  // The exact text shows that the call really ended by time-out and not in some earlier failure.
  EXPECT_EQ(t.error, "timed out");
}

}  // namespace
}  // namespace orvanta::test
