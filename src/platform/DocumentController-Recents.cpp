// DocumentController: the recent documents, kept in PlatformSettings::recentDocumentURLs (file URLs,
// newest first, no two with the same canonical path, at most ten). Files inside the installation's data
// folders (samples, templates) are never noted. Missing files stay listed; menus show existing ones only.

#include "Document.h"
#include "DocumentController.h"
#include "PlatformInfo.h"
#include "PlatformSettings.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {
QString comparablePath(const QUrl& url) {
  const QFileInfo info(url.toLocalFile());
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
}  // namespace

QList<QUrl> DocumentController::recentDocumentURLs() const {
  QList<QUrl> urls;
  for (const QString& text : PlatformSettings::recentDocumentURLs.textListValue()) {
    const QUrl url(text);
    if (url.isLocalFile()) urls << url;
  }
  return urls;
}

QString DocumentController::titleForRecentDocumentURL(const QUrl& url, bool withExtension) const {
  const QFileInfo info(url.toLocalFile());
  return withExtension ? info.fileName() : info.completeBaseName();
}

void DocumentController::noteNewRecentDocument(Document* document) {
  if (document && !document->fileUrl().isEmpty()) noteNewRecentDocumentURL(document->fileUrl());
}

void DocumentController::noteNewRecentDocumentURL(const QUrl& url) {
  if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return;
  if (PlatformInfo::isInsideDataDirectories(url.toLocalFile())) return;
  const QString path = comparablePath(url);
  QStringList list{QUrl::fromLocalFile(path).toString()};
  QSet<QString> seen{path};
  for (const QUrl& existing : recentDocumentURLs()) {
    if (list.size() >= maximumRecentDocumentCount) break;
    const QString p = comparablePath(existing);
    if (seen.contains(p)) continue;
    seen.insert(p);
    list << existing.toString();
  }
  PlatformSettings::recentDocumentURLs.set(list);
  emit recentDocumentsChanged();
}

void DocumentController::clearRecentDocuments(QObject*) {
  PlatformSettings::recentDocumentURLs.remove();
  emit recentDocumentsChanged();
}
