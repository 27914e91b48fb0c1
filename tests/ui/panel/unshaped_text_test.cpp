// Texts measured and laid out without shaping: the kept advances and glyphs
// against the text engine's own, and the reader of the font's lookup tables.

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextLine>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "font_tables_fixture.h"
#include "support/test_fonts.h"
#include "ui/panel/unshaped_text.h"

namespace orvanta::test {
namespace {

QFont badge_font(int pixel_size, bool bold) {
  // As the countdown badge asks for its font: which family answers is the
  // machine's choice.
  QFont f;
  f.setFamilies({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), QStringLiteral("Courier New")});
  // The hint steers the choice to a fixed-width font if none of the named families is installed.
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  return f;
}

QFont spaced(QFont f) {
  // The font is taken by value, so the caller's stays unspaced. The extra 1.5 pixels after each
  // letter are set on the font and not in its tables, and such a font must be refused even where
  // its tables would allow it.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  return f;
}

// One instance for the whole table: what it keeps must follow each font.
TEST(UnshapedTextTest, KeptAdvanceAndGlyphsAreTheShapedOnes) {
  QString error;
  // The test families have to be loaded before a font is made from them, or another family would
  // answer for them.
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  struct Case {
    QFont font;
    const char* text;
    std::optional<bool> kept;  // measured without shaping; unset: as the resolved font's tables say
  };
  const QFont mono = test_font(TEST_MONO_FAMILY, 11);
  const QFont mono_bold = test_font(TEST_MONO_FAMILY, 11, true);
  const QFont mono_big = test_font(TEST_MONO_FAMILY, 23, true);
  const QFont sans = test_font(TEST_SANS_FAMILY, 13);
  const QFont badge = badge_font(11, false);
  const QFont badge_bold = badge_font(11, true);
  // The order matters. Regular, bold and large fonts alternate and return later, so an advance or
  // glyph kept for one font and handed out for another would fail here. The refused texts hold a
  // tab, a letter outside ASCII, kerned pairs or letter spacing.
  const Case cases[] = {
      {mono, "Close: 00:39.512", true},
      {mono, "Close: 167:59:59.999", true},
      {mono_bold, "Close: 00:00.007", true},
      {mono_big, "Close: 12:34.560", true},
      {mono, "", true},
      {mono_bold, "Close: 00:39.512", true},  // back to a font seen before
      {sans, "Close: 00:39.512", false},      // its letters and digits kern
      {sans, "AVATAR To", false},
      {mono, "tab\there", false},
      {mono, "caf\u00e9", false},
      {spaced(mono), "Close: 00:39.512", false},
      {badge, "Close: 00:39.512", std::nullopt},
      {badge_bold, "Close: 167:59:59.999", std::nullopt},
      {badge, "", true},
      {badge, "caf\u00e9", false},
      {spaced(badge), "Close: 00:39.512", false},
      {mono, "Close: 00:38.100", true},
  };
  UnshapedText unshaped;
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // Only the rows without a fixed answer take it from the tables, since the badge's family
    // differs between machines.
    const bool kept = c.kept.value_or(tables_leave_text_unshaped(c.font, text));
    SCOPED_TRACE(c.font.toString().toStdString() + " as " + QFontInfo(c.font).family().toStdString() + " '" +
                 c.text + "'");
    const std::optional<int> advance = unshaped.advance(c.font, text);
    EXPECT_EQ(advance.has_value(), kept);
    // A refusal is a valid answer, so the number is compared only when there is one, and then it
    // must be exact.
    if (advance) { EXPECT_EQ(*advance, QFontMetrics(c.font).horizontalAdvance(text)); }

    qreal width = -1;
    const std::optional<QGlyphRun> run = unshaped.glyph_run(c.font, text, &width);
    // Empty text can be measured but has no glyphs, so it has an advance and yet no run.
    EXPECT_EQ(run.has_value(), kept && !text.isEmpty());
    if (!run) continue;
    // The reference is the text engine's own layout of the same text. No line width is set, so
    // nothing wraps.
    QTextLayout layout(text, c.font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> shaped = layout.glyphRuns();
    // A single run means that one font supplied all the glyphs; with more runs, comparing against
    // the first alone would prove nothing.
    ASSERT_EQ(shaped.size(), 1);
    EXPECT_EQ(run->glyphIndexes(), shaped[0].glyphIndexes());
    EXPECT_TRUE(run->rawFont() == shaped[0].rawFont());
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(run->positions().size(), shaped[0].positions().size());
    for (qsizetype i = 0; i < run->positions().size(); ++i) {
      EXPECT_EQ(run->positions()[i].x(), shaped[0].positions()[i].x()) << "glyph " << i;
      // The layout measures from the top of the line and the kept run from the baseline. A glyph
      // on the baseline has y = ascent in the layout and 0 in the run.
      EXPECT_EQ(run->positions()[i].y(), shaped[0].positions()[i].y() - line.ascent()) << "glyph " << i;
    }
    EXPECT_EQ(width, line.naturalTextWidth());
  }
}

// The run cut to a part, drawn under a clip of that part, must give the
// whole run's pixels there: for every part of every countdown text, in the
// fonts the badge may draw in, at one and two device pixels per pixel and
// with the text's origin between pixels. Glyphs left out must be every one
// whose pixels stay outside the part, or the cut saves nothing.
TEST(UnshapedTextTest, ARunCutToAPartDrawsThatPartAsTheWholeRunDoes) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  const QFont fonts[] = {test_font(TEST_MONO_FAMILY, 11), test_font(TEST_MONO_FAMILY, 11, true),
                         test_font(TEST_MONO_FAMILY, 23, true), badge_font(11, false)};
  const char* const texts[] = {"Close: 00:39.512", "Close: 167:59:59.999", "Close: 01:00.000", "Close: 00:08.147"};
  // 0.375 stays between pixels at both scales: it is 0.375 device pixels at a ratio of one and
  // 0.75 at two.
  const qreal origins[] = {0.0, 0.375};
  UnshapedText unshaped;
  for (const QFont& font : fonts) {
    for (const char* text_chars : texts) {
      const QString text = QString::fromLatin1(text_chars);
      // Such a text gets no run to cut, so there is nothing to compare for this font.
      if (!tables_leave_text_unshaped(font, text)) continue;  // the badge's families on this machine
      qreal width = 0;
      const std::optional<QGlyphRun> whole = unshaped.glyph_run(font, text, &width);
      ASSERT_TRUE(whole.has_value());
      const QFontMetricsF fm(font);
      // The spare 16 pixels leave 8 on either side of the text and the spare 8 in height leave 4
      // above and below, so parts beside the text and glyphs that reach past their advance are
      // covered too.
      const int w = int(std::ceil(width)) + 16;
      const int h = int(std::ceil(fm.height())) + 8;
      for (const qreal dpr : {1.0, 2.0}) {
        for (const qreal origin : origins) {
          const QPointF at(8 + origin, 4 + fm.ascent());
          auto draw = [&](const QGlyphRun& run, const QRect& clip) {
            // The image has w * dpr by h * dpr device pixels, and its ratio is set before the
            // painter opens it, so the clip and the origin stay in the same logical units at both
            // scales.
            QImage image(QSize(w, h) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setClipRect(clip);
            painter.setPen(QColor(0xe0, 0xe6, 0xf0));
            painter.drawGlyphRun(at, run);
            return image;
          };
          // Comparing pixels alone would pass if every cut returned the whole run. This sum shows
          // that glyphs are really dropped.
          int left_out = 0;
          for (int left = 0; left < w; ++left) {
            for (const int part_w : {3, 9, w}) {
              // Near the right edge the part shrinks to stay inside the image: at left = w - 1 it
              // is one pixel wide. The part of width w runs from left to the edge.
              const QRect clip(left, 0, std::min(part_w, w - left), h);
              SCOPED_TRACE(QFontInfo(font).family().toStdString() + " " + std::to_string(font.pixelSize()) +
                           (font.bold() ? " bold '" : " '") + text_chars + "' dpr " + std::to_string(dpr) +
                           " origin " + std::to_string(origin) + " part " + std::to_string(clip.left()) + "+" +
                           std::to_string(clip.width()));
              // The bounds are given relative to the run's origin. With the origin at 8, a part
              // from 20 to 23 becomes 12 to 15, and a part at the image's left edge starts at -8,
              // before the text.
              const qreal from = clip.left() - at.x();
              const qreal to = clip.left() + clip.width() - at.x();
              qreal cut_width = 0;
              const std::optional<QGlyphRun> cut = unshaped.glyph_run(font, text, &cut_width, from, to);
              // A part beside the text must still give a run, possibly one without glyphs. No
              // value is kept for text that needs shaping.
              ASSERT_TRUE(cut.has_value());
              // The width reported is that of the whole text, however little of it the cut keeps.
              EXPECT_EQ(cut_width, width);
              left_out += int(whole->glyphIndexes().size() - cut->glyphIndexes().size());
              // Where glyph cells are wider than 3 pixels, such a part meets two of them at most;
              // the limit leaves room for one more that reaches in from outside.
              if (part_w == 3) { EXPECT_LE(cut->glyphIndexes().size(), 3); }
              // Both images start out transparent and are compared whole, so any differing pixel
              // fails. It is fatal because one fault would otherwise repeat over a great many
              // parts.
              ASSERT_TRUE(draw(*cut, clip) == draw(*whole, clip));
            }
          }
          EXPECT_GT(left_out, 0);
        }
      }
    }
  }
}

// The test fonts give both answers wherever the tests run: the badge's own
// families may resolve to either kind.
TEST(UnshapedTextTest, TheTestFontsAreOneOfEachKind) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  const QString text = QStringLiteral("Close: 00:39.512");
  EXPECT_TRUE(tables_leave_text_unshaped(test_font(TEST_MONO_FAMILY, 11), text));
  EXPECT_TRUE(tables_leave_text_unshaped(test_font(TEST_MONO_FAMILY, 11, true), text));
  EXPECT_FALSE(tables_leave_text_unshaped(test_font(TEST_SANS_FAMILY, 11), text));
  // The same font passes without the spacing, so the spacing alone must turn the answer.
  EXPECT_FALSE(tables_leave_text_unshaped(spaced(test_font(TEST_MONO_FAMILY, 11)), text));
}

