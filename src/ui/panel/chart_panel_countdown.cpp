// Chart panel: the candle-close countdown badge and the countdown text of the
// chart's last price label.

#include "ui/panel/chart_panel_countdown.h"

#include <chrono>
#include <cmath>

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QFontMetrics>
#include <QLabel>
#include <QTimeZone>
#include <QTimer>

#include "charting/view/native_chart_view.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/overlay_stacking.h"
#include "ui/panel/trade_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Estimates the current time and the open and close of the forming bar, and turns the difference
// into the text of the badge and of the last price label. A bar passed to seed_live_countdown sets
// the anchor, and update_candle_countdown_clock can add a feed clock to it. From then on the
// refresh method computes a display time, rolls the anchor past elapsed closes, writes the texts
// and starts the timer for the next tick. Three groups of fields are shared: the trusted clock,
// the anchor and the display sync. Clearing the countdown empties the last two and keeps the
// trusted clock and broker offset for the next bar.
constexpr qint64 YEAR_2000_MS = 946684800000LL;

CountdownClocks default_clocks() {
  return {[] { return QDateTime::currentMSecsSinceEpoch(); },
          [] {
            using namespace std::chrono;
            // The extra millisecond keeps a reading of 0 from looking like a missing one: the
            // countdown code treats monotonic values of zero or less as not set.
            return static_cast<qint64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
                   1;
          }};
}

// Looks the clocks up on each call, so a ScopedCountdownClocks takes effect at once.
qint64 wall_now() { return countdown_clocks().wall_ms(); }
qint64 mono_now() { return countdown_clocks().mono_ms(); }

// Not set: absent, null, false, zero or an empty text.
bool is_set(const Json& payload, const char* key) {
  if (!payload.contains(key)) return false;
  const Json& v = payload[key];
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) return !QString::fromStdString(v.get<std::string>()).trimmed().isEmpty();
  return true;
}

// `value` (not negative) in decimal, zeros in front up to `width` digits.
void append_zero_padded(QString& text, qint64 value, int width) {
  // 7 at width 2 gives "07", while 123 at width 2 stays "123", since the width pads and does not
  // cut.
  char digits[24];
  int n = 0;
  // Runs at least once so that 0 still yields a digit. Digits arrive lowest first, which is why
  // the last loop copies them from the end. A qint64 has at most 19, so the bound of 20 cuts
  // nothing.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 20);
  for (int i = n; i < width; ++i) text += QLatin1Char('0');
  while (n > 0) text += QLatin1Char(digits[--n]);
}

// The order of the keys is their priority. A key that is present but does not give a positive time
// is passed over in favour of the next one.
qint64 first_epoch_ms(const Json& payload, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!payload.contains(key)) continue;
    const qint64 ms = countdown_epoch_ms(payload[key]);
    if (ms > 0) return ms;
  }
  return 0;
}

}  // namespace

CountdownClocks& countdown_clocks() {
  // Built on first use and handed out by reference, so that assigning through the result replaces
  // the clocks for later readers.
  static CountdownClocks clocks = default_clocks();
  return clocks;
}

// The copy in saved_ is taken before the body overwrites anything. Nested scopes have to end in
// reverse order, or an outer pair is restored while an inner scope still runs.
ScopedCountdownClocks::ScopedCountdownClocks(CountdownClocks clocks) : saved_(countdown_clocks()) {
  if (clocks.wall_ms) countdown_clocks().wall_ms = std::move(clocks.wall_ms);
  if (clocks.mono_ms) countdown_clocks().mono_ms = std::move(clocks.mono_ms);
}

ScopedCountdownClocks::~ScopedCountdownClocks() { countdown_clocks() = saved_; }

