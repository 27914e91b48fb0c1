// Trade line labels, amount badges and symbol math, and the symbol
// information cache against orvanta-sim's trading proxy on 127.0.0.1.

#include <memory>

#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "trade_rays_fixture.h"
#include "trading/proxy/proxy_client.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {
namespace {

const QString ACCT = QStringLiteral("trade-account:demo:1001");
// Must equal the uid the manager builds for ticket 42 under the fake host's account, which is the
// same string as ACCT.
const QString UID = ACCT + QStringLiteral(":42");

// Anything but a number gives "0.00", and the sign is dropped, so -5 reads "5.00". From 1 up there
// are two decimals, with commas from 1000. The range is chosen before rounding, which is why
// 999.999 becomes "1000.00" with no comma. Below 1, trailing zeros go: 0.9999 reads "1", while
// small values keep up to five decimals, so 0.00999 survives and 0.000004 reads "0".
TEST_F(TradeRaysTest, FormatAmountCases) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {{Json("12"), "0.00"},      {Json(), "0.00"},           {Json(-5), "5.00"},
               {Json(1000), "1,000.00"},  {Json(1234.567), "1,234.57"}, {Json(1234567.891), "1,234,567.89"},
               {Json(999.999), "1000.00"}, {Json(12.5), "12.50"},      {Json(0.5), "0.5"},
               {Json(0.0123), "0.012"},   {Json(0.9999), "1"},         {Json(0.01), "0.01"},
               {Json(0.00999), "0.00999"}, {Json(0.00001), "0.00001"}, {Json(0.000004), "0"},
               {Json(0), "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(TradeRaysManager::_format_amount(c.value), QString::fromLatin1(c.text));
  }
}

// The stop is 0.005 from the entry. By ticks that is 500 ticks of 0.00001, times 1.0 and volume
// 0.1, which gives 50.00. By contract size it is 0.005 times 100000 times 0.1, again 50.00. With
// no symbol facts the bare distance is shown and the volume is left out.
TEST_F(TradeRaysTest, PositionLevelLabelsFromSymbolMath) {
  struct Case {
    const char* name;
    std::optional<Json> info;  // the symbol information answer; none: not connected
    const char* sl_text;
    const char* tp_text;
  } cases[] = {
      {"tick math", Json{{"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}, {"digits", 5}}, "sl-50.00",
       "tp-100.00"},
      {"contract size", Json{{"trade_contract_size", 100000.0}}, "sl-50.00", "tp-100.00"},
      {"no math: bare difference", std::nullopt, "sl-0.005", "tp-0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called by hand to give each case a new manager and host, so symbol facts kept from one case
    // can't reach the next.
    SetUp();
    if (c.info) {
      // The connection only has to look usable; the fake host answers, so nothing is sent to this
      // port.
      host().conn = {QStringLiteral("127.0.0.1"), 9, QStringLiteral("s1")};
      host().symbol_info_answer = *c.info;
    }
    // The account is left out, so the host's own is used and the uid comes out as UID.
    m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, 1.095, 1.11, QStringLiteral("buy"), 0.1);
    EXPECT_EQ(m_->_level_label(1, UID, QStringLiteral("sl"), 1.095), QString::fromLatin1(c.sl_text));
    EXPECT_EQ(m_->_level_label(1, UID, QStringLiteral("tp"), 1.11), QString::fromLatin1(c.tp_text));
    EXPECT_EQ(m_->_level_label(1, UID, QStringLiteral("entry"), 1.1), QStringLiteral("ENTRY"));
    // The label methods above answer at once, but the view gets its payload when the queued flush
    // fires.
    host().advance(35);
    // Shape 0 is the entry, so the stop is shape 1.
    const Json style = view(1).last_positions()["shapes"][1]["style"];
    EXPECT_EQ(style["text"], c.sl_text);
    if (c.info && c.info->contains("digits")) { EXPECT_EQ(style["digits"], 5); }
  }
}

TEST_F(TradeRaysTest, EntryLabelsAndProfitBadges) {
  struct Case {
    const char* name;
    std::optional<QString> side;
    std::optional<double> volume;
    double profit;
    const char* label;
    const char* badge;
    const char* stroke;
    const char* fill;
    const char* text_color;
  } cases[] = {
      {"sell loss", QStringLiteral("sell"), 1.0, -12.5, "SELL 1", "P/L -12.50", "#FF453A", "rgba(255,69,58,0.14)",
       "#FF6A62"},
      {"flat", QStringLiteral("buy"), 0.1, 0.0, "BUY 0.1", "P/L 0.00", "#9AA4B2", "rgba(154,164,178,0.14)",
       "#D0D7E2"},
      {"money in two decimals, as the dock shows it", QStringLiteral("buy"), 0.1, -0.2, "BUY 0.1", "P/L -0.20",
       "#FF453A", "rgba(255,69,58,0.14)", "#FF6A62"},
      {"tiny counts as flat", QStringLiteral("buy"), std::nullopt, 5e-10, "BUY", "P/L 0.00", "#9AA4B2",
       "rgba(154,164,178,0.14)", "#D0D7E2"},
      {"gain", std::nullopt, 0.123456789, 25.0, "BUY", "P/L +25.00", "#34C759", "rgba(52,199,89,0.14)", "#6DFF98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, std::nullopt, std::nullopt, c.side, c.volume);
    // The row carries just a ticket and a profit. The label is checked after this sync, so it also
    // shows that fields absent from a row leave the drawn side and volume alone.
    m_->sync_open_positions_cache({Json{{"ticket", 42}, {"profit", c.profit}}}, ACCT);
    EXPECT_EQ(m_->_entry_label(1, UID), QString::fromLatin1(c.label));
    host().advance(35);
    const Json style = view(1).last_positions()["shapes"][0]["style"];
    EXPECT_EQ(style["profitBadgeText"], c.badge);
    EXPECT_EQ(style["profitBadgeStroke"], c.stroke);
    EXPECT_EQ(style["profitBadgeFill"], c.fill);
    EXPECT_EQ(style["profitBadgeTextColor"], c.text_color);
  }
  // A missing or infinite amount gives no badge at all rather than a zero.
  EXPECT_FALSE(TradeRaysManager::_amount_badge(std::nullopt).has_value());
  EXPECT_FALSE(TradeRaysManager::_amount_badge(std::numeric_limits<double>::infinity()).has_value());
}

// The order sells 1 lot at 1.2. A target at 1.195 is 50 points of 0.0001 away, and at 10.0 a point
// that makes +500.00; a stop at 1.205 is as far on the other side and makes -500.00.
TEST_F(TradeRaysTest, PendingLevelLabelsAndBadges) {
  host().pending["sl-1"] = Json{{"client_tag", "sl-1"}, {"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 1},
                                {"order_kind", "sell_limit"}, {"price", 1.2}, {"point", 0.0001},
                                {"point_value_usd", 10.0}, {"state", "placed"}};
  EXPECT_EQ(m_->_pending_level_label(QStringLiteral("sl-1"), QStringLiteral("tp"), 1.195),
            QStringLiteral("TP  P/L +500.00"));
  EXPECT_EQ(m_->_pending_level_label(QStringLiteral("sl-1"), QStringLiteral("sl"), 1.205),
            QStringLiteral("SL  P/L -500.00"));
  // A target on the loss side still reads as a gain, a stop as a loss.
  EXPECT_EQ(m_->_pending_level_badge(QStringLiteral("sl-1"), QStringLiteral("tp"), 1.205)->stroke,
            QStringLiteral("#34C759"));
  EXPECT_EQ(m_->_pending_level_badge(QStringLiteral("sl-1"), QStringLiteral("sl"), 1.195)->stroke,
            QStringLiteral("#FF453A"));
  EXPECT_EQ(m_->_pending_level_label(QStringLiteral("sl-1"), QStringLiteral("order"), 1.2), QStringLiteral("ORDER"));

  // Without a side there is no telling gain from loss, so the label falls back to the level's
  // name. An unknown tag ends the same way.
  host().pending["sl-1"].erase("side");
  EXPECT_EQ(m_->_pending_level_label(QStringLiteral("sl-1"), QStringLiteral("tp"), 1.195), QStringLiteral("TP"));
  EXPECT_EQ(m_->_pending_level_label(QStringLiteral("none"), QStringLiteral("sl"), 1.195), QStringLiteral("SL"));

  // The kind is trimmed, put in upper case and has its underscores turned into spaces; an empty
  // kind reads ORDER.
  struct Kind {
    const char* kind;
    const char* order;
    const char* draft;
  } kinds[] = {{"buy_limit", "ORDER: BUY LIMIT", "SET: BUY LIMIT"},
               {" sell_stop_limit ", "ORDER: SELL STOP LIMIT", "SET: SELL STOP LIMIT"},
               {"", "ORDER: ORDER", "SET: ORDER"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.kind);
    EXPECT_EQ(TradeRaysManager::_pending_order_label(QString::fromLatin1(k.kind)), QString::fromLatin1(k.order));
    EXPECT_EQ(TradeRaysManager::_pending_draft_label(QString::fromLatin1(k.kind)), QString::fromLatin1(k.draft));
  }
}

TEST_F(TradeRaysTest, CatalogValuesOverwriteTheFactsStoredZerosIncluded) {
  // The fake catalog matches keys exactly, so finding this entry for "eurusd" needs the symbol put
  // in upper case first. Its zeros count as values: digits goes from 3 to 0 and the point value
  // from 7.0 to 0.0.
  host().catalog[QStringLiteral("EURUSD")] = {QStringLiteral("EURUSD"), 0, 0.0001, 0.0};
  const Json out = m_->_pending_meta_with_catalog(
      Json{{"symbol", "eurusd"}, {"point", 0.01}, {"digits", 3}, {"point_value_usd", 7.0}, {"side", "buy"}});
  EXPECT_EQ(out["point"], 0.0001);
  EXPECT_EQ(out["digits"], 0);
  EXPECT_EQ(out["point_value_usd"], 0.0);
  EXPECT_EQ(out["side"], "buy");
  EXPECT_EQ(m_->_pending_meta_with_catalog(Json{{"point", 0.01}})["point"], 0.01) << "no symbol, no catalog";
}

// Case one gives 0.5 / 0.1 * 2.0 = 10, with a missing volume taken as 1; tick math would have
// given 500. Case two has no entry and uses price: 1.0 / 0.5 * 3.0 * 2 = 12, negative because a
// sell loses when the price rises. In case three a volume of 0 also counts as 1, so 0.5 * 10.0 =
// 5.
TEST_F(TradeRaysTest, AmountToPriceFallsBackInOrder) {
  struct Case {
    const char* name;
    Json facts;
    Json price;
    std::optional<double> amount;
  } cases[] = {
      {"point value wins", Json{{"entry", 1.0}, {"side", "buy"}, {"point", 0.1}, {"point_value_usd", 2.0},
                                {"trade_tick_size", 0.1}, {"trade_tick_value", 100.0}},
       Json(1.5), 10.0},
      {"tick math", Json{{"price", 1.0}, {"side", "sell"}, {"volume", 2}, {"trade_tick_size", 0.5},
                         {"trade_tick_value", 3.0}, {"trade_contract_size", 10.0}},
       Json(2.0), -12.0},
      {"contract size", Json{{"entry", 1.0}, {"side", "buy"}, {"volume", 0}, {"trade_contract_size", 10.0}},
       Json(1.5), 5.0},
      {"bare difference, volume 1", Json{{"entry", 1.0}, {"side", "buy"}, {"point", 0.0}}, Json(1.25), 0.25},
      {"no side", Json{{"entry", 1.0}}, Json(1.5), std::nullopt},
      {"no entry", Json{{"side", "buy"}, {"entry", 0}}, Json(1.5), std::nullopt},
      {"price not a number", Json{{"entry", 1.0}, {"side", "buy"}}, Json("1.5"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> got = TradeRaysManager::_calc_amount_to_price(c.facts, c.price);
    // Fatal on purpose: past this point a value in got means that c.amount holds one too.
    ASSERT_EQ(got.has_value(), c.amount.has_value());
    if (got) { EXPECT_NEAR(*got, *c.amount, 1e-9); }
  }
}

// orvanta-sim's trading proxy counts the symbol.info requests it receives.
class TradeRaysSimTest : public TradeRaysTest {
 protected:
  // The base runs first because it creates the host whose connection is filled in at the end.
  // symbol_info_answer stays unset, so the fake host passes symbol requests on to the real proxy
  // call.
  void SetUp() override {
    TradeRaysTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    const SimLogin login = sim_remote_login(*sim_);
    ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
    port_ = login.port;
    host().conn = {QStringLiteral("127.0.0.1"), port_, login.session};
  }

  // Reads the proxy's request log inside run(), and writing to n by reference relies on run()
  // returning after the callback is done. A logged line may be JSON text or an object already; one
  // that does not parse counts as zero.
  int info_requests() {
    int n = 0;
    sim_->run([&](sim::SimServer& s) {
      for (const Json& l : s.state()["trading_proxy"]["lines"]) {
        const Json line = l.is_string() ? json_parse(l.get<std::string>()).value_or(Json()) : l;
        n += line.is_object() && line.value("cmd", std::string()) == "symbol.info";
      }
    });
    return n;
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  int port_ = 0;
};

TEST_F(TradeRaysSimTest, OneSymbolInfoRequestPerAccountAndSymbolAfterASuccess) {
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, 1.095, std::nullopt, QStringLiteral("buy"), 0.1);
  m_->create_lines_for_position(2, QStringLiteral("eurusd"), 43, 1.1);
  m_->create_lines_for_position(3, QStringLiteral("EURUSD"), 42, 1.1);
  // Three draws cost one request: neither the chart, the ticket nor the case of the symbol makes a
  // new cache entry.
  EXPECT_EQ(info_requests(), 1);
  ASSERT_FALSE(m_->_meta.empty());
  // The fetched facts are copied into the line's record, where the label math can use them.
  EXPECT_TRUE(m_->_meta.front().second.contains("trade_tick_size"));
  EXPECT_EQ(m_->_meta.front().second["currency_profit"], "USD");

  // The symbol is already known under the host's account, so a second request shows that the
  // account is part of the cache key.
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 44, 1.1, {}, {}, {}, {},
                                QStringLiteral("trade-account:demo:2002"));
  EXPECT_EQ(info_requests(), 2) << "another account asks again";

  // Asked twice on purpose: both calls reach the proxy, which takes the count from 2 to 4.
  EXPECT_TRUE(m_->_get_symbol_info_cached(QStringLiteral("NOPE1")).empty());
  EXPECT_TRUE(m_->_get_symbol_info_cached(QStringLiteral("NOPE1")).empty());
  EXPECT_EQ(info_requests(), 4) << "a failure is not kept";

  // GBPUSD has not been asked for before, so only a request could answer it, and an empty
  // connection rules that out. EURUSD was kept by the first draw, so the cache has to be consulted
  // before the connection is.
  host().conn = {};
  EXPECT_TRUE(m_->_get_symbol_info_cached(QStringLiteral("GBPUSD")).empty());
  EXPECT_FALSE(m_->_get_symbol_info_cached(QStringLiteral("EURUSD")).empty()) << "the cache still answers";
  EXPECT_EQ(info_requests(), 4) << "no call when not connected";
}

}  // namespace
}  // namespace orvanta::test
