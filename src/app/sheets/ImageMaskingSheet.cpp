/*
 * Lets the user edit an image's transparency mask, then save or cancel. The constructor hands the
 * image and its present mask to a generator, loadNib() builds the controls, and the generator
 * starts once the sheet has appeared; until its completion block runs, the progress page covers
 * the rest. Actions go to the generator, whose reports return through the delegate methods and
 * refresh view and buttons. Tool settings are read from the controls, and their setters also store
 * them in SheetsSettings. Only save() writes to the image object, and it ends in close(), which
 * tears down the view before the generator.
 */
#include "ImageMaskingSheet.h"

#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "EditingSheetSupport.h"
#include "ImageMaskingSheetImageView.h"
#include "ImageMaskingSheetWidgets.h"
#include "Localized.h"
#include "SheetsSettings.h"
#include "WidgetImages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Radius sliders hold tenths of a pixel: the design's sliders are continuous.
constexpr int kRadiusSteps = 10;
// Must stay ascending: the zoom menu is filled in this order, and updateZoomForZoomButton() stops
// at the first preset past the present zoom.
const int kZoomPresets[] = {25, 50, 100, 200, 400, 800};

// The title is a localization key, not display text. Auto-default is off so that Return stays with
// the sheet's principal button, whichever of these has the focus.
QPushButton* makeButton(QWidget* parent, const QString& name, const char* title, const std::function<void()>& action) {
  auto* button = new QPushButton(Localized(title), parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, parent, action);
  return button;
}
}  // namespace

// ---- segmented control ----

ImageMaskingSegmentedControl::ImageMaskingSegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_group = new QButtonGroup(this);
  // An exclusive group unchecks the old segment when another is checked, so setSelectedSegment()
  // need only check the new one.
  m_group->setExclusive(true);
  for (int i = 0; i < titles.size(); ++i) {
    auto* button = new QToolButton(this);
    button->setText(titles[i]);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_group->addButton(button, i);
    row->addWidget(button);
  }
  // idClicked comes from clicks and not from setChecked(), so selecting a segment in code can't
  // call back into the sheet's setters.
  connect(m_group, &QButtonGroup::idClicked, this, &ImageMaskingSegmentedControl::segmentChanged);
}

// Answers -1 while no segment is checked, as before the stored settings are applied; currentTool()
// turns that into 0.
int ImageMaskingSegmentedControl::selectedSegment() const { return m_group->checkedId(); }

void ImageMaskingSegmentedControl::setSelectedSegment(int segment) {
  // An index without a button leaves the present selection as it is.
  if (QAbstractButton* button = m_group->button(segment)) button->setChecked(true);
}

QAbstractButton* ImageMaskingSegmentedControl::segment(int index) const { return m_group->button(index); }

int ImageMaskingSegmentedControl::segmentCount() const { return int(m_group->buttons().size()); }

// ---- the sheet ----

ImageMaskingSheet::ImageMaskingSheet(const ECRef<ECImageObject>& imageObject, QObject* parent)
    : BaseSheet(parent), m_imageObject(imageObject) {
  // Without an image object the generator still gets a descriptor, of a null image. The mask is
  // passed only when the object has one, so an unmasked image is told apart from one with a mask.
  const QImage image = m_imageObject ? m_imageObject->imageRef() : QImage();
  std::optional<ECImageDescriptor> mask;
  if (m_imageObject && !m_imageObject->maskImageRef().isNull())
    mask = ECImageDescriptor::initWithMaskImage(m_imageObject->maskImageRef());
  m_generator = std::make_unique<ECImageSegmentationMaskGenerator>(ECImageDescriptor(image), mask, 3);
  m_generator->setDelegate(this);
}

ImageMaskingSheet::~ImageMaskingSheet() {
  // Same order as in close(): the view first, while the generator still exists. This also covers a
  // sheet destroyed without being closed; after a normal close, teardown() is called again on
  // whichever of the two is still there.
  if (m_imageView) m_imageView->teardown();
  if (m_generator) m_generator->teardown();
}

ImageMaskingSheetImageView* ImageMaskingSheet::imageView() const { return m_imageView; }

