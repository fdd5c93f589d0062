/*
 * Keeps the rows of the layers list in step with the objects they stand for and turns mouse
 * presses into edits of those objects. Changes arrive as observed keys: name changes redraw the
 * row at once, while the rest are gathered into one delayed update. Controls write to the object,
 * and updateButtons reads the result back into the cached flags that are painted. The lock,
 * enable, combine-mode and rename edits need an editable canvas, whereas collapsing a group does
 * not. A rename keeps an undo group open from the moment its field appears until the field is
 * removed, so each way out of it has to pass through forceRemoveLayerNameTextField.
 */
#include "LayersContentViewRowView.h"

#include "Animator.h"
#include "ContainerView.h"
#include "DelayedPerform.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "LayersContentView.h"
#include "Localized.h"
#include "ECAppearanceHelper.h"
#include "WidgetImages.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVariantAnimation>
#include <cmath>

const QList<LayersCombineModeItem>& layersCombineModeItems() {
  // Built on the first call and shared from then on, so the returned reference stays valid. It
  // holds keys and image names only; openCombineModeMenu looks up the text and icon each time it
  // builds a menu.
  static const QList<LayersCombineModeItem> items = {
      {ECCombineAdd, "_LayersContentViewBaseRowView_CombineMode_Add", "CombineModeAdd"},
      {ECCombineSubtract, "_LayersContentViewBaseRowView_CombineMode_Substract", "CombineModeSubstract"},
      {ECCombineIntersect, "_LayersContentViewBaseRowView_CombineMode_Intersect", "CombineModeIntersect"},
      {ECCombineExclude, "_LayersContentViewBaseRowView_CombineMode_Xor", "CombineModeXor"}};
  return items;
}

namespace {
// Observed on every row; a change schedules one coalesced button update and redraw.
// One shared list: every row's observations share its strings.
const QStringList& baseKeys() {
  static const QStringList keys{"enclosingGroupObjectCombineMode",
                                "canAssignEnclosingGroupObjectCombineMode",
                                "locked",
                                "visible",
                                "filters",
                                "distorter",
                                "assignedLabel.title",
                                "assignedLabel.platformColor"};
  return keys;
}

// Escape in the rename field commits (it never discards what was typed); Return ends editing too.
class LayerNameTextField : public QLineEdit {
 public:
  LayerNameTextField(LayersContentViewBaseRowView* row, QWidget* parent) : QLineEdit(parent), m_row(row) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (m_row) m_row->forceRemoveLayerNameTextField();
      // The key is not passed on: the field has just been hidden and is due for deletion, so
      // QLineEdit has nothing left to do with it.
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // Losing focus ends editing; removing the field inside its own focus handler is deferred a turn.
    QPointer<LayersContentViewBaseRowView> row = m_row;
    // The field is the context object, so the queued call is dropped if the field is destroyed
    // first. The row is captured as a QPointer because it may go away before the call runs.
    QMetaObject::invokeMethod(
        this, [row] { if (row) row->forceRemoveLayerNameTextField(); }, Qt::QueuedConnection);
  }

 private:
  QPointer<LayersContentViewBaseRowView> m_row;
};

}  // namespace

LayersContentViewBaseRowView::LayersContentViewBaseRowView(const QRect& frame, const ECRef<ECBaseObject>& object, LayersContentView* panel)
    : QObject(nullptr), m_panel(panel), m_object(object), m_frame(frame) {
  if (m_object) {
    startObservingKeys(baseKeys(), m_observations);
  }
  // Virtual calls made from here reach the base class versions, even for a group row. The painted
  // frames still come out right, because a group's 18 shift in frameForContent equals the 18 by
  // which its base inset is smaller.
  updateButtons();
}

// From a destructor this runs the base teardown, not a subclass override. By then a subclass's
// name observations have already ended along with its own members.
LayersContentViewBaseRowView::~LayersContentViewBaseRowView() { teardown(); }

// --- Metrics ------------------------------------------------------------------------------------------------

int LayersContentViewBaseRowView::rowLevelInsetForLevel(qint64 level, bool groupRow) {
  qint64 inset = baseRowLevelInsetForClass(groupRow);
  if (level >= 1) inset += 60;
  if (level >= 2) inset += 40 * (level - 1);
  // The cap keeps the 64-bit sum within int for very deep levels.
  return int(std::min<qint64>(inset, 1 << 24));
}

