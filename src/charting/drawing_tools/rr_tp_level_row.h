#pragma once

#include <QWidget>

#include "core/json_text.h"

class QDoubleSpinBox;
class QFrame;
class QToolButton;

namespace orvanta {

class ThemeToggle;

// One row of the take-profit level editor: switch, value, "-".
class RrTpLevelRow : public QWidget {
  Q_OBJECT

 public:
  // level: a {value, visible} record (or a bare number).
  explicit RrTpLevelRow(const Json& level, QWidget* parent = nullptr);

  // {value, visible}
  Json level() const;
  void set_separator_visible(bool visible);

  ThemeToggle* visible_cb = nullptr;
  QDoubleSpinBox* value_spin = nullptr;
  QToolButton* remove_btn = nullptr;
  QFrame* separator = nullptr;

 signals:
  void remove_requested(RrTpLevelRow* row);
};

}  // namespace orvanta
