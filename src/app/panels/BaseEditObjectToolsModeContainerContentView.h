#pragma once
// The base of the edit-tool panels that the inspector presents while the canvas is in a single-object tool
// mode: a strip of tool buttons at the top, a stack of action buttons at the bottom, and a property editor
// between them for what the mode has selected. Subclasses that answer needsOwnCustomSpaceForContentViews
// place their own views in rectForContentViews. Escape anywhere in the panel, or Done, leaves the mode.

#include "BaseContainerContentView.h"
#include "ECCanvasRootLayerSingleObjectToolsMode.h"
#include "ECObservation.h"
#include "ImageBrowserItem.h"
#include "PropertyEditorView.h"

#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

class QHBoxLayout;

class BaseEditObjectToolsModeContainerContentView;
class ImageBrowserView;
class VibrancyButton;
class VibrancyScrollView;

/// A tool of the strip: icon over a 9-point label, pulsing while it is the current tool.
class BaseEditObjectToolsModeContainerToolsViewButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit BaseEditObjectToolsModeContainerToolsViewButton(QWidget* parent = nullptr);
  void setTool(const ECCanvasRootLayerSingleObjectToolRef& tool);
  ECCanvasRootLayerSingleObjectToolRef tool() const { return m_tool; }
  /// On (1) or off (0); on runs the pulse while the button is shown.
  void setState(int state);
  int state() const { return m_state; }
  void sizeToFit();
  /// The icon's opacity now: a pulse between 0.5 and 1 when on, else 1 under the mouse and 0.7.
  double iconOpacity() const;
  bool isPulsing() const { return m_redrawTimer.isActive(); }
  double elapsedTime() const { return m_elapsedTime; }
  void redrawTimerFired();
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateTimer();

  ECCanvasRootLayerSingleObjectToolRef m_tool;
  QTimer m_redrawTimer;
  qint64 m_lastFireMs = -1;
  double m_elapsedTime = 0;
  bool m_mouseIsInside = false;
  int m_state = 0;
};

class BaseEditObjectToolsModeContainerToolsView : public QWidget {
  Q_OBJECT
 public:
  BaseEditObjectToolsModeContainerToolsView(const QRect& frame, BaseEditObjectToolsModeContainerContentView* contentView);
  ~BaseEditObjectToolsModeContainerToolsView() override;

  void rebuild();
  BaseEditObjectToolsModeContainerToolsViewButton* findButtonForTool(const ECCanvasRootLayerSingleObjectToolRef& tool) const;
  void setSelectedTool(const ECCanvasRootLayerSingleObjectToolRef& tool);
  void toolButtonClicked(QObject* sender);
  void alignViews();
  int requiredHeightForWidth(int width) const;
  QList<BaseEditObjectToolsModeContainerToolsViewButton*> toolButtons() const { return m_toolButtons; }
  void teardown();

  /// The flow of buttons of these sizes in a strip of the width: rows fill left to right and wrap when a
  /// button would pass the right inset; height gets the strip's required height.
  static QList<QRect> flowLayout(const QList<QSize>& sizes, int width, int* height = nullptr);
  static constexpr int kInset = 12;
  static constexpr int kRowGap = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<BaseEditObjectToolsModeContainerContentView> m_contentView;
  QPointer<ECCanvasRootLayer> m_canvasRootLayer;
  QList<BaseEditObjectToolsModeContainerToolsViewButton*> m_toolButtons;
  ECObservation m_currentToolObservation;
  QObject* m_windowState = nullptr;
  bool m_tornDown = false;
};

class BaseEditObjectToolsModeContainerToolActionsViewButton : public QPushButton {
  Q_OBJECT
 public:
  explicit BaseEditObjectToolsModeContainerToolActionsViewButton(QWidget* parent = nullptr);
  void setToolActionDictionary(const QVariantMap& dictionary);
  QVariantMap toolActionDictionary() const { return m_dictionary; }

 private:
  QVariantMap m_dictionary;
};

class BaseEditObjectToolsModeContainerToolActionsView : public QWidget {
  Q_OBJECT
 public:
  BaseEditObjectToolsModeContainerToolActionsView(const QRect& frame, BaseEditObjectToolsModeContainerContentView* contentView);
  ~BaseEditObjectToolsModeContainerToolActionsView() override;

  void rebuild();
  BaseEditObjectToolsModeContainerToolActionsViewButton* findButtonForToolAction(const QVariantMap& dictionary) const;
  void alignViews();
  int requiredHeightForWidth(int width) const;
  QList<BaseEditObjectToolsModeContainerToolActionsViewButton*> toolActionButtons() const { return m_toolActionButtons; }
  /// Runs the action named by the button's dictionary in the current mode; unknown names do nothing.
  void toolActionButtonClicked(BaseEditObjectToolsModeContainerToolActionsViewButton* button);
  void teardown();

