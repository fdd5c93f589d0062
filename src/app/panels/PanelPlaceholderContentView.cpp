/*
 * Fills a panel's area with a localized notice that names the panel; title, name and notice all
 * derive from the one class name given to the constructor.
 */
#include "PanelPlaceholderContentView.h"

#include "Localized.h"

PanelPlaceholderContentView::PanelPlaceholderContentView(ContainerView* container, const QString& className)
    : BaseContainerContentView(container) {
  // Has to be set here, because displayName() and placeholderString() read the name back.
  setContentViewClassName(className);
  setObjectName(className);
}

QString PanelPlaceholderContentView::titleForClassName(const QString& className) {
  const QByteArray key = QStringLiteral("_ContentView_Title_%1").arg(className).toUtf8();
  const QString title = Localized(key.constData());
  // Getting the key itself back is taken as having no text.
  return title == QString::fromUtf8(key) ? className : title;
}

QString PanelPlaceholderContentView::displayName() const { return titleForClassName(contentViewClassName()); }

QString PanelPlaceholderContentView::placeholderString() const {
  return LocalizedFormat("_PanelPlaceholderContentView_NotAvailable", displayName(), contentViewClassName());
}

void PanelPlaceholderContentView::createSubviews() {
  BaseContainerContentView::createSubviews();
  updatePlaceholder();
}
