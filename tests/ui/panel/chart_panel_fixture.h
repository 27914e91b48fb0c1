#pragma once

#include <memory>

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/temp_home.h"
#include "ui/panel/chart_panel.h"

namespace orvanta::test {

// Counts the paints of the widgets it filters and gathers their regions.
struct PaintRecorder : QObject {
  int paints = 0;
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(e)->region();
    }
    return false;
  }
};

// A chart panel over a temporary home, with a change callback that records
// its calls. The panel is built with a deferred chart body, as the main
// window builds it.
class ChartPanelTest : public ::testing::Test {
 protected:
  struct Change {
    QString symbol;
    QString timeframe;
  };

  // Built on first use; `symbols` only counts on the first call.
  ChartPanel& panel(const QStringList& symbols = {QStringLiteral("EURUSD"), QStringLiteral("XAUUSD")});
  // The panel shown at the given size with its chart body attached.
  ChartPanel& shown_panel_with_body(int width = 900, int height = 560);
  // Writes {"theme": mode} into settings.json of the temporary home.
  void store_theme_mode(const QString& mode);

  TempHome home_;
  QList<Change> changes_;
  std::unique_ptr<ChartPanel> panel_;
};

// `count` M1 candles from a fixed start, gently rising with a wave.
Json generated_bars(int count, qint64 start = 1767225600);

}  // namespace orvanta::test