QSize LayersContentViewBaseRowView::previewImageSizeToRequest() const {
  const int s = iconViewSizeForRowLevel(m_rowLevel);
  return QSize(s, s);
}

QRect LayersContentViewBaseRowView::frameForContent(const QRect& bounds) const { return bounds.adjusted(4, 4, -4, -4); }

// The extra 18 makes room for the collapse arrow and makes up for the group's base inset of 0, so
// icons of groups and objects on one level line up: at level 0 both start at x = 22 (4 + 18 + 0
// and 4 + 0 + 18).
QRect LayersContentViewGroupRowView::frameForContent(const QRect& bounds) const {
  return LayersContentViewBaseRowView::frameForContent(bounds).adjusted(18, 0, 0, 0);
}

// Gives 8 + 20 + 20 = 48. The buttons themselves begin 44 from the right edge, so the result
// includes a gap of 4 to the left of them. It has to follow the spacing used in
// layoutContentAnimated.
int LayersContentViewBaseRowView::rightSideButtonsWidth() const {
  // Both buttons are always shown (16 points each).
  int width = 8;
  for (int i = 0; i < 2; ++i) width = int(width + 4 + 16);
  return width;
}

// A name given by the user wins over the display name. The object row's subtitle is the
// counterpart: it shows the display name only when a user name has taken its place here, so the
// same text never appears twice.
QString LayersContentViewBaseRowView::title() const {
  if (!m_object) return QStringLiteral("NO TITLE");
  return m_object->userName().isEmpty() ? m_object->displayName() : m_object->userName();
}

QString LayersContentViewObjectRowView::subtitle() const {
  if (!m_object || m_object->userName().isEmpty()) return QString();
  return m_object->displayName();
}

QString LayersContentViewGroupRowView::subtitle() const {
  ECGroupObject* g = group();
  // Counts direct members only, not those of nested groups. A row without a group object counts as
  // empty.
  const qint32 n = g ? qint32(g->subObjects().size()) : 0;
  if (n == 0) return Localized("_LayersContentView_ObjectsCountStringZero");
  if (n == 1) return Localized("_LayersContentView_ObjectsCountStringOne");
  return LocalizedFormat("_LayersContentView_ObjectsCountStringMultiple", n);
}

// Null when there is no object or it is not a group; the callers here test for that.
ECGroupObject* LayersContentViewGroupRowView::group() const { return dynamic_cast<ECGroupObject*>(m_object.get()); }

QList<ECRef<ECBaseObject>> LayersContentViewGroupRowView::subObjects() const {
  ECGroupObject* g = group();
  return g ? g->subObjects() : QList<ECRef<ECBaseObject>>();
}

bool LayersContentViewGroupRowView::isCollapsed() const {
  ECGroupObject* g = group();
  return g && g->isCollapsed();
}

// The state lives in the group object, so it is written before the panel rebuilds its rows from
// it. Setting the current state again does nothing and causes no rebuild.
void LayersContentViewGroupRowView::setIsCollapsed(bool on) {
  ECGroupObject* g = group();
  if (!g || g->isCollapsed() == on) return;
  g->setIsCollapsed(on);
  if (m_panel) m_panel->rebuildRowsAnimated(true);
  update();
}

// --- Panel state ----------------------------------------------------------------------------------------------

void LayersContentViewBaseRowView::setRowIndex(qint64 index) {
  if (index == m_rowIndex) return;
  m_rowIndex = index;
  // While the panel rebuilds, the redraw is only noted in a flag, which the panel can read and
  // reset through the accessors, instead of laying the row out for each intermediate change.
  if (m_panel && m_panel->isCurrentlyRebuilding()) {
    m_needsRedrawDuringAlign = true;
  } else {
    update();
    redrawForChangedPropertiesAnimated(true);
  }
}

void LayersContentViewBaseRowView::setRowLevel(qint64 level) {
  if (level == m_rowLevel) return;
  // The icon is 48 at level 0 and 28 below it, so a new preview is requested only when the row
  // crosses that border. Moving from level 1 to level 2 keeps the 28 image.
  const bool iconSizeChanges = iconViewSizeForRowLevel(level) != iconViewSizeForRowLevel(m_rowLevel);
  m_rowLevel = level;
  if (iconSizeChanges && m_panel && m_object) m_panel->addObjectToCalculatePreview(m_object);
  if (m_panel && m_panel->isCurrentlyRebuilding()) {
    m_needsRedrawDuringAlign = true;
  } else {
    update();
    redrawForChangedPropertiesAnimated(true);
  }
}

