#pragma once

// Modal message boxes go through one process-wide Prompt so that tests can
// answer them without a window. The program installs the QMessageBox prompt
// at start-up (ui/message_box_prompt.h); tests install a recording fake.
//
//   orvanta::prompt().critical(nullptr, "Connection Error", text);
//   if (orvanta::prompt().question(this, "Close", "Close all?") == PromptButton::Yes) ...

#include <optional>

#include <QString>

class QWidget;

namespace orvanta {

enum class PromptKind { Critical, Warning, Information, Question };

// Values match the buttons of a standard message box.
enum class PromptButton : unsigned {
  None = 0,
  Ok = 0x00000400,
  Save = 0x00000800,
  Yes = 0x00004000,
  No = 0x00010000,
  Retry = 0x00080000,
  Ignore = 0x00100000,
  Close = 0x00200000,
  Cancel = 0x00400000,
  Discard = 0x00800000,
};

using PromptButtons = unsigned;  // PromptButton values or-ed together

inline PromptButtons operator|(PromptButton a, PromptButton b) {
  return static_cast<PromptButtons>(a) | static_cast<PromptButtons>(b);
}
inline PromptButtons operator|(PromptButtons a, PromptButton b) { return a | static_cast<PromptButtons>(b); }

struct PromptRequest {
  PromptKind kind = PromptKind::Information;
  QWidget* parent = nullptr;
  QString title;
  QString text;                  // shown as plain text unless rich_text is set
  QString informative_text;
  QString detailed_text;
  PromptButtons buttons = static_cast<PromptButtons>(PromptButton::Ok);
  PromptButton default_button = PromptButton::None;
  bool rich_text = false;
};

class Prompt {
 public:
  virtual ~Prompt() = default;
  // Shows the box modally and returns the button that closed it (the escape
  // button, or None, when it was dismissed otherwise).
  virtual PromptButton ask(const PromptRequest& request) = 0;

  PromptButton critical(QWidget* parent, const QString& title, const QString& text);
  PromptButton warning(QWidget* parent, const QString& title, const QString& text);
  PromptButton information(QWidget* parent, const QString& title, const QString& text);
  PromptButton question(QWidget* parent, const QString& title, const QString& text,
                        PromptButtons buttons = PromptButton::Yes | PromptButton::No,
                        PromptButton default_button = PromptButton::No);

  // ---- one line of text: the entered text, or nothing when cancelled ----
  struct TextRequest {
    QWidget* parent = nullptr;
    QString title;
    QString label;
    QString text;  // prefilled
  };
  // Without a window there is nobody to type: cancelled.
  virtual std::optional<QString> ask_text(const TextRequest& request);
  std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                              const QString& prefilled = QString());
};

// The prompt in force. Until one is installed it shows nothing, writes the
// text to the warning log and answers the default button (or the first one
// offered), so code run without a window never blocks.
Prompt& prompt();
// Installs p (nullptr: back to the silent one) and returns the previous one.
// The caller keeps ownership and keeps p alive while it is installed.
Prompt* set_prompt(Prompt* p);

}  // namespace orvanta
