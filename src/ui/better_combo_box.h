#pragma once

#include <QComboBox>

namespace orvanta {

// The combo box of the corner bar's selectors. Its own popup handling and
// placement are not built yet; it behaves as a plain combo box.
class BetterComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit BetterComboBox(QWidget* parent = nullptr);
};

}  // namespace orvanta
