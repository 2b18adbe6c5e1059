/*
 * Routes open and print requests either to the desktop (its URL opener, or a detached print
 * command) or, while recording is on, into a process-wide list where each one counts as a success.
 * The print path is made absolute before either branch is taken, so recorded and real requests
 * carry the same path.
 */
#include "platform/win/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace win {
namespace {
struct ShellState {
    bool recording = false;
    std::vector<ShellRequest> requests;
};
ShellState& State() {
    static ShellState s;
    return s;
}

// The print command of the desktop (CUPS).
constexpr const char* kPrintCommand = "lp";
}  // namespace

bool ShellOpenDocument(const std::string& path) {
    if (State().recording) {
        // The path is recorded as given, with no working folder.
        State().requests.push_back({"open", path, {}});
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool ShellPrintDocument(const std::string& path, const std::string& workingFolder) {
    // An absolute path never starts with "-", so the document cannot pass for an option.
    const QString folder = QString::fromStdString(workingFolder);
    const QString document =
        QFileInfo(QDir(folder), QString::fromStdString(path)).absoluteFilePath();
    if (State().recording) {
        State().requests.push_back({"print", document.toStdString(), workingFolder});
        return true;
    }
    // True means only that lp started, not that the document printed.
    return QProcess::startDetached(kPrintCommand, {document}, folder);
}

void SetShellRecording(bool recording) {
    State().recording = recording;
}
const std::vector<ShellRequest>& ShellRequests() {
    return State().requests;
}
void ClearShellRequests() {
    // The recording flag is left as it is.
    State().requests.clear();
}

}  // namespace win
