// The pure rules of pending-order drags: the merge of a polled order with
// its drag, level and volume tolerances, the live preview and the volume
// re-sizing from the record's own figures (no connection).

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "ui/window/pending_drag_fixture.h"
#include "ui/window/window_chart_trading.h"

namespace orvanta::test {
namespace {

// The result is unwrapped without a check, so a mistyped literal ends the test with an exception
// instead of passing on an empty record.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

using PendingDragRulesTest = PendingDragTest;

TEST_F(PendingDragRulesTest, HoldMergeRulesApplyInOrder) {
  // The ended holds stop at exactly 10000 and the active one at 10001, which pins the limit: a
  // hold equal to the current time has already run out.
  const std::int64_t now = 10'000;
  struct Case {
    const char* name;
    const char* record;
    // The book's stop. A 0 here means that the order has no stop, and the merge turns it into
    // null.
    Json book_sl;
    double want_price;
    Json want_sl;
    Json want_tp;
    bool drag_kept;
  };
  const Json none;
  const Case cases[] = {
      {"1 authoritative, no drag: own values, absent ones from the book",
       R"({"book_authoritative": true, "price": 1.1, "sl": 1.09})", Json(1.08), 1.1, Json(1.09), Json(1.2), false},
      {"1 authoritative, a null stop stays null",
       R"({"book_authoritative": true, "price": 1.1, "sl": null, "tp": null})", Json(1.08), 1.1, none, none, false},
      {"2 settled drag matching the book: the book's values, drag gone",
       R"({"price": 1.1, "sl": 1.07, "drag_change_sl": true, "drag_desired_sl": 1.08, "drag_hold_until_ms": 99999,
           "drag_dirty": false, "drag_inflight": false})",
       Json(1.08), 1.11, Json(1.08), Json(1.2), false},
      {"3 active drag: the wanted stop over the book's",
       R"({"price": 1.1, "sl": 1.07, "drag_change_sl": true, "drag_desired_sl": 1.07, "drag_desired_price": 1.1,
           "drag_hold_until_ms": 10001})",
       Json(1.08), 1.1, Json(1.07), Json(1.2), true},
      {"3 a queued drag is active even after its hold",
       R"({"price": 1.1, "sl": 1.07, "drag_change_sl": true, "drag_desired_sl": 1.07, "drag_dirty": true,
           "drag_hold_until_ms": 1})",
       Json(1.08), 1.1, Json(1.07), Json(1.2), true},
      {"4 authoritative, hold ended while the book differs: wanted values, drag gone",
       R"({"book_authoritative": true, "price": 1.1, "sl": 1.07, "drag_change_sl": true, "drag_desired_sl": 1.07,
           "drag_hold_until_ms": 10000})",
       Json(1.08), 1.1, Json(1.07), Json(1.2), false},
      {"5 found in the book, hold ended: the book's values",
       R"({"price": 1.1, "sl": 1.07, "drag_change_sl": true, "drag_desired_sl": 1.07, "drag_hold_until_ms": 10000})",
       Json(1.08), 1.11, Json(1.08), Json(1.2), false},
      {"5 no drag at all: the book's values, a missing stop as null", R"({"price": 1.1, "sl": 1.07})", Json(0), 1.11,
       none, Json(1.2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The book's price is 1.11 in every case while the records say 1.1, so the price that comes
    // out tells which side won. The target 1.2 comes only from the book: a record without a tp key
    // takes it over, but one with an explicit null keeps the null.
    const Json out = trading()._pending_order_apply_drag_hold(J(c.record), Json(1.11), c.book_sl, Json(1.2), now);
    EXPECT_NEAR(out.value("price", 0.0), c.want_price, 1e-12);
    EXPECT_EQ(out.value("sl", Json()), c.want_sl) << out.dump();
    EXPECT_EQ(out.value("tp", Json()), c.want_tp) << out.dump();
    // This one key stands for the whole drag state: it survives only while the drag is still
    // active.
    EXPECT_EQ(out.contains("drag_change_sl"), c.drag_kept) << out.dump();
  }
}

