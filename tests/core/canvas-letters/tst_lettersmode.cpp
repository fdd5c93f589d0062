// The text container's tool mode on the canvas: picking single letters (through the object's rotation and
// flip), dragging, turning and scaling them as one undo step each, nudging, resetting, and the value
// descriptions of the letter selection.
#include "CanvasFixture.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>
#include <cmath>

namespace {
// Sets up the text "AVO" on an 800 by 600 canvas and switches the layer to the letters mode, so
// that a test starts with the mode on and an empty undo stack. The tests work out where a letter
// is drawn from the layout and the object's transform, not from the mode, and send that point to
// the layer as pointer events. They then read offset, rotation and scale back from the letters and
// count the undo steps. Handle positions are the exception: those are asked of the mode itself.
struct LettersFixture : CanvasFixture {
  // The base class is built first, so its container already exists when this initialiser runs.
  ECRef<ECTextObject> text = std::make_shared<ECTextObject>(container);
  LettersFixture(double rotation = 0, bool flipH = false, bool flipV = false) {
    // Lives until the constructor ends, so neither the setup nor entering the mode registers an
    // undo step. The tests compare absolute undo counts and rely on starting at zero.
    ECUndoRegistrationDisabler off(&undo);
    // A snapped drag would end beside the pointer, and the offsets are compared to within 1e-6.
    container->setSnappingEnabled(false);
    container->setSize(QSizeF(800, 600));
    text->textContainer()->setText(QStringLiteral("AVO"));
    text->textContainer()->setFontSize(60);
    text->setPosition({150, 150});
    text->setRotation(rotation);
    text->setFlipHorizontal(flipH);
    text->setFlipVertical(flipV);
    container->addNewlyCreatedObject(text);
    // The text object is passed in, but the mode's object becomes its text container, which the
    // first test checks.
    layer.enterSingleObjectToolModeForObject(text);
  }
  // Null if the active mode is of another type. The tests dereference the result unchecked, so
  // call this only while the letters mode is on.
  ECTextContainerToolsMode* mode() const { return dynamic_cast<ECTextContainerToolsMode*>(layer.singleObjectToolsMode()); }
  ECRef<ECTextLetter> letter(int i) const { return text->textContainer()->letterAtIndex(i); }
  /// Where letter i is drawn: its laid-out box's centre, moved by its own offset, placed like the object.
  QPointF centreOfLetter(int i) const {
    // The layout's boxes don't include a letter's own offset, which is why it is added below. The
    // index must be within the text.
    const QRectF box = text->layout().letterRects.at(i);
    // The offset is added before mapping because it is in the object's coordinates: on a text
    // turned by 90 degrees an offset of (0, 150) moves the letter by (-150, 0) on the canvas.
    return text->objectToCanvasTransform().map(box.center() + letter(i)->letterOffset());
  }
  // Gives the selection as indices into the text, in the order the container reports it, so
  // comparisons check that order too. A selected letter that is no longer in the text would show
  // up as -1.
  QList<int> selected() const {
    QList<int> out;
    const auto all = text->textContainer()->letters();
    for (const auto& l : text->textContainer()->selectedLetters()) out.append(int(all.indexOf(l)));
    return out;
  }
};

// With y pointing down a positive angle turns clockwise on screen: (1, 0) turned by 90 becomes (0,
// 1).
QPointF rotated(const QPointF& v, double degrees) {
  const double a = degrees * M_PI / 180;
  return QPointF(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a));
}

// Uses an absolute distance because turned coordinates carry rounding errors: the cosine of 90
// degrees comes out near 6e-17, not 0.
bool near(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-6; }
}  // namespace

// QtTest finds a test's rows by name, in the slot with the same name plus _data, so the two must
// be renamed together. Each test builds its own fixture, so none depends on what ran before it.
class TestLettersMode : public QObject {
  Q_OBJECT
 private slots:
  void entersWithTheLettersTool();
  void clickPicksTheLetterUnderThePointer_data();
  void clickPicksTheLetterUnderThePointer();
  void aMovedLetterIsPickedWhereItIsDrawn();
  void shiftAddsAndRemovesLetters();
  void dragMovesTheSelectedLettersInOneStep_data();
  void dragMovesTheSelectedLettersInOneStep();
  void handlesTurnAndScaleTheLetter_data();
  void handlesTurnAndScaleTheLetter();
  void escapePutsTheLettersBack();
  void nudgeMovesTheSelectedLetters();
  void resetLettersIsOneStep();
  void selectionDescriptionsAndTargets();
  void dragStepsRepaintWhatTheyChange_data();
  void dragStepsRepaintWhatTheyChange();
};

