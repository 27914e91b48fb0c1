// Test entry: a QApplication exists for the whole run so that widgets,
// timers and QSignalSpy work in every test.
#include <QApplication>
#include <QFont>
#include <gmock/gmock.h>

#include <cstdio>

#include "support/test_fonts.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No test may reach a real site: without a site of its own a test talks to
  // a closed loopback port.
  if (!qEnvironmentVariableIsSet("ORVANTA_SITE_BASE_OVERRIDE"))
    qputenv("ORVANTA_SITE_BASE_OVERRIDE", "http://127.0.0.1:9");
  QApplication app(argc, argv);
  // Widgets draw and measure in a font the tests load, not the sans serif
  // the machine's fontconfig picks: the family a bare Debian resolves to, at
  // the offscreen platform's size, so recorded pixels stay.
  QString error;
  if (orvanta::test::load_test_fonts(&error)) {
    QFont font(QString::fromLatin1(orvanta::test::TEST_SANS_FAMILY));
    font.setPointSize(9);
    QApplication::setFont(font);
  } else {
    std::fprintf(stderr, "test fonts not loaded, text follows the machine's fonts: %s\n", qPrintable(error));
  }
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
