/*
 * Panes are made by name through a process-wide map of factories, and each pane builds its content
 * only when contentView() is first called. That call creates an empty widget, lets loadNib() fill
 * it and then runs nibDidLoad(); the remaining hooks have defaults that do little or nothing.
 */
#include "OVBasePreferencePane.h"

#include "OVClassName.h"
#include "OVLogging.h"

#include <QHash>
#include <QWidget>

namespace {
// Built on first use, so a registration that runs during static initialization finds a ready
// table.
QHash<QString, OVBasePreferencePane::Factory>& registry() {
  static QHash<QString, OVBasePreferencePane::Factory> table;
  return table;
}
}  // namespace

OVBasePreferencePane::OVBasePreferencePane(QObject* parent) : QObject(parent) {}

OVBasePreferencePane::~OVBasePreferencePane() {
  // A content view never taken into a window is still ours.
  if (m_contentView && !m_contentView->parentWidget()) delete m_contentView.data();
}

QString OVBasePreferencePane::nibName() const { return ovClassName(*this); }
QIcon OVBasePreferencePane::icon() const { return QIcon(); }
QString OVBasePreferencePane::name() const { return nibName(); }
bool OVBasePreferencePane::loadNib(QWidget*) { return true; }
void OVBasePreferencePane::nibDidLoad() {}
void OVBasePreferencePane::paneWillBeShown() {}
void OVBasePreferencePane::paneWillBeRemoved() {}
void OVBasePreferencePane::setDefaultPreferences() {}

QWidget* OVBasePreferencePane::contentView() {
  if (m_loaded) return m_contentView;
  // Set before the hooks run, so a hook that calls contentView() gets the same widget instead of
  // building a second one. A failed load is not tried again either.
  m_loaded = true;
  auto* view = new QWidget();
  view->setObjectName(nibName());
  m_contentView = view;
  if (!loadNib(view)) {
    qCWarning(lcOVHelpers).noquote() << QStringLiteral("Nib named '%1' failed loading from Class %2").arg(nibName(), ovClassName(*this));
    return view;  // an empty pane rather than a hole in the window
  }
  nibDidLoad();
  return m_contentView;
}

void OVBasePreferencePane::registerPaneClass(const QString& className, Factory factory) {
  if (className.isEmpty() || !factory) return;
  registry().insert(className, std::move(factory));
}

std::unique_ptr<OVBasePreferencePane> OVBasePreferencePane::createPaneWithClassName(const QString& className) {
  const auto it = registry().constFind(className);
  if (it == registry().constEnd()) return nullptr;
  std::unique_ptr<OVBasePreferencePane> pane = (*it)();
  // Assigned after the factory returns, so paneClassName() is still empty inside the pane's
  // constructor.
  if (pane) pane->m_className = className;
  return pane;
}

QStringList OVBasePreferencePane::registeredPaneClassNames() {
  QStringList names = registry().keys();
  // A hash has no stable order; sorting makes the list repeatable.
  names.sort();
  return names;
}
