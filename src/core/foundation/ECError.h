#pragma once
// Recoverable failures are values: a domain, a code and readable texts. An empty domain is no error.

#include "ECLimits.h"

#include <QString>
#include <optional>

struct ECError {
  QString domain;
  int code = 0;
  QString localizedDescription;
  QString localizedRecoverySuggestion;
  /// The reason part of the message ("This is not an Emblora document.").
  QString localizedFailureReason;

  bool isError() const { return !domain.isEmpty(); }
  explicit operator bool() const { return isError(); }

  static ECError make(const QString& domain, int code, const QString& description, const QString& reason = {}) {
    ECError e;
    e.domain = domain;
    e.code = code;
    e.localizedDescription = description;
    e.localizedFailureReason = reason.isEmpty() ? description : reason;
    return e;
  }
};

using ECOptionalError = std::optional<ECError>;

inline void ecSetError(ECError* out, const ECError& error) {
  if (out) *out = error;
}

// The domains every layer meets (documents, images). A subsystem's own domain is declared with its codes in
// its folder: ECExportErrors.h, ECSVGErrors.h.
namespace ECErrorDomain {
inline const QString Document = QStringLiteral("EmbloraDocument");
inline const QString Image = QStringLiteral("ECImage");
}  // namespace ECErrorDomain

namespace ECImageErrorCode {
/// A picture (a file, pasted data, an export's result read back) that cannot be read; the reason says why.
constexpr int unreadable = 1;
}  // namespace ECImageErrorCode
