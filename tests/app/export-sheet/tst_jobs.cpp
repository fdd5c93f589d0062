// The job list and the configuration views: rows and their warnings, adding and removing, selections,
// the kinds' views and their groups, the output size cap, the background group and the labels list.
#include "BaseFloatingWidget.h"
#include "ColorPickerControlView.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECLabel.h"
#include "ExportSheetFixture.h"
#include "ExportSheetJobConfigurationViewGroups.h"
#include "FieldValueEditors.h"
#include "LabelsSelectionListView.h"
#include "LayoutChecks.h"
#include "PropertyEditorView.h"
#include "PropertyEditorControls.h"
#include "StructuralValueEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>

namespace {
// Counts the change notices of a job it is added to. Changes that affect only compression go into
// the same counter as compositor changes, so compositor == 0 means neither kind was sent; URL
// changes are counted apart.
struct CountingDelegate : ECBaseExportControllerJobDelegate {
  int compositor = 0, urls = 0;
  void exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob*) override { ++compositor; }
  void exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob*) override { ++compositor; }
  void exportControllerJobDidChangePropertiesAffectingURLs(ECBaseExportControllerJob*) override { ++urls; }
};

// Selecting everything first makes the first key replace the old text. Each key is an edit of its
// own, so typing "20" sends "2" and then "20", and the job sees the prefixes as well as the final
// value.
void typeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
}

// The whole text at once, as a paste makes it.
void pasteInto(QLineEdit* field, const QString& text) {
  // setText() alone emits textChanged but not textEdited, which Qt reserves for the user's edits,
  // so the signal is sent by hand. The field's listeners then see one edit with the full text and
  // no prefixes.
  field->setText(text);
  emit field->textEdited(text);
}

// The editor of the format's own settings that edits key.
template <class E>
E* editorFor(ExportSheetJobConfigurationViewBaseView* view, const char* key) {
  // The result is null when there is no view, no format editor, no editor for the key, or when the
  // editor found is not an E, so callers check it before use.
  if (!view || !view->formatSettingsEditor()) return nullptr;
  for (BaseValueEditor* e : view->formatSettingsEditor()->valueEditors()) {
    if (e->valueTargetKey() == QLatin1String(key)) return qobject_cast<E*>(e);
  }
  return nullptr;
}
}  // namespace

// Each test builds its own ExportSheetFixture on the stack, and data-driven tests build one per
// row, so no jobs, queued answers or open sheets carry over. Pointers taken from the sheet are
// good only as long as that fixture and the view they came from.
class TestExportSheetJobs : public QObject {
  Q_OBJECT
 private slots:
  void addAndRemove() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    ExportSheetJobListView* list = sheet->jobListView();
    // The pull-down lists exactly the kinds a batch may hold, in that order.
    const QList<const ECClassInfo*> kinds = ECExportController::allAvailableExportJobClassesToAddToBatchJob();
    // The sizes are compared first because a failed QCOMPARE leaves the test, which keeps the
    // index in the loop below within the menu's actions.
    QCOMPARE(list->addJobMenu()->actions().size(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i) QCOMPARE(list->addJobMenu()->actions()[i]->text(), ECBaseExportControllerJob::jobDisplayNameForClass(*kinds[i]));
    QSignalSpy selections(list, &ExportSheetJobListView::currentSelectedJobChanged);
    list->addJobMenu()->actions().last()->trigger();  // SVG
    // The sheet opened with one job of its own, so the added one is the second, at row 1. Adding
    // also selects it, and the list, the table row, the configuration view and the preview must
    // all agree on that same job.
    QCOMPARE(f.jobs().size(), 2);
    const ECExportJobRef svg = f.jobs().last();
    QVERIFY(svg->isKindOf(ECSVGExportControllerJob::staticClassInfo()));
    QCOMPARE(list->currentSelectedJob(), svg);
    QCOMPARE(list->jobListTableView()->currentRow(), 1);
    QCOMPARE(sheet->jobConfigurationView()->job(), svg);
    QCOMPARE(sheet->previewView()->jobToPreview(), svg);
    ExportSheetJobListViewTableViewCell* row = list->cells().last();
    // A job without a target shows its warning in place of the path, and the bold font is what
    // sets a warning apart from a plain path.
    QCOMPARE(row->pathLabel()->text(), QStringLiteral("No file chosen"));
    QVERIFY(row->pathLabel()->font().bold());
    QCOMPARE(row->pathLabel()->font().pixelSize(), 10);
    QCOMPARE(row->typeLabel()->text(), QStringLiteral("SVG image"));
    QVERIFY(!row->iconImageView()->pixmap().isNull());
    QVERIFY(!row->infoLabel()->text().isEmpty());
    QVERIFY(list->removeJobButton()->isEnabled());
    // Removing the selected job selects the first one; removing the last leaves none and shows the hint.
    list->removeButton();
    QCOMPARE(f.jobs().size(), 1);
    QCOMPARE(list->currentSelectedJob(), f.jobs().first());
    list->removeButton();
    QVERIFY(f.jobs().isEmpty());
    QVERIFY(!list->currentSelectedJob());
    QVERIFY(!list->removeJobButton()->isEnabled());
    QVERIFY(sheet->addJobInformativeLabel()->isVisible());
    list->removeButton();  // no selection: nothing
    QVERIFY(f.jobs().isEmpty());
  }