void LayersContentViewBaseRowView::setIsSelected(bool on) {
  if (on == m_selected) return;
  // Commits a rename before the selection changes, so the field never outlives the state it was
  // opened in.
  forceRemoveLayerNameTextField();
  m_selected = on;
  update();
}

void LayersContentViewBaseRowView::setIsCurrentlyDragging(bool on) {
  if (on == m_dragging) return;
  forceRemoveLayerNameTextField();
  m_dragging = on;
  setAlphaValue(on ? 0.5 : 1.0);
  update();
}

void LayersContentViewBaseRowView::setPreviewImage(const QImage& image) {
  // Replacing no image by no image needs no repaint; a null image does clear an existing one.
  if (image.isNull() && m_preview.isNull()) return;
  m_preview = image;
  update();
}

void LayersContentViewBaseRowView::setFrame(const QRect& frame) {
  if (frame == m_frame) return;
  const QRect old = m_frame;
  m_frame = frame;
  // The new frame is stored even when nothing is repainted, so a row that is hidden or not yet
  // placed still knows its position.
  if (!m_inSuperview || m_hidden || !m_panel || !m_panel->rowsContainerView()) return;
  QWidget* container = m_panel->rowsContainerView();
  // Sizes changing (width follows the panel) need a re-layout of the painted controls.
  if (old.size() != frame.size()) layoutContentAnimated(false);
  // Only what can be seen is marked: a dirty region of thousands of rows off screen costs more than it saves.
  const QRect visible = m_panel->documentVisibleRect();
  // Both rectangles are in container coordinates and reach one line beyond the row at the top and
  // bottom, so anything painted right on the border between rows is refreshed too.
  const QRect a = old.adjusted(0, -1, 0, 1) & visible, b = frame.adjusted(0, -1, 0, 1) & visible;
  if (!a.isEmpty()) container->update(a);
  if (!b.isEmpty()) container->update(b);
}

void LayersContentViewBaseRowView::setHidden(bool on) {
  if (on == m_hidden) return;
  m_hidden = on;
  if (!m_panel || !m_panel->rowsContainerView()) return;
  // Calls the container directly because update() returns early for a hidden row, which would
  // leave a row on screen after hiding it.
  const QRect r = m_frame & m_panel->documentVisibleRect();
  if (!r.isEmpty()) m_panel->rowsContainerView()->update(r);
}

void LayersContentViewBaseRowView::setAlphaValue(double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == m_alpha) return;
  m_alpha = alpha;
  update();
}

void LayersContentViewBaseRowView::update() {
  if (!m_inSuperview || m_hidden || !m_panel) return;
  QWidget* container = m_panel->rowsContainerView();
  const QRect r = m_frame & m_panel->documentVisibleRect();
  if (container && !r.isEmpty()) container->update(r);
}

ECCanvasRootLayer* LayersContentViewBaseRowView::canvasRootLayer() const { return m_panel ? m_panel->canvasRootLayer() : nullptr; }

// Also false when the panel or its root layer is gone, so callers that pass this test may use the
// layer.
bool LayersContentViewBaseRowView::canvasIsUserEditable() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  return layer && layer->isUserEditible();
}

// --- Observation ----------------------------------------------------------------------------------------------

void LayersContentViewBaseRowView::observedKeyDidChange(const QString&) { scheduleDelayedUpdateForChangedProperties(); }

void LayersContentViewBaseRowView::scheduleDelayedUpdateForChangedProperties() {
  // The flag merges a burst: if locked and visible change in a row, the second finds an update
  // pending and adds none. After teardown nothing more may be queued for this row.
  if (m_delayedUpdatePending || m_tornDown) return;
  m_delayedUpdatePending = true;
  DelayedPerform::perform(this, "delayedUpdateForChangedProperties", 0, [this] { delayedUpdateForChangedProperties(); });
}

void LayersContentViewBaseRowView::delayedUpdateForChangedProperties() {
  // Cleared before the work, so that a change arriving during the update can queue another one.
  m_delayedUpdatePending = false;
  updateButtons();
  update();
}

