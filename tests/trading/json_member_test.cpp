// The length-first member lookups stand in for nlohmann's own find and
// operator[] on every poll: they must find, miss, append and throw alike.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trading/json_member.h"

namespace orvanta {
namespace {

TEST(JsonMember, FindsWhatTheLibraryFinds) {
  // Several keys share a length (sl and tp, type and time), so a lookup that compares lengths
  // first must still compare the bytes. The accented key is three bytes long though it shows two
  // letters.
  const Json row = Json::parse(
      R"({"sl": 1, "tp": 2, "ticket": 3, "type": 4, "time": 5, "time_msc": 6, "": 7, "t\u00e9": 8, "s": 9})");
  struct Case {
    const char* name;
    Json object;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"first member", row, "sl"},
      {"a key of the same length as others", row, "tp"},
      {"a key that starts a longer one", row, "time"},
      {"the longer one", row, "time_msc"},
      {"a key longer than every member", row, "time_msc_x"},
      {"the empty key", row, ""},
      {"a key of several bytes a letter", row, "t\xc3\xa9"},
      {"a single letter", row, "s"},
      {"missing, same length as a member", row, "ab"},
      {"missing from an empty map", Json::object(), "sl"},
      {"not a map: a list", Json::array({1, 2}), "sl"},
      {"not a map: null", Json(), "sl"},
      {"not a map: a text", Json("sl"), "sl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json* found = json_member(c.object, c.key);
    // Stays null for a missing key and for values that are no map, the two cases in which the
    // lookup must return null as well.
    const Json* want = nullptr;
    if (c.object.is_object()) {
      const auto it = c.object.find(c.key);
      if (it != c.object.end()) want = &*it;
    }
    // Compares addresses, not values: the lookup must return the very element the library holds.
    EXPECT_EQ(found, want);
    EXPECT_EQ(json_member_or_null(c.object, c.key), want ? *want : Json());
    // The non-const overload is tried on a copy, so the write below leaves the case's own object
    // alone.
    Json copy = c.object;
    Json* mutable_found = json_member(copy, c.key);
    EXPECT_EQ(mutable_found != nullptr, want != nullptr);
    if (mutable_found != nullptr) {
      *mutable_found = "changed";
      EXPECT_EQ(copy[c.key], "changed") << "the member itself, not a copy";
    }
  }
}

TEST(JsonMember, TheSlotIsWhatOperatorBracketMakes) {
  struct Case {
    const char* name;
    Json object;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"a member it has", Json::parse(R"({"a": 1, "state": "x", "b": 2})"), "state"},
      {"a member it lacks goes last", Json::parse(R"({"a": 1, "b": 2})"), "state"},
      {"an empty map", Json::object(), "state"},
      {"null becomes a map", Json(), "state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two equal copies, one changed by json_slot and one by the library, so the library itself
    // supplies the expected result.
    Json mine = c.object;
    Json theirs = c.object;
    json_slot(mine, c.key) = "placed";
    theirs[c.key] = "placed";
    // dump() writes members in their stored order, so a new member put in another place than
    // operator[] puts it would show.
    EXPECT_EQ(mine.dump(), theirs.dump()) << "same members in the same order";
  }
  // Null is left out because both ways turn it into a map; these other values must be refused.
  for (Json not_a_map : {Json::array(), Json(3), Json("text"), Json(true)}) {
    SCOPED_TRACE(not_a_map.dump());
    // Taken before the call, so it also serves as the untouched value for the last comparison.
    Json copy = not_a_map;
    EXPECT_THROW(json_slot(not_a_map, "state"), Json::type_error);
    EXPECT_THROW(copy["state"], Json::type_error);
    EXPECT_EQ(not_a_map, copy) << "left as it was";
  }
}

}  // namespace
}  // namespace orvanta
