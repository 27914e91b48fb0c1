#pragma once

#include <QObject>

namespace orvanta {

class MainWindow;

// The trade-line manager that keeps position and order lines on every chart.
// It starts empty; the lines themselves are not built yet.
class TradeRaysManager : public QObject {
  Q_OBJECT

 public:
  explicit TradeRaysManager(MainWindow* main_window);

 private:
  MainWindow* _main_window = nullptr;
};

}  // namespace orvanta