QString ImageMaskingSheet::title() const { return Localized("_ImageMaskingSheet_Title"); }

QSizeF ImageMaskingSheet::initialSize() const {
  const QWidget* parent = windowForSheet() ? windowForSheet()->window() : nullptr;
  if (!parent) return minSheetSize();
  // The minimum is applied after the subtraction: a parent of 1200 x 800 gives 1198 x 732, while
  // one of 900 x 500 gives 898 x 432, widened to 950 x 432.
  const QSizeF wanted(parent->width() - 2, parent->height() - 68);
  return wanted.expandedTo(minSheetSize()).boundedTo(maxSheetSize());
}

QSlider* ImageMaskingSheet::makeRadiusSlider(QWidget* parent, double maximum) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  // In tenths of a pixel: a maximum of 100 gives the range 10 to 1000, and position 255 means a
  // radius of 25.5. Readers and writers of these sliders must convert with kRadiusSteps.
  slider->setRange(int(minimumRadius * kRadiusSteps), int(maximum * kRadiusSteps));
  slider->setMinimumWidth(140);
  return slider;
}

QWidget* ImageMaskingSheet::sliderWithIcons(QWidget* parent, QSlider* slider, const QString& lowIcon,
                                            const QString& highIcon) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  // The slider goes in right after the low icon, giving low icon, slider, high icon, with the
  // slider taking the spare width. The two names must differ, since the name decides where the
  // slider goes. Adding it to this row also makes it a child of the box, so it hides with its
  // tool's configuration view.
  for (const QString& icon : {lowIcon, highIcon}) {
    auto* label = new QLabel(box);
    label->setObjectName(icon);
    label->setPixmap(
        WidgetImages::iconNamed(icon, QSize(16, 16), parent->devicePixelRatioF(), true).pixmap(QSize(16, 16)));
    m_sliderIcons.append(label);
    row->addWidget(label);
    if (icon == lowIcon) row->addWidget(slider, 1);
  }
  return box;
}

