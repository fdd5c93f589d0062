/*
 * Edits one export job through three groups of controls: output size, background and labels. Each
 * constructor creates its controls, connects them and fills them from the job. An edit by the user
 * runs a handler that writes into the job and, where other controls depend on the value, shows the
 * job's values again. Values set by code must not come back as edits, which is ensured by the
 * choice of Qt signals, a signal blocker and the m_updating flag. The destructors call teardown
 * again, so it has to bear a second run; once it has released the job, the handlers write nothing.
 */
#include "ExportSheetJobConfigurationViewGroups.h"

#include "BaseFloatingWidget.h"
#include "ColorPickerControlView.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECDocument.h"
#include "ECMeasurementUnitManager.h"
#include "ECObjectsContainer.h"
#include "ExternalViewWidget.h"
#include "LabelsSelectionListView.h"
#include "Localized.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// The label's own font is copied and only its weight changed, so the heading keeps the family and
// size of the surrounding text.
QLabel* heading(const char* key, QWidget* parent) {
  auto* title = new QLabel(Localized(key), parent);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  return title;
}
}  // namespace

// --- Scaling ----------------------------------------------------------------------------------------------------

ExportSheetJobConfigurationViewScalingView::ExportSheetJobConfigurationViewScalingView(const ECExportJobRef& job, const ECRef<ECDocument>& document,
                                                                                       const QString& keyForZoomFactor, const QString& keyForDPI,
                                                                                       QWidget* parent)
    : QWidget(parent), m_job(job), m_document(document), m_keyForZoomFactor(keyForZoomFactor), m_keyForDPI(keyForDPI) {
  setObjectName(QStringLiteral("ExportSheetJobConfigurationViewScalingView"));
  // Has to exist before the fields are filled at the end of the constructor, because the width and
  // height texts and their unit come from it.
  m_measurementUnitManager = new ECMeasurementUnitManager(document, this);
  const auto field = [this](const char* name) {
    auto* f = new QLineEdit(this);
    f->setObjectName(QLatin1String(name));
    f->setAlignment(Qt::AlignRight);
    // textEdited fires for typing but not for setText, so refilling the other fields from
    // controlTextDidChange does not call it again.
    connect(f, &QLineEdit::textEdited, this, [this, f] { controlTextDidChange(f); });
    return f;
  };
  m_scaleTextField = field("scaleTextField");
  m_dpiTextField = field("dpiTextField");
  m_widthTextField = field("widthTextField");
  m_heightTextField = field("heightTextField");
  m_scaleUnitTextField = new QLabel(Localized("_ExportSheetJobConfigurationView_ScaleUnit"), this);
  m_dpiTextFieldLabel = new QLabel(Localized("_ExportJob_Resolution"), this);
  m_dpiUnitTextField = new QLabel(Localized("_ExportSheetJobConfigurationView_DPIUnit"), this);
  m_widthUnitTextField = new QLabel(this);
  m_heightUnitTextField = new QLabel(this);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(Localized("_ExportJob_Scale"), this), 0, 0);
  grid->addWidget(m_scaleTextField, 0, 1);
  grid->addWidget(m_scaleUnitTextField, 0, 2);
  grid->addWidget(m_dpiTextFieldLabel, 1, 0);
  grid->addWidget(m_dpiTextField, 1, 1);
  grid->addWidget(m_dpiUnitTextField, 1, 2);
  grid->addWidget(new QLabel(Localized("_ExportSheetJobConfigurationView_Width"), this), 2, 0);
  grid->addWidget(m_widthTextField, 2, 1);
  grid->addWidget(m_widthUnitTextField, 2, 2);
  grid->addWidget(new QLabel(Localized("_ExportSheetJobConfigurationView_Height"), this), 3, 0);
  grid->addWidget(m_heightTextField, 3, 1);
  grid->addWidget(m_heightUnitTextField, 3, 2);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading("_ExportSheetJobConfigurationView_Size", this));
  layout->addLayout(grid);
  // Hidden before the size hint is taken below, so the group's height leaves no room for the
  // resolution row.
  if (m_keyForDPI.isEmpty()) {
    m_dpiTextFieldLabel->hide();
    m_dpiTextField->hide();
    m_dpiUnitTextField->hide();
  }
  // The stack places each group at its own height, so the group has to take the height its layout
  // asks for here.
  resize(300, sizeHint().height());
  // With no field being edited, all four are filled from the job.
  updateTextFieldsWithEditedTextField(nullptr);
}

