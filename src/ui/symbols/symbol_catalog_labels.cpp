/*
 * Turns catalog rows into the symbol list, labels and tooltips that the user sees. The constructor
 * indexes the rows once under their various names, and row_for serves the label and tooltip
 * methods from that index. Lookups go through key_of, so case and outer spaces do not matter. A
 * symbol without a row still gets a label and tooltip made from its own text.
 */
#include "ui/symbols/symbol_catalog_labels.h"

#include <QSet>
#include <QTextDocument>

#include "storage/candle_store.h"

namespace orvanta {

namespace {

QString key_of(const QString& s) { return s.trimmed().toUpper(); }

}  // namespace

// Indexes a row under up to four names, so any of them finds it. The first claim on a name wins:
// if row 1 has the provider symbol "GOLD" and row 2 the name "gold", GOLD leads to row 1.
SymbolCatalogLabels::SymbolCatalogLabels(std::vector<SymbolCatalogRow> rows, QStringList plain_symbols) {
  auto data = std::make_shared<Data>();
  data->rows = std::move(rows);
  data->plain_symbols = std::move(plain_symbols);
  for (const SymbolCatalogRow& row : data->rows) {
    for (const QString* field : {&row.name, &row.canonical_symbol, &row.provider_symbol, &row.display_name}) {
      const QString k = key_of(*field);
      if (!k.isEmpty() && data->map.find(k) == data->map.end()) data->map.emplace(k, row);
    }
  }
  data_ = std::move(data);
}

// The two reads fail separately, so if the catalog cannot be read the plain symbols can still
// supply the list.
SymbolCatalogLabels SymbolCatalogLabels::from_store(CandleStore& store) {
  std::vector<SymbolCatalogRow> rows;
  QStringList plain;
  try {
    rows = store.get_symbol_catalog();
  } catch (...) {
    rows.clear();
  }
  try {
    plain = store.get_symbols();
  } catch (...) {
    plain.clear();
  }
  return SymbolCatalogLabels(std::move(rows), std::move(plain));
}

// Each row gives at most one symbol, from the first of its four names that is not blank. Repeats
// are dropped and the order of the rows is kept.
QStringList SymbolCatalogLabels::catalog_symbols() const {
  QStringList out;
  QSet<QString> seen;
  auto add = [&](const QString& raw) {
    const QString s = key_of(raw);
    if (s.isEmpty() || seen.contains(s)) return;
    seen.insert(s);
    out << s;
  };
  for (const SymbolCatalogRow& row : data_->rows) {
    QString s = row.name.trimmed();
    if (s.isEmpty()) s = row.display_name.trimmed();
    if (s.isEmpty()) s = row.canonical_symbol.trimmed();
    if (s.isEmpty()) s = row.provider_symbol.trimmed();
    add(s);
  }
  // The plain symbols are used only when the rows gave nothing; the two sources are not mixed.
  if (out.isEmpty()) {
    for (const QString& s : data_->plain_symbols) add(s);
  }
  return out;
}

// An unknown symbol gives a default row, so callers need no separate not-found case and fall back
// on its blank fields.
SymbolCatalogRow SymbolCatalogLabels::row_for(const QString& symbol) const {
  const auto it = data_->map.find(key_of(symbol));
  return it == data_->map.end() ? SymbolCatalogRow{} : it->second;
}

// Joins the non-blank parts: display name "Gold", broker "abc" and account type "demo" give "GOLD
// | abc | demo". Only the first part is upper-cased.
QString SymbolCatalogLabels::display_label(const QString& symbol) const {
  const QString sym = key_of(symbol);
  if (sym.isEmpty()) return QString();
  const SymbolCatalogRow row = row_for(sym);
  QString display = row.display_name.trimmed();
  if (display.isEmpty()) display = row.name.trimmed();
  if (display.isEmpty()) display = sym;
  QStringList parts{display.toUpper()};
  if (!row.broker_name.trimmed().isEmpty()) parts << row.broker_name.trimmed();
  if (!row.account_type.trimmed().isEmpty()) parts << row.account_type.trimmed();
  return parts.join(QStringLiteral(" | "));
}

QString SymbolCatalogLabels::tooltip_text(const QString& symbol) const {
  const QString sym = key_of(symbol);
  if (sym.isEmpty()) return QString();
  const SymbolCatalogRow row = row_for(sym);
  QStringList lines{sym};
  // Blank values add no line, so the calls below need no checks of their own.
  auto line = [&lines](const char* caption, const QString& value) {
    const QString v = value.trimmed();
    if (!v.isEmpty()) lines << QString::fromLatin1(caption) + v;
  };
  line("Broker: ", row.broker_name);
  line("Server: ", row.broker_server_name);
  line("Account: ", row.account_type);
  // Shown only when it differs from the heading by more than case or outer spaces, which would
  // merely repeat it.
  if (key_of(row.provider_symbol) != sym) line("Provider Symbol: ", row.provider_symbol);
  if (key_of(row.canonical_symbol) != sym) line("Canonical: ", row.canonical_symbol);
  line("Provider Code: ", row.provider_code);
  return lines.join(QLatin1Char('\n'));
}

// Keys are the normalised symbols, so a lookup in the result must use the trimmed, upper-case
// form.
QMap<QString, QString> SymbolCatalogLabels::combo_tooltips(const QStringList& symbols) const {
  QMap<QString, QString> out;
  for (const QString& raw : symbols) {
    const QString s = key_of(raw);
    if (!s.isEmpty()) out.insert(s, tooltip_text(s));
  }
  return out;
}

// Qt tooltips guess whether a text is markup. Plain-looking text passes unchanged; anything Qt
// would take for markup is escaped so that it appears literally.
QString SymbolCatalogLabels::shown_tooltip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Escaping comes before the line breaks are inserted, or the <br> tags would be escaped too:
  // "<b>" and "x" on two lines become "&lt;b&gt;<br>x" inside the paragraph.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") +
         text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
}

}  // namespace orvanta
