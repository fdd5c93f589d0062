/*
 * Shows a document's colours as a grid of swatches, opens the picker on a pressed one, and
 * highlights on the canvas the objects that use the colour under the pointer. Changes of colours
 * or objects go through scheduleRefresh to refresh, which works out the colours to show and
 * rebuilds if needed; rebuildShowing filters them into m_colors, and align makes and places the
 * swatches. A press hands the picker a copy of the colour, and ColorEditing carries its changes
 * back. Swatches report hovering to the view, which sets or clears the highlight.
 */
#include "ObjectsContainerColorsAdjustView.h"

#include "AnchoredFrame.h"
#include "ColorPickerRegistration.h"
#include "DelayedPerform.h"
#include "ECAppearanceHelper.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "OVTextDrawingHelper.h"
#include "ToolkitAppearance.h"
#include "ToolkitSettings.h"
#include "UserDefaults.h"

#include <QSet>
#include "VibrancyControls.h"
#include "WindowAdditions.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <utility>
#include <cmath>

namespace {
// 36 for a swatch and 4 between rows; requiredHeightForWidth and align both count in it, so the
// height asked for fits the rows that align shows.
constexpr int kRowPitch = 40;
constexpr int kTopBand = 26;  // the title's band above the first row
// The sort pop-up keeps to the top right corner, beside the title.
constexpr AnchoredFrame kSortingPopupFrame{fromFar(140), fromNear(5), fromFar(4), fromNear(21)};

ECAppearanceHelper* appearance() { return ECAppearanceHelper::sharedAppearanceHelper(); }

// One column for each 40 points after a margin of 4, and at least one: a width of 250 gives 246 *
// 0.025 = 6.15, so 6, and a width of 30 still gives 1.
int columnsForWidth(double width) { return std::max(1, int(std::floor(float(width - 4) * 0.025f))); }

// Null for a null object and for one that no shared pointer holds, as the weak reference it takes
// is then empty.
template <typename T> ECRef<T> heldRef(T* object) {
  return object ? std::static_pointer_cast<T>(object->weak_from_this().lock()) : nullptr;
}

/// The sort pop-up: its text keeps to the right, next to the arrow, at the top right corner of the view.
class SortingPopUpButton : public VibrancyPopUpButton {
 public:
  using VibrancyPopUpButton::VibrancyPopUpButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.textAlignment = Qt::AlignRight | Qt::AlignVCenter;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
};

/// One opening of the picker for a swatch. It outlives the swatch (a rebuild while the picker is open
/// keeps writing into the same document colour) and resumes the colour clean-up exactly once.
class ColorEditing : public ECColorHandleDelegate {
 public:
  explicit ColorEditing(const ECRef<ECColor>& color) : m_color(color), m_container(heldRef(color->colorsContainer())) {}
  // Covers a picker that drops its callbacks without calling didClose: the last reference to this
  // object goes with them, and the suspension must not outlast it.
  ~ColorEditing() override {
    detachFromHandle();
    resume();
  }

  // The handle is held weakly, while the picker's callbacks keep this object alive. The handle
  // must not be left with a delegate that is gone, so the destructor detaches.
  void attach(const ECRef<ECColorHandle>& handle) {
    m_handle = handle;
    handle->setDelegate(this);
  }

  // The flag is set only when the container was really reached, so that resume lowers the count
  // just for a suspension that was made.
  void suspend() {
    if (m_suspended) return;
    if (auto container = m_container.lock()) {
      container->suspendCleaningUpColors();
      m_suspended = true;
    }
  }
  void resume() {
    if (!m_suspended) return;
    m_suspended = false;
    if (auto container = m_container.lock()) container->resumeCleaningUpColorsAndCleanUpIfSuspendCountIsZero(false);
  }
  // Detached first, so nothing the handle reports during the clean-up is written into the document
  // colour.
  void didClose() {
    detachFromHandle();
    resume();
  }

  void colorInColorHandleDidChange(ECColorHandle* handle) override {
    const ECRef<ECColor> color = m_color.lock();
    if (!color || !handle) return;
    // Undo and redo restore the document colour themselves; writing the picker's colour back then would
    // register a second change.
    if (ECUndoManager* undo = color->undoManager(); undo && (undo->isUndoing() || undo->isRedoing())) return;
    const ECRef<ECColor> edited = handle->color();
    color->setRGBA(edited->r(), edited->g(), edited->b(), edited->a());
  }

