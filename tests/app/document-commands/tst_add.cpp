// The add commands: each adds the right kind, placed by the container, selected, revealed, as one undo step.
#include "CommandsFixture.h"
#include "ECBackgroundObject.h"
#include "ECClipartLibrary.h"
#include "ECClipartManager.h"
#include "ECColor.h"
#include "ECColorsContainer.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGradient.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECPathClipartObject.h"
#include "ECPathObject.h"
#include "ECStarObject.h"
#include "ECTextObject.h"
#include "ECUserDefaults.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace {
// What is centred: a text box's box, any other object's outline.
QPointF centreOf(const ECBaseObjectRef& o) {
  // The outline counts only if the object has a valid one and is not placed by its frame. A new
  // path without nodes has no extent, so the frame serves there as well.
  return o->hasValidMaskRect() && !o->isPlacedByFrame() ? o->maskRect().center() : o->frame().center();
}

// Absorbs the rounding from dividing by the zoom and converting between coordinates; exact
// comparison of the points would be too strict.
bool near(const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 0.01; }

// The channels may differ by less than one step of 8-bit colour, about 0.0039, since the values
// pass through float and QColor. Alpha gets no such slack: the colour has to be fully opaque.
bool sameColor(const QColor& c, double r, double g, double b) {
  constexpr double tolerance = 1.0 / 255;
  return std::abs(c.redF() - r) < tolerance && std::abs(c.greenF() - g) < tolerance && std::abs(c.blueF() - b) < tolerance &&
         c.alphaF() == 1.0;
}

// A library of one category with one symbol, written where the clip-art manager reads it.
QString writeClipartLibrary() {
  QPainterPath diamond;
  diamond.moveTo(12, 0);
  diamond.lineTo(24, 12);
  diamond.lineTo(12, 24);
  diamond.lineTo(0, 12);
  diamond.closeSubpath();
  ECClipartLibrary lib;
  // The identifier "test" ties the set to the category below, which names it as its third field.
  // The licence file named here is the one written further down, so the two names must stay equal.
  lib.sets = {{QStringLiteral("test"), QStringLiteral("Test Icons"), QStringLiteral("test-icons"), QStringLiteral("1.0.0"),
               QStringLiteral("MIT"), QStringLiteral("LICENSE-test.txt"), QStringLiteral("svg")}};
  // "shape" is the category that the clipart test stores as last chosen, and "Diamond" is the name
  // it expects on the new object. With one symbol in the library, a fallback can lead to no other
  // result.
  lib.categories = {{QStringLiteral("Shape"), QStringLiteral("shape"), QStringLiteral("test"),
                     {{QStringLiteral("Diamond"), QStringLiteral("test/diamond"), {QStringLiteral("diamond")}, diamond}}}};
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("document-commands-clipart"));
  // A failed save is merely logged and the folder is returned all the same; the clipart test then
  // fails at its own checks, with this warning as the explanation.
  if (const auto error = lib.save(dir)) qWarning() << error->localizedDescription;
  QFile license(QDir(dir).filePath(QStringLiteral("LICENSE-test.txt")));
  if (license.open(QIODevice::WriteOnly)) license.write("MIT License\n");
  return dir;
}

// Returns the first gradient fill among the object's filters, or null if there is none, so callers
// have to check the result.
ECRef<ECFillWithGradientFilter> gradientFillOf(const ECBaseObjectRef& o) {
  for (const auto& f : o->typedFilters()) {
    if (auto g = std::dynamic_pointer_cast<ECFillWithGradientFilter>(f)) return g;
  }
  return nullptr;
}
}  // namespace

