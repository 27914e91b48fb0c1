/*
 * Sends message boxes and text questions through one process-wide Prompt. prompt() reads an atomic
 * pointer on each call and falls back to a static SilentPrompt while it is null. The convenience
 * methods only fill a request and pass it to the virtual ask or ask_text, so an implementation has
 * just those two to override.
 */
#include "core/prompt.h"

#include <QDebug>

#include <atomic>

namespace orvanta {

namespace {

class SilentPrompt : public Prompt {
 public:
  PromptButton ask(const PromptRequest& request) override {
    qWarning().noquote() << "prompt without a window:" << request.title << "-" << request.text;
    if (request.default_button != PromptButton::None) return request.default_button;
    // Tries the lowest bit first: Yes and No without a default give Yes. The loop ends when the
    // shift pushes the bit out and leaves 0.
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
      if (request.buttons & bit) return static_cast<PromptButton>(bit);
    }
    return PromptButton::None;
  }
};

SilentPrompt& silent() {
  static SilentPrompt p;
  return p;
}

// Only the pointer is atomic. Calls on the object behind it are not synchronised here.
std::atomic<Prompt*> installed{nullptr};

PromptButton simple(Prompt& p, PromptKind kind, QWidget* parent, const QString& title, const QString& text) {
  PromptRequest r;
  r.kind = kind;
  r.parent = parent;
  r.title = title;
  r.text = text;
  r.buttons = static_cast<PromptButtons>(PromptButton::Ok);
  r.default_button = PromptButton::Ok;
  return p.ask(r);
}

}  // namespace

PromptButton Prompt::critical(QWidget* parent, const QString& title, const QString& text) {
  return simple(*this, PromptKind::Critical, parent, title, text);
}

PromptButton Prompt::warning(QWidget* parent, const QString& title, const QString& text) {
  return simple(*this, PromptKind::Warning, parent, title, text);
}

PromptButton Prompt::information(QWidget* parent, const QString& title, const QString& text) {
  return simple(*this, PromptKind::Information, parent, title, text);
}

PromptButton Prompt::question(QWidget* parent, const QString& title, const QString& text, PromptButtons buttons,
                              PromptButton default_button) {
  PromptRequest r;
  r.kind = PromptKind::Question;
  r.parent = parent;
  r.title = title;
  r.text = text;
  r.buttons = buttons;
  r.default_button = default_button;
  return ask(r);
}

std::optional<QString> Prompt::ask_text(const TextRequest& request) {
  qWarning().noquote() << "text input without a window:" << request.title << "-" << request.label;
  return std::nullopt;
}

std::optional<QString> Prompt::text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& prefilled) {
  return ask_text(TextRequest{parent, title, label, prefilled});
}

Prompt& prompt() {
  Prompt* p = installed.load();
  return p ? *p : silent();
}

// Returns null when the silent prompt was in force, so handing the result back later restores
// either state.
Prompt* set_prompt(Prompt* p) { return installed.exchange(p); }

}  // namespace orvanta
