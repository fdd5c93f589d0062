#pragma once
// Stands in for a side panel whose own class is not part of the application yet: it carries the
// panel's registered name and title and says plainly, over the panel area, that the panel is missing.

#include "BaseContainerContentView.h"

class PanelPlaceholderContentView : public BaseContainerContentView {
  Q_OBJECT
 public:
  PanelPlaceholderContentView(ContainerView* container, const QString& className);
  QString displayName() const override;
  QString placeholderString() const override;
  void createSubviews() override;
  /// The title of a panel class ("_ContentView_Title_<class name>"), or the class name without a text.
  static QString titleForClassName(const QString& className);
};
