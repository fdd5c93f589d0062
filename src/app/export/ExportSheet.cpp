/*
 * Builds the export sheet's three front views, the mode selection, the export view and the
 * progress of a run, and moves between them. loadNib makes them hidden, nibDidLoad connects them,
 * and sheetWillAppear shows the first one. From then on presentFrontContentView does each change,
 * with m_currentFrontSubView as the view now in front. Choosing a mode sets m_exportMode and
 * enters the export view, whose jobs are loaded for that mode. While m_running is set the sheet
 * cannot be closed; closing stores the jobs in the document.
 */
#include "ExportSheet.h"

#include "Animator.h"
#include "BaseFloatingWidget.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ExportSheetJobConfigurationView.h"
#include "ExportSheetJobListView.h"
#include "ExportSheetPreviewView.h"
#include "ExportSheetSelectExportModeCollectionViewItem.h"
#include "Localized.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// The bars count in whole steps, so a progress of 0.25 is stored as 250 and read back as 0.25.
constexpr int kProgressSteps = 1000;
constexpr int kSlideMs = 300;

// The export view's measures, in points: its margins, the widths of the job list and the configuration view
// and the 12 points between them and the preview, the bottom row's height, the preview progress bar and its
// text, and the buttons' least width (a longer title widens its button).
constexpr QMargins kExportViewMargins(20, 20, 20, 16);
constexpr int kExportViewRowSpacing = 16;
constexpr int kJobListWidth = 300;
constexpr int kConfigurationWidth = 360;
constexpr int kColumnSpacing = 12;
constexpr int kHintInset = 20;
constexpr int kBottomRowHeight = 32;
constexpr QSize kPreviewProgressSize(160, 16);
constexpr int kPreviewProgressSpacing = 10;
constexpr int kPreviewProgressTextHeight = 28;
constexpr int kButtonWidth = 110;
constexpr int kButtonSpacing = 8;

// Filled by position in loadNib. The first three fields have the same type, so a swapped order
// there would compile and misplace the views.
struct ExportViewParts {
  QWidget* jobList;
  QWidget* preview;
  QWidget* configuration;
  QLabel* hint;
  QProgressBar* progress;
  QLabel* progressText;
  QList<QPushButton*> buttons;  // left to right; Back and Cancel share a place, one of them shown
};

// Goes down through nested layouts, because invalidating the outer one does not clear what the
// inner ones have cached. A widget's item has no layout and ends the descent.
void invalidateAll(QLayoutItem* item) {
  item->invalidate();
  if (QLayout* layout = item->layout()) {
    for (int i = 0; i < layout->count(); ++i) invalidateAll(layout->itemAt(i));
  }
}

// A view whose parts are laid out on its resizes and when the sheet asks, not on every change of a part's
// size: the preview's owner sizes its visible area in between, and a progress text changes while it runs.
class LayoutView : public QWidget {
 public:
  using QWidget::QWidget;
  // Owned here and not installed on the widget, so Qt does not run it by itself. For the same
  // reason the parts must already be children of the view: this layout does not adopt them.
  std::unique_ptr<QLayout> parts;
  void relayout() {
    if (!parts) return;
    invalidateAll(parts.get());  // parts shown, hidden or retitled since; nothing else tells these layouts
    // Comes after the invalidation, as a box layout skips the work when its rectangle is unchanged
    // and it is not marked dirty. Showing the job list without a resize would then move nothing.
    parts->setGeometry(rect());
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }
};

// A hidden widget normally gives up its room in a layout; with this policy it keeps it.
QSizePolicy keptWhenHidden(QSizePolicy policy) {
  policy.setRetainSizeWhenHidden(true);
  return policy;
}

