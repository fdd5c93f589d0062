/*
 * Builds the masking sheet's three floating widgets and ties their controls to the mask generator
 * or the image view. Content comes from functions registered under the widgets' class names, and
 * nibDidLoad finds the controls by object name, so the names in both places must match. The two
 * preview widgets share a base that starts preview mode on construction; a control change puts the
 * mask back to its starting bytes and runs the operation again. The result stays only if preview
 * mode has ended before widgetWillClose runs. The shape widget hands the chosen combination to the
 * view, then closes.
 */
#include "ImageMaskingSheetWidgets.h"

#include "ECImageSegmentationMaskGenerator.h"
#include "ImageMaskingSheet.h"
#include "ImageMaskingSheetImageView.h"
#include "Localized.h"
#include "WidgetImages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>

namespace {
QSlider* namedSlider(QWidget* parent, const QString& name, int minimum, int maximum, int value) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  slider->setMinimumWidth(180);
  return slider;
}

// The interface files of the three widgets, built in code.
void registerInterfaces() {
  // The initialiser of a function-local static runs once, so each constructor can call this
  // function and the three interfaces are still registered a single time. The returned true only
  // gives the static a value to hold.
  static const bool registered = [] {
    BaseFloatingWidget::registerInterfaceFile(
        QStringLiteral("ImageMaskingSheetSimilarColorsWidget"), [](BaseFloatingWidget*) {
          auto* content = new QWidget;
          auto* form = new QFormLayout(content);
          // Thresholds in hundredths: 0 takes only the very same colour, 100 everything that touches.
          form->addRow(Localized("_ImageMaskingSheetSimilarColorsWidget_Threshold"),
                       namedSlider(content, QStringLiteral("thresholdSlider"), 0, 100, 10));
          // The content is created without a parent, so it takes the size its own layout asks for.
          content->resize(content->sizeHint());
          return content;
        });
    BaseFloatingWidget::registerInterfaceFile(
        QStringLiteral("ImageMaskingSheetExpandContractWidget"), [](BaseFloatingWidget*) {
          auto* content = new QWidget;
          auto* form = new QFormLayout(content);
          auto* mode = new QComboBox(content);
          mode->setObjectName(QStringLiteral("modePopupButton"));
          mode->addItem(Localized("_ImageMaskingSheetExpandContractWidget_Expand"), 0);
          mode->addItem(Localized("_ImageMaskingSheetExpandContractWidget_Contract"), 1);
          form->addRow(mode);
          form->addRow(Localized("_ImageMaskingSheetExpandContractWidget_Pixels"),
                       namedSlider(content, QStringLiteral("pixelsSlider"), 1, 50, 2));
          content->resize(content->sizeHint());
          return content;
        });
    BaseFloatingWidget::registerInterfaceFile(
        QStringLiteral("ImageMaskingSheetShapeModeWidget"), [](BaseFloatingWidget*) {
          auto* content = new QWidget;
          auto* row = new QHBoxLayout(content);
          const std::pair<const char*, const char*> buttons[] = {
              {"makeInvisibleImageButton", "_ImageMaskingSheetShapeModeWidget_MakeInvisible"},
              {"makeEverythingElseInvisibleImageButton",
               "_ImageMaskingSheetShapeModeWidget_MakeEverythingElseInvisible"},
              {"makeVisibleImageButton", "_ImageMaskingSheetShapeModeWidget_MakeVisible"}};
          for (const auto& [name, tip] : buttons) {
            auto* button = new QPushButton(content);
            button->setObjectName(QString::fromLatin1(name));
            button->setToolTip(Localized(tip));
            // The button carries no text, only the icon that nibDidLoad sets, so the tip also
            // serves as the name screen readers announce.
            button->setAccessibleName(Localized(tip));
            button->setIconSize(QSize(32, 32));
            button->setFixedSize(44, 44);
            button->setAutoDefault(false);
            row->addWidget(button);
          }
          content->resize(content->sizeHint());
          return content;
        });
    return true;
  }();
  (void)registered;
}
}  // namespace

