/*
 * Sweeps a grid of scene points over a chart full of drawings and compares two answers at each:
 * which drawing is hit, and whether a press there would move one. The expected answers come from a
 * slow reference that searches the scene afresh for each point. The change tests sweep once before
 * the change and again after it has settled; without the first sweep there would be no learnt
 * items that could go stale. Mouse buttons and modifiers are held in the fixture, so a drag can be
 * stopped halfway and swept as well.
 */
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/input_state_provider.h"
#include "support/qt_printers.h"

// The hit tests keep which drawing owns each rendered item, and whether a
// press moves a drawing is worked out from the drawings' items alone. Both
// must give what the scene's own walk of every item gives, with the owners
// found by a scan of every drawing's items, at every point, also right
// after the items change.

namespace orvanta::test {
namespace {

// Bars are 60 apart, so T(150) is 1700000000 + 9000 = 1700009000.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// A seeded mix of every kind over bars 100..200 and prices 9..11: labels,
// fills, locked and auto drawings, a trade line, strokes and paths.
Json mixed_drawings(int count) {
  // The kind follows from the number, kinds[i % 14], and the tests rely on it: d2 is a trend, d5
  // and d19 are boxes, d8 and d22 are fibs. Changing the order or length of the list changes what
  // those tests exercise.
  static const char* kinds[] = {"hline", "vline", "trend", "ray", "arrow",  "box", "circle",
                                "text",  "fib",   "rr",    "ruler", "marker", "pen", "path"};
  // A fixed seed gives the same drawings on each call. One more or one fewer draw from rng shifts
  // every value after it.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ux(102, 196);
  std::uniform_real_distribution<double> uy(9.1, 10.9);
  Json shapes = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string kind = kinds[i % 14];
    Json s{{"id", "d" + std::to_string(i)}, {"type", kind}, {"style", {{"lineWidth", 1 + i % 3}}}};
    if (i % 2 == 0 && (kind == "hline" || kind == "vline" || kind == "trend" || kind == "ray" || kind == "box" ||
                       kind == "circle")) {
      s["style"]["text"] = "label " + std::to_string(i);
    }
    if (kind == "box" || kind == "circle") s["style"]["fillOpacity"] = 0.25;
    // 9 and 14 share no factor, so the lock moves from kind to kind: with 56 drawings it falls on
    // d4 (arrow), d13 (path), d22 (fib), d31 (ray), d40 (pen) and d49 (text).
    if (i % 9 == 4) s["locked"] = true;
    const double x1 = ux(rng);
    // The second point lies about 8 to 13 bars to the right, capped at 199 to stay within the
    // view.
    const double x2 = std::min(x1 + 3 + ux(rng) / 20, 199.0);
    const auto bar = [](double x) { return T(static_cast<int>(x)); };
    if (kind == "hline") {
      s["p"] = uy(rng);
    } else if (kind == "vline") {
      s["t"] = bar(x1);
    } else if (kind == "text") {
      s["t"] = bar(x1);
      s["p"] = uy(rng);
      s["text"] = "note " + std::to_string(i);
    } else if (kind == "marker" || kind == "pen" || kind == "path") {
      Json pts = Json::array();
      double p = uy(rng);
      // Points are one bar apart, and the price drifts by at most 0.045 a step, since the draw is
      // within 0.9 of 10.
      for (int k = 0; k < (kind == "path" ? 4 : 8); ++k) {
        pts.push_back(Json::array({bar(x1 + k), p}));
        p += (uy(rng) - 10.0) * 0.05;
      }
      s["points"] = pts;
    } else {
      s["t1"] = bar(x1);
      s["p1"] = uy(rng);
      // A ray gets its second point one bar on at the same price, which makes it level.
      s["t2"] = bar(kind == "ray" ? x1 + 1 : x2);
      s["p2"] = kind == "ray" ? s["p1"].get<double>() : uy(rng);
    }
    shapes.push_back(s);
  }
  // Its price of 9.05 lies below the 9.1 at which the random prices start.
  shapes.push_back(Json{{"id", "trade"}, {"type", "hline"}, {"p", 9.05}, {"style", {{"tag", "trade_sltp"}}}});
  shapes.push_back(Json{{"id", "auto"},
                        {"type", "rr"},
                        {"locked", true},
                        {"t1", T(150)},
                        {"p1", 10.9},
                        {"t2", T(160)},
                        {"p2", 10.8},
                        {"style", {{"tag", "auto_rr_snapshot"}}}});
  return shapes;
}

class HitSceneWalkTest : public ChartTest {
 protected:
  // The held input state is installed before the window is shown. The selection is set before the
  // render, because the render is what creates the selected drawing's handles.
  void SetUp() override {
    ChartTest::SetUp();
    InputStateProvider::install(&held_);
    show_fixed_window();
    set_shapes(mixed_drawings(56));
    view_->_selected_drawing_id = "d5";  // a box: its handles are shown
    d()._render_drawings();
    settle();
  }
  void TearDown() override {
    // The provider was given the address of held_, so it has to let go before the fixture is
    // destroyed.
    InputStateProvider::install(nullptr);
    ChartTest::TearDown();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
  }
  QPointF at(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  // "-" stands for no drawing, the same mark that the reference uses.
  QString id_at(QPointF p) { return d()._drawing_id_at_scene_pos(p).value_or("-"); }
  void select(const char* id) { view_->_selected_drawing_id = QString(id); }

  // What the scene's walk of every item gives, the owners found by a scan
  // of every rendered drawing's items (the later entry winning).
  struct Reference {
    QString id;
    bool moves = false;
  };
  Reference reference(QPointF p) {
    // owner knows the parts of a drawing and its arrow child, root knows just the main item. The
    // hit id is looked up in owner, the move answer in root.
    QHash<const QGraphicsItem*, std::pair<QString, QString>> owner;  // item: id, kind
    QHash<const QGraphicsItem*, std::pair<QString, QString>> root;
    for (auto it = view_->_drawing_items.cbegin(); it != view_->_drawing_items.cend(); ++it) {
      if (it->item) root.insert(it->item, {it.key(), it->type});
      for (QGraphicsItem* item : it->items) {
        if (item) owner.insert(item, {it.key(), it->type});
      }
      if (it->arrow_child) owner.insert(it->arrow_child, {it.key(), it->type});
    }
    // A direct hit on an item of these kinds does not count. They are found through a child whose
    // parent belongs to the drawing, or by proximity at the end, so a point inside a box is not a
    // hit merely for being inside.
    const QStringList passed_over{"box", "ray", "ruler", "trend", "circle"};
    auto movable = [&](const QString& id) {
      const Json* shape = std::as_const(d())._shape_by_id(id);
      if (!shape) return false;
      // The key is checked first because a lookup through a const object cannot add a missing one.
      return !(shape->contains("locked") && json_truthy((*shape)["locked"])) &&
             !ChartTradingTools::_is_auto_rr_snapshot(*shape);
    };
    // Topmost first, so the first owner found is the drawing on top. The test is against each
    // item's shape, not its bounding rectangle.
    const QList<QGraphicsItem*> hits =
        view_->plot_widget()->scene()->items(p, Qt::IntersectsItemShape, Qt::DescendingOrder);
    Reference out;
    bool found = false;
    for (QGraphicsItem* hit : hits) {
      for (QGraphicsItem* cur = hit; cur && !found; cur = cur->parentItem()) {
        if (const auto o = owner.constFind(cur); o != owner.cend() && !passed_over.contains(o->second)) {
          out.id = o->first;
          found = true;
        } else if (cur->parentItem() && owner.contains(cur->parentItem())) {
          out.id = owner.value(cur->parentItem()).first;
          found = true;
        }
      }
      // Runs for every hit, even once the id is known. With a locked text over an unlocked one,
      // the id is the locked one and moves is still true.
      for (QGraphicsItem* cur = hit; cur && !out.moves; cur = cur->parentItem()) {
        // rr, fib and arrow are also excluded here, though they can be hit directly; they count as
        // movable through a child of their main item or by proximity.
        if (const auto r = root.constFind(cur); r != root.cend() && !passed_over.contains(r->second) &&
                                                 r->second != "rr" && r->second != "fib" && r->second != "arrow" &&
                                                 movable(r->first)) {
          out.moves = true;
        } else if (cur->parentItem() && root.contains(cur->parentItem()) &&
                   movable(root.value(cur->parentItem()).first)) {
          out.moves = true;
        }
      }
    }
    // This is the chart's own proximity search, so the comparison tests the walk over items and
    // not the distances. It is used where the walk found nothing.
    const std::optional<QString> near = d()._drawing_id_by_proximity(p);
    if (!found) out.id = near.value_or("-");
    if (!out.moves && near) out.moves = movable(*near);
    return out;
  }

  // Every `step` scene pixels over the plot, and a little beyond its edges;
  // at least `reach` of the probes find a drawing.
  void expect_same_as_scene_walk(double step, double reach = 0.25) {
    const QRectF area = view_->_plot_data_scene_rect().adjusted(-20, -20, 20, 20);
    int probes = 0;
    int drawing_answers = 0;
    // Differences are collected and reported once with their number and the first of them, instead
    // of one failure per point.
    std::vector<std::string> wrong;
    for (double y = area.top(); y <= area.bottom(); y += step) {
      for (double x = area.left(); x <= area.right(); x += step) {
        const QPointF p(x, y);
        const Reference want = reference(p);
        const QString got_id = id_at(p);
        const bool got_moves = d()._scene_hits_movable_drawing(p);
        ++probes;
        if (want.id != "-") ++drawing_answers;
        if (got_id != want.id || got_moves != want.moves) {
          wrong.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + "): " + got_id.toStdString() + "/" +
                          std::to_string(got_moves) + " for " + want.id.toStdString() + "/" +
                          std::to_string(want.moves));
        }
      }
    }
    // The probes reach the drawings (not just empty space).
    EXPECT_GT(drawing_answers, probes * reach);
    // The message is built only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << probes << " differ, first " << wrong.front();
  }