 private:
  void detachFromHandle() {
    if (auto handle = m_handle.lock(); handle && handle->delegate() == this) handle->setDelegate(nullptr);
  }

  ECWeak<ECColor> m_color;
  ECWeak<ECColorsContainer> m_container;
  ECWeak<ECColorHandle> m_handle;
  bool m_suspended = false;
};
}  // namespace

// --- A swatch --------------------------------------------------------------------------------------------

ObjectsContainerColorsAdjustViewColorView::ObjectsContainerColorsAdjustViewColorView(const QRect& frame, const ECRef<ECColor>& color,
                                                                                     ObjectsContainerColorsAdjustView* owner)
    : QWidget(owner), m_owner(owner) {
  setGeometry(frame);
  setColor(color);
}

ObjectsContainerColorsAdjustViewColorView::~ObjectsContainerColorsAdjustViewColorView() { stopObservingColor(); }

// Observations of the former colour are dropped before the new one is taken, so this swatch does
// not go on following a colour it no longer shows. A null colour leaves it unobserved.
void ObjectsContainerColorsAdjustViewColorView::setColor(const ECRef<ECColor>& color) {
  stopObservingColor();
  m_color = color;
  observeColor();
  setToolTip(m_color ? m_color->userColorDescription() : QString());
  update();
}

// A changed hash repaints the swatch and a changed description renews the tool tip; the callbacks
// check for a swatch that is already destroyed.
void ObjectsContainerColorsAdjustViewColorView::observeColor() {
  if (!m_color) return;
  QPointer<ObjectsContainerColorsAdjustViewColorView> self(this);
  m_hashObservation = ECObservation(m_color, QStringLiteral("colorHash"), [self](ECObject*, const QString&, const QVariant&, const QVariant&) {
    if (self) self->update();
  });
  m_descriptionObservation =
      ECObservation(m_color, QStringLiteral("userColorDescription"), [self](ECObject*, const QString&, const QVariant&, const QVariant&) {
        if (self && self->m_color) self->setToolTip(self->m_color->userColorDescription());
      });
}

void ObjectsContainerColorsAdjustViewColorView::stopObservingColor() {
  m_hashObservation.reset();
  m_descriptionObservation.reset();
}

void ObjectsContainerColorsAdjustViewColorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  ECColor::drawColorIndicatorOfColor(m_color.get(), p, QRectF(rect()), true, false);
}

// A left press first closes what is open: on another swatch the picker then opens there, on its
// own swatch it stays closed.
void ObjectsContainerColorsAdjustViewColorView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !m_color) return;
  ColorPickerPresenter& picker = ColorPickerRegistration::colorPickerPresenter();
  // A transient picker closes on this very press before it gets here: that is a second click too.
  const bool wasOpenForThisSwatch = std::exchange(m_pickerClosedDuringThisEvent, false) || picker.isAnyWidgetVisibleWithOpenerInformation(this);
  picker.closeCurrentlyOpenWidgets();
  // A picker that closes at once has just run pickerDidClose, which set the flag again; left
  // standing, it could make the next press pass for a second click.
  m_pickerClosedDuringThisEvent = false;
  if (wasOpenForThisSwatch) return;  // a second click closes the picker

  // The picker edits a free copy; every change of it is written into the document colour.
  auto handle = std::make_shared<ECColorHandle>();
  handle->setColor(std::static_pointer_cast<ECColor>(m_color->copy()));
  // The handle is given the document colour's undo manager, so that a picker which groups or
  // silences undo through the handle does so for the writes into the document colour too.
  handle->setLatestUndoManager(m_color->undoManager());
  // Shared by both callbacks, which keep it alive as long as the picker keeps them. The swatch
  // itself may be gone by then, hence the guarded pointer.
  auto editing = std::make_shared<ColorEditing>(m_color);
  editing->attach(handle);
  QPointer<ObjectsContainerColorsAdjustViewColorView> self(this);
  picker.showColorPickerForColorHandle(handle, this, ColorPickerPresenter::MaxYEdge, this,
                                       {[editing] { editing->suspend(); },
                                        [editing, self] {
                                          editing->didClose();
                                          if (self) self->pickerDidClose();
                                        }});
}

