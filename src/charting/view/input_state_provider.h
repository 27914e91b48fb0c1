#pragma once

// InputStateProvider: the mouse buttons and keyboard modifiers the
// application holds right now. The drawing code asks it rather than the event
// at hand (a programmatic change must not pass for a user drag, Shift may be
// pressed mid-drag). Offscreen tests install their own to hold Ctrl, Shift or
// the left button without a real input device.

#include <Qt>

namespace orvanta {

class InputStateProvider {
 public:
  virtual ~InputStateProvider() = default;
  // No buttons or modifiers when there is no application.
  virtual Qt::MouseButtons mouse_buttons() const;
  virtual Qt::KeyboardModifiers keyboard_modifiers() const;

  // The provider in force: the installed one, else the application's.
  static const InputStateProvider& current();
  // Not owned; nullptr restores the application's. GUI thread only.
  static void install(const InputStateProvider* provider);
};

}  // namespace orvanta
