/*
 * Builds a nested style menu for a selection, draws icons for its style entries and applies a
 * picked style to the objects. Entries carry their class name or ready filter, the last object and
 * the scale as action data, so an opening menu or a click handler reads what it needs back from
 * the entry. Each opening renders the icons through one preview run held in a file-wide variable:
 * begin copies the object, the preview calls draw from that copy, end tears it down. Because the
 * run is shared, a new begin first ends the one before it.
 */
#include "FilterMenuBuilder.h"

#include "Alert.h"
#include "ECBackgroundObject.h"
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "MenuSupport.h"
#include "OVGeometryHelper.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {
// The one preview run (it belongs to the submenu being updated).
struct PreviewRun {
  // A private copy made by beginPreviewWithObject; null means no run is open, and previews then
  // come back as null images.
  ECBaseObjectRef object;
  double contentScale = 1.0;
  // Logical width of the preview; the height is half of it.
  int width = FilterMenuBuilder::classPreviewWidth;
  QColorSpace colorSpace;
};
PreviewRun g_preview;

FilterMenuBuilder::SuggestionSource& suggestionSource() {
  // A local static, so it is set up on first use, whether that is a menu asking for suggestions or
  // a caller replacing the source.
  static FilterMenuBuilder::SuggestionSource source = &ECBaseFilter::configuredFilterSuggestionsForObjectsContainer;
  return source;
}

const char* const kFilledProperty = "emblora_filterMenuFilled";

QVariantMap entryData(const QAction* entry) { return entry ? entry->data().toMap() : QVariantMap(); }

ECBaseObjectRef entryObject(const QAction* entry) {
  return std::dynamic_pointer_cast<ECBaseObject>(entryData(entry).value(QStringLiteral("object")).value<ECObjectRef>());
}

void fillCategoryMenu(QMenu* menu, const QList<ECFilterClassGroup>& groups, const ECBaseObjectList& objects,
                      const FilterMenuBuilder::EntryAction& action, double scale, const QColorSpace& colorSpace);

// objects must not be empty, as the last one is stored in each entry as the preview subject.
// Suggestions are asked for here, class by class, which is why the category menus put this call
// off until a submenu opens.
void addClassEntries(QMenu* menu, const QList<const ECClassInfo*>& classes, const ECBaseObjectList& objects,
                     const FilterMenuBuilder::EntryAction& action, double scale, const QColorSpace& colorSpace) {
  for (const ECClassInfo* cls : classes) {
    QAction* entry = menu->addAction(menuTitleForName(ECBaseFilter::displayName(*cls)));
    // The class goes in by name and is looked up again by entryFilterClass when the entry is read.
    entry->setData(QVariantMap{{QStringLiteral("filterClass"), cls->name()},
                               {QStringLiteral("object"), QVariant::fromValue(ECObjectRef(objects.last()))},
                               {QStringLiteral("contentScale"), scale}});
    QObject::connect(entry, &QAction::triggered, menu, [action, entry] { action(entry); });
    if (QMenu* suggestions = FilterMenuBuilder::suggestionsSubMenuForFilterClass(*cls, objects, action, scale, colorSpace, menu)) {
      entry->setMenu(suggestions);
    }
  }
}

// A submenu filled the first time it opens, its previews rendered every time.
QMenu* lazySubmenu(QMenu* parent, const QString& title, std::function<void(QMenu*)> fill) {
  auto* menu = new QMenu(title, parent);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill = std::move(fill)] {
    // The flag lives on the menu and is set before filling, so the entries are added once; a
    // second opening goes straight to the previews.
    if (!menu->property(kFilledProperty).toBool()) {
      menu->setProperty(kFilledProperty, true);
      fill(menu);
    }
    // Comes after filling, since it draws icons only for entries that already exist.
    FilterMenuBuilder::menuNeedsUpdate(menu);
  });
  return menu;
}

void fillCategoryMenu(QMenu* menu, const QList<ECFilterClassGroup>& groups, const ECBaseObjectList& objects,
                      const FilterMenuBuilder::EntryAction& action, double scale, const QColorSpace& colorSpace) {
  // A single group gets no level of its own: one group of five classes gives five entries right
  // here, while two groups give two submenus that fill when opened.
  if (groups.size() < 2) {
    if (!groups.isEmpty()) addClassEntries(menu, groups.first().classes, objects, action, scale, colorSpace);
    return;
  }
  for (const ECFilterClassGroup& group : groups) {
    const QList<const ECClassInfo*> classes = group.classes;
    QMenu* sub = lazySubmenu(menu, menuTitleForName(group.nameKey), [classes, objects, action, scale, colorSpace](QMenu* m) {
      addClassEntries(m, classes, objects, action, scale, colorSpace);
    });
    menu->addMenu(sub);
  }
}

