// What the export sheet builds for every mode of the engine's table: the grid's tile, the mode's jobs,
// the settings shown for them, the preview that reads their result, and the batch's add menu.
#include "ExportSheetFixture.h"
#include "ExportSheetJobConfigurationViewGroups.h"
#include "Localized.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>

namespace {
// One row of what a mode must show, checked by the tests below. expectationFor fills it by
// position, so a new or moved field has to change in each of its cases too: two swapped bools
// would still compile.
struct ModeExpectation {
  // Compared as literal text with the tile's accessible name, unlike the setting keys, which go
  // through Localized() first.
  const char* tile;
  // Compared with the job's className(), and also looked up by name for the add menu, so
  // ECClassInfo has to know it.
  const char* jobClass;
  /// Text keys of the settings shown, top to bottom.
  QStringList settingKeys;
  /// Whether the size group shows, and its resolution field.
  bool scaling;
  // Read only where the size group exists; for a mode with scaling false it has no effect.
  bool dpi;
  // Whether the background popup's entry with the data 0 can be chosen.
  bool transparent;
  // The exact class name from Qt's meta-object; a subclass of the named view would not match.
  const char* previewView;
};

// The order counts in all these lists, since they are compared whole with the titles the view
// reports.
const QStringList kRasterSettings{"_ExportSheetJobConfigurationView_Size", "_ExportJob_AntiAliasing",
                                  "_ExportJob_Background", "_ExportSheetJobConfigurationView_Labels"};
// The raster settings with the quality put in second place, right after the size.
const QStringList kCompressedSettings{"_ExportSheetJobConfigurationView_Size", "_ExportJob_Quality",
                                      "_ExportJob_AntiAliasing", "_ExportJob_Background",
                                      "_ExportSheetJobConfigurationView_Labels"};
// The image scale stands where the raster modes have anti-aliasing.
const QStringList kVectorSettings{"_ExportSheetJobConfigurationView_Size", "_ExportJob_ImageScale",
                                  "_ExportJob_Background", "_ExportSheetJobConfigurationView_Labels"};
// Has no size key, which goes with scaling being false in the brand kit's row.
const QStringList kBrandKitSettings{"_ExportJob_ImageScale",       "_ExportJob_BrandKitFullColor",
                                    "_ExportJob_BrandKitOneColor", "_ExportJob_BrandKitIcons",
                                    "_ExportJob_BrandKitSheet",    "_ExportJob_BrandKitIconMargin",
                                    "_ExportJob_BrandKitPNGSizes", "_ExportJob_BrandKitZIP",
                                    "_ExportJob_Background",       "_ExportSheetJobConfigurationView_Labels"};
constexpr const char* kBitmapPreview = "ExportSheetPreviewViewBitmapImageTypeView";

// The switch gives the row for a mode, or nullopt for one without a row. The tests verify the
// optional before they read it, so a mode newly offered by the engine fails here until it gets a
// row.
std::optional<ModeExpectation> expectationFor(ECExportControllerMode mode) {
  switch (mode) {
    case ECExportControllerMode::png:
      return ModeExpectation{"PNG", "ECPNGExportControllerJob", kRasterSettings, true, true, true, kBitmapPreview};
    case ECExportControllerMode::jpeg:
      return ModeExpectation{"JPEG", "ECJPGExportControllerJob", kCompressedSettings, true, true, true, kBitmapPreview};
    case ECExportControllerMode::heif:
      return ModeExpectation{"HEIF",        "ECHEIFExportControllerJob", kCompressedSettings, true, false, true,
                             kBitmapPreview};
    case ECExportControllerMode::psd:
      return ModeExpectation{"Photoshop",   "ECPSDExportControllerJob", kRasterSettings, true, false, true,
                             kBitmapPreview};
    case ECExportControllerMode::layeredPNG:
      return ModeExpectation{"Layers",      "ECPNGLayersExportControllerJob", kRasterSettings, true, false, true,
                             kBitmapPreview};
    case ECExportControllerMode::pdf:
      return ModeExpectation{"PDF",
                             "ECPDFExportControllerJob",
                             kVectorSettings,
                             true,
                             false,
                             true,
                             "ExportSheetPreviewViewPDFImageTypeView"};
    // The only row without a transparent background. Its settings are those of the vector modes,
    // yet its preview is the bitmap view.
    case ECExportControllerMode::eps:
      return ModeExpectation{"EPS", "ECEPSExportControllerJob", kVectorSettings, true, false, false, kBitmapPreview};
    case ECExportControllerMode::svg:
      return ModeExpectation{"SVG",
                             "ECSVGExportControllerJob",
                             kVectorSettings,
                             true,
                             false,
                             true,
                             "ExportSheetPreviewViewSVGImageTypeView"};
    case ECExportControllerMode::brandKit:
      // Its preview is the brand sheet.
      return ModeExpectation{"Brand Kit", "ECBrandKitExportControllerJob",         kBrandKitSettings, false, false,
                             true,        "ExportSheetPreviewViewPDFImageTypeView"};
    // A new batch starts with one PNG job, so apart from the tile this row equals the PNG one.
    case ECExportControllerMode::batch:
      return ModeExpectation{"Batch", "ECPNGExportControllerJob", kRasterSettings, true, true, true, kBitmapPreview};
    default:
      return std::nullopt;
  }
}

// Keeps the order of the keys. The temporary from toUtf8() lives until the end of the statement,
// so the pointer holds during the call.
QStringList localized(const QStringList& keys) {
  QStringList out;
  for (const QString& key : keys) out << Localized(key.toUtf8().constData());
  return out;
}
}  // namespace

