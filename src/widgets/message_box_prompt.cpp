/*
 * Turns a prompt request into a blocking Qt dialog and its outcome back into the caller's types.
 * Button values are cast straight across in both directions, so the numbers of PromptButton must
 * match QMessageBox::StandardButton.
 */
#include "widgets/message_box_prompt.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace orvanta {

PromptButton MessageBoxPrompt::ask(const PromptRequest& request) {
  // This value stands if the kind matches none of the cases.
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (request.kind) {
    case PromptKind::Critical: icon = QMessageBox::Critical; break;
    case PromptKind::Warning: icon = QMessageBox::Warning; break;
    case PromptKind::Information: icon = QMessageBox::Information; break;
    case PromptKind::Question: icon = QMessageBox::Question; break;
  }
  QMessageBox box(icon, request.title, request.text,
                  QMessageBox::StandardButtons(static_cast<int>(request.buttons)), request.parent);
  // Text from outside is never read as markup.
  box.setTextFormat(request.rich_text ? Qt::RichText : Qt::PlainText);
  if (!request.informative_text.isEmpty()) box.setInformativeText(request.informative_text);
  if (!request.detailed_text.isEmpty()) box.setDetailedText(request.detailed_text);
  // With None, the choice of default button is left to Qt.
  if (request.default_button != PromptButton::None) {
    box.setDefaultButton(static_cast<QMessageBox::StandardButton>(request.default_button));
  }
  const int result = box.exec();
  return static_cast<PromptButton>(static_cast<unsigned>(result));
}

std::optional<QString> MessageBoxPrompt::ask_text(const TextRequest& request) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(request.parent, request.title, request.label, QLineEdit::Normal, request.text, &ok);
  // The flag separates two outcomes that the text alone cannot: accepting an empty line returns an
  // empty string, cancelling returns nothing.
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace orvanta
