/*
 * Edits a document's canvas: its size, measurement unit, background and guide colours, rulers and
 * clipping. loadNib() builds the controls, nibDidLoad() fills them from the container, and
 * sheetDidAppear() opens the undo group that spans the edits. Each control writes its change to
 * the container or document at once, so OK only has to close the group, while Cancel closes the
 * sheet and then cancels the group. The container holds sizes in canvas units; the unit manager
 * converts them for the text fields and reports unit changes back to the sheet.
 */
#include "EditCanvasSheet.h"

#include "Alert.h"
#include "CanvasView.h"
#include "ColorWell.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "EditingSheetSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

EditCanvasSheet::EditCanvasSheet(const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, CanvasView* canvasView,
                                 QObject* parent)
    : BaseSheet(parent), m_container(container), m_document(document), m_canvasView(canvasView) {
  m_unitManager = std::make_unique<ECMeasurementUnitManager>(document);
  // As a delegate the sheet hears of unit changes and refreshes its fields, so
  // measurementUnitsChanged() only has to change the document.
  m_unitManager->addDelegate(this);
}

// Covers a sheet destroyed without being closed. After a normal close() the group's close and the
// manager's teardown run here a second time, so both have to put up with being repeated.
EditCanvasSheet::~EditCanvasSheet() {
  m_group.close();
  if (m_unitManager) m_unitManager->teardown();
}

QString EditCanvasSheet::title() const { return Localized("_EditCanvasSheet_Title"); }

