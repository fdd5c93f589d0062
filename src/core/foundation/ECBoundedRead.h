#pragma once
// Reading files whose size has a limit.

#include <QByteArray>
#include <QIODevice>

/// Reads from the device's position what it holds, and at most limit + 1 bytes: a result longer than limit
/// says the input is over it. Memory grows with what is read; it is never reserved for the whole limit up
/// front (QIODevice::read(n) would reserve n bytes, which fails where address space is limited).
QByteArray ecReadAtMost(QIODevice& device, qint64 limit);
