#pragma once
// Named resources looked up in an ordered list of roots ("search bundles"): folders on disk or Qt
// resource prefixes (":/icons"). A lookup takes a relative name from a caller and never answers a path
// outside the root it was found in: absolute names, ".." steps and links that lead out are refused.
// Safe on any thread.

#include <QString>
#include <QStringList>

class OVFilesHelper {
 public:
  /// Appends root (a folder or a ":/" resource prefix) to the search list; an empty or repeated root is
  /// ignored. Roots are searched in the order they were added.
  static void addBundleToSearchBundles(const QString& root);
  static QStringList searchBundles();
  /// Forgets every root (tests).
  static void removeAllSearchBundles();

  /// The first existing file named name (with extension type, when given) in subdirectory of a root;
  /// empty when none exists or the name is not a safe relative path.
  static QString pathForResource(const QString& name, const QString& ofType = QString(), const QString& inDirectory = QString());

  /// Like pathForResource, trying each of directories ("" = the root itself) within one root before the
  /// next root.
  static QString pathForResource(const QString& name, const QString& ofType, const QStringList& inDirectories);

  /// Where named images are looked for in every root: the root itself, then "icons", then "images".
  static QStringList imageDirectories();

  /// Whether name is a relative path that stays inside any root it is joined to: not empty, not absolute,
  /// no "." or ".." steps, no backslashes, NUL or control characters.
  static bool isSafeRelativeName(const QString& name);

  /// file below root, or empty when the resolved file (links followed) is not inside root.
  static QString pathInsideRoot(const QString& root, const QString& relative);
};