// ---- preview widgets ----

ImageMaskingSheetPreviewWidget::ImageMaskingSheetPreviewWidget(ImageMaskingSheet* sheet, QObject* parent)
    : BaseFloatingWidget(parent), m_sheet(sheet) {
  registerInterfaces();
  // Preview mode starts here, before the widget opens, so the mask at construction is the state
  // that later previews start from and that closing without Apply returns to.
  if (m_sheet && m_sheet->imageSegmentationGenerator()) m_sheet->imageSegmentationGenerator()->startPreviewMode();
}

void ImageMaskingSheetPreviewWidget::addBottomButtons() {
  auto* button = new QPushButton(Localized("_Common_Apply"));
  button->setObjectName(QStringLiteral("ApplyButton"));
  button->setDefault(true);
  connect(button, &QPushButton::clicked, this, [this] { apply(this); });
  m_apply = button;
  addBottomButton(button);
}

// Preview mode has to end before close(): widgetWillClose takes a generator still in preview mode
// as a sign of cancelling and would throw the result away.
void ImageMaskingSheetPreviewWidget::apply(QObject*) {
  ECImageSegmentationMaskGenerator* generator = m_sheet ? m_sheet->imageSegmentationGenerator() : nullptr;
  if (generator && generator->isInPreviewMode()) generator->doneWithPreviewModeAndKeepChanges(true);
  close();
}

// Runs for each way of closing. After apply the generator is out of preview mode and the branch is
// skipped; otherwise the undo step is discarded first, while preview mode still lasts, and then
// the mode ends without keeping changes.
void ImageMaskingSheetPreviewWidget::widgetWillClose() {
  BaseFloatingWidget::widgetWillClose();
  ECImageSegmentationMaskGenerator* generator = m_sheet ? m_sheet->imageSegmentationGenerator() : nullptr;
  if (generator && generator->isInPreviewMode()) {
    generator->discardLastUndoStep();
    generator->doneWithPreviewModeAndKeepChanges(false);
  }
  // With the sheet cleared, a control signal that still arrives finds no generator in
  // previewChanged and does nothing.
  m_sheet = nullptr;
}

ImageMaskingSheetSimilarColorsWidget::ImageMaskingSheetSimilarColorsWidget(ImageMaskingSheet* sheet, QObject* parent)
    : ImageMaskingSheetPreviewWidget(sheet, parent) {}

void ImageMaskingSheetSimilarColorsWidget::nibDidLoad() {
  m_threshold = contentView()->findChild<QSlider*>(QStringLiteral("thresholdSlider"));
  // The slider already has its starting value when it is connected, so this sends no signal; the
  // first preview comes from widgetDidOpen.
  if (m_threshold)
    connect(m_threshold, &QSlider::valueChanged, this, [this] { thresholdSliderDidChange(m_threshold); });
}

void ImageMaskingSheetSimilarColorsWidget::previewChanged() {
  ECImageSegmentationMaskGenerator* generator =
      imageMaskingSheet() ? imageMaskingSheet()->imageSegmentationGenerator() : nullptr;
  if (!generator || !generator->isInPreviewMode() || !m_threshold) return;
  // Without the reset each slider move would add to the selection of the move before. Going from
  // 10 to 40 and back to 10 therefore ends with the same selection as 10 did at first.
  generator->resetMaskBytesToStartOfPreviewMode();
  // The slider counts whole hundredths and the generator takes a fraction: the initial 10 becomes
  // 0.1.
  generator->selectSimilarColorsWithThreshold(m_threshold->value() / 100.0);
}

ImageMaskingSheetExpandContractWidget::ImageMaskingSheetExpandContractWidget(ImageMaskingSheet* sheet, QObject* parent)
    : ImageMaskingSheetPreviewWidget(sheet, parent) {}

