// Registers the object kinds of this folder and of the text and path folders.
#include "ECRectObject.h"
#include "ECStrokedRectObject.h"
#include "ECLoopedRectObject.h"
#include "ECTriangleObject.h"
#include "ECStrokedTriangleObject.h"
#include "ECEllipseObject.h"
#include "ECStrokedEllipseObject.h"
#include "ECLineObject.h"
#include "ECArcObject.h"
#include "ECArrowObject.h"
#include "ECStarObject.h"
#include "ECAtomObject.h"
#include "ECRadioactiveObject.h"
#include "ECShineObject.h"
#include "ECFlowerObject.h"
#include "ECSnowFlakeObject.h"
#include "ECSpiderWebObject.h"
#include "ECWhirlObject.h"
#include "ECDotCircleObject.h"
#include "ECCogwheelObject.h"
#include "ECRegularConvexObject.h"
#include "ECCloudObject.h"
#include "ECCrownObject.h"
#include "ECWaveObject.h"

// Declared here by hand instead of through a header, so the signatures must match the definitions
// or linking fails.
void ECRegisterTextClasses();
void ECRegisterPathClasses();

// Each call makes that class build its static info, which would otherwise wait until something
// first asked for it; the returned reference is dropped. A new kind in this folder needs its
// include and a line here.
void ECRegisterShapeClasses() {
  // The base goes first, though kinds such as the rectangle also fetch its info while building
  // their own.
  ECBaseShapeObject::staticClassInfo();
  ECRectObject::staticClassInfo();
  ECStrokedRectObject::staticClassInfo();
  ECLoopedRectObject::staticClassInfo();
  ECTriangleObject::staticClassInfo();
  ECStrokedTriangleObject::staticClassInfo();
  ECEllipseObject::staticClassInfo();
  ECStrokedEllipseObject::staticClassInfo();
  ECLineObject::staticClassInfo();
  ECArcObject::staticClassInfo();
  ECArrowObject::staticClassInfo();
  ECStarObject::staticClassInfo();
  ECAtomObject::staticClassInfo();
  ECRadioactiveObject::staticClassInfo();
  ECShineObject::staticClassInfo();
  ECFlowerObject::staticClassInfo();
  ECSnowFlakeObject::staticClassInfo();
  ECSpiderWebObject::staticClassInfo();
  ECWhirlObject::staticClassInfo();
  ECDotCircleObject::staticClassInfo();
  ECCogwheelObject::staticClassInfo();
  ECRegularConvexObject::staticClassInfo();
  ECCloudObject::staticClassInfo();
  ECCrownObject::staticClassInfo();
  ECWaveObject::staticClassInfo();
  // These two cover the other folders, so kinds added there don't need a line in this function.
  ECRegisterTextClasses();
  ECRegisterPathClasses();
}
