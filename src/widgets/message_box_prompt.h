#pragma once

#include "core/prompt.h"

namespace orvanta {

// The program's prompt: a modal QMessageBox.
class MessageBoxPrompt : public Prompt {
 public:
  PromptButton ask(const PromptRequest& request) override;
};

}  // namespace orvanta