// Ends only the keys watched for the row's whole life. The name keys of the subclasses sit in
// their own lists and follow the row's stay in the container.
void LayersContentViewBaseRowView::endObserving() { m_observations.clear(); }

void LayersContentViewBaseRowView::startObservingKeys(const QStringList& keys,
                                                      std::vector<ECObservation>& observations) {
  if (!m_object) return;
  // The row owns its observations, which end before it does, so the callbacks hold the row itself: a callback
  // that small needs no memory of its own, and a panel holds thousands of rows.
  observations.reserve(observations.size() + size_t(keys.size()));
  for (const QString& key : keys) {
    observations.emplace_back(
        m_object, key,
        [this](ECObject*, const QString& changed, const QVariant&, const QVariant&) { observedKeyDidChange(changed); });
  }
}

void LayersContentViewObjectRowView::rowHasBeenAddedToSuperView() {
  // The flag makes a repeated call harmless; without it each name change would be reported twice.
  if (m_observersToRepresentedObjectAdded || !m_object) return;
  m_observersToRepresentedObjectAdded = true;
  startObservingKeys({QStringLiteral("displayName"), QStringLiteral("userName")}, m_nameObservations);
}

void LayersContentViewObjectRowView::rowWillBeRemovedFromSuperView() {
  LayersContentViewBaseRowView::rowWillBeRemovedFromSuperView();
  if (!m_observersToRepresentedObjectAdded) return;
  m_observersToRepresentedObjectAdded = false;
  m_nameObservations.clear();
}

void LayersContentViewObjectRowView::observedKeyDidChange(const QString& key) {
  if (key == QLatin1String("displayName") || key == QLatin1String("userName")) {
    redrawForChangedPropertiesAnimated(false);
    return;
  }
  LayersContentViewBaseRowView::observedKeyDidChange(key);
}

void LayersContentViewGroupRowView::rowHasBeenAddedToSuperView() {
  if (m_observing || !m_object) return;
  m_observing = true;
  startObservingKeys({QStringLiteral("displayName"), QStringLiteral("userName"), QStringLiteral("subObjects")}, m_nameObservations);
}

void LayersContentViewGroupRowView::rowWillBeRemovedFromSuperView() {
  LayersContentViewBaseRowView::rowWillBeRemovedFromSuperView();
  if (!m_observing) return;
  m_observing = false;
  m_nameObservations.clear();
}

void LayersContentViewGroupRowView::observedKeyDidChange(const QString& key) {
  if (key == QLatin1String("displayName") || key == QLatin1String("userName")) {
    redrawForChangedPropertiesAnimated(false);
    return;
  }
  if (key == QLatin1String("subObjects")) {
    // The name passed here is also the one teardown cancels by, so the two strings must stay
    // equal.
    DelayedPerform::performCoalesced(this, "delayedRedrawForChangedSubObjects", 0, [this] { delayedRedrawForChangedSubObjects(); });
    return;
  }
  LayersContentViewBaseRowView::observedKeyDidChange(key);
}

void LayersContentViewGroupRowView::redrawDescendantRows() {
  ECGroupObject* g = group();
  if (!g || !m_panel) return;
  for (const ECRef<ECBaseObject>& o : g->collectAllSubObjectsRecursively()) {
    // The panel may have no row for a nested object, so each lookup is tested. These redraws take
    // effect at once and do not schedule further updates.
    if (LayersContentViewBaseRowView* row = m_panel->findRowForObject(o.get())) row->redrawForChangedPropertiesAnimated(false);
  }
}

void LayersContentViewGroupRowView::delayedRedrawForChangedSubObjects() {
  redrawForChangedPropertiesAnimated(false);
  // Their tree lines depend on their siblings' positions.
  redrawDescendantRows();
}

void LayersContentViewGroupRowView::delayedUpdateForChangedProperties() {
  LayersContentViewBaseRowView::delayedUpdateForChangedProperties();
  // A label or visibility change of a group changes the stripes its members draw.
  redrawDescendantRows();
}

// --- Life cycle -----------------------------------------------------------------------------------------------

void LayersContentViewBaseRowView::rowWillBeRemovedFromSuperView() { forceRemoveLayerNameTextField(); }

