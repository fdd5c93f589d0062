#pragma once
// The Touch Bar, kept as a model that windows and views build as designed (items by identifier, made on
// demand by a delegate, with actions bound to the same commands as the menus), so their item logic stays
// testable. On screen it can show as a TouchBarStrip: an ordinary row of mouse-driven controls, hidden
// unless PlatformSettings::showTouchBarStrip is on. There is no customisation.

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QBoxLayout;
class TouchBar;

class TouchBarItem : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Button, Segmented, Custom, FixedSpaceSmall, FixedSpaceLarge, FlexibleSpace };

  TouchBarItem(const QString& identifier, Kind kind, QObject* parent = nullptr);
  ~TouchBarItem() override;

  QString identifier() const { return m_identifier; }
  Kind kind() const { return m_kind; }
  QString customizationLabel() const { return m_customizationLabel; }
  void setCustomizationLabel(const QString& label);
  // Buttons.
  QString title() const { return m_title; }
  void setTitle(const QString& title);
  /// An interface image (":/icons/<name>.svg").
  QString imageName() const { return m_imageName; }
  void setImageName(const QString& name);
  QColor bezelColor() const { return m_bezelColor; }
  void setBezelColor(const QColor& color);
  // Segmented controls.
  QStringList segmentLabels() const { return m_segmentLabels; }
  void setSegmentLabels(const QStringList& labels);
  int selectedSegment() const { return m_selectedSegment; }
  void setSelectedSegment(int segment);
  // Custom items: one view, owned by the item (a strip shows it while it lives).
  QWidget* view() const { return m_view; }
  void setView(QWidget* view);

  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  /// The command; sender is the item.
  void setAction(std::function<void(QObject* sender)> action) { m_action = std::move(action); }
  /// Runs the action (a segmented item's after its selected segment was set).
  void trigger();

 signals:
  /// After a real change of a property.
  void itemChanged(const QString& identifier);

 private:
  void changed();

  QString m_identifier;
  Kind m_kind;
  QString m_customizationLabel;
  QString m_title;
  QString m_imageName;
  QColor m_bezelColor;
  QStringList m_segmentLabels;
  int m_selectedSegment = -1;
  QPointer<QWidget> m_view;
  bool m_enabled = true;
  std::function<void(QObject*)> m_action;
};

/// Makes the items of a bar; answers null for identifiers it does not know.
class TouchBarDelegate {
 public:
  virtual ~TouchBarDelegate() = default;
  virtual TouchBarItem* makeItemForIdentifier(TouchBar* touchBar, const QString& identifier) = 0;
};

class TouchBar : public QObject {
  Q_OBJECT
 public:
  explicit TouchBar(QObject* parent = nullptr);

  QString customizationIdentifier() const { return m_customizationIdentifier; }
  void setCustomizationIdentifier(const QString& identifier) { m_customizationIdentifier = identifier; }
  QStringList defaultItemIdentifiers() const { return m_defaultItemIdentifiers; }
  void setDefaultItemIdentifiers(const QStringList& identifiers);
  QStringList customizationAllowedItemIdentifiers() const { return m_allowed; }
  void setCustomizationAllowedItemIdentifiers(const QStringList& identifiers) { m_allowed = identifiers; }
  QString principalItemIdentifier() const { return m_principal; }
  void setPrincipalItemIdentifier(const QString& identifier) { m_principal = identifier; }
  /// Not owned.
  void setDelegate(TouchBarDelegate* delegate) { m_delegate = delegate; }
  TouchBarDelegate* delegate() const { return m_delegate; }

  /// The item, asked of the delegate once and kept (the bar owns it); null for an unknown identifier.
  TouchBarItem* itemForIdentifier(const QString& identifier);
  /// The items of the default identifiers that exist, in order.
  QList<TouchBarItem*> defaultItems();
  void trigger(const QString& identifier);

 signals:
  void defaultItemIdentifiersChanged();

 private:
  QString m_customizationIdentifier;
  QStringList m_defaultItemIdentifiers;
  QStringList m_allowed;
  QString m_principal;
  TouchBarDelegate* m_delegate = nullptr;
  QHash<QString, TouchBarItem*> m_items;
  QSet<QString> m_asked;
};

/// Mixed into the windows and views that have a Touch Bar.
class TouchBarProvider {
 public:
  virtual ~TouchBarProvider();
  /// A new bar; null for none.
  virtual TouchBar* makeTouchBar() { return nullptr; }
  /// The bar, made on first use and owned by the provider.
  TouchBar* touchBar();

 private:
  std::unique_ptr<TouchBar> m_touchBar;
  bool m_made = false;
};

/// A bar's default items as a row of flat controls: buttons, segmented buttons and custom views.
class TouchBarStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TouchBarStrip(QWidget* parent = nullptr);
  ~TouchBarStrip() override;

  /// Shows bar (not owned); null empties the strip.
  void setTouchBar(TouchBar* bar);
  TouchBar* touchBar() const { return m_bar; }
  /// The control that shows the item of identifier (null when the strip has none).
  QWidget* controlForIdentifier(const QString& identifier) const { return m_controls.value(identifier); }
  /// Whether strips show: PlatformSettings::showTouchBarStrip.
  static bool isShownBySetting();
  static constexpr int kHeight = 38;

 private:
  void rebuild();
  void releaseHostedViews();
  void updateControl(const QString& identifier);

  QPointer<TouchBar> m_bar;
  QBoxLayout* m_layout;
  QHash<QString, QPointer<QWidget>> m_controls;
  QList<QPointer<QWidget>> m_hostedViews;
};
