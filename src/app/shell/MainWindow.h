#pragma once
// The document window. It builds its own view tree: a background holding a split view of an optional
// left column, the canvas area and an optional right column, each column split into a top and a bottom
// panel container, plus a floating panel window per panel placed in a window of its own. Which panel goes
// where follows the placement settings (ShellSettings::panelPlacement) live; column widths
// and pane heights come from their settings and the panels' size limits. The window follows the
// application's tint, keeps its frame per file name, routes a few keys and opens the labels sheet when
// asked to.
//
// Topics live in their own files: MainWindow-ContentViews (structure), -SubViewPlacement, -SplitViewDelegate,
// -RolloverTargetView, -RestorePositions, -Events.
//
// Geometry in points, y down.

#include "BackgroundView.h"
#include "ButtonBar.h"
#include "CanvasView.h"
#include "ContainerView.h"
#include "Document.h"
#include "ECObservation.h"
#include "ECTypes.h"
#include "MainWindowSplitView.h"
#include "MainWindowToolbar.h"
#include "PanelTable.h"
#include "SharingService.h"
#include "TouchBar.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class AppSetting;
class BaseContainerContentView;
class ContainerViewRolloverTargetView;
class ECCanvasRootLayer;
class ECDocument;
class FloatingWindowContainerView;
class MyDocument;

/// Hands what is pasted or dropped on the canvas to the window's document commands.
class LayersContentView;
class MainWindowCanvasContentTarget : public CanvasViewContentTarget {
 public:
  explicit MainWindowCanvasContentTarget(MainWindow* window) : m_window(window) {}
  bool addObjectFromFileURL(const QUrl& url, ECError* error) override;
  bool addImageWithPlatformImage(const QImage& image, ECError* error) override;
  bool addPDFWithData(const QByteArray& data, ECError* error) override;
  bool addTextWithString(const QString& text) override;

 private:
  MyDocument* document() const;
  MainWindow* m_window;
};

class CommandValidator;
class QComboBox;
class QMenu;
class QToolBar;
class SharingService;
class TouchBarStrip;

