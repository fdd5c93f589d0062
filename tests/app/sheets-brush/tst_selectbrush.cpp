// The select brush sheet: the presets listed, choosing and previewing on a copy, user presets saved and
// deleted (failures shown, damaged files skipped), the brush editor stacked on top, and Apply giving every
// object the same brush while Cancel writes nothing.
#include "../sheets-support/SheetsTestSupport.h"

#include "Alert.h"
#include "ECObservation.h"
#include "ECPathBrush.h"
#include "ECPathObject.h"
#include "EditPathStrokesBrushSheet.h"
#include "ImageBrowserItemView.h"
#include "ObjectPreviewView.h"
#include "SelectBrushSheet.h"
#include "TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace SheetsTest;

namespace {
// A window whose container holds a column of wavy paths without a brush, the starting point for
// the tests. They read the paths directly afterwards to see what the sheet wrote.
struct BrushDocument {
  DocumentWindow w;
  QList<ECRef<ECPathObject>> paths;
  explicit BrushDocument(int count = 3) {
    for (int i = 0; i < count; ++i) {
      auto path = std::make_shared<ECPathObject>(w.container());
      QPainterPath p;
      p.moveTo(20, 40 + 40 * i);
      p.cubicTo(120, 0 + 40 * i, 220, 120 + 40 * i, 320, 40 + 40 * i);
      path->setPath(p);
      w.container()->addObject(path);
      paths << path;
    }
    // Adding objects is undoable itself, so the history is dropped here. The counts checked later,
    // 0 after Cancel and 1 after Apply, then come from the sheet alone.
    w.forgetUndo();
  }
  // Opens the sheet on paths[object], with the paths numbered in further as the additional
  // objects. Both are indexes without a range check, so the default {1, 2} needs a document of at
  // least three paths. Callers keep the result in a QPointer, because a closed sheet is destroyed
  // once events have run.
  SelectBrushSheet* open(int object = 0, QList<int> further = {1, 2}) {
    QList<ECRef<ECBaseObject>> others;
    for (int i : further) others << paths[i];
    auto* sheet = new SelectBrushSheet(paths[object], others);
    sheet->openAsSheetModalForWindow(w.window.get());
    QApplication::processEvents();
    return sheet;
  }
};

// Encoded bytes allow brushes to be compared by content rather than by identity. A null reference
// gives an empty array, so a path without a brush can be compared with QByteArray() instead of
// needing a separate check.
QByteArray dataOf(const ECRef<ECPathBrush>& b) { return b ? b->encodedData() : QByteArray(); }

ImageBrowserItemRef itemOf(SelectBrushSheet* sheet, int index) {
  return std::static_pointer_cast<ImageBrowserItem>(sheet->browserView()->items().value(index));
}

// Removes the whole presets folder with its contents. It runs before and after each test function
// and data row, so the counts of presets don't depend on what an earlier test saved.
void clearUserBrushes() {
  QDir(ECPathBrush::userBrushPresetsFolder()).removeRecursively();
}
}  // namespace

