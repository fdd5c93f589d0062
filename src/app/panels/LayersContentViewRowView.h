#pragma once
// The rows of the layers panel: one light item per core object, painted by the panel's rows container
// (LayersContentViewRowsContainerView), which also hands them the mouse. A row owns no widgets except a
// rename field while renaming and a menu while one is open: its preview, buttons and combine-mode pop-up
// are painted, so a list of thousands of objects stays cheap.
//
// Geometry in points, y down; a row's frame is in the rows container's coordinates, everything the row
// draws or tests is in its own (origin at its top left).

#include "ECObservation.h"
#include "ECTypes.h"
#include "ECUndoManager.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <vector>

class ECBaseObject;
enum ECCombineMode : int;
class ECCanvasRootLayer;
class ECGroupObject;
class LayersContentView;
#include <QLineEdit>
#include <QMenu>
class QPainter;

/// A combine mode of the row's pop-up with its title key and image; menu order is the codes' order.
struct LayersCombineModeItem {
  ECCombineMode mode;
  const char* titleKey;
  const char* imageName;
};
const QList<LayersCombineModeItem>& layersCombineModeItems();

class LayersContentViewBaseRowView : public QObject {
  Q_OBJECT
 public:
  LayersContentViewBaseRowView(const QRect& frame, const ECRef<ECBaseObject>& object, LayersContentView* panel);
  ~LayersContentViewBaseRowView() override;

  // --- Level metrics (the group row differs only in its base inset) ------------------------------------------
  static int baseRowLevelInsetForClass(bool groupRow) { return groupRow ? 0 : 18; }
  static int rowLevelInsetForLevel(qint64 level, bool groupRow = false);
  static int iconViewSizeForRowLevel(qint64 level) { return level <= 0 ? 48 : 28; }
  virtual bool isGroupRow() const { return false; }
  int baseRowLevelInset() const { return baseRowLevelInsetForClass(isGroupRow()); }
  int rowLevelInset(qint64 level) const { return rowLevelInsetForLevel(level, isGroupRow()); }
  int requiredHeightForWidth(int) const { return m_rowLevel == 0 ? 54 : 34; }
  QSize previewImageSizeToRequest() const;
  /// The bounds inset by 4 on every side; group rows then 18 further right.
  virtual QRect frameForContent(const QRect& bounds) const;

  // --- State the panel reads and writes -----------------------------------------------------------------------
  ECRef<ECBaseObject> representedObject() const { return m_object; }
  LayersContentView* layersContentView() const { return m_panel; }
  LayersContentViewBaseRowView* superRow() const { return m_superRow; }
  void setSuperRow(LayersContentViewBaseRowView* row) { m_superRow = row; }
  qint64 rowIndex() const { return m_rowIndex; }
  void setRowIndex(qint64 index);
  qint64 rowLevel() const { return m_rowLevel; }
  void setRowLevel(qint64 level);
  bool isSelected() const { return m_selected; }
  void setIsSelected(bool on);
  bool isCurrentlyDragging() const { return m_dragging; }
  void setIsCurrentlyDragging(bool on);
  QImage previewImage() const { return m_preview; }
  void setPreviewImage(const QImage& image);

  QRect frame() const { return m_frame; }
  /// Moves the row and repaints where it was and where it is.
  void setFrame(const QRect& frame);
  QRect bounds() const { return QRect(0, 0, m_frame.width(), m_frame.height()); }
  QRect frameFromLastAlign() const { return m_frameFromLastAlign; }
  void setFrameFromLastAlign(const QRect& frame) { m_frameFromLastAlign = frame; }
  bool isHidden() const { return m_hidden; }
  void setHidden(bool on);
  /// Placed in the rows container (painted and hit by the mouse) since its first alignment.
  bool isInSuperview() const { return m_inSuperview; }
  void setInSuperview(bool on) { m_inSuperview = on; }
  /// Painted opacity, 0…1 (animations and the drag look).
  double alphaValue() const { return m_alpha; }
  void setAlphaValue(double alpha);

