// The shaded material sheet: lights (add, remove, duplicate), the sphere's handles and drags (y down), the
// material's own undo group that Cancel reverts exactly, and the style held back while the sheet is open.
#include "../sheets-support/SheetsTestSupport.h"

#include "ColorPickerControlView.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECCompositor.h"
#include "ECEllipseObject.h"
#include "EditShadedMaterialSheet.h"
#include "ObjectPreviewView.h"
#include "PropertyEditorView.h"
#include "TestSupport.h"

#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace SheetsTest;

namespace {
// Members are destroyed in reverse order, so the filter and object references go before w, whose
// destructor hides dialogs that are still there and tears the container down.
struct MaterialDocument {
  DocumentWindow w;
  ECRef<ECEllipseObject> object;
  ECRef<ECShadedMaterialFilter> filter;
  MaterialDocument() {
    object = std::make_shared<ECEllipseObject>(w.container());
    object->setFrame(QRectF(40, 40, 160, 120));
    // Not zero, so that objectPreviewFollowsAtRelease can tell the document's object (30) from its
    // preview copy (0).
    object->setRotation(30);
    filter = std::make_shared<ECShadedMaterialFilter>();
    // This is the ellipse's one filter, hence index 0 when open() names the filter for the
    // preview.
    object->addFilter(filter);
    w.container()->addObject(object);
    // The set-up steps are dropped here, so the tests can expect exact undo counts: 0 after
    // Cancel, 1 after Save.
    w.forgetUndo();
  }
  // Reads through the filter at every call, so it must not be used once filter has been reset, as
  // holdsTheMaterial does.
  ECShadedMaterialRef material() const { return filter->shadedMaterial(); }
  /// As the styles panel opens it.
  EditShadedMaterialSheet* open() {
    // The caller gets a plain pointer and should keep it in a QPointer, because closing the sheet
    // ends in its deletion.
    auto* sheet = new EditShadedMaterialSheet(material());
    sheet->setObjectToPreview(object);
    sheet->setIndexOfShaderBasedFilterInObjectToPreview(0);
    sheet->setFilterToDisableChangesForShadedMaterial(filter);
    sheet->openAsSheetModalForWindow(w.window.get());
    // Lets the show and layout events run, since the tests read the preview's geometry and send it
    // mouse events straight away.
    QApplication::processEvents();
    return sheet;
  }
  QImage render() const {
    ECRenderSettings s;
    // The area and the image size are both 240 × 200, so one document point is one pixel. The
    // object is composited directly, without the canvas view, so window state does not enter the
    // comparison.
    s.areaOfInterest = QRectF(0, 0, 240, 200);
    return ECCompositor::renderPlanes(ECCompositor::planesForObjects({object}, s, false), s.areaOfInterest, QSize(240, 200), QColor(), false);
  }
};

/// The view point of sphere coordinates (u, v), y down.
QPointF pointOf(QWidget* view, double u, double v) { return QPointF(view->width() / 2.0 * (1 + u), view->height() / 2.0 * (1 + v)); }

// The values need not have unit length: (-0.3, 0.2, 0.9) is about 0.97 long. A test that needs the
// starting value therefore reads it back from the light instead of relying on the numbers it
// passed in.
void setNormal(const ECRef<ECShadedMaterialLight>& light, float x, float y, float z) { light->setNormal(OVNormalValue{x, y, z}); }
}  // namespace

