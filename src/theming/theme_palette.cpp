/*
 * Turns theme tokens into a QPalette. build_palette looks tokens up through token_color, which
 * hands their text to parse_theme_color or takes a fallback when the token is absent. The button
 * and border colours are flattened onto the window colour by blend_over before they enter the
 * palette; the other token colours keep the alpha they were parsed with.
 */
#include "theming/theme_palette.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "theming/theme_tokens.h"

namespace orvanta {
namespace {

const QColor OPAQUE_BLACK(0, 0, 0, 255);

// The token's colour, or the fallback when the token is missing.
QColor token_color(const ThemeTokens& tokens, const char* name, const QColor& fallback) {
  // The fallback covers a missing token only. One that is present but unreadable comes back from
  // parse_theme_color as opaque black.
  const std::optional<QString> text = tokens.value(QString::fromLatin1(name));
  return text ? parse_theme_color(*text) : fallback;
}

}  // namespace

QColor parse_theme_color(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return OPAQUE_BLACK;
  // The fourth number is an alpha from 0 to 255, not a fraction: "rgba(0, 0, 0, 0.5)" does not
  // match and ends as opaque black.
  static const QRegularExpression rgba(
      QStringLiteral("^rgba\\s*\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\)$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = rgba.match(t);
  if (m.hasMatch()) {
    int v[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = m.captured(i + 1).toInt();
      // Three digits let 256 to 999 through the pattern, so "rgba(300, 0, 0, 255)" matches and is
      // turned away here.
      if (v[i] > 255) return OPAQUE_BLACK;
    }
    return QColor(v[0], v[1], v[2], v[3]);
  }
  if (t.startsWith(QLatin1Char('#'))) {
    // Qt reads eight hex digits as #AARRGGBB, with the alpha first.
    const QColor c = QColor::fromString(t);
    return c.isValid() ? c : OPAQUE_BLACK;
  }
  // Colour names ("transparent") as the toolkit knows them.
  const QColor c = QColor::fromString(t);
  return c.isValid() ? c : OPAQUE_BLACK;
}

// The result is opaque whatever the alpha of `back`, which is ignored.
QColor blend_over(const QColor& fore, const QColor& back) {
  const int a = std::clamp(fore.alpha(), 0, 255);
  if (a == 255) return QColor(fore.red(), fore.green(), fore.blue(), 255);
  if (a == 0) return QColor(back.red(), back.green(), back.blue(), 255);
  // White at alpha 128 over black gives (255 * 128 + 0 * 127) / 255 = 128 in each channel.
  auto mix = [a](int f, int b) { return static_cast<int>(std::lround((f * a + b * (255 - a)) / 255.0)); };
  return QColor(mix(fore.red(), back.red()), mix(fore.green(), back.green()), mix(fore.blue(), back.blue()), 255);
}

QPalette build_palette(const ThemeTokens& tokens) {
  QPalette p;
  const QColor window = token_color(tokens, "bg_window", QColor(0, 0, 0));
  const QColor fg = token_color(tokens, "fg", QColor(255, 255, 255));
  QColor base(0, 0, 0);
  // input_bg wins over bg_panel; with neither token the base stays black.
  if (tokens.contains(QStringLiteral("input_bg"))) {
    base = token_color(tokens, "input_bg", base);
  } else if (tokens.contains(QStringLiteral("bg_panel"))) {
    base = token_color(tokens, "bg_panel", base);
  }
  const QColor placeholder = token_color(tokens, "input_placeholder", QColor(128, 128, 128, 179));
  QColor button_fore(0, 0, 0);
  if (tokens.contains(QStringLiteral("btn_bg"))) {
    button_fore = token_color(tokens, "btn_bg", button_fore);
  } else if (tokens.contains(QStringLiteral("bg_panel"))) {
    button_fore = token_color(tokens, "bg_panel", button_fore);
  }
  const QColor highlight = token_color(tokens, "focus", QColor(0x3b, 0x82, 0xf6));
  const QColor mid = tokens.contains(QStringLiteral("border")) ? blend_over(token_color(tokens, "border", {}), window)
                                                               : QColor(0x33, 0x33, 0x33);
  const QColor disabled_text = token_color(tokens, "btn_fg_disabled", QColor(128, 128, 128, 179));

  p.setColor(QPalette::Window, window);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
    p.setColor(role, fg);
  }
  p.setColor(QPalette::Base, base);
  // The same colour as Base, so views with alternating rows show no stripes.
  p.setColor(QPalette::AlternateBase, base);
  p.setColor(QPalette::PlaceholderText, placeholder);
  p.setColor(QPalette::Button, blend_over(button_fore, window));
  p.setColor(QPalette::ToolTipBase, window);
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::Link, QPalette::LinkVisited}) {
    p.setColor(role, highlight);
  }
  p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  p.setColor(QPalette::Mid, mid);
  // Must come after the calls above: setColor without a group writes the Disabled group too and
  // would replace these colours.
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
    p.setColor(QPalette::Disabled, role, disabled_text);
  }
  return p;
}

}  // namespace orvanta
