/*
 * Turns loosely typed JSON values into the text shown in trade cells. Each formatter sends its
 * value through one lenient number reader, picks a placeholder when no usable number comes back,
 * and otherwise prints through a fixed-notation helper or, for times, a local-time helper. Nothing
 * is shared between calls, so they can come in any order.
 */
#include "ui/trading/trade_table_format.h"

#include <QDateTime>
#include <cmath>
#include <charconv>
#include <string>

namespace orvanta {
namespace {

// Hides rounding dust: 3e-17 shows as "0.00", while 0.001 is above the limit and shows as "+0.00"
// where a sign is asked for.
constexpr double TINY_MONEY = 1e-12;

// Locale-free fixed notation, rounded on the binary value like printf.
QString fixed(double v, int decimals, bool plus = false) {
  char buf[400];  // any double in fixed notation fits
  char* first = buf;
  // to_chars writes a minus itself but never a plus.
  if (plus && v > 0) *first++ = '+';
  const auto res = std::to_chars(first, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
}

QString local_seconds_text(double seconds) {
  const double whole = std::trunc(seconds);
  // Outside the years a date can show, the seconds themselves are the text.
  if (whole < 9.2e15) {
    // The bound above keeps seconds times 1000 under the 64-bit limit of about 9.22e18, since
    // QDateTime counts in milliseconds.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(whole), Qt::LocalTime);
    if (t.isValid() && t.date().year() >= 1 && t.date().year() <= 9999)
      return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }
  return fixed(whole, 0);
}

}  // namespace

std::optional<double> trade_value_number(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = s.find_last_not_of(" \t\r\n");
    const std::string t = s.substr(first, last - first + 1);
    const char* b = t.data();
    const char* e = t.data() + t.size();
    // from_chars refuses a leading plus, so it is skipped here; the next test then rejects "+"
    // alone and "+-5".
    if (*b == '+') ++b;
    if (b == e || (*b == '-' && t[0] == '+')) return std::nullopt;
    double d = 0.0;
    const auto res = std::from_chars(b, e, d);
    // The whole trimmed text must parse, so "12abc" gives none. "inf" and "nan" do parse, which is
    // why callers test isfinite.
    if (res.ec != std::errc() || res.ptr != e) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

QString _format_trade_price_text(const Json& value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v || !std::isfinite(*v) || *v == 0.0) return QStringLiteral("-");
  QString text = fixed(*v, 10);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  // The point stops the zero stripping: "100.0000000000" becomes "100." and then "100", not "1".
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

QString _format_trade_money_text(const Json& value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v || !std::isfinite(*v)) return QStringLiteral("-");
  if (std::fabs(*v) < TINY_MONEY) return QStringLiteral("0.00");
  return fixed(*v, 2, true);
}

QString _format_trade_cell_time_text(const Json& value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v || !std::isfinite(*v) || *v <= 0.0) return QStringLiteral("-");
  return local_seconds_text(*v);
}

QString _format_trade_time_text(const Json& value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v || !std::isfinite(*v) || *v <= 0.0) return QStringLiteral("-");
  // 1700000000000 is divided to 1700000000; 9999999999 itself still counts as seconds.
  return local_seconds_text(*v > 9999999999.0 ? *v / 1000.0 : *v);
}

QString _format_trade_account_money_text(const Json& value, bool signed_value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v || !std::isfinite(*v)) return QStringLiteral("\u2014");
  if (std::fabs(*v) < TINY_MONEY) return QStringLiteral("0.00");
  return fixed(*v, 2, signed_value);
}

QString _format_trade_percent_text(const Json& value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v) return QStringLiteral("\u2014");
  if (!std::isfinite(*v)) return QStringLiteral("\u221e");
  return fixed(*v, 2) + QLatin1Char('%');
}

}  // namespace orvanta