// Big-endian bytes of a GSUB or GPOS table with only a lookup list.
struct Table {
  // Bytes are only ever appended, so whoever writes an offset has to work out beforehand where its
  // target will land.
  QByteArray bytes;
  void u16(quint32 v) {
    // The high byte goes first and bits above the lowest 16 are dropped, so 0x0102 is stored as 01
    // 02.
    bytes.append(char((v >> 8) & 0xff));
    bytes.append(char(v & 0xff));
  }
  void u32(quint32 v) {
    u16(v >> 16);
    u16(v & 0xffff);
  }
};

// Coverage format 1 lists its glyphs one by one: {5, 9} becomes the words 1, 2, 5, 9, which is 8
// bytes. The ids are written as given, so pass them in ascending order.
QByteArray coverage1(std::initializer_list<quint32> glyphs) {
  Table t;
  t.u16(1);
  t.u16(quint32(glyphs.size()));
  for (quint32 g : glyphs) t.u16(g);
  return t.bytes;
}

// Coverage format 2 with one range, both ends included: 10 and 12 cover 10, 11 and 12. The closing
// zero is the coverage index of the range's first glyph.
QByteArray coverage2(quint32 first, quint32 last) {
  Table t;
  t.u16(2);
  t.u16(1);
  t.u16(first);
  t.u16(last);
  t.u16(0);
  return t.bytes;
}