bool ImageMaskingSheet::loadNib(QWidget* contentView) {
  auto* stack = new QStackedLayout(contentView);
  // StackAll leaves both pages visible as far as the layout is concerned, so which one is seen is
  // settled by the show(), hide() and raise() calls in sheetWillAppear() and in the generator's
  // completion block.
  stack->setStackingMode(QStackedLayout::StackAll);

  // The progress page, shown while the generator prepares.
  m_progressContainer = new QWidget(contentView);
  m_progressContainer->setObjectName(QStringLiteral("progressContainerView"));
  auto* progressColumn = new QVBoxLayout(m_progressContainer);
  progressColumn->addStretch(1);
  auto* preparing = new QLabel(Localized("_ImageMaskingSheet_Preparing"), m_progressContainer);
  preparing->setAlignment(Qt::AlignCenter);
  progressColumn->addWidget(preparing);
  m_progress = new QProgressBar(m_progressContainer);
  m_progress->setObjectName(QStringLiteral("progressIndicator"));
  m_progress->setRange(0, 100);
  m_progress->setMaximumWidth(400);
  progressColumn->addWidget(m_progress, 0, Qt::AlignHCenter);
  progressColumn->addStretch(1);

  m_contentContainer = new QWidget(contentView);
  m_contentContainer->setObjectName(QStringLiteral("contentContainerView"));
  auto* column = new QVBoxLayout(m_contentContainer);

  auto* tools = new QHBoxLayout;
  m_tools = new ImageMaskingSegmentedControl(
      {Localized("_ImageMaskingSheet_ToolMagicWand"), Localized("_ImageMaskingSheet_ToolBrush"),
       Localized("_ImageMaskingSheet_ToolRectangle"), Localized("_ImageMaskingSheet_ToolEllipse"),
       Localized("_ImageMaskingSheet_ToolFreehand")},
      m_contentContainer);
  m_tools->setObjectName(QStringLiteral("currentToolSegmentedControl"));
  connect(m_tools, &ImageMaskingSegmentedControl::segmentChanged, this,
          [this](int segment) { setCurrentTool(segment); });
  tools->addWidget(m_tools);

  const QStringList modes{Localized("_ImageMaskingSheet_MakeTransparent"), Localized("_ImageMaskingSheet_MakeVisible")};
  m_wandRadius = makeRadiusSlider(m_contentContainer, maximumMagicWandRadius);
  m_wandRadius->setObjectName(QStringLiteral("magicWandRadiusSlider"));
  // Runs when the user moves the slider; setMagicWandRadius() blocks the slider's signals when it
  // writes the value back, so the two don't call each other in a loop.
  connect(m_wandRadius, &QSlider::valueChanged, this, [this](int value) {
    setMagicWandRadius(double(value) / kRadiusSteps);
    if (m_imageView) m_imageView->updateToolLayer();
  });
  m_wandLeft = new QWidget(m_contentContainer);
  m_wandLeft->setObjectName(QStringLiteral("magicWandToolLeftConfigurationView"));
  auto* wandLeftRow = new QHBoxLayout(m_wandLeft);
  wandLeftRow->setContentsMargins(0, 0, 0, 0);
  wandLeftRow->addWidget(new QLabel(Localized("_ImageMaskingSheet_Radius"), m_wandLeft));
  wandLeftRow->addWidget(sliderWithIcons(m_wandLeft, m_wandRadius, QStringLiteral("ImageMaskingSheetSmallRadiusIcon"),
                                         QStringLiteral("ImageMaskingSheetLargeRadiusIcon")));
  tools->addWidget(m_wandLeft);

  m_wandDetail = new QSlider(Qt::Horizontal, m_contentContainer);
  m_wandDetail->setObjectName(QStringLiteral("magicWandDetailLevelSlider"));
  // Three stops that run against the detail level: position 0 is level 2, position 1 is level 1
  // and position 2 is level 0. The getter and the setter make the same subtraction, and all three
  // places must agree.
  m_wandDetail->setRange(0, maximumDetailLevel);
  m_wandDetail->setPageStep(1);
  m_wandDetail->setTickPosition(QSlider::TicksBelow);
  m_wandDetail->setMaximumWidth(90);
  connect(m_wandDetail, &QSlider::valueChanged, this,
          [this](int value) { setMagicWandDetailLevel(m_wandDetail->maximum() - value); });
  m_wandMode = new ImageMaskingSegmentedControl(modes, m_contentContainer);
  m_wandMode->setObjectName(QStringLiteral("magicWandModeSegmentedControl"));
  // The mode is stored as soon as it changes, so the next sheet starts with it.
  connect(m_wandMode, &ImageMaskingSegmentedControl::segmentChanged, this,
          [this](int s) { setMagicWandShouldMakeTransparent(s == 0); });
  m_wandRight = new QWidget(m_contentContainer);
  m_wandRight->setObjectName(QStringLiteral("magicWandToolRightConfigurationView"));
  auto* wandRightRow = new QHBoxLayout(m_wandRight);
  wandRightRow->setContentsMargins(0, 0, 0, 0);
  wandRightRow->addWidget(new QLabel(Localized("_ImageMaskingSheet_Detail"), m_wandRight));
  wandRightRow->addWidget(sliderWithIcons(m_wandRight, m_wandDetail,
                                          QStringLiteral("ImageMaskingSheetLowToleranceIcon"),
                                          QStringLiteral("ImageMaskingSheetHighToleranceIcon")));
  wandRightRow->addWidget(m_wandMode);
  tools->addWidget(m_wandRight);

  m_brushRadius = makeRadiusSlider(m_contentContainer, maximumBrushRadius);
  m_brushRadius->setObjectName(QStringLiteral("brushRadiusSlider"));
  connect(m_brushRadius, &QSlider::valueChanged, this, [this](int value) {
    setBrushRadius(double(value) / kRadiusSteps);
    if (m_imageView) m_imageView->updateToolLayer();
  });
  m_brushLeft = new QWidget(m_contentContainer);
  m_brushLeft->setObjectName(QStringLiteral("brushToolLeftConfigurationView"));
  auto* brushLeftRow = new QHBoxLayout(m_brushLeft);
  brushLeftRow->setContentsMargins(0, 0, 0, 0);
  brushLeftRow->addWidget(new QLabel(Localized("_ImageMaskingSheet_Radius"), m_brushLeft));
  brushLeftRow->addWidget(sliderWithIcons(m_brushLeft, m_brushRadius,
                                          QStringLiteral("ImageMaskingSheetSmallRadiusIcon"),
                                          QStringLiteral("ImageMaskingSheetLargeRadiusIcon")));
  tools->addWidget(m_brushLeft);
  m_brushMode = new ImageMaskingSegmentedControl(modes, m_contentContainer);
  m_brushMode->setObjectName(QStringLiteral("brushWandModeSegmentedControl"));
  connect(m_brushMode, &ImageMaskingSegmentedControl::segmentChanged, this,
          [this](int s) { setBrushShouldMakeTransparent(s == 0); });
  m_brushRight = new QWidget(m_contentContainer);
  m_brushRight->setObjectName(QStringLiteral("brushToolRightConfigurationView"));
  auto* brushRightRow = new QHBoxLayout(m_brushRight);
  brushRightRow->setContentsMargins(0, 0, 0, 0);
  brushRightRow->addWidget(m_brushMode);
  tools->addWidget(m_brushRight);
  tools->addStretch(1);
  column->addLayout(tools);

  auto* actions = new QHBoxLayout;
  // Each action passes its own button as the sender. selectSimilarColors() and expandContract()
  // need it, as that is the view their floating widget is attached to. The member is read at the
  // click, by when it has been assigned.
  m_reset = makeButton(m_contentContainer, QStringLiteral("resetButton"), "_ImageMaskingSheet_Reset",
                       [this] { reset(m_reset); });
  m_undo =
      makeButton(m_contentContainer, QStringLiteral("undoButton"), "_ImageMaskingSheet_Undo", [this] { undo(m_undo); });
  m_redo =
      makeButton(m_contentContainer, QStringLiteral("redoButton"), "_ImageMaskingSheet_Redo", [this] { redo(m_redo); });
  m_similarColors = makeButton(m_contentContainer, QStringLiteral("similarColorsButton"),
                               "_ImageMaskingSheet_SimilarColors", [this] { selectSimilarColors(m_similarColors); });
  m_expandContract = makeButton(m_contentContainer, QStringLiteral("expandContractButton"),
                                "_ImageMaskingSheet_ExpandContract", [this] { expandContract(m_expandContract); });
  for (QPushButton* b : {m_reset.data(), m_undo.data(), m_redo.data(), m_similarColors.data(), m_expandContract.data()})
    actions->addWidget(b);
  actions->addStretch(1);
  auto* zoomOutButton = makeButton(m_contentContainer, QStringLiteral("zoomOutButton"), "_ImageMaskingSheet_ZoomOut",
                                   [this] { zoomOut(this); });
  auto* zoomInButton = makeButton(m_contentContainer, QStringLiteral("zoomInButton"), "_ImageMaskingSheet_ZoomIn",
                                  [this] { zoomIn(this); });
  m_zoom = new QComboBox(m_contentContainer);
  m_zoom->setObjectName(QStringLiteral("zoomPopupButton"));
  m_zoom->addItem(Localized("_ImageMaskingSheet_ZoomFit"), zoomFitTag);
  for (int preset : kZoomPresets) m_zoom->addItem(LocalizedFormat("_ImageMaskingSheet_ZoomPercent", preset), preset);
  // activated is sent for the user's choices only, so updateZoomPopupButton() can change the
  // current item without setting the zoom again.
  connect(m_zoom, &QComboBox::activated, this, [this] { zoomPopupButtonDidChange(m_zoom); });
  actions->addWidget(zoomOutButton);
  actions->addWidget(m_zoom);
  actions->addWidget(zoomInButton);
  column->addLayout(actions);

  m_scroll = new QScrollArea(m_contentContainer);
  m_scroll->setObjectName(QStringLiteral("imageScrollView"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area leaves the image view's size alone, so the view can be larger than the visible
  // part and be scrolled. setWidget() also hands the view over to the scroll area, which is why
  // the sheet holds it in a QPointer.
  m_scroll->setWidgetResizable(false);
  m_imageView = new ImageMaskingSheetImageView(this);
  m_scroll->setWidget(m_imageView);
  column->addWidget(m_scroll, 1);

  auto* bottom = new QHBoxLayout;
  addSheetButtons(m_contentContainer, bottom,
                  {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { close(this); }, false},
                   {QStringLiteral("OKButton"), Localized("_ImageMaskingSheet_Save"), [this] { save(this); }, true}});
  column->addLayout(bottom);

  // The first page added becomes the layout's current one and lies on top, so sheetWillAppear()
  // has to raise the progress page.
  stack->addWidget(m_contentContainer);
  stack->addWidget(m_progressContainer);
  return true;
}

void ImageMaskingSheet::sheetWillAppear() {
  BaseSheet::sheetWillAppear();
  // Only now are the controls given values; loadNib() leaves the segmented controls with nothing
  // checked and the tool views all unhidden.
  applyStoredToolSettings();
  if (m_imageView) m_imageView->createLayers();
  m_progressContainer->show();
  m_progressContainer->raise();
  m_contentContainer->hide();
  updateButtonStates();
}

void ImageMaskingSheet::sheetDidAppear() {
  BaseSheet::sheetDidAppear();
  // The generator is started once per sheet, even if the sheet appears again.
  if (m_started || !m_generator) return;
  m_started = true;
  // The block may run after the sheet has been deleted; the guarded pointer is then null and
  // nothing is touched.
  QPointer<ImageMaskingSheet> self(this);
  m_generator->startWithCompletionBlock([self] {
    if (!self) return;
    self->m_progressContainer->hide();
    self->m_contentContainer->show();
    if (self->m_imageView) {
      self->m_imageView->updateFrame();
      self->m_imageView->updateForUpdatedMask();
    }
    self->updateButtonStates();
  });
}

void ImageMaskingSheet::close(QObject* sender) {
  // Makes a second call harmless, for example one that arrives while the sheet is already closed.
  if (!isOpen()) return;
  // The widgets first: a running preview is discarded while the generator still exists.
  BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  if (m_imageView) m_imageView->teardown();
  if (m_generator) m_generator->teardown();
  BaseSheet::close(sender);
}

// ---- actions ----

void ImageMaskingSheet::save(QObject* sender) {
  if (!isOpen()) return;
  // A preview still open ends without being kept: only committed changes are saved.
  BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  // If the generator is still in preview mode once the widgets are gone, its last undo step is
  // dropped and the preview ended unkept. This has to come before the mask is read below, or the
  // preview would be part of what is compared and saved.
  if (m_generator && m_generator->isInPreviewMode()) {
    m_generator->discardLastUndoStep();
    m_generator->doneWithPreviewModeAndKeepChanges(false);
  }
  if (m_imageObject && m_generator) {
    // Stays null when the generator has no mask or when the mask hides nothing, so a fully opaque
    // result is stored as no mask at all.
    QImage mask;
    if (const auto descriptor = m_generator->maskImageDescriptor();
        descriptor && !m_generator->maskIsCompletelyOpaque()) {
      mask = descriptor->createCGImageRef();
    }
    const QImage current = m_imageObject->maskImageRef();
    // An unchanged mask writes nothing: no undo entry, and an existing mask stays as it is.
    const bool unchanged =
        (mask.isNull() && current.isNull()) || (!mask.isNull() && !current.isNull() && mask == current);
    // One null and one real mask count as a change: when the user has made everything visible
    // again, a null image is written in place of the old mask. Two real masks are compared by
    // their pixels.
    if (!unchanged) m_imageObject->setMaskImageRef(mask);
  }
  close(sender);
}

void ImageMaskingSheet::reset(QObject*) {
  // Nothing is refreshed here, nor in undo() and redo(): the view and the buttons follow when the
  // generator reports to imageSegmentationGeneratorDidUpdateResult().
  if (m_generator) m_generator->resetMask();
}

void ImageMaskingSheet::undo(QObject*) {
  if (m_generator) m_generator->undo();
}

void ImageMaskingSheet::redo(QObject*) {
  if (m_generator) m_generator->redo();
}

void ImageMaskingSheet::selectSimilarColors(QObject* sender) {
  // Another open floating widget is asked to close first, so that its preview and the new one's
  // don't meet in the same generator.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  auto* widget = new ImageMaskingSheetSimilarColorsWidget(this);
  // A sender that is not a widget, or none at all, reaches this call as a null view.
  widget->showAttachedToView(qobject_cast<QWidget*>(sender), QSizeF(), BaseFloatingWidget::MinYEdge);
}

void ImageMaskingSheet::expandContract(QObject* sender) {
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  auto* widget = new ImageMaskingSheetExpandContractWidget(this);
  widget->showAttachedToView(qobject_cast<QWidget*>(sender), QSizeF(), BaseFloatingWidget::MinYEdge);
}

void ImageMaskingSheet::updateButtonStates() {
  // Without a generator all five buttons are disabled. The buttons are guarded pointers, so this
  // may be called before loadNib() has made them.
  ECImageSegmentationMaskGenerator* g = m_generator.get();
  if (m_undo) m_undo->setEnabled(g && g->canUndo());
  if (m_redo) m_redo->setEnabled(g && g->canRedo());
  if (m_reset) m_reset->setEnabled(g && g->canResetMask());
  if (m_similarColors) m_similarColors->setEnabled(g && g->canSelectSimilarColors());
  if (m_expandContract) m_expandContract->setEnabled(g && g->canExpandContract());
}

void ImageMaskingSheet::imageSegmentationGeneratorDidUpdateResult(ECImageSegmentationMaskGenerator*,
                                                                  const QRect& changedRect) {
  if (m_imageView) {
    // An empty report changed no pixel (a stroke ending, a preview ending kept).
    if (!changedRect.isEmpty() || m_imageView->hasPreviewLayer()) m_imageView->updateForUpdatedMask(changedRect);
    // Done for empty reports as well, which may come from a preview starting or ending with no
    // pixel changed.
    m_imageView->layoutLayers();
  }
  updateButtonStates();
}

void ImageMaskingSheet::imageSegmentationGeneratorRenderProgressChangedTo(ECImageSegmentationMaskGenerator*,
                                                                          double progress) {
  // Out-of-range progress is held to the bar's ends and the rest rounded: 0.456 shows as 46, 1.2
  // as 100.
  if (m_progress) m_progress->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 100)));
}

