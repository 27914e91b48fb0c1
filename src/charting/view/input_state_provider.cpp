/*
 * Answers which buttons and modifiers are held, from QApplication's static state or from whichever
 * provider install() last stored in g_installed.
 */
#include "charting/view/input_state_provider.h"

#include <QApplication>

namespace orvanta {

namespace {
const InputStateProvider* g_installed = nullptr;
}  // namespace

Qt::MouseButtons InputStateProvider::mouse_buttons() const {
  if (!qApp) return Qt::NoButton;
  return QApplication::mouseButtons();
}

Qt::KeyboardModifiers InputStateProvider::keyboard_modifiers() const {
  if (!qApp) return Qt::NoModifier;
  return QApplication::keyboardModifiers();
}

const InputStateProvider& InputStateProvider::current() {
  // Built on first use and kept until exit, so a reference to this fallback outlives any installed
  // provider.
  static const InputStateProvider application;
  return g_installed ? *g_installed : application;
}

void InputStateProvider::install(const InputStateProvider* provider) { g_installed = provider; }

}  // namespace orvanta
