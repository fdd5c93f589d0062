/*
 * Lists styles as tiles, renders each tile from a private copy of a sample object and adds the
 * clicked style to the target objects. The constructor builds the views and the tiles; the browser
 * then calls back through the delegate methods for images and clicks. Each tile carries its own
 * filter, which is both what the preview wears and what a click applies. A click goes through the
 * question about existing fills, if it arises, to finallyCloseAndAddFilter, the step that changes
 * the targets.
 */
#include "FilterSelectWidget.h"

#include "Alert.h"
#include "ECBackgroundObject.h"
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "VibrancyControls.h"

#include <QScrollBar>
#include <QStyle>

namespace {
constexpr int kTile = 150;
constexpr int kMinimumShownHeight = 100;
constexpr int kMaximumSuggestionsPerClass = 8;

// One provider serves every widget in the process. As a function-local static it is constructed on
// first use, so it does not depend on the order in which globals are initialised.
FilterSelectWidget::SuggestionsProvider& suggestionsProvider() {
  static FilterSelectWidget::SuggestionsProvider provider;
  return provider;
}
}  // namespace

void FilterSelectWidget::setFilterSuggestionsProvider(SuggestionsProvider provider) { suggestionsProvider() = std::move(provider); }

// An installed provider replaces the engine's list entirely: if it returns nothing, the class has
// no suggestions and the engine is not asked.
QList<ECRef<ECBaseFilter>> FilterSelectWidget::filterSuggestions(const ECClassInfo& filterClass, const ECObjectsContainer* container) {
  if (suggestionsProvider()) return suggestionsProvider()(filterClass, container);
  return ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(filterClass, container);
}

ImageBrowserItemRef FilterSelectWidget::itemForFilter(const ECRef<ECBaseFilter>& filter, int withSuggestionIndex) {
  auto item = std::make_shared<ImageBrowserItem>();
  if (withSuggestionIndex < 0) item->setDisplayName(filter->displayName());
  else if (withSuggestionIndex == 0) item->setDisplayName(Localized("_FilterSelectWidget_DefaultFilter"));
  else item->setDisplayName(LocalizedFormat("_FilterSelectWidget_FilterSuggestionNumber", qint32(withSuggestionIndex)));
  // Class name plus index keeps the variants of one class apart: the plain tile ends in /-1, the
  // default in /0, the first suggestion in /1.
  item->setIdentifier(QStringLiteral("%1/%2").arg(filter->classInfo().name()).arg(withSuggestionIndex));
  // The tile holds a copy, so it does not depend on the filter passed in. It is stored as the base
  // ECObjectRef, so readers must ask for that type and cast back to ECBaseFilter.
  item->setUserInfo(QVariant::fromValue<ECObjectRef>(filter->copy()));
  return item;
}

// The raw container pointer becomes a shared reference through weak_from_this, which keeps the
// container alive as long as the widget. A container that no shared pointer owns gives null here.
FilterSelectWidget::FilterSelectWidget(const QList<const ECClassInfo*>& classes, const ECRef<ECBaseObject>& objectToPreview,
                                       const QList<ECRef<ECBaseObject>>& objectsToApplyTo, ECObjectsContainer* container, bool groupByCategoryName,
                                       QObject* parent)
    : BaseFloatingWidget(parent),
      m_classes(classes),
      m_objectToPreview(objectToPreview ? std::dynamic_pointer_cast<ECBaseObject>(objectToPreview->copy()) : nullptr),
      m_objectsToApplyTo(objectsToApplyTo),
      m_container(container ? std::dynamic_pointer_cast<ECObjectsContainer>(container->weak_from_this().lock()) : nullptr),
      m_group(groupByCategoryName) {
  auto* scroll = new VibrancyScrollView;
  scroll->setObjectName(QStringLiteral("filterSelectScrollView"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(false);
  scroll->resize(500, 400);
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("filterSelectImageBrowserView"));
  browser->setDelegate(this);
  browser->setCellSize(QSizeF(kTile, kTile));
  browser->setCellSpacing(6);
  browser->setInnerCellPadding(6);
  browser->setItemBackgroundMode(ImageBrowserItemBackground::Emphasized);
  scroll->setWidget(browser);
  // With automatic resizing off, the browser's width must be set by hand, here and again in
  // widgetDidOpen, when the viewport may have another width.
  browser->resize(scroll->viewport()->width(), browser->height());
  m_scrollView = scroll;
  m_browser = browser;
  setContentView(scroll);
  // Complete before it shows: the opener measures it and shows it at the size it asks for.
  loadNibAndCreateViewsNow();
  rebuildImageBrowserItems();
}

// The browser calls this object as its delegate, so the link is cut before the widget goes. The
// pointer is already null if the browser was destroyed first.
FilterSelectWidget::~FilterSelectWidget() {
  if (m_browser) {
    m_browser->teardown();
    m_browser->setDelegate(nullptr);
  }
}

// For a required height of 600, a window of 700 gives min(600, 500) = 500, while a window of 250
// gives 50, raised to the floor of 100. A required height of 80 in that low window stays 80,
// because the floor drops to 80 too.
double FilterSelectWidget::shownHeight(double requiredHeight, int windowHeight) {
  const double floor = std::min(requiredHeight, double(kMinimumShownHeight));
  return std::max(floor, std::min(requiredHeight, double(windowHeight - 200)));
}

// The width passed in is for the tiles alone and the result is wider by the scroller, so don't
// feed the returned width back in. Without a browser the result is an invalid size.
QSizeF FilterSelectWidget::requiredSizeForEverythingVisibleForWidth(int width) const {
  if (!m_browser) return QSizeF();
  QSizeF size = m_browser->requiredSizeForEverythingVisibleForWidth(width);
  // Our scrollers take room beside the content, as legacy scrollers do.
  const int scroller = m_scrollView ? m_scrollView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollView) : 14;
  size.setWidth(size.width() + scroller);
  return size;
}

