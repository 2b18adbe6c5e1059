#include "platform/win/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace win {
namespace {

// A name beside the target that no other save (of this process or another) uses.
QByteArray TemporaryName(const QByteArray& target, int attempt) {
    static std::atomic<unsigned> made{0};
    return target + ".saving-" + QByteArray::number(static_cast<qint64>(getpid())) + "-" +
           QByteArray::number(++made) + "-" + QByteArray::number(attempt);
}

// The file that a save of path replaces: a symbolic link's final target.
QString TargetOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {  // nothing taken and no reason given: the disk is full
            errno = ENOSPC;
            return false;
        }
        next += n;
        left -= n;
    }
    return true;
}

bool Fail(QString* why, int error) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

}  // namespace

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* why) {
    if (path.isEmpty()) return Fail(why, ENOENT);
    const QByteArray target = QFile::encodeName(TargetOf(path));
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return Fail(why, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    if (exists && ::access(target.constData(), W_OK) != 0) return Fail(why, errno);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(target, attempt);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Fail(why, errno);
    }
    if (fd < 0) return Fail(why, EEXIST);

    int error = 0;
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    if (!error && !WriteAll(fd, bytes)) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return Fail(why, error);
    }
    // The rename itself reaches the disk with the folder; the file is saved either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(TargetOf(path)).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace win
