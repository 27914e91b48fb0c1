#pragma once

#include <QFont>
#include <QString>

namespace orvanta::test {

// Families of fonts-dejavu-core (scripts/deps installs it) that tests
// register with the application themselves, so that what they measure and
// draw is the same whichever other fonts the machine has.
//
// No kerning table and no shaping lookup that starts at a printable ASCII
// glyph: the text engine lays such texts out glyph by glyph.
inline constexpr char TEST_MONO_FAMILY[] = "DejaVu Sans Mono";
// Its letters and digits kern. The test entry makes it the application's
// font, so every widget of every test draws in it.
inline constexpr char TEST_SANS_FAMILY[] = "DejaVu Sans";

// Registers the regular and bold files of both families, once per run.
// False with `error` set when a file is missing or unreadable, or when
// asking for one of the families by name gives another copy of it.
bool load_test_fonts(QString* error = nullptr);

// `family` (one of the above) alone at `pixel_size`.
QFont test_font(const char* family, int pixel_size, bool bold = false);

// Whether `font` as the text engine resolves it is the file registered for
// `family`; `font` may ask for anything.
bool resolves_to_test_font(const QFont& font, const char* family);

}  // namespace orvanta::test
