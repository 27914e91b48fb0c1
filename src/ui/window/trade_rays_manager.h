#pragma once

#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

namespace orvanta {

class MainWindow;

// The trade-line manager that keeps position and order lines on every chart.
// It starts empty; the lines themselves are not built yet.
class TradeRaysManager : public QObject {
  Q_OBJECT

 public:
  explicit TradeRaysManager(MainWindow* main_window);

  // A chart's drawings and trade positions; the lines are not built yet,
  // so both do nothing.
  void handle_drawings_changed(int chart_id, const QString& symbol, const QString& timeframe,
                               const QString& drawings_json);
  void handle_trade_positions_changed(int chart_id, const QString& symbol, const QString& positions_json);

  // Redraws one position's lines with the given levels; nothing until the
  // lines are built.
  virtual void refresh_position_lines(std::int64_t ticket, const std::optional<QString>& account_key,
                                      std::optional<double> sl, std::optional<double> tp);

 private:
  MainWindow* _main_window = nullptr;
};

}  // namespace orvanta
