#pragma once

// Selection keys of the trade account in use: "orvanta:data-only",
// "orvanta:remote:{id}", "orvanta:demo:{number}", "tarsel:not-implemented",
// the record they read into, and the key makers.

#include <cstdint>

#include <QString>
#include <QVariant>

namespace orvanta {

inline constexpr char ORVANTA_DATA_ONLY_KEY[] = "orvanta:data-only";
inline constexpr char ORVANTA_REMOTE_PREFIX[] = "orvanta:remote:";
inline constexpr char ORVANTA_DEMO_PREFIX[] = "orvanta:demo:";
inline constexpr char TARSEL_PLACEHOLDER_KEY[] = "tarsel:not-implemented";
inline constexpr char TRADE_ACCOUNT_KEY_PREFIX[] = "trade-account:";

struct SelectedTradeAccount {
  QString key = QString::fromLatin1(ORVANTA_DATA_ONLY_KEY);
  QString family = QStringLiteral("orvanta");
  QString kind = QStringLiteral("data");
  std::int64_t local_account_id = 0;
  QString account_no;
  QString raw;
  bool legacy = false;

  bool is_orvanta_data_only() const { return family == QLatin1String("orvanta") && kind == QLatin1String("data"); }
  bool is_remote() const { return family == QLatin1String("orvanta") && kind == QLatin1String("remote"); }
  bool is_demo() const { return family == QLatin1String("orvanta") && kind == QLatin1String("demo"); }
  bool is_tarsel() const { return family == QLatin1String("tarsel"); }
  bool can_trade() const { return is_remote() || is_demo(); }
  bool requires_proxy() const { return is_remote(); }

  bool operator==(const SelectedTradeAccount&) const = default;
};

struct ParsedLegacyNumber {
  bool ok = false;
  std::int64_t value = 0;
};

// A positive whole number from text: a decimal integer, else a real cut
// toward zero; 0 or below is not one.
ParsedLegacyNumber parse_legacy_number(const QString& text);

QString make_orvanta_data_only_key();
// Not an integer, 0 or below: the data-only key.
QString make_orvanta_remote_key(const QVariant& local_account_id);
// Empty or absent: the data-only key.
QString make_orvanta_demo_key(const QVariant& account_no);
QString make_tarsel_placeholder_key();

// Never fails; the first matching rule wins.
SelectedTradeAccount parse_selected_trade_account_state(const QString& value);

}  // namespace orvanta
