// Text items keep their shaped glyphs between paints. Whatever changes a
// text's words, font, colour, place, zoom, theme, selection or existence, the
// next grab equals the same drawings rendered afresh.

#include <functional>

#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <gtest/gtest.h>

#include "charting/canvas/rich_text_item.h"
#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/interactive_text_item.h"
#include "drawing_overlay_fixture.h"

namespace orvanta::test {
namespace {

// The bar is cut to a whole number, so a text always sits on a bar time.
Json text_shape(const char* id, double bar, double p, const char* text, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "text"}, {"t", bar_time(static_cast<int>(bar))}, {"p", p}, {"text", text},
              {"style", style}};
}

// The order matters: the steps of the test address the shapes by index, with 0 and 1 the texts and
// 2 the ruler.
Json stage_shapes() {
  return Json::array({
      text_shape("t", 130, 10.4, "first note"),
      text_shape("u", 160, 9.6, "second", Json{{"textColor", "#33cc99"}, {"fontSize", 15}}),
      two_point_shape("r", "ruler", 110, 9.3, 150, 10.7),
  });
}

// Where two grabs differ, for the failure message.
std::string differing_box(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  // A default QRect is null, and uniting it with the first differing pixel gives just that pixel,
  // so the box never stretches to the origin by accident.
  QRect box;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      box |= QRect(x, y, 1, 1);
      ++n;
    }
  }
  return QString("%1 px in %2,%3 %4x%5")
      .arg(n)
      .arg(box.x())
      .arg(box.y())
      .arg(box.width())
      .arg(box.height())
      .toStdString();
}

class TextShapeCacheTest : public DrawingOverlayTest {
 protected:
  // The drawings of `shapes` drawn by items made for this grab alone.
  QImage grab_from_scratch(const Json& shapes) {
    // The selection is copied before the shapes are emptied, since it may not survive that, and is
    // put back on the new items. Without it the fresh picture could lack the marks of a selected
    // drawing.
    const std::optional<QString> selected = view_->_selected_drawing_id;
    // Emptying the list first drops the old items; setting the same shapes directly could let them
    // be reused, and the comparison would then test nothing.
    set_shapes(Json::array());
    set_shapes(shapes);
    if (selected) d()._focus_drawing_for_direct_interaction(*selected);
    settle();
    return grab_plot();
  }
};

TEST_F(TextShapeCacheTest, GrabAfterEachChangeEqualsAFreshRender) {
  struct Step {
    const char* name;
    std::function<void(Json&)> change;  // edits the shapes or the view
  };
  // The steps add up: each starts from the shapes, view, theme and selection left by the one
  // before. The delete comes last because it shifts the indexes the other steps use.
  const Step steps[] = {
      {"text edited", [](Json& s) { s[0]["text"] = "an edited note"; }},
      {"font size", [](Json& s) { s[0]["style"]["fontSize"] = 18; }},
      {"text colour", [](Json& s) { s[1]["style"]["textColor"] = "#ff4466"; }},
      {"ruler moved", [](Json& s) { s[2]["p2"] = 10.9; }},
      {"pan", [this](Json&) { set_view(112, 212, 9.0, 11.0); }},
      {"zoom", [this](Json&) { set_view(120, 170, 9.4, 10.6); }},
      {"theme", [this](Json&) { view_->set_theme(QStringLiteral("light")); }},
      {"select", [this](Json&) { d()._focus_drawing_for_direct_interaction(QStringLiteral("t")); }},
      {"select the ruler", [this](Json&) { d()._focus_drawing_for_direct_interaction(QStringLiteral("r")); }},
      {"theme back", [this](Json&) { view_->set_theme(QStringLiteral("dark")); }},
      {"delete", [](Json& s) { s.erase(s.begin()); }},
  };
  Json shapes = stage_shapes();
  set_shapes(shapes);
  grab_plot();  // every item has drawn, and kept what it shaped
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(shapes);
    // Runs for the view steps as well, where the shapes are unchanged and only the pan, zoom,
    // theme or selection differs.
    set_shapes(shapes);
    settle();
    // The first grab lets the items take in the change, and the second must draw the same from
    // what they kept.
    grab_plot();
    const QImage kept = grab_plot();
    // This leaves its new items on the chart, already painted once, so they are the ones holding
    // shaped text when the next step changes something.
    const QImage fresh = grab_from_scratch(shapes);
    // The comparison is exact to the pixel. The box is worked out only on failure.
    EXPECT_TRUE(kept == fresh) << differing_box(kept, fresh);
  }
}