// The list, the preview (or the hint in its place) and the configuration in a row over the bottom row: the
// preview's progress in its left half, the buttons at the right. Without the list the preview takes its place.
void layOutExportView(LayoutView* view, const ExportViewParts& parts) {
  auto* column = new QVBoxLayout();
  // The view takes ownership before the layout is filled; the rows added below belong to the
  // column.
  view->parts.reset(column);
  column->setContentsMargins(kExportViewMargins);
  column->setSpacing(kExportViewRowSpacing);
  auto* top = new QHBoxLayout();
  top->setSpacing(kColumnSpacing);
  parts.jobList->setFixedWidth(kJobListWidth);
  // The list does not keep its room when hidden, and the preview's place has the only stretch in
  // the row. In a view 1000 wide, 960 remain inside the margins: with the list the preview gets
  // 960 - 300 - 360 - 24 = 276, without it 960 - 360 - 12 = 588.
  top->addWidget(parts.jobList);
  auto* previewPlace = new QGridLayout();  // the preview and the hint take turns in one place
  // Ignored in both directions, so the preview's own size hint cannot push the columns or the
  // bottom row. It fills whatever is left.
  parts.preview->setSizePolicy(keptWhenHidden(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored)));
  previewPlace->addWidget(parts.preview, 0, 0);
  auto* hintRow = new QHBoxLayout();
  hintRow->setContentsMargins(kHintInset, 0, kHintInset, 0);
  // Ignored for the same reason: the wrapped text takes the cell's size and does not set it.
  parts.hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  hintRow->addWidget(parts.hint);
  previewPlace->addLayout(hintRow, 0, 0);
  top->addLayout(previewPlace, 1);
  parts.configuration->setFixedWidth(kConfigurationWidth);
  top->addWidget(parts.configuration);
  column->addLayout(top, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(0);
  auto* progressHalf = new QHBoxLayout();
  progressHalf->setSpacing(kPreviewProgressSpacing);
  // The progress comes and goes; nothing beside it moves. A long progress text is cut at the half's end.
  parts.progress->setFixedSize(kPreviewProgressSize);
  parts.progress->setSizePolicy(keptWhenHidden(parts.progress->sizePolicy()));
  parts.progressText->setFixedHeight(kPreviewProgressTextHeight);
  parts.progressText->setSizePolicy(keptWhenHidden(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed)));
  progressHalf->addWidget(parts.progress, 0, Qt::AlignVCenter);
  progressHalf->addWidget(parts.progressText, 1, Qt::AlignVCenter);
  // Equal stretch and no spacing give both halves the same width as long as their contents fit:
  // 480 each in a view 1000 wide, where two buttons need at least 110 + 8 + 110 = 228.
  bottom->addLayout(progressHalf, 1);
  auto* buttonsHalf = new QHBoxLayout();
  buttonsHalf->setSpacing(kButtonSpacing);
  buttonsHalf->addStretch(1);
  // Unlike the progress parts, the buttons do not keep their room when hidden. The hidden one of
  // Back and Cancel therefore leaves no gap beside Export.
  for (QPushButton* button : parts.buttons) {
    button->setMinimumWidth(kButtonWidth);
    button->setFixedHeight(kBottomRowHeight);
    buttonsHalf->addWidget(button);
  }
  bottom->addLayout(buttonsHalf, 1);
  column->addLayout(bottom);
}

// The front container keeps the shown view at its bounds, by hand since a slide moves it.
class FrontContainerView : public QWidget {
 public:
  using QWidget::QWidget;
  // Set by presentFrontContentView to the incoming view; one that is deleted leaves null here, and
  // a resize then does nothing.
  QPointer<QWidget> shown;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (shown) shown->setGeometry(rect());
  }
};

}  // namespace

// Only keeps its arguments; the views come later, in loadNib. The mode counts at once when the
// sheet opens straight into the export view, otherwise the chosen tile replaces it.
ExportSheet::ExportSheet(const ECRef<ECDocument>& document, bool presentExportSelectionAtStart,
                         ECExportControllerMode mode, QObject* parent)
    : BaseSheet(parent),
      m_document(document),
      m_presentExportSelectionAtStart(presentExportSelectionAtStart),
      m_exportMode(mode) {}

