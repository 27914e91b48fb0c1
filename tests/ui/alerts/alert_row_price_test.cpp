// Alert rows show their whole prices under either look: a price cell looks
// the same as it does in a column far wider than its text, also when a
// style sheet's font takes effect only after the rows were filled.

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

#include "storage/candle_store.h"
#include "support/fake_prompt.h"
#include "support/temp_home.h"
#include "theming/theme_apply.h"
#include "ui/alerts/price_alerts_dialog.h"

namespace orvanta::test {
namespace {

class AlertRowPriceTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    apply_theme(qApp, QString::fromLatin1(GetParam()));
    store_ = std::make_unique<CandleStore>(QDir(home_.data_dir()).filePath(QStringLiteral("alerts.sqlite")));
  }
  void TearDown() override {
    store_->close();
    store_.reset();
    qApp->setStyleSheet(QString());
  }

  TempHome home_;
  FakePrompt prompt_;
  std::unique_ptr<CandleStore> store_;
};

// The cell's pixels up to `width`, its right edge (the grid line) left out.
QImage cell_image(QTableWidget* table, int row, int col, int width) {
  QRect r = table->visualRect(table->model()->index(row, col));
  r.setWidth(width - 2);
  return table->viewport()->grab(r).toImage();
}

// Every price cell of `col` against the same cell in a column 300 px wider.
void expect_whole(QTableWidget* table, int col) {
  const int width = table->columnWidth(col);
  QList<QImage> shown;
  for (int row = 0; row < table->rowCount(); ++row) shown << cell_image(table, row, col, width);
  table->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Interactive);
  table->setColumnWidth(col, width + 300);
  QApplication::processEvents();
  for (int row = 0; row < table->rowCount(); ++row) {
    SCOPED_TRACE(table->item(row, col)->text().toStdString());
    EXPECT_EQ(shown[row], cell_image(table, row, col, width)) << "column " << col << ", " << width << " px";
  }
}

TEST_P(AlertRowPriceTest, PricesAreNeverElided) {
  const QList<double> prices = {1.2345, 2650.12345678, 0.00001235, 104523.5};
  for (const double p : prices) {
    const auto id = store_->create_price_alert(QStringLiteral("XAUUSD"), p, QStringLiteral("cross"), true, true,
                                               QString());
    ASSERT_TRUE(id);
    ASSERT_TRUE(store_->log_price_alert_event(*id, "XAUUSD", "cross_up", p, p * 1.0001, "", 1700000000));
  }
  struct Case {
    const char* name;
    std::optional<int> late_point_size;
  };
  const Case cases[] = {{"as built", std::nullopt}, {"a larger font from a sheet", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PriceAlertsDialog dialog(*store_, QStringLiteral("XAUUSD"), std::nullopt, std::nullopt, {}, 1);
    // A sheet's font takes effect when the table is polished, after its
    // rows were filled.
    if (c.late_point_size) {
      dialog.setStyleSheet(QStringLiteral("QTableWidget { font-size: %1pt; }").arg(*c.late_point_size));
    }
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.table->rowCount(), prices.size());
    expect_whole(dialog.table, 1);
    QTest::mouseClick(dialog.tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, dialog.tabs->tabBar()->tabRect(1).center());
    QApplication::processEvents();
    ASSERT_EQ(dialog.history_table->rowCount(), prices.size());
    expect_whole(dialog.history_table, 2);
    expect_whole(dialog.history_table, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLooks, AlertRowPriceTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta::test
