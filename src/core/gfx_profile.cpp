/*
 * Chooses the figures that set how hard the charts work (flush interval, redraw rates, cache size,
 * candles to load) from the processor count, the graphics configuration and failure phrases found
 * in the graphics log. The log tail is lower-cased and turned into a signals object; the profile
 * builder joins that with the configuration, picks one fixed row and copies it into JSON. Separate
 * helpers write boot-guard and viewport values to the state store and read published values from
 * the environment. Errors in log reading, state writes and profile parsing are swallowed and give
 * a default or nothing.
 */
#include "core/gfx_profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

#include "core/app_config.h"
#include "core/state_store.h"

namespace orvanta {
namespace {

constexpr int CPU_COUNT_UNKNOWN = -1;
// Holds a meaning only while g_cpu_count_pinned is true; otherwise the count comes from the
// system.
std::atomic<int> g_cpu_count_for_tests{CPU_COUNT_UNKNOWN};
std::atomic<bool> g_cpu_count_pinned{false};

// One profile. Every field is copied into the published JSON under its own name, so a new field
// also needs a line in build_runtime_perf_profile_for_cpu_count.
struct ProfileRow {
  const char* name;
  int update_flush_ms;
  int crosshair_sync_fps;
  double viewstate_save_interval_s;
  int overlay_redraw_fps;
  int text_measure_cache_size;
  int chart_load_candles;
};

constexpr ProfileRow BALANCED{"balanced", 500, 20, 10.0, 45, 768, 1000};
constexpr ProfileRow GPU_ASSISTED_WEAK_CPU{"gpu_assisted_weak_cpu", 320, 24, 14.0, 40, 1280, 600};
constexpr ProfileRow COMPATIBILITY_CPU{"compatibility_cpu", 500, 16, 20.0, 28, 1024, 400};
constexpr ProfileRow PERFORMANCE{"performance", 300, 30, 6.0, 60, 1536, 1400};
constexpr ProfileRow COMPATIBILITY_GPU{"compatibility_gpu", 650, 14, 18.0, 22, 1024, 600};

// Occurrences that do not overlap, searched left to right.
int count_phrase(const QString& text, const QString& phrase) {
  // The phrase must not be empty, because the search moves on by its size and would otherwise stay
  // in place forever. For "aa" in "aaaa" the hits are at 0 and 2, giving 2.
  int count = 0;
  qsizetype from = 0;
  while ((from = text.indexOf(phrase, from)) >= 0) {
    ++count;
    from += phrase.size();
  }
  return count;
}

bool contains_any(const QString& text, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases)
    if (text.contains(QLatin1String(phrase))) return true;
  return false;
}

int count_all(const QString& text, std::initializer_list<const char*> phrases) {
  int total = 0;
  for (const char* phrase : phrases) total += count_phrase(text, QString::fromLatin1(phrase));
  return total;
}

QString read_log_tail_lower() {
  try {
    // A missing, locked or empty log gives the same empty text, which signals_from_text reports as
    // has_log false.
    QFile file(chromium_log_file());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return QString();
    const qint64 size = file.size();
    if (size <= 0) return QString();
    // For a log of 200000 bytes this skips the first 20000 and reads the remaining 180000; a
    // shorter log is read from its start.
    if (size > WEBENGINE_LOG_TAIL_BYTES && !file.seek(size - WEBENGINE_LOG_TAIL_BYTES)) return QString();
    const QByteArray bytes = file.read(WEBENGINE_LOG_TAIL_BYTES);
    // Undecodable bytes (a character cut at the start of the tail included)
    // are dropped rather than replaced.
    return config::decode_utf8_dropping_invalid(bytes).toLower();
  } catch (...) {
    return QString();
  }
}

// Expects lower-cased text, since the phrases are lower-case and compared exactly. For empty text
// every flag is false and every count 0, so callers get the same set of members with or without a
// log.
Json signals_from_text(const QString& text) {
  Json s = Json::object();
  s["has_log"] = !text.isEmpty();
  s["direct_composition_error"] =
      contains_any(text, {"direct_composition_support", "idcompositiondevice4", "disable-direct-composition"});
  s["gles3_failure"] = contains_any(text, {"failed to create gles3 context", "fallback to gles2"});
  s["shared_context_failure"] =
      contains_any(text, {"failed to create shared context", "contextresult::kfatalfailure"});
  s["gpu_channel_failure"] = contains_any(text, {"gpu_channel_manager.cc", "gpu process", "context lost"});
  s["renderer_termination"] =
      contains_any(text, {"renderprocess", "renderer process terminated", "render process terminated"});
  s["direct_composition_error_count"] = count_all(text, {"direct_composition_support", "idcompositiondevice4"});
  s["gles3_failure_count"] = count_all(text, {"failed to create gles3 context", "fallback to gles2"});
  s["shared_context_failure_count"] =
      count_all(text, {"failed to create shared context", "contextresult::kfatalfailure"});
  // Any one of the five flags is enough, even from a single old line still within the tail; the
  // counts play no part.
  s["unstable_gpu_path"] = s["direct_composition_error"].get<bool>() || s["gles3_failure"].get<bool>() ||
                           s["shared_context_failure"].get<bool>() || s["gpu_channel_failure"].get<bool>() ||
                           s["renderer_termination"].get<bool>();
  return s;
}

// Catches per key, so a failing write does not stop the writes that follow it or reach the caller.
void put_state(StateStore& store, const char* key, const QString& value) {
  try {
    store.set_state(QString::fromLatin1(key), value);
  } catch (...) {
    // Boot-guard and viewport keys are advisory; nothing reads them back.
  }
}

}  // namespace

