// Entry point of the widget tests: a QApplication must exist before any
// widget, and the tests run on the offscreen platform unless told otherwise.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vestrel"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
