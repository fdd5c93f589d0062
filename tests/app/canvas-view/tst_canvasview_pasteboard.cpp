// Copy, cut and paste through the real clipboard, refusals of bad clipboard and drag data, drop entry
// checks and the enabling of the edit commands.
#include "CanvasTestFixture.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace {
// The returned object has no parent. QClipboard::setMimeData takes ownership of it, while a drag
// event only keeps a pointer, so for a drag it has to outlive the event.
QMimeData* mimeWith(const QString& format, const QByteArray& data) {
  auto* m = new QMimeData;
  m->setData(format, data);
  return m;
}

// setUrls stores the list as text/uri-list, the format a file manager offers when files are
// dragged. Ownership is as for mimeWith.
QMimeData* mimeWithUrls(const QList<QUrl>& urls) {
  auto* m = new QMimeData;
  m->setUrls(urls);
  return m;
}

// A PNG signature and header chunk announcing an image far over the bounds; no pixel data follows.
QByteArray pngHeaderOfSize(quint32 w, quint32 h) {
  // QDataStream writes big-endian by default, which is the byte order PNG uses. The result is 33
  // bytes: the 8-byte signature, then 4 for the chunk length, 4 for its type, 13 of header data
  // and 4 zero bytes in the place of the CRC.
  QByteArray ihdr;
  QDataStream s(&ihdr, QIODevice::WriteOnly);
  // The chunk length counts the header data only: 4 bytes each for width and height and 5
  // single-byte fields, 13 in all.
  s << quint32(13);
  // Written raw because streaming a C string with << would put a length in front of it and add a
  // terminating zero.
  s.writeRawData("IHDR", 4);
  s << w << h << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0) << quint32(0);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + ihdr;
}

// Sends a drag-enter event straight to the viewport and reports the view's answer. sendEvent
// returns after the event is handled, so the event can live on the stack and be read right away.
bool dragIsAccepted(CanvasView* view, QMimeData* data) {
  const QPoint p(100, 100);
  QDragEnterEvent e(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &e);
  const bool accepted = e.isAccepted();
  if (accepted) {
    // Copy and move are both offered, but an acceptance counts only when it settles on copy; a
    // move would tell the source of the drag to remove its data.
    if (e.dropAction() != Qt::CopyAction) return false;
  }
  return accepted;
}
}  // namespace

class CanvasViewPasteboardTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and again before each data row. The clipboard is
  // shared by the whole process, so without it one row's data would still be there for the next.
  void init() { QGuiApplication::clipboard()->clear(); }

  void copyAndPasteRoundTripThroughTheClipboard() {
    CanvasTestFixture f;
    // Selected in the reverse of their order in the fixture, so the comparison after undo also
    // checks that the order of the selection comes back.
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[1], f.objects[0]});
    f.view->copy();
    const QMimeData* onClipboard = QGuiApplication::clipboard()->mimeData();
    QVERIFY(onClipboard && onClipboard->hasFormat(ECObjectsContainer::pasteboardObjectsMimeType));
    const int before = f.container()->objects().size();

    f.view->paste();
    QCOMPARE(f.container()->objects().size(), before + 2);
    const ECBaseObjectList pasted = f.layer()->selectedObjects();
    QCOMPARE(pasted.size(), 2);
    for (const auto& o : pasted) {
      QVERIFY(!f.objects.contains(o));  // copies, not the originals
      QVERIFY(f.container()->containsObject(o.get()));
    }
    QVERIFY(f.undo.canUndo());
    f.undo.undo();
    QCOMPARE(f.container()->objects().size(), before);
    // Undo gives back what was selected before the paste, redo the pasted objects.
    QCOMPARE(f.layer()->selectedObjects(), (ECBaseObjectList{f.objects[1], f.objects[0]}));
    f.undo.redo();
    QCOMPARE(f.container()->objects().size(), before + 2);
    // The list was taken before the undo, so redo has to bring back those same objects, not make
    // new copies.
    QCOMPARE(f.layer()->selectedObjects(), pasted);
  }

  void pastingBetweenCanvasesOfTwoDocuments() {
    // Another running instance reads the same bytes from the clipboard; a second document stands in for it.
    CanvasTestFixture source;
    CanvasTestFixture target(QSize(600, 500), QSizeF(500, 500), {});
    source.layer()->setSelectedObjects(ECBaseObjectList{source.objects[2]});
    source.view->copy();
    // Through bytes only, as another process would see them.
    const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(ECObjectsContainer::pasteboardObjectsMimeType);
    // Setting new mime data discards the object that copy() put there, so nothing but the plain
    // bytes can reach the target. They are read out first for that reason.
    QGuiApplication::clipboard()->setMimeData(mimeWith(ECObjectsContainer::pasteboardObjectsMimeType, bytes));
    QVERIFY(target.view->addObjectsFromPasteboard(CanvasPasteboard::generalPasteboard()));
    QCOMPARE(target.container()->objects().size(), 1);
    // The frame must match exactly: the object lands at the coordinates it had in the source, with
    // no offset.
    QCOMPARE(target.container()->objects().first()->frame(), source.objects[2]->frame());
  }

  // A group copied with its members selected too (as Select All selects them) pastes once; a member selected
  // alone pastes alone.
  void copyTakesMembersWithTheirSelectedGroup_data() {
    QTest::addColumn<QList<int>>("selected");  // 0: outer group, 1: inner group, 2, 3: the inner group's shapes
    // The two counts are growth: topLevelAdded in the container's own list, allAdded with members
    // of groups included. Pasting the outer group adds 1 to the first and 4 to the second: two
    // groups and two shapes.
    QTest::addColumn<int>("topLevelAdded");
    QTest::addColumn<int>("allAdded");
    QTest::newRow("everything") << QList<int>{0, 1, 2, 3} << 1 << 4;
    // The shape comes before the group that holds it, so copy has to recognise the member whatever
    // the order of the selection, and across two levels of nesting.
    QTest::newRow("the outer group and a shape two levels in") << QList<int>{3, 0} << 1 << 4;
    // The inner group is pasted as an object of its own, outside the outer one: 1 at the top level
    // and 3 in all, the group and its two shapes.
    QTest::newRow("the inner group and its shapes") << QList<int>{1, 2, 3} << 1 << 3;
    QTest::newRow("a shape alone") << QList<int>{2} << 1 << 1;
    QTest::newRow("both shapes") << QList<int>{2, 3} << 2 << 2;
  }
  void copyTakesMembersWithTheirSelectedGroup() {
    QFETCH(QList<int>, selected);
    QFETCH(int, topLevelAdded);
    QFETCH(int, allAdded);
    CanvasTestFixture f;
    ECObjectsContainer* c = f.container();
    auto outer = std::make_shared<ECGroupObject>(c);
    auto inner = std::make_shared<ECGroupObject>(c);
    // The data rows pick objects by their index in this list, so the groups must stay first and
    // the shapes must follow in the loop below.
    ECBaseObjectList parts{outer, inner};
    for (const QRectF& r : {QRectF(40, 300, 30, 30), QRectF(90, 300, 30, 30)}) {
      auto rect = std::make_shared<ECRectObject>(c);
      rect->setFrame(r);
      inner->addSubObject(rect);
      parts.append(rect);
    }
    outer->addSubObject(inner);
    // Only the outer group is added to the container; the inner group and the shapes belong to it
    // through their parents.
    c->addObject(outer);
    ECBaseObjectList selection;
    for (const int i : selected) selection.append(parts[i]);
    f.layer()->setSelectedObjects(selection);
    // Makes sure the layer kept members and their group selected together. If it dropped some of
    // them here, copy() would never meet the overlap this test is about.
    QCOMPARE(f.layer()->selectedObjects().size(), selected.size());
    // Counted once the groups are in place, so the differences checked below come from the paste
    // alone.
    const qsizetype topLevel = c->objects().size(), all = c->allUnlockedObjectsIncludingSubObjects().size();
    f.view->copy();
    f.view->paste();
    QCOMPARE(c->objects().size(), topLevel + topLevelAdded);
    QCOMPARE(c->allUnlockedObjectsIncludingSubObjects().size(), all + allAdded);
  }

  void cutRemovesOnlyWhatReachedTheClipboard() {
    CanvasTestFixture f;
    // Nothing selected: nothing copied, nothing removed, the clipboard keeps what it had.
    QGuiApplication::clipboard()->setText(QStringLiteral("keep me"));
    f.view->cut();
    QCOMPARE(f.container()->objects().size(), 3);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));

    // The first and the last of the three objects are cut, which must leave exactly the middle one
    // and replace the text on the clipboard with the object data.
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[0], f.objects[2]});
    f.view->cut();
    QCOMPARE(f.container()->objects(), ECBaseObjectList{f.objects[1]});
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(ECObjectsContainer::pasteboardObjectsMimeType));
    f.undo.undo();  // one step brings both back
    QCOMPARE(f.container()->objects().size(), 3);
  }

  void badClipboardDataChangesNothing_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    // The length of 11 takes in the literal's terminating zero: two control bytes, seven letters,
    // 0xff and the zero.
    QTest::newRow("objects: random bytes") << ECObjectsContainer::pasteboardObjectsMimeType << QByteArray("\x01\x02garbage\xff", 11);
    QTest::newRow("objects: empty") << ECObjectsContainer::pasteboardObjectsMimeType << QByteArray();
    // The length is given because the data holds zero bytes; without it the array would end after
    // the fifth byte.
    QTest::newRow("objects: a zip header only") << ECObjectsContainer::pasteboardObjectsMimeType << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8);
    QTest::newRow("image: not an image") << QStringLiteral("image/png") << QByteArray("not a picture at all");
    // At four bytes a pixel the announced picture would need 6.4 GB, though only 33 bytes are on
    // the clipboard.
    QTest::newRow("image: announces 40000 × 40000") << QStringLiteral("image/png") << pngHeaderOfSize(40000, 40000);
    QTest::newRow("file list: remote") << QStringLiteral("text/uri-list") << QByteArray("https://example.invalid/a.png\r\n");
    QTest::newRow("file list: missing file") << QStringLiteral("text/uri-list") << QByteArray("file:///nonexistent/nowhere.png\r\n");
    QTest::newRow("pdf: empty") << CanvasPasteboard::PDFMimeType << QByteArray();
    QTest::newRow("styles: not a preset") << ECFilterPreset::pasteboardMimeType << QByteArray("{\"filters\": 12}");
    // One more than the limit, taken from the constant so that the row follows if the limit is
    // changed.
    QTest::newRow("objects: instances chained over the limit")
        << ECObjectsContainer::pasteboardObjectsMimeType
        << EmbloraTest::pasteboardPackageWithObjects(EmbloraTest::archivedInstanceChain(ECLimits::maxInstanceChain + 1));
    QTest::newRow("objects: instances drawing too many objects")
        << ECObjectsContainer::pasteboardObjectsMimeType
        << EmbloraTest::pasteboardPackageWithObjects(EmbloraTest::archivedInstanceFanOut(32, 4));
  }
  void badClipboardDataChangesNothing() {
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    CanvasTestFixture f;
    // With something selected, the checks at the end can show that the selection survived, and the
    // styles row has an object it could have changed.
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[0]});
    QGuiApplication::clipboard()->setMimeData(mimeWith(format, data));
    QVERIFY(!f.view->addObjectsFromPasteboard(CanvasPasteboard::generalPasteboard()));
    // The same data goes through the user's command as well, which has no return value; only the
    // unchanged state below shows that it was refused.
    f.view->paste();  // beeps
    QCOMPARE(f.container()->objects(), f.objects);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[0]});
    // Selecting an object records no undo step, so a step found here could only come from the
    // refused paste.
    QVERIFY(!f.undo.canUndo());
  }

  // Another program's objects whose instances draw each other: pasted and drawn on the canvas, the references
  // that loop dropped with a warning.
  void pastedInstancesOfEachOtherAreDrawnWithoutTheLoop() {
    CanvasTestFixture f;
    const QRectF frame(100, 100, 60, 60);
    // Each instance names the other as the object it draws, "a" to "b" and "b" to "a". The second
    // frame is moved 80 to the right, past the first one's width of 60, so the two do not overlap.
    QGuiApplication::clipboard()->setMimeData(
        mimeWith(ECObjectsContainer::pasteboardObjectsMimeType,
                 EmbloraTest::pasteboardPackageWithObjects({EmbloraTest::archivedInstance("a", "b", frame),
                                                            EmbloraTest::archivedInstance("b", "a", frame.translated(80, 0))})));
    const QRegularExpression warning(QStringLiteral("draws this instance again; the reference is dropped$"));
    // Each call swallows one matching message, and a message that never arrives fails the test.
    // Two calls therefore demand two warnings, one for each reference, and they must come before
    // the paste that triggers them.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    f.view->paste();
    QCOMPARE(f.container()->objects().size(), f.objects.size() + 2);
    for (const auto& o : f.layer()->selectedObjects()) {
      const auto* instance = dynamic_cast<const ECInstanceObject*>(o.get());
      QVERIFY(instance);
      // Both instances end up without a root object, so the loop is cut at both ends and not just
      // at the one read last.
      QCOMPARE(instance->rootObjectOfInstance(), ECBaseObjectRef());
    }
    // Drawing is forced here, by repaint() and again by grab(), because following a loop of
    // references would only show once the instances are painted.
    f.view->viewport()->repaint();
    QVERIFY(!f.view->viewport()->grab().isNull());
    QVERIFY(f.undo.canUndo());
  }

  void pastingStylesAppliesThemToTheSelection() {
    CanvasTestFixture f;
    // Created without a container: it only supplies filters for the preset and never becomes part
    // of the document.
    auto source = std::make_shared<ECRectObject>();
    source->addFilter(std::make_shared<ECFillWithGradientFilter>());
    ECFilterPreset::copyFilterPresetToPasteboardFromObject(source.get());
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(ECFilterPreset::pasteboardMimeType));
    // Filters are compared by class name, so the check holds whether the paste shares the filter
    // objects or copies them.
    const auto styleNames = [](const ECBaseObjectRef& o) {
      QStringList names;
      for (const auto& filter : o->filters()) names << filter->className();
      return names;
    };
    const QStringList untouched = styleNames(f.objects[0]);

    // Nothing selected: handled, nothing changes.
    QVERIFY(f.view->addObjectsFromPasteboard(CanvasPasteboard::generalPasteboard()));
    QCOMPARE(f.container()->objects(), f.objects);
    QCOMPARE(styleNames(f.objects[0]), untouched);

    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[0], f.objects[2]});
    QVERIFY(f.view->addObjectsFromPasteboard(CanvasPasteboard::generalPasteboard()));
    // The whole list must equal the preset's, so filters the object had before are replaced and
    // not kept beside the new one.
    QCOMPARE(styleNames(f.objects[0]), QStringList{"ECFillWithGradientFilter"});
    QCOMPARE(styleNames(f.objects[2]), QStringList{"ECFillWithGradientFilter"});
    QCOMPARE(styleNames(f.objects[1]), untouched);
    QCOMPARE(f.container()->objects(), f.objects);  // no objects were added
  }

  void aPreviewCanvasRefusesEveryPasteAndDrop() {
    CanvasTestFixture f;
    f.layer()->setIsUserEditible(false);
    // Plain text is something an editable canvas takes, as the tests of drags and commands below
    // show, so the refusals here come from the canvas not being editable.
    QGuiApplication::clipboard()->setText(QStringLiteral("hello"));
    QVERIFY(!f.view->canAddObjectsFromPasteboard(CanvasPasteboard::generalPasteboard()));
    QVERIFY(!f.view->addObjectsFromPasteboard(CanvasPasteboard::generalPasteboard()));
    QVERIFY(!dragIsAccepted(f.view, mimeWith("text/plain", "hello")));
    QCOMPARE(f.container()->objects(), f.objects);
  }

  void dragEntryChecksEveryFile_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("accepted");
    // The bad file is in the middle, so looking at only the first or the last name would wrongly
    // accept the list.
    QTest::newRow("one bad file among three") << QStringList{"a.png", "b.exe", "c.svg"} << false;
    QTest::newRow("mixed case extensions") << QStringList{"a.PNG", "b.Svg", "c.emblora", "d.JPEG"} << true;
    QTest::newRow("no extension") << QStringList{"README"} << false;
    QTest::newRow("pdf and eps") << QStringList{"a.pdf", "b.eps"} << true;
  }
  void dragEntryChecksEveryFile() {
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);
    CanvasTestFixture f;
    QList<QUrl> urls;
    // The test creates none of these files, so the view has to decide by name, without opening
    // them.
    for (const auto& n : names) urls << QUrl::fromLocalFile(QStringLiteral("/tmp/") + n);
    std::unique_ptr<QMimeData> data(mimeWithUrls(urls));
    QCOMPARE(dragIsAccepted(f.view, data.get()), accepted);
  }

  void heifFilesAreAcceptedOnlyWhereTheyDecode() {
    CanvasTestFixture f;
    std::unique_ptr<QMimeData> data(mimeWithUrls({QUrl::fromLocalFile("/tmp/photo.HEIC")}));
    // Whether HEIF can be decoded differs between systems, so the expected answer is taken from
    // the view's own list. The list is asked for the lower-case form while the file name is upper
    // case, which also covers the comparison of case.
    QCOMPARE(dragIsAccepted(f.view, data.get()), CanvasView::acceptedFileExtensions().contains("heic"));
  }

  void dragsOfOtherDataAreAcceptedOnlyWhenUsable_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("text") << QStringLiteral("text/plain") << true;
    QTest::newRow("pdf") << CanvasPasteboard::PDFMimeType << true;
    QTest::newRow("png") << QStringLiteral("image/png") << true;
    QTest::newRow("objects") << ECObjectsContainer::pasteboardObjectsMimeType << true;
    QTest::newRow("unknown") << QStringLiteral("application/x-something-else") << false;
  }
  void dragsOfOtherDataAreAcceptedOnlyWhenUsable() {
    QFETCH(QString, format);
    QFETCH(bool, accepted);
    CanvasTestFixture f;
    // A single "x" is no valid PDF, PNG or object package, yet those rows expect acceptance:
    // entering the canvas is judged by format alone, and the content is only examined when it is
    // added.
    std::unique_ptr<QMimeData> data(mimeWith(format, "x"));
    QCOMPARE(dragIsAccepted(f.view, data.get()), accepted);
  }

  void aRemoteUrlInADragRefusesTheWholeList() {
    CanvasTestFixture f;
    // The local file would be accepted by itself, so the refusal is due to the remote address
    // beside it.
    std::unique_ptr<QMimeData> data(mimeWithUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.invalid/b.png")}));
    QVERIFY(!dragIsAccepted(f.view, data.get()));
  }

  // The answer has three states: true and false for commands the view knows, and nullopt for a
  // name it does not handle, which must not be confused with a disabled command.
  void commandsAreEnabledByTheSelectionAndClipboard() {
    CanvasTestFixture f;
    QCOMPARE(f.view->validateUserInterfaceItem("copy"), std::optional<bool>(false));
    QCOMPARE(f.view->validateUserInterfaceItem("cut"), std::optional<bool>(false));
    QCOMPARE(f.view->validateUserInterfaceItem("selectAll"), std::optional<bool>(true));
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[0]});
    QCOMPARE(f.view->validateUserInterfaceItem("copy"), std::optional<bool>(true));
    QCOMPARE(f.view->validateUserInterfaceItem("deselectAll"), std::optional<bool>(true));
    QGuiApplication::clipboard()->clear();
    QCOMPARE(f.view->validateUserInterfaceItem("paste"), std::optional<bool>(false));
    QGuiApplication::clipboard()->setText("x");
    QCOMPARE(f.view->validateUserInterfaceItem("paste"), std::optional<bool>(true));
    QCOMPARE(f.view->validateUserInterfaceItem("canvasZoomIn"), std::optional<bool>(true));
    QCOMPARE(f.view->validateUserInterfaceItem("canvasZoomSizeToFitToNearestLevel"), std::optional<bool>(false));
    QCOMPARE(f.view->validateUserInterfaceItem("somethingElse"), std::nullopt);
  }

  void selectAllWithOnlyLockedObjectsSelectsNothing() {
    CanvasTestFixture f;
    for (const auto& o : f.objects) o->setLocked(true);
    // The command stays enabled although every object is locked; it is selectAll() itself that
    // leaves locked objects out.
    QCOMPARE(f.view->validateUserInterfaceItem("selectAll"), std::optional<bool>(true));
    f.view->selectAll();
    QVERIFY(f.layer()->selectedObjects().isEmpty());
    f.objects[1]->setLocked(false);
    f.view->selectAll();
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[1]});
    f.view->deselectAll();
    QVERIFY(f.layer()->selectedObjects().isEmpty());
  }

  void boundedImageReading_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("readable");
    // The readable picture is encoded at run time, so its chunks and checksums are genuine and the
    // other rows have a valid case to stand against.
    QImage small(4, 3, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    small.save(&b, "PNG");
    QTest::newRow("small png") << png << true;
    // 20000 × 10 is only 200,000 pixels, so it is the width that stands out here and not the area.
    QTest::newRow("oversized header") << pngHeaderOfSize(20000, 10) << false;
    QTest::newRow("zero size header") << pngHeaderOfSize(0, 0) << false;
    // Half of the file keeps the PNG signature but loses the closing chunk; a partly decoded
    // picture must not be handed back.
    QTest::newRow("truncated") << png.left(png.size() / 2) << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void boundedImageReading() {
    QFETCH(QByteArray, data);
    QFETCH(bool, readable);
    // A null image is how the reader reports failure, so readable means not null.
    QCOMPARE(!CanvasPasteboard::boundedImageFromData(data).isNull(), readable);
  }
};

int main(int argc, char** argv) {
  // Called before QApplication is constructed, because Qt reads environment variables while it
  // starts up. QTEST_MAIN would leave no place for this call.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  CanvasViewPasteboardTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvasview_pasteboard.moc"
