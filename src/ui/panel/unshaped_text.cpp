/*
 * Measures and places one-line texts by adding up cached per-character advances, after checking
 * that shaping could not change the result. The public calls first pass the font to _use, which
 * drops the cache when the font differs, then run _sum, which asks _glyph about each character.
 * _glyph lays out a new character alone and, once per font, scans its layout tables through
 * lookup_start_glyphs. Any doubt, from an unreadable table to a fractional advance, ends in
 * nullopt, and the caller has to shape the text. One font is held at a time, so alternating fonts
 * on one object repeats the work.
 */
#include "ui/panel/unshaped_text.h"

#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace orvanta {

namespace {

// Glyph ids in these tables are 16 bits wide, so any value u16 returns is a valid index into a
// vector of this size.
constexpr std::size_t GLYPH_SPACE = 65536;

// Big-endian reads that fail (ok = false) instead of reading past the end.
struct Reader {
  // Held by reference: the table must outlive the reader.
  const QByteArray& data;
  bool ok = true;

  // A failed read returns 0 and ok stays false from then on, so callers can do several reads and
  // test ok once. In 10 bytes, offset 8 is readable and 9 is not.
  quint32 u16(qint64 at) {
    if (at < 0 || at + 2 > data.size()) {
      ok = false;
      return 0;
    }
    return (quint32(uchar(data[at])) << 8) | uchar(data[at + 1]);
  }
  quint32 u32(qint64 at) {
    const quint32 hi = u16(at);
    return (hi << 16) | u16(at + 2);
  }
};

// Format 1 lists single glyphs, format 2 ranges. On failure some flags may already be set, so out
// is meaningful only when true is returned.
bool add_coverage(Reader& r, qint64 at, std::vector<bool>& out) {
  const quint32 format = r.u16(at);
  const quint32 count = r.u16(at + 2);
  if (!r.ok) return false;
  if (format == 1) {
    for (quint32 i = 0; i < count; ++i) out[r.u16(at + 4 + 2 * qint64(i))] = true;
  } else if (format == 2) {
    for (quint32 i = 0; i < count; ++i) {
      const quint32 first = r.u16(at + 4 + 6 * qint64(i));
      const quint32 last = r.u16(at + 6 + 6 * qint64(i));
      if (!r.ok || last < first) return false;
      // Both ends are included: 10 to 12 marks three glyphs. The 32-bit counter lets a range
      // ending at 65535 finish; a 16-bit one would wrap.
      for (quint32 g = first; g <= last; ++g) out[g] = true;
    }
  } else {
    return false;
  }
  return r.ok;
}

// The glyphs at which one subtable may start: its first coverage. A rule is
// tried at a glyph only when that glyph is in it (for a mark attachment, the
// mark; the base or ligature before it only matters once a mark follows).
bool add_subtable_starts(Reader& r, qint64 at, quint32 kind, bool positioning, std::vector<bool>& out) {
  const quint32 format = r.u16(at);
  if (!r.ok) return false;
  const quint32 context = positioning ? 7 : 5;
  const quint32 chain = positioning ? 8 : 6;
  bool known = false;
  // Formats are checked per kind because the position of the coverage offset depends on them; an
  // unknown combination fails the whole table.
  if (kind == context || kind == chain) {
    known = format >= 1 && format <= 3;
  } else if (positioning) {
    known = (kind <= 2 && kind >= 1) ? (format == 1 || format == 2) : (kind >= 3 && kind <= 6 && format == 1);
  } else {
    known = kind == 1 ? (format == 1 || format == 2) : ((kind >= 2 && kind <= 4) || kind == 8) && format == 1;
  }
  if (!known) return false;
  qint64 coverage = 0;
  // Format 3 has one coverage per glyph position instead of a single one at offset 2. In the
  // chained form the backtrack list comes first: with 2 backtrack entries the input count is at at
  // + 8 and its first coverage offset at at + 10. Backtrack glyphs are context before the start,
  // so they are not marked.
  if (format == 3 && (kind == context || kind == chain)) {
    if (kind == context) {
      if (r.u16(at + 2) == 0) return false;
      coverage = r.u16(at + 6);
    } else {
      const qint64 backtrack = r.u16(at + 2);
      const qint64 input = at + 4 + 2 * backtrack;
      if (r.u16(input) == 0) return false;
      coverage = r.u16(input + 2);
    }
  } else {
    coverage = r.u16(at + 2);
  }
  if (!r.ok || coverage == 0) return false;
  return add_coverage(r, at + coverage, out);
}

}  // namespace

bool UnshapedText::lookup_start_glyphs(const QByteArray& table, bool positioning, std::vector<bool>& out) {
  // Flags already set are kept, which lets _glyph gather GSUB and GPOS in one vector.
  out.resize(GLYPH_SPACE, false);
  if (table.isEmpty()) return true;
  Reader r{table};
  if (r.u16(0) != 1) return false;
  const qint64 list = r.u16(8);
  if (!r.ok) return false;
  if (list == 0) return true;
  const quint32 extension = positioning ? 9 : 7;
  const quint32 lookups = r.u16(list);
  // Every lookup in the list counts, whether or not a feature enables it, so the marks can be too
  // many but not too few.
  for (quint32 i = 0; r.ok && i < lookups; ++i) {
    const qint64 lookup = list + r.u16(list + 2 + 2 * qint64(i));
    const quint32 type = r.u16(lookup);
    const quint32 subtables = r.u16(lookup + 4);
    for (quint32 s = 0; r.ok && s < subtables; ++s) {
      qint64 sub = lookup + r.u16(lookup + 6 + 2 * qint64(s));
      quint32 kind = type;
      // An extension subtable wraps one of another kind, found through a 32-bit offset counted
      // from the wrapper itself. A wrapper inside a wrapper is rejected.
      if (kind == extension) {
        if (r.u16(sub) != 1) return false;
        kind = r.u16(sub + 2);
        sub += r.u32(sub + 4);
        if (kind == extension) return false;
      }
      if (!r.ok || !add_subtable_starts(r, sub, kind, positioning, out)) return false;
    }
  }
  return r.ok;
}