void FilterSelectWidget::widgetDidOpen() {
  BaseFloatingWidget::widgetDidOpen();
  if (m_browser && m_scrollView) m_browser->resize(m_scrollView->viewport()->width(), m_browser->height());
}

void FilterSelectWidget::rebuildImageBrowserItems() {
  if (!m_browser) return;
  QList<ImageBrowserBaseItemRef> items;
  auto header = [&items](const QString& title) {
    auto group = std::make_shared<ImageBrowserGroupItem>();
    group->setGroupTitle(title);
    items.append(group);
  };
  // Grouped mode shows one plain tile per class and never asks for suggestions. In both modes a
  // class whose filter cannot be created gets no tile.
  if (m_group) {
    for (const ECFilterClassGroup& group : ECBaseFilter::groupedFilterClassDictionariesWithCategoryNamesAndOrder(m_classes)) {
      header(group.nameKey);
      for (const ECClassInfo* c : group.classes) {
        if (const auto filter = ECBaseFilter::filterWithClass(*c, nullptr)) items.append(itemForFilter(filter, -1));
      }
    }
  } else {
    // If only B of the classes A, B and C has suggestions, A becomes a plain tile, B a header with
    // its default and suggestions, and C a header with its default alone.
    bool headed = false;
    for (const ECClassInfo* c : m_classes) {
      const auto filter = ECBaseFilter::filterWithClass(*c, nullptr);
      if (!filter) continue;
      const QList<ECRef<ECBaseFilter>> suggestions = filterSuggestions(*c, m_container.get());
      // Once one class has a header, every later class gets one, so no plain tile sits under another's.
      if (!headed && suggestions.isEmpty()) {
        items.append(itemForFilter(filter, -1));
        continue;
      }
      headed = true;
      header(ECBaseFilter::displayName(*c));
      items.append(itemForFilter(filter, 0));
      // Numbering starts at 1 because 0 marks the default. A null entry is skipped but still uses
      // up its number and its place among the eight.
      for (int i = 0; i < suggestions.size() && i < kMaximumSuggestionsPerClass; ++i) {
        if (suggestions[i]) items.append(itemForFilter(suggestions[i], i + 1));
      }
    }
  }
  m_browser->setItems(items);
}

