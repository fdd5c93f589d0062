/*
 * Turns clip-art categories into checksummed, compressed binary files and back, and loads or saves
 * a whole library folder around a JSON catalog. Saving runs each category through encode, which
 * fills a Writer and adds a 32-byte header; loading reads the catalog first, then passes each file
 * it lists to decode, which checks the header before a Reader walks the inflated bytes. Writer and
 * Reader must agree field by field, since the data carries no tags. A bad catalog fails the load,
 * whereas a bad category or set only adds a line to problems.
 */
#include "ECClipartLibrary.h"

#include "ECAtomicFile.h"
#include "ECBoundedRead.h"
#include "ECLocalized.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

constexpr char magic[8] = {'E', 'M', 'B', 'L', 'C', 'L', 'I', 'P'};
constexpr quint32 formatVersion = 1;
// Fixed offsets follow from this sum: magic at 0, version at 8, payload size at 12, MD5 at 16,
// payload from 32. decode reads the header by these numbers, so a changed field means changing
// both sides.
constexpr int headerSize = 8 + 4 + 4 + 16;
// Far above any real category; they bound what a damaged file can make us allocate.
constexpr qint64 maxPayloadBytes = 64LL * 1024 * 1024;
// Caps the catalog as well as the category files: 67108864 + 32 = 67108896 bytes.
constexpr qint64 maxFileBytes = maxPayloadBytes + headerSize;
constexpr quint32 maxSymbols = 100000;
constexpr quint32 maxKeywords = 256;
constexpr quint32 maxStringBytes = 4096;
constexpr quint32 maxElements = 1000000;
// Applied to the absolute value of x and y in readPath; one coordinate beyond it rejects the whole
// category, not just the symbol.
constexpr double maxCoordinate = 1e6;

QString text(const char* key, const QStringList& arguments = {}) {
  return ECLocalized::fill(ECLocalizedString(QLatin1String(key)), arguments);
}

// Every decoding failure shares one code and message; only the reason tells which check failed.
ECError damaged(const QString& reason) {
  return ECError::make(ECClipartErrors::Domain, ECClipartErrors::Damaged, text("_ClipartError_Damaged"), reason);
}

