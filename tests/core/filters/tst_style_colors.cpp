// Styles keep their colours in the document's colours: every coloured kind's handle joins the container,
// a shared colour recolours every style using it (and what is drawn), an edit on behalf of one style splits
// it off, undo restores exact components, older files that stored plain colours open with the same
// colours, and copies own private colours.
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECColoredFilter.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGeneratedPattern.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECShadedMaterial.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtTest>

#include "ECRectObject.h"

namespace {
// A container of 64 by 64 with its own undo manager. The manager is declared first and so
// destroyed last, because the container is given a plain pointer to it.
struct Document {
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  // Event grouping is off because no event loop runs; step() opens the groups instead. The undo
  // list is cleared last, after the size change, so a new document starts with nothing to undo.
  Document() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    container->setSize(QSizeF(64, 64));
    undo.removeAllActions();
  }
  /// Forgets the set-up's undo entries, so a test sees only its own.
  void settle() { undo.removeAllActions(); }
  ECColorsContainer* colors() const { return container->colorsContainer(); }
  // Whatever the change registers ends up in one group, so a single undo() takes all of it back.
  // Tests that check for a single undo step rely on this.
  void step(const std::function<void()>& change) {
    undo.beginUndoGrouping();
    change();
    undo.endUndoGrouping();
  }
  // Draws at the container's own size, so a pixel's x is also the x in the document. If the
  // compositor returns nothing the result is a null QImage.
  QImage render() const {
    const auto image = ECCompositor::imageFromObjectsContainer(container, QSizeF(64, 64), 1, 1, false, false);
    return image ? image->createCGImageRef() : QImage();
  }
};

// Adds the styles in list order with addFilter while the object is still outside a container, so
// their colours join the document later, when the caller adds the object.
ECRef<ECBaseObject> rectWith(const QRectF& frame, const QList<ECBaseFilterRef>& filters) {
  auto o = std::make_shared<ECRectObject>();
  o->setFrame(frame);
  for (const auto& f : filters) o->addFilter(f);
  return o;
}

// The colour is set before the style has an object, so nothing here can reach a document's undo
// list.
ECRef<ECFillWithColorFilter> fill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}

// Null stands for two cases: a name that is not registered, and a class that is not an
// ECColoredFilter.
ECRef<ECColoredFilter> coloredFilterOfClass(const QString& name) {
  const ECClassInfo* info = ECClassInfo::named(name);
  return info ? std::dynamic_pointer_cast<ECColoredFilter>(ECBaseFilter::filterWithClass(*info, nullptr)) : nullptr;
}

// Source of the rows for the tests that run over the coloured kinds. A class missing here is
// simply not covered by them, so a new coloured style belongs in this list.
const QStringList coloredKinds = {"ECFillWithColorFilter", "ECStrokeFilter",       "ECShadowFilter",      "ECInnerShadowFilter",
                                  "ECGlowFilter",          "ECLongShadowFilter",   "ECDoubleStrokeFilter", "ECOutlineGlowFilter",
                                  "ECInnerGlowFilter"};

QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

// Compares 8-bit channels, alpha included, and allows a small difference for rounding while
// drawing. With the default tolerance 253 passes for 255, and 252 does not.
bool near(QRgb a, const QColor& b, int tolerance = 2) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance && std::abs(qAlpha(a) - b.alpha()) <= tolerance;
}

// For stored colours, not drawn ones. The limit of 0.0001 is far below one 8-bit step, about
// 0.0039, yet wide enough for the 16-bit channels QColor keeps.
bool sameComponents(const QColor& a, const QColor& b) {
  return std::abs(a.redF() - b.redF()) < 1e-4 && std::abs(a.greenF() - b.greenF()) < 1e-4 &&
         std::abs(a.blueF() - b.blueF()) < 1e-4 && std::abs(a.alphaF() - b.alphaF()) < 1e-4;
}

