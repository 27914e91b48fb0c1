/*
 * Paints a thin frame around rows on top of the normal table drawing. Setters, clicks and
 * selection changes only store state or request a viewport repaint, and the paint handler then
 * works out which rows to frame. Selected rows come first; the stored row set is the fallback
 * while no full row is selected.
 */
#include "ui/history/row_outline_table_widget.h"

#include <algorithm>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

namespace orvanta {

void RowOutlineTableWidget::set_selection_outline_color(const QColor& color) {
  if (!color.isValid()) return;
  _outline_color = color;
  viewport()->update();
}

void RowOutlineTableWidget::set_outline_row(int row) {
  _outlined_rows.clear();
  if (row >= 0) _outlined_rows.insert(row);
  viewport()->update();
}

void RowOutlineTableWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableWidget::selectionChanged(selected, deselected);
  viewport()->update();
}

void RowOutlineTableWidget::mousePressEvent(QMouseEvent* event) {
  // rowAt gives -1 below the last row, which clears the outline.
  set_outline_row(rowAt(event->position().toPoint().y()));
  QTableWidget::mousePressEvent(event);
}

void RowOutlineTableWidget::paintEvent(QPaintEvent* event) {
  // The base class paints the cells first; drawn earlier, the frame would be covered by them.
  QTableWidget::paintEvent(event);
  QSet<int> rows;
  if (QItemSelectionModel* model = selectionModel()) {
    // selectedRows lists a row only when all its columns are selected, so selecting a single cell
    // leaves the fallback in force.
    for (const QModelIndex& index : model->selectedRows()) rows.insert(index.row());
  }
  if (rows.isEmpty()) rows = _outlined_rows;
  if (rows.isEmpty() || !_outline_color.isValid()) return;

  QWidget* port = viewport();
  const int port_left = 0;
  const int port_right = std::max(0, port->width() - 2);
  const int port_top = 0;
  const int port_bottom = std::max(0, port->height() - 2);

  int first = -1;
  int last = -1;
  for (int c = 0; c < columnCount(); ++c) {
    if (isColumnHidden(c)) continue;
    if (first < 0) first = c;
    last = c;
  }
  int left = port_left;
  int right = port_right;
  if (first >= 0) {
    left = columnViewportPosition(first);
    right = columnViewportPosition(last) + columnWidth(last) - 1;
  }
  // With the table scrolled sideways the row's ends lie outside the viewport, so each side is
  // pinned to the nearest visible edge.
  left = std::clamp(left, port_left, port_right);
  right = std::clamp(right, port_left, port_right);
  right = std::max(right, left);

  QPainter painter(port);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(_outline_color);
  pen.setWidth(std::max(1, _outline_width));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (int row : rows) {
    if (row < 0 || row >= rowCount()) continue;
    const int height = rowHeight(row);
    if (height <= 0) continue;
    int top = rowViewportPosition(row);
    // A row 24 pixels high at top 0 gets its lower line at 22, just inside the row's last pixel at
    // 23.
    int bottom = top + std::max(1, height - 1) - 1;
    // This must run before the clamps, which would otherwise pull a scrolled-out row's lines onto
    // the viewport edge.
    if (bottom < port_top || top > port->height() - 1) continue;
    top = std::clamp(top, port_top, port_bottom);
    bottom = std::clamp(bottom, port_top, port_bottom);
    painter.drawLine(left, top, right, top);
    painter.drawLine(left, bottom, right, bottom);
    painter.drawLine(left, top, left, bottom);
    painter.drawLine(right, top, right, bottom);
  }
}

}  // namespace orvanta
