// Writes the shipped sample documents (the start-up window's Showcase): emblora-sample-builder <folder>.
// Run by the build; the same sources give the same files (fixed identifiers, SOURCE_DATE_EPOCH for the
// package's dates). Each sample is a finished logo of an invented business; together they show most of
// what a design can hold.
#include "ECBackgroundObject.h"
#include "ECClassInfo.h"
#include "ECCloudObject.h"
#include "ECCogwheelObject.h"
#include "ECDesignParts.h"
#include "ECDistorters.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFlowerObject.h"
#include "ECGeneratedPattern.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainer.h"
#include "ECPathBrush.h"
#include "ECRectObject.h"
#include "ECRegularConvexObject.h"
#include "ECShadedMaterial.h"
#include "ECStarObject.h"
#include "ECTriangleObject.h"
#include "ECWaveObject.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <cmath>
#include <functional>

using namespace ECDesignParts;

namespace {

// Builds a fixed list of sample designs in code and writes each as a document into one folder.
// Each entry pairs a file name and a canvas size with a function that fills an empty container.
// Main makes a new document per entry, sets the size, runs the function, replaces the identifiers,
// writes the file and tears the document down. That order matters: the builders place objects by
// canvas coordinates, and identifiers can only be numbered once all objects are there. The result
// depends on the order of the entries and of the objects in them, so moving either changes the
// files.
struct Sample {
  const char* fileName;
  QSizeF canvas;
  std::function<void(ECObjectsContainer&)> build;
};

// Drops a null object, so a builder can pass on what a helper answers without testing it.
void add(ECObjectsContainer& c, const ECBaseObjectRef& object) {
  if (object) c.addObject(object);
}

// Each call makes a new filter and a new material, so no two objects share one. The colour is set
// before the material is handed over, so it arrives whether the filter keeps the material or
// copies it.
ECRef<ECShadedMaterialFilter> material(const QColor& base) {
  auto filter = std::make_shared<ECShadedMaterialFilter>();
  auto m = std::make_shared<ECShadedMaterial>();
  m->setBackgroundColor(base);
  filter->setShadedMaterial(m);
  return filter;
}

// The builders run only after this function has returned, so they capture the font names by value;
// a reference to these locals would be dangling by then. An entry's position becomes part of its
// objects' identifiers, so a new sample put in the middle renumbers all that follow, while one
// added at the end leaves the other files alone.
QList<Sample> samples() {
  const QString sans = QStringLiteral("DejaVu Sans");
  const QString serif = QStringLiteral("Liberation Serif");
  const QString bookman = QStringLiteral("URW Bookman");
  return {
      {"Amber Hive Honey",
       {500, 500},
       [=](ECObjectsContainer& c) {
         // A shaded hexagon of honey, a ring cut out of a disc.
         add(c, group({shape<ECEllipseObject>(QRectF(50, 30, 400, 400), {colorFill(QColor(0x3b, 0x2a, 0x14))}),
                       shape<ECEllipseObject>(QRectF(66, 46, 368, 368), {colorFill(Qt::black)}, ECCombineSubtract)}));
         // The hexagon's box is centred at (250, 190), 40 above the ring's centre at (250, 230),
         // which leaves the lower part of the ring to the two lines of text.
         auto hex = shape<ECRegularConvexObject>(QRectF(150, 90, 200, 200), {material(QColor(0xf2, 0xa9, 0x1f))});
         // shape answers the concrete type, so settings that only this kind of object has are made
         // on the result. The same pattern serves the stars, waves and polygons below.
         hex->setNumberOfCorners(6);
         add(c, hex);
         add(c, textLine(QStringLiteral("AMBER HIVE"), sans, true, 36, {colorFill(QColor(0x3b, 0x2a, 0x14))},
                         {250, 330}, 0.1));
         add(c, textLine(QStringLiteral("raw honey"), serif, false, 24, {colorFill(QColor(0x9a, 0x6b, 0x1c))},
                         {250, 385}));
       }},
      {"Blue Lantern Books",
       {900, 300},
       [=](ECObjectsContainer& c) {
         // A background, and a name bent over an arc.
         auto background = ECBackgroundObject::backgroundWithDefaultStyle(&c);
         background->setFilters({gradientFill(QColor(0x0b, 0x1d, 0x3a), QColor(0x1f, 0x4e, 0x8c), 0)});
         add(c, background);
         add(c, shape<ECEllipseObject>(QRectF(90, 80, 140, 140),
                                       {colorFill(QColor(0xff, 0xd8, 0x6b)), glow(QColor(0xff, 0xc1, 0x3b), 18)}));
         auto name =
             textLine(QStringLiteral("Blue Lantern Books"), bookman, true, 64, {colorFill(Qt::white)}, {560, 140});
         auto arc = std::make_shared<ECArcDistorter>();
         arc->setBend(0.25);
         name->setDistorter(arc);
         add(c, name);
         add(c, textLine(QStringLiteral("second-hand & rare"), serif, false, 26, {colorFill(QColor(0xc9, 0xd8, 0xf0))},
                         {560, 225}));
       }},
      {"Copper Kettle Cafe",
       {500, 500},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECEllipseObject>(
                    QRectF(60, 40, 380, 380),
                    {gradientFill(QColor(0xd9, 0x83, 0x4a), QColor(0x8c, 0x43, 0x1b), 0), shadow(14, {0, 8}, 0.35)}));
         // The cup: a body with its handle, the inside cut out.
         add(c, group({shape<ECRectObject>(QRectF(170, 150, 130, 110), {colorFill(QColor(0xff, 0xf3, 0xe6))}),
                       shape<ECEllipseObject>(QRectF(280, 170, 60, 60), {colorFill(QColor(0xff, 0xf3, 0xe6))}),
                       shape<ECEllipseObject>(QRectF(296, 186, 28, 28), {colorFill(Qt::black)}, ECCombineSubtract)}));
         add(c, textLine(QStringLiteral("COPPER KETTLE"), sans, true, 28, {colorFill(QColor(0xff, 0xf3, 0xe6))},
                         {250, 310}, 0.08));
         add(c, textLine(QStringLiteral("cafe"), serif, false, 30, {colorFill(QColor(0xff, 0xe0, 0xc0))}, {250, 355}));
       }},
      {"Delta Surf School",
       {900, 300},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECRectObject>(QRectF(0, 0, 900, 300),
                                    {gradientFill(QColor(0x9b, 0xe7, 0xff), QColor(0x00, 0x77, 0xb6), 0)}));
         // The box runs from y 190 to 300 and so ends exactly at the canvas's lower edge.
         auto wave = shape<ECWaveObject>(QRectF(0, 190, 900, 110), {colorFill(QColor(0x03, 0x3f, 0x63))});
         wave->setNumberOfWaves(5);
         add(c, wave);
         // Letters that ride the wave: each one lifted and turned a little more.
         auto name = textLine(QStringLiteral("DELTA SURF"), sans, true, 80,
                              {colorFill(Qt::white), shadow(6, {0, 4}, 0.3)}, {450, 120});
         // The vertical offset follows a sine of the letter's index and stays between -8 and 8,
         // where negative is up; the turn alternates between -6 and 6. Index 0 gives offset 0 and
         // turn -6, index 1 about -5.2 and 6, index 2 about -7.9 and -6, and index 5 about +2.8
         // and 6. Each transform is stored with its letter, so an index without a letter can be
         // skipped without shifting the others.
         ECTextContainer::LetterTransformList transforms;
         for (int i = 0; i < name->textContainer()->numberOfLetters(); ++i)
           if (auto letter = name->textContainer()->letterAtIndex(i))
             transforms.append(
                 {letter, ECTextLetterTransform{QPointF(0, -8 * std::sin(i * 0.7)), (i % 2 ? 6.0 : -6.0), 1.0}});
         name->textContainer()->setLetterTransforms(transforms);
         add(c, name);
       }},
      {"Ember Forge",
       {500, 500},
       [=](ECObjectsContainer& c) {
         auto background = ECBackgroundObject::backgroundWithDefaultStyle(&c);
         background->setFilters({colorFill(QColor(0x1a, 0x12, 0x10))});
         add(c, background);
         auto flame = shape<ECStarObject>(
             QRectF(150, 60, 200, 220),
             {gradientFill(QColor(0xff, 0xd1, 0x66), QColor(0xe0, 0x3e, 0x1f), 0), glow(QColor(0xff, 0x6b, 0x2b), 22)});
         flame->setNumberOfPoints(7);
         add(c, flame);
         add(c, textLine(QStringLiteral("EMBER FORGE"), sans, true, 46,
                         {colorFill(QColor(0xff, 0xe8, 0xd0)), glow(QColor(0xff, 0x6b, 0x2b), 6)}, {250, 350}, 0.1));
         add(c, textLine(QStringLiteral("hand-made knives"), serif, false, 24, {colorFill(QColor(0xd9, 0x9a, 0x7a))},
                         {250, 400}));
       }},
      {"Fern & Moss Florist",
       {500, 500},
       [=](ECObjectsContainer& c) {
         auto pattern = std::make_shared<ECFillWithGeneratedPatternFilter>();
         pattern->setOpacity(0.35);
         // A patterned ring around a plain disc.
         add(c, shape<ECEllipseObject>(QRectF(70, 40, 360, 360), {colorFill(QColor(0xe8, 0xf3, 0xe1)), pattern}));
         // Both discs are centred at (250, 220) with radii 180 and 150, so a band 30 wide stays
         // visible. Nothing is cut out here: the white disc covers the middle and must be added
         // after the patterned one.
         add(c, shape<ECEllipseObject>(QRectF(100, 70, 300, 300), {colorFill(Qt::white)}));
         add(c, symbol(leafPath(), {250, 170}, 150, {colorFill(QColor(0x3a, 0x7d, 0x44)), shadow(6, {0, 3}, 0.25)}));
         add(c, textLine(QStringLiteral("Fern & Moss"), serif, true, 50, {colorFill(QColor(0x24, 0x4d, 0x2b))},
                         {250, 300}));
         add(c, textLine(QStringLiteral("FLORIST"), sans, false, 22, {colorFill(QColor(0x3a, 0x7d, 0x44))}, {250, 455},
                         0.4));
       }},
      {"Granite Peak Outfitters",
       {900, 300},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECRectObject>(QRectF(0, 0, 900, 300), {colorFill(QColor(0xf4, 0xf1, 0xea))}));
         // The third triangle cuts the snow cap out of the first peak. Its box of 70 by 63 has the
         // same proportions as the peak's 200 by 180, and both have their top centre at (140, 60),
         // so the slanted edges coincide. When one of the two boxes changes, the other has to
         // follow. Both peaks stand on y 240.
         add(c, group({shape<ECTriangleObject>(QRectF(40, 60, 200, 180), {colorFill(QColor(0x4a, 0x55, 0x68))}),
                       shape<ECTriangleObject>(QRectF(150, 100, 160, 140), {colorFill(QColor(0x4a, 0x55, 0x68))}),
                       shape<ECTriangleObject>(QRectF(105, 60, 70, 63), {colorFill(Qt::white)}, ECCombineSubtract)}));
         // A trail drawn with a brush along its path.
         QPainterPath trail;
         trail.moveTo(60, 265);
         // The first control point lies above the line between the ends and the second below it,
         // which gives the trail a slight S shape.
         trail.cubicTo(200, 230, 420, 290, 840, 250);
         auto line = pathShape(trail, {colorFill(QColor(0xc0, 0x5a, 0x2b))});
         const auto brushes = ECPathBrush::allPresetBrushes();
         // Without presets the trail stays a plain path. Otherwise it takes a copy of the first
         // one, so the preset itself is not tied to this document; a change in the order of the
         // presets changes this sample.
         if (!brushes.isEmpty()) {
           line->setBrush(brushes.first()->copyAs<ECPathBrush>());
           line->setBrushWidth(10);
         }
         add(c, line);
         add(c, textLine(QStringLiteral("GRANITE PEAK"), sans, true, 64, {colorFill(QColor(0x2d, 0x33, 0x3f))},
                         {590, 120}, 0.05));
         add(c, textLine(QStringLiteral("outfitters since 1994"), serif, false, 28,
                         {colorFill(QColor(0xc0, 0x5a, 0x2b))}, {590, 190}));
       }},
      {"Harbor Lights",
       {500, 500},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECRectObject>(QRectF(0, 0, 500, 500),
                                    {gradientFill(QColor(0x0d, 0x1b, 0x2a), QColor(0x1b, 0x26, 0x3b), 0)}));
         // One star, and its instances across the sky.
         auto star = shape<ECStarObject>(QRectF(80, 70, 40, 40),
                                         {colorFill(QColor(0xff, 0xe6, 0x8a)), glow(QColor(0xff, 0xe6, 0x8a), 6)});
         // Has to be set before the instances are linked, and must begin with sample-, because
         // fixIdentifiers renames all other objects after the builder has run. With a different
         // prefix the star would get a new name that the instances were not linked to.
         star->setUniqueIdentifier(QStringLiteral("sample-harbor-star"));  // the instances link to it by name
         add(c, star);
         const QPointF places[] = {{190, 50}, {330, 90}, {400, 40}, {260, 120}};
         for (const QPointF& p : places) {
           auto instance = std::make_shared<ECInstanceObject>(&c);
           c.addObject(instance);
           instance->setRootObjectOfInstance(star);
           // Frame and filters are set after the root, so the values given here are the last ones
           // applied. The first instance covers (190, 50) to (218, 78), smaller than the star's 40
           // by 40.
           instance->setFrame(QRectF(p, QSizeF(28, 28)));
           instance->setFilters({colorFill(QColor(0xff, 0xe6, 0x8a)), glow(QColor(0xff, 0xe6, 0x8a), 4)});
         }
         add(c,
             shape<ECRectObject>(QRectF(220, 200, 60, 170), {gradientFill(Qt::white, QColor(0xc8, 0x3e, 0x3e), -90)}));
         // Roof and tower are both centred on x 250. The roof ends at y 205 and the tower begins
         // at y 200, so they overlap by 5 and no gap shows between them.
         add(c, shape<ECTriangleObject>(QRectF(205, 160, 90, 45), {colorFill(QColor(0xc8, 0x3e, 0x3e))}));
         add(c, textLine(QStringLiteral("HARBOR LIGHTS"), sans, true, 42, {colorFill(QColor(0xe0, 0xe1, 0xdd))},
                         {250, 420}, 0.1));
       }},
      {"Iris Yoga Studio",
       {500, 500},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECFlowerObject>(
                    QRectF(110, 40, 280, 280),
                    {gradientFill(QColor(0xb3, 0x9d, 0xdb), QColor(0x5e, 0x3c, 0x99), 0), shadow(12, {0, 6}, 0.3)}));
         // Shares the flower's centre at (250, 180); moving one means moving the other.
         add(c, shape<ECEllipseObject>(QRectF(215, 145, 70, 70), {colorFill(QColor(0xff, 0xf1, 0xb8))}));
         add(c, textLine(QStringLiteral("iris"), serif, false, 72, {colorFill(QColor(0x5e, 0x3c, 0x99))}, {250, 375}));
         add(c, textLine(QStringLiteral("YOGA STUDIO"), sans, false, 22, {colorFill(QColor(0x8a, 0x6f, 0xbf))},
                         {250, 440}, 0.3));
       }},
      {"Juniper Tech",
       {900, 300},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECRectObject>(QRectF(0, 0, 900, 300), {colorFill(QColor(0x10, 0x2a, 0x27))}));
         // The glow is given to the group and not to the cogwheel, so it belongs to the combined
         // shape with its hole. Wheel and hole are both centred at (170, 150).
         add(c, group({shape<ECCogwheelObject>(QRectF(70, 50, 200, 200), {colorFill(QColor(0x3d, 0xdc, 0x97))}),
                       shape<ECEllipseObject>(QRectF(130, 110, 80, 80), {colorFill(Qt::black)}, ECCombineSubtract)},
                      {glow(QColor(0x3d, 0xdc, 0x97), 10)}));
         add(c, textLine(QStringLiteral("juniper tech"), sans, true, 76, {colorFill(Qt::white)}, {570, 130}));
         add(c, textLine(QStringLiteral("software that grows with you"), sans, false, 24,
                         {colorFill(QColor(0x9f, 0xe8, 0xc6))}, {570, 200}));
       }},
      {"Kite & Cloud Toys",
       {500, 500},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECRectObject>(QRectF(0, 0, 500, 500), {colorFill(QColor(0xe6, 0xf4, 0xff))}));
         add(c, shape<ECCloudObject>(QRectF(60, 190, 380, 180), {colorFill(Qt::white), shadow(10, {0, 5}, 0.15)}));
         // Two overlapping kites: where they cross the colour drops out.
         auto kite = shape<ECRegularConvexObject>(QRectF(150, 40, 140, 180), {colorFill(QColor(0xff, 0x5d, 0x8f))});
         auto second = shape<ECRegularConvexObject>(QRectF(220, 60, 140, 180), {colorFill(QColor(0xff, 0x5d, 0x8f))},
                                                    ECCombineExclude);
         // Four corners turn each polygon into a kite, and both need the setting. Their boxes
         // overlap from x 220 to 290 and from y 60 to 220, which is where the excluded area can
         // lie.
         kite->setNumberOfCorners(4);
         second->setNumberOfCorners(4);
         add(c, group({kite, second}));
         add(c, textLine(QStringLiteral("Kite & Cloud"), bookman, true, 46, {colorFill(QColor(0x1d, 0x4e, 0x89))},
                         {250, 290}));
         add(c,
             textLine(QStringLiteral("TOYS"), sans, true, 26, {colorFill(QColor(0xff, 0x5d, 0x8f))}, {250, 340}, 0.5));
       }},
      {"Lumen Photo",
       {900, 300},
       [=](ECObjectsContainer& c) {
         add(c, shape<ECRectObject>(QRectF(0, 0, 900, 300),
                                    {gradientFill(QColor(0x22, 0x22, 0x22), QColor(0x44, 0x44, 0x44), -90)}));
         auto aperture = shape<ECRegularConvexObject>(QRectF(80, 50, 200, 200), {material(QColor(0x9a, 0xa6, 0xb2))});
         aperture->setNumberOfCorners(8);
         // The hole shares the octagon's centre at (180, 150). The octagon keeps its own shaded
         // material as a member of the group.
         add(c, group({aperture,
                       shape<ECEllipseObject>(QRectF(140, 110, 80, 80), {colorFill(Qt::black)}, ECCombineSubtract)}));
         add(c, textLine(QStringLiteral("LUMEN"), sans, true, 96, {colorFill(Qt::white), shadow(8, {0, 4}, 0.5)},
                         {580, 130}, 0.15));
         add(c, textLine(QStringLiteral("photography"), serif, false, 30, {colorFill(QColor(0xf5, 0xc5, 0x18))},
                         {580, 210}, 0.1));
       }},
  };
}

