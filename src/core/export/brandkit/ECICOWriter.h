#pragma once
// Windows icon files (.ico) holding PNG images, as browsers and every current system read them.

#include "ECError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ECICOWriter {
/// The favicon's sizes, in pixels a side.
inline QList<int> faviconSides() { return {16, 32, 48}; }
/// The file's bytes for square PNG images of the given sides (1…256), in that order; empty when the lists
/// differ in length or a side is out of range.
QByteArray encode(const QList<int>& sides, const QList<QByteArray>& pngs);
/// Writes encode() to path atomically; on failure nothing is left.
std::optional<ECError> write(const QString& path, const QList<int>& sides, const QList<QByteArray>& pngs);
}  // namespace ECICOWriter
