/*
 * Edits the colour of one colour handle through a chooser, swatch rows, a colour list, a screen
 * pick or a system dialog. Inside the widget an edit runs colorWillBeginToChange, a write with
 * setRGBA, colorDidChange and colorDidEndToChange, which look after the picker's undo group and
 * tell the delegate. The observation of the handle's colour runs handleColorDidChange, which
 * brings the chooser in line with it. start() and stop() bracket a session, suspending and
 * resuming the container's colour clean-up, and stop() also closes the undo group. Where the
 * session's own picker takes over on Wayland, the widget goes first and the result is written
 * straight to the handle.
 */
#include "ColorPickerView.h"

#include "AnchoredFrame.h"
#include "ColorPickerColorChooserView.h"
#include "ColorPickerColorCollectionView.h"
#include "ColorPickerViewColorsList.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECLogging.h"
#include "Localized.h"
#include "OVColorHelper.h"
#include "PlatformInfo.h"
#include "ScreenColorSampler.h"
#include "SystemColorDialog.h"
#include "WindowActivity.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QTabBar>
#include <array>

namespace {
// Room kept free below the chooser for both swatch rows. The upper row starts 116 above the
// bottom, so 130 leaves a gap of 14 under the chooser. requiredFrameHeightForWidth adds the same
// amount, so the rows do not shrink the chooser.
constexpr int kSwatchRowsHeight = 130;

// The frames, y down: the tab strip centred in the top 32 points, the tabs below it; in the fixed-colour
// tab the chooser above the two swatch rows, which keep their distance from the bottom (the user's colours
// lowest).
constexpr AnchoredFrame kTabStripFrame{fromNear(0), fromNear(0), fromFar(0), fromNear(32), true};
constexpr AnchoredFrame kTabContainerFrame{fromNear(0), fromNear(40), fromFar(0), fromFar(0)};
constexpr AnchoredFrame kTabFrame{fromNear(0), fromNear(0), fromFar(0), fromFar(0)};
// Both rows are 52 high: this one runs from 116 to 64 above the bottom, the next from 56 to 4,
// with 8 between them. Moving one means checking the other and kSwatchRowsHeight.
constexpr AnchoredFrame kCanvasColorsRowFrame{fromNear(4), fromFar(116), fromFar(4), fromFar(64)};
constexpr AnchoredFrame kUserColorsRowFrame{fromNear(4), fromFar(56), fromFar(4), fromFar(4)};

AnchoredFrame chooserFrame(bool showsSwatchRows) {
  return {fromNear(0), fromNear(0), fromFar(0), fromFar(showsSwatchRows ? kSwatchRowsHeight : 0)};
}

// One factory shared by all pickers, created on first use. It is returned by reference so that
// setScreenPixelPickerFactory can replace it; while it is empty, the standard controller is used.
ColorPickerView::ScreenPixelPickerFactory& pixelPickerFactory() {
  static ColorPickerView::ScreenPixelPickerFactory factory;
  return factory;
}

// The exact components, for a colour that must come back unchanged.
std::array<float, 4> componentsOf(const ECColor& c) { return {c.r(), c.g(), c.b(), c.a()}; }
}  // namespace

// The order matters: the container has to be known before buildViews decides which tabs exist, and
// the observations come last because their handlers use the views; handleColorDidChange reads the
// chooser without a null check. A null handle is replaced by a fresh one, so m_colorHandle can be
// used unchecked everywhere below.
ColorPickerView::ColorPickerView(const QRect& frame, const ECRef<ECColorHandle>& handle, ColorPickerDelegate* delegate, QWidget* parent)
    : QWidget(parent), m_colorHandle(handle ? handle : std::make_shared<ECColorHandle>()) {
  setGeometry(frame);
  setFocusPolicy(Qt::StrongFocus);
  setDelegate(delegate);
  if (ECColorsContainer* container = m_colorHandle->colorsContainer()) m_colorsContainer = container->sharedAs<ECColorsContainer>();
  buildViews();
  if (m_colorsContainer && m_showsColorsFromCanvas) {
    m_colorsObservation = ECObservation(
        m_colorsContainer, QStringLiteral("colors"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) { reloadColorsTableView(); }, ECObservingInitial);
  }
  m_colorObservation = ECObservation(
      m_colorHandle, QStringLiteral("color"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) { handleColorDidChange(); }, ECObservingInitial);
}

