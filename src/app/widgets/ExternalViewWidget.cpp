/*
 * Shows the caller's widget as content without taking ownership of it.
 */
#include "ExternalViewWidget.h"

ExternalViewWidget::ExternalViewWidget(QWidget* contentView, QObject* parent) : BaseFloatingWidget(parent) {
  setContentView(contentView);
  setContentViewOwned(false);
}