// The data directory is compiled in as a macro. A file that cannot be opened gives an empty list,
// which the caller checks before packing it.
QList<ECPackageEntry> olderDocumentEntries() {
  QFile json(QStringLiteral(EMBLORA_TEST_DATA_DIR "/older-colours/document.json"));
  if (!json.open(QIODevice::ReadOnly)) return {};
  return {{QStringLiteral("document.json"), json.readAll(), true}};
}

// Null covers both an index past the end, where value() gives an empty reference, and a style of
// another class. Callers can check the two with one test of the result.
template <class F> ECRef<F> filterOf(const ECRef<ECBaseObject>& o, int index) {
  return std::dynamic_pointer_cast<F>(o->filters().value(index));
}
}  // namespace

class TestStyleColors : public QObject {
  Q_OBJECT
 private slots:
  void coloredKindsJoinTheDocumentColours_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("addedBeforeTheObject");
    // Nine kinds in two orders make 18 rows. A style can meet the document along with its object
    // or after it, and the colour has to join on both ways.
    for (const QString& kind : coloredKinds) {
      QTest::addRow("%s, object added with the style", qPrintable(kind)) << kind << true;
      QTest::addRow("%s, style added to a document object", qPrintable(kind)) << kind << false;
    }
  }
  void coloredKindsJoinTheDocumentColours() {
    QFETCH(QString, kind);
    QFETCH(bool, addedBeforeTheObject);
    Document doc;
    const auto filter = coloredFilterOfClass(kind);
    QVERIFY2(filter, qPrintable(kind));
    // Taken before the style has an object, so the comparison further down can show that joining a
    // document changes the handle's colour but never replaces the handle.
    const auto handle = filter->colorHandle();
    const QColor colour(20, 140, 200, 180);
    filter->setColor(colour);
    auto object = rectWith(QRectF(8, 8, 40, 40), addedBeforeTheObject ? QList<ECBaseFilterRef>{filter} : QList<ECBaseFilterRef>{});
    doc.container->addObject(object);
    if (!addedBeforeTheObject) object->addFilter(filter);
    QCOMPARE(filter->object(), object);
    QCOMPARE(filter->colorHandle(), handle);  // stable for the style's life
    QCOMPARE(handle->colorsContainer(), doc.colors());
    QVERIFY(doc.colors()->colors().contains(handle->color()));
    QVERIFY(sameComponents(filter->color(), colour));
    // The search may come back without a result. That is turned into an empty list here, which
    // cannot equal the one expected object and so fails the comparison.
    QCOMPARE(handle->color()->findReferencingBaseObjectsOfColor().value_or(QList<ECRef<ECBaseObject>>{}),
             QList<ECRef<ECBaseObject>>{object});
    // The editor reads the handle; outside a document it offers no canvas colours.
    bool found = false;
    for (const QVariant& v : filter->propertyEditDictionaries()) {
      const QVariantMap d = v.toMap();
      // A style describes other editors as well, such as those for its sizes, and they are passed
      // over. The flag makes sure that skipping did not leave the checks below unrun.
      if (d.value("PropertyEditorClassName").toString() != "ColorHandleValueEditor") continue;
      found = true;
      QCOMPARE(d.value("ValueTargetKey").toString(), QString("colorHandle"));
      const auto target = d.value("ValueTarget").value<ECObjectRef>();
      // Follows the description the way an editor would, from target and key to the value, and
      // must arrive at the same handle and not at a copy of it.
      QCOMPARE(ecObjectFromVariant<ECColorHandle>(target->valueForKeyPath("colorHandle")), handle);
      QVERIFY(!d.value("DisableColorsFromCanvas").toBool());
    }
    QVERIFY2(found, "no colour-handle editor");
    // A fresh style of the same kind has no object and so no document colours to offer. This
    // relies on the colour editor being the first description.
    QVERIFY(coloredFilterOfClass(kind)->propertyEditDictionaries().first().toMap().value("DisableColorsFromCanvas").toBool());
  }

  // Colours can sit deeper than the style itself: in the steps of a gradient or in a generated
  // pattern. These must join the container just as the style's own handle does.
  void partsJoinTheDocumentColours() {
    Document doc;
    auto gradientFill = std::make_shared<ECFillWithGradientFilter>();
    auto patternFill = std::make_shared<ECFillWithGeneratedPatternFilter>();
    auto material = std::make_shared<ECShadedMaterialFilter>();
    auto object = rectWith(QRectF(8, 8, 40, 40), {gradientFill, material});
    doc.container->addObject(object);
    for (const auto& step : gradientFill->gradient()->gradientSteps()) {
      QCOMPARE(step->colorHandle()->colorsContainer(), doc.colors());
      QVERIFY(doc.colors()->colors().contains(step->colorHandle()->color()));
    }
    // A step added later, and a style added later with a part, join as well.
    const auto added = gradientFill->gradient()->addGradientStep();
    QCOMPARE(added->colorHandle()->colorsContainer(), doc.colors());
    object->addFilter(patternFill);
    QCOMPARE(patternFill->colorHandle()->colorsContainer(), doc.colors());
    // The material's colour is edited with the material's own undo and stays out of the list.
    const auto background = material->shadedMaterial()->backgroundColorHandle();
    QVERIFY(!background->colorsContainer());
    QVERIFY(!doc.colors()->colors().contains(background->color()));
  }

  void sharedColourRecoloursEveryStyleAndWhatIsDrawn() {
    Document doc;
    const QColor red(255, 0, 0);
    // Two styles, each with a handle and a red of its own. The merge happens when the objects join
    // the container, not here.
    auto a = fill(red), b = fill(red);
    auto left = rectWith(QRectF(0, 0, 32, 64), {a});
    auto right = rectWith(QRectF(32, 0, 32, 64), {b});
    doc.step([&] {
      doc.container->addObject(left);
      doc.container->addObject(right);
    });
    const auto shared = a->colorHandle()->color();
    QCOMPARE(b->colorHandle()->color(), shared);  // equal colours merged
    // Counts the handles that use the colour, one for each of the two fills.
    QCOMPARE(shared->usageCount(), 2);
    QImage before = doc.render();
    // x 16 and x 48 are the middles of the two halves, 0 to 32 and 32 to 64, well away from the
    // shared edge where the colours might blend.
    QVERIFY(near(pixel(before, 16, 32), red));
    QVERIFY(near(pixel(before, 48, 32), red));

    int announced = 0;
    // Watches the second fill, although the edit is made on the colour. The news has to travel
    // from colour to handle to style, and it must arrive once, not once per user of the colour.
    const auto token = b->addObserver("color", [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++announced; });
    // The number means nothing by itself; a changed value is what tells that the object must be
    // drawn again.
    const qint64 magic = right->contentIsDirtyMagicNumber();
    // No handle is passed, so this counts as an edit of the colour itself and no style is split
    // off. Both fills keep the same colour object and turn blue.
    doc.step([&] { shared->setRGBA(0, 0, 1, 1); });  // the colours list: every user
    b->removeObserver(token);
    QCOMPARE(announced, 1);
    QVERIFY(right->contentIsDirtyMagicNumber() != magic);
    QVERIFY(sameComponents(a->color(), Qt::blue));
    QVERIFY(sameComponents(b->color(), Qt::blue));
    // Drawn again, because right values alone would not show that the earlier picture was thrown
    // away.
    const QImage after = doc.render();
    QVERIFY(near(pixel(after, 16, 32), Qt::blue));
    QVERIFY(near(pixel(after, 48, 32), Qt::blue));

    QVERIFY(doc.undo.undo());
    QVERIFY(sameComponents(a->color(), red));
    QVERIFY(sameComponents(b->color(), red));
    const QImage undone = doc.render();
    // On failure the pixel is printed as hexadecimal ARGB, which shows whether a stale blue or
    // something else was drawn.
    QVERIFY2(near(pixel(undone, 48, 32), red), qPrintable(QString::number(pixel(undone, 48, 32), 16)));
    QVERIFY(near(pixel(undone, 16, 32), red));
  }

  void editForOneStyleSplitsTheSharedColour_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : {QString("ECFillWithColorFilter"), QString("ECStrokeFilter"), QString("ECGradientStep")}) {
      QTest::newRow(qPrintable(kind)) << kind;
    }
  }
  // Runs one scenario over two shapes: two styles on two objects, or two steps of one gradient.
  // The function objects hide the difference, so the checks after the branches are written once.
  void editForOneStyleSplitsTheSharedColour() {
    QFETCH(QString, kind);
    Document doc;
    const QColor red(255, 0, 0), green(0, 255, 0);
    ECRef<ECColorHandle> first, second;
    std::function<void(const QColor&)> setFirst;
    std::function<QColor()> colorOfFirst, colorOfSecond;
    if (kind == "ECGradientStep") {
      auto g = std::make_shared<ECFillWithGradientFilter>();
      const auto steps = g->gradient()->gradientSteps();
      // Both steps get the same red before the object joins the document, so that they are merged
      // into one colour and there is something to split.
      steps[0]->setColor(red);
      steps[1]->setColor(red);
      doc.container->addObject(rectWith(QRectF(0, 0, 64, 64), {g}));
      first = steps[0]->colorHandle();
      second = steps[1]->colorHandle();
      // The lambda keeps its own reference to the step, as the list of steps is gone when this
      // branch ends.
      setFirst = [s = steps[0]](const QColor& c) { s->setColor(c); };
      colorOfFirst = [s = steps[0]] { return s->color(); };
      colorOfSecond = [s = steps[1]] { return s->color(); };
    } else {
      auto a = coloredFilterOfClass(kind), b = coloredFilterOfClass(kind);
      a->setColor(red);
      b->setColor(red);
      doc.container->addObject(rectWith(QRectF(0, 0, 32, 64), {a}));
      doc.container->addObject(rectWith(QRectF(32, 0, 32, 64), {b}));
      first = a->colorHandle();
      second = b->colorHandle();
      setFirst = [a](const QColor& c) { a->setColor(c); };
      colorOfFirst = [a] { return a->color(); };
      colorOfSecond = [b] { return b->color(); };
    }
    // Clears the entries from adding the objects. Otherwise canUndo() would still be true after
    // the one undo below and could not prove that the split was a single step.
    doc.settle();
    const auto shared = first->color();
    QCOMPARE(second->color(), shared);
    doc.step([&] { setFirst(green); });
    // The edited side gets another colour object, while the other side keeps the very same one.
    // Comparing values alone would not tell a split from a replaced colour.
    QVERIFY(first->color() != shared);
    QCOMPARE(second->color(), shared);
    QVERIFY(sameComponents(colorOfFirst(), green));
    QVERIFY(sameComponents(colorOfSecond(), red));
    QVERIFY(doc.colors()->colors().contains(first->color()));
    // One undo step puts the style back on the shared colour.
    QVERIFY(doc.undo.undo());
    QVERIFY(!doc.undo.canUndo());
    // The same colour object again, not a new one with equal components, so the two users are
    // linked once more.
    QCOMPARE(first->color(), shared);
    QVERIFY(sameComponents(colorOfFirst(), red));
    QVERIFY(doc.undo.redo());
    QVERIFY(sameComponents(colorOfFirst(), green));
    QVERIFY(sameComponents(colorOfSecond(), red));
  }

  void undoRestoresTheExactComponents_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : coloredKinds) QTest::newRow(qPrintable(kind)) << kind;
  }
  void undoRestoresTheExactComponents() {
    QFETCH(QString, kind);
    Document doc;
    auto filter = coloredFilterOfClass(kind);
    const auto handle = filter->colorHandle();
    // Written straight into the colour, because a QColor would already round the values. They also
    // lie off the 8-bit grid: 0.1234567 times 255 is about 31.48, and coming back from 31 would
    // give 0.1216.
    handle->color()->setRGBA(0.1234567f, 0.7654321f, 0.3333333f, 0.9876543f);
    doc.container->addObject(rectWith(QRectF(8, 8, 40, 40), {filter}));
    doc.settle();
    const auto colour = handle->color();
    // The numbers are copied because an edit may change this colour object in place, which would
    // leave nothing to compare with.
    const float before[4] = {colour->r(), colour->g(), colour->b(), colour->a()};
    doc.step([&] { filter->setColor(QColor(10, 20, 30, 40)); });
    QVERIFY(sameComponents(filter->color(), QColor(10, 20, 30, 40)));
    QVERIFY(doc.undo.undo());
    QVERIFY(!doc.undo.canUndo());
    const auto now = handle->color();
    // QCOMPARE allows floats a relative difference of about 0.00001. A value that had gone through
    // 8 bits would be off by more than one part in a hundred here, and so fail.
    QCOMPARE(now->r(), before[0]);
    QCOMPARE(now->g(), before[1]);
    QCOMPARE(now->b(), before[2]);
    QCOMPARE(now->a(), before[3]);
    // Writing the convenience key is the same single, undoable change.
    doc.step([&] { filter->setValueForKey("color", QColor(200, 100, 50)); });
    // Going through the key must have the same effect as setColor, including the single undo entry
    // checked below.
    QVERIFY(sameComponents(filter->color(), QColor(200, 100, 50)));
    QVERIFY(doc.undo.undo());
    QCOMPARE(handle->color()->g(), before[1]);
    QVERIFY(!doc.undo.canUndo());
  }

  // The document takes no part in the edits; it is there to show that its undo list stays empty
  // when a style without an object is changed.
  void detachedStylesRegisterNoUndo() {
    Document doc;
    auto filter = fill(Qt::red);
    filter->setColor(Qt::green);
    QVERIFY(sameComponents(filter->color(), Qt::green));
    QVERIFY(!filter->colorHandle()->undoManager());
    QVERIFY(!doc.undo.canUndo());
    // Colours above 1 never reach pixels: the components are clamped when stored.
    QColor extended = QColor::fromRgbF(0.5f, 0.5f, 0.5f).toExtendedRgb();
    extended.setRedF(2.0f);
    extended.setGreenF(-1.0f);
    filter->setColor(extended);
    // 2.0 comes down to 1 and -1.0 up to 0, while blue stays at 0.5 and alpha at 1.
    QVERIFY(sameComponents(filter->color(), QColor::fromRgbF(1, 0, 0.5f, 1)));
  }

  void materialBackgroundUndoesInTheMaterialsManager() {
    Document doc;
    auto filter = std::make_shared<ECShadedMaterialFilter>();
    doc.container->addObject(rectWith(QRectF(8, 8, 40, 40), {filter}));
    doc.settle();
    const auto material = filter->shadedMaterial();
    const QColor original = material->backgroundColor();
    // A manager apart from the document's. The edits below must be found here and nowhere else.
    ECUndoManager* own = material->undoManager();
    // Both edits go into one group, the first through the material and the second through its
    // handle, so that one undo has to cover both ways in.
    own->beginUndoGrouping();
    material->setBackgroundColor(QColor(10, 200, 30));
    // The sheet's colour well edits the handle directly.
    material->backgroundColorHandle()->color()->setRGBA(0.2f, 0.4f, 0.6f, 1, material->backgroundColorHandle().get());
    own->endUndoGrouping();
    QVERIFY(!doc.undo.canUndo());
    QVERIFY(sameComponents(material->backgroundColor(), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1)));
    QVERIFY(own->undo());
    // Back to the colour from before both edits. Stopping at the first of them, 10, 200, 30, would
    // mean the group had been broken up.
    QVERIFY(sameComponents(material->backgroundColor(), original));
    QVERIFY(!material->backgroundColorHandle()->colorsContainer());
  }

  void olderDocumentsOpenWithTheirColours() {
    const auto entries = olderDocumentEntries();
    QVERIFY(!entries.isEmpty());
    QString text;
    // The fixture is bare JSON, so it is packed in memory first and then opened through the same
    // call as any saved document.
    const QByteArray package = ECPackage::write(ECDocument::mimeType.toUtf8(), entries, &text);
    QVERIFY2(!package.isEmpty(), qPrintable(text));
    ECError error;
    const auto document = ECDocument::unarchiveDocumentWithData(package, &error);
    QVERIFY2(document, qPrintable(error.localizedFailureReason));
    // Used for the old file and again after saving. A failing check in here leaves just the
    // lambda, not the test, which is why currentTestFailed() is asked after both calls.
    auto check = [](const ECRef<ECObjectsContainer>& container) {
      const auto objects = container->objects();
      QCOMPARE(objects.size(), 3);
      const auto fillA = filterOf<ECFillWithColorFilter>(objects[0], 0);
      const auto stroke = filterOf<ECStrokeFilter>(objects[0], 1);
      const auto fillB = filterOf<ECFillWithColorFilter>(objects[1], 0);
      const auto shadow = filterOf<ECShadowFilter>(objects[1], 1);
      const auto gradient = filterOf<ECFillWithGradientFilter>(objects[2], 0);
      const auto border = filterOf<ECShadedBorderFilter>(objects[2], 1);
      // A null among these means that a style was lost or opened as another class. It has to be
      // caught before the lines below use the pointers.
      QVERIFY(fillA && stroke && fillB && shadow && gradient && border);
      QVERIFY(sameComponents(fillA->color(), QColor::fromRgbF(1, 0, 0, 1)));
      QVERIFY(sameComponents(stroke->color(), QColor::fromRgbF(0, 0, 1, 0.5f)));
      QVERIFY(sameComponents(shadow->color(), QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f)));
      const auto steps = gradient->gradient()->gradientSteps();
      QCOMPARE(steps.size(), 2);
      QVERIFY(sameComponents(steps[0]->color(), QColor::fromRgbF(0, 1, 0, 1)));
      QVERIFY(sameComponents(steps[1]->color(), QColor::fromRgbF(1, 1, 0, 1)));
      QVERIFY(sameComponents(border->shadedMaterial()->backgroundColor(), QColor::fromRgbF(0.5f, 0.25f, 0.125f, 1)));
      // The two equal fills share one document colour; the list shows every style colour once.
      QCOMPARE(fillA->colorHandle()->color(), fillB->colorHandle()->color());
      ECColorsContainer* colors = container->colorsContainer();
      for (const auto& h : {fillA->colorHandle(), stroke->colorHandle(), shadow->colorHandle(), steps[0]->colorHandle(),
                            steps[1]->colorHandle()}) {
        QCOMPARE(h->colorsContainer(), colors);
        QVERIFY(colors->colors().contains(h->color()));
      }
      // The border's material keeps its background out of the document's list after opening too,
      // as it does for a newly added style.
      QVERIFY(!colors->colors().contains(border->shadedMaterial()->backgroundColorHandle()->color()));
    };
    check(document->objectsContainerRef());
    if (QTest::currentTestFailed()) return;

    // Written again in the current form (handles, no plain colours) and read back: the same colours, still shared.
    const QByteArray saved = ECDocument::archiveDocument(document.get(), &error);
    QVERIFY(!saved.isEmpty());
    const auto savedEntries = ECPackage::read(saved, ECDocument::mimeType.toUtf8(), ECPackageLimits{}, &text);
    QVERIFY(savedEntries);
    for (const auto& e : *savedEntries) {
      if (e.name != "document.json") continue;
      const QJsonObject root = QJsonDocument::fromJson(e.data).object();
      // Walks to the first style of the first object, the red fill. A missing step on the way
      // gives an empty object, and the next check then fails instead of crashing.
      const QJsonObject firstFill = root["objectsContainer"]["properties"]["objects"][0]["properties"]["filters"][0]["properties"].toObject();
      QVERIFY(firstFill.contains("colorHandle"));
      // Leaving the plain colour in beside the handle would store the same value twice, and the
      // two could disagree when the file is read.
      QVERIFY(!firstFill.contains("color"));
    }
    const auto reopened = ECDocument::unarchiveDocumentWithData(saved, &error);
    QVERIFY(reopened);
    check(reopened->objectsContainerRef());
    if (QTest::currentTestFailed()) return;

    // The reopened styles belong to their objects: a shared colour edit reaches both and redraws them.
    const auto objects = reopened->objectsContainerRef()->objects();
    const auto fillB = filterOf<ECFillWithColorFilter>(objects[1], 0);
    // Opening has to set the link from style to object again. Without it, the change below would
    // have no object to mark for redrawing.
    QCOMPARE(fillB->object(), objects[1]);
    const qint64 magic = objects[1]->contentIsDirtyMagicNumber();
    // Edits the colour by way of the first fill's handle but names no handle, so the second fill
    // follows: no red, full green and blue make cyan.
    filterOf<ECFillWithColorFilter>(objects[0], 0)->colorHandle()->color()->setRGBA(0, 1, 1, 1);
    QVERIFY(sameComponents(fillB->color(), Qt::cyan));
    QVERIFY(objects[1]->contentIsDirtyMagicNumber() != magic);
  }

  void olderPresetFilesReadWithTheirColours() {
    ECError error;
    const auto preset = ECFilterPreset::presetFromFile(QStringLiteral(EMBLORA_TEST_DATA_DIR "/older-colours/older.embloraFilterPreset"), &error);
    QVERIFY2(preset, qPrintable(error.localizedFailureReason));
    const auto filters = preset->filters();
    // A preset holds bare styles without an object; index by index they are a fill, a glow and a
    // generated pattern fill.
    QCOMPARE(filters.size(), 3);
    const auto fillFilter = std::dynamic_pointer_cast<ECFillWithColorFilter>(filters[0]);
    const auto glow = std::dynamic_pointer_cast<ECGlowFilter>(filters[1]);
    const auto pattern = std::dynamic_pointer_cast<ECFillWithGeneratedPatternFilter>(filters[2]);
    QVERIFY(fillFilter && glow && pattern);
    QVERIFY(sameComponents(fillFilter->color(), QColor::fromRgbF(0, 0.5f, 1, 1)));
    QVERIFY(sameComponents(glow->color(), QColor::fromRgbF(1, 0.75f, 0, 0.5f)));
    // The pattern's colour sits inside the generated pattern and not on the style, so reading it
    // checks that the conversion reaches nested parts.
    QVERIFY(sameComponents(pattern->generatedPattern()->color(), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1)));

    // Applied to a document object, the preset's colours join the document; the preset keeps its own.
    Document doc;
    // Starts without styles, so what is found at index 0 after applying comes from the preset.
    auto object = rectWith(QRectF(0, 0, 64, 64), {});
    doc.container->addObject(object);
    doc.step([&] { preset->applyToObject(object); });
    const auto applied = filterOf<ECFillWithColorFilter>(object, 0);
    QVERIFY(applied);
    // A different handle shows that the object was given a copy. With the preset's own handle,
    // working on the document would alter the preset for its next use.
    QVERIFY(applied->colorHandle() != fillFilter->colorHandle());
    QCOMPARE(applied->colorHandle()->colorsContainer(), doc.colors());
    QVERIFY(!fillFilter->colorHandle()->colorsContainer());
    applied->colorHandle()->color()->setRGBA(1, 1, 1, 1);
    // The edit above turned the object's fill white; the preset still has 0, 0.5, 1, and can be
    // applied again with its old colours.
    QVERIFY(sameComponents(fillFilter->color(), QColor::fromRgbF(0, 0.5f, 1, 1)));
    QVERIFY(near(pixel(doc.render(), 32, 32), Qt::white));
  }

  // The same checks run for a copy made on the calling thread and for one made on a thread of the
  // pool.
  void copiesOwnPrivateColours_data() {
    QTest::addColumn<bool>("onWorkerThread");
    QTest::newRow("main thread") << false;
    QTest::newRow("worker thread") << true;
  }
  void copiesOwnPrivateColours() {
    QFETCH(bool, onWorkerThread);
    Document doc;
    auto original = fill(Qt::red);
    auto gradientFill = std::make_shared<ECFillWithGradientFilter>();
    auto object = rectWith(QRectF(0, 0, 64, 64), {original, gradientFill});
    doc.container->addObject(object);
    doc.settle();
    // Captures the reference by value, so the object stays alive for as long as the worker may
    // need it.
    auto makeCopy = [object] { return object->copyAs<ECBaseObject>(); };
    // result() blocks until the copy is ready, so the two threads take turns. The point here is
    // that a copy can be made away from the main thread, not that the object is edited meanwhile.
    const auto copy = onWorkerThread ? QtConcurrent::run(makeCopy).result() : makeCopy();
    QVERIFY(copy);
    const auto copied = filterOf<ECFillWithColorFilter>(copy, 0);
    const auto copiedGradient = filterOf<ECFillWithGradientFilter>(copy, 1);
    QVERIFY(copied && copiedGradient);
    QVERIFY(copied->colorHandle() != original->colorHandle());
    // A new handle is not enough: if it still pointed to the original's colour, an edit on either
    // side would show on the other.
    QVERIFY(copied->colorHandle()->color() != original->colorHandle()->color());
    QVERIFY(!copied->colorHandle()->colorsContainer());
    QVERIFY(!copied->colorHandle()->color()->colorsContainer());
    QVERIFY(sameComponents(copied->color(), Qt::red));
    const auto step = gradientFill->gradient()->gradientSteps().first();
    const auto copiedStep = copiedGradient->gradient()->gradientSteps().first();
    // The gradient is checked as well because its colours lie two levels down, where a shallow
    // copy would go on sharing the steps.
    QVERIFY(copiedStep->colorHandle() != step->colorHandle());
    QVERIFY(!copiedStep->colorHandle()->colorsContainer());
    QVERIFY(sameComponents(copiedStep->color(), step->color()));

    // Neither side sees the other's edits, and the copy's edits register nothing in the document.
    original->colorHandle()->color()->setRGBA(0, 1, 0, 1);
    QVERIFY(sameComponents(copied->color(), Qt::red));
    // The edit of the original was a real document change and left an undo entry. It is dropped so
    // that an entry found below could only come from the copy.
    doc.settle();
    const int coloursBefore = int(doc.colors()->colors().size());
    copied->setColor(Qt::blue);
    QVERIFY(sameComponents(original->color(), Qt::green));
    QVERIFY(!doc.undo.canUndo());
    // An unchanged count shows that blue was not added to the document's colours by a style that
    // does not belong to it.
    QCOMPARE(int(doc.colors()->colors().size()), coloursBefore);
  }

  void removedStyleHandleOutlivingItsStyleIsSafe() {
    // An editor may hold a handle after its style is gone: edits then reach nobody, and nothing crashes.
    ECRef<ECColorHandle> handle;
    {
      auto f = fill(Qt::red);
      handle = f->colorHandle();
    }
    // The handle does not keep its style alive, and its way back to the style reads as null once
    // the style is gone.
    QVERIFY(!handle->delegate());
    // Names the orphaned handle as the one being edited, the path an open colour editor would
    // take, so the missing style has to be tolerated there.
    handle->color()->setRGBA(0, 0, 1, 1, handle.get());
    QCOMPARE(handle->color()->b(), 1.0f);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  // Done before the tests run, because the rows name their classes as text and
  // coloredFilterOfClass would return null for them otherwise.
  ECRegisterCoreClasses();
  TestStyleColors test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_style_colors.moc"