// ---- zoom ----

void ImageMaskingSheet::zoomPopupButtonDidChange(QObject*) {
  if (!m_zoom || !m_imageView) return;
  // Fit has tag 0 and a preset its percentage, so 200 sets the factor 2.0 after leaving fit mode.
  // The custom item's tag is negative and changes no zoom; the closing call then makes the menu
  // match the view again.
  const int tag = m_zoom->currentData().toInt();
  if (tag == zoomFitTag) {
    m_imageView->setAlwaysZoomToFit(true);
  } else if (tag > 0) {
    m_imageView->setAlwaysZoomToFit(false);
    m_imageView->setZoomFactor(tag * 0.01);
  }
  updateZoomPopupButton();
}

void ImageMaskingSheet::updateZoomForZoomButton(bool zoomIn) {
  if (!m_zoom || !m_imageView) return;
  // Looks for the nearest preset strictly beyond the present zoom. At 150 percent, zooming in
  // takes 200 and zooming out 100; at exactly 100 they take 200 and 50. Fit, separator and custom
  // item have tags of 0 or less and are passed over.
  const double p = m_imageView->zoomFactor() * 100;
  int chosen = -1;
  for (int i = 0; i < m_zoom->count(); ++i) {
    const int tag = m_zoom->itemData(i).toInt();
    if (tag <= 0) continue;
    if (zoomIn && tag > p) {
      chosen = tag;
      break;
    }
    if (!zoomIn) {
      // Going out, chosen holds the largest preset below the zoom so far, and the first one that
      // is not below ends the search.
      if (tag >= p) break;
      chosen = tag;
    }
  }
  // No preset lies further on: zooming in at 800 percent or more, or out at 25 or less.
  if (chosen < 0) {
    beep();
    return;
  }
  m_imageView->setAlwaysZoomToFit(false);
  m_imageView->setZoomFactor(chosen * 0.01);
}

