/*
 * Turns alert fields into the text that tables and prompts show. The functions share no state and
 * can be called in any order; an unknown condition passes through unchanged.
 */
#include "ui/alerts/price_alert_text.h"

#include <cmath>
#include <cstdio>

#include <QDateTime>

#include "core/json_text.h"

namespace orvanta {

QString price_alert_condition_label(const QString& condition) {
  if (condition == QLatin1String("cross")) return QStringLiteral("Crossing (any)");
  if (condition == QLatin1String("cross_up")) return QStringLiteral("Crossing up (\u2191)");
  if (condition == QLatin1String("cross_down")) return QStringLiteral("Crossing down (\u2193)");
  return condition;
}

QString price_alert_table_price(double price) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8f", price);
  QString text = QString::fromLatin1(buf);
  // Infinity and NaN print without a point and so skip the trimming, which must never eat zeros of
  // a whole number.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  // A tiny negative such as -0.000000001 prints as "-0.00000000" and is trimmed to "-0", so the
  // sign is dropped here.
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

QString price_alert_short_price(double price) { return QString::fromStdString(format_real(price)); }

QString price_alert_time_text(std::optional<std::int64_t> epoch_seconds) {
  if (!epoch_seconds || *epoch_seconds <= 0) return QStringLiteral("-");
  const QDateTime local = QDateTime::fromSecsSinceEpoch(*epoch_seconds).toLocalTime();
  if (!local.isValid()) return QStringLiteral("-");
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace orvanta
