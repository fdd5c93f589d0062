// The letter input control of the typography wizard at scale 2: one letter typed into a control holding 50,
// from the key to the repainted control (median of 40 keystrokes; the letter is removed between runs and its
// pop-in left to finish). Prints "letter-input-keystroke-ms".
#include "../support/BenchTiming.h"
#include "ECClassInfo.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"
#include "TypographySuggestionsInputComponentControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  ECRegisterCoreClasses();
  QWidget window;
  window.resize(900, 120);
  auto* control = new TypographySuggestionsInputComponentControl(&window);
  control->setGeometry(0, 20, 900, 80);
  auto component = std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent>();
  component->setText(QStringLiteral("Northwind Coffee Roasters, Fine Teas and Spices of").left(50));
  control->setInputComponent(component);
  window.show();
  QApplication::setActiveWindow(&window);
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  control->setFocus();
  QTest::qWait(50);
  if (control->devicePixelRatioF() != 2) {
    std::fprintf(stderr, "expected scale 2, got %g\n", control->devicePixelRatioF());
    return 1;
  }
  std::vector<double> runs;
  for (int i = 0; i < 41; ++i) {
    control->setInsertPointRange({25, 0});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QElapsedTimer t;
    t.start();
    QApplication::sendEvent(control, &press);
    control->repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (i > 0) runs.push_back(ms);  // the first warms the font caches
    if (component->letterCount() != 51) {
      std::fprintf(stderr, "the letter was not typed\n");
      return 1;
    }
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(control, &back);
    QTest::qWait(700);  // the pop-in and the moves end
  }
  std::printf("letter-input-keystroke-ms: %.2f ms\n", Bench::median(runs));
  return 0;
}