ExportSheet::~ExportSheet() {
  teardownSelectExportModeContentView();
  teardownExportContentView();
}

QWidget* ExportSheet::frontContainerView() const { return m_frontContainerView; }
QWidget* ExportSheet::selectExportModeContentView() const { return m_selectExportModeContentView; }
ExportSheetSelectExportModeCollectionView* ExportSheet::availableExportModesCollectionView() const { return m_availableExportModesCollectionView; }
QPushButton* ExportSheet::selectCancelButton() const { return m_selectCancelButton; }
QWidget* ExportSheet::exportContentView() const { return m_exportContentView; }
ExportSheetPreviewView* ExportSheet::previewView() const { return m_previewView; }
ExportSheetJobListView* ExportSheet::jobListView() const { return m_jobListView; }
ExportSheetJobConfigurationView* ExportSheet::jobConfigurationView() const { return m_jobConfigurationView; }
QPushButton* ExportSheet::exportButton() const { return m_exportButton; }
QPushButton* ExportSheet::exportBackButton() const { return m_exportBackButton; }
QPushButton* ExportSheet::exportCancelButton() const { return m_exportCancelButton; }
QLabel* ExportSheet::addJobInformativeLabel() const { return m_addJobInformativeLabel; }
QWidget* ExportSheet::exportProgressContentView() const { return m_exportProgressContentView; }

QString ExportSheet::nibName() const { return QStringLiteral("ExportSheet"); }

QString ExportSheet::title() const { return Localized("_ExportSheet_Title"); }

// Derived from the window the sheet hangs on: 1200 x 900 gives 1198 x 832. Without a window it
// falls back to a fixed size.
QSizeF ExportSheet::initialSize() const {
  // The window's own size: its decorations are the window manager's, and differ between desktops.
  const QWidget* window = windowForSheet() ? windowForSheet()->window() : nullptr;
  if (!window) return QSizeF(1000, 660);
  const QSize frame = window->size();
  return QSizeF(frame.width() - 2, frame.height() - 68);
}