Json GraphicsConfig::to_dict() const {
  Json d = Json::object();
  d["render_mode"] = render_mode.toStdString();
  d["webgl_enabled"] = webgl_enabled;
  d["accel_2d_canvas_enabled"] = accel_2d_canvas_enabled;
  d["ignore_gpu_blocklist"] = ignore_gpu_blocklist;
  d["devtools_port"] = devtools_port;
  d["enable_logging"] = enable_logging;
  d["log_verbosity"] = log_verbosity;
  d["extra_chromium_flags"] = extra_chromium_flags.toStdString();
  d["disable_direct_composition"] = disable_direct_composition;
  return d;
}

QString normalize_render_mode(const QString& mode) {
  const QString m = mode.trimmed().toLower();
  for (const char* known : {"auto", "software", "angle_d3d9", "gl_desktop", "angle_d3d11", "swiftshader"})
    if (m == QLatin1String(known)) return m;
  return QStringLiteral("software");
}

GraphicsConfig safe_fallback_config() { return GraphicsConfig{}; }

QString chromium_log_file() {
  // The result of mkpath is ignored: if the folder cannot be made, the path is still returned and
  // read_log_tail_lower finds no file there.
  const QString diag = config::diag_dir();
  QDir().mkpath(diag);
  return QDir(diag).filePath(QStringLiteral("webengine.log"));
}

Json recent_webengine_failure_signals() {
  try {
    return signals_from_text(read_log_tail_lower());
  } catch (...) {
    return signals_from_text(QString());
  }
}

int system_logical_cpu_count() {
  // A pinned value is returned as it is, so tests can pin 0 to act out a system that does not
  // tell.
  if (g_cpu_count_pinned.load()) return g_cpu_count_for_tests.load();
  return static_cast<int>(std::thread::hardware_concurrency());
}

void set_logical_cpu_count_for_tests(std::optional<int> count) {
  // The count is stored before the flag is raised, so a reader that sees a new pin also finds its
  // value.
  g_cpu_count_for_tests.store(count.value_or(CPU_COUNT_UNKNOWN));
  g_cpu_count_pinned.store(count.has_value());
}

Json build_runtime_perf_profile(const GraphicsConfig& cfg) {
  return build_runtime_perf_profile_for_cpu_count(cfg, system_logical_cpu_count());
}

