#pragma once

#include <QList>
#include <QPointer>

#include "ui/window_feature.h"

class QLabel;
class QWidget;

namespace orvanta {

class ChartPanel;

// The chart workspace: the placeholder shown while no chart is open, the
// splitter container of the active layout and the open chart panels in slot
// order, and the overlay shown while a layout plan is being built.
class WindowWorkspace : public WindowFeature {
 public:
  explicit WindowWorkspace(MainWindow& window);

  QLabel* _placeholder = nullptr;
  QWidget* _container = nullptr;
  QList<ChartPanel*> _panels;  // open chart panels in slot order
  QPointer<QWidget> _nexo_plan_loading_overlay;

  // Constructor step 29: the empty workspace with its placeholder.
  void build_workspace();
};

}  // namespace orvanta