void LayersContentViewBaseRowView::teardown() {
  if (m_tornDown) return;
  // Committing comes first, while the observations are still alive, so it may itself queue an
  // update. The flag set next blocks new ones, and only then are the pending requests cancelled.
  forceRemoveLayerNameTextField();
  closeRenameUndoGroup();
  m_tornDown = true;
  DelayedPerform::cancelPreviousPerformRequests(this);
  m_delayedUpdatePending = false;
  if (m_openMenu) m_openMenu->close();
  endObserving();
  m_preview = QImage();
}

void LayersContentViewGroupRowView::teardown() {
  // The base call at the end sets the flag tested here. The name observations go first, so a
  // rename committed by the base teardown no longer triggers a redraw of this row.
  if (isTornDown()) return;
  DelayedPerform::cancelPreviousPerformRequests(this, "delayedRedrawForChangedSubObjects");
  m_nameObservations.clear();
  m_observing = false;
  LayersContentViewBaseRowView::teardown();
}

// --- Layout and painted controls -----------------------------------------------------------------------------

void LayersContentViewBaseRowView::redrawForChangedPropertiesAnimated(bool animated) {
  layoutContentAnimated(animated);
  updateButtons();
  update();
}

void LayersContentViewBaseRowView::layoutContentAnimated(bool) {
  const QRect b = bounds();
  if (b.width() <= 0) return;
  const QRect c = frameForContent(b);
  const int s = iconViewSizeForRowLevel(m_rowLevel);
  // The icon is slightly taller than the content area, so this centres it with a small overlap. A
  // row 54 high has 46 of content and an icon of 48: (46 - 48) * 0.5 + 4 = 3. A row 34 high with
  // an icon of 28 gives 3 as well.
  const int y = int(std::lround(float((c.height() - s) * 0.5 + c.y())));
  m_iconFrame = QRect(rowLevelInset(m_rowLevel) + c.x(), y, s, s);
  // Starts 18 to the left of the middle of the parent level's icon. At level 1 an object row gets
  // 4 - 18 + 24 + 18 = 28, and the parent icon spans 22 to 70 with its middle at 46. With a width
  // of 29 it ends before the row's own icon at 82.
  m_combineModeFrame = QRect(c.x() - 18 + iconViewSizeForRowLevel(m_rowLevel - 1) / 2 + rowLevelInset(m_rowLevel - 1), y, 29, s);
  // Right-side buttons: right-aligned, 8 from the edge, 4 apart, vertically centred.
  int x = int(b.width() - 8);
  const int h = 16, w = 16;
  // In a row 200 wide and 34 high, x starts at 192, which puts the lock button at 176 and the
  // enable button at 156, both with y = 9.
  m_lockedButtonFrame = QRect(x - w, (b.height() - h) / 2, w, h);
  x = int(x - 4 - w);
  m_enabledButtonFrame = QRect(x - w, (b.height() - h) / 2, w, h);
}

void LayersContentViewBaseRowView::updateButtons() {
  if (!m_object) return;
  m_combineModeHidden = !m_object->canAssignEnclosingGroupObjectCombineMode();
  // A code outside 0 to 3 is pulled to the nearest end, so 7 becomes 3.
  m_combineMode = ECCombineMode(std::clamp(m_object->enclosingGroupObjectCombineMode(), 0, 3));
  m_showsLocked = m_object->locked();
  m_showsEnabled = m_object->enabled();
  // While the mouse is over the row the hover fade owns the opacities. At rest the unusual state
  // stands out: a locked or a disabled object gets 0.75, the ordinary state 0.25.
  if (!m_hovered) {
    m_lockedAlpha = m_showsLocked ? 0.75 : 0.25;
    m_enabledAlpha = m_showsEnabled ? 0.25 : 0.75;
  }
  layoutContentAnimated(false);
}

