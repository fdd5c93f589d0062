// The panel classes that containers can make by name. A panel that gets its own class registers it here
// under the same name; until then the name makes a placeholder panel that says the panel is missing.

#include "ContainerViewContentRegistry.h"
#include "InspectorContentView.h"
#include "LayersContentView.h"
#include "PanelPlaceholderContentView.h"

void registerContainerViewPanelClasses() {
  ContainerViewContentRegistry::registerClass<LayersContentView>(QStringLiteral("LayersContentView"));
  ContainerViewContentRegistry::registerClass<InspectorContentView>(QStringLiteral("InspectorContentView"));
  for (const QString& name : {QStringLiteral("StylesContentView"), QStringLiteral("StylePresetsContentView")}) {
    ContainerViewContentRegistry::registerClass(name, [name](ContainerView* c) -> BaseContainerContentView* {
      return new PanelPlaceholderContentView(c, name);
    });
  }
  // The edit-tool panels of the single-object tool modes and the styles panel embedded in the inspector.
  QStringList standIns{QStringLiteral("EmbeddedNonScrollingStylesContentView")};
  for (int mode = 0; mode <= 4; ++mode) standIns.append(InspectorContentView::contentViewClassNameForSingleObjectToolsMode(mode));
  for (const QString& name : standIns) {
    ContainerViewContentRegistry::registerClass(name, [name](ContainerView* c) -> BaseContainerContentView* {
      return new SingleObjectToolsModePlaceholderContentView(c, name);
    });
  }
}