void TestLettersMode::entersWithTheLettersTool() {
  LettersFixture f;
  QCOMPARE(f.layer.requestedSingleObjectToolsMode(), 3);
  // The cast gives both sides the same type, which QCOMPARE requires.
  QCOMPARE(f.layer.objectForSingleObjectToolMode(), std::static_pointer_cast<ECObject>(f.text->textContainer()));
  QCOMPARE(f.layer.currentTool()->identifier(), QStringLiteral("letters"));
  const auto actions = f.mode()->availableToolActions();
  QCOMPARE(actions.size(), 1);
  QCOMPARE(actions.first().value(QStringLiteral("actionString")).toString(), QStringLiteral("resetLetters"));
}

void TestLettersMode::clickPicksTheLetterUnderThePointer_data() {
  QTest::addColumn<double>("rotation");
  QTest::addColumn<bool>("flipH");
  QTest::addColumn<bool>("flipV");
  QTest::newRow("upright") << 0.0 << false << false;
  QTest::newRow("turned a quarter") << 90.0 << false << false;
  QTest::newRow("mirrored") << 0.0 << true << false;
  // A turn by 30 degrees and a flip give different results depending on their order, so this row
  // catches a picker that undoes them the wrong way round. The rows with just one of them can't.
  QTest::newRow("turned and flipped") << 30.0 << false << true;
}

void TestLettersMode::clickPicksTheLetterUnderThePointer() {
  QFETCH(double, rotation);
  QFETCH(bool, flipH);
  QFETCH(bool, flipV);
  LettersFixture f(rotation, flipH, flipV);
  for (int i = 0; i < 3; ++i) {
    // A plain click on an unselected letter replaces the selection, so each round expects just its
    // own index although the fixture is shared.
    f.click(f.centreOfLetter(i));
    QCOMPARE(f.selected(), QList<int>{i});
    QCOMPARE(f.mode()->letterIndexAtPoint(f.centreOfLetter(i)), std::optional<int>(i));
  }
  // Given in the object's coordinates and then mapped, so that the point keeps its place relative
  // to the text in each row.
  f.click(f.text->objectToCanvasTransform().map(QPointF(-40, -40)));  // well outside the text
  QVERIFY(!f.layer.isInSingleObjectToolMode());
  QVERIFY(f.text->textContainer()->selectedLetters().isEmpty());
  QVERIFY(!f.undo.canUndo());
}

void TestLettersMode::aMovedLetterIsPickedWhereItIsDrawn() {
  LettersFixture f(90);
  const QPointF before = f.centreOfLetter(1);
  {
    ECUndoRegistrationDisabler off(&f.undo);
    // On the canvas this is 150 to the left, more than twice the font size of 60, so the letter
    // clears its old box entirely.
    f.letter(1)->setValueForKey(QStringLiteral("letterOffset"), QPointF(0, 150));
    f.letter(1)->setValueForKey(QStringLiteral("letterRotation"), 45.0);
  }
  // Picking must follow the drawn letter and not fall back on the laid-out box it came from.
  QCOMPARE(f.mode()->letterIndexAtPoint(before), std::nullopt);
  // Where it was is now between letters, inside the frame: the click clears the selection, the mode stays.
  f.click(f.centreOfLetter(0));
  QCOMPARE(f.selected(), QList<int>{0});
  f.click(before);
  QVERIFY(f.selected().isEmpty());
  QVERIFY(f.layer.isInSingleObjectToolMode());
  f.click(f.centreOfLetter(1));
  QCOMPARE(f.selected(), QList<int>{1});
  // Its box turned with it: the drawn corners are the box's, turned about its centre.
  const QPolygonF box = f.mode()->canvasPolygonOfLetter(1);
  // The midpoint of two opposite corners is the centre however the box is turned. This relies on
  // the polygon listing its corners in order around the box.
  const QPointF c = (box[0] + box[2]) / 2;
  QVERIFY(near(c, f.centreOfLetter(1)));
  const QRectF rect = f.text->layout().letterRects.at(1);
  // The order matters: the corner is turned about the box's centre first, then the letter's offset
  // is added, then the object's transform is applied. The offset itself isn't turned by the
  // letter's 45 degrees.
  const QPointF corner = f.text->objectToCanvasTransform().map(rect.center() + QPointF(0, 150) + rotated(rect.topLeft() - rect.center(), 45));
  QVERIFY(near(box[0], corner));
}

