// A document edited as its user edits it: the canvas and labels sheets from the document window's menus, the
// brush and line-dash sheets from the inspector's buttons, the material sheet from the styles panel; then
// saved by the program, reopened and drawn against a reference image.
#include "ColorWell.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECLabel.h"
#include "ECLineDashDescriptor.h"
#include "ECObjectsContainer.h"
#include "ECPathBrush.h"
#include "ECPathObject.h"
#include "ECShadedMaterial.h"
#include "ECUndoManager.h"
#include "EditShadedMaterialSheet.h"
#include "EditingSheetOpeners.h"
#include "ImageBrowserView.h"
#include "ObjectPropertiesContentView.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "SelectBrushSheet.h"
#include "SheetPresenter.h"
#include "StylePresetsContentView.h"
#include "StylesContentView.h"
#include "StylesContentViewSubView.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {
// Deferred deletions are flushed by name, since processEvents alone may leave them queued when no
// event loop is running. The rounds repeat because handling one event can post another: a button's
// click closes a sheet, the close posts its deletion, and the next round carries that out.
void settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

/// Selects everything in field and types text, one key at a time, as a user does.
void retype(QLineEdit* field, const QString& text) {
  // A failed QVERIFY returns from this helper only. The calling test records the failure but runs
  // on with the field unchanged.
  QVERIFY(field);
  field->selectAll();
  // The first key replaces the selected text and the later ones append, so the field's handlers
  // see every intermediate value: typing 320 passes through 3 and 32.
  QTest::keyClicks(field, text);
}

void click(QDialog* sheet, const char* button) {
  // A missing sheet and a missing button both end as null here, so the check below reports either
  // under the button's name.
  auto* b = sheet ? sheet->findChild<QPushButton*>(QString::fromLatin1(button)) : nullptr;
  QVERIFY2(b, button);
  b->click();
  // Once a button that closes the sheet is clicked, the sheet may already be deleted on return.
  // Callers read what they need from it beforehand and look the next sheet up afresh.
  settle();
}

void mouse(QWidget* view, QEvent::Type type, const QPointF& at) {
  // Qt's convention for mouse events: buttons() is the state after the event, so a release no
  // longer holds the left button while a drag's moves do. button() names what caused the event,
  // which for a move is nothing.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(view, &e);
}
}  // namespace

