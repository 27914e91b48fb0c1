#include "widgets/search_combo_box.h"

#include <QCompleter>
#include <QLineEdit>

namespace orvanta {

SearchComboBox::SearchComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  lineEdit()->setPlaceholderText(QStringLiteral("Search..."));
  auto* completer = new QCompleter(model(), this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  setCompleter(completer);
  connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { _on_editing_finished(); });
}

void SearchComboBox::_on_editing_finished() {
  const QString typed = lineEdit()->text().trimmed();
  if (typed.isEmpty()) return;
  for (int i = 0; i < count(); ++i) {
    if (itemText(i).trimmed().compare(typed, Qt::CaseInsensitive) == 0) {
      setCurrentIndex(i);
      setEditText(itemText(i));
      return;
    }
  }
}

}  // namespace orvanta
