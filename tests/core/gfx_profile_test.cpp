/*
 * Checks how a graphics configuration, a processor count and the tail of the Chromium log are
 * turned into a runtime profile, and how startup publishes the result. Failure phrases in the log
 * become signals; signals and configuration decide whether the safe mode applies; that and the
 * processor count select a named set of tuning values. prepare_runtime_environment then puts
 * configuration, profile and viewport mode into environment variables, where readers in the same
 * process find them, and records a boot guard in the store. Log file, processor count and
 * variables are state outside the test object, so tests set or clear them before relying on them.
 */
#include "core/gfx_profile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/runtime_startup.h"
#include "core/state_store_fixture.h"

namespace orvanta {
namespace {

using test::ScopedEnv;

class GfxProfileTest : public test::SettingsTest {
 protected:
  void TearDown() override {
    // The override outlives the test object, so without this later tests would run with the count
    // set here.
    set_logical_cpu_count_for_tests(std::nullopt);
    SettingsTest::TearDown();
  }

  void write_log(const QByteArray& bytes) { test::write_test_file(chromium_log_file(), bytes); }
};

// A configuration that avoids the safe mode. Cases change one field of a copy, so a different
// profile can be traced to that field.
GraphicsConfig gpu_config() {
  GraphicsConfig cfg;
  cfg.render_mode = QStringLiteral("angle_d3d11");
  cfg.webgl_enabled = true;
  cfg.accel_2d_canvas_enabled = true;
  return cfg;
}

// Safe mode follows from a software render mode, from WebGL being off or from a lost context in
// the log. One or two processors count as weak. Safe and weak give compatibility_cpu, safe alone
// compatibility_gpu, and weak alone gpu_assisted_weak_cpu. With neither, 4 processors give
// balanced and 8 give performance. A count of 0 or -1 is unknown and treated as 4.
TEST_F(GfxProfileTest, ProfileChoiceTable) {
  struct Tuning {
    int flush, fps;
    double save_s;
    int overlay_fps, cache, candles;
  };
  const Tuning compatibility_cpu{500, 16, 20.0, 28, 1024, 400};
  const Tuning compatibility_gpu{650, 14, 18.0, 22, 1024, 600};
  const Tuning gpu_assisted{320, 24, 14.0, 40, 1280, 600};
  const Tuning balanced{500, 20, 10.0, 45, 768, 1000};
  const Tuning performance{300, 30, 6.0, 60, 1536, 1400};

  GraphicsConfig opengl_text = gpu_config();
  opengl_text.render_mode = QStringLiteral("OpenGL");  // not a render mode: software
  GraphicsConfig no_webgl = gpu_config();
  no_webgl.webgl_enabled = false;
  GraphicsConfig auto_mode = gpu_config();
  // Trimmed and compared without case; auto then counts as a GPU mode.
  auto_mode.render_mode = QStringLiteral(" AUTO ");

  struct Case {
    const char* name;
    GraphicsConfig cfg;
    int cpus;
    const char* log;
    const char* profile;
    // The count the profile reports, which differs from cpus when that is unknown: -1 goes in and
    // 4 comes out.
    int cpu_count;
    bool weak, safe;
    Tuning tuning;
  };
  const Case cases[] = {
      {"fixed, 1 cpu", safe_fallback_config(), 1, "", "compatibility_cpu", 1, true, true, compatibility_cpu},
      {"fixed, 2 cpus", safe_fallback_config(), 2, "", "compatibility_cpu", 2, true, true, compatibility_cpu},
      {"fixed, 4 cpus", safe_fallback_config(), 4, "", "compatibility_gpu", 4, false, true, compatibility_gpu},
      {"fixed, 8 cpus", safe_fallback_config(), 8, "", "compatibility_gpu", 8, false, true, compatibility_gpu},
      {"fixed, 16 cpus", safe_fallback_config(), 16, "", "compatibility_gpu", 16, false, true, compatibility_gpu},
      {"fixed, unknown count", safe_fallback_config(), 0, "", "compatibility_gpu", 4, false, true,
       compatibility_gpu},
      {"gpu, 2 cpus", gpu_config(), 2, "", "gpu_assisted_weak_cpu", 2, true, false, gpu_assisted},
      {"gpu, 4 cpus", gpu_config(), 4, "", "balanced", 4, false, false, balanced},
      {"gpu, 8 cpus", gpu_config(), 8, "", "performance", 8, false, false, performance},
      {"gpu, unknown count", gpu_config(), -1, "", "balanced", 4, false, false, balanced},
      {"auto mode, 2 cpus", auto_mode, 2, "", "gpu_assisted_weak_cpu", 2, true, false, gpu_assisted},
      {"gpu, lost context, 2 cpus", gpu_config(), 2, "GPU: Context Lost\n", "compatibility_cpu", 2, true, true,
       compatibility_cpu},
      {"gpu, lost context, 4 cpus", gpu_config(), 4, "context lost", "compatibility_gpu", 4, false, true,
       compatibility_gpu},
      {"gpu, lost context, 8 cpus", gpu_config(), 8, "context lost", "compatibility_gpu", 8, false, true,
       compatibility_gpu},
      {"OpenGL text counts as software", opengl_text, 8, "", "compatibility_gpu", 8, false, true, compatibility_gpu},
      {"no webgl is safe mode", no_webgl, 2, "", "compatibility_cpu", 2, true, true, compatibility_cpu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for each case, even when empty, so a "context lost" from the case before can't push
    // the next one into safe mode.
    write_log(c.log);
    const Json p = build_runtime_perf_profile_for_cpu_count(c.cfg, c.cpus);
    EXPECT_EQ(p["name"], c.profile);
    EXPECT_EQ(p["cpu_count"], c.cpu_count);
    EXPECT_EQ(p["weak_cpu"], c.weak);
    EXPECT_EQ(p["safe_gpu_mode"], c.safe);
    EXPECT_EQ(p["update_flush_ms"], c.tuning.flush);
    EXPECT_EQ(p["crosshair_sync_fps"], c.tuning.fps);
    EXPECT_EQ(p["viewstate_save_interval_s"], c.tuning.save_s);
    // Json compares numbers by value, so 20 would equal 20.0 above. The type matters because the
    // published text must read 20.0.
    EXPECT_TRUE(p["viewstate_save_interval_s"].is_number_float());
    EXPECT_EQ(p["overlay_redraw_fps"], c.tuning.overlay_fps);
    EXPECT_EQ(p["text_measure_cache_size"], c.tuning.cache);
    EXPECT_EQ(p["chart_load_candles"], c.tuning.candles);
  }
}

// Compares whole strings, so key order, spacing and number format are all part of what is checked.
// Changing any of them, or adding a member, fails here.
TEST_F(GfxProfileTest, StartupPublishesExactTexts) {
  const char* gfx =
      R"({"render_mode": "software", "webgl_enabled": false, "accel_2d_canvas_enabled": false, )"
      R"("ignore_gpu_blocklist": false, "devtools_port": 0, "enable_logging": false, "log_verbosity": 1, )"
      R"("extra_chromium_flags": "", "disable_direct_composition": true})";
  // With no log file, the flags are false and the counts zero, yet each member is still written
  // out.
  const char* no_signals =
      R"("signals": {"has_log": false, "direct_composition_error": false, "gles3_failure": false, )"
      R"("shared_context_failure": false, "gpu_channel_failure": false, "renderer_termination": false, )"
      R"("direct_composition_error_count": 0, "gles3_failure_count": 0, "shared_context_failure_count": 0, )"
      R"("unstable_gpu_path": false})";
  struct Case {
    int cpus;
    std::string profile;
  };
  const Case cases[] = {
      {2, std::string(R"({"name": "compatibility_cpu", "cpu_count": 2, "weak_cpu": true, "safe_gpu_mode": true, )") +
              no_signals +
              R"(, "update_flush_ms": 500, "crosshair_sync_fps": 16, "viewstate_save_interval_s": 20.0, )"
              R"("overlay_redraw_fps": 28, "text_measure_cache_size": 1024, "chart_load_candles": 400})"},
      {8, std::string(R"({"name": "compatibility_gpu", "cpu_count": 8, "weak_cpu": false, "safe_gpu_mode": true, )") +
              no_signals +
              R"(, "update_flush_ms": 650, "crosshair_sync_fps": 14, "viewstate_save_interval_s": 18.0, )"
              R"("overlay_redraw_fps": 22, "text_measure_cache_size": 1024, "chart_load_candles": 600})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpus);
    // Cleared in each round, so the values read below come from this call and not from the round
    // before.
    ScopedEnv clear_gfx = ScopedEnv::unset(GFX_EFFECTIVE_JSON_ENV);
    ScopedEnv clear_profile = ScopedEnv::unset(RUNTIME_PROFILE_JSON_ENV);
    ScopedEnv clear_mode = ScopedEnv::unset(NATIVE_CHART_VIEWPORT_MODE_ENV);
    // prepare_runtime_environment takes no count, so without the override the profile would depend
    // on the machine.
    set_logical_cpu_count_for_tests(c.cpus);
    store_.values.clear();
    // The guard holds the time of the start in whole seconds. Reading the clock before and after
    // the call brackets it without assuming how long the call takes.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    prepare_runtime_environment(store_);
    EXPECT_EQ(qgetenv(GFX_EFFECTIVE_JSON_ENV).toStdString(), gfx);
    EXPECT_EQ(qgetenv(RUNTIME_PROFILE_JSON_ENV).toStdString(), c.profile);
    EXPECT_EQ(qgetenv(NATIVE_CHART_VIEWPORT_MODE_ENV), "raster");
    // Missing or malformed text converts to 0, which fails the lower bound.
    const qint64 guard = store_.values.value("gfx.boot_guard").toLongLong();
    EXPECT_GE(guard, before);
    EXPECT_LE(guard, QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(store_.values.value("gfx.native_chart_viewport_mode"), "raster");
    // Readers in the same process see what was published.
    ASSERT_TRUE(published_runtime_perf_profile().has_value());
    EXPECT_EQ((*published_runtime_perf_profile())["cpu_count"], c.cpus);
    EXPECT_EQ(published_native_chart_viewport_mode(), "raster");
  }
}

// A failed write may cost the stored guard and mode but not the published variables, which the
// rest of the start reads.
TEST_F(GfxProfileTest, StartupGoesOnWhenTheStoreFails) {
  ScopedEnv clear_mode = ScopedEnv::unset(NATIVE_CHART_VIEWPORT_MODE_ENV);
  ScopedEnv clear_profile = ScopedEnv::unset(RUNTIME_PROFILE_JSON_ENV);
  store_.fail_writes = true;
  prepare_runtime_environment(store_);
  EXPECT_EQ(qgetenv(NATIVE_CHART_VIEWPORT_MODE_ENV), "raster");
  EXPECT_TRUE(published_runtime_perf_profile().has_value());
}

TEST_F(GfxProfileTest, BootGuardBeginsAndClears) {
  boot_guard_begin(store_);
  EXPECT_FALSE(store_.values.value("gfx.boot_guard").isEmpty());
  boot_guard_clear(store_);
  // Cleared means an empty row: with the row missing, the default "absent" would come back.
  EXPECT_EQ(store_.values.value("gfx.boot_guard", "absent"), "");
  EXPECT_EQ(store_.values.value("gfx.boot_fails"), "0");

  // The quit hook clears a guard set by this start.
  boot_guard_begin(store_);
  // The returned connection is kept because the application object outlives this test, and the
  // hook works on store_.
  const auto hook = install_boot_guard_quit_hook(*QCoreApplication::instance(), store_);
  // Raises the quit signal without quitting. The direct connection runs the hook before the call
  // returns, so the store can be checked on the next line.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_EQ(store_.values.value("gfx.boot_guard", "absent"), "");
  QObject::disconnect(hook);  // the fixture's store goes away with the test

  store_.fail_writes = true;
  // Neither call may let the failed write escape; an exception here would fail the test.
  boot_guard_begin(store_);
  boot_guard_clear(store_);
  EXPECT_EQ(effective_native_chart_viewport_mode(store_, true), "raster");
}

TEST_F(GfxProfileTest, FailureSignalsFromTheLogTail) {
  // Ten bytes longer than the part that is read. The 11-byte phrase put at the start therefore
  // reaches into the tail with its last letter alone and must not be found.
  QByteArray big(WEBENGINE_LOG_TAIL_BYTES + 10, 'x');
  big.replace(0, 11, "gpu process");  // only in the head: out of reach
  QByteArray tail_hit = big;
  // Mixed case on purpose: the phrases are matched without regard to case, and this line counts as
  // 3 hits, not just one.
  tail_hit.append("\nFailed to create GLES3 context, fallback to GLES2; failed to create gles3 context\n");

  struct Case {
    const char* name;
    std::optional<QByteArray> log;  // nullopt: no file
    // An empty file reads like a missing one, with has_log false. In the table, unstable is true
    // exactly where at least one of the five failure flags before it is.
    bool has_log, direct_composition, gles3, shared, gpu_channel, renderer, unstable;
    int dc_count, gles3_count, shared_count;
  };
  // The last case puts invalid UTF-8 bytes inside a phrase. They must be dropped, since
  // replacement characters would split "gpu process" and hide the failure.
  const Case cases[] = {
      {"no log", std::nullopt, false, false, false, false, false, false, false, 0, 0, 0},
      {"empty log", QByteArray(), false, false, false, false, false, false, false, 0, 0, 0},
      {"harmless log", "all good\n", true, false, false, false, false, false, false, 0, 0, 0},
      {"direct composition counted", "IDCompositionDevice4 missing; direct_composition_support=0 "
                                     "direct_composition_support\n--disable-direct-composition",
       true, true, false, false, false, false, true, 3, 0, 0},
      {"shared context", "ContextResult::kFatalFailure x2 ContextResult::kFatalFailure", true, false, false, true,
       false, false, true, 0, 0, 2},
      {"renderer", "RenderProcess gone", true, false, false, false, false, true, true, 0, 0, 0},
      {"gpu channel", "../gpu_channel_manager.cc:42", true, false, false, false, true, false, true, 0, 0, 0},
      {"phrase only before the tail", big, true, false, false, false, false, false, false, 0, 0, 0},
      {"phrase in the tail", tail_hit, true, false, true, false, false, false, true, 0, 3, 0},
      {"invalid bytes dropped", QByteArray("gpu\xff\xfe process"), true, false, false, false, true, false, true, 0, 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a case that wants no file could read the log of an earlier run.
    QFile::remove(chromium_log_file());
    if (c.log) write_log(*c.log);
    const Json s = recent_webengine_failure_signals();
    // The ten members are each checked below, so one added without a test fails here.
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(s["has_log"], c.has_log);
    EXPECT_EQ(s["direct_composition_error"], c.direct_composition);
    EXPECT_EQ(s["gles3_failure"], c.gles3);
    EXPECT_EQ(s["shared_context_failure"], c.shared);
    EXPECT_EQ(s["gpu_channel_failure"], c.gpu_channel);
    EXPECT_EQ(s["renderer_termination"], c.renderer);
    EXPECT_EQ(s["direct_composition_error_count"], c.dc_count);
    EXPECT_EQ(s["gles3_failure_count"], c.gles3_count);
    EXPECT_EQ(s["shared_context_failure_count"], c.shared_count);
    EXPECT_EQ(s["unstable_gpu_path"], c.unstable);
  }
  EXPECT_TRUE(QFileInfo(chromium_log_file()).absolutePath().endsWith(".orvanta/diagnosis"));
}

// The member order is fixed because the record is published as text. Sorted keys would start with
// accel_2d_canvas_enabled and not with render_mode.
TEST(GraphicsConfigTest, RecordAndRenderModes) {
  const Json d = safe_fallback_config().to_dict();
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"render_mode", "webgl_enabled", "accel_2d_canvas_enabled",
                                            "ignore_gpu_blocklist", "devtools_port", "enable_logging",
                                            "log_verbosity", "extra_chromium_flags", "disable_direct_composition"}));
  struct Case {
    const char* in;
    const char* out;
  };
  // Known modes are trimmed and put in lower case; anything else, the empty text included, falls
  // back to software. "OpenGL" is not a known name here, although gl_desktop is.
  for (const Case c : {Case{" Angle_D3D11 ", "angle_d3d11"}, Case{"gl_desktop", "gl_desktop"}, Case{"OpenGL", "software"},
                       Case{"", "software"}, Case{"SwiftShader", "swiftshader"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize_render_mode(c.in), c.out);
  }
  struct Mode {
    std::optional<const char*> env;
    const char* mode;
  };
  // The viewport mode has its own names: " OpenGL " is accepted here and becomes opengl, while an
  // unset variable or an unknown value such as "gpu" gives raster.
  for (const Mode m : {Mode{std::nullopt, "raster"}, Mode{" OpenGL ", "opengl"}, Mode{"raster", "raster"},
                       Mode{"gpu", "raster"}}) {
    SCOPED_TRACE(m.env.value_or("(unset)"));
    std::optional<ScopedEnv> env;
    if (m.env) env.emplace(NATIVE_CHART_VIEWPORT_MODE_ENV, QByteArray(*m.env));
    else env.emplace(ScopedEnv::unset(NATIVE_CHART_VIEWPORT_MODE_ENV));
    EXPECT_EQ(published_native_chart_viewport_mode(), m.mode);
  }
}

}  // namespace
}  // namespace orvanta
