#pragma once
// The clip-art library on disk: a folder with "catalog.json" (the icon sets with their licences and the
// categories in display order) and one ".ecclipart" file per category holding its symbols' outlines.
//
// Category file: the 8 bytes "EMBLCLIP", format version (u32), payload size (u32), MD5 of the payload (16
// bytes), then the payload compressed with qCompress. Inside, little-endian: the category's name, nameKey and
// set, a symbol count, and per symbol its name, identifier, keywords, fill rule and path elements (type, x, y
// as float32). Strings are a u32 byte count and UTF-8. Every count is checked against what is left, so a
// damaged file gives an error, never a crash or a huge allocation.

#include "ECError.h"

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <optional>

namespace ECClipartErrors {
inline const QString Domain = QStringLiteral("ECClipartLibrary");
enum : int { NoLibrary = 1, Damaged = 2, Unwritable = 3 };
}  // namespace ECClipartErrors

struct ECClipartSymbol {
  /// Display name ("Cat").
  QString name;
  /// Unique in the library ("mdi/animal/cat"); the objects' tempFilePath.
  QString identifier;
  QStringList keywords;
  /// The outline in the source drawing's coordinates.
  QPainterPath path;
};

struct ECClipartCategory {
  QString name;
  /// Stable key, also the file's base name ("animal").
  QString nameKey;
  /// The icon set the symbols come from (an id of the catalog's "sets").
  QString setId;
  QList<ECClipartSymbol> symbols;
};

struct ECClipartSet {
  QString id;
  QString title;
  QString package;
  QString version;
  /// The licence field of the package (MIT, ISC or Apache-2.0).
  QString license;
  /// The licence text shipped beside the library, relative to its folder.
  QString licenseFile;
  /// Where the set's drawings are inside its package (for checking symbols against their sources).
  QString sourceFolder;
};

struct ECClipartLibrary {
  QList<ECClipartSet> sets;
  QList<ECClipartCategory> categories;
  /// Categories that could not be read: one readable line each. The others are still loaded.
  QStringList problems;

  int symbolCount() const;

  /// Reads the library in folder. None and an error when there is no usable catalog; damaged category files
  /// are left out and listed in problems.
  static std::optional<ECClipartLibrary> load(const QString& folder, ECError* error);
  /// Writes catalog.json and one file per category (each written whole or not at all).
  std::optional<ECError> save(const QString& folder) const;
};

namespace ECClipartFile {
inline const QString CatalogName = QStringLiteral("catalog.json");
inline const QString Extension = QStringLiteral(".ecclipart");
QByteArray encode(const ECClipartCategory& category);
std::optional<ECClipartCategory> decode(const QByteArray& data, ECError* error);
/// True for keys usable as file names: lower-case letters, digits and '-', 1…64 characters.
bool isValidNameKey(const QString& key);
}  // namespace ECClipartFile
