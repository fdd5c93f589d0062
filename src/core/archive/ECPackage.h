#pragma once
// The ZIP package that holds documents and clipboard data: named entries, "mimetype" first and stored.
// Reading is bounded: entry count and sizes are checked against the limits before anything is inflated.

#include "ECError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct ECPackageEntry {
  QString name;
  QByteArray data;
  /// Stored entries are not compressed (the mimetype, images that are compressed already).
  bool compress = true;
};

struct ECPackageLimits {
  qint64 maxEntryBytes = ECLimits::maxBlobBytes;
  qint64 maxTotalBytes = ECLimits::maxPackageBytes;
  int maxEntries = ECLimits::maxPackageEntries;
};

namespace ECPackage {
inline const QString mimetypeEntryName = QStringLiteral("mimetype");

/// The package bytes with a stored "mimetype" entry first (an empty mimetype writes a plain ZIP without
/// it); empty data and an error text on failure. A package that read() with the same limits would refuse
/// is refused here, so nothing is saved that cannot be opened again.
QByteArray write(const QByteArray& mimetype, const QList<ECPackageEntry>& entries, QString* errorText,
                 const ECPackageLimits& limits = ECPackageLimits{});

/// write() one entry at a time, for callers whose entries are ready at different times (the contents before
/// the thumbnail): each is compressed and added as it comes, and need not be kept. The same bytes as
/// write() for the same entries; what write() refuses is refused, as soon as an entry breaks a limit.
class Writer {
 public:
  explicit Writer(const QByteArray& mimetype, const ECPackageLimits& limits = ECPackageLimits{});
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  /// False once an entry broke a limit or could not be added; later entries are ignored then.
  bool add(const ECPackageEntry& entry);
  /// The package bytes; empty data and the error text when an entry failed or the package did not close.
  QByteArray finish(QString* errorText);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

/// True when data begins as a package of mimetype does: a stored "mimetype" entry first, holding exactly
/// mimetype. The first 30 + 8 + mimetype bytes suffice; nothing else of the package is checked.
bool startsWithMimetype(const QByteArray& data, const QByteArray& mimetype);

/// Allocated room after each read entry's bytes (not part of them).
inline constexpr qsizetype spareBytesAfterEntries = 64;

/// Told each entry's name and size once the whole package is known to be within the limits, before anything
/// is inflated.
using EntrySizes = std::function<void(const QString& name, qint64 bytes)>;

/// Reads every entry. none and an error text when the data is not a ZIP package, lacks the mimetype, or
/// breaks a limit. Entry names are checked: no absolute paths, no "..", no duplicates.
std::optional<QList<ECPackageEntry>> read(const QByteArray& data, const QByteArray& expectedMimetype,
                                          const ECPackageLimits& limits, QString* errorText,
                                          const EntrySizes& sizes = nullptr);
}  // namespace ECPackage