// filter is put on as it is, so callers hand in a fresh one. It goes on a second copy of the run's
// object, not on the run's object itself; otherwise the styles drawn for earlier entries would
// pile up in later previews.
QImage renderPreview(const ECRef<ECBaseFilter>& filter) {
  if (!g_preview.object || !filter) return {};
  // Twice as wide as high: a width of 96 gives 48, and with a content scale of 2 the finished
  // image has 192 by 96 pixels.
  const int w = g_preview.width, h = w / 2;
  auto container = std::make_shared<ECObjectsContainer>();
  auto copy = g_preview.object->copyAs<ECBaseObject>();
  if (!copy) return {};
  copy->addNewlyCreatedFilterAndInsertWhereAppropriate(filter);
  // These filters depend on compositor images, so a pattern-filled background goes into the
  // container ahead of the object to give them something to work on.
  if (copy->hasFiltersDependingOnCompositorImages()) {
    auto backdrop = std::make_shared<ECBackgroundObject>(container.get());
    backdrop->addFilter(std::make_shared<ECFillWithPatternFilter>(backdrop.get()));
    container->addObject(backdrop);
  }
  container->addObject(copy);
  copy->setEffectsScaling(2.0);
  container->sizeToFit();
  const auto rendered = ECCompositor::imageFromObjectsContainer(container, QSizeF(w, h), g_preview.contentScale, 1.0, false, true,
                                                                g_preview.colorSpace);
  // Teardown comes before the result is checked, so the temporary container is taken apart even
  // when rendering fails.
  container->teardown();
  if (!rendered) return {};
  QImage image = rendered->createCGImageRef();
  if (image.isNull()) return {};
  const double scale = g_preview.contentScale;
  // The output size depends only on the run, and the rendering is fitted inside it, so icons of
  // one menu line up whatever the object's proportions; the area left over stays transparent.
  QImage out(int(std::lround(w * scale)), int(std::lround(h * scale)), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    image.setDevicePixelRatio(1);
    p.drawImage(OVGeometryHelper::fittedRectInBounds(QRectF(QPointF(0, 0), out.size()), image.size()), image);
  }
  // Set after painting, because the painter above works in plain pixels; an image 192 pixels wide
  // at ratio 2 then shows 96 wide.
  out.setDevicePixelRatio(scale);
  return out;
}
}  // namespace

QMenu* FilterMenuBuilder::filterMenuForObjects(const ECBaseObjectList& objects, EntryAction action, double scale, const QColorSpace& colorSpace,
                                               QWidget* parent) {
  const QList<const ECClassInfo*> classes = ECBaseFilter::filterClassesForObjects(objects);
  if (classes.isEmpty() || objects.isEmpty()) return nullptr;
  auto* menu = new QMenu(parent);
  const auto grouped = ECBaseFilter::groupedFilterClassesByPrincipalCategory(classes);
  for (auto it = grouped.constBegin(); it != grouped.constEnd(); ++it) {
    const QList<ECFilterClassGroup> groups = ECBaseFilter::groupedFilterClassDictionariesWithCategoryNamesAndOrder(it.value());
    if (groups.isEmpty()) continue;
    QMenu* category = lazySubmenu(menu, menuTitleForName(ECBaseFilter::principalCategoryNameForPrincipalCategory(it.key())),
                                  [groups, objects, action, scale, colorSpace](QMenu* m) { fillCategoryMenu(m, groups, objects, action, scale, colorSpace); });
    menu->addMenu(category);
  }
  // Categories without groups were skipped, so the menu can end up with nothing in it even though
  // there are classes.
  if (menu->isEmpty()) {
    delete menu;
    return nullptr;
  }
  return menu;
}

void FilterMenuBuilder::setSuggestionSource(SuggestionSource source) {
  suggestionSource() = source ? std::move(source) : SuggestionSource(&ECBaseFilter::configuredFilterSuggestionsForObjectsContainer);
}