// The items themselves, painted twice after each change, against a new item
// given the same state.
QImage paint_item(QGraphicsItem& item) {
  QImage img(360, 120, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(20, 24, 32));
  QGraphicsScene scene;
  scene.addItem(&item);
  // The item's origin goes to the middle of the 360 by 120 image, which leaves room for text on
  // either side of its anchor.
  item.setPos(180, 60);
  {
    // The inner block ends the painter before the image is returned. Source and target are the
    // same rectangle, so the item is drawn without scaling.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    scene.render(&p, QRectF(img.rect()), QRectF(img.rect()));
  }
  // A scene deletes the items it still holds, and these belong to the caller, so the item is taken
  // out before the scene goes.
  scene.removeItem(&item);
  return img;
}

TEST(TextShapeCacheItems, TextItemFollowsEveryChange) {
  struct Step {
    const char* name;
    std::function<void(canvas::TextItem&)> change;
  };
  // Both fonts are captured by reference and have to outlive the steps. The bold one has the
  // default size, so its step also undoes the 16 points of the step before.
  QFont big;
  big.setPointSize(16);
  QFont bold;
  bold.setBold(true);
  const Step steps[] = {
      {"as made", [](canvas::TextItem&) {}},
      {"same text again", [](canvas::TextItem& t) { t.setText(QStringLiteral("12.5 bars, +1.20")); }},
      {"new text", [](canvas::TextItem& t) { t.setText(QStringLiteral("40 bars, -0.75 (3.1%)")); }},
      {"bigger font", [&big](canvas::TextItem& t) { t.setFont(big); }},
      {"bold font", [&bold](canvas::TextItem& t) { t.setFont(bold); }},
      {"colour", [](canvas::TextItem& t) { t.setColor(QColor("#ff8800")); }},
      {"fill and border",
       [](canvas::TextItem& t) {
         t.setFill(QColor(40, 60, 90));
         t.setBorder(QPen(QColor("#cccccc")));
       }},
      {"padding", [](canvas::TextItem& t) { t.setPadding(6); }},
      {"anchor", [](canvas::TextItem& t) { t.setAnchor(QPointF(0.0, 0.0)); }},
      {"two lines", [](canvas::TextItem& t) { t.setText(QStringLiteral("one\ntwo lines")); }},
      {"one line again", [](canvas::TextItem& t) { t.setText(QStringLiteral("short")); }},
  };
  // The same words as in the "same text again" step, which therefore sets a text equal to the
  // current one.
  const QString first = QStringLiteral("12.5 bars, +1.20");
  canvas::TextItem kept(first, QColor("#d4af37"), QPointF(0.5, 1.0));
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].name);
    steps[i].change(kept);
    paint_item(kept);
    const QImage got = paint_item(kept);
    // Every change so far, on an item that never painted.
    canvas::TextItem fresh(first, QColor("#d4af37"), QPointF(0.5, 1.0));
    // Replays steps 0 to i, so the fresh item ends in the same state as the kept one. At "bold
    // font", for example, it has been given the new text and both fonts.
    for (std::size_t k = 0; k <= i; ++k) steps[k].change(fresh);
    EXPECT_TRUE(got == paint_item(fresh));
  }
}

TEST(TextShapeCacheItems, RichTextFollowsEveryChange) {
  struct Step {
    const char* name;
    InteractiveTextStyle style;
  };
  // A step sets one field and leaves the others unset, which keeps their current values. The
  // two-line text is therefore still there when "centred" and "right to left" run, and its lines
  // differ in length, so that alignment can show.
  const Step steps[] = {
      {"as made", {}},
      {"new text", {.text = QStringLiteral("Break above 1.2500?")}},
      {"two lines", {.text = QStringLiteral("first line\nsecond")}},
      {"size", {.font_size = QVariant(17)}},
      {"colour", {.color = QVariant(QStringLiteral("#44ddaa"))}},
      {"family", {.font_family = QFont().family()}},
      {"centred", {.text_align = QStringLiteral("center")}},
      {"right to left", {.direction = QStringLiteral("rtl")}},
      {"anchor", {.anchor = QPointF(0.0, 0.0)}},
  };
  InteractiveTextItem kept(QStringLiteral("t"), QStringLiteral("a note"));
  kept.applyTextStyle({});
  // Collects each field set so far, since the fresh item gets its whole state in a single call.
  InteractiveTextStyle all;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    kept.applyTextStyle(s.style);
    // Only fields that are set are copied. A field used by a new step needs a line here too, or
    // the fresh item would lack it.
    if (s.style.text) all.text = s.style.text;
    if (s.style.color) all.color = s.style.color;
    if (s.style.font_size) all.font_size = s.style.font_size;
    if (s.style.font_family) all.font_family = s.style.font_family;
    if (s.style.text_align) all.text_align = s.style.text_align;
    if (s.style.direction) all.direction = s.style.direction;
    if (s.style.anchor) all.anchor = s.style.anchor;
    paint_item(kept);
    const QImage got = paint_item(kept);
    InteractiveTextItem fresh(QStringLiteral("t"), QStringLiteral("a note"));
    fresh.applyTextStyle(all);
    EXPECT_TRUE(got == paint_item(fresh));
  }
}

}  // namespace
}  // namespace orvanta::test
