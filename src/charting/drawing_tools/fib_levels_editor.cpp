/*
 * Keeps an editable list of level rows inside a frame and converts between those rows and a JSON
 * array of records. Loading a list discards the rows and builds new ones, while adding and
 * removing touch a single row; all three end by refreshing the separators. The row list and the
 * frame's layout must change together, since the list gives order and data and the layout what is
 * shown.
 */
#include "charting/drawing_tools/fib_levels_editor.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "charting/drawing_tools/fib_level_row.h"

namespace orvanta {

FibLevelsEditor::FibLevelsEditor(const Json& levels, QWidget* parent) : QWidget(parent) {
  _frame = build_level_editor_frame(this, QStringLiteral("Level"), true, 210);
  connect(_frame.add_btn, &QToolButton::clicked, this, [this] { add_level(); });
  // set_levels takes an empty array literally and leaves no rows, so the defaults are substituted
  // here.
  set_levels(levels.is_array() && !levels.empty() ? levels : default_levels());
}

Json FibLevelsEditor::default_levels() {
  Json out = Json::array();
  for (double v : {0.0, 0.236, 0.382, 0.5, 0.618, 1.0}) {
    out.push_back(Json{{"value", v}, {"visible", true}, {"color", "#d4af37"}});
  }
  return out;
}

void FibLevelsEditor::set_levels(const Json& levels) {
  for (FibLevelRow* row : std::as_const(_rows)) {
    _frame.rows_layout->removeWidget(row);
    delete row;
  }
  _rows.clear();
  if (levels.is_array()) {
    for (const Json& level : levels) _append_row(level);
  }
  _refresh_separators();
}

Json FibLevelsEditor::levels() const {
  Json out = Json::array();
  for (const FibLevelRow* row : _rows) out.push_back(row->level());
  return out;
}

void FibLevelsEditor::add_level() {
  // The base is the last row in order, not the highest value: after the defaults, which end in
  // 1.0, the new level is 1.1.
  const double value = _rows.isEmpty() ? 1.272 : _rows.back()->level()["value"].get<double>() + 0.1;
  _append_row(Json{{"value", value}, {"visible", true}, {"color", "#d4af37"}});
  _refresh_separators();
}

void FibLevelsEditor::_append_row(const Json& level) {
  auto* row = new FibLevelRow(level, _frame.rows_layout->parentWidget());
  connect(row, &FibLevelRow::remove_requested, this, [this](FibLevelRow* r) { _remove_row(r); });
  // Before the trailing stretch.
  _frame.rows_layout->insertWidget(_frame.rows_layout->count() - 1, row);
  _rows.push_back(row);
}

void FibLevelsEditor::_remove_row(FibLevelRow* row) {
  // A removed row lives until its deferred deletion, so a repeated request finds it gone from the
  // list and changes nothing.
  if (!_rows.removeOne(row)) return;
  _frame.rows_layout->removeWidget(row);
  row->hide();
  // The click that asked for the removal is still being delivered to the row.
  row->deleteLater();
  _refresh_separators();
}

void FibLevelsEditor::_refresh_separators() {
  // Only rows with a successor show a separator: of three rows, the first two.
  for (qsizetype i = 0; i < _rows.size(); ++i) _rows[i]->set_separator_visible(i + 1 < _rows.size());
}

}  // namespace orvanta