// _ascii keeps its old entries; clearing _ascii_known is what retires them.
void UnshapedText::_use(const QFont& font) {
  if (_has_font && font == _font) return;
  _font = font;
  _has_font = true;
  _raw = QRawFont();
  _raw_set = false;
  _tables_ok = false;
  _starts.clear();
  _glyphs.clear();
  _ascii_known.fill(false);
}

// Needs _use first. The reference may dangle after the next call, since an insertion can move the
// hash's entries, so callers finish with it before asking for another character.
const UnshapedText::Glyph& UnshapedText::_glyph(char16_t c) {
  const bool ascii = c < _ascii.size();
  if (ascii && _ascii_known[c]) return _ascii[c];
  if (!ascii) {
    auto it = _glyphs.find(c);
    if (it != _glyphs.end()) return *it;
  }
  Glyph g;
  // Spacing set on the font is added by the text engine, not the font's
  // tables; such fonts are always shaped.
  const bool spacing = _font.letterSpacing() != 0 || _font.wordSpacing() != 0 ||
                       _font.capitalization() != QFont::MixedCase;
  if (c >= 0x20 && c < 0x7f && !spacing) {
    const QString one(QChar{c});
    QTextLayout layout(one, _font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // More than one run or glyph, or an offset glyph, leaves the character not plain.
    if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 && runs[0].positions().value(0).x() == 0) {
      const QRawFont raw = runs[0].rawFont();
      // The first character to get here fixes the raw font for all the others; one that comes from
      // a different font fails the comparison below.
      if (!_raw_set) {
        _raw = raw;
        _raw_set = true;
        bool ok = raw.isValid();
        for (const char* tag : {"kern", "kerx", "morx", "mort", "trak"}) ok = ok && raw.fontTable(tag).isEmpty();
        std::vector<bool> starts;
        ok = ok && lookup_start_glyphs(raw.fontTable("GSUB"), false, starts) &&
             lookup_start_glyphs(raw.fontTable("GPOS"), true, starts);
        _tables_ok = ok;
        if (ok) _starts = std::move(starts);
      }
      const quint32 index = runs[0].glyphIndexes()[0];
      // An advance must be a whole number of 1/64 px for sums to be exact: 7.5 px gives 480 and
      // passes, 7.51 px gives 480.64 and does not.
      const double advance = QFontMetricsF(_font).horizontalAdvance(one) * 64.0;
      const double whole = std::round(advance);
      g.index = index;
      g.advance = static_cast<qint64>(whole);
      g.plain = _tables_ok && raw == _raw && index < _starts.size() && !_starts[index] && advance == whole &&
                whole >= 0;
      const QRectF ink = raw.boundingRect(index);
      g.ink_left = std::min<qreal>(0, ink.left());
      g.ink_right = std::max(ink.right(), qreal(g.advance) / 64.0);
    }
  }
  if (ascii) {
    _ascii[c] = g;
    _ascii_known[c] = true;
    return _ascii[c];
  }
  return *_glyphs.insert(c, g);
}

// On false the total is partial. An empty text gives true and 0.
bool UnshapedText::_sum(const QString& text, qint64& total) {
  total = 0;
  for (const QChar ch : text) {
    const Glyph& g = _glyph(ch.unicode());
    if (!g.plain) return false;
    total += g.advance;
  }
  return true;
}

// Three characters of 480 units make 1440, or 22.5 px, and the result is 23.
std::optional<int> UnshapedText::advance(const QFont& font, const QString& text) {
  _use(font);
  qint64 total = 0;
  if (!_sum(text, total)) return std::nullopt;
  // The engine rounds its fixed-point width half up.
  return static_cast<int>((total + 32) >> 6);
}

std::optional<QGlyphRun> UnshapedText::glyph_run(const QFont& font, const QString& text, qreal* width) {
  constexpr qreal far = 1e9;
  return glyph_run(font, text, width, -far, far);
}

std::optional<QGlyphRun> UnshapedText::glyph_run(const QFont& font, const QString& text, qreal* width, qreal left,
                                                 qreal right) {
  // Past the outline: the glyph's subpixel place and its anti-aliased edge.
  constexpr qreal bleed = 2;
  _use(font);
  qint64 total = 0;
  // An empty text yields nullopt here, although advance returns 0 for it; width is then left
  // unwritten.
  if (text.isEmpty() || !_sum(text, total)) return std::nullopt;
  QList<quint32> indexes;
  QList<QPointF> positions;
  indexes.reserve(text.size());
  positions.reserve(text.size());
  qint64 x = 0;
  for (const QChar ch : text) {
    const Glyph& g = _glyph(ch.unicode());
    const qreal at = qreal(x) / 64.0;
    // Advanced before the skip, so dropped glyphs still push later ones along.
    x += g.advance;
    // A glyph at 100 with ink from 0 to 7.5 is dropped when left is above 109.5 or right is below
    // 98. If all are dropped, the run is empty but still returned.
    if (at + g.ink_right + bleed < left || at + g.ink_left - bleed > right) continue;
    indexes.append(g.index);
    positions.append(QPointF(at, 0.0));
  }
  QGlyphRun run;
  // One raw font serves the whole run because _sum accepted only characters that came from it.
  run.setRawFont(_raw);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  if (width) *width = qreal(total) / 64.0;
  return run;
}

}  // namespace orvanta
