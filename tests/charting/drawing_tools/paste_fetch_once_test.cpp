// One Ctrl+V on the chart reads the clipboard once, also when its text is
// not a drawing of this program and the paste leaves it alone.

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"

namespace orvanta::test {
namespace {

// Another program's text: fetched from the platform on every request.
class ForeignText : public QMimeData {
 public:
  explicit ForeignText(QByteArray utf8) : utf8_(std::move(utf8)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mime) const override { return mime == QLatin1String("text/plain"); }
  // Mutable because retrieveData is const and still has to count.
  mutable int fetches = 0;

 protected:
  // QMimeData calls this whenever its contents are asked for. Only requests for plain text count,
  // and the answer comes in the type asked for: a decoded string, or else the raw bytes.
  QVariant retrieveData(const QString& mime, QMetaType type) const override {
    if (mime != QLatin1String("text/plain")) return {};
    ++fetches;
    if (type.id() == QMetaType::QString) return QString::fromUtf8(utf8_);
    return utf8_;
  }

 private:
  QByteArray utf8_;
};

class PasteFetchOnceTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(300));
    settle();
    set_view(100, 200, 1.09, 1.11);
    settle();
    // The clipboard outlives a single test, so it is emptied both before and after.
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    ChartTest::TearDown();
  }
  size_t count() const { return view_->_drawings_payload()["shapes"].size(); }
};

TEST_F(PasteFetchOnceTest, OneCtrlVFetchesAnotherProgramsTextOnce) {
  const Json trend = Json{{"id", "t"},  {"type", "trend"}, {"t1", 1700000000 + 60 * 120}, {"p1", 1.095},
                          {"t2", 1700000000 + 60 * 140}, {"p2", 1.1}, {"locked", false}, {"style", Json::object()}};
  struct Case {
    const char* name;
    QByteArray text;
    bool own_copy;  // the view's last copy stands in for foreign text
    size_t added;
  };
  // Foreign text adds nothing by itself. With a copy of the view's own, the paste falls back to
  // that copy and adds one shape. A text that has the drawing prefix but cannot be parsed adds
  // nothing.
  const Case cases[] = {
      {"plain words, nothing copied", "hello from another program", false, 0},
      {"plain words with the view's own copy", "hello from another program", true, 1},
      {"a broken drawing text", QByteArray(DRAWING_CLIPBOARD_PREFIX) + "{not json", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->drawing_tools()->set_drawings_state(
        Json{{"v", 2}, {"engine", "native"}, {"shapes", Json::array({trend})}});
    settle();
    // Clears what the case before left, or its copy would be pasted in this one.
    view_->_drawing_clipboard_shape.reset();
    if (c.own_copy) view_->_drawing_clipboard_shape = trend;
    auto* data = new ForeignText(c.text);
    // The clipboard takes ownership of data, so the test never deletes it.
    QGuiApplication::clipboard()->setMimeData(data);
    // The counter is read through this pointer, so the clipboard must hand out this very object
    // and not a copy.
    ASSERT_EQ(QGuiApplication::clipboard()->mimeData(), data);
    const size_t before = count();
    // Each place the key can land: the viewport, the canvas, the view.
    for (QWidget* target : {static_cast<QWidget*>(view_->plot_widget()->viewport()),
                            static_cast<QWidget*>(view_->plot_widget()), static_cast<QWidget*>(view_.get())}) {
      // Reads made while the clipboard was set or for the target before must not count.
      data->fetches = 0;
      // Pasted shapes pile up over the three targets, so each one is measured from its own start.
      const size_t at = count();
      target->setFocus();
      QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
      settle();
      // A key that a child leaves unhandled goes on to its parent, so a second handler reading the
      // text would show here as 2.
      EXPECT_EQ(data->fetches, 1) << target->metaObject()->className();
      EXPECT_EQ(count(), at + c.added);
    }
    EXPECT_EQ(count(), before + 3 * c.added);
  }
}

}  // namespace
}  // namespace orvanta::test