ColorPickerView::~ColorPickerView() {
  // A dialog still open ends now, while the picker can still end its change.
  if (m_colorDialog) m_colorDialog->reject();
  // If the dialog's finish callback has run during reject(), it has already cleared m_colorDialog
  // and this deletes nothing.
  delete m_colorDialog;
  // An edit opens an undo group even when start() was never called, so the group is tested as well
  // as the flag.
  if (m_started || hasOpenUndoGroup()) stop();
  m_colorObservation.reset();
  m_colorsObservation.reset();
  // The list's model goes before the views that reach back into the picker.
  if (m_colorsTableView) m_colorsTableView->setModel(nullptr);
}

// Width times 1.25, cut to a whole number, plus the swatch rows when they can be shown: a width of
// 202 gives 252 (from 252.5), or 382 with the rows. A null handle or one without a container gets
// the plain height.
int ColorPickerView::requiredFrameHeightForWidth(int width, const ECRef<ECColorHandle>& handle, bool showColorsFromCanvas) {
  const int base = int(float(width) * 1.25f);
  return base + (showColorsFromCanvas && handle && handle->colorsContainer() ? kSwatchRowsHeight : 0);
}

ECColorsContainer* ColorPickerView::colorsContainer() const { return m_colorsContainer.get(); }

// A delegate that is a QObject is tracked, and null is returned once it is destroyed. Any other
// delegate is a bare pointer: it must outlive the picker or be replaced through setDelegate first.
ColorPickerDelegate* ColorPickerView::delegate() const {
  if (m_delegateIsObject && !m_delegateObject) return nullptr;
  return m_delegate;
}

void ColorPickerView::setDelegate(ColorPickerDelegate* delegate) {
  m_delegate = delegate;
  m_delegateObject = dynamic_cast<QObject*>(delegate);
  m_delegateIsObject = m_delegateObject != nullptr;
}

// The container's manager wins over the handle's. The result can be null, so callers test it or
// validate first.
ECUndoManager* ColorPickerView::undoManager() const {
  return m_colorsContainer ? m_colorsContainer->undoManager() : m_colorHandle->undoManager();
}

// --- Building ----------------------------------------------------------------------------------------------