// Makes the views and connects the buttons, but loads no jobs or modes yet. The three front views
// are siblings in the front container, which has no layout: their geometry comes from
// presentFrontContentView and the container's resizes. Each is hidden at the end of its block, so
// nothing shows until one is presented.
bool ExportSheet::loadNib(QWidget* contentView) {
  auto* outer = new QVBoxLayout(contentView);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* front = new FrontContainerView(contentView);
  front->setObjectName(QStringLiteral("frontContainerView"));
  outer->addWidget(front);
  m_frontContainerView = front;

  // The mode selection.
  auto* select = new QWidget(front);
  select->setObjectName(QStringLiteral("selectExportModeContentView"));
  auto* selectLayout = new QVBoxLayout(select);
  selectLayout->setContentsMargins(20, 20, 20, 20);
  auto* heading = new QLabel(Localized("_ExportSheet_SelectModeHeading"), select);
  QFont headingFont = heading->font();
  headingFont.setPixelSize(17);
  headingFont.setBold(true);
  heading->setFont(headingFont);
  selectLayout->addWidget(heading);
  m_availableExportModesCollectionView = new ExportSheetSelectExportModeCollectionView(select);
  m_availableExportModesCollectionView->setObjectName(QStringLiteral("availableExportModesCollectionView"));
  selectLayout->addWidget(m_availableExportModesCollectionView, 1);
  auto* selectButtons = new QHBoxLayout;
  selectButtons->addStretch();
  m_selectCancelButton = new QPushButton(Localized("_Common_Cancel"), select);
  m_selectCancelButton->setObjectName(QStringLiteral("selectCancelButton"));
  connect(m_selectCancelButton, &QPushButton::clicked, this, [this] { close(m_selectCancelButton); });
  selectButtons->addWidget(m_selectCancelButton);
  selectLayout->addLayout(selectButtons);
  select->hide();
  m_selectExportModeContentView = select;

  // The export view: list, preview and configuration placed by mode.
  auto* exportView = new LayoutView(front);
  exportView->setObjectName(QStringLiteral("exportContentView"));
  m_jobListView = new ExportSheetJobListView(exportView);
  m_jobListView->setExportSheet(this);
  m_previewView = new ExportSheetPreviewView(exportView);
  m_previewView->setExportSheet(this);
  m_jobConfigurationView = new ExportSheetJobConfigurationView(exportView);
  m_jobConfigurationView->setExportEheet(this);
  m_addJobInformativeLabel = new QLabel(Localized("_ExportSheet_AddJobInformative"), exportView);
  m_addJobInformativeLabel->setObjectName(QStringLiteral("addJobInformativeLabel"));
  m_addJobInformativeLabel->setAlignment(Qt::AlignCenter);
  m_addJobInformativeLabel->setWordWrap(true);
  m_addJobInformativeLabel->hide();
  m_progressIndicatorForPreview = new QProgressBar(exportView);
  m_progressIndicatorForPreview->setRange(0, kProgressSteps);
  m_progressIndicatorForPreview->setTextVisible(false);
  m_progressLabelTextFieldForPreview = new QLabel(exportView);
  m_exportButton = new QPushButton(Localized("_ExportSheet_ExportButton"), exportView);
  m_exportButton->setObjectName(QStringLiteral("exportButton"));
  // The default button, so Return in the sheet starts the export.
  m_exportButton->setDefault(true);
  m_exportBackButton = new QPushButton(Localized("_Common_Back"), exportView);
  m_exportBackButton->setObjectName(QStringLiteral("exportBackButton"));
  m_exportCancelButton = new QPushButton(Localized("_Common_Cancel"), exportView);
  m_exportCancelButton->setObjectName(QStringLiteral("exportCancelButton"));
  connect(m_exportButton, &QPushButton::clicked, this, [this] { performExport(m_exportButton); });
  connect(m_exportBackButton, &QPushButton::clicked, this, [this] { backToSelectExportMode(m_exportBackButton); });
  connect(m_exportCancelButton, &QPushButton::clicked, this, [this] { close(m_exportCancelButton); });
  // The order is the one on screen, from left to right, with Export at the outer end.
  const QList<QPushButton*> buttons{m_exportBackButton, m_exportCancelButton, m_exportButton};
  layOutExportView(exportView, {m_jobListView, m_previewView, m_jobConfigurationView, m_addJobInformativeLabel,
                                m_progressIndicatorForPreview, m_progressLabelTextFieldForPreview, buttons});
  exportView->hide();
  m_exportContentView = exportView;

  // The progress of a run.
  auto* progress = new QWidget(front);
  progress->setObjectName(QStringLiteral("exportProgressContentView"));
  auto* progressLayout = new QVBoxLayout(progress);
  progressLayout->addStretch();
  m_progressLabelTextFieldForExport = new QLabel(progress);
  m_progressLabelTextFieldForExport->setAlignment(Qt::AlignCenter);
  m_progressIndicatorForExport = new QProgressBar(progress);
  m_progressIndicatorForExport->setRange(0, kProgressSteps);
  m_progressIndicatorForExport->setTextVisible(false);
  m_progressIndicatorForExport->setFixedWidth(420);
  progressLayout->addWidget(m_progressLabelTextFieldForExport);
  progressLayout->addWidget(m_progressIndicatorForExport, 0, Qt::AlignHCenter);
  progressLayout->addStretch();
  progress->hide();
  m_exportProgressContentView = progress;
  return true;
}

// Runs once the views exist, as both init methods use them. The -1 hides the preview's bar and
// text until a progress is reported.
void ExportSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  setProgressForPreview(-1);
  initSelectExportModeContentView();
  initExportContentView();
}

// On the first call there is no view in front yet, so the first view appears in place, without a
// slide, whichever way it is asked for.
void ExportSheet::sheetWillAppear() {
  BaseSheet::sheetWillAppear();
  if (m_presentExportSelectionAtStart) presentFrontContentView(m_selectExportModeContentView, false);
  else enterExportContentViewWithCurrentSettings();
}

