#pragma once
// The closed list of panel classes a container can make by name. Names come only from code (placement
// settings choose among the names listed here, never add to them); a name that is not listed makes no
// panel and is logged by the container.

#include <QString>
#include <QStringList>
#include <functional>

class BaseContainerContentView;
class ContainerView;

class ContainerViewContentRegistry {
 public:
  using Factory = std::function<BaseContainerContentView*(ContainerView* container)>;
  using Admission = std::function<bool(ContainerView* container)>;

  /// Lists (or replaces) a class. admission may be empty: the class joins every container.
  static void registerClass(const QString& className, Factory factory, Admission admission = {});
  /// T has a constructor T(ContainerView*) and a static shouldBeAddedToContainerView(ContainerView*).
  template <typename T> static void registerClass(const QString& className) {
    registerClass(
        className, [](ContainerView* c) -> BaseContainerContentView* { return new T(c); },
        [](ContainerView* c) { return T::shouldBeAddedToContainerView(c); });
  }
  static void unregisterClass(const QString& className);
  static bool isRegistered(const QString& className);
  static QStringList registeredClassNames();
  /// Whether the class would join container; false for a name that is not listed.
  static bool classShouldBeAddedToContainerView(const QString& className, ContainerView* container);
  /// A new panel of that class for container (named after it), or null for a name that is not listed.
  static BaseContainerContentView* createContentView(const QString& className, ContainerView* container);
};

/// Lists the panels of PanelTable; runs once, before the first lookup.
void registerContainerViewPanelClasses();