QMenu* FilterMenuBuilder::suggestionsSubMenuForFilterClass(const ECClassInfo& filterClass, const ECBaseObjectList& objects, EntryAction action,
                                                           double scale, const QColorSpace& colorSpace, QWidget* parent) {
  if (objects.isEmpty()) return nullptr;
  const ECObjectsContainer* container = objects.last()->objectsContainer();
  const QList<ECRef<ECBaseFilter>> suggestions = suggestionSource()(filterClass, container);
  if (suggestions.isEmpty()) return nullptr;
  Q_UNUSED(colorSpace);
  auto* menu = new QMenu(parent);
  // The entries are made at once, but their previews wait for the opening and are drawn anew each
  // time.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { menuNeedsUpdate(menu); });
  // With 20 suggestions i runs from 0 to 15 and the titles count from 1 to 16; with 3 there are
  // three entries.
  for (int i = 0; i < std::min<int>(maximumSuggestions, int(suggestions.size())); ++i) {
    QAction* entry = menu->addAction(LocalizedFormat("_FilterSelectWidget_FilterSuggestionNumber", i + 1));
    entry->setData(QVariantMap{{QStringLiteral("filter"), QVariant::fromValue(ECObjectRef(suggestions[i]))},
                               {QStringLiteral("object"), QVariant::fromValue(ECObjectRef(objects.last()))},
                               {QStringLiteral("contentScale"), scale},
                               {QStringLiteral("previewImageWidth"), suggestionPreviewWidth}});
    QObject::connect(entry, &QAction::triggered, menu, [action, entry] { action(entry); });
  }
  return menu;
}

