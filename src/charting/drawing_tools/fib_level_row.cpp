/*
 * Builds one editable level row whose widgets are the only store of the level: the constructor
 * fills them from JSON and level() reads them back. The row does not remove itself; it emits
 * remove_requested with its own pointer and leaves the rest to the receiver.
 */
#include "charting/drawing_tools/fib_level_row.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/level_editor_frame.h"
#include "widgets/color_picker.h"
#include "widgets/theme_toggle.h"

namespace orvanta {

namespace {
// Stands in both when the given level yields no colour and when the chip reports an empty name, so
// level() does not write an empty colour.
const QString FIB_LEVEL_COLOR = QStringLiteral("#d4af37");
}

FibLevelRow::FibLevelRow(const Json& level, QWidget* parent) : QWidget(parent) {
  visible_cb = make_level_switch(this, level_visible_of(level));
  value_spin = make_level_value_spin(this, -10.0, 10.0, level_value_of(level, 0.0));
  color_btn = new FibColorChip(level_color_of(level, FIB_LEVEL_COLOR), this);
  remove_btn = make_level_remove_button(this);
  separator = make_level_separator(this);

  auto* line = new QHBoxLayout();
  line->setContentsMargins(2, 0, 2, 0);
  line->setSpacing(8);
  line->addWidget(visible_cb, 0, Qt::AlignCenter);
  line->addWidget(value_spin, 0, Qt::AlignVCenter);
  line->addStretch(1);
  line->addWidget(color_btn, 0, Qt::AlignCenter);
  line->addWidget(remove_btn, 0, Qt::AlignCenter);
  finish_level_row(this, line, separator);

  connect(color_btn, &QPushButton::clicked, this, [this] { _choose_color(); });
  connect(remove_btn, &QToolButton::clicked, this, [this] { emit remove_requested(this); });
}

Json FibLevelRow::level() const {
  QString color = color_btn->colorName();
  if (color.isEmpty()) color = FIB_LEVEL_COLOR;
  return Json{{"value", round_level_value(value_spin->value())},
              {"visible", visible_cb->isChecked()},
              {"color", color.toStdString()}};
}

void FibLevelRow::set_separator_visible(bool visible) { separator->setVisible(visible); }

// A cancelled picker returns no value and leaves the chip as it was. Otherwise only the chip
// changes, and the next level() call picks the colour up.
void FibLevelRow::_choose_color() {
  ColorPickRequest request;
  request.parent = this;
  request.initial = QColor(color_btn->colorName());
  request.title = QStringLiteral("Choose Level Color");
  request.alpha = false;
  const std::optional<QColor> chosen = pick_color(request);
  if (!chosen) return;
  // HexRgb writes "#rrggbb" without alpha, matching the picker's alpha being off.
  color_btn->setColor(chosen->name(QColor::HexRgb));
}

}  // namespace orvanta
