/*
 * Turns the loose text and JSON the demo broker works with into fixed forms: session and symbol
 * keys, timeframe lengths, epoch times, numbers, prices and built-in specs. Unreadable input is
 * answered with an empty string, a fallback value or nullopt. _canonical_display_symbol produces
 * the symbol form that _default_spec and _suffix_like_pattern expect. The one piece of changing
 * state is the replaceable clock, which now_us and _set_clock_for_testing share under a single
 * mutex.
 */
#include "trading/demo/demo_support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orvanta::demo {

namespace {

constexpr std::int64_t UNKNOWN_TF_SECONDS = 1000000000;

// Function-local statics, here and in clock_hook, are built on first use, so the clock also works
// while globals of other files are still being constructed.
std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}
std::function<std::int64_t()>& clock_hook() {
  static std::function<std::int64_t()> hook;
  return hook;
}

std::int64_t now_us() {
  {
    std::lock_guard<std::mutex> guard(clock_mutex());
    // The hook is tested and run under one lock, so it cannot be replaced in between. It must
    // therefore not call _now_pair or _set_clock_for_testing itself, because the mutex is not
    // recursive.
    if (clock_hook()) return clock_hook()();
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A whole positive multiplier, 1 when absent; nullopt when not a number.
std::optional<std::int64_t> multiplier(const QString& rest) {
  if (rest.isEmpty()) return 1;
  bool ok = false;
  const qlonglong k = rest.toLongLong(&ok);
  if (!ok) return std::nullopt;
  // Zero and negative counts are raised to 1, so "M0" lasts 60 seconds just like "M1".
  return std::max<qlonglong>(1, k);
}

struct SpecRow {
  const char* symbol;
  int digits;
  double point, pip_value, spread_points, contract_size, volume_min, volume_max, volume_step;
};

// digits and point have to agree, since pip_size() takes ten points as a pip at 3 or 5 digits and
// one point otherwise. EURUSD gets a pip of 0.0001 and a tick value of 10.0 * 0.00001 / 0.0001 = 1
// USD per lot; USDJPY gets 9.1 * 0.001 / 0.01 = 0.91.
constexpr std::array<SpecRow, 10> DEFAULT_SPECS = {{
    {"XAUUSD", 2, 0.01, 1.0, 30, 100, 0.01, 100, 0.01},
    {"EURUSD", 5, 0.00001, 10.0, 15, 100000, 0.01, 100, 0.01},
    {"GBPUSD", 5, 0.00001, 10.0, 18, 100000, 0.01, 100, 0.01},
    {"USDJPY", 3, 0.001, 9.1, 18, 100000, 0.01, 100, 0.01},
    {"AUDUSD", 5, 0.00001, 10.0, 18, 100000, 0.01, 100, 0.01},
    {"NZDUSD", 5, 0.00001, 10.0, 22, 100000, 0.01, 100, 0.01},
    {"USDCAD", 5, 0.00001, 7.5, 20, 100000, 0.01, 100, 0.01},
    {"DJIUSD", 1, 0.1, 1.0, 20, 1, 0.1, 100, 0.1},
    {"BTCUSD", 2, 0.01, 0.01, 500, 1, 0.01, 100, 0.01},
    {"ETHUSD", 2, 0.01, 0.01, 300, 1, 0.01, 100, 0.01},
}};

std::optional<double> text_real(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

QString make_demo_session(const QString& account_no) {
  const QString number = account_no.trimmed();
  if (number.isEmpty()) return QString();
  return QString::fromLatin1(DEMO_SESSION_PREFIX) + number;
}

bool is_demo_session(const QString& session) {
  return session.trimmed().startsWith(QLatin1String(DEMO_SESSION_PREFIX), Qt::CaseInsensitive);
}

// A bare "demo:" passes is_demo_session yet gives an empty number here, the same result as a
// session without the prefix.
QString parse_demo_account_no(const QString& session) {
  const QString text = session.trimmed();
  const QLatin1String prefix(DEMO_SESSION_PREFIX);
  if (!text.startsWith(prefix, Qt::CaseInsensitive)) return QString();
  return text.mid(prefix.size()).trimmed();
}

QString _canonical_display_symbol(const QString& symbol) {
  QString text = symbol.trimmed().toUpper();
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // Cuts at the first colon, so "A:B:C" becomes "B:C", and trims again because blanks may follow
  // the colon.
  if (colon >= 0) text = text.mid(colon + 1).trimmed().toUpper();
  return text;
}

QStringList _db_symbol_aliases(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return {};
  QStringList keys;
  // "feed:eurusd" gives "FEED:EURUSD", "EURUSD" and ":EURUSD"; plain "eurusd" gives just the last
  // two, as its first two candidates are equal.
  for (const QString& key : {symbol.trimmed().toUpper(), canonical, QStringLiteral(":") + canonical}) {
    if (!key.isEmpty() && !keys.contains(key)) keys.push_back(key);
  }
  return keys;
}

std::int64_t _timeframe_seconds(const QString& tf) {
  const QString code = tf.trimmed().toUpper();
  if (code.isEmpty()) return UNKNOWN_TF_SECONDS;
  // Months must be tested before the single letters: under 'M', "MN1" would leave "N1" as its
  // multiplier, which is not a number.
  if (code.startsWith(QLatin1String("MN"))) {
    const auto k = multiplier(code.mid(2));
    return k ? *k * 2592000 : UNKNOWN_TF_SECONDS;
  }
  std::int64_t unit = 0;
  switch (code.at(0).unicode()) {
    case 'M': unit = 60; break;
    case 'H': unit = 3600; break;
    case 'D': unit = 86400; break;
    case 'W': unit = 604800; break;
    default: return UNKNOWN_TF_SECONDS;
  }
  const auto k = multiplier(code.mid(1));
  return k ? *k * unit : UNKNOWN_TF_SECONDS;
}

std::pair<std::int64_t, std::int64_t> _now_pair() {
  const std::int64_t us = now_us();
  // Rounds down on both sides of the epoch; plain division would cut toward zero, so -1 us gives
  // second -1, not 0.
  const std::int64_t sec = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  // Rounded separately from the seconds, so the two can differ: 1,999,600 us gives second 1 but
  // 2000 ms.
  const std::int64_t msc = static_cast<std::int64_t>(std::llround(static_cast<double>(us) / 1000.0));
  return {sec, msc};
}

void _set_clock_for_testing(std::function<std::int64_t()> now) {
  std::lock_guard<std::mutex> guard(clock_mutex());
  clock_hook() = std::move(now);
}

double _safe_float(const Json& value, double fallback) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) {
    const auto v = text_real(QString::fromStdString(value.get<std::string>()));
    return v ? *v : fallback;
  }
  return fallback;
}

std::int64_t _safe_int(const Json& value, std::int64_t fallback) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  double real = 0.0;
  if (value.is_number_float()) {
    real = value.get<double>();
  } else if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    bool ok = false;
    // Whole text is tried as an integer first, because going through a double would lose digits
    // above 2^53. Text such as "-12.9" falls through to the real path and is cut to -12.
    const qlonglong whole = text.toLongLong(&ok);
    if (ok) return whole;
    const auto v = text_real(text);
    if (!v) return fallback;
    real = *v;
  } else {
    return fallback;
  }
  // Casting NaN, an infinity or a value outside the 64-bit range is undefined, so these take the
  // fallback first.
  if (!std::isfinite(real) || std::fabs(real) > 9.2e18) return fallback;
  return static_cast<std::int64_t>(std::trunc(real));
}

