/*
 * Starts the chart workspace empty: a centred placeholder fills the root layout, with no container
 * and no panels, so the window's root widget and layout must exist first.
 */
#include "ui/window_workspace.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/main_window.h"

namespace orvanta {

WindowWorkspace::WindowWorkspace(MainWindow& window) : WindowFeature(window) {}

void WindowWorkspace::build_workspace() {
  _placeholder = new QLabel(QString(), w._root);
  _placeholder->setAlignment(Qt::AlignCenter);
  w._root_layout->addWidget(_placeholder, 1);
  _container = nullptr;
  _panels.clear();
}

}  // namespace orvanta
