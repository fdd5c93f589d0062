// A font's identity for matching font browser items and archived fonts.
#include "ECTextContainer.h"

#include "ECTextLayout.h"

#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QtEndian>
#include <fontconfig/fontconfig.h>

namespace {
// Font tables are big-endian. The caller must have checked that two bytes exist at this position.
quint16 read16(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData()) + at);
}

// The PostScript name (name ID 6) from an SFNT 'name' table; empty when absent or malformed.
QString postScriptNameFromNameTable(const QByteArray& table) {
  // The header takes 6 bytes and each record 12, so the record at index 2 starts at 6 + 24 = 30.
  if (table.size() < 6) return {};
  const int count = read16(table, 2);
  const qsizetype storage = read16(table, 4);
  for (int i = 0; i < count; ++i) {
    const qsizetype record = 6 + qsizetype(i) * 12;
    if (record + 12 > table.size()) return {};
    const quint16 platform = read16(table, record), encoding = read16(table, record + 2);
    const quint16 nameId = read16(table, record + 6);
    const qsizetype length = read16(table, record + 8), offset = read16(table, record + 10);
    if (nameId != 6 || length == 0) continue;
    const qsizetype start = storage + offset;
    // The offsets come from the font file: a string outside the table only skips its record, while
    // a cut-off record list ends the search.
    if (start < 0 || start + length > table.size()) continue;
    const QByteArray bytes = table.mid(start, length);
    // Mac Roman and Latin-1 agree on ASCII, which PostScript names are made of.
    if (platform == 1 && encoding == 0) return QString::fromLatin1(bytes);
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      QString s;
      // Two bytes make one UTF-16 unit; an odd last byte is ignored.
      for (qsizetype j = 0; j + 1 < bytes.size(); j += 2) s.append(QChar(read16(bytes, j)));
      return s;
    }
  }
  return {};
}
// What fontconfig calls the face of this family and style (fonts without a 'name' table, such as Type 1).
QString postScriptNameFromFontconfig(const QString& family, const QString& style) {
  // The lock guards only the cache and is not held during the listing, so two threads may look up
  // the same face at once. An empty answer is kept too, so an unknown face is not listed again.
  static QMutex lock;
  static QHash<QString, QString> cache;
  // The null character keeps "Foo" with "Bar" apart from "FooB" with "ar".
  const QString key = family + QChar(0) + style;
  {
    QMutexLocker locked(&lock);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  }
  QString name;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, static_cast<char*>(nullptr));
  if (pattern && objects) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.toUtf8().constData()));
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont && name.isEmpty(); ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch && value) {
          name = QString::fromUtf8(reinterpret_cast<const char*>(value));
        }
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  QMutexLocker locked(&lock);
  cache.insert(key, name);
  return name;
}
}  // namespace

// Tries the font's own name table, then fontconfig, then builds "family-style". The result has to
// match ECFontFace::fontName, which installedFaces fills by a similar rule.
QString ECTextContainer::fontNameForFont(const QFont& font) {
  QFont probe = font;
  // The name does not depend on the size, so one fixed size serves for each font.
  probe.setPixelSize(32);
  const QRawFont raw = QRawFont::fromFont(probe);
  if (raw.isValid()) {
    const QString name = postScriptNameFromNameTable(raw.fontTable("name"));
    if (!name.isEmpty()) return name;
    const QString family = ECRawFontFamily(raw);
    if (!family.isEmpty()) {
      const QString fromFontconfig = postScriptNameFromFontconfig(family, raw.styleName());
      return fromFontconfig.isEmpty() ? family + QLatin1Char('-') + raw.styleName() : fromFontconfig;
    }
  }
  const QString style = font.styleName().isEmpty() ? QStringLiteral("Regular") : font.styleName();
  return font.family() + QLatin1Char('-') + style;
}