  // Two jobs of one target both warn; changing one target updates both rows.
  void duplicatesUpdateEveryRow() {
    ExportSheetFixture f;
    const ECExportJobList jobs{ExportSheetFixture::job("ECPNGExportControllerJob", f.path("same.png")),
                               ExportSheetFixture::job("ECPNGExportControllerJob", f.path("same.png")),
                               ExportSheetFixture::job("ECPDFExportControllerJob", f.path("other.pdf"))};
    // The jobs go into the document's container before the sheet opens, so that the sheet starts
    // with these three rows in this order.
    f.document->exportControllerJobContainer()->setJobs(jobs, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const QList<ExportSheetJobListViewTableViewCell*> rows = sheet->jobListView()->cells();
    QCOMPARE(rows.size(), 3);
    for (int i : {0, 1}) {
      QCOMPARE(rows[i]->pathLabel()->text(), QStringLiteral("Same file as another export"));
      QVERIFY(rows[i]->pathLabel()->font().bold());
    }
    QCOMPARE(rows[2]->pathLabel()->text(), f.path("other.pdf"));
    QVERIFY(!rows[2]->pathLabel()->font().bold());
    // The row's button: a panel for its job, whose answer becomes the target and refreshes both rows.
    f.panelAnswers.push_back({f.url("new.png")});
    rows[1]->pathButton()->click();
    QTRY_COMPARE(rows[1]->pathLabel()->text(), f.path("new.png"));
    // Only the second job got a new target, yet the first row must lose its warning too, because
    // its path is now unique. The cells are the ones fetched at the start, so a change of target
    // has to update them in place.
    QCOMPARE(rows[0]->pathLabel()->text(), f.path("same.png"));
    QVERIFY(!rows[0]->pathLabel()->font().bold());
    // The panel proposes the file name of the job's old target, not that of the answer.
    QCOMPARE(f.panels.last().proposedName, QStringLiteral("same.png"));
    // A target picked in the panel also marks the job as allowed to replace a file already there.
    QVERIFY(jobs[1]->mayReplaceExistingTarget());
    // A cancelled panel leaves the target.
    rows[2]->pathButton()->click();
    QTRY_COMPARE(f.panels.size(), 2);
    // The responder logs the request before its answer reaches the caller, so the count alone does
    // not show that the cancellation was handled. Pending events run first, and then the target is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(*jobs[2]->urlToFinallySaveTo(), f.url("other.pdf"));
  }

  // Selections set by code do not come back as the user's; a new list whose first job is selected keeps it.
  void selectionsByCode() {
    ExportSheetFixture f;
    const ECExportJobList jobs{ExportSheetFixture::job("ECPNGExportControllerJob"), ExportSheetFixture::job("ECJPGExportControllerJob")};
    f.document->exportControllerJobContainer()->setJobs(jobs, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    ExportSheetJobListView* list = sheet->jobListView();
    QSignalSpy selections(list, &ExportSheetJobListView::currentSelectedJobChanged);
    list->setCurrentSelectedJob(jobs[1]);
    // Exactly one signal: the table's own row change, caused by this call, must not be announced a
    // second time.
    QCOMPARE(selections.size(), 1);
    QCOMPARE(list->jobListTableView()->currentRow(), 1);
    list->setCurrentSelectedJob(jobs[1]);  // every call is announced, once
    QCOMPARE(selections.size(), 2);
    list->setCurrentSelectedJob(jobs[0]);
    // The first job is selected again and the spy emptied, so that the next count covers the new
    // list alone.
    selections.clear();
    const QList<ExportSheetJobListViewTableViewCell*> before = list->cells();
    // The selected job is first in both lists, so the selection stands and no signal is due,
    // although the cells are rebuilt.
    list->setCurrentJobs({jobs[0], jobs[1], ExportSheetFixture::job("ECPDFExportControllerJob")});
    QCOMPARE(selections.size(), 0);
    QCOMPARE(list->currentSelectedJob(), jobs[0]);
    QCOMPARE(list->cells().size(), 3);
    // The old cells serve only as addresses to compare with; they are not dereferenced, since the
    // list may have deleted them.
    for (ExportSheetJobListViewTableViewCell* cell : list->cells()) QVERIFY(!before.contains(cell));
    // The user's click is a selection.
    list->jobListTableView()->setCurrentRow(2);
    QCOMPARE(selections.size(), 1);
    QCOMPARE(list->currentSelectedJob(), list->currentJobs()[2]);
    // A torn-down list has no jobs and no selection.
    list->teardown();
    QVERIFY(list->currentJobs().isEmpty() && !list->currentSelectedJob());
  }

  // One row per job kind: its class name, the expected groups from top to bottom, the keys of its
  // format settings in order, whether the DPI field shows, and whether background mode 0 can be
  // chosen. Only PNG and JPEG show the DPI field, and only EPS has mode 0 disabled.
  void viewOfEachKind_data() {
    QTest::addColumn<QString>("job");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("formatKeys");
    QTest::addColumn<bool>("dpi");
    QTest::addColumn<bool>("transparent");
    const QString scaling = "ExportSheetJobConfigurationViewScalingView",
                  background = "ExportSheetJobConfigurationViewBackgroundView",
                  labels = "ExportSheetJobConfigurationViewLabelsView", format = "formatSettings";
    const QStringList withFormat{scaling, format, background, labels};
    const QStringList antiAliasing{"additionalContentScaleFactor"},
        compressed{"compression", "additionalContentScaleFactor"}, imageResolution{"imageResolution"};
    QTest::newRow("PNG") << "ECPNGExportControllerJob" << withFormat << antiAliasing << true << true;
    QTest::newRow("JPEG") << "ECJPGExportControllerJob" << withFormat << compressed << true << true;
    QTest::newRow("HEIF") << "ECHEIFExportControllerJob" << withFormat << compressed << false << true;
    QTest::newRow("PSD") << "ECPSDExportControllerJob" << withFormat << antiAliasing << false << true;
    QTest::newRow("layers") << "ECPNGLayersExportControllerJob" << withFormat << antiAliasing << false << true;
    QTest::newRow("PDF") << "ECPDFExportControllerJob" << withFormat << imageResolution << false << true;
    QTest::newRow("EPS") << "ECEPSExportControllerJob" << withFormat << imageResolution << false << false;
    QTest::newRow("SVG") << "ECSVGExportControllerJob" << withFormat << imageResolution << false << true;
  }
  void viewOfEachKind() {
    QFETCH(QString, job);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, formatKeys);
    QFETCH(bool, dpi);
    QFETCH(bool, transparent);
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const ECExportJobRef j = ExportSheetFixture::job(job.toLatin1().constData());
    // The job is handed straight to the configuration view without joining the sheet's list, which
    // is enough to get the view of its kind.
    sheet->jobConfigurationView()->setJob(j);
    ExportSheetJobConfigurationViewBaseView* v = sheet->jobConfigurationView()->currentView();
    QVERIFY(v);
    QStringList stacked;
    // The groups keep a margin of 12 on the left and right and a gap of 24 between them. If the
    // first starts at y 12 and is 100 high, its bottom is 112 and the next starts at 136. A
    // previousBottom of -1 marks that no group has been passed yet.
    int y = 12, previousBottom = -1;
    for (QWidget* g : v->stackedViews()) {
      stacked << g->objectName();
      QCOMPARE(g->x(), 12);
      QCOMPARE(g->width(), v->width() - 24);
      QVERIFY(g->height() > 0);
      if (previousBottom >= 0) QCOMPARE(g->y(), previousBottom + 24);
      else QCOMPARE(g->y(), y);
      previousBottom = g->y() + g->height();
    }
    QCOMPARE(stacked, groups);
    // The format's own settings are the job's descriptions, one editor each, none of them twice.
    QStringList edited;
    for (BaseValueEditor* e : v->formatSettingsEditor()->valueEditors()) edited << e->valueTargetKey();
    // Comparing whole lists checks the order too, and a missing, extra or repeated editor fails
    // the row.
    QCOMPARE(edited, formatKeys);
    auto* scaling = v->findChild<ExportSheetJobConfigurationViewScalingView*>();
    QCOMPARE(scaling->dpiTextField()->isVisibleTo(scaling), dpi);
    QCOMPARE(scaling->dpiTextFieldLabel()->isVisibleTo(scaling), dpi);
    auto* background = v->findChild<ExportSheetJobConfigurationViewBackgroundView*>();
    // A combo box has no enabled state per entry; that flag sits on the item of its model, hence
    // the cast. The entry is looked up by its mode value, so its position in the pop-up does not
    // matter.
    auto* model = qobject_cast<QStandardItemModel*>(background->backgroundColorModePopupButton()->model());
    QCOMPARE(model->item(background->backgroundColorModePopupButton()->findData(0))->isEnabled(), transparent);
    // The format's settings line up with the size fields: labels from the left edge, pop-ups exactly as wide
    // as the fields (once indented and running past them).
    const auto linedUp = [&] {
      const QRect field = EmbloraTest::frameIn(v, scaling->scaleTextField());
      for (BaseValueEditor* e : v->formatSettingsEditor()->valueEditors()) {
        auto* labelled = qobject_cast<BaseTextDescriptionValueEditor*>(e);
        QVERIFY(labelled);
        const QRect label = EmbloraTest::frameIn(v, labelled->textDescriptionField());
        QCOMPARE(label.x(), scaling->x());
        QVERIFY(label.right() < field.x());
        for (QComboBox* popUp : e->findChildren<QComboBox*>()) {
          const QRect frame = EmbloraTest::frameIn(v, popUp);
          QCOMPARE(frame.x(), field.x());
          QCOMPARE(frame.right(), field.right());
        }
      }
    };
    linedUp();
    // A narrower view keeps the stack's spacing.
    v->resize(v->width() - 80, v->height());
    previousBottom = -1;
    for (QWidget* g : v->stackedViews()) {
      QCOMPARE(g->width(), v->width() - 24);
      if (previousBottom >= 0) QCOMPARE(g->y(), previousBottom + 24);
      previousBottom = g->y() + g->height();
    }
    linedUp();
    // The same job keeps its view; another replaces it.
    sheet->jobConfigurationView()->setJob(j);
    QCOMPARE(sheet->jobConfigurationView()->currentView(), v);
  }

  void kindControlsWriteTheJob() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const ECExportJobRef jpeg = ExportSheetFixture::job("ECJPGExportControllerJob");
    sheet->jobConfigurationView()->setJob(jpeg);
    ExportSheetJobConfigurationViewBaseView* v = sheet->jobConfigurationView()->currentView();
    auto* antiAliasing = editorFor<PopUpValueEditor>(v, "additionalContentScaleFactor");
    QVERIFY(antiAliasing);
    // Row n stores the factor 2 to the power n: row 0 gives 1, row 1 gives 2 and row 2 gives 4.
    // The rows are visited out of order, and each step changes the value left by the one before.
    for (const auto& [row, factor] : QList<std::pair<int, double>>{{0, 1}, {2, 4}, {1, 2}}) {
      antiAliasing->popUpChanged(row);
      QCOMPARE(jpeg->additionalContentScaleFactor(), factor);
    }
    auto* compression = editorFor<SliderValueEditor>(v, "compression");
    QVERIFY(compression);
    // The field shows percent while the job stores a fraction, so 35 becomes 0.35; the tolerance
    // allows for rounding on the way.
    pasteInto(compression->valueField(), "35");
    QVERIFY2(std::abs(jpeg->compression() - 0.35) < 1e-6, qPrintable(QString::number(jpeg->compression())));
    const ECExportJobRef pdf = ExportSheetFixture::job("ECPDFExportControllerJob");
    sheet->jobConfigurationView()->setJob(pdf);
    // The other job has brought a new view, so it is fetched again; editors found in the JPEG view
    // must not be used from here on.
    v = sheet->jobConfigurationView()->currentView();
    auto* resolution = editorFor<NumberValueEditor>(v, "imageResolution");
    QVERIFY(resolution);
    QCOMPARE(resolution->fields().first()->text(), QStringLiteral("72"));
    // The field is in dpi and the job stores dpi / 72: 144 gives 2 and 36 gives 0.5. Zero,
    // negative, too large or non-numeric text is ignored, so the factor expected there is the one
    // before it. Pasting matters here: typed key by key, "72000" would pass through "72" and store
    // 1.
    for (const auto& [text, factor] : QList<std::pair<QString, double>>{{"144", 2}, {"0", 2}, {"72000", 2}, {"abc", 2}, {"36", 0.5}, {"-10", 0.5}}) {
      pasteInto(resolution->fields().first(), text);
      QCOMPARE(pdf->imageScaleFactor(), factor);
    }
    // A value set elsewhere shows in the field.
    pdf->setImageScaleFactor(3);
    // The field follows the job without a new setJob(): 3 × 72 = 216.
    QCOMPARE(resolution->fields().first()->text(), QStringLiteral("216"));
  }

