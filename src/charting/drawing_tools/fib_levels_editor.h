#pragma once

#include <QList>
#include <QWidget>

#include "charting/drawing_tools/level_editor_frame.h"
#include "core/json_text.h"

namespace orvanta {

class FibLevelRow;

class FibLevelsEditor : public QWidget {
  Q_OBJECT

 public:
  // An absent or empty list gives the default levels.
  explicit FibLevelsEditor(const Json& levels = Json(), QWidget* parent = nullptr);

  static Json default_levels();

  void set_levels(const Json& levels);
  // The rows' records in row order; may be empty.
  Json levels() const;

  // What the "+" button does.
  void add_level();

  const QList<FibLevelRow*>& rows() const { return _rows; }
  QToolButton* add_button() const { return _frame.add_btn; }

 private:
  void _append_row(const Json& level);
  void _remove_row(FibLevelRow* row);
  void _refresh_separators();

  LevelEditorFrame _frame;
  QList<FibLevelRow*> _rows;
};

}  // namespace orvanta
