// Ctrl+V with a clipboard text of any size: a drawing's text over 1 MiB is
// refused unparsed with a status message, smaller ones paste as before, and
// another program's text is fetched from the clipboard once, as bytes.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

constexpr qint64 kStart = 1700000100;
qint64 T(int bar) { return kStart + 900LL * bar; }
constexpr qsizetype kLimit = ChartDrawingTools::MAX_DRAWING_CLIPBOARD_BYTES;

// Text as another program offers it: the platform's data, fetched anew on
// every request, in a class of the platform's own (as Qt's are). Counts the
// fetches and the types they ask for.
class ForeignMimeData : public QMimeData {
 public:
  explicit ForeignMimeData(QByteArray utf8) : utf8_(std::move(utf8)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mime) const override { return mime == QLatin1String("text/plain"); }
  mutable int fetches = 0;
  mutable int string_fetches = 0;

 protected:
  QVariant retrieveData(const QString& mime, QMetaType type) const override {
    if (mime != QLatin1String("text/plain")) return {};
    ++fetches;
    if (type.id() == QMetaType::QString) {
      ++string_fetches;
      return QString::fromUtf8(utf8_);
    }
    return utf8_;
  }

 private:
  QByteArray utf8_;
};

// The chart view inside a main window, as the program shows it, so that a
// status message has a status bar to land on.
class PasteLimitTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    host_ = std::make_unique<QMainWindow>();
    host_->setCentralWidget(view_.get());
    view_->show();  // a reparented widget stays hidden until shown
    host_->resize(900, 600);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    view_->set_context("EURUSD", "M15");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(300, kStart, 900, 1.1));
    settle();
    view_->_manual_y_zoom_locked = true;
    set_view(100, 200, 1.09, 1.11);
    settle();
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", Json::array({trend("t")})}});
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    // The fixture owns the view; the window must not delete it.
    if (host_) host_->takeCentralWidget();
    view_->setParent(nullptr);
    host_.reset();
    ChartTest::TearDown();
  }

  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  size_t count() const { return view_->_drawings_payload()["shapes"].size(); }
  const Json& last() const { return view_->_drawings_payload()["shapes"].back(); }
  QString status() const { return host_->statusBar()->currentMessage(); }

  static Json trend(const char* id) {
    return Json{{"id", id},   {"type", "trend"}, {"t1", T(120)},     {"p1", 1.095},
                {"t2", T(140)}, {"p2", 1.1},      {"locked", false}, {"style", Json{{"text", "trend"}}}};
  }
  // A drawing's clipboard text of exactly `bytes` UTF-8 bytes: a member the
  // reader ignores carries the bulk, blanks after the JSON the rest.
  static std::string drawing_text_of(qsizetype bytes, std::string_view fill = "a") {
    auto text_with = [](const std::string& pad) {
      return std::string(DRAWING_CLIPBOARD_PREFIX) + json_ordinary(Json{{"v", 1}, {"pad", pad}, {"shape", trend("x")}});
    };
    const qsizetype room = bytes - static_cast<qsizetype>(text_with(std::string()).size());
    std::string pad;
    for (qsizetype n = room / static_cast<qsizetype>(fill.size()); n > 0; --n) pad += fill;
    std::string text = text_with(pad);
    text.append(static_cast<size_t>(std::max<qsizetype>(0, bytes - static_cast<qsizetype>(text.size()))), ' ');
    EXPECT_EQ(static_cast<qsizetype>(text.size()), bytes);
    return text;
  }

  // Ctrl+V as the user types it on the chart.
  void press_ctrl_v() {
    QWidget* viewport = view_->plot_widget()->viewport();
    viewport->setFocus();
    QTest::keyClick(viewport, Qt::Key_V, Qt::ControlModifier);
    settle();
  }

  std::unique_ptr<QMainWindow> host_;
};

TEST_F(PasteLimitTest, DrawingTextsUpToOneMebibytePasteAndLargerOnesAreRefusedWithAMessage) {
  const QString refused = QString::fromLatin1(ChartDrawingTools::DRAWING_PASTE_TOO_LARGE_MESSAGE);
  struct Case {
    const char* name;
    qsizetype bytes;
    std::string_view fill;
    bool pastes;
  };
  const Case cases[] = {
      {"4 KB", 4 * 1024, "a", true},
      {"exactly 1 MiB", kLimit, "a", true},
      {"one byte over 1 MiB", kLimit + 1, "a", false},
      // 600,000 characters, but 1.2 MB as UTF-8.
      {"2-byte characters over 1 MiB in UTF-8", 1'200'000, "\xC3\xA9", false},
      {"2 MB", 2'000'000, "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->statusBar()->clearMessage();
    const std::string text = drawing_text_of(c.bytes, c.fill);
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    const size_t before = count();
    press_ctrl_v();
    if (c.pastes) {
      ASSERT_EQ(count(), before + 1);
      const Json& copy = last();
      EXPECT_EQ(copy["t1"].get<qint64>(), T(121));
      EXPECT_NEAR(copy["p1"].get<double>(), 1.105, 1e-9);
      EXPECT_EQ(view_->_selected_drawing_id, QString::fromStdString(copy["id"].get<std::string>()));
      EXPECT_EQ(status(), QString());
    } else {
      EXPECT_EQ(count(), before);
      EXPECT_EQ(status(), refused);
    }
  }
}

// The view's own last copy is no stand-in for a refused drawing text: the
// user asked for what the clipboard holds.
TEST_F(PasteLimitTest, ARefusedTextPastesNothingEvenWithTheViewsOwnCopy) {
  view_->_selected_drawing_id = "t";
  ASSERT_TRUE(d()._copy_selected_shape_to_clipboard());
  QGuiApplication::clipboard()->setText(QString::fromStdString(drawing_text_of(2'000'000)));
  const size_t before = count();
  press_ctrl_v();
  EXPECT_EQ(count(), before);
  EXPECT_EQ(status(), QString::fromLatin1(ChartDrawingTools::DRAWING_PASTE_TOO_LARGE_MESSAGE));

  // Huge text that is no drawing text is foreign text, as before: the view's
  // own copy pastes.
  QGuiApplication::clipboard()->setText(QString(3'000'000, QLatin1Char('z')));
  host_->statusBar()->clearMessage();
  press_ctrl_v();
  EXPECT_EQ(count(), before + 1);
  EXPECT_EQ(status(), QString());
}

TEST_F(PasteLimitTest, AnotherProgramsTextIsFetchedOnceAsBytes) {
  struct Case {
    const char* name;
    qsizetype bytes;
    bool pastes;
  };
  const Case cases[] = {
      {"4 KB", 4 * 1024, true},
      {"2 MB", 2'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->statusBar()->clearMessage();
    auto* data = new ForeignMimeData(QByteArray::fromStdString(drawing_text_of(c.bytes)));
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_EQ(QGuiApplication::clipboard()->mimeData(), data);
    const size_t before = count();
    press_ctrl_v();
    EXPECT_EQ(count(), before + (c.pastes ? 1 : 0));
    EXPECT_EQ(data->fetches, 1);
    EXPECT_EQ(data->string_fetches, 0);
    EXPECT_EQ(status(), c.pastes ? QString() : QString::fromLatin1(ChartDrawingTools::DRAWING_PASTE_TOO_LARGE_MESSAGE));
  }
}

}  // namespace
}  // namespace orvanta::test
