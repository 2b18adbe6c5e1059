#pragma once
// Lock files that QLockFile makes (the stores' and the instance lock). Their holder keeps a
// system lock (flock) on the file from the moment it makes it until it removes it, and the
// system lets go of that lock when the holder ends, however it ends: a lock file on which no
// one holds it was left by a program that ended (killed, crashed, a power cut), whatever it
// holds, an empty or half-written file included.

#include <QString>
#include <QtGlobal>

namespace win {

// A lock file that a starting holder has made and not locked or written yet is at most this old
// (ms): making, locking and writing it are one step apart.
inline constexpr qint64 kLockBeingWrittenMs = 2000;

// Removes the lock file at path when no live process holds it and it is older than
// kLockBeingWrittenMs (by its time either way: a clock set back leaves it in the future).
// True when it was removed, or was gone already.
bool RemoveAbandonedLockFile(const QString& path);

}  // namespace win
