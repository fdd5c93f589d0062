#pragma once
// A floating widget that shows a view its caller supplies. The caller keeps the view: the widget hands it
// back (unparented) when it goes, and closes when the view is destroyed first. No interface file is loaded,
// so addBottomButtons, customizeWindowContentViewAfterCreation and nibDidLoad never run.

#include "BaseFloatingWidget.h"

class ExternalViewWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  explicit ExternalViewWidget(QWidget* contentView, QObject* parent = nullptr);
};
