/*
 * Runs a sheet with two pages: tiles of generated colour variants of a container, and a canvas
 * where one variant is refined. The generator is configured in sheetWillAppear and started in
 * sheetDidAppear; its callbacks then fill the tiles and the palette. Clicking a tile copies its
 * suggestion to the refine page, and apply() writes that copy to the original container. Option
 * handlers store a value and pass it on, unless m_updatingControls shows that the sheet itself is
 * setting the controls. m_currentFront names the page in front and decides which buttons and
 * touch-bar items are available.
 */
#include "ColorSuggestionsSheet.h"

#include "Alert.h"
#include "Animator.h"
#include "BaseFloatingWidget.h"
#include "CanvasView.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "EdgeToEdgeLayout.h"
#include "EditingSheetSupport.h"
#include "ExternalViewWidget.h"
#include "Localized.h"
#include "PlatformSettings.h"
#include "SheetsSettings.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHash>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using Generator = ECObjectsContainerColorDesignSuggestionGenerator;

namespace {
constexpr int kButtonRowHeight = 52;
constexpr int kPaletteHeight = 90;

// A page: what it shows on top, its palette in a band of kPaletteHeight along the foot.
void paletteBand(QWidget* page, QWidget* palette) {
  // The palette must already be a child of its band, as loadNib arranges. The band goes in as the
  // page's first entry; the page's main content is later inserted above it.
  QWidget* band = palette->parentWidget();
  band->setFixedHeight(kPaletteHeight);
  EdgeToEdgeLayout::column(band)->addWidget(palette);
  EdgeToEdgeLayout::column(page)->addWidget(band);
}

// A translucent backing for the pages' parts.
class SubContainerView : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // An alpha of 102 out of 255 is black at 40 percent.
    p.fillRect(rect(), QColor(0, 0, 0, 102));
  }
};

// A slider over the setting's range in steps of step.
QSlider* makeSlider(QWidget* parent, const char* name, const AppSetting& setting, double step = 1) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(QString::fromLatin1(name));
  // QSlider counts in whole numbers, so the range is divided by the step: a maximum of 0.5 with
  // step 0.01 becomes 50. Rounding keeps a quotient just under a whole number from losing a step.
  slider->setRange(int(std::lround(setting.range().minimum() / step)),
                   int(std::lround(setting.range().maximum() / step)));
  slider->setMinimumWidth(220);
  return slider;
}

void selectTag(QComboBox* popUp, int tag) {
  // findData gives -1 for a tag without an item; the first item is shown then instead of an empty
  // selection.
  const int index = popUp->findData(tag);
  popUp->setCurrentIndex(index >= 0 ? index : 0);
}
}  // namespace

// --- Class operations ----------------------------------------------------------------------------------------

bool ColorSuggestionsSheet::canSuggestColorsForObjectsContainer(const ECObjectsContainer* container) {
  return Generator::canGenerateSuggestionsForObjectsContainer(container);
}

void ColorSuggestionsSheet::displayCantSuggestColorsAlertForSheetWindow(QWidget* window) {
  auto* alert = new Alert;
  alert->setMessageText(Localized("_ColorSuggestionsSheet_NoSuggestionsPossibleMessage"));
  alert->setInformativeText(Localized("_ColorSuggestionsSheet_NoSuggestionsPossibleInformative"));
  alert->beginSheetModalForWindow(window, [](int) {});
}

// --- Settings ------------------------------------------------------------------------------------------------

void ColorSuggestionsSheet::writeAbsentDefaults() {
  // Only the settings with a default of their own are written; the others read as 0 or NO while absent.
  for (const AppSetting* setting : SheetsSettings::colorSuggestionsWrittenDefaults()) {
    // A stored value is left alone, so this can run for each new sheet without undoing the user's
    // choices.
    if (!setting->isStored()) setting->set(setting->defaultValue());
  }
}

// --- Creation ------------------------------------------------------------------------------------------------

ColorSuggestionsSheet::ColorSuggestionsSheet(const ECRef<ECObjectsContainer>& container,
                                             NewDocumentOpener newDocumentOpener, QObject* parent)
    : BaseSheet((writeAbsentDefaults(), parent)),
      m_container(container),
      m_newDocumentOpener(std::move(newDocumentOpener)) {
  // By now the comma expression in the initialiser has written the absent defaults, ahead of
  // BaseSheet and the members. The generator is only made here; start() waits for sheetDidAppear.
  m_generator = std::make_unique<Generator>(container, this);
}

