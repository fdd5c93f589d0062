#pragma once
// NSWorkspace's few services: opening web and mail addresses in the desktop's programs, and showing a
// file in the file manager.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace DesktopServices {
/// Only http, https (with a host), mailto and local file URLs may leave the application.
bool isAcceptableExternalUrl(const QUrl& url);
/// Opens an acceptable URL with the desktop's handler; answers false (and opens nothing) otherwise.
bool openExternalUrl(const QUrl& url);
/// Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems), else opens its
/// folder. Answers whether a request was made.
bool revealInFileManager(const QString& path);
/// Shows every existing path of paths selected, in one request to the file manager (its folders opened
/// once each when there is none). Answers whether a request was made.
bool revealInFileManager(const QStringList& paths);

/// Tests: replaces the desktop's URL handler (an empty function restores it).
void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);
/// Tests: receives each reveal request (the absolute paths that exist) instead of the file manager; an
/// empty function restores it.
void setRevealerForTesting(std::function<bool(const QStringList&)> revealer);
}  // namespace DesktopServices
