/*
 * Builds one row from a level record and reads it back from its controls, so the switch and the
 * value field hold the row's only state. A click on the remove button just emits remove_requested
 * with the row; deleting it is left to the receiver.
 */
#include "charting/drawing_tools/rr_tp_level_row.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

#include "charting/drawing_tools/level_editor_frame.h"
#include "widgets/theme_toggle.h"

namespace orvanta {

RrTpLevelRow::RrTpLevelRow(const Json& level, QWidget* parent) : QWidget(parent) {
  visible_cb = make_level_switch(this, level_visible_of(level));
  // An unreadable value starts at 1, and one above the range is clamped, so 120 shows as 100.
  value_spin = make_level_value_spin(this, 0.0, 100.0, level_value_of(level, 1.0));
  remove_btn = make_level_remove_button(this);
  separator = make_level_separator(this);

  auto* line = new QHBoxLayout();
  line->setContentsMargins(2, 0, 2, 0);
  line->setSpacing(8);
  line->addWidget(visible_cb, 0, Qt::AlignCenter);
  line->addWidget(value_spin, 0, Qt::AlignVCenter);
  line->addStretch(1);
  line->addWidget(remove_btn, 0, Qt::AlignCenter);
  finish_level_row(this, line, separator);

  connect(remove_btn, &QToolButton::clicked, this, [this] { emit remove_requested(this); });
}

Json RrTpLevelRow::level() const {
  return Json{{"value", round_level_value(value_spin->value())}, {"visible", visible_cb->isChecked()}};
}

void RrTpLevelRow::set_separator_visible(bool visible) { separator->setVisible(visible); }

}  // namespace orvanta
