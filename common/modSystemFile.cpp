#include "common/modSystemFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <vector>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileSave.h"
#include "platform/win/PrivateProfile.h"

QString strSystemPath;
QString strSystemFileName;
QString strSystemName;

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr double kHasDataErrorSeconds = 5;

// One line of the template: a section header, an empty line (no key), or a key with its
// value; the Optec focuser's variant may differ in both.
struct TemplateLine {
    const char* key;
    const char* value = "";
    const char* optecKey = nullptr;  // nullptr: the same key
    const char* optecValue = nullptr;
};

// The template in its order. Values with a "." are written with the program's separator.
const std::vector<TemplateLine>& TemplateLines() {
    static const std::vector<TemplateLine> lines = {
        {"[Config]"},
        {"MoveDirection", "Out"},
        {"SettleTime", "0"},
        {"BestFocusSampleLimit", "5"},
        {"NearFocusHFD", "10", nullptr, "8"},
        {"FocusStartHFD", "20", nullptr, "12"},
        {"StartFocusType", "2"},
        {"SubFrameWidth", "100"},
        {"Exposure", "0.11"},
        {"HighHFDLimit", "40", nullptr, "30"},
        {"LowHFDLimit", "10", nullptr, "8"},
        {"VcurveSteps", "30"},
        {"VcurveHalfWidth", "1500"},
        {"VcurveStepIncr", "100"},
        {"InitialFocusPosition", ""},
        {"PreviousFocus", ""},
        {"WizardVCurveStartHFD", "40", nullptr, "20"},
        {"TempMovingAvg", "5"},
        {"TempLogInterval", "0.5"},
        {"ConvergenceSteps", "2"},
        {"ConvergenceSamples", "5"},
        {"MaxSkew", "1"},
        {"FocusConvergenceEnable", "0", "FocusPlotEnable", "1"},
        {"ShowConvergencePlot", "1", "ShowFocusPlot", "1"},
        {"CameraDelay", "0"},
        {"CameraDownloadTimeout", "0"},
        {"CCDCentralRegionEnable", "0"},
        {"CCDCentralRegionWidthPercent", "75"},
        {"FocusRoutineReturnToStartPositionEnable", "1"},
        {"FocusRoutineMaxHFD", "6.0"},
        {"DimStarDetectionEnable", "1"},
        {"DimStarDetectionMaximumExposure", "32"},
        {"DimStarDetectionExposureMultiplier", "2"},
        {"DimStarDetectionMinimumFlux", "20000"},
        {nullptr},
        {"[User]"},
        {"FailAttempts", "3"},
        {"FailTimer", "5"},
        {"MsgDisplayTime", "5"},
        {nullptr},
        {"[System]"},
        {"RightSlope", ""},
        {"LeftSlope", " "},
        {"PosIntercept", ""},
        {nullptr},
        {kDataSectionLine},
    };
    return lines;
}

// Writes bytes to a new file in one piece (a temporary file renamed into place), so that no
// reader ever meets half a System file. False, and a line in the log, when the file system
// refuses.
bool WriteNewFile(const QString& path, const QByteArray& bytes) {
    if (win::SaveWholeFile(path, bytes)) return true;
    Services().AddToLog("Could not write to file " + path);
    return false;
}

void ReportHasDataError(const vb::VbError& e) {
    strErrorMessage =
        QString::fromStdString(vb::ErrorReportText(e, " modUtility sub MySystemIniHasData"));
    Services().ShowPopupMessage(strErrorMessage, kHasDataErrorSeconds);
    Services().AddToLog(strErrorMessage);
}