QString _deal_reason_key(const Json& code) {
  // A code that cannot be read counts as 0, which is DEAL_REASON_CLIENT, and so ends up as
  // "manual".
  switch (_safe_int(code, 0)) {
    case DEAL_REASON_TP: return QStringLiteral("tp");
    case DEAL_REASON_SL: return QStringLiteral("sl");
    default: return QStringLiteral("manual");
  }
}

QString _deal_reason_label(const Json& code) {
  switch (_safe_int(code, 0)) {
    case DEAL_REASON_TP: return QStringLiteral("TP");
    case DEAL_REASON_SL: return QStringLiteral("SL");
    default: return QStringLiteral("Manual");
  }
}

double _round_to_digits(double value, int digits) {
  if (!std::isfinite(value)) return value;
  // The upper limit also keeps the text inside the buffer: the largest double has 309 digits
  // before the point, and sign, point, 17 decimals and terminator bring it to 329.
  digits = std::clamp(digits, 0, 17);
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return std::strtod(text, nullptr);
}

std::optional<DemoSymbolSpec> _default_spec(const QString& canonical_symbol) {
  for (const SpecRow& row : DEFAULT_SPECS) {
    // The comparison is exact and case-sensitive, so "eurusd" or "FEED:EURUSD" finds nothing until
    // it has been made canonical.
    if (canonical_symbol == QLatin1String(row.symbol)) {
      return DemoSymbolSpec{QString::fromLatin1(row.symbol), row.digits,       row.point,
                            row.pip_value,                  row.spread_points, row.contract_size,
                            row.volume_min,                 row.volume_max,    row.volume_step};
    }
  }
  return std::nullopt;
}

QString _suffix_like_pattern(const QString& canonical) {
  QString escaped;
  escaped.reserve(canonical.size() + 4);
  for (const QChar ch : canonical) {
    // The backslash needs escaping too, or one in the symbol would act on the character after it.
    // "A_B" becomes "%:A\_B".
    if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\')) escaped += QLatin1Char('\\');
    escaped += ch;
  }
  return QStringLiteral("%:") + escaped;
}

}  // namespace orvanta::demo
