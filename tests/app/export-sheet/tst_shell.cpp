// The export sheet's shell: where it opens, its size, the mode grid and its tiles, the slide between the
// content views, and the progress displays.
#include "ExportSheetFixture.h"
#include "LayoutChecks.h"

#include <QLabel>
#include <QProgressBar>

// Opens an export sheet over the fixture's window and reads its widgets back, through the sheet's
// own accessors or a search of the view's children. A picked tile or a direct selection call moves
// the sheet from the mode grid to the export view, and Back moves it the other way. Both moves are
// slides, so a position read straight after the call is the start of the slide, and one read after
// f.settle() is the resting place. Each case builds its own fixture and shares nothing with the
// others, so they can run in any order.
class TestExportSheetShell : public QObject {
  Q_OBJECT
 private slots:
  // The number in the grid row is only handed to the constructor; that branch checks nothing about
  // it. In the two fixed rows it is also the mode the sheet must report.
  void opensAtTheGridOrInAFixedMode_data() {
    QTest::addColumn<bool>("atSelection");
    QTest::addColumn<int>("mode");
    QTest::newRow("grid") << true << 1;
    QTest::newRow("fixed PNG") << false << int(ECExportControllerMode::png);
    QTest::newRow("fixed batch") << false << int(ECExportControllerMode::batch);
  }
  // The sheet is created here by hand so that its front view can be read twice: straight after
  // opening and again once everything has settled. Two equal entries show that it opened where it
  // belongs instead of passing through the other view first.
  void opensAtTheGridOrInAFixedMode() {
    QFETCH(bool, atSelection);
    QFETCH(int, mode);
    ExportSheetFixture f;
    QList<QWidget*> shown;
    ExportSheet* sheet = new ExportSheet(f.document, atSelection, ECExportControllerMode(mode));
    f.sheet = sheet;
    sheet->openAsSheetModalForWindow(&f.window);
    shown << sheet->currentFrontSubView();
    f.settle();
    shown << sheet->currentFrontSubView();
    QVERIFY(sheet->sheet()->isVisible());
    QCOMPARE(sheet->title(), QStringLiteral("Export"));
    if (atSelection) {
      QCOMPARE(shown, (QList<QWidget*>{sheet->selectExportModeContentView(), sheet->selectExportModeContentView()}));
      QVERIFY(!sheet->exportContentView()->isVisible());
    } else {
      // The export view at once, and the grid never.
      QCOMPARE(shown, (QList<QWidget*>{sheet->exportContentView(), sheet->exportContentView()}));
      QVERIFY(!sheet->selectExportModeContentView()->isVisible());
      QVERIFY(sheet->exportCancelButton()->isVisible());
      QVERIFY(!sheet->exportBackButton()->isVisible());
      QCOMPARE(int(sheet->exportMode()), mode);
      QVERIFY(sheet->exportController());
      // The number 0 is taken as batch here, so the png row expects the job list hidden and the
      // batch row expects it shown. Renumbering the enum would break this line without any change
      // in the sheet.
      QCOMPARE(sheet->jobListView()->isVisible(), mode == 0);
    }
    QCOMPARE(sheet->currentFrontSubView()->geometry(), sheet->frontContainerView()->rect());
  }