void ImageMaskingSheet::updateZoomPopupButton() {
  if (!m_zoom || !m_imageView) return;
  // The menu is matched on whole percents: a factor of 1.0 finds the item 100, even in fit mode,
  // while 0.37 finds none and needs the custom item.
  const int n = int(std::lround(m_imageView->zoomFactor() * 100));
  int show = m_zoom->findData(n);
  // A factor that rounds to 0 would match the tag of the fit item, so n has to be positive to
  // count as a preset. Otherwise fit is shown only if the view really is in fit mode.
  if (show < 0 || n <= 0) show = m_imageView->alwaysZoomToFit() ? m_zoom->findData(zoomFitTag) : -1;
  const int separator = m_zoom->findData(zoomSeparatorTag), custom = m_zoom->findData(zoomCustomTag);
  if (show >= 0) {
    if (m_zoom->currentIndex() != show) m_zoom->setCurrentIndex(show);
    if (separator >= 0 && custom >= 0) {
      const int fitOrPreset = m_zoom->itemData(show).toInt();
      // The custom item goes first because it lies after the separator. With fit and six presets
      // at 0 to 6, they are at 7 and 8; removing 7 first would move the custom item and make its
      // index stale. The item to show is then looked up again by its tag.
      m_zoom->removeItem(custom);
      m_zoom->removeItem(separator);
      m_zoom->setCurrentIndex(m_zoom->findData(fitOrPreset));
    }
    return;
  }
  if (m_imageView->alwaysZoomToFit()) return;
  if (separator < 0) {
    m_zoom->insertSeparator(m_zoom->count());
    // Qt's separator has no tag of its own; this one lets findData() find it later, both to avoid
    // adding a second and to remove it.
    m_zoom->setItemData(m_zoom->count() - 1, zoomSeparatorTag);
  }
  if (m_zoom->findData(zoomCustomTag) < 0) m_zoom->addItem(QString(), zoomCustomTag);
  const int item = m_zoom->findData(zoomCustomTag);
  // The one custom item is reused, so going from 37 to 41 percent changes its text and adds no
  // entry.
  m_zoom->setItemText(item, LocalizedFormat("_ImageMaskingSheet_ZoomPercent", n));
  m_zoom->setCurrentIndex(item);
}

