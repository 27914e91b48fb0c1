#pragma once

// A table that marks its selected row with a thin outline instead of a
// filled background. With no selection (the history table allows none) the
// outline follows the outlined row set.

#include <QColor>
#include <QSet>
#include <QTableWidget>

namespace orvanta {

class RowOutlineTableWidget : public QTableWidget {
  Q_OBJECT

 public:
  using QTableWidget::QTableWidget;

  // An invalid colour is ignored.
  void set_selection_outline_color(const QColor& color);
  // A row of 0 or more becomes the only outlined row; a negative one clears.
  void set_outline_row(int row);

  QColor outline_color() const { return _outline_color; }
  int outline_width() const { return _outline_width; }
  const QSet<int>& outlined_rows() const { return _outlined_rows; }

 protected:
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _outline_color{QStringLiteral("#FFD54A")};
  int _outline_width = 1;
  QSet<int> _outlined_rows;
};

}  // namespace orvanta
