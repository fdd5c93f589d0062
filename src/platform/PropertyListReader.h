#pragma once
// Property lists that come from outside (a server's reply): XML only, strictly read and size-limited.
// Binary property lists, document type declarations and entities are refused, as are unknown elements,
// stray text and nesting deeper than the engine's limit. The result is a QVariant tree: dict → QVariantMap,
// array → QVariantList, string → QString, integer → qint64, real → double, true/false → bool,
// date → QDateTime (UTC), data → QByteArray.

#include "ECError.h"

#include <QByteArray>
#include <QVariant>
#include <optional>

inline const QString PropertyListErrorDomain = QStringLiteral("PropertyList");

class PropertyListReader {
 public:
  static constexpr qint64 DefaultMaximumSize = 64 * 1024;

  /// The property list in data, or nothing (and the reason in error) when it is not one we accept.
  static std::optional<QVariant> propertyListFromData(const QByteArray& data, ECError* error = nullptr,
                                                      qint64 maximumSize = DefaultMaximumSize);
};
