/*
 * Runs dialogs through a replaceable function held in one unlocked, process-wide slot.
 */
#include "widgets/modal_runner.h"

#include <QDialog>

namespace orvanta {

namespace {

ModalRunner& installed() {
  static ModalRunner runner;
  return runner;
}

}  // namespace

int run_modal(QDialog& dialog) {
  const ModalRunner& r = installed();
  return r ? r(dialog) : dialog.exec();
}

ModalRunner set_modal_runner(ModalRunner r) {
  // Taken out before the slot is overwritten, so nested scopes can restore it.
  ModalRunner previous = std::move(installed());
  installed() = std::move(r);
  return previous;
}

}  // namespace orvanta
