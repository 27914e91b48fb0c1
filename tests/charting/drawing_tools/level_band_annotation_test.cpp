/*
 * Tests the items that draw level lines with captions and free-standing annotation labels, by
 * their bounds, the pixels they paint and the changes they cause in a scene. Layouts go in as
 * lists of records, mostly built by two small helpers, and come back as rectangles, images painted
 * off screen or lists read from the item. Several tests set two routes to one result against each
 * other: typed records and variant maps, an item used again and a new one, a partial paint and a
 * whole one. Tests that count scene changes must run the event loop before each count, since the
 * scene reports changes from there.
 */
#include <limits>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>

#include "chart_fixture.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/level_band_overlay_item.h"

namespace orvanta::test {
namespace {

// The using-declaration makes count_color public here, so plain TEST bodies can call it without
// being ChartTest fixtures. No Pixels object is ever made.
struct Pixels : ChartTest {
  using ChartTest::count_color;
};

// The coordinates go in last, so they win over equal keys in extra. As extra is a copy, the
// caller's map stays as it was.
QVariantMap line(double x1, double y1, double x2, double y2, QVariantMap extra = {}) {
  extra.insert("x1", x1);
  extra.insert("y1", y1);
  extra.insert("x2", x2);
  extra.insert("y2", y2);
  return extra;
}

// An invalid font_size leaves the key out of the record altogether, while an empty string is a
// valid QVariant and is stored. The font size table below relies on that difference.
QVariantMap label(const QString& text, double x, double y, QVariant font_size = {}) {
  QVariantMap r{{"text", text}, {"x", x}, {"y", y}};
  if (font_size.isValid()) r.insert("font_size", font_size);
  return r;
}

// A new item for each call, so that no bounds carry over from the case before.
QRectF bounds_of(const QVariantList& lines, const QVariantList& labels) {
  LevelBandOverlayItem item;
  item.set_layout(lines, labels);
  return item.boundingRect();
}

// The bounds are the box around all end points, grown by 4 on each side: a line from (10, 50) to
// (200, 50) gives 6 to 204 across and 46 to 54 down.
TEST(LevelBandOverlayItemTest, BoundsTable) {
  struct Case {
    const char* name;
    QVariantList lines;
    QVariantList labels;
    QRectF want;
  };
  // The line from (200, 80) to (10, 20) is first put in order, 10 to 200 by 20 to 80, and then
  // grown. A pen of 5 reaches only 2.5 from the line and stays within the margin of 4. Had the
  // empty caption at (500, 500) or the line with "wide" been counted, the box would reach far
  // beyond 204 by 54.
  const Case cases[] = {
      {"a flat line grows by 4", {line(10, 50, 200, 50)}, {}, QRectF(QPointF(6, 46), QPointF(204, 54))},
      {"end points in any order", {line(200, 80, 10, 20)}, {}, QRectF(QPointF(6, 16), QPointF(204, 84))},
      {"a wide pen does not widen the bounds",
       {line(10, 50, 200, 50, {{"width", 5}})},
       {},
       QRectF(QPointF(6, 46), QPointF(204, 54))},
      {"an empty caption adds nothing",
       {line(10, 50, 200, 50)},
       {label("", 500, 500)},
       QRectF(QPointF(6, 46), QPointF(204, 54))},
      {"an unreadable number drops its line",
       {line(10, 50, 200, 50), QVariantMap{{"x1", 0}, {"y1", 0}, {"x2", "wide"}, {"y2", 900}}},
       {},
       QRectF(QPointF(6, 46), QPointF(204, 54))},
      {"nothing at all", {}, {}, QRectF()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bounds_of(c.lines, c.labels), c.want);
  }
}

// A caption hangs on its left side and is centred vertically on its y: at x 100 the bounds begin
// at 98, and they are 8 wider than the tight box of the text. The 8 point font used for measuring
// is the default size.
TEST(LevelBandOverlayItemTest, CaptionBoundsFollowTheTextAndTheFontSizeRule) {
  QFont font;
  font.setPointSize(8);
  const QRectF tight = QFontMetricsF(font).tightBoundingRect("61.8%");
  const QRectF got = bounds_of({}, {label("61.8%", 100, 40)});
  EXPECT_DOUBLE_EQ(got.left(), 98.0);
  EXPECT_DOUBLE_EQ(got.width(), tight.width() + 4 + 4);
  EXPECT_DOUBLE_EQ(got.center().y(), 40.0);

  // same_as is the size that must give the same bounds as the size under test.
  struct Case {
    QVariant size;
    int same_as;
  };
  // Zero, a missing size and an empty string all fall back to 8, but a negative size is raised to
  // 1 instead of taking the default.
  const Case cases[] = {{0, 8}, {QVariant(), 8}, {"", 8}, {-3, 1}, {12, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.toString().toStdString());
    EXPECT_EQ(bounds_of({}, {label("Level 50%", 10, 10, c.size)}),
              bounds_of({}, {label("Level 50%", 10, 10, c.same_as)}));
  }
  // Without this an item that ignored the font size would pass the whole table.
  EXPECT_NE(bounds_of({}, {label("Level 50%", 10, 10, 1)}), bounds_of({}, {label("Level 50%", 10, 10, 8)}));
}

TEST(LevelBandOverlayItemTest, EqualLayoutTwiceChangesTheSceneOnce) {
  QGraphicsScene scene(0, 0, 400, 200);
  auto* item = new LevelBandOverlayItem;
  scene.addItem(item);
  // Delivers the change caused by adding the item before the spy listens, so that counting starts
  // at zero.
  QApplication::processEvents();
  QSignalSpy changed(&scene, &QGraphicsScene::changed);
  const QVariantList lines{line(10, 50, 200, 50, {{"color", "#ff0000"}, {"dash", QVariantList{4, 2}}})};
  const QVariantList labels{label("0.618", 204, 50)};
  item->set_layout(lines, labels);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  // The same layout again must not schedule an update, so the count stays at 1 even after the
  // events have run.
  item->set_layout(lines, labels);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  // Dropping the captions while keeping the lines is a real change and must be reported.
  item->set_layout(lines, {});
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 2);
}

TEST(LevelBandOverlayItemTest, PaintsLinesAndCaptions) {
  QGraphicsScene scene(0, 0, 300, 100);
  auto* item = new LevelBandOverlayItem;
  scene.addItem(item);
  item->set_layout({line(10, 50, 200, 50, {{"color", "#ff0000"}, {"width", 2}})},
                   {QVariantMap{{"text", "TP"}, {"x", 210}, {"y", 50}, {"color", "#00ff00"}, {"font_size", 14}}});
  QImage img(300, 100, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  scene.render(&p, QRectF(0, 0, 300, 100), QRectF(0, 0, 300, 100));
  p.end();
  // A pen of 2 centred on y 50 fills rows 49 and 50. The searched area is 170 columns wide and
  // covers rows 48 to 51, so the exact count also fails for a thicker, thinner or blurred line.
  EXPECT_EQ(Pixels::count_color(img, QRect(20, 48, 170, 4), QColor("#ff0000"), 10), 170 * 2);
  // Glyph shapes depend on the installed font, so only a minimum number of pixels is asked for
  // here.
  EXPECT_GT(Pixels::count_color(img, QRect(205, 30, 60, 40), QColor("#00ff00"), 90), 10);
}

// Records as text, type names included, so that NaN compares equal to NaN.
QString dump(const QVariant& v) {
  // Lists and maps call this function again for each element, so nested values such as a dash list
  // inside a line record are written out too.
  if (v.typeId() == QMetaType::QVariantList) {
    QStringList parts;
    for (const QVariant& e : v.toList()) parts << dump(e);
    return "[" + parts.join(",") + "]";
  }
  if (v.typeId() == QMetaType::QVariantMap) {
    QStringList parts;
    const QVariantMap m = v.toMap();
    // A QVariantMap iterates in key order, so equal maps give equal text however they were filled.
    for (auto it = m.cbegin(); it != m.cend(); ++it) parts << it.key() + "=" + dump(it.value());
    return "{" + parts.join(",") + "}";
  }
  // The type name keeps values of different types apart: an int 2 gives "int:2" and a double 2
  // gives "double:2".
  return QString::fromLatin1(v.typeName()) + ":" + v.toString();
}
// The explicit QVariant picks the overload above. The std::string result lets a failed comparison
// print readable text.
std::string dump(const QVariantList& list) { return dump(QVariant(list)).toStdString(); }

// The typed records give what the same records as variant maps give: the
// records read back, the bounds, the pixels, and no scene change for an
// equal layout, whichever form came before.
TEST(LevelBandOverlayItemTest, TypedRecordsMatchTheVariantForm) {
  using LineRecord = LevelBandOverlayItem::LineRecord;
  using LabelRecord = LevelBandOverlayItem::LabelRecord;
  // Writes every field of each record, also those at zero or empty, so both forms carry the same
  // input and a difference can only come from how the item reads it.
  const auto as_variants = [](const QList<LineRecord>& lines, const QList<LabelRecord>& labels) {
    QVariantList l;
    QVariantList c;
    for (const LineRecord& r : lines) {
      l.append(QVariantMap{{"x1", r.x1}, {"y1", r.y1}, {"x2", r.x2}, {"y2", r.y2},
                           {"color", r.color}, {"width", r.width}, {"dash", r.dash}});
    }
    for (const LabelRecord& r : labels) {
      c.append(QVariantMap{{"text", r.text}, {"x", r.x}, {"y", r.y}, {"color", r.color}, {"font_size", r.font_size}});
    }
    return std::pair{l, c};
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    QList<LineRecord> lines;
    QList<LabelRecord> labels;
  };
  // Besides a plain layout, the cases mix good and bad fields in one list: blank colours, zero and
  // negative widths, NaN or infinite coordinates, a NaN inside a dash list and a font size of 1e9.
  // What matters is not which result comes out but that both forms give the same one.
  const Case cases[] = {
      {"plain lines and captions",
       {{10, 50, 200, 50, "#ff0000", 2, {}}, {10.25, 80.5, 190.75, 80.5, "#80ff0000", 1, QVariantList{4.0, 2.0}}},
       {{"0.618", 204, 50, "#00ff00", 12}, {"TP 1", 196.5, 80.5, "#112233", 8}}},
      {"zeros take the defaults",
       {{0, 0, 120, 0, "", 0, {}}, {5, 60, 150, 60, "  ", -2, {}}},
       {{"0", 0, 0, "", 0}}},
      {"unreadable numbers and colours",
       {{nan, 10, 100, 10, "#ff0000", 1, {}}, {10, 20, inf, 20, "#ff0000", 1, {}}, {10, 30, 100, 30, "teal-ish", 1, {}},
        {10, 40, 100, 40, "#00ff00", nan, {}}, {10, 50, 100, 50, "#00ff00", 1, QVariantList{3.0, nan}}},
       {{"", 20, 20, "#fff", 9}, {"x", nan, 20, "#fff", 9}, {"y", 30, 30, "bad", -5}, {"z", 40, 40, "#fff", 1e9}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [vl, vc] = as_variants(c.lines, c.labels);
    QGraphicsScene scene(0, 0, 300, 120);
    auto* by_variant = new LevelBandOverlayItem;
    auto* by_record = new LevelBandOverlayItem;
    scene.addItem(by_variant);
    scene.addItem(by_record);
    by_variant->set_layout(vl, vc);
    by_record->set_layout_records(c.lines, c.labels);
    EXPECT_EQ(dump(by_record->lines()), dump(by_variant->lines()));
    EXPECT_EQ(dump(by_record->labels()), dump(by_variant->labels()));
    EXPECT_EQ(by_record->boundingRect(), by_variant->boundingRect());
    // Both items sit in one scene at the same place, so the other one is hidden while a picture is
    // taken; otherwise each picture would show both.
    const auto picture = [&](LevelBandOverlayItem* shown) {
      by_variant->setVisible(shown == by_variant);
      by_record->setVisible(shown == by_record);
      QImage img(300, 120, QImage::Format_ARGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      scene.render(&p, QRectF(0, 0, 300, 120), QRectF(0, 0, 300, 120));
      return img;
    };
    EXPECT_EQ(picture(by_record), picture(by_variant));
  }

  // An equal layout changes nothing, across the two forms.
  QGraphicsScene scene(0, 0, 300, 120);
  auto* item = new LevelBandOverlayItem;
  scene.addItem(item);
  QApplication::processEvents();
  QSignalSpy changed(&scene, &QGraphicsScene::changed);
  const Case& first = cases[0];
  const auto [vl, vc] = as_variants(first.lines, first.labels);
  item->set_layout_records(first.lines, first.labels);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  // Three equal layouts in alternating forms are set before the events run. If a change of form
  // alone scheduled an update, the count would rise to 2.
  item->set_layout_records(first.lines, first.labels);
  item->set_layout(vl, vc);
  item->set_layout_records(first.lines, first.labels);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  QList<LineRecord> moved = first.lines;
  // Moves one end point from 200 to 200.5, so a comparison that rounded coordinates to whole
  // pixels would miss the change.
  moved[0].x2 += 0.5;
  item->set_layout_records(moved, first.labels);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_DOUBLE_EQ(item->lines().first().toMap()["x2"].toDouble(), 200.5);
  // The variant form still holds 200, so after the moved layout it is a real change again.
  item->set_layout(vl, vc);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 3);
  // A plain comparison is enough because the first case holds no NaN. The table above needs dump
  // for that reason.
  EXPECT_EQ(item->lines(), vl);
}

// Captions keep their font and box between paints: each change must show in
// the next paint exactly as a new item with the same layout paints it.
TEST(LevelBandOverlayItemTest, KeptCaptionBoxesFollowTextSizeAndApplicationFont) {
  // Each paint uses a scene of its own, while the item passes from one scene to the next and takes
  // along whatever it keeps.
  const auto render = [](LevelBandOverlayItem& item) {
    QGraphicsScene scene(0, 0, 400, 100);
    scene.addItem(&item);
    QImage img(400, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    scene.render(&p, QRectF(0, 0, 400, 100), QRectF(0, 0, 400, 100));
    p.end();
    // A scene deletes the items it still holds when it is destroyed. The callers own these items
    // on the stack, so the item must leave before the scene goes out of scope.
    scene.removeItem(&item);
    return img;
  };
  // The reference: a new item has nothing kept from an earlier layout.
  const auto fresh = [&](const QVariantList& labels) {
    LevelBandOverlayItem item;
    item.set_layout({}, labels);
    return render(item);
  };
  const QFont app_font = QApplication::font();
  struct Step {
    const char* name;
    QVariantList labels;
    bool spaced_app_font;  // wider letter spacing in the application font
  };
  // The order matters, as each step meets what the step before left behind. Dropping the first
  // label moves "TP" from index 1 to 0, where a box kept by position would be the wrong one. The
  // last step repeats the labels before it and changes only the application font, so an equal
  // layout alone must not keep the old boxes.
  const QList<Step> steps = {
      {"first", {label("0.618 (1.2345)", 10.3, 40.5), label("TP", 200, 70, 12)}, false},
      {"same again", {label("0.618 (1.2345)", 10.3, 40.5), label("TP", 200, 70, 12)}, false},
      {"longer text", {label("0.618 (1.2345) WWWWW", 10.3, 40.5), label("TP", 200, 70, 12)}, false},
      {"shorter text", {label("0.6", 10.3, 40.5), label("TP", 200, 70, 12)}, false},
      {"larger size", {label("0.6", 10.3, 40.5, 16), label("TP", 200, 70, 12)}, false},
      {"a label fewer", {label("TP", 200, 70, 12)}, false},
      {"labels swapped", {label("SL", 10.3, 40.5, 9), label("TP", 200, 70, 12)}, false},
      {"application font", {label("SL", 10.3, 40.5, 9), label("TP", 200, 70, 12)}, true},
  };
  LevelBandOverlayItem kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Starts from the saved font each time, so the spacing does not pass from one step to another.
    QFont f = app_font;
    if (step.spaced_app_font) f.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    QApplication::setFont(f);
    kept.set_layout({}, step.labels);
    const QImage got = render(kept);
    const QImage want = fresh(step.labels);
    EXPECT_TRUE(got == want);
  }
  // The application font is shared by the whole process, so it is put back for the tests that
  // follow.
  QApplication::setFont(app_font);
}

// A partial repaint (the view clips to the dirty rectangle and hands it over
// as the exposed one) shows exactly what a whole paint shows there.
TEST(LevelBandOverlayItemTest, PartialPaintMatchesTheWholePaintInside) {
  // The item is in no scene and is painted directly, so its own coordinates are also the pixel
  // coordinates of the image.
  LevelBandOverlayItem item;
  item.set_layout({line(10, 20, 200, 20, {{"color", "#ff0000"}}), line(10, 60, 200, 60, {{"dash", QVariantList{4, 2}}}),
                   line(10, 95, 200, 95, {{"width", 3}})},
                  {label("0.0 (1.10000)", 204, 20), label("61.8% (1.10618)", 204, 60, 11), label("100", 204, 95)});
  // Qt fills in the exact exposed rectangle only for items with this flag; without it the item
  // gets its whole bounding rectangle.
  EXPECT_TRUE(item.flags() & QGraphicsItem::ItemUsesExtendedStyleOption);
  const QRectF bounds = item.boundingRect();
  // The clip and the exposed rectangle are separate arguments, so two paints can share a clip and
  // differ only in what the item is told is exposed.
  auto paint = [&](const QRect& clip, const QRectF& exposed) {
    QImage img(400, 140, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setClipRect(clip);
    QStyleOptionGraphicsItem option;
    option.exposedRect = exposed;
    item.paint(&p, &option, nullptr);
    p.end();
    return img;
  };
  struct Case {
    const char* name;
    QRect rect;
  };
  const Case cases[] = {
      {"across one caption", QRect(230, 50, 30, 20)},
      {"the edge of a caption", QRect(200, 14, 8, 12)},
      {"just above a caption", QRect(204, 0, 80, 10)},
      {"lines only", QRect(40, 10, 60, 90)},
      {"below everything", QRect(0, 120, 400, 20)},
      {"all of it", QRect(0, 0, 400, 140)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both images are clipped alike, so they differ only if the item left out something that shows
    // inside the clip. The exposed rectangle is cut to the bounds, as a view would hand it over.
    EXPECT_EQ(paint(c.rect, QRectF(c.rect) & bounds), paint(c.rect, bounds));
  }
  // The cases above must reach captions, or they would prove nothing.
  EXPECT_NE(paint(QRect(230, 50, 30, 20), bounds), paint(QRect(0, 120, 400, 20), bounds));
}

// ---- annotation labels ----------------------------------------------------------

AnnotationLabelState label_state(const QString& text, QPointF pos, double ax, double ay) {
  // Fields not set here keep their defaults, which for the paddings means "not given".
  AnnotationLabelState s;
  s.text = text;
  s.scene_pos = pos;
  s.anchor_x = ax;
  s.anchor_y = ay;
  return s;
}

// An anchor is a fraction of the box and is limited to 0 to 1. The pair (2, -1) therefore acts as
// (1, 0) and puts the top right corner on the point.
TEST(AnnotationLabelItemTest, AnchorsPlaceTheBoxCornerOnThePoint) {
  struct Case {
    double ax, ay;
    double fx, fy;  // which point of the box lands on scene_pos
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, -1, 1, 0}, {0.5, 0.5, 0.5, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ax << "," << c.ay);
    AnnotationLabelItem item;
    item.set_state(label_state("Support", QPointF(120, 80), c.ax, c.ay));
    const QRectF box = item.mapRectToScene(item.boundingRect());
    const QPointF at(box.left() + box.width() * c.fx, box.top() + box.height() * c.fy);
    EXPECT_NEAR(at.x(), 120, 1e-9);
    EXPECT_NEAR(at.y(), 80, 1e-9);
  }
}

TEST(AnnotationLabelItemTest, BoxSizeFromLinesAndPadding) {
  AnnotationLabelItem item;
  auto s = label_state("first\nsecond", QPointF(0, 0), 0, 0);
  s.padding_y = 0.0;
  item.set_state(s);
  EXPECT_DOUBLE_EQ(item.boundingRect().height(), 2 * item.line_spacing());
  EXPECT_DOUBLE_EQ(item.padding_x(), 8.0);

  // A padding is replaced only when given; a negative one becomes 0.
  auto again = label_state("first\nsecond", QPointF(0, 0), 0, 0);
  // This state gives no padding, so the 0 set before stays and does not return to the default.
  item.set_state(again);
  EXPECT_DOUBLE_EQ(item.padding_y(), 0.0);
  again.padding_x = -5.0;
  item.set_state(again);
  EXPECT_DOUBLE_EQ(item.padding_x(), 0.0);

  AnnotationLabelItem empty;
  empty.set_state(label_state("", QPointF(0, 0), 0, 0));
  // An empty text still has a box: no text width plus a padding of 8 on both sides makes 16, and
  // the height is one line plus 4 above and below.
  EXPECT_DOUBLE_EQ(empty.boundingRect().width(), 16.0);
  EXPECT_DOUBLE_EQ(empty.boundingRect().height(), empty.line_spacing() + 8.0);
}

TEST(AnnotationLabelItemTest, RotatesAboutTheAnchorAndKeepsItsPixelSizeOnZoom) {
  AnnotationLabelItem item;
  auto s = label_state("Turned", QPointF(50, 60), 0, 0);
  s.rotation_deg = 90;
  item.set_state(s);
  // The bounding rectangle is in the item's own coordinates, so this is the width of the box
  // before turning.
  const double w = item.boundingRect().width();
  // With anchor (0, 0) the item's origin lies on (50, 60). A turn of 90 degrees with y pointing
  // down takes (w, 0) to (0, w), so the corner ends up w below the point.
  const QPointF right_top = item.mapToScene(QPointF(w, 0));
  EXPECT_NEAR(right_top.x(), 50, 1e-9);
  EXPECT_NEAR(right_top.y(), 60 + w, 1e-9);
  EXPECT_TRUE(item.flags() & QGraphicsItem::ItemIgnoresTransformations);
}

TEST(AnnotationLabelItemTest, PaintsFillAndTextCentred) {
  QGraphicsScene scene(0, 0, 200, 100);
  auto* item = new AnnotationLabelItem;
  scene.addItem(item);
  auto s = label_state("HH", QPointF(100, 50), 0.5, 0.5);
  s.show_fill = true;
  s.fill_color = QColor("#0000ff");
  s.text_color = QColor("#ffff00");
  QFont f;
  // A size in pixels keeps the glyphs equally large whatever the screen resolution.
  f.setPixelSize(20);
  s.font = f;
  item->set_state(s);
  QImage img(200, 100, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  scene.render(&p, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100));
  p.end();
  const QRect box = item->mapRectToScene(item->boundingRect()).toAlignedRect();
  EXPECT_GT(Pixels::count_color(img, box, QColor("#0000ff"), 10), 0);
  // The glyphs sit in the middle: as many yellow pixels left as right of the centre line, give or take.
  const int left =
      Pixels::count_color(img, QRect(box.left(), box.top(), box.width() / 2, box.height()), QColor("#ffff00"), 60);
  // Starts right of the centre column. For a box from 80 to 120 the centre is 100, so left counts
  // 80 to 99, right counts 101 to 120, and the middle column belongs to neither.
  const int right = Pixels::count_color(img, QRect(box.center().x() + 1, box.top(), box.width() / 2, box.height()),
                                        QColor("#ffff00"), 60);
  // Two blank halves would also be equal, so some text must be found first.
  EXPECT_GT(left, 10);
  EXPECT_NEAR(left, right, std::max(left, right) * 0.25);
}

}  // namespace
}  // namespace orvanta::test
