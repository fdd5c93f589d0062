// The window frame kept per file name. Two documents whose files have the same name share one frame.

#include "MainWindow.h"
#include "PlatformInfo.h"
#include "ShellSettings.h"
#include "WindowFrameStrings.h"

QString MainWindow::windowFrameKeyForFileName(const QString& fileName) {
  return ShellSettings::documentWindowFrame.key({fileName});
}

void MainWindow::restorePositionsWithFileName(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const std::optional<QRect> stored =
      WindowFrameStrings::rectFromString(ShellSettings::documentWindowFrame.stringValue({fileName}));
  if (!stored) return;
  QRect frame = *stored;
  frame.setSize(frame.size().expandedTo(minimumSize()));
  if (PlatformInfo::isWayland()) {
    // The compositor places windows: only the size is restored.
    resize(frame.size());
    return;
  }
  // A frame saved on a screen that is gone comes back onto one that exists now.
  setGeometry(WindowFrameStrings::frameClampedToCurrentScreens(frame, screen()));
}

void MainWindow::savePositionsWithFileName(const QString& fileName) {
  if (fileName.isEmpty()) return;
  ShellSettings::documentWindowFrame.set(WindowFrameStrings::stringFromRect(geometry()), {fileName});
}
