#include "ContainerViewContentRegistry.h"

#include "BaseContainerContentView.h"

#include <QHash>

namespace {
struct Entry {
  ContainerViewContentRegistry::Factory factory;
  ContainerViewContentRegistry::Admission admission;
};

QHash<QString, Entry>& table() {
  static QHash<QString, Entry> entries;
  static bool listed = false;
  // The standard classes are listed before anything else can look or register, so a later
  // registration of a real panel replaces its stand-in rather than the other way round. Main thread
  // only; the flag is set first because the listing itself registers.
  if (!listed) {
    listed = true;
    registerContainerViewPanelClasses();
  }
  return entries;
}
}  // namespace

void ContainerViewContentRegistry::registerClass(const QString& className, Factory factory, Admission admission) {
  if (className.isEmpty() || !factory) return;
  table().insert(className, Entry{std::move(factory), std::move(admission)});
}

void ContainerViewContentRegistry::unregisterClass(const QString& className) { table().remove(className); }

bool ContainerViewContentRegistry::isRegistered(const QString& className) { return table().contains(className); }

QStringList ContainerViewContentRegistry::registeredClassNames() {
  QStringList names = table().keys();
  names.sort();
  return names;
}

bool ContainerViewContentRegistry::classShouldBeAddedToContainerView(const QString& className, ContainerView* container) {
  const auto it = table().constFind(className);
  if (it == table().constEnd()) return false;
  return !it->admission || it->admission(container);
}

BaseContainerContentView* ContainerViewContentRegistry::createContentView(const QString& className, ContainerView* container) {
  const auto it = table().constFind(className);
  if (it == table().constEnd()) return nullptr;
  BaseContainerContentView* view = it->factory(container);
  if (view) view->setContentViewClassName(className);
  return view;
}