  bool unhideAfterAlign() const { return m_unhideAfterAlign; }
  void setUnhideAfterAlign(bool on) { m_unhideAfterAlign = on; }
  bool hasJustBeenAddedButNeverAligned() const { return m_justAdded; }
  void setHasJustBeenAddedButNeverAligned(bool on) { m_justAdded = on; }
  bool hasJustBeenMadeVisibleByGroupButNeverAligned() const { return m_justShownByGroup; }
  void setHasJustBeenMadeVisibleByGroupButNeverAligned(bool on) { m_justShownByGroup = on; }
  bool needsRedrawForChangedPropertiesDuringAlign() const { return m_needsRedrawDuringAlign; }
  void setNeedsRedrawForChangedPropertiesDuringAlign(bool on) { m_needsRedrawDuringAlign = on; }

  /// Group rows: the group's sub-objects; others: none.
  virtual QList<ECRef<ECBaseObject>> subObjects() const { return {}; }
  /// Rows of objects that cannot be collapsed answer false ("expanded").
  virtual bool isCollapsed() const { return false; }
  virtual QString title() const;
  virtual QString subtitle() const { return QString(); }

  // --- Life cycle ---------------------------------------------------------------------------------------------
  /// Starts observing the object's name keys (subclasses).
  virtual void rowHasBeenAddedToSuperView() {}
  /// Stops that observation and commits a rename in progress.
  virtual void rowWillBeRemovedFromSuperView();
  /// Commits a rename, cancels pending updates, ends every observation. Safe twice.
  virtual void teardown();
  bool isTornDown() const { return m_tornDown; }

  // --- Updates ------------------------------------------------------------------------------------------------
  void redrawForChangedPropertiesAnimated(bool animated);
  void principalBackgroundColorDidChange() { update(); }
  void appearanceChanged() { updateButtons(); }
  /// Repaints the whole row.
  void update();
  /// Re-reads locked, enabled and combine mode; lays out the painted buttons and pop-up.
  void updateButtons();
  void layoutContentAnimated(bool animated);

  // --- Painted controls (row coordinates) ---------------------------------------------------------------------
  QRect iconFrame() const { return m_iconFrame; }
  QRect lockedButtonFrame() const { return m_lockedButtonFrame; }
  QRect enabledButtonFrame() const { return m_enabledButtonFrame; }
  /// Empty while the pop-up is hidden (the object cannot take a combine mode).
  QRect combineModePopUpFrame() const { return m_combineModeHidden ? QRect() : m_combineModeFrame; }
  bool isCombineModePopUpHidden() const { return m_combineModeHidden; }
  int rightSideButtonsWidth() const;
  double lockedButtonAlpha() const { return m_lockedAlpha; }
  double enabledButtonAlpha() const { return m_enabledAlpha; }
  bool lockedButtonShowsLocked() const { return m_showsLocked; }
  bool enabledButtonShowsEnabled() const { return m_showsEnabled; }
  void toggleLocked();
  void toggleEnabled();
  /// Applies mode to the object and, when the row is selected, to every other selected object that takes one.
  void combineModeChanged(ECCombineMode mode);

  // --- Mouse (from the rows container, row coordinates) -------------------------------------------------------
  virtual void mouseDown(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers);
  virtual void mouseDragged(const QPointF& point, const QPointF& pointInContainer, Qt::KeyboardModifiers modifiers);
  virtual void mouseUp(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers);
  void mouseEntered();
  void mouseExited();
  bool isHovered() const { return m_hovered; }
  bool mouseIsDown() const { return m_mouseIsDown; }

  // --- Rename -------------------------------------------------------------------------------------------------
  void addLayerNameTextField();
  /// Commits the typed name (one undo step) and removes the field.
  void forceRemoveLayerNameTextField();
  QLineEdit* layerNameTextField() const { return m_nameField; }
  bool undoGroupHasBeenOpenedForLayerNameTextField() const { return m_undoGroupOpen; }

  // --- Drawing (LayersContentViewRowView-Drawing.cpp) ---------------------------------------------------------
  /// Paints the row at the painter's origin (the row's top left).
  virtual void draw(QPainter& painter);
  void drawBackgroundInBounds(QPainter& painter, const QRect& bounds);
  void drawContentInBounds(QPainter& painter, const QRect& rect);
  QRect rectForTitle() const;
  /// One line, no control characters, at most a few hundred characters (names come from documents).
  static QString displayableLine(const QString& text);