class TestSelectBrushSheet : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  void init() { clearUserBrushes(); }
  void cleanup() {
    // Qt Test runs cleanup even after a failed check has left the test early. The responder
    // installed by failedSaveShowsAnAlert refers to a local list, so it has to be taken out before
    // another alert could call it.
    Alert::setTestResponder(nullptr);
    clearUserBrushes();
  }

  void withoutABrush() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    QVERIFY(!sheet->currentBrush());
    QVERIFY(!sheet->noCurrentBrushLabel()->isHidden());
    for (QPushButton* b : {sheet->editButton(), sheet->saveAsPresetButton(), sheet->removeButton()}) {
      QVERIFY(!b->isEnabled());
      // And they look it: the sheet's tinted palette keeps a disabled text colour of its own.
      QVERIFY(b->palette().color(QPalette::Disabled, QPalette::ButtonText) != b->palette().color(QPalette::Active, QPalette::ButtonText));
    }
    // Every preset is listed, in order, as a 300 × 50 cell.
    QCOMPARE(sheet->browserView()->items().size(), ECPathBrush::allPresetBrushes().size());
    QCOMPARE(sheet->browserView()->cellSize(), QSizeF(300, 50));
    sheet->close();
  }

  void withABrush() {
    BrushDocument d;
    d.paths[0]->setBrush(ECPathBrush::allPresetBrushes().at(2));
    QPointer<SelectBrushSheet> sheet = d.open();
    QCOMPARE(dataOf(sheet->currentBrush()), dataOf(d.paths[0]->brush()));
    QVERIFY(sheet->noCurrentBrushLabel()->isHidden());
    QVERIFY(!sheet->currentBrushImageView()->pixmap().isNull());
    for (QPushButton* b : {sheet->editButton(), sheet->saveAsPresetButton(), sheet->removeButton()}) QVERIFY(b->isEnabled());
    sheet->close();
  }

  // A click chooses and previews on a copy; the objects change only on apply, Cancel writes nothing.
  void clickChoosesCancelWritesNothing() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    const ImageBrowserItemRef item = itemOf(sheet, 3);
    sheet->imageBrowserViewDidClickOnItem(sheet->browserView(), item, nullptr);
    const ECRef<ECPathBrush> chosen = sheet->availableBrushes().at(3);
    QCOMPARE(sheet->currentBrush(), chosen);
    const ECRef<ECBaseObject> preview = sheet->objectPreviewView()->objectToPreview();
    // The preview draws a separate object, which is how the chosen brush can be shown while
    // paths[0] still has none.
    QVERIFY(preview && preview != d.paths[0]);
    QCOMPARE(dataOf(preview->brush()), dataOf(chosen));
    QVERIFY(!d.paths[0]->brush());
    sheet->contentView()->findChild<QPushButton*>("CancelButton")->click();
    settle();
    QVERIFY(!sheet);
    for (const auto& p : d.paths) QVERIFY(!p->brush());
    QCOMPARE(d.w.undo.undoCount(), 0);
  }

  // changed is the sheet's object 0 together with further. In the last row further names 0 again
  // and leaves 1 out: path 1 must stay without a brush, and path 0 must not be written twice.
  void applyGivesEveryObjectTheBrush_data() {
    QTest::addColumn<QList<int>>("further");
    QTest::addColumn<QList<int>>("changed");
    QTest::newRow("further objects") << QList<int>({1, 2}) << QList<int>({0, 1, 2});
    QTest::newRow("none further") << QList<int>() << QList<int>({0});
    QTest::newRow("the object among them") << QList<int>({0, 2}) << QList<int>({0, 2});
  }
  void applyGivesEveryObjectTheBrush() {
    QFETCH(QList<int>, further);
    QFETCH(QList<int>, changed);
    BrushDocument d;
    int writesToObject = 0;
    // Counts changes of the brush on the sheet's object. The observation has to stay alive while
    // Apply runs, so it is a named local and not a temporary.
    const ECObservation counting(d.paths[0], "brush", [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++writesToObject; });
    QPointer<SelectBrushSheet> sheet = d.open(0, further);
    sheet->imageBrowserViewDidClickOnItem(sheet->browserView(), itemOf(sheet, 1), nullptr);
    const QByteArray chosen = dataOf(sheet->currentBrush());
    sheet->contentView()->findChild<QPushButton*>("ApplyButton")->click();
    settle();
    QVERIFY(!sheet);
    for (int i = 0; i < d.paths.size(); ++i) QCOMPARE(dataOf(d.paths[i]->brush()), changed.contains(i) ? chosen : QByteArray());
    // Checked before the undo below, which changes the same property again.
    QCOMPARE(writesToObject, 1);
    // One undo step takes it back from all of them.
    QCOMPARE(d.w.undo.undoCount(), 1);
    QVERIFY(d.w.undo.undo());
    for (const auto& p : d.paths) QVERIFY(!p->brush());
  }

  void removeThenApplyLeavesNoBrush() {
    BrushDocument d;
    // Every path starts with a brush, so the test sees the removal reach the further objects too,
    // not just the first.
    for (const auto& p : d.paths) p->setBrush(ECPathBrush::allPresetBrushes().first());
    d.w.forgetUndo();
    QPointer<SelectBrushSheet> sheet = d.open();
    sheet->removeButton()->click();
    QVERIFY(!sheet->currentBrush());
    QVERIFY(!sheet->noCurrentBrushLabel()->isHidden());
    QVERIFY(!sheet->objectPreviewView()->objectToPreview()->brush());
    sheet->save();
    settle();
    for (const auto& p : d.paths) QVERIFY(!p->brush());
  }

  void doubleClickChoosesAndApplies() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    // Browser items and availableBrushes() share their order, so index 4 means the same preset in
    // both. The bytes are taken first because the double click closes the sheet.
    const QByteArray chosen = dataOf(sheet->availableBrushes().at(4));
    sheet->imageBrowserViewDidDoubleClickOnItem(sheet->browserView(), itemOf(sheet, 4), nullptr);
    settle();
    QVERIFY(!sheet);
    for (const auto& p : d.paths) QCOMPARE(dataOf(p->brush()), chosen);
  }

  // The thumbnail fills at most the cell at the pixel ratio and is made off the main thread.
  void thumbnails() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    ImageBrowserViewSnapshot snapshot{sheet->browserView(), QSizeF(300, 50), 0};
    for (int i = 0; i < sheet->browserView()->items().size(); ++i) {
      const QImage image = sheet->imageBrowserViewRequestsImageForItem(snapshot, itemOf(sheet, i), 2.0);
      QVERIFY(!image.isNull());
      // A 300 × 50 cell at ratio 2.0 gives 600 × 100 pixels. Smaller images pass, as the limits
      // are upper bounds.
      QVERIFY(image.width() <= 600 && image.height() <= 100);
    }
    // The browser asks for them itself.
    QTRY_VERIFY(itemOf(sheet, 0)->imageRef().isNull() == false);
    sheet->close();
  }

  void editorIsStackedAndAdoptedUnlessCancelled_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled keeps the brush") << true;
    QTest::newRow("applied adopts the edited copy") << false;
  }
  void editorIsStackedAndAdoptedUnlessCancelled() {
    QFETCH(bool, cancel);
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    sheet->imageBrowserViewDidClickOnItem(sheet->browserView(), itemOf(sheet, 0), nullptr);
    const ECRef<ECPathBrush> preset = sheet->currentBrush();
    const QByteArray before = dataOf(preset);
    sheet->editButton()->click();
    QPointer<EditPathStrokesBrushSheet> editor = sheet->brushEditor();
    QVERIFY(editor);
    // The editor hangs on the select sheet's own widget rather than on the document window, which
    // is what stacks them. The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(editor->windowForSheet(), static_cast<QWidget*>(sheet->sheet()));
    QVERIFY(editor->brush() != preset);
    editor->addSegment();
    if (cancel) editor->contentView()->findChild<QPushButton*>("CancelButton")->click();
    else editor->contentView()->findChild<QPushButton*>("ApplyButton")->click();
    settle();
    QVERIFY(!editor);
    if (cancel) {
      QCOMPARE(sheet->currentBrush(), preset);
    } else {
      QVERIFY(sheet->currentBrush() != preset);
      // The casts give null for another kind of brush, so this relies on preset 0 being an
      // ECPathStrokesBrush. The preset stays unedited and serves as the base: the adopted copy has
      // to hold one segment more.
      QCOMPARE(std::dynamic_pointer_cast<ECPathStrokesBrush>(sheet->currentBrush())->segments().size(),
               std::dynamic_pointer_cast<ECPathStrokesBrush>(preset)->segments().size() + 1);
      QCOMPARE(dataOf(sheet->objectPreviewView()->objectToPreview()->brush()), dataOf(sheet->currentBrush()));
    }
    // The preset itself is never edited, and the object waits for Apply.
    QCOMPARE(dataOf(preset), before);
    QVERIFY(!d.paths[0]->brush());
    sheet->close();
  }

  void editDoesNothingForOtherBrushes() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    // A plain base-class brush is not an ECPathStrokesBrush, the kind the editor works on. edit()
    // is called directly, and it must return without opening anything.
    sheet->setCurrentBrush(std::make_shared<ECPathBrush>());
    sheet->edit();
    QVERIFY(!sheet->brushEditor());
    sheet->close();
  }

  void userPresets() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    // init() emptied the presets folder, so this count covers the built-in presets alone. It is
    // also the index of the first user preset, because those are listed after the built-in ones.
    const int builtIn = sheet->browserView()->items().size();
    // Built-in presets have no menu.
    QVERIFY(!sheet->contextualMenuForItem(itemOf(sheet, 0), sheet->browserView()));
    sheet->imageBrowserViewDidClickOnItem(sheet->browserView(), itemOf(sheet, 5), nullptr);
    sheet->saveAsPresetButton()->click();
    QCOMPARE(sheet->browserView()->items().size(), builtIn + 1);
    const ImageBrowserItemRef userItem = itemOf(sheet, builtIn);
    const ECRef<ECPathBrush> user = sheet->availableBrushes().last();
    QVERIFY(user->isUserPreset());
    QCOMPARE(dataOf(user), dataOf(sheet->currentBrush()));
    std::unique_ptr<QMenu> menu(sheet->contextualMenuForItem(userItem, sheet->browserView()));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete Preset"));
    // Deleting the current brush's preset keeps it current.
    sheet->setCurrentBrush(user);
    menu->actions().first()->trigger();
    QCOMPARE(sheet->browserView()->items().size(), builtIn);
    QCOMPARE(sheet->currentBrush(), user);
    sheet->close();
  }

  // A failed save shows the engine's error as an alert and leaves the list as it was.
  void failedSaveShowsAnAlert() {
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    sheet->imageBrowserViewDidClickOnItem(sheet->browserView(), itemOf(sheet, 0), nullptr);
    const int count = sheet->browserView()->items().size();
    QStringList alerts;
    Alert::setTestResponder([&](const Alert& a) -> std::optional<int> {
      alerts << a.messageText();
      return Alert::FirstButtonReturn;
    });
    {
      // The failure lasts for this block alone, so the later steps run with normal file writes.
      EmbloraTest::ScopedFailingDevice full(ECAtomicFile::FailingDevice{0, false, false});
      sheet->saveAsPreset();
    }
    settle();
    QCOMPARE(alerts.size(), 1);
    QVERIFY(!alerts.first().isEmpty());
    QCOMPARE(sheet->browserView()->items().size(), count);
    sheet->close();
  }

  // Damaged user files are left out; the sheet lists the rest.
  void damagedUserFilesAreSkipped() {
    QDir().mkpath(ECPathBrush::userBrushPresetsFolder());
    for (const auto& [name, bytes] : QList<QPair<QString, QByteArray>>{{"garbage", "not a brush"},
                                                                      {"empty", QByteArray()},
                                                                      {"truncated", ECPathBrush::allPresetBrushes().first()->encodedData().left(20)},
                                                                      {"good", ECPathBrush::allPresetBrushes().first()->encodedData()}}) {
      // The file is closed and flushed at the end of each round, when f goes out of scope, so the
      // bytes are on disk before the sheet reads the folder.
      QFile f(QDir(ECPathBrush::userBrushPresetsFolder()).filePath(name + ".embloraBrush"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    BrushDocument d;
    QPointer<SelectBrushSheet> sheet = d.open();
    // allPresetBrushes() counts the good file as well. With N built-in presets it returns N + 1,
    // so taking 1 off gives N, and the sheet must list N + 1: garbage, empty and truncated add
    // nothing.
    const int builtIn = int(ECPathBrush::allPresetBrushes().size()) - 1;
    QCOMPARE(sheet->browserView()->items().size(), builtIn + 1);
    QVERIFY(sheet->availableBrushes().last()->isUserPreset());
    sheet->close();
  }
};

// The environment is isolated before QApplication exists and before a test deletes the user
// presets folder. qExec returns the number of failed tests, so the exit code is 0 when they pass.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSelectBrushSheet test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_selectbrush.moc"
