#pragma once

#include <map>

#include <QFont>
#include <QHash>
#include <QString>

namespace orvanta {

// Keys for the texts of the symbol dock's rows such that two texts with one
// key give a plain-text label, or a push button, the same size hint under any
// one style: the key is the room the font needs for the text, where only the
// text's extent enters the widget's size. Extents are kept by font, so a
// restyle that leaves the fonts as they were shapes no text again, and a
// restyle that changes the box around the text needs one measured row per key
// rather than one per symbol.
class SymbolDockTextExtents {
 public:
  // The fonts in force for the rows' label, a row's mapping button and the
  // mapping-button stand-in beside the list; keys follow them until the next
  // call.
  void use_fonts(const QFont& label, const QFont& row_button, const QFont& side_button);
  // Keys are the texts themselves until use_fonts is called again.
  void stop();

  QString label_key(const QString& text);
  QString row_button_key(const QString& text);
  QString side_button_key(const QString& text);
  // One row: its label and, unless button_text is null, its mapping button.
  QString row_key(const QString& label, const QString& button_text);

  // Texts whose size a widget may take from more than the extent (empty,
  // mnemonics, tabs, line breaks, other control characters) key as themselves.
  static bool keys_as_itself(const QString& text);

 private:
  enum class Kind { Label, Button };
  struct Table {
    Kind kind = Kind::Label;
    QFont font;
    QHash<QString, QString> keys;
  };
  Table* table(Kind kind, const QFont& font);
  static QString key_in(Table* table, const QString& text);

  // By kind and font key; a map keeps the tables in place as others join.
  std::map<QString, Table> tables_;
  Table* label_ = nullptr;
  Table* row_button_ = nullptr;
  Table* side_button_ = nullptr;
};

}  // namespace orvanta
