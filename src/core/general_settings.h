#pragma once

#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

class StateStore;

// Typed accessors of the user's general settings, each one text value under a
// "general." key of the app state. They never fail: a getter returns a value
// in range (the default for a missing or unreadable one), a setter clamps,
// stores the text form and returns what it stored. Nothing is cached.

inline constexpr const char* STATE_KEY_CHART_LOAD_CANDLES = "general.chart_load_candles";
inline constexpr const char* STATE_KEY_CHART_DEFAULT_ZOOM = "general.chart_default_zoom";
inline constexpr const char* STATE_KEY_CHART_RIGHT_MARGIN_BARS = "general.chart_right_margin_bars";
inline constexpr const char* STATE_KEY_PAN_SPEED_X = "general.pan_speed_x";
inline constexpr const char* STATE_KEY_PAN_SPEED_Y = "general.pan_speed_y";
inline constexpr const char* STATE_KEY_WHEEL_ZOOM_SPEED = "general.wheel_zoom_speed";
inline constexpr const char* STATE_KEY_UPDATE_FLUSH_MS = "general.update_flush_ms";
inline constexpr const char* STATE_KEY_CROSSHAIR_SYNC_FPS = "general.crosshair_sync_fps";
inline constexpr const char* STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S = "general.viewstate_save_interval_s";
inline constexpr const char* STATE_KEY_ALERT_SOUND_ID = "general.alert_sound_id";
inline constexpr const char* STATE_KEY_MAGNET_SOFT_PX = "general.magnet_soft_px";
inline constexpr const char* STATE_KEY_MAGNET_HARD_PX = "general.magnet_hard_px";
inline constexpr const char* STATE_KEY_MAGNET_MODE = "general.magnet_mode";
inline constexpr const char* STATE_KEY_TIME_ZONE = "general.time_zone";
inline constexpr const char* STATE_KEY_DESKTOP_TOKEN = "general.desktop_token";

inline constexpr int DEFAULT_CHART_LOAD_CANDLES = 1000;
inline constexpr int MAX_CHART_LOAD_CANDLES = 2000;
inline constexpr int INITIAL_CHART_LOAD_CANDLES = 300;

inline constexpr int DEFAULT_CHART_DEFAULT_ZOOM = 200;
inline constexpr int MIN_CHART_DEFAULT_ZOOM = 10;
inline constexpr int MAX_CHART_DEFAULT_ZOOM = 5000;

inline constexpr int DEFAULT_CHART_RIGHT_MARGIN_BARS = 20;
inline constexpr int MIN_CHART_RIGHT_MARGIN_BARS = 0;
inline constexpr int MAX_CHART_RIGHT_MARGIN_BARS = 500;

inline constexpr double DEFAULT_PAN_SPEED_X = 1.9;
inline constexpr double DEFAULT_PAN_SPEED_Y = 1.35;
inline constexpr double MIN_PAN_SPEED = 0.2;
inline constexpr double MAX_PAN_SPEED = 5.0;

inline constexpr double DEFAULT_WHEEL_ZOOM_SPEED = 1.0;
inline constexpr double MIN_WHEEL_ZOOM_SPEED = 0.2;
inline constexpr double MAX_WHEEL_ZOOM_SPEED = 5.0;

inline constexpr int DEFAULT_UPDATE_FLUSH_MS = 500;
inline constexpr int MIN_UPDATE_FLUSH_MS = 20;
inline constexpr int MAX_UPDATE_FLUSH_MS = 1000;

inline constexpr int DEFAULT_CROSSHAIR_SYNC_FPS = 20;
inline constexpr int MIN_CROSSHAIR_SYNC_FPS = 10;
inline constexpr int MAX_CROSSHAIR_SYNC_FPS = 120;

inline constexpr double DEFAULT_VIEWSTATE_SAVE_INTERVAL_S = 10.0;
inline constexpr double MIN_VIEWSTATE_SAVE_INTERVAL_S = 0.2;
inline constexpr double MAX_VIEWSTATE_SAVE_INTERVAL_S = 120.0;

inline constexpr int DEFAULT_ALERT_SOUND_ID = 1;
inline constexpr int MIN_ALERT_SOUND_ID = 1;
inline constexpr int MAX_ALERT_SOUND_ID = 5;

inline constexpr int DEFAULT_MAGNET_SOFT_PX = 14;
inline constexpr int DEFAULT_MAGNET_HARD_PX = 30;
inline constexpr int MIN_MAGNET_PX = 2;
inline constexpr int MAX_MAGNET_PX = 80;

inline constexpr const char* DEFAULT_MAGNET_MODE = "soft";
inline constexpr const char* DEFAULT_TIME_ZONE = "system";
inline constexpr int MAX_TIME_ZONE_CHARS = 64;

// Integer setters take a number and truncate it toward zero; a value that is
// not finite stores the default.
int get_chart_load_candles(StateStore& store);
int set_chart_load_candles(StateStore& store, double value);
int get_chart_default_zoom(StateStore& store);
int set_chart_default_zoom(StateStore& store, double value);
int get_chart_right_margin_bars(StateStore& store);
int set_chart_right_margin_bars(StateStore& store, double value);
double get_pan_speed_x(StateStore& store);
double set_pan_speed_x(StateStore& store, double value);
double get_pan_speed_y(StateStore& store);
double set_pan_speed_y(StateStore& store, double value);
double get_wheel_zoom_speed(StateStore& store);
double set_wheel_zoom_speed(StateStore& store, double value);
int get_update_flush_ms(StateStore& store);
int set_update_flush_ms(StateStore& store, double value);
int get_crosshair_sync_fps(StateStore& store);
int set_crosshair_sync_fps(StateStore& store, double value);
double get_viewstate_save_interval_s(StateStore& store);
double set_viewstate_save_interval_s(StateStore& store, double value);
int get_alert_sound_id(StateStore& store);
int set_alert_sound_id(StateStore& store, double value);
int get_magnet_soft_px(StateStore& store);
int set_magnet_soft_px(StateStore& store, double value);
int get_magnet_hard_px(StateStore& store);
int set_magnet_hard_px(StateStore& store, double value);
QString get_magnet_mode(StateStore& store);
QString set_magnet_mode(StateStore& store, const QString& value);
QString get_time_zone(StateStore& store);
QString set_time_zone(StateStore& store, const QString& value);

// The token is stored sealed (SecretSealer); a plain value from an earlier
// version reads unchanged and is sealed in place by that read, a value that
// fails to unseal reads as empty.
QString get_desktop_token(StateStore& store);
QString set_desktop_token(StateStore& store, const QString& token);

// "hard" for any text that reads "hard" after trimming and lower-casing,
// "soft" for everything else.
QString normalize_magnet_mode(const QString& value);

// Size of a chart's first snapshot: fixed, older bars load on scroll.
int get_initial_chart_load_candles();

// Text read as a decimal number the way stored settings are: trimmed, an
// optional sign, a fraction and an exponent accepted, "inf" and "nan" too.
// Nothing for empty or malformed text.
std::optional<double> parse_decimal_text(const QString& text);
// Text of a whole decimal number (trimmed, optional sign, digits only).
std::optional<long long> parse_whole_decimal_text(const QString& text);

// A member of the runtime profile published in ORVANTA_RUNTIME_PROFILE_JSON,
// read anew at each call; nothing when unset, blank, not a JSON object or
// without that member.
std::optional<Json> _runtime_profile_value(const QString& key);

}  // namespace orvanta
