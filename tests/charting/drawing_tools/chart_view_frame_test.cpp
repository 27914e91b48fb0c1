/*
 * Sets context, ids, candles and tool modes on a native chart view and checks what becomes of them
 * in its state, its page shim and the signals of its bridge. The fixture tests share the ChartTest
 * view and read its underscore members directly, so renaming or retyping one of those breaks them.
 * Table rows run one after another on the same view, each starting from what the row before left.
 * The plain tests cover the helpers, engine choice, factory and signal list without that fixture.
 */
#include <QLabel>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/native/chart_engine.h"
#include "charting/native/chart_factory.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/page_shim.h"
#include "charting/view/replay_controls.h"
#include "storage/drawing_template_store.h"

#include <QFileInfo>

namespace orvanta::test {
namespace {

using FrameTest = ChartTest;

// The text is trimmed and upper-cased before the timeframe is looked up, so " h1" becomes H1 and
// 3600 s. A code that is not known, such as H12, is kept as the context's text while its length
// falls back to 60 s. An empty one becomes M1 itself.
TEST_F(FrameTest, SetContextNormalisesSymbolAndTimeframe) {
  struct Case {
    const char* name;
    QString symbol;
    QString tf;
    QString want_symbol;
    QString want_tf;
    double want_seconds;
  };
  const Case cases[] = {
      {"trimmed and upper-cased", " eurusd ", " h1", "EURUSD", "H1", 3600.0},
      {"unknown code kept with 60 s", "xauusd", "H12", "XAUUSD", "H12", 60.0},
      {"empty timeframe is M1", "EURUSD", "", "EURUSD", "M1", 60.0},
      {"week", "gbpusd", "w1", "GBPUSD", "W1", 604800.0},
      {"day", "gbpusd", "D1 ", "GBPUSD", "D1", 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_context(c.symbol, c.tf);
    EXPECT_EQ(view_->_ctx_symbol, c.want_symbol);
    EXPECT_EQ(view_->_ctx_tf, c.want_tf);
    EXPECT_DOUBLE_EQ(view_->_timeframe_seconds, c.want_seconds);
    // The width stays 0.7 from 60 s up to 604800 s, so it does not scale with the timeframe.
    EXPECT_DOUBLE_EQ(view_->_candle_width_seconds, 0.7);
  }
}

// Setting the context has two effects of different reach. The undo and redo stacks are emptied on
// every call here, while the pending view state, the time index key and the lazy loading flags go
// only when the normalised symbol or timeframe differs.
TEST_F(FrameTest, SameContextEmptiesUndoStacksButKeepsViewStateIndexAndLazyFlags) {
  view_->set_context("EURUSD", "H1");
  view_->set_candles(make_bars(50, 1700000000, 3600));
  // The key must exist beforehand, or the later check that a new context drops it would pass
  // without proving anything.
  ASSERT_TRUE(view_->_plot_time_index_context_key.has_value());

  // Gives each member a value that clearing would visibly change. It runs before both calls
  // because the first one already empties the stacks.
  auto fill = [this] {
    view_->_drawings_history_undo = {Json::object()};
    view_->_drawings_history_redo = {Json::object()};
    view_->_pending_view_state = QStringLiteral("{\"engine\":\"native\"}");
    view_->_lazy_request_inflight = true;
    view_->_lazy_history_exhausted = true;
  };
  auto undo_stacks_empty = [this] {
    return view_->_drawings_history_undo.isEmpty() && view_->_drawings_history_redo.isEmpty();
  };

  fill();
  // Differs from the current context only in spaces and case, so after normalising it counts as
  // the same one.
  view_->set_context(" eurusd", "h1 ");
  EXPECT_TRUE(undo_stacks_empty());
  EXPECT_TRUE(view_->_pending_view_state.has_value());
  EXPECT_TRUE(view_->_plot_time_index_context_key.has_value());
  EXPECT_TRUE(view_->_lazy_request_inflight);
  EXPECT_TRUE(view_->_lazy_history_exhausted);

  fill();
  // Only the timeframe changes, which is enough to drop the rest. The index key is not refilled by
  // fill(); it is still the one that set_candles left.
  view_->set_context("EURUSD", "M5");
  EXPECT_TRUE(undo_stacks_empty());
  EXPECT_FALSE(view_->_pending_view_state.has_value());
  EXPECT_FALSE(view_->_plot_time_index_context_key.has_value());
  EXPECT_FALSE(view_->_lazy_request_inflight);
  EXPECT_FALSE(view_->_lazy_history_exhausted);
  // Candles stay until the next full replacement.
  EXPECT_EQ(view_->_all_candles.size(), 50);
}

// Both setters read numbers and trimmed numeric text, but their limits differ. A panel id may be
// zero or negative and falls back to 0, while a chart id below 1 or unreadable becomes 1: -4 gives
// panel -4 and chart 1.
TEST_F(FrameTest, PanelAndChartIdsFallBackOnUnreadableValues) {
  struct Case {
    const char* name;
    QVariant value;
    int want_panel;
    int want_chart;
  };
  const Case cases[] = {
      {"whole number", 3, 3, 3},
      {"zero", 0, 0, 1},
      {"negative", -4, -4, 1},
      {"text of a number", QStringLiteral(" 5 "), 5, 5},
      {"text that is no number", QStringLiteral("abc"), 0, 1},
      {"absent", QVariant(), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_panel_id(c.value);
    view_->set_chart_id(c.value);
    EXPECT_EQ(view_->_panel_id, c.want_panel);
    EXPECT_EQ(view_->_chart_id, c.want_chart);
  }
}

// The shim runs no script; it picks its answer by the names found in the text. With both names
// present the export is chosen, even though the script ends in getViewState().
TEST_F(FrameTest, PageShimAnswersByScriptText) {
  // One shape is put in so that the export has content to carry.
  view_->_edit_drawings_payload() = Json{{"v", 2}, {"engine", "native"}, {"shapes", Json::array({Json{{"id", "a"}}})}};
  // The expected answers are read straight from the view first, so the rows check that the shim
  // passes them on unchanged.
  const QString drawings = view_->drawing_tools()->export_drawings_state();
  const QString state = view_->get_view_state_json();
  struct Case {
    const char* name;
    QVariant script;
    QVariant want;
  };
  const Case cases[] = {
      {"view state", QStringLiteral("window.getViewState && window.getViewState()"), state},
      {"export wins over view state", QStringLiteral("exportState(); getViewState()"), drawings},
      {"neither", QStringLiteral("document.title"), QVariant()},
      {"not a text", QVariant::fromValue(QSize(1, 1)), QVariant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    QVariant got;
    // The callback captures locals of this loop pass by reference, which is sound only because it
    // is called before runJavaScript returns.
    view_->page()->runJavaScript(c.script, [&](const QVariant& answer) {
      ++calls;
      got = answer;
    });
    EXPECT_EQ(calls, 1);  // synchronous, before runJavaScript returns
    EXPECT_EQ(got, c.want);
  }
  // Without a callback nothing is called back and nothing escapes.
  view_->page()->runJavaScript(QStringLiteral("exportState"));
  // A throwing callback is contained.
  view_->page()->runJavaScript(QStringLiteral("exportState"), [](const QVariant&) { throw 1; });
}

TEST(ChartTables, JsonDumpsIsCompactAndKeepsNonAscii) {
  const Json payload{{"name", "Zürich €"}, {"list", Json::array({1, 2.5})}, {"ok", true}};
  EXPECT_EQ(_json_dumps(payload), QString::fromUtf8("{\"name\":\"Zürich €\",\"list\":[1,2.5],\"ok\":true}"));
}

// Case is ignored but spaces are not trimmed here: " H1" gives 60, whereas set_context trims first
// and gets 3600. Callers with raw text have to trim it themselves.
TEST(ChartTables, SafeTimeframeSeconds) {
  struct Case {
    QString tf;
    int want;
  };
  const Case cases[] = {{"m1", 60}, {"", 60}, {"H4", 14400}, {"w1", 604800}, {" H1", 60}, {"H12", 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tf.toStdString());
    EXPECT_EQ(_safe_tf_to_seconds(c.tf), c.want);
  }
  EXPECT_EQ(VALID_TIMEFRAME_MINUTES, (QSet<int>{1, 5, 15, 30, 60, 120, 240, 1440, 10080}));
}

// The environment variable has no say in the result, whether it names another engine, has odd case
// and spaces, or is empty.
TEST(ChartEngine, EveryRequestGivesTheNativeEngine) {
  for (const char* value : {"legacy", "LEGACY", " Native ", "web", ""}) {
    SCOPED_TRACE(value);
    ScopedEnv env("ORVANTA_CHART_ENGINE", value);
    EXPECT_EQ(get_requested_chart_engine(), "native");
    EXPECT_TRUE(is_native_chart_requested());
  }
  EXPECT_EQ(get_effective_chart_engine(), "native");
}

TEST(ChartFactory, CreatesANativeView) {
  // Declared before the view, so it is destroyed after it and the home folder outlives whatever
  // the view holds open there.
  TempHome home;
  ScopedEnv env("ORVANTA_CHART_ENGINE", "legacy");
  const auto view = create_chart_view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), "nativeChartView");
  EXPECT_EQ(view->native_chart_viewport_backend(), "raster");
}

// A child counts as visible only while its window is shown. The visible tools panel therefore
// proves that the view is on screen and that the hidden widgets are hidden in their own right.
TEST_F(FrameTest, FreshViewShowsOnlyThePlotAndTheToolsPanel) {
  EXPECT_FALSE(view_->_crosshair_time_badge->isVisible());
  EXPECT_FALSE(view_->_crosshair_price_badge->isVisible());
  EXPECT_FALSE(view_->_zoom_box_band->isVisible());
  EXPECT_FALSE(view_->_tf_quick_panel->isVisible());
  EXPECT_FALSE(view_->_ensure_drawing_properties_panel()->isVisible());
  EXPECT_FALSE(view_->_drawing_lock_badge->isVisible());
  EXPECT_FALSE(view_->_replay_controls->isVisible());
  EXPECT_FALSE(view_->_crosshair_visible);
  EXPECT_TRUE(view_->_tools_panel->isVisible());
  ASSERT_TRUE(view_->_tool_buttons.contains("pointer"));
  // The counts are exact, so adding or removing a tool means changing them here.
  EXPECT_EQ(view_->_tool_buttons.size(), 16);
  EXPECT_EQ(view_->_tool_action_buttons.size(), 1);
  for (auto it = view_->_tool_buttons.cbegin(); it != view_->_tool_buttons.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    // Exactly one button is checked, the pointer's, and each button carries its map key as its
    // toolMode property.
    EXPECT_EQ(it.value()->isChecked(), it.key() == "pointer");
    EXPECT_EQ(it.value()->property("toolMode").toString(), it.key());
  }
  EXPECT_EQ(view_->_tool_mode, "pointer");
  EXPECT_EQ(view_->_replay_controls->objectName(), "nativeReplayControls");
  EXPECT_EQ(view_->_crosshair_time_badge->objectName(), "nativeCrosshairTimeBadge");
  EXPECT_EQ(view_->_zoom_box_band->objectName(), "nativeZoomBox");
  EXPECT_EQ(view_->_drawing_lock_badge->size(), QSize(24, 24));
}

TEST_F(FrameTest, ToolButtonClickSwitchesModeAndUnknownModesFallBackToPointer) {
  view_->_tool_buttons.value("trend")->click();
  EXPECT_EQ(view_->_tool_mode, "trend");
  EXPECT_TRUE(view_->_tool_buttons.value("trend")->isChecked());
  EXPECT_FALSE(view_->_tool_buttons.value("pointer")->isChecked());
  // An unknown mode is not ignored: it ends the trend mode and checks the pointer button again.
  view_->drawing_tools()->_set_tool_mode("laser");
  EXPECT_EQ(view_->_tool_mode, "pointer");
  EXPECT_TRUE(view_->_tool_buttons.value("pointer")->isChecked());
}

TEST(ChartBridge, DeclaresItsTwentySignalsInOrder) {
  const QStringList want{"history_before_requested",     "timeframe_minutes_requested",
                         "crosshair_moved",              "drawings_changed",
                         "view_state_changed",           "replay_event",
                         "reset_view_requested",         "undo_requested",
                         "redo_requested",               "price_alert_add_requested",
                         "price_alert_update_requested", "price_alert_delete_requested",
                         "price_alert_edit_requested",   "pending_order_set_requested",
                         "pending_order_cancel_requested", "trade_line_action_requested",
                         "line_action_menu_requested",   "magic_trade_requested",
                         "parallel_trade_requested",     "trade_tool_mode_changed"};
  const QMetaObject& mo = NativeChartBridge::staticMetaObject;
  QStringList got;
  // Starting at methodOffset() skips the inherited methods, and the meta-object lists signals in
  // the order of their declaration. A default argument on a signal would add a second entry of the
  // same name and fail the comparison.
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
    if (mo.method(i).methodType() == QMetaMethod::Signal) got.append(QString::fromLatin1(mo.method(i).name()));
  }
  EXPECT_EQ(got, want);
}

TEST_F(FrameTest, DrawingsEmitCarriesContextAndStopsWhileMuted) {
  view_->set_context("eurusd", "m5");
  // Created after the context is set, so only the explicit emit below is counted.
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  view_->drawing_tools()->_emit_drawings_state();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), "EURUSD");
  EXPECT_EQ(spy.at(0).at(1).toString(), "M5");
  EXPECT_EQ(spy.at(0).at(2).toString(), "{\"v\":2,\"engine\":\"native\",\"shapes\":[]}");
  // Muting drops the emit altogether, so the count stays at 1.
  view_->_drawings_muted = true;
  view_->drawing_tools()->_emit_drawings_state();
  EXPECT_EQ(spy.count(), 1);
}

// The ten bars start at 1000 and are 60 s apart, so the last one is at 1540. Position 12 lies
// beyond it and gives 1720.
TEST_F(FrameTest, MagnetHoverPassesValuesThroughWithTheBarTime) {
  view_->set_candles(make_bars(10, 1000, 60));
  const auto [x, y, t] = view_->drawing_tools()->_magnet_hover_values(12.0, 1.2345);
  EXPECT_DOUBLE_EQ(x, 12.0);
  EXPECT_DOUBLE_EQ(y, 1.2345);
  EXPECT_EQ(t, 1000 + 12 * 60);  // unclamped: extrapolated past the last bar
}

// Having a view is enough for the database file to exist; no template is saved here.
TEST_F(FrameTest, TemplateStoreIsOpenedInTheDataFolder) {
  ASSERT_NE(view_->tool_theme_bridge(), nullptr);
  EXPECT_TRUE(view_->tool_theme_bridge()->db_path().startsWith(home_.data_dir()));
  EXPECT_TRUE(QFileInfo::exists(home_.data_dir() + "/orvanta_cache.sqlite"));
}

}  // namespace
}  // namespace orvanta::test