// ---- tool settings ----

int ImageMaskingSheet::currentTool() const { return m_tools ? std::max(0, m_tools->selectedSegment()) : 0; }

void ImageMaskingSheet::setCurrentTool(int tool) {
  // Values outside the five tools go to the nearest end, so 7 becomes 4, the freehand tool.
  tool = std::clamp(tool, 0, 4);
  // The segment is selected before the view is told below, because currentTool() answers from this
  // control.
  if (m_tools) m_tools->setSelectedSegment(tool);
  SheetsSettings::maskingTool.set(tool);
  const bool wand = tool == int(ImageMaskingTool::MagicWand), brush = tool == int(ImageMaskingTool::Brush);
  // Only the wand and the brush have settings of their own; for the three shape tools all four
  // views are hidden.
  if (m_wandLeft) m_wandLeft->setVisible(wand);
  if (m_wandRight) m_wandRight->setVisible(wand);
  if (m_brushLeft) m_brushLeft->setVisible(brush);
  if (m_brushRight) m_brushRight->setVisible(brush);
  if (m_imageView) m_imageView->updateToolLayer();
}

double ImageMaskingSheet::magicWandRadius() const {
  // The slider is the source of the value, so it comes in steps of 0.1; 20 is answered until
  // loadNib() has made the slider.
  return m_wandRadius ? double(m_wandRadius->value()) / kRadiusSteps : 20.0;
}

