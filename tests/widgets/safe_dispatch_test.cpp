/*
 * Checks that SafeDispatch runs operations by name, tries a second form of an unknown name, and
 * turns missing names and exceptions into single diagnostic lines. The fixture installs a Qt
 * message handler that gathers those lines in g_lines, and tests drain them with take_lines(). The
 * once-a-minute memory of written lines outlives a dispatcher, so it is cleared around every test.
 */
#include "widgets/safe_dispatch.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace orvanta {
namespace {

// Global because a Qt message handler is a plain function and cannot carry the fixture with it.
QStringList g_lines;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) { g_lines.append(message); }

// Captures the diagnostic output; every test starts with no line written
// within the minute.
class SafeDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    // Without this, a line written by an earlier test could suppress the same line here.
    ContainedCall::forget_written();
    _previous = qInstallMessageHandler(collect);
  }
  void TearDown() override {
    // Puts the earlier handler back, so later tests' messages do not end up in g_lines.
    qInstallMessageHandler(_previous);
    ContainedCall::forget_written();
  }
  // Returns the lines and leaves the list empty, so each call sees only what was written since the
  // last one.
  static QStringList take_lines() { return std::exchange(g_lines, {}); }

  SafeDispatch _dispatch;
  QtMessageHandler _previous = nullptr;
};

TEST_F(SafeDispatchTest, OnlyANameFoundUnderNeitherFormIsUnknown) {
  QStringList ran;
  _dispatch.add_simple(QStringLiteral("_on_general_settings"), [&] { ran << QStringLiteral("_on_general_settings"); });
  _dispatch.add_simple(QStringLiteral("_refresh_symbol_dock"), [&] { ran << QStringLiteral("_refresh_symbol_dock"); });
  struct Case {
    const char* called;
    const char* runs;  // nullptr: nothing runs and the name is written
  };
  const Case cases[] = {
      {"_refresh_symbol_dock", "_refresh_symbol_dock"},
      {"_open_general_settings", "_on_general_settings"},
      {"_on_general_settings", "_on_general_settings"},
      {"_open_symbol_dock", nullptr},  // "_on_symbol_dock" is not there either
      {"_refresh_symbol_dok", nullptr},
      {"_on_open_general_settings", nullptr},  // the fallback only replaces a leading "_open_"
  };
  // "_open_general_settings" is not registered, so its "_open_" becomes "_on_" and the registered
  // "_on_general_settings" runs. The operations note their own name in ran, which shows which form
  // was used.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.called);
    ran.clear();
    _dispatch._safe_call(QString::fromLatin1(c.called));
    const QStringList lines = take_lines();
    if (c.runs) {
      EXPECT_EQ(ran, QStringList{QString::fromLatin1(c.runs)});
      EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    } else {
      EXPECT_TRUE(ran.isEmpty());
      ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(lines.front().startsWith(QStringLiteral("orvanta: "))) << lines.front().toStdString();
      // The quoted name is the one the caller used, not the form tried as a fallback.
      EXPECT_TRUE(lines.front().contains(QLatin1Char('"') + QLatin1String(c.called) + QLatin1Char('"')))
          << lines.front().toStdString();
    }
  }
}

TEST_F(SafeDispatchTest, UnknownNameIsWrittenOncePerMinute) {
  // A timer calling a missing name on every tick must not flood the output.
  for (int i = 0; i < 5; ++i) _dispatch._safe_call(QStringLiteral("_run_periodic_chekcs"));
  EXPECT_EQ(take_lines().size(), 1);
  // The limit counts per name: another unknown name still gets its line within the same minute.
  _dispatch._safe_call(QStringLiteral("_run_other_chekcs"));
  EXPECT_EQ(take_lines().size(), 1);
}

TEST_F(SafeDispatchTest, FailureIsSwallowedAndWrittenUnderTheMethodName) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* line;
  };
  // One case throws a std::exception, whose what() text ends the line; the other throws an int,
  // which has no text and is written as unknown.
  const Case cases[] = {
      {"_apply_theme", [] { throw std::runtime_error("palette missing"); },
       "orvanta: _apply_theme failed: palette missing"},
      {"_open_about_dialog", [] { throw 5; }, "orvanta: _open_about_dialog failed: unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _dispatch.add_simple(QString::fromLatin1(c.name), c.operation);
    // The exception must not leave _safe_call().
    EXPECT_NO_THROW(_dispatch._safe_call(QString::fromLatin1(c.name)));
    EXPECT_EQ(take_lines(), QStringList{QString::fromLatin1(c.line)});
  }
}

TEST_F(SafeDispatchTest, ArgumentsReachTheOperation) {
  QVariantList seen;
  _dispatch.add(QStringLiteral("_on_load_data"), [&](const QVariantList& args) { seen = args; });
  _dispatch._safe_call(QStringLiteral("_on_load_data"), {3, QStringLiteral("EURUSD")});
  // Both values must arrive in order and with their types; the brackets keep the macro from
  // splitting the list at its comma.
  EXPECT_EQ(seen, (QVariantList{3, QStringLiteral("EURUSD")}));
  EXPECT_TRUE(take_lines().isEmpty());
}

}  // namespace
}  // namespace orvanta
