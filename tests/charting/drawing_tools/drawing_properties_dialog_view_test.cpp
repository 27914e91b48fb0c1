// The properties dialog run from a real chart view: the bar's properties
// button opens it for the selected drawing, an accepted result lands as one
// undo step, and anything else leaves the drawing alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/drawing_properties_dialog.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/view/native_chart_bridge.h"
#include "widgets/color_picker.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// Bar index to epoch seconds at one minute a bar, so T(120) is 1700007200. The LL factor makes the
// product 64-bit before it is added.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Builds a flat shape record with two time and price anchors. Style stays a nested object, which
// is where the tests look for what the bar and the dialog wrote.
Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2, Json style) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}

// Fixture with a live chart view, a spy on its drawings_changed signal and a record of what each
// dialog run saw. The helpers reach into the view's underscore members, so renaming those breaks
// these tests.
class DrawingPropertiesDialogViewTest : public ChartTest {
 protected:
  // The base set-up comes first because the later lines use view_. The spy is attached last, so
  // changes signalled while the window settles are not counted.
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
    set_view(100, 200, 9.0, 11.0);
    settle();
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  }
  // The spy is dropped before the base teardown, while the bridge it listens to is still in place.
  void TearDown() override {
    spy_.reset();
    ChartTest::TearDown();
  }
  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  DrawingPropertiesPanel* bar() const { return view_->_ensure_drawing_properties_panel(); }
  // Replaces the whole drawing set. Callers must select again afterwards and take their undo
  // baseline from there.
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
  }
  // Clearing the spy at the end makes later counts start after the selection. The undo list is not
  // cleared, so tests compare against a step count they read themselves. A failed ASSERT here
  // leaves only this helper; the calling test goes on.
  void select(const char* id) {
    ASSERT_TRUE(d()._focus_drawing_for_direct_interaction(id));
    settle();
    spy_->clear();
  }
  // The id must belong to a shape that is present, since the result is dereferenced at once. The
  // lookup runs again on each call, so assertions after an edit or an undo read the current
  // record.
  const Json& shape(const char* id) const { return *d()._shape_by_id(id); }
  const Json& style(const char* id) const { return shape(id)["style"]; }
  qsizetype undo_steps() const { return view_->_drawings_history_undo.size(); }
  // The newest undo entry sits at the front of the list, which must not be empty here.
  QString last_op() const {
    return QString::fromStdString(view_->_drawings_history_undo.front().value("op", std::string()));
  }
  // Runs the dialog through `edit`, then closes it with `code`; records what ran.
  ModalRunner answer(std::function<void(DrawingPropertiesDialog&)> edit, int code = QDialog::Accepted) {
    // The edit is moved into the closure, so the runner can outlive the call that made it. It also
    // captures the fixture, and the code it returns stands for the user's OK or Cancel.
    return [this, edit = std::move(edit), code](QDialog& dialog) {
      auto* props = qobject_cast<DrawingPropertiesDialog*>(&dialog);
      EXPECT_NE(props, nullptr);
      // The cast to int is needed: both returns of the lambda must deduce one type, and `code` is
      // an int.
      if (!props) return int(QDialog::Rejected);
      // Kind and theme are copied out here because the assertions run after the dialog has
      // finished. The run count adds up over a whole test and is not reset between dialogs.
      ++runs_;
      last_kind_ = props->kind();
      last_theme_ = props->theme();
      EXPECT_EQ(props->parentWidget(), view_.get());
      if (edit) edit(*props);
      return code;
    };
  }
  // Controls are looked up by their style key, and the cast result is used unchecked, so the key
  // must name a control of exactly this kind.
  static void set_text(DrawingPropertiesDialog& dialog, const char* text) {
    qobject_cast<QPlainTextEdit*>(dialog.control("text"))->setPlainText(text);
  }
  static void set_int(DrawingPropertiesDialog& dialog, const char* key, int value) {
    qobject_cast<QSpinBox*>(dialog.control(key))->setValue(value);
  }

  std::unique_ptr<QSignalSpy> spy_;
  int runs_ = 0;
  QString last_kind_;
  QString last_theme_;
};