class MainWindow : public QMainWindow, public MainWindowSplitViewDelegate, public UserInterfaceValidations, public TouchBarProvider,
                   public TouchBarDelegate, public SharingServiceDelegate {
  Q_OBJECT
 public:
  explicit MainWindow(MyDocument* document);
  ~MainWindow() override;

  MyDocument* myDocument() const;
  /// Hands the core document to the canvas and every container; the current one changes nothing.
  void setDocument(const ECRef<ECDocument>& document);
  ECRef<ECDocument> document() const { return m_coreDocument; }

  CanvasView* canvasView() const { return m_canvasView; }
  ECCanvasRootLayer* canvasRootLayer() const;
  /// The first panel of the layers class: left top, left bottom, right top, right bottom, then floating.
  LayersContentView* layersContentView() const;
  /// The first panel made under className, in the same order; null when it is not placed anywhere.
  BaseContainerContentView* contentViewOfClassName(const QString& className) const;

  // The view tree (read by tests and the other topics of this window).
  BackgroundView* backgroundView() const { return m_backgroundView; }
  MainWindowSplitView* outerSplitView() const { return m_outerSplitView; }
  MainWindowSplitView* leftSideSplitView() const { return m_leftSideSplitView; }
  MainWindowSplitView* rightSideSplitView() const { return m_rightSideSplitView; }
  ContainerView* leftTopContainerView() const { return m_leftTopContainerView; }
  ContainerView* leftBottomContainerView() const { return m_leftBottomContainerView; }
  ContainerView* rightTopContainerView() const { return m_rightTopContainerView; }
  ContainerView* rightBottomContainerView() const { return m_rightBottomContainerView; }
  /// The container of a column's placement; null for a floating window or none.
  ContainerView* containerViewForPlacement(PanelPlacement placement) const;
  QList<FloatingWindowContainerView*> floatingContainerViews() const;
  QWidget* canvasOuterContainerView() const { return m_canvasOuterContainerView; }
  BackgroundView* canvasScrollViewBackgroundView() const { return m_canvasScrollViewBackgroundView; }
  ButtonBar* canvasButtonBar() const { return m_canvasButtonBar; }
  /// Placement settings key → the code each panel had at the last structure update.
  QHash<QString, PanelPlacement> lastUsedContainerContentClassPlacements() const { return m_lastUsedPlacements; }
  int structureUpdateCount() const { return m_structureUpdates; }

  /// The frame is kept per file name in ShellSettings::documentWindowFrame; an untitled document uses none.
  void restorePositionsWithFileName(const QString& fileName);
  void savePositionsWithFileName(const QString& fileName);
  static QString windowFrameKeyForFileName(const QString& fileName);
  void documentIsDoneLoadingMainWindow();
  bool documentHasFullyLoadedAndConfiguredMainWindow() const { return m_fullyLoaded; }
  void teardown();

  // Panel placement settings (the window's structure follows them).
  static QString subViewPlacementKeyForPreferencesForSubViewClassName(const QString& className);
  /// The setting's value; a missing or out-of-range setting reads as the panel's default placement.
  static PanelPlacement subViewPlacementForSubViewClassName(const QString& className);
  /// The table's placement of a side panel; the left top column for a name it does not list.
  static PanelPlacement defaultSubViewPlacementForSubViewClassName(const QString& className);
  /// The side panels of PanelTable, in its order.
  static QStringList subViewPlacementPossibleClassNames();
  static void setStandardSubViewPlacementValuesInPreferences();
  /// Whether a side panel is placed (in a column or a window of its own). Placing a panel that is not puts it
  /// where the table shows it; every window follows, as the placement is a setting.
  static bool isPanelPlaced(const QString& className);
  static void setPanelPlaced(const QString& className, bool placed);
  /// Rebuilds the structure when the setting under key differs from what the last update used.
  void subViewPlacementKeyDidChange(const QString& key);
  void updateContentViewStructure();

  /// The initial size for a screen of that size with this minimum size.
  static QSize initialWindowSizeForScreenSize(const QSize& screen, const QSize& minimum);
  /// The smallest content area (below the toolbar) that holds the shown columns with every pane at its
  /// panels' minimum size beside the canvas area at its own; the window's minimum size follows from it.
  QSize minimumContentSize() const;
  /// The canvas area's least size: room to see a design by, with the button bar's items all condensed and
  /// the Touch Bar strip when it shows.
  QSize canvasAreaMinimumSize() const;
  /// The smallest canvas view the window allows.
  static constexpr QSize canvasViewMinimumSize{200, 150};

  // Appearance.
  void appearanceChanged(bool fromNotification);
  void updateContentViewForChangedAppearance();

  // Commands the window itself validates and answers.
  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item) override;
  /// Enters or leaves full screen (F11); floating widgets close first, as they belong to the old frame.
  void toggleFullScreen(QObject* sender = nullptr);
  void windowWillEnterFullScreen();
  void windowWillExitFullScreen();
  /// The labels-edit request for container: opens the labels sheet when it is this window's container.
  void editLabelsRequest(const void* container);

  /// A target view over the right column (or a strip along the right edge) for a panel too large for
  /// its container; locks the outer split view until the panel slides out.
  ContainerViewRolloverTargetView* rolloverTargetViewForContainerView(ContainerView* container, BaseContainerContentView* contentView);

  // MainWindowSplitViewDelegate.
  double splitViewConstrainMinCoordinate(MainWindowSplitView* splitView, double proposed, int index) override;
  double splitViewConstrainMaxCoordinate(MainWindowSplitView* splitView, double proposed, int index) override;
  bool splitViewShouldAdjustSizeOfSubview(MainWindowSplitView* splitView, QWidget* subview) override;
  int splitViewMinimumLengthOfSubview(MainWindowSplitView* splitView, QWidget* subview) override;
  QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(MainWindowSplitView* splitView, int index) override;
  void splitViewDidResizeSubviews(MainWindowSplitView* splitView) override;

  /// The window's own keys (Qt key codes); true when the key was used.
  bool handleKeyPressForCanvas(int key);

  // --- Commands (MainWindow-Commands.cpp) ---------------------------------------------------------------------
  CommandValidator* commandValidator() const;
  /// One validation of menus, toolbar and Touch Bar at the end of this event cycle.
  void commandsNeedValidation();
  /// The export menu of the toolbar and of File ▸ Export: rebuilt from scratch (HEIF only when it can be
  /// written, the sharing services last); withTopLevelItem puts the pull-down's image entry first.
  void fillExportMenu(QMenu* menu, bool withTopLevelItem);
  QMenu* menuForExportPopUpButtonWithTopLevelItem(bool withTopLevelItem);
  void vectorExportComplaintsWidgetWantsToRevealObject(const ECBaseObjectRef& object);

  // --- Toolbar (MainWindow-Toolbar.cpp) -----------------------------------------------------------------------
  static QStringList toolbarDefaultItemIdentifiers();
  static QStringList toolbarAllowedItemIdentifiers() { return toolbarDefaultItemIdentifiers(); }
  /// The flexible space's identifier in the lists.
  static inline const QString toolbarFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
  /// Pop-up items are made once per window; button items anew on every request; null for other identifiers.
  MainWindowCustomViewValidationToolbarItem* toolbarItemForItemIdentifier(const QString& identifier);
  MainWindowToolbar* toolbar() const { return m_toolbar; }
  /// The item currently on the toolbar for identifier (null when none).
  MainWindowCustomViewValidationToolbarItem* toolbarItemOnToolbar(const QString& identifier) const;
  QWidget* exportToolbarButton() const;
  QMenu* menuForAddTextPopUpButton();
  QMenu* menuForAddShapePopUpButton();
  QMenu* menuForEmbedPopUpButton();
  QMenu* menuForAlignPopUpButton();
  QMenu* menuForDistributePopUpButton();
  /// The sharing entries for the design as a picture: a disabled header and one entry per service; empty
  /// without services. The entries are children of parent.
  QList<QAction*> menuItemsForPictureSharing(QObject* parent);
  /// Draws the toolbar's images again in the current palette.
  void refreshToolbarImages();
  /// Validates every toolbar item (the document's toolbar rules).
  void validateToolbarItems();
  /// The canvas button bar's settings buttons follow their commands' validation.
  void validateCanvasButtonBarItems();
  /// An interface image (":/icons/<name>.svg") drawn in the palette's text colour.
  static QIcon interfaceIcon(const QString& name, const QPalette& palette);
  /// The image of a shape entry, rendered from the engine's shape of that class.
  static QIcon shapeIcon(const QString& className, const QPalette& palette);

  // SharingServiceDelegate.
  QWidget* sourceWindowForShareItems(SharingService* service, const QVariantList& items) override;
  void didShareItems(SharingService* service, const QVariantList& items) override;
  void didFailToShareItems(SharingService* service, const QVariantList& items, const QString& reason) override;

  // --- Canvas button bar, zoom and render mode (MainWindow-CanvasControls.cpp) -------------------------------
  void initializeCanvasButtonBar();
  void teardownCanvasButtonBar() {}
  QComboBox* zoomPopupButton();
  QComboBox* mainWindowRenderModePopupButton();
  /// Fills popUp with the zoom levels (automatic fit first).
  static void menuForZoomPopUpButton(QComboBox* popUp);
  void updateZoomPopUpMenu();
  void zoomPopUpButtonChanged(QObject* sender);
  void canvasViewDidChangeZoomFactor(CanvasView* view);
  void updateRenderModeButton();
  /// Zoom factors of the pop-up match within this much.
  static constexpr double zoomFactorTolerance = 0.0001;

  // --- Touch Bar (MainWindow-TouchBar.cpp) ---------------------------------------------------------------------
  TouchBar* makeTouchBar() override;
  TouchBarItem* makeItemForIdentifier(TouchBar* touchBar, const QString& identifier) override;
  void updateTouchBarItemStates();
  /// updateTouchBarItemStates once at the end of this event cycle (the window's "did update").
  void setTouchBarNeedsUpdate();
  TouchBarStrip* touchBarStrip() const { return m_touchBarStrip; }

 public slots:
  void undo(QObject* sender = nullptr);
  void redo(QObject* sender = nullptr);
  void setRenderMode(QObject* sender = nullptr);
  void toggleRenderMode(QObject* sender = nullptr);
  void openPresetsLab(QObject* sender = nullptr);
  void checkForVectorExport(QObject* sender = nullptr);
  void performPictureSharingService(QObject* sender = nullptr);
  /// The movie features have no command: nothing happens.
  void performMovieSharingService(QObject* sender = nullptr);

 public:

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildMenus();
  void initCommandValidation();
  void initContextMenus();
  std::optional<bool> validateWindowCommand(const QByteArray& action);
  void buildToolbar();
  MainWindowCustomViewValidationToolbarItem* toolbarPopupItem(const QString& identifier, const char* labelKey, QMenu* menu, const QString& imageName);
  MainWindowCustomViewValidationToolbarItem* toolbarButtonItem(const QString& identifier, const char* labelKey, const QByteArray& action);
  void placeTouchBarStrip();
  void createContentViews();
  void initSubViewPlacementObserving();
  void teardownsSubViewPlacementObserving();
  void layoutCanvasArea();
  /// The width of a column of panels: width within the limits of the containers that hold panels.
  int columnWidth(ContainerView* top, ContainerView* bottom, int width) const;
  /// Puts the containers that hold panels into split, the top one at topShare of height.
  void fillColumn(MainWindowSplitView* split, ContainerView* top, ContainerView* bottom, const AppSetting& topShare,
                  int height);
  bool isPlaced(const ContainerView* container, const MainWindowSplitView* split) const;
  /// A column of the containers that hold panels: its widest panel's minimum width, and the least height of
  /// its panes one above the other. Empty without panels.
  QSize columnMinimumSize(const ContainerView* top, const ContainerView* bottom) const;
  static int paneMinimumHeight(const ContainerView* container);
  /// Makes minimumContentSize the window's minimum at once (a smaller window grows to it), within the room
  /// of the window's screen.
  void updateMinimumSize();
  /// The smallest and largest position of a divider of one of the window's split views.
  std::pair<double, double> dividerLimits(MainWindowSplitView* splitView, int index) const;

  QPointer<Document> m_document;
  ECRef<ECDocument> m_coreDocument;
  bool m_fullyLoaded = false;
  bool m_observingPlacements = false;
  bool m_tornDown = false;
  bool m_shownOnce = false;  // until then the content area has no real size: resizes lay the structure out anew
  QSize m_contentMinimum;    // what updateMinimumSize last applied, and the screen's room then
  QSize m_screenRoom;
  int m_structureUpdates = 0;
  QHash<QString, PanelPlacement> m_lastUsedPlacements;

  QPointer<BackgroundView> m_backgroundView;
  QPointer<MainWindowSplitView> m_outerSplitView;
  QPointer<MainWindowSplitView> m_leftSideSplitView;
  QPointer<MainWindowSplitView> m_rightSideSplitView;
  QPointer<ContainerView> m_leftTopContainerView;
  QPointer<ContainerView> m_leftBottomContainerView;
  QPointer<ContainerView> m_rightTopContainerView;
  QPointer<ContainerView> m_rightBottomContainerView;
  QList<QPointer<FloatingWindowContainerView>> m_floatingContainerViews;
  QPointer<QWidget> m_canvasOuterContainerView;
  QPointer<BackgroundView> m_canvasScrollViewBackgroundView;
  QPointer<CanvasView> m_canvasView;
  std::unique_ptr<MainWindowCanvasContentTarget> m_canvasContentTarget;
  QPointer<ButtonBar> m_canvasButtonBar;
  QPointer<MainWindowToolbar> m_toolbar;
  QPointer<MainWindowCustomViewValidationToolbarItem> m_addTextToolbarItem, m_addShapeToolbarItem, m_embedToolbarItem, m_alignToolbarItem,
      m_distributeToolbarItem, m_exportToolbarItem;
  QPointer<QComboBox> m_zoomPopupButton;
  QPointer<QComboBox> m_renderModePopupButton;
  QPointer<TouchBarStrip> m_touchBarStrip;
  QList<QPointer<SharingService>> m_sharingServices;
  // A validation asked for while the user changes objects runs when the change ends.
  ECObservation m_modifyingObservation;
  bool m_commandsValidationWaits = false;
};