void TestLettersMode::shiftAddsAndRemovesLetters() {
  LettersFixture f;
  f.click(f.centreOfLetter(0));
  f.click(f.centreOfLetter(2), ECModifierShift);
  QCOMPARE(f.selected(), (QList<int>{0, 2}));
  f.click(f.centreOfLetter(1), ECModifierShift);
  // Picked in the order 0, 2, 1 but reported in text order.
  QCOMPARE(f.selected(), (QList<int>{0, 1, 2}));
  f.click(f.centreOfLetter(0), ECModifierShift);
  QCOMPARE(f.selected(), (QList<int>{1, 2}));
  // A plain click on a selected letter keeps the others (so that they can be dragged together).
  f.click(f.centreOfLetter(2));
  QCOMPARE(f.selected(), (QList<int>{1, 2}));
  // Five clicks changed the selection and none of them can be undone.
  QVERIFY(!f.undo.canUndo());
}

void TestLettersMode::dragMovesTheSelectedLettersInOneStep_data() {
  QTest::addColumn<double>("rotation");
  QTest::addColumn<bool>("flipH");
  QTest::addColumn<QPointF>("canvasMove");
  QTest::addColumn<QPointF>("offset");
  QTest::newRow("upright") << 0.0 << false << QPointF(10, 20) << QPointF(10, 20);
  // The expected offset is the canvas move turned back by the object's rotation: (10, 0) turned by
  // -90 is (0, -10).
  QTest::newRow("turned a quarter") << 90.0 << false << QPointF(10, 0) << QPointF(0, -10);
  // A horizontal flip negates x alone, so (10, 5) on the canvas is (-10, 5) for the letter.
  QTest::newRow("mirrored") << 0.0 << true << QPointF(10, 5) << QPointF(-10, 5);
}

void TestLettersMode::dragMovesTheSelectedLettersInOneStep() {
  QFETCH(double, rotation);
  QFETCH(bool, flipH);
  QFETCH(QPointF, canvasMove);
  QFETCH(QPointF, offset);
  LettersFixture f(rotation, flipH);
  f.click(f.centreOfLetter(0));
  f.click(f.centreOfLetter(2), ECModifierShift);
  // Taken before the drag, because the result of centreOfLetter changes as the letter moves and
  // the check below needs the starting point.
  const QPointF from = f.centreOfLetter(2);
  const QRectF frameBefore = f.text->frame();
  // Presses on a letter that is already selected, which keeps letter 0 in the selection, so both
  // move.
  f.drag(from, from + canvasMove);
  QVERIFY(near(f.letter(0)->letterOffset(), offset));
  QVERIFY(near(f.letter(2)->letterOffset(), offset));
  QCOMPARE(f.letter(1)->letterOffset(), QPointF());
  QVERIFY(near(f.centreOfLetter(2), from + canvasMove));
  // Letters that stray must not resize or shift the object's frame.
  QCOMPARE(f.text->frame(), frameBefore);
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(f.letter(0)->letterOffset(), QPointF());
  QCOMPARE(f.letter(2)->letterOffset(), QPointF());
  f.undo.redo();
  QVERIFY(near(f.letter(2)->letterOffset(), offset));
}

void TestLettersMode::handlesTurnAndScaleTheLetter_data() {
  QTest::addColumn<QString>("handle");
  QTest::addColumn<bool>("flipH");
  QTest::addColumn<double>("rotation");
  QTest::addColumn<double>("scale");
  QTest::newRow("turn") << "rotation" << false << 90.0 << 1.0;
  // Mirroring reverses the sense of turning, so the same clockwise quarter turn on the canvas
  // counts as -90 for the letter.
  QTest::newRow("turn on a mirrored text") << "rotation" << true << -90.0 << 1.0;
  QTest::newRow("scale") << "scale" << false << 0.0 << 2.0;
}

