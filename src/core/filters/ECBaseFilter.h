#pragma once
// Styles and distorters. A style (filter) belongs to at most one object and draws one layer of its look:
// a fill, a stroke, a shadow, ... Distorters are filters of the distorter category held in the object's
// single distorter(); they bend the object's outline (path → path), so vector output stays vector.
//
// Class-level facts (category, filter type, display name) are ECClassInfo attributes set by each kind's
// staticClassInfo(); the static members below read them. Rendering goes through planes (ECFilterPlanes.h):
// each style appends or prepends what it draws, and the compositor replays the planes on any painter.
//
// Geometry is in canvas points, y down.

#include "ECObject.h"
#include "ECTypes.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPainterPath>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class ECBaseObject;
class ECCanvasRootLayer;
class ECCompositor;
class ECObjectsContainer;
class ECPathObject;
class ECPlaneList;
class ECUndoManager;
struct ECFilterRenderContext;

/// Principal categories; callers walk them in ascending order.
enum ECFilterCategory : int {
  ECFilterCategoryFills = 1,
  ECFilterCategoryStrokes = 2,
  ECFilterCategoryShadowsAndGlows = 3,
  ECFilterCategoryShading = 4,
  ECFilterCategoryEffects = 5,
  ECFilterCategoryDistorters = 6,
};

/// 0 ordinary style, 1 stroke, 2 mask-replacing fill (replaces the object's own fill).
enum ECFilterType : int { ECFilterTypeOrdinary = 0, ECFilterTypeStroke = 1, ECFilterTypeMaskReplacingFill = 2 };

/// One sub-group of a category as the add menus show it; nameKey holds the display text.
struct ECFilterClassGroup {
  QList<const ECClassInfo*> classes;
  QString nameKey;
  QVariantMap toVariantMap() const;
};

class ECBaseFilter : public ECObject {
  EC_CLASS_INFO
 public:
  ECBaseFilter() = default;

  // --- Class-level queries --------------------------------------------------------------------------------
  /// Every concrete filter class (distorters included), in catalogue order.
  static QList<const ECClassInfo*> allFilterClasses();
  static bool isFilterClass(const ECClassInfo& info);
  static QString displayName(const ECClassInfo& filterClass);
  static int principalCategory(const ECClassInfo& filterClass);
  static int filterType(const ECClassInfo& filterClass);
  static bool isDistorterClass(const ECClassInfo& filterClass);
  /// False with a readable reason when the class cannot work on the object.
  static bool isValidForObject(const ECClassInfo& filterClass, const ECBaseObject* object, QString* reasonString);
  /// Whether every object supports the class and the class can work on each: one style of it answers for all.
  static bool suitsEveryObject(const ECClassInfo& filterClass, const QList<ECRef<ECBaseObject>>& objects);
  /// Every class all given objects support, in catalogue order; empty for no objects.
  static QList<const ECClassInfo*> filterClassesForObjects(const QList<ECRef<ECBaseObject>>& objects);
  static QMap<int, QList<const ECClassInfo*>> groupedFilterClassesByPrincipalCategory(const QList<const ECClassInfo*>& classes);
  /// Sub-groups of the given classes in display order.
  static QList<ECFilterClassGroup> groupedFilterClassDictionariesWithCategoryNamesAndOrder(const QList<const ECClassInfo*>& classes);
  /// The category's display name; empty for unknown categories.
  static QString principalCategoryNameForPrincipalCategory(int category);
  /// A small template glyph for the category (tinted: light glyph for the dark look); null for unknown.
  static QImage principalCategoryIconForPrincipalCategory(int category, bool tintedToAppearance);
  static bool areAllFilterClassesOfSameCategory(const QList<const ECClassInfo*>& classes);
  /// Ready-made variants of the class (at most 16) in the colours the container uses; detached filters the
  /// caller copies before adding. Empty for kinds without variants. Main thread.
  static QList<ECRef<ECBaseFilter>> configuredFilterSuggestionsForObjectsContainer(const ECClassInfo& filterClass,
                                                                                   const ECObjectsContainer* container);
  /// A new filter of the class with its defaults tuned to object (may be none); null for non-filter classes.
  static ECRef<ECBaseFilter> filterWithClass(const ECClassInfo& filterClass, const ECBaseObject* object);

  // --- Instance -------------------------------------------------------------------------------------------
  /// The carrying object, or none when detached (a copy, or after removal).
  ECRef<ECBaseObject> object() const;
  /// Set by the object's style operations.
  void setObject(ECBaseObject* object);
  virtual QString displayName() const;
  bool enabled() const { return m_enabled; }
  void setEnabled(bool on) { setValueForKey(QStringLiteral("enabled"), on); }
  /// isValidForObject for the current object (true while detached).
  bool isValid() const;
  /// The carrying object changed (or the filter joined or left one): "isValid" is announced when the
  /// answer differs from the last one, and the first time after observers came.
  void carrierDidChange();
  virtual QVariantList propertyEditDictionaries() const;
  ECRef<ECBaseFilter> copyFilter() const { return copyAs<ECBaseFilter>(); }