// Appends values back to back with no padding or tags, so the order of calls is the format. Reader
// has to make the matching calls in the same order.
class Writer {
 public:
  void u8(quint8 v) { m_data.append(char(v)); }
  void u32(quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    m_data.append(b, 4);
  }
  // Stores the float's bit pattern through u32, which fixes the byte order on every machine: 1.0f
  // is 0x3F800000 and is written as 00 00 80 3F. memcpy avoids the undefined behaviour of a
  // pointer cast.
  void f32(float v) {
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void string(const QString& s) {
    // Cut to the same limit that Reader::string enforces, because a longer string would make the
    // whole category unreadable. The limit counts UTF-8 bytes, not characters.
    const QByteArray utf8 = s.toUtf8().left(int(maxStringBytes));
    u32(quint32(utf8.size()));
    m_data.append(utf8);
  }
  const QByteArray& data() const { return m_data; }

 private:
  QByteArray m_data;
};

// Reads with bounds: any read past the end marks the reader failed and answers zero values.
class Reader {
 public:
  // Keeps a reference, not a copy, so the byte array must outlive the reader.
  explicit Reader(const QByteArray& data) : m_data(data) {}
  bool failed() const { return m_failed; }
  qint64 remaining() const { return m_data.size() - m_pos; }
  quint8 u8() {
    if (!take(1)) return 0;
    return quint8(m_data[m_pos - 1]);
  }
  quint32 u32() {
    // take has already moved the position past the value, hence the step back by 4 here and by 1
    // or n in the other readers.
    if (!take(4)) return 0;
    return qFromLittleEndian<quint32>(m_data.constData() + m_pos - 4);
  }
  float f32() {
    const quint32 bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  QString string() {
    const quint32 n = u32();
    // If reading the length itself failed, n is 0, yet take(0) still refuses because the failure
    // flag is set. The length is tested before any text is built from it.
    if (n > maxStringBytes || !take(n)) {
      m_failed = true;
      return {};
    }
    return QString::fromUtf8(m_data.constData() + m_pos - n, int(n));
  }
  /// A count that cannot exceed limit nor the bytes left for minBytesEach.
  quint32 count(quint32 limit, int minBytesEach) {
    // Checked before the caller reserves memory. With 90 bytes left and 9 bytes per item, a count
    // of 10 passes and 11 (99 bytes) fails. The product is formed in 64 bits so that it cannot
    // wrap.
    const quint32 n = u32();
    if (n > limit || qint64(n) * minBytesEach > remaining()) {
      m_failed = true;
      return 0;
    }
    return n;
  }
  void fail() { m_failed = true; }

 private:
  // The failure flag is sticky: after one failed read every later one fails too, without moving
  // the position. Callers can therefore read several fields and test failed() once at the end.
  bool take(qint64 n) {
    if (m_failed || n > remaining()) {
      m_failed = true;
      return false;
    }
    m_pos += n;
    return true;
  }
  const QByteArray& m_data;
  qint64 m_pos = 0;
  bool m_failed = false;
};

// Takes 5 bytes plus 9 per element. A move followed by one cubic curve has four elements (move,
// curve, two curve data), so 5 + 36 = 41 bytes.
void writePath(Writer& w, const QPainterPath& path) {
  w.u8(path.fillRule() == Qt::WindingFill ? 1 : 0);
  w.u32(quint32(path.elementCount()));
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    w.u8(quint8(e.type));
    w.f32(float(e.x));
    w.f32(float(e.y));
  }
}

// Works in two passes: it first collects all elements, then rebuilds the path, since a curve needs
// the two elements after it. No value means a short read, a bad coordinate or an impossible
// sequence; zero elements give an empty path.
std::optional<QPainterPath> readPath(Reader& r) {
  QPainterPath path;
  path.setFillRule(r.u8() == 1 ? Qt::WindingFill : Qt::OddEvenFill);
  const quint32 n = r.count(maxElements, 9);
  struct Element {
    int type;
    QPointF p;
  };
  QList<Element> elements;
  elements.reserve(n);
  for (quint32 i = 0; i < n && !r.failed(); ++i) {
    const int type = r.u8();
    // x is read before y because declarators in one declaration are evaluated left to right;
    // passing both reads as function arguments would leave their order open.
    const double x = r.f32(), y = r.f32();
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > maxCoordinate || std::fabs(y) > maxCoordinate) return std::nullopt;
    elements.append({type, QPointF(x, y)});
  }
  if (r.failed()) return std::nullopt;
  for (qsizetype i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    // Qt would otherwise start the outline at an implicit origin, giving a shape the file does not
    // describe.
    if (i == 0 && e.type != QPainterPath::MoveToElement) return std::nullopt;
    if (e.type == QPainterPath::MoveToElement) {
      path.moveTo(e.p);
    } else if (e.type == QPainterPath::LineToElement) {
      path.lineTo(e.p);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < elements.size() &&
               elements[i + 1].type == QPainterPath::CurveToDataElement && elements[i + 2].type == QPainterPath::CurveToDataElement) {
      path.cubicTo(e.p, elements[i + 1].p, elements[i + 2].p);
      // Together with the loop's own increment this passes all three elements of the curve. A
      // curve data element met on its own therefore has no curve before it and ends in the
      // rejecting branch.
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return path;
}

// Both arguments go into one arg call, so a percent sign followed by a digit in the path is not
// taken for a placeholder.
QString readError(const QString& path, const QString& reason) { return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason); }

// Only id and licenseFile are required. Other fields that are missing or not strings become empty
// strings, and the set is still accepted.
std::optional<ECClipartSet> setFromJson(const QJsonObject& o) {
  ECClipartSet s;
  s.id = o.value(QStringLiteral("id")).toString();
  s.title = o.value(QStringLiteral("title")).toString();
  s.package = o.value(QStringLiteral("package")).toString();
  s.version = o.value(QStringLiteral("version")).toString();
  s.license = o.value(QStringLiteral("license")).toString();
  s.licenseFile = o.value(QStringLiteral("licenseFile")).toString();
  s.sourceFolder = o.value(QStringLiteral("sourceFolder")).toString();
  if (s.id.isEmpty() || s.licenseFile.isEmpty()) return std::nullopt;
  return s;
}

// A licence file name from the catalog stays inside the library folder.
bool isPlainFileName(const QString& name) {
  // Both kinds of slash are refused on every platform, so a catalog is judged the same wherever it
  // is loaded.
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..") &&
         name != QLatin1String(".");
}

}  // namespace

int ECClipartLibrary::symbolCount() const {
  int n = 0;
  for (const auto& c : categories) n += int(c.symbols.size());
  return n;
}

// Dots and separators are excluded, so a key plus the extension always names a file directly in
// the library folder. The check runs when decoding, loading and saving.
bool ECClipartFile::isValidNameKey(const QString& key) {
  if (key.isEmpty() || key.size() > 64) return false;
  for (QChar c : key) {
    if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')))
      return false;
  }
  return true;
}

