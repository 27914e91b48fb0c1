#pragma once

// Undo and redo of a chart's drawings as whole snapshots, and the two rules
// by which the drawing code decides that nothing changed.
//
// An entry is {"payload": <drawings payload>, "selected_id": <id>} (no
// selected_id when nothing is selected); an action is {"op", "before",
// "after", "meta"}. Lists hold the newest action first.

#include <optional>
#include <string>

#include <QList>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

inline constexpr int DRAWINGS_HISTORY_LIMIT = 120;

const Json& empty_drawings_payload();

Json make_drawings_history_entry(const Json& payload, const std::optional<QString>& selected_id);
// Selected id (empty when none), "|", the payload as compact JSON; "" for a
// value that is no entry.
std::string drawings_history_entry_key(const Json& entry);
std::string drawings_history_action_key(const Json& action);

// Records op (trimmed, lower-cased, "update" when empty) unless an entry is
// missing, both entries have the same key, or the newest undo action is the
// same. Cuts the undo list to max(10, limit) and empties redo. True when
// recorded.
bool record_drawings_action(QList<Json>& undo, QList<Json>& redo, int limit, const QString& op,
                            const std::optional<Json>& before, const std::optional<Json>& after,
                            const QString& meta = QString());

// Moves the newest action of `from` to the front of `to` and gives its before
// (undo) or after (redo) entry; nullopt for an empty list or a damaged action
// (which is dropped).
std::optional<Json> take_drawings_history_step(QList<Json>& from, QList<Json>& to, int limit, bool undo);

// max(0.05 x minimum move (0.01 when none), 1e-6 x bar step, 1e-9).
double values_equivalence_tolerance(double price_min_move, double bar_step);
inline constexpr double STYLE_VALUES_TOLERANCE = 1e-9;

// Tolerant comparison: numbers (flags as 1 / 0) within the tolerance, texts
// equal, null like missing, maps key by key, lists item by item. Numbers
// inside a member named "style" compare within STYLE_VALUES_TOLERANCE: the
// geometry tolerance would hide real style edits.
bool values_equivalent(const Json& left, const Json& right, double tolerance);

// Compact JSON of a deep copy without `ts`, its object shapes sorted by
// (src as text, type, id); "" for a value that is no object.
std::string drawings_payload_compare_key(const Json& payload);

}  // namespace orvanta