void ObjectsContainerColorsAdjustViewColorView::pickerDidClose() {
  // Remembered until the event being handled (perhaps a press on this swatch) is done.
  m_pickerClosedDuringThisEvent = true;
  // Bound to the swatch, so the timer does nothing if the swatch is destroyed first.
  QTimer::singleShot(0, this, [this] { m_pickerClosedDuringThisEvent = false; });
}

// Reached from Qt's enter event and from updateHoverUnderPointer; the flag makes a repeated call
// do nothing, so the view hears of each entering once.
void ObjectsContainerColorsAdjustViewColorView::mouseEntered() {
  if (m_hovered) return;
  m_hovered = true;
  if (m_owner) m_owner->addCurrentlyHoveredColorView(this);
}

void ObjectsContainerColorsAdjustViewColorView::mouseExited() {
  if (!m_hovered) return;
  m_hovered = false;
  if (m_owner) m_owner->removeCurrentlyHoveredColorView(this);
}

void ObjectsContainerColorsAdjustViewColorView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  mouseEntered();
}

void ObjectsContainerColorsAdjustViewColorView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  mouseExited();
}

// --- The view --------------------------------------------------------------------------------------------

ObjectsContainerColorsAdjustView::ObjectsContainerColorsAdjustView(const QRect& frame, ECObjectsContainer* objectsContainer,
                                                                   ECCanvasRootLayer* canvasRootLayer, QWidget* parent)
    : QWidget(parent),
      m_objectsContainer(objectsContainer),
      m_objectsContainerHeld(heldRef(objectsContainer)),
      m_colorsContainer(objectsContainer ? objectsContainer->colorsContainerRef() : nullptr),
      m_canvasRootLayer(canvasRootLayer) {
  setGeometry(frame);
  m_sortingPopupButton = new SortingPopUpButton(this);
  m_sortingPopupButton->setShouldConsiderVibrancy(false);
  m_sortingPopupButton->setFrame(false);
  m_sortingPopupButton->setFont(ToolkitAppearance::systemFont(9));
  m_sortingPopupButton->addItem(Localized("_ObjectsContainerColorsAdjustView_Sorting_ByUsage"), int(Sorting::ByUsage));
  m_sortingPopupButton->addItem(Localized("_ObjectsContainerColorsAdjustView_Sorting_ByHue"), int(Sorting::ByHue));
  m_sortingPopupButton->addItem(Localized("_ObjectsContainerColorsAdjustView_Sorting_BySaturation"),
                                int(Sorting::BySaturation));
  m_sortingPopupButton->addItem(Localized("_ObjectsContainerColorsAdjustView_Sorting_ByLightness"),
                                int(Sorting::ByLightness));
  // The activated signal comes from the user's choice and not from setCurrentIndex, so selecting
  // the stored sorting below or calling setSorting does not write the setting.
  connect(m_sortingPopupButton, &QComboBox::activated, this, &ObjectsContainerColorsAdjustView::sortingPopupDidChange);
  addAnchored(new ExactFrameLayout(this), m_sortingPopupButton, kSortingPopupFrame);

  if (m_colorsContainer) {
    QPointer<ObjectsContainerColorsAdjustView> self(this);
    m_colorsObservation = ECObservation(m_colorsContainer, QStringLiteral("colors"),
                                        [self](ECObject*, const QString&, const QVariant&, const QVariant&) {
                                          if (self) self->scheduleRefresh(true);
                                        });
  }
  m_windowState = new WindowStateObserver(this, [this] { update(); });
  if (m_objectsContainer) m_objectsContainer->addDelegate(this);

  // A stored sorting that is not one of the entries (or not a number) selects the first.
  const int index = m_sortingPopupButton->findData(int(ToolkitSettings::colorsAdjustSorting.integerValue()));
  m_sortingPopupButton->setCurrentIndex(std::max(0, index));
  // Comes last, as the order of the swatches is read from the pop-up's current entry.
  rebuild();
}

