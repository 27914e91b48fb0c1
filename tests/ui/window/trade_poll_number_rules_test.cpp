// The poll compares numbers it has already read, and rows member by member
// without the library's general comparison: both must answer as the JSON
// forms they replace.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "trading/pending_order_state.h"
#include "ui/window/trade_reconcile.h"

namespace orvanta::test {
namespace {

Json as_json(std::optional<double> v) { return v ? Json(*v) : Json(); }

TEST(TradePollNumberRules, ReadNumbersChangeExactlyWhereTheirJsonFormsDo) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::optional<double>> values = {std::nullopt, 0.0,     -0.0,   1e-10,  -1e-10,  2e-9,
                                                     1.1,          1.1 + 1e-9, 1.1 + 1e-7, 1.2, 150.0, 150.000001,
                                                     2000.0,       -3.5,    inf,    -inf,   nan};
  for (const auto& a : values) {
    for (const auto& b : values) {
      SCOPED_TRACE(as_json(a).dump() + " against " + as_json(b).dump());
      EXPECT_EQ(trade_sync_numbers_changed(a, b), _trade_sync_value_changed(as_json(a), as_json(b)));
      EXPECT_EQ(trade_sync_numbers_changed(a, b, 1e-3, 1e-2),
                _trade_sync_value_changed(as_json(a), as_json(b), 1e-3, 1e-2));
    }
  }
}

TEST(TradePollNumberRules, SameJsonAnswersAsTheLibraryForValuesWithoutReals) {
  const std::vector<Json> values = {
      Json(),
      Json(true),
      Json(false),
      Json(std::int64_t{0}),
      Json(std::int64_t{-7}),
      Json(std::int64_t{1001}),
      Json(std::uint64_t{1001}),
      Json(std::uint64_t{18'000'000'000'000'000'000ull}),
      Json(""),
      Json("EURUSD"),
      Json("EURUSd"),
      Json("EURUSD "),
      Json::array(),
      Json::array({1, "a"}),
      Json::array({1, "b"}),
      Json::array({"a", 1}),
      Json::object(),
      Json::parse(R"({"ticket": 1, "symbol": "EURUSD", "comment": ""})"),
      Json::parse(R"({"ticket": 1, "symbol": "EURUSD", "comment": "x"})"),
      Json::parse(R"({"ticket": 1, "symbol": "EURUSD", "commenT": ""})"),
      Json::parse(R"({"ticket": 1, "symbol": "EURUSD"})"),
      Json::parse(R"({"a": {"b": [true, null]}})"),
      Json::parse(R"({"a": {"b": [true, false]}})"),
  };
  for (const Json& a : values) {
    for (const Json& b : values) {
      SCOPED_TRACE(a.dump() + " against " + b.dump());
      // Types that differ are never the same; within a type, as the library.
      const bool want = a.type() == b.type() && a == b;
      EXPECT_EQ(same_json(a, b), want);
    }
  }
}

// The merge leaves a text that is already right as it is, and compares an
// ASCII text without converting it: each kind of text, kept or changed by
// one letter, must come out as the new text in UTF-8.
TEST(TradePollTextRules, TheMergeKeepsOrRewritesEveryKindOfText) {
  struct Case {
    const char* name;
    Json before;
    QString now;
  };
  const std::vector<Case> cases = {
      {"ASCII, the same", Json("b1"), QStringLiteral("b1")},
      {"ASCII, one letter changed", Json("b1"), QStringLiteral("b2")},
      {"ASCII, one letter more", Json("b1"), QStringLiteral("b12")},
      {"ASCII, one letter less", Json("b12"), QStringLiteral("b1")},
      {"an empty text kept", Json(""), QString()},
      {"an empty text filled", Json(""), QStringLiteral("b1")},
      {"non-ASCII, the same", Json("r\u00e9sum\u00e9"), QString::fromUtf8("r\u00e9sum\u00e9")},
      {"non-ASCII, one letter changed", Json("r\u00e9sum\u00e9"), QString::fromUtf8("r\u00e9sum\u00e8")},
      {"as many bytes as the new text has letters", Json("\u00e9"), QStringLiteral("ab")},
      {"non-ASCII for ASCII", Json("\u00e9t\u00e9"), QStringLiteral("ete")},
      {"ASCII for non-ASCII", Json("ete"), QString::fromUtf8("\u00e9t\u00e9")},
      {"a letter outside the first plane", Json("x"), QString::fromUtf8("\xf0\x9f\x98\x80")},
      {"not a text", Json(5), QStringLiteral("5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingOrderFacts f;
    f.ticket = 5001;
    f.symbol = QStringLiteral("EURUSD");
    f.comment = c.now;
    PendingOrderMerge m;
    m.client_tag = c.now;
    m.account_key = QStringLiteral("acct");
    m.order_kind = c.now;
    Json state = Json{{"client_tag", c.before}, {"order_kind", c.before}, {"comment", c.before}};
    merge_pending_order_state_into(state, f, m);
    const std::string want = c.now.toStdString();
    EXPECT_EQ(state["client_tag"], want);
    EXPECT_EQ(state["order_kind"], want);
    // An empty comment keeps the one the state has.
    EXPECT_EQ(state["comment"], c.now.isEmpty() ? c.before : Json(want));
  }
}

}  // namespace
}  // namespace orvanta::test