ColorSuggestionsSheet::~ColorSuggestionsSheet() {
  // The generator goes first, while the widgets its callbacks use still exist. The collection view
  // then loses its pointer to this sheet, and the canvas is torn down before the document it
  // shows.
  if (m_generator) m_generator->stop();
  m_generator.reset();
  if (m_collectionView) m_collectionView->setDelegate(nullptr);
  if (m_refineCanvas) m_refineCanvas->teardown();
  if (m_refineDocument) m_refineDocument->teardown();
  // The options view is the sheet's, in its widget or not: a widget whose view goes closes itself.
  delete m_optionsView.data();
}

QString ColorSuggestionsSheet::title() const { return Localized("_ColorSuggestionsSheet_Titlte"); }

QSizeF ColorSuggestionsSheet::initialSize() const {
  const QWidget* parent = windowForSheet() ? windowForSheet()->window() : nullptr;
  if (!parent) return minSheetSize();
  // Slightly smaller than the parent's top-level window: 1200 by 800 gives 1198 by 732.
  return QSizeF(parent->width() - 2, parent->height() - 68);
}

// Builds the widgets in code. Slider ranges come from the settings here, but the controls get
// their values only in sheetWillAppear, and the palettes and tiles learn of the sheet in
// nibDidLoad.
bool ColorSuggestionsSheet::loadNib(QWidget* contentView) {
  m_containerView = new QWidget(contentView);
  m_containerView->setObjectName(QStringLiteral("containerView"));

  m_suggestionsPage = new QWidget(m_containerView);
  m_suggestionsPage->setObjectName(QStringLiteral("suggestionsContainerView"));
  m_suggestionsPage->hide();
  m_collectionScroll = new QScrollArea(m_suggestionsPage);
  m_collectionScroll->setObjectName(QStringLiteral("collectionScrollView"));
  m_collectionScroll->setFrameShape(QFrame::NoFrame);
  // The scroll area leaves the collection view's size alone. The event filter on the viewport has
  // the view lay itself out again after each resize.
  m_collectionScroll->setWidgetResizable(false);
  m_collectionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_collectionView = new ColorSuggestionsSheetSuggestionsCollectionView;
  m_collectionView->setObjectName(QStringLiteral("collectionView"));
  m_collectionScroll->setWidget(m_collectionView);
  m_collectionScroll->viewport()->installEventFilter(this);
  m_suggestionsPalette = new ColorSuggestionsSheetColorPaletteView(new SubContainerView(m_suggestionsPage));
  m_suggestionsPalette->setObjectName(QStringLiteral("suggestionsColorPaletteView"));
  paletteBand(m_suggestionsPage, m_suggestionsPalette);
  // Index 0 puts the tiles above the palette band, and the stretch gives them all the height the
  // band leaves. The cast needs the page's layout to be the QVBoxLayout that paletteBand set up.
  static_cast<QVBoxLayout*>(m_suggestionsPage->layout())->insertWidget(0, m_collectionScroll, 1);

  m_refinePage = new QWidget(m_containerView);
  m_refinePage->setObjectName(QStringLiteral("refineContainerView"));
  m_refinePage->hide();
  m_refinePalette = new ColorSuggestionsSheetColorPaletteView(new SubContainerView(m_refinePage));
  m_refinePalette->setObjectName(QStringLiteral("refinePaletteView"));
  paletteBand(m_refinePage, m_refinePalette);

  // The options, shown in a floating widget by the options button.
  m_optionsView = new QWidget;
  m_optionsView->setObjectName(QStringLiteral("optionsView"));
  auto* form = new QFormLayout(m_optionsView);
  using namespace SheetsSettings;
  m_countSlider = makeSlider(m_optionsView, "optionsSuggestionsCountSlider", colorSuggestionsCount);
  // Hundredths: the threshold's stored value is the slider's / 100.
  m_thresholdSlider =
      makeSlider(m_optionsView, "optionsColorSimilarityThresholdSlider", colorSuggestionsSimilarityThreshold, 0.01);
  m_widthSlider = makeSlider(m_optionsView, "optionsSuggestionViewWidthSlider", colorSuggestionsViewWidth);
  m_hueModePopUp = new QComboBox(m_optionsView);
  m_hueModePopUp->setObjectName(QStringLiteral("optionsColorHueSuggestionsModePopUpButton"));
  const char* const hueKeys[] = {"_ColorDesignSuggestion_HarmonyFree", "_ColorDesignSuggestion_HarmonyAnalogous",
                                 "_ColorDesignSuggestion_HarmonyComplementary", "_ColorDesignSuggestion_HarmonyTriadic",
                                 "_ColorDesignSuggestion_HarmonyMonochrome"};
  // The tag doubles as the index into hueKeys, so the keys must follow the order of the
  // generator's hue constants, starting at 0. A new mode needs an entry in both.
  for (int tag = Generator::HueFree; tag <= Generator::HueMonochrome; ++tag)
    m_hueModePopUp->addItem(Localized(hueKeys[tag]), tag);
  m_autoFillPopUp = new QComboBox(m_optionsView);
  m_autoFillPopUp->setObjectName(QStringLiteral("optionsAutoFillPopUpButton"));
  // The generator's constant travels as item data. Handlers and selectTag go by that data, so the
  // order of the items is free.
  m_autoFillPopUp->addItem(Localized("_ColorSuggestionsSheet_OptionsAutoFillKeep"),
                           int(Generator::AutoFillKeepNeutral));
  m_autoFillPopUp->addItem(Localized("_ColorSuggestionsSheet_OptionsAutoFillTint"),
                           int(Generator::AutoFillTintNeutral));
  m_randomizeHue = new QCheckBox(Localized("_ColorSuggestionsSheet_OptionsRandomizeHue"), m_optionsView);
  m_randomizeHue->setObjectName(QStringLiteral("optionsRandomizeColorHueButton"));
  m_randomizeSaturation = new QCheckBox(Localized("_ColorSuggestionsSheet_OptionsRandomizeSaturation"), m_optionsView);
  m_randomizeSaturation->setObjectName(QStringLiteral("optionsRandomizeColorSaturationButton"));
  m_randomizeValue = new QCheckBox(Localized("_ColorSuggestionsSheet_OptionsRandomizeValue"), m_optionsView);
  m_randomizeValue->setObjectName(QStringLiteral("optionsRandomizeColorValueButton"));
  auto* randomize = new QWidget(m_optionsView);
  auto* randomizeRow = new QHBoxLayout(randomize);
  randomizeRow->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox* box : {m_randomizeHue, m_randomizeSaturation, m_randomizeValue}) randomizeRow->addWidget(box);
  form->addRow(Localized("_ColorSuggestionsSheet_OptionsSuggestionsCount"), m_countSlider);
  form->addRow(Localized("_ColorSuggestionsSheet_OptionsColorSimilarityThreshold"), m_thresholdSlider);
  form->addRow(Localized("_ColorSuggestionsSheet_OptionsColorHueSuggestionsMode"), m_hueModePopUp);
  form->addRow(Localized("_ColorSuggestionsSheet_OptionsAutoFill"), m_autoFillPopUp);
  form->addRow(Localized("_ColorSuggestionsSheet_OptionsRandomize"), randomize);
  form->addRow(Localized("_ColorSuggestionsSheet_OptionsSuggestionViewWidth"), m_widthSlider);
  m_optionsView->adjustSize();
  // Wraps a handler so that the flag is tested when the signal arrives, not when it is connected.
  // Without it, filling the controls in sheetWillAppear would write each setting again and
  // reconfigure the generator in the middle of the setup.
  auto unlessUpdating = [this](void (ColorSuggestionsSheet::*handler)()) {
    return [this, handler] {
      if (!m_updatingControls) (this->*handler)();
    };
  };
  connect(m_countSlider, &QSlider::valueChanged, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsSuggestionsCountSliderChanged));
  connect(m_thresholdSlider, &QSlider::valueChanged, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsColorSimilarityThresholdSliderChanged));
  connect(m_widthSlider, &QSlider::valueChanged, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsSuggestionViewWidthSlider));
  connect(m_hueModePopUp, &QComboBox::currentIndexChanged, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsColorHueSuggestionsModePopUpButtonChanged));
  connect(m_autoFillPopUp, &QComboBox::currentIndexChanged, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsAutoFillPopUpButtonChanged));
  connect(m_randomizeHue, &QCheckBox::toggled, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsRandomizeColorHueButtonChanged));
  connect(m_randomizeSaturation, &QCheckBox::toggled, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsRandomizeColorSaturationButtonChanged));
  connect(m_randomizeValue, &QCheckBox::toggled, this,
          unlessUpdating(&ColorSuggestionsSheet::optionsRandomizeColorValueButtonChanged));

  // The buttons: options and a new set on the left, the sheet's own on the right.
  m_buttonRow = new QWidget(contentView);
  m_buttonRow->setObjectName(QStringLiteral("buttonRow"));
  auto* row = new QHBoxLayout(m_buttonRow);
  row->setContentsMargins(20, 10, 20, 10);
  m_optionsButton = new QPushButton(Localized("_ColorSuggestionsSheet_Options"), m_buttonRow);
  m_optionsButton->setObjectName(QStringLiteral("optionsButton"));
  // An auto-default button that has the focus would take the Return key away from Apply.
  m_optionsButton->setAutoDefault(false);
  connect(m_optionsButton, &QPushButton::clicked, this, [this] { openOptionsWidget(); });
  m_regenerateButton = new QPushButton(Localized("_ColorSuggestionsSheet_Regenerate"), m_buttonRow);
  m_regenerateButton->setObjectName(QStringLiteral("regenerateButton"));
  m_regenerateButton->setAutoDefault(false);
  connect(m_regenerateButton, &QPushButton::clicked, this, [this] { generateNewSuggestions(); });
  row->addWidget(m_optionsButton);
  row->addWidget(m_regenerateButton);
  const QList<QPushButton*> buttons =
      addSheetButtons(m_buttonRow, row,
                      {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { close(this); }},
                       {QStringLiteral("BackButton"), Localized("_Common_Back"), [this] { back(); }},
                       {QStringLiteral("ApplyButton"), Localized("_Common_Apply"), [this] { apply(); }, true}});
  // The positions follow the order of the list above. value() yields null for a missing entry,
  // which updateButtonsForPage and the touch-bar code check for.
  m_cancelButton = buttons.value(0);
  m_backButton = buttons.value(1);
  m_applyButton = buttons.value(2);
  // The touch-bar strip hides itself unless the setting shows it; the content makes room for it.
  m_touchBarStrip = new TouchBarStrip(contentView);
  m_touchBarStrip->setObjectName(QStringLiteral("touchBarStrip"));
  m_touchBarStrip->setTouchBar(touchBar());
  // The pages' host over the buttons, and the strip (at its own height) under them while it shows.
  m_buttonRow->setFixedHeight(kButtonRowHeight);
  QVBoxLayout* column = EdgeToEdgeLayout::column(contentView);
  column->addWidget(m_containerView, 1);
  column->addWidget(m_buttonRow);
  column->addWidget(m_touchBarStrip);
  // The pages are in no layout of the host, so its resize events are what leads to layoutContent.
  m_containerView->installEventFilter(this);
  return true;
}

void ColorSuggestionsSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  m_suggestionsPalette->setColorSuggestionsSheet(this);
  m_refinePalette->setColorSuggestionsSheet(this);
  m_collectionView->setDelegate(this);
  // Inserted at index 0 below, the canvas takes the space above the refine palette, just as the
  // tiles do on the other page.
  m_refineCanvas = new CanvasView(m_refinePage);
  m_refineCanvas->setObjectName(QStringLiteral("refineCanvasView"));
  m_refineCanvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_refineCanvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_refineCanvas->setFrameShape(QFrame::NoFrame);
  static_cast<QVBoxLayout*>(m_refinePage->layout())->insertWidget(0, m_refineCanvas, 1);
  // Outside a document window the canvas leaves the application's zoom default alone.
  m_refineCanvas->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
  if (ECCanvasRootLayer* layer = m_refineCanvas->canvasRootLayer()) {
    layer->setContentViewSpacing(8.0f);
    layer->setProvidesAdditionalEdgeInsetsForContent(false);
    // The canvas is for looking; colours are refined through the palette under it.
    layer->setIsUserEditible(false);
  }
  // No page is in front yet, which counts as not refining: Back starts hidden and Apply disabled.
  updateButtonsForPage();
}

void ColorSuggestionsSheet::sheetWillAppear() {
  BaseSheet::sheetWillAppear();
  layoutContent();
  // With no earlier page in front this shows the suggestions at once, without a slide.
  presentContainerView(m_suggestionsPage, false);
  using namespace SheetsSettings;
  // Values go from the settings to the generator and the tiles first, and are then read back into
  // the controls. Reversing the two halves would show values from before the settings were
  // applied.
  m_collectionView->setProposedSuggestionViewWidth(int(colorSuggestionsViewWidth.integerValue()));
  m_generator->setSuggestionsCount(int(colorSuggestionsCount.integerValue()));
  m_generator->setColorSimilarityThreshold(float(colorSuggestionsSimilarityThreshold.doubleValue()));
  m_generator->setColorHueSuggestionMode(int(colorSuggestionsHueMode.integerValue()));
  m_generator->setAutoFillMode(int(colorSuggestionsAutoFillMode.integerValue()));
  m_generator->setRandomizeColorHue(colorSuggestionsRandomizeHue.boolValue());
  m_generator->setRandomizeColorSaturation(colorSuggestionsRandomizeSaturation.boolValue());
  m_generator->setRandomizeColorValue(colorSuggestionsRandomizeValue.boolValue());
  // The controls show what the generator and the tiles accepted.
  m_updatingControls = true;
  m_countSlider->setValue(m_generator->suggestionsCount());
  // The inverse of the slider handler's division. The float nearest 0.29 lies slightly below it,
  // so cutting off the decimals instead of rounding could show 28.
  m_thresholdSlider->setValue(int(std::lround(m_generator->colorSimilarityThreshold() * 100.0f)));
  selectTag(m_hueModePopUp, m_generator->colorHueSuggestionMode());
  selectTag(m_autoFillPopUp, m_generator->autoFillMode());
  m_randomizeHue->setChecked(m_generator->randomizeColorHue());
  m_randomizeSaturation->setChecked(m_generator->randomizeColorSaturation());
  m_randomizeValue->setChecked(m_generator->randomizeColorValue());
  m_widthSlider->setValue(m_collectionView->proposedSuggestionViewWidth());
  m_updatingControls = false;
}