// A subtable whose coverage offset (at byte 2) points right after its head.
QByteArray covered_subtable(quint32 format, const QByteArray& coverage, int head_words = 3) {
  Table t;
  t.u16(format);
  // The head's length in bytes is also where the coverage begins: three words give 6, five give
  // 10. The format and this offset are two of those words, so head_words must be at least 2; the
  // rest are zero.
  t.u16(quint32(head_words * 2));
  for (int i = 2; i < head_words; ++i) t.u16(0);
  t.bytes += coverage;
  return t.bytes;
}

struct Lookup {
  quint32 type;
  std::vector<QByteArray> subtables;
};

// Builds the table from the inside out, as each offset depends on the sizes of the blocks before
// its target. Offsets in a lookup count from that lookup's start, and those in the list from the
// list's start.
QByteArray table_of(const std::vector<Lookup>& lookups, quint32 version = 1) {
  std::vector<QByteArray> blobs;
  for (const Lookup& l : lookups) {
    Table t;
    t.u16(l.type);
    t.u16(0);
    t.u16(quint32(l.subtables.size()));
    // Three words and one offset per subtable come before the first subtable, so a lone one begins
    // at byte 8.
    quint32 at = 6 + 2 * quint32(l.subtables.size());
    QByteArray body;
    for (const QByteArray& s : l.subtables) {
      t.u16(at + quint32(body.size()));
      body += s;
    }
    blobs.push_back(t.bytes + body);
  }
  Table head;
  head.u16(version);
  head.u16(0);
  head.u16(0);
  head.u16(0);
  // The header is five words long, so the lookup list follows at byte 10. The script and feature
  // offsets before it stay zero.
  head.u16(10);
  Table list;
  list.u16(quint32(blobs.size()));
  // With two lookups the first begins at byte 6 of the list. If it is 22 bytes long, as with one
  // 14-byte subtable, the second begins at 28.
  quint32 at = 2 + 2 * quint32(blobs.size());
  QByteArray body;
  for (const QByteArray& b : blobs) {
    list.u16(at + quint32(body.size()));
    body += b;
  }
  return head.bytes + list.bytes + body;
}

