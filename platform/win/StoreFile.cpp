#include "platform/win/StoreFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/win/FileSave.h"
#include "platform/win/LockFile.h"

namespace win {
namespace {
struct ReporterState {
    StoreProblemReporter reporter;
    std::vector<std::string> pending;
};
ReporterState& Reporting() {
    static ReporterState s;
    return s;
}
uint64_t refusedWrites = 0;

// The lock file of a store, taken within waitMs. Only a live process keeps it: one left by a
// process that ended is taken over at once, whatever it holds (HeldLockFile).
HeldLockFile::Outcome TakeLock(HeldLockFile& lock, int waitMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const HeldLockFile::Outcome outcome = lock.TryLock();
        if (outcome != HeldLockFile::Outcome::Held || waited.elapsed() >= waitMs) return outcome;
        QThread::msleep(10);
    }
}
}  // namespace

void SetStoreProblemReporter(StoreProblemReporter reporter) {
    ReporterState& s = Reporting();
    s.reporter = std::move(reporter);
    if (!s.reporter) return;
    std::vector<std::string> pending;
    pending.swap(s.pending);
    for (const std::string& text : pending) s.reporter(text);
}

void ReportStoreProblem(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    ReporterState& s = Reporting();
    if (s.reporter)
        s.reporter(text);
    else
        s.pending.push_back(text);
}

uint64_t RefusedStoreWrites() {
    return refusedWrites;
}

QString PlatformConfigFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/observatory-platform";
}

StoreFile::StoreFile(QString fileName) : fileName_(std::move(fileName)) {}

QString StoreFile::Path() const {
    return PlatformConfigFolder() + "/" + fileName_;
}

const QJsonObject& StoreFile::Load() {
    const QFileInfo info(Path());
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (!loaded_ || stamp != stamp_ || size != size_) ReadFromDisk();
    return doc_;
}

void StoreFile::ReadFromDisk() {
    const QString path = Path();
    loaded_ = true;
    doc_ = QJsonObject();
    QFile file(path);
    if (!file.exists()) {
        stamp_ = QDateTime();
        size_ = -1;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ReportStoreProblem("Could not read " + path.toStdString() + ": " +
                           file.errorString().toStdString() + "; defaults are used.");
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError err{};
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &err);
    if (err.error == QJsonParseError::NoError && parsed.isObject()) {
        doc_ = parsed.object();
        const QFileInfo info(path);
        stamp_ = info.lastModified();
        size_ = info.size();
        return;
    }
    // Damaged: keep it aside under a new name and go on with an empty store.
    const QString aside =
        path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
    const bool kept = QFile::rename(path, aside);
    ReportStoreProblem(
        "The store file " + path.toStdString() + " is damaged (" + err.errorString().toStdString() +
        "); " +
        (kept ? "it was kept as " + aside.toStdString() : std::string("it was left in place")) +
        " and defaults are used.");
    stamp_ = QDateTime();
    size_ = -1;
}

bool StoreFile::Update(const std::function<void(QJsonObject& document)>& change) {
    const QString path = Path();
    if (!QDir().mkpath(PlatformConfigFolder())) return Report("the folder cannot be created");
    HeldLockFile lock(path + ".lock");
    // A holder that kept the lock through a whole wait does not let go soon (a program that
    // hangs): later writes wait only a moment for it, until one has the lock again.
    const int wait = lockWaitFailed_ ? std::min(lockWaitMs, lockWaitAfterFailureMs) : lockWaitMs;
    switch (TakeLock(lock, wait)) {
        case HeldLockFile::Outcome::Taken:
            break;
        case HeldLockFile::Outcome::CannotMake:
            return Report("its lock file " + path + ".lock cannot be made (" + lock.Reason() + ")");
        case HeldLockFile::Outcome::Held:
            lockWaitFailed_ = true;
            return Report("another program holds its lock file " + path + ".lock");
    }
    lockWaitFailed_ = false;
    // Read under the lock: another program's write since the last read is kept.
    ReadFromDisk();
    QJsonObject document = doc_;
    change(document);
    QString why;
    if (SaveWholeFile(path, QJsonDocument(document).toJson(QJsonDocument::Indented), &why)) {
        doc_ = document;
        const QFileInfo info(path);
        stamp_ = info.lastModified();
        size_ = info.size();
        loaded_ = true;
        writeFailureReported_ = false;  // a later failure is news again
        return true;
    }
    return Report(why);
}

bool StoreFile::Report(const QString& why) {
    ++refusedWrites;
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        ReportStoreProblem("Could not write " + Path().toStdString() + ": " + why.toStdString());
    }
    return false;
}

}  // namespace win
