/*
 * Runs real overlay items in a real chart view against a fake owner that supplies their states and
 * logs what they report. A test stores a state, adds an item and calls sync_geometry, then reads
 * its rects, or sends mouse input and compares the emitted actions with the log. The ids of open
 * menus and of pressed overlays live in sets on the view, not in the item, so a menu record can
 * outlast what the item shows. Placement also depends on other overlays already laid out in the
 * scene, so the order of the sync calls matters.
 */
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "trade_overlay_fixture.h"

namespace orvanta::test {
namespace {

using Overlay = ManagedTradeActionOverlayItem;

// The helpers used by the layout table are public because its lambdas get a plain
// ManagedTradeOverlayTest reference, through which the generated test class may not reach
// protected members.
class ManagedTradeOverlayTest : public TradeOverlayTest {
 public:
  using TradeOverlayTest::fake;
  NativeChartView* view() const { return view_.get(); }
  // The state goes in first, so the owner can answer for the id as soon as the item exists. The
  // scene owns the item, and the caller must still call sync_geometry to lay it out.
  Overlay* add(const QString& id, const ManagedTradeOverlayState& s) {
    fake()->states.insert(id, s);
    auto* item = new Overlay(view_.get(), id);
    view_->plot_widget()->canvasScene()->addItem(item);
    return item;
  }
  QRectF plot() const { return view_->_plot_data_scene_rect(); }
  // The x where a row ends when nothing pushes it aside: 8 px left of the price axis.
  double anchor() const { return view_->_right_axis_scene_rect().left() - 8.0; }

 protected:
  // Takes a scene point as a viewport point, so the two coordinate systems must coincide. toPoint
  // rounds to whole pixels, which is why callers aim at the centres of rects.
  void click(QPointF scene_pos) {
    QTest::mouseClick(view_->plot_widget()->viewport(), Qt::LeftButton, {}, scene_pos.toPoint());
  }
  void press_release(QPointF press, QPointF release) {
    QWidget* vp = view_->plot_widget()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, press.toPoint());
    QTest::mouseMove(vp, release.toPoint());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, release.toPoint());
  }
};

