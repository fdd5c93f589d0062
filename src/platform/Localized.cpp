/*
 * Passes lookups to ECLocalized and, at loading, adds Qt's translator for the same language.
 */
#include "Localized.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString Localized(const char* key, const char* table) {
  return ECLocalized::string(QString::fromUtf8(key), QString::fromUtf8(table));
}

void StringTables::load() {
  ECLocalized::load();
  static QTranslator* installed = nullptr;
  const QString language = ECLocalized::language();
  // Qt's built-in texts are English already. The static pointer keeps a repeated load from
  // installing a second translator.
  if (installed || language == QLatin1String("en") || !QCoreApplication::instance()) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    installed = translator;
  } else {
    delete translator;
  }
}