// The tests follow one path: a CommandsFixture opens a document through the shared controller,
// run() invokes the command slot by name and lets events settle, and the test then looks at the
// container, the selection, the reveal notifications and the undo count. The fixture's destructor
// closes the document and removes the panel and alert responders. The last two tests do without
// the fixture, to cover a plain document with its real window and one with no window.
class TestAddCommands : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  // Qt Test calls this once before the first test. The controller must exist by then because the
  // fixtures add their documents to it.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }

  void standardAdditions_data() {
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QSizeF>("sizeAt100");
    // Sizes as they look at 100 % zoom. Line, wave and arc are half as high as wide, and the text
    // box has a size of its own.
    const QSizeF square(200, 200), flat(200, 100);
    const QList<std::tuple<const char*, const char*, QSizeF>> rows = {
        {"addRect", "ECRectObject", square},
        {"addStrokedRect", "ECStrokedRectObject", square},
        {"addTriangle", "ECTriangleObject", square},
        {"addStrokedTriangle", "ECStrokedTriangleObject", square},
        {"addEllipse", "ECEllipseObject", square},
        {"addStrokedEllipse", "ECStrokedEllipseObject", square},
        {"addLine", "ECLineObject", flat},
        {"addStar", "ECStarObject", square},
        {"addShine", "ECShineObject", square},
        {"addFlower", "ECFlowerObject", square},
        {"addCogwheel", "ECCogwheelObject", square},
        {"addCloud", "ECCloudObject", square},
        {"addRadioactive", "ECRadioactiveObject", square},
        {"addRegularConvex", "ECRegularConvexObject", square},
        {"addDotCircle", "ECDotCircleObject", square},
        {"addLoopedRect", "ECLoopedRectObject", square},
        {"addCrown", "ECCrownObject", square},
        {"addAtom", "ECAtomObject", square},
        {"addSnowFlake", "ECSnowFlakeObject", square},
        {"addWave", "ECWaveObject", flat},
        {"addSpiderWeb", "ECSpiderWebObject", square},
        {"addWhirl", "ECWhirlObject", square},
        {"addArc", "ECArcObject", flat},
        {"addArrow", "ECArrowObject", square},
        {"addTextBox", "ECTextBoxObject", QSizeF(300, 150)},
    };
    // The slot name serves as row name too, so a failure names the command that caused it.
    for (const auto& [slot, cls, size] : rows) QTest::newRow(slot) << QByteArray(slot) << QString::fromLatin1(cls) << size;
  }
  void standardAdditions() {
    QFETCH(QByteArray, slot);
    QFETCH(QString, className);
    QFETCH(QSizeF, sizeAt100);
    CommandsFixture f(controller);
    // Set before the command runs, since the size is derived from the zoom at that moment. At 2.0
    // a rectangle must come out 100 by 100 and the text box 150 by 75.
    f.layer()->setZoomFactor(2.0);
    const int undoBefore = f.undo()->undoCount();
    f.run(slot.constData());
    QCOMPARE(f.container()->objects().size(), 1);
    const ECBaseObjectRef added = f.container()->objects().first();
    QCOMPARE(added->className(), className);
    // Shown at the standard size whatever the zoom: half the size at 200 %.
    QCOMPARE(added->size(), sizeAt100 / 2.0);
    // The fixture shows a part of the canvas whose centre differs from the canvas's own, so an
    // object centred on the canvas would fail here.
    QVERIFY2(near(centreOf(added), f.layer()->currentlyVisibleRect().center()), qPrintable(className));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{added});
    QCOMPARE(f.revealed, QList<ECObjectRef>{added});
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
    // A single undo has to take back everything the command did; creating, sizing and placing may
    // not leave separate steps.
    QVERIFY(f.undo()->undo());
    QVERIFY(f.container()->objects().isEmpty());
  }

  void textTakesTheStandardFontSizeAndPathDoesNotTakeAStandardSize() {
    CommandsFixture f(controller);
    f.run("addText");
    auto text = std::dynamic_pointer_cast<ECTextObject>(f.container()->objects().value(0));
    QVERIFY(text);
    // The font shrinks as the zoom grows, like the size of the shapes: 72 points at 100 %, 36 at
    // 200 %.
    QVERIFY(qAbs(text->font().pointSizeF() - 72.0 / f.layer()->zoomFactor()) < 0.01);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{text});

    f.run("addPath");
    auto path = std::dynamic_pointer_cast<ECPathObject>(f.container()->objects().value(1));
    QVERIFY(path);
    // A new path has no nodes yet, hence no size to scale. Its empty frame is still placed at the
    // visible centre.
    QCOMPARE(path->size(), QSizeF(0, 0));
    QVERIFY(near(path->frame().center(), f.layer()->currentlyVisibleRect().center()));
    QCOMPARE(f.revealed.size(), 2);
  }

  // A new path is drawn at once with the pen; left with fewer than two nodes it goes again, leaving no
  // undo step and nothing in the saved file.
  void aNewPathIsDrawnAtOnceAndNeverKeptEmpty_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("kept");
    QTest::newRow("left at once") << 0 << false;
    QTest::newRow("one node") << 1 << false;
    QTest::newRow("two nodes") << 2 << true;
    QTest::newRow("three nodes") << 3 << true;
  }
  void aNewPathIsDrawnAtOnceAndNeverKeptEmpty() {
    QFETCH(int, clicks);
    QFETCH(bool, kept);
    CommandsFixture f(controller);
    f.run("addRect");
    // Taken with a rectangle present, so the undo count in the snapshot is known to include a real
    // step that must survive the path's removal.
    const QString before = f.snapshot();
    f.run("addPath");
    QCOMPARE(f.layer()->requestedSingleObjectToolsMode(), 0);
    QVERIFY(f.layer()->currentTool());
    QCOMPARE(f.layer()->currentTool()->identifier(), QStringLiteral("pen"));
    // The test keeps its own reference to the path. That makes the later containsObject() check
    // valid even after the document has dropped the object.
    auto path = std::dynamic_pointer_cast<ECPathObject>(f.layer()->selectedObjects().value(0));
    QVERIFY(path);
    for (int i = 0; i < clicks; ++i) {
      // The points zigzag: (100, 120), (140, 145), (180, 120). Two of them already span 40 by 25,
      // whereas points on a horizontal line would give a height of 0 and fail the isEmpty() check
      // below. The layer takes mouse positions in its own coordinates, hence the conversion.
      const QPointF at = f.layer()->convertPointFromCanvasCoordinatesToRootLayer(QPointF(100 + 40 * i, 120 + 25 * (i % 2)));
      f.layer()->mouseDownAtPoint(at, {}, 1);
      f.layer()->mouseUpAtPoint(at, {});
      f.settle();
    }
    // Leaving the tool is the moment when the path is kept or removed, so the checks have to come
    // after it.
    f.layer()->exitSingleObjectToolMode();
    f.settle();
    QCOMPARE(f.container()->containsObject(path.get()), kept);
    if (!kept) {
      QCOMPARE(f.snapshot(), before);  // as if never added: no object, no undo step
      f.undo()->undo();  // the rectangle's step is the last one again
      QVERIFY(f.container()->objects().isEmpty());
      return;
    }
    // One node per click, with no extra node added on leaving the tool.
    QCOMPARE(path->subpaths().value(0).nodes.size(), clicks);
    QVERIFY(!path->size().isEmpty());
    // A round trip through the archive shows what a saved file would hold: the rectangle and the
    // path.
    const auto saved = ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(f.doc->document().get()));
    QVERIFY(saved);
    QCOMPARE(saved->objectsContainer()->objects().size(), 2);
  }

  void aShapeJoinsTheGroupOfTheSelectionAndTakesTheLastSimilarStyle() {
    CommandsFixture f(controller);
    auto group = std::make_shared<ECGroupObject>(f.container());
    auto member = std::make_shared<ECStarObject>(f.container());
    // The group is built by hand rather than by a command, and joins the container before it
    // receives its member.
    f.container()->addNewlyCreatedObject(group);
    group->addSubObject(member);
    f.run("addStar");
    auto first = f.container()->recentlyCreatedObjectOfClass(QStringLiteral("ECStarObject"));
    QVERIFY(first);
    // A value that the test gives to this star alone; the member of the group is a star too but
    // keeps its own opacity. Finding 0.3 on the next star therefore proves which one supplied the
    // style.
    first->setOpacity(0.3);
    // Selecting the member, not the group, is what has to lead the new star into the group.
    f.layer()->setSelectedObjects(ECBaseObjectList{member});
    f.run("addStar");
    // The command selects what it adds, so the selection gives the new star without a search
    // through the group.
    const auto second = f.layer()->selectedObjects().value(0);
    QVERIFY(second && second != first);
    QCOMPARE(second->enclosingGroupObject(), group.get());
    QCOMPARE(second->opacity(), 0.3);
  }

  void instances() {
    CommandsFixture f(controller);
    // The snapshot holds the objects and the undo count, so a refused command may neither add an
    // object nor leave an empty undo step. The same check is used below for two selected objects
    // and for a background.
    const QString empty = f.snapshot();
    f.run("addInstance");
    QCOMPARE(f.snapshot(), empty);

    f.run("addStar");
    f.run("addRect");
    const ECBaseObjectList shapes = f.container()->objects();
    f.layer()->setSelectedObjects(shapes);
    const QString two = f.snapshot();
    f.run("addInstance");
    QCOMPARE(f.snapshot(), two);

    // Exactly one selected object is accepted, and it becomes the root of the instance.
    f.layer()->setSelectedObjects(ECBaseObjectList{shapes.first()});
    f.layer()->setZoomFactor(4);
    f.run("addInstance");
    auto instance = std::dynamic_pointer_cast<ECInstanceObject>(f.layer()->selectedObjects().value(0));
    QVERIFY(instance);
    QCOMPARE(instance->rootObjectOfInstance(), shapes.first());
    QCOMPARE(f.revealed.last(), ECObjectRef(instance));
    QVERIFY(!instance->enclosingGroupObject());

    // A background cannot be the root of an instance.
    f.doc->finallyAddBackground();
    // The background was added by a direct call, not through run(), so the events have to be
    // settled by hand.
    CommandsFixture::settle();
    // The background goes to the start of the object list, in front of the shapes added earlier.
    const ECBaseObjectRef background = f.container()->objects().first();
    f.layer()->setSelectedObjects(ECBaseObjectList{background});
    const QString withBackground = f.snapshot();
    f.run("addInstance");
    QCOMPARE(f.snapshot(), withBackground);
  }

  void backgroundColourFromTheDocument_data() {
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QColor>("step1");  // at position 1
    QTest::addColumn<QColor>("step0");  // at position 0
    // The chosen red (0.8, 0.2, 0.2) is darkened: half of it at position 1, a quarter at position
    // 0.
    QTest::newRow("black skipped, red chosen over blue")
        << QList<QColor>{QColor::fromRgbF(0, 0, 0), QColor::fromRgbF(0.8f, 0.2f, 0.2f), QColor::fromRgbF(0, 0, 1)}
        << QColor::fromRgbF(0.4f, 0.1f, 0.1f) << QColor::fromRgbF(0.2f, 0.05f, 0.05f);
    // A dark base is brightened instead: 0.2 times three gives 0.6 at position 1, times two gives
    // 0.4 at position 0.
    QTest::newRow("dark base gives a lighter gradient") << QList<QColor>{QColor::fromRgbF(0.2f, 0.2f, 0.2f)}
                                                        << QColor::fromRgbF(0.6f, 0.6f, 0.6f) << QColor::fromRgbF(0.4f, 0.4f, 0.4f);
    // Three times 0.6 is 1.8 and twice is 1.2, so red is cut to 1 at both ends, while the 0.1
    // channels still become 0.3 and 0.2.
    QTest::newRow("components stay inside 0…1") << QList<QColor>{QColor::fromRgbF(0.6f, 0.1f, 0.1f)} << QColor::fromRgbF(1, 0.3f, 0.3f)
                                                << QColor::fromRgbF(1, 0.2f, 0.2f);
    // The half-transparent red comes first but must be passed over. Had it been used, the gradient
    // would be red, not the greys of the dark base.
    QTest::newRow("translucent colours are skipped")
        << QList<QColor>{QColor::fromRgbF(0.8f, 0.2f, 0.2f, 0.5f), QColor::fromRgbF(0.2f, 0.2f, 0.2f)} << QColor::fromRgbF(0.6f, 0.6f, 0.6f)
        << QColor::fromRgbF(0.4f, 0.4f, 0.4f);
  }
  void backgroundColourFromTheDocument() {
    QFETCH(QList<QColor>, colors);
    QFETCH(QColor, step1);
    QFETCH(QColor, step0);
    CommandsFixture f(controller);
    ECColorsContainer* palette = f.container()->colorsContainer();
    for (const QColor& c : colors) {
      // The colours go into the palette and not onto an object. The canvas stays empty, so the
      // object at index 0 below can only be the new background.
      const auto color = palette->newColor();
      color->setIsUserCreated(true);
      color->setRGBA(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
    }
    f.run("addBackground");
    // The question about a further background must not appear while the document has none.
    QCOMPARE(f.alertMessages.size(), 0);
    const ECBaseObjectRef background = f.container()->objects().value(0);
    QVERIFY(background && background->isKindOf(ECBackgroundObject::staticClassInfo()));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{background});
    QCOMPARE(f.revealed, QList<ECObjectRef>{background});
    const auto fill = gradientFillOf(background);
    QVERIFY(fill);
    const auto steps = fill->gradient()->gradientSteps();
    QCOMPARE(steps.size(), 2);
    // The steps are listed from position 1 down to 0, so index 0 is the far end of the gradient.
    QCOMPARE(steps[0]->position(), 1.0f);
    QVERIFY2(sameColor(steps[0]->color(), step1.redF(), step1.greenF(), step1.blueF()), qPrintable(steps[0]->color().name()));
    QCOMPARE(steps[1]->position(), 0.0f);
    QVERIFY2(sameColor(steps[1]->color(), step0.redF(), step0.greenF(), step0.blueF()), qPrintable(steps[1]->color().name()));
  }

  void backgroundWithoutASuitableColourGetsAPreset() {
    CommandsFixture f(controller);
    ECColorsContainer* palette = f.container()->colorsContainer();
    // Black and white are the two colours in the palette, and neither may serve as the base of a
    // gradient.
    for (float v : {0.0f, 1.0f}) {
      const auto color = palette->newColor();
      color->setIsUserCreated(true);
      color->setRGBA(v, v, v, 1);
    }
    const auto plain = ECBackgroundObject::backgroundWithDefaultStyle(f.container());
    // A precondition: if no preset were valid for a background, the command would have none to
    // apply and the check at the end would say nothing about it.
    QVERIFY(!ECFilterPreset::allFilterPresetsValidForObjects({plain}, false).isEmpty());
    f.run("addBackground");
    const ECBaseObjectRef background = f.container()->objects().value(0);
    QVERIFY(background);
    // The default style is a lone white fill; a preset replaces or extends it.
    const auto filters = background->typedFilters();
    // Stays null if there are several filters or the one filter is not a plain colour fill. The
    // check below then passes, and it fails just for a single white fill.
    const auto lone = filters.size() == 1 ? std::dynamic_pointer_cast<ECFillWithColorFilter>(filters.first()) : nullptr;
    QVERIFY(!lone || lone->color() != QColor(Qt::white));
  }

  void aSecondBackgroundAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("backgrounds");
    QTest::newRow("Add") << int(Alert::FirstButtonReturn) << 2;
    QTest::newRow("Cancel") << int(Alert::SecondButtonReturn) << 1;
  }
  void aSecondBackgroundAsksFirst() {
    QFETCH(int, answer);
    QFETCH(int, backgrounds);
    CommandsFixture f(controller);
    f.run("addBackground");
    // The star lies above the first background, so the order check below can tell whether the
    // second one was put beneath it or simply appended.
    f.run("addStar");
    f.alertAnswer = answer;
    f.run("addBackground");
    // One alert for two commands: the first background was added without asking.
    QCOMPARE(f.alertMessages.size(), 1);
    const ECBaseObjectList objects = f.container()->objects();
    QCOMPARE(objects.size(), backgrounds + 1);
    for (int i = 0; i < backgrounds; ++i) QVERIFY(objects[i]->isKindOf(ECBackgroundObject::staticClassInfo()));
    QCOMPARE(objects.last()->className(), QStringLiteral("ECStarObject"));
  }

  void newEmptyEmbedIsSelectedButNotRevealed() {
    CommandsFixture f(controller);
    f.run("embedNewEmpty");
    auto embed = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(f.container()->objects().value(0));
    QVERIFY(embed);
    QVERIFY(embed->embeddedDocument());
    // The embedded document has to be a new one, not the document that contains it.
    QVERIFY(embed->embeddedDocument() != f.doc->document());
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{embed});
    // Unlike the other add commands tested here, this one sends no reveal notification, although
    // it selects its object.
    QVERIFY(f.revealed.isEmpty());
  }

  void clipart_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("withLibrary");
    QTest::addColumn<bool>("added");
    QTest::newRow("last chosen category") << "shape" << true << true;
    QTest::newRow("no category chosen yet") << "" << true << true;
    // The library written for the test has no such category, so the command must fall back to one
    // that exists instead of adding nothing.
    QTest::newRow("a category the library no longer has") << "animal" << true << true;
    QTest::newRow("no library") << "shape" << false << false;
  }
  void clipart() {
    QFETCH(QString, category);
    QFETCH(bool, withLibrary);
    QFETCH(bool, added);
    // The folder is set on the manager's class, not on a document, and outlives a row. It is
    // therefore set anew for every row, before the command reads it.
    ECClipartManager::setLibraryFolder(withLibrary ? writeClipartLibrary() : EmbloraTest::makeTempDir(QStringLiteral("no-clipart")));
    // Also written for every row, because the preference would otherwise keep the value of the row
    // before.
    ECPreferenceController::userDefaults()->setObject(category, EmbloraPreference_LastSelectedClipartCategory);
    CommandsFixture f(controller);
    const QString before = f.snapshot();
    f.run("addClipart");
    if (!added) {
      // Without a library the command gives up silently: no object, no undo step and nothing
      // revealed.
      QCOMPARE(f.snapshot(), before);
      QVERIFY(f.revealed.isEmpty());
      return;
    }
    auto clip = std::dynamic_pointer_cast<ECPathClipartObject>(f.container()->objects().value(0));
    QVERIFY(clip);
    QCOMPARE(clip->userName(), QStringLiteral("Diamond"));
    QVERIFY(near(centreOf(clip), f.layer()->currentlyVisibleRect().center()));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{clip});
    QCOMPARE(f.revealed, QList<ECObjectRef>{clip});
    // The clip-art tools open at once.
    QVERIFY(f.layer()->isInSingleObjectToolMode());
    QCOMPARE(f.layer()->requestedSingleObjectToolsMode(), 4);
  }

  void movieCommandsDoNothing() {
    CommandsFixture f(controller);
    const QString before = f.snapshot();
    f.run("addMovie");
    // Called directly with a file and a result code, as if a panel had been answered; even then
    // the document must stay as it was.
    f.doc->addMoviePanelDidEnd({QUrl::fromLocalFile(QStringLiteral("/tmp/x.mov"))}, 1);
    QCOMPARE(f.snapshot(), before);
    QCOMPARE(f.panelsShown, 0);
  }

  void theDocumentWindowsCanvasSelectsTheNewObject() {
    // A plain MyDocument instead of the fixture's subclass, so the canvas layer is the one that
    // belongs to the real window.
    auto* doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    CommandsFixture::settle();
    ECCanvasRootLayer* layer = doc->canvasRootLayer();
    QVERIFY(layer);
    QCOMPARE(layer, doc->mainWindow()->canvasRootLayer());
    // Called directly, with no events processed before the checks: selection and placement must be
    // complete when the command returns.
    doc->addStar();
    const ECBaseObjectRef star = doc->objectsContainer()->objects().value(0);
    QVERIFY(star);
    QCOMPARE(layer->selectedObjects(), ECBaseObjectList{star});
    QVERIFY(near(centreOf(star), layer->currentlyVisibleRect().center()));
    // No fixture cleans up here, so the test closes its document and lets the pending events run
    // before the next test.
    doc->close();
    CommandsFixture::settle();
  }

  void withoutAWindowObjectsAreStillPlaced() {
    // Neither added to the controller nor given window controllers. With no visible rectangle to
    // go by, the star is placed at the centre of the canvas.
    MyDocument doc;
    doc.addStar();
    QCOMPARE(doc.objectsContainer()->objects().size(), 1);
    const QSizeF canvas = doc.objectsContainer()->size();
    QVERIFY(near(centreOf(doc.objectsContainer()->objects().first()), QPointF(canvas.width() / 2, canvas.height() / 2)));
  }
};

// The commands open windows, so a full QApplication is needed, and the environment is isolated
// before it is created. The test object is built after the application and destroyed before it.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestAddCommands test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_add.moc"
