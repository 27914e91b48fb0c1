/*
 * Puts six drawings with texts on one chart, grabs it into an image once, saves that image and
 * then counts coloured pixels in it. The drawings' own label and tag items tell where to look,
 * while the fills are sought at plot positions turned into pixels. Since those rects are read
 * after the grab with nothing changed in between, they still match the picture.
 */
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <gtest/gtest.h>

#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/time_axis_overlay_item.h"
#include "drawing_overlay_fixture.h"

namespace orvanta::test {
namespace {

// Line labels, price and time tags, and zone fills with their texts on one
// chart, grabbed offscreen.
TEST_F(DrawingOverlayTest, GrabShowsLabelsTagsAndZoneFills) {
  view_->set_time_zone("UTC");
  const Json label_colour{{"textColor", "#ffff00"}, {"fontSize", 12}};
  // The shared label keys are written last, so they would win over the same keys in the style
  // passed in.
  auto with = [&](Json style) {
    for (auto it = label_colour.begin(); it != label_colour.end(); ++it) style[it.key()] = it.value();
    return style;
  };
  set_shapes(Json::array({
      hline_shape("h", 10.6, with({{"text", "Resistance"}, {"strokeColor", "#ff3030"}, {"lineWidth", 2},
                                   {"textAlign", "right"}, {"textVAlign", "middle"}})),
      two_point_shape("r", "ray", 150, 9.2, 160, 9.2, with({{"text", "Ray"}, {"strokeColor", "#ff8000"},
                                                             {"textAlign", "left"}, {"textVAlign", "top"}})),
      Json{{"id", "v"}, {"type", "vline"}, {"t", bar_time(185)},
           {"style", with({{"text", "News"}, {"strokeColor", "#38bdf8"}, {"textAlign", "center"},
                           {"textVAlign", "middle"}})}},
      two_point_shape("t", "trend", 105, 9.3, 145, 10.3, with({{"text", "Trend"}, {"strokeColor", "#e879f9"},
                                                                {"textVAlign", "middle"}})),
      two_point_shape("b", "box", 110, 10.7, 135, 10.95, with({{"text", "Supply"}, {"fillColor", "#22c55e"},
                                                                 {"fillOpacity", 0.45}, {"strokeColor", "#22c55e"}})),
      two_point_shape("c", "circle", 150, 9.5, 175, 10.1, with({{"text", "Cycle"}, {"fillColor", "#3b82f6"},
                                                                  {"fillOpacity", 0.45}, {"strokeColor", "#3b82f6"},
                                                                  {"textAlign", "left"}, {"textVAlign", "top"}})),
  }));
  const QImage img = grab_plot();
  QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();  // under the build folder
  const QString path = QDir(dir).filePath("drawing_overlays.png");
  // Saved ahead of the colour checks, so there is a picture to look at when one of them fails.
  ASSERT_TRUE(img.save(path));
  std::printf("drawing overlays image: %s\n", qPrintable(path));

  auto* price_tag = extra<LastPriceOverlayItem>("h");
  ASSERT_TRUE(price_tag && price_tag->isVisible());
  // Shrinking the rect by two pixels on each side keeps the tag's edge out of the count, so the
  // colour has to come from its body.
  EXPECT_GT(count_color(img, price_tag->label_rect().toAlignedRect().adjusted(2, 2, -2, -2), QColor("#ff3030"), 40), 20);
  auto* time_tag = extra<TimeAxisOverlayItem>("v");
  ASSERT_TRUE(time_tag && time_tag->isVisible());
  EXPECT_GT(count_color(img, time_tag->label_rect().toAlignedRect().adjusted(2, 2, -2, -2), QColor("#38bdf8"), 40), 20);

  for (const char* id : {"h", "r", "v", "t"}) {
    auto* label = extra<AnnotationLabelItem>(id);
    ASSERT_TRUE(label && label->isVisible()) << id;
    // No drawing here strokes or fills in yellow, so yellow pixels inside the label's rect can
    // only be put down to its text.
    EXPECT_GT(count_color(img, label->sceneBoundingRect().toAlignedRect(), QColor("#ffff00"), 60), 10) << id;
  }
  // The fills show their colour inside the outline; their labels their own.
  // Half-transparent over the background: the hue shows, not the colour.
  auto tinted = [&](const QRect& rect, int channel) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        const int v[3] = {c.red(), c.green(), c.blue()};
        // A pixel counts when the wanted channel leads both others by more than 30. For example
        // #22c55e at 0.45 over black gives about (15, 89, 42), and 89 is above both 45 and 72.
        n += v[channel] > v[(channel + 1) % 3] + 30 && v[channel] > v[(channel + 2) % 3] + 30;
      }
    }
    return n;
  };
  // A patch well inside the box, which spans bars 110 to 135 and prices 10.7 to 10.95. More than
  // half of it must be tinted, which leaves room for other things drawn across it.
  const QRect box_inside = QRect(scene_px(112, 10.93), scene_px(116, 10.9)).normalized();
  EXPECT_GT(tinted(box_inside, 1), box_inside.width() * box_inside.height() / 2);
  // Close to the circle's centre at bar 162.5 and price 9.8, away from the outline and from the
  // label aligned to the top left.
  const QRect circle_inside = QRect(scene_px(161, 9.85), scene_px(164, 9.75)).normalized();
  EXPECT_GT(tinted(circle_inside, 2), circle_inside.width() * circle_inside.height() / 2);
  // The same bars, but under the box's lower edge at 10.7 and the line at 10.6. A single green
  // pixel here would mean that the fill spills out of its outline.
  const QRect outside = QRect(scene_px(112, 10.45), scene_px(116, 10.42)).normalized();
  EXPECT_EQ(tinted(outside, 1), 0);
  for (const char* id : {"b", "c"}) {
    auto* text = extra<canvas::TextItem>(id);
    ASSERT_TRUE(text && text->isVisible()) << id;
    EXPECT_GT(count_color(img, text->sceneBoundingRect().toAlignedRect(), QColor("#ffff00"), 60), 10) << id;
  }
}

}  // namespace
}  // namespace orvanta::test