// Identifiers by position, so that every build writes the same files.
void fixIdentifiers(ECObjectsContainer& container, int sample) {
  // Counts only the objects that get a new name, starting afresh for each sample. In Harbor
  // Lights, the eighth entry, the first one renamed becomes sample-8-object-1, and the star keeps
  // its name without using up a number. An added object shifts the numbers of those listed after
  // it.
  int i = 0;
  for (const auto& object : container.allObjectsIncludingSubObjects())
    if (!object->uniqueIdentifier().startsWith(QLatin1String("sample-")))
      object->setUniqueIdentifier(QStringLiteral("sample-%1-object-%2").arg(sample).arg(++i));
}
}  // namespace

int main(int argc, char** argv) {
  // Needed before any text is laid out, since Qt's fonts depend on it. The platform is taken from
  // the environment or the command line.
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  QTextStream err(stderr);
  // Qt has already removed the options it knows from argc and argv, so -platform offscreen beside
  // the folder still counts as one argument. Wrong usage exits with 2, other failures with 1.
  if (argc != 2) {
    err << "usage: emblora-sample-builder <folder>\n";
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) return 1;
  int index = 0;
  // The loop keeps the temporary list alive until it ends, so the reference stays valid.
  for (const Sample& sample : samples()) {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer& container = *document->objectsContainer();
    // The size comes before the builder, which receives the container and hands it on to some of
    // the objects it makes.
    container.setSize(sample.canvas);
    sample.build(container);
    fixIdentifiers(container, ++index);
    const QString path = folder.filePath(QString::fromUtf8(sample.fileName) + QStringLiteral(".emblora"));
    // The first failure ends the run; samples written before it stay in the folder.
    if (const auto error = ECDocument::writeDocumentToPath(document.get(), path)) {
      err << path << ": " << error->localizedFailureReason << "\n";
      return 1;
    }
    // Only after writing, because the writer reads from this same document.
    document->teardown();
  }
  return 0;
}