// A slot that opens a sheet builds its own MaterialDocument, so edits do not carry over to the
// next one. The sheet is watched through a QPointer, which turns null on deletion; the exit tests
// rely on that.
class TestMaterialSheet : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void handleRects_data() {
    QTest::addColumn<float>("nx");
    QTest::addColumn<float>("ny");
    QTest::addColumn<QPointF>("origin");
    // The handle is 24 wide and its centre lies at 150 · (1 + n) in a 300 view, so the origin is
    // 150 − 12 = 138.
    QTest::newRow("towards the viewer: centred") << 0.0f << 0.0f << QPointF(138, 138);
    QTest::newRow("right edge") << 1.0f << 0.0f << QPointF(288, 138);
    QTest::newRow("left edge") << -1.0f << 0.0f << QPointF(-12, 138);
    QTest::newRow("y down: bottom edge") << 0.0f << 1.0f << QPointF(138, 288);
    QTest::newRow("top edge") << 0.0f << -1.0f << QPointF(138, -12);
    // x is 150 · 1.5 − 12 = 213 and y is 150 · 0.5 − 12 = 63; at the edges half of the handle lies
    // outside the view.
    QTest::newRow("upper right") << 0.5f << -0.5f << QPointF(213, 63);
  }
  void handleRects() {
    QFETCH(float, nx);
    QFETCH(float, ny);
    QFETCH(QPointF, origin);
    QCOMPARE(EditShadedMaterialPreviewView::rectForNormal(QSizeF(300, 300), nx, ny), QRectF(origin, QSizeF(24, 24)));
    // A view that is not square maps each axis on its own.
    const QRectF wide = EditShadedMaterialPreviewView::rectForNormal(QSizeF(400, 200), nx, ny);
    // For the upper right row the centre is (200 · 1.5, 100 · 0.5) = (300, 50).
    QCOMPARE(wide.center(), QPointF(200 * (1 + nx), 100 * (1 + ny)));
  }

  // A drag sets (u, v, 1 − u² − v²) normalised; outside the sphere nothing changes.
  void dragsTurnTheLight_data() {
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("v");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<OVNormalValue>("expected");
    // z is 1 − 0.25 = 0.75 and the length of (0.5, 0, 0.75) is about 0.9014, which gives 0.5547
    // and 0.8321.
    QTest::newRow("half right") << 0.5 << 0.0 << true << OVNormalValue{0.5547f, 0, 0.8321f};
    QTest::newRow("below the centre is +y") << 0.0 << 0.5 << true << OVNormalValue{0, 0.5547f, 0.8321f};
    // Here u² + v² is exactly 1 and the drag still counts, so the limit of the sphere is
    // inclusive.
    QTest::newRow("on the rim: in the image plane") << 1.0 << 0.0 << true << OVNormalValue{1, 0, 0};
    QTest::newRow("centre") << 0.0 << 0.0 << true << OVNormalValue{0, 0, 1};
    // 0.64 + 0.64 = 1.28 is more than 1. The expected value is a filler: with changes false the
    // test compares against the normal from before the drag.
    QTest::newRow("outside the sphere") << 0.8 << 0.8 << false << OVNormalValue{};
  }
  void dragsTurnTheLight() {
    QFETCH(double, u);
    QFETCH(double, v);
    QFETCH(bool, changes);
    QFETCH(OVNormalValue, expected);
    MaterialDocument d;
    ECRef<ECShadedMaterialLight> light = d.material()->lights().first();
    // This start differs from every expected normal, so a drag that did nothing cannot pass for
    // one that worked.
    setNormal(light, -0.3f, 0.2f, 0.9f);
    const OVNormalValue before = light->normal();
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    EditShadedMaterialPreviewView* view = sheet->materialPreviewView();
    QCOMPARE(view->size(), QSize(300, 300));
    const QPointF handle = view->rectForLight(light.get()).center();
    press(view, handle);
    // The press sets two things: the view's clicked light, which the drag moves and the release
    // clears, and the sheet's selected light.
    QCOMPARE(view->clickedLight(), light.get());
    QCOMPARE(sheet->selectedLight(), light);
    drag(view, pointOf(view, u, v));
    release(view, pointOf(view, u, v));
    const OVNormalValue n = light->normal();
    const OVNormalValue want = changes ? expected : before;
    // The tolerance covers the expected values being rounded to four decimals.
    QVERIFY2(std::abs(n.x - want.x) < 1e-3 && std::abs(n.y - want.y) < 1e-3 && std::abs(n.z - want.z) < 1e-3,
             qPrintable(QString("(%1, %2, %3)").arg(n.x).arg(n.y).arg(n.z)));
    QVERIFY(!view->clickedLight());
    sheet->save();
  }

  void clickBesideTheHandlesSelectsNothing() {
    MaterialDocument d;
    const QList<ECRef<ECShadedMaterialLight>> lights = d.material()->lights();
    // The handles end up centred near (75, 75) and (225, 225), so the press at (150, 150) is well
    // outside both 24-point squares.
    setNormal(lights[0], -0.5f, -0.5f, 0.7f);
    setNormal(lights[1], 0.5f, 0.5f, 0.7f);
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    EditShadedMaterialPreviewView* view = sheet->materialPreviewView();
    const OVNormalValue a = lights[0]->normal(), b = lights[1]->normal();
    // Between the two handles.
    press(view, QPointF(150, 150));
    QVERIFY(!view->clickedLight());
    QVERIFY(!sheet->selectedLight());
    // The point lies inside the sphere (0.04 + 0.01 < 1), so the normals stay put because no light
    // was clicked, not because the position was refused.
    drag(view, pointOf(view, 0.2, 0.1));
    release(view, pointOf(view, 0.2, 0.1));
    QCOMPARE(lights[0]->normal(), a);
    QCOMPARE(lights[1]->normal(), b);
    // Level 1 is the sheet's own group, open for as long as the sheet is; a click that hits
    // nothing must neither close it nor leave another one open.
    QCOMPARE(d.material()->undoManager()->groupingLevel(), 1);
    sheet->cancel();
  }

  // During a drag only the sphere follows; the object preview is made again once, at the release.
  void objectPreviewFollowsAtRelease() {
    MaterialDocument d;
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    // The preview is a copy at rotation 0.
    QVERIFY(sheet->objectToPreview() != d.object);
    QCOMPARE(sheet->objectToPreview()->rotation(), 0.0);
    QCOMPARE(d.object->rotation(), 30.0);
    ECRef<ECShadedMaterialLight> light = d.material()->lights().first();
    EditShadedMaterialPreviewView* view = sheet->materialPreviewView();
    // Holding a strong reference keeps the old preview object alive, so its address cannot be
    // reused and the later pointer comparison is reliable.
    const ECRef<ECBaseObject> shown = sheet->objectPreviewView()->objectToPreview();
    QVERIFY(shown);
    press(view, view->rectForLight(light.get()).center());
    for (double u : {0.1, 0.2, 0.3}) drag(view, pointOf(view, u, 0));
    QCOMPARE(sheet->objectPreviewView()->objectToPreview(), shown);
    release(view, pointOf(view, 0.3, 0));
    const ECRef<ECBaseObject> after = sheet->objectPreviewView()->objectToPreview();
    QVERIFY(after != shown);
    // It draws the edited material, the document's style the held one.
    auto previewFilter = std::dynamic_pointer_cast<ECShadedMaterialFilter>(after->filters().first());
    QVERIFY(previewFilter->shadedMaterial()->hasSameStateAs(*d.material()));
    sheet->save();
  }

  void addAndRemoveLights() {
    MaterialDocument d;
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    const int count = d.material()->lights().size();
    sheet->contentView()->findChild<QPushButton*>("addLightButton")->click();
    QCOMPARE(d.material()->lights().size(), count + 1);
    QCOMPARE(sheet->selectedLight(), d.material()->lights().last());
    // The cast is there because shadedMaterial() gives the base type and QCOMPARE wants the same
    // type on both sides.
    QCOMPARE(sheet->selectedLight()->shadedMaterial(), std::static_pointer_cast<ECObject>(d.material()));
    // The editor shows the selected light's values.
    QVERIFY(sheet->propertyEditorView()->requiredHeightForWidth(240) > 0);
    // Removes an original light rather than the added one, so the count is back where it was but
    // the lights are not the same.
    sheet->setSelectedLight(d.material()->lights().first());
    sheet->contentView()->findChild<QPushButton*>("removeLightButton")->click();
    QCOMPARE(d.material()->lights().size(), count);
    // Nothing selected: remove does nothing and the editor is empty.
    sheet->setSelectedLight(nullptr);
    sheet->removeLight();
    QCOMPARE(d.material()->lights().size(), count);
    sheet->cancel();
    QCOMPARE(d.material()->lights().size(), count);
  }

  void duplicateLights() {
    MaterialDocument d;
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    const QList<ECRef<ECShadedMaterialLight>> lights = d.material()->lights();
    // A new material has two lights. Other tests index lights[1] without checking, so changing
    // that default breaks them too.
    QCOMPARE(lights.size(), 2);
    sheet->duplicateLight();  // nothing selected
    QCOMPARE(d.material()->lights().size(), 2);
    sheet->lightsListView()->selectAll();
    sheet->contentView()->findChild<QPushButton*>("duplicateLightButton")->click();
    // The copies are appended in the order of their sources: now[2] comes from lights[0] and
    // now[3] from lights[1].
    const QList<ECRef<ECShadedMaterialLight>> now = d.material()->lights();
    QCOMPARE(now.size(), 4);
    for (int i = 0; i < 2; ++i) {
      QVERIFY(now[2 + i] != lights[i]);
      QCOMPARE(now[2 + i]->normal(), lights[i]->normal());
      QCOMPARE(now[2 + i]->intensity(), lights[i]->intensity());
      // Both the copies and their sources are linked to the material.
      QCOMPARE(now[2 + i]->shadedMaterial(), std::static_pointer_cast<ECObject>(d.material()));
      QCOMPARE(lights[i]->shadedMaterial(), std::static_pointer_cast<ECObject>(d.material()));
    }
    // Although two lights were selected and copied, the selection afterwards is just the last
    // copy.
    QCOMPARE(sheet->selectedLights(), QList<ECRef<ECShadedMaterialLight>>({now[3]}));
    sheet->save();
  }

  // Moving two lights, the background colour and a setting, then Cancel: the material is as it was, the
  // document has no new step and the style draws the material again.
  void cancelRestoresTheMaterialExactly() {
    MaterialDocument d;
    // A separate copy taken before the sheet opens; it is compared by state, since the material
    // itself is edited in place.
    const ECShadedMaterialRef before = d.material()->copyAs<ECShadedMaterial>();
    const QImage drawnBefore = d.render();
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    QVERIFY(sheet->holdsStyleUpdates());
    EditShadedMaterialPreviewView* view = sheet->materialPreviewView();
    for (const ECRef<ECShadedMaterialLight>& light : d.material()->lights()) {
      press(view, view->rectForLight(light.get()).center());
      drag(view, pointOf(view, 0.4, 0.3));
      release(view, pointOf(view, 0.4, 0.3));
      // Running the event loop after every drag spreads the edits over several events, so Cancel
      // has to revert more than the latest one.
      settle();
    }
    // Changes the existing colour object through its handle instead of setting a new background
    // colour, so Cancel must undo edits inside the colour as well.
    d.material()->backgroundColorHandle()->color()->setRGBA(0.1f, 0.7f, 0.2f, 1);
    sheet->settingSlider("shininess")->setValue(90);
    settle();
    // Guards the test: if the edits had no effect, the comparisons after Cancel would pass for
    // nothing.
    QVERIFY(!d.material()->hasSameStateAs(*before));
    // The style still draws the material as it was while the sheet is open.
    QCOMPARE(EmbloraTest::maxChannelDifference(d.render(), drawnBefore), 0);
    sheet->contentView()->findChild<QPushButton*>("CancelButton")->click();
    settle();
    QVERIFY(!sheet);
    QVERIFY(d.material()->hasSameStateAs(*before));
    QCOMPARE(d.w.undo.undoCount(), 0);
    QCOMPARE(d.material()->undoManager()->groupingLevel(), 0);
    QCOMPARE(EmbloraTest::maxChannelDifference(d.render(), drawnBefore), 0);
    // The style follows its material again.
    d.material()->setBackgroundColor(QColor(0, 0, 255));
    QVERIFY(EmbloraTest::maxChannelDifference(d.render(), drawnBefore) > 40);
  }

  // Saving leaves one document step that reverts everything.
  void saveLeavesOneDocumentStep() {
    MaterialDocument d;
    const ECShadedMaterialRef before = d.material()->copyAs<ECShadedMaterial>();
    const QImage drawnBefore = d.render();
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    sheet->addLight();
    sheet->settingSlider("ambientIntensity")->setValue(10);
    // Made on the material directly, not through the sheet, yet it belongs to the same single
    // document step.
    d.material()->setBackgroundColor(QColor(0, 0, 200));
    sheet->contentView()->findChild<QPushButton*>("OKButton")->click();
    settle();
    QVERIFY(!sheet);
    QVERIFY(EmbloraTest::maxChannelDifference(d.render(), drawnBefore) > 40);
    QCOMPARE(d.w.undo.undoCount(), 1);
    QVERIFY(d.w.undo.undo());
    // The material is fetched from the filter again after the undo, so the check holds for
    // whatever material the style now uses.
    QVERIFY(d.filter->shadedMaterial()->hasSameStateAs(*before));
    QCOMPARE(EmbloraTest::maxChannelDifference(d.render(), drawnBefore), 0);
  }

  void styleUpdatesComeBackOnEveryExit_data() {
    QTest::addColumn<QString>("exit");
    // The row name is also the value the test branches on. A string that matches no branch falls
    // through to save(), so a new exit needs its own branch.
    for (const char* e : {"unshown", "destroyed while open", "escape", "save"}) QTest::newRow(e) << QString(e);
  }
  void styleUpdatesComeBackOnEveryExit() {
    QFETCH(QString, exit);
    MaterialDocument d;
    const QImage drawnBefore = d.render();
    if (exit == "unshown") {
      auto* sheet = new EditShadedMaterialSheet(d.material());
      sheet->setObjectToPreview(d.object);
      sheet->setFilterToDisableChangesForShadedMaterial(d.filter);
      // The sheet was never opened, so neither save() nor cancel() runs and the destructor alone
      // must leave the style following its material.
      delete sheet;
    } else {
      QPointer<EditShadedMaterialSheet> sheet = d.open();
      QVERIFY(sheet->hasOpenUndoGroup());
      if (exit == "destroyed while open") delete sheet.data();
      else if (exit == "escape") QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
      else sheet->save();
      settle();
      QVERIFY(!sheet);
    }
    // Shared by all four exits: no group is left open, and a new background colour reaches the
    // drawing.
    QCOMPARE(d.material()->undoManager()->groupingLevel(), 0);
    d.material()->setBackgroundColor(QColor(0, 0, 255));
    QVERIFY(EmbloraTest::maxChannelDifference(d.render(), drawnBefore) > 40);
  }

  // The sheet keeps the material alive while it is open, even when its style goes.
  void holdsTheMaterial() {
    MaterialDocument d;
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    // The weak reference does not keep the material alive, so a successful lock() below shows that
    // another owner remains after the object and d.filter let go.
    ECWeak<ECShadedMaterial> weak = d.material();
    d.object->removeFilter(d.filter);
    d.filter.reset();
    QVERIFY(weak.lock());
    sheet->addLight();
    sheet->materialPreviewView()->renderedImage();
    sheet->cancel();
    settle();
  }

  void settingSlidersEditTheMaterial() {
    MaterialDocument d;
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    // The slider counts in hundredths. Rounding matters because a product can fall just short:
    // 0.29 · 100 is 28.999… as a double, which int() alone would cut to 28.
    QCOMPARE(sheet->settingSlider("specularIntensity")->value(), int(std::lround(d.material()->valueForKey("specularIntensity").toDouble() * 100)));
    sheet->settingSlider("specularIntensity")->setValue(25);
    QCOMPARE(d.material()->valueForKey("specularIntensity").toDouble(), 0.25);
    // A change made elsewhere (an undo, say) shows in the slider.
    d.material()->setValueForKey("specularIntensity", 0.8);
    // No events are processed in between, so the slider has to follow the material at once.
    QCOMPARE(sheet->settingSlider("specularIntensity")->value(), 80);
    QCOMPARE(sheet->backgroundColorPickerControlView()->colorHandle(), d.material()->backgroundColorHandle());
    sheet->cancel();
  }

  // What the user sees: the sphere with its handles against a reference image.
  void sphereMatchesTheReferenceImage() {
    MaterialDocument d;
    const QList<ECRef<ECShadedMaterialLight>> lights = d.material()->lights();
    // Both normals are fixed so that the picture does not depend on the default light directions.
    setNormal(lights[0], -0.5f, -0.6f, 0.62f);
    setNormal(lights[1], 0.6f, 0.3f, 0.75f);
    QPointer<EditShadedMaterialSheet> sheet = d.open();
    sheet->setSelectedLight(lights[0]);
    const QImage shot = sheet->materialPreviewView()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString referencePath = QStringLiteral(EMBLORA_TEST_DATA_DIR "/sphere-preview.png");
    // With the variable set, the shot overwrites the reference and is then compared with itself,
    // so such a run proves nothing about the drawing.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) shot.save(referencePath);
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!reference.isNull(), qPrintable(referencePath));
    // grab() follows the device pixel ratio, so a run at another screen scale fails here.
    QCOMPARE(shot.size(), reference.size());
    // For a 300 × 300 shot this allows fewer than 450 of the 90000 pixels to differ.
    QVERIFY(EmbloraTest::differingPixelShare(shot, reference, 12) < 0.005);
    // The upper-left key light: that side is brighter, and its handle sits on it.
    QVERIFY(qGray(shot.pixel(90, 90)) > qGray(shot.pixel(210, 210)));
    sheet->cancel();
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication, which reads environment variables while it is constructed.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestMaterialSheet test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_material.moc"
