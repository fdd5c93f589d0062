#pragma once
// The colour suggestions sheet: other colour schemes for the whole design. The suggestions page shows the
// generator's suggestions as tiles above a strip of the design's colours, with buttons for the options and
// a new set; a tile opens the refine page, where that suggestion is shown large on a canvas nobody edits,
// above a strip of its own colours, until Apply writes it into the document (one undo step). A tile can also
// become a new untitled document. Nothing in the document changes before Apply; Cancel simply closes.

#include "BaseSheet.h"
#include "CanvasView.h"
#include "ColorSuggestionsSheetColorPaletteView.h"
#include "ColorSuggestionsSheetSuggestionsCollectionView.h"
#include "ECObjectsContainerColorDesignSuggestionGenerator.h"
#include "TouchBar.h"

#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

class ECDocument;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class QSlider;

class ColorSuggestionsSheet : public BaseSheet,
                              public ECObjectsContainerColorDesignSuggestionGeneratorDelegate,
                              public ColorSuggestionsSheetSuggestionsCollectionViewDelegate,
                              public ColorSuggestionsSheetColorPaletteViewDelegate,
                              public TouchBarProvider,
                              public TouchBarDelegate {
  Q_OBJECT
 public:
  /// Opens a core document as a new untitled, edited document window (the shell's).
  using NewDocumentOpener = std::function<void(const ECRef<ECDocument>& document)>;

  /// The slide between the pages.
  static constexpr int slideMs = 600;

  static bool canSuggestColorsForObjectsContainer(const ECObjectsContainer* container);
  static void displayCantSuggestColorsAlertForSheetWindow(QWidget* window);

  /// Writes the absent defaults of its settings (SheetsSettings), then makes the generator for the document's
  /// container.
  explicit ColorSuggestionsSheet(const ECRef<ECObjectsContainer>& container, NewDocumentOpener newDocumentOpener = {},
                                 QObject* parent = nullptr);
  ~ColorSuggestionsSheet() override;

  QString nibName() const override { return QStringLiteral("ColorSuggestionsSheet"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  QSizeF initialSize() const override;
  QSizeF minSheetSize() const override { return QSizeF(850, 400); }
  QSizeF maxSheetSize() const override { return QSizeF(4000, 4000); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetWillAppear() override;
  void sheetDidAppear() override;
  /// Stops the generator first, so that nothing it reports reaches the sheet afterwards.
  void close(QObject* sender = nullptr) override;
  /// "CancelButton", "BackButton" and "ApplyButton" (the principal item), each a push button; shown in the
  /// sheet's touch-bar strip under its buttons while PlatformSettings::showTouchBarStrip is on.
  TouchBar* makeTouchBar() override;
  TouchBarItem* makeItemForIdentifier(TouchBar* touchBar, const QString& identifier) override;

  // Actions.
  void generateNewSuggestions();
  void openOptionsWidget();
  void back();
  /// Applies the refined suggestion and closes; nothing without one.
  void apply();

  // The options' handlers: each stores its setting, then passes the value on.
  void optionsSuggestionsCountSliderChanged();
  void optionsColorSimilarityThresholdSliderChanged();
  void optionsColorHueSuggestionsModePopUpButtonChanged();
  void optionsAutoFillPopUpButtonChanged();
  void optionsRandomizeColorHueButtonChanged();
  void optionsRandomizeColorSaturationButtonChanged();
  void optionsRandomizeColorValueButtonChanged();
  void optionsSuggestionViewWidthSlider();

  // Generator.
  void designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(
      ECObjectsContainerColorDesignSuggestionGenerator* generator) override;
  void designSuggestionGeneratorDelegateDidUpdateSuggestions(
      ECObjectsContainerColorDesignSuggestionGenerator* generator) override;
  // Tiles.
  void suggestionsCollectionViewDidClickOnSuggestionView(
      ColorSuggestionsSheetSuggestionsCollectionView* view,
      ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView* tile) override;
  void suggestionsCollectionViewWantsNewDocumentForSuggestionView(
      ColorSuggestionsSheetSuggestionsCollectionView* view,
      ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView* tile) override;
  // Palette strips.
  void paletteViewWillBeginChangingColor(ColorSuggestionsSheetColorPaletteView* palette) override;
  void paletteViewChangedColor(ColorSuggestionsSheetColorPaletteView*) override {}
  void paletteViewDidEndChangingColor(ColorSuggestionsSheetColorPaletteView* palette) override;

  ECObjectsContainerColorDesignSuggestionGenerator* suggestionGenerator() const { return m_generator.get(); }
  ECColorDesignSuggestionRef currentRefineSuggestion() const { return m_currentRefineSuggestion; }
  QWidget* currentFrontContainerView() const { return m_currentFront; }
  QWidget* suggestionsContainerView() const { return m_suggestionsPage; }
  QWidget* refineContainerView() const { return m_refinePage; }
  ColorSuggestionsSheetSuggestionsCollectionView* collectionView() const { return m_collectionView; }
  ColorSuggestionsSheetColorPaletteView* suggestionsColorPaletteView() const { return m_suggestionsPalette; }
  ColorSuggestionsSheetColorPaletteView* refinePaletteView() const { return m_refinePalette; }
  CanvasView* refineCanvasView() const { return m_refineCanvas; }
  QWidget* optionsView() const { return m_optionsView; }
  QSlider* optionsSuggestionsCountSlider() const { return m_countSlider; }
  QSlider* optionsColorSimilarityThresholdSlider() const { return m_thresholdSlider; }
  QSlider* optionsWidthSlider() const { return m_widthSlider; }
  QComboBox* optionsColorHueSuggestionsModePopUpButton() const { return m_hueModePopUp; }
  QComboBox* optionsAutoFillPopUpButton() const { return m_autoFillPopUp; }
  QCheckBox* optionsRandomizeColorHueButton() const { return m_randomizeHue; }
  QCheckBox* optionsRandomizeColorSaturationButton() const { return m_randomizeSaturation; }
  QCheckBox* optionsRandomizeColorValueButton() const { return m_randomizeValue; }
  QPushButton* applyButton() const { return m_applyButton; }
  QPushButton* backButton() const { return m_backButton; }
  QPushButton* optionsButton() const { return m_optionsButton; }
  QPushButton* regenerateButton() const { return m_regenerateButton; }
  TouchBarStrip* touchBarStrip() const { return m_touchBarStrip; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void presentContainerView(QWidget* page, bool rightToLeft);
  void updateButtonsForPage();
  bool touchBarItemIsEnabled(const QString& identifier) const;
  void updateTouchBarItems();
  void layoutContent();
  static void writeAbsentDefaults();

  ECRef<ECObjectsContainer> m_container;
  std::unique_ptr<ECObjectsContainerColorDesignSuggestionGenerator> m_generator;
  NewDocumentOpener m_newDocumentOpener;
  ECColorDesignSuggestionRef m_currentRefineSuggestion;
  ECRef<ECDocument> m_refineDocument;
  bool m_suggestionsPaletteIsChanging = false;

  QPointer<QWidget> m_containerView;
  QPointer<QWidget> m_currentFront;
  QPointer<QWidget> m_suggestionsPage, m_refinePage;
  QScrollArea* m_collectionScroll = nullptr;
  ColorSuggestionsSheetSuggestionsCollectionView* m_collectionView = nullptr;
  ColorSuggestionsSheetColorPaletteView* m_suggestionsPalette = nullptr;
  ColorSuggestionsSheetColorPaletteView* m_refinePalette = nullptr;
  QPointer<CanvasView> m_refineCanvas;
  QPointer<QWidget> m_optionsView;  // kept for the sheet's life; the options widget hands it back
  QSlider* m_countSlider = nullptr;
  QSlider* m_thresholdSlider = nullptr;
  QSlider* m_widthSlider = nullptr;
  QComboBox* m_hueModePopUp = nullptr;
  QComboBox* m_autoFillPopUp = nullptr;
  QCheckBox* m_randomizeHue = nullptr;
  QCheckBox* m_randomizeSaturation = nullptr;
  QCheckBox* m_randomizeValue = nullptr;
  QPointer<QWidget> m_buttonRow;
  QPushButton* m_applyButton = nullptr;
  QPushButton* m_backButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_optionsButton = nullptr;
  QPushButton* m_regenerateButton = nullptr;
  QPointer<TouchBarStrip> m_touchBarStrip;
  bool m_updatingControls = false;
};
