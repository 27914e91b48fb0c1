#include "ui/window/window_shutdown.h"

#include <chrono>

#include "ui/window/main_window.h"
#include "ui/window/window_plans.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowShutdown::WindowShutdown(MainWindow& window) : WindowFeature(window) {}

void WindowShutdown::_drain_drawings_queue() {
  WindowDrawings& drawings = w.drawings();
  if (drawings._drawings_db_primary && drawings._shadow_drawings_enabled) {
    drawings._shadow_flush_drawings_pending();
    // Ends as soon as the writer has finished every item, at the latest
    // after the limit.
    if (drawings._shadow_drawings_queue) {
      drawings._shadow_drawings_queue->wait_all_done(std::chrono::milliseconds(DRAWINGS_QUEUE_WAIT_MS));
    }
  }
  // A writer still busy ends after its current item; the window waits for
  // it before it goes, so the store is never destroyed under it.
  drawings.stop_writer();
}

void WindowShutdown::run() {
  ++_run_count;
  guarded([this] { w.drawings()._flush_open_chart_states_best_effort(); });
  guarded([this] { _drain_drawings_queue(); });
  guarded([this] { w.feeds().stop_standby_market_feed(); });
  guarded([this] { w.update_checks().stop_check_timer(); });
  guarded([this] { w.plans().stop_price_alert_sound(); });
  guarded([this] { w.update_checks()._pending_public_after_update = false; });
  guarded([this] { w.update_checks().shutdown_update_manager(UPDATE_MANAGER_SHUTDOWN_MS); });
  guarded([this] { w.feeds().stop_standby_proxy_feed(); });
  guarded([this] { w.feeds().stop_data_proxy_feed(); });
  guarded([this] { w.feeds().stop_control_session(); });
  guarded([this] { w.feeds().close_load_coordinator(); });
  guarded([this] { w.data_servers().stop_server_manager(); });
  guarded([this] { w.workers()._wait_for_known_background_threads(SHUTDOWN_WORKER_WAIT_MS); });
}

}  // namespace orvanta