QByteArray extension_of(quint32 type, const QByteArray& subtable) {
  Table t;
  t.u16(1);
  t.u16(type);
  // The 32-bit offset counts from the extension's own start, and its head is 2 + 2 + 4 = 8 bytes,
  // so the wrapped subtable follows directly.
  t.u32(8);
  return t.bytes + subtable;
}

// Chained context, format 3: one backtrack and one input coverage.
QByteArray chain_format3(const QByteArray& backtrack, const QByteArray& input) {
  Table t;
  t.u16(3);
  t.u16(1);
  // Seven words make a head of 14 bytes, with the backtrack coverage right behind it. A backtrack
  // of one glyph takes 6 bytes, which puts the input coverage at 20. The lookahead and the nested
  // lookups are both counted as zero.
  t.u16(14);
  t.u16(1);
  t.u16(quint32(14 + backtrack.size()));
  t.u16(0);
  t.u16(0);
  return t.bytes + backtrack + input;
}

// Mark to base: the mark coverage first, then the base coverage.
QByteArray mark_base(const QByteArray& marks, const QByteArray& bases) {
  Table t;
  t.u16(1);
  // Six words make a head of 12 bytes. With one mark glyph its coverage takes 6 more, so the base
  // coverage begins at 18.
  t.u16(12);
  t.u16(quint32(12 + marks.size()));
  t.u16(1);
  t.u16(0);
  t.u16(0);
  return t.bytes + marks + bases;
}