void ColorPickerView::buildViews() {
  const int h = height();
  std::optional<bool> answer;
  if (m_colorsContainer) {
    if (ColorPickerDelegate* d = delegate()) answer = d->colorPickerShowColorsFromCanvasIfPossible(this);
  }
  // The delegate is asked only when there is a container, and no answer counts as yes. The value
  // is fixed here: it decides whether the swatch rows, the list tab and the observation of the
  // container's colours exist at all.
  m_showsColorsFromCanvas = m_colorsContainer && answer.value_or(true);

  m_containerView = new QWidget(this);
  auto* tabs = new ExactFrameLayout(m_containerView);
  m_fixedColorView = new QWidget(m_containerView);
  addAnchored(tabs, m_fixedColorView, kTabFrame);
  auto* fixedColor = new ExactFrameLayout(m_fixedColorView);
  m_colorChooserView = new ColorPickerColorChooserView(m_fixedColorView);
  addAnchored(fixedColor, m_colorChooserView, chooserFrame(m_showsColorsFromCanvas));
  m_colorChooserView->setColorPickerView(this);
  m_colorChooserView->setAction([this](ColorPickerColorChooserView* c) { colorChooserChanged(c); });
  m_colorChooserView->setWillBeginChangingAction([this](ColorPickerColorChooserView* c) { colorChooserBeginToChange(c); });
  m_colorChooserView->setDidEndChangingAction([this](ColorPickerColorChooserView* c) { colorChooserDidEndToChange(c); });
  if (m_showsColorsFromCanvas) {
    m_autogeneratedColorsCollectionView = new ColorPickerColorCollectionView(
        m_colorsContainer->autogeneratedColorsSortedByUsage(), Localized("_ColorPickerView_ColorsFromCanvas"), QRect(), m_fixedColorView);
    addAnchored(fixedColor, m_autogeneratedColorsCollectionView, kCanvasColorsRowFrame);
    m_autogeneratedColorsCollectionView->setAction(
        [this](ColorPickerColorCollectionView* v, const ECRef<ECColor>& c) { autogeneratedColorsCollectionView(v, c); });
    m_userCreatedCollectionView = new ColorPickerColorCollectionView(
        m_colorsContainer->userCreatedColorsSortedByUsage(), Localized("_ColorPickerView_UserDefinedColors"), QRect(), m_fixedColorView);
    addAnchored(fixedColor, m_userCreatedCollectionView, kUserColorsRowFrame);
    m_userCreatedCollectionView->setAction(
        [this](ColorPickerColorCollectionView* v, const ECRef<ECColor>& c) { userDefinedColorsCollectionView(v, c); });
    // The list takes the upper half of the tab as it is first built.
    buildColorsListTab(qMax(0, h - 48) / 2);
    addAnchored(tabs, m_colorListView, kTabFrame);
  }

  m_segmentedControl = new QTabBar(this);
  m_segmentedControl->setExpanding(false);
  m_segmentedControl->setDrawBase(false);
  // In a picker narrower than its labels (a longer translation) the labels shorten rather than scroll.
  m_segmentedControl->setElideMode(Qt::ElideRight);
  m_segmentedControl->setFocusPolicy(Qt::TabFocus);
  m_segmentedControl->addTab(Localized("_ColorPickerView_FixedColorTab"));
  if (m_showsColorsFromCanvas) m_segmentedControl->addTab(Localized("_ColorPickerView_ColorsListTab"));
  // Connected after the tabs were added, because the first addTab makes tab 0 current and would
  // call the slot while the picker is half built.
  connect(m_segmentedControl, &QTabBar::currentChanged, this, &ColorPickerView::segmentedControlDidChange);
  auto* layout = new ExactFrameLayout(this);
  addAnchored(layout, m_segmentedControl, kTabStripFrame);
  addAnchored(layout, m_containerView, kTabContainerFrame);

  m_undoAction = new QAction(this);
  m_undoAction->setShortcut(QKeySequence::Undo);
  m_undoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(m_undoAction, &QAction::triggered, this, [this] { undo(this); });
  m_redoAction = new QAction(this);
  m_redoAction->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  m_redoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(m_redoAction, &QAction::triggered, this, [this] { redo(this); });
  addAction(m_undoAction);
  addAction(m_redoAction);

  // A colour the user created opens in the list tab, any other in the fixed-colour tab.
  const int initial = m_showsColorsFromCanvas && m_colorHandle->color()->isUserCreated() ? 1 : 0;
  {
    // Setting index 0 emits nothing, since it is current already, while setting 1 would emit. With
    // the signal blocked, the direct call below runs the slot exactly once in both cases.
    const QSignalBlocker quiet(m_segmentedControl);
    m_segmentedControl->setCurrentIndex(initial);
  }
  segmentedControlDidChange(initial);
}

int ColorPickerView::selectedTab() const { return m_segmentedControl ? m_segmentedControl->currentIndex() : 0; }

// An index out of range is ignored, so asking for tab 1 does nothing when the picker has no list
// tab.
void ColorPickerView::selectTab(int index) {
  if (m_segmentedControl && index >= 0 && index < m_segmentedControl->count()) m_segmentedControl->setCurrentIndex(index);
}

// Index 1 without a list falls back to the fixed-colour tab. Visibility is asked relative to the
// container, so the test also works while the picker itself is not on screen. If the tab is
// already up, the method returns early and leaves the keyboard focus where it is.
void ColorPickerView::segmentedControlDidChange(int index) {
  QWidget* tab = index == 1 && m_colorListView ? m_colorListView : m_fixedColorView;
  if (tab->isVisibleTo(m_containerView)) return;
  for (QWidget* other : {m_fixedColorView, m_colorListView}) {
    if (other && other != tab) other->hide();
  }
  tab->show();
  ColorPickerColorChooserView* chooser = tab == m_colorListView ? m_colorChooserViewInColorList : m_colorChooserView;
  if (chooser) chooser->setFocus(Qt::OtherFocusReason);
}

// --- Start, stop and undo ----------------------------------------------------------------------------------

void ColorPickerView::start() {
  // The flag keeps suspend and resume paired: a second start() does not suspend again, and stop()
  // resumes only after a start().
  if (m_started) return;
  m_started = true;
  if (m_colorsContainer) m_colorsContainer->suspendCleaningUpColors();
}

void ColorPickerView::stop() {
  if (m_started) {
    m_started = false;
    if (m_colorsContainer) m_colorsContainer->resumeCleaningUpColors();
  }
  endOwnUndoGroup();
}

// The flag alone is not enough, since the group can be closed from outside the picker. The token
// asks the manager about this very group, not just about some open group.
bool ColorPickerView::hasOpenUndoGroup() const {
  return m_undoGroupBegan && m_undoGroupManager && m_undoGroupManager->isUndoGroupOpen(m_undoGroupToken);
}

