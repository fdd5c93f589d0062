/*
 * Builds a view's content through builders kept by name in one shared table. A view looks up the
 * builder for its nibName(), adopts the widget it makes, stretches it over itself and then runs
 * its hooks. A builder has to be registered before loadNib() runs, but a failed load can be tried
 * again.
 */
#include "NibLoadingView.h"

#include "EdgeToEdgeLayout.h"
#include "ToolkitLogging.h"

#include <QHash>

namespace InterfaceRegistry {
namespace {
QHash<QString, Builder>& table() {
  static QHash<QString, Builder> builders;
  return builders;
}
}  // namespace

void registerInterface(const QString& name, Builder builder) {
  if (!name.isEmpty() && builder) table().insert(name, std::move(builder));
}

bool contains(const QString& name) { return table().contains(name); }

QWidget* build(const QString& name, QObject* owner) {
  const auto it = table().constFind(name);
  if (it == table().constEnd()) return nullptr;
  return (*it)(owner);
}
}  // namespace InterfaceRegistry

NibLoadingView::NibLoadingView(QWidget* parent) : QWidget(parent) {}

NibLoadingView* NibLoadingView::createInSuperview(NibLoadingView* view, QWidget* superview) {
  if (!view) return nullptr;
  if (superview) view->setGeometry(0, 0, superview->width(), superview->height());
  if (view->loadNib() && superview) {
    view->setParent(superview);
    view->show();
  }
  return view;
}

bool NibLoadingView::loadNib() {
  if (m_loaded) return true;
  const QString name = nibName();
  QWidget* content = InterfaceRegistry::build(name, this);
  if (!content) {
    qCWarning(lcToolkit).noquote() << QStringLiteral("Nib named '%1' failed loading from Class %2").arg(name, QString::fromLatin1(metaObject()->className()));
    return false;
  }
  // Set before the hooks run, so a loadNib() call from inside one returns true instead of building
  // a second content view.
  m_loaded = true;
  m_contentView = content;
  content->setParent(this);
  EdgeToEdgeLayout::fill(this, content);
  content->show();
  contentViewDidAddToSuperView();
  nibDidLoad();
  return true;
}

void NibLoadingView::removeContentFromView() {
  if (!m_contentView || m_contentView->parentWidget() != this) return;
  contentViewWillBeRemovedFromSuperView();
  m_contentView->hide();
  // The content is only detached, not deleted, and m_loaded stays true, so loadNib() won't build
  // another.
  m_contentView->setParent(nullptr);
}
