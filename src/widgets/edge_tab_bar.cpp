/*
 * Keeps its own current index beside QTabBar's and derives the selected look from it.
 */
#include "widgets/edge_tab_bar.h"

#include <QSignalBlocker>
#include <QStyleOptionTab>

namespace orvanta {

EdgeTabBar::EdgeTabBar(QWidget* parent) : QTabBar(parent) {}

void EdgeTabBar::set_edge_current_index(int index) {
  // With three tabs, index 3 becomes -1; the base index then stays as it was.
  if (index < 0 || index >= count()) index = -1;
  _edge_current = index;
  if (index >= 0) {
    const QSignalBlocker block(this);
    setCurrentIndex(index);
  }
  // Needed because setCurrentIndex is skipped for -1 and may change nothing otherwise.
  update();
}

void EdgeTabBar::initStyleOption(QStyleOptionTab* option, int tab_index) const {
  QTabBar::initStyleOption(option, tab_index);
  if (tab_index == _edge_current) {
    option->state |= QStyle::State_Selected;
  } else {
    option->state &= ~QStyle::State_Selected;
  }
}

}  // namespace orvanta
