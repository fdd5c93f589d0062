// The object templates widget over the templates store, on a document's canvas.
#include "../panels-layers/PanelsFixture.h"

#include "ECObjectTemplatesManager.h"
#include "ECUserDefaults.h"
#include "Localized.h"
#include "TestSupport.h"
#include "ObjectTemplatesWidget.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace PanelsTest;

namespace {
// The store is one shared instance, so each test starts with resetStore() to be rid of what an
// earlier one left.
ECObjectTemplatesManager* manager() { return ECObjectTemplatesManager::sharedObjectsTemplatesManager(); }

void resetStore(bool withPredefined) {
  QDir(manager()->userObjectTemplatesDirectoryURL().toLocalFile()).removeRecursively();
  QDir(manager()->predefinedObjectTemplatesDirectoryURL().toLocalFile()).removeRecursively();
  manager()->createDirectoriesIfNecessary();
  // With the installed version back at 0, the copy below does not take the emptied folder for one
  // already filled.
  ECPreferenceController::userDefaults()->setInteger(0, QStringLiteral("ECObjectTemplatesManager_InstalledPredefinedVersion"));
  if (withPredefined) manager()->copyPredefinedObjectTemplatesIfNecessary();
}

QStringList headers(ObjectTemplatesWidget& widget) {
  QStringList out;
  for (const auto& item : widget.imageBrowserView()->items()) {
    if (auto h = std::dynamic_pointer_cast<ImageBrowserGroupItem>(item)) out << h->groupTitle();
  }
  return out;
}

// Returns the first tile of the wanted kind, or null if there is none, which is how a test sees
// that a removed tile has gone. An item without a template gives a null reference and is passed
// over.
ImageBrowserItemRef itemOf(ObjectTemplatesWidget& widget, bool user) {
  for (const auto& item : widget.imageBrowserView()->items()) {
    const auto t = item->representedObject().value<ECObjectTemplateRef>();
    if (t && t->isUserTemplate() == user) return std::dynamic_pointer_cast<ImageBrowserItem>(item);
  }
  return nullptr;
}
}  // namespace

