#pragma once

// AnnotationFontProvider: where annotation labels learn which font families
// are installed and whether a font holds a code point. The font database by
// default; tests install their own, since the families labels prefer are
// not installed on build machines.

#include <optional>

#include <QFont>
#include <QStringList>

namespace orvanta {

class AnnotationFontProvider {
 public:
  virtual ~AnnotationFontProvider() = default;
  // The installed family names; none when the list cannot be had.
  virtual std::optional<QStringList> families() const;
  // Whether the font draws the code point; none when it cannot be told.
  virtual std::optional<bool> has_code_point(const QFont& font, char32_t code_point) const;
};

}  // namespace orvanta
