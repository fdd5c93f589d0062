#pragma once
// The start-up window's typography section: the typography wizard over the whole section, on the section's
// input, so that what the user typed survives switching sections. A chosen result becomes a new untitled
// document, edited (closing it asks to save); the wizard stays where it is.

#include "StartupWindowControllerSectionContainerView.h"
#include "TypographySuggestionsMainView.h"

#include <QPointer>

class StartupWindowControllerTypographySuggestionsSectionContainerView
    : public StartupWindowControllerBaseSectionContainerView,
      public TypographySuggestionsMainViewDelegate {
  Q_OBJECT
 public:
  StartupWindowControllerTypographySuggestionsSectionContainerView(const QRect& frame,
                                                                   StartupWindowControllerBaseSection* section);
  ~StartupWindowControllerTypographySuggestionsSectionContainerView() override;
  void buildViews() override;
  /// A click on the section's tab while it is in front: back to the name step.
  void sectionShouldCollapseToDefault() override;
  void resultHasBeenSelectedForFurtherUse(const ECTypographyResultRef& result,
                                          TypographySuggestionsMainView* mainView) override;
  TypographySuggestionsMainView* typographySuggestionsMainView() const { return m_mainView; }

 private:
  QPointer<TypographySuggestionsMainView> m_mainView;
};
