// Trade action overlays on a real chart view: what each kind of trade line
// shows, what its buttons and menu ask for, and the menu bookkeeping.

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QSignalSpy>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"
#include "trade_lines_fixture.h"

namespace orvanta::test {
namespace {

// Finds overlays where the view keeps them: those of positions in a map of their own, those of
// order lines inside the record of their drawing.
class TradeActionOverlaysTest : public TradeLinesTest {
 protected:
  // Null when the id has no overlay or the item is of another type, as dynamic_cast passes null
  // through.
  ManagedTradeActionOverlayItem* position_overlay(const QString& id) const {
    return dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_trade_position_overlay_items.value(id, nullptr));
  }
  ManagedTradeActionOverlayItem* drawing_overlay(const QString& id) const {
    const auto it = view_->_drawing_items.constFind(id);
    return it == view_->_drawing_items.cend() ? nullptr : dynamic_cast<ManagedTradeActionOverlayItem*>(it->managed_trade_action_item);
  }
  // Press and release fall on the same scene point, so the gesture has no movement that could make
  // it a drag.
  void click(QPointF scene) {
    mouse(QEvent::MouseButtonPress, scene);
    mouse(QEvent::MouseButtonRelease, scene);
    settle();
  }
  // Packs each action into one string so that whole rows compare at once: id, equals sign, label,
  // and a star for an accented button. An accented SET button reads "pending_set=SET*".
  static QStringList ids(const QList<ManagedTradeAction>& actions) {
    QStringList out;
    for (const auto& a : actions) out << a.id + "=" + a.label + (a.accent ? "*" : "");
    return out;
  }
};

// Loads every kind of line in one go and then looks up the overlay state by id. The rows differ in
// role, draft state and tag, and the expected buttons, menu, label and colours follow from these.
TEST_F(TradeActionOverlaysTest, StatePerLineKind) {
  Json entry = position_line("entry", 1.1, Json{{"profitBadgeText", "P/L +3.00"}, {"profitBadgeTextColor", "#6DFF98"},
                                                 {"strokeColor", "#22c55e"}});
  Json sl = position_line("sl", 1.098, Json{{"textColor", "#FF3B30"}});
  Json tp = position_line("tp", 1.102, Json{{"color", "#00ff00"}});
  set_positions(Json::array({entry, sl, tp}));
  Json draft = pending_line("order", 1.101, Json{{"state", "draft"}, {"text", "BUY LIMIT"}});
  // The helper gives an order line the id pending-tag-1-order, so each draft needs an id of its
  // own to stand beside the placed order. Copying the Json keeps the variants independent of each
  // other.
  draft["id"] = "draft";
  draft["style"]["client_tag"] = "tag-d";
  Json draft_no_set = draft;
  draft_no_set["id"] = "draft-no-set";
  // Without set buttons the draft falls back to the placed order's single X, pending_cancel_order,
  // in place of SET with pending_cancel.
  draft_no_set["style"]["showSetButtons"] = false;
  Json draft_named = draft;
  draft_named["id"] = "draft-named";
  draft_named["style"]["setButtonText"] = "PLACE";
  Json other = pending_line("order", 1.103);
  other["id"] = "other";
  other["style"]["tag"] = "alert";
  set_drawings(Json::array({pending_line("order", 1.1), pending_line("sl", 1.099), draft, draft_no_set, draft_named,
                            other}));
  struct Case {
    const char* id;
    bool visible;
    QStringList actions;
    QStringList menu;
    QString label;
    QString line_color;
    QString label_color;
  };
  const QStringList x_close = {"trade_close=X"};
  // The three position lines take their colour from different style keys: strokeColor, textColor
  // and color. Lines without such a key get the gold #d4af37. The entry's label joins its text and
  // the profit badge with two spaces. A pending stop, a line with another tag and an unknown id
  // all give an invisible, empty state.
  const Case cases[] = {
      {"trade-p1-entry", true, x_close,
       {"trade_close_5=5", "trade_close_10=10", "trade_close_25=25", "trade_close_50=50", "trade_rf=RF"},
       "BUY 0.10  P/L +3.00", "#22c55e", "#22c55e"},
      {"trade-p1-sl", true, {"trade_cancel_sl=X"}, {}, "SL", "#FF3B30", "#FF3B30"},
      {"trade-p1-tp", true, {"trade_cancel_tp=X"}, {}, "TP", "#00ff00", "#00ff00"},
      {"pending-tag-1-order", true, {"pending_cancel_order=X"}, {}, "ORDER", "#d4af37", "#d4af37"},
      {"pending-tag-1-sl", false, {}, {}, "", "", ""},
      {"draft", true, {"pending_set=SET*", "pending_cancel=X"}, {}, "BUY LIMIT", "#d4af37", "#d4af37"},
      {"draft-no-set", true, {"pending_cancel_order=X"}, {}, "BUY LIMIT", "#d4af37", "#d4af37"},
      {"draft-named", true, {"pending_set=PLACE*", "pending_cancel=X"}, {}, "BUY LIMIT", "#d4af37", "#d4af37"},
      {"other", false, {}, {}, "", "", ""},
      {"missing", false, {}, {}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The space in front of the id is deliberate: the lookup has to trim it and still find the
    // line.
    const ManagedTradeOverlayState s = t()._managed_trade_overlay_state(QString(" ") + c.id);
    EXPECT_EQ(s.visible, c.visible);
    EXPECT_EQ(ids(s.actions), c.actions);
    EXPECT_EQ(ids(s.menu_actions), c.menu);
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.line_color, c.line_color);
    EXPECT_EQ(s.label_color, c.label_color);
  }
  // The table saw only the joined label; here its two parts, the badge's own colour and the price
  // are checked one by one.
  const ManagedTradeOverlayState e = t()._managed_trade_overlay_state("trade-p1-entry");
  EXPECT_EQ(e.role, "entry");
  EXPECT_EQ(e.label_main, "BUY 0.10");
  EXPECT_EQ(e.label_pnl, "P/L +3.00");
  EXPECT_EQ(e.label_pnl_color, "#6DFF98");
  EXPECT_DOUBLE_EQ(e.price, 1.1);
  // Comes after the table because it changes the fallback colour: a draft without a colour of its
  // own turns from #d4af37 to #7c6f00.
  view_->set_theme("light");
  EXPECT_EQ(t()._managed_trade_overlay_state("draft").line_color, "#7c6f00");
  // Drawn overlays: positions and order lines, none for a pending stop.
  EXPECT_NE(position_overlay("trade-p1-sl"), nullptr);
  EXPECT_NE(drawing_overlay("pending-tag-1-order"), nullptr);
  EXPECT_EQ(drawing_overlay("pending-tag-1-sl"), nullptr);
}

// Goes the whole way by mouse: a click on the label opens the menu, a click on a menu button emits
// the request and closes the menu again.
TEST_F(TradeActionOverlaysTest, TheEntrysMenuAsksForAPartialCloseAndCloses) {
  set_positions(Json::array({position_line("entry", 1.1)}));
  ManagedTradeActionOverlayItem* overlay = position_overlay("trade-p1-entry");
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(overlay->isVisible());
  QSignalSpy actions(view_.get(), &NativeChartView::trade_line_action_requested);
  click(overlay->label_rect().center());
  ASSERT_TRUE(overlay->is_menu_visible());
  EXPECT_TRUE(t()._managed_trade_menu_is_open("trade-p1-entry"));
  // The ids must come in this order, the four partial closes first and RF last.
  EXPECT_EQ(overlay->menu_button_ids(),
            (QStringList{"trade_close_5", "trade_close_10", "trade_close_25", "trade_close_50", "trade_rf"}));
  // The hit test has to count the menu's buttons as part of the overlay; a press it reports as a
  // miss closes the menu, as the next test shows.
  EXPECT_TRUE(t()._scene_hits_managed_trade_action(overlay->menu_button_rect("trade_close_25").center()));
  click(overlay->menu_button_rect("trade_close_25").center());
  ASSERT_EQ(actions.count(), 1);
  // The signal carries the ticket, the symbol and the action without its prefix, so trade_close_25
  // arrives as close_25.
  EXPECT_EQ(actions.at(0).at(0).toLongLong(), 101);
  EXPECT_EQ(actions.at(0).at(1).toString(), "EURUSD");
  EXPECT_EQ(actions.at(0).at(2).toString(), "close_25");
  // After the request neither set may still hold the entry, or the overlay would go on counting as
  // open or in use.
  EXPECT_TRUE(view_->_managed_trade_open_menu_ids.isEmpty());
  EXPECT_TRUE(view_->_managed_trade_action_active_ids.isEmpty());
}

TEST_F(TradeActionOverlaysTest, APressElsewhereClosesTheMenuAndDrawsAHeldPayload) {
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.098)}));
  ManagedTradeActionOverlayItem* overlay = position_overlay("trade-p1-entry");
  ASSERT_NE(overlay, nullptr);
  click(overlay->label_rect().center());
  ASSERT_TRUE(t()._managed_trade_menu_is_open("trade-p1-entry"));
  // The second payload arrives while the menu is open. It is held back and only the deferred flag
  // is set, so that the row under the pointer is not redrawn in the middle of a choice.
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.096)}));
  ASSERT_TRUE(view_->_trade_positions_render_deferred_while_moving);
  // Makes sure that the point misses every overlay; otherwise the next click would be an action
  // and not a press elsewhere.
  EXPECT_FALSE(t()._scene_hits_managed_trade_action(at_price(1.105, 110)));
  click(at_price(1.105, 110));
  EXPECT_TRUE(view_->_managed_trade_open_menu_ids.isEmpty());
  // Closing the menu must also release the held payload. The stop then reports 1.096 from the
  // second payload and no longer 1.098.
  EXPECT_FALSE(view_->_trade_positions_render_deferred_while_moving);
  ASSERT_NE(position_overlay("trade-p1-sl"), nullptr);
  EXPECT_DOUBLE_EQ(t()._managed_trade_overlay_state("trade-p1-sl").price, 1.096);
}

