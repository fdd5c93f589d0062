// Writes the predefined object templates (resources/templates/*.emblora) from the engine's own shapes and
// styles. Run by hand after changing a design: emblora-templates-builder <folder>.
#include "ECClassInfo.h"
#include "ECCloudObject.h"
#include "ECCogwheelObject.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECFlowerObject.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECShineObject.h"
#include "ECStarObject.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

namespace {
// Turns six hard-coded designs into template files, one file per design, in the folder named by
// the single argument. designs() assembles object lists with shape() and group(); main() puts each
// list into a new document, fits the canvas around it and writes it out. The core classes are
// registered before the first object is made. List order is adding order, so a backdrop comes
// before the shape that lies on it. The first document that cannot be written ends the run with
// exit code 1, and files written before it stay.
template <typename Shape>
ECBaseObjectRef shape(const QRectF& frame, const QColor& color, int mode = ECCombineAdd) {
  auto object = std::make_shared<Shape>();
  object->setFrame(frame);
  auto fill = std::make_shared<ECFillWithColorFilter>();
  fill->setColor(color);
  object->setFilters({fill});
  object->setEnclosingGroupObjectCombineMode(mode);
  return object;
}

// Members keep the combine mode that shape() gave them, so one member can cut into another inside
// the group.
ECBaseObjectRef group(const ECBaseObjectList& members, const QString& name) {
  auto g = std::make_shared<ECGroupObject>();
  for (const auto& m : members) g->addSubObject(m);
  g->setUserName(name);
  return g;
}

struct Design {
  // Without extension: main() appends it when building the path.
  QString fileName;
  ECBaseObjectList objects;
};

// The second shape of a pair is centred on the first by its numbers: in Badge the star starts at
// 50 and is 100 wide, so its centre is 100, the middle of the 200 wide cogwheel. Change both
// frames together.
QList<Design> designs() {
  return {
      {QStringLiteral("Badge"),
       {shape<ECCogwheelObject>(QRectF(0, 0, 200, 200), QColor(0x2b, 0x59, 0xc3)),
        shape<ECStarObject>(QRectF(50, 50, 100, 100), QColor(0xff, 0xd1, 0x4a))}},
      {QStringLiteral("Ring"),
       {group({shape<ECEllipseObject>(QRectF(0, 0, 200, 200), QColor(0xd9, 0x48, 0x3b)),
               shape<ECEllipseObject>(QRectF(50, 50, 100, 100), QColor(0xd9, 0x48, 0x3b), ECCombineSubtract)},
              QStringLiteral("Ring"))}},
      {QStringLiteral("Sunburst"),
       {shape<ECShineObject>(QRectF(0, 0, 220, 220), QColor(0xf6, 0xa8, 0x1c)),
        shape<ECEllipseObject>(QRectF(60, 60, 100, 100), QColor(0xfb, 0xd3, 0x4c))}},
      {QStringLiteral("Cloud"), {shape<ECCloudObject>(QRectF(0, 0, 240, 150), QColor(0x7f, 0xb8, 0xe6))}},
      {QStringLiteral("Blossom"),
       {shape<ECFlowerObject>(QRectF(0, 0, 200, 200), QColor(0xe8, 0x6a, 0xa6)),
        shape<ECEllipseObject>(QRectF(75, 75, 50, 50), QColor(0xff, 0xe0, 0x66))}},
      {QStringLiteral("Label"),
       {shape<ECRectObject>(QRectF(0, 0, 260, 90), QColor(0x2f, 0x3b, 0x4c)),
        shape<ECRectObject>(QRectF(10, 10, 240, 70), QColor(0xf2, 0xee, 0xe3))}},
  };
}
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  QTextStream err(stderr);
  // argc counts the program name too, so 2 means exactly one folder argument.
  if (argc != 2) {
    err << "usage: emblora-templates-builder <folder>\n";
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath creates missing parent folders and also succeeds when the folder already exists.
  if (!QDir().mkpath(folder.path())) return 1;
  for (const Design& design : designs()) {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    for (const auto& object : design.objects) document->objectsContainer()->addObject(object);
    // Runs after the objects are added, since the size is taken from them.
    document->objectsContainer()->sizeToFitWithBorderSpacing(4);
    const QString path = folder.filePath(design.fileName + QStringLiteral(".emblora"));
    // The call hands back an error on failure, so a set value is the bad case.
    if (const auto error = ECDocument::writeDocumentToPath(document.get(), path)) {
      err << path << ": " << error->localizedFailureReason << "\n";
      return 1;
    }
    document->teardown();
  }
  return 0;
}