QByteArray ECClipartFile::encode(const ECClipartCategory& category) {
  Writer w;
  w.string(category.name);
  w.string(category.nameKey);
  w.string(category.setId);
  w.u32(quint32(category.symbols.size()));
  for (const auto& s : category.symbols) {
    w.string(s.name);
    w.string(s.identifier);
    // The count and the loop below use the same bound; if they differed, the reader would take the
    // remaining keywords for path data. Keywords past the 256th are dropped.
    w.u32(quint32(std::min<qsizetype>(s.keywords.size(), maxKeywords)));
    for (qsizetype i = 0; i < std::min<qsizetype>(s.keywords.size(), maxKeywords); ++i) w.string(s.keywords[i]);
    writePath(w, s.path);
  }
  const QByteArray payload = qCompress(w.data(), 9);
  QByteArray out(magic, 8);
  Writer header;
  header.u32(formatVersion);
  // This is the compressed size, including the 4-byte length that qCompress puts in front.
  header.u32(quint32(payload.size()));
  out.append(header.data());
  out.append(QCryptographicHash::hash(payload, QCryptographicHash::Md5));
  out.append(payload);
  return out;
}

// Checks go from cheap to costly: magic, version, size and checksum, announced size, and only then
// inflating and parsing. Success means that the whole payload was consumed and the category has a
// valid key and a name.
std::optional<ECClipartCategory> ECClipartFile::decode(const QByteArray& data, ECError* error) {
  // The size test must come first, as the fixed-offset reads below rely on a complete header.
  if (data.size() < headerSize || std::memcmp(data.constData(), magic, 8) != 0) {
    ecSetError(error, damaged(text("_ClipartError_NotACategoryFile")));
    return std::nullopt;
  }
  const quint32 version = qFromLittleEndian<quint32>(data.constData() + 8);
  const quint32 size = qFromLittleEndian<quint32>(data.constData() + 12);
  if (version != formatVersion) {
    ecSetError(error, damaged(text("_ClipartError_FormatVersion", {QString::number(version), QString::number(formatVersion)})));
    return std::nullopt;
  }
  const QByteArray payload = data.mid(headerSize);
  // The exact comparison rejects extra bytes after the payload as well as missing ones.
  if (qint64(size) != payload.size() || QCryptographicHash::hash(payload, QCryptographicHash::Md5) != data.mid(16, 16)) {
    ecSetError(error, damaged(text("_ClipartError_Truncated")));
    return std::nullopt;
  }
  // qCompress puts the expected size first; refuse sizes no category can have before inflating.
  if (payload.size() < 4 || qFromBigEndian<quint32>(payload.constData()) > maxPayloadBytes) {
    ecSetError(error, damaged(text("_ClipartError_ImpossibleSize")));
    return std::nullopt;
  }
  const QByteArray plain = qUncompress(payload);
  // An empty result can only mean failure here: even a category without symbols holds three string
  // lengths and a symbol count, 16 bytes.
  if (plain.isEmpty()) {
    ecSetError(error, damaged(text("_ClipartError_NotDecompressible")));
    return std::nullopt;
  }
  Reader r(plain);
  ECClipartCategory category;
  category.name = r.string();
  category.nameKey = r.string();
  category.setId = r.string();
  // Name, identifier, keyword count, fill rule and element count: at least 17 bytes a symbol.
  const quint32 count = r.count(maxSymbols, 17);
  category.symbols.reserve(count);
  for (quint32 i = 0; i < count && !r.failed(); ++i) {
    ECClipartSymbol s;
    s.name = r.string();
    s.identifier = r.string();
    const quint32 keywords = r.count(maxKeywords, 4);
    for (quint32 k = 0; k < keywords && !r.failed(); ++k) s.keywords.append(r.string());
    const auto path = readPath(r);
    // A path can be rejected for its content while the reader is still in order, so the failure is
    // passed on by hand. This ends the loop and makes the final check discard the category.
    if (!path) r.fail();
    else s.path = *path;
    category.symbols.append(std::move(s));
  }
  // Leftover bytes count as damage, since they show that the fields were not read as they were
  // written.
  if (r.failed() || r.remaining() != 0 || !isValidNameKey(category.nameKey) || category.name.isEmpty()) {
    ecSetError(error, damaged(text("_ClipartError_UnusableData")));
    return std::nullopt;
  }
  return category;
}

