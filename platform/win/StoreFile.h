#pragma once
// The file behind a platform store (registry, profile): one JSON document in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config, + "/observatory-platform/").
//
// - Load() reads the file when it changed on disk since the last read, so two programs
//   that share a store see each other's writes.
// - Save() writes a temporary file and renames it over the store (atomic), under a lock
//   file, so a crash or a second writer never leaves half a file.
// - A file that is not a JSON object is damaged: it is renamed aside (".damaged-" and the
//   date and time), reported once through the store reporter, and the store starts empty.
//   Nothing is silently emptied.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <string>

namespace win {

// Where store problems (a damaged file kept aside, a file that cannot be written) are
// reported. Reports made before a reporter is installed are kept and handed over when one
// is installed; each is also written to standard error at once.
using StoreProblemReporter = std::function<void(const std::string& text)>;
void SetStoreProblemReporter(StoreProblemReporter reporter);
void ReportStoreProblem(const std::string& text);

// $XDG_CONFIG_HOME (or ~/.config) + "/observatory-platform".
QString PlatformConfigFolder();

class StoreFile {
  public:
    // fileName: the file's name inside PlatformConfigFolder() (e.g. "registry.json").
    explicit StoreFile(QString fileName);

    // The document as it is on disk now (empty when there is no file yet).
    const QJsonObject& Load();
    // Writes the document; false (reported once per store) when the file system refuses.
    bool Save(const QJsonObject& document);
    QString Path() const;

  private:
    void ReadFromDisk();
    QString fileName_;
    QJsonObject doc_;
    bool loaded_ = false;
    QDateTime stamp_;
    qint64 size_ = -1;
    bool writeFailureReported_ = false;
};

}  // namespace win
