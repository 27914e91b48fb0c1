#pragma once

#include <QWidget>

#include "core/json_text.h"

class QDoubleSpinBox;
class QFrame;
class QToolButton;

namespace orvanta {

class ThemeToggle;
class FibColorChip;

// One row of the Fibonacci level editor: switch, value, colour chip, "-".
class FibLevelRow : public QWidget {
  Q_OBJECT

 public:
  // level: a {value, visible, color} record (or a bare number).
  explicit FibLevelRow(const Json& level, QWidget* parent = nullptr);

  // {value, visible, color}
  Json level() const;
  void set_separator_visible(bool visible);

  ThemeToggle* visible_cb = nullptr;
  QDoubleSpinBox* value_spin = nullptr;
  FibColorChip* color_btn = nullptr;
  QToolButton* remove_btn = nullptr;
  QFrame* separator = nullptr;

 signals:
  void remove_requested(FibLevelRow* row);

 private:
  void _choose_color();
};

}  // namespace orvanta
