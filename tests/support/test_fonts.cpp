/*
 * Registers four font files with the application and then proves that asking for a family by name
 * really yields those files. load_all does both and reports through a string that is empty on
 * success; load_test_fonts keeps that outcome for the whole run. The proof goes through
 * resolves_to_test_font, which compares 'head' tables instead of names.
 */
#include "support/test_fonts.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>

#include <cstring>

namespace orvanta::test {
namespace {

// Where Debian's fonts-dejavu-core puts them.
constexpr char FONT_DIR[] = "/usr/share/fonts/truetype/dejavu/";

struct FontFile {
  const char* family;
  bool bold;
  const char* file;
};

constexpr FontFile FILES[] = {
    {TEST_MONO_FAMILY, false, "DejaVuSansMono.ttf"},
    {TEST_MONO_FAMILY, true, "DejaVuSansMono-Bold.ttf"},
    {TEST_SANS_FAMILY, false, "DejaVuSans.ttf"},
    {TEST_SANS_FAMILY, true, "DejaVuSans-Bold.ttf"},
};

QString path_of(const FontFile& f) { return QString::fromLatin1(FONT_DIR) + QString::fromLatin1(f.file); }

// The 'head' table carries the whole file's checksum and its dates: equal
// heads mean the same file, whatever path it was found under.
QByteArray head_of(const QRawFont& raw) { return raw.isValid() ? raw.fontTable("head") : QByteArray(); }

const FontFile* file_for(const char* family, bool bold) {
  for (const FontFile& f : FILES)
    if (std::strcmp(f.family, family) == 0 && f.bold == bold) return &f;
  return nullptr;
}

QString load_all() {
  for (const FontFile& f : FILES) {
    const QString path = path_of(f);
    if (!QFile::exists(path)) return path + QStringLiteral(" is missing: scripts/deps installs fonts-dejavu-core");
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return QStringLiteral("Qt cannot read ") + path;
    if (!QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(f.family)))
      return path + QStringLiteral(" is not ") + QString::fromLatin1(f.family);
  }
  // A second pass, because a bold request can only find its own face once both files of the family
  // are registered.
  for (const FontFile& f : FILES) {
    if (!resolves_to_test_font(test_font(f.family, 12, f.bold), f.family))
      return QStringLiteral("asking for \"%1\"%2 gives another file than %3")
          .arg(QString::fromLatin1(f.family), f.bold ? QStringLiteral(" bold") : QString(), path_of(f));
  }
  return QString();
}

}  // namespace

bool load_test_fonts(QString* error) {
  // Runs on the first call only. A failure is kept too: later calls return the same text without
  // another try.
  static const QString failure = load_all();
  if (error) *error = failure;
  return failure.isEmpty();
}

QFont test_font(const char* family, int pixel_size, bool bold) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  return f;
}

bool resolves_to_test_font(const QFont& font, const char* family) {
  // bold() holds for weights above Medium, so a demi-bold font is held against the bold file.
  const FontFile* f = file_for(family, font.bold());
  if (!f) return false;
  const QByteArray wanted = head_of(QRawFont(path_of(*f), 12));
  // Two unreadable fonts both give an empty head, which must not count as a match.
  return !wanted.isEmpty() && head_of(QRawFont::fromFont(font)) == wanted;
}

}  // namespace orvanta::test