class TestExportSheetModes : public QObject {
  Q_OBJECT
 private slots:
  // Walks the tiles in grid order and compares the collected modes with the engine's list, so a
  // missing, extra, doubled or misplaced tile fails.
  void gridHasATileForEveryMode() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(true, ECExportControllerMode::batch);
    QList<ECExportControllerMode> tiles;
    for (ExportSheetSelectExportModeCollectionViewItem* item : sheet->availableExportModesCollectionView()->items()) {
      tiles << item->mode();
      const std::optional<ModeExpectation> expected = expectationFor(item->mode());
      // Has to come before the row is read: on failure QVERIFY2 leaves the test, with the mode's
      // number as its message.
      QVERIFY2(expected, qPrintable(QString::number(int(item->mode()))));
      QCOMPARE(item->accessibleName(), QString::fromLatin1(expected->tile));
    }
    QCOMPARE(tiles, ECExportController::allAvailableExportControllerModeEnumNumbers());
    QCOMPARE(tiles.last(), ECExportControllerMode::batch);
  }

  void eachModeBuildsItsJobsSettingsAndPreview_data() {
    QTest::addColumn<ECExportControllerMode>("mode");
    // The rows come from the engine's list and not from the table above, so a mode that isn't
    // available on this machine gets no row.
    for (ECExportControllerMode mode : ECExportController::allAvailableExportControllerModeEnumNumbers()) {
      QTest::newRow(qPrintable(ECExportController::localizedModeName(mode))) << mode;
    }
  }
  void eachModeBuildsItsJobsSettingsAndPreview() {
    QFETCH(ECExportControllerMode, mode);
    const std::optional<ModeExpectation> expected = expectationFor(mode);
    QVERIFY(expected);
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, mode);
    // Also guards first() below, which must not be called on an empty list.
    QCOMPARE(f.jobs().size(), 1);
    const ECExportJobRef job = f.jobs().first();
    QCOMPARE(job->className(), QString::fromLatin1(expected->jobClass));
    // A batch holds jobs of other modes: its first one is a PNG job, so its mode isn't batch.
    if (mode != ECExportControllerMode::batch) QCOMPARE(job->exportMode(), mode);
    sheet->jobListView()->setCurrentSelectedJob(job);
    QCOMPARE(sheet->jobConfigurationView()->job(), job);
    ExportSheetJobConfigurationViewBaseView* view = sheet->jobConfigurationView()->currentView();
    QVERIFY(view);
    QCOMPARE(view->settingTitles(), localized(expected->settingKeys));
    // findChild searches the whole tree below the view and gives null when there is no size group,
    // so the pointer itself is the answer.
    auto* scaling = view->findChild<ExportSheetJobConfigurationViewScalingView*>();
    QCOMPARE(bool(scaling), expected->scaling);
    // isVisibleTo asks whether the field would show if the group did, so the result doesn't depend
    // on the window being on screen.
    if (scaling) QCOMPARE(scaling->dpiTextField()->isVisibleTo(scaling), expected->dpi);
    auto* background = view->findChild<ExportSheetJobConfigurationViewBackgroundView*>();
    QVERIFY(background);
    // A combo box has no query for a disabled entry, so the flag is read from its item model. The
    // entry is found by its data, not its position.
    auto* model = qobject_cast<QStandardItemModel*>(background->backgroundColorModePopupButton()->model());
    QCOMPARE(model->item(background->backgroundColorModePopupButton()->findData(0))->isEnabled(),
             expected->transparent);
    QVERIFY(view->findChild<ExportSheetJobConfigurationViewLabelsView*>());
    QCOMPARE(sheet->previewView()->jobToPreview(), job);
    QVERIFY(sheet->previewView()->currentTypeView());
    QCOMPARE(QString::fromLatin1(sheet->previewView()->currentTypeView()->metaObject()->className()),
             QString::fromLatin1(expected->previewView));
  }

  void batchAddMenuOffersEveryFormat() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    QStringList offered, formats;
    for (QAction* action : sheet->jobListView()->addJobMenu()->actions()) offered << action->text();
    for (ECExportControllerMode mode : ECExportController::allAvailableExportControllerModeEnumNumbers()) {
      // The brand kit writes a set of files of its own and is not offered in batches.
      if (mode == ECExportControllerMode::batch || mode == ECExportControllerMode::brandKit) continue;
      const std::optional<ModeExpectation> expected = expectationFor(mode);
      QVERIFY(expected);
      // The expected text comes from the job class and not from the mode's name, as the menu
      // offers jobs.
      formats << ECBaseExportControllerJob::jobDisplayNameForClass(
          *ECClassInfo::named(QString::fromLatin1(expected->jobClass)));
    }
    QCOMPARE(offered, formats);
    // Each entry adds a job of its kind, shown with its settings and preview.
    const QList<QAction*> actions = sheet->jobListView()->addJobMenu()->actions();
    // offered and actions have the same order, so entry i is checked against its own text.
    for (int i = 0; i < actions.size(); ++i) {
      actions[i]->trigger();
      // The sheet opened with one job, so the first entry (i = 0) makes two. The new job goes to
      // the end and becomes the selected one.
      QCOMPARE(f.jobs().size(), i + 2);
      const ECExportJobRef added = f.jobs().last();
      QCOMPARE(added->jobDisplayName(), offered[i]);
      QCOMPARE(sheet->jobConfigurationView()->job(), added);
      QCOMPARE(sheet->previewView()->jobToPreview(), added);
      QVERIFY(sheet->previewView()->currentTypeView());
    }
  }
};

// Widgets need the QApplication first. qExec returns 0 only when no test failed, which becomes the
// exit code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestExportSheetModes t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_modes.moc"