ObjectsContainerColorsAdjustView::~ObjectsContainerColorsAdjustView() { teardown(); }

ECCanvasRootLayer* ObjectsContainerColorsAdjustView::canvasRootLayer() const { return static_cast<ECCanvasRootLayer*>(m_canvasRootLayer.data()); }

// Takes effect once, whether called early or from the destructor. The flag goes up first, so
// refresh, rebuildShowing and updateHighlightedObjects do nothing from then on; clearHighlight
// does not look at it and can still take back the canvas highlight.
void ObjectsContainerColorsAdjustView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  DelayedPerform::cancelPreviousPerformRequests(this);
  m_colorsObservation.reset();
  clearHighlight();
  m_currentlyHoveredColorViews.clear();
  for (auto* swatch : std::as_const(m_colorViews)) swatch->deleteLater();
  m_colorViews.clear();
  m_colors.clear();
  m_usedColors.clear();
  m_changedObjects.clear();
  delete m_windowState;
  m_windowState = nullptr;
  m_delegate = nullptr;
}

bool ObjectsContainerColorsAdjustView::canShowObjectsContainerColorsAdjustViewInObjectsContainer(ECObjectsContainer* container) {
  return container && container->colorsContainer() && !container->colorsContainer()->colors().isEmpty();
}

// Rows are rounded up: 14 swatches at width 244 make 6 columns, (14 + 5) / 6 = 3 rows and 3 * 40 +
// 28 = 148. With a maximum of 120 the excess of 28 rounds up to one row of 40, leaving 108. A
// maximum below 28 still gives 28, and a negative count is taken as 0.
int ObjectsContainerColorsAdjustView::requiredHeightForWidth(int width, int withMaximumHeight, int swatchCount) {
  const int columns = columnsForWidth(width);
  const int rows = (std::max(0, swatchCount) + columns - 1) / columns;
  qint64 height = qint64(rows) * kRowPitch + 28;
  // Whole rows come off while the height is above the maximum; the title band always stays.
  if (height > withMaximumHeight) height -= (height - withMaximumHeight + kRowPitch - 1) / kRowPitch * kRowPitch;
  return int(std::clamp<qint64>(height, 28, 1 << 24));
}

int ObjectsContainerColorsAdjustView::requiredHeightForWidth(int width, int withMaximumHeight) const {
  return requiredHeightForWidth(width, withMaximumHeight, int(m_colors.size()));
}

