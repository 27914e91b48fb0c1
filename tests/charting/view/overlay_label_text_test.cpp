// The axis labels over the plot (the last price with its countdown, the time
// tags) keep their shaped text between paints: a label whose text or font
// changes shows what a label made afresh with that text shows.

#include <functional>
#include <memory>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/time_axis_overlay_item.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

const QColor kLine("#22c55e");
const QColor kFill("#1e293b");
const QColor kText("#f8fafc");

// One label's state: the texts it shows and where.
struct LabelState {
  double where;  // a price (last price labels) or a plot x (time tags)
  QString text;
  QString second;  // the countdown line of a last price label
};

class OverlayLabelTextTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }

  // A label on the chart's scene in `state`, to be dropped before the next.
  std::unique_ptr<QGraphicsItem> make(bool time_tag, const LabelState& state) {
    if (time_tag) {
      auto item = std::make_unique<TimeAxisOverlayItem>(view_.get());
      view_->plot_widget()->canvasScene()->addItem(item.get());
      apply(item.get(), state);
      return item;
    }
    auto item = std::make_unique<LastPriceOverlayItem>(view_.get());
    view_->plot_widget()->canvasScene()->addItem(item.get());
    apply(item.get(), state);
    return item;
  }
  static void apply(QGraphicsItem* item, const LabelState& s) {
    if (auto* tag = dynamic_cast<TimeAxisOverlayItem*>(item)) {
      tag->set_state(s.where, s.text, kLine, kFill, kText, true);
    } else if (auto* label = dynamic_cast<LastPriceOverlayItem*>(item)) {
      label->set_state(s.where, s.text, s.second, kLine, kFill, kText, true);
    }
  }
};

TEST_F(OverlayLabelTextTest, ALabelWhoseTextChangesLooksLikeOneMadeWithThatText) {
  struct Case {
    const char* name;
    bool time_tag;
    LabelState before;
    LabelState after;
  };
  const Case cases[] = {
      {"last price, new digits", false, {10.2, "10.20", ""}, {10.2, "10.37", ""}},
      {"last price, moved and longer", false, {10.2, "10.20", ""}, {9.6, "1009.60", ""}},
      {"last price, a countdown appears", false, {10.2, "10.20", ""}, {10.2, "10.20", "00:42"}},
      {"last price, the countdown ticks", false, {10.2, "10.20", "00:42"}, {10.2, "10.20", "00:41"}},
      {"time tag, new text", true, {150, "14:30", ""}, {150, "14:31", ""}},
      {"time tag, moved and longer", true, {150, "14:30", ""}, {170, "Nov 14 14:50", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage before, changed, made;
    double changed_width = 0, made_width = 0;  // the room a last price label asks of the axis
    auto width_of = [](QGraphicsItem* item) {
      auto* label = dynamic_cast<LastPriceOverlayItem*>(item);
      return label ? label->minimum_axis_width() : 0.0;
    };
    {
      auto item = make(c.time_tag, c.before);
      width_of(item.get());
      before = grab_plot();
      apply(item.get(), c.after);
      changed = grab_plot();
      changed_width = width_of(item.get());
      // Painted again from what it kept.
      EXPECT_EQ(max_channel_diff(grab_plot(), changed), 0);
    }
    {
      auto item = make(c.time_tag, c.after);
      made = grab_plot();
      made_width = width_of(item.get());
    }
    EXPECT_EQ(changed_width, made_width);
    EXPECT_GT(max_channel_diff(changed, before), 0) << "the change shows";
    EXPECT_EQ(max_channel_diff(changed, made), 0);
  }
}

}  // namespace
}  // namespace orvanta::test