ExportSheetJobConfigurationViewScalingView::~ExportSheetJobConfigurationViewScalingView() { teardown(); }

// The fields are direct children of this view, although a nested grid places them, so the geometry
// returned is in the view's own coordinates.
QRect ExportSheetJobConfigurationViewScalingView::fieldColumn() {
  // Laid out now: the view may not have been shown at this width yet.
  layout()->invalidate();
  // invalidate drops the cached sizes and activate applies the layout at once instead of waiting
  // for the event loop; otherwise the geometry could still be that of an earlier width.
  layout()->activate();
  return m_scaleTextField->geometry();
}

void ExportSheetJobConfigurationViewScalingView::teardown() {
  if (m_measurementUnitManager) m_measurementUnitManager->teardown();
  m_job.reset();
  m_document.reset();
}

// Without a document or container this is QSizeF(), which is -1 by -1 and not zero. Callers can
// rely on the sign: such a side never exceeds the pixel cap, and controlTextDidChange rejects it
// with its side > 0 test.
QSizeF ExportSheetJobConfigurationViewScalingView::canvasSize() const {
  const ECObjectsContainer* container = m_document ? m_document->objectsContainer() : nullptr;
  return container ? container->size() : QSizeF();
}

// Without a job the scale counts as 1, so the size fields would show the plain canvas size.
double ExportSheetJobConfigurationViewScalingView::zoomFactorFromJob() const {
  return m_job ? m_job->valueForKey(m_keyForZoomFactor).toDouble() : 1.0;
}

// Zero stands for no resolution. setZoomFactorInJob therefore tests the key and not this value
// before it divides by 72.
double ExportSheetJobConfigurationViewScalingView::dpiFromJob() const {
  return (m_job && !m_keyForDPI.isEmpty()) ? m_job->valueForKey(m_keyForDPI).toDouble() : 0.0;
}

// The pixel size of a side is canvas side * dpi / 72 * scale. With a canvas of 1000 by 2000 at 144
// dpi, f is 2. A scale of 10 gives a width of 20000, so z drops to 7.5; the height is then 30000,
// so z drops to 3.75 and the height ends at exactly 15000.
void ExportSheetJobConfigurationViewScalingView::setZoomFactorInJob(double z) {
  if (!m_job) return;
  const QSizeF canvas = canvasSize();
  const double f = m_keyForDPI.isEmpty() ? 1.0 : dpiFromJob() / 72.0;
  // A division happens only after its product exceeded the cap, so the divisor cannot be zero
  // here. The height test below works with the z already reduced, which leaves the smaller of the
  // two limits.
  if (canvas.width() * f * z > maxPixelsPerSide) z = maxPixelsPerSide / (canvas.width() * f);
  if (canvas.height() * f * z > maxPixelsPerSide) z = maxPixelsPerSide / (canvas.height() * f);
  m_job->setValueForKey(m_keyForZoomFactor, z);
}

// Mirrors setZoomFactorInJob with the scale held fixed and the resolution reduced. With a canvas
// of 1000 by 500 at scale 2, 720 dpi gives s = 10 and a width of 20000; s becomes 7.5, the height
// of 7500 passes, and 540 dpi is stored.
void ExportSheetJobConfigurationViewScalingView::setDPIInJob(double d) {
  if (!m_job || m_keyForDPI.isEmpty()) return;
  const QSizeF canvas = canvasSize();
  double s = d / 72.0;
  const double z = zoomFactorFromJob();
  if (canvas.width() * z * s > maxPixelsPerSide) s = maxPixelsPerSide / (canvas.width() * z);
  if (canvas.height() * z * s > maxPixelsPerSide) s = maxPixelsPerSide / (canvas.height() * z);
  m_job->setValueForKey(m_keyForDPI, s * 72.0);
}

// Reads everything back from the job, so the fields show the scale and resolution after capping.
// The edited field is left alone, since rewriting it would reformat the text and move the cursor
// while the user types.
void ExportSheetJobConfigurationViewScalingView::updateTextFieldsWithEditedTextField(QLineEdit* edited) {
  const double z = zoomFactorFromJob(), d = dpiFromJob();
  const QSizeF canvas = canvasSize();
  const ECNumberFormatter numbers = numberFormatter();
  const ECNumberFormatter lengths = m_measurementUnitManager->numberFormatterForMeasurementUnit();
  if (edited != m_scaleTextField) m_scaleTextField->setText(numbers.stringFromNumber(z));
  if (edited != m_dpiTextField) m_dpiTextField->setText(numbers.stringFromNumber(d));
  // Width and height follow the scale but not the resolution: a canvas 800 wide at scale 1.5 shows
  // 1200 canvas units converted to the document's unit, whatever the dpi.
  if (edited != m_widthTextField) m_widthTextField->setText(lengths.stringFromNumber(m_measurementUnitManager->convertLengthFromCanvasToMeasurementUnit(canvas.width() * z)));
  if (edited != m_heightTextField) m_heightTextField->setText(lengths.stringFromNumber(m_measurementUnitManager->convertLengthFromCanvasToMeasurementUnit(canvas.height() * z)));
  const QString unit = m_measurementUnitManager->abbreviationForMeasurementUnit();
  m_widthUnitTextField->setText(unit);
  m_heightUnitTextField->setText(unit);
}