// Mixes bar and dialog edits on two shapes to show that the dialog merges its result into the
// style instead of replacing it, and that several edits in one dialog make one undo step.
TEST_F(DrawingPropertiesDialogViewTest, BoxAndFibRestyleFromTheBarAndTheDialogOneStepEach) {
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2, {{"fillColor", "#223344"}, {"lineWidth", 1}}),
                          two_point("f", "fib", 150, 9.4, 180, 10.6, {{"strokeColor", "#d4af37"}})}));
  ScopedColorPicker picker([](const ColorPickRequest&) { return std::optional<QColor>(QColor(255, 0, 0)); });

  // The box: width from the bar, then its annotation from the dialog.
  select("b");
  // Read after select(), so nothing that selecting may add is counted as part of the edits.
  qsizetype steps = undo_steps();
  // Emitting the bar's signal directly exercises the view's handler without going through the
  // combo box.
  emit bar()->width_requested(3);
  EXPECT_EQ(style("b")["lineWidth"], 3);
  EXPECT_EQ(undo_steps(), steps + 1);
  {
    ScopedModalRunner runner(answer([](DrawingPropertiesDialog& dialog) {
      set_text(dialog, "Supply");
      set_int(dialog, "fontSize", 18);
    }));
    // Cleared again so that the single signal expected below belongs to the dialog, not to the
    // width change before it.
    spy_->clear();
    QTest::mouseClick(bar()->properties_button(), Qt::LeftButton);
    settle();
  }
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(last_kind_, "box");
  EXPECT_EQ(last_theme_, "dark");
  EXPECT_EQ(style("b")["text"], "Supply");
  EXPECT_EQ(style("b")["fontSize"], 18);
  EXPECT_EQ(style("b")["lineWidth"], 3);  // the bar's change survives the merge
  EXPECT_EQ(style("b")["fillColor"], "#223344");
  EXPECT_FALSE(style("b").contains("fontFamily"));  // no family picked, none stored
  EXPECT_EQ(undo_steps(), steps + 2);
  EXPECT_EQ(last_op(), "properties");
  EXPECT_EQ(spy_->count(), 1);

  // The fib: colour from the bar, then a red guide, width and default levels
  // from the dialog.
  select("f");
  // A fresh baseline for the second shape: one step for the bar's colour and one for the dialog
  // give steps + 2, although the dialog changes three things.
  steps = undo_steps();
  emit bar()->color_requested("#00ff00");
  EXPECT_EQ(style("f")["strokeColor"], "#00ff00");
  {
    ScopedModalRunner runner(answer([](DrawingPropertiesDialog& dialog) {
      QTest::mouseClick(qobject_cast<ColorSwatchButton*>(dialog.control("strokeColor")), Qt::LeftButton);
      set_int(dialog, "lineWidth", 4);
      // Reset comes after the colour pick, and the level at index 2 is expected in the newly
      // picked red.
      QTest::mouseClick(dialog.reset_button(), Qt::LeftButton);
    }));
    QTest::mouseClick(bar()->properties_button(), Qt::LeftButton);
    settle();
  }
  EXPECT_EQ(last_kind_, "fib");
  EXPECT_EQ(style("f")["strokeColor"], "#ff0000");
  EXPECT_EQ(style("f")["lineWidth"], 4);
  // Fatal on a wrong size, because the next line indexes into the array.
  ASSERT_EQ(style("f")["fibLevels"].size(), 6u);
  EXPECT_EQ(style("f")["fibLevels"][2]["color"], "#ff0000");
  EXPECT_EQ(undo_steps(), steps + 2);

  // One undo takes back the dialog's whole change and nothing of the bar's.
  ASSERT_TRUE(d()._undo_drawings_history());
  // Back to the bar's green, not the original #d4af37: the undo went one step, to the state
  // between the two edits.
  EXPECT_EQ(style("f")["strokeColor"], "#00ff00");
  EXPECT_FALSE(style("f").contains("fibLevels"));
  EXPECT_FALSE(style("f").contains("lineWidth"));
}

// A text drawing keeps its text on the shape itself, not in its style, and has a single anchor
// under t and p. The same dialog is first cancelled, then accepted with an empty text.
TEST_F(DrawingPropertiesDialogViewTest, TextAndLightThemeAndCancel) {
  set_shapes(Json::array({Json{{"id", "t"}, {"type", "text"}, {"t", T(150)}, {"p", 10.0}, {"text", "Note"},
                               {"style", {{"fontSize", 12}}}}}));
  view_->set_theme("light");
  select("t");
  const qsizetype steps = undo_steps();
  {
    // Cancelled: whatever was typed is dropped.
    ScopedModalRunner runner(answer([](DrawingPropertiesDialog& dialog) { set_text(dialog, "Gone"); },
                                    QDialog::Rejected));
    d()._open_selected_drawing_properties_dialog();
  }
  EXPECT_EQ(last_theme_, "light");
  EXPECT_EQ(shape("t")["text"], "Note");
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(spy_->count(), 0);
  {
    ScopedModalRunner runner(answer([](DrawingPropertiesDialog& dialog) { set_text(dialog, ""); }));
    d()._open_selected_drawing_properties_dialog();
  }
  // Accepting an empty text stores the word "Text" in place of "Note", and it must land on the
  // shape with no copy left in the style.
  EXPECT_EQ(shape("t")["text"], "Text");
  EXPECT_FALSE(style("t").contains("text"));
  EXPECT_EQ(undo_steps(), steps + 1);
}