  HeldInput held_;
};

TEST_F(HitSceneWalkTest, AnswersMatchTheSceneWalkEverywhere) { expect_same_as_scene_walk(5.0); }

// Each change makes, drops or rebuilds rendered items after the hit tests
// have learnt the old ones.
TEST_F(HitSceneWalkTest, AnswersFollowChangesOfTheRenderedItems) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // An ASSERT inside one of these functions leaves just that function; the test goes on to the
  // sweep after it.
  const Case cases[] = {
      {"a full render", [&] { d()._render_drawings(); }},
      {"another drawing selected", [&] { select("d19"); d()._render_drawings(); }},
      {"a drawing deleted", [&] { select("d8"); d()._delete_selected_shape(); }},
      {"deleted and undone", [&] {
         select("d9");
         d()._delete_selected_shape();
         settle();
         ASSERT_TRUE(d()._undo_drawings_history());
       }},
      {"deleted, undone and redone", [&] {
         select("d22");
         d()._delete_selected_shape();
         settle();
         ASSERT_TRUE(d()._undo_drawings_history());
         settle();
         ASSERT_TRUE(d()._redo_drawings_history());
       }},
      {"copied and pasted", [&] {
         select("d6");
         ASSERT_TRUE(d()._copy_selected_shape_to_clipboard());
         ASSERT_TRUE(d()._paste_shape_from_clipboard());
       }},
      {"overlays rebuilt in place", [&] {
         // New levels and a longer text change the items' extent, so points that missed before may
         // now hit and the other way round.
         select("d8");  // a fib: wider levels, a new label on an hline
         ASSERT_TRUE(d()._apply_selected_shape_updates({.style_patch = Json{{"fibLevels", Json::array({0.0, 2.0})}}}));
         select("d14");
         ASSERT_TRUE(d()._apply_selected_shape_updates({.style_patch = Json{{"text", "a much longer label"}}}));
       }},
      {"a drawing moved", [&] {
         select("d2");
         ASSERT_TRUE(d()._apply_selected_shape_updates(
             {.shape_patch = Json{{"p1", 9.2}, {"p2", 10.8}}, .op = QStringLiteral("move")}));
       }},
      {"a drawing locked", [&] { select("d7"); d()._toggle_selected_shape_lock(); }},
      {"the view panned", [&] { set_view(90, 190, 9.0, 11.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the full set again, so a deletion or a lock does not carry over into
    // the next one.
    set_shapes(mixed_drawings(56));
    select("d5");
    d()._render_drawings();
    settle();
    // Learn the items as they stand.
    expect_same_as_scene_walk(24.0);
    c.change();
    settle();
    // A third of the first sweep's step, so about nine times as many points; the first sweep only
    // needs to touch the items.
    expect_same_as_scene_walk(8.0);
    // Undoes the pan, so that the next case is swept over the usual range.
    set_view(100, 200, 9.0, 11.0);
  }
}

// A Ctrl-drag hands the dragged items to the copy and gives the source new
// ones; then the copy is undone.
TEST_F(HitSceneWalkTest, AnswersFollowACtrlDragDuplicate) {
  // A single trend line from 9.6 at bar 120 to 10.4 at bar 160. It passes through 10.0 at bar 140,
  // where the press lands.
  set_shapes(Json::array({Json{{"id", "t"},
                               {"type", "trend"},
                               {"t1", T(120)},
                               {"p1", 9.6},
                               {"t2", T(160)},
                               {"p2", 10.4},
                               {"style", {{"lineWidth", 1}}}}}));
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("t"));
  const qsizetype rendered = view_->_drawing_items.size();
  // One thin line covers little of the plot, so 2 % of the probes is enough here.
  expect_same_as_scene_walk(12.0, 0.02);
  auto mouse = [&](QEvent::Type type, QPointF scene) {
    QWidget* port = view_->plot_widget()->viewport();
    const QPointF pos = view_->plot_widget()->viewportTransform().map(scene);
    // Updated before the event is sent, so that code asking for the held buttons gets the same
    // answer as the event carries.
    held_.buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent ev(type, pos, port->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   held_.buttons, held_.mods);
    QApplication::sendEvent(port, &ev);
  };
  // Ctrl has to be held before the press and until after the release for the drag to make a copy.
  held_.mods = Qt::ControlModifier;
  const QPointF from = at(140, 10.0);
  // Straight down by half a price unit: the x of the press is kept and just the y of 9.5 is used.
  const QPointF to = from + QPointF(0, at(140, 9.5).y() - from.y());
  mouse(QEvent::MouseButtonPress, from);
  mouse(QEvent::MouseMove, (from + to) / 2);
  mouse(QEvent::MouseMove, to);
  // Mid-drag: the copy under the pointer, the source where it was.
  expect_same_as_scene_walk(12.0, 0.02);
  mouse(QEvent::MouseButtonRelease, to);
  held_.mods = Qt::NoModifier;
  settle();
  // One more than before the drag: the source has stayed and the copy was added.
  ASSERT_EQ(view_->_drawing_items.size(), rendered + 1);
  expect_same_as_scene_walk(12.0, 0.02);
  ASSERT_TRUE(d()._undo_drawings_history());
  settle();
  // Undo takes the copy away again, and the source must still answer through the new items it was
  // given.
  ASSERT_EQ(view_->_drawing_items.size(), rendered);
  expect_same_as_scene_walk(12.0, 0.02);
}

}  // namespace
}  // namespace orvanta::test