// Turns the edited text into a scale or resolution for the job. Text that is no number, or is zero
// or negative, leaves the job as it was, so a field emptied halfway through typing does no harm.
void ExportSheetJobConfigurationViewScalingView::controlTextDidChange(QLineEdit* o) {
  const QSizeF canvas = canvasSize();
  if (o == m_scaleTextField) {
    if (const auto v = numberFormatter().numberFromString(o->text()); v && *v > 0) setZoomFactorInJob(*v);
  } else if (o == m_dpiTextField) {
    if (const auto v = numberFormatter().numberFromString(o->text()); v && *v > 0) setDPIInJob(*v);
  } else if (o == m_widthTextField || o == m_heightTextField) {
    // Lengths are parsed with the unit's formatter, the one that wrote them, and not with the
    // plain one used for scale and resolution.
    const auto v = m_measurementUnitManager->numberFormatterForMeasurementUnit().numberFromString(o->text());
    const double side = o == m_widthTextField ? canvas.width() : canvas.height();
    // A canvas without extent has no scale that gives a size.
    if (v && side > 0) {
      // The canvas side is the size at scale 1, so the wanted length divided by it is the scale.
      // On a canvas 800 wide, an entry worth 1200 canvas units gives 1.5. The same scale serves
      // both sides, which keeps the proportions.
      const double c = m_measurementUnitManager->convertLengthToCanvasFromMeasurementUnit(*v);
      if (c > 0) setZoomFactorInJob(c / side);
    }
  }
  // Runs after rejected input too; the other fields then show the unchanged values of the job.
  updateTextFieldsWithEditedTextField(o);
}

// --- Background -------------------------------------------------------------------------------------------------

ExportSheetJobConfigurationViewBackgroundView::ExportSheetJobConfigurationViewBackgroundView(const ECExportJobRef& job, const ECRef<ECDocument>& document,
                                                                                             bool supportsTransparentBackground, QWidget* parent)
    : QWidget(parent), m_job(job), m_document(document), m_supportsTransparentBackground(supportsTransparentBackground) {
  setObjectName(QStringLiteral("ExportSheetJobConfigurationViewBackgroundView"));
  m_showBackgroundObjectsButton = new QCheckBox(Localized("_ExportJob_ShowBackgroundObjects"), this);
  m_showBackgroundObjectsButton->setObjectName(QStringLiteral("showBackgroundObjectsButton"));
  m_backgroundColorModePopupButton = new QComboBox(this);
  m_backgroundColorModePopupButton->setObjectName(QStringLiteral("backgroundColorModePopupButton"));
  // The mode number travels as item data because the order shown differs from the numbering: white
  // is the third item but mode 3, custom the fourth but mode 2. Code has to go through findData
  // and currentData, never through the index.
  m_backgroundColorModePopupButton->addItem(Localized("_ExportJob_BackgroundTransparent"), 0);
  m_backgroundColorModePopupButton->addItem(Localized("_ExportJob_BackgroundCanvas"), 1);
  m_backgroundColorModePopupButton->addItem(Localized("_ExportJob_BackgroundWhite"), 3);
  m_backgroundColorModePopupButton->addItem(Localized("_ExportJob_BackgroundCustom"), 2);
  // The transparent item only where the kind can be transparent.
  if (auto* model = qobject_cast<QStandardItemModel*>(m_backgroundColorModePopupButton->model())) {
    // Disabled and not removed, so the item stays at index 0 and can still be displayed if the
    // job's mode is 0.
    model->item(0)->setEnabled(m_supportsTransparentBackground);
  }
  // The handle is shared with the colour control. updateControls writes the job's colour into the
  // ECColor set here, and the control's action reads the user's choice back from it.
  m_handle = std::make_shared<ECColorHandle>(nullptr, nullptr);
  m_handle->setColor(std::make_shared<ECColor>(nullptr));
  m_customBackgroundColorPickerControlView = new ColorPickerControlView(QRect(0, 0, 44, 24), m_handle, this);
  m_customBackgroundColorPickerControlView->setObjectName(QStringLiteral("customBackgroundColorPickerControlView"));
  m_customBackgroundColorPickerControlView->setFixedSize(44, 24);
  m_customBackgroundColorPickerControlView->setShowColorsFromCanvasIfPossible(false);
  m_customBackgroundColorPickerControlView->setAction([this](ColorPickerControlView*) { customBackgroundColorPickerControlViewDidChange(); });
  connect(m_showBackgroundObjectsButton, &QCheckBox::toggled, this, [this] { showBackgroundObjectDidChange(); });
  // activated fires for a choice by the user but not for setCurrentIndex, so updateControls can
  // set the item without a blocker. The check box's toggled signal fires for both.
  connect(m_backgroundColorModePopupButton, &QComboBox::activated, this, [this] { backgroundColorModePopupButtonDidChange(); });
  auto* row = new QHBoxLayout;
  row->addWidget(m_backgroundColorModePopupButton, 1);
  row->addWidget(m_customBackgroundColorPickerControlView);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading("_ExportJob_Background", this));
  layout->addWidget(m_showBackgroundObjectsButton);
  layout->addLayout(row);
  resize(300, sizeHint().height());
  updateControls();
}