// Neighbouring entries with the same object share one run, and a new run starts where the object
// changes. Entries without data, such as those that only open a category submenu, are passed over.
// The run is closed before returning, so menus that are open at the same time can share the one
// preview state.
void FilterMenuBuilder::menuNeedsUpdate(QMenu* menu) {
  const ECBaseObject* previous = nullptr;
  bool open = false;
  for (QAction* entry : menu->actions()) {
    const QVariantMap data = entryData(entry);
    if (data.isEmpty()) continue;
    const ECBaseObjectRef object = entryObject(entry);
    if (object.get() != previous) {
      if (open) endPreview();
      open = false;
      if (object) {
        // Class entries store no width, so toInt gives 0 and 96 is used; suggestion entries store
        // 60 and come out 60 by 30.
        const int width = data.value(QStringLiteral("previewImageWidth")).toInt();
        beginPreviewWithObject(object, data.value(QStringLiteral("contentScale")).toDouble(), width > 0 ? width : classPreviewWidth, {});
        open = true;
      }
      previous = object.get();
    }
    QImage image;
    if (const ECClassInfo* cls = entryFilterClass(entry)) image = previewImageForFilterClass(*cls);
    else if (const auto filter = entryFilter(entry)) image = previewImageForFilter(filter);
    if (!image.isNull()) entry->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  if (open) endPreview();
}

// The copy is straightened, made opaque and enabled, so the style shows even when the object on
// the canvas is turned, faded or switched off. A scale that is zero, negative, infinite or not a
// number falls back to 1, and a width of zero or less to 96. A null object leaves no run open.
void FilterMenuBuilder::beginPreviewWithObject(const ECBaseObjectRef& object, double contentScale, int imageWidth, const QColorSpace& colorSpace) {
  endPreview();
  g_preview.object = object ? object->copyAs<ECBaseObject>() : nullptr;
  if (g_preview.object) {
    g_preview.object->setRotation(0);
    g_preview.object->setOpacity(1.0);
    g_preview.object->setEnabled(true);
  }
  g_preview.contentScale = contentScale > 0 && std::isfinite(contentScale) ? contentScale : 1.0;
  g_preview.width = imageWidth > 0 ? imageWidth : classPreviewWidth;
  g_preview.colorSpace = colorSpace;
}

// Can be called without a run, which beginPreviewWithObject relies on; it then only restores the
// defaults. The copy is torn down before the reset drops the reference to it.
void FilterMenuBuilder::endPreview() {
  if (g_preview.object) g_preview.object->teardown();
  g_preview = PreviewRun();
}

QImage FilterMenuBuilder::previewImageForFilter(const ECRef<ECBaseFilter>& filter) {
  // A suggestion is shown, never worn: the preview gets a copy of it.
  return filter ? renderPreview(filter->copyAs<ECBaseFilter>()) : QImage();
}

QImage FilterMenuBuilder::previewImageForFilterClass(const ECClassInfo& filterClass) {
  if (!g_preview.object) return {};
  // The filter is created for the run's object, then worn by the further copy that renderPreview
  // makes of it.
  return renderPreview(ECBaseFilter::filterWithClass(filterClass, g_preview.object.get()));
}

const ECClassInfo* FilterMenuBuilder::entryFilterClass(const QAction* entry) {
  const QString name = entryData(entry).value(QStringLiteral("filterClass")).toString();
  const ECClassInfo* cls = name.isEmpty() ? nullptr : ECClassInfo::named(name);
  // A name that is unknown, or that belongs to a class other than a filter, answers null just like
  // a missing name.
  return cls && ECBaseFilter::isFilterClass(*cls) ? cls : nullptr;
}

ECRef<ECBaseFilter> FilterMenuBuilder::entryFilter(const QAction* entry) {
  return std::dynamic_pointer_cast<ECBaseFilter>(entryData(entry).value(QStringLiteral("filter")).value<ECObjectRef>());
}

// filter wins when both it and filterClass are given, and each object then gets its own copy. With
// a class and objects A, B and C, A gets a new filter, and B and C get copies of A's, taken after
// A's was inserted.
QList<ECRef<ECBaseFilter>> FilterMenuBuilder::addFilterClassOrFilterToObjects(const ECClassInfo* filterClass, const ECRef<ECBaseFilter>& filter,
                                                                             const ECBaseObjectList& objects, bool removingMaskReplaceFilter) {
  if (removingMaskReplaceFilter) {
    for (const auto& o : objects) {
      for (const auto& f : o->typedFilters()) {
        if (ECBaseFilter::filterType(f->classInfo()) == ECFilterTypeMaskReplacingFill) o->removeFilter(f);
      }
    }
  }
  QList<ECRef<ECBaseFilter>> inserted;
  ECRef<ECBaseFilter> first;
  for (const auto& o : objects) {
    ECRef<ECBaseFilter> added;
    if (filter) added = filter->copyAs<ECBaseFilter>();
    else if (filterClass && !first) added = first = ECBaseFilter::filterWithClass(*filterClass, o.get());
    else if (first) added = first->copyAs<ECBaseFilter>();
    // An object for which no filter could be made is left out, so the answer can be shorter than
    // objects; with a class, creation is then tried again for the next object.
    if (!added) continue;
    // A fresh copy is inserted as it is, so the answer names the filter each object now wears.
    o->addNewlyCreatedFilterAndInsertWhereAppropriate(added);
    inserted << added;
  }
  return inserted;
}

void FilterMenuBuilder::applyFilterWithClass(const ECClassInfo* filterClass, const ECRef<ECBaseFilter>& filter, const ECBaseObjectList& objects,
                                             DidAdd didAdd, QWidget* window, std::function<void()> settled) {
  const ECClassInfo* cls = filterClass ? filterClass : (filter ? &filter->classInfo() : nullptr);
  if (!cls) {
    if (settled) settled();
    return;
  }
  const bool maskReplacing = ECBaseFilter::filterType(*cls) == ECFilterTypeMaskReplacingFill;
  const bool anyHasFill = std::any_of(objects.begin(), objects.end(), [](const ECBaseObjectRef& o) { return o->hasMaskReplaceFilters(); });
  // One object with a fill is enough to ask, but only when the new style is itself a
  // mask-replacing fill; otherwise the style is added directly and existing fills stay.
  if (!maskReplacing || !anyHasFill) {
    const auto inserted = addFilterClassOrFilterToObjects(filterClass, filter, objects, false);
    if (didAdd) didAdd(inserted, objects);
    if (settled) settled();
    return;
  }
  auto* alert = new Alert;
  alert->setAlertStyle(Alert::Style::Warning);
  alert->setMessageText(Localized("_FilterSelectWidget_ReplaceFillAlertMessage"));
  alert->setInformativeText(Localized("_FilterSelectWidget_ReplaceFillAlertInformative"));
  alert->addButtonWithTitle(Localized("_FilterSelectWidget_ReplaceFillAlertReplaceFillButton"));
  alert->addButtonWithTitle(Localized("_FilterSelectWidget_ReplaceFillAlertAddFillButton"));
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  // Everything is captured by value, because the answer can arrive after this call has returned.
  alert->beginSheetModalForWindow(window, [filterClass, filter, objects, didAdd, settled](int response) {
    // The first button removes the old fills and then adds the new one, the second adds it beside
    // them, and the third, Cancel, goes straight to settled.
    if (response != Alert::ThirdButtonReturn) {
      const auto inserted = addFilterClassOrFilterToObjects(filterClass, filter, objects, response == Alert::FirstButtonReturn);
      if (didAdd) didAdd(inserted, objects);
    }
    if (settled) settled();
  });
}