qint64 countdown_epoch_ms(const Json& value) {
  double number = 0.0;
  if (value.is_null() || value.is_boolean()) return 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    number = text.toDouble(&ok);
    // A text that is no positive finite number goes on to the date parser. "0" ends there as an
    // invalid date and returns 0.
    if (!ok || !std::isfinite(number) || number <= 0) {
      QString iso = text;
      QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
      if (!dt.isValid()) dt = QDateTime::fromString(iso, Qt::ISODate);
      if (!dt.isValid()) return 0;
      // A time without an offset counts as UTC.
      const bool has_offset = iso.endsWith(QLatin1Char('Z'), Qt::CaseInsensitive) ||
                              iso.indexOf(QRegularExpression(QStringLiteral("[+-]\\d\\d:?\\d\\d$"))) > 10;
      // Qt reads a text without an offset as local time. Changing the spec keeps the written hours
      // and minutes, so 2024-01-02T10:00 becomes 10:00 UTC whatever the machine's zone.
      if (!has_offset) dt.setTimeSpec(Qt::UTC);
      const qint64 ms = dt.toMSecsSinceEpoch();
      return ms > 0 ? ms : 0;
    }
  } else {
    return 0;
  }
  if (!std::isfinite(number) || number <= 0) return 0;
  // 1700000000123456 is divided down to 1700000000123, a value of 1700000000123 stays as it is,
  // and 1700000000.9 loses its fraction and gives 1700000000000. Both limits are exclusive:
  // exactly 1e13 counts as milliseconds and exactly 1e10 as seconds.
  if (number > 1e13) return static_cast<qint64>(std::llround(number / 1000.0));
  if (number > 1e10) return static_cast<qint64>(std::llround(number));
  return static_cast<qint64>(std::trunc(number)) * 1000;
}

// The key's name does not decide the unit. Each value is judged by its magnitude, so seconds
// stored under time_ms still come out as milliseconds.
qint64 countdown_bar_open_ms(const Json& bar) {
  if (!bar.is_object()) return 0;
  return first_epoch_ms(bar, {"time_ms", "open_time_ms", "t_ms", "time", "t", "open_time", "bar_time_utc_sec",
                              "open_time_utc"});
}

qint64 countdown_bar_close_ms(const Json& bar, qint64 open_ms, qint64 period_ms) {
  if (bar.is_object()) {
    for (const char* key : {"close_time_ms", "bar_close_time_ms", "close_time_utc", "bar_close_time_utc_sec"}) {
      if (!bar.contains(key)) continue;
      const qint64 ms = countdown_epoch_ms(bar[key]);
      // A close at or before the open is skipped and the next key is tried. With an open of 0 a
      // positive close passes here, but anchoring rejects such a bar because it needs a positive
      // open.
      if (ms > open_ms && ms > 0) return ms;
    }
  }
  // An open of 1700000040000 with a period of 60000 gives a close of 1700000100000.
  if (open_ms > 0 && period_ms > 0) return open_ms + period_ms;
  return 0;
}

bool countdown_bar_is_closed(const Json& bar) {
  if (!bar.is_object()) return true;
  if (bar.contains("status") && bar["status"].is_string()) {
    const QString s = QString::fromStdString(bar["status"].get<std::string>()).trimmed().toLower();
    static const QStringList closed = {"final", "closed", "history", "complete", "completed"};
    // The status can only settle that a bar is closed. Other words, such as "live", leave the
    // decision to the confirmed flag.
    if (closed.contains(s)) return true;
  }
  if (!bar.contains("confirmed")) return false;
  const Json& c = bar["confirmed"];
  if (c.is_boolean()) return c.get<bool>();
  if (c.is_number()) return c.get<double>() != 0.0;
  if (c.is_string()) return !c.get<std::string>().empty();
  return !c.is_null() && !c.empty();
}

// Parts of a second are dropped, not rounded: 59999 ms reads "00:59". With hours, 90061000 ms
// reads "25:01:01". Negative input reads as zero.
QString countdown_short_text(qint64 remaining_ms, bool with_hours) {
  // Written digit by digit: it runs ten times a second, and QString::arg
  // parses its pattern on every call.
  const qint64 total = std::max<qint64>(0, remaining_ms) / 1000;
  QString text;
  text.reserve(12);
  if (with_hours) {
    append_zero_padded(text, total / 3600, 2);
    text += QLatin1Char(':');
    append_zero_padded(text, (total % 3600) / 60, 2);
  } else {
    append_zero_padded(text, total / 60, 2);
  }
  text += QLatin1Char(':');
  append_zero_padded(text, total % 60, 2);
  return text;
}

// ---- clock steps -------------------------------------------------------------------