// Builds the controls in code, with row counting down the grid. No values are set here; that is
// left to nibDidLoad(), which runs with the connections already in place.
bool EditCanvasSheet::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(14);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(10);
  layout->addLayout(grid);
  int row = 0;

  grid->addWidget(new QLabel(Localized("_EditCanvasSheet_Width"), contentView), row, 0, Qt::AlignRight);
  m_sizeX = new QLineEdit(contentView);
  m_sizeX->setObjectName(QStringLiteral("sizeXTextField"));
  m_sizeX->setAlignment(Qt::AlignRight);
  m_sizeX->setMinimumWidth(90);
  grid->addWidget(m_sizeX, row, 1);
  m_sizeXLabel = new QLabel(contentView);
  grid->addWidget(m_sizeXLabel, row, 2);
  m_suggestions = new QPushButton(Localized("_EditCanvasSheet_SizeSuggestions"), contentView);
  m_suggestions->setObjectName(QStringLiteral("sizeSuggestionsPopUpButton"));
  // In a QDialog an auto-default button can be triggered by Return, which would open the menu or
  // resize the canvas while the user is typing a size.
  m_suggestions->setAutoDefault(false);
  grid->addWidget(m_suggestions, row, 3);
  ++row;
  grid->addWidget(new QLabel(Localized("_EditCanvasSheet_Height"), contentView), row, 0, Qt::AlignRight);
  m_sizeY = new QLineEdit(contentView);
  m_sizeY->setObjectName(QStringLiteral("sizeYTextField"));
  m_sizeY->setAlignment(Qt::AlignRight);
  grid->addWidget(m_sizeY, row, 1);
  m_sizeYLabel = new QLabel(contentView);
  grid->addWidget(m_sizeYLabel, row, 2);
  ++row;
  grid->addWidget(new QLabel(Localized("_EditCanvasSheet_Unit"), contentView), row, 0, Qt::AlignRight);
  m_units = new QComboBox(contentView);
  m_units->setObjectName(QStringLiteral("measurementUnitsPopupButton"));
  grid->addWidget(m_units, row, 1, 1, 2);
  ++row;
  auto* fitRow = new QHBoxLayout();
  auto* fitObjects = new QPushButton(Localized("_EditCanvasSheet_FitToObjects"), contentView);
  fitObjects->setObjectName(QStringLiteral("sizeCanvasToFitButton"));
  fitObjects->setAutoDefault(false);
  auto* fitWindow = new QPushButton(Localized("_EditCanvasSheet_FitToWindow"), contentView);
  fitWindow->setObjectName(QStringLiteral("sizeCanvasToFitWindowSizeButton"));
  fitWindow->setAutoDefault(false);
  fitRow->addWidget(fitObjects);
  fitRow->addWidget(fitWindow);
  fitRow->addStretch(1);
  grid->addLayout(fitRow, row, 1, 1, 3);
  ++row;

  grid->addWidget(new QLabel(Localized("_EditCanvasSheet_BackgroundColor"), contentView), row, 0, Qt::AlignRight);
  m_backgroundWell = new ColorWell(contentView);
  m_backgroundWell->setObjectName(QStringLiteral("backgroundColorWell"));
  grid->addWidget(m_backgroundWell, row, 1, Qt::AlignLeft);
  ++row;
  grid->addWidget(new QLabel(Localized("_EditCanvasSheet_RulerGuideColor"), contentView), row, 0, Qt::AlignRight);
  m_guideWell = new ColorWell(contentView);
  m_guideWell->setObjectName(QStringLiteral("rulerGuideColorWell"));
  grid->addWidget(m_guideWell, row, 1, Qt::AlignLeft);
  ++row;
  m_showRulers = new QCheckBox(Localized("_EditCanvasSheet_ShowRulers"), contentView);
  m_showRulers->setObjectName(QStringLiteral("showRulersCheckbox"));
  grid->addWidget(m_showRulers, row, 1, 1, 3);
  ++row;
  grid->addWidget(new QLabel(Localized("_EditCanvasSheet_RulerOpacity"), contentView), row, 0, Qt::AlignRight);
  m_opacity = new QSlider(Qt::Horizontal, contentView);
  m_opacity->setObjectName(QStringLiteral("rulerOpacitySlider"));
  // The slider works in whole percent, while the container keeps the opacity as 0 to 1.
  m_opacity->setRange(0, 100);
  grid->addWidget(m_opacity, row, 1, 1, 3);
  ++row;
  m_clip = new QCheckBox(Localized("_EditCanvasSheet_ClipToBounds"), contentView);
  m_clip->setObjectName(QStringLiteral("clipToBoundsCheckbox"));
  grid->addWidget(m_clip, row, 1, 1, 3);
  grid->setColumnStretch(3, 1);

  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  layout->addLayout(buttons);
  addSheetButtons(contentView, buttons,
                  {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { cancel(this); }, false},
                   {QStringLiteral("OKButton"), Localized("_Common_OK"), [this] { close(this); }, true}});

  // textEdited, activated and clicked come only from the user, not from setText(),
  // setCurrentIndex() or setChecked(), so filling these controls in code doesn't write back to the
  // container.
  connect(m_sizeX, &QLineEdit::textEdited, this, &EditCanvasSheet::sizeTextDidChange);
  connect(m_sizeY, &QLineEdit::textEdited, this, &EditCanvasSheet::sizeTextDidChange);
  connect(m_units, &QComboBox::activated, this, &EditCanvasSheet::measurementUnitsChanged);
  connect(fitObjects, &QPushButton::clicked, this, &EditCanvasSheet::sizeCanvasToFit);
  connect(fitWindow, &QPushButton::clicked, this, &EditCanvasSheet::sizeCanvasToFitWindowSize);
  connect(m_backgroundWell, &ColorWell::colorChanged, this, &EditCanvasSheet::backgroundColorChanged);
  connect(m_guideWell, &ColorWell::colorChanged, this, &EditCanvasSheet::rulerGuideColorChanged);
  connect(m_showRulers, &QCheckBox::clicked, this, &EditCanvasSheet::showRulersChanged);
  connect(m_clip, &QCheckBox::clicked, this, &EditCanvasSheet::clipToBoundsChanged);
  // Unlike the signals above, valueChanged also fires when code moves the slider, so setting its
  // value needs a signal blocker.
  connect(m_opacity, &QSlider::valueChanged, this, &EditCanvasSheet::rulerOpacitySliderChanged);
  return true;
}

void EditCanvasSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  if (m_container) {
    m_backgroundWell->setColor(m_container->backgroundColor());
    m_guideWell->setColor(m_container->rulerGuideColor());
    m_showRulers->setChecked(m_container->showRulers());
    // Without the blocker, merely opening the sheet would change the container: an opacity of
    // 0.337 puts the slider at 34, and the handler would write back 0.34.
    const QSignalBlocker blocker(m_opacity);
    m_opacity->setValue(int(std::lround(std::clamp(m_container->rulerOpacity(), 0.0, 1.0) * 100)));
    m_clip->setChecked(m_container->clipsToBounds());
  }
  // Called directly to fill the size fields for the first time. The unit list is still empty here,
  // so its selection is left to buildUnitsMenu().
  measurementUnitManagerDidChangeMeasurementUnit(m_unitManager.get());
  buildSuggestionsMenu();
  buildUnitsMenu();
}

void EditCanvasSheet::sheetDidAppear() {
  BaseSheet::sheetDidAppear();
  // Edits from here on belong to the group; the filling of the controls in nibDidLoad() stays
  // outside it.
  m_group.begin(m_container ? m_container->undoManager() : nullptr);
}

