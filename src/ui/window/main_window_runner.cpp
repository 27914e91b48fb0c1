#include "ui/window/main_window_runner.h"

#include <memory>

#include <QApplication>
#include <QPixmapCache>
#include <QTimer>

#include "core/gfx_profile.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// The style's pixmap cache. With eight live charts the style caches the
// repaints of the panels' selectors under ever new keys, some 380 entries a
// second (seen with heaptrack). An entry is counted at its pixel bytes (about
// 40) but costs about ten times that, so Qt's 10 MB default let the heap grow
// by some 3.5 MB a minute; at 256 KB the pixmaps are evicted within seconds.
constexpr int PIXMAP_CACHE_LIMIT_KB = 256;

}  // namespace

int run_main_window(CandleStore& store, const QIcon& icon, const std::function<void(MainWindow&)>& on_shown) {
  QPixmapCache::setCacheLimit(PIXMAP_CACHE_LIMIT_KB);
  auto window = std::make_unique<MainWindow>(store);
  if (!icon.isNull()) window->setWindowIcon(icon);
  window->showMaximized();

  // Owned here, so it can never fire once the store is gone.
  QTimer boot_guard_timer;
  boot_guard_timer.setSingleShot(true);
  QObject::connect(&boot_guard_timer, &QTimer::timeout, [&store] { guarded([&] { boot_guard_clear(store); }); });
  boot_guard_timer.start(BOOT_GUARD_CLEAR_DELAY_MS);

  if (on_shown) on_shown(*window);
  const int result = QApplication::exec();
  boot_guard_timer.stop();
  window.reset();
  return result;
}

}  // namespace orvanta
