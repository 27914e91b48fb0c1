/*
 * Checks how the record of a pending order is found again, first among the rows of the order book
 * and, once filled, among the open positions. The smaller tests cover the readers for tags, kinds,
 * levels and row fields. The two matcher tests then give a record and a list of rows and compare
 * the ticket of the row returned. Some differences rule a row out at once; the other signs only
 * add up, and the best row wins.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/pending_order_state.h"

namespace orvanta::test {
namespace {

// value() throws if the text is not valid JSON, so a mistyped case fails loudly instead of being
// tested as null.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(PendingOrderState, ClientTagsFromComments) {
  struct Case {
    const char* comment;
    // A tag runs over letters, digits, underscore and hyphen and ends at the first other
    // character, so "tag.more" gives "tag" and a blank right after the colon gives nothing. The
    // prefix matches in any case, but the tag keeps its own.
    const char* tag;
  } cases[] = {
      {"note orvanta-nexo:abc_1-X rest", "abc_1-X"},
      {"ORVANTA-NEXO:Magic9", "Magic9"},
      {"orvanta-nexo:tag.more", "tag"},
      {"orvanta-nexo:tag:more", "tag"},
      {"orvanta-nexo: tag", ""},
      {"Orvanta-classic", ""},
      {"Orvanta-magic", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_extract_pending_client_tag_from_comment(Json(c.comment)), c.tag) << c.comment;
  }
  // A comment that is no text reads as no tag; 42 is not turned into "42".
  EXPECT_EQ(_extract_pending_client_tag_from_comment(Json(nullptr)), "");
  EXPECT_EQ(_extract_pending_client_tag_from_comment(Json(42)), "");
}

TEST(PendingOrderState, OrderKinds) {
  EXPECT_EQ(_normalize_pending_order_kind(" Sell ", "STOP"), std::optional<QString>("sell_stop"));
  EXPECT_EQ(_normalize_pending_order_kind("buy", "limit"), std::optional<QString>("buy_limit"));
  // Only complete pending kinds are built: a market order, or a side other than buy and sell,
  // gives no value.
  EXPECT_EQ(_normalize_pending_order_kind("buy", "market"), std::nullopt);
  EXPECT_EQ(_normalize_pending_order_kind("long", "limit"), std::nullopt);

  struct Case {
    const char* row;
    // A usable type_name wins over the number: " Buy_Limit " with type 5 stays buy_limit, although
    // 5 alone means sell_stop. Numbers may come as text, and 0 and 8 are not pending kinds.
    const char* kind;
  } cases[] = {
      {R"({"type_name": " Buy_Limit ", "type": 5})", "buy_limit"},
      {R"({"type": 6})", "buy_stop_limit"},
      {R"({"type": 3})", "sell_limit"},
      {R"({"type": "5"})", "sell_stop"},
      {R"({"type": 8})", ""},
      {R"({"type": 0})", ""},
      {R"({})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(_normalize_pending_order_type_name(J(c.row)), c.kind) << c.row;
}

TEST(PendingOrderState, LevelsAndPriceChanges) {
  EXPECT_EQ(_pending_order_norm_level(Json(1.1)), std::optional<double>(1.1));
  EXPECT_EQ(_pending_order_norm_level(Json("1.2")), std::optional<double>(1.2));
  // Zero and negative prices mean that no level is set, and true is not read as 1.
  for (const Json& none : {Json(0), Json(-1.0), Json("abc"), Json(nullptr), Json(true)}) {
    EXPECT_EQ(_pending_order_norm_level(none), std::nullopt) << none.dump();
  }
  // The threshold lies between these two: a change of 0.000000005 is ignored and one of
  // 0.000000011 counts. A price that cannot be read always counts as changed.
  EXPECT_FALSE(_pending_order_price_changed_enough(Json(1.1), Json(1.100000005)));
  EXPECT_TRUE(_pending_order_price_changed_enough(Json(0.5), Json(0.500000011)));
  EXPECT_TRUE(_pending_order_price_changed_enough(Json("x"), Json(1.0)));
  EXPECT_FALSE(_pending_order_price_changed_enough(Json(2.0), Json("2.0")));

  // The first ticket that is not zero wins, in the order ticket, order, order_ticket, hence 77 and
  // not 5.
  EXPECT_EQ(_pending_order_row_ticket(J(R"({"ticket": 0, "order": 77, "order_ticket": 5})")), 77);
  EXPECT_EQ(_pending_order_row_ticket(Json(3)), 0);
  // A current volume of 0 counts as missing, so the initial volume is used.
  EXPECT_DOUBLE_EQ(_pending_order_row_volume(J(R"({"volume_current": 0, "volume_initial": 0.3})")), 0.3);
  EXPECT_DOUBLE_EQ(_pending_order_row_price(J(R"({"entry": 1.5})")), 1.5);
}

// A buy limit record placed by the Magic tool.
Json buy_limit_meta() {
  // The order ticket of 0 means that none is known yet, so the book has to be searched by the
  // other fields. The lower-case symbol must still match the upper-case rows.
  return J(R"({"client_tag": "magic_0123456789", "symbol": "eurusd", "side": "buy", "order_kind": "buy_limit",
               "order_ticket": 0, "volume": 0.2, "price": 1.1})");
}

TEST(PendingOrderState, BookMatcher) {
  // In the rows, type 2 is a buy limit and type 3 a sell limit. A volume of 0.24 is 20 % above the
  // record's 0.2 and so beyond the limit, whereas a distant price only costs points. A matching
  // tag is enough by itself: that row has no symbol or kind and still beats a row that fits in
  // every other field.
  const Json meta = buy_limit_meta();
  struct Case {
    const char* name;
    const char* rows;
    int expected;  // ticket of the match, 0 for none
  } cases[] = {
      {"exact symbol, kind, volume and price", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2, "volume_current": 0.2,
         "price_open": 1.1}])", 1},
      {"other symbol never", R"([{"ticket": 1, "symbol": "GBPUSD", "type": 2, "volume_current": 0.2,
         "price_open": 1.1}])", 0},
      {"other kind never", R"([{"ticket": 1, "symbol": "EURUSD", "type": 3, "volume_current": 0.2,
         "price_open": 1.1}])", 0},
      {"volume off by more than 15 %", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2, "volume_current": 0.24,
         "price_open": 1.1}])", 0},
      {"far price still matches (22 points)", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2,
         "volume_current": 0.2, "price_open": 1.5}])", 1},
      {"closer price wins", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2, "volume_current": 0.2,
         "price_open": 1.1003}, {"ticket": 2, "symbol": "EURUSD", "type": 2, "volume_current": 0.2,
         "price_open": 1.1}])", 2},
      {"tie broken by the newer set-up time", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2,
         "time_setup": 10}, {"ticket": 2, "symbol": "EURUSD", "type": 2, "time_setup": 20}])", 2},
      {"full tie keeps book order", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2},
         {"ticket": 2, "symbol": "EURUSD", "type": 2}])", 1},
      {"tag in the comment", R"([{"ticket": 1, "symbol": "EURUSD", "type": 2, "volume_current": 0.2,
         "price_open": 1.1}, {"ticket": 2, "comment": "orvanta-nexo:magic_0123456789"}])", 2},
      {"empty book", "[]", 0},
  };
  for (const Case& c : cases) {
    const std::optional<Json> found = _find_pending_order_for_meta(meta, J(c.rows));
    // 0 stands for no match, so no row in the tables may use it as a ticket.
    EXPECT_EQ(found ? found->value("ticket", 0) : 0, c.expected) << c.name;
  }

  // The record's own ticket still needs the same symbol and kind.
  Json with_ticket = meta;
  with_ticket["order_ticket"] = 9;
  // The same ticket does not help a row that names another symbol. The next check shows that a row
  // naming no symbol or kind is not rejected, since nothing in it contradicts the record.
  EXPECT_FALSE(_find_pending_order_for_meta(with_ticket, J(R"([{"ticket": 9, "symbol": "GBPUSD", "type": 2}])")));
  EXPECT_TRUE(_find_pending_order_for_meta(with_ticket, J(R"([{"ticket": 9}])")));

  // A bare record takes the first row of its symbol and kind; only the side
  // known rejects rows of the other side.
  const Json bare = J(R"({"symbol": "EURUSD", "order_kind": "sell_stop"})");
  // Type 2 is not a sell stop, so ticket 1 is out; 2 and 3 are equal, and the earlier row is kept.
  EXPECT_EQ(_find_pending_order_for_meta(bare, J(R"([{"ticket": 1, "symbol": "EURUSD", "type": 2},
      {"ticket": 2, "symbol": "EURUSD", "type": 5}, {"ticket": 3, "symbol": "EURUSD", "type": 5}])"))->value("ticket", 0),
            2);
  const Json side_only = J(R"({"side": "sell", "symbol": "EURUSD", "volume": 0.1})");
  // Without an order kind the side still decides: type 2 is a buy and is rejected, although its
  // symbol and volume fit.
  EXPECT_EQ(_find_pending_order_for_meta(side_only, J(R"([{"ticket": 1, "symbol": "EURUSD", "type": 2,
      "volume": 0.1}, {"ticket": 2, "symbol": "EURUSD", "type": 3, "volume": 0.1}])"))->value("ticket", 0),
            2);
  // Below 8 points nothing counts: symbol alone is 6.
  EXPECT_FALSE(_find_pending_order_for_meta(J(R"({"symbol": "EURUSD"})"), J(R"([{"ticket": 1, "symbol": "EURUSD"}])")));
}

TEST(PendingOrderState, FillDetection) {
  Json meta = buy_limit_meta();
  // Gives the record an open kind, which the position marked parallel must then conflict with.
  meta["comment"] = "Orvanta-magic";
  struct Case {
    const char* name;
    // Types in these rows are position types, 0 for buy and 1 for sell, not the order types used
    // for the book. Another side or volume rules a row out even when comment and magic both fit. A
    // missing volume does not, so magic alone can carry a match. Symbol, side and volume without
    // comment or magic are not enough once the price is far off, here 1.2 against 1.1.
    const char* positions;
    int expected;
  } cases[] = {
      {"same side, kind, volume, price", R"([{"ticket": 5, "symbol": "EURUSD", "type": 0, "volume": 0.2,
         "price_open": 1.1, "comment": "Orvanta-magic"}])", 5},
      {"other side never", R"([{"ticket": 5, "symbol": "EURUSD", "type": 1, "volume": 0.2,
         "price_open": 1.1, "comment": "Orvanta-magic", "magic": 2026}])", 0},
      {"other volume never", R"([{"ticket": 5, "symbol": "EURUSD", "type": 0, "volume": 0.3,
         "price_open": 1.1, "comment": "Orvanta-magic", "magic": 2026}])", 0},
      {"other open kind never", R"([{"ticket": 5, "symbol": "EURUSD", "type": 0, "volume": 0.2,
         "price_open": 1.1, "comment": "Orvanta-parallel"}])", 0},
      {"magic alone counts", R"([{"ticket": 5, "symbol": "EURUSD", "type": 0, "magic": 2026}])", 5},
      {"far price without a sign does not", R"([{"ticket": 5, "symbol": "EURUSD", "type": 0, "volume": 0.2,
         "price_open": 1.2}])", 0},
      {"newer update wins a tie", R"([{"ticket": 5, "symbol": "EURUSD", "type": 0, "magic": 2026,
         "time_update": 1}, {"ticket": 6, "symbol": "EURUSD", "type": 0, "magic": 2026, "time_update": 2}])", 6},
  };
  for (const Case& c : cases) {
    // Rows may tie on every sign, as tickets 5 and 6 do; time_update then decides, and the later
    // one is returned.
    const std::optional<Json> found = _find_position_for_pending_meta(meta, J(c.positions));
    EXPECT_EQ(found ? found->value("ticket", 0) : 0, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace orvanta::test
