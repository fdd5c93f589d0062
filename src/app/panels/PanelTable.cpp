// The panel classes that containers can make by name. A panel that gets its own class registers it here
// under the same name; until then the name makes a placeholder panel that says the panel is missing.

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "ContainerViewContentRegistry.h"
#include "EditGradientObjectToolsModeContentView.h"
#include "EditPatternObjectToolsModeContentView.h"
#include "EditTextContainerObjectToolsModeContentView.h"
#include "InspectorContentView.h"
#include "LayersContentView.h"
#include "SelectClipartObjectToolsModeContentView.h"
#include "StylePresetsContentView.h"
#include "StylesContentView.h"

void registerContainerViewPanelClasses() {
  ContainerViewContentRegistry::registerClass<LayersContentView>(QStringLiteral("LayersContentView"));
  ContainerViewContentRegistry::registerClass<InspectorContentView>(QStringLiteral("InspectorContentView"));
  ContainerViewContentRegistry::registerClass<StylesContentView>(QStringLiteral("StylesContentView"));
  ContainerViewContentRegistry::registerClass<EmbeddedNonScrollingStylesContentView>(QStringLiteral("EmbeddedNonScrollingStylesContentView"));
  ContainerViewContentRegistry::registerClass<StylePresetsContentView>(QStringLiteral("StylePresetsContentView"));
  // The edit-tool panels of the single-object tool modes.
  ContainerViewContentRegistry::registerClass<EditPathObjectToolsModeContentView>(
      InspectorContentView::contentViewClassNameForSingleObjectToolsMode(0));
  ContainerViewContentRegistry::registerClass<EditGradientObjectToolsModeContentView>(
      InspectorContentView::contentViewClassNameForSingleObjectToolsMode(1));
  ContainerViewContentRegistry::registerClass<EditPatternObjectToolsModeContentView>(
      InspectorContentView::contentViewClassNameForSingleObjectToolsMode(2));
  ContainerViewContentRegistry::registerClass<EditTextContainerObjectToolsModeContentView>(
      InspectorContentView::contentViewClassNameForSingleObjectToolsMode(3));
  ContainerViewContentRegistry::registerClass<SelectClipartObjectToolsModeContentView>(
      InspectorContentView::contentViewClassNameForSingleObjectToolsMode(4));
}
