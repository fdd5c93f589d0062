#pragma once
// The styles part of the objects context menu: every style class the core offers for the objects, grouped
// by category and sub-group, each with a preview of the object wearing it and, where the core has them, a
// submenu of ready-made suggestions. Category and group submenus are filled when they first open (the
// suggestions are asked for then); previews are rendered each time a submenu opens, from a private copy of
// the object. Also applies a chosen style, asking first whether an existing fill is to be replaced.
// Main thread.

#include "ECBaseObject.h"
#include "ECBaseFilter.h"

#include <QColorSpace>
#include <QImage>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

class FilterMenuBuilder {
 public:
  /// Runs with the chosen entry; read its style with entryFilterClass / entryFilter.
  using EntryAction = std::function<void(QAction* entry)>;
  /// The filters inserted (one per object) and the objects.
  using DidAdd = std::function<void(const QList<ECRef<ECBaseFilter>>& inserted, const ECBaseObjectList& objects)>;

  /// Where the suggestion submenus get their variants: the engine's configured suggestions unless replaced
  /// (tests offer more than a menu shows); an empty function puts the engine's back.
  using SuggestionSource = std::function<QList<ECRef<ECBaseFilter>>(const ECClassInfo& filterClass, const ECObjectsContainer* container)>;
  static void setSuggestionSource(SuggestionSource source);

  static constexpr int maximumSuggestions = 16;
  static constexpr int classPreviewWidth = 96;
  static constexpr int suggestionPreviewWidth = 60;

  /// None when the core offers no style for the objects. The menu and its submenus are children of parent.
  static QMenu* filterMenuForObjects(const ECBaseObjectList& objects, EntryAction action, double imagesContentScale,
                                     const QColorSpace& colorSpace = {}, QWidget* parent = nullptr);
  /// None when the class has no suggestions for the last object's container; at most 16 entries.
  static QMenu* suggestionsSubMenuForFilterClass(const ECClassInfo& filterClass, const ECBaseObjectList& objects, EntryAction action,
                                                 double imagesContentScale, const QColorSpace& colorSpace = {}, QWidget* parent = nullptr);
  /// Renders the previews of menu's entries (on every opening).
  static void menuNeedsUpdate(QMenu* menu);

  static void beginPreviewWithObject(const ECBaseObjectRef& object, double contentScale, int imageWidth, const QColorSpace& colorSpace);
  static void endPreview();
  /// The preview object wearing a copy of filter (the filter itself stays as it is); null without a run.
  static QImage previewImageForFilter(const ECRef<ECBaseFilter>& filter);
  static QImage previewImageForFilterClass(const ECClassInfo& filterClass);

  static const ECClassInfo* entryFilterClass(const QAction* entry);
  static ECRef<ECBaseFilter> entryFilter(const QAction* entry);

  /// Adds the class (a new filter for the first object, copies for the others) or copies of filter to every
  /// object, after removing their mask-replacing fills when asked; answers what was inserted, per object.
  static QList<ECRef<ECBaseFilter>> addFilterClassOrFilterToObjects(const ECClassInfo* filterClass, const ECRef<ECBaseFilter>& filter,
                                                                   const ECBaseObjectList& objects, bool removingMaskReplaceFilter);
  /// Adds, first asking on window whether existing fills are replaced when a mask-replacing fill meets
  /// objects that have one; Cancel adds nothing and does not call didAdd. settled runs once the question
  /// is answered, whatever the answer (at once when none is asked), so a caller can go on to its next object.
  static void applyFilterWithClass(const ECClassInfo* filterClass, const ECRef<ECBaseFilter>& filter, const ECBaseObjectList& objects,
                                   DidAdd didAdd, QWidget* modalSheetWindow, std::function<void()> settled = {});
};
