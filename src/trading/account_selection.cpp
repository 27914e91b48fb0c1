/*
 * Reads a stored account selection into a record and builds the canonical keys.
 * parse_selected_trade_account_state tests the forms in a fixed order, and what matches none of
 * them becomes the data-only selection with the legacy flag set. Keys are made anew by the make
 * functions, so differing spellings of one account end up with the same key.
 */
#include "trading/account_selection.h"

#include <cmath>

namespace orvanta {

ParsedLegacyNumber parse_legacy_number(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  bool ok = false;
  qlonglong n = t.toLongLong(&ok);
  if (!ok) {
    const double d = t.toDouble(&ok);
    // The bound lies just under the 64-bit limit of about 9.22e18, so the cast below cannot
    // overflow. "12.9" gives 12, while "0.5" is cut to 0 and refused further down.
    if (!ok || !std::isfinite(d) || std::fabs(d) >= 9.0e18) return {};
    n = static_cast<qlonglong>(std::trunc(d));
  }
  if (n <= 0) return {};
  return {true, static_cast<std::int64_t>(n)};
}

QString make_orvanta_data_only_key() { return QString::fromLatin1(ORVANTA_DATA_ONLY_KEY); }

QString make_orvanta_remote_key(const QVariant& local_account_id) {
  bool ok = false;
  qlonglong id = 0;
  // QVariant would round a real to the nearest integer. Reals are handled apart so that 12.0 gives
  // id 12 but 12.5 gives the data-only key.
  if (local_account_id.typeId() == QMetaType::Double || local_account_id.typeId() == QMetaType::Float) {
    const double d = local_account_id.toDouble();
    ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18;
    id = ok ? static_cast<qlonglong>(d) : 0;
  } else {
    id = local_account_id.toLongLong(&ok);
  }
  if (!ok || id <= 0) return make_orvanta_data_only_key();
  return QString::fromLatin1(ORVANTA_REMOTE_PREFIX) + QString::number(id);
}

QString make_orvanta_demo_key(const QVariant& account_no) {
  const QString no = account_no.isNull() ? QString() : account_no.toString().trimmed();
  if (no.isEmpty()) return make_orvanta_data_only_key();
  return QString::fromLatin1(ORVANTA_DEMO_PREFIX) + no;
}

QString make_tarsel_placeholder_key() { return QString::fromLatin1(TARSEL_PLACEHOLDER_KEY); }

SelectedTradeAccount parse_selected_trade_account_state(const QString& value) {
  const QString raw = value.trimmed();
  const QString low = raw.toLower();
  SelectedTradeAccount out;
  out.raw = raw;

  if (raw.isEmpty() || low == QLatin1String("orvanta") || low == QLatin1String(ORVANTA_DATA_ONLY_KEY)) {
    // Only the bare old name is marked legacy; an empty text and the current data-only key are
    // not.
    out.legacy = low == QLatin1String("orvanta");
    return out;
  }
  const QString remote_prefix = QString::fromLatin1(ORVANTA_REMOTE_PREFIX);
  if (low.startsWith(remote_prefix)) {
    // Prefixes are matched in lower case but the rest is cut from the raw text. An id that does
    // not parse, as in "orvanta:remote:abc", falls through to the last rule.
    const ParsedLegacyNumber n = parse_legacy_number(raw.mid(remote_prefix.size()));
    if (n.ok) {
      out.kind = QStringLiteral("remote");
      out.local_account_id = n.value;
      out.key = make_orvanta_remote_key(QVariant::fromValue<qlonglong>(n.value));
      return out;
    }
  }
  const QString demo_prefix = QString::fromLatin1(ORVANTA_DEMO_PREFIX);
  if (low.startsWith(demo_prefix)) {
    out.kind = QStringLiteral("demo");
    out.account_no = raw.mid(demo_prefix.size()).trimmed();
    out.key = make_orvanta_demo_key(out.account_no);
    return out;
  }
  if (low == QLatin1String(TARSEL_PLACEHOLDER_KEY) || low.startsWith(QLatin1String("tarsel:"))) {
    out.family = QStringLiteral("tarsel");
    out.kind = QStringLiteral("placeholder");
    out.key = make_tarsel_placeholder_key();
    // Other "tarsel:" texts are taken as older spellings and replaced by the one placeholder key.
    out.legacy = low != QLatin1String(TARSEL_PLACEHOLDER_KEY);
    return out;
  }
  // A bare number is an old form of a remote id: "17" becomes "orvanta:remote:17", flagged legacy.
  const ParsedLegacyNumber n = parse_legacy_number(raw);
  if (n.ok) {
    out.kind = QStringLiteral("remote");
    out.local_account_id = n.value;
    out.key = make_orvanta_remote_key(QVariant::fromValue<qlonglong>(n.value));
    out.legacy = true;
    return out;
  }
  out.legacy = true;
  return out;
}

}  // namespace orvanta
