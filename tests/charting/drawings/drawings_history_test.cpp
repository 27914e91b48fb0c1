/*
 * Checks how drawing payloads are compared and how undo and redo lists are kept. A payload is
 * reduced to a text key that leaves out what does not matter, or compared value by value within a
 * tolerance. A history action holds the entries before and after a change, newest first. Recording
 * puts it on the undo list, and taking a step moves it to the opposite list and hands back the
 * entry to restore. The same lists pass through the successive calls of a test, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include "charting/drawings/drawings_history.h"

namespace orvanta {
namespace {

// The text has to be valid JSON, because the result is dereferenced without looking at it first.
Json J(const char* text) { return *json_parse(std::string_view(text)); }

// Builds shapes s0, s1 and so on, with the index as price. Different counts therefore give
// different payloads, and payload_with(i + 1) is payload_with(i) plus one shape.
Json payload_with(int n) {
  Json p = empty_drawings_payload();
  for (int i = 0; i < n; ++i) p["shapes"].push_back({{"id", "s" + std::to_string(i)}, {"type", "hline"}, {"p", i}});
  return p;
}

TEST(DrawingsCompareKey, IgnoresTsOrderAndNonObjects) {
  const Json a = J(R"({"v":2,"engine":"native","ts":1,"shapes":[{"id":"b","type":"box","src":1},
                     {"id":"a","type":"box","src":1}]})");
  const Json b = J(R"({"v":2,"engine":"native","ts":99,"shapes":[{"id":"a","type":"box","src":1},7,
                     {"id":"b","type":"box","src":1}]})");
  // The payloads differ in timestamp, in shape order and in the stray 7, none of which may make
  // them look changed.
  EXPECT_EQ(drawings_payload_compare_key(a), drawings_payload_compare_key(b));
  EXPECT_EQ(drawings_payload_compare_key(a),
            R"({"v":2,"engine":"native","shapes":[{"id":"a","type":"box","src":1},{"id":"b","type":"box","src":1}]})");
  // A payload that is not an object has the empty key.
  EXPECT_EQ(drawings_payload_compare_key(J("[1]")), "");

  // src 0 ("0") and no src ("") sort apart: the one without src comes first.
  const Json c = J(R"({"shapes":[{"id":"x","type":"hline","src":0},{"id":"y","type":"hline"}]})");
  // Shape y comes before x here, so src weighs more than the id in the sort order. Fields absent
  // from the payload, such as the version, are not filled in.
  EXPECT_EQ(drawings_payload_compare_key(c),
            R"({"shapes":[{"id":"y","type":"hline"},{"id":"x","type":"hline","src":0}]})");
}

TEST(DrawingsEquivalence, TolerantComparisonInItsOrder) {
  const double tol = values_equivalence_tolerance(0.01, 1.0);  // 0.0005
  EXPECT_DOUBLE_EQ(tol, 0.0005);
  // A minimum move of zero is treated like 0.01, since a tolerance of nothing would turn rounding
  // noise into changes.
  EXPECT_DOUBLE_EQ(values_equivalence_tolerance(0.0, 1.0), 0.0005);
  // One twentieth of 1e-12 would be far too small to be of use, so the tolerance stops at 1e-6.
  EXPECT_DOUBLE_EQ(values_equivalence_tolerance(1e-12, 1.0), 1e-6);
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {"1.0", "1.0004", true},
      {"1.0", "1.0006", false},
      {"true", "1", true},
      {"false", "true", false},
      {R"("a")", R"("a")", true},
      {R"("1")", "1", false},
      {R"({"a":1,"b":null})", R"({"a":1.0001})", true},
      {R"({"a":1})", R"({"a":1,"b":0})", false},
      {"[1,2]", "[1,2.0001]", true},
      {"[1,2]", "[1,2,3]", false},
      {"null", "0", false},
      {R"({"p":1.0,"style":{"opacity":0.5}})", R"({"p":1.0003,"style":{"opacity":0.5}})", true},
      {R"({"p":1.0,"style":{"opacity":0.5}})", R"({"p":1.0,"style":{"opacity":0.5003}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    // A null member equals a missing one, but 0 does not. Booleans compare with numbers, strings
    // do not. Inside style the tolerance is tighter: an opacity off by 0.0003 counts as a change
    // although the same step in a price would not.
    EXPECT_EQ(values_equivalent(J(c.left), J(c.right), tol), c.equal);
  }
}

TEST(DrawingsEquivalence, StyleStepsCountWithALargeMinimumMove) {
  // With a minimum move of 1 the geometry tolerance is 0.05: an opacity step
  // of 0.05 must still count as a change.
  const double tol = values_equivalence_tolerance(1.0, 1.0);
  EXPECT_DOUBLE_EQ(tol, 0.05);
  // The price moves by 0.04, within the tolerance, so only the opacity can make these two differ.
  const Json before = J(R"({"id":"a","type":"box","t1":1,"p1":10.0,"style":{"opacity":0.5}})");
  const Json after = J(R"({"id":"a","type":"box","t1":1,"p1":10.04,"style":{"opacity":0.55}})");
  EXPECT_FALSE(values_equivalent(before, after, tol));
  // Putting the opacity back leaves the price as the one difference, which shows that the style
  // decided the check above.
  Json moved_only = after;
  moved_only["style"]["opacity"] = 0.5;
  EXPECT_TRUE(values_equivalent(before, moved_only, tol));
}

TEST(DrawingsHistory, RecordUndoRedo) {
  QList<Json> undo, redo;
  const Json e0 = make_drawings_history_entry(payload_with(0), std::nullopt);
  const Json e1 = make_drawings_history_entry(payload_with(1), QStringLiteral(" s0 "));
  // The selected id is trimmed, and without a selection the key is left out altogether.
  EXPECT_EQ(e1["selected_id"], "s0");
  EXPECT_FALSE(e0.contains("selected_id"));

  // An action needs both sides, so a missing entry after the change records nothing.
  EXPECT_FALSE(record_drawings_action(undo, redo, 120, "create", e0, std::nullopt));
  EXPECT_FALSE(record_drawings_action(undo, redo, 120, "create", e0, e0));  // nothing changed
  // The operation name is trimmed and put in lower case before it is stored.
  EXPECT_TRUE(record_drawings_action(undo, redo, 120, "  CREATE ", e0, e1));
  EXPECT_EQ(undo.first()["op"], "create");
  EXPECT_FALSE(record_drawings_action(undo, redo, 120, "create", e0, e1));  // same action twice
  EXPECT_EQ(undo.size(), 1);

  // The last argument chooses the side to return: true gives the entry before the change, false
  // the one after it. The action moves from the first list to the second.
  const auto back = take_drawings_history_step(undo, redo, 120, true);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(drawings_history_entry_key(*back), drawings_history_entry_key(e0));
  EXPECT_EQ(redo.size(), 1);
  const auto forward = take_drawings_history_step(redo, undo, 120, false);
  ASSERT_TRUE(forward.has_value());
  EXPECT_EQ(drawings_history_entry_key(*forward), drawings_history_entry_key(e1));
  // Undone once more so that redo holds one action for the next step to clear.
  EXPECT_TRUE(take_drawings_history_step(undo, redo, 120, true).has_value());

  // A new action empties redo; an empty op reads "update".
  ASSERT_EQ(redo.size(), 1);
  EXPECT_TRUE(record_drawings_action(undo, redo, 120, "", e0, make_drawings_history_entry(payload_with(2), {})));
  EXPECT_TRUE(redo.isEmpty());
  EXPECT_EQ(undo.first()["op"], "update");

  // A damaged action is dropped and gives nothing.
  undo.prepend(Json{{"op", "x"}});
  // The action just prepended has neither side, so there is nothing to restore.
  const qsizetype before_count = undo.size();
  EXPECT_FALSE(take_drawings_history_step(undo, redo, 120, true).has_value());
  EXPECT_EQ(undo.size(), before_count - 1);
  // Redo was emptied by the last recorded action and the damaged one was not moved there, so there
  // is no step to take.
  EXPECT_FALSE(take_drawings_history_step(redo, undo, 120, false).has_value());
}

TEST(DrawingsHistory, ListsKeepTheNewest120) {
  QList<Json> undo, redo;
  for (int i = 0; i < 121; ++i) {
    // Each action starts where the previous one ended and adds a shape, so none is turned away as
    // unchanged or repeated. That gives 121 actions for 120 places.
    ASSERT_TRUE(record_drawings_action(undo, redo, DRAWINGS_HISTORY_LIMIT, "update",
                                       make_drawings_history_entry(payload_with(i), {}),
                                       make_drawings_history_entry(payload_with(i + 1), {})));
  }
  EXPECT_EQ(undo.size(), 120);
  EXPECT_EQ(undo.last()["before"]["payload"]["shapes"].size(), 1u);  // the very first change fell off
  // A limit below 10 still keeps 10.
  QList<Json> small_undo, small_redo;
  // With 15 different actions and a limit of 3, the list would hold 3 if the limit were taken
  // literally.
  for (int i = 0; i < 15; ++i) {
    record_drawings_action(small_undo, small_redo, 3, "update", make_drawings_history_entry(payload_with(i), {}),
                           make_drawings_history_entry(payload_with(i + 1), {}));
  }
  EXPECT_EQ(small_undo.size(), 10);
}

TEST(DrawingsHistory, EntryKeys) {
  EXPECT_EQ(drawings_history_entry_key(J("[]")), "");
  // The key is the selected id, a bar and the payload. A missing payload counts as an empty one,
  // so such an entry still gets a usable key.
  EXPECT_EQ(drawings_history_entry_key(J(R"({"selected_id":"a"})")), R"(a|{"v":2,"engine":"native","shapes":[]})");
  // Unlike the payload compare key, this one keeps a shape that is not an object. The accented
  // letter is written as itself and not as an escape, and no selection leaves nothing before the
  // bar.
  EXPECT_EQ(drawings_history_entry_key(make_drawings_history_entry(J(R"({"shapes":["é"]})"), {})),
            "|{\"shapes\":[\"é\"]}");
}

}  // namespace
}  // namespace orvanta
