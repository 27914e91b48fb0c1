#pragma once

#include "core/prompt.h"

namespace orvanta {

// The program's prompt: a modal QMessageBox.
class MessageBoxPrompt : public Prompt {
 public:
  PromptButton ask(const PromptRequest& request) override;
  // A modal QInputDialog line.
  std::optional<QString> ask_text(const TextRequest& request) override;
};

}  // namespace orvanta
