// Chart panel state that outlives or precedes the chart body: reset-view
// defaults, precision, bars, settings merge, Sync Tools, overlays, identity
// and the sessions configuration.

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/panel_sessions.h"
#include "ui/panel/trade_bar.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

using ChartPanelStateTest = ChartPanelTest;

// Checks what a chart panel keeps on its own side and what it passes to the chart view. Several
// tests set values while there is no body, then call ensure_chart_body and read the view's fields,
// so a value lost on the way shows up as a default. Others need no body: the loading and error
// overlays, the Sync Tools flag, and the sessions configuration, which both the settings and the
// toggles write to. Setters that take loose values are run through tables of zero, negative,
// absent and unreadable input.
TEST_F(ChartPanelStateTest, ResetViewDefaultsAreClampedWithFallbacks) {
  struct Case {
    const char* name;
    QVariant zoom;
    QVariant margin;
    int expected_zoom;
    int expected_margin;
  };
  // A zoom of 0 means the default 200, while 5 is raised to the minimum of 10. For the margin,
  // absent and unreadable differ: an empty QVariant gives 0, the text "x" gives 20.
  const QList<Case> cases = {
      {"zeros", 0, 0, 200, 0},
      {"small and negative", 5, -3, 10, 0},
      {"ordinary", 300, 15, 300, 15},
      {"absent values", QVariant(), QVariant(), 200, 0},
      {"not numbers", QStringLiteral("abc"), QStringLiteral("x"), 200, 20},
      {"numeric texts", QStringLiteral("120"), QStringLiteral("7"), 120, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartPanel& p = panel();
    p.set_reset_view_defaults(c.zoom, c.margin);
    EXPECT_EQ(p.default_zoom(), c.expected_zoom);
    EXPECT_EQ(p.right_margin_bars(), c.expected_margin);
  }
}

TEST_F(ChartPanelStateTest, ForwardingWithoutBodyFailsAndKeepsPendingState) {
  ChartPanel& p = panel();
  EXPECT_FALSE(p.has_chart_body());
  // Without a body, bars are refused with false; the same call succeeds at the end of the test,
  // once the body exists.
  EXPECT_FALSE(p.set_bars(generated_bars(5)));
  EXPECT_FALSE(p.apply_live_tail_updates(generated_bars(1)));
  // Precision set this early has no view to go to, so the panel must hold it until the body is
  // built. With 5 digits, 1.08 then reads 1.08000.
  p.set_precision(5, 0.00001);
  ASSERT_TRUE(p.ensure_chart_body());
  ASSERT_NE(p.view, nullptr);
  EXPECT_TRUE(p.has_chart_body());
  // Kept to prove that the second ensure_chart_body leaves the same view in place.
  NativeChartView* first = p.view;
  EXPECT_TRUE(p.ensure_chart_body()) << "a second call builds nothing";
  EXPECT_EQ(p.view, first);
  EXPECT_EQ(p.view->_price_precision, 5);
  EXPECT_EQ(p.view->_format_price_value(1.08), "1.08000");
  EXPECT_EQ(p.view->_ctx_symbol, "EURUSD");
  EXPECT_TRUE(p.set_bars(generated_bars(50)));
}

TEST_F(ChartPanelStateTest, BarsAndOverlaysStayAboveTheNewBody) {
  ChartPanel& p = shown_panel_with_body(900, 560);
  // Takes the topmost child at a point of the overlay and climbs its parents, so hitting a button
  // inside the header counts as hitting the header. A point with no child gives false.
  auto on_top = [&](QWidget* expected, QPoint pos) {
    for (QWidget* w = p._overlay->childAt(pos); w; w = w->parentWidget()) {
      if (w == expected) return true;
    }
    return false;
  };
  EXPECT_TRUE(on_top(p._header, QPoint(p._overlay->width() - 30, 10)));
  EXPECT_TRUE(on_top(p._trade_panel, p._trade_panel->geometry().center()));
  EXPECT_TRUE(on_top(p._bottom_bar, p._bottom_bar->geometry().center()));
  EXPECT_TRUE(on_top(p.view, QPoint(450, 300)));
  // The loading cover must win over the chart at (450, 400) but not over the header, which is
  // probed at the same point as before.
  p.set_loading(true);
  EXPECT_TRUE(on_top(p._full_loading_overlay, QPoint(450, 400)));
  EXPECT_TRUE(on_top(p._header, QPoint(p._overlay->width() - 30, 10))) << "the header stays usable";
}

TEST(ChartPanelEagerBodyTest, PanelBuiltWithoutDeferGetsItsBodyAtOnce) {
  TempHome home;
  // The last argument turns deferral off, so the body is built inside the constructor, before the
  // symbols are filled in. That is why the view's context symbol is still empty while the panel
  // already answers EURUSD.
  ChartPanel p({"eurusd", "xauusd"}, {}, nullptr, false);
  ASSERT_TRUE(p.has_chart_body());
  EXPECT_EQ(p.view->_ctx_symbol, "") << "the body came before the symbol list";
  EXPECT_EQ(p.symbol(), "EURUSD");
  p.set_selection("XAUUSD", "H1");
  // Going from H1 to M1 is a real change, so the notification runs and has to skip the empty
  // callback.
  p.tf_combo->setCurrentIndex(0);  // no callback given: nothing to call
  EXPECT_EQ(p.timeframe(), "M1");
}

TEST_F(ChartPanelStateTest, BodyGetsIdentityAndSwitchState) {
  ChartPanel& p = panel();
  // The ids are set before the body exists; the new view must receive them along with the default
  // sessions time zone.
  p.set_chart_id(3);
  p.set_panel_id(2);
  p.price_scale_toggle->setChecked(false);
  ASSERT_TRUE(p.ensure_chart_body());
  EXPECT_EQ(p.view->_chart_id, 3);
  EXPECT_EQ(p.view->_panel_id, 2);
  EXPECT_EQ(p.view->_sessions_cfg.value("base_tz", ""), "fixed:+03:30");
}

TEST_F(ChartPanelStateTest, IdentityValuesAreNormalised) {
  struct Case {
    const char* name;
    QVariant chart;
    QVariant panel;
    int expected_chart;
    int expected_panel;
  };
  // Chart ids fall back to 1 for zero and for unreadable text. Panel ids fall back to 0, which is
  // itself a valid value, and numeric texts are accepted for both.
  const QList<Case> cases = {
      {"plain", 4, 3, 4, 3},
      {"zero chart id", 0, 0, 1, 0},
      {"unreadable", QStringLiteral("x"), QStringLiteral("y"), 1, 0},
      {"texts", QStringLiteral("7"), QStringLiteral("6"), 7, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartPanel& p = panel();
    p.set_chart_id(c.chart);
    p.set_panel_id(c.panel);
    EXPECT_EQ(p.chart_id, c.expected_chart);
    EXPECT_EQ(p.panel_id(), c.expected_panel);
  }
  ChartPanel& p = panel();
  // Outer blanks and both trailing slashes are removed; the slashes inside the address stay.
  p.set_api_base_url(QStringLiteral("  https://data.example.test/backend/api// "));
  EXPECT_EQ(p._api_base_url, "https://data.example.test/backend/api");
}

// The merge goes from the theme part to the shared part to the panel's overrides, and later layers
// win key by key. The grid width is 1 or 2 by theme but ends as 3 from the shared part, and an
// overridden background leaves the dark upColor as it was.
TEST_F(ChartPanelStateTest, SettingsMergeLayersThemeSharedAndOverrides) {
  const Json settings = {
      {"light", {{"backgroundColor", "#ffffff"}, {"upColor", "#00aa00"}, {"gridLineWidth", 1}}},
      {"dark", {{"backgroundColor", "#0b0f14"}, {"upColor", "#26a69a"}, {"gridLineWidth", 2}}},
      {"shared", {{"showPriceTimeBar", false}, {"gridLineWidth", 3}}},
  };
  struct Case {
    const char* name;
    QString mode;
    Json overrides;
    std::string background;
    std::string up;
  };
  const QList<Case> cases = {
      {"Light picks the light part", "Light", Json::object(), "#ffffff", "#00aa00"},
      {"system picks the light part", "system", Json::object(), "#ffffff", "#00aa00"},
      {"DARK picks the dark part", "DARK", Json::object(), "#0b0f14", "#26a69a"},
      {"empty counts as dark", "", Json::object(), "#0b0f14", "#26a69a"},
      {"overrides win", "dark", Json{{"backgroundColor", "#123456"}}, "#123456", "#26a69a"},
  };
  ChartPanel& p = panel();
  ASSERT_TRUE(p.ensure_chart_body());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.set_panel_overrides(c.overrides);
    // Switched on again for every case, because the pass before left it off and the check below
    // would then hold without any work done.
    p.price_scale_toggle->setChecked(true);
    p.apply_chart_panel_settings(settings, c.mode);
    const Json& merged = p.view->_chart_panel_settings;
    EXPECT_EQ(merged.value("backgroundColor", ""), c.background);
    EXPECT_EQ(merged.value("upColor", ""), c.up);
    EXPECT_EQ(merged.value("gridLineWidth", 0), 3) << "shared wins over the theme part";
    EXPECT_FALSE(p.price_scale_toggle->isChecked()) << "the switch follows showPriceTimeBar";
  }
}

// By default the setter is silent and only moves the flag and the button. With the second argument
// true it emits even though the flag was already false, and a click on the button always counts as
// a change.
TEST_F(ChartPanelStateTest, SyncToolsFlagAndSignal) {
  ChartPanel& p = panel();
  QSignalSpy spy(&p, &ChartPanel::sync_tools_toggled);
  EXPECT_TRUE(p.sync_tools_enabled());
  p.set_sync_tools_enabled(false);
  EXPECT_FALSE(p.sync_tools_enabled());
  EXPECT_FALSE(p.sync_btn->isChecked());
  EXPECT_EQ(spy.count(), 0);
  p.set_sync_tools_enabled(false, true);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_FALSE(spy.at(0).at(0).toBool());
  p.sync_btn->click();
  EXPECT_TRUE(p.sync_tools_enabled());
  ASSERT_EQ(spy.count(), 2);
  EXPECT_TRUE(spy.at(1).at(0).toBool());
}

TEST_F(ChartPanelStateTest, LoadingAndErrorOverlays) {
  ChartPanel& p = panel();
  p.resize(800, 500);
  // Shown for real, since isVisible is false for children of a hidden panel.
  p.show();
  p.set_loading_message(QStringLiteral("Checking local cache...\nsecond line"));
  EXPECT_EQ(p._full_loading->text(), "Checking local cache...\nsecond line");
  // The small label takes only the first line of the message; the full overlay keeps all of it.
  EXPECT_EQ(p._loading->text(), "Checking local cache...");
  p.set_loading(true);
  EXPECT_TRUE(p._full_loading_overlay->isVisible());
  EXPECT_TRUE(p._loading->isVisible());
  EXPECT_EQ(p._full_loading_overlay->styleSheet(), p._overlay_style_loading);
  EXPECT_EQ(p._full_loading_overlay->geometry().top(), 28) << "the header stays usable";

  // A blank error text is replaced by "Error", and the error state hides the small loading label
  // while the overlay stays.
  p.set_error_overlay(QStringLiteral("   "));
  EXPECT_EQ(p._full_loading->text(), "Error");
  EXPECT_EQ(p._full_loading_overlay->styleSheet(), p._overlay_style_error);
  EXPECT_FALSE(p._loading->isVisible());
  // Text from outside stays plain.
  p.set_error_overlay(QStringLiteral("<b>bad</b>"));
  EXPECT_EQ(p._full_loading->textFormat(), Qt::PlainText);
  // Ending the loading state also takes down an error overlay.
  p.set_loading(false);
  EXPECT_FALSE(p._full_loading_overlay->isVisible());

  p.set_loading_message(QString());
  EXPECT_EQ(p._full_loading->text(), "Loading ...");

  // The button on the overlay and the one in the panel emit the same signal, so two clicks give a
  // count of two.
  QSignalSpy reload(&p, &ChartPanel::load_data_requested);
  p._full_reload_btn->click();
  p.load_data_btn->click();
  EXPECT_EQ(reload.count(), 2);
}

TEST_F(ChartPanelStateTest, SessionsSettingsAndTogglesFillTheConfiguration) {
  ChartPanel& p = panel();
  // Settings that are not an object leave the configuration alone, so show_times keeps its default
  // of true.
  p.apply_sessions_settings(Json::array());  // ignored
  EXPECT_EQ(p._sessions_cfg["show_times"], true);
  // Keys left out keep their defaults: base_tz is not given here and stays at the fixed offset.
  p.apply_sessions_settings(Json{{"show_times", false},
                                 {"colors", {{"asia", {{"color", "#FACC15"}, {"opacity", 0.1}}}}},
                                 {"times", {{"AsiaStart", "01:00"}}}});
  EXPECT_EQ(p._sessions_cfg["show_times"], false);
  EXPECT_EQ(p._sessions_cfg["base_tz"], "fixed:+03:30");
  EXPECT_EQ(p._sessions_cfg["colors"]["asia"]["color"], "#FACC15");
  EXPECT_EQ(p._sessions_cfg["times"]["AsiaStart"], "01:00");
  // Hours and colours are treated differently here: an empty times map keeps the earlier hours,
  // while the colours, absent from these settings, end up as an empty object.
  p.apply_sessions_settings(Json{{"times", Json::object()}, {"base_tz", "UTC"}});
  p.session_btn()->setChecked(false);
  EXPECT_EQ(p._sessions_cfg["times"]["AsiaStart"], "01:00") << "an empty map keeps the hours";
  EXPECT_EQ(p._sessions_cfg["base_tz"], "UTC");
  EXPECT_EQ(p._sessions_cfg["colors"], Json::object());

  struct Case {
    const char* name;
    QToolButton* clicked;
    QToolButton* twin;
    const char* key;
  };
  const QList<Case> cases = {
      {"bottom D mirrors the hidden day toggle", p._btn_D, p.day_sep_btn(), "day"},
      {"hidden week toggle mirrors bottom W", p.week_sep_btn(), p._btn_W, "week"},
      {"month has no twin", p.month_sep_btn(), nullptr, "month"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // setChecked emits toggled when the state changes, so the panel's handler runs as it would for
    // a click. The twin has to follow in both directions, whichever of the two was moved.
    c.clicked->setChecked(true);
    if (c.twin) {
      EXPECT_TRUE(c.twin->isChecked());
    }
    if (c.key) {
      EXPECT_EQ(p._sessions_cfg["separators"][c.key], true);
    } else {
      EXPECT_EQ(p._sessions_cfg["enabled"], true);
    }
    c.clicked->setChecked(false);
    if (c.twin) {
      EXPECT_FALSE(c.twin->isChecked());
    }
  }
}

TEST_F(ChartPanelStateTest, SessionsToggleTakesHoursFromTheSessionsSource) {
  // Declared before the stub that counts into it by reference, so it outlives that stub.
  int requests = 0;
  // Replaces the request function for this scope and answers each call with an error, so the test
  // needs no network and takes the path of a server that does not answer.
  ScopedSessionHoursDeps deps({{}, [&](const HttpRequest&) {
                                 ++requests;
                                 HttpResponse r;
                                 r.error = HttpErrorKind::Other;
                                 r.error_text = QStringLiteral("refused");
                                 return r;
                               }});
  struct Case {
    const char* name;
    Json settings;
    Json expected_times;
    bool may_request;
  };
  // With automatic mode off, the user's own hours are used and no request may go out. With it on,
  // the failed request leads to the built-in hours; whether one was made is not checked, as
  // may_request only permits it.
  const QList<Case> cases = {
      {"user's hours while automatic mode is off",
       Json{{"auto", false}, {"times", {{"AsiaStart", "01:00"}, {"AsiaEnd", "09:00"}}}},
       Json{{"AsiaStart", "01:00"}, {"AsiaEnd", "09:00"}}, false},
      {"built-in hours when the server does not answer", Json{{"auto", true}}, builtin_session_times(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    requests = 0;
    ChartPanel& p = panel();
    p.set_api_base_url(QStringLiteral("http://127.0.0.1:9/backend/api"));
    p.apply_sessions_settings(c.settings);
    QSignalSpy announced(&p, &ChartPanel::session_times_updated);
    p._btn_S->setChecked(true);
    EXPECT_EQ(p._sessions_cfg["enabled"], true);
    EXPECT_TRUE(p.session_btn()->isChecked()) << "the hidden twin follows silently";
    EXPECT_EQ(p._sessions_cfg["times"], c.expected_times);
    // Neither the user's hours nor the built-in ones count as an update, so the signal stays quiet
    // in both cases.
    EXPECT_EQ(announced.count(), 0);
    if (!c.may_request) { EXPECT_EQ(requests, 0); }
  }
}

TEST_F(ChartPanelStateTest, TextToggleAndTopButtonFactories) {
  ChartPanel& p = panel();
  struct Case {
    const char* text;
    const char* shown;
  };
  // The text is trimmed and cut to two characters, so "Sessions" becomes "Se" and " M " becomes
  // "M". Nothing but blanks gives "?", so that a button never appears without a label.
  for (const Case& c : {Case{"Sessions", "Se"}, Case{"   ", "?"}, Case{" M ", "M"}}) {
    SCOPED_TRACE(c.text);
    // The test takes ownership of the button the factory returns and deletes it at the end of each
    // pass.
    std::unique_ptr<QToolButton> b(p._mk_text_toggle_btn(c.text, "tip"));
    EXPECT_EQ(b->text(), c.shown);
    EXPECT_TRUE(b->isCheckable());
    EXPECT_EQ(b->size(), QSize(28, 28));
  }
  EXPECT_EQ(p.reset_view_btn->property("iconName").toString(), "view");
  EXPECT_EQ(p.reset_view_btn->toolTip(), "Reset View");
  EXPECT_TRUE(p.reset_view_btn->text().isEmpty());
  EXPECT_EQ(p.session_btn()->parent(), nullptr) << "hidden toggles are never shown";
  EXPECT_TRUE(p.session_btn()->isHidden());
}

}  // namespace
}  // namespace orvanta::test
