#pragma once

#include <QListView>

namespace orvanta {

// The list inside the template picker's popup.
class _TemplateListView : public QListView {
  Q_OBJECT

 public:
  explicit _TemplateListView(QWidget* parent = nullptr);
};

}  // namespace orvanta
