#pragma once

#include <QByteArray>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvanta {

// Measures and lays out one-line texts without shaping them, for the texts
// the font's shaping leaves alone: every character is printable ASCII with a
// glyph of its own in one font, no GSUB or GPOS lookup of that font can
// start at any of those glyphs, and the font has no older kerning or layout
// tables. Such a text's shaped advance is the sum of its characters' shaped
// advances and its glyphs are theirs side by side. Shaping a new text costs
// far more than that sum, and the live countdown has a new text ten times a
// second.
class UnshapedText {
 public:
  // QFontMetrics(font).horizontalAdvance(text); nullopt when shaping may
  // change the text.
  std::optional<int> advance(const QFont& font, const QString& text);
  // The text's glyphs where its layout puts them, the first at x 0 on the
  // baseline y 0; nullopt when shaping may change the text. `width` is the
  // text's unrounded advance.
  std::optional<QGlyphRun> glyph_run(const QFont& font, const QString& text, qreal* width = nullptr);
  // The same run without the glyphs whose pixels cannot reach x from `left`
  // to `right` (in the run's coordinates): drawn under a clip inside those,
  // it gives the pixels of the whole run.
  std::optional<QGlyphRun> glyph_run(const QFont& font, const QString& text, qreal* width, qreal left, qreal right);

  // Marks in `out` (one flag per glyph index) every glyph at which a lookup
  // of `table`, an OpenType GSUB table or (`positioning`) GPOS table, may
  // start. An empty table has none. False when the table cannot be read in
  // full or holds a lookup this reader does not know.
  static bool lookup_start_glyphs(const QByteArray& table, bool positioning, std::vector<bool>& out);

 private:
  struct Glyph {
    quint32 index = 0;
    qint64 advance = 0;  // in 1/64 px, as the text engine keeps it
    bool plain = false;
    // Where its outline lies from its origin, px.
    qreal ink_left = 0;
    qreal ink_right = 0;
  };
  void _use(const QFont& font);
  const Glyph& _glyph(char16_t c);
  bool _sum(const QString& text, qint64& total);

  QFont _font;
  bool _has_font = false;
  QRawFont _raw;
  bool _raw_set = false;
  bool _tables_ok = false;
  std::vector<bool> _starts;
  // Printable ASCII is most of what is asked for: found by index, not hashed.
  std::array<Glyph, 0x80> _ascii;
  std::array<bool, 0x80> _ascii_known{};
  QHash<char16_t, Glyph> _glyphs;
};

}  // namespace orvanta
