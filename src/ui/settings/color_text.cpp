/*
 * Turns a colour text into "#RRGGBB" plus an alpha by trying the strict rgb() pattern first, then
 * the short and long "#" forms, then Qt's own colour parser, with black as the last resort.
 * _to_rgba runs its base through the same parser, so both directions accept the same texts.
 */
#include "ui/settings/color_text.h"

#include <QColor>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "core/json_text.h"

namespace orvanta {

namespace {

QString hex_name(int r, int g, int b) {
  return QStringLiteral("#%1%2%3")
      .arg(r, 2, 16, QLatin1Char('0'))
      .arg(g, 2, 16, QLatin1Char('0'))
      .arg(b, 2, 16, QLatin1Char('0'))
      .toUpper();
}

double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

// An empty text passes, so callers test the length first.
bool all_hex(const QString& s) {
  for (QChar c : s) {
    if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) return false;
  }
  return true;
}

}  // namespace

std::pair<QString, double> _parse_css_color_and_alpha(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {QStringLiteral("#000000"), 1.0};

  static const QRegularExpression rgb_re(
      QStringLiteral(R"(^rgba?\s*\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([\d.]+)\s*)?\)\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = rgb_re.match(t);
  if (m.hasMatch()) {
    // The pattern lets through up to 999, hence the cap: "300" becomes 255.
    const auto comp = [&](int i) { return std::min(std::max(m.captured(i).toInt(), 0), 255); };
    double alpha = 1.0;
    // "1.2.3" fits the pattern but is no number, so alpha stays 1.0; "50" is clamped to 1.0.
    if (m.capturedLength(4) > 0) {
      bool ok = false;
      const double a = m.captured(4).toDouble(&ok);
      if (ok && std::isfinite(a)) alpha = clamp01(a);
    }
    return {hex_name(comp(1), comp(2), comp(3)), alpha};
  }

  if (t.startsWith(u'#')) {
    const QString digits = t.mid(1);
    if (digits.size() == 3 && all_hex(digits)) {
      QString doubled = QStringLiteral("#");
      // "#1af" becomes "#11AAFF".
      for (QChar c : digits) doubled += QString(2, c);
      return {doubled.toUpper(), 1.0};
    }
    if (digits.size() == 6 && all_hex(digits)) return {t.toUpper(), 1.0};
  }

  const QColor parsed(t);
  if (parsed.isValid()) return {hex_name(parsed.red(), parsed.green(), parsed.blue()), 1.0};
  return {QStringLiteral("#000000"), 1.0};
}

QString _to_rgba(const QString& base, double alpha) {
  // clamp01 would hand a NaN straight through, so a non-finite alpha counts as opaque.
  const double a = std::isfinite(alpha) ? clamp01(alpha) : 1.0;
  const QColor c(_parse_css_color_and_alpha(base).first);
  if (!c.isValid()) return base;
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::fromStdString(format_real(a)));
}

}  // namespace orvanta
