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

// The style's pixmap cache. Controls under a style sheet are drawn with a
// fresh palette copy every time, so the base style caches each repaint of the
// panels' selectors under a new key: with eight live charts some 380 entries a
// second. An entry is counted at its pixel bytes (about 40) but costs about
// ten times that, so Qt's 10 MB default let the heap grow by some 3.5 MB a
// minute. A small limit evicts the pixmaps within seconds, but the cache keeps
// the text key of every evicted entry until it is cleared, so it is also
// cleared on a timer: at most half a minute of keys (under 1 MB) is ever held.
constexpr int PIXMAP_CACHE_LIMIT_KB = 256;
constexpr int PIXMAP_CACHE_CLEAR_MS = 30'000;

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

  QTimer pixmap_cache_clear_timer;
  QObject::connect(&pixmap_cache_clear_timer, &QTimer::timeout, [] { QPixmapCache::clear(); });
  pixmap_cache_clear_timer.start(PIXMAP_CACHE_CLEAR_MS);

  if (on_shown) on_shown(*window);
  const int result = QApplication::exec();
  boot_guard_timer.stop();
  pixmap_cache_clear_timer.stop();
  window.reset();
  return result;
}

}  // namespace orvanta
