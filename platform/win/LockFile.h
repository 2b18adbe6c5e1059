#pragma once
// Files that a live process holds with a system lock (flock) for as long as it uses them: the
// lock files that QLockFile makes (the stores' and the instance lock) and the saves'
// temporaries. The system lets go of such a lock when its holder ends, however it ends: a file
// on which no one holds it was left by a program that ended (killed, crashed, a power cut),
// whatever it holds, an empty or half-written file included.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace win {

// A lock file that a starting holder has made and not locked or written yet is at most this old
// (ms): making, locking and writing it are one step apart.
inline constexpr qint64 kLockBeingWrittenMs = 2000;

// Removes the regular file at path (encoded for the file system) when no process holds its
// system lock and its time is at least minAgeMs from now, either way (a clock set back leaves it
// in the future). True when it was removed, or was gone already. A file system without these
// locks refuses them: its files are then taken for held.
bool RemoveUnheldFile(const QByteArray& path, qint64 minAgeMs = 0);

// Removes the lock file at path when no live process holds it and it is older than
// kLockBeingWrittenMs. True when it was removed, or was gone already.
bool RemoveAbandonedLockFile(const QString& path);

}  // namespace win