TEST_F(PendingDragRulesTest, LevelAndVolumeTolerances) {
  WindowChartTrading& t = trading();
  // Null and 0 both mean no level, so they match. Two real levels match within a tiny tolerance:
  // 5e-9 apart is equal, one pip apart is not. A level never equals a missing one, and text that
  // is not a number matches no level.
  EXPECT_TRUE(t._pending_order_drag_values_match(Json(), Json(0)));
  EXPECT_TRUE(t._pending_order_drag_values_match(Json(1.1), Json(1.100000005)));
  EXPECT_FALSE(t._pending_order_drag_values_match(Json(1.1), Json(1.1001)));
  EXPECT_FALSE(t._pending_order_drag_values_match(Json(1.1), Json()));
  EXPECT_FALSE(t._pending_order_drag_values_match(Json("abc"), Json(1.1)));

  const Json step = J(R"({"volume_step": 0.01})");
  struct Case {
    double a, b;
    Json record;
    bool changed;
  };
  // With a step of 0.01 the limit is a quarter step, 0.0025: 0.2024 is 0.0024 away and counts as
  // unchanged, 0.2026 is 0.0026 away and counts as changed. Without a step only a minute
  // difference is forgiven. A zero, negative or NaN volume on either side gives false, so an
  // unusable figure cannot trigger a replacement.
  const Case cases[] = {
      {0.2, 0.2024, step, false},         {0.2, 0.2026, step, true},   {0.2, 0.19, step, true},
      {0.2, 0.2000000001, Json(), false}, {0.2, 0.2001, Json(), true}, {0.0, 0.2, step, false},
      {0.2, std::nan(""), step, false},   {-0.1, 0.2, Json(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " " << c.record.dump());
    EXPECT_EQ(t._pending_order_volume_changed_enough(c.a, c.b, c.record), c.changed);
  }
}

TEST_F(PendingDragRulesTest, ResizingFromTheRecordsFigures) {
  WindowChartTrading& t = trading();
  // The starting record is consistent in itself: 1.1 to 1.098 is 20 pips, and 20 x 10 x 0.2 lots
  // is the 40 at risk.
  const Json base = magic_record("magic_0000000001", 5, 1.1, 1.098, 0.2, "trade-account:x");
  struct Case {
    const char* name;
    Json changes;
    double sl;
    std::optional<double> volume;  // none: the record comes back unchanged
  };
  // The volume is the risk divided by the loss of one lot at the stop. Pips: 40 x 10 = 400 a lot,
  // and 40 / 400 = 0.1. Ticks: 1.1 to 1.098 is 200 ticks at 2, again 400 a lot. Commission adds to
  // the 400, so the same risk buys only 0.08 lots.
  const Case cases[] = {
      {"pips: 40 pips at 10 a lot for 40", Json::object(), 1.096, 0.1},
      {"a pip value of 0 takes the tick route: 2 per tick", Json{{"pip_value_per_lot", 0.0}, {"trade_tick_value", 2.0}},
       1.098, 0.1},
      {"commission raises the cost per lot", Json{{"commission_per_lot", 50.0}, {"pip_size", 0.0001}}, 1.096, 0.08},
      {"a stop above a buy's entry keeps the volume", Json::object(), 1.101, std::nullopt},
      {"a stop on the entry keeps the volume", Json::object(), 1.1, std::nullopt},
      {"no pip and no tick figures", Json{{"pip_value_per_lot", 0.0}, {"trade_tick_value", 0.0}}, 1.096, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json record = base;
    // The changes are laid over a fresh copy of the base, so no case inherits figures from the one
    // before. The unchanged cases below compare with this merged record, not with the base.
    for (auto it = c.changes.begin(); it != c.changes.end(); ++it) record[it.key()] = it.value();
    const Json out = t._pending_order_recalculate_volume_for_sl(record, Json(c.sl));
    if (!c.volume) {
      EXPECT_EQ(out, record);
      continue;
    }
    EXPECT_NEAR(out["volume"].get<double>(), *c.volume, 1e-9);
    EXPECT_NEAR(out["sl"].get<double>(), c.sl, 1e-12);
    EXPECT_EQ(out["book_authoritative"], true);
    EXPECT_EQ(out["risk_target"], 40.0);
  }

  // No risk in the settings and none on record: nothing to size for.
  store_->set_state(QStringLiteral("money_management.settings.v1"), QStringLiteral(R"({"risk_mode": "fixed"})"));
  Json record = base;
  // Both of the record's own sources of a risk amount are taken away here. With either one left,
  // the sizing would still have a figure to fall back on.
  record["risk_value"] = 0.0;
  record.erase("risk_target");
  EXPECT_EQ(t._pending_order_recalculate_volume_for_sl(record, Json(1.096)), record);
  // A settings risk of 0 falls back to the record's risk value.
  record["risk_value"] = 20.0;
  // 20 at risk over 40 pips at 10 a lot is 20 / 400 = 0.05.
  EXPECT_NEAR(t._pending_order_recalculate_volume_for_sl(record, Json(1.096))["volume"].get<double>(), 0.05, 1e-9);
}

TEST_F(PendingDragRulesTest, PreviewHoldsTheWantedLevelsAndKeepsTheFirstStart) {
  WindowChartTrading& t = trading();
  Json record = magic_record("magic_0000000001", 5, 1.1, 1.098, 0.2, "trade-account:x");
  // A value other than 0 makes the reset below visible: a preview also counts as a sighting of the
  // order, so it clears the missing mark and sets last_seen_ms.
  record["missing_since_ms"] = 5;
  // The two flags say which of the passed levels count. Here only the stop does; the null price
  // leaves 1.1 in place. A preview that queues nothing holds for 1800 ms, so 1000 becomes 2800.
  Json once = t._pending_order_apply_drag_preview(record, Json(), Json(1.097), Json(), true, false, 1000);
  EXPECT_EQ(once["drag_hold_until_ms"], 2800);
  EXPECT_EQ(once["sl"], 1.097);
  EXPECT_EQ(once["drag_prev_sl"], 1.098);
  EXPECT_EQ(once["drag_desired_sl"], 1.097);
  EXPECT_EQ(once["drag_change_tp"], false);
  EXPECT_TRUE(once["drag_prev_tp"].is_null());
  EXPECT_EQ(once["price"], 1.1);
  EXPECT_EQ(once["drag_dirty"], false);
  EXPECT_EQ(once["missing_since_ms"], 0);
  EXPECT_EQ(once["last_seen_ms"], 1000);
  // A second preview moves the target; the stop's start and wish stay.
  const Json twice = t._pending_order_apply_drag_preview(once, Json(), Json(1.0), Json(1.104), false, true, 1500);
  // The 1.0 passed as the stop is ignored because its flag is false. The start values are written
  // once per drag: overwriting drag_prev_sl with 1.097 would make a later revert go back to a
  // level the broker never had.
  EXPECT_EQ(twice["drag_prev_sl"], 1.098);
  EXPECT_EQ(twice["sl"], 1.097);
  EXPECT_EQ(twice["tp"], 1.104);
  EXPECT_TRUE(twice["drag_prev_tp"].is_null()) << "the record had no target";
  EXPECT_EQ(twice["drag_change_sl"], true);
  // Each preview restarts the hold from its own time: 1500 + 1800 = 3300.
  EXPECT_EQ(twice["drag_hold_until_ms"], 3300);
  EXPECT_FALSE(twice.contains("drag_token")) << "nothing is queued";
  EXPECT_EQ(t._pending_order_clear_drag_state(twice).contains("drag_hold_until_ms"), false);
}

}  // namespace
}  // namespace orvanta::test