void ImageMaskingSheet::setMagicWandRadius(double radius) {
  // Infinite and not-a-number values are dropped here, since neither could be turned into a slider
  // position.
  if (!std::isfinite(radius)) return;
  if (m_wandRadius) {
    // Blocked so that moving the handle from code doesn't run the slider's handler, which would
    // call this method again. The position is rounded to a tenth: 25.37 becomes 254 and reads back
    // as 25.4.
    const QSignalBlocker block(m_wandRadius.data());
    m_wandRadius->setValue(int(std::lround(std::clamp(radius, minimumRadius, maximumMagicWandRadius) * kRadiusSteps)));
  }
  SheetsSettings::maskingMagicWandRadius.set(float(radius));
  if (m_imageView) m_imageView->updateToolLayer();
}

double ImageMaskingSheet::brushRadius() const {
  return m_brushRadius ? double(m_brushRadius->value()) / kRadiusSteps : 20.0;
}

void ImageMaskingSheet::setBrushRadius(double radius) {
  if (!std::isfinite(radius)) return;
  if (m_brushRadius) {
    // As for the wand, the handler must not run again from here; the upper end is 200 pixels,
    // position 2000.
    const QSignalBlocker block(m_brushRadius.data());
    m_brushRadius->setValue(int(std::lround(std::clamp(radius, minimumRadius, maximumBrushRadius) * kRadiusSteps)));
  }
  SheetsSettings::maskingBrushRadius.set(float(radius));
  if (m_imageView) m_imageView->updateToolLayer();
}

