#include "platform/win/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace win {

namespace {
qint64 AgeMs(const struct stat& st) {
    using namespace std::chrono;
    const auto made = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
    const auto now = system_clock::now().time_since_epoch();
    return std::llabs(duration_cast<milliseconds>(now - made).count());
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

bool RemoveUnheldFile(const QByteArray& path) {
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT)
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT;
    bool removed = false;
    struct stat held {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file locked here: its holder, and any other remover, removes it only while
        // holding the lock, so nothing else can have been made in its place meanwhile.
        struct stat now {};
        removed = ::lstat(path.constData(), &now) == 0 && SameFile(now, held) &&
                  ::unlink(path.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

namespace {
// What the holder writes into its file, for a person who looks: its process id, executable
// and machine, one a line.
QByteArray HolderText() {
    char executable[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    const QByteArray path(executable, length > 0 ? int(length) : 0);
    return QByteArray::number(qint64(::getpid())) + '\n' + path.mid(path.lastIndexOf('/') + 1) +
           '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// Opens the lock file at path, making it when it is not there: the descriptor (-1 and errno
// when it cannot be had), and whether this call made it.
int OpenLockFile(const QByteArray& path, bool& made) {
    for (;;) {
        made = true;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
        made = false;
        // A lock file that cannot be written can still be locked: its holder's text stays.
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // Removed by its holder between the two: make it again.
        if (fd >= 0 || errno != ENOENT) return fd;
    }
}
}  // namespace

HeldLockFile::HeldLockFile(QString path) : path_(std::move(path)) {}

HeldLockFile::~HeldLockFile() {
    Unlock();
}

HeldLockFile::Outcome HeldLockFile::TryLock() {
    if (fd_ >= 0) return Outcome::Taken;
    error_ = 0;
    const QByteArray name = QFile::encodeName(path_);
    // Each round ends unless the file was let go or replaced while it was opened and locked.
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        bool made = false;
        const int fd = OpenLockFile(name, made);
        if (fd < 0) {
            error_ = errno;
            return Outcome::CannotMake;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0)
            error_ = errno;
        else if (!S_ISREG(opened.st_mode))
            error_ = EEXIST;  // something else in its place
        if (error_ != 0) {
            ::close(fd);
            return Outcome::CannotMake;
        }
        // An empty young file that another made: its maker locks it next. It is not locked
        // here even for a moment, which would make its maker fail.
        if (!made && opened.st_size == 0 && AgeMs(opened) < kLockBeingWrittenMs) {
            ::close(fd);
            return Outcome::Held;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            if (why == EINTR) {
                ::close(fd);
                continue;
            }
            // A file system without these locks: only the one who made the file holds it, and
            // one left behind there stays taken for held.
            if (why == EWOULDBLOCK || !made) {
                ::close(fd);
                return Outcome::Held;
            }
        }
        // The holder that was let go removed this file while it held it: the lock is the file
        // now at the path, if any.
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0 || !SameFile(now, opened)) {
            ::close(fd);
            continue;
        }
        // Dated now, with this process's text (a file that cannot be written keeps its own).
        const QByteArray text = HolderText();
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, text.constData(), size_t(text.size()), 0) != ssize_t(text.size()))
            ::futimens(fd, nullptr);
        fd_ = fd;
        return Outcome::Taken;
    }
    error_ = EAGAIN;
    return Outcome::Held;
}

void HeldLockFile::Unlock() {
    if (fd_ < 0) return;
    // The file goes first, while the lock is still held: a waiter cannot take it meanwhile,
    // and the file of a holder that comes next is never removed.
    const QByteArray name = QFile::encodeName(path_);
    struct stat held {};
    struct stat now {};
    if (::fstat(fd_, &held) == 0 && ::lstat(name.constData(), &now) == 0 && SameFile(held, now))
        ::unlink(name.constData());
    ::close(fd_);
    fd_ = -1;
}

QString HeldLockFile::Reason() const {
    return QString::fromLocal8Bit(std::strerror(error_));
}

}  // namespace win
