/*
 * Keeps the list of take-profit rows in step with the layout that shows them, and converts between
 * the rows and a JSON array. Adding, removing and replacing rows each end by refreshing the
 * separators, which depend on row order.
 */
#include "charting/drawing_tools/rr_tp_levels_editor.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "charting/drawing_tools/rr_tp_level_row.h"

namespace orvanta {

RrTpLevelsEditor::RrTpLevelsEditor(const Json& levels, QWidget* parent) : QWidget(parent) {
  _frame = build_level_editor_frame(this, QStringLiteral("TP level"), false, 180);
  connect(_frame.add_btn, &QToolButton::clicked, this, [this] { add_level(); });
  // Only construction swaps an empty or non-array input for the defaults; a later set_levels with
  // such input leaves no rows.
  set_levels(levels.is_array() && !levels.empty() ? levels : default_levels());
}

Json RrTpLevelsEditor::default_levels() {
  Json out = Json::array();
  for (double v : {1.0, 2.0, 3.0}) {
    out.push_back(Json{{"value", v}, {"visible", true}});
  }
  return out;
}

void RrTpLevelsEditor::set_levels(const Json& levels) {
  for (RrTpLevelRow* row : std::as_const(_rows)) {
    _frame.rows_layout->removeWidget(row);
    // Rows are deleted at once here, so this must not run from a row's own signal.
    delete row;
  }
  _rows.clear();
  if (levels.is_array()) {
    for (const Json& level : levels) _append_row(level);
  }
  _refresh_separators();
}

Json RrTpLevelsEditor::levels() const {
  Json out = Json::array();
  for (const RrTpLevelRow* row : _rows) out.push_back(row->level());
  return out;
}

void RrTpLevelsEditor::add_level() {
  // After rows 1, 2 and 3 the new one gets 4. After 100 the value field clamps 101 back to 100.
  const double value = _rows.isEmpty() ? 1.0 : _rows.back()->level()["value"].get<double>() + 1.0;
  _append_row(Json{{"value", value}, {"visible", true}});
  _refresh_separators();
}

void RrTpLevelsEditor::_append_row(const Json& level) {
  auto* row = new RrTpLevelRow(level, _frame.rows_layout->parentWidget());
  connect(row, &RrTpLevelRow::remove_requested, this, [this](RrTpLevelRow* r) { _remove_row(r); });
  // Before the trailing stretch.
  _frame.rows_layout->insertWidget(_frame.rows_layout->count() - 1, row);
  _rows.push_back(row);
}

void RrTpLevelsEditor::_remove_row(RrTpLevelRow* row) {
  // A row lives on until its deferred deletion, so a repeated request finds it gone from the list
  // and stops here.
  if (!_rows.removeOne(row)) return;
  _frame.rows_layout->removeWidget(row);
  row->hide();
  // The click that asked for the removal is still being delivered to the row.
  row->deleteLater();
  _refresh_separators();
}

void RrTpLevelsEditor::_refresh_separators() {
  for (qsizetype i = 0; i < _rows.size(); ++i) _rows[i]->set_separator_visible(i + 1 < _rows.size());
}

}  // namespace orvanta