void ColorPickerView::beginUndoGroupIfNeeded() {
  if (hasOpenUndoGroup()) return;
  // A document Undo may have closed the picker's group meanwhile: the next edit opens a new one.
  m_undoGroupBegan = false;
  ECUndoManager* manager = undoManager();
  if (!manager) return;
  m_undoGroupToken = manager->beginUndoGrouping();
  m_undoGroupManager = manager;
  // Read after the group was opened, so it is the level of the picker's own group. endOwnUndoGroup
  // compares it with the current level: if this is 1 and the manager then stands at 2, another
  // group is open inside and ending now would close the wrong one.
  m_undoGroupLevel = manager->groupingLevel();
  m_undoGroupBegan = true;
}

void ColorPickerView::endOwnUndoGroup() {
  if (hasOpenUndoGroup()) {
    // Only the picker's own group, and only while it is the innermost one.
    if (m_undoGroupManager->groupingLevel() == m_undoGroupLevel) m_undoGroupManager->endUndoGrouping();
    else ECLogging::logFromClassName(QStringLiteral("ColorPickerView"), ECLogging::Error, QStringLiteral("a group opened inside the picker's is still open"));
  }
  m_undoGroupBegan = false;
  m_undoGroupToken = 0;
}

// The group is opened before the delegate hears of the change, so undo steps the delegate
// registers in reply land inside it. Pair each call with colorDidEndToChange.
void ColorPickerView::colorWillBeginToChange() {
  beginUndoGroupIfNeeded();
  if (ColorPickerDelegate* d = delegate()) d->colorPickerWillBeginChangingColorHandle(this);
}

void ColorPickerView::colorDidChange() {
  // Normally the group stays open from edit to edit until stop(), which makes the session one undo
  // step, and this call reopens it if it was closed in the middle of a drag. With
  // m_closeGroupAfterEachChange the group belongs to a single change, so only
  // colorWillBeginToChange opens it.
  if (!m_closeGroupAfterEachChange) beginUndoGroupIfNeeded();
  if (ColorPickerDelegate* d = delegate()) d->colorPickerDidChangeColorHandle(this);
  updateTouchBarColor();
}

void ColorPickerView::colorDidEndToChange() {
  if (m_closeGroupAfterEachChange) endOwnUndoGroup();
  if (ColorPickerDelegate* d = delegate()) d->colorPickerDidEndChangingColorHandle(this);
}

void ColorPickerView::undo(QObject*) {
  // Validation has to come first: it is true only when the container has an undo manager, and that
  // is the one undoManager() then returns, so the call needs no null check.
  if (validateUserInterfaceItem("undo", nullptr).value_or(false)) undoManager()->undo();
  else QApplication::beep();
}

void ColorPickerView::redo(QObject*) {
  if (validateUserInterfaceItem("redo", nullptr).value_or(false)) undoManager()->redo();
  else QApplication::beep();
}

// No value means the action is not one this method decides. Undo and redo are refused while any
// group is open, the picker's own included, and when there is no container, even if the handle has
// a manager.
std::optional<bool> ColorPickerView::validateUserInterfaceItem(const QByteArray& action, QAction*) const {
  if (action != "undo" && action != "redo") return std::nullopt;
  ECUndoManager* manager = m_colorsContainer ? m_colorsContainer->undoManager() : nullptr;
  if (!manager || manager->groupingLevel() != 0) return false;
  return action == "undo" ? manager->canUndo() : manager->canRedo();
}

// --- Edits of the fixed-colour tab -------------------------------------------------------------------------

void ColorPickerView::writeChooserColor(ColorPickerColorChooserView* chooser, ECColorHandle* fromColorHandle) {
  const OVRGBComponents c = convertHSVtoRGB(chooser->h(), chooser->s(), chooser->v());
  m_colorHandle->color()->setRGBA(c.r, c.g, c.b, chooser->a(), fromColorHandle);
}

void ColorPickerView::colorChooserBeginToChange(ColorPickerColorChooserView*) { colorWillBeginToChange(); }

void ColorPickerView::colorChooserChanged(ColorPickerColorChooserView* chooser) {
  writeChooserColor(chooser, m_colorHandle.get());
  colorDidChange();
}

