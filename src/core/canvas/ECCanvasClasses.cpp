// Registers the canvas folder's archived classes.
#include "ECBaseSmartGrid.h"
#include "ECObjectsContainerRulerGuide.h"

// Touches each class's static info and discards the result, so only the call's side effect counts;
// a new grid class needs its own line here.
void ECRegisterCanvasClasses() {
  ECObjectsContainerRulerGuide::staticClassInfo();
  ECBaseSmartGrid::staticClassInfo();
  ECSquareSmartGrid::staticClassInfo();
  ECIsometricSmartGrid::staticClassInfo();
  ECRadialSmartGrid::staticClassInfo();
  ECGoldenRatioSmartGrid::staticClassInfo();
}
