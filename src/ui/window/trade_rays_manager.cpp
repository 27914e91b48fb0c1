#include "ui/window/trade_rays_manager.h"

#include "ui/window/main_window.h"

namespace orvanta {

TradeRaysManager::TradeRaysManager(MainWindow* main_window) : QObject(main_window), _main_window(main_window) {}

void TradeRaysManager::handle_drawings_changed(int, const QString&, const QString&, const QString&) {}

void TradeRaysManager::handle_trade_positions_changed(int, const QString&, const QString&) {}

void TradeRaysManager::refresh_position_lines(std::int64_t, const std::optional<QString>&, std::optional<double>,
                                              std::optional<double>) {}

}  // namespace orvanta
