#pragma once
// The canvas grid of a document: one tile per grid type (and "no grid"), the chosen grid's settings below.
// A type chosen again in the same document brings back the grid it had, with its settings (the container
// remembers its grids per type); another document gets a fresh grid.

#include "BaseFloatingWidget.h"
#include "ECTypes.h"
#include "ImageBrowserView.h"

#include <QPointer>
#include "PropertyEditorView.h"

#include <QLabel>
#include <QScrollArea>
#include <memory>

class ECDocument;
class ECMeasurementUnitManager;
class ECObjectsContainer;
class MeasurementUnitManagerConverter;

class GridConfigurationWidget : public BaseFloatingWidget, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  explicit GridConfigurationWidget(const ECRef<ECDocument>& document, QObject* parent = nullptr);
  ~GridConfigurationWidget() override;

  static inline const QString noGridIdentifier = QStringLiteral("NO GRID");

  void rebuildImageBrowserViewItems();
  void rebuildPropertyEditorView();

  ImageBrowserView* imageBrowserView() const { return m_browser; }
  PropertyEditorView* propertyEditorView() const { return m_editor; }
  QScrollArea* propertyEditorScrollView() const { return m_editorScroll; }
  QLabel* noPropertiesPlaceholderTextField() const { return m_placeholder; }

  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;

 protected:
  void widgetDidOpen() override;

 private:
  ECRef<ECDocument> m_document;
  ECRef<ECObjectsContainer> m_container;
  std::unique_ptr<ECMeasurementUnitManager> m_units;
  std::unique_ptr<MeasurementUnitManagerConverter> m_converter;
  QPointer<ImageBrowserView> m_browser;
  QPointer<PropertyEditorView> m_editor;
  QPointer<QScrollArea> m_editorScroll;
  QPointer<QLabel> m_placeholder;
};