TEST_F(TradeActionOverlaysTest, APlacedOrdersXAsksForItsCancel) {
  set_drawings(Json::array({pending_line("order", 1.1)}));
  ManagedTradeActionOverlayItem* overlay = drawing_overlay("pending-tag-1-order");
  ASSERT_NE(overlay, nullptr);
  t()._refresh_managed_trade_overlays();
  ASSERT_TRUE(overlay->isVisible());
  QSignalSpy cancel(view_.get(), &NativeChartView::pending_order_cancel_requested);
  click(overlay->button_rect("pending_cancel_order").center());
  ASSERT_EQ(cancel.count(), 1);
  // The arguments are the client tag, the order ticket and the symbol.
  EXPECT_EQ(cancel.at(0).at(0).toString(), "tag-1");
  EXPECT_EQ(cancel.at(0).at(1).toLongLong(), 202);
  EXPECT_EQ(cancel.at(0).at(2).toString(), "EURUSD");
}

// Calls the handler directly and writes whatever the three signals carry as text, so one string
// per row says which signal came and with what. An empty string means that none may fire.
TEST_F(TradeActionOverlaysTest, ActionsAndTheirRequests) {
  Json entry = position_line("entry", 1.1, Json{{"symbol", "eurusd"}});
  // A ticket that is not a number is emitted as 0, and the empty symbol still comes out as EURUSD.
  Json no_ticket = position_line("sl", 1.098, Json{{"ticket", "n/a"}, {"symbol", ""}});
  set_positions(Json::array({entry, no_ticket}));
  Json draft = pending_line("order", 1.101, Json{{"state", "draft"}, {"order_ticket", 0}, {"ticket", 0}});
  // A draft at price 0 has nothing to place, so its pending_set must stay silent. It gets its own
  // tag and id to stand beside the other draft.
  Json zero = pending_line("order", 0.0, Json{{"state", "draft"}, {"client_tag", "tag-z"}});
  zero["id"] = "zero";
  set_drawings(Json::array({draft, zero}));
  QSignalSpy lines(view_.get(), &NativeChartView::trade_line_action_requested);
  QSignalSpy cancels(view_.get(), &NativeChartView::pending_order_cancel_requested);
  QSignalSpy sets(view_->chart_bridge(), &NativeChartBridge::pending_order_set_requested);
  struct Case {
    const char* id;
    const char* action;
    QString emitted;
  };
  // Symbols are emitted in upper case, and action names are trimmed and lowered: " TRADE_RF "
  // gives rf. The line's role does not limit the action, as the stop row also passes on
  // trade_cancel_tp. A position line ignores pending_set, and an unknown id emits nothing.
  const Case cases[] = {
      {"trade-p1-entry", "trade_close", "line 101 EURUSD close"},
      {"trade-p1-entry", " TRADE_RF ", "line 101 EURUSD rf"},
      {"trade-p1-entry", "trade_close_5", "line 101 EURUSD close_5"},
      {"trade-p1-sl", "trade_cancel_sl", "line 0 EURUSD cancel_sl"},
      {"trade-p1-sl", "trade_cancel_tp", "line 0 EURUSD cancel_tp"},
      {"trade-p1-sl", "pending_set", ""},
      {"pending-tag-1-order", "pending_set", "set tag-1 1.101"},
      {"pending-tag-1-order", "pending_cancel", "cancel tag-1 0 EURUSD"},
      {"zero", "pending_set", ""},
      {"missing", "trade_close", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.action);
    // All three spies are emptied for each row, so a signal from an earlier row cannot count for
    // this one.
    lines.clear();
    cancels.clear();
    sets.clear();
    // Going past the buttons allows actions that the row itself does not offer.
    t()._on_managed_trade_action_requested(c.id, c.action);
    QStringList got;
    for (const auto& a : lines) {
      got << QString("line %1 %2 %3").arg(a.at(0).toLongLong()).arg(a.at(1).toString(), a.at(2).toString());
    }
    for (const auto& a : cancels) {
      got << QString("cancel %1 %2 %3").arg(a.at(0).toString()).arg(a.at(1).toLongLong()).arg(a.at(2).toString());
    }
    for (const auto& a : sets) got << QString("set %1 %2").arg(a.at(0).toString()).arg(a.at(1).toDouble());
    // Two signals for one action would be joined by a semicolon and fail the comparison, so this
    // also checks that exactly one came.
    EXPECT_EQ(got.join("; "), c.emitted);
  }
}