std::optional<qint64> ChartPanel::_candle_close_trusted_now_from_payload(const Json& payload, qint64 mono) {
  if (!payload.is_object()) return std::nullopt;
  // Stores the time together with the monotonic reading it belongs to, because later times are
  // computed from the pair. A refused value leaves the stored pair untouched.
  auto remember = [&](qint64 value) -> std::optional<qint64> {
    if (value <= YEAR_2000_MS || mono <= 0) return std::nullopt;
    _candle_close_trusted_now_ms = value;
    _candle_close_trusted_now_mono_ms = mono;
    return value;
  };
  // UTC fields come before tick times, and the first positive one ends the search, even when
  // remember() then refuses it.
  for (const char* key : {"utc_time_msc", "utc_time_ms", "server_utc_time_ms", "server_time_ms", "utc_time",
                          "server_utc_time", "tick_time_us", "tick_time_msc", "tick_time_ms"}) {
    if (!payload.contains(key)) continue;
    const qint64 ms = countdown_epoch_ms(payload[key]);
    if (ms > 0) return remember(ms);
  }
  // Broker time may run in another zone, so it needs an offset in minutes. That comes from the
  // payload, else from comparing two open times, else from an earlier payload.
  const qint64 broker = first_epoch_ms(payload, {"broker_time_msc", "broker_time_ms", "broker_time"});
  if (broker <= 0) return std::nullopt;

  std::optional<int> offset;
  bool decided = false;
  if (payload.contains("broker_offset_minutes") && !payload["broker_offset_minutes"].is_null()) {
    const Json& v = payload["broker_offset_minutes"];
    if (v.is_number()) {
      offset = static_cast<int>(std::trunc(v.get<double>()));
      decided = true;
    } else if (v.is_string()) {
      const QString t = QString::fromStdString(v.get<std::string>()).trimmed();
      bool ok = false;
      const int n = t.toInt(&ok);
      if (t.isEmpty()) {
        // An empty text counts as a stated offset of zero, while a text that is no integer leaves
        // the question open for the next source.
        offset = 0;
        decided = true;
      } else if (ok) {
        offset = n;
        decided = true;
      }
    }
    // Kept for later payloads that carry a broker time but no offset of their own.
    if (decided) _candle_close_broker_offset_minutes = offset;
  }
  const qint64 open_ms = countdown_bar_open_ms(payload);
  if (!decided) {
    const qint64 broker_open = payload.contains("broker_open_ts") ? countdown_epoch_ms(payload["broker_open_ts"]) : 0;
    if (broker_open > 0 && open_ms > 0) {
      // The same bar's open in broker time and in UTC differ by the offset: 7200 seconds apart
      // gives 120 minutes. Rounding absorbs stray seconds, and a difference of more than seven
      // days is not taken as an offset.
      const long long minutes = std::llround(static_cast<double>(broker_open / 1000 - open_ms / 1000) / 60.0);
      if (std::llabs(minutes) <= 10080) {
        offset = static_cast<int>(minutes);
        _candle_close_broker_offset_minutes = offset;
        decided = true;
      }
    }
  }
  if (!decided) offset = _candle_close_broker_offset_minutes;
  if (!offset) return std::nullopt;
  qint64 utc = broker - static_cast<qint64>(*offset) * 60000;
  // When the uncorrected time lies nearer to the bar's open, it is taken as UTC already. With an
  // open at 12:00, a broker time of 12:00:30 and an offset of 180, the corrected 09:00:30 is about
  // three hours off, so 12:00:30 is kept.
  if (open_ms > 0 && std::llabs(broker - open_ms) < std::llabs(utc - open_ms)) utc = broker;
  return remember(utc);
}

std::optional<qint64> ChartPanel::_candle_close_trusted_now_at(qint64 mono, const Json* payload) {
  const bool has_clock = _candle_close_trusted_now_ms > 0 && _candle_close_trusted_now_mono_ms > 0;
  // The payload is read only while there is no clock; an existing one is carried forward, not
  // replaced. Reading it also stores the clock as a side effect.
  if (payload && !has_clock) {
    const auto taken = _candle_close_trusted_now_from_payload(*payload, mono);
    if (taken && *taken > 0) return taken;
  }
  if (_candle_close_trusted_now_ms > 0 && _candle_close_trusted_now_mono_ms > 0 && mono > 0 &&
      mono >= _candle_close_trusted_now_mono_ms) {
    // Advances by monotonic time, so setting the system clock does not move the result: a trusted
    // 1000 taken at 50 and asked for at 80 gives 1030.
    return _candle_close_trusted_now_ms + (mono - _candle_close_trusted_now_mono_ms);
  }
  return std::nullopt;
}

