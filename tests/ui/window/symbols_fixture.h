#pragma once

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/window/main_window_fixture.h"

class QListWidget;
class QListWidgetItem;

namespace orvanta {
class SymbolDockRowWidget;
class WindowSymbols;
}

namespace orvanta::test {

// What a chart panel shows and was given, for the symbol lists' panel calls.
struct StandInPanel {
  QString symbol;
  QString timeframe = QStringLiteral("M1");
  QStringList symbols;
  QMap<QString, QString> tooltips;
  int set_symbols_calls = 0;
  int set_selection_calls = 0;
};

// A window whose symbol area talks to stand-in panels, a stand-in trading
// account and a scripted text prompt. The catalog sync that the window starts
// on its own has finished before a test body runs.
class SymbolsTest : public MainWindowTest {
 protected:
  void SetUp() override;

  WindowSymbols& symbols();  // builds the window and installs the stand-ins
  void wait_catalog_idle();

  // Fills the catalog the way the sync does: reply rows through the reply
  // reader into the store.
  void fill_catalog(const Json& reply_rows);
  static Json row(const char* symbol, const char* display = "", const char* broker = "", const char* account = "");

  // Rows of the dock, in order.
  QStringList dock_symbols();
  QStringList visible_dock_symbols();
  QListWidgetItem* dock_item(const QString& symbol);
  // Shows the window and the dock, scrolls the symbol's row into view and
  // returns the widget that shows it (nullptr when the symbol is not listed).
  SymbolDockRowWidget* dock_row(const QString& symbol);
  void show_dock();
  void click_dock_row(const QString& symbol);

  std::vector<StandInPanel> panels_;
  std::vector<std::tuple<int, QString, QString>> panel_changes_;
  std::int64_t remote_account_ = 0;
  std::optional<QString> prompt_answer_;
  std::vector<QString> prompt_initials_;
};

}  // namespace orvanta::test
