// The swatch control and the colour picker widget: opening and closing by clicks, one action per change,
// the widget's size and its undo step, the strip under the picker, the control's or delegate's death while
// the picker is open, and the registration with the toolkit's colour-handle editor and colour swatches.
#include "BaseFloatingWidget.h"
#include "ColorHandleValueEditor.h"
#include "ColorPickerControlView.h"
#include "ColorPickerRegistration.h"
#include "ColorPickerView.h"
#include "ColorPickerViewTouchBarView.h"
#include "ColorPickerWidget.h"
#include "PickerFixture.h"
#include "PlatformSettings.h"
#include "PropertyEditorView.h"
#include "ScreenColorSampler.h"
#include "TestSupport.h"
#include "TouchBar.h"
#include "UserDefaults.h"
#include "ValueDescription.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

namespace {
// Swatch controls in a real window are clicked, and the picker that opens is found through the
// list of open floating widgets. From there the tests follow it through its life: size and tabs
// when it opens, one undo group and a suspended colour clean-up while it is open, and both
// released when it closes. Closing finishes in the event loop, so settle() comes before checks
// that a picker is really gone. Open widgets, the strip setting, the sampler's portal and the
// toolkit's registrations are shared by the whole process, so the tests and cleanup() reset them.
ColorPickerWidget* openPicker() {
  for (BaseFloatingWidget* w : BaseFloatingWidget::currentlyOpenWidgets()) {
    if (auto* p = qobject_cast<ColorPickerWidget*>(w); p && p->isOpen()) return p;
  }
  return nullptr;
}

// Objects given to deleteLater() are deleted by an event that ordinary event processing may hold
// back, so it is sent explicitly. Several rounds are made because a finished close can post
// further work.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// An object with a colour handle, as a style of a shape holds one.
class HandleOwner : public ECObject {
  EC_CLASS_INFO
 public:
  // The reference is of the general object type, so a reader has to cast it to a colour handle.
  ECObjectRef fillColor;
};

const ECClassInfo& HandleOwner::staticClassInfo() {
  // The class description is built on the first call and reused from then on. The field's name is
  // the key under which the property editor finds the handle.
  static const ECClassInfo* info = ECClassBuilder<HandleOwner>("ColorPickerTestHandleOwner", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<HandleOwner>(); })
                                       .field("fillColor", &HandleOwner::fillColor, {.flags = ECPropertyStandard | ECPropertyShared})
                                       .build();
  return *info;
}
}  // namespace

// A desktop portal that answers when the test says so.
class HeldPortal : public ScreenColorPortal {
 public:
  QList<Request> requests;
  void pickColor(const QString&, Request request) override {
    // The request counts as started at once, while its finish is left to the test, which can
    // change the world in between.
    request.started();
    requests << request;
  }
  uint screenshotVersion() override { return 2; }
};