// Fills the button's menu from the container's list of suggestions, where an entry named "----"
// stands for a separator.
void EditCanvasSheet::buildSuggestionsMenu() {
  auto* menu = new QMenu(m_suggestions);
  for (const QVariantMap& suggestion : ECObjectsContainer::allSizeSuggestionDictionaries()) {
    const QString name = suggestion.value(QStringLiteral("name")).toString();
    if (name == QLatin1String("----")) {
      menu->addSeparator();
      continue;
    }
    const int width = suggestion.value(QStringLiteral("width")).toInt();
    const int height = suggestion.value(QStringLiteral("height")).toInt();
    QAction* item = menu->addAction(LocalizedFormat("_EditCanvasSheet_SizeSuggestionFormat", name, width, height));
    item->setData(suggestion);
    // The lambda holds its own copy of the map, since the loop's reference is gone by the time an
    // item is chosen.
    connect(item, &QAction::triggered, this, [this, suggestion] { sizeSuggestionSelected(suggestion); });
  }
  // The button doesn't delete a menu it is given, so one from an earlier build is deleted here; on
  // the first build this deletes null, which does nothing.
  delete m_suggestions->menu();
  m_suggestions->setMenu(menu);
}

void EditCanvasSheet::buildUnitsMenu() {
  const QSignalBlocker blocker(m_units);
  m_units->clear();
  // Each item carries its unit number as data, so reading and selecting a unit doesn't depend on
  // the order of the list.
  for (int unit : ECMeasurementUnitManager::allAvailableMeasurementUnitEnumsAsNumbers())
    m_units->addItem(ECMeasurementUnitManager::localizedNameForMeasurementUnit(unit), unit);
  // findData() gives -1 for a unit that isn't listed, which leaves the box with nothing selected.
  m_units->setCurrentIndex(m_units->findData(m_unitManager->measurementUnit()));
}

void EditCanvasSheet::measurementUnitManagerDidChangeMeasurementUnit(ECMeasurementUnitManager*) {
  // Typing in progress ends: the fields are about to show the new unit.
  if (sheet() && sheet()->focusWidget()) sheet()->focusWidget()->clearFocus();
  refreshFields();
  if (m_units && m_units->count() > 0) {
    const QSignalBlocker blocker(m_units);
    m_units->setCurrentIndex(m_units->findData(m_unitManager->measurementUnit()));
  }
}

// Shows the container's size in the current unit. setText() doesn't emit textEdited, so the
// formatted and perhaps rounded numbers aren't read back as a new size.
void EditCanvasSheet::refreshFields() {
  if (!m_sizeX || !m_container || !m_unitManager) return;
  const ECNumberFormatter formatter = m_unitManager->numberFormatterForMeasurementUnit();
  const QSizeF size = m_container->size();
  m_sizeX->setText(formatter.stringFromNumber(m_unitManager->convertLengthFromCanvasToMeasurementUnit(size.width())));
  m_sizeY->setText(formatter.stringFromNumber(m_unitManager->convertLengthFromCanvasToMeasurementUnit(size.height())));
  const QString unitName = ECMeasurementUnitManager::localizedNameForMeasurementUnit(m_unitManager->measurementUnit());
  m_sizeXLabel->setText(unitName);
  m_sizeYLabel->setText(unitName);
}

// Changes only the unit, not the canvas size. The fields follow when the unit manager calls
// measurementUnitManagerDidChangeMeasurementUnit().
void EditCanvasSheet::measurementUnitsChanged() {
  if (!m_document || !m_container) return;
  const int unit = m_units->currentData().toInt();
  if (unit == m_document->measurementUnit()) return;
  m_document->setMeasurementUnit(unit, m_container->undoManager());
}

// Both limits are allowed values, and both sides must pass: one bad side leaves the whole size as
// it was. Callers must have checked m_container.
bool EditCanvasSheet::setCanvasSizeIfAcceptable(double width, double height) {
  auto inside = [](double side) { return side >= minimumSide && side <= maximumSide; };
  if (!inside(width) || !inside(height)) {
    beep();
    return false;
  }
  m_container->setSize(QSizeF(width, height));
  return true;
}

