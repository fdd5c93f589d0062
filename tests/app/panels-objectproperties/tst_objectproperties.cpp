// The inspector with real engine objects: which selections it edits together, how it rewrites the core's
// descriptions, what its buttons open, the tool-mode panels it presents and the colours view.
#include "../panels-layers/PanelsFixture.h"

#include "Alert.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECEllipseObject.h"
#include "ECImageObject.h"
#include "ECMeasurementUnitManager.h"
#include "MeasurementUnits.h"
#include "PlaceholderView.h"
#include "PropertyEditorView.h"
#include "ECPathObject.h"
#include "ECStarObject.h"
#include "FilePanels.h"
#include "ObjectPropertiesContentView.h"
#include "StructuralValueEditors.h"
#include "TestSupport.h"
#include "ValueDescription.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace PanelsTest;

namespace {
// Carries the type twice, as the identifier and as the placeholder type. The row for an unknown
// type compares the whole map, so a description that is left alone must come back with all four
// entries unchanged.
QVariantMap placeholder(const QString& type) {
  return {{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("ButtonValueEditor")},
          {ValueDescriptionKey::Identifier, type},
          {ValueDescriptionKey::Order, 5},
          {ValueDescriptionKey::PlaceholderType, type}};
}

// Writes straight into the user defaults, which outlive a single test, so init() puts 2 back
// before each one. A test that changes the value under a live inspector calls
// updatePropertiesView() afterwards.
void setStylesPlacement(int code) {
  ECPreferenceController::userDefaults()->setObject(code, QStringLiteral("SubViewPlacement_MainWindow_StylesContentView"));
}

// The installed lambdas hold this object's address, so they must not run once it is gone. Tests
// declare it before the fixture, so the fixture and its panel are destroyed first, and init()
// clears the openers before the next test.
struct RecordingOpeners {
  QList<ECBaseObjectList> brush;  // first, then the others
  QList<ECBaseObjectList> dash;
  QList<ECBaseObjectRef> mask;
  void install() {
    // The opener receives the first object apart from the others. Joining them again lets a test
    // compare one entry with the whole selection: three selected stars give one list of three.
    InspectorContentView::setBrushSheetOpener([this](QWidget*, const ECBaseObjectRef& o, const ECBaseObjectList& further) { brush << (ECBaseObjectList{o} + further); });
    InspectorContentView::setLineDashSheetOpener([this](QWidget*, const ECBaseObjectList& objects) { dash << objects; });
    InspectorContentView::setImageMaskSheetOpener([this](QWidget*, const ECRef<ECImageObject>& image) { mask << image; });
  }
  // Static, so that init() can clear the openers without an instance. The rows "without its sheet"
  // depend on this state, because a button left over from another test's openers would make them
  // fail.
  static void uninstall() {
    InspectorContentView::setBrushSheetOpener({});
    InspectorContentView::setLineDashSheetOpener({});
    InspectorContentView::setImageMaskSheetOpener({});
  }
};
}  // namespace