void ColorSuggestionsSheet::sheetDidAppear() {
  BaseSheet::sheetDidAppear();
  // Comes after sheetWillAppear has passed on the options, so the first set is generated with the
  // user's values.
  if (m_generator) m_generator->start();
}

void ColorSuggestionsSheet::close(QObject* sender) {
  // Stops the generator even when the sheet is no longer open. The floating options are closed
  // before the sheet, because they are attached to one of its buttons.
  if (m_generator) m_generator->stop();
  if (!isOpen()) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  BaseSheet::close(sender);
}

bool ColorSuggestionsSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == m_containerView)
      layoutContent();
    else if (m_collectionScroll && watched == m_collectionScroll->viewport())
      m_collectionView->layoutViewsAndAddPopInAnimation(false);
  }
  // The event is observed, not consumed: the base class decides whether it goes on to the widget.
  return BaseSheet::eventFilter(watched, event);
}

void ColorSuggestionsSheet::layoutContent() {
  if (!m_containerView) return;
  const QRect host = m_containerView->rect();
  // The page in front fills the host, by hand since a slide moves it; the other sits where its slide left it
  // until it is shown.
  if (m_currentFront) m_currentFront->setGeometry(host);
  // The page behind gets the new size but keeps its position.
  for (QWidget* page : {m_suggestionsPage.data(), m_refinePage.data()}) {
    if (page && page != m_currentFront) page->resize(host.size());
  }
}

