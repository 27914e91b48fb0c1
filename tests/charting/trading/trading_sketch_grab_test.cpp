#include <gtest/gtest.h>

#include <QDir>

#include "charting/canvas/infinite_line_item.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "magic_tools_fixture.h"

namespace orvanta::test {
namespace {

using GrabTest = MagicToolsTest;

// One picture of an automatic box, a closed trade's sketch and the Parallel
// draft with its overlay. Set ORVANTA_TEST_GRAB_DIR to keep it.
TEST_F(GrabTest, AutoBoxHistorySketchAndParallelDraft) {
  const qint64 t0 = 1700000000;
  ASSERT_TRUE([&] {
    bool ok = false;
    tools().create_auto_rr(1.1, 1.096, 12, Json{{"uid", "u1"}, {"ticket", 5}, {"open_time", t0 + 170 * 60}},
                           [&](bool done) { ok = done; });
    return ok;
  }());
  tools().set_history_trade_overlays(Json::array(
      {Json{{"kind", "rr"}, {"side", "buy"}, {"open_time", t0 + 115 * 60}, {"close_time", t0 + 126 * 60},
            {"entry", 1.1}, {"stop", 1.097}, {"exit", 1.1045}, {"candles", 10}, {"tp_levels_visible", 2},
            {"rr_line_color", "#4ade80"}, {"entry_color", "#ffd54a"}, {"result_color", "#4ade80"},
            {"highlighted", true},
            {"sl_points", Json::array({Json{{"time", t0 + 119 * 60}, {"value", 1.0985}}})}}}));
  tools().set_parallel_trade_mode(true);
  view_->_parallel_trade_line->setValue(1.092);
  settle();

  const QImage img = grab_plot();
  const QString dir = qEnvironmentVariable("ORVANTA_TEST_GRAB_DIR");
  if (!dir.isEmpty()) {
    const QString path = QDir(dir).filePath(QStringLiteral("magic_parallel_sketch.png"));
    EXPECT_TRUE(img.save(path)) << path.toStdString();
  }

  // The dashed draft line across the plot and its filled SET button.
  const QPoint line = scene_px(150, 1.092);
  const QRect data = view_->_plot_data_scene_rect().toRect();
  EXPECT_GT(count_color(img, QRect(data.left(), line.y() - 1, data.width(), 3), QColor("#a855f7"), 30), 100);
  auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_parallel_trade_action_item);
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_GT(count_color(img, overlay->button_rect("parallel_set").toAlignedRect().adjusted(2, 2, -2, -2),
                        QColor("#a855f7"), 30),
            10);
  // "Market Stop" above the line, left of the overlay.
  const QRect label(static_cast<int>(overlay->layout_union().left()) - 120, line.y() - 20, 120, 18);
  EXPECT_GT(count_color(img, label, QColor("#a855f7"), 60), 5);
  // The sketch's levels over bars 115..125 and its entry in its own colour.
  const QRect sketch = QRect(scene_px(115, 1.106), scene_px(125, 1.096)).normalized();
  EXPECT_GT(count_color(img, sketch, QColor("#4ade80"), 30), 40);
  EXPECT_GT(count_color(img, sketch, QColor("#ffd54a"), 30), 10);
  // The box is one of the chart's drawings.
  ASSERT_EQ(view_->_drawing_items.size(), 1);
}

}  // namespace
}  // namespace orvanta::test