void ColorPickerView::colorChooserDidEndToChange(ColorPickerColorChooserView*) {
  colorDidEndToChange();
  // While the user drags, handleColorDidChange returns early because the chooser already shows the
  // colour, and so skips this call. It is made up for here, once the drag ends.
  tableViewSelectionDidChange();
}

// A click on a swatch is a complete change, from begin to end. The four components, opacity
// included, are copied into the handle's colour; the swatch object does not take its place. An
// empty swatch returns before a group is opened.
void ColorPickerView::applySwatch(const ECRef<ECColor>& swatch) {
  if (!swatch) return;
  colorWillBeginToChange();
  m_colorHandle->color()->setRGBA(swatch->r(), swatch->g(), swatch->b(), swatch->a(), m_colorHandle.get());
  reloadColorsTableView();
  colorDidChange();
  colorDidEndToChange();
}

void ColorPickerView::autogeneratedColorsCollectionView(ColorPickerColorCollectionView*, const ECRef<ECColor>& color) { applySwatch(color); }

void ColorPickerView::userDefinedColorsCollectionView(ColorPickerColorCollectionView*, const ECRef<ECColor>& color) { applySwatch(color); }

void ColorPickerView::handleColorDidChange() {
  checkIfSelectionNeedsUpdating();
  const ECRef<ECColor> color = m_colorHandle->color();
  updateTouchBarColor();
  if (m_colorChooserView->v() >= 0) {
    // Converted just as writeChooserColor does, so a colour that came from the chooser compares
    // equal without a tolerance. For example, saturation 0 and brightness 0.5 give the same grey
    // for any hue; converting that grey back would lose the hue the user had set. A negative
    // brightness skips the comparison, and the chooser is then always set.
    const OVRGBComponents shown = convertHSVtoRGB(m_colorChooserView->h(), m_colorChooserView->s(), m_colorChooserView->v());
    // The chooser shows this colour already: it keeps its hue and saturation, which greys and black do not define.
    if (shown.r == color->r() && shown.g == color->g() && shown.b == color->b() && m_colorChooserView->a() == color->a()) return;
  }
  const OVHSVComponents hsv = convertRGBtoHSV(color->r(), color->g(), color->b());
  m_colorChooserView->setH(hsv.h, hsv.s, hsv.v, color->a());
  tableViewSelectionDidChange();
}

// --- Picking -----------------------------------------------------------------------------------------------

void ColorPickerView::setScreenPixelPickerFactory(ScreenPixelPickerFactory factory) { pixelPickerFactory() = std::move(factory); }

void ColorPickerView::startPickingColorFromColorChooserView(ColorPickerColorChooserView* chooser) {
  // Only the chooser in the list tab asks for direct assignment, which later passes null instead
  // of the handle as the origin of the write. A null chooser counts as not direct.
  const bool assignDirectlyToColor = chooser && chooser == m_colorChooserViewInColorList;
  // An installed factory takes precedence, even in a session that offers only the one-time picker.
  if (!pixelPickerFactory() && ScreenColorSampler::capability() == ScreenColorSampler::Capability::OneShot) {
    pickOutsideTheApplication(assignDirectlyToColor);
    return;
  }
  ColorPickerScreenPixelPickerController* controller =
      pixelPickerFactory() ? pixelPickerFactory()(this) : new ColorPickerScreenPixelPickerController(this);
  if (!controller) return;
  // The owner window and the user data are set before start(), so that they are in place when the
  // sampling windows are made and when the pick comes back with the controller.
  controller->setOwnerWindow(window());
  if (assignDirectlyToColor) controller->setUserData({{QStringLiteral("assignDirectlyToColor"), true}});
  controller->start();
}

void ColorPickerView::colorPickerScreenPixelPickerController(ColorPickerScreenPixelPickerController* controller, float r, float g, float b) {
  const bool direct = controller && controller->userData().value(QStringLiteral("assignDirectlyToColor")).toBool();
  colorWillBeginToChange();
  const ECRef<ECColor> color = m_colorHandle->color();
  // A pixel on the screen has no opacity of its own, so the colour keeps the one it had.
  color->setRGBA(r, g, b, color->a(), direct ? nullptr : m_colorHandle.get());
  colorDidChange();
  colorDidEndToChange();
}

