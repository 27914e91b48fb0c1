#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QTimeZone>

#include "core/json_text.h"

namespace orvanta {

class StateStore;

// The stop-loss and take-profit change traces of every position, kept in
// app state as one object parsed once per run. GUI thread only.
class TradeLevelTraceRecorder {
 public:
  using Clock = std::function<std::int64_t()>;

  static constexpr std::int64_t CONFIRM_WINDOW_MS = 7000;
  static constexpr std::int64_t ECHO_WINDOW_MS = 8000;
  static constexpr std::size_t MAX_EVENTS = 128;

  struct Summary {
    Json events = Json::array();
    QString text;
    int change_count = 0;
    QString tooltip;
  };

  struct GuardResult {
    bool track = true;
    std::optional<double> value;
    bool pending_changed = false;
  };

  // `clock` gives wall-clock milliseconds; `zone` is the local zone of the
  // tooltip times. A null store keeps everything in memory.
  explicit TradeLevelTraceRecorder(StateStore* store, Clock clock = {},
                                   QTimeZone zone = QTimeZone::systemTimeZone());

  static QString _trade_level_trace_state_key();

  Json& _load_trade_level_traces();
  void _save_trade_level_traces();

  // The trace under the account and ticket, created when missing; nullptr for
  // an empty account key or a ticket not above 0. The pointer is valid until
  // the next trace is created.
  Json* _ensure_trade_level_trace(const QString& account_key, std::int64_t ticket, const QString& symbol,
                                  const QString& side, std::int64_t open_time, std::int64_t open_time_msc);
  // The stored trace or nullptr; never creates one.
  const Json* find_trace(const QString& account_key, std::int64_t ticket);

  bool _append_trade_level_trace_event(Json& trace, const QString& kind, std::optional<double> value,
                                       std::int64_t event_ms, const QString& side,
                                       const QString& source = QStringLiteral("live"),
                                       const QString& direction_override = QString());
  GuardResult _trade_level_trace_live_value_guard(Json* trace, const QString& kind, std::optional<double> polled,
                                                  std::int64_t now_ms);

  // After every successful poll, with its position rows.
  void _track_trade_level_histories_from_positions(const QString& account_key, const Json& positions);
  // Tickets of the previous poll missing from the new one.
  void _mark_trade_level_histories_closed(const QString& account_key, const std::vector<std::int64_t>& tickets);
  // After a successful modify. `live_positions` is the last polled snapshot;
  // an absent level was not part of the modify, a non-level removed it.
  void _record_trade_level_modify_result(const QString& account_key, const Json& live_positions,
                                         std::int64_t ticket, std::optional<double> sl, std::optional<double> tp);

  Summary _trade_level_trace_render_summary(const Json& trace, const QString& kind) const;
  static Summary render_summary(const Json& trace, const QString& kind, const QTimeZone& zone);
  bool _trade_level_trace_sync_summary(Json& trace) const;

  static std::optional<double> _normalize_trade_trace_level(const Json& value);
  static std::optional<double> _normalize_trade_trace_level(std::optional<double> value);
  static bool _trade_trace_levels_match(std::optional<double> a, std::optional<double> b);
  // "set", "same", "better" or "worse".
  static QString _trade_level_change_direction(const QString& kind, const QString& side, std::optional<double> previous,
                                               std::optional<double> current);

  const QTimeZone& zone() const { return zone_; }

 private:
  struct KindKeys;
  // Where each ticket's trace sits in its account's object, so that a poll
  // finds it without a walk over every trace. Checked against the key on use.
  using TraceSlots = std::unordered_map<std::int64_t, std::size_t>;

  std::int64_t now_ms() const;
  void write(const Json& object);
  Json* trace_in(Json& traces, TraceSlots& places, std::int64_t ticket, const std::string& ticket_key);
  bool append_event(Json& trace, const KindKeys& keys, std::optional<double> value, std::int64_t event_ms,
                    const QString& side, const QString& source, const QString& direction_override);
  static GuardResult live_value_guard(Json* trace, const KindKeys& keys, std::optional<double> polled,
                                      std::int64_t now_ms);

  StateStore* store_;
  Clock clock_;
  QTimeZone zone_;
  std::optional<Json> _trade_level_traces_cache;
  std::unordered_map<std::string, TraceSlots> _trace_slots;  // by account key
};

}  // namespace orvanta