// No list means no restriction, while an empty list means that no colour shows; as sets the two
// look alike, so has_value is compared as well. Order and repeats in the list make no difference.
void ObjectsContainerColorsAdjustView::setOnlyShowColorsReferencingObjects(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {
  auto asSet = [](const std::optional<QList<ECRef<ECBaseObject>>>& list) {
    QSet<const ECBaseObject*> out;
    if (list)
      for (const auto& o : *list) out.insert(o.get());
    return out;
  };
  if (objects.has_value() == m_onlyShowColorsReferencingObjects.has_value() && asSet(objects) == asSet(m_onlyShowColorsReferencingObjects)) return;
  m_onlyShowColorsReferencingObjects = objects;
  rebuild();
}

ObjectsContainerColorsAdjustView::Sorting ObjectsContainerColorsAdjustView::sorting() const {
  return Sorting(m_sortingPopupButton->currentData().toInt());
}

void ObjectsContainerColorsAdjustView::setSorting(Sorting sorting) {
  m_sortingPopupButton->setCurrentIndex(std::max(0, m_sortingPopupButton->findData(int(sorting))));
  rebuild();
}

void ObjectsContainerColorsAdjustView::sortingPopupDidChange() {
  ToolkitSettings::colorsAdjustSorting.set(int(sorting()));
  rebuild();
}

void ObjectsContainerColorsAdjustView::setTitle(const QString& title) {
  m_title = title;
  update();
}

void ObjectsContainerColorsAdjustView::setDrawsTopSeparator(bool on) {
  m_drawsTopSeparator = on;
  update();
}

void ObjectsContainerColorsAdjustView::setDrawsBottomSeparator(bool on) {
  m_drawsBottomSeparator = on;
  update();
}

void ObjectsContainerColorsAdjustView::willBeRemoved() {
  clearHighlight();
  if (m_colorsContainer) m_colorsContainer->cleanUp();
}

QList<ECRef<ECColor>> ObjectsContainerColorsAdjustView::sortedColors() const {
  if (!m_colorsContainer) return {};
  switch (sorting()) {
    case Sorting::ByHue:
      return m_colorsContainer->colorsSortedByHue();
    case Sorting::BySaturation:
      return m_colorsContainer->colorsSortedBySaturation();
    case Sorting::ByLightness:
      return m_colorsContainer->colorsSortedByLightness();
    case Sorting::ByUsage:
      break;
  }
  // Serves the sorting by usage and also a value that matches no case.
  return m_colorsContainer->colorsSortedByUsage();
}

// Keeps the container's order and drops colours that are neither user-created nor in use. Not
// const, as colorsInUse uses up the change marks and renews its cache.
QList<ECRef<ECColor>> ObjectsContainerColorsAdjustView::shownColors() {
  const QSet<const ECColor*> used = colorsInUse();
  QList<ECRef<ECColor>> out;
  for (const auto& color : sortedColors()) {
    if (color && (color->isUserCreated() || used.contains(color.get()))) out.append(color);
  }
  return out;
}

QSet<const ECColor*> ObjectsContainerColorsAdjustView::colorsInUse() {
  // Reading an object's handles walks all its styles: only objects that changed, are new to the tree or
  // whose handles now show another colour are read again; the others keep what they were found to use.
  const bool everything = std::exchange(m_everythingChanged, false);
  const QSet<const ECBaseObject*> changed = std::move(m_changedObjects);
  m_changedObjects.clear();
  // Built anew from the objects now in the tree, so entries of removed objects drop out with the
  // old table.
  QHash<const ECBaseObject*, UsedColors> kept;
  QSet<const ECColor*> used;
  if (m_objectsContainer) {
    const auto objects = m_objectsContainer->allObjectsIncludingSubObjects();
    kept.reserve(objects.size());
    for (const auto& o : objects) {
      UsedColors entry;
      const auto it = m_usedColors.constFind(o.get());
      // Entries are keyed by address, and stillShows tells a new object at an old address from the
      // one that was read. With one of a thousand objects changed, that one has its styles walked
      // and the others just have their known handles compared.
      if (!everything && it != m_usedColors.constEnd() && !changed.contains(o.get()) && it->stillShows(o)) {
        entry = *it;
      } else {
        entry.object = o;
        for (const auto& h : ECColorsContainer::colorHandlesOwnedBy(*o, &ECBaseObject::staticClassInfo())) {
          // A handle without a colour is not recorded, so its gaining one is noticed when the
          // object is reported as changed.
          if (h && h->color()) entry.handles.append({h, h->color().get()});
        }
      }
      for (const auto& [handle, color] : std::as_const(entry.handles)) used.insert(color);
      kept.insert(o.get(), std::move(entry));
    }
  }
  m_usedColors = std::move(kept);
  return used;
}

// The recorded colour is a bare pointer that serves for comparing identity and is not followed, so
// the colour may be gone by now.
bool ObjectsContainerColorsAdjustView::UsedColors::stillShows(const ECRef<ECBaseObject>& o) const {
  if (object.lock() != o) return false;
  for (const auto& [weak, color] : handles) {
    const auto handle = weak.lock();
    if (!handle || handle->color().get() != color) return false;
  }
  return true;
}

// No list means that anything may have changed; single marks then add nothing and are not
// gathered. The addresses are just looked up later and not followed, so a marked object may be
// gone by then.
void ObjectsContainerColorsAdjustView::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {
  if (m_tornDown) return;
  if (!objects)
    m_everythingChanged = true;
  else if (!m_everythingChanged)
    for (const auto& o : *objects) m_changedObjects.insert(o.get());
  scheduleRefresh(false);
}

// A request for changed objects leaves an earlier mark of changed colours standing; refresh takes
// the mark and resets it.
void ObjectsContainerColorsAdjustView::scheduleRefresh(bool colorsChanged) {
  // The colours' changes and the objects' share one request: a burst of both (an import, a deletion and
  // the clean-up of the colours it leaves unused, an undo) walks the objects' colours once.
  m_colorsChanged = m_colorsChanged || colorsChanged;
  QPointer<ObjectsContainerColorsAdjustView> self(this);
  DelayedPerform::performCoalesced(this, "refresh", 10, [self] {
    if (self) self->refresh();
  });
}

void ObjectsContainerColorsAdjustView::refresh() {
  if (m_tornDown) return;
  const bool colorsChanged = std::exchange(m_colorsChanged, false);
  const QList<ECRef<ECColor>> shown = shownColors();
  // When just objects changed, the swatches are rebuilt if the set of colours differs; a new order
  // alone, such as by changed usage, leaves them standing. The list in shown is not yet
  // restricted, so while a restriction holds colours back the sets differ and it rebuilds.
  if (colorsChanged ||
      QSet<ECRef<ECColor>>(shown.begin(), shown.end()) != QSet<ECRef<ECColor>>(m_colors.begin(), m_colors.end())) {
    rebuildShowing(shown);
  }
}

void ObjectsContainerColorsAdjustView::rebuild() { rebuildShowing(shownColors()); }

void ObjectsContainerColorsAdjustView::rebuildShowing(const QList<ECRef<ECColor>>& shown) {
  if (m_tornDown) return;
  // The hover list points at swatches about to go. With it emptied first, a leave event of one of
  // them finds nothing to remove and touches no highlight.
  clearHighlight();
  m_currentlyHoveredColorViews.clear();
  for (auto* swatch : std::as_const(m_colorViews)) {
    swatch->hide();
    swatch->deleteLater();  // the swatch may be handling the event that led here
  }
  m_colorViews.clear();
  m_colors.clear();

  QSet<const ECBaseObject*> restriction;
  if (m_onlyShowColorsReferencingObjects)
    for (const auto& o : *m_onlyShowColorsReferencingObjects) restriction.insert(o.get());
  for (const auto& color : shown) {
    if (m_onlyShowColorsReferencingObjects) {
      const auto users = color->findReferencingBaseObjectsOfColor();
      const bool used = users && std::any_of(users->begin(), users->end(), [&](const auto& o) { return restriction.contains(o.get()); });
      if (!used) continue;
    }
    m_colors.append(color);
  }
  align();
  // Told last, when m_colors is final and the delegate can ask requiredHeightForWidth for the new
  // height.
  if (m_delegate) m_delegate->objectsContainerColorsAdjustViewDidRebuild(this);
}

// At 244 by 150 with 14 colours there are 6 columns. A second row needs 64 + 40 = 104 to be below
// 150 and a third needs 64 + 80 = 144, so 3 rows show all 14. The height that
// requiredHeightForWidth gives for them, 148, leads to the same rows.
void ObjectsContainerColorsAdjustView::align() {
  const int w = width(), h = height();
  const int columns = columnsForWidth(w);
  // At least 5, so that a swatch keeps a point of width however narrow the view.
  const double pitch = std::max(5.0, double(w - 4) / columns);
  // The first row always shows; a later one only while it lies wholly in the view.
  qsizetype rows = 1;
  while (64 + kRowPitch * rows < h && rows * columns < m_colors.size()) ++rows;
  const qsizetype shown = std::min<qsizetype>(m_colors.size(), rows * columns);
  // Swatches are made once they first show: a drawing of many thousand colours lists all of them, but only
  // a view's worth of widgets is ever built.
  while (m_colorViews.size() < shown)
    m_colorViews.append(new ObjectsContainerColorsAdjustViewColorView(QRect(0, 0, 32, 32), m_colors[m_colorViews.size()], this));
  // Swatch i belongs to colour i, as both lists are emptied together and swatches are appended in
  // the colours' order. Those past the shown ones are hidden, not deleted, and serve again when
  // the view grows.
  for (qsizetype i = 0; i < m_colorViews.size(); ++i) {
    // At width 260 the pitch is 256 / 6 = 42.67: the second column starts at floor(44.67) + 2 = 46
    // and a swatch is 42 - 4 = 38 wide, so the columns spread over the width and keep a gap
    // between them.
    const int column = int(i % columns), row = int(i / columns);
    auto* swatch = m_colorViews[i];
    if (i >= shown) {
      swatch->hide();
      continue;
    }
    // The swatches are a grid of their own (made as they first show), not in the layout. Placed before it
    // shows: shown first, it would pass under a resting pointer on its way.
    swatch->setGeometry(int(std::floor(2 + column * pitch)) + 2, kTopBand + kRowPitch * row, int(std::floor(pitch)) - 4, 36);
    swatch->show();
  }
  updateHoverUnderPointer();
}

void ObjectsContainerColorsAdjustView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  align();
}

