#pragma once

namespace orvanta {

class MainWindow;
class SafeDispatch;

// One feature area of the main window: it holds that area's state and
// operations; the window builds the areas in its constructor's order, wires
// them and closes them. Everything here runs on the GUI thread.
class WindowFeature {
 public:
  explicit WindowFeature(MainWindow& window) : w(window) {}
  virtual ~WindowFeature() = default;
  WindowFeature(const WindowFeature&) = delete;
  WindowFeature& operator=(const WindowFeature&) = delete;

  // Adds the area's operations that menus, buttons and timers call by name.
  virtual void register_operations(SafeDispatch& dispatch) {}

 protected:
  MainWindow& w;
};

}  // namespace orvanta