  // No side of the output beyond 15,000 pixels: the typed value is capped, never raised.
  void outputSizeCap_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("storedScale");
    QTest::addColumn<double>("storedDPI");
    // 1000 × 20 would be 20,000 pixels at 72 dpi, so the scale stops at 15,000 / 1000 = 15.
    QTest::newRow("scale 20 of 1000 wide") << QSizeF(1000, 500) << 1.0 << "scale" << "20" << 15.0 << 72.0;
    // Pixels are canvas × scale × dpi / 72. The width is 2000 points at scale 2, so the limit is
    // 15,000 × 72 / 2000 = 540 dpi, and the scale stays as it was.
    QTest::newRow("1000 dpi at scale 2") << QSizeF(1000, 500) << 2.0 << "dpi" << "1000" << 2.0 << 540.0;
    // The longer side decides, here the height: 15,000 × 72 / 1000 = 1080 dpi.
    QTest::newRow("2000 dpi, the height limits") << QSizeF(500, 1000) << 1.0 << "dpi" << "2000" << 1.0 << 1080.0;
    // 1000 × 0.5 × 2000 / 72 is about 13,889 pixels, below the limit, so the typed value is stored
    // unchanged.
    QTest::newRow("2000 dpi at scale 0.5 stays") << QSizeF(500, 1000) << 0.5 << "dpi" << "2000" << 0.5 << 2000.0;
  }
  void outputSizeCap() {
    QFETCH(QSizeF, canvas);
    QFETCH(double, scale);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, storedScale);
    QFETCH(double, storedDPI);
    ExportSheetFixture f;
    f.document->objectsContainer()->setSize(canvas);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    // The scale is set before the view gets the job, so that the cap on a typed dpi already
    // reckons with it.
    png->setZoomFactor(scale);
    sheet->jobConfigurationView()->setJob(png);
    auto* scaling = sheet->jobConfigurationView()->currentView()->findChild<ExportSheetJobConfigurationViewScalingView*>();
    QLineEdit* edited = field == "scale" ? scaling->scaleTextField() : scaling->dpiTextField();
    typeInto(edited, typed);
    QVERIFY(qAbs(png->zoomFactor() - storedScale) < 1e-9);
    QVERIFY(qAbs(png->dpi() - storedDPI) < 1e-9);
    QCOMPARE(edited->text(), typed);  // the field being typed in is not rewritten
    // The other fields show what was stored; width and height are the canvas times the scale, in points.
    if (field == "scale") QCOMPARE(scaling->widthTextField()->text(), QStringLiteral("15000"));
    else QCOMPARE(scaling->scaleTextField()->text(), QLocale().toString(storedScale));
    QCOMPARE(scaling->widthUnitTextField()->text(), QStringLiteral("pt"));
  }

  void sizeFieldsSetTheScale() {
    ExportSheetFixture f;  // 200 × 100 pt
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const ECExportJobRef psd = ExportSheetFixture::job("ECPSDExportControllerJob");
    sheet->jobConfigurationView()->setJob(psd);
    auto* scaling = sheet->jobConfigurationView()->currentView()->findChild<ExportSheetJobConfigurationViewScalingView*>();
    // A typed height sets the scale as height / canvas height, 200 / 100 = 2. The width then
    // follows to 400, as one scale serves both sides.
    typeInto(scaling->heightTextField(), "200");
    QCOMPARE(psd->zoomFactor(), 2.0);
    QCOMPARE(scaling->heightTextField()->text(), QStringLiteral("200"));
    QCOMPARE(scaling->widthTextField()->text(), QStringLiteral("400"));
    QCOMPARE(scaling->scaleTextField()->text(), QStringLiteral("2"));
    // Not a number, or not above zero: the job keeps its value.
    for (const char* bad : {"x", "0", "-5"}) {
      typeInto(scaling->widthTextField(), bad);
      QCOMPARE(psd->zoomFactor(), 2.0);
    }
    // A layer kind has no resolution: the cap uses 72 dpi.
    typeInto(scaling->scaleTextField(), "500");
    // The canvas is 200 wide, so the cap is 15,000 / 200 = 75. The prefixes "5" and "50" still
    // fit, and only the last key reaches the limit.
    QCOMPARE(psd->zoomFactor(), 75.0);
  }

  // Showing the job's background is no edit; the colour control is on only for the custom mode.
  void backgroundGroup() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    png->setBackgroundColorMode(2);
    png->setPlatformCustomBackgroundColor(QColor(10, 200, 30));
    CountingDelegate counting;
    // The delegate is added after the mode and colour are set, so the counter covers only what
    // showing the job causes.
    png->addDelegate(&counting);
    sheet->jobConfigurationView()->setJob(png);
    auto* background = sheet->jobConfigurationView()->currentView()->findChild<ExportSheetJobConfigurationViewBackgroundView*>();
    QCOMPARE(counting.compositor, 0);
    QCOMPARE(png->platformCustomBackgroundColor(), QColor(10, 200, 30));
    ColorPickerControlView* control = background->customBackgroundColorPickerControlView();
    QVERIFY(control->enabled());
    QCOMPARE(control->colorHandle()->color()->platformColor(), QColor(10, 200, 30));
    QComboBox* popUp = background->backgroundColorModePopupButton();
    QCOMPARE(popUp->currentData().toInt(), 2);
    // The job starts in mode 2, so each step is a real change. Mode 2 comes last to leave the
    // colour control enabled for the colour edit below.
    for (int mode : {3, 1, 0, 2}) {
      popUp->setCurrentIndex(popUp->findData(mode));
      // Qt emits activated only for a user's choice and not for setCurrentIndex(), so the test
      // sends it to make the change count as one.
      emit popUp->activated(popUp->currentIndex());
      QCOMPARE(png->backgroundColorMode(), mode);
      QCOMPARE(control->enabled(), mode == 2);
    }
    // The user's colour goes into the job.
    control->colorHandle()->color()->setFromPlatformColor(QColor(0, 0, 255));
    QCOMPARE(png->platformCustomBackgroundColor(), QColor(0, 0, 255));
    background->showBackgroundObjectsButton()->click();
    QCOMPARE(png->showBackgroundObjects(), false);
    // The job holds a plain pointer to the delegate, and counting is destroyed before png, so it
    // has to be taken off first.
    png->removeDelegate(&counting);
  }

  // The labels button opens the list below itself with the job's labels checked; each change filters.
  void labelsList() {
    ExportSheetFixture f;
    QList<ECRef<ECLabel>> labels;
    for (const char* t : {"Logo", "Draft"}) {
      auto l = std::make_shared<ECLabel>();
      l->setTitle(QString::fromLatin1(t));
      // Both labels are in the document before the sheet opens, in the order of their rows: "Logo"
      // is row 0 and "Draft" row 1.
      f.document->objectsContainer()->addLabel(l);
      labels << l;
    }
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    sheet->jobConfigurationView()->setJob(png);
    auto* group = sheet->jobConfigurationView()->currentView()->findChild<ExportSheetJobConfigurationViewLabelsView*>();
    group->labelsButton()->click();
    QTRY_VERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    LabelsSelectionListView* list = group->labelsSelectionListView();
    QVERIFY(list && list->isVisible());
    QVERIFY(!list->selectedLabelsForUseForObjectsContainer());  // every row checked: no filter
    // The list and the button are compared in global coordinates because they do not share a
    // parent's coordinate system.
    const QPoint listTop = list->mapToGlobal(QPoint(0, 0)), buttonBottom = group->labelsButton()->mapToGlobal(QPoint(0, group->labelsButton()->height()));
    QVERIFY2(listTop.y() >= buttonBottom.y(), "the list opens below the button");
    list->toggleRow(1);  // uncheck "Draft"
    const std::optional<QStringList> filter = png->enabledLabelsIdentifiers();
    QVERIFY(filter);
    // The stored identifiers are resolved through the document. With "Draft" unchecked the set
    // holds "Logo" and also a null entry, which must be part of the comparison.
    QCOMPARE(f.document->objectsContainer()->labelsForUniqueIdentifiers(filter), (std::optional<QSet<ECLabel*>>(QSet<ECLabel*>{labels[0].get(), nullptr})));
    list->toggleRow(1);
    // With every row checked again the filter is gone altogether, not replaced by a list naming
    // all labels.
    QVERIFY(!png->enabledLabelsIdentifiers());
    // Another job closes the list first.
    sheet->jobConfigurationView()->setJob(ExportSheetFixture::job("ECPDFExportControllerJob"));
    QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
  }

  // Back and close close the open floating widgets before anything else.
  void floatingWidgetsCloseFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Back") << "Back";
    QTest::newRow("close") << "close";
  }
  void floatingWidgetsCloseFirst() {
    QFETCH(QString, how);
    ExportSheetFixture f;
    // Going back needs a mode selection to return to, so that case opens there, picks the first
    // mode and lets the transition finish before it uses the configuration view. The close case
    // opens on the batch page directly.
    ExportSheet* sheet = f.open(how == "Back", ECExportControllerMode::batch);
    if (how == "Back") {
      sheet->availableExportModesCollectionView()->selectItemsAtIndexes({0});
      f.settle();
    }
    auto* group = sheet->jobConfigurationView()->currentView()->findChild<ExportSheetJobConfigurationViewLabelsView*>();
    group->labelsButton()->click();
    QTRY_VERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    if (how == "Back") sheet->backToSelectExportMode();
    else sheet->close();
    QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
  }
};

int main(int argc, char** argv) {
  // The environment is isolated before QApplication exists, because Qt reads environment variables
  // while the application is being constructed.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestExportSheetJobs t;
  // qExec() returns the number of failed tests, so the process exits with zero only when none
  // failed.
  return QTest::qExec(&t, argc, argv);
}
#include "tst_jobs.moc"
