/*
 * Asks the chart which drawing lies nearest to each point of a grid and compares the hashed
 * answers with stored numbers. SetUp loads 76 drawings, block_hashes turns the grid into one hash
 * per ten rows, and expect_table compares them and checks that enough probes hit something. The
 * first test applies a list of changes to one live view, so each case starts from the state the
 * previous one left and the stored hashes hold only in that order. The second swaps in ten plain
 * drawings and only resizes the window. settle() must run after a change, before the grid is read.
 */
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "support/qt_printers.h"

// The nearest drawing within the hit margin, over a dense grid of a mixed
// chart, against answers recorded before the pass kept any scene geometry
// between calls. The view and the drawings then change one after another
// while the pass has learnt the previous state, and each state is compared
// again.

namespace orvanta::test {
namespace {

// One bar is 60 seconds, so T(150) is 1700009000. 60LL keeps the product in 64 bits.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Bars arrive as doubles and the cast drops their fraction: a corner at 120.7 lands on bar 120.
// Prices are stored as given.
Json two_point(const std::string& id, const char* type, double b1, double p1, double b2, double p2,
               Json style = Json::object()) {
  // style is this call's own copy, so filling in the width leaves the caller's object alone. A
  // width that is already set stays.
  if (!style.contains("lineWidth")) style["lineWidth"] = 1;
  return Json{{"id", id},
              {"type", type},
              {"t1", T(static_cast<int>(b1))},
              {"p1", p1},
              {"t2", T(static_cast<int>(b2))},
              {"p2", p2},
              {"style", style}};
}

// Every kind, seeded, with labels and fills, locked and auto drawings, a
// trade line, fib and rr bands with their own levels and text sizes, and ties:
// two equal hlines and two equal boxes (the later wins).
Json mixed_drawings() {
  // i % 14 walks this list, so 70 rounds give five of each kind and the order settles which id is
  // which: d2 is a trend, d5 a box, d8 a fib, d9 and d23 are rr, d13 is a path. The tests pick
  // drawings by these ids, and another order would hand them other kinds.
  static const char* kinds[] = {"hline", "vline", "trend", "ray", "arrow",  "box", "circle",
                                "text",  "fib",   "rr",    "ruler", "marker", "pen", "path"};
  // The fixed seed repeats the same sequence on each run. Each draw moves the generator on, so a
  // draw that is added, dropped or reordered shifts the drawings after it and the recorded hashes
  // with them.
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> ux(101, 195);
  std::uniform_real_distribution<double> uy(9.1, 10.9);
  Json shapes = Json::array();
  for (int i = 0; i < 70; ++i) {
    const std::string kind = kinds[i % 14];
    const std::string id = "d" + std::to_string(i);
    Json style{{"lineWidth", 1 + i % 3}, {"text", "label " + std::to_string(i)}};
    if (kind == "box" || kind == "circle") style["fillOpacity"] = 0.25;
    // Of the five fibs, d36 gets its own levels, d22 and d64 hide their text, and d8 and d50 keep
    // the defaults.
    if (kind == "fib" && i % 3 == 0) style["fibLevels"] = Json::array({0.0, 0.5, 1.0, 1.618});
    if (kind == "fib" && i % 3 == 1) style["fibShowText"] = false;
    if (kind == "rr" && i % 2 == 0) style["rrTextSize"] = 14;
    const double x1 = ux(rng);
    // ux / 16 lies between about 6.3 and 12.2, which puts the second corner 8.3 to 14.2 bars to
    // the right. The cap matters near the right end: 195 + 2 + 6.3 would be 203.3 and becomes 199.
    // Kinds that have no second corner still use up this draw.
    const double x2 = std::min(x1 + 2 + ux(rng) / 16, 199.0);
    Json s;
    if (kind == "hline") {
      s = Json{{"id", id}, {"type", kind}, {"p", uy(rng)}, {"style", style}};
    } else if (kind == "vline") {
      s = Json{{"id", id}, {"type", kind}, {"t", T(static_cast<int>(x1))}, {"style", style}};
    } else if (kind == "text") {
      s = Json{{"id", id}, {"type", kind}, {"t", T(static_cast<int>(x1))}, {"p", uy(rng)}, {"text", "note"},
               {"style", style}};
    } else if (kind == "marker" || kind == "pen" || kind == "path") {
      Json pts = Json::array();
      double p = uy(rng);
      for (int k = 0; k < 5; ++k) {
        pts.push_back(Json::array({T(static_cast<int>(x1) + k), p}));
        // uy - 10 stays within 0.9 either way, so the line drifts by at most 0.045 from one bar to
        // the next.
        p += (uy(rng) - 10.0) * 0.05;
      }
      s = Json{{"id", id}, {"type", kind}, {"points", pts}, {"style", style}};
    } else {
      // Drawn in its own statement because C++ does not fix the order in which call arguments are
      // evaluated. A ray draws no second price: it runs level from x1 to the next bar.
      const double p1 = uy(rng);
      s = two_point(id, kind.c_str(), x1, p1, kind == "ray" ? x1 + 1 : x2, kind == "ray" ? p1 : uy(rng), style);
    }
    // Locks d6, d17, d28, d39, d50 and d61: a circle, a ray, an hline, a marker, a fib and a box.
    // None of them is a drawing that the tests edit later.
    if (i % 11 == 6) s["locked"] = true;
    shapes.push_back(s);
  }
  // Price 9.55 is grid row 62 (11.1 - 62 * 0.025), so that row's probes fall on both lines at once
  // and the array order has to decide.
  shapes.push_back(Json{{"id", "tie-a"}, {"type", "hline"}, {"p", 9.55}, {"style", {{"lineWidth", 1}}}});
  shapes.push_back(Json{{"id", "tie-b"}, {"type", "hline"}, {"p", 9.55}, {"style", {{"lineWidth", 2}}}});
  shapes.push_back(two_point("box-a", "box", 150, 10.05, 158, 10.25));
  shapes.push_back(two_point("box-b", "box", 150, 10.05, 158, 10.25));
  shapes.push_back(Json{{"id", "trade"}, {"type", "hline"}, {"p", 9.05}, {"style", {{"tag", "trade_sltp"}}}});
  shapes.push_back(two_point("auto", "rr", 160, 10.9, 168, 10.8, Json{{"tag", "auto_rr_snapshot"}}));
  shapes.back()["locked"] = true;
  return shapes;
}

// One of each kind that the pass measures, without labels: a resize of the
// window then changes neither the stored drawings nor the view's range.
Json plain_drawings() {
  return Json::array({
      Json{{"id", "h"}, {"type", "hline"}, {"p", 10.0}, {"style", {{"lineWidth", 1}}}},
      Json{{"id", "v"}, {"type", "vline"}, {"t", T(130)}, {"style", {{"lineWidth", 1}}}},
      two_point("t", "trend", 110, 9.5, 140, 10.5),
      two_point("r", "ray", 150, 9.3, 151, 9.3),
      two_point("b", "box", 160, 10.2, 175, 10.6),
      two_point("c", "circle", 120, 9.2, 135, 9.6),
      two_point("f", "fib", 180, 9.2, 195, 9.8),
      two_point("rr", "rr", 150, 10.7, 160, 10.6),
      two_point("a", "arrow", 102, 10.8, 118, 10.4),
      two_point("ru", "ruler", 140, 9.1, 150, 9.4),
  });
}

class DrawingProximityTableTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", mixed_drawings()}});
    // Written straight into the view before the render, so the render already finds d5, a box,
    // selected.
    view_->_selected_drawing_id = "d5";
    d()._render_drawings();
    settle();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  void select(const char* id) { view_->_selected_drawing_id = QString(id); }