// Refused during a run, so runDidComplete has to clear m_running before it calls this. The jobs
// are stored first, while the list still holds them.
void ExportSheet::close(QObject* sender) {
  if (m_running) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  saveCurrentJobsBackToDocument();
  BaseSheet::close(sender);
}

void ExportSheet::cancelOperation() {
  if (m_running) return;
  close(this);
}

// Visibility is set before the relayout, which reads it: a hidden list gives its room to the
// preview. The relayout is called by hand because LayoutView does not react to a part being shown
// or hidden.
void ExportSheet::layoutExportContentView() {
  // The preview takes the list's place in a single mode, the room between list and configuration in batch.
  m_jobListView->setVisible(m_exportMode == ECExportControllerMode::batch);
  if (auto* view = dynamic_cast<LayoutView*>(m_exportContentView.data())) view->relayout();
}

// --- Mode selection -----------------------------------------------------------------------------------------------

void ExportSheet::initSelectExportModeContentView() {
  // The functions hold a plain this, so the collection view must not ask them once the sheet is
  // gone. The source is set before reloadData, which needs it to make the tiles.
  ExportSheetSelectExportModeCollectionView::DataSource source;
  source.numberOfItems = [this] { return collectionViewNumberOfItemsInSection(); };
  source.itemAtIndex = [this](int index, QWidget* parent) { return collectionViewItemForRepresentedObjectAtIndex(index, parent); };
  source.didSelect = [this](const QList<int>& indexes) { collectionViewDidSelectItemsAtIndexPaths(indexes); };
  m_availableExportModesCollectionView->setDataSource(std::move(source));
  m_availableExportModesCollectionView->reloadData();
}

int ExportSheet::collectionViewNumberOfItemsInSection() const { return int(ECExportController::allAvailableExportControllerModeEnumNumbers().size()); }

// The tile carries its mode, and the selection later reads it back from there. An index outside
// the list gives null, not a tile without a mode.
ExportSheetSelectExportModeCollectionViewItem* ExportSheet::collectionViewItemForRepresentedObjectAtIndex(int index, QWidget* parent) {
  const QList<ECExportControllerMode> modes = ECExportController::allAvailableExportControllerModeEnumNumbers();
  if (index < 0 || index >= modes.size()) return nullptr;
  auto* item = new ExportSheetSelectExportModeCollectionViewItem(parent);
  item->configureWithMode(modes[index]);
  return item;
}

void ExportSheet::collectionViewDidSelectItemsAtIndexPaths(const QList<int>& indexes) {
  // Anything but a single tile is ignored, which also covers the empty selection left by
  // deselectAll below.
  if (indexes.size() != 1) return;
  const QList<ExportSheetSelectExportModeCollectionViewItem*> items = m_availableExportModesCollectionView->items();
  if (indexes.first() < 0 || indexes.first() >= items.size()) return;
  // Set before entering the export view, which loads the controller, the jobs and the layout for
  // this mode.
  m_exportMode = items[indexes.first()]->mode();
  enterExportContentViewWithCurrentSettings();
  // So that the same tile can be chosen again after Back.
  m_availableExportModesCollectionView->deselectAll();
}

// --- Presentation ---------------------------------------------------------------------------------------------------

