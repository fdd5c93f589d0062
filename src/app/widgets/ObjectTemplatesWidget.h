/*
 * Declares a floating widget that is at once the delegate of its image browser, of the container
 * and of the canvas layer. The public methods are the steps behind its buttons and callbacks, so
 * they can be called without a click; setSelectedTemplate is the one place that changes the
 * choice. The links to layer and container do not own them.
 */
#pragma once
// The object templates: the user's own and the predefined ones as tiles under two headers; adds the chosen
// one to the canvas, removes a chosen user template, and stores the selected objects as a new template,
// with a live preview of what would be stored.

#include "BaseFloatingWidget.h"
#include "ECCanvasRootLayerProtocol.h"
#include "ECNotificationCenter.h"
#include "ECObjectTemplatesManager.h"
#include "ECObjectsContainer.h"
#include "ImageBrowserView.h"

#include <QPointer>
#include <QLabel>
#include <QPushButton>

class ECCanvasRootLayer;

class ObjectTemplatesWidget : public BaseFloatingWidget,
                              public ImageBrowserViewDelegateProtocol,
                              public ECObjectsContainerDelegate,
                              public ECCanvasRootLayerProtocol {
  Q_OBJECT
 public:
  // canvasRootLayer may be null; templates are then listed but none can be created.
  explicit ObjectTemplatesWidget(ECCanvasRootLayer* canvasRootLayer, QObject* parent = nullptr);
  ~ObjectTemplatesWidget() override;

  int defaultContentViewSpacing() const override { return 0; }
  ImageBrowserView* imageBrowserView() const { return m_browser; }
  QPushButton* addToCanvasButton() const { return m_add; }
  QPushButton* removeButton() const { return m_remove; }
  QPushButton* createTemplateButton() const { return m_create; }
  QLabel* createTemplatePreviewImageView() const { return m_preview; }
  // Null while nothing is chosen, which includes the time right after the tiles were rebuilt.
  ECObjectTemplateRef selectedTemplate() const { return m_selected; }

  void addImageBrowserItems();
  void updateTemplateToAdd();
  // Null clears the choice and disables Add and Remove.
  void setSelectedTemplate(const ECObjectTemplateRef& objectTemplate);
  void addToCanvas();
  void remove();
  void createTemplate();

  // Image browser.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  void imageBrowserViewDidDoubleClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;
  // Container and canvas.
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void selectedObjectsDidChange() override;
  void canvasRootLayerMinimumSizeChanged() override {}
  // Zooming changes neither the selection nor the preview, so nothing is done.
  void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double, double) override {}

 protected:
  void widgetDidOpen() override;
  void widgetWillClose() override;
  void widgetDidClose() override;

 private:
  void detach();
  void showError(const ECError& error);

  QPointer<ECCanvasRootLayer> m_layer;
  // Weak, so an open widget does not keep a closed document's objects alive.
  ECWeak<ECObjectsContainer> m_container;
  ECObjectTemplateRef m_selected;
  ECNotificationObservation m_templatesObservation;
  // These pointers turn null once Qt destroys the controls, so the methods test them before use.
  QPointer<ImageBrowserView> m_browser;
  QPointer<QPushButton> m_add;
  QPointer<QPushButton> m_remove;
  QPointer<QPushButton> m_create;
  QPointer<QLabel> m_preview;
};