// A range change refreshes every overlay of the scene: the tracked ones and
// one that only the scene holds (the Parallel draft's), also when it comes
// or goes between refreshes.
TEST_F(TradeActionOverlaysTest, RefreshReachesOverlaysOnlyTheSceneHolds) {
  set_positions(Json::array({position_line("entry", 1.1)}));
  set_drawings(Json::array({pending_line("order", 1.1)}));
  ManagedTradeActionOverlayItem* tracked = position_overlay("trade-p1-entry");
  ManagedTradeActionOverlayItem* drawing = drawing_overlay("pending-tag-1-order");
  ASSERT_NE(tracked, nullptr);
  ASSERT_NE(drawing, nullptr);
  QGraphicsScene* scene = view_->plot_widget()->scene();
  // The field is written directly and not through set_theme(), so only the refresh can bring the
  // new theme to the overlays.
  view_->_theme = QStringLiteral("light");
  t()._refresh_managed_trade_overlays();
  EXPECT_EQ(tracked->theme(), "light");
  EXPECT_EQ(drawing->theme(), "light");

  ManagedTradeActionOverlayItem elsewhere(view_.get(), "not-in-this-scene");  // in no scene at all
  // Starts out light while the view is about to turn dark, so a dark result can only come from the
  // refresh.
  auto* loose = new ManagedTradeActionOverlayItem(view_.get(), "loose", "light");
  scene->addItem(loose);
  view_->_theme = QStringLiteral("dark");
  t()._refresh_managed_trade_overlays();
  EXPECT_EQ(loose->theme(), "dark");
  EXPECT_EQ(tracked->theme(), "dark");

  view_->_theme = QStringLiteral("light");
  // Deleting the item also takes it out of its scene. The next refresh must not reach for the
  // deleted overlay.
  delete loose;
  t()._refresh_managed_trade_overlays();
  EXPECT_EQ(tracked->theme(), "light");
  EXPECT_EQ(elsewhere.theme(), "dark");  // in no scene: not this chart's
  // Created dark under a light view, again so that the refresh has something to change.
  auto* later = new ManagedTradeActionOverlayItem(view_.get(), "later", "dark");
  scene->addItem(later);
  t()._refresh_managed_trade_overlays();
  EXPECT_EQ(later->theme(), "light");
}

}  // namespace
}  // namespace orvanta::test
