/*
 * Builds a plain combo box and hands the parent to Qt.
 */
#include "ui/better_combo_box.h"

namespace orvanta {

BetterComboBox::BetterComboBox(QWidget* parent) : QComboBox(parent) {}

}  // namespace orvanta
