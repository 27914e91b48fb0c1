#pragma once

#include <QComboBox>

namespace orvanta {

// An editable combo that searches its own items: typing offers every item
// containing the text (any case), and finishing the edit picks the item whose
// trimmed text equals it (any case). Typed text never becomes an item.
class SearchComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit SearchComboBox(QWidget* parent = nullptr);

 private:
  void _on_editing_finished();
};

}  // namespace orvanta
