#pragma once
// What a save through ECAtomicFile leaves when it ends before its rename (killed, or the power lost): its
// temporary, hidden beside the target (".<name>.saving-XXXXXX", on the target's file system so that the
// rename replaces it at once), locked while the save runs. The next save of the same file removes such
// leftovers itself; these remove them at other times, such as the next start. Only plain files of the
// user's with exactly those names that no running save holds are removed: never links, folders, files of
// similar names, or the target.

#include <QString>

namespace ECSaveTemporaries {
/// Removes what killed saves of the file at path left beside it.
void removeStale(const QString& path);
/// Removes what killed saves of any file of folder left there.
void removeStaleInFolder(const QString& folder);
}  // namespace ECSaveTemporaries