qint64 ChartPanel::_candle_close_anchored_now_ms(qint64 mono) {
  if (const auto trusted = _candle_close_trusted_now_at(mono)) return *trusted;
  // Without a trusted clock, time runs on from the moment the anchor bar arrived, so a system
  // clock change within the bar leaves the countdown steady. The plain wall clock is the last
  // resort.
  if (_candle_close_anchor_recv_wall_ms > 0 && _candle_close_anchor_recv_mono_ms > 0 && mono > 0 &&
      mono >= _candle_close_anchor_recv_mono_ms) {
    return _candle_close_anchor_recv_wall_ms + (mono - _candle_close_anchor_recv_mono_ms);
  }
  return wall_now();
}

qint64 ChartPanel::_candle_close_display_sync_value(qint64 mono) const {
  const qint64 start = _candle_close_display_sync_start_ms;
  const qint64 target = _candle_close_display_sync_target_ms;
  const qint64 duration = _candle_close_display_sync_duration_ms;
  // After a clear both duration and target are 0, so nothing is held back.
  if (duration <= 0 || _candle_close_display_sync_start_mono_ms <= 0) return target;
  const qint64 elapsed = std::max<qint64>(0, mono - _candle_close_display_sync_start_mono_ms);
  if (elapsed >= duration) return target;
  // Moves in a straight line from start to target: from 4000 to 0 over 60000 ms, the value after
  // 15000 ms is 3000.
  return start + static_cast<qint64>(std::llround(static_cast<double>(target - start) * static_cast<double>(elapsed) /
                                                  static_cast<double>(duration)));
}

qint64 ChartPanel::_candle_close_display_now_ms(qint64 mono) {
  const qint64 anchored = _candle_close_anchored_now_ms(mono);
  const qint64 held_back = std::max<qint64>(0, _candle_close_display_sync_value(mono));
  // The held-back part delays the displayed time and with it the roll to the next bar. The lower
  // limit keeps the time from falling before the bar's open, which would show more than the bar's
  // whole length.
  return std::max(anchored - held_back, _candle_close_anchor_open_ms);
}

bool ChartPanel::_anchor_candle_close_on_bar(const Json& bar, const QString& timeframe_code) {
  const qint64 period = _timeframe_seconds_for_close_status(timeframe_code) * 1000;
  const qint64 open = countdown_bar_open_ms(bar);
  const qint64 close = countdown_bar_close_ms(bar, open, period);
  // False tells the caller that no countdown can run on this bar, and it then clears the display.
  if (open <= 0 || close <= open || period <= 0) return false;
  const qint64 mono = mono_now();
  // This call may store a clock taken from the bar, so it has to come before the check for a
  // trusted clock below.
  const qint64 wall = _candle_close_trusted_now_at(mono, &bar).value_or(wall_now());
  if (_candle_close_anchor_open_ms > 0) {
    // A late older bar, or a repeat of the anchored one, reports success and changes nothing;
    // false would make the caller clear a running countdown. A predicted anchor with the same open
    // is replaced by the real bar.
    if (open < _candle_close_anchor_open_ms) return true;
    if (open == _candle_close_anchor_open_ms && !_candle_close_anchor_predicted) return true;
  }
  const bool trusted = _candle_close_trusted_now_ms > 0 && _candle_close_trusted_now_mono_ms > 0;
  const qint64 lag = wall - open;
  // Read from the old sync fields before they are overwritten, so the new ramp starts at the value
  // now in force and the display does not jump.
  const qint64 current = _candle_close_display_sync_value(mono);
  const qint64 cap = std::min<qint64>(10000, std::max<qint64>(1000, period / 4));
  _candle_close_display_sync_start_ms = current;
  // Without a trusted clock the time from the bar's open to its arrival is taken as delay, up to
  // the cap. For a 60000 ms bar a quarter is 15000, so the cap is 10000. A lag of 3000 is phased
  // in over the bar, and starting from 0 the display then advances 57000 ms in 60000. With a
  // trusted clock any earlier hold fades to 0.
  _candle_close_display_sync_target_ms = trusted ? 0 : std::clamp<qint64>(lag, 0, cap);
  _candle_close_display_sync_start_mono_ms = mono;
  _candle_close_display_sync_duration_ms = period;
  _candle_close_anchor_open_ms = open;
  _candle_close_anchor_close_ms = close;
  _candle_close_anchor_tf_ms = period;
  _candle_close_anchor_recv_wall_ms = wall;
  _candle_close_anchor_recv_mono_ms = mono;
  _candle_close_anchor_predicted = false;
  return true;
}