TEST_F(DrawingPropertiesDialogViewTest, OpensOnlyForAPropertiesKindOnTheSameSelection) {
  set_shapes(Json::array({two_point("a", "arrow", 110, 9.5, 130, 9.9, {{"lineWidth", 2}}),
                          two_point("r", "rr", 140, 9.5, 160, 9.8, {{"tag", "auto_rr_snapshot"}}),
                          two_point("l", "trend", 150, 9.2, 170, 9.7, {{"lineWidth", 2}}),
                          two_point("m", "trend", 160, 9.3, 190, 9.9, {{"lineWidth", 2}})}));
  // Stays installed for the whole test, so a dialog that opened against the rules would be counted
  // and its "Label" would show up in the payload.
  ScopedModalRunner runner(answer([](DrawingPropertiesDialog& dialog) { set_text(dialog, "Label"); }));
  const Json before = view_->_drawings_payload();

  // Three refusals in a row: nothing selected, a kind without a properties dialog, and a shape
  // tagged as a snapshot.
  view_->_selected_drawing_id.reset();
  d()._open_selected_drawing_properties_dialog();
  select("a");
  d()._open_selected_drawing_properties_dialog();
  view_->_selected_drawing_id = QStringLiteral("r");  // automatic snapshots never get the dialog
  d()._open_selected_drawing_properties_dialog();
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(view_->_drawings_payload(), before);

  // The selection moved while the dialog ran: the result is dropped.
  select("l");
  {
    // This inner runner answers while it is in scope. The run count was 0 until now, so it ends at
    // exactly 1.
    ScopedModalRunner moving(answer([this](DrawingPropertiesDialog& dialog) {
      set_text(dialog, "Meant for l");
      // Switches the selection while the dialog is still open, then returns Accepted. Comparing
      // the whole payload afterwards proves that neither l nor m took the text.
      view_->_selected_drawing_id = QStringLiteral("m");
    }));
    d()._open_selected_drawing_properties_dialog();
  }
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(view_->_drawings_payload(), before);
}

// The bar and the dialog as the view shows them, in both themes; the images
// land in the build tree (or ORVANTA_GRAB_DIR) for a look by eye.
TEST_F(DrawingPropertiesDialogViewTest, GrabbedFromTheViewInBothThemes) {
  QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
  QDir().mkpath(dir);
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 150, 10.4,
                                    {{"fillColor", "#22c55e"}, {"strokeColor", "#ef4444"}, {"text", "Zone"}})}));
  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    view_->set_theme(theme);
    select("b");
    ASSERT_TRUE(bar()->isVisible());
    const QString view_path = QDir(dir).filePath(QStringLiteral("view_style_bar_%1.png").arg(theme));
    ASSERT_TRUE(view_->grab().toImage().save(view_path));
    std::printf("view with style bar image: %s\n", qPrintable(view_path));
    QImage shown;
    {
      ScopedModalRunner runner(answer(
          [&](DrawingPropertiesDialog& dialog) {
            // Shown and given a round of events so that layout and styling are in place before the
            // grab. The image is kept outside the lambda because the checks run after the dialog
            // has closed.
            dialog.show();
            QCoreApplication::processEvents();
            shown = dialog.grab().toImage();
            dialog.hide();
          },
          QDialog::Rejected));
      QTest::mouseClick(bar()->properties_button(), Qt::LeftButton);
    }
    ASSERT_FALSE(shown.isNull());
    const QString path = QDir(dir).filePath(QStringLiteral("view_properties_dialog_%1.png").arg(theme));
    ASSERT_TRUE(shown.save(path));
    std::printf("properties dialog image: %s\n", qPrintable(path));
    // Samples a point near the bottom left corner, 4 pixels in from the edge, where the dialog's
    // plain background is expected.
    EXPECT_EQ(shown.pixelColor(4, shown.height() - 4),
              QColor(QLatin1String(theme) == QLatin1String("dark") ? "#0f141b" : "#ffffff"));
  }
}

}  // namespace
}  // namespace orvanta::test
