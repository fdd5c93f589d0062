#pragma once
// A floating widget that shows one side-panel content view inside a ContainerView of its own (500 × 600
// until resized), for panels that open away from the document window (the preset window's clip art).

#include "BaseFloatingWidget.h"

#include <QPointer>
#include <QVariant>

class ContainerView;
class ECCanvasRootLayer;

class ContainerViewWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  /// contentViewClassName: a panel class of the container registry; the layer and user data go to the container.
  ContainerViewWidget(const QString& contentViewClassName, ECCanvasRootLayer* canvasRootLayer, const QVariant& userDataForContainerView,
                      QObject* parent = nullptr);
  ~ContainerViewWidget() override;

  QString contentViewClassName() const { return m_contentViewClassName; }
  ContainerView* containerViewForContentViewClass() const { return m_containerViewForContentViewClass; }

 private:
  QString m_contentViewClassName;
  QPointer<ContainerView> m_containerViewForContentViewClass;
};