// ---- operations --------------------------------------------------------------------

void ChartPanel::seed_live_countdown(const QString&, const QString& timeframe_arg, const Json& bar) {
  // Bars are ignored while the feed is not accepted, for example after an error, and the current
  // display stays as it is.
  if (!bar.is_object() || !_live_feed_accepting) return;
  QString tf = timeframe_arg.trimmed();
  if (tf.isEmpty()) tf = timeframe();
  tf = tf.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  // A bar without a usable open is ignored and a running countdown goes on, unlike a closed bar or
  // an unknown timeframe, which clear it.
  if (countdown_bar_open_ms(bar) / 1000 <= 0) return;
  _candle_close_force_hidden = false;
  if (_timeframe_seconds_for_close_status(tf) == 0 || countdown_bar_is_closed(bar)) {
    _clear_candle_close_status();
    return;
  }
  bool anchored = false;
  guarded([&] { anchored = _anchor_candle_close_on_bar(bar, tf); });
  if (!anchored) {
    _clear_candle_close_status();
    return;
  }
  QPointer<ChartPanel> self(this);
  // The refresh runs on a later turn of the event loop, not inside the caller. The guarded pointer
  // covers a panel deleted in the meantime.
  QTimer::singleShot(0, this, [self] {
    if (self) guarded([&] { self->_refresh_candle_close_status_countdown(); });
  });
}

void ChartPanel::update_candle_countdown_clock(const Json& payload) {
  if (!payload.is_object()) return;
  const bool has_clock = _candle_close_trusted_now_ms > 0 && _candle_close_trusted_now_mono_ms > 0;
  const bool has_anchor = _candle_close_anchor_close_ms > 0;
  // Once both clock and anchor exist there is nothing to gain from further payloads, so this
  // returns early.
  if (has_clock && has_anchor) return;
  // A utc_time with none of the listed fields beside it is not used as a clock, although the
  // payload parser would accept that key alone. A payload without utc_time skips this test.
  if (is_set(payload, "utc_time")) {
    bool other = false;
    for (const char* key : {"broker_time_msc", "broker_time_ms", "utc_time_msc", "utc_time_ms", "tick_time_us",
                            "tick_time_msc", "updated_at"}) {
      other = other || is_set(payload, key);
    }
    if (!other) return;
  }
  std::optional<qint64> taken;
  guarded([&] { taken = _candle_close_trusted_now_from_payload(payload, mono_now()); });
  // With no anchor yet, the clock is just stored, and the next seeded bar uses it.
  if (taken && _candle_close_anchor_close_ms > 0) {
    QPointer<ChartPanel> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) guarded([&] { self->_refresh_candle_close_status_countdown(); });
    });
  }
}