Json build_runtime_perf_profile_for_cpu_count(const GraphicsConfig& cfg, int logical_cpu_count) {
  // Read from disk on each call, so two profiles built for the same configuration can differ when
  // the log has changed in between.
  const Json failure_signals = recent_webengine_failure_signals();
  // The fallback of 4 is neither weak (2 or less) nor strong (8 or more), so an unknown count
  // cannot lead to the weak-CPU or performance rows.
  const int cpu_count = logical_cpu_count > 0 ? logical_cpu_count : 4;
  const bool weak_cpu = cpu_count <= 2;
  const QString mode = normalize_render_mode(cfg.render_mode);
  // One cautious sign is enough. The default configuration meets three of them: software mode,
  // WebGL off and accelerated canvas off.
  const bool safe_gpu_mode = mode == u"software" || mode == u"swiftshader" || mode == u"angle_d3d9" ||
                             !cfg.webgl_enabled || !cfg.accel_2d_canvas_enabled ||
                             failure_signals.value("unstable_gpu_path", false);
  const bool gpu_capable_mode = mode == u"auto" || mode == u"angle_d3d11" || mode == u"gl_desktop";

  // With a healthy "auto" configuration, 2 processors give gpu_assisted_weak_cpu, 4 keep balanced
  // and 8 give performance. With safe_gpu_mode set, 2 give compatibility_cpu while 4 and 8 give
  // compatibility_gpu.
  const ProfileRow* row = &BALANCED;
  if (weak_cpu && !safe_gpu_mode && gpu_capable_mode) row = &GPU_ASSISTED_WEAK_CPU;
  else if (weak_cpu) row = &COMPATIBILITY_CPU;
  else if (cpu_count >= 8 && !safe_gpu_mode) row = &PERFORMANCE;
  // Runs after the processor choice and replaces only the balanced row, so a weak processor in
  // safe mode keeps compatibility_cpu.
  if (safe_gpu_mode && row == &BALANCED) row = &COMPATIBILITY_GPU;

  Json p = Json::object();
  p["name"] = row->name;
  p["cpu_count"] = cpu_count;
  p["weak_cpu"] = weak_cpu;
  p["safe_gpu_mode"] = safe_gpu_mode;
  p["signals"] = failure_signals;
  p["update_flush_ms"] = row->update_flush_ms;
  p["crosshair_sync_fps"] = row->crosshair_sync_fps;
  p["viewstate_save_interval_s"] = row->viewstate_save_interval_s;
  p["overlay_redraw_fps"] = row->overlay_redraw_fps;
  p["text_measure_cache_size"] = row->text_measure_cache_size;
  p["chart_load_candles"] = row->chart_load_candles;
  return p;
}

void boot_guard_begin(StateStore& store) {
  put_state(store, STATE_KEY_GFX_BOOT_GUARD, QString::number(QDateTime::currentSecsSinceEpoch()));
}

void boot_guard_clear(StateStore& store) {
  // An empty value marks the guard as cleared, where boot_guard_begin leaves the start time in
  // seconds. The failure count is reset in its own write, which runs even if this one fails.
  put_state(store, STATE_KEY_GFX_BOOT_GUARD, QString());
  put_state(store, STATE_KEY_GFX_BOOT_FAILS, QStringLiteral("0"));
}

QString get_native_chart_viewport_mode(StateStore& store) {
  // A failed write changes nothing for the caller, which gets "raster" either way.
  put_state(store, STATE_KEY_GFX_NATIVE_CHART_VIEWPORT_MODE, QStringLiteral("raster"));
  return QStringLiteral("raster");
}

QString effective_native_chart_viewport_mode(StateStore& store, bool /*safe_fallback*/) {
  return get_native_chart_viewport_mode(store);
}

std::optional<Json> published_runtime_perf_profile() {
  try {
    const QByteArray raw = qgetenv(RUNTIME_PROFILE_JSON_ENV);
    // Trimming serves the blank test alone; the parser gets the bytes untouched.
    if (raw.trimmed().isEmpty()) return std::nullopt;
    std::optional<Json> parsed = json_parse(std::string_view(raw.constData(), static_cast<size_t>(raw.size())));
    // Valid JSON of another type, such as a list or a number, counts as nothing published, so
    // callers can look up members without checking the type first.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
  } catch (...) {
    return std::nullopt;
  }
}

QString published_native_chart_viewport_mode() {
  // An unset variable reads as empty and so ends up as "raster".
  const QString mode = QString::fromUtf8(qgetenv(NATIVE_CHART_VIEWPORT_MODE_ENV)).trimmed().toLower();
  return mode == u"opengl" ? QStringLiteral("opengl") : QStringLiteral("raster");
}

}  // namespace orvanta
