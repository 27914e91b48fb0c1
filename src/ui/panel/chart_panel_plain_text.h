#pragma once

#include <QString>
#include <QTextDocument>

namespace orvanta {

// Qt shows tooltip texts that look like markup as rich text. Text from
// outside (catalog tooltips, server messages) must stay plain, so such a text
// is escaped and wrapped to keep its blanks and line breaks.
inline QString plain_tooltip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace orvanta
