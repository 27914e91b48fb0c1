#pragma once

// SessionOverlayBuilder: the view-independent half of the sessions overlay:
// session hours, zones, the source key and the grouping of candles into
// session records and day, week and month separators.

#include <array>
#include <optional>
#include <span>

#include <QString>

#include "charting/view/candle.h"
#include "charting/view/session_overlay_payload.h"
#include "core/json_text.h"

namespace orvanta {

class SessionOverlayBuilder {
 public:
  struct SessionKind {
    const char* name;
    const char* start_key;
    const char* end_key;
    const char* default_color;
    const char* word;
  };
  struct SeparatorKind {
    const char* name;
    const char* color_key;
    const char* default_color;
    double default_opacity;
    double dash_on;
    double dash_off;
    double pen_width;
  };
  static const std::array<SessionKind, 3>& sessions();
  static const std::array<SeparatorKind, 3>& separators();

  struct Zones {
    QString sessions;  // resolved ids
    QString calendar;
  };
  // Parsed start and end minutes of the three sessions, in table order.
  using Minutes = std::array<std::pair<std::optional<int>, std::optional<int>>, 3>;

  // "HH:MM" with hours 0..23 and minutes 0..59 (trimmed) as minutes of day.
  static std::optional<int> parse_time_minutes(const QString& value);
  static bool in_window(int minute, std::optional<int> start, std::optional<int> end);
  static bool overlay_visible(const Json& cfg);
  static bool separator_on(const Json& cfg, const char* name);
  static Zones resolve_zones(const Json& cfg);
  static Minutes parse_minutes(const Json& cfg);
  static QString source_key(std::span<const Candle> candles, const Json& cfg, const Zones& zones,
                            const Minutes& minutes);
  // Groups the candles (in time order); step is the candle spacing.
  static SessionOverlaySource build_source(std::span<const Candle> candles, const Json& cfg, const Zones& zones,
                                           const Minutes& minutes, double step);
  // A separator's colour and opacity from the configuration's colours.
  static std::pair<QString, double> separator_style(const Json& cfg, const SeparatorKind& kind);
  // The separator's tag text in the calendar zone; empty when that fails.
  static QString separator_label(const SeparatorKind& kind, qint64 time, const QString& calendar_zone);
};

}  // namespace orvanta