void ChartPanel::_refresh_candle_close_status_countdown() {
  // Comes first because it can change the hidden flag and the anchor tested below. It may call
  // back into this method through set_global_live_line_state, and that inner call finds the replay
  // bar already recorded, so the recursion ends.
  guarded([&] { _follow_replay_cut(); });
  if (_candle_close_force_hidden) {
    _clear_candle_close_status();
    return;
  }
  if (_candle_close_anchor_close_ms <= 0 || _candle_close_anchor_tf_ms <= 0) {
    _clear_candle_close_status();
    return;
  }
  const qint64 period = _candle_close_anchor_tf_ms;
  const qint64 now = _candle_close_display_now_ms(mono_now());
  if (now >= _candle_close_anchor_close_ms) {
    // Jumps over every elapsed bar at once. With a period of 60000 and a time 125000 past the
    // close, n is 3, so the close moves by 180000 and 55000 ms remain. A time exactly on the close
    // gives 1.
    const qint64 n = (now - _candle_close_anchor_close_ms) / period + 1;
    _candle_close_anchor_open_ms += n * period;
    _candle_close_anchor_close_ms += n * period;
    // Marks the anchor as computed, so that the real bar with the same open can still replace it.
    _candle_close_anchor_predicted = true;
  }
  if (_replay_cut_in_force()) {
    // No live time beside a replayed bar; the anchor keeps following the
    // feed, so the countdown is right again when the replay stops.
    if (_candle_close_status_kind != QLatin1String("idle") || !_candle_close_status_full_text.isEmpty()) {
      _candle_close_status_kind = QStringLiteral("idle");
      _candle_close_status_full_text.clear();
      _push_last_price_countdown_text(QString());
      guarded([&] { _apply_live_feed_status_theme(); });
      guarded([&] { _refresh_candle_close_status_text(); });
      guarded([&] { _position_candle_close_status(); });
    }
    // The timer keeps running with the badge empty, because the next tick is what notices that the
    // replay has stopped.
    _schedule_candle_close_refresh();
    return;
  }
  qint64 remaining = std::max<qint64>(0, _candle_close_anchor_close_ms - now);
  // A full period is not shown: a one-minute bar starts at 00:59.999 instead of 01:00.000.
  if (remaining >= period) remaining = period - 1;
  const bool hours = period >= 3600000;
  const QString short_text = countdown_short_text(remaining, hours);
  QString badge;
  badge.reserve(7 + short_text.size() + 4);
  // 75250 ms left on a bar shorter than an hour reads "Close: 01:15.250"; the price label gets
  // just "01:15".
  badge += QLatin1String("Close: ");
  badge += short_text;
  badge += QLatin1Char('.');
  append_zero_padded(badge, remaining % 1000, 3);
  _push_last_price_countdown_text(short_text);
  if (_candle_close_status_kind != QLatin1String("live") || _candle_close_status_full_text != badge) {
    // The text changes every tick; the look only with the kind.
    const bool restyle = _candle_close_status_kind != QLatin1String("live");
    _candle_close_status_kind = QStringLiteral("live");
    _candle_close_status_full_text = badge;
    if (restyle) guarded([&] { _apply_live_feed_status_theme(); });
    guarded([&] { _refresh_candle_close_status_text(); });
    guarded([&] { _position_candle_close_status(); });
  }
  _schedule_candle_close_refresh();
}

void ChartPanel::_schedule_candle_close_refresh() {
  if (!_candle_close_timer) return;
  _candle_close_timer->stop();
  const qint64 mono = mono_now();
  // Aims at the next multiple of 100 ms on the monotonic clock, so ticks do not drift: at 12340
  // the delay is 60. At 12397 the 3 ms left are too few, and it becomes 103.
  qint64 delay = 100 - (mono % 100);
  if (delay <= 5) delay += 100;
  // Delays of 6 to 29 ms are raised to 30.
  _candle_close_timer->start(static_cast<int>(std::max<qint64>(30, delay)));
  if (!_candle_close_timer->isActive()) _candle_close_timer->start(250);
}

// Zeroing the anchor's close is what stops the countdown: a later refresh finds none and clears
// again instead of starting the timer. The hidden flag is left to the callers.
void ChartPanel::_clear_candle_close_status() {
  if (_candle_close_timer) _candle_close_timer->stop();
  _candle_close_status_kind = QStringLiteral("idle");
  _candle_close_status_full_text.clear();
  _candle_close_anchor_open_ms = 0;
  _candle_close_anchor_close_ms = 0;
  _candle_close_anchor_tf_ms = 0;
  _candle_close_anchor_recv_wall_ms = 0;
  _candle_close_anchor_recv_mono_ms = 0;
  _candle_close_anchor_predicted = false;
  _candle_close_display_sync_start_ms = 0;
  _candle_close_display_sync_target_ms = 0;
  _candle_close_display_sync_start_mono_ms = 0;
  _candle_close_display_sync_duration_ms = 0;
  _push_last_price_countdown_text(QString());
  guarded([&] { _apply_live_feed_status_theme(); });
  guarded([&] { _refresh_candle_close_status_text(); });
  guarded([&] { _position_candle_close_status(); });
}

