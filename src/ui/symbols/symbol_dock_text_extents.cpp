/*
 * Turns a text into a key built from the width and height its font needs, so texts of equal extent
 * share a key. use_fonts picks one cached table each for the label and the two buttons; the key
 * methods measure a text once per table and then answer from it. Before use_fonts, and after stop,
 * the text itself is the key.
 */
#include "ui/symbols/symbol_dock_text_extents.h"

#include <QFontMetrics>
#include <QRect>

namespace orvanta {

namespace {

constexpr int MAX_TABLES = 8;
constexpr int MAX_KEYS_PER_TABLE = 50000;

}  // namespace

bool SymbolDockTextExtents::keys_as_itself(const QString& text) {
  if (text.isEmpty()) return true;
  for (const QChar c : text) {
    if (c == QLatin1Char('&') || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
      return true;
    }
  }
  return false;
}

SymbolDockTextExtents::Table* SymbolDockTextExtents::table(Kind kind, const QFont& font) {
  // The kind is part of the name because labels and buttons measure the same text in different
  // ways, even in one font.
  const QString name = (kind == Kind::Label ? QStringLiteral("l:") : QStringLiteral("b:")) + font.key();
  auto it = tables_.find(name);
  if (it == tables_.end()) it = tables_.emplace(name, Table{kind, font, {}}).first;
  if (it->second.keys.size() > MAX_KEYS_PER_TABLE) it->second.keys.clear();
  return &it->second;
}

void SymbolDockTextExtents::use_fonts(const QFont& label, const QFont& row_button, const QFont& side_button) {
  // Clearing leaves the three table pointers dangling, so it happens only here, right before all
  // three are set again. Eight tables may thus grow to eleven before the next call clears them.
  if (tables_.size() > MAX_TABLES) tables_.clear();
  label_ = table(Kind::Label, label);
  row_button_ = table(Kind::Button, row_button);
  side_button_ = table(Kind::Button, side_button);
}

void SymbolDockTextExtents::stop() { label_ = row_button_ = side_button_ = nullptr; }

QString SymbolDockTextExtents::key_in(Table* table, const QString& text) {
  if (table == nullptr || keys_as_itself(text)) return QStringLiteral("t:") + text;
  const auto it = table->keys.constFind(text);
  if (it != table->keys.constEnd()) return *it;
  const QFontMetrics fm(table->font);
  // As QLabel and QPushButton size plain text: one unwrapped line.
  const QSize size = table->kind == Kind::Label
                         ? fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextExpandTabs, text).size()
                         : fm.size(Qt::TextShowMnemonic, text);
  const QString key = QStringLiteral("e:%1x%2").arg(size.width()).arg(size.height());
  table->keys.insert(text, key);
  return key;
}

QString SymbolDockTextExtents::label_key(const QString& text) { return key_in(label_, text); }

QString SymbolDockTextExtents::row_button_key(const QString& text) { return key_in(row_button_, text); }

QString SymbolDockTextExtents::side_button_key(const QString& text) { return key_in(side_button_, text); }

// A label key "e:84x16" has 7 characters: without a button the row key is "n7:e:84x16", with a
// button key "e:60x16" it is "b7:e:84x16e:60x16". An empty but non-null button text still counts
// as a button.
QString SymbolDockTextExtents::row_key(const QString& label, const QString& button_text) {
  const QString l = label_key(label);
  // The label key's length first, so that no pair of keys runs into another.
  if (button_text.isNull()) return QStringLiteral("n%1:").arg(l.size()) + l;
  return QStringLiteral("b%1:").arg(l.size()) + l + row_button_key(button_text);
}

}  // namespace orvanta
