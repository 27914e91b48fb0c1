#pragma once

#include <QListView>

namespace orvanta {

// The list inside the template picker's popup.
class TemplateListView : public QListView {
  Q_OBJECT

 public:
  explicit TemplateListView(QWidget* parent = nullptr);
};

}  // namespace orvanta