void ChartPanel::_position_candle_close_status() {
  if (!_overlay || !_candle_close_status || !_trade_panel) return;
  if (_candle_close_status_full_text.isEmpty()) {
    _candle_close_status->hide();
    return;
  }
  const int gutter = (price_scale_toggle && price_scale_toggle->isChecked()) ? 80 : 18;
  const QRect tr = _trade_panel->geometry();
  int x = tr.right() + 10;
  int y = tr.top();
  const bool badge_visible = _live_feed_status && _live_feed_status->isVisible();
  // A visible live badge takes precedence over the trade panel as the reference, and the countdown
  // then sits beneath it, aligned to its left edge.
  if (badge_visible) {
    x = _live_feed_status->geometry().left();
    y = _live_feed_status->geometry().bottom() + 4;
  }
  const int room = _overlay->width() - x - gutter;
  if (room <= 40) {
    // The mark is needed besides hide(): the text refresh would otherwise show the badge again on
    // the next tick.
    _candle_close_status->set_out_of_room(true);
    _candle_close_status->hide();
    return;
  }
  _candle_close_status->set_out_of_room(false);
  const int badge_w = badge_visible ? _live_feed_status->width() : 0;
  // These sizes stand if the measuring below throws.
  int height = 24;
  int width = std::min(room, std::max(110, badge_w));
  try {
    const QString& text = _candle_close_status_full_text;
    int lines = 0, widest = 0;
    auto measure = [&](const QString& line) {
      if (line.isEmpty()) return;
      ++lines;
      widest = std::max(widest, _candle_close_status->text_advance(line));
    };
    // The countdown's own text is one line; splitting it ten times a second
    // only copies it.
    if (text.contains(QLatin1Char('\n'))) {
      for (const QString& line : text.split(QLatin1Char('\n'))) measure(line);
    } else {
      measure(text);
    }
    height = std::max(24, _candle_close_status->line_spacing() * lines + 10);
    // At least 110, the text plus 24, and the live badge's width, but not beyond the free room.
    width = std::min(room, std::max(std::max(110, widest + 24), badge_w));
  } catch (...) {
  }
  // A fixed size keeps the text changes of every tick from invalidating the
  // panel's layout (and through it the window's).
  _candle_close_status->setFixedSize(width, height);
  _candle_close_status->move(x, y);
  // show() asks the platform for a window state even for a shown badge.
  if (!_candle_close_status->out_of_room() && !_candle_close_status->isVisible()) _candle_close_status->show();
  raise_unless_on_top(_candle_close_status);
  // The text is shortened to the badge's width, so it has to be set again after the resize.
  _refresh_candle_close_status_text();
}

void ChartPanel::_refresh_candle_close_status_text() {
  if (!_candle_close_status) return;
  _candle_close_status->setTextFormat(Qt::PlainText);
  // An empty text hides the badge as the flag does, so clearing the text is enough to remove it.
  if (_candle_close_force_hidden || _candle_close_status_full_text.isEmpty()) {
    _candle_close_status->setText(QString());
    _candle_close_status->setToolTip(QString());
    _candle_close_status->hide();
    return;
  }
  const QString& text = _candle_close_status_full_text;
  if (text.contains(QLatin1Char('\n'))) {
    _candle_close_status->setText(text);
    _candle_close_status->setToolTip(QString());
  } else {
    // Leaves 14 pixels of the width free. When the text had to be shortened, the full one goes
    // into the tooltip.
    const QString elided = _candle_close_status->elided_text(text, std::max(40, _candle_close_status->width() - 14));
    _candle_close_status->set_line_text(elided);
    // An equal tooltip still sends a change event to the badge.
    const QString tip = elided != text ? text : QString();
    if (_candle_close_status->toolTip() != tip) _candle_close_status->setToolTip(tip);
  }
  if (!_candle_close_status->out_of_room() && !_candle_close_status->isVisible()) _candle_close_status->show();
}

void ChartPanel::_push_last_price_countdown_text(const QString& text) {
  if (view) guarded([&] { view->set_last_price_countdown_text(text); });
}

qint64 ChartPanel::_timeframe_seconds_for_close_status(const QString& timeframe_arg) const {
  QString tf = timeframe_arg.trimmed().isEmpty() ? timeframe() : timeframe_arg;
  tf = tf.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  // The table wins over the pattern below, which handles a unit letter followed by digits: when
  // not listed, M7 gives 420 and H2 gives 7200.
  for (const auto& [name, minutes] : TF_TO_MINUTES) {
    if (name == tf) return static_cast<qint64>(minutes) * 60;
  }
  if (tf.size() >= 2 && std::all_of(tf.begin() + 1, tf.end(), [](QChar c) { return c.isDigit(); })) {
    const qint64 n = tf.mid(1).toLongLong();
    switch (tf.at(0).toLatin1()) {
      case 'M': return n * 60;
      case 'H': return n * 3600;
      case 'D': return n * 86400;
      case 'W': return n * 604800;
      default: break;
    }
  }
  // Zero means unknown, and callers then run no countdown.
  return 0;
}

}  // namespace orvanta
