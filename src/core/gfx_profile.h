#pragma once

#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

class StateStore;

inline constexpr const char* GFX_EFFECTIVE_JSON_ENV = "ORVANTA_GFX_EFFECTIVE_JSON";
inline constexpr const char* RUNTIME_PROFILE_JSON_ENV = "ORVANTA_RUNTIME_PROFILE_JSON";
inline constexpr const char* NATIVE_CHART_VIEWPORT_MODE_ENV = "ORVANTA_NATIVE_CHART_VIEWPORT_MODE";

inline constexpr const char* STATE_KEY_GFX_BOOT_GUARD = "gfx.boot_guard";
inline constexpr const char* STATE_KEY_GFX_BOOT_FAILS = "gfx.boot_fails";
inline constexpr const char* STATE_KEY_GFX_NATIVE_CHART_VIEWPORT_MODE = "gfx.native_chart_viewport_mode";

// Bytes searched at the end of the graphics diagnosis log.
inline constexpr qint64 WEBENGINE_LOG_TAIL_BYTES = 180000;

// The graphics configuration; the defaults are the fixed configuration every
// start runs with (software rendering).
struct GraphicsConfig {
  QString render_mode = QStringLiteral("software");
  bool webgl_enabled = false;
  bool accel_2d_canvas_enabled = false;
  bool ignore_gpu_blocklist = false;
  int devtools_port = 0;
  bool enable_logging = false;
  int log_verbosity = 1;
  QString extra_chromium_flags;
  bool disable_direct_composition = true;

  // The nine members in declaration order.
  Json to_dict() const;
};

// "auto", "software", "angle_d3d9", "gl_desktop", "angle_d3d11",
// "swiftshader" after trimming and lower-casing; anything else "software".
QString normalize_render_mode(const QString& mode);

GraphicsConfig safe_fallback_config();

// Path of "webengine.log" in the diagnosis folder, which is created (with its
// parents) when missing. The program reads that log and never writes it.
QString chromium_log_file();

// The failure-signals object read from the tail of the graphics log; empty
// signals (every flag false, every count 0) when the log is missing or
// unreadable.
Json recent_webengine_failure_signals();

// The runtime performance profile (members in their published order). The
// logical processor count comes from the system; 4 when it does not tell.
Json build_runtime_perf_profile(const GraphicsConfig& cfg = GraphicsConfig{});
// The same with a given processor count (0 or less: the system did not tell).
Json build_runtime_perf_profile_for_cpu_count(const GraphicsConfig& cfg, int logical_cpu_count);

// The logical processor count of this machine, 0 when unknown. Tests may pin
// it (nullopt restores the system's answer).
int system_logical_cpu_count();
void set_logical_cpu_count_for_tests(std::optional<int> count);

// Boot guard in app state; each write is guarded by itself.
void boot_guard_begin(StateStore& store);
void boot_guard_clear(StateStore& store);

// Stores and returns "raster"; charts always use the raster viewport.
QString get_native_chart_viewport_mode(StateStore& store);
QString effective_native_chart_viewport_mode(StateStore& store, bool safe_fallback = false);

// Readers of the published values, at the time of use. The profile is
// nothing when the variable is unset, blank, not JSON or not an object.
std::optional<Json> published_runtime_perf_profile();
// "opengl" only when the published mode asks for it, else "raster".
QString published_native_chart_viewport_mode();

}  // namespace orvanta