  // The answers over bars 98..202 and prices 8.9..11.1 (scene points of the
  // current view), hashed in blocks of ten grid rows.
  static constexpr int kRows = 89;
  // 89 rows make eight full blocks and a last one of nine rows, so each list of expected hashes
  // needs nine entries.
  static constexpr int kBlock = 10;
  // Each row becomes text such as "d5,-,d5," before it is hashed. A hash cannot be turned back
  // into ids, so rows_out hands the texts to the caller for the failure message.
  std::vector<std::uint64_t> block_hashes(std::vector<std::string>* rows_out = nullptr) {
    std::vector<std::uint64_t> out;
    std::uint64_t h = 1469598103934665603ULL;
    for (int row = 0; row < kRows; ++row) {
      // Prices fall from row to row: row 0 is 11.1 and row 88 is 8.9.
      const double price = 11.1 - row * 0.025;
      std::string line;
      // Whole numbers are exact in a double, so the loop reaches 202 and gives 105 probes a row.
      for (double x = 98.0; x <= 202.0; x += 1.0) {
        const auto p = view_->_scene_pos_for_plot_point(x, price);
        // "-" means no drawing was found and "?" that the point has no scene position, so the two
        // cases hash differently.
        const std::string id = p ? d()._drawing_id_by_proximity(*p).value_or("-").toStdString() : "?";
        line += id;
        line += ',';
      }
      // The loop variable is unsigned so that bytes above 127 are not sign-extended, and the
      // unsigned product simply wraps at 64 bits.
      for (unsigned char c : line) h = (h ^ c) * 1099511628211ULL;
      if (rows_out) rows_out->push_back(line);
      // The second condition closes the short last block. h starts afresh after each block, so a
      // changed answer alters only the hash of its own ten rows.
      if ((row + 1) % kBlock == 0 || row + 1 == kRows) {
        out.push_back(h);
        h = 1469598103934665603ULL;
      }
    }
    return out;
  }

