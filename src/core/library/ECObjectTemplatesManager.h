#pragma once
// Object templates: predefined ones shipped under ":/core/templates/" and the user's own ".emblora" files
// in "<data root>/Object Templates/My Object Templates/".

#include <QObject>
#include <QString>
#include <QUrl>

inline const QString ECObjectTemplatesManager_TemplatesDidChangeNotificationName =
    QStringLiteral("ECObjectTemplatesManager_TemplatesDidChangeNotification");

class ECObjectTemplatesManager : public QObject {
  Q_OBJECT
 public:
  static ECObjectTemplatesManager* sharedObjectsTemplatesManager();

  QUrl userObjectTemplatesDirectoryURL() const;
  /// The folder of the templates installed from the predefined set.
  QUrl predefinedObjectTemplatesDirectoryURL() const;
  void createDirectoriesIfNecessary();
  /// Installs the built-in templates once per version; posts the change notice when it copied something.
  void copyPredefinedObjectTemplatesIfNecessary();

 private:
  ECObjectTemplatesManager() = default;
};
