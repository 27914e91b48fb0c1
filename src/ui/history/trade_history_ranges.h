#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace orvanta {

class StateStore;

// Range presets and the per-account range preferences of the trade history.
// Dates are whole local days: From's midnight included, To's excluded.
class TradeHistoryRanges {
 public:
  struct Preset {
    QString key;
    QString label;
  };
  struct Pref {
    QString preset = QStringLiteral("today");
    QString from_text;
    QString to_text;
    int rr_candles = 3;
  };
  using DateRange = std::pair<QDate, QDate>;

  // The combo's items, in order.
  static const std::vector<Preset>& presets();
  static bool is_known_preset(const QString& key);
  // Nothing for "custom"; an unknown key gets the dates of "today". Month
  // and day steps are calendar arithmetic, so DST changes never shift them.
  static std::optional<DateRange> _trade_history_dates_for_preset(const QString& preset, const QDate& today);
  static bool _trade_history_is_dynamic_preset(const QString& preset);

  // "global" for no selection or the data-only one.
  static QString pref_scope(const QString& selection_key);
  static QString _trade_history_pref_prefix(const QString& selection_key);

  // Never fail: unreadable values take their defaults, failed writes are
  // dropped.
  static Pref _trade_history_load_pref(StateStore& store, const QString& selection_key);
  static void _trade_history_save_pref(StateStore& store, const QString& selection_key, const QString& preset,
                                       const QDate& from, const QDate& to, int rr_candles);
  // The start-up write: "custom" from today to today + 2 days, keeping the
  // stored R:R candle count.
  static void _apply_trade_history_startup_pref(StateStore& store, const QString& selection_key, const QDate& today);

  static DateRange _trade_history_saved_range_dates(const Pref& pref, const QDate& today);
  // `edits` are the window's date edits when it is built; otherwise the
  // stored range. Invalid or reversed dates are mended here, not in the edits.
  static std::pair<QDateTime, QDateTime> _trade_history_current_range(const std::optional<DateRange>& edits,
                                                                      const Pref& pref, const QDate& today,
                                                                      const QTimeZone& zone);
  // "yyyy-MM-dd -> yyyy-MM-dd".
  static QString range_text(const QDate& from, const QDate& to);
  static QDate today_in(const QTimeZone& zone, qint64 now_ms);
};

}  // namespace orvanta
