#pragma once
// Files that a live process holds with a system lock (flock) for as long as it uses them: the
// lock files of the stores and the instance lock (`HeldLockFile`), and the saves' temporaries.
// The system lets go of such a lock when its holder ends, however it ends: a file on which no
// one holds it was left by a program that ended (killed, crashed, a power cut), whatever it
// holds, an empty or half-written file included.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace win {

// A lock file that a starting holder has made and not locked yet is empty and at most this old
// (ms): making and locking it are one step apart.
inline constexpr qint64 kLockBeingWrittenMs = 2000;

// Removes the regular file at path (encoded for the file system) when no process holds its
// system lock. True when it was removed, or was gone already. A file system without these
// locks refuses them: its files are then taken for held.
bool RemoveUnheldFile(const QByteArray& path);

// A lock file held for as long as this object holds it. Only a live holder keeps a lock: a file
// no process holds is taken over whatever it holds, once it is older than kLockBeingWrittenMs
// or not empty (a holder writes its process id into its file only while it holds it). A holder
// removes its file before it lets go of its system lock, so a lock being let go can never be
// taken from its holder; a waiter that locked the removed file sees that and tries again.
class HeldLockFile {
  public:
    enum class Outcome {
        Taken,       // this object holds the lock now
        Held,        // a live process holds it, or is making it this moment
        CannotMake,  // no lock file can be had at the path: Reason() says why
    };
    explicit HeldLockFile(QString path);
    ~HeldLockFile();
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;

    // One attempt, without waiting.
    Outcome TryLock();
    // Removes the file and lets go of the lock; nothing when it is not held.
    void Unlock();
    // Why the last attempt could not make the lock file (the system's text of its error).
    QString Reason() const;

  private:
    QString path_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace win