TEST_F(ManagedTradeOverlayTest, LayoutTable) {
  struct Case {
    const char* name;
    std::function<void(ManagedTradeOverlayTest&)> run;
  };
  const Case cases[] = {
      {"a hidden state hides and keeps the owner's menu record",
       [](ManagedTradeOverlayTest& t) {
         auto s = state("entry", 10.0, "BUY", {"X"}, {"25"});
         s.visible = false;
         Overlay* item = t.add("e", s);
         t.fake()->_set_managed_trade_menu_open("e", true);
         // Drops the entry logged by opening the menu, so that the empty log below proves
         // sync_geometry itself reported nothing.
         t.fake()->calls.clear();
         item->sync_geometry();
         EXPECT_FALSE(item->isVisible());
         EXPECT_FALSE(item->is_menu_visible());
         EXPECT_TRUE(t.fake()->_managed_trade_menu_is_open("e"));
         EXPECT_TRUE(t.fake()->calls.isEmpty());
       }},
      {"a price with no scene y hides and keeps the menu record",
       [](ManagedTradeOverlayTest& t) {
         // NaN has no place on the price scale, so the item hides although its state is visible.
         // The menu record must survive this as it does a hidden state.
         Overlay* item = t.add("e", state("entry", std::nan(""), "BUY", {"X"}, {"25"}));
         t.fake()->_set_managed_trade_menu_open("e", true);
         item->sync_geometry();
         EXPECT_FALSE(item->isVisible());
         EXPECT_TRUE(t.fake()->_managed_trade_menu_is_open("e"));
       }},
      {"a label alone ends at the anchor",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("e", state("entry", 10.0, "BUY 0.10", {}));
         item->sync_geometry();
         ASSERT_TRUE(item->isVisible());
         EXPECT_DOUBLE_EQ(item->label_rect().right(), t.anchor());
         EXPECT_DOUBLE_EQ(item->label_rect().height(), 18.0);
         EXPECT_GE(item->label_rect().width(), 42.0);
         EXPECT_TRUE(item->button_ids().isEmpty());
       }},
      {"an X alone is 18 wide at the anchor",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("s", state("sl", 10.0, "", {"X"}));
         item->sync_geometry();
         ASSERT_TRUE(item->isVisible());
         EXPECT_DOUBLE_EQ(item->button_rect("X").width(), 18.0);
         EXPECT_DOUBLE_EQ(item->button_rect("X").right(), t.anchor());
         EXPECT_TRUE(item->label_rect().isNull());
         // The bounds are the content grown by 3 px on each side, so a lone X of 18 px gives
         // bounds 24 px wide.
         EXPECT_EQ(item->boundingRect(), item->button_rect("X").adjusted(-3, -3, 3, 3));
       }},
      {"buttons run right to left from the last action, 4 apart, the label left of them",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("o", state("order", 10.0, "LIMIT", {"SET", "X"}));
         item->sync_geometry();
         EXPECT_DOUBLE_EQ(item->button_rect("X").right(), t.anchor());
         // Placement starts at the right: with an X of 18 px, SET ends at anchor - 22. button_ids
         // still lists the actions in the state's order.
         EXPECT_DOUBLE_EQ(item->button_rect("SET").right(), item->button_rect("X").left() - 4);
         EXPECT_DOUBLE_EQ(item->label_rect().right(), item->button_rect("SET").left() - 4);
         EXPECT_EQ(item->button_ids(), (QStringList{"SET", "X"}));
       }},
      {"above the range the row is at plot top + 2",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("e", state("entry", 50.0, "BUY"));
         item->sync_geometry();
         EXPECT_DOUBLE_EQ(item->label_rect().top(), t.plot().top() + 2);
       }},
      {"below the range the row is at plot bottom - 20",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("e", state("entry", -50.0, "BUY"));
         item->sync_geometry();
         // A row is 18 high, so a top at plot bottom - 20 leaves 2 px below it, matching the 2 px
         // kept above the row in the previous case.
         EXPECT_DOUBLE_EQ(item->label_rect().top(), t.plot().bottom() - 20);
       }},
      {"the live price wins over the state's price when above 0",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("e", state("entry", 50.0, "BUY"));
         // The two prices are far apart on purpose: 10 lies in view, while 50 would hold the row
         // at the top edge.
         t.fake()->live_prices.insert("e", 10.0);
         item->sync_geometry();
         EXPECT_NEAR(item->label_rect().center().y(), *t.view()->_scene_y_for_price(10.0), 1e-9);
       }},
      {"with the price axis hidden the row ends 8 inside the plot",
       [](ManagedTradeOverlayTest& t) {
         t.view()->set_price_scale_visible(false);
         // The axis change has to settle before the item is laid out, or the plot rect could still
         // be the one with the axis shown.
         settle();
         Overlay* item = t.add("e", state("entry", 10.0, "BUY", {"X"}));
         item->sync_geometry();
         EXPECT_DOUBLE_EQ(item->button_rect("X").right(), t.plot().right() - 8);
       }},
      {"an SL at its entry's height ends 5 px left of the entry overlay with no pass",
       [](ManagedTradeOverlayTest& t) {
         Overlay* entry = t.add("e", state("entry", 10.0, "BUY 0.10", {"X"}, {"25", "RF"}));
         Overlay* sl = t.add("s", state("sl", 10.0, "SL", {"X"}));
         Overlay* sl2 = t.add("t", state("sl", 10.0, "SL 2", {"X"}));
         // The entry is laid out first because both SLs take their place from its left edge.
         entry->sync_geometry();
         sl->sync_geometry();
         sl2->sync_geometry();
         EXPECT_NEAR(sl->layout_union().right(), entry->layout_union().left() - 5, 1e-9);
         // Both SLs end at the same x: pinning looks only at the entry and does not move the
         // second SL aside for the first.
         EXPECT_NEAR(sl2->layout_union().right(), entry->layout_union().left() - 5, 1e-9);
         EXPECT_EQ(sl->collision_passes_run(), 0);
         EXPECT_EQ(sl2->collision_passes_run(), 0);
       }},
      {"an SL two rows away from the entry is not pinned",
       [](ManagedTradeOverlayTest& t) {
         Overlay* entry = t.add("e", state("entry", 10.0, "BUY", {"X"}));
         // Half a price unit is enough here to put the SL clear of the entry's row, so it keeps
         // the normal anchor.
         Overlay* sl = t.add("s", state("sl", 9.5, "SL", {"X"}));
         entry->sync_geometry();
         sl->sync_geometry();
         EXPECT_DOUBLE_EQ(sl->button_rect("X").right(), t.anchor());
       }},
      {"a pin stopped by the minimum left runs the passes",
       [](ManagedTradeOverlayTest& t) {
         // The very long label pushes the entry's left edge so far that an SL pinned beside it
         // would start less than 10 px inside the plot.
         Overlay* entry = t.add("e", state("entry", 10.0, QString(160, QChar('W')), {"X"}));
         Overlay* sl = t.add("s", state("sl", 10.0, "SL", {"X"}));
         entry->sync_geometry();
         sl->sync_geometry();
         // Checks the premise of the case: the unrestricted pin really would cross the minimum
         // left. Without this, a wider plot or narrower font would make the checks below test
         // something else.
         ASSERT_LT(entry->layout_union().left() - 5 - sl->layout_union().width(), t.plot().left() + 10);
         EXPECT_DOUBLE_EQ(sl->layout_union().left(), t.plot().left() + 10);
         EXPECT_GT(sl->collision_passes_run(), 0);
       }},
      {"of two equal SLs only the greater id moves",
       [](ManagedTradeOverlayTest& t) {
         Overlay* a = t.add("a", state("sl", 10.0, "SL a", {"X"}));
         Overlay* b = t.add("b", state("sl", 10.0, "SL b", {"X"}));
         // The first sync of b runs before a has a layout, and the last one sees a in place.
         // Syncing a in between shows that the smaller id does not give way to b.
         b->sync_geometry();
         a->sync_geometry();
         b->sync_geometry();
         EXPECT_DOUBLE_EQ(a->button_rect("X").right(), t.anchor());
         // An upper limit, since b may step further left than the required 6 px gap; 1e-9 absorbs
         // floating-point error.
         EXPECT_LE(b->label_rect().right(), a->label_rect().left() - 6 + 1e-9);
         EXPECT_GT(b->collision_passes_run(), 0);
       }},
      {"a tp steps aside for an sl, never the other way",
       [](ManagedTradeOverlayTest& t) {
         Overlay* sl = t.add("s", state("sl", 10.0, "SL", {"X"}));
         Overlay* tp = t.add("t", state("tp", 10.0, "TP", {"X"}));
         sl->sync_geometry();
         tp->sync_geometry();
         // Synced again now that the tp has a layout, to show that its presence does not move the
         // sl.
         sl->sync_geometry();
         EXPECT_DOUBLE_EQ(sl->button_rect("X").right(), t.anchor());
         EXPECT_LE(tp->label_rect().right(), sl->label_rect().left() - 6 + 1e-9);
       }},
      {"the menu opens 6 below the label from the owner's record",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("e", state("entry", 10.0, "BUY", {"X"}, {"5", "10", "25", "50", "RF"}));
         t.fake()->_set_managed_trade_menu_open("e", true);
         item->sync_geometry();
         ASSERT_TRUE(item->is_menu_visible());
         const QRectF menu = item->menu_rect();
         EXPECT_DOUBLE_EQ(menu.top(), item->label_rect().bottom() + 6);
         // Five buttons of 20, four gaps of 4 and a 4 px margin at top and bottom: 100 + 16 + 8 =
         // 124.
         EXPECT_DOUBLE_EQ(menu.height(), 20 * 5 + 4 * 4 + 8);
         EXPECT_GE(menu.width(), 58.0);
         EXPECT_EQ(item->menu_button_ids(), (QStringList{"5", "10", "25", "50", "RF"}));
         EXPECT_DOUBLE_EQ(item->menu_button_rect("5").top(), menu.top() + 4);
         // Margin 4 + first button 20 + gap 4 = 28.
         EXPECT_DOUBLE_EQ(item->menu_button_rect("10").top(), menu.top() + 28);
         EXPECT_DOUBLE_EQ(item->menu_button_rect("5").width(), menu.width() - 8);
       }},
      {"a menu near the bottom is kept 4 inside the plot",
       [](ManagedTradeOverlayTest& t) {
         Overlay* item = t.add("e", state("entry", -50.0, "BUY", {"X"}, {"5", "RF"}));
         t.fake()->_set_managed_trade_menu_open("e", true);
         item->sync_geometry();
         // The row ends at plot bottom - 2, so a menu 6 below it would start at bottom + 4,
         // outside the plot. It is moved up instead; at 52 px high it runs from bottom - 56 to
         // bottom - 4 and overlaps the row.
         EXPECT_DOUBLE_EQ(item->menu_rect().bottom(), t.plot().bottom() - 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManagedTradeOverlayTest& t = *this;
    c.run(t);
    // A failed ASSERT returns only from the case's lambda, so this cleanup still runs. It is
    // needed because cases reuse ids: a leftover overlay would take part in the next case's
    // placement, and a leftover menu record would open its menu. items() returns a list of its
    // own, so deleting items does not disturb the loop.
    for (QGraphicsItem* item : view_->plot_widget()->canvasScene()->items()) {
      if (dynamic_cast<Overlay*>(item)) delete item;
    }
    fake()->states.clear();
    fake()->live_prices.clear();
    fake()->calls.clear();
    view_->_managed_trade_open_menu_ids.clear();
    view_->set_price_scale_visible(true);
    settle();
  }
}

TEST_F(ManagedTradeOverlayTest, ThemeIsLightOnlyWhenSaidSo) {
  // Not added to a scene and not synced, so the checks below see what the constructor sets.
  Overlay item(view_.get(), "e");
  EXPECT_EQ(item.theme(), "dark");
  EXPECT_EQ(item.zValue(), 205);
  EXPECT_FALSE(item.isVisible());
  struct Case {
    const char* given;
    const char* want;
  };
  // Surrounding spaces and letter case are ignored; whatever is not "light" after that, the empty
  // string included, gives "dark".
  const Case cases[] = {{" LIGHT ", "light"}, {"light", "light"}, {"dark", "dark"}, {"", "dark"}, {"sepia", "dark"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    item.set_theme(c.given);
    EXPECT_EQ(item.theme(), c.want);
  }
}

TEST_F(ManagedTradeOverlayTest, PressAndReleaseOnDifferentButtonsDoNothing) {
  Overlay* item = add("o", state("order", 10.0, "LIMIT", {"SET", "X"}));
  item->sync_geometry();
  QSignalSpy spy(item, &Overlay::action_requested);
  press_release(item->button_rect("SET").center(), item->button_rect("X").center());
  EXPECT_EQ(spy.count(), 0);
  // The press marks the overlay active and the release ends that mark even though no action
  // results, so the id cannot stay behind in the view's set.
  EXPECT_EQ(fake()->calls, (QStringList{"active o true", "active o false"}));
  EXPECT_TRUE(view_->_managed_trade_action_active_ids.isEmpty());
}

TEST_F(ManagedTradeOverlayTest, LabelOpensThenClosesTheMenuTellingTheOwner) {
  Overlay* item = add("e", state("entry", 10.0, "BUY", {"X"}, {"5", "RF"}));
  item->sync_geometry();
  QSignalSpy spy(item, &Overlay::action_requested);
  click(item->label_rect().center());
  EXPECT_TRUE(item->is_menu_visible());
  EXPECT_TRUE(view_->_managed_trade_open_menu_ids.contains("e"));
  EXPECT_FALSE(item->menu_rect().isNull());
  click(item->label_rect().center());
  EXPECT_FALSE(item->is_menu_visible());
  EXPECT_FALSE(view_->_managed_trade_open_menu_ids.contains("e"));
  EXPECT_TRUE(item->menu_rect().isNull());
  EXPECT_EQ(spy.count(), 0);
  // Each click logs the menu change between the two active marks, so the owner hears of it while
  // the overlay still counts as pressed. Toggling the menu is not an action, hence the empty spy.
  EXPECT_EQ(fake()->calls, (QStringList{"active e true", "menu e open", "active e false", "active e true",
                                        "menu e closed", "active e false"}));
}

TEST_F(ManagedTradeOverlayTest, MenuButtonClosesTheMenuAndEmitsOnce) {
  Overlay* item = add("e", state("entry", 10.0, "BUY", {"X"}, {"5", "25", "RF"}));
  item->sync_geometry();
  click(item->label_rect().center());
  ASSERT_TRUE(item->is_menu_visible());
  // Created after the click that opens the menu, so it counts only what the menu button emits.
  QSignalSpy spy(item, &Overlay::action_requested);
  click(item->menu_button_rect("25").center());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), "e");
  EXPECT_EQ(spy.at(0).at(1).toString(), "25");
  EXPECT_FALSE(item->is_menu_visible());
  EXPECT_FALSE(view_->_managed_trade_open_menu_ids.contains("e"));
}

