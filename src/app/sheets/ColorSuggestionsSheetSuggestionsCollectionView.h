#pragma once
// The colour suggestions sheet's tiles: every suggestion rendered in rows of equal width. All tiles render
// at once, in parallel, while the main thread waits; during a palette drag a live render that takes more
// than 0.2 s stops live renders (the tiles dim) until the drag ends. A new set pops in after its first
// render. Each tile renders its suggestion's container with a compositor of its own, keeps the picture
// under a lock, and on hover shows the suggestion's name, its colours and a button for a new document.

#include "ECObjectsContainerColorDesignSuggestionGenerator.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>

class ColorSuggestionsSheetSuggestionsCollectionView;
class ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;
class ECCompositor;
class QScrollArea;
class QVariantAnimation;

class ColorSuggestionsSheetSuggestionsCollectionViewDelegate {
 public:
  virtual ~ColorSuggestionsSheetSuggestionsCollectionViewDelegate() = default;
  virtual void suggestionsCollectionViewDidClickOnSuggestionView(
      ColorSuggestionsSheetSuggestionsCollectionView* view,
      ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView* tile) = 0;
  virtual void suggestionsCollectionViewWantsNewDocumentForSuggestionView(
      ColorSuggestionsSheetSuggestionsCollectionView* view,
      ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView* tile) = 0;
};

class ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int margin = 12;

  ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView(
      const QRect& frame, const ECColorDesignSuggestionRef& suggestion,
      ColorSuggestionsSheetSuggestionsCollectionView* collectionView);
  ~ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView() override;

  ECColorDesignSuggestionRef suggestion() const { return m_suggestion; }
  QRectF rectForPreviewImage() const;
  QRectF rectForCreateDocumentButton() const;
  /// The height that keeps the canvas's proportions inside the margins at width.
  int requiredHeightForWidth(int width) const;
  /// Renders into the cached picture; on a worker thread (the tile's compositor is its own).
  void renderAndCacheImageWithResolutionFactor(double factor, const QRectF& previewRect);
  /// The window's pixel ratio, read on the main thread before a render (0 until the tile is in a window).
  void setBackingScaleFactor(double factor) { m_backingScaleFactor = factor; }
  double backingScaleFactor() const { return m_backingScaleFactor; }

  bool liveUpdatesDisabled() const { return m_liveUpdatesDisabled; }
  void setLiveUpdatesDisabled(bool on);
  bool mouseIsInside() const { return m_mouseIsInside; }
  void setMouseIsInside(bool inside);
  bool hasCachedImage() const;
  /// The picture the last render left (null before one).
  QImage cachedImage() const;
  /// The pop-in: a scale about the centre (0.01, 1.05, 1 at key times 0, 0.8, 1) over (i + 1) / n × 0.5 + 0.5 s,
  /// with the opacity from 0 to 1 over 0.3 s.
  void addPopInAnimation(int index, int count);
  double popInScale() const { return m_popInScale; }
  /// Where the overlay's swatches (32 points apart) start in the row q: centred when they fit, else from the
  /// row's left edge, as many as end inside it.
  static QList<qreal> swatchPositionsInRow(const QRectF& q, int count);
  double popInOpacity() const { return m_popInOpacity; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void drawOverlay(QPainter& p, const QRectF& r) const;

  QPointer<ColorSuggestionsSheetSuggestionsCollectionView> m_collectionView;
  ECColorDesignSuggestionRef m_suggestion;
  std::unique_ptr<ECCompositor> m_compositor;
  mutable std::mutex m_drawLock;
  QImage m_cachedImage;
  double m_backingScaleFactor = 0;
  bool m_liveUpdatesDisabled = false;
  bool m_mouseIsInside = false;
  double m_popInScale = 1.0;
  double m_popInOpacity = 1.0;
  QPointer<QVariantAnimation> m_scaleAnimation, m_opacityAnimation;
};

class ColorSuggestionsSheetSuggestionsCollectionView : public QWidget {
  Q_OBJECT
 public:
  using SuggestionView = ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;
  /// A live render slower than this stops live renders until the drag ends.
  static constexpr double liveRenderLimitSeconds = 0.2;

  explicit ColorSuggestionsSheetSuggestionsCollectionView(QWidget* parent = nullptr);
  ~ColorSuggestionsSheetSuggestionsCollectionView() override;

  void setSuggestions(const QList<ECColorDesignSuggestionRef>& suggestions);
  /// A new set: the tiles pop in after their first render.
  void setSuggestionsAndAnimate(const QList<ECColorDesignSuggestionRef>& suggestions);
  QList<ECColorDesignSuggestionRef> suggestions() const { return m_suggestions; }
  int proposedSuggestionViewWidth() const { return m_proposedWidth; }
  void setProposedSuggestionViewWidth(int width);

  void willBeginToChangeSuggestions() { m_isCurrentlyChangingSuggestions = true; }
  void didEndToChangeSuggestions();
  bool isCurrentlyChangingSuggestions() const { return m_isCurrentlyChangingSuggestions; }
  bool preventsLiveUpdatesDuringChanges() const { return m_preventLiveUpdatesDuringChanges; }
  void renderSuggestionViewsWithLiveChangesIfFastEnough(bool live);
  void layoutViewsAndAddPopInAnimation(bool popIn);
  void rebuild();

  QList<SuggestionView*> suggestionViews() const { return m_views; }
  void setDelegate(ColorSuggestionsSheetSuggestionsCollectionViewDelegate* delegate) { m_delegate = delegate; }
  ColorSuggestionsSheetSuggestionsCollectionViewDelegate* delegate() const { return m_delegate; }
  /// Render passes made (for tests and benchmarks).
  int renderPasses() const { return m_renderPasses; }
  /// Test seam: every render pass counts as having taken this long.
  void setRenderDurationForTesting(std::optional<double> seconds) { m_injectedRenderSeconds = seconds; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;
  QScrollArea* enclosingScrollArea() const;

  QList<ECColorDesignSuggestionRef> m_suggestions;
  QList<SuggestionView*> m_views;
  int m_proposedWidth = 400;
  bool m_isCurrentlyChangingSuggestions = false;
  bool m_preventLiveUpdatesDuringChanges = false;
  bool m_isFirstRender = true;
  bool m_layingOut = false;
  bool m_tilesNeedRender = false;  // new tiles not rendered yet, whatever their frames
  int m_renderPasses = 0;
  std::optional<double> m_injectedRenderSeconds;
  ColorSuggestionsSheetSuggestionsCollectionViewDelegate* m_delegate = nullptr;
};
