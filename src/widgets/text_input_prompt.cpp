#include "widgets/text_input_prompt.h"

#include <mutex>
#include <utility>

#include <QInputDialog>
#include <QLineEdit>

namespace orvanta {

namespace {

std::mutex hook_mutex;
TextInputHook text_hook;

}  // namespace

std::optional<QString> ask_text(const TextInputRequest& request) {
  TextInputHook hook;
  {
    const std::lock_guard lock(hook_mutex);
    hook = text_hook;
  }
  if (hook) return hook(request);
  bool ok = false;
  const QString text =
      QInputDialog::getText(request.parent, request.title, request.label, QLineEdit::Normal, request.text, &ok);
  if (!ok) return std::nullopt;
  return text;
}

TextInputHook set_text_input_hook(TextInputHook hook) {
  const std::lock_guard lock(hook_mutex);
  return std::exchange(text_hook, std::move(hook));
}

}  // namespace orvanta