// --- Pages ---------------------------------------------------------------------------------------------------

void ColorSuggestionsSheet::presentContainerView(QWidget* page, bool rightToLeft) {
  if (!page || !m_containerView) return;
  const QRect bounds = m_containerView->rect();
  // Held as a QPointer because the slide's end handler runs later and the page may be gone by
  // then.
  QPointer<QWidget> old = m_currentFront;
  m_currentFront = page;
  // The change is immediate when there is nothing to replace, when interface animation is off or
  // when the host is not visible.
  if (!old || old == page || !Animator::animatesInterface() || !m_containerView->isVisible()) {
    page->setGeometry(bounds);
    page->show();
    page->raise();
    if (old && old != page) old->hide();
  } else {
    // The new page starts one width outside the host: with a width of 800, at x = 800 for
    // rightToLeft and at x = -800 otherwise. The animation has no start value and so begins from
    // this geometry.
    page->setGeometry(bounds.translated(rightToLeft ? bounds.width() : -bounds.width(), 0));
    page->show();
    page->raise();
    auto* fade = new QGraphicsOpacityEffect(old);
    fade->setOpacity(1);
    old->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(this);
    auto* in = new QPropertyAnimation(page, "geometry", group);
    in->setDuration(slideMs);
    in->setEndValue(bounds);
    auto* out = new QPropertyAnimation(fade, "opacity", group);
    out->setDuration(slideMs);
    out->setEndValue(0.0);
    connect(group, &QAbstractAnimation::finished, this, [this, old] {
      if (old) {
        // Taking the effect off also deletes it; left on, the page would still be transparent when
        // shown again.
        old->setGraphicsEffect(nullptr);
        // If the user has gone back during the slide, the old page is in front again and must stay
        // visible.
        if (old != m_currentFront) old->hide();
      }
      // The slide's end value was fixed when it began. A host resized in the meantime needs its
      // present rectangle here.
      if (m_currentFront && m_containerView) m_currentFront->setGeometry(m_containerView->rect());
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // The buttons change as soon as the page does, without waiting for the slide to end.
  updateButtonsForPage();
}

void ColorSuggestionsSheet::updateButtonsForPage() {
  // A null m_currentFront is tested first, so the state before the first page counts as not
  // refining.
  const bool refining = m_currentFront && m_currentFront == m_refinePage;
  if (m_backButton) m_backButton->setVisible(refining);
  if (m_optionsButton) m_optionsButton->setVisible(!refining);
  if (m_regenerateButton) m_regenerateButton->setVisible(!refining);
  if (m_applyButton) m_applyButton->setEnabled(refining);
  if (m_backButton) m_backButton->setEnabled(refining);
  updateTouchBarItems();
}

bool ColorSuggestionsSheet::touchBarItemIsEnabled(const QString& identifier) const {
  // Back follows the back button's visibility, Apply the apply button's visibility and state.
  if (identifier == QLatin1String("BackButton")) return m_backButton && !m_backButton->isHidden();
  // isHidden() reads the button's own flag. isVisible() would be false for as long as the sheet's
  // window is not shown, and would disable the item too early.
  if (identifier == QLatin1String("ApplyButton"))
    return m_applyButton && !m_applyButton->isHidden() && m_applyButton->isEnabled();
  // Cancel and any other identifier stay enabled on both pages.
  return true;
}

void ColorSuggestionsSheet::updateTouchBarItems() {
  TouchBar* bar = touchBar();
  if (!bar) return;
  for (TouchBarItem* item : bar->defaultItems()) {
    const bool on = touchBarItemIsEnabled(item->identifier());
    item->setEnabled(on);
    // The item and the button that is its view each hold an enabled state, so both are set, as in
    // makeItemForIdentifier.
    if (item->view()) item->view()->setEnabled(on);
  }
}

// --- Touch bar -----------------------------------------------------------------------------------------------

TouchBar* ColorSuggestionsSheet::makeTouchBar() {
  auto* bar = new TouchBar;
  bar->setDelegate(this);
  // These names must match the keys in makeItemForIdentifier, which returns null for an unknown
  // one, and those that touchBarItemIsEnabled compares.
  bar->setDefaultItemIdentifiers(
      {QStringLiteral("CancelButton"), QStringLiteral("BackButton"), QStringLiteral("ApplyButton")});
  bar->setPrincipalItemIdentifier(QStringLiteral("ApplyButton"));
  return bar;
}

TouchBarItem* ColorSuggestionsSheet::makeItemForIdentifier(TouchBar*, const QString& identifier) {
  struct Made {
    const char* titleKey;
    std::function<void()> action;
  };
  const QHash<QString, Made> items = {{QStringLiteral("CancelButton"), {"_Common_Cancel", [this] { close(this); }}},
                                      {QStringLiteral("BackButton"), {"_Common_Back", [this] { back(); }}},
                                      {QStringLiteral("ApplyButton"), {"_Common_Apply", [this] { apply(); }}}};
  const auto found = items.constFind(identifier);
  if (found == items.constEnd()) return nullptr;
  auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Custom);
  // The sheet's own Apply button answers Return; the item's button is never the dialog's default.
  auto* button = new QPushButton(Localized(found->titleKey));
  button->setAutoDefault(false);
  item->setView(button);
  // The action is copied into the lambda, because the table it comes from is local to this call.
  item->setAction([action = found->action](QObject*) { action(); });
  QPointer<TouchBarItem> guard(item);
  // A click goes through the item's trigger() instead of calling the action directly, so both ways
  // of using the item share one path.
  connect(button, &QPushButton::clicked, item, [guard] {
    if (guard) guard->trigger();
  });
  item->setEnabled(touchBarItemIsEnabled(identifier));
  button->setEnabled(item->isEnabled());
  return item;
}

// --- Actions -------------------------------------------------------------------------------------------------

void ColorSuggestionsSheet::generateNewSuggestions() {
  if (m_generator) m_generator->regenerateNewSuggestions();
}

void ColorSuggestionsSheet::openOptionsWidget() {
  if (!m_optionsView || !m_optionsButton) return;
  // Closing first means a second click on the button replaces the open options instead of stacking
  // another widget over them.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  auto* widget = new ExternalViewWidget(m_optionsView);
  widget->showAttachedToView(m_optionsButton, QSizeF(), BaseFloatingWidget::MinYEdge);
}

void ColorSuggestionsSheet::back() {
  // Back has a meaning only on the refine page; a call from elsewhere leaves the page and any open
  // floating widget as they are.
  if (m_currentFront != m_refinePage) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  presentContainerView(m_suggestionsPage, false);
}

void ColorSuggestionsSheet::apply() {
  // Only the refine page has something to apply.
  if (!m_currentRefineSuggestion || m_currentFront != m_refinePage || !m_generator) return;
  // back() leaves m_currentRefineSuggestion set, so it is the page test above that keeps a
  // suggestion left earlier from being applied.
  m_generator->applySuggestionToOriginalObjectsContainer(m_currentRefineSuggestion);
  close(this);
}

void ColorSuggestionsSheet::optionsSuggestionsCountSliderChanged() {
  // Stored for the next sheet, then passed to the running generator; the other generator options
  // follow the same two steps.
  SheetsSettings::colorSuggestionsCount.set(m_countSlider->value());
  m_generator->setSuggestionsCount(m_countSlider->value());
}

void ColorSuggestionsSheet::optionsColorSimilarityThresholdSliderChanged() {
  // The slider counts hundredths: position 35 is stored and passed on as 0.35.
  const float value = float(m_thresholdSlider->value()) / 100.0f;
  SheetsSettings::colorSuggestionsSimilarityThreshold.set(double(value));
  m_generator->setColorSimilarityThreshold(value);
}

void ColorSuggestionsSheet::optionsColorHueSuggestionsModePopUpButtonChanged() {
  // Uses the item's data, not its index, so the stored value is the generator's own constant.
  const int tag = m_hueModePopUp->currentData().toInt();
  SheetsSettings::colorSuggestionsHueMode.set(tag);
  m_generator->setColorHueSuggestionMode(tag);
}

void ColorSuggestionsSheet::optionsAutoFillPopUpButtonChanged() {
  const int tag = m_autoFillPopUp->currentData().toInt();
  SheetsSettings::colorSuggestionsAutoFillMode.set(tag);
  m_generator->setAutoFillMode(tag);
}

void ColorSuggestionsSheet::optionsRandomizeColorHueButtonChanged() {
  SheetsSettings::colorSuggestionsRandomizeHue.set(m_randomizeHue->isChecked());
  m_generator->setRandomizeColorHue(m_randomizeHue->isChecked());
}

void ColorSuggestionsSheet::optionsRandomizeColorSaturationButtonChanged() {
  SheetsSettings::colorSuggestionsRandomizeSaturation.set(m_randomizeSaturation->isChecked());
  m_generator->setRandomizeColorSaturation(m_randomizeSaturation->isChecked());
}

void ColorSuggestionsSheet::optionsRandomizeColorValueButtonChanged() {
  SheetsSettings::colorSuggestionsRandomizeValue.set(m_randomizeValue->isChecked());
  m_generator->setRandomizeColorValue(m_randomizeValue->isChecked());
}

void ColorSuggestionsSheet::optionsSuggestionViewWidthSlider() {
  SheetsSettings::colorSuggestionsViewWidth.set(m_widthSlider->value());
  // This option goes to the collection view and not to the generator, since it concerns the size
  // of the tiles and not their colours.
  m_collectionView->setProposedSuggestionViewWidth(m_widthSlider->value());
}

// --- Callbacks -----------------------------------------------------------------------------------------------

void ColorSuggestionsSheet::designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(Generator* generator) {
  // Tiles and palette are replaced together, because the adjustable colours belong to the new set
  // of suggestions.
  m_collectionView->setSuggestionsAndAnimate(generator->suggestions());
  m_suggestionsPalette->setAdjustableColors(generator->adjustableColors());
}

void ColorSuggestionsSheet::designSuggestionGeneratorDelegateDidUpdateSuggestions(Generator*) {
  // The set stays the same here, so the tiles are drawn again rather than replaced. The flag tells
  // the view whether a palette colour is being changed at the moment.
  m_collectionView->renderSuggestionViewsWithLiveChangesIfFastEnough(m_suggestionsPaletteIsChanging);
}

void ColorSuggestionsSheet::paletteViewWillBeginChangingColor(ColorSuggestionsSheetColorPaletteView* palette) {
  // Both palettes report to this sheet. Changes in the refine palette concern the copied
  // suggestion, so the tiles are not told of them.
  if (palette != m_suggestionsPalette) return;
  m_suggestionsPaletteIsChanging = true;
  m_collectionView->willBeginToChangeSuggestions();
}

void ColorSuggestionsSheet::paletteViewDidEndChangingColor(ColorSuggestionsSheetColorPaletteView* palette) {
  if (palette != m_suggestionsPalette) return;
  // Ends what paletteViewWillBeginChangingColor began; if the flag stayed set, later updates would
  // still be drawn as live changes.
  m_suggestionsPaletteIsChanging = false;
  m_collectionView->didEndToChangeSuggestions();
}

void ColorSuggestionsSheet::suggestionsCollectionViewDidClickOnSuggestionView(
    ColorSuggestionsSheetSuggestionsCollectionView*,
    ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView* tile) {
  // The suggestions page stays visible while it fades out, so a second click on a tile during the
  // slide is dropped here.
  if (!tile || !tile->suggestion() || m_currentFront != m_suggestionsPage) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  presentContainerView(m_refinePage, true);
  // A copy, so refining leaves the tile's own suggestion alone; apply() later uses this same copy.
  m_currentRefineSuggestion = tile->suggestion()->copy();
  const ECObjectsContainerRef container = m_currentRefineSuggestion->objectsContainer();
  // A suggestion without adjustable colours gives an empty list: the loop does nothing and the
  // palette is set to no colours.
  const auto colors = m_currentRefineSuggestion->adjustableColors().value_or(QList<ECColorDesignAdjustableColorRef>());
  // On the refine page a colour is never the generator's again.
  for (const auto& color : colors) {
    color->findAndSetAdjustedColorInObjectsContainer(container.get());
    color->setShouldRandomizeAdjustedColor(false);
    color->setOriginalRandomizedColor(nullptr);
  }
  // previous holds the old document until the function returns. The canvas still shows that
  // document until setDocument below, so it must not be released earlier.
  const ECRef<ECDocument> previous = std::exchange(m_refineDocument, std::make_shared<ECDocument>());
  // A new document may bring a container of its own, which is torn down before the suggestion's
  // takes its place.
  if (ECObjectsContainer* placeholder = m_refineDocument->objectsContainer()) placeholder->teardown();
  m_refineDocument->setObjectsContainer(container);
  if (container) {
    container->setShowRulerGuides(false);
    container->setShowRulers(false);
    container->setClipsToBounds(true);
  }
  m_refineCanvas->setDocument(m_refineDocument);
  m_refinePalette->setAdjustableColors(colors);
  // Must follow setDocument, so that the zoom is fitted to the new document and not to the one
  // before.
  m_refineCanvas->canvasZoomSizeToFit(this);
}

void ColorSuggestionsSheet::suggestionsCollectionViewWantsNewDocumentForSuggestionView(
    ColorSuggestionsSheetSuggestionsCollectionView*,
    ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView* tile) {
  // Without an opener, or without a container to copy, the request is ignored.
  if (!tile || !tile->suggestion() || !tile->suggestion()->objectsContainer() || !m_newDocumentOpener) return;
  // A copy of its own: the sheet and the generator keep changing the suggestion's container.
  auto document = std::make_shared<ECDocument>();
  if (ECObjectsContainer* placeholder = document->objectsContainer()) placeholder->teardown();
  document->setObjectsContainer(tile->suggestion()->objectsContainer()->copyContainer());
  // The document is handed over complete; the sheet keeps no reference to it once this returns.
  m_newDocumentOpener(document);
}
