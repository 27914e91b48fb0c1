/*
 * Puts the graphics configuration and the viewport mode into environment variables at start-up,
 * and ties the boot guard to the run: it is begun before anything is published and cleared when
 * the application signals that it is about to quit. Exceptions from the start-up steps are
 * swallowed, so a failing step does not stop the start.
 */
#include "core/runtime_startup.h"

#include <QCoreApplication>

#include "core/gfx_profile.h"
#include "core/json_text.h"
#include "core/state_store.h"

namespace orvanta {
namespace {

void publish(const char* name, const std::string& value) { qputenv(name, QByteArray::fromStdString(value)); }

}  // namespace

void prepare_runtime_environment(StateStore& store) {
  try {
    boot_guard_begin(store);
  } catch (...) {
  }
  // Every start runs the fixed configuration, whatever graphics settings
  // an earlier version stored.
  try {
    publish(GFX_EFFECTIVE_JSON_ENV, json_ordinary(safe_fallback_config().to_dict()));
  } catch (...) {
  }
  try {
    publish(RUNTIME_PROFILE_JSON_ENV, json_ordinary(build_runtime_perf_profile(safe_fallback_config())));
  } catch (...) {
  }
  QString mode = QStringLiteral("raster");
  try {
    mode = effective_native_chart_viewport_mode(store, true);
  } catch (...) {
    mode = QStringLiteral("raster");
  }
  try {
    publish(NATIVE_CHART_VIEWPORT_MODE_ENV, mode.toStdString());
  } catch (...) {
  }
}

QMetaObject::Connection install_boot_guard_quit_hook(QCoreApplication& app, StateStore& store) {
  // With app as the context object, Qt drops the connection by itself once app is destroyed.
  return QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&store] { boot_guard_clear(store); });
}

}  // namespace orvanta