  // --- Conversion to a path object (ECFilterPathConversion.cpp) ------------------------------------------
  /// True for styles whose drawing is geometry: strokes and outlines (their path planes) and glows (traced
  /// from their image). Only asked of styles that are neither shaded nor generated patterns.
  virtual bool filterCanBeConvertedToPathObjectWithPlanesFromCompositor() const { return false; }
  /// Adds what this style draws on its object, filled as drawn, as a new path object just above the carrying
  /// object (one undoable change) and answers it. None, changing nothing, when the style is detached, cannot
  /// be converted or draws nothing. compositor and layer may be null: the planes are built at a fixed
  /// tracing resolution, so the result does not depend on the canvas's zoom.
  ECRef<ECPathObject> convertToPathObjectUsingCompositor(ECCompositor* compositor, ECCanvasRootLayer* inCanvasRootLayer);
  /// The canvas area the style paints on its object as one outline (canvas points), and the colour and
  /// opacity it paints in; an empty path when it draws nothing or is no convertible style.
  QPainterPath convertiblePathOnObject(const ECBaseObject& object, QColor* color, double* opacity) const;

  // --- Drawing --------------------------------------------------------------------------------------------
  /// Adds what this style draws to planes. The base draws nothing.
  virtual void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {}
  /// How far the style draws beyond the outline, in points, at effectsScaling.
  virtual double outset(double effectsScaling) const { return 0; }
  /// Distorters: the bent path. The base answers it unchanged.
  virtual QPainterPath distortPath(const QPainterPath& path) const { return path; }
  /// True when the style's planes are raster images even in vector output.
  virtual bool drawsRasterPlanes() const { return false; }
  /// Shadows, glows, shading and grain: what a one-ink version of a design leaves out.
  virtual bool isShadeEffect() const { return false; }

  /// The undo manager of the carrying object's container; none while detached.
  ECUndoManager* styleUndoManager() const;
  /// A value of this filter or of one of its parts changed: the carrying object redraws.
  void partDidChange();
  /// The colour behind key changed (ECStyleColor): announces key, the carrying object redraws.
  void styleColorDidChange(const QString& key) { announceChange(key, QVariant()); }
  /// Re-homes the colour handles of part (this filter or one of its parts) in the colours of the carrying
  /// object's container, so the document's colour list shows them; nothing while detached.
  void adoptDocumentColorsOf(ECObject& part) const;

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return styleUndoManager(); }
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  /// Owned parts (gradients, dash descriptors) get this filter as their owner in copies too.
  void didCopy() override;
  /// Kinds adapt their defaults (sizes, colours) to the object they are made for.
  virtual void adaptToObject(const ECBaseObject* object) {}
  /// Kinds answer false with a reason when they cannot work on object.
  virtual bool validForObject(const ECBaseObject* object, QString* reason) const;

 private:
  ECWeak<ECBaseObject> m_object;
  bool m_enabled = true;
  // The answer last told to observers of "isValid"; none while nobody observed it (measuring the object
  // builds its outline, which reading and copying objects need not do). Only the thread that changes the
  // carrier writes it (the owner's, or a worker's on its own copy); isValid() itself keeps nothing, so
  // readers on other threads measure the object under its own lock.
  std::optional<bool> m_lastValidity;
};

using ECBaseFilterRef = ECRef<ECBaseFilter>;

/// A part of a style (a gradient, a gradient step, a dash descriptor): undo registration and change
/// reports go through its owner, so edits of a part are undoable and redraw the carrying object.
class ECStylePart : public ECObject {
  EC_CLASS_INFO
 public:
  void setOwner(ECObject* owner);
  ECRef<ECObject> owner() const { return m_owner.lock(); }
  ECUndoManager* styleUndoManager() const;
  virtual void partDidChange();
  /// The colour behind key changed (ECStyleColor): announces key, the carrying object redraws.
  void styleColorDidChange(const QString& key) { announceChange(key, QVariant()); }
  /// The filter this part belongs to, through its owners; none while detached.
  ECRef<ECBaseFilter> owningFilter() const;

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return styleUndoManager(); }
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void didCopy() override;

 private:
  ECWeak<ECObject> m_owner;
};

/// Sets owner as the owner of every ECStylePart held by owner's owned properties.
void ecAdoptStyleParts(ECObject& owner);

/// A colour drawn as given when inside 0…1; components above 1 (extended RGB) are clamped, NaN becomes 0.
QColor ecClampedColor(const QColor& color);
/// Localized text of the filters' table.
QString ecFilterText(const char* key);
