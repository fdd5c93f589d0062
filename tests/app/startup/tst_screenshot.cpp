// What the start-up window looks like (offscreen, pixel ratio 1, interface animations off), against a
// reference image: the menus, the title with its letters and version, the tab row with Showcase in front,
// five fixture samples in two rows on their shelves, and the buttons.
// EMBLORA_WRITE_REFERENCES=1 writes the image in data/ anew.
#include "ECClassInfo.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUserDefaults.h"
#include "MyDocumentController.h"
#include "StartupWindowController.h"
#include "StartupWindowControllerSectionContainerView.h"
#include "StartupWindowControllerSectionsContainerView.h"
#include "ScreenshotTestMain.h"
#include "TestSupport.h"

#include <QtTest>

namespace {
// A square or wide canvas with a coloured backdrop and one shape, so each tile is told apart by colour and
// proportion.
void writeSample(const QString& path, const QSizeF& canvas, const QColor& backdrop, const QColor& shape, bool disc) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto container = document->objectsContainer();
  container->setSize(canvas);
  auto back = std::make_shared<ECRectObject>();
  back->setFrame(QRectF(QPointF(), canvas));
  back->setFilters({std::make_shared<ECFillWithColorFilter>(backdrop)});
  container->addObject(back);
  ECBaseObjectRef figure =
      disc ? ECBaseObjectRef(std::make_shared<ECEllipseObject>()) : ECBaseObjectRef(std::make_shared<ECRectObject>());
  const double side = std::min(canvas.width(), canvas.height()) / 2;
  figure->setFrame(QRectF(canvas.width() / 2 - side / 2, canvas.height() / 2 - side / 2, side, side));
  figure->setFilters({std::make_shared<ECFillWithColorFilter>(shape)});
  container->addObject(figure);
  QVERIFY2(!ECDocument::writeDocumentToPath(document.get(), path), qPrintable(path));
  document->teardown();
}
}  // namespace

class TestStartupScreenshot : public QObject {
  Q_OBJECT
 private slots:
  void windowLooksAsBefore() {
    const QString data = qEnvironmentVariable("EMBLORA_DATA_DIR");
    QVERIFY(QDir(data).mkpath(QStringLiteral("samples")));
    const struct {
      const char* name;
      QSizeF canvas;
      QColor backdrop, shape;
      bool disc;
    } samples[] = {{"Anvil.emblora", {500, 500}, QColor(244, 241, 234), QColor(217, 72, 43), true},
                   {"Birch.emblora", {800, 400}, QColor(31, 58, 95), QColor(242, 177, 52), false},
                   {"Cove.emblora", {500, 500}, QColor(47, 127, 111), QColor(255, 255, 255), true},
                   {"Dune.emblora", {600, 300}, QColor(242, 177, 52), QColor(34, 34, 34), true},
                   {"Ember.emblora", {400, 400}, QColor(34, 34, 34), QColor(217, 72, 43), false}};
    for (const auto& s : samples)
      writeSample(data + QStringLiteral("/samples/") + QLatin1String(s.name), s.canvas, s.backdrop, s.shape, s.disc);

    auto* startup = StartupWindowController::sharedStartupWindowController();
    startup->show();
    QWidget* window = startup->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->resize(880, 720);
    auto* sections = startup->sectionsContainerView();
    QCOMPARE(sections->frontSection(), sections->sections().first());
    auto* showcase = qobject_cast<StartupWindowControllerSectionContainerView*>(sections->frontSectionView());
    QVERIFY(showcase);
    // Every tile has its picture (rendered after the coalescing delay, in the background).
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const auto& subs = showcase->subSectionViews();
          if (subs.size() != 1 || subs.first()->documentViews().size() != 5) return false;
          const auto& tiles = subs.first()->documentViews();
          return std::all_of(tiles.begin(), tiles.end(), [](auto* tile) { return tile->contentsLayer() != nullptr; });
        }(),
        30000);
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString difference =
        EmbloraTest::differenceFromReference(shot, QStringLiteral(EMBLORA_TEST_DATA_DIR "/startupwindow.png"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    startup->hide();
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  qputenv("EMBLORA_DATA_DIR", EmbloraTest::makeTempDir(QStringLiteral("data")).toUtf8());
  return EmbloraTest::screenshotTestMain(argc, argv, [&] {
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    ECRegisterCoreClasses();
    ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
    MyDocumentController controller;  // the application menus and the shared document controller
    TestStartupScreenshot test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "tst_screenshot.moc"
