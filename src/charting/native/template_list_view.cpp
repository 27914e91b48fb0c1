/*
 * Sets up a frameless single-selection list; mouse tracking delivers moves without a pressed
 * button, and uniform sizes spare measuring each item.
 */
#include "charting/native/template_list_view.h"

namespace orvanta {

_TemplateListView::_TemplateListView(QWidget* parent) : QListView(parent) {
  setMouseTracking(true);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

}  // namespace orvanta
