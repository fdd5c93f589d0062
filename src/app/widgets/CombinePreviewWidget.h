#pragma once
// Ways of combining the selected objects (or one object with its neighbours) into a group whose members
// join by the combine modes, each previewed as a tile; a click puts the group in place of the objects it
// uses. Ways whose result would cover nothing are left out; the tests run on workers, each on copies in a
// container of its own, so that many objects do not hold up the window.

#include "BaseFloatingWidget.h"
#include "ECTypes.h"
#include "ImageBrowserView.h"

#include <QColorSpace>
#include <QPointer>
#include <memory>
#include <mutex>

class ECBaseObject;
class ECCanvasRootLayer;
class ECGroupObject;
class ECObjectsContainer;

/// One way of combining: a group that belongs to no container, holding copies of the objects it uses.
class CombinePreviewWidgetCombineSuggestion {
 public:
  /// A member: a detached copy of an object (shared by the ways of one list and never changed) and the mode
  /// it joins by; -1 keeps the copy's own.
  using Member = QPair<ECRef<ECBaseObject>, int>;
  CombinePreviewWidgetCombineSuggestion(const QList<Member>& members, const QString& title, bool isCurrentStateOfObjects);
  /// Made from the members on first use, on any thread; the same group afterwards.
  ECRef<ECGroupObject> resultGroup() const;
  const QList<Member>& members() const { return m_members; }
  QString title() const { return m_title; }
  bool isCurrentStateOfObjects() const { return m_current; }
  /// At most 256 × 256 pixels, from a copy of the group in a container of its own; any thread.
  QImage createPreviewImageWithColorSpace(const QColorSpace& colorSpace = {}) const;
  /// Whether the combined outline covers anything, measured the whole way: the group copied into a
  /// container of its own and its representation combined. Any thread.
  bool resultIsEmpty() const;

 private:
  QList<Member> m_members;
  QString m_title;
  bool m_current = false;
  mutable std::once_flag m_groupBuilt;
  mutable ECRef<ECGroupObject> m_group;
};
using CombineSuggestionRef = std::shared_ptr<CombinePreviewWidgetCombineSuggestion>;
Q_DECLARE_METATYPE(CombineSuggestionRef)

class CombinePreviewWidget : public BaseFloatingWidget, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  /// The object with its previous and next sibling.
  CombinePreviewWidget(ECObjectsContainer* container, ECCanvasRootLayer* canvasRootLayer, const ECRef<ECBaseObject>& objectToSuggestCombines,
                       QObject* parent = nullptr);
  CombinePreviewWidget(ECObjectsContainer* container, ECCanvasRootLayer* canvasRootLayer, const QList<ECRef<ECBaseObject>>& objectsToCombine,
                       QObject* parent = nullptr);
  ~CombinePreviewWidget() override;

  // --- Suggestions (change no document object) ---------------------------------------------------------------
  static QList<ECRef<ECBaseObject>> combineObjectsForSingleSelectedObject(const ECRef<ECBaseObject>& object, ECObjectsContainer* container);
  /// Drops members of listed groups and background objects.
  static QList<ECRef<ECBaseObject>> eliminateUnsuiteableObjectsFromSuggestedObjects(const QList<ECRef<ECBaseObject>>& objects);
  /// Every way, before the empty ones are dropped.
  static QList<CombineSuggestionRef> allCombinesForObjects(const QList<ECRef<ECBaseObject>>& objects);
  static QList<CombineSuggestionRef> suggestCombinesForObjects(const QList<ECRef<ECBaseObject>>& objects, ECObjectsContainer* container);
  /// In parallel; the order is kept. Combines the members' outlines directly where that is known to answer
  /// as resultIsEmpty() does (no member reaches other objects of its container), else asks resultIsEmpty().
  static QList<CombineSuggestionRef> eliminateEmptySuggestions(const QList<CombineSuggestionRef>& suggestions);
  /// Whether two suitable objects of the selection overlap by their mask rectangles.
  static bool canSuggestCombinesWithSelectedObjects(const QList<ECRef<ECBaseObject>>& selectedObjects, ECObjectsContainer* container);

  const QList<ECRef<ECBaseObject>>& objectsToCombine() const { return m_objects; }
  const QList<CombineSuggestionRef>& combineSuggestions() const { return m_suggestions; }
  ImageBrowserView* imageBrowserView() const { return m_browser; }
  void rebuildImageBrowserViewItems();
  /// Puts a copy of the suggestion's group where the first object was, removes the objects it uses and
  /// selects the group alone; one undo step.
  ECRef<ECGroupObject> applySuggestion(const CombineSuggestionRef& suggestion);

  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;
  bool drawBackgroundOfItem(QPainter& painter, const ImageBrowserItemRef& item, const QRectF& inBounds, ImageBrowserView* forImageBrowserView,
                            bool isHovered, bool isSelected) override;

 protected:
  void widgetDidOpen() override;

 private:
  void build();

  QList<ECRef<ECBaseObject>> m_objects;
  ECRef<ECObjectsContainer> m_container;
  QPointer<ECCanvasRootLayer> m_layer;
  QList<CombineSuggestionRef> m_suggestions;
  QPointer<ImageBrowserView> m_browser;
};