bool ImageMaskingSheet::magicWandShouldMakeTransparent() const {
  // Segment 0 gives 1 - 0 = 1 and means transparent, segment 1 gives 0 and means visible. With
  // nothing checked the index is -1, which gives 2 and so false; without the control the answer is
  // true.
  return !m_wandMode || 1 - m_wandMode->selectedSegment() == 1;
}

void ImageMaskingSheet::setMagicWandShouldMakeTransparent(bool on) {
  if (m_wandMode) m_wandMode->setSelectedSegment(on ? 0 : 1);
  SheetsSettings::maskingMagicWandShouldMakeTransparent.set(on);
}

bool ImageMaskingSheet::brushShouldMakeTransparent() const {
  // Uses the same segment order as the wand, since both controls are built from one list of
  // titles; reordering that list means changing both pairs of accessors and the two handlers.
  return !m_brushMode || 1 - m_brushMode->selectedSegment() == 1;
}

void ImageMaskingSheet::setBrushShouldMakeTransparent(bool on) {
  if (m_brushMode) m_brushMode->setSelectedSegment(on ? 0 : 1);
  SheetsSettings::maskingBrushShouldMakeTransparent.set(on);
}

int ImageMaskingSheet::magicWandDetailLevel() const {
  // Undoes the slider's reversed direction, so position 2 is level 0; level 1 stands in until the
  // slider exists.
  return m_wandDetail ? m_wandDetail->maximum() - m_wandDetail->value() : 1;
}

void ImageMaskingSheet::setMagicWandDetailLevel(int level) {
  level = std::clamp(level, 0, maximumDetailLevel);
  if (m_wandDetail) {
    const QSignalBlocker block(m_wandDetail.data());
    // Reversed like the getter: level 2 puts the slider at 0. With signals blocked, the handler
    // doesn't store the level a second time.
    m_wandDetail->setValue(m_wandDetail->maximum() - level);
  }
  SheetsSettings::maskingMagicWandDetailLevel.set(level);
}

void ImageMaskingSheet::applyStoredToolSettings() {
  using namespace SheetsSettings;
  // Goes through the public setters, so the controls move, the right tool views show and the
  // values are written back to the settings they came from. The controls must exist by now, or the
  // getters would go on answering their fallback values.
  setCurrentTool(int(maskingTool.integerValue()));
  setMagicWandRadius(maskingMagicWandRadius.doubleValue());
  setMagicWandShouldMakeTransparent(maskingMagicWandShouldMakeTransparent.boolValue());
  setMagicWandDetailLevel(int(maskingMagicWandDetailLevel.integerValue()));
  setBrushRadius(maskingBrushRadius.doubleValue());
  setBrushShouldMakeTransparent(maskingBrushShouldMakeTransparent.boolValue());
}
