// The sync after each poll against a book that repeats itself: one field
// that changes after unchanged syncs reaches its record and its line, for
// records found by tag and by ticket, and the other records stay as they were.

#include <gtest/gtest.h>

#include <functional>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/window/pending_drag_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta::test {
namespace {

// The records and the sync call both get this key, so the records belong to the account being
// synced.
constexpr char KEY[] = "trade-account:orvanta:demo:77";
const QString OWN = QStringLiteral("magic_00000000bb");     // placed here: found by its tag
const QString FOUND = QStringLiteral("mt5-order-6");        // seen in the book: found by its ticket
const QString OTHER = QStringLiteral("magic_00000000cc");   // untouched by every case

// Time is the now_ value that the tests move by hand, so the grace period passes without any
// waiting.
class PendingSyncUnchangedTest : public PendingDragTest {
 protected:
  void SetUp() override {
    PendingDragTest::SetUp();
    // The demo repository is shared by the whole process. It is reset here and again in TearDown,
    // so that neither an earlier test nor this one leaks orders into another.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    WindowTradeAccounts& a = window().trade_accounts();
    a._mt5_proxy_host = QStringLiteral("demo-local");
    a._mt5_proxy_port = 1;
    a._mt5_proxy_session = QStringLiteral("demo:77");
    open_panels({"EURUSD"});
  }
  void TearDown() override {
    PendingDragTest::TearDown();
    demo::_reset_repo_for_testing();
  }
  // FOUND starts out different from its row in base_book(): price 1.2 against 1.21, stop 1.19
  // against 1.18, volume 0.3 against 0.4. OWN and OTHER already agree with theirs.
  void reset_records() {
    auto& states = trading()._pending_order_states;
    states = Json::object();
    states[OWN.toStdString()] = magic_record(OWN, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY));
    Json found = magic_record(FOUND, 6, 1.2, 1.19, 0.3, QString::fromLatin1(KEY));
    found["book_authoritative"] = false;
    found["comment"] = "";
    states[FOUND.toStdString()] = found;
    states[OTHER.toStdString()] = magic_record(OTHER, 7, 1.05, 1.04, 0.1, QString::fromLatin1(KEY));
  }
  // An empty tag gives an empty comment, and then the ticket is the only way to match the row to
  // its record.
  static Json book_row(std::int64_t ticket, double price, double sl, double volume, const QString& tag) {
    return Json{{"ticket", ticket},    {"order", ticket},     {"symbol", "EURUSD"},
                {"type", 2},           {"volume_current", volume}, {"price_open", price},
                {"sl", sl},            {"tp", 0.0},           {"magic", 2026},
                {"comment", tag.isEmpty() ? std::string() : "Orvanta-nexo:" + tag.toStdString()}};
  }
  static Json base_book() {
    return Json::array({book_row(5, 1.1, 1.098, 0.2, OWN), book_row(6, 1.21, 1.18, 0.4, QString()),
                        book_row(7, 1.05, 1.04, 0.1, OTHER)});
  }
  void sync(const Json& book) {
    trading()._sync_pending_order_lines(std::optional<QString>(QString::fromLatin1(KEY)), Json::array(), book);
  }
  const Json& rec(const QString& tag) { return trading()._pending_order_states[tag.toStdString()]; }
  // Runs through all the probes and keeps the last match, which is the line as it was drawn most
  // recently. The result is null if the tag had no line drawn since probes_ was cleared.
  Json last_line(const QString& tag) {
    Json out;
    for (const auto& [call, args] : probes_) {
      if (call == "create_pending_order_line" && args["client_tag"] == tag.toStdString()) out = args;
    }
    return out;
  }
};