class TestTemplatesWidget : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void headersByPresence_data() {
    QTest::addColumn<bool>("user");
    QTest::addColumn<bool>("predefined");
    QTest::newRow("none") << false << false;
    QTest::newRow("predefined only") << false << true;
    QTest::newRow("both") << true << true;
  }
  void headersByPresence() {
    QFETCH(bool, user);
    QFETCH(bool, predefined);
    // The store has to be in its final state before the widget is built, since the headers are
    // read straight afterwards.
    resetStore(predefined);
    Fixture f(QStringLiteral("LayersContentView"));
    if (user) QVERIFY(manager()->createUserTemplateForObjects({f.rect("r")}));
    ObjectTemplatesWidget widget(f.layer.get());
    QStringList expected;
    if (user) expected << Localized("_ObjectTemplatesWidget_UserTemplates");
    if (predefined) expected << Localized("_ObjectTemplatesWidget_PredefinedTemplates");
    QCOMPARE(headers(widget), expected);
    // An empty store gives no items at all, not a header over nothing.
    QCOMPARE(widget.imageBrowserView()->items().isEmpty(), !user && !predefined);
  }

  void buttonsByKindAndRemove() {
    resetStore(true);
    Fixture f(QStringLiteral("LayersContentView"));
    QVERIFY(manager()->createUserTemplateForObjects({f.rect("r")}));
    ObjectTemplatesWidget widget(f.layer.get());
    QVERIFY(!widget.addToCanvasButton()->isEnabled());
    QVERIFY(!widget.removeButton()->isEnabled());
    // The click is delivered through the delegate method. A predefined template can be added to
    // the canvas but not removed.
    widget.imageBrowserViewDidClickOnItem(widget.imageBrowserView(), itemOf(widget, false), nullptr);
    QVERIFY(widget.addToCanvasButton()->isEnabled());
    QVERIFY(!widget.removeButton()->isEnabled());
    const auto userItem = itemOf(widget, true);
    widget.imageBrowserViewDidClickOnItem(widget.imageBrowserView(), userItem, nullptr);
    QVERIFY(widget.addToCanvasButton()->isEnabled());
    QVERIFY(widget.removeButton()->isEnabled());
    // The click handler also has to select the tile in the browser. value(0) gives null when
    // nothing is selected.
    QCOMPARE(widget.imageBrowserView()->selectedItems().value(0), ImageBrowserBaseItemRef(userItem));
    widget.removeButton()->click();
    QVERIFY(!widget.selectedTemplate());
    QVERIFY(!widget.addToCanvasButton()->isEnabled() && !widget.removeButton()->isEnabled());
    QVERIFY(!itemOf(widget, true));  // the tile went with the store's notice
    QCOMPARE(headers(widget), QStringList{Localized("_ObjectTemplatesWidget_PredefinedTemplates")});
    // A thumbnail at the cell size less the padding.
    const QImage thumb = widget.imageBrowserViewRequestsImageForItem({widget.imageBrowserView(), QSizeF(105, 66), 2}, itemOf(widget, false), 2);
    QVERIFY(!thumb.isNull());
    // The cell is 105 by 66 with 2 of padding on each side, at scale 2: (105 - 4) * 2 = 202 and
    // (66 - 4) * 2 = 124. These are upper limits, as the picture may be smaller.
    QVERIFY(thumb.width() <= 202 && thumb.height() <= 124);
  }

  void doubleClickAddsSelectsCloses() {
    resetStore(true);
    Fixture f(QStringLiteral("LayersContentView"));
    QPointer<ObjectTemplatesWidget> widget = new ObjectTemplatesWidget(f.layer.get());
    widget->showAttachedToView(f.container.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    settle();
    QVERIFY(widget->isOpen());
    widget->imageBrowserViewDidDoubleClickOnItem(widget->imageBrowserView(), itemOf(*widget, false), nullptr);
    settle();
    QCOMPARE(f.objects()->objects().size(), 1);
    QCOMPARE(f.layer->selectedObjects(), ECBaseObjectList{f.objects()->objects().first()});
    // Closing may also delete the widget, so a null pointer counts as closed.
    QVERIFY(!widget || !widget->isOpen());
    // Adding the template must be one undo step, so this alone empties the canvas again.
    f.undo.undo();
    settle();
    QVERIFY(f.objects()->objects().isEmpty());
  }

  void createAndPreviewFollowTheSelection() {
    resetStore(false);
    Fixture f(QStringLiteral("LayersContentView"));
    const auto g = f.group("g");
    // Only the member is selected later, not its group, to show that the template takes the whole
    // root.
    const auto member = f.rect("member", g.get());
    const auto other = f.rect("other");
    QPointer<ObjectTemplatesWidget> widget = new ObjectTemplatesWidget(f.layer.get());
    widget->showAttachedToView(f.container.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    settle();
    QVERIFY(!widget->createTemplateButton()->isEnabled());
    f.layer->setSelectedObjects(ECBaseObjectList{member});
    settle();
    QVERIFY(widget->createTemplateButton()->isEnabled());
    QVERIFY(!widget->createTemplatePreviewImageView()->pixmap().isNull());
    widget->createTemplateButton()->click();
    settle();
    QVERIFY(widget->selectedTemplate() && widget->selectedTemplate()->isUserTemplate());
    QVERIFY(widget->removeButton()->isEnabled());
    // The template holds the member's root, the group, as the preview showed.
    const auto document = widget->selectedTemplate()->readDocument();
    QVERIFY(document);
    // These are the names at the top level: the group stands there rather than the member, and the
    // unselected rectangle is absent.
    QCOMPARE(Fixture::names(document->objectsContainer()->objects()), QStringList{"g"});
    document->teardown();
    Q_UNUSED(other);
    // The widget is attached to the fixture's container and must close before the fixture goes.
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  void aWidgetNeverShownLeavesNoRegistration() {
    resetStore(false);
    Fixture f(QStringLiteral("LayersContentView"));
    const int before = int(f.layer->delegates().size());
    {
      ObjectTemplatesWidget widget(f.layer.get());
      // Construction alone adds a delegate to the layer, so destruction has to remove it even if
      // the widget was never shown.
      QCOMPARE(int(f.layer->delegates().size()), before + 1);
    }
    QCOMPARE(int(f.layer->delegates().size()), before);
    // Changes after it is gone reach nothing that is gone.
    f.rect("after");
    // A selection change concerns the layer's delegates; an entry left by the widget would be
    // called after its destruction.
    f.layer->setSelectedObjects(f.objects()->objects());
    settle();
  }
};

// The store, its installed version and the trash live in the user's folders: a run of its own keeps
// them from every other run of this test (another checkout's, at the same time).
int main(int argc, char** argv) {
  // Has to come before the application and the first use of the store, so that both see the
  // isolated folders.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestTemplatesWidget test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_templateswidget.moc"
