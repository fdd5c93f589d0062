/*
 * Builds a ContainerView, configures it and makes it the floating widget's content. Background,
 * user data and canvas layer are set before the class name, so they are already in place when the
 * container learns which panel to show; keep that order when adding settings.
 */
#include "ContainerViewWidget.h"

#include "ContainerView.h"

ContainerViewWidget::ContainerViewWidget(const QString& contentViewClassName, ECCanvasRootLayer* canvasRootLayer,
                                         const QVariant& userDataForContainerView, QObject* parent)
    : BaseFloatingWidget(parent), m_contentViewClassName(contentViewClassName) {
  auto* container = new ContainerView(QRect(0, 0, 500, 600));
  m_containerViewForContentViewClass = container;
  container->setBackgroundMode(BackgroundMode::None);
  container->setUserDataForContentViews(userDataForContainerView);
  container->setCanvasRootLayer(canvasRootLayer);
  setContentView(container);
  container->setContentViewClassNames({contentViewClassName});
}

ContainerViewWidget::~ContainerViewWidget() {
  // The container goes with the popover; its panels end their observations first.
  if (m_containerViewForContentViewClass) m_containerViewForContentViewClass->teardown();
}
