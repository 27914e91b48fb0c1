/*
 * Checks how a stored account selection string becomes a normalized record, and which backend is
 * then built from that record. Raw strings run through the parser and on to the backend's monitor
 * key, while canonical keys run through the same parser to compare what each backend may do and
 * needs. The key makers are tested apart, since they take variant values rather than text. A
 * record and its backend are built afresh for each row, so rows do not depend on their order.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/account_selection.h"
#include "trading/backends/trading_backend_factory.h"

namespace orvanta {
namespace {

TEST(AccountSelection, ParseAsTable) {
  struct Case {
    const char* value;
    const char* key;
    const char* kind;
    std::int64_t id;
    const char* account_no;
    // Set for input that had to be reinterpreted, such as a bare number, unknown text or a remote
    // id that is not positive. Blank input and an empty demo number also fall back to the
    // data-only key, but with the flag clear.
    bool legacy;
    const char* monitor_key;  // "" for none
  };
  // Prefixes match in any case, yet a demo number keeps its own: "AbC 1" survives unchanged.
  // Remote ids are cut to whole numbers, so "7.9" gives 7. An empty demo number keeps the kind
  // "demo" although its key is data-only, which is why that row still has a monitor key.
  const Case cases[] = {
      {"", "orvanta:data-only", "data", 0, "", false, ""},
      {"   ", "orvanta:data-only", "data", 0, "", false, ""},
      {"ORVANTA", "orvanta:data-only", "data", 0, "", true, ""},
      {"Orvanta:Data-Only", "orvanta:data-only", "data", 0, "", false, ""},
      {"orvanta:remote:7", "orvanta:remote:7", "remote", 7, "", false, "trade-account:orvanta:remote:7"},
      {"orvanta:remote:007", "orvanta:remote:7", "remote", 7, "", false, "trade-account:orvanta:remote:7"},
      {"orvanta:remote:7.9", "orvanta:remote:7", "remote", 7, "", false, "trade-account:orvanta:remote:7"},
      {"orvanta:remote: 12", "orvanta:remote:12", "remote", 12, "", false, "trade-account:orvanta:remote:12"},
      {"orvanta:remote:0", "orvanta:data-only", "data", 0, "", true, ""},
      {"orvanta:remote:-3", "orvanta:data-only", "data", 0, "", true, ""},
      {"orvanta:remote:abc", "orvanta:data-only", "data", 0, "", true, ""},
      {"orvanta:demo:AbC 1", "orvanta:demo:AbC 1", "demo", 0, "AbC 1", false, "trade-account:orvanta:demo:AbC 1"},
      {"ORVANTA:DEMO:77", "orvanta:demo:77", "demo", 0, "77", false, "trade-account:orvanta:demo:77"},
      {"orvanta:demo:", "orvanta:data-only", "demo", 0, "", false, "trade-account:orvanta:data-only"},
      {"tarsel:x", "tarsel:not-implemented", "placeholder", 0, "", true, ""},
      {"TARSEL:NOT-IMPLEMENTED", "tarsel:not-implemented", "placeholder", 0, "", false, ""},
      {"42", "orvanta:remote:42", "remote", 42, "", true, "trade-account:orvanta:remote:42"},
      {"42.7", "orvanta:remote:42", "remote", 42, "", true, "trade-account:orvanta:remote:42"},
      {"-5", "orvanta:data-only", "data", 0, "", true, ""},
      {"0", "orvanta:data-only", "data", 0, "", true, ""},
      {"something else", "orvanta:data-only", "data", 0, "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const SelectedTradeAccount r = parse_selected_trade_account_state(QString::fromLatin1(c.value));
    EXPECT_EQ(r.key, QString::fromLatin1(c.key));
    EXPECT_EQ(r.kind, QString::fromLatin1(c.kind));
    EXPECT_EQ(r.local_account_id, c.id);
    EXPECT_EQ(r.account_no, QString::fromLatin1(c.account_no));
    EXPECT_EQ(r.legacy, c.legacy);
    // The raw text is trimmed but not normalized: "orvanta:remote:007" keeps its zeros here while
    // the key drops them.
    EXPECT_EQ(r.raw, QString::fromLatin1(c.value).trimmed());
    const std::optional<QString> key = build_trading_backend(r)->monitor_account_key();
    // An absent key and an empty one compare equal here, so "" in the table covers both.
    EXPECT_EQ(key.value_or(QString()), QString::fromLatin1(c.monitor_key));
  }
}

TEST(AccountSelection, KeyMakersAndBackends) {
  EXPECT_EQ(make_orvanta_remote_key(QVariant(17)), "orvanta:remote:17");
  EXPECT_EQ(make_orvanta_remote_key(QVariant(0)), "orvanta:data-only");
  EXPECT_EQ(make_orvanta_remote_key(QVariant(QStringLiteral("x"))), "orvanta:data-only");
  // Stricter than the parser: a fractional id is refused here, whereas the text "42.7" parses as
  // 42.
  EXPECT_EQ(make_orvanta_remote_key(QVariant(2.5)), "orvanta:data-only");
  EXPECT_EQ(make_orvanta_demo_key(QVariant(QStringLiteral("  5 "))), "orvanta:demo:5");
  EXPECT_EQ(make_orvanta_demo_key(QVariant()), "orvanta:data-only");

  struct Case {
    const char* key;
    const char* backend;
    bool can_trade;
    bool requires_proxy;
    // Kept apart from the backend's answer because the two differ for demo accounts: the backend
    // reports a proxy connection, the record does not.
    bool record_requires_proxy;
  };
  const Case cases[] = {
      {"orvanta:data-only", "orvanta-data", false, false, false},
      {"orvanta:remote:3", "orvanta-remote", true, true, true},
      {"orvanta:demo:5", "orvanta-demo", true, true, false},
      {"tarsel:not-implemented", "tarsel-placeholder", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const SelectedTradeAccount r = parse_selected_trade_account_state(QString::fromLatin1(c.key));
    const auto b = build_trading_backend(r);
    EXPECT_STREQ(b->backend_name(), c.backend);
    EXPECT_EQ(b->can_trade(), c.can_trade);
    EXPECT_EQ(b->requires_proxy_connection(), c.requires_proxy);
    EXPECT_EQ(r.requires_proxy(), c.record_requires_proxy);
    EXPECT_EQ(b->is_connected(QStringLiteral("  ")), false);
    // A non-blank session counts as connected just for the backends that require a proxy
    // connection, so that column doubles as the expected value.
    EXPECT_EQ(b->is_connected(QStringLiteral("sess")), c.requires_proxy);
  }
}

}  // namespace
}  // namespace orvanta
