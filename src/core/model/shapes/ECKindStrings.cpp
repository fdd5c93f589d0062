#include "ECKindStrings.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <mutex>

static void initKindStringResources() { Q_INIT_RESOURCE(ECKindStrings); }

namespace {
QHash<QString, QString> readTable(const QString& language) {
  QHash<QString, QString> out;
  QFile file(QStringLiteral(":/core/strings/%1/Localizable-shapes.json").arg(language));
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key(), it.value().toString());
  return out;
}

QString userLanguage() {
  const QByteArray forced = qgetenv("EMBLORA_LANGUAGE");
  if (!forced.isEmpty()) return QString::fromLatin1(forced);
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() ? QStringLiteral("en") : languages.first().section(QLatin1Char('-'), 0, 0);
}

struct Tables {
  QHash<QString, QString> user;
  QHash<QString, QString> english;
};

const Tables& tables() {
  static Tables t;
  static std::once_flag once;
  std::call_once(once, [] {
    initKindStringResources();
    t.english = readTable(QStringLiteral("en"));
    const QString language = userLanguage();
    if (language != QLatin1String("en")) t.user = readTable(language);
  });
  return t;
}
}  // namespace

QString ECKindString(const char* key) {
  const QString k = QString::fromLatin1(key);
  const Tables& t = tables();
  if (const auto it = t.user.constFind(k); it != t.user.constEnd()) return *it;
  if (const auto it = t.english.constFind(k); it != t.english.constEnd()) return *it;
  return k;
}

QString ECKindString(const char* key, const QString& argument) { return ECKindString(key).arg(argument); }