  void sizeFollowsTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("expected");
    // A 1400 x 900 window leaves a margin of 2 in width and 68 in height. The same margins would
    // give 798 x 532 for the 800 x 600 window, which is below the minimum of 1000 x 660, so there
    // the minimum wins and the sheet is larger than its window.
    QTest::newRow("1400 x 900") << QSize(1400, 900) << QSize(1398, 832);
    QTest::newRow("small window, at least the minimum") << QSize(800, 600) << QSize(1000, 660);
  }
  void sizeFollowsTheWindow() {
    QFETCH(QSize, window);
    QFETCH(QSize, expected);
    ExportSheetFixture f;
    f.window.resize(window);
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    QCOMPARE(sheet->sheet()->size(), expected);
    QCOMPARE(sheet->minSheetSize(), QSizeF(1000, 660));
    QCOMPARE(sheet->maxSheetSize(), QSizeF(2000, 2000));
    QVERIFY(sheet->isResizable());
  }

  void tilesOfTheEnginesModes() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    // The tiles must stand in the order of the engine's mode list, because other cases find a tile
    // by the index of its mode in that list.
    const QList<ExportSheetSelectExportModeCollectionViewItem*> items = sheet->availableExportModesCollectionView()->items();
    const QList<ECExportControllerMode> modes = ECExportController::allAvailableExportControllerModeEnumNumbers();
    QCOMPARE(items.size(), modes.size());
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i]->mode(), modes[i]);
      QCOMPARE(items[i]->modeLabel()->text(), ECExportController::localizedModeName(modes[i]));
      QCOMPARE(items[i]->modeExplanationLabel()->text(), ECExportController::localizedModeExplanation(modes[i]));
      const QPixmap image = items[i]->modeImageView()->pixmap();
      QVERIFY(!image.isNull());
      // Drawn for the tile's screen: 64 points at its pixel ratio.
      QCOMPARE(image.devicePixelRatio(), items[i]->devicePixelRatioF());
      QCOMPARE(image.deviceIndependentSize(), QSizeF(64, 64));
      // The picture, the name and the explanation down the 220 × 240 tile.
      QCOMPARE(items[i]->modeImageView()->geometry(), QRect(10, 14, 200, 110));
      QCOMPARE(items[i]->modeLabel()->geometry(), QRect(10, 130, 200, 24));
      QCOMPARE(items[i]->modeExplanationLabel()->geometry(), QRect(14, 158, 192, 74));
    }
    // An explanation longer than the tile is cut at its foot; the picture and the name stay.
    QLabel* explanation = items.first()->modeExplanationLabel();
    explanation->setText(explanation->text().repeated(12));
    // Setting a label's text posts a layout request; delivering it here gives the layout its
    // chance to move things before the frames are compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(items.first()->modeLabel()->geometry(), QRect(10, 130, 200, 24));
    QCOMPARE(explanation->geometry(), QRect(14, 158, 192, 74));
  }

  // Picking a tile slides the export view in from the right; Back slides the grid in from the left; the same
  // tile can be picked again.
  void oneTileTwice() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    ExportSheetSelectExportModeCollectionView* grid = sheet->availableExportModesCollectionView();
    const QList<ExportSheetSelectExportModeCollectionViewItem*> items = grid->items();
    const int pdf = int(ECExportController::allAvailableExportControllerModeEnumNumbers().indexOf(ECExportControllerMode::pdf));
    const int width = sheet->frontContainerView()->width();
    for (int round = 0; round < 2; ++round) {
      QTest::mouseClick(items[pdf], Qt::LeftButton);
      QCOMPARE(sheet->currentFrontSubView(), sheet->exportContentView());
      // Read before settle() lets the slide advance, so x is still the full container width.
      QCOMPARE(sheet->exportContentView()->x(), width);  // starts right of the container
      QCOMPARE(sheet->runningTransitions(), 1);
      // The grid drops its selection as soon as the pick is taken, so the second round's click on
      // the same tile counts as a new selection.
      QVERIFY(grid->selectionIndexes().isEmpty());
      f.settle();
      QCOMPARE(sheet->exportMode(), ECExportControllerMode::pdf);
      QCOMPARE(sheet->exportContentView()->geometry(), sheet->frontContainerView()->rect());
      QVERIFY(!sheet->selectExportModeContentView()->isVisible());
      QVERIFY(sheet->exportBackButton()->isVisible());
      QVERIFY(!sheet->exportCancelButton()->isVisible());
      QCOMPARE(f.jobs().size(), 1);
      QVERIFY(f.jobs().first()->isKindOf(ECPDFExportControllerJob::staticClassInfo()));
      sheet->exportBackButton()->click();
      QCOMPARE(sheet->currentFrontSubView(), sheet->selectExportModeContentView());
      QCOMPARE(sheet->selectExportModeContentView()->x(), -width);  // from the left
      f.settle();
      QVERIFY(!sheet->exportContentView()->isVisible());
    }
    // Only a selection of exactly one tile acts.
    grid->selectItemsAtIndexes({0, 1});
    QCOMPARE(sheet->currentFrontSubView(), sheet->selectExportModeContentView());
  }

  // A call while a transition runs: each transition removes its own outgoing view.
  void transitionsOverlap() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    sheet->availableExportModesCollectionView()->selectItemsAtIndexes({0});
    QCOMPARE(sheet->runningTransitions(), 1);
    sheet->backToSelectExportMode();
    QCOMPARE(sheet->runningTransitions(), 2);
    // The grid leaves in the first slide and comes back in the second, so both views are on the
    // move at once. Whichever slide ends first, the grid must end up visible and at rest, and the
    // export view hidden.
    f.settle();
    QCOMPARE(sheet->currentFrontSubView(), sheet->selectExportModeContentView());
    QVERIFY(sheet->selectExportModeContentView()->isVisible());
    QVERIFY(!sheet->exportContentView()->isVisible());
    QCOMPARE(sheet->selectExportModeContentView()->geometry(), sheet->frontContainerView()->rect());
  }

  void tileBackgroundFollowsThePointer() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    ExportSheetSelectExportModeCollectionViewItem* item = sheet->availableExportModesCollectionView()->items().first();
    ExportSheetSelectExportModeCollectionViewItemBackgroundView* background = item->backgroundView();
    QCursor::setPos(background->mapToGlobal(background->rect().center()));
    background->updateTrackingAreas();
    QVERIFY(background->mouseIsInside());
    // A relayout that moves the tile away from a still pointer is seen at once.
    sheet->availableExportModesCollectionView()->resize(sheet->availableExportModesCollectionView()->width() - 300, 700);
    QCursor::setPos(background->mapToGlobal(QPoint(-50, -50)));
    // A shift of one point stands for the relayout. There is no call of updateTrackingAreas() this
    // time, so the move itself has to make the background look at the pointer again.
    item->move(item->pos() + QPoint(1, 0));
    QVERIFY(!background->mouseIsInside());
  }

  // The list (L) and the configuration (V) keep their frames at any sheet size; the preview takes the list's
  // place in a single mode and the room between them in batch, also after Back and another mode; the buttons
  // and the progress sit on the bottom row. A 40 % longer title widens its button, which then pushes its
  // neighbour aside instead of covering it.
  void theExportViewKeepsItsFrames_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1400 x 900") << QSize(1400, 900);
    QTest::newRow("smallest sheet") << QSize(800, 600);
  }
  void theExportViewKeepsItsFrames() {
    QFETCH(QSize, window);
    ExportSheetFixture f;
    f.window.resize(window);
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    QWidget* view = sheet->exportContentView();
    const auto frame = [view](const QWidget* part) { return EmbloraTest::frameIn(view, part); };
    const QList<ECExportControllerMode> modes = ECExportController::allAvailableExportControllerModeEnumNumbers();
    // Batch comes twice, with png between, to show that the list and the narrower preview return
    // after a single mode has hidden the one and widened the other.
    for (ECExportControllerMode mode :
         {ECExportControllerMode::batch, ECExportControllerMode::png, ECExportControllerMode::batch}) {
      sheet->collectionViewDidSelectItemsAtIndexPaths({int(modes.indexOf(mode))});
      f.settle();
      const int w = view->width(), h = view->height();
      // Of the height, 20 is the top margin and 64 the bottom row. For a view 1000 wide the
      // configuration runs from 620 to 980. The batch preview then starts at 332 (20 + 300 + 12)
      // and is 276 wide, while in a single mode it starts at 20 and is 588 wide.
      const QRect list(20, 20, 300, h - 84), configuration(w - 380, 20, 360, h - 84);
      QCOMPARE(frame(sheet->jobConfigurationView()), configuration);
      if (mode == ECExportControllerMode::batch) {
        QCOMPARE(frame(sheet->jobListView()), list);
        QCOMPARE(frame(sheet->previewView()), QRect(332, 20, configuration.x() - 332 - 12, list.height()));
      } else {
        QVERIFY(sheet->jobListView()->isHidden());
        QCOMPARE(frame(sheet->previewView()), QRect(20, 20, configuration.x() - 20 - 12, list.height()));
      }
      QCOMPARE(frame(sheet->exportButton()), QRect(w - 130, h - 48, 110, 32));
      // The back button ends 8 points before the export button: 248 = 130 + 8 + 110.
      QCOMPARE(frame(sheet->exportBackButton()), QRect(w - 248, h - 48, 110, 32));
      // A value from 0 up shows the bar, so its frame can be read; the -1 below hides it again
      // before the next round.
      sheet->setProgressForPreview(0.5);
      QCOMPARE(frame(view->findChildren<QProgressBar*>().value(0)), QRect(20, h - 40, 160, 16));
      sheet->setProgressForPreview(-1);
      sheet->backToSelectExportMode();
      f.settle();
    }

    sheet->collectionViewDidSelectItemsAtIndexPaths({int(modes.indexOf(ECExportControllerMode::batch))});
    f.settle();
    QPushButton* button = sheet->exportButton();
    // Adds 40 % of the title's length, rounded down, plus one, and then nine more characters. A
    // six-letter title gets 3 + 9. The surplus is there to push the size hint past the usual width
    // of 110, which is checked below.
    button->setText(button->text() + QString(int(button->text().size() * 0.4) + 1, QLatin1Char('W')) +
                    QStringLiteral(" WWWWWWWW"));
    sheet->layoutExportContentView();
    QVERIFY(button->sizeHint().width() > 110);
    QCOMPARE(button->width(), button->sizeHint().width());
    // QRect::right() is the last pixel inside, so width - 21 means that the margin of 20 is kept
    // and the button grew to the left, towards its neighbour.
    QCOMPARE(frame(button).right(), view->width() - 21);
    const QList<QWidget*> parts{sheet->jobListView(), sheet->previewView(), sheet->jobConfigurationView(),
                                sheet->exportBackButton(), button};
    QCOMPARE(EmbloraTest::layoutFaults(view, parts), QStringList());
  }

  void progressDisplays() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::png);
    auto* bar = sheet->exportContentView()->findChildren<QProgressBar*>().value(0);
    QVERIFY(bar);
    sheet->setProgressForPreview(0);
    QVERIFY(!bar->isHidden());
    QCOMPARE(sheet->progressForPreview(), 0.0);
    sheet->setProgressForPreview(0.5);
    QCOMPARE(sheet->progressForPreview(), 0.5);
    sheet->setProgressForPreview(-1);
    QVERIFY(bar->isHidden());
    QCOMPARE(sheet->progressForPreview(), 0.5);  // the value stays
    sheet->setProgressLabelForPreview("Rendering");
    QCOMPARE(sheet->progressLabelForPreview(), QStringLiteral("Rendering"));
    sheet->setProgressLabelForPreview(QString());
    QCOMPARE(sheet->progressLabelForPreview(), QString());
    sheet->setExportProgress(0.25);
    QCOMPARE(sheet->exportProgress(), 0.25);
    sheet->setExportProgressLabel("Writing");
    QCOMPARE(sheet->exportProgressLabel(), QStringLiteral("Writing"));
    sheet->setExportProgressLabel(QString());
    QCOMPARE(sheet->exportProgressLabel(), QString());
  }

  // Closing before any mode was entered stores nothing.
  void closingFromTheGridChangesNoList() {
    ExportSheetFixture f;
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    f.document->exportControllerJobContainer()->setJobs({png}, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(true, ECExportControllerMode::png);
    sheet->selectCancelButton()->click();
    QTRY_VERIFY(!f.sheet);
    QCOMPARE(f.document->exportControllerJobContainer()->jobsForMode(ECExportControllerMode::batch, false),
             (ECExportJobList{png}));
    // Entering a mode gives it a job, as the PDF tile shows in oneTileTwice(). An empty png list
    // therefore means that the mode passed to open() was neither entered nor stored.
    QVERIFY(f.document->exportControllerJobContainer()->jobsForMode(ECExportControllerMode::png, false).isEmpty());
  }
};

int main(int argc, char** argv) {
  // Done before the application object exists, so that whatever it reads from the environment
  // while starting is already the isolated one.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestExportSheetShell t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_shell.moc"