class TestControl : public QObject {
  Q_OBJECT
 private slots:
  // Every test gets a new window at a known place, and most controls are its children, which it
  // deletes along with itself.
  void init() {
    m_window = std::make_unique<QWidget>();
    m_window->setGeometry(300, 200, 400, 300);
    m_window->show();
  }
  // Qt Test calls this after a failed test too, so nothing carries over. Pickers are closed and
  // deleted before the window, because the controls they were opened from are its children.
  void cleanup() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
    m_window.reset();
    UserDefaults::standardUserDefaults()->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
  }

  void clicksOpenAndClose() {
    PickerDocument doc;
    auto* first = new ColorPickerControlView(QRect(20, 20, 60, 24), doc.handle(doc.color(1, 0, 0)), m_window.get());
    auto* second = new ColorPickerControlView(QRect(20, 60, 60, 24), doc.handle(doc.color(0, 0, 1)), m_window.get());
    first->show();
    second->show();
    QTest::mouseClick(first, Qt::LeftButton);
    // A QPointer turns null when the picker is deleted, so the later checks accept both a closed
    // picker and one already gone.
    QPointer<ColorPickerWidget> picker = openPicker();
    QVERIFY(picker);
    // The opener identifies which control a picker belongs to, and so whether a click should close
    // it or replace it.
    QCOMPARE(picker->openerInformation(), first);
    QCOMPARE(picker->colorHandle(), first->colorHandle());
    QCOMPARE(int(picker->popover()->currentEdge()), int(PopoverEdge::Left));
    // Another control swaps the picker for its own.
    QTest::mouseClick(second, Qt::LeftButton);
    QVERIFY(!picker || !picker->isOpen());
    QPointer<ColorPickerWidget> other = openPicker();
    QVERIFY(other && other != picker);
    QCOMPARE(other->colorHandle(), second->colorHandle());
    // A second click on the same control only closes it, even when the press has closed the picker and
    // it finished closing before the release.
    QTest::mousePress(second, Qt::LeftButton);
    settle();
    QTest::mouseRelease(second, Qt::LeftButton);
    QVERIFY(!other || !other->isOpen());
    QVERIFY(!openPicker());
    settle();
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
  }

  void whatIsNotAClick_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("mouse up outside") << "outside";
    QTest::newRow("disabled") << "disabled";
    QTest::newRow("no handle") << "nohandle";
  }
  void whatIsNotAClick() {
    QFETCH(QString, what);
    PickerDocument doc;
    // A control may be made without a handle; a click then has nothing to edit.
    auto* control = new ColorPickerControlView(QRect(20, 20, 60, 24), what == "nohandle" ? nullptr : doc.handle(), m_window.get());
    control->show();
    if (what == "disabled") control->setEnabled(false);
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(5, 5));
    // The control is 60 wide, so x 90 is outside although the press was inside.
    QTest::mouseRelease(control, Qt::LeftButton, {}, what == "outside" ? QPoint(90, 5) : QPoint(5, 5));
    QVERIFY(!openPicker());
  }

  void oneActionPerChange() {
    PickerDocument doc;
    // The colour and its handle are kept apart, because the control has to notice both a change
    // inside the colour and a handle pointed at another one.
    const ECRef<ECColor> color = doc.color(1, 0, 0);
    const ECRef<ECColorHandle> handle = doc.handle(color);
    doc.settle();
    ColorPickerControlView control(QRect(0, 0, 60, 24), handle);
    int actions = 0;
    control.setAction([&](ColorPickerControlView*) { ++actions; });
    color->setRGBA(0, 1, 0, 1);
    QCOMPARE(actions, 1);
    QCoreApplication::processEvents();
    // Undo makes the colour red again, and the control reports that as the second action.
    doc.undo->undo();  // undo is a change too
    QCOMPARE(actions, 2);
    handle->setColor(doc.color(0, 0, 1));
    QCOMPARE(actions, 3);
    color->setUserColorDescription("Red");  // a name only redraws
    control.setColorHandle(handle);          // the same handle: nothing
    QCOMPARE(actions, 3);
    // Taking the handle away is not reported as a change either.
    control.setColorHandle(nullptr);
    color->setRGBA(0.5f, 0.5f, 0.5f, 1);
    QCOMPARE(actions, 3);
  }

  // The picker is 430 high with canvas colours and 300 without. The strip adds its own height to
  // the widget, not to the picker.
  void theWidgetSizesItselfByTheDelegatesAnswer_data() {
    QTest::addColumn<bool>("canvasColors");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("tabs");
    QTest::newRow("canvas colours") << true << false << 430 << 2;
    QTest::newRow("refused: smaller, one tab") << false << false << 300 << 1;
    QTest::newRow("with the strip") << true << true << 430 + TouchBarStrip::kHeight << 2;
  }
  void theWidgetSizesItselfByTheDelegatesAnswer() {
    QFETCH(bool, canvasColors);
    QFETCH(bool, strip);
    QFETCH(int, height);
    QFETCH(int, tabs);
    // The setting is written before the click, because the widget is made and sized when the
    // control opens it.
    UserDefaults::standardUserDefaults()->setBool(strip, PlatformSettings::showTouchBarStrip.key());
    PickerDocument doc;
    auto* control = new ColorPickerControlView(QRect(20, 20, 60, 24), doc.handle(doc.color(1, 0, 0)), m_window.get());
    control->setShowColorsFromCanvasIfPossible(canvasColors);
    control->show();
    QTest::mouseClick(control, Qt::LeftButton);
    ColorPickerWidget* picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(picker->contentView()->size(), QSize(240, height));
    // The popover is 16 larger than the content both ways: 256 for 240, and 446 for 430.
    QCOMPARE(picker->popover()->contentSize(), QSize(256, height + 16));
    QCOMPARE(picker->colorPickerView()->segmentedControl()->count(), tabs);
    // The picker's own height is the same with and without the strip, which shows that the strip
    // takes its room below it.
    QCOMPARE(picker->colorPickerView()->height(), canvasColors ? 430 : 300);
    QCOMPARE(picker->touchBarStrip() != nullptr, strip);
    if (strip) {
      QVERIFY(picker->touchBarStrip()->isVisibleTo(picker->contentView()));
      // The strip's colour control is found by its identifier, and the cast checks that it is the
      // picker's own view.
      QVERIFY(qobject_cast<ColorPickerViewTouchBarView*>(picker->touchBarStrip()->controlForIdentifier("ColorPicker")));
    }
  }

  void allEditsWhileOpenAreOneUndoStep() {
    PickerDocument doc;
    const ECRef<ECColorHandle> handle = doc.handle(doc.color(0.2f, 0.5f, 0.9f));
    doc.settle();
    auto* control = new ColorPickerControlView(QRect(20, 20, 60, 24), handle, m_window.get());
    control->show();
    QTest::mouseClick(control, Qt::LeftButton);
    ColorPickerWidget* picker = openPicker();
    QVERIFY(picker);
    // While the picker is open, the document does not clean up its colours, so one that falls out
    // of use for a moment is kept.
    QCOMPARE(doc.colors->cleanUpSuspendCount(), 1);
    QWidget* wheel = picker->colorPickerView()->colorChooserView()->colorWheelView();
    drag(wheel, QPoint(100, 100), QPoint(180, 90));
    drag(wheel, QPoint(100, 100), QPoint(30, 40));
    // Two separate drags have ended and the group is still open: it belongs to the picker and not
    // to a single drag.
    QCOMPARE(doc.undo->groupingLevel(), 1);
    picker->close();
    // Closing ends the group and the suspension at once, without waiting for the widget to be
    // deleted.
    QCOMPARE(doc.undo->groupingLevel(), 0);
    QCOMPARE(doc.colors->cleanUpSuspendCount(), 0);
    settle();
    QCOMPARE(doc.undo->undoCount(), 1);
  }

  void theControlGoingAwayClosesItsPicker() {
    PickerDocument doc;
    const ECRef<ECColorHandle> handle = doc.handle(doc.color(0.2f, 0.5f, 0.9f));
    auto* control = new ColorPickerControlView(QRect(20, 20, 60, 24), handle, m_window.get());
    control->show();
    QTest::mouseClick(control, Qt::LeftButton);
    QPointer<ColorPickerWidget> picker = openPicker();
    QVERIFY(picker);
    // The drag makes sure there is an edit in the open undo group when the control dies.
    drag(picker->colorPickerView()->colorChooserView()->colorWheelView(), QPoint(100, 100), QPoint(180, 90));
    delete control;
    // The popover must be hidden as soon as the control is deleted; the widget itself may last
    // until the event loop runs.
    QVERIFY(!picker || !picker->popover()->isShown());
    settle();
    QVERIFY(!picker);
    // This way of closing has to balance the suspension and the undo group just as close() does.
    QCOMPARE(doc.colors->cleanUpSuspendCount(), 0);
    QCOMPARE(doc.undo->groupingLevel(), 0);
  }

  void aPortalPickClosesThePickerFirstThenMakesOneChange_data() {
    QTest::addColumn<bool>("handleKept");
    QTest::newRow("the handle is still used") << true;
    QTest::newRow("the handle went meanwhile") << false;
  }
  void aPortalPickClosesThePickerFirstThenMakesOneChange() {
    QFETCH(bool, handleKept);
    // The capability is overridden before the picker is built, since the chooser decides then
    // whether to show the pipette.
    ScreenColorSampler::setCapabilityForTesting(ScreenColorSampler::Capability::OneShot);
    auto portal = std::make_unique<HeldPortal>();
    // The sampler takes over the portal, and this plain pointer is good until the portal is
    // replaced at the end.
    HeldPortal* held = portal.get();
    ScreenColorSampler::setPortal(std::move(portal));
    PickerDocument doc;
    const ECRef<ECColor> shared = doc.color(0.2f, 0.5f, 0.9f);
    ECRef<ECColorHandle> handle = doc.handle(shared);
    // A second handle on the same colour shows whether the pick changes the shared colour or gives
    // the first handle one of its own.
    const ECRef<ECColorHandle> other = doc.handle(shared);
    doc.settle();
    auto* control = new ColorPickerControlView(QRect(20, 20, 60, 24), handle, m_window.get());
    control->show();
    QTest::mouseClick(control, Qt::LeftButton);
    QPointer<ColorPickerWidget> picker = openPicker();
    QVERIFY(picker);
    QVERIFY(picker->colorPickerView()->colorChooserView()->pickColorFromScreenButton()->isVisibleTo(picker->contentView()));
    picker->colorPickerView()->colorChooserView()->pickColorFromScreen();
    QVERIFY(!picker->isOpen());  // closed before the portal's picker shows
    settle();
    QVERIFY(!picker);
    // The request outlives the picker that made it, so the answer must not go through the deleted
    // view.
    QCOMPARE(held->requests.size(), 1);
    if (!handleKept) {
      // The control and the test both let go of the handle, so the answer comes for a handle that
      // no longer exists.
      delete control;
      handle.reset();
    }
    // In the desktop portal's answers 0 means success, and the colour is three numbers from 0 to
    // 1, here pure red.
    held->requests.first().finished(0, {{"color", QVariantList{1.0, 0.0, 0.0}}});
    if (handleKept) {
      QCOMPARE(handle->color()->r(), 1.0f);
      QCOMPARE(handle->color()->b(), 0.0f);
      QCOMPARE(other->color(), shared);  // the handle's own colour, as from the fixed tab
      QCOMPARE(shared->b(), 0.9f);
      QCoreApplication::processEvents();
      QCOMPARE(doc.undo->undoCount(), 1);
      QVERIFY(doc.undo->undo());
      // One undo returns the handle to the old blue of 0.9, so the new colour and the repointing
      // are a single step.
      QCOMPARE(handle->color()->b(), 0.9f);
    } else {
      // Without the handle the answer is dropped: no undo step appears, and the shared colour
      // keeps its red of 0.2.
      QCOMPARE(doc.undo->undoCount(), 0);
      QCOMPARE(shared->r(), 0.2f);
    }
    // The sampler is shared by the whole process, so the held portal and the override are both
    // taken out again.
    ScreenColorSampler::setPortal(nullptr);
    ScreenColorSampler::setCapabilityForTesting(std::nullopt);
  }

  void thePropertyEditorShowsTheControl() {
    registerColorPickerWithToolkit();
    PickerDocument doc;
    auto owner = std::make_shared<HandleOwner>();
    owner->fillColor = doc.handle(doc.color(0.1f, 0.2f, 0.3f));
    PropertyEditorView view(m_window.get());
    view.setGeometry(0, 0, 300, 200);
    view.show();
    namespace K = ValueDescriptionKey;
    // The description names the editor's class and the owner's field. Its flag against canvas
    // colours travels through the editor to the control and leaves the opened picker with a single
    // tab.
    view.rebuildForValueDescriptionProperties(
        {QVariantMap{{K::PropertyEditorClassName, "ColorHandleValueEditor"}, {K::ValueTargetKey, "fillColor"}, {K::DisableColorsFromCanvas, true}}},
        owner, false);
    auto* editor = qobject_cast<ColorHandleValueEditor*>(view.valueEditors().value(0));
    QVERIFY(editor);
    auto* control = qobject_cast<ColorPickerControlView*>(editor->colorPickerControlView());
    QVERIFY(control);
    QCOMPARE(control->colorHandle(), std::dynamic_pointer_cast<ECColorHandle>(owner->fillColor));
    QVERIFY(!control->showColorsFromCanvasIfPossible());
    QTest::mouseClick(control, Qt::LeftButton);
    QVERIFY(openPicker());
    QCOMPARE(openPicker()->colorPickerView()->segmentedControl()->count(), 1);
    // The factory is shared by the process, so the control type registered above is taken out
    // again.
    ColorHandleValueEditor::setColorPickerControlFactory(nullptr);
  }

  void theToolkitsSwatchesOpenTheWidget() {
    registerColorPickerWithToolkit();
    QVERIFY(ColorPickerRegistration::hasRegisteredColorPickerPresenter());
    auto handle = std::make_shared<ECColorHandle>();  // a free handle nobody else keeps
    auto* swatch = new QWidget(m_window.get());
    swatch->setGeometry(100, 40, 40, 36);
    swatch->show();
    QStringList heard;
    ColorPickerPresenter& presenter = ColorPickerRegistration::colorPickerPresenter();
    // The swatch is a plain widget, not a control, so it is passed both as the view to open at and
    // as the opener to ask about later. The two functions are called before opening and after
    // closing.
    presenter.showColorPickerForColorHandle(handle, swatch, ColorPickerPresenter::MaxYEdge, swatch,
                                            {[&] { heard << "willOpen"; }, [&] { heard << "didClose"; }});
    ECWeak<ECColorHandle> weak = handle;
    // From here the presenter's side holds the only strong reference, and the weak one shows how
    // long it does.
    handle.reset();
    ColorPickerWidget* picker = openPicker();
    QVERIFY(picker);
    QVERIFY(presenter.isAnyWidgetVisibleWithOpenerInformation(swatch));
    QCOMPARE(int(picker->popover()->currentEdge()), int(PopoverEdge::Bottom));  // below the swatch
    QVERIFY(weak.lock());  // kept alive while open
    QCOMPARE(heard, QStringList{"willOpen"});
    presenter.closeCurrentlyOpenWidgets();
    settle();
    // The closing is reported once, and by then the handle has been released, as the next check
    // shows.
    QCOMPARE(heard, QStringList({"willOpen", "didClose"}));
    QVERIFY(!weak.lock());
    // Both registrations made at the start are undone, the presenter for swatches and the factory
    // for the property editor.
    ColorPickerRegistration::registerColorPickerPresenter(nullptr);
    ColorHandleValueEditor::setColorPickerControlFactory(nullptr);
  }

 private:
  // Made in init() and destroyed in cleanup(), so it lives for one test.
  std::unique_ptr<QWidget> m_window;
};

// The tests need an application object for their windows and the event loop that settle() runs.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestControl test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_control.moc"