TEST_F(PendingSyncUnchangedTest, OneChangedBookFieldAfterUnchangedSyncsReachesItsRecordAndLine) {
  struct Case {
    const char* name;
    int row;
    std::function<void(Json&)> change;
    QString tag;
    const char* field;  // of the record and of its line
    Json expected;
  };
  // The two kinds of record follow opposite rules. For FOUND the book wins, so 1.215 replaces the
  // old price. For OWN the record wins: the book says 1.1005, yet the price stays 1.1 and the
  // target stays null.
  const Case cases[] = {
      {"price of a book order", 1, [](Json& r) { r["price_open"] = 1.215; }, FOUND, "price", 1.215},
      {"stop of a book order", 1, [](Json& r) { r["sl"] = 1.185; }, FOUND, "sl", 1.185},
      {"target of a book order", 1, [](Json& r) { r["tp"] = 1.26; }, FOUND, "tp", 1.26},
      {"volume of a book order", 1, [](Json& r) { r["volume_current"] = 0.5; }, FOUND, "volume", 0.5},
      {"the own order keeps its own target", 0, [](Json& r) { r["tp"] = 1.11; }, OWN, "tp", nullptr},
      {"the own order keeps its price", 0, [](Json& r) { r["price_open"] = 1.1005; }, OWN, "price", 1.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_records();
    Json book = base_book();
    // Repeating the same book gives the sync every chance to skip work. The change that follows
    // must still get through.
    for (int i = 0; i < 3; ++i) {
      now_ += 500;
      sync(book);
    }
    const Json other_before = rec(OTHER);
    const Json own_before = rec(OWN);
    // Leaves only the probes of the changed sync, so last_line() cannot return an older line.
    probes_.clear();
    c.change(book[c.row]);
    now_ += 500;
    sync(book);
    EXPECT_EQ(rec(c.tag)[c.field], c.expected) << rec(c.tag).dump();
    const Json line = last_line(c.tag);
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line[c.field], rec(c.tag)[c.field]) << line.dump();
    EXPECT_EQ(rec(c.tag)["last_seen_ms"], now_);
    EXPECT_EQ(rec(c.tag)["missing_since_ms"], 0);
    Json other_now = rec(OTHER);
    Json other_then = other_before;
    // The time stamp moves with every sync, even for an unchanged order, so it is taken out of
    // both copies before they are compared.
    other_now.erase("last_seen_ms");
    other_then.erase("last_seen_ms");
    EXPECT_EQ(other_now, other_then);
    if (c.tag != OWN) {
      EXPECT_EQ(rec(OWN)["price"], own_before["price"]);
    }
    // The prune has to come last and keep all three tags; a tag missing from the list would lose
    // its line.
    ASSERT_EQ(probes_.back().first, "prune_pending_orders");
    EXPECT_EQ(probes_.back().second["keep"].size(), 3u);
  }
}

TEST_F(PendingSyncUnchangedTest, AnOrderLeavingTheBookAfterUnchangedSyncsStartsItsGrace) {
  struct Case {
    const char* name;
    // Each function gets its own copy of the base book and may change it freely.
    std::function<Json(Json)> book;
  };
  const Case cases[] = {
      {"the row is gone", [](Json b) { b.erase(1); return b; }},
      {"the rows come in another order and one is gone",
       [](Json b) {
         // Rows 5 and 7 remain and are swapped to 7, 5, so a row's position in the book says
         // nothing about which order it is.
         b.erase(1);
         std::swap(b[0], b[1]);
         return b;
       }},
      {"no book at all", [](Json) { return Json(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_records();
    for (int i = 0; i < 3; ++i) {
      now_ += 500;
      sync(base_book());
    }
    now_ += 500;
    const Json book = c.book(base_book());
    sync(book);
    EXPECT_EQ(rec(FOUND)["missing_since_ms"], now_);
    // False only for the case without a book. Then OWN goes missing along with FOUND, and its last
    // sighting stays at the sync 500 ms earlier.
    const bool own_listed = book.is_array() && !book.empty();
    EXPECT_EQ(rec(OWN)["missing_since_ms"], own_listed ? 0 : now_);
    EXPECT_EQ(rec(OWN)["last_seen_ms"], own_listed ? now_ : now_ - 500);
    // Past the grace the missing record goes with its line.
    probes_.clear();
    now_ += 1801;
    sync(book);
    EXPECT_FALSE(trading()._pending_order_states.contains(FOUND.toStdString()));
    // One line is removed when only FOUND was missing, and three when there was no book, since all
    // the records then ran out of grace together.
    EXPECT_EQ(probe_calls("remove_pending_order_line").size(), own_listed ? 1u : 3u);
  }
}

}  // namespace
}  // namespace orvanta::test
