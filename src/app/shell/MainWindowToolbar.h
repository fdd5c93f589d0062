#pragma once
// The document window's toolbar: fixed (no customisation, not movable), its items made by the window, and
// in the dark tint a gradient behind them.

#include <QPointer>
#include <QToolBar>
#include <QWidgetAction>

class MyDocument;

/// A toolbar item that asks the document whether it is enabled (validateToolbarItem with its identifier).
/// Button items show as tool buttons; pop-up items host a ToolbarPopupButton.
class MainWindowCustomViewValidationToolbarItem : public QWidgetAction {
  Q_OBJECT
 public:
  MainWindowCustomViewValidationToolbarItem(const QString& identifier, MyDocument* target, QObject* parent);
  QString itemIdentifier() const { return m_identifier; }
  MyDocument* target() const;
  /// The document's answer becomes the item's (and its view's) enabled state.
  void validate();

 private:
  QString m_identifier;
  QPointer<QObject> m_target;  // the MyDocument
};

class MainWindowToolbar : public QToolBar {
  Q_OBJECT
 public:
  explicit MainWindowToolbar(QWidget* parent = nullptr);
  /// Whether the gradient is drawn: only in the dark tint.
  bool drawsGradientBackground() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};
