#pragma once
// The floating widget from which the user picks a style to add: one 150 × 150 tile per style class,
// previewed on a copy of a representative object, grouped under the engine's sub-group names when asked.
// A click adds a new style of that class to every object that supports it (asking first whether to replace
// the fills a mask-replacing fill would sit beside) and closes the widget.

#include "BaseFloatingWidget.h"
#include "ECTypes.h"
#include "ImageBrowserView.h"

#include <QPointer>
#include <functional>

class ECBaseFilter;
class ECBaseObject;
class ECClassInfo;
class ECObjectsContainer;
#include <QScrollArea>

class FilterSelectWidget : public BaseFloatingWidget, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  /// objectToPreview is copied once; the objects to apply to are the document's own.
  FilterSelectWidget(const QList<const ECClassInfo*>& filterClassesToChoseFrom, const ECRef<ECBaseObject>& objectToPreview,
                     const QList<ECRef<ECBaseObject>>& objectsToApplyTo, ECObjectsContainer* inObjectsContainer, bool groupByCategoryName,
                     QObject* parent = nullptr);
  ~FilterSelectWidget() override;

  int defaultContentViewSpacing() const override { return 0; }
  /// The size that shows every tile at width, the scroller's room included.
  QSizeF requiredSizeForEverythingVisibleForWidth(int width) const;
  /// How tall the widget is shown: the required height, no taller than the window less 200, and never
  /// shorter than 100 (or the required height when that is smaller), however low the window.
  static double shownHeight(double requiredHeight, int windowHeight);

  void rebuildImageBrowserItems();
  /// A tile for filter: caption its display name (index < 0), the default variant (0) or suggestion n (n > 0).
  static ImageBrowserItemRef itemForFilter(const ECRef<ECBaseFilter>& filter, int withSuggestionIndex);
  /// Where the ungrouped list takes each class's ready-made variants; none restores the engine's.
  using SuggestionsProvider = std::function<QList<ECRef<ECBaseFilter>>(const ECClassInfo&, const ECObjectsContainer*)>;
  static void setFilterSuggestionsProvider(SuggestionsProvider provider);
  /// Asks about replacing mask-replacing fills when needed, then adds and closes.
  void doneAndApplyFilterToObjectsToApplyTo(const ECRef<ECBaseFilter>& filter);
  void finallyCloseAndAddFilter(const ECRef<ECBaseFilter>& filter, bool removeExistingFiltersOfMaskReplaceType);

  ImageBrowserView* imageBrowserView() const { return m_browser; }
  bool groupByCategoryName() const { return m_group; }

  // Image browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;

 protected:
  void widgetDidOpen() override;

 private:
  static QList<ECRef<ECBaseFilter>> filterSuggestions(const ECClassInfo& filterClass, const ECObjectsContainer* container);
  QList<const ECClassInfo*> m_classes;
  ECRef<ECBaseObject> m_objectToPreview;
  QList<ECRef<ECBaseObject>> m_objectsToApplyTo;
  ECRef<ECObjectsContainer> m_container;
  bool m_group = false;
  QPointer<QScrollArea> m_scrollView;
  QPointer<ImageBrowserView> m_browser;
};
