#include "platform/win/FileSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win/LockFile.h"

namespace win {
namespace {

constexpr char kSavingMark[] = ".saving-";
// The end of every temporary's name: the mark that tells the saves' own files from a user's.
// "<file>.saving-" and three numbers alone is also what a dated copy of the file is called
// ("Simulator.ini.saving-2025-01-15"), and the sweeps never touch a user's file.
constexpr char kTemporaryEnd[] = ".unfinished-save";

// A name beside the target that no other save (of this process or another) uses.
QByteArray TemporaryName(const QByteArray& target, int attempt) {
    static std::atomic<unsigned> made{0};
    return target + kSavingMark + QByteArray::number(static_cast<qint64>(getpid())) + "-" +
           QByteArray::number(++made) + "-" + QByteArray::number(attempt) + kTemporaryEnd;
}

// A number as TemporaryName writes it: digits, no sign, no leading zero.
bool IsWrittenNumber(const QByteArray& number) {
    if (number.isEmpty() || (number.size() > 1 && number[0] == '0')) return false;
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when name is a save's temporary ("<file>.saving-<pid>-<n>-<attempt>.unfinished-save")
// of the file named file, or of any file when file is empty.
bool IsTemporaryName(const QByteArray& name, const QByteArray& file) {
    if (!name.endsWith(kTemporaryEnd)) return false;
    const QByteArray stem = name.chopped(qsizetype(std::strlen(kTemporaryEnd)));
    const qsizetype mark = file.isEmpty() ? stem.lastIndexOf(kSavingMark) : file.size();
    if (mark <= 0) return false;
    if (!file.isEmpty() && !stem.startsWith(file + kSavingMark)) return false;
    const QList<QByteArray> numbers =
        stem.mid(mark + qsizetype(std::strlen(kSavingMark))).split('-');
    return numbers.size() == 3 && std::all_of(numbers.begin(), numbers.end(), IsWrittenNumber);
}

// The stale temporaries of the file named file in folder (of every file when file is empty).
void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& file) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    // Gathered first: a folder changed while it is read may skip entries.
    std::vector<QByteArray> found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (IsTemporaryName(name, file)) found.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    // A writer locks its temporary from the moment it makes it until it has renamed or removed
    // it, and the system lets go of the lock when the writer ends, however it ends. The pid in
    // the name is not trusted: pids are reused, and programs in two containers that share a
    // folder see different ones.
    for (const QByteArray& path : found) RemoveUnheldFile(path);
}

// Locks a new temporary for as long as its save writes it, so that no other save takes it
// for stale. False when a cleaner took it for stale in the moment between its making and the
// lock, and removed it: the save makes another. Where the file system has no locks the save
// goes on unlocked (and no temporary is taken for stale there either).
bool HoldAsWriter(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return true;
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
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

    // What earlier saves of this file left when their programs ended during them goes first.
    const qsizetype slash = target.lastIndexOf('/');
    RemoveStaleTemporaries(slash < 0    ? QByteArray(".")
                           : slash == 0 ? "/"
                                        : target.left(slash),
                           target.mid(slash + 1));

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(target, attempt);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Fail(why, errno);
        if (fd >= 0 && !HoldAsWriter(fd)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return Fail(why, EEXIST);
    // A second descriptor keeps the lock through the rename: the writing one is closed
    // before it, as its close may report the last write's failure.
    const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);

    int error = 0;
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    if (!error && !WriteAll(fd, bytes)) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
    if (error) ::unlink(temporary.constData());
    if (hold >= 0) ::close(hold);
    if (error) return Fail(why, error);
    // The rename itself reaches the disk with the folder; the file is saved either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(TargetOf(path)).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void RemoveStaleSaveTemporaries(const QString& folder) {
    if (!folder.isEmpty()) RemoveStaleTemporaries(QFile::encodeName(folder), {});
}

}  // namespace win
