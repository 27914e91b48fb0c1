/*
 * Turns a preset, or a pair of dates, into the time range used for the trade history, and stores
 * the choice per account. A range is a pair of dates whose second date is the day after the last
 * one covered, so a single day runs from its own start to the start of the next. Preferences are
 * read as text by _trade_history_load_pref, made into dates by _trade_history_saved_range_dates
 * and finally into moments in a time zone by _trade_history_current_range. Bad or missing values
 * fall back to defaults along the way, mostly to today.
 */
#include "ui/history/trade_history_ranges.h"

#include <algorithm>

#include "core/state_store.h"
#include "trading/account_selection.h"

namespace orvanta {

namespace {

constexpr char DATE_FORMAT[] = "yyyy-MM-dd";

// Empty or malformed text gives an invalid QDate, which callers have to test with isValid().
QDate parse_date(const QString& text) { return QDate::fromString(text.trimmed(), QLatin1String(DATE_FORMAT)); }

// A failed read looks the same as a value that was never stored, so the caller's default applies.
QString read(StateStore& store, const QString& key) {
  try {
    return store.get_state(key, QString());
  } catch (...) {
    return {};
  }
}

void write(StateStore& store, const QString& key, const QString& value) {
  try {
    store.set_state(key, value);
  } catch (...) {
    // A preference that cannot be written keeps its old value.
  }
}

// Text that is not a number gives the default 3, while a number below 1 is raised to 1: "abc"
// gives 3, "-4" gives 1, "12" gives 12.
int rr_from_text(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return 3;
  return std::max(1, v);
}

}  // namespace

const std::vector<TradeHistoryRanges::Preset>& TradeHistoryRanges::presets() {
  static const std::vector<Preset> list = {
      {QStringLiteral("today"), QStringLiteral("Today")},
      {QStringLiteral("yesterday"), QStringLiteral("Yesterday")},
      {QStringLiteral("7d"), QStringLiteral("Last 7 Days")},
      {QStringLiteral("30d"), QStringLiteral("Last 30 Days")},
      {QStringLiteral("this_month"), QStringLiteral("This Month")},
      {QStringLiteral("prev_month"), QStringLiteral("Previous Month")},
      {QStringLiteral("custom"), QStringLiteral("Custom")},
  };
  return list;
}

bool TradeHistoryRanges::is_known_preset(const QString& key) {
  const auto& list = presets();
  return std::any_of(list.begin(), list.end(), [&](const Preset& p) { return p.key == key; });
}

// Works out the dates relative to `today`. "custom" gives none, because its dates come from the
// user; an unknown key is treated as today.
std::optional<TradeHistoryRanges::DateRange> TradeHistoryRanges::_trade_history_dates_for_preset(
    const QString& preset, const QDate& today) {
  const QString key = preset.trimmed().toLower();
  if (key == QLatin1String("custom")) return std::nullopt;
  const QDate first = QDate(today.year(), today.month(), 1);
  if (key == QLatin1String("yesterday")) return DateRange{today.addDays(-1), today};
  // Today counts as one of the days: on the 15th this runs from the 9th to the 16th, which covers
  // seven days, the 9th to the 15th.
  if (key == QLatin1String("7d")) return DateRange{today.addDays(-6), today.addDays(1)};
  if (key == QLatin1String("30d")) return DateRange{today.addDays(-29), today.addDays(1)};
  if (key == QLatin1String("this_month")) return DateRange{first, today.addDays(1)};
  // Starting from the first of the month avoids short-month trouble and crosses the year
  // correctly: in January it gives 1 December to 1 January.
  if (key == QLatin1String("prev_month")) return DateRange{first.addMonths(-1), first};
  return DateRange{today, today.addDays(1)};
}

// True for the presets that end tomorrow and so still include today. "yesterday" and "prev_month"
// cover finished days only.
bool TradeHistoryRanges::_trade_history_is_dynamic_preset(const QString& preset) {
  const QString key = preset.trimmed().toLower();
  return key == QLatin1String("7d") || key == QLatin1String("30d") || key == QLatin1String("today") ||
         key == QLatin1String("this_month");
}

// No selection and the data-only selection share one set of preferences; every other key has its
// own.
QString TradeHistoryRanges::pref_scope(const QString& selection_key) {
  const QString key = selection_key.trimmed();
  if (key.isEmpty() || key == QLatin1String(ORVANTA_DATA_ONLY_KEY)) return QStringLiteral("global");
  return key;
}

QString TradeHistoryRanges::_trade_history_pref_prefix(const QString& selection_key) {
  return QStringLiteral("trade_history_pref:") + pref_scope(selection_key);
}

// The preset is checked here, but the dates stay unchecked text until
// _trade_history_saved_range_dates parses them.
TradeHistoryRanges::Pref TradeHistoryRanges::_trade_history_load_pref(StateStore& store,
                                                                      const QString& selection_key) {
  const QString prefix = _trade_history_pref_prefix(selection_key);
  Pref pref;
  const QString preset = read(store, prefix + QStringLiteral(":preset")).trimmed().toLower();
  pref.preset = is_known_preset(preset) ? preset : QStringLiteral("today");
  pref.from_text = read(store, prefix + QStringLiteral(":from")).trimmed();
  pref.to_text = read(store, prefix + QStringLiteral(":to")).trimmed();
  const QString rr = read(store, prefix + QStringLiteral(":rr_candles"));
  pref.rr_candles = rr.trimmed().isEmpty() ? 3 : rr_from_text(rr);
  return pref;
}

// Writes four separate entries, so one failed write does not stop the others. An invalid date is
// stored as empty text, and a candle count below 1 as 3.
void TradeHistoryRanges::_trade_history_save_pref(StateStore& store, const QString& selection_key,
                                                  const QString& preset, const QDate& from, const QDate& to,
                                                  int rr_candles) {
  const QString prefix = _trade_history_pref_prefix(selection_key);
  QString key = preset.trimmed().toLower();
  if (key.isEmpty()) key = QStringLiteral("today");
  write(store, prefix + QStringLiteral(":preset"), key);
  write(store, prefix + QStringLiteral(":from"), from.isValid() ? from.toString(QLatin1String(DATE_FORMAT)) : QString());
  write(store, prefix + QStringLiteral(":to"), to.isValid() ? to.toString(QLatin1String(DATE_FORMAT)) : QString());
  write(store, prefix + QStringLiteral(":rr_candles"), QString::number(rr_candles >= 1 ? rr_candles : 3));
}

// Replaces the stored range with a custom one starting today, and reads the old preference first
// so that the candle count survives the save.
void TradeHistoryRanges::_apply_trade_history_startup_pref(StateStore& store, const QString& selection_key,
                                                           const QDate& today) {
  const Pref stored = _trade_history_load_pref(store, selection_key);
  _trade_history_save_pref(store, selection_key, QStringLiteral("custom"), today, today.addDays(2),
                           stored.rr_candles);
}

TradeHistoryRanges::DateRange TradeHistoryRanges::_trade_history_saved_range_dates(const Pref& pref,
                                                                                   const QDate& today) {
  if (pref.preset == QLatin1String("custom")) {
    const QDate from = parse_date(pref.from_text);
    const QDate to = parse_date(pref.to_text);
    // The end must be later than the start; equal dates would give an empty range, so they fall
    // back to today like unreadable ones.
    if (from.isValid() && to.isValid() && to > from) return {from, to};
    return {today, today.addDays(1)};
  }
  return _trade_history_dates_for_preset(pref.preset, today).value_or(DateRange{today, today.addDays(1)});
}

// Dates from the edits win over the stored preference. The result is then repaired so that it
// spans at least one day: from the 5th to the 5th becomes the 5th to the 6th.
std::pair<QDateTime, QDateTime> TradeHistoryRanges::_trade_history_current_range(
    const std::optional<DateRange>& edits, const Pref& pref, const QDate& today, const QTimeZone& zone) {
  DateRange dates = edits ? *edits : _trade_history_saved_range_dates(pref, today);
  if (!dates.first.isValid()) dates.first = today;
  if (!dates.second.isValid() || dates.second <= dates.first) dates.second = dates.first.addDays(1);
  // startOfDay gives the first moment of a day whose midnight a DST change skips.
  return {dates.first.startOfDay(zone), dates.second.startOfDay(zone)};
}

QString TradeHistoryRanges::range_text(const QDate& from, const QDate& to) {
  return from.toString(QLatin1String(DATE_FORMAT)) + QStringLiteral(" -> ") + to.toString(QLatin1String(DATE_FORMAT));
}

// The zone decides the date: at 23:30 UTC it is already the next day in a zone two hours ahead.
QDate TradeHistoryRanges::today_in(const QTimeZone& zone, qint64 now_ms) {
  return QDateTime::fromMSecsSinceEpoch(now_ms, zone).date();
}

}  // namespace orvanta