void TestLettersMode::handlesTurnAndScaleTheLetter() {
  QFETCH(QString, handle);
  QFETCH(bool, flipH);
  QFETCH(double, rotation);
  QFETCH(double, scale);
  LettersFixture f(0, flipH);
  f.click(f.centreOfLetter(1));
  const QPointF pivot = f.centreOfLetter(1);
  // Both handles are optionals dereferenced unchecked; letter 1 has just been picked and exists.
  const QPointF start = handle == QLatin1String("rotation") ? *f.mode()->rotationHandleOfLetter(f.layer, 1) : *f.mode()->scaleHandleOfLetter(1);
  // Swinging the handle a quarter turn about the letter's centre should give 90 degrees at an
  // unchanged scale. Pulling it to twice its distance along the same line should give scale 2
  // without a turn.
  const QPointF end = handle == QLatin1String("rotation") ? pivot + rotated(start - pivot, 90) : pivot + (start - pivot) * 2;
  f.drag(start, end, ECModifierNone, 8);
  QVERIFY2(std::abs(f.letter(1)->letterRotation() - rotation) < 1e-6, qPrintable(QString::number(f.letter(1)->letterRotation())));
  QVERIFY(std::abs(f.letter(1)->letterScale() - scale) < 1e-6);
  // Both handles work about the letter's centre, so they must not write an offset to make up for a
  // shift.
  QCOMPARE(f.letter(1)->letterOffset(), QPointF());
  QCOMPARE(f.letter(0)->letterRotation(), 0.0);
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(f.letter(1)->letterRotation(), 0.0);
  QCOMPARE(f.letter(1)->letterScale(), 1.0);
}

