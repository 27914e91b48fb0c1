#pragma once

// Modal dialog runs go through one process-wide runner so that headless tests
// can drive a dialog without a nested event loop that nobody ends. Until a
// runner is installed a run is QDialog::exec().

#include <functional>

class QDialog;

namespace orvanta {

// Runs the dialog and returns its result code (QDialog::Accepted or Rejected).
using ModalRunner = std::function<int(QDialog& dialog)>;

int run_modal(QDialog& dialog);
// Installs r (empty: back to exec) and returns the previous one.
ModalRunner set_modal_runner(ModalRunner r);

class ScopedModalRunner {
 public:
  explicit ScopedModalRunner(ModalRunner r) : saved_(set_modal_runner(std::move(r))) {}
  ~ScopedModalRunner() { set_modal_runner(std::move(saved_)); }
  ScopedModalRunner(const ScopedModalRunner&) = delete;
  ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

 private:
  ModalRunner saved_;
};

}  // namespace orvanta