TEST_F(ManagedTradeOverlayTest, PressInsideTheBoundsIsTakenOutsideItPassesOn) {
  Overlay* item = add("o", state("order", 10.0, "LIMIT", {"SET", "X"}));
  // SET's right edge + 2 is the middle of that gap.
  item->sync_geometry();
  // The 4 px gap between the two buttons lies inside the bounds but on no button.
  const QPointF gap(item->button_rect("SET").right() + 2, item->button_rect("X").center().y());
  struct Case {
    const char* name;
    QPointF pos;
    bool taken;
  };
  const Case cases[] = {{"between two buttons", gap, true},
                        {"on a button", item->button_rect("X").center(), true},
                        {"far away", QPointF(item->boundingRect().left() - 40, gap.y()), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent straight to the item rather than through the viewport, because normal hit testing would
    // not deliver the far press to it.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setScenePos(c.pos);
    press.setPos(item->mapFromScene(c.pos));
    // Starts as accepted, so a false result below can only come from the item refusing the press.
    press.setAccepted(true);
    view_->plot_widget()->canvasScene()->sendEvent(item, &press);
    EXPECT_EQ(press.isAccepted(), c.taken);
    // Only a press that was taken may mark the overlay active; one passed on must leave no trace.
    EXPECT_EQ(view_->_managed_trade_action_active_ids.contains("o"), c.taken);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    release.setScenePos(c.pos);
    release.setPos(item->mapFromScene(c.pos));
    view_->plot_widget()->canvasScene()->sendEvent(item, &release);
    EXPECT_TRUE(view_->_managed_trade_action_active_ids.isEmpty());
  }
}

TEST_F(ManagedTradeOverlayTest, ListenerThatRemovesTheOverlayInItsSignal) {
  Overlay* item = add("e", state("entry", 10.0, "BUY", {"X"}));
  item->sync_geometry();
  // Becomes null when the item is destroyed, which tells removal from the scene apart from actual
  // destruction.
  QPointer<Overlay> watch(item);
  int emitted = 0;
  QObject::connect(item, &Overlay::action_requested, view_.get(), [&](const QString& id, const QString& action) {
    ++emitted;
    EXPECT_EQ(id, "e");
    EXPECT_EQ(action, "X");
    // Runs while the item is still inside its own mouse handling, so destroying it here would
    // leave that code working on a dead object.
    view_->drawing_tools()->_remove_plot_item(item);
    // Out of the scene and hidden at once; destroyed only later.
    EXPECT_EQ(item->scene(), nullptr);
    EXPECT_FALSE(item->isVisible());
  });
  click(item->button_rect("X").center());
  EXPECT_EQ(emitted, 1);
  // The closing "active e false" shows that the click is still finished properly after the item
  // has left the scene.
  EXPECT_EQ(fake()->calls, (QStringList{"active e true", "menu e closed", "active e false"}));
  EXPECT_TRUE(view_->_managed_trade_action_active_ids.isEmpty());
  // Deferred deletes normally wait for an event loop to take control again, which does not happen
  // inside the test body, so they are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

TEST_F(ManagedTradeOverlayTest, HideMenuReportsAnOpenRecordTheItemNoLongerShows) {
  struct Case {
    const char* name;
    bool item_open;
    bool owner_open;
    QStringList calls;
  };
  const Case cases[] = {
      {"open menu", true, true, {"menu e closed"}},
      {"owner's record left open by a hidden item", false, true, {"menu e closed"}},
      {"nothing open", false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = state("entry", 10.0, "BUY", {"X"}, {"25"});
    Overlay* item = add("e", s);
    // Whether the record is set before or after the sync decides the case: before, the item opens
    // its menu from it; after, the record is open while the item still shows no menu.
    if (c.item_open) view_->_managed_trade_open_menu_ids.insert("e");
    item->sync_geometry();
    if (c.owner_open) view_->_managed_trade_open_menu_ids.insert("e");
    ASSERT_EQ(item->is_menu_visible(), c.item_open);
    fake()->calls.clear();
    item->hide_menu();
    // An open item with an open record gives one report, not two, and with nothing open the owner
    // hears nothing.
    EXPECT_EQ(fake()->calls, c.calls);
    EXPECT_FALSE(item->is_menu_visible());
    EXPECT_FALSE(view_->_managed_trade_open_menu_ids.contains("e"));
    delete item;
  }
}

TEST_F(ManagedTradeOverlayTest, HiddenThenShownAgainTheMenuFollowsTheOwnersRecord) {
  auto s = state("entry", 10.0, "BUY", {"X"}, {"25"});
  Overlay* item = add("e", s);
  item->sync_geometry();
  click(item->label_rect().center());
  ASSERT_TRUE(item->is_menu_visible());
  // Changes the owner's stored state in place; the item notices only at the next sync.
  fake()->states["e"].visible = false;
  item->sync_geometry();
  EXPECT_FALSE(item->is_menu_visible());
  EXPECT_TRUE(view_->_managed_trade_open_menu_ids.contains("e"));
  fake()->states["e"].visible = true;
  item->sync_geometry();
  // No click happened in between, so the menu can only have come back from the record.
  EXPECT_TRUE(item->is_menu_visible());
}

TEST_F(ManagedTradeOverlayTest, PaintsThePnlPrefixInTheTextColourInAnyCase) {
  struct Case {
    const char* pnl;
    bool prefix_in_text_colour;
  };
  // The prefix counts only when a space follows it: "P/L999" is painted wholly in the P/L colour,
  // like a bare number.
  const Case cases[] = {{"P/L 999", true}, {"p/l 999", true}, {"999", false}, {"P/L999", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pnl);
    // With the label text empty and no buttons, blue inside the label can only come from the
    // prefix.
    auto s = state("entry", 10.0, "", {});
    s.label_pnl = c.pnl;
    s.label_pnl_color = "#ff0000";
    s.label_color = "#0000ff";
    Overlay* item = add("e", s);
    item->sync_geometry();
    const QImage img = grab_plot();
    // Inside the 7 px inset and clear of the border.
    const QRect inner = item->label_rect().toAlignedRect().adjusted(7, 3, -7, -3);
    // Checked in each case, so a label that was not painted at all cannot pass the rows that
    // expect no blue.
    EXPECT_GT(count_color(img, inner, QColor("#ff0000"), 60), 0);
    EXPECT_EQ(count_color(img, inner, QColor("#0000ff"), 60) > 0, c.prefix_in_text_colour);
    // The next row reuses the id, and an old item left in the scene would show up in its grab.
    delete item;
  }
}

}  // namespace
}  // namespace orvanta::test
