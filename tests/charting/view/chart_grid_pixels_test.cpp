// Grid pixels pinned for a table of views and exposed parts: the painting
// path may change for speed, the pixels may not.

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include "chart_fixture.h"
#include "charting/view/chart_grid_overlay_item.h"

namespace orvanta::test {
namespace {

// FNV-1a over the pixels, row by row.
quint64 pixel_hash(const QImage& image) {
  quint64 h = 1469598103934665603ULL;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uchar*>(image.constScanLine(y));
    for (int i = 0; i < image.width() * 4; ++i) {
      h ^= row[i];
      h *= 1099511628211ULL;
    }
  }
  return h;
}

TEST_F(ChartTest, GridPixelsStayAsRecorded) {
  show_fixed_window();
  view_->resize(900, 640);
  settle();
  ChartGridOverlayItem& grid = *view_->_grid_overlay;
  // Painted as the view does: in device pixels, clipped to the exposed
  // region, with the item's exposed rectangle its bounding box.
  auto paint = [&](const QRegion& exposed) {
    const QRectF area = view_->_plot_data_scene_rect();
    QImage image(area.toAlignedRect().size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 24, 30));
    QPainter painter(&image);
    painter.translate(-area.topLeft() + QPointF(2, 2));
    QStyleOptionGraphicsItem option;
    if (!exposed.isEmpty()) {
      painter.setClipRegion(exposed.translated((-area.topLeft() + QPointF(2, 2)).toPoint()));
      option.exposedRect = QRectF(exposed.boundingRect());
    } else {
      option.exposedRect = grid.bounds();
    }
    grid.paint(&painter, &option, nullptr);
    painter.end();
    return image;
  };
  const QRectF a = view_->_plot_data_scene_rect();
  const QPoint o = a.topLeft().toPoint();
  struct Case {
    const char* name;
    std::function<void()> setup;
    QRegion exposed;
  };
  const Case cases[] = {
      {"whole", [] {}, QRegion()},
      {"a bar's column", [] {}, QRegion(o.x() + 300, o.y() + 40, 43, 160)},
      {"a tall strip", [] {}, QRegion(o.x() + 100, o.y(), 200, 500)},
      {"two parts", [] {}, QRegion(o.x() + 50, o.y() + 10, 40, 300) + QRegion(o.x() + 400, o.y() + 200, 90, 250)},
      {"wide lines", [&] { view_->apply_chart_panel_settings(Json{{"gridColor", "#ff0000"}, {"gridLineWidth", 2}}); },
       QRegion()},
      {"light, another range", [&] { view_->set_theme("light"); set_view(120, 260, 9.2, 10.8); }, QRegion()},
  };
  std::vector<quint64> got;
  for (const Case& c : cases) {
    c.setup();
    settle();
    got.push_back(pixel_hash(paint(c.exposed)));
  }
  // Recorded with one image draw per line.
  const std::vector<quint64> want = {0xb31670fd0b418b07ULL, 0xc38035533c486686ULL, 0xab0434ecc059256bULL,
                                     0x98cdbb77b4abb217ULL, 0x20d1af684639ee43ULL, 0xc902de8fcdb2eab3ULL};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace orvanta::test