ExportSheetJobConfigurationViewBackgroundView::~ExportSheetJobConfigurationViewBackgroundView() { teardown(); }

// The colour control is a child widget and is destroyed after this class's own members, so its
// action, which captures this view, is removed first.
void ExportSheetJobConfigurationViewBackgroundView::teardown() {
  if (m_customBackgroundColorPickerControlView) m_customBackgroundColorPickerControlView->setAction({});
  m_job.reset();
  m_document.reset();
}

void ExportSheetJobConfigurationViewBackgroundView::updateControls() {
  if (!m_job) return;
  // Showing the job's values is no edit: the colour control's action must not write them back.
  m_updating = true;
  {
    // setChecked emits toggled when the state changes, which would write the value back into the
    // job. The inner braces end the block right after this one call.
    const QSignalBlocker block(m_showBackgroundObjectsButton);
    m_showBackgroundObjectsButton->setChecked(m_job->showBackgroundObjects());
  }
  const int mode = m_job->backgroundColorMode();
  // A mode that no item carries gives index -1, and the box then shows no choice.
  m_backgroundColorModePopupButton->setCurrentIndex(m_backgroundColorModePopupButton->findData(mode));
  if (m_handle->color()) m_handle->color()->setFromPlatformColor(m_job->platformCustomBackgroundColor());
  // The colour can be picked only in custom mode, which is 2; in the other modes the control still
  // displays the job's stored colour.
  m_customBackgroundColorPickerControlView->setEnabled(mode == 2);
  m_updating = false;
}

void ExportSheetJobConfigurationViewBackgroundView::showBackgroundObjectDidChange() {
  if (m_job) m_job->setShowBackgroundObjects(m_showBackgroundObjectsButton->isChecked());
}

// updateControls follows the write so that the colour control is enabled or disabled with the new
// mode: choosing the fourth item stores 2 and enables it.
void ExportSheetJobConfigurationViewBackgroundView::backgroundColorModePopupButtonDidChange() {
  if (!m_job) return;
  m_job->setBackgroundColorMode(m_backgroundColorModePopupButton->currentData().toInt());
  updateControls();
}

void ExportSheetJobConfigurationViewBackgroundView::customBackgroundColorPickerControlViewDidChange() {
  if (m_updating || !m_job || !m_handle->color()) return;
  m_job->setPlatformCustomBackgroundColor(m_handle->color()->platformColor());
}

// --- Labels -----------------------------------------------------------------------------------------------------

ExportSheetJobConfigurationViewLabelsView::ExportSheetJobConfigurationViewLabelsView(const ECExportJobRef& job, const ECRef<ECDocument>& document,
                                                                                     QWidget* parent)
    : QWidget(parent), m_job(job), m_document(document) {
  setObjectName(QStringLiteral("ExportSheetJobConfigurationViewLabelsView"));
  m_labelsButton = new QPushButton(Localized("_ExportSheetJobConfigurationView_LabelsButton"), this);
  m_labelsButton->setObjectName(QStringLiteral("labelsButton"));
  m_summary = new QLabel(this);
  m_summary->setWordWrap(true);
  connect(m_labelsButton, &QPushButton::clicked, this, [this] { manageSelectedLabels(m_labelsButton); });
  auto* row = new QHBoxLayout;
  row->addWidget(m_labelsButton);
  row->addWidget(m_summary, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading("_ExportSheetJobConfigurationView_Labels", this));
  layout->addLayout(row);
  resize(300, sizeHint().height());
  updateSummary();
}