// Each table is built by hand so that the glyphs at which a lookup can start are known. The reader
// must either flag exactly those or report the table as unreadable.
TEST(UnshapedTextTest, LookupStartsAreReadFromTheTable) {
  struct Case {
    const char* name;
    QByteArray table;
    bool positioning;
    bool readable;
    std::vector<quint32> starts;
    std::vector<quint32> not_starts;
  };
  const QByteArray single = covered_subtable(1, coverage1({5, 9}));
  // Two bytes less removes the last glyph id, while the coverage still announces two glyphs.
  QByteArray truncated = table_of({{1, {single}}});
  truncated.chop(2);
  // One range from 12 to 10, which coverage2 could write too; spelled out here to show the faulty
  // order.
  const QByteArray bad_range = [] {
    Table t;
    t.u16(2);
    t.u16(1);
    t.u16(12);
    t.u16(10);
    t.u16(0);
    return t.bytes;
  }();
  // Bytes 2 and 3 hold the coverage offset, which was 6. Zero means that there is no coverage.
  QByteArray null_coverage = single;
  null_coverage[2] = 0;
  null_coverage[3] = 0;
  // The positioning flag decides how a lookup type is read: 4 is a ligature lookup in GSUB but
  // mark to base in GPOS, and 9 is an extension in GPOS but unknown in GSUB. An absent table
  // counts as readable and starts nothing.
  const Case cases[] = {
      {"no table", QByteArray(), false, true, {}, {0, 5}},
      {"single, listed glyphs", table_of({{1, {single}}}), false, true, {5, 9}, {4, 6, 8, 10}},
      {"single, a range", table_of({{1, {covered_subtable(2, coverage2(10, 12))}}}), false, true, {10, 11, 12},
       {9, 13}},
      {"two lookups", table_of({{1, {single}}, {4, {covered_subtable(1, coverage1({40}), 2)}}}), false, true,
       {5, 9, 40}, {41}},
      {"through an extension", table_of({{7, {extension_of(1, single)}}}), false, true, {5, 9}, {7}},
      {"chained context: the input, not the backtrack",
       table_of({{6, {chain_format3(coverage1({1}), coverage1({7}))}}}), false, true, {7}, {1}},
      {"pair positioning", table_of({{2, {covered_subtable(1, coverage2(30, 31), 5)}}}), true, true, {30, 31},
       {32}},
      {"mark to base: the marks only", table_of({{4, {mark_base(coverage1({20}), coverage1({21}))}}}), true, true,
       {20}, {21}},
      {"positioning extension", table_of({{9, {extension_of(2, covered_subtable(1, coverage1({3}), 5))}}}), true,
       true, {3}, {}},
      {"another version", table_of({{1, {single}}}, 2), false, false, {}, {}},
      {"cut short", truncated, false, false, {}, {}},
      {"unknown lookup type", table_of({{9, {single}}}), false, false, {}, {}},
      {"unknown coverage format", table_of({{1, {covered_subtable(1, QByteArray("\0\3\0\0", 4))}}}), false, false,
       {}, {}},
      {"unknown subtable format", table_of({{2, {covered_subtable(2, coverage1({5}))}}}), false, false, {}, {}},
      {"a range that ends before it starts", table_of({{1, {covered_subtable(1, bad_range)}}}), false, false, {},
       {}},
      {"no coverage", table_of({{1, {null_coverage}}}), false, false, {}, {}},
      {"an extension of an extension", table_of({{7, {extension_of(7, extension_of(1, single))}}}), false, false,
       {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> starts;
    EXPECT_EQ(UnshapedText::lookup_start_glyphs(c.table, c.positioning, starts), c.readable);
    // For an unreadable table only the refusal counts; what is left in the flags is not checked.
    if (!c.readable) continue;
    // There is one flag for each possible 16-bit glyph id, even without a table. It is checked
    // first because the loops below index without a bounds check.
    ASSERT_EQ(starts.size(), 65536u);
    for (quint32 g : c.starts) EXPECT_TRUE(starts[g]) << "glyph " << g;
    for (quint32 g : c.not_starts) EXPECT_FALSE(starts[g]) << "glyph " << g;
  }
}

}  // namespace
}  // namespace orvanta::test