// Runs on each edit of either field and always reads both, so the size changes only while both
// hold a number. The numbers are in the chosen unit and are converted before the limits are
// checked.
void EditCanvasSheet::sizeTextDidChange() {
  if (!m_container || !m_unitManager) return;
  const ECNumberFormatter formatter = m_unitManager->numberFormatterForMeasurementUnit();
  const std::optional<double> width = formatter.numberFromString(m_sizeX->text());
  const std::optional<double> height = formatter.numberFromString(m_sizeY->text());
  if (!width || !height) {
    beep();
    return;
  }
  // Up to whole points in single precision, so 4.2 pt gives 5 and 8191.5 pt gives 8192 (refused).
  const float w = std::ceil(float(m_unitManager->convertLengthToCanvasFromMeasurementUnit(*width)));
  const float h = std::ceil(float(m_unitManager->convertLengthToCanvasFromMeasurementUnit(*height)));
  // The fields keep what the user typed either way.
  setCanvasSizeIfAcceptable(w, h);
}

// Suggested sizes are already in canvas units, so they go to the container without conversion and
// without the limits for typed sizes.
void EditCanvasSheet::sizeSuggestionSelected(const QVariantMap& suggestion) {
  if (!m_container) return;
  const int width = suggestion.value(QStringLiteral("width")).toInt();
  const int height = suggestion.value(QStringLiteral("height")).toInt();
  // toInt() gives 0 for a missing or unreadable value, so an incomplete suggestion ends here.
  if (width <= 0 || height <= 0) return;
  m_container->setSize(QSizeF(width, height));
  refreshFields();
  if (m_canvasView) m_canvasView->canvasZoomSizeToFitButNotOver100Percent();
}

void EditCanvasSheet::sizeCanvasToFit() {
  if (!m_container) return;
  m_container->sizeToFit();
  // The container works out the new size itself, so the fields have to be read again from it.
  refreshFields();
}

// Makes the canvas fill the view at its current zoom, less 100 points in each direction: a 1300 ×
// 900 view at zoom 2 gives 600 × 400.
void EditCanvasSheet::sizeCanvasToFitWindowSize() {
  if (!m_container || !m_canvasView || !m_canvasView->canvasRootLayer()) return;
  const float zoom = float(m_canvasView->canvasRootLayer()->zoomFactor());
  // Written this way round so that NaN is refused along with zero and negative zooms, before the
  // divisions below.
  if (!(zoom > 0)) return;
  // std::round rounds halves away from zero.
  float width = std::round((float(m_canvasView->width()) - 100.0f) / zoom);
  float height = std::round((float(m_canvasView->height()) - 100.0f) / zoom);
  // A canvas area under 100 pt, or a tiny zoom on a large window, would give a size the typed field refuses.
  if (width < minimumSide || width > maximumSide || height < minimumSide || height > maximumSide) {
    // Unlike a typed size, one out of range isn't dropped: it beeps and then uses the nearest
    // allowed value. A view 80 points high at zoom 1 gives -20, which becomes minimumSide.
    beep();
    width = std::clamp(width, float(minimumSide), float(maximumSide));
    height = std::clamp(height, float(minimumSide), float(maximumSide));
  }
  m_container->setSize(QSizeF(width, height));
  refreshFields();
}

// An invalid QColor is ignored, so the container keeps its last colour.
void EditCanvasSheet::backgroundColorChanged(const QColor& color) {
  if (m_container && color.isValid()) m_container->setBackgroundColor(color);
}

void EditCanvasSheet::rulerGuideColorChanged(const QColor& color) {
  if (m_container && color.isValid()) m_container->setRulerGuideColor(color);
}

void EditCanvasSheet::showRulersChanged(bool on) {
  if (m_container) m_container->setShowRulers(on);
}

void EditCanvasSheet::clipToBoundsChanged(bool on) {
  if (m_container) m_container->setClipsToBounds(on);
}

// Called for each step while the slider is dragged, so the opacity changes live: 35 becomes 0.35.
void EditCanvasSheet::rulerOpacitySliderChanged(int value) {
  if (m_container) m_container->setRulerOpacity(std::clamp(value, 0, 100) / 100.0);
}

void EditCanvasSheet::close(QObject* sender) {
  // Makes a second call harmless, and lets cancel() tell whether there is still anything to
  // cancel.
  if (!isOpen()) return;
  // The group ends before the sheet itself closes, so later edits in the document don't join it.
  m_group.close();
  if (m_unitManager) m_unitManager->teardown();
  BaseSheet::close(sender);
}

void EditCanvasSheet::cancel(QObject*) {
  if (!isOpen()) return;
  // close() ends the group first, and m_group.cancel() then acts on the closed group. Since
  // m_group is used after close() returns, closing must not delete the sheet on the spot.
  close(this);
  m_group.cancel();
}
