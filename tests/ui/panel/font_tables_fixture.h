#pragma once

#include <QFont>
#include <QString>

namespace orvanta::test {

// What the badge's kept-glyph path must answer for `text` in `font` as this
// machine resolves it: true when the text is printable ASCII from one font
// whose tables (no kerning or layout tables of the older kinds, no GSUB or
// GPOS lookup starting at one of its glyphs) leave it to glyph-by-glyph
// layout, with no spacing set on the font.
bool tables_leave_text_unshaped(const QFont& font, const QString& text);

}  // namespace orvanta::test