void ExportSheet::presentFrontContentView(QWidget* view, bool rightToLeft) {
  auto* front = static_cast<FrontContainerView*>(m_frontContainerView.data());
  if (!front || !view) return;
  QPointer<QWidget> old = m_currentFrontSubView;
  if (old == view) return;
  m_currentFrontSubView = view;
  // Set before a slide starts, so that a resize meanwhile goes to the incoming view.
  front->shown = view;
  const QRect bounds = front->rect();
  // With no old view, with animations off or with the container not visible, the change is made at
  // once. The new view is shown before the old one is hidden.
  if (!old || !Animator::animatesInterface() || !front->isVisible()) {
    view->setGeometry(bounds);
    view->show();
    view->raise();
    if (old) old->hide();
    return;
  }
  const int width = bounds.width();
  // The animation below has no start value and so begins at the current geometry; the view must be
  // placed outside first.
  view->setGeometry(bounds.translated(rightToLeft ? width : -width, 0));
  view->show();
  view->raise();
  auto* fade = new QGraphicsOpacityEffect(old);
  fade->setOpacity(1);
  // The old view now owns the effect, which is why it is ended through setGraphicsEffect and not
  // deleted here.
  old->setGraphicsEffect(fade);
  auto* group = new QParallelAnimationGroup(this);
  auto* in = new QPropertyAnimation(view, "geometry", group);
  in->setDuration(kSlideMs);
  in->setEndValue(bounds);
  auto* out = new QPropertyAnimation(old, "pos", group);
  out->setDuration(kSlideMs);
  out->setEndValue(old->pos() + QPoint(rightToLeft ? -old->width() : old->width(), 0));
  auto* alpha = new QPropertyAnimation(fade, "opacity", group);
  alpha->setDuration(kSlideMs);
  alpha->setEndValue(0.0);
  // A count, not a flag, since a second slide can start before the first has finished.
  ++m_runningTransitions;
  // Each transition removes its own outgoing view, unless that view has been brought back meanwhile.
  connect(group, &QAbstractAnimation::finished, this, [this, old, group] {
    --m_runningTransitions;
    if (old) {
      // Needed for a view that was brought back as well: the effect has reached opacity 0 and
      // would keep it invisible.
      old->setGraphicsEffect(nullptr);
      if (old != m_currentFrontSubView) old->hide();
    }
    // The end geometry was fixed when the slide began. If the container was resized since, the
    // front view would otherwise rest at the old size.
    if (m_currentFrontSubView) m_currentFrontSubView->setGeometry(m_frontContainerView->rect());
    // Deleted later, as this runs inside the group's own finished signal.
    group->deleteLater();
  });
  group->start();
}

// --- Progress ----------------------------------------------------------------------------------------------------------

void ExportSheet::setProgressForPreview(double progress) {
  if (!m_progressIndicatorForPreview) return;
  if (progress >= 0) {
    m_progressIndicatorForPreview->setValue(int(std::lround(std::min(progress, 1.0) * kProgressSteps)));
    m_progressIndicatorForPreview->show();
    m_progressLabelTextFieldForPreview->show();
  } else {
    m_progressIndicatorForPreview->hide();
    m_progressLabelTextFieldForPreview->hide();
  }
}

// Reads the bar back, so the result has steps of a thousandth: 0.3337 comes back as 0.334. Hiding
// the bar does not reset it, so the last value can still be read.
double ExportSheet::progressForPreview() const {
  return m_progressIndicatorForPreview ? double(m_progressIndicatorForPreview->value()) / kProgressSteps : 0.0;
}

void ExportSheet::setProgressLabelForPreview(const QString& label) {
  if (m_progressLabelTextFieldForPreview) m_progressLabelTextFieldForPreview->setText(label);
}

QString ExportSheet::progressLabelForPreview() const { return m_progressLabelTextFieldForPreview ? m_progressLabelTextFieldForPreview->text() : QString(); }

// Clamped at both ends. Unlike in the preview, a negative value does not hide the bar but sets it
// to 0.
void ExportSheet::setExportProgress(double progress) {
  if (m_progressIndicatorForExport) m_progressIndicatorForExport->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * kProgressSteps)));
}

double ExportSheet::exportProgress() const {
  return m_progressIndicatorForExport ? double(m_progressIndicatorForExport->value()) / kProgressSteps : 0.0;
}

void ExportSheet::setExportProgressLabel(const QString& label) {
  if (m_progressLabelTextFieldForExport) m_progressLabelTextFieldForExport->setText(label);
}

QString ExportSheet::exportProgressLabel() const { return m_progressLabelTextFieldForExport ? m_progressLabelTextFieldForExport->text() : QString(); }
