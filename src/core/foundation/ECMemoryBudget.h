#pragma once
// What memory the process may still take, so that a document too large for it is refused with the limits'
// message before it is built, rather than the system ending the process halfway through.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace ECMemoryBudget {
/// What the system says, as read from its files; a limit below zero is none.
struct Sources {
  /// The text of /proc/meminfo.
  QByteArray meminfo;
  /// The address-space limit and the process's address space (VmSize).
  qint64 addressLimit = -1;
  qint64 addressUsed = 0;
  /// The control group's memory limit and what the group uses.
  qint64 groupLimit = -1;
  qint64 groupUsed = 0;
};

/// Bytes the process may still take: the least of what the system has available, what is left under the
/// address-space limit and what is left under its control group's limit; below zero when nothing says.
qint64 availableFrom(const Sources& sources);
/// The same, read from this system now.
qint64 available();

/// Bytes one object of a simple kind (a shape with a fill and a line) takes, the import's or read's peak
/// included, measured with room to spare: in a window (its canvas, layers panel, undo and first autosave) and
/// in a program that only draws.
constexpr qint64 bytesPerObjectInWindow = 20 * 1024;
constexpr qint64 bytesPerObjectDrawn = 6 * 1024;
/// What this process counts per object: the window's unless a program that only draws sets its own.
qint64 bytesPerObject();
void setBytesPerObject(qint64 bytes);

/// The limits' message when `objects` objects need more than budgetBytes, or, with a budget below zero, more
/// than the system has now (asked only where they would take a share that matters); empty when they fit.
/// With asked, the system is asked once and its answer kept there: a reader checks list after list against what
/// the system had when the read began (the objects already made count in the need, not again in the budget).
QString problemForObjects(qint64 objects, qint64 budgetBytes = -1, std::optional<qint64>* asked = nullptr);
}  // namespace ECMemoryBudget
