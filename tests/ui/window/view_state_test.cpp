/*
 * Feeds chart view states into the window through its two ways in and checks what the store then
 * holds. Reports from a panel go through _on_panel_view_state, captures through
 * _persist_view_export, and both are kept under the key view_state:SYMBOL:TIMEFRAME, from which
 * the chart loading part must read the same text back. The length limit applies to captures but
 * not to reports.
 */
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "ui/window/drawings_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_drawings.h"

namespace orvanta::test {
namespace {

using ViewStateTest = DrawingsTest;

// Pads with the letter p to exactly the wanted length, so the limit can be tested to the
// character. The length must be at least that of head and tail together.
QString state_of_length(int length) {
  const QString head = QStringLiteral("{\"engine\":\"native\",\"x\":[1,2],\"y\":[3,4],\"pad\":\"");
  const QString tail = QStringLiteral("\"}");
  return head + QString(length - head.size() - tail.size(), QLatin1Char('p')) + tail;
}

TEST_F(ViewStateTest, ReportsAreStoredPerSymbolAndTimeframe) {
  WindowDrawings& d = drawings();
  const QString m5 = "{\"engine\":\"native\",\"x\":[1,5],\"y\":[1,2]}";
  const QString h1 = "{\"engine\":\"native\",\"x\":[7,9],\"y\":[1,2]}";
  const QString long_report = state_of_length(VIEW_STATE_CAPTURE_LIMIT + 1);
  // Symbol and timeframe are trimmed and upper-cased for the key: " eurusd " with "m5" ends up
  // under view_state:EURUSD:M5.
  d._on_panel_view_state(1, " eurusd ", "m5", m5);
  d._on_panel_view_state(0, "EURUSD", "H1", h1);
  // An empty timeframe counts as M1, when storing here and when reading back below.
  d._on_panel_view_state(0, "EURUSD", "", long_report);
  d._on_panel_view_state(0, "EURUSD", "D1", "");
  EXPECT_EQ(last_interacted_, 0);
  EXPECT_EQ(store_->get_kv("view_state:EURUSD:M5"), m5);
  EXPECT_EQ(store_->get_kv("view_state:EURUSD:H1"), h1);
  EXPECT_EQ(store_->get_kv("view_state:EURUSD:M1"), long_report);
  // An empty report leaves no entry at all, not an entry with empty text.
  EXPECT_FALSE(store_->get_kv("view_state:EURUSD:D1").has_value());
  EXPECT_EQ(window().chart_loading()._get_saved_view_state("EURUSD", "M5"), m5);
  EXPECT_EQ(window().chart_loading()._get_saved_view_state("eurusd", ""), long_report);
}

// Captures at a flush: too long, empty and rangeless ones leave the saved
// state as it was.
TEST_F(ViewStateTest, CapturesThatSayNothingAreDropped) {
  const QString good = "{\"engine\":\"native\",\"x\":[1,5],\"y\":[1,2]}";
  struct Case {
    const char* name;
    Json capture;
    bool stored;
  };
  const Case cases[] = {
      {"one character over the limit", Json(state_of_length(VIEW_STATE_CAPTURE_LIMIT + 1).toStdString()), false},
      {"at the limit", Json(state_of_length(VIEW_STATE_CAPTURE_LIMIT).toStdString()), true},
      {"empty text", Json("   "), false},
      {"no visible range", Json("{\"engine\":\"native\",\"x\":[],\"y\":[]}"), false},
      {"a JSON value", Json{{"engine", "native"}, {"x", {3, 4}}, {"y", {5, 6}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowDrawings& d = drawings();
    // Puts the good state back before each capture, so a dropped capture shows as this text still
    // being there.
    d._on_panel_view_state(0, "EURUSD", "M5", good);
    d._persist_view_export("EURUSD", "M5", c.capture);
    const QString saved = store_->get_kv("view_state:EURUSD:M5").value_or(QString());
    // Text is stored trimmed but otherwise as it came; a JSON value is stored as its json_ordinary
    // text.
    const QString expected = c.capture.is_string() ? QString::fromStdString(c.capture.get<std::string>()).trimmed()
                                                   : QString::fromStdString(json_ordinary(c.capture));
    EXPECT_EQ(saved, c.stored ? expected : good);
    EXPECT_EQ(window().chart_loading()._get_saved_view_state("EURUSD", "M5"), c.stored ? expected : good);
  }
}

}  // namespace
}  // namespace orvanta::test
