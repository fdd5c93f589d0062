#pragma once
// The program of a test that compares screenshots with reference pictures: the environment isolated, the
// Fusion style and the light tint's palette, so that the pictures come out the same on every machine.

#include "ECAppearanceHelper.h"
#include "ECUserDefaults.h"
#include "TestSupport.h"

#include <QApplication>
#include <QtTest>
#include <functional>

namespace EmbloraTest {
/// Makes the application so, then answers what run answers: run makes what else the test needs and runs it
/// (QTest::qExec with argc and argv as the application left them).
inline int screenshotTestMain(int& argc, char** argv, const std::function<int()>& run) {
  isolateEnvironment();
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  ECUserDefaults::standardUserDefaults()->setInteger(0, EmbloraCorePreference_GeneralTint);
  app.setPalette(ECAppearanceHelper::sharedAppearanceHelper()->appearanceForGeneralTint());
  return run();
}

/// A test that needs nothing beside the application.
template <class Test>
int screenshotTestMain(int& argc, char** argv) {
  return screenshotTestMain(argc, argv, [&] {
    Test test;
    return QTest::qExec(&test, argc, argv);
  });
}
}  // namespace EmbloraTest
