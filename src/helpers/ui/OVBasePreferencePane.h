#pragma once
// Base of the preference panes shown in the preference window. A pane class is registered once under its
// name; the window controller creates panes from that closed registry. Main thread only.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class OVBasePreferencePane : public QObject {
  Q_OBJECT
 public:
  using Factory = std::function<std::unique_ptr<OVBasePreferencePane>()>;

  explicit OVBasePreferencePane(QObject* parent = nullptr);
  ~OVBasePreferencePane() override;

  // Hooks.
  /// Names the pane's interface (the content view's object name). Default: the class name.
  virtual QString nibName() const;
  /// The toolbar icon. Default: none.
  virtual QIcon icon() const;
  /// The toolbar title, a localized text. Default: nibName().
  virtual QString name() const;
  /// Builds the pane's widgets into contentView; false when that fails (logged, the pane stays empty).
  virtual bool loadNib(QWidget* contentView);
  /// The content exists. Runs once, before the pane is first shown.
  virtual void nibDidLoad();
  /// The pane becomes the visible one.
  virtual void paneWillBeShown();
  /// The pane stops being visible (another pane is chosen or the window closes).
  virtual void paneWillBeRemoved();
  /// Writes the pane's missing settings; called once when the pane class is added to the window.
  virtual void setDefaultPreferences();

  /// The pane's content, built on first use; owned by the pane until the window takes it into its stack
  /// (then by the window, which lives as long as the pane's controller).
  QWidget* contentView();
  bool isNibLoaded() const { return m_loaded; }
  /// The name the pane was registered under (empty for panes made directly).
  QString paneClassName() const { return m_className; }

  /// Registers factory under className (a second registration of the name replaces the first).
  static void registerPaneClass(const QString& className, Factory factory);
  template <typename Pane>
  static void registerPaneClass(const QString& className) {
    registerPaneClass(className, [] { return std::unique_ptr<OVBasePreferencePane>(new Pane()); });
  }
  /// A new pane of the registered class, or null for an unknown name.
  static std::unique_ptr<OVBasePreferencePane> createPaneWithClassName(const QString& className);
  static QStringList registeredPaneClassNames();

 private:
  QPointer<QWidget> m_contentView;
  QString m_className;
  bool m_loaded = false;
};
