// The panel classes that containers can make by name. A panel that gets its own class registers it here
// under the same name; until then the name makes a placeholder panel that says the panel is missing.

#include "ContainerViewContentRegistry.h"
#include "PanelPlaceholderContentView.h"

void registerContainerViewPanelClasses() {
  for (const QString& name : {QStringLiteral("LayersContentView"), QStringLiteral("InspectorContentView"),
                              QStringLiteral("StylesContentView"), QStringLiteral("StylePresetsContentView")}) {
    ContainerViewContentRegistry::registerClass(name, [name](ContainerView* c) -> BaseContainerContentView* {
      return new PanelPlaceholderContentView(c, name);
    });
  }
}
