// Test entry: a QApplication exists for the whole run so that widgets,
// timers and QSignalSpy work in every test.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No test may reach a real site: without a site of its own a test talks to
  // a closed loopback port.
  if (!qEnvironmentVariableIsSet("ORVANTA_SITE_BASE_OVERRIDE"))
    qputenv("ORVANTA_SITE_BASE_OVERRIDE", "http://127.0.0.1:9");
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