  // `reach`: the share of the probes that find a drawing at least.
  void expect_table(const std::vector<std::uint64_t>& want, double reach = 0.2) {
    std::vector<std::string> rows;
    const std::vector<std::uint64_t> got = block_hashes(&rows);
    std::string printed;
    for (std::uint64_t v : got) printed += std::to_string(v) + "ULL, ";
    // The grid reaches the drawings, not just empty space.
    int found = 0;
    int probes = 0;
    for (const std::string& row : rows) {
      // Each id is followed by a comma, the last one too, so the loop ends when no comma is left
      // and loses no id. Only "-" counts as a miss.
      for (std::size_t a = 0, b = row.find(','); b != std::string::npos; a = b + 1, b = row.find(',', a)) {
        ++probes;
        found += row.compare(a, b - a, "-") != 0;
      }
    }
    EXPECT_GT(found, probes * reach);
    // Must stop on a length mismatch, because the loop below uses got's indices to read want.
    ASSERT_EQ(got.size(), want.size()) << printed;
    for (std::size_t b = 0; b < got.size(); ++b) {
      if (got[b] == want[b]) continue;
      std::string block;
      for (std::size_t r = b * kBlock; r < std::min<std::size_t>(rows.size(), (b + 1) * kBlock); ++r) {
        block += "\n  row " + std::to_string(r) + ": " + rows[r];
      }
      ADD_FAILURE() << "block " << b << " differs; all blocks now: " << printed << block;
    }
  }
};

// The changes pile up on one view: the pasted drawing and the edited levels are still there when
// the older bars arrive. Inserting or moving a case therefore changes the hashes of those after
// it.
TEST_F(DrawingProximityTableTest, AnswersStayAsRecordedAcrossChangesOfTheViewAndTheDrawings) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::uint64_t> want;
  };
  const Case cases[] = {
      {"as rendered", [] {}, {
        10747452759025932308ULL, 4546540173153357878ULL, 15329353874748818482ULL,
        5103145554688923481ULL, 10882870434157392688ULL, 9241594034664772896ULL,
        2249112696579046920ULL, 9568861095814469216ULL, 6552625297174563291ULL}},
      {"panned", [&] { set_view(92, 192, 9.0, 11.0); }, {
        9261735639127919353ULL, 4546540173153357878ULL, 13359020721938694046ULL,
        7788244779231762441ULL, 10172425762190317952ULL, 18336306574553411068ULL,
        8305951555986091940ULL, 2555720742259544864ULL, 1334363754896596043ULL}},
      {"zoomed", [&] { set_view(110, 190, 9.3, 10.7); }, {
        10110615645986052083ULL, 11656202691881815733ULL, 10662619180789810520ULL,
        11937317463497873126ULL, 16888386977478351558ULL, 10541305679810475146ULL,
        12124411851564017534ULL, 17850346049727247610ULL, 3882511786221786674ULL}},
      {"resized",
       [&] {
         view_->resize(view_->width() - 260, view_->height() - 140);
         settle();
         set_view(100, 200, 9.0, 11.0);
       },
       {
        10244494360468168003ULL, 14402615786019395571ULL, 10338521450843603583ULL,
        6097658010254166952ULL, 1168788758107260956ULL, 9722161863558781784ULL,
        3885780933104410810ULL, 1781575475729121808ULL, 10302726218149091219ULL}},
      {"resized again, the range kept",
       [&] {
         // No set_view here, unlike the case before: the range has to carry over from there while
         // only the window's size changes.
         view_->resize(view_->width() + 180, view_->height() + 60);
         settle();
       },
       {
        8529685251615286553ULL, 9632655342429971904ULL, 12800050748760215362ULL,
        8945216658718595272ULL, 5550114540403620375ULL, 3119284866248651604ULL,
        10386075910662419387ULL, 8597381411209479256ULL, 12952251071375245499ULL}},
      {"drawings moved",
       [&] {
         // The update call acts on the selected drawing, so each patch needs its select first. A
         // failed ASSERT leaves only this lambda, and the table is still compared afterwards.
         select("d2");
         ASSERT_TRUE(d()._apply_selected_shape_updates(
             {.shape_patch = Json{{"p1", 9.3}, {"p2", 10.6}}, .op = QStringLiteral("move")}));
         select("d5");
         ASSERT_TRUE(d()._apply_selected_shape_updates(
             {.shape_patch = Json{{"p1", 9.2}, {"p2", 9.6}}, .op = QStringLiteral("move")}));
       },
       {
        8529685251615286553ULL, 9632655342429971904ULL, 12800050748760215362ULL,
        15744349047847467883ULL, 8153690370193683310ULL, 17098547996116170769ULL,
        1664389649605651770ULL, 7057793094552647551ULL, 12952251071375245499ULL}},
      {"a drawing deleted and another pasted",
       [&] {
         select("d9");
         d()._delete_selected_shape();
         settle();
         select("d13");
         ASSERT_TRUE(d()._copy_selected_shape_to_clipboard());
         ASSERT_TRUE(d()._paste_shape_from_clipboard());
       },
       {
        15060268985833071648ULL, 1509439433959164126ULL, 4355610115035206481ULL,
        15744349047847467883ULL, 8153690370193683310ULL, 17098547996116170769ULL,
        1664389649605651770ULL, 7057793094552647551ULL, 12952251071375245499ULL}},
      {"a fib's levels and an rr's text size edited",
       [&] {
         select("d8");
         ASSERT_TRUE(d()._apply_selected_shape_updates({.style_patch = Json{{"fibLevels", Json::array({0.0, 2.0})}}}));
         select("d23");
         ASSERT_TRUE(d()._apply_selected_shape_updates({.style_patch = Json{{"rrTextSize", 30}}}));
       },
       {
        15060268985833071648ULL, 1509439433959164126ULL, 4355610115035206481ULL,
        1383819289751161019ULL, 12865043958475417896ULL, 6290555092568796101ULL,
        8754507094114000686ULL, 17667492664787009643ULL, 7537537589734175703ULL}},
      {"older bars",
       [&] {
         // The start time is T(-20), so 20 steps of 60 seconds lead up to T(0).
         view_->prepend_candles(make_bars(20, 1700000000 - 20 * 60, 60, 10.0), QString(), true);
         settle();
         set_view(100, 200, 9.0, 11.0);
       },
       {
        9852997497653393860ULL, 4611912579076603458ULL, 12617362233504560558ULL,
        13056902060612370441ULL, 11517854730166511668ULL, 16612292413325171979ULL,
        6860316693708059411ULL, 3548199361230632901ULL, 11203033041159203298ULL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    settle();
    expect_table(c.want);
  }
}

// The sizes add up, since each case grows the current window: after the third it is 120 narrower
// and 60 taller than at the start, after the fourth 120 narrower and 90 shorter. The first block's
// hash changes with the first two resizes although range and drawings stay, so answers learnt at
// an earlier size would not pass.
TEST_F(DrawingProximityTableTest, AnswersFollowResizesThatKeepTheRangeAndTheDrawings) {
  d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", plain_drawings()}});
  d()._render_drawings();
  settle();
  struct Case {
    const char* name;
    int grow_w;
    int grow_h;
    std::vector<std::uint64_t> want;
  };
  const Case cases[] = {
      {"as rendered", 0, 0, {
        706476436806048547ULL, 6005587892926513123ULL, 10168398621164600870ULL,
        13631845712578714379ULL, 14045311128318663462ULL, 4849087428419052106ULL,
        9029554129081704790ULL, 14860162843897693120ULL, 7391114747216335159ULL}},
      {"wider and taller", 180, 60, {
        9549773150361970705ULL, 12172216665958560821ULL, 1651507954261842902ULL,
        13631845712578714379ULL, 14045311128318663462ULL, 14651493714370592186ULL,
        11619372629726937804ULL, 18355763767918031514ULL, 7391114747216335159ULL}},
      {"narrower", -300, 0, {
        13446523077372512329ULL, 16364370650556068901ULL, 3230660911586908118ULL,
        13631845712578714379ULL, 14045311128318663462ULL, 17197447296186105041ULL,
        9029554129081704790ULL, 6576553562576669561ULL, 7391114747216335159ULL}},
      {"shorter", 0, -150, {
        13446523077372512329ULL, 16364370650556068901ULL, 3415460859015898880ULL,
        13631845712578714379ULL, 14045311128318663462ULL, 4849087428419052106ULL,
        9029554129081704790ULL, 14860162843897693120ULL, 7391114747216335159ULL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->resize(view_->width() + c.grow_w, view_->height() + c.grow_h);
    settle();
    // Ten drawings cover less of the grid than 76, hence the lower share.
    expect_table(c.want, 0.05);
  }
}

}  // namespace
}  // namespace orvanta::test