void ImageMaskingSheetExpandContractWidget::nibDidLoad() {
  m_mode = contentView()->findChild<QComboBox*>(QStringLiteral("modePopupButton"));
  m_pixels = contentView()->findChild<QSlider*>(QStringLiteral("pixelsSlider"));
  if (m_mode)
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { executeImageGeneratorExpandOrContract(); });
  if (m_pixels) connect(m_pixels, &QSlider::valueChanged, this, [this] { executeImageGeneratorExpandOrContract(); });
}

void ImageMaskingSheetExpandContractWidget::previewChanged() {
  ECImageSegmentationMaskGenerator* generator =
      imageMaskingSheet() ? imageMaskingSheet()->imageSegmentationGenerator() : nullptr;
  if (!generator || !generator->isInPreviewMode() || !m_mode || !m_pixels) return;
  // The pixel count is measured from the starting mask, not from the last preview: moving the
  // slider from 2 to 5 expands by 5 in total, not by 7. Switching the mode likewise starts over
  // instead of contracting an expanded mask.
  generator->resetMaskBytesToStartOfPreviewMode();
  if (m_mode->currentData().toInt() == 0)
    generator->expandMaskByPixels(m_pixels->value());
  else
    generator->contractMaskByPixels(m_pixels->value());
}

// ---- shape mode ----

ImageMaskingSheetShapeModeWidget::ImageMaskingSheetShapeModeWidget(ImageMaskingSheetImageView* view, QObject* parent)
    : BaseFloatingWidget(parent), m_view(view) {
  registerInterfaces();
}

void ImageMaskingSheetShapeModeWidget::nibDidLoad() {
  m_makeInvisible = contentView()->findChild<QPushButton*>(QStringLiteral("makeInvisibleImageButton"));
  m_makeEverythingElseInvisible =
      contentView()->findChild<QPushButton*>(QStringLiteral("makeEverythingElseInvisibleImageButton"));
  m_makeVisible = contentView()->findChild<QPushButton*>(QStringLiteral("makeVisibleImageButton"));
  // The icons are made for the pixel density of the screen the view is on; without a view, 1.0 is
  // assumed.
  const qreal ratio = m_view ? m_view->devicePixelRatioF() : 1.0;
  const std::pair<QPushButton*, const char*> icons[] = {
      {m_makeInvisible, "ImageMaskingSheetMakeInvisibleIcon"},
      {m_makeEverythingElseInvisible, "ImageMaskingSheetMakeEverythingElseInvisibleIcon"},
      {m_makeVisible, "ImageMaskingSheetMakeVisibleIcon"}};
  for (const auto& [button, icon] : icons) {
    if (button) button->setIcon(WidgetImages::iconNamed(QString::fromLatin1(icon), QSize(32, 32), ratio, true));
  }
  if (m_makeInvisible) connect(m_makeInvisible, &QPushButton::clicked, this, [this] { mask(this); });
  if (m_makeEverythingElseInvisible)
    connect(m_makeEverythingElseInvisible, &QPushButton::clicked, this, [this] { invertMask(this); });
  if (m_makeVisible) connect(m_makeVisible, &QPushButton::clicked, this, [this] { removeFromMask(this); });
}

// The shape must be created before close(), because widgetWillClose resets the view's shape points
// and lets go of the view. All three buttons end here and differ only in the combination they
// pass.
void ImageMaskingSheetShapeModeWidget::choose(ImageMaskingShapeCombination combination) {
  if (m_view) m_view->createShape(combination);
  close();
}

// Closing without a choice drops the pending points too, so an outline the user gave up on does
// not linger in the view.
void ImageMaskingSheetShapeModeWidget::widgetWillClose() {
  BaseFloatingWidget::widgetWillClose();
  if (m_view) m_view->resetShapePoints();
  m_view = nullptr;
}
