#pragma once
// Failures of the Photoshop writer (file and scratch-file errors) as ECError values.

#include "ECError.h"

#include <QFileDevice>
#include <QString>

namespace ECPSDError {
ECError fromFile(const QString& path, const QFileDevice& file);
}  // namespace ECPSDError
