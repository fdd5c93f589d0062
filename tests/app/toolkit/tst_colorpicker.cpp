// The colour picker's registration point: a registered picker is the one used, and until then the colour
// dialog stands in with the same bookkeeping (opener, closing, callbacks) and one undo step per choice.
#include "ColorPickerRegistration.h"
#include "TestSupport.h"

#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECUndoManager.h"

#include <QApplication>
#include <QColorDialog>
#include <QtTest>

namespace {
QColorDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Counts the two notifications of one opening. The callbacks capture this object's address, so it
// must stay in place and alive until the picker has closed.
struct Calls {
  int willOpen = 0;
  int didClose = 0;
  ColorPickerCallbacks callbacks() {
    return {[this] { ++willOpen; }, [this] { ++didClose; }};
  }
};

// Notes which handles it was asked to show and does nothing else: it runs no callback and reports
// nothing as open. The stored pointers are for comparing and keep no handle alive.
class RecordingPresenter : public ColorPickerPresenter {
 public:
  QList<ECColorHandle*> shown;
  bool isAnyWidgetVisibleWithOpenerInformation(const QObject*) const override { return false; }
  void closeCurrentlyOpenWidgets() override {}
  void showColorPickerForColorHandle(const ECRef<ECColorHandle>& handle, QWidget*, RectEdge, QObject*,
                                     ColorPickerCallbacks) override {
    shown << handle.get();
  }
};
}  // namespace

class TestColorPicker : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    m_undo = std::make_unique<ECUndoManager>();
    m_window = std::make_unique<QWidget>();
    m_window->resize(200, 100);
    m_anchor = new QWidget(m_window.get());
    m_anchor->setGeometry(10, 10, 40, 30);
    m_window->show();
    m_handle = std::make_shared<ECColorHandle>();
    // The starting colour is set before the handle is given the undo manager, and the tests then
    // count undo steps from 0.
    m_handle->color()->setRGBA(0.2f, 0.4f, 0.6f, 1);
    m_handle->setLatestUndoManager(m_undo.get());
  }
  // Closes a picker that a test left open while its anchor and handle still exist, then delivers
  // pending deletions, which a plain processEvents() call would not be sure to do. The undo
  // manager goes last because the handle was given its bare address.
  void cleanup() {
    ColorPickerRegistration::colorPickerPresenter().closeCurrentlyOpenWidgets();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
    m_handle.reset();
    m_undo.reset();
  }

  // Being closed from outside counts as accepting: the choice stays and makes one undo step. Only
  // a rejected dialog drops it.
  void standInPreviewsAndAppliesTheChoiceAsOneStep_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("kept");
    QTest::newRow("accepted") << "accept" << true;
    QTest::newRow("cancelled") << "reject" << false;
    QTest::newRow("closed from outside") << "close" << true;
  }
  void standInPreviewsAndAppliesTheChoiceAsOneStep() {
    QFETCH(QString, ending);
    QFETCH(bool, kept);
    QObject opener, other;
    Calls calls;
    auto& picker = ColorPickerRegistration::colorPickerPresenter();
    QVERIFY(!ColorPickerRegistration::hasRegisteredColorPickerPresenter());
    picker.showColorPickerForColorHandle(m_handle, m_anchor, ColorPickerPresenter::MaxYEdge, &opener, calls.callbacks());
    QCOMPARE(calls.willOpen, 1);
    QVERIFY(picker.isAnyWidgetVisibleWithOpenerInformation(&opener));
    QVERIFY(!picker.isAnyWidgetVisibleWithOpenerInformation(&other));
    QColorDialog* dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->testOption(QColorDialog::ShowAlphaChannel));
    QVERIFY(dialog->geometry().top() >= m_anchor->mapToGlobal(QPoint(0, m_anchor->height())).y());  // below its opener

    // Three previews in a row must leave the undo count at 0 until the dialog ends, and only the
    // last may remain. Its alpha of 128 also shows that transparency reaches the handle.
    for (const QColor& c : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(10, 20, 30, 128)}) dialog->setCurrentColor(c);
    QCoreApplication::processEvents();
    QCOMPARE(m_handle->color()->platformColor(), QColor(10, 20, 30, 128));  // previewed live
    QCOMPARE(m_undo->undoCount(), 0);

    if (ending == "accept") dialog->accept();
    else if (ending == "reject") dialog->reject();
    else picker.closeCurrentlyOpenWidgets();
    QCoreApplication::processEvents();
    QCOMPARE(calls.didClose, 1);
    QVERIFY(!picker.isAnyWidgetVisibleWithOpenerInformation(&opener));
    QCOMPARE(m_undo->undoCount(), kept ? 1 : 0);
    if (kept) {
      QCOMPARE(m_handle->color()->platformColor(), QColor(10, 20, 30, 128));
      // After a kept choice the undo restores the colour; after a cancelled one the dialog must
      // have done so itself. The same four comparisons below therefore serve every ending.
      QVERIFY(m_undo->undo());
    }
    // The original comes back exactly, not through the dialog's 16-bit colours.
    QCOMPARE(m_handle->color()->r(), 0.2f);
    QCOMPARE(m_handle->color()->g(), 0.4f);
    QCOMPARE(m_handle->color()->b(), 0.6f);
    QCOMPARE(m_handle->color()->a(), 1.0f);
  }

  void standInWhoseWindowGoesStillReportsClosing() {
    Calls calls;
    QObject opener;
    ColorPickerRegistration::colorPickerPresenter().showColorPickerForColorHandle(m_handle, m_anchor, ColorPickerPresenter::MaxYEdge,
                                                                                  &opener, calls.callbacks());
    QVERIFY(openDialog());
    // Deleting the window takes the anchor, its child, with it, while the opener lives on. The
    // close report must therefore follow from the window's end, without anyone accepting,
    // rejecting or closing the dialog.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(calls.didClose, 1);
    QVERIFY(!ColorPickerRegistration::colorPickerPresenter().isAnyWidgetVisibleWithOpenerInformation(&opener));
  }

  void registeredPickerReplacesTheStandIn() {
    auto recording = std::make_unique<RecordingPresenter>();
    // Ownership moves to the registration in the next statement, so this bare pointer is read only
    // before the registration is replaced.
    RecordingPresenter* seen = recording.get();
    ColorPickerRegistration::registerColorPickerPresenter(std::move(recording));
    QVERIFY(ColorPickerRegistration::hasRegisteredColorPickerPresenter());
    QObject opener;
    ColorPickerRegistration::colorPickerPresenter().showColorPickerForColorHandle(m_handle, m_anchor, ColorPickerPresenter::MaxYEdge, &opener,
                                                                                  {});
    QCOMPARE(seen->shown, QList<ECColorHandle*>{m_handle.get()});
    QVERIFY(!openDialog());
    ColorPickerRegistration::registerColorPickerPresenter(nullptr);
    QVERIFY(!ColorPickerRegistration::hasRegisteredColorPickerPresenter());
  }

 private:
  std::unique_ptr<ECUndoManager> m_undo;
  std::unique_ptr<QWidget> m_window;
  QWidget* m_anchor = nullptr;
  ECRef<ECColorHandle> m_handle;
};

int main(int argc, char** argv) {
  // Runs before the application object exists, so that the application starts in the isolated
  // environment; this is why main is written out here.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestColorPicker t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_colorpicker.moc"
