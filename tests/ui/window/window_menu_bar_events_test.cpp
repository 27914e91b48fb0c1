// The window's menu bar lets repaint requests and queued calls past its
// filter of the window's events; what the filter acts on must still reach it.

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ui/window/main_window.h"
#include "ui/window/main_window_fixture.h"

namespace orvanta::test {
namespace {

using WindowMenuBarEventsTest = MainWindowTest;

TEST_F(WindowMenuBarEventsTest, StyleSheetsSeeAPlainMenuBar) {
  QMenuBar* bar = window().menuBar();
  ASSERT_NE(bar, nullptr);
  // Rules written for QMenuBar match it as they matched Qt's own.
  EXPECT_STREQ(bar->metaObject()->className(), "QMenuBar");
  EXPECT_FALSE(bar->actions().isEmpty());
}

TEST_F(WindowMenuBarEventsTest, AltStillOpensKeyboardNavigation) {
  MainWindow& w = shown_window(1200, 700);
  QMenuBar* bar = w.menuBar();
  if (!bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar))
    GTEST_SKIP() << "the style in force has no Alt navigation";
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  ASSERT_EQ(bar->activeAction(), nullptr);
  // A repaint request and a queued call pass by on the way, as with every live tick.
  w.update();
  QMetaObject::invokeMethod(&w, [] {}, Qt::QueuedConnection);
  QTest::keyPress(&w, Qt::Key_Alt);
  QCoreApplication::processEvents();
  QTest::keyRelease(&w, Qt::Key_Alt);
  QCoreApplication::processEvents();
  EXPECT_NE(bar->activeAction(), nullptr);
}

}  // namespace
}  // namespace orvanta::test