void TestLettersMode::escapePutsTheLettersBack() {
  LettersFixture f;
  const QPointF from = f.centreOfLetter(0);
  // The events are sent one by one because the drag has to be cancelled before the button is
  // released.
  f.layer.mouseDownAtPoint(f.view(from), ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(f.view(from + QPointF(25, 0)), ECModifierNone);
  // The letter follows the pointer during the drag, not just on release, so cancelling has
  // something to put back.
  QCOMPARE(f.letter(0)->letterOffset(), QPointF(25, 0));
  QVERIFY(f.layer.userIsCurrentlyModifyingObjects());
  f.layer.cancelCurrentMouseAction();
  QCOMPARE(f.letter(0)->letterOffset(), QPointF());
  // The release still arrives after the cancel and must not apply the abandoned move.
  f.layer.mouseUpAtPoint(f.view(from + QPointF(25, 0)), ECModifierNone);
  QCOMPARE(f.letter(0)->letterOffset(), QPointF());
  QVERIFY(!f.undo.canUndo());
}

void TestLettersMode::nudgeMovesTheSelectedLetters() {
  LettersFixture f;
  // Nothing selected: the nudge changes nothing.
  f.layer.arrowKeyEventWithNormalizedDirection({1, 0}, ECModifierNone);
  f.layer.endNudgeBurst();
  QCOMPARE(f.letter(0)->letterOffset(), QPointF());
  // With no letter picked the key must not fall through to moving the whole text object.
  QCOMPARE(f.text->position(), QPointF(150, 150));
  f.click(f.centreOfLetter(0));
  f.layer.arrowKeyEventWithNormalizedDirection({1, 0}, ECModifierNone);
  // Shift makes the step ten units, so after the plain step right the offset is (1, 0) + (0, 10) =
  // (1, 10).
  f.layer.arrowKeyEventWithNormalizedDirection({0, 1}, ECModifierShift);
  // Closes the burst, so that both key presses form one step; the single undo below takes back
  // both.
  f.layer.endNudgeBurst();
  QCOMPARE(f.letter(0)->letterOffset(), QPointF(1, 10));
  QCOMPARE(f.letter(1)->letterOffset(), QPointF());
  QCOMPARE(f.text->position(), QPointF(150, 150));
  f.undo.undo();
  QCOMPARE(f.letter(0)->letterOffset(), QPointF());
}

void TestLettersMode::resetLettersIsOneStep() {
  LettersFixture f;
  {
    // Not registered, so these values are the state that undoing the reset must bring back, and
    // the reset is the one step counted.
    ECUndoRegistrationDisabler off(&f.undo);
    f.letter(0)->setValueForKey(QStringLiteral("letterOffset"), QPointF(4, 5));
    f.letter(2)->setValueForKey(QStringLiteral("letterRotation"), -30.0);
    f.letter(2)->setValueForKey(QStringLiteral("letterScale"), 1.5);
  }
  const QPainterPath moved = f.text->localOutlinePath();
  f.mode()->performToolAction(QStringLiteral("resetLetters"));
  for (int i = 0; i < 3; ++i) QVERIFY(f.letter(i)->transform().isIdentity());
  // Shows that the outline is rebuilt when the letters change and isn't served from an earlier
  // result.
  QVERIFY(f.text->localOutlinePath() != moved);
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(f.letter(0)->letterOffset(), QPointF(4, 5));
  QCOMPARE(f.letter(2)->letterScale(), 1.5);
  // An unknown action must be ignored: letter 2 keeps the -30 degrees the undo restored.
  f.mode()->performToolAction(QStringLiteral("noSuchAction"));
  QCOMPARE(f.letter(2)->letterRotation(), -30.0);
}

void TestLettersMode::selectionDescriptionsAndTargets() {
  LettersFixture f;
  auto container = f.text->textContainer();
  const QString key = QStringLiteral("customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer");
  int announced = 0;
  container->addObserver(key, [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++announced; });
  QVERIFY(f.mode()->customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(&f.layer).isEmpty());
  QVERIFY(f.mode()->objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(&f.layer).isEmpty());

  // Remembered to detect whether a selection change marks the text's drawing as out of date.
  const qint64 drawn = f.text->contentIsDirtyMagicNumber();
  f.click(f.centreOfLetter(2));
  QCOMPARE(announced, 1);
  QCOMPARE(f.text->contentIsDirtyMagicNumber(), drawn);  // picking letters changes nothing drawn
  f.click(f.centreOfLetter(0), ECModifierShift);
  QCOMPARE(announced, 2);  // equal descriptions, other targets
  const QVariantList descriptions = f.mode()->customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(&f.layer);
  QCOMPARE(container->valueForKey(key).toList(), descriptions);
  // A max of 0 marks a row without a range; such a row is checked for its usage identifier
  // instead.
  struct Expected {
    const char* key;
    const char* editor;
    double min, max;
  };
  const Expected expected[] = {{"letterOffset", "PointValueEditor", 0, 0},
                               {"letterRotation", "SliderValueEditor", -180, 180},
                               {"letterScale", "SliderValueEditor", 0.1, 4}};
  QCOMPARE(descriptions.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QVariantMap d = descriptions[i].toMap();
    QCOMPARE(d.value(QStringLiteral("ValueTargetKey")).toString(), QString::fromLatin1(expected[i].key));
    QCOMPARE(d.value(QStringLiteral("PropertyEditorClassName")).toString(), QString::fromLatin1(expected[i].editor));
    QVERIFY(!d.value(QStringLiteral("TextDescription")).toString().isEmpty());
    QVERIFY(!d.value(QStringLiteral("TextDescription")).toString().startsWith(QLatin1Char('_')));
    if (expected[i].max != 0) {
      QCOMPARE(d.value(QStringLiteral("MinValue")).toDouble(), expected[i].min);
      QCOMPARE(d.value(QStringLiteral("MaxValue")).toDouble(), expected[i].max);
    } else {
      QCOMPARE(d.value(QStringLiteral("UsageIdentifier")).toString(), QStringLiteral("Position"));
    }
  }
  // Text order, whatever order they were picked in; the targets edit the letters themselves.
  const auto targets = f.mode()->objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(&f.layer);
  QCOMPARE(targets, (QList<ECObjectRef>{f.letter(0), f.letter(2)}));
  {
    ECUndoGroupGuard group(&f.undo);
    // Above the described maximum of 4, so the letter must clamp it: 9 is stored as 4.
    targets.last()->setValueForKey(QStringLiteral("letterScale"), 9.0);
  }
  QCOMPARE(f.letter(2)->letterScale(), 4.0);
  QCOMPARE(f.undo.undoCount(), 1);  // the edit, not the selection

  // Letters that leave the text leave the selection; leaving the mode clears it.
  {
    ECUndoRegistrationDisabler off(&f.undo);
    container->setText(QStringLiteral("AV"));
  }
  QCOMPARE(f.selected(), QList<int>{0});
  // Two picks and the shortened text make three. The scale edit in between changed neither the
  // selection nor its targets and wasn't announced.
  QCOMPARE(announced, 3);
  f.layer.exitSingleObjectToolMode();
  QVERIFY(container->selectedLetters().isEmpty());
  QVERIFY(container->valueForKey(key).toList().isEmpty());
}

// A drag step asks for a repaint only where the letters' boxes and handles were and are: painting just that
// over the last picture gives, at every step, the picture a full paint gives.
void TestLettersMode::dragStepsRepaintWhatTheyChange_data() {
  QTest::addColumn<QString>("grab");
  QTest::newRow("move") << "letter";
  QTest::newRow("turn") << "rotation";
  QTest::newRow("scale") << "scale";
}

// Keeps one picture up to date through partial repaints alone and compares it with a fresh full
// paint after each step. An area the layer forgets to ask for stays stale in the kept picture and
// makes the two differ.
void TestLettersMode::dragStepsRepaintWhatTheyChange() {
  QFETCH(QString, grab);
  // The tilt means that the letter's box doesn't line up with the rectangles asked for.
  LettersFixture f(20);
  const QRectF all(0, 0, 800, 600);
  QImage shown(800, 600, QImage::Format_ARGB32_Premultiplied);
  QRegion asked;
  // Rounded outwards, so pixels that a rectangle covers just in part are repainted too.
  connect(&f.layer, &ECCanvasRootLayer::needsDisplayInRect, this, [&](const QRectF& r) { asked += r.toAlignedRect(); });
  auto full = [&] {
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    f.layer.paint(p, all);
    return image;
  };
  // What the layer asked for, until it asks for nothing more.
  auto repaint = [&] {
    // The limit keeps a layer that asks again after every paint from hanging the test.
    for (int frame = 0; frame < 1000; ++frame) {
      QCoreApplication::processEvents();
      if (asked.isEmpty()) return;
      QPainter p(&shown);
      const QRegion now = asked;
      // Cleared before painting, so that requests made while painting are kept for the next round
      // and not lost.
      asked = QRegion();
      f.layer.paintRegion(p, now);
    }
  };
  f.click(f.centreOfLetter(1));
  // Lets requests still pending from the click arrive now, so that they are dropped below and not
  // counted towards the first drag step.
  QCoreApplication::processEvents();
  shown = full();
  asked = QRegion();
  const QPointF from = grab == QLatin1String("letter")     ? f.centreOfLetter(1)
                       : grab == QLatin1String("rotation") ? *f.mode()->rotationHandleOfLetter(f.layer, 1)
                                                            : *f.mode()->scaleHandleOfLetter(1);
  f.layer.mouseDownAtPoint(f.view(from), ECModifierNone, 1);
  repaint();
  for (int step = 1; step <= 5; ++step) {
    // Step n is at (9n, 13n) from the start, so the fifth is at (45, 65), where the button is
    // released.
    f.layer.mouseDraggedToPoint(f.view(from + QPointF(step * 9, step * 13)), ECModifierNone);
    repaint();
    QVERIFY2(shown == full(), qPrintable(QStringLiteral("step %1").arg(step)));
  }
  f.layer.mouseUpAtPoint(f.view(from + QPointF(45, 65)), ECModifierNone);
  repaint();
  QVERIFY(shown == full());
  // Guards against an empty success: had the drag changed nothing, the pictures would have matched
  // anyway.
  QVERIFY(f.letter(1)->transform().offset != QPointF() || f.letter(1)->transform().rotation != 0 ||
          f.letter(1)->transform().scale != 1);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Laying out and painting text needs the application object, so it must exist before a fixture
  // is built.
  QGuiApplication app(argc, argv);
  TestLettersMode t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_lettersmode.moc"
