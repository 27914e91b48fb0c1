#pragma once

#include <QList>
#include <QWidget>

#include "charting/drawing_tools/level_editor_frame.h"
#include "core/json_text.h"

namespace orvanta {

class RrTpLevelRow;

class RrTpLevelsEditor : public QWidget {
  Q_OBJECT

 public:
  // An absent or empty list gives the default levels.
  explicit RrTpLevelsEditor(const Json& levels = Json(), QWidget* parent = nullptr);

  static Json default_levels();

  void set_levels(const Json& levels);
  // The rows' records in row order; may be empty.
  Json levels() const;

  // What the "+" button does.
  void add_level();

  const QList<RrTpLevelRow*>& rows() const { return _rows; }
  QToolButton* add_button() const { return _frame.add_btn; }

 private:
  void _append_row(const Json& level);
  void _remove_row(RrTpLevelRow* row);
  void _refresh_separators();

  LevelEditorFrame _frame;
  QList<RrTpLevelRow*> _rows;
};

}  // namespace orvanta