std::optional<ECClipartLibrary> ECClipartLibrary::load(const QString& folder, ECError* error) {
  const QDir dir(folder);
  QFile catalogFile(dir.filePath(ECClipartFile::CatalogName));
  if (!catalogFile.open(QIODevice::ReadOnly)) {
    ecSetError(error, ECError::make(ECClipartErrors::Domain, ECClipartErrors::NoLibrary, text("_ClipartError_NotInstalled"),
                                    text("_ClipartError_NoCatalogIn", {QDir::toNativeSeparators(folder)})));
    return std::nullopt;
  }
  QJsonParseError parseError;
  const QByteArray catalogData = ecReadAtMost(catalogFile, maxFileBytes);
  // An oversized catalog becomes a null document. parseError then stays at its initial state, so
  // the isObject test below is what turns it down. A missing format reads as 0 and is refused as
  // well.
  const QJsonDocument json = catalogData.size() > maxFileBytes ? QJsonDocument() : QJsonDocument::fromJson(catalogData, &parseError);
  const QJsonObject root = json.object();
  if (parseError.error != QJsonParseError::NoError || !json.isObject() || root.value(QStringLiteral("format")).toInt() != int(formatVersion)) {
    ecSetError(error, damaged(readError(catalogFile.fileName(), text("_ClipartError_CatalogUnreadable"))));
    return std::nullopt;
  }
  ECClipartLibrary library;
  for (const QJsonValue& v : root.value(QStringLiteral("sets")).toArray()) {
    const auto set = setFromJson(v.toObject());
    if (set && isPlainFileName(set->licenseFile)) library.sets.append(*set);
    else library.problems.append(readError(catalogFile.fileName(), text("_ClipartError_UnusableSet")));
  }
  for (const QJsonValue& v : root.value(QStringLiteral("categories")).toArray()) {
    const QString key = v.toObject().value(QStringLiteral("nameKey")).toString();
    if (!ECClipartFile::isValidNameKey(key)) {
      library.problems.append(readError(catalogFile.fileName(), text("_ClipartError_UnusableCategoryKey")));
      continue;
    }
    QFile file(dir.filePath(key + ECClipartFile::Extension));
    if (!file.open(QIODevice::ReadOnly)) {
      library.problems.append(readError(file.fileName(), file.errorString()));
      continue;
    }
    ECError categoryError;
    auto category = ECClipartFile::decode(ecReadAtMost(file, maxFileBytes), &categoryError);
    // The key inside the file must match the catalog's, which catches a category file that was
    // renamed or swapped with another.
    if (!category || category->nameKey != key) {
      library.problems.append(readError(file.fileName(), category ? text("_ClipartError_OtherCategory")
                                                                 : categoryError.localizedFailureReason));
      continue;
    }
    library.categories.append(std::move(*category));
  }
  return library;
}

// No value means success. The first failure ends the save, and category files already written by
// then stay in place.
std::optional<ECError> ECClipartLibrary::save(const QString& folder) const {
  auto unwritable = [](const QString& path, const QString& reason) {
    return ECError::make(ECClipartErrors::Domain, ECClipartErrors::Unwritable, text("_ClipartError_NotWritten"),
                         readError(path, reason));
  };
  if (!QDir().mkpath(folder)) return unwritable(folder, text("_ClipartError_FolderNotMade"));
  const QDir dir(folder);
  auto write = [&](const QString& name, const QByteArray& bytes) -> std::optional<ECError> {
    QString why;
    if (!ECAtomicFile::writeFile(dir.filePath(name), bytes, &why)) return unwritable(dir.filePath(name), why);
    return std::nullopt;
  };
  QJsonArray setList, categoryList;
  for (const auto& s : sets) {
    setList.append(QJsonObject{{QStringLiteral("id"), s.id},           {QStringLiteral("title"), s.title},
                               {QStringLiteral("package"), s.package}, {QStringLiteral("version"), s.version},
                               {QStringLiteral("license"), s.license}, {QStringLiteral("licenseFile"), s.licenseFile},
                               {QStringLiteral("sourceFolder"), s.sourceFolder}});
  }
  for (const auto& c : categories) {
    if (!ECClipartFile::isValidNameKey(c.nameKey)) return unwritable(c.nameKey, text("_ClipartError_KeyNotAFileName"));
    if (auto e = write(c.nameKey + ECClipartFile::Extension, ECClipartFile::encode(c))) return e;
    // The array keeps the order of categories, which load follows again. load takes only nameKey
    // from here; the name it uses comes from the category file.
    categoryList.append(QJsonObject{{QStringLiteral("nameKey"), c.nameKey}, {QStringLiteral("name"), c.name}});
  }
  const QJsonObject root{{QStringLiteral("format"), int(formatVersion)}, {QStringLiteral("sets"), setList},
                         {QStringLiteral("categories"), categoryList}};
  // Written last, so a save that stops earlier leaves any previous catalog as it was, and a new
  // catalog lists only categories whose files were written.
  return write(ECClipartFile::CatalogName, QJsonDocument(root).toJson(QJsonDocument::Indented));
}
