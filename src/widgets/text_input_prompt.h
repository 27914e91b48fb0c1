#pragma once

// One-line text input goes through one process-wide hook so that tests can
// answer it without a window; without a hook it is QInputDialog::getText.
//
//   std::optional<QString> name = orvanta::ask_text({parent, "Plan Name", "Name:", ""});

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace orvanta {

struct TextInputRequest {
  QWidget* parent = nullptr;
  QString title;
  QString label;
  QString text;  // shown at first
};

// The entered text, or nullopt for Cancel.
using TextInputHook = std::function<std::optional<QString>(const TextInputRequest&)>;

std::optional<QString> ask_text(const TextInputRequest& request);
// Installs a hook (empty: back to the input dialog); returns the previous one.
TextInputHook set_text_input_hook(TextInputHook hook);

}  // namespace orvanta
