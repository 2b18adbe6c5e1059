#pragma once
// The file behind a platform store (registry, profile): one JSON document in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config, + "/observatory-platform/").
//
// - Load() reads the file when it changed on disk since the last read, so two programs
//   that share a store see each other's writes.
// - Update() reads the file, changes the document and writes it back (a temporary file
//   renamed over the store: atomic) while it holds the store's lock file, so two programs
//   that change one store at once lose neither change, and a crash never leaves half a
//   file. A lock file that no live process holds (its program ended, however it ended, and
//   whatever the file holds) is taken over. When the lock cannot be had in time nothing is
//   written and the failure is reported; after such a wait the next writes wait only a moment,
//   until one has the lock again, so a program that hangs holding it cannot hold up a start.
// - A file that is not a JSON object is damaged: it is renamed aside (".damaged-" and the
//   date and time), reported once through the store reporter, and the store starts empty.
//   Nothing is silently emptied.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace win {

// Where store problems (a damaged file kept aside, a file that cannot be written) are
// reported. Reports made before a reporter is installed are kept and handed over when one
// is installed; each is also written to standard error at once.
using StoreProblemReporter = std::function<void(const std::string& text)>;
void SetStoreProblemReporter(StoreProblemReporter reporter);
void ReportStoreProblem(const std::string& text);
// How many store writes (Update) were refused since the program started, reported or not: a
// caller whose write goes through code that does not answer compares the count before and
// after to learn whether it was stored.
uint64_t RefusedStoreWrites();

// $XDG_CONFIG_HOME (or ~/.config) + "/observatory-platform".
QString PlatformConfigFolder();

class StoreFile {
  public:
    // fileName: the file's name inside PlatformConfigFolder() (e.g. "registry.json").
    explicit StoreFile(QString fileName);

    // The document as it is on disk now (empty when there is no file yet).
    const QJsonObject& Load();
    // Reads the store afresh, applies change to it and writes it, all under the lock;
    // false (reported once until a write succeeds) when the lock cannot be had within
    // lockWaitMs or the file system refuses. An error that change raises leaves the store
    // as it was.
    bool Update(const std::function<void(QJsonObject& document)>& change);
    // How long Update waits for another writer's lock (ms; tests shorten it), and how long once
    // a wait has failed, until a write has the lock again.
    static inline int lockWaitMs = 2000;
    static inline int lockWaitAfterFailureMs = 200;
    QString Path() const;

  private:
    void ReadFromDisk();
    bool Report(const QString& why);
    QString fileName_;
    QJsonObject doc_;
    bool loaded_ = false;
    QDateTime stamp_;
    qint64 size_ = -1;
    bool writeFailureReported_ = false;
    bool lockWaitFailed_ = false;
};

}  // namespace win