  static constexpr int kInset = 12;
  static constexpr int kRowHeight = 28;
  static constexpr int kButtonHeight = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<BaseEditObjectToolsModeContainerContentView> m_contentView;
  QPointer<ECCanvasRootLayer> m_canvasRootLayer;
  QList<BaseEditObjectToolsModeContainerToolActionsViewButton*> m_toolActionButtons;
  QObject* m_windowState = nullptr;
  bool m_tornDown = false;
};

class BaseEditObjectToolsModeContainerContentView : public BaseContainerContentView, public PropertyEditorViewDelegate {
  Q_OBJECT
 public:
  explicit BaseEditObjectToolsModeContainerContentView(ContainerView* container);
  ~BaseEditObjectToolsModeContainerContentView() override;

  // Panel contract.
  void createSubviews() override;
  void frameDidChange() override;
  void principalBackgroundColorDidChange() override;
  void measurementUnitManagerInContainerDidChange() override;
  void documentInContainerDidChange() override;
  void rolloverDoneButtonClicked(QObject* sender) override;
  void teardown() override;

  // Hooks.
  /// NO: the editor takes all the room between the strips; YES: at most half, the rest is the subclass's.
  virtual bool needsOwnCustomSpaceForContentViews() const { return false; }
  /// The room below the editor and above the action strip, in viewForSubviews coordinates.
  QRect rectForContentViews() const;
  /// The canvas root layer's current mode object (in the text mode the text container).
  ECObjectRef objectForSingleObjectToolsMode() const;
  /// The canvas side of the current mode: tools, actions and descriptions.
  virtual ECCanvasRootLayerSingleObjectToolsModeProtocol* singleObjectToolsMode() const;

  // Property editor delegate.
  void valueInPropertyEditorViewDidChange(PropertyEditorView*, const QString&) override {}
  void frameOfPropertyEditorViewNeedsToChange(PropertyEditorView*) override { frameDidChange(); }

  void updateObservers();
  void teardownObservers();
  void updateToolsView();
  void teardownToolsView();
  void updateToolActionsView();
  void teardownToolActionsView();
  void updatePropertyEditorView();
  void adjustPropertyEditorViewSize();
  void teardownPropertyEditorView();

  BaseEditObjectToolsModeContainerToolsView* toolsView() const { return m_toolsView; }
  BaseEditObjectToolsModeContainerToolActionsView* toolActionsView() const { return m_toolActionsView; }
  PropertyEditorView* propertyEditorView() const { return m_propertyEditorView; }
  QWidget* propertyEditorScrollView() const;
  ECObjectRef observedRootObject() const { return m_observedRootObject; }

  /// Selects just item in a browser of the panel (none clears) and, when asked, reveals it once the scroll
  /// view has taken the browser's new height.
  static void selectOnlyItemInBrowser(ImageBrowserView* browser, const ImageBrowserBaseItemRef& item, bool scroll);
  /// Widens the browser's cells from cellSize so that its columns fill the width its scroll view gives
  /// (less a scroller's room), now and whenever that width changes.
  static void keepCellsFillingWidth(ImageBrowserView* browser, const QSizeF& cellSize);

  /// The browser panels' controls around their browser (a pop-up, a search field) stand 22 points high in a
  /// row with the given margins (the search row's are the same in every panel); the rows are parted from the
  /// browser by one-point lines. A control in the right half takes exactly half the row, whatever it holds.
  static constexpr int browserControlHeight = 22;
  static constexpr QMargins browserSearchRowMargins{8, 4, 8, 5};
  static QHBoxLayout* browserControlRow(QWidget* control, const QMargins& margins, bool rightHalf = false);
  /// Gives column, a widget in viewForSubviews with a layout, the room of rectForContentViews at once.
  void placeInRectForContentViews(QWidget* column) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Layout {
    int toolsHeight = 0;
    int actionsHeight = 0;
    int editorHeight = 0;
  };
  Layout layout() const;

  QPointer<BaseEditObjectToolsModeContainerToolsView> m_toolsView;
  QPointer<BaseEditObjectToolsModeContainerToolActionsView> m_toolActionsView;
  QPointer<PropertyEditorView> m_propertyEditorView;
  QPointer<VibrancyScrollView> m_propertyEditorScrollView;
  ECObjectRef m_observedRootObject;
  ECObservation m_descriptionsObservation;
  bool m_tornDown = false;
};

/// Mode 0: the base panel with its title and size.
class EditPathObjectToolsModeContentView : public BaseEditObjectToolsModeContainerContentView {
  Q_OBJECT
 public:
  using BaseEditObjectToolsModeContainerContentView::BaseEditObjectToolsModeContainerContentView;
  QSizeF minimumSize() const override;
};