void ObjectsContainerColorsAdjustView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF bounds(rect());
  p.fillRect(bounds, appearance()->emphasizedOpaqueBackgroundColor(WindowAdditions::windowIsInActiveState(this)));
  p.setPen(QPen(appearance()->listViewsSeparatorColor(), 1));
  if (m_drawsTopSeparator) p.drawLine(QPointF(0, 0.5), QPointF(bounds.width(), 0.5));
  if (m_drawsBottomSeparator) p.drawLine(QPointF(0, bounds.height() - 0.5), QPointF(bounds.width(), bounds.height() - 0.5));
  OVTextDrawingHelper::drawString(p, m_title, QRectF(4, 4, bounds.width() - 128, 16), ToolkitAppearance::systemFont(12),
                                  appearance()->vibrantSecondaryLabelColor(), OVTextDrawingHelper::AlignmentLeft,
                                  OVTextDrawingHelper::LineBreakByTruncatingMiddle);
}

// --- Hover and the canvas highlight ----------------------------------------------------------------------

void ObjectsContainerColorsAdjustView::addCurrentlyHoveredColorView(ObjectsContainerColorsAdjustViewColorView* view) {
  if (!view || m_currentlyHoveredColorViews.contains(view)) return;
  m_currentlyHoveredColorViews.append(view);
  updateHighlightedObjects();
}

