// A font's identity for matching font browser items and archived fonts.
#include "ECTextContainer.h"

#include "ECTextLayout.h"

#include <QRawFont>
#include <QtEndian>

namespace {
quint16 read16(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData()) + at);
}

// The PostScript name (name ID 6) from an SFNT 'name' table; empty when absent or malformed.
QString postScriptNameFromNameTable(const QByteArray& table) {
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
    if (start < 0 || start + length > table.size()) continue;
    const QByteArray bytes = table.mid(start, length);
    if (platform == 1 && encoding == 0) return QString::fromLatin1(bytes);
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      QString s;
      for (qsizetype j = 0; j + 1 < bytes.size(); j += 2) s.append(QChar(read16(bytes, j)));
      return s;
    }
  }
  return {};
}
}  // namespace

QString ECTextContainer::fontNameForFont(const QFont& font) {
  QFont probe = font;
  probe.setPixelSize(32);
  const QRawFont raw = QRawFont::fromFont(probe);
  if (raw.isValid()) {
    const QString name = postScriptNameFromNameTable(raw.fontTable("name"));
    if (!name.isEmpty()) return name;
    const QString family = ECRawFontFamily(raw);
    if (!family.isEmpty()) return family + QLatin1Char('-') + raw.styleName();
  }
  const QString style = font.styleName().isEmpty() ? QStringLiteral("Regular") : font.styleName();
  return font.family() + QLatin1Char('-') + style;
}
