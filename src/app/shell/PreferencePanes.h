#pragma once
// The three preference panes: General, Layout and Clipboard. Each edits its settings directly, so a change
// takes effect (and is stored) at once. Showing and removing a pane needs nothing beyond the base's hooks.

#include "OVBasePreferencePane.h"

class PreferencePaneGeneral : public OVBasePreferencePane {
  Q_OBJECT
 public:
  QString nibName() const override { return QStringLiteral("PreferencePaneGeneral"); }
  QIcon icon() const override;
  QString name() const override;
  bool loadNib(QWidget* contentView) override;
};

class PreferencePaneLayout : public OVBasePreferencePane {
  Q_OBJECT
 public:
  QString nibName() const override { return QStringLiteral("PreferencePaneLayout"); }
  QIcon icon() const override;
  QString name() const override;
  bool loadNib(QWidget* contentView) override;
  void setDefaultPreferences() override;
};

class PreferencePaneClipboard : public OVBasePreferencePane {
  Q_OBJECT
 public:
  QString nibName() const override { return QStringLiteral("PreferencePaneClipboard"); }
  QIcon icon() const override;
  QString name() const override;
  bool loadNib(QWidget* contentView) override;
};

/// Registers the three pane classes under their names (idempotent).
void registerPreferencePaneClasses();
