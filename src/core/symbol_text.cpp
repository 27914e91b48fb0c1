/*
 * Turns typed symbol text into a prefixed full form, and a full form back into the short text to
 * show.
 */
#include "core/symbol_text.h"

#include "core/app_config.h"

namespace orvanta {

QString normalize_symbol(const QString& user_text) {
  QString text = user_text.trimmed().toUpper();
  if (text.isEmpty()) return QString();
  // A common misspelling, mended before any prefix is taken off.
  if (text == u"GPBUSD") text = QStringLiteral("GBPUSD");
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // Whatever prefix was typed gives way to DEFAULT_EXCHANGE; the second trim removes blanks after
  // the colon, as in "x: eurusd".
  if (colon >= 0) text = text.mid(colon + 1).trimmed().toUpper();
  return QString::fromLatin1(config::DEFAULT_EXCHANGE) + QLatin1Char(':') + text;
}

QString display_symbol_from_full(const QString& full_symbol) {
  const QString text = full_symbol.trimmed().toUpper();
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon >= 0) return text.mid(colon + 1).trimmed().toUpper();
  return text;
}

}  // namespace orvanta
