#pragma once
// Steps 3 to 5 of the typography wizard and the floating widget of step 4:
// - suggestions: the engine's layouts of the input as thumbnails grouped by category (made once per step);
//   a click chooses one and goes on;
// - letter substitutions: the chosen layout on a canvas nobody edits, a marker on every letter that has
//   other faces or its other case; a marker opens the widget listing them, and a choice sets the letter so
//   in a new result (the step hands on the latest);
// - styles: the layout in styled variants (made each time the step shows); a click hands that variant to
//   the host. The wizard stays on this step.
// Thumbnails render on the browsers' worker threads from results, which are immutable once delivered.

#include "BaseFloatingWidget.h"
#include "CanvasView.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager.h"
#include "ECNotificationCenter.h"
#include "ECObservation.h"
#include "ImageBrowserView.h"
#include "TypographySuggestionsMainView.h"

#include <QPointer>
#include <memory>

Q_DECLARE_METATYPE(ECTypographySubstituteRef)

class TypographySuggestionsTextSubstitutionsWidget;
class VibrancyScrollView;

class TypographySuggestionsSuggestionsContentView : public TypographySuggestionsBaseContentView,
                                                    public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  static constexpr QSizeF cellSize{220, 130};

  TypographySuggestionsSuggestionsContentView(TypographySuggestionsMainView* mainView,
                                              const ECTypographyResultRef& information);
  QString nibName() const override { return QStringLiteral("TypographySuggestionsSuggestionsContentView"); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void willBecomeVisible() override;
  void didBecomeVisible() override;
  bool hasBackButton() const override { return true; }
  ECTypographyResultRef informationForNextFrontView() const override { return m_selectedResult; }
  void teardown() override;

  ImageBrowserView* suggestionsImageBrowserView() const { return m_browser; }
  ECObjectsContainerNameTypographySuggestionsGenerator* generator() const { return m_generator.get(); }
  const QList<ECTypographyResultRef>& generatorResults() const { return m_results; }
  ECTypographyResultRef selectedResult() const { return m_selectedResult; }
  /// The generations started by this step (one, however often the user comes back).
  int generationCount() const { return m_generations; }
  void rebuildImageBrowserItems();

  void imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item,
                                      ImageBrowserItemView*) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double scale) override;
  std::optional<QColor> backgroundColorOfItem(const ImageBrowserItemRef& item, ImageBrowserView*, bool isHovered,
                                              bool isSelected) override;

 private:
  QPointer<VibrancyScrollView> m_scroll;
  QPointer<ImageBrowserView> m_browser;
  std::unique_ptr<ECObjectsContainerNameTypographySuggestionsGenerator> m_generator;
  QList<ECTypographyResultRef> m_results;
  ECTypographyResultRef m_selectedResult;
  ECNotificationObservation m_tintObservation;
  int m_generations = 0;
};

class TypographySuggestionsTextSubstitutionsContentView : public TypographySuggestionsBaseContentView {
  Q_OBJECT
 public:
  /// Markers are at most this wide and high, in canvas points.
  static constexpr double maximumMarkerSize = 24;
  static bool canShowForMainView(TypographySuggestionsMainView* mainView, const ECTypographyResultRef& information);