class TestInspector : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before every test function and again before each data row. It undoes what
  // single tests change globally: the animations, the styles placement and the sheet openers.
  void init() {
    setAnimations(false);
    setStylesPlacement(2);
    RecordingOpeners::uninstall();
  }

  // The rows show that order matters. The first object decides what is edited, and the others must
  // be of its class or a subclass: a star can join a plain base object, but a base object cannot
  // join a star.
  void selectionsEditedTogether_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("editorShown");
    QTest::addColumn<int>("additionalTargets");
    QTest::addColumn<QString>("message");
    QTest::newRow("one object") << QStringList{"star"} << true << 0 << "";
    QTest::newRow("two alike") << QStringList{"star", "star"} << true << 1 << "";
    QTest::newRow("base then subclass") << QStringList{"base", "star"} << true << 1 << "";
    QTest::newRow("subclass then base") << QStringList{"star", "base"} << false << 0 << "different kinds";
    QTest::newRow("unrelated kinds") << QStringList{"star", "ellipse"} << false << 0 << "different kinds";
    QTest::newRow("nothing selected, objects present") << QStringList{} << false << 0 << "Select an object";
  }
  void selectionsEditedTogether() {
    QFETCH(QStringList, kinds);
    QFETCH(bool, editorShown);
    QFETCH(int, additionalTargets);
    QFETCH(QString, message);
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    QVERIFY(inspector);
    QVERIFY(inspector->placeholderString().isEmpty());  // an empty document shows no message
    ECBaseObjectList selection;
    auto make = [&](const QString& kind) -> ECBaseObjectRef {
      ECBaseObjectRef o;
      if (kind == "star") o = std::make_shared<ECStarObject>(f.objects());
      else if (kind == "ellipse") o = std::make_shared<ECEllipseObject>(f.objects());
      else o = std::make_shared<ECBaseObject>(f.objects());
      f.objects()->addObject(o);
      return o;
    };
    for (const QString& k : kinds) selection << make(k);
    // The object is added but not selected. Without it the document would be empty, and an empty
    // document shows no message, so the "Select an object" row could not be told from that case.
    if (kinds.isEmpty()) make("star");
    f.layer->setSelectedObjects(selection);
    settle();
    // isVisibleTo() tells whether the editor would show if the inspector did, so the result does
    // not depend on the window really being on screen.
    QCOMPARE(inspector->propertyEditorView()->isVisibleTo(inspector), editorShown);
    // The first object is the main target and is not counted here, so two stars give one
    // additional target. When the editor is hidden the list must be empty, even with two objects
    // selected.
    QCOMPARE(int(inspector->propertyEditorView()->additionalValueTargets().size()), additionalTargets);
    if (editorShown) QCOMPARE(inspector->propertyEditorView()->valuesTarget(), ECObjectRef(selection.first()));
    if (message.isEmpty()) QVERIFY(inspector->placeholderString().isEmpty());
    else QVERIFY2(inspector->placeholderString().contains(message), qPrintable(inspector->placeholderString()));
    // Observation covers the whole selection, whether or not it can be edited: a star and an
    // ellipse hide the editor but still give two entries.
    QCOMPARE(inspector->observedObjectsForPropertyEditDictionary().size(), selection.size());
  }

  // The action column has three meanings: empty means the description is removed, "=" means it
  // passes through untouched, and anything else is the action the finished button must carry.
  // Brush and mask appear with and without openers because their buttons exist only while a sheet
  // can be opened; the movie row is dropped even with openers installed.
  void placeholdersBecomeButtons_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withOpeners");
    QTest::addColumn<QString>("action");  // empty: left out
    QTest::newRow("select file") << "SelectNewFileEmbeddedDocumentButtonPlaceholder" << false << "selectNewFileForEmbeddedDocument";
    QTest::newRow("edit document") << "EditEmbeddedDocumentButtonPlaceholder" << false << "editEmbeddedDocument";
    QTest::newRow("brush without its sheet") << "EditBrushButtonPlaceholder" << false << "";
    QTest::newRow("brush") << "EditBrushButtonPlaceholder" << true << "editBrush";
    QTest::newRow("line dash") << "EditLineDashButtonPlaceholder" << true << "editLineDash";
    QTest::newRow("mask") << "EditImageMaskButtonPlaceholder" << true << "editImageMask";
    QTest::newRow("mask without its sheet") << "EditImageMaskButtonPlaceholder" << false << "";
    QTest::newRow("path") << "EditPathButtonPlaceholder" << false << "editPath";
    QTest::newRow("fonts") << "ShowFontsButtonPlaceholder" << false << "orderFrontFontPanel";
    QTest::newRow("movie: dropped") << "SelectMovieButtonPlaceholder" << true << "";
    QTest::newRow("unknown stays") << "SomeFuturePlaceholder" << false << "=";
  }
  void placeholdersBecomeButtons() {
    QFETCH(QString, type);
    QFETCH(bool, withOpeners);
    QFETCH(QString, action);
    RecordingOpeners openers;
    if (withOpeners) openers.install();
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    auto star = std::make_shared<ECStarObject>(f.objects());
    // Nested two groups deep, beside an ordinary description.
    const QVariantMap plain{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("LabelValueEditor")}};
    QVariantMap innerGroup{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("GroupValueEditor")},
                           {ValueDescriptionKey::GroupValueDescriptionProperties, QVariantList{placeholder(type), plain}}};
    QVariantMap outerGroup{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("GroupValueEditor")},
                           {ValueDescriptionKey::GroupValueDescriptionProperties, QVariantList{innerGroup}}};
    // The rewrite is called directly with a star that was neither added nor selected, so it works
    // from the object passed in. Both top-level entries must survive, which is why the size is 2
    // in every row.
    const QVariantList result = inspector->replacePlaceholderEditorsWithObjectSpecificValueEditorsInDictionaries({plain, outerGroup}, star);
    QCOMPARE(result.size(), 2);
    // Walks down the same way the input was built: entry 1 is the outer group, its only property
    // is the inner group, and that group's properties are the list that held the placeholder and
    // the plain label.
    const QVariantList nested = result.at(1).toMap().value(ValueDescriptionKey::GroupValueDescriptionProperties).toList().at(0).toMap().value(
        ValueDescriptionKey::GroupValueDescriptionProperties).toList();
    if (action.isEmpty()) {
      // Only the placeholder goes. Its neighbour stays, and so do the two groups around it,
      // otherwise the walk above would not have reached this list.
      QCOMPARE(nested, QVariantList{plain});
      return;
    }
    QCOMPARE(nested.size(), 2);
    const QVariantMap button = nested.at(0).toMap();
    if (action == "=") {
      QCOMPARE(button, placeholder(type));
      return;
    }
    QCOMPARE(button.value(ValueDescriptionKey::Action).toString(), action);
    QCOMPARE(button.value(ValueDescriptionKey::PropertyEditorClassName).toString(), QStringLiteral("ButtonValueEditor"));
    // The target has to be this inspector, since the action names are ones that it performs
    // itself.
    QCOMPARE(button.value(ValueDescriptionKey::Target).value<QObject*>(), inspector);
    QVERIFY(!button.value(ValueDescriptionKey::Title).toString().isEmpty());
    QVERIFY(!button.contains(ValueDescriptionKey::PlaceholderType));
    if (action == "editPath") QCOMPARE(button.value(ValueDescriptionKey::ValueEnabledKey).toString(), QStringLiteral("isNotInSingleObjectToolMode"));
    if (action == "editLineDash") QCOMPARE(button.value(ValueDescriptionKey::ValueEnabledKey).toString(), QStringLiteral("isInStrokePathMode"));
    if (action == "editImageMask") QVERIFY(button.value(ValueDescriptionKey::IsFullSizeButton).toBool());
  }

  // A scroll bar takes its room beside the editors, never over their right edge (the units), whether the
  // panel was short from the start or became so; without a bar the editors have the whole width.
  void theEditorsLeaveRoomForTheScrollBar_data() {
    // The last two rows start in one state and resize into the other, so the layout has to add the
    // bar and also give its room back, not just get the first pass right.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("resizedTo");  // 0: not resized
    QTest::addColumn<bool>("bar");
    QTest::newRow("tall enough") << 1200 << 0 << false;
    QTest::newRow("short") << 250 << 0 << true;
    QTest::newRow("made short") << 1200 << 250 << true;
    QTest::newRow("made tall") << 250 << 1200 << false;
  }
  void theEditorsLeaveRoomForTheScrollBar() {
    QFETCH(int, height);
    QFETCH(int, resizedTo);
    QFETCH(bool, bar);
    Fixture f(QStringLiteral("InspectorContentView"), QSize(300, height));
    auto* inspector = f.panel<InspectorContentView>();
    const auto badge = f.rect("badge");
    f.layer->setSelectedObjects(ECBaseObjectList{badge});
    settle();
    if (resizedTo) {
      f.container->resize(300, resizedTo);
      settle();
    }
    QScrollArea* scroll = inspector->propertyEditorScrollView();
    PropertyEditorView* editor = inspector->propertyEditorView();
    QVERIFY(scroll && editor && editor->isVisible());
    QCOMPARE(scroll->verticalScrollBar()->isVisible(), bar);
    // This alone would also hold for a bar drawn over the viewport. The check at the end rules
    // that out by comparing with the scroll area's full width: 300 wide with a 16 wide bar must
    // leave 284 for the editor.
    QCOMPARE(editor->width(), scroll->viewport()->width());
    // The editor may be at most one pixel shorter than the height it needs at its current width.
    // The width has to be final first, because the required height depends on it.
    QVERIFY(editor->height() >= editor->requiredHeightForWidth(editor->width()) - 1);
    if (bar) QCOMPARE(editor->width(), scroll->width() - scroll->verticalScrollBar()->width());
    else QCOMPARE(editor->width(), scroll->width());
  }

  // Goes from placement 2 to 5 and back on one live inspector, so it covers both creating the
  // embedded container and removing it together with its description.
  void stylesGroupOnlyAtPlacementFive() {
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    auto star = std::make_shared<ECStarObject>(f.objects());
    f.objects()->addObject(star);
    f.layer->setSelectedObjects(ECBaseObjectList{star});
    settle();
    QVERIFY(!inspector->embeddedContainerViewForStylesContentView());
    setStylesPlacement(5);
    inspector->updatePropertiesView();
    // The styles group is expected at the front of the list, and the check after the return to
    // placement 2 looks at the same position, where another description must then stand.
    const QVariantList shown = inspector->propertyEditorView()->valuesDescriptionDictionaries();
    const QVariantMap group = shown.first().toMap();
    QCOMPARE(group.value(ValueDescriptionKey::Identifier).toString(), QStringLiteral("StylesContentView"));
    QCOMPARE(group.value(ValueDescriptionKey::Order).toInt(), 10000);
    ContainerView* embedded = inspector->embeddedContainerViewForStylesContentView();
    QVERIFY(embedded);
    QCOMPARE(embedded->allContentViews().first()->contentViewClassName(), QStringLiteral("EmbeddedNonScrollingStylesContentView"));
    // Sized by its content: tall enough for the stand-in's message.
    QVERIFY(embedded->combinedRequiredSizeForCompleteContentOfContentViewsForWidth(300).height() >= 100);
    setStylesPlacement(2);
    inspector->updatePropertiesView();
    settle();
    QVERIFY(!inspector->embeddedContainerViewForStylesContentView());
    QVERIFY(inspector->propertyEditorView()->valuesDescriptionDictionaries().first().toMap().value(ValueDescriptionKey::Identifier) != QStringLiteral("StylesContentView"));
  }

  void buttonsOpenTheirSheetsForTheRightObjects() {
    RecordingOpeners openers;
    openers.install();
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    ECBaseObjectList stars;
    for (int i = 0; i < 3; ++i) {
      stars << std::make_shared<ECStarObject>(f.objects());
      f.objects()->addObject(stars.last());
    }
    auto image = std::make_shared<ECImageObject>(f.objects());
    f.objects()->addObject(image);
    // There is no settle() between selecting and performing the actions, so the objects handed to
    // the sheets must come from the selection as it is now, not from a later update of the panel.
    f.layer->setSelectedObjects(stars);
    QVERIFY(inspector->performToolkitAction(QStringLiteral("editBrush"), nullptr, {}));
    QVERIFY(inspector->performToolkitAction(QStringLiteral("editLineDash"), nullptr, {}));
    // One entry holding all three stars means that the sheet was opened once for the whole
    // selection, in selection order, and not once per object.
    QCOMPARE(openers.brush, QList<ECBaseObjectList>{stars});
    QCOMPARE(openers.dash, QList<ECBaseObjectList>{stars});
    f.layer->setSelectedObjects(ECBaseObjectList{image, stars.first()});
    inspector->editImageMask();
    QCOMPARE(openers.mask, (QList<ECBaseObjectRef>{image}));  // the first selected object
    // A false result tells the caller that the inspector does not handle this action, in line with
    // the movie placeholder, which never becomes a button.
    QVERIFY(!inspector->performToolkitAction(QStringLiteral("selectMovie"), nullptr, {}));
    // The fixture and openers end with this test, so the lambdas pointing at openers are removed
    // while it still exists.
    RecordingOpeners::uninstall();
  }

  void editPathEntersTheModeOfTheFirstObject() {
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    auto path = std::make_shared<ECPathObject>(f.objects());
    auto other = std::make_shared<ECPathObject>(f.objects());
    f.objects()->addObject(path);
    f.objects()->addObject(other);
    // Having two paths selected must not keep the button from entering the mode, although the mode
    // works on a single object.
    f.layer->setSelectedObjects(ECBaseObjectList{path, other});
    inspector->editPath();
    QVERIFY(f.layer->isInSingleObjectToolMode());
    QCOMPARE(f.layer->requestedSingleObjectToolsMode(), 0);
  }

  void toolModesPresentTheirPanel() {
    Fixture f(QStringLiteral("InspectorContentView"));
    auto path = std::make_shared<ECPathObject>(f.objects());
    f.objects()->addObject(path);
    f.layer->enterSingleObjectToolModeForObject(path);
    settle();
    QVERIFY(f.container->currentRolloverContentView());
    QCOMPARE(f.container->currentRolloverContentView()->contentViewClassName(), QStringLiteral("EditPathObjectToolsModeContentView"));
    // The stand-in's Done leaves the mode, and leaving removes the panel.
    f.container->currentRolloverContentView()->rolloverDoneButtonClicked(nullptr);
    settle();
    QVERIFY(!f.layer->isInSingleObjectToolMode());
    QVERIFY(!f.container->currentRolloverContentView());
    // An inspector made during a mode presents its panel at once.
    f.layer->enterSingleObjectToolModeForObject(path);
    // Setting the class names again builds a new inspector while the mode is already on, so it
    // gets no notice of the mode beginning and has to look at the layer's state itself. The test
    // keeps no pointer to the earlier inspector.
    f.container->setContentViewClassNames({QStringLiteral("InspectorContentView")});
    settle();
    QVERIFY(f.container->currentRolloverContentView());
    // Modes 0 to 4 each have a panel class. A number outside them, such as 7, gives an empty name
    // and not some default panel.
    for (int mode = 0; mode <= 4; ++mode) QVERIFY(!InspectorContentView::contentViewClassNameForSingleObjectToolsMode(mode).isEmpty());
    QVERIFY(InspectorContentView::contentViewClassNameForSingleObjectToolsMode(7).isEmpty());
  }

  // The message shown while nothing is selected goes away when an object is selected again.
  void placeholderFollowsTheSelection() {
    setStylesPlacement(5);  // as a new window has it: the styles group inside the inspector
    // init() turns animations off for the other tests. Here the message in the view has to agree
    // with the inspector's string with animations running as well.
    setAnimations(true);
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    auto star = std::make_shared<ECStarObject>(f.objects());
    auto other = std::make_shared<ECEllipseObject>(f.objects());
    f.objects()->addObject(star);
    f.objects()->addObject(other);
    // A missing placeholder view counts as an empty message, so the inspector is free either to
    // remove the view or to keep it with no text.
    auto shown = [&] { return inspector->placeholderView() ? inspector->placeholderView()->message() : QString(); };
    // The steps cross between the three states in several ways: one object shows the editor, none
    // asks for a selection, and star with ellipse reports different kinds. The editor is entered
    // again after each message, which is where an old message could remain.
    const QList<ECBaseObjectList> steps{{star}, {}, {star}, {star, other}, {other}, {}, {other}};
    for (const ECBaseObjectList& selection : steps) {
      f.layer->setSelectedObjects(selection);
      settle();
      QCOMPARE(shown(), inspector->placeholderString());
      // A size of one can stand for "editor shown" only because the one step with two objects
      // mixes unrelated kinds. A step with two stars would show the editor too and need another
      // condition.
      QCOMPARE(inspector->propertyEditorView()->isVisibleTo(inspector), selection.size() == 1);
    }
  }

  // Values are shown in the document's unit: the editor gets the container's converter, and a new one with a
  // new document.
  void editorUsesTheDocumentsUnit() {
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    // The unit is changed after the inspector exists, so its converter must follow the document
    // and not keep the unit it started with.
    f.document->setMeasurementUnit(ECMeasurementUnitMillimeters, nullptr);
    PropertyEditorUnitConverter* units = inspector->propertyEditorView()->measurementUnitManager();
    QVERIFY(units);
    QCOMPARE(units, inspector->propertyEditorUnitConverter());
    QCOMPARE(units->abbreviation(), QStringLiteral("mm"));
    // 72 canvas units make one inch, which is 25.4 mm here and 1.0 once the document in inches is
    // set below.
    QCOMPARE(units->convertLengthFromCanvas(72), 25.4);

    auto other = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    other->setMeasurementUnit(ECMeasurementUnitInches, nullptr);
    f.container->setDocument(other);
    // The pointer is fetched again after the change of document, as the earlier converter belonged
    // to the previous one and must not be used any more.
    units = inspector->propertyEditorView()->measurementUnitManager();
    QVERIFY(units);
    QCOMPARE(units->convertLengthFromCanvas(72), 1.0);
    // Without a document there is nothing to convert by, so the editor's converter must be null
    // and not a leftover. This also detaches the second document from the container before it is
    // torn down.
    f.container->setDocument(nullptr);
    QVERIFY(!inspector->propertyEditorView()->measurementUnitManager());
    other->teardown();
  }

  void chosenFileGoesToTheObjectCapturedAtOpening() {
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("inspector-embed"));
    auto linked = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    const QString linkedPath = folder + QStringLiteral("/linked.emblora");
    // The function returns an error on failure, so a result that tests as false means the file was
    // written.
    QVERIFY(!ECDocument::writeDocumentToPath(linked.get(), linkedPath));
    Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    auto embed = std::make_shared<ECEmbeddedDocumentObject>(f.objects());
    auto star = std::make_shared<ECStarObject>(f.objects());
    f.objects()->addObject(embed);
    f.objects()->addObject(star);
    f.layer->setSelectedObjects(ECBaseObjectList{embed});
    // The responder answers in place of the file dialog and selects the star before returning the
    // path. If the inspector looked up its target only after the panel closed, it would find the
    // star and the embedded object would never get the file.
    FilePanels::setTestResponder([&](const FilePanelRequest&) {
      // The selection changes while the panel is open.
      f.layer->setSelectedObjects(ECBaseObjectList{star});
      return QList<QUrl>{QUrl::fromLocalFile(linkedPath)};
    });
    inspector->selectNewFileForEmbeddedDocument();
    QTRY_COMPARE(embed->fileURL().toLocalFile(), linkedPath);
    // The responder refers to local variables of this test, so it is removed before they go out of
    // scope.
    FilePanels::setTestResponder({});
  }
};

QTEST_MAIN(TestInspector)
#include "tst_objectproperties.moc"
