#include "ui/window/trade_rays_manager.h"

#include "ui/window/main_window.h"

namespace orvanta {

TradeRaysManager::TradeRaysManager(MainWindow* main_window) : QObject(main_window), _main_window(main_window) {}

}  // namespace orvanta