void ColorPickerView::pickOutsideTheApplication(bool assignDirectlyToColor) {
  // A Wayland popup cannot stay over the portal's picker: the widget goes first, and the result becomes
  // one undoable change of the handle, if its owner still has it.
  const ECWeak<ECColorHandle> weak = m_colorHandle;
  // This may destroy the picker. What is needed later is copied beforehand, and the callback
  // captures only the weak handle and the flag; nothing after this line may touch a member.
  if (m_closeContainer) m_closeContainer();
  ScreenColorSampler::pickOnce(nullptr, qApp, [weak, assignDirectlyToColor](std::optional<QColor> picked) {
    const ECRef<ECColorHandle> handle = weak.lock();
    if (!picked || !handle) return;
    ECUndoGroupGuard step(handle->undoManager());
    const ECRef<ECColor> color = handle->color();
    color->setRGBA(float(picked->redF()), float(picked->greenF()), float(picked->blueF()), color->a(),
                   assignDirectlyToColor ? nullptr : handle.get());
  });
}

void ColorPickerView::startPickingColorWithApplePicker() {
  // One dialog at a time: a second request while one is open does nothing.
  if (m_colorDialog) return;
  if (PlatformInfo::isWayland()) {
    const ECWeak<ECColorHandle> weak = m_colorHandle;
    QWidget* parent = WindowActivity::instance()->mainWindow();
    // Read before the container closes, because the picker may be gone afterwards. For the same
    // reason the dialog gets the main window as its parent and not the picker.
    const QColor initial = m_colorHandle->color()->opaquePlatformColor();
    if (m_closeContainer) m_closeContainer();
    SystemColorDialog::run(parent, initial, false, nullptr, [weak](bool accepted, const QColor& chosen) {
      const ECRef<ECColorHandle> handle = weak.lock();
      if (!accepted || !handle) return;
      ECUndoGroupGuard step(handle->undoManager());
      const ECRef<ECColor> color = handle->color();
      color->setRGBA(float(chosen.redF()), float(chosen.greenF()), float(chosen.blueF()), color->a(), handle.get());
    });
    return;
  }
  showSystemColorDialog();
}

void ColorPickerView::showSystemColorDialog() {
  colorWillBeginToChange();
  // The dialog's edits form a group of their own inside the picker's, so a cancel can take back exactly them.
  QPointer<ECUndoManager> manager = undoManager();
  // Opened after colorWillBeginToChange, so it lies inside the picker's group. Without a manager
  // the token is 0 and a cancel writes the old components back instead.
  const ECUndoGroupToken token = manager ? manager->beginUndoGrouping() : 0;
  // Kept as floats because a QColor holds 16 bits per RGB channel: 0.1 would come back as
  // 6554/65535, about 0.100008, and a cancel would leave the colour slightly changed.
  const std::array<float, 4> original = componentsOf(*m_colorHandle->color());
  QPointer<ColorPickerView> self(this);
  auto write = [this](const QColor& c) {
    const ECRef<ECColor> color = m_colorHandle->color();
    color->setRGBA(float(c.redF()), float(c.greenF()), float(c.blueF()), color->a(), m_colorHandle.get());
  };
  m_colorDialog = SystemColorDialog::run(
      this, m_colorHandle->color()->opaquePlatformColor(), false,
      [self, write](const QColor& c) {
        // write uses the picker's members through a plain this, so self has to be tested before it
        // is called.
        if (!self) return;
        write(c);
        self->colorDidChange();
      },
      [self, write, manager, token, original](bool accepted, const QColor& chosen) {
        if (!self) return;
        if (accepted) {
          write(chosen);
          self->colorDidChange();
        }
        // The dialog's group must be closed first: only then can it be taken back as a whole, and
        // only then is the picker's group the innermost again, as endOwnUndoGroup requires. The
        // token test skips this if the group was closed in the meantime.
        if (manager && manager->isUndoGroupOpen(token)) manager->endUndoGrouping();
        // Cancelled: the dialog's own group is taken back, which restores the exact components; without
        // undo, or when that is not possible, they are written back.
        const bool undone = !accepted && manager && manager->undoGroup(token);
        if (!accepted && !undone) {
          // Writing the old components back is not a user's edit, so it must not leave an undo
          // step of its own.
          ECUndoRegistrationDisabler quiet(manager);
          self->m_colorHandle->color()->setRGBA(original[0], original[1], original[2], original[3], self->m_colorHandle.get());
        }
        // Cleared before the end is announced, so a delegate that asks for the dialog again in
        // reply is not turned away by the check for an open one. The call below runs for accept
        // and cancel alike and completes the change begun before the dialog opened.
        self->m_colorDialog = nullptr;
        self->colorDidEndToChange();
      });
}
