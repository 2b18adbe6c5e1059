/*
 * Reads and writes the System Profile kept in the active System file, converting between Qt
 * strings and the plain strings the core parses. Reading decodes the file, splits it into header
 * lines and records through the core, and leaves both lists empty when the file is missing or
 * unreadable. The means come from the core, and any failure there becomes a shown and logged
 * report. Both writers build the full new content in memory and pass it to one whole-file save,
 * whose failure raises a path/file-access VbError.
 */
#include "vcurve/modProfile.h"

#include <QFile>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/FileSave.h"

namespace {

constexpr const char* kCrLfBytes = "\r\n";

// Raises the numbered runtime error. It is marked noreturn so callers need no value after it.
[[noreturn]] void RaiseFile(int32_t number) {
    vb::RaiseRuntimeError(number);
}

// The whole file as raw bytes. A missing file raises file-not-found, and one that cannot be opened
// raises path/file-access.
QByteArray ReadAllBytes(const QString& file) {
    QFile f(file);
    if (!f.exists()) RaiseFile(vb::kErrFileNotFound);
    if (!f.open(QIODevice::ReadOnly)) RaiseFile(vb::kErrPathFileAccess);
    return f.readAll();
}

// Bytes from the start up to and including the first line that contains "[Data]" and its
// line end. A file without such a line gets its own text, a line break when it lacks one,
// and a "[Data]" line.
QByteArray HeaderBytes(const QByteArray& bytes) {
    // Walks line by line. For "A=1\r\n[Data]\r\nr1\r\n", the first line spans bytes 0–4 and the
    // second spans 5–12 and holds the marker, so the header is the first 13 bytes.
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // A last line without '\n' ends at the end of the data. The check below then adds CR LF so
        // that records start on a line of their own.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (bytes.mid(start, next - start).contains(vcurve::kProfileDataLine)) {
            QByteArray header = bytes.left(next);
            if (!header.endsWith('\n')) header += kCrLfBytes;
            return header;
        }
        start = next;
    }
    QByteArray header = bytes;
    // An empty file gives only the data line and CR LF. A non-empty one without a final break gets
    // one first, so the data line starts fresh.
    if (!header.isEmpty() && !header.endsWith('\n')) header += kCrLfBytes;
    return header + vcurve::kProfileDataLine + kCrLfBytes;
}

// Saves the System file whole (see platform/win/FileSave.h): a failed save leaves it as it was.
void SaveSystemFile(const QString& systemFile, const QByteArray& bytes) {
    // A false answer from the save becomes the path/file-access error.
    if (!win::SaveWholeFile(systemFile, bytes)) RaiseFile(vb::kErrPathFileAccess);
}

}  // namespace

std::vector<std::string> ToCoreRecords(const QStringList& records) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(records.size()));
    for (const QString& s : records) out.push_back(s.toStdString());
    return out;
}

QStringList FromCoreRecords(const std::vector<std::string>& records) {
    QStringList out;
    for (const std::string& s : records) out.append(QString::fromStdString(s));
    return out;
}

void ReadSystemFileData(QStringList& headerLines, QStringList& records) {
    // Refreshes the global path and name first, so the file read is the one currently chosen.
    GetSystemNameAndPath(strSystemPath, strSystemFileName);
    headerLines.clear();
    records.clear();
    const QString file = strSystemPath + strSystemFileName;
    if (!FileExists(file)) {
        Services().AddToLog("ini file does not exist");
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Services().AddToLog("ini file could not be read: " + file);
        return;
    }
    // Lets pending messages run before the bytes are decoded and split.
    Services().Pump();
    // Decoded as local 8-bit text, the same encoding the writers below use for records.
    const QString text = QString::fromLocal8Bit(f.readAll());
    const vcurve::SystemFileParts parts =
        vcurve::SplitSystemFileLines(vcurve::SplitTextLines(text.toStdString()));
    headerLines = FromCoreRecords(parts.header);
    records = FromCoreRecords(parts.records);
}

bool GetMeanSlope(const QStringList& records, vcurve::ProfileMeans& means) {
    const vcurve::ProfileMeansResult r = vcurve::ComputeProfileMeans(ToCoreRecords(records));
    if (r.status == vcurve::ProfileMeansStatus::Ok) {
        means = r.means;
        return true;
    }
    // The core's number, source and description are rebuilt into a VbError so the report has the
    // common "Error n: description" form.
    const vb::VbError e(r.errorNumber, r.errorSource, r.errorDescription);
    strErrorMessage = QString::fromStdString(vb::ErrorReportText(e, "modUtility sub GetMeanSlope"));
    Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    Services().AddToLog(strErrorMessage);
    boolOperationFailed = true;
    return false;
}

QString ProfileBackupFileName(const QString& systemFile) {
    // "Main.ini" gives "Main.old". qMin keeps a name shorter than three characters from being
    // chopped past its start, so "ab" gives "old".
    return systemFile.chopped(qMin<qsizetype>(3, systemFile.size())) + "old";
}

void AppendProfileRecord(const QString& systemFile, const QString& record) {
    const QByteArray existing = ReadAllBytes(systemFile);
    QByteArray bytes;
    // The break goes after the existing bytes, which stay unchanged, only when the last line lacks
    // one.
    if (!existing.isEmpty() && !existing.endsWith('\n')) bytes += kCrLfBytes;
    const vcurve::SystemFileParts parts = vcurve::SplitSystemFileLines(
        vcurve::SplitTextLines(QString::fromLocal8Bit(existing).toStdString()));
    // The file counts as having its data line when the last header line holds it.
    const bool hasDataLine =
        !parts.header.empty() &&
        parts.header.back().find(vcurve::kProfileDataLine) != std::string::npos;
    if (!hasDataLine) bytes += QByteArray(vcurve::kProfileDataLine) + kCrLfBytes;
    bytes += record.toLocal8Bit() + kCrLfBytes;
    // The record is added by saving the file whole: a failed save adds no part of it.
    SaveSystemFile(systemFile, existing + bytes);
}

bool RewriteProfileRecords(const QString& systemFile, const QStringList& records,
                           const QString& label) {
    try {
        // A missing file raises before any backup is made.
        if (!FileExists(systemFile)) RaiseFile(vb::kErrFileNotFound);
        FileSaveAs(systemFile, ProfileBackupFileName(systemFile));
        PauseWithDoEvents();
        // The header as it is now: settings written meanwhile are kept.
        const QByteArray header = HeaderBytes(ReadAllBytes(systemFile));
        QByteArray bytes = header;
        // Records follow the header in the given order, each ending in CR LF. An empty list leaves
        // just the header.
        for (const QString& r : records) bytes += r.toLocal8Bit() + kCrLfBytes;
        SaveSystemFile(systemFile, bytes);
        return true;
    } catch (const vb::VbError& e) {
        // Only VbError is caught, and the report carries the caller's label.
        strErrorMessage = QString::fromStdString(vb::ErrorReportText(e, label.toStdString()));
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
        return false;
    }
}
