/*
 * Decides whether a font leaves a text to glyph-by-glyph layout: font settings and characters are
 * checked first, then the text is shaped once to find its real font, and last that font's tables
 * are read.
 */
#include "font_tables_fixture.h"

#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QTextLayout>

#include <vector>

#include "ui/panel/unshaped_text.h"

namespace orvanta::test {

bool tables_leave_text_unshaped(const QFont& font, const QString& text) {
  if (font.letterSpacing() != 0 || font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase) return false;
  for (const QChar ch : text)
    if (ch.unicode() < 0x20 || ch.unicode() >= 0x7f) return false;
  // Comes after the spacing checks, so an empty text in a font with letter spacing still gives
  // false.
  if (text.isEmpty()) return true;
  // More than one run: some characters come from a fallback font.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1) return false;
  const QRawFont raw = runs[0].rawFont();
  if (!raw.isValid()) return false;
  // A font holding any of these tables is turned down whole, whichever glyphs the table covers.
  for (const char* tag : {"kern", "kerx", "morx", "mort", "trak"})
    if (!raw.fontTable(tag).isEmpty()) return false;
  std::vector<bool> subst;
  std::vector<bool> pos;
  if (!UnshapedText::lookup_start_glyphs(raw.fontTable("GSUB"), false, subst) ||
      !UnshapedText::lookup_start_glyphs(raw.fontTable("GPOS"), true, pos))
    return false;
  // The characters' own glyphs, before any substitution.
  for (const quint32 g : raw.glyphIndexesForString(text))
    if (g >= subst.size() || subst[g] || pos[g]) return false;
  return true;
}

}  // namespace orvanta::test
