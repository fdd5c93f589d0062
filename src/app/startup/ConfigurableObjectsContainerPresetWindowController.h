#pragma once
// The preset window: one configurable preset on a canvas that cannot be edited directly; a click on one of
// its points opens a property editor for that point, its clip-art point the clip-art chooser, and Create
// turns a copy of the design into a new, edited document. While it is open the start-up window is hidden;
// closing it with no document open brings the start-up window back.
//
// The controller keeps itself alive while its window is open (the opener lets go right after open()).

#include "BaseFloatingWidget.h"
#include "ECBaseConfigurableObjectsContainerPreset.h"

#include <QPointer>
#include <QWidget>

class CanvasView;
class ECClassInfo;
class PropertyEditorView;
class QTimer;

class ConfigurableObjectsContainerPresetWindowControllerBottomBar : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ConfigurableObjectsContainerPresetWindowController : public QObject,
                                                           public ECBaseConfigurableObjectsContainerPresetDelegate {
  Q_OBJECT
 public:
  explicit ConfigurableObjectsContainerPresetWindowController(const ECClassInfo* presetClass);
  ~ConfigurableObjectsContainerPresetWindowController() override;

  /// Shows the window; nothing while it is open.
  void open();
  bool isOpen() const { return m_isOpen; }
  QWidget* window() const { return m_window; }
  CanvasView* canvasView() const { return m_canvasView; }
  const ECRef<ECBaseConfigurableObjectsContainerPreset>& preset() const { return m_preset; }
  ECPresetPointOfInterestRef lastClickedPointOfInterest() const { return m_lastClicked; }
  /// The open controllers (at most a few), for the application and tests.
  static QList<ConfigurableObjectsContainerPresetWindowController*> openControllers();

  void createDocument(QObject* sender = nullptr);
  void discard(QObject* sender = nullptr);
  void reset(QObject* sender = nullptr);
  void didSelectClipartPath(const QPainterPath& path);

  /// Where the clip-art chooser opens, in the canvas view: the last clicked point, else the canvas centre.
  QPointF clipartChooserPoint() const;
  /// The window width for the preset's proportions (height 0 counts as aspect 1).
  static int fittedWindowWidth(const QSizeF& canvasSize, const QSize& canvasViewSize, int windowWidth, int minimumWidth,
                               int screenWidth);

  void configurableObjectsContainerPresetPointOfInterestHasBeenClicked(
      ECBaseConfigurableObjectsContainerPreset* preset, const ECPresetPointOfInterestRef& point) override;
  void configurableObjectsContainerPresetRequestsClipart(ECBaseConfigurableObjectsContainerPreset* preset) override;

 signals:
  /// After the zoom was fitted to the window (at set-up and at the end of a resize).
  void canvasZoomFitted();

 private:
  void createViews();
  void createPreset();
  void windowWillClose();
  void zoomToFit();

  const ECClassInfo* m_presetClass;
  ECRef<ECBaseConfigurableObjectsContainerPreset> m_preset;
  QPointer<QWidget> m_window;
  CanvasView* m_canvasView = nullptr;
  QTimer* m_resizeDebounce = nullptr;
  ECPresetPointOfInterestRef m_lastClicked;
  bool m_isOpen = false;
  friend class ConfigurableObjectsContainerPresetWindow;
};

class ConfigurableObjectsContainerPresetWindowPointOfInterestWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  ConfigurableObjectsContainerPresetWindowPointOfInterestWidget(
      const ECRef<ECBaseConfigurableObjectsContainerPreset>& preset, const ECPresetPointOfInterestRef& point);
  PropertyEditorView* propertyEditorView() const { return m_editor; }
  ECPresetPointOfInterestRef pointOfInterest() const { return m_point; }

 protected:
  void widgetDidOpen() override;

 private:
  ECRef<ECBaseConfigurableObjectsContainerPreset> m_preset;
  ECPresetPointOfInterestRef m_point;
  PropertyEditorView* m_editor = nullptr;
};
