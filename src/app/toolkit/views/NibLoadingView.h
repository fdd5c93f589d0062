#pragma once
// A view whose content comes from a named interface: a layout built in code by a builder registered under
// that name. The list of interfaces is closed: only code registers builders, and an unknown name builds
// nothing (logged).

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

/// Builders of named interfaces. A builder makes the content view (owned by the caller) for an owner.
namespace InterfaceRegistry {
using Builder = std::function<QWidget*(QObject* owner)>;
void registerInterface(const QString& name, Builder builder);
bool contains(const QString& name);
/// The content view of name for owner, or null when name is unknown or the builder made nothing.
QWidget* build(const QString& name, QObject* owner);
}  // namespace InterfaceRegistry

class NibLoadingView : public QWidget {
  Q_OBJECT
 public:
  explicit NibLoadingView(QWidget* parent = nullptr);
  /// Sized to the superview's bounds; added to it when the interface loaded.
  static NibLoadingView* createInSuperview(NibLoadingView* view, QWidget* superview);

  /// Builds the content once; a failure leaves the view empty (logged).
  bool loadNib();
  bool nibHasBeenLoaded() const { return m_loaded; }
  QWidget* contentView() const { return m_contentView; }
  /// Takes only the content view out of this view; the view itself stays.
  void removeContentFromView();

 protected:
  virtual QString nibName() const { return QString(); }
  virtual void nibDidLoad() {}
  virtual void contentViewDidAddToSuperView() {}
  virtual void contentViewWillBeRemovedFromSuperView() {}

 private:
  QPointer<QWidget> m_contentView;
  bool m_loaded = false;
};