 protected:
  void startObservingKeys(const QStringList& keys, std::vector<ECObservation>& observations);
  virtual void observedKeyDidChange(const QString& key);
  void scheduleDelayedUpdateForChangedProperties();
  virtual void delayedUpdateForChangedProperties();
  void endObserving();
  ECCanvasRootLayer* canvasRootLayer() const;
  bool canvasIsUserEditable() const;
  void drawButtonsAndIcon(QPainter& painter);
  void drawTreeLines(QPainter& painter, const QRect& bounds);
  void animateButtonAlphas(double locked, double enabled);

  QPointer<LayersContentView> m_panel;
  ECRef<ECBaseObject> m_object;

 private:
  void openCombineModeMenu();
  void closeRenameUndoGroup();

  LayersContentViewBaseRowView* m_superRow = nullptr;
  qint64 m_rowIndex = 0;
  qint64 m_rowLevel = 0;
  bool m_selected = false;
  bool m_dragging = false;
  bool m_hidden = false;
  bool m_inSuperview = false;
  bool m_unhideAfterAlign = false;
  bool m_justAdded = false;
  bool m_justShownByGroup = false;
  bool m_needsRedrawDuringAlign = false;
  bool m_delayedUpdatePending = false;
  bool m_hovered = false;
  bool m_mouseIsDown = false;
  bool m_mouseDraggedAfterDown = false;
  bool m_pressInControl = false;
  bool m_showsLocked = false;
  bool m_showsEnabled = true;
  bool m_combineModeHidden = true;
  ECCombineMode m_combineMode{};
  bool m_tornDown = false;
  double m_alpha = 1.0;
  double m_lockedAlpha = 0.25;
  double m_enabledAlpha = 0.25;
  QPointF m_mouseDownPoint;
  QRect m_frame;
  QRect m_frameFromLastAlign;
  QRect m_iconFrame;
  QRect m_lockedButtonFrame;
  QRect m_enabledButtonFrame;
  QRect m_combineModeFrame;
  QImage m_preview;
  std::vector<ECObservation> m_observations;
  QPointer<QLineEdit> m_nameField;
  QPointer<QMenu> m_openMenu;
  QPointer<ECUndoManager> m_renameUndoManager;
  ECUndoGroupToken m_renameUndoToken = 0;
  bool m_undoGroupOpen = false;
  quint64 m_buttonFadeSerial = 0;
};

class LayersContentViewObjectRowView : public LayersContentViewBaseRowView {
  Q_OBJECT
 public:
  using LayersContentViewBaseRowView::LayersContentViewBaseRowView;
  QString subtitle() const override;
  void rowHasBeenAddedToSuperView() override;
  void rowWillBeRemovedFromSuperView() override;

 protected:
  void observedKeyDidChange(const QString& key) override;

 private:
  std::vector<ECObservation> m_nameObservations;
  bool m_observersToRepresentedObjectAdded = false;
};

class LayersContentViewGroupRowView : public LayersContentViewBaseRowView {
  Q_OBJECT
 public:
  using LayersContentViewBaseRowView::LayersContentViewBaseRowView;
  bool isGroupRow() const override { return true; }
  QRect frameForContent(const QRect& bounds) const override;
  QList<ECRef<ECBaseObject>> subObjects() const override;
  bool isCollapsed() const override;
  /// Writes the group's collapse state (stored in the document) and rebuilds the list.
  void setIsCollapsed(bool on);
  QString subtitle() const override;
  bool hasJustBeenExpanded() const { return m_justExpanded; }
  void setHasJustBeenExpanded(bool on) { m_justExpanded = on; }
  QRect rectForCollapseArrow() const;
  void rowHasBeenAddedToSuperView() override;
  void rowWillBeRemovedFromSuperView() override;
  void teardown() override;
  void draw(QPainter& painter) override;
  void mouseDown(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers) override;
  void mouseDragged(const QPointF& point, const QPointF& pointInContainer, Qt::KeyboardModifiers modifiers) override;
  void mouseUp(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers) override;
  void delayedRedrawForChangedSubObjects();

 protected:
  void observedKeyDidChange(const QString& key) override;
  void delayedUpdateForChangedProperties() override;

 private:
  ECGroupObject* group() const;
  void redrawDescendantRows();
  std::vector<ECObservation> m_nameObservations;
  bool m_observing = false;
  bool m_justExpanded = false;
  bool m_mouseDownInCollapseArrow = false;
};