  TypographySuggestionsTextSubstitutionsContentView(TypographySuggestionsMainView* mainView,
                                                    const ECTypographyResultRef& information);
  QString nibName() const override { return QStringLiteral("TypographySuggestionsTextSubstitutionsContentView"); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void willBecomeVisible() override;
  bool hasBackButton() const override { return true; }
  bool hasNextButton() const override { return true; }
  ECTypographyResultRef informationForNextFrontView() const override;
  void teardown() override;

  ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager* textSubstitutionManager() const {
    return m_manager.get();
  }
  CanvasView* canvasView() const { return m_canvasView; }
  /// The letters the markers stand for, in marker order.
  const QList<ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation>& markedLetters()
      const {
    return m_informations;
  }
  TypographySuggestionsTextSubstitutionsWidget* openWidget() const { return m_widget; }
  void rebuild();
  /// A marker's click: opens the widget for its letter.
  void pointOfInterestClickedWithUserInfo(int letterIndex);
  void typographySuggestionsTextSubstitutionsWidgetDidSelectLetterForReplacement(
      TypographySuggestionsTextSubstitutionsWidget* widget, const ECTypographySubstituteRef& letter);

 private:
  std::shared_ptr<ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager> m_manager;
  ECObservation m_resultObservation;
  QPointer<CanvasView> m_canvasView;
  QList<ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation> m_informations;
  QPointer<TypographySuggestionsTextSubstitutionsWidget> m_widget;
};

class TypographySuggestionsTextSubstitutionsWidget : public BaseFloatingWidget,
                                                     public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  TypographySuggestionsTextSubstitutionsWidget(
      TypographySuggestionsTextSubstitutionsContentView* step,
      const ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation& information);
  ~TypographySuggestionsTextSubstitutionsWidget() override;
  int defaultContentViewSpacing() const override { return 0; }
  QString title() const override;
  void rebuild();
  ImageBrowserView* substitutionImageBrowserView() const { return m_browser; }
  const ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation& information() const {
    return m_information;
  }

  void imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item,
                                      ImageBrowserItemView*) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double scale) override;
  /// The substitutes stand on what lies behind their letter in the layout (a monogram's white letters on its
  /// shape's colour), the default cell fill on a bare canvas.
  std::optional<QColor> backgroundColorOfItem(const ImageBrowserItemRef&, ImageBrowserView*, bool, bool) override {
    return m_cellBackground;
  }

 protected:
  QString nibName() const override { return QStringLiteral("TypographySuggestionsTextSubstitutionsWidget"); }
  void widgetDidClose() override;

 private:
  QPointer<TypographySuggestionsTextSubstitutionsContentView> m_step;
  ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation m_information;
  /// What the thumbnails read on the workers: the result when the widget opened (immutable) and the letter's
  /// information in it.
  std::optional<ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation> m_letterInformation;
  std::optional<QColor> m_cellBackground;
  QPointer<ImageBrowserView> m_browser;
};

class TypographySuggestionsFilterSuggestionsContentView : public TypographySuggestionsBaseContentView,
                                                          public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  /// The cell size for styled results whose canvas has the aspect (height ÷ width) of the first one, with the
  /// inner padding: 310 wide when that is at least 150 high, else 465, at most 350 high. No container or no
  /// width counts as square.
  static QSizeF cellSizeForResults(const QList<ECTypographyResultRef>& results, int padding);

  TypographySuggestionsFilterSuggestionsContentView(TypographySuggestionsMainView* mainView,
                                                    const ECTypographyResultRef& information);
  QString nibName() const override { return QStringLiteral("TypographySuggestionsFilterSuggestionsContentView"); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void willBecomeVisible() override;
  void didBecomeVisible() override;
  bool hasBackButton() const override { return true; }
  ECTypographyResultRef informationForNextFrontView() const override { return m_selectedResult; }
  void teardown() override;

  ImageBrowserView* suggestionsImageBrowserView() const { return m_browser; }
  const QList<ECTypographyResultRef>& generatedResults() const { return m_results; }
  ECTypographyResultRef selectedResult() const { return m_selectedResult; }
  void rebuildImageBrowserItems();

  void imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item,
                                      ImageBrowserItemView*) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double scale) override;
  bool drawImage(QPainter& painter, const QImage& image, const ImageBrowserItemRef&, const QRectF& inViewBounds,
                 const QRectF& withProposedImageRect, bool isHovered, bool isSelected) override;
  bool drawBackgroundOfItem(QPainter&, const ImageBrowserItemRef&, const QRectF&, ImageBrowserView*, bool,
                            bool) override {
    return true;
  }

 private:
  QPointer<VibrancyScrollView> m_scroll;
  QPointer<ImageBrowserView> m_browser;
  std::unique_ptr<ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager> m_manager;
  QList<ECTypographyResultRef> m_results;
  ECTypographyResultRef m_selectedResult;
};
