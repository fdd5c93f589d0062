#pragma once
// The base of every sheet of the application: the helper framework's sheet whose window follows the
// general tint (after its interface has loaded and on every tint change while the sheet exists).

#include "OVBaseSheet.h"

#include <QString>

/// Posted (sender: the sheet) after a sheet has closed; the floating widgets close theirs on it.
inline const QString BaseSheetDidCloseNotificationName = QStringLiteral("BaseSheetDidCloseNotification");

class BaseSheet : public OVBaseSheet {
  Q_OBJECT
 public:
  explicit BaseSheet(QObject* parent = nullptr);
  ~BaseSheet() override;
  /// Subclasses call this first in their own nibDidLoad.
  void nibDidLoad() override;
  /// Gives the sheet's window the palette of the current tint; nothing before the window exists.
  void appearanceChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
