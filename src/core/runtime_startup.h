#pragma once

#include <QMetaObject>

class QCoreApplication;

namespace orvanta {

class StateStore;

// Start-up work right after the store is opened: marks the start in the boot
// guard, then publishes ORVANTA_GFX_EFFECTIVE_JSON, ORVANTA_RUNTIME_PROFILE_JSON
// and ORVANTA_NATIVE_CHART_VIEWPORT_MODE (JSON with ", " and ": " separators,
// non-ASCII kept), in that order. Each step is guarded by itself; a failure
// leaves that variable unset ("raster" still goes out for the viewport).
void prepare_runtime_environment(StateStore& store);

// Clears the boot guard when the application is about to quit. The store
// must outlive the connection: disconnect it before the store goes away when
// the application object lives longer than the store.
QMetaObject::Connection install_boot_guard_quit_hook(QCoreApplication& app, StateStore& store);

}  // namespace orvanta