void LayersContentViewBaseRowView::animateButtonAlphas(double locked, double enabled) {
  // Each call takes a new serial number. An older fade sees the mismatch on its next step and
  // stops, which also deletes it, so two fades never write the opacities in turn.
  const quint64 serial = ++m_buttonFadeSerial;
  if (!Animator::animatesInterface()) {
    m_lockedAlpha = locked;
    m_enabledAlpha = enabled;
    update();
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(250);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // Starting from the current values avoids a jump when a fade is interrupted. Halfway from 0.25
  // to 1.0 the opacity is 0.625, and leaving the row then fades from 0.625 back to 0.25.
  const double l0 = m_lockedAlpha, e0 = m_enabledAlpha;
  connect(animation, &QVariantAnimation::valueChanged, this, [this, serial, l0, e0, locked, enabled, animation](const QVariant& v) {
    if (serial != m_buttonFadeSerial) {
      animation->stop();
      return;
    }
    const double t = v.toDouble();
    m_lockedAlpha = l0 + (locked - l0) * t;
    m_enabledAlpha = e0 + (enabled - e0) * t;
    if (m_panel && m_panel->rowsContainerView() && m_inSuperview && !m_hidden) {
      m_panel->rowsContainerView()->update(m_lockedButtonFrame.translated(m_frame.topLeft()));
      m_panel->rowsContainerView()->update(m_enabledButtonFrame.translated(m_frame.topLeft()));
    }
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LayersContentViewBaseRowView::mouseEntered() {
  if (m_hovered) return;
  m_hovered = true;
  animateButtonAlphas(1.0, 1.0);
  if (m_panel) m_panel->addHoveredRowView(this);
}

void LayersContentViewBaseRowView::mouseExited() {
  if (!m_hovered) return;
  m_hovered = false;
  // These targets must match the resting values in updateButtons, or the next update would make
  // the buttons jump.
  animateButtonAlphas(m_showsLocked ? 0.75 : 0.25, m_showsEnabled ? 0.25 : 0.75);
  if (m_panel) m_panel->removeHoveredRowView(this);
}

void LayersContentViewBaseRowView::toggleLocked() {
  if (!canvasIsUserEditable() || !m_object) return;
  // The cached m_showsLocked is left alone; updateButtons reads it back from the object.
  m_object->setLocked(!m_object->locked());
}

void LayersContentViewBaseRowView::toggleEnabled() {
  if (!canvasIsUserEditable() || !m_object) return;
  m_object->setEnabled(!m_object->enabled());
}

void LayersContentViewBaseRowView::combineModeChanged(ECCombineMode mode) {
  if (!canvasIsUserEditable() || !m_object) return;
  ECCanvasRootLayer* layer = canvasRootLayer();
  ECUndoManager* undo = m_object->objectsContainer() ? m_object->objectsContainer()->undoManager() : nullptr;
  // The guard keeps one undo group open for the whole method, so the change to this object and to
  // the other selected ones is undone together.
  ECUndoGroupGuard group(undo);
  m_object->setEnclosingGroupObjectCombineMode(mode);
  if (!m_selected || !layer) return;
  for (const ECRef<ECBaseObject>& other : layer->selectedObjects()) {
    if (other != m_object && other->canAssignEnclosingGroupObjectCombineMode()) other->setEnclosingGroupObjectCombineMode(mode);
  }
}

void LayersContentViewBaseRowView::openCombineModeMenu() {
  // The menu deletes itself on closing, which resets the m_openMenu pointer; until then a second
  // one is refused.
  if (!m_panel || !m_panel->rowsContainerView() || m_openMenu) return;
  QWidget* container = m_panel->rowsContainerView();
  auto* menu = new QMenu(container);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  m_openMenu = menu;
  const qreal ratio = container->devicePixelRatioF();
  for (const LayersCombineModeItem& item : layersCombineModeItems()) {
    const QIcon icon = WidgetImages::iconNamed(QString::fromLatin1(item.imageName), QSize(16, 16), ratio, true);
    QAction* action = menu->addAction(icon, Localized(item.titleKey));
    action->setData(int(item.mode));
    action->setCheckable(true);
    action->setChecked(item.mode == m_combineMode);
  }
  QPointer<LayersContentViewBaseRowView> guard(this);
  connect(menu, &QMenu::triggered, this, [guard](QAction* action) {
    if (guard) guard->combineModeChanged(ECCombineMode(action->data().toInt()));
  });
  // popup() returns at once, so the row can be torn down while the menu is open. That is why
  // teardown closes it and the handler above checks its guard.
  menu->popup(container->mapToGlobal(m_frame.topLeft() + m_combineModeFrame.bottomLeft()));
}

// --- Mouse ----------------------------------------------------------------------------------------------------

void LayersContentViewBaseRowView::mouseDown(const QPointF& point, int clickCount, Qt::KeyboardModifiers) {
  if (!canvasIsUserEditable()) return;
  if (m_nameField && !m_mouseDraggedAfterDown) forceRemoveLayerNameTextField();
  const QPoint p = point.toPoint();
  if (!m_mouseIsDown && clickCount == 1) {
    // The painted controls take their press first, as the buttons on top of the row would.
    if (m_lockedButtonFrame.contains(p) || m_enabledButtonFrame.contains(p)) {
      // m_mouseIsDown stays false for a press on a button, so dragging from there does not move
      // the row. The action waits for mouseUp.
      m_pressInControl = true;
      m_mouseDownPoint = point;
      return;
    }
    if (!m_combineModeHidden && m_combineModeFrame.contains(p)) {
      openCombineModeMenu();
      return;
    }
  }
  if (clickCount == 2 && !m_mouseDraggedAfterDown) {
    // The press of a double click does not set m_mouseIsDown either, so its release is not
    // reported to the panel as another click.
    addLayerNameTextField();
    return;
  }
  if (m_mouseIsDown) return;
  m_mouseIsDown = true;
  m_mouseDraggedAfterDown = false;
  m_mouseDownPoint = point;
}

void LayersContentViewBaseRowView::mouseDragged(const QPointF& point, const QPointF& pointInContainer, Qt::KeyboardModifiers modifiers) {
  if (!canvasIsUserEditable() || m_nameField || !m_mouseIsDown || !m_panel) return;
  if (!m_mouseDraggedAfterDown) {
    // The distance is the sum of both axes and must exceed 3: a move of (2, 1) is still a click,
    // (2, 2) starts a drag. Once started, the threshold no longer applies, so moving back does not
    // end the drag.
    const double moved = std::abs(point.x() - m_mouseDownPoint.x()) + std::abs(point.y() - m_mouseDownPoint.y());
    if (moved <= 3) return;
  }
  QPointer<LayersContentViewBaseRowView> guard(this);
  if (!m_dragging) m_panel->startDraggingWithRow(this, modifiers);
  // Starting the drag runs panel code that may remove this row, so members are touched again only
  // after this test.
  if (!guard || !m_panel) return;
  // Subtracting the press point gives the row's new top left and keeps the grabbed spot under the
  // pointer. A press at (10, 5) in the row with the pointer now at (50, 300) gives (40, 295).
  m_panel->draggingRowDraggedToPoint(pointInContainer - m_mouseDownPoint);
  m_mouseDraggedAfterDown = true;
  m_panel->autoscrollForPoint(pointInContainer.toPoint());
}

void LayersContentViewBaseRowView::mouseUp(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers) {
  if (!canvasIsUserEditable()) {
    m_pressInControl = false;
    return;
  }
  if (m_pressInControl) {
    m_pressInControl = false;
    const QPoint p = point.toPoint();
    const QPoint down = m_mouseDownPoint.toPoint();
    // Press and release must fall in the same button; pressing one and releasing over the other or
    // outside changes nothing.
    if (m_lockedButtonFrame.contains(p) && m_lockedButtonFrame.contains(down)) toggleLocked();
    else if (m_enabledButtonFrame.contains(p) && m_enabledButtonFrame.contains(down)) toggleEnabled();
    m_mouseDownPoint = QPointF();
    return;
  }
  QPointer<LayersContentViewBaseRowView> guard(this);
  if (m_mouseIsDown && m_panel) {
    if (!m_mouseDraggedAfterDown && clickCount == 1) m_panel->rowHasBeenClicked(this, clickCount, modifiers);
    else if (m_dragging) m_panel->concludeRowDragging();
  }
  // A click or a finished drag may rebuild the list and delete this row, so the press state is
  // reset only if it still exists.
  if (!guard) return;
  m_mouseDraggedAfterDown = false;
  m_mouseIsDown = false;
  m_mouseDownPoint = QPointF();
}

QRect LayersContentViewGroupRowView::rectForCollapseArrow() const {
  const QRect c = frameForContent(bounds());
  // The arrow ends 2 before the icon. For a top-level group 54 high this is x = 22 + 0 - 12 = 10
  // and y = 4 + 23 - 5 = 22.
  return QRect(c.x() + rowLevelInset(rowLevel()) - 12, c.y() + c.height() / 2 - 5, 10, 10);
}

void LayersContentViewGroupRowView::mouseDown(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers) {
  m_mouseDownInCollapseArrow = false;
  // Tested before the base class sees the press, so the arrow works on a canvas that cannot be
  // edited and never selects or drags the row. mouseDragged and mouseUp follow the same flag.
  if (rectForCollapseArrow().contains(point.toPoint())) {
    m_mouseDownInCollapseArrow = true;
    return;
  }
  LayersContentViewBaseRowView::mouseDown(point, clickCount, modifiers);
}

void LayersContentViewGroupRowView::mouseDragged(const QPointF& point, const QPointF& pointInContainer, Qt::KeyboardModifiers modifiers) {
  if (m_mouseDownInCollapseArrow) return;
  LayersContentViewBaseRowView::mouseDragged(point, pointInContainer, modifiers);
}

void LayersContentViewGroupRowView::mouseUp(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers) {
  if (m_mouseDownInCollapseArrow) {
    m_mouseDownInCollapseArrow = false;
    if (rectForCollapseArrow().contains(point.toPoint())) {
      // Set before the state changes, because setIsCollapsed rebuilds the rows before it returns
      // and the panel must be able to read the flag by then.
      if (isCollapsed()) m_justExpanded = true;
      setIsCollapsed(!isCollapsed());
    }
    return;
  }
  LayersContentViewBaseRowView::mouseUp(point, clickCount, modifiers);
}

// --- Rename ---------------------------------------------------------------------------------------------------

void LayersContentViewBaseRowView::addLayerNameTextField() {
  if (!canvasIsUserEditable() || !m_panel || !m_panel->rowsContainerView() || !m_object) return;
  if (!m_nameField) {
    QRectF r = QRectF(rectForTitle()).adjusted(-3, -1, 3, 1).translated(0, 2);
    // Rounds outward to whole points. The -1 is there because QRect counts its bottom right corner
    // as inside: a title rect of 80 by 15 at (100, 10) becomes a field of 86 by 17 at (97, 11).
    const QRect frame(QPoint(int(std::floor(r.left())), int(std::floor(r.top()))),
                      QPoint(int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1));
    auto* field = new LayerNameTextField(this, m_panel->rowsContainerView());
    field->setObjectName(QStringLiteral("layerNameTextField"));
    field->setGeometry(frame.translated(m_frame.topLeft()));
    // Uses the user name, not the shown title, so an unnamed object starts with an empty field and
    // leaving it empty writes nothing.
    field->setText(m_object->userName());
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, ECAppearanceHelper::sharedAppearanceHelper()->emphasizedOpaqueBackgroundColorForLabels());
    field->setPalette(palette);
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    m_nameField = field;
    update();
  }
  if (!m_undoGroupOpen) {
    ECObjectsContainer* container = m_object->objectsContainer();
    if (ECUndoManager* undo = container ? container->undoManager() : nullptr) {
      m_renameUndoManager = undo;
      // Opened before any typing is committed, so the name written later falls inside this group.
      // The token lets closeRenameUndoGroup recognise it again.
      m_renameUndoToken = undo->beginUndoGrouping();
      m_undoGroupOpen = true;
    }
  }
}

void LayersContentViewBaseRowView::forceRemoveLayerNameTextField() {
  if (QLineEdit* field = m_nameField) {
    // Cleared first, so that a call arriving while the field is being removed, such as the one
    // queued when it loses focus, finds no field and does not commit again.
    m_nameField = nullptr;
    const QString text = field->text();
    // An unchanged name is not written. If the canvas can no longer be edited, the typed text is
    // dropped.
    if (canvasIsUserEditable() && m_object && text != m_object->userName()) m_object->setUserName(text);
    field->hide();
    // Deletion is deferred because this can be called from the field's own key handler, which is
    // still running.
    field->deleteLater();
    if (m_panel && m_panel->containerView()) {
      if (QWidget* canvas = m_panel->containerView()->defaultViewToMakeFirstResponderInWindow()) canvas->setFocus(Qt::OtherFocusReason);
    }
    update();
  }
  // Runs after the name has been written, so the change belongs to the group, and also without a
  // field, so a group left open is still closed.
  closeRenameUndoGroup();
}

void LayersContentViewBaseRowView::closeRenameUndoGroup() {
  if (!m_undoGroupOpen) return;
  m_undoGroupOpen = false;
  // An undo at grouping level 1 may have closed the group already; never close someone else's.
  if (ECUndoManager* undo = m_renameUndoManager) {
    if (undo->isUndoGroupOpen(m_renameUndoToken)) undo->endUndoGrouping();
  }
  m_renameUndoManager = nullptr;
  m_renameUndoToken = 0;
}
