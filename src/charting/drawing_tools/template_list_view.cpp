/*
 * Configures the popup's list: mouse tracking gives hover without a pressed button, and uniform
 * sizes let one row's measure serve all.
 */
#include "charting/drawing_tools/template_list_view.h"

namespace orvanta {

TemplateListView::TemplateListView(QWidget* parent) : QListView(parent) {
  setMouseTracking(true);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

}  // namespace orvanta
