#include "platform/win/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace win {

namespace {
qint64 AgeMs(const struct stat& st) {
    using namespace std::chrono;
    const auto made = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
    const auto now = system_clock::now().time_since_epoch();
    return std::llabs(duration_cast<milliseconds>(now - made).count());
}
}  // namespace

bool RemoveUnheldFile(const QByteArray& path, qint64 minAgeMs) {
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT)
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT;
    bool removed = false;
    struct stat held {};
    // The age first: a holder that is making its file this moment has not locked it yet.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && AgeMs(held) >= minAgeMs &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file locked here: its holder, and any other remover, removes it only while
        // holding the lock, so nothing else can have been made in its place meanwhile.
        struct stat now {};
        removed = ::lstat(path.constData(), &now) == 0 && now.st_dev == held.st_dev &&
                  now.st_ino == held.st_ino && ::unlink(path.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

bool RemoveAbandonedLockFile(const QString& path) {
    return RemoveUnheldFile(QFile::encodeName(path), kLockBeingWrittenMs);
}

}  // namespace win