QStringList SplitLines(const QByteArray& bytes) {
    QStringList lines = QString::fromLocal8Bit(bytes).split('\n');
    for (QString& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

// A control character that no text file of ours holds (tab, CR and LF are text).
bool IsBinary(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
}
}  // namespace

QString DefaultSystemTemplateText(bool optecFocuser, const QString& decimalSeparator) {
    QString text;
    for (const TemplateLine& l : TemplateLines()) {
        if (l.key && l.key[0] == '[') {
            text += l.key;
        } else if (l.key) {
            const char* key = optecFocuser && l.optecKey ? l.optecKey : l.key;
            QString value = optecFocuser && l.optecValue ? l.optecValue : l.value;
            value.replace('.', decimalSeparator);
            text += QString(key) + " = " + value;
        }
        text += kCrLf;
    }
    return text;
}

void WriteDefaultSystemTemplate(const QString& folder, const QString& name) {
    const QString path = JoinPath(folder, name);
    if (FileExists(path)) return;
    const QString text =
        DefaultSystemTemplateText(strFocuserProgID == kOptecFocuserProgId, strDecimalSeparator);
    WriteNewFile(path, (text + kCrLf).toLocal8Bit());  // a failure leaves it missing
}

void EnsureSystemFile(const QString& folder, const QString& name) {
    const QFileInfo file(JoinPath(folder, name));
    // Only a file that is missing from a folder that exists is made; anything else (the file
    // is there, or its folder is not) stays as it is.
    if (file.exists() || !file.dir().exists()) return;
    WriteDefaultSystemTemplate(JoinPath(strDataFolder, ""), kDefaultSystemFileName);
    QFile source(JoinPath(strDataFolder, kDefaultSystemFileName));
    if (!source.open(QIODevice::ReadOnly)) return;  // no template: no System file either
    WriteNewFile(file.filePath(), source.readAll() + kCrLf);
}

void GetSystemNameAndPath(QString& path, QString& name) {
    name = Services().GetProfileValue("System Name", "");
    // A stored name with a folder part keeps only its file name.
    const qsizetype separator = std::max(name.lastIndexOf('\\'), name.lastIndexOf('/'));
    if (separator >= 0) {
        name = name.mid(separator + 1);
        Services().SaveProfileValue("System Name", name);
    }
    path = ToPosixPath(Services().GetProfileValue("System Path", strDataFolder));
    if (!path.endsWith('/')) {
        path += '/';
        Services().SaveProfileValue("System Path", path);
    }
}

bool MySystemIniHasData() {
    GetSystemNameAndPath(strSystemPath, strSystemFileName);
    const QString path = strSystemPath + kMySystemFileName;
    if (!FileExists(path)) {
        Services().AddToLog("MySystem.ini file does not exist");
        return false;
    }
    QFile f(path);
    if (f.size() > win::kMaxProfileFileBytes) {
        Services().AddToLog("MySystem.ini is " + QString::number(f.size()) +
                            " bytes long, more than a System file may be; it is not read");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        ReportHasDataError(vb::VbError(vb::kErrPathFileAccess, vb::AppTitle(),
                                       vb::RuntimeErrorDescription(vb::kErrPathFileAccess)));
        return false;
    }
    // Records are the non-empty lines after the first line that holds "[Data]", as the
    // profile's reader takes them; without one there are none.
    bool inData = false;
    for (const QString& line : SplitLines(f.readAll())) {
        if (inData && !line.isEmpty()) return true;
        if (win::StartsProfileRecords(line.toStdString())) inData = true;
    }
    return false;
}

bool SystemFileNumber(const QString& text, double& value) {
    const std::string t = text.toStdString();
    if (!vb::IsNumericText(t, ',')) return false;  // "." is always accepted too
    value = vb::CDblText(t, ',');
    return true;
}

QString SystemFileProblem(const QString& file) {
    QFile f(file);
    if (!f.exists()) return {};
    if (f.size() > win::kMaxProfileFileBytes)
        return QString(
                   "it is %1 bytes long, more than a System file may be (%2); it is not "
                   "read")
            .arg(f.size())
            .arg(win::kMaxProfileFileBytes);
    if (!f.open(QIODevice::ReadOnly)) return "it cannot be read";
    const QByteArray bytes = f.readAll();
    if (std::any_of(bytes.begin(), bytes.end(), IsBinary)) return "it holds binary data";
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n') continue;
        if (i - lineStart > kMaxSystemFileLine)
            return QString("it has a line of %1 characters").arg(i - lineStart);
        lineStart = i + 1;
    }
    // The three settings sections, before the records.
    QStringList missing{"Config", "User", "System"};
    for (const QString& line : SplitLines(bytes)) {
        if (win::StartsProfileRecords(line.toStdString())) break;
        const QString t = line.trimmed();
        if (!t.startsWith('[')) continue;
        const QString section = t.mid(1, t.indexOf(']') - 1).trimmed();
        missing.removeIf(
            [&](const QString& s) { return s.compare(section, Qt::CaseInsensitive) == 0; });
    }
    if (!missing.isEmpty()) return "it has no [" + missing.first() + "] section";
    return {};
}