// Both tests share one controller, made once in initTestCase, but each opens and closes a document
// of its own, so neither depends on what the other drew.
class TestSheetsDocument : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

  // A new document with its window shown, as File ▸ New gives it.
  MyDocument* openDocument() {
    auto* doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    // A document without a main window is still returned; the tests check for the window
    // themselves before using it.
    if (MainWindow* window = doc->mainWindow()) {
      window->resize(1200, 800);
      window->show();
    }
    settle();
    return doc;
  }

 private slots:
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
    // Has to come before any test opens a window, because the presets bar shows the lab's button
    // only when its opener is registered.
    EditingSheetOpeners::registerPanelSheetOpeners();
  }

  // The style presets panel's bar carries the lab's button once the shell has registered its opener; the
  // button opens the lab on the window for the selection.
  void presetsLabFromThePresetsPanel() {
    MyDocument* doc = openDocument();
    MainWindow* window = doc->mainWindow();
    QVERIFY(window);
    auto ball = std::make_shared<ECEllipseObject>(doc->objectsContainer());
    ball->setFrame(QRectF(40, 40, 120, 90));
    doc->objectsContainer()->addObject(ball);
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{ball});
    settle();
    auto* bar = window->findChild<StylePresetsContentViewPresetCategoryView*>();
    QVERIFY(bar);
    ButtonBarItemRef lab;
    // Stays null if no item has the identifier, which the check after the loop turns into a
    // failure.
    for (const auto& item : bar->items()) {
      if (item->identifier() == QLatin1String("presetsLabButton")) lab = item;
    }
    QVERIFY(lab);
    QVERIFY(lab->mouseUpAction());
    // Runs the item's action directly, with no mouse event sent to the bar.
    lab->mouseUpAction()(nullptr);
    settle();
    QDialog* sheet = SheetPresenter::sheetOfWindow(window);
    QVERIFY(sheet);
    // Any sheet would satisfy the check above; this child tells that it is the lab.
    QVERIFY(sheet->findChild<QWidget*>(QStringLiteral("presetsBrowserView")));
    click(sheet, "CancelButton");
    QVERIFY(!SheetPresenter::sheetOfWindow(window));
    doc->close();
    settle();
  }

  void editedSavedAndReopened() {
    MyDocument* doc = openDocument();
    MainWindow* window = doc->mainWindow();
    QVERIFY(window);
    ECObjectsContainer* container = doc->objectsContainer();

    // The order of adding matters: after reopening, the objects are read back by position, the
    // brushed path at 0 and the dashed line at 1. All three shapes fit inside the 320 by 200
    // canvas set below.
    auto path = std::make_shared<ECPathObject>(container);
    QPainterPath line;
    line.moveTo(30, 40);
    line.cubicTo(110, 0, 200, 90, 290, 40);
    path->setPath(line);
    container->addObject(path);
    auto dashed = std::make_shared<ECPathObject>(container);
    QPainterPath straight;
    straight.moveTo(30, 75);
    straight.lineTo(290, 75);
    dashed->setPath(straight);
    container->addObject(dashed);
    auto ball = std::make_shared<ECEllipseObject>(container);
    ball->setFrame(QRectF(100, 95, 120, 95));
    // Kept in a variable because the styles panel's entry is later found by this very filter, and
    // the turned light is read from it.
    auto shading = std::make_shared<ECShadedMaterialFilter>();
    ball->addFilter(shading);
    container->addObject(ball);
    settle();

    // Canvas: typed size (every keystroke checked), a background colour.
    QAction* canvasAction = window->menuBar()->findChild<QAction*>(QStringLiteral("canvasMenuItem"));
    QVERIFY(canvasAction);
    canvasAction->trigger();
    settle();
    QDialog* sheet = SheetPresenter::sheetOfWindow(window);
    QVERIFY(sheet);
    retype(sheet->findChild<QLineEdit*>(QStringLiteral("sizeXTextField")), QStringLiteral("320"));
    retype(sheet->findChild<QLineEdit*>(QStringLiteral("sizeYTextField")), QStringLiteral("200"));
    auto* background = sheet->findChild<ColorWell*>(QStringLiteral("backgroundColorWell"));
    QVERIFY(background);
    // Hands the well a colour as if the colour panel had sent it, so no panel has to be opened.
    background->takeColorFromPanel(QColor(250, 236, 210));
    click(sheet, "OKButton");
    // The canvas sheet has to be gone, or the next lookup could return it in place of the labels
    // sheet.
    QVERIFY(!SheetPresenter::sheetOfWindow(window));
    QCOMPARE(container->size(), QSizeF(320, 200));

    // Labels: one added and named.
    QAction* labelsAction = window->menuBar()->findChild<QAction*>(QStringLiteral("editAvailableLabelsMenuItem"));
    QVERIFY(labelsAction);
    labelsAction->trigger();
    settle();
    sheet = SheetPresenter::sheetOfWindow(window);
    QVERIFY(sheet);
    click(sheet, "addLabelButton");
    auto* labels = sheet->findChild<QTableView*>(QStringLiteral("labelsTableView"));
    QVERIFY(labels);
    // The new label is expected in the last row, with its title in column 1. With four rows after
    // the click, this is row 3.
    const QModelIndex title = labels->model()->index(labels->model()->rowCount() - 1, 1);
    QVERIFY(labels->model()->setData(title, QStringLiteral("Print"), Qt::EditRole));
    click(sheet, "OKButton");

    // Brush, from the inspector: the second preset.
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{path});
    settle();
    auto* inspector = window->findChild<InspectorContentView*>();
    QVERIFY(inspector);
    QVERIFY(inspector->performToolkitAction(QStringLiteral("editBrush"), nullptr, {}));
    settle();
    sheet = SheetPresenter::sheetOfWindow(window);
    QVERIFY(sheet);
    auto* browser = sheet->findChild<ImageBrowserView*>(QStringLiteral("browserView"));
    QVERIFY(browser);
    // The sheet is reached through the browser's delegate, as its click handler and current brush
    // are needed, not just the dialog.
    auto* brushSheet = dynamic_cast<SelectBrushSheet*>(browser->delegate());
    QVERIFY(brushSheet);
    QVERIFY(browser->items().size() > 1);
    brushSheet->imageBrowserViewDidClickOnItem(browser, std::static_pointer_cast<ImageBrowserItem>(browser->items().at(1)), nullptr);
    // Taken before Apply, since the click may delete the sheet. Encoded bytes can also be compared
    // with the brush read from the file, which is a different object.
    const QByteArray chosenBrush = brushSheet->currentBrush()->encodedData();
    click(sheet, "ApplyButton");
    QVERIFY(path->brush());

    // Line dash, from the inspector, on the other line: two lengths typed.
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{dashed});
    settle();
    QVERIFY(inspector->performToolkitAction(QStringLiteral("editLineDash"), nullptr, {}));
    settle();
    sheet = SheetPresenter::sheetOfWindow(window);
    QVERIFY(sheet);
    auto* count = sheet->findChild<QComboBox*>(QStringLiteral("lineDashCountPopUpButton"));
    QVERIFY(count);
    count->setFocus();
    // The new line starts solid, so two steps down should pass 1 and reach 2. The check that
    // follows compares the entry's data, not its row.
    QTest::keyClick(count, Qt::Key_Down);
    QTest::keyClick(count, Qt::Key_Down);
    QCOMPARE(count->currentData().toInt(), 2);
    // View 0 is the line's length and view 1 the gap's, the same order as the 10 and 5 expected
    // after reopening.
    retype(sheet->findChild<QWidget*>(QStringLiteral("dashValueView0"))->findChild<QLineEdit*>(), QStringLiteral("10"));
    retype(sheet->findChild<QWidget*>(QStringLiteral("dashValueView1"))->findChild<QLineEdit*>(), QStringLiteral("5"));
    click(sheet, "OKButton");

    // Material, from the style's entry in the styles panel: the first light dragged to the upper left.
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{ball});
    settle();
    StylesContentViewFilterSubView* entry = nullptr;
    // Matched by the filter object itself, so an entry for another style cannot be taken by
    // mistake.
    for (auto* e : window->findChildren<StylesContentViewFilterSubView*>()) {
      if (e->filter() == shading) entry = e;
    }
    QVERIFY(entry);
    QVERIFY(entry->performToolkitAction(QStringLiteral("editShadedMaterial"), nullptr, {}));
    settle();
    sheet = SheetPresenter::sheetOfWindow(window);
    QVERIFY(sheet);
    auto* sphere = sheet->findChild<EditShadedMaterialPreviewView*>(QStringLiteral("materialPreviewView"));
    QVERIFY(sphere && sphere->sheet());
    QCOMPARE(sphere->sheet()->shadedMaterial(), shading->shadedMaterial());
    const ECRef<ECShadedMaterialLight> light = shading->shadedMaterial()->lights().first();
    const QPointF handle = sphere->rectForLight(light.get()).center();
    // In a view of 200 by 200 this is (50, 60), 50 left of the middle and 40 above it.
    const QPointF target(sphere->width() * 0.25, sphere->height() * 0.3);
    mouse(sphere, QEvent::MouseButtonPress, handle);
    mouse(sphere, QEvent::MouseMove, (handle + target) / 2);
    mouse(sphere, QEvent::MouseMove, target);
    mouse(sphere, QEvent::MouseButtonRelease, target);
    click(sheet, "OKButton");
    // Read anew from the filter, so the check holds whether the sheet changed the light in place
    // or replaced it. Negative x is left and negative y is up, matching the drag's target.
    const OVNormalValue turned = shading->shadedMaterial()->lights().first()->normal();
    QVERIFY(turned.x < -0.4f && turned.y < -0.3f);

    // Saved by the program, closed, reopened from the file.
    const QString file = EmbloraTest::makeTempDir(QStringLiteral("edited")) + QStringLiteral("/Edited.emblora");
    doc->setFileUrl(QUrl::fromLocalFile(file));
    // Empty until the completion runs, which keeps "not finished yet" apart from "finished and
    // failed": the wait is for a value, and the check after it is for true.
    std::optional<bool> saved;
    doc->saveDocumentWithCompletion([&](bool ok) { saved = ok; });
    QTRY_VERIFY(saved.has_value());
    QVERIFY(*saved);
    doc->close();
    settle();
    Document* reopened = nullptr;
    // Nothing waits here, so the completion must have run by the time the call returns. A failed
    // opening leaves reopened null, and the cast passes that null on to the check.
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(file), false, [&](Document* d, bool, const ECOptionalError&) { reopened = d; });
    auto* read = qobject_cast<MyDocument*>(reopened);
    QVERIFY(read);
    ECObjectsContainer* back = read->objectsContainer();
    QCOMPARE(back->size(), QSizeF(320, 200));
    QCOMPARE(back->backgroundColor(), QColor(250, 236, 210));
    QStringList titles;
    for (const ECRef<ECLabel>& l : back->availableLabels()) titles << l->title();
    // Looks for the title among all labels, as the document may hold others; a failure prints the
    // titles found.
    QVERIFY2(titles.contains(QStringLiteral("Print")), qPrintable(titles.join(", ")));
    const ECBaseObjectList objects = back->objects();
    QCOMPARE(objects.size(), 3);
    auto readPath = std::dynamic_pointer_cast<ECPathObject>(objects.at(0));
    QVERIFY(readPath && readPath->brush());
    QCOMPARE(readPath->brush()->encodedData(), chosenBrush);
    const auto dash = ecObjectFromVariant<ECLineDashDescriptor>(objects.at(1)->valueForKey(QStringLiteral("lineDashDescriptor")));
    QVERIFY(dash);
    // The inner parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(dash->dashLengths(), (QList<double>{10, 5}));

    // What it draws.
    const auto image = ECCompositor::imageFromObjectsContainer(read->document()->objectsContainerRef(), QSizeF(320, 200), 1, 1, true, false);
    QVERIFY(image);
    const QImage drawn = image->createPlatformImage().convertToFormat(QImage::Format_ARGB32);
    const QString referencePath = QStringLiteral(EMBLORA_TEST_DATA_DIR "/edited-document.png");
    // With the variable set, the drawing is compared with the file just written from it, so such a
    // run only renews the image and proves nothing about it.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) drawn.save(referencePath);
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!reference.isNull(), qPrintable(referencePath));
    QCOMPARE(drawn.size(), reference.size());
    // Of the 64000 pixels in a 320 by 200 image, fewer than 640 may differ.
    QVERIFY(EmbloraTest::differingPixelShare(drawn, reference, 16) < 0.01);
    read->close();
    settle();
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication, which reads environment variables while it is being constructed.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSheetsDocument test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_document.moc"