ExportSheetJobConfigurationViewLabelsView::~ExportSheetJobConfigurationViewLabelsView() { teardown(); }

LabelsSelectionListView* ExportSheetJobConfigurationViewLabelsView::labelsSelectionListView() const { return m_labelsSelectionListView; }

// A missing job or identifiers that test false mean no restriction, and the text then says that
// all labels are used.
void ExportSheetJobConfigurationViewLabelsView::updateSummary() {
  m_summary->setText(m_job && m_job->enabledLabelsIdentifiers() ? Localized("_ExportSheetJobConfigurationView_SomeLabels")
                                                                : Localized("_ExportSheetJobConfigurationView_AllLabels"));
}

// Builds the list at the first opening and reuses it later, so the job's labels are loaded into it
// just once; after that the list's own changes are what update the job. Should the list have been
// destroyed meanwhile, the QPointer is null and it is built anew.
void ExportSheetJobConfigurationViewLabelsView::manageSelectedLabels(QWidget* sender) {
  ECObjectsContainer* container = m_document ? m_document->objectsContainer() : nullptr;
  if (!container || !m_job) return;
  if (!m_labelsSelectionListView) {
    // The list belongs to this group; the floating widget only shows it.
    m_labelsSelectionListView = new LabelsSelectionListView(QRect(0, 0, 350, 300), m_document->objectsContainerRef(), this);
    m_labelsSelectionListView->hide();
    // Set before the signal is connected, so filling in the job's labels does not write them back.
    m_labelsSelectionListView->setSelectedLabelsForUseForObjectsContainer(container->labelsForUniqueIdentifiers(m_job->enabledLabelsIdentifiers()));
    connect(m_labelsSelectionListView, &LabelsSelectionListView::selectedLabelsChanged, this, [this] { selectedLabelsDidChange(); });
  }
  // Has to come before the list is released below. The close handler of an earlier widget takes
  // back a list without a parent, so closing after setParent(nullptr) could pull the list into the
  // group again.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  m_labelsSelectionListView->setParent(nullptr);
  auto* widget = new ExternalViewWidget(m_labelsSelectionListView);
  // Takes the list back only if it has no parent at that moment, so a list that already sits
  // elsewhere is not torn away. With this group as context, the handler no longer runs once the
  // group is destroyed.
  connect(widget, &BaseFloatingWidget::widgetDidCloseSignal, this, [this] {
    // Back to the group, which keeps it for the next opening.
    if (m_labelsSelectionListView && !m_labelsSelectionListView->parentWidget()) {
      m_labelsSelectionListView->setParent(this);
      m_labelsSelectionListView->hide();
    }
  });
  widget->showAttachedToView(sender, QSizeF(), BaseFloatingWidget::MinYEdge);
}

// The job stores identifiers, not label objects, so the container translates the selection, the
// reverse of what is done when the list is first filled.
void ExportSheetJobConfigurationViewLabelsView::selectedLabelsDidChange() {
  ECObjectsContainer* container = m_document ? m_document->objectsContainer() : nullptr;
  if (!container || !m_job || !m_labelsSelectionListView) return;
  m_job->setEnabledLabelsIdentifiers(container->uniqueIdentifiersForLabels(m_labelsSelectionListView->selectedLabelsForUseForObjectsContainer()));
  updateSummary();
}

void ExportSheetJobConfigurationViewLabelsView::teardown() {
  if (m_labelsSelectionListView) {
    // Cut off first, so that nothing the list signals during its own teardown reaches
    // selectedLabelsDidChange and alters the job.
    m_labelsSelectionListView->disconnect(this);
    m_labelsSelectionListView->teardown();
    // The list is deleted here if it is parentless or belongs to this group. Under another parent,
    // such as an open floating widget, it is left to that parent. Clearing the pointer below makes
    // a second teardown skip this block.
    if (!m_labelsSelectionListView->parentWidget() || m_labelsSelectionListView->parentWidget() == this) m_labelsSelectionListView->deleteLater();
    m_labelsSelectionListView = nullptr;
  }
  m_job.reset();
  m_document.reset();
}
