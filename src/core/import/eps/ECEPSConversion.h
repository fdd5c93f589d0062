#pragma once
// EPS files read through Ghostscript: the PostScript becomes a one-page PDF (kept as vectors), which the
// PDF module draws. Ghostscript runs with restricted file access (-dSAFER) and a bounded time, since a
// PostScript program is code from outside and may loop forever. Safe on any thread.

#include <QByteArray>
#include <QString>
#include <optional>

namespace ECEPSConversion {
enum class Failure { None, NoGhostscript, Unreadable, NotEPS };
constexpr int defaultTimeoutMs = 20000;
constexpr qint64 maxFileBytes = qint64(256) * 1024 * 1024;

/// Whether Ghostscript is installed.
bool isAvailable();
/// The EPS file at path as PDF data with a drawable page; none, and why in failure, otherwise.
std::optional<QByteArray> pdfFromEPSFile(const QString& path, Failure* failure = nullptr, int timeoutMs = defaultTimeoutMs);
}  // namespace ECEPSConversion
