/*
 * Keeps undo and redo as two lists of JSON actions, newest first, and decides when two drawing
 * states count as the same. An entry pairs a payload with an optional selected id, and an action
 * holds the entries before and after a change. Recording compares text keys built from these to
 * reject changes without effect; stepping moves an action from one list to the other and hands
 * back the entry to restore. The lists belong to the caller. Tolerant value comparison and an
 * order-independent payload key serve comparisons where exact text would be too strict.
 */
#include "charting/drawings/drawings_history.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "charting/drawings/drawing_shapes.h"

namespace orvanta {

const Json& empty_drawings_payload() {
  static const Json payload = Json{{"v", 2}, {"engine", "native"}, {"shapes", Json::array()}};
  return payload;
}

Json make_drawings_history_entry(const Json& payload, const std::optional<QString>& selected_id) {
  Json entry = Json::object();
  entry["payload"] = payload;
  if (selected_id && !selected_id->trimmed().isEmpty()) entry["selected_id"] = selected_id->trimmed().toStdString();
  return entry;
}

// The selection is part of the key, so a change of selection alone counts as a change. A missing
// or null payload gives the same key as the empty payload.
std::string drawings_history_entry_key(const Json& entry) {
  if (!entry.is_object()) return {};
  std::string selected;
  if (const auto it = entry.find("selected_id"); it != entry.end() && it->is_string()) selected = it->get<std::string>();
  const auto payload = entry.find("payload");
  const std::string text = payload == entry.end() || payload->is_null() ? json_compact(empty_drawings_payload())
                                                                       : json_compact(*payload);
  return selected + "|" + text;
}

// Leaves out "meta", so two actions that differ only there are duplicates to
// record_drawings_action.
std::string drawings_history_action_key(const Json& action) {
  if (!action.is_object()) return {};
  const std::string op = action.value("op", std::string());
  return op + "|" + drawings_history_entry_key(action.value("before", Json())) + "|" +
         drawings_history_entry_key(action.value("after", Json()));
}

namespace {
void cut(QList<Json>& list, int limit) {
  // The oldest actions sit at the end and go first. At least 10 are kept, even for a limit of 3 or
  // below zero.
  const qsizetype keep = std::max(10, limit);
  while (list.size() > keep) list.removeLast();
}
}  // namespace

// Returns false with both lists untouched when a snapshot is missing, nothing changed, or the
// action repeats the newest one. Redo is cleared only after a real recording, because its actions
// no longer follow from the new state.
bool record_drawings_action(QList<Json>& undo, QList<Json>& redo, int limit, const QString& op,
                            const std::optional<Json>& before, const std::optional<Json>& after,
                            const QString& meta) {
  if (!before || !after) return false;
  if (drawings_history_entry_key(*before) == drawings_history_entry_key(*after)) return false;
  QString name = op.trimmed().toLower();
  if (name.isEmpty()) name = QStringLiteral("update");
  Json action = Json::object();
  action["op"] = name.toStdString();
  action["before"] = *before;
  action["after"] = *after;
  action["meta"] = meta.toStdString();
  if (!undo.isEmpty() && drawings_history_action_key(undo.first()) == drawings_history_action_key(action)) return false;
  undo.prepend(std::move(action));
  cut(undo, limit);
  redo.clear();
  return true;
}

// For undo pass the undo list as `from` and get the "before" entry; for redo swap the lists and
// get "after". An action lacking that side has already left `from` and is not passed on.
std::optional<Json> take_drawings_history_step(QList<Json>& from, QList<Json>& to, int limit, bool undo) {
  if (from.isEmpty()) return std::nullopt;
  Json action = from.takeFirst();
  const char* side = undo ? "before" : "after";
  if (!action.is_object() || !action.contains(side) || !action[side].is_object()) return std::nullopt;
  // Copied out before the action is moved into the other list.
  Json entry = action[side];
  to.prepend(std::move(action));
  cut(to, limit);
  return entry;
}

double values_equivalence_tolerance(double price_min_move, double bar_step) {
  const double move = price_min_move > 0.0 ? price_min_move : 0.01;
  // A minimum move of 0.25 with a bar step of 60 gives max(0.0125, 0.00006, 1e-9) = 0.0125.
  return std::max({0.05 * move, 1e-6 * bar_step, 1e-9});
}

namespace {

// Null equals a missing value, and booleans compare with numbers as 1 or 0. The tolerance applies
// to numbers at any depth; texts must match exactly.
bool equivalent(const Json* left, const Json* right, double tolerance) {
  const bool left_absent = !left || left->is_null();
  const bool right_absent = !right || right->is_null();
  auto numeric = [](const Json* v) { return v && (v->is_number() || v->is_boolean()); };
  if (numeric(left) && numeric(right)) {
    auto as_real = [](const Json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); };
    return std::abs(as_real(*left) - as_real(*right)) <= tolerance;
  }
  if (left && right && left->is_string() && right->is_string()) return *left == *right;
  if (left_absent || right_absent) return left_absent && right_absent;
  if (left->is_object() && right->is_object()) {
    auto check = [&](const Json& a, const Json& b) {
      for (const auto& [key, value] : a.items()) {
        const auto it = b.find(key);
        // Everything nested below "style" inherits this tolerance, since price and time tolerances
        // mean nothing for widths or opacities.
        const double tol = key == "style" ? STYLE_VALUES_TOLERANCE : tolerance;
        if (!equivalent(&value, it == b.end() ? nullptr : &*it, tol)) return false;
      }
      return true;
    };
    // One direction would miss keys found only on the right: {"a": 1} against {"a": 1, "b": 2}
    // passes the first check and fails the second.
    return check(*left, *right) && check(*right, *left);
  }
  if (left->is_array() && right->is_array()) {
    if (left->size() != right->size()) return false;
    for (size_t i = 0; i < left->size(); ++i) {
      if (!equivalent(&(*left)[i], &(*right)[i], tolerance)) return false;
    }
    return true;
  }
  return *left == *right;
}

}  // namespace

bool values_equivalent(const Json& left, const Json& right, double tolerance) {
  return equivalent(&left, &right, tolerance);
}

// Ignores the "ts" field and the order of shapes, and drops entries that are not objects. Sorting
// is by text, so source "10" comes before "9"; the order only has to be repeatable. Shapes equal
// in all three sort fields keep their relative order.
std::string drawings_payload_compare_key(const Json& payload) {
  if (!payload.is_object()) return {};
  Json copy = payload;
  copy.erase("ts");
  if (auto it = copy.find("shapes"); it != copy.end() && it->is_array()) {
    std::vector<Json> shapes;
    for (const Json& shape : *it) {
      if (shape.is_object()) shapes.push_back(shape);
    }
    auto sort_key = [](const Json& shape) {
      auto text = [&](const char* key) {
        const auto m = shape.find(key);
        return json_value_text(m == shape.end() ? nullptr : &*m);
      };
      return std::make_tuple(text("src"), text("type"), text("id"));
    };
    std::stable_sort(shapes.begin(), shapes.end(),
                     [&](const Json& a, const Json& b) { return sort_key(a) < sort_key(b); });
    Json sorted = Json::array();
    for (auto& shape : shapes) sorted.push_back(std::move(shape));
    *it = std::move(sorted);
  }
  return json_compact(copy);
}

}  // namespace orvanta
