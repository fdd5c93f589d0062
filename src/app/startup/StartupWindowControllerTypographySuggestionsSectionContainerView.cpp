/*
 * Hosts the typography main view in a section of the start-up window. buildViews creates it once,
 * fills the section with it and makes this object its delegate. A result chosen there comes back
 * through the delegate call and opens as an untitled document titled after the section.
 */
#include "StartupWindowControllerTypographySuggestionsSectionContainerView.h"

#include "ECObjectsContainer.h"
#include "HostLayouts.h"
#include "StartupWindowControllerSectionDocuments.h"

StartupWindowControllerTypographySuggestionsSectionContainerView::
    StartupWindowControllerTypographySuggestionsSectionContainerView(const QRect& frame,
                                                                     StartupWindowControllerBaseSection* section)
    : StartupWindowControllerBaseSectionContainerView(frame, section) {}

StartupWindowControllerTypographySuggestionsSectionContainerView::
    ~StartupWindowControllerTypographySuggestionsSectionContainerView() {
  // Null if the view was not built or is already deleted. Teardown runs here, while its delegate
  // still exists and before the QWidget base deletes the children.
  if (m_mainView) m_mainView->teardown();
}

void StartupWindowControllerTypographySuggestionsSectionContainerView::buildViews() {
  if (m_mainView) return;
  auto* typography = qobject_cast<StartupWindowControllerTypographySuggestionsSection*>(section());
  m_mainView = new TypographySuggestionsMainView(this);
  // At the section's size before its first step is made.
  fillExactly(this, m_mainView);
  // A section of another type fails the cast and gets a fresh input instead.
  m_mainView->setInput(typography ? typography->input()
                                  : std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInput>());
  m_mainView->setDelegate(this);
  m_mainView->show();
}

void StartupWindowControllerTypographySuggestionsSectionContainerView::sectionShouldCollapseToDefault() {
  if (m_mainView) m_mainView->popToFirstFrontView();
}

void StartupWindowControllerTypographySuggestionsSectionContainerView::resultHasBeenSelectedForFurtherUse(
    const ECTypographyResultRef& result, TypographySuggestionsMainView*) {
  const ECRef<ECObjectsContainer> container = result ? result->resultObjectsContainer() : nullptr;
  // No result, or one without a container: nothing opens.
  if (!container) return;
  openUntitledDocumentWithCopyOfContainer(container, section() ? section()->title() : QString());
}