QImage FilterSelectWidget::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                                double scale) {
  const auto filter = std::dynamic_pointer_cast<ECBaseFilter>(item ? item->userInfo().value<ECObjectRef>() : nullptr);
  if (!m_objectToPreview || !filter) return QImage();
  // Every request works on copies in a container of its own.
  auto container = std::make_shared<ECObjectsContainer>();
  const auto object = std::dynamic_pointer_cast<ECBaseObject>(m_objectToPreview->copy());
  const auto style = filter->copyFilter();
  if (!object || !style) return QImage();
  // The sample may be disabled or partly transparent. Its copy is enabled here and made opaque
  // below, so the tile shows the style at full strength.
  object->setEnabled(true);
  object->addNewlyCreatedFilterAndInsertWhereAppropriate(style);
  // Tested after the style is added, since the style itself may be what needs the compositor's
  // image. The patterned backdrop then goes in ahead of the object.
  if (object->hasFiltersDependingOnCompositorImages()) {
    auto backdrop = std::make_shared<ECBackgroundObject>(container.get());
    container->addObject(backdrop);
    backdrop->addFilter(std::make_shared<ECFillWithPatternFilter>(backdrop.get()));
  }
  object->setEffectsScaling(2.0);
  if (object->opacity() < 1.0) object->setOpacity(1.0);
  container->addObject(object);
  container->sizeToFit();
  const std::optional<ECImageDescriptor> image =
      ECCompositor::imageFromUnsharedObjectsContainer(container, browser.cellSize, scale, 1.0, false, true);
  // The image is extracted before teardown, while the container it was rendered from is still
  // intact.
  QImage result = image ? image->createCGImageRef() : QImage();
  container->teardown();
  return result;
}

void FilterSelectWidget::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (const auto filter = std::dynamic_pointer_cast<ECBaseFilter>(item ? item->userInfo().value<ECObjectRef>() : nullptr)) {
    doneAndApplyFilterToObjectsToApplyTo(filter);
  }
}

void FilterSelectWidget::doneAndApplyFilterToObjectsToApplyTo(const ECRef<ECBaseFilter>& filter) {
  if (!filter) return;
  bool asks = false;
  // The question arises only when the new style is a mask-replacing fill and at least one target
  // already has one; otherwise the style is added at once.
  if (ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill) {
    for (const auto& o : m_objectsToApplyTo) {
      if (o && o->hasMaskReplaceFilters()) asks = true;
    }
  }
  if (!asks) {
    finallyCloseAndAddFilter(filter, false);
    return;
  }
  auto* alert = new Alert;
  alert->setAlertStyle(Alert::Style::Warning);
  alert->setMessageText(Localized("_FilterSelectWidget_ReplaceFillAlertMessage"));
  alert->setInformativeText(Localized("_FilterSelectWidget_ReplaceFillAlertInformative"));
  alert->addButtonWithTitle(Localized("_FilterSelectWidget_ReplaceFillAlertReplaceFillButton"));
  alert->addButtonWithTitle(Localized("_FilterSelectWidget_ReplaceFillAlertAddFillButton"));
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  // The answer arrives later, when the widget may be gone, so the callback holds a guarded
  // pointer. The filter is captured by value, which keeps it alive until then.
  QPointer<FilterSelectWidget> guard(this);
  QWidget* anchor = attachedToView();
  alert->beginSheetModalForWindow(anchor ? anchor->window() : nullptr, [guard, filter](int response) {
    // Answers follow the order in which the buttons were added: the first replaces, the second
    // adds beside the existing fills, and the third cancels and leaves the widget open.
    if (!guard || response == Alert::ThirdButtonReturn) return;
    const bool replace = response == Alert::FirstButtonReturn;
    // Queued so that the widget closes from the event loop and not inside the alert's callback.
    // The guard is tested again because the widget may go in between.
    QMetaObject::invokeMethod(
        guard.data(), [guard, filter, replace] { if (guard) guard->finallyCloseAndAddFilter(filter, replace); }, Qt::QueuedConnection);
  });
}

void FilterSelectWidget::finallyCloseAndAddFilter(const ECRef<ECBaseFilter>& filter, bool removeExisting) {
  if (filter) {
    // One choice, one undo step, whatever the selection.
    ECUndoGroupGuard undoGroup(m_container ? m_container->undoManager() : nullptr);
    // Replacing takes the fills of every object asked about, also of one that cannot wear the new style:
    // the user chose to replace the fills of the selection.
    if (removeExisting) {
      for (const auto& o : m_objectsToApplyTo) {
        if (!o) continue;
        for (const auto& f : o->typedFilters()) {
          if (f && ECBaseFilter::filterType(f->classInfo()) == ECFilterTypeMaskReplacingFill) o->removeFilter(f);
        }
      }
    }
    // Every supporting object receives its own copy, so the targets share no filter with each
    // other or with the tile.
    for (const auto& o : m_objectsToApplyTo) {
      if (!o || !o->supportsFilterClass(filter->classInfo())) continue;
      if (const auto copy = filter->copyFilter()) o->addNewlyCreatedFilterAndInsertWhereAppropriate(copy);
    }
  }
  // The undo group ended with its scope, so closing falls outside it. A null filter comes straight
  // here and only closes the widget.
  close();
}