void ObjectsContainerColorsAdjustView::removeCurrentlyHoveredColorView(ObjectsContainerColorsAdjustViewColorView* view) {
  if (!m_currentlyHoveredColorViews.removeAll(view)) return;
  updateHighlightedObjects();
}

void ObjectsContainerColorsAdjustView::updateHighlightedObjects() {
  if (!m_canvasRootLayer || m_tornDown) return;
  // On the way from one swatch to the next, both or neither may be listed for a moment; the
  // highlight is cleared then and set once a single one is listed.
  if (m_currentlyHoveredColorViews.size() == 1 && m_currentlyHoveredColorViews.first()->color()) {
    canvasRootLayer()->setObjectsToHighlightIfNoneIsUnderMouse(m_currentlyHoveredColorViews.first()->color()->findReferencingBaseObjectsOfColor());
    m_highlightIsOurs = true;
  } else {
    clearHighlight();
  }
}

// Takes back just a highlight that this view has set, so one set from elsewhere while no swatch is
// hovered stays. The flag drops even when the layer is gone.
void ObjectsContainerColorsAdjustView::clearHighlight() {
  if (!m_highlightIsOurs) return;
  m_highlightIsOurs = false;
  if (m_canvasRootLayer) canvasRootLayer()->setObjectsToHighlightIfNoneIsUnderMouse(std::nullopt);
}

void ObjectsContainerColorsAdjustView::updateHoverUnderPointer() {
  // Qt reports no entering for a swatch that moves under a resting pointer.
  if (!isVisible()) return;
  const QPoint global = QCursor::pos();
  // One look-up serves the whole view: null or a foreign widget means that something else lies
  // under the pointer, and no swatch counts as hovered even if its rectangle holds the point.
  const QWidget* top = QApplication::widgetAt(global);
  const bool overUs = top && (top == this || isAncestorOf(top));
  // Both calls ignore a swatch whose state is already right, so an unchanged hover leaves the
  // canvas alone.
  for (auto* swatch : std::as_const(m_colorViews)) {
    const bool under = overUs && swatch->isVisible() && swatch->rect().contains(swatch->mapFromGlobal(global));
    if (under) swatch->mouseEntered();
    else swatch->mouseExited();
  }
}
