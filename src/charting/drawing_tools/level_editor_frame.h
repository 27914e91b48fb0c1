#pragma once

// The parts the Fibonacci and take-profit level editors share: their frame
// (header, scrolling row list, add button), the row separator and the style.

#include <QString>

class QFrame;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace orvanta {

struct LevelEditorFrame {
  QScrollArea* scroll = nullptr;
  QVBoxLayout* rows_layout = nullptr;  // rows, then a stretch
  QToolButton* add_btn = nullptr;
};

// Lays out editor top to bottom: header row, scroll area, "+" button.
LevelEditorFrame build_level_editor_frame(QWidget* editor, const QString& value_title, bool with_color_column,
                                          int min_scroll_height);

// The dashed line under a row.
QFrame* make_level_separator(QWidget* parent);

// Rounds to the 4 decimals the value fields keep.
double round_level_value(double value);

}  // namespace orvanta

#include "core/json_text.h"

class QDoubleSpinBox;
class QHBoxLayout;

namespace orvanta {

class ThemeToggle;

// A level record's fields with the row's defaults: a bare number counts as
// its value, an unreadable value as fallback_value, a missing visible as on.
double level_value_of(const Json& level, double fallback_value);
bool level_visible_of(const Json& level);
QString level_color_of(const Json& level, const QString& fallback);

// The controls every row has, laid out on `line`: switch, value field.
ThemeToggle* make_level_switch(QWidget* row, bool on);
QDoubleSpinBox* make_level_value_spin(QWidget* row, double min, double max, double value);
QToolButton* make_level_remove_button(QWidget* row);
// Wraps line and separator into the row's vertical pair.
void finish_level_row(QWidget* row, QHBoxLayout* line, QFrame* separator);

}  // namespace orvanta
