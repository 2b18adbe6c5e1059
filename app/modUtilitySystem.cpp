#include "app/modUtilitySystem.h"

#include <QGuiApplication>
#include <QScopedValueRollback>
#include <cmath>
#include <vector>

#include "app/frmMain.h"
#include "app/modFeatureEntries.h"
#include "common/OperationBounds.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace {
constexpr double kLoadErrorSeconds = 5;
// What an absent delay or time-out reads as, before it becomes 0 and is written back.
constexpr const char* kAbsentSeconds = "-999";
constexpr double kAbsentSecondsValue = -999;
// The three start options "Current Pos.", "Position" and "HFD".
constexpr int kLastStartFocusType = 2;
constexpr const char* kDefaultStartFocusType = "2";

// True while a damaged System file is being loaded: what its values would write back waits
// for the user's save.
bool boolSystemWritesHeld = false;

// True while GetSystemData fills the main window's controls from a file.
bool boolSystemLoading = false;

// How a key of the System file meets its control.
enum class Kind {
    Text,            // a text box, its text as stored
    Exposure,        // txtExposure as Text, its number brought into the focus exposure's range
    Number,          // a text box, saved as the number it holds in its shortest form
    Check,           // a check box, "0" or "1"
    Combo,           // the text of cmbTgtStarBin
    MoveDirection,   // optIn / optOut
    StartFocusType,  // the selected optStart button
    ExposureDelay,   // sngExposureDelay, loaded only
    DownloadTimeout  // sngCameraDownloadTimeout, loaded only
};

struct SystemKey {
    int row;
    const char* section;
    const char* key;
    const char* defaultValue;  // nullptr: the exposure's default, written with the locale
    Kind kind;
    vb::VbTextBox* frmMain::*text = nullptr;
    vb::VbCheckBox* frmMain::*check = nullptr;
};

// The keys in the order GetSystemData loads them.
const std::vector<SystemKey>& SystemKeys() {
    static const std::vector<SystemKey> keys = {
        {1, "Config", "Exposure", nullptr, Kind::Exposure, &frmMain::txtExposure},
        {2, "Config", "BestFocusSampleLimit", "5", Kind::Text, &frmMain::txtBestFocusSamplesLimit},
        {3, "Config", "NearFocusHFD", "10", Kind::Text, &frmMain::txtNearFocusHFD},
        {4, "Config", "SubFrameWidth", "100", Kind::Text, &frmMain::txtSubFrameWidth},
        {5, "Config", "FocusStartHFD", "20", Kind::Text, &frmMain::txtInitialFocusHFD},
        {6, "Config", "InitialFocusPosition", "", Kind::Text, &frmMain::txtInitFocusPosition},
        {7, "Config", "PreviousFocus", "", Kind::Text, &frmMain::txtBestFocus},
        {8, "Config", "TgtStarBin", "2", Kind::Combo},
        {9, "Config", "MoveDirection", "Out", Kind::MoveDirection},
        {10, "Config", "SettleTime", "0", Kind::Text, &frmMain::txtSettleTime},
        {11, "Config", "CameraDelay", kAbsentSeconds, Kind::ExposureDelay},
        {12, "Config", "CameraDownloadTimeout", kAbsentSeconds, Kind::DownloadTimeout},
        {13, "User", "MsgDisplayTime", "5", Kind::Text, &frmMain::txtMsgDisplayTime},
        {14, "Config", "StartFocusType", kDefaultStartFocusType, Kind::StartFocusType},
        {15, "System", "LeftSlope", "", Kind::Text, &frmMain::txtLeftSlope},
        {16, "System", "RightSlope", "", Kind::Text, &frmMain::txtRightSlope},
        {17, "System", "PosIntercept", "", Kind::Text, &frmMain::txtPosInt},
        {18, "User", "FocusRoutineFailAttempts", "3", Kind::Text, &frmMain::txtFailAttempts},
        {19, "User", "FocusRoutineFailTimer", "5", Kind::Text, &frmMain::txtFailTimer},
        {20, "Config", "FocusRoutineMaxHFD", "6", Kind::Text, &frmMain::txtMaxHFD},
        {21, "Config", "DimStarDetectionExposureMultiplier", "2", Kind::Text,
         &frmMain::txtExposureMultiplier},
        {22, "Config", "FocusRoutineReturnToStartPositionEnable", "1", Kind::Check, nullptr,
         &frmMain::chkReturnFocusPos},
        {23, "Config", "DimStarDetectionEnable", "1", Kind::Check, nullptr,
         &frmMain::chkDimStarEnable},
        {24, "Config", "DimStarDetectionMinimumFlux", "20000", Kind::Text, &frmMain::txtMinFlux},
        {25, "Config", "CCDCentralRegionEnable", "0", Kind::Check, nullptr,
         &frmMain::chkUseCCDCentralRegion},
        {26, "Config", "CCDCentralRegionWidthPercent", "75", Kind::Text,
         &frmMain::txtCentralRegionWidthPercent},
        {27, "Config", "DimStarDetectionMaximumExposure", "32", Kind::Number,
         &frmMain::txtMaxDimStarExposure},
        {28, "Config", "FocusConvergenceSteps", "2", Kind::Number, &frmMain::txtConvergenceSteps},
        {29, "Config", "FocusConvergenceSamples", "5", Kind::Number,
         &frmMain::txtConvergenceSamples},
        {30, "Config", "FocusConvergenceMaxSkew", "1", Kind::Number, &frmMain::txtMaxSkew},
        {31, "Config", "FocusConvergenceEnable", "0", Kind::Check, nullptr,
         &frmMain::chkFocusConvergenceEnable},
    };
    return keys;
}

// The rows in the order SaveSystemData writes them (the delays are not saved).
constexpr int kSaveOrder[] = {2,  3,  4,  1,  5,  6,  7,  9,  10, 8,  22, 18, 19, 20, 21,
                              23, 24, 25, 27, 28, 29, 30, 31, 26, 14, 13, 15, 16, 17};

const SystemKey& Row(int row) {
    return SystemKeys()[static_cast<size_t>(row - 1)];
}

// Runs the steps of a load or save: a step that fails is skipped, and the first failure
// makes the file from the template when it is missing.
class Steps {
  public:
    Steps(QString path, QString name) : path_(std::move(path)), name_(std::move(name)) {}
    template <typename F>
    void Run(F&& step) {
        try {
            step();
        } catch (const vb::VbError&) {
            if (failed_) return;
            failed_ = true;
            EnsureSystemFile(path_, name_);
        }
    }

  private:
    QString path_, name_;
    bool failed_ = false;
};

// The hourglass for the length of a load.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Holds the write-backs of a load while it runs.
class HeldWrites {
  public:
    explicit HeldWrites(bool hold) : before_(boolSystemWritesHeld) { boolSystemWritesHeld = hold; }
    ~HeldWrites() { boolSystemWritesHeld = before_; }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

  private:
    bool before_;
};

QString Read(const SystemKey& k, const QString& defaultValue) {
    return iniGetData(k.section, k.key, defaultValue, strSystemIniFile);
}

double NumberOrRaise(const QString& text) {
    double v = 0;
    if (!SystemFileNumber(text, v)) vb::RaiseRuntimeError(vb::kErrTypeMismatch);
    return v;
}

int WholeNumberOrRaise(const QString& text) {
    return vb::CInt(NumberOrRaise(text));
}

// A delay or time-out in seconds; an absent one becomes 0 and is written as "0".
float LoadSeconds(const SystemKey& k) {
    double v = NumberOrRaise(Read(k, k.defaultValue));
    if (v == kAbsentSecondsValue) {
        v = 0;
        PutActiveSystemValue(k.section, k.key, "0");
    }
    return vb::CSng(v);
}

// A hand-edited or damaged file's exposure would reach the camera as it stands: a number out of
// the focus exposure's range is brought into it, a text that is no number becomes the default
// exposure, either logged. An empty box is left to the operations' entry checks.
void BoundLoadedExposure(frmMain& f, const SystemKey& k) {
    const QString text = f.txtExposure->Text();
    if (text.trimmed().isEmpty()) return;
    double seconds = std::nan("");
    SystemFileNumber(text, seconds);
    if (kvlimits::InRange(kvlimits::kFocusExposure, seconds)) return;
    const double used = kvlimits::IntoRange(kvlimits::kFocusExposure, seconds);
    f.txtExposure->SetText(QString::fromStdString(vb::Format(used, "0.00")));
    LogBroughtIntoRange(QString("System file ") + k.key, text, kvlimits::kFocusExposure,
                        f.txtExposure->Text());
}

void LoadKey(frmMain& f, const SystemKey& k) {
    switch (k.kind) {
        case Kind::Text:
        case Kind::Exposure:
        case Kind::Number: {
            const QString fallback = k.defaultValue
                                         ? QString(k.defaultValue)
                                         : QString::fromStdString(vb::Format(0.11, "0.00"));
            vb::VbTextBox* box = f.*k.text;
            box->SetText(Read(k, fallback));
            // What the file holds is where a validated box's failing entries fall back to.
            if (FindEntryRule(box->objectName()))
                f.lastPassedEntry[box->objectName()] = box->Text();
            if (k.kind == Kind::Exposure) BoundLoadedExposure(f, k);
            break;
        }
        case Kind::Check:
            (f.*k.check)->SetValue(WholeNumberOrRaise(Read(k, k.defaultValue)));
            break;
        case Kind::Combo:
            f.cmbTgtStarBin->SetText(Read(k, k.defaultValue));
            break;
        case Kind::MoveDirection: {
            const QString v = Read(k, k.defaultValue);
            if (v == "In") {
                f.optIn->SetValue(true);
                break;
            }
            f.optOut->SetValue(true);
            if (v != "Out") PutActiveSystemValue(k.section, k.key, "Out");
            break;
        }
        case Kind::StartFocusType: {
            double v = 0;
            if (!SystemFileNumber(Read(k, k.defaultValue), v) || v < 0 || v > kLastStartFocusType) {
                v = kLastStartFocusType;
                PutActiveSystemValue(k.section, k.key, kDefaultStartFocusType);
            }
            f.optStart[vb::CInt(v)]->SetValue(true);
            break;
        }
        case Kind::ExposureDelay:
            sngExposureDelay = LoadSeconds(k);
            break;
        case Kind::DownloadTimeout:
            sngCameraDownloadTimeout = LoadSeconds(k);
            break;
    }
}

int SelectedStartFocusType(const frmMain& f) {
    for (const auto& [index, button] : f.optStart.Items())
        if (button->Value()) return index;
    return 0;
}

// A validated box whose entry fails its check saves the last value that passed instead.
bool SaveFailedEntry(const frmMain& f, const SystemKey& k) {
    if (!k.text) return false;
    const vb::VbTextBox* box = f.*k.text;
    const EntryRule* rule = FindEntryRule(box->objectName());
    if (!rule || PassedEntryValue(*rule, box->Text())) return false;
    const auto last = f.lastPassedEntry.find(box->objectName());
    if (last != f.lastPassedEntry.end())
        iniPutData(k.section, k.key, last->second, strSystemIniFile);
    return true;
}

void SaveKey(const frmMain& f, const SystemKey& k) {
    if (SaveFailedEntry(f, k)) return;
    QString value;
    switch (k.kind) {
        case Kind::Text:
        case Kind::Exposure:
            value = (f.*k.text)->Text();
            break;
        case Kind::Number:
            value = QString::fromStdString(vb::NumberText(NumberOrRaise((f.*k.text)->Text())));
            break;
        case Kind::Check:
            value = QString::number((f.*k.check)->Value());
            break;
        case Kind::Combo:
            value = f.cmbTgtStarBin->Text();
            break;
        case Kind::MoveDirection:
            value = f.optIn->Value() ? "In" : "Out";
            break;
        case Kind::StartFocusType:
            value = QString::number(SelectedStartFocusType(f));
            break;
        case Kind::ExposureDelay:
        case Kind::DownloadTimeout:
            return;
    }
    iniPutData(k.section, k.key, value, strSystemIniFile);
}

// The System's name (the file name before its last "."), or raises for a name without one.
QString SystemNameOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) vb::RaiseRuntimeError(vb::kErrInvalidCall);
    return name.left(dot);
}
}  // namespace

bool SystemIsLoading() {
    return boolSystemLoading;
}

void PutActiveSystemValue(const QString& section, const QString& key, const QString& value) {
    if (boolSystemWritesHeld || strSystemIniFile.isEmpty()) return;
    iniPutData(section, key, value, strSystemIniFile);
}

namespace {
// The simulator's System is made with the V-curve figures of the built-in focuser
// simulator's curve, so that Focus works in simulation mode from the first start: its
// slopes, and the PID of lines through the curve where it reaches the near-focus HFD. The
// figures are diameters, twice the simulated radius.
void WriteSimulatorFigures(const QString& file) {
    const double far = 1e5;
    const double slope = 2 * (SimulatedHFRCurve(2 * far) - SimulatedHFRCurve(far)) / far;
    const double minimum = 2 * SimulatedHFRCurve(0);
    const double nearHfd = vb::Val(iniGetData("Config", "NearFocusHFD", "10", file).toStdString());
    if (nearHfd <= minimum) return;
    const double lift = nearHfd - std::sqrt(nearHfd * nearHfd - minimum * minimum);
    const double pid = lift * 2 / slope;
    iniPutData("System", "LeftSlope", QString::fromStdString(vb::Format(-slope, "#0.000000")),
               file);
    iniPutData("System", "RightSlope", QString::fromStdString(vb::Format(slope, "#0.000000")),
               file);
    iniPutData("System", "PosIntercept", QString::fromStdString(vb::Format(pid, "#0.00")), file);
}
}  // namespace

void LoadSystem(QString& path, QString& name) {
    GetSystemNameAndPath(path, name);
    // A new user has chosen no System yet: MySystem is theirs without a word.
    const bool noneChosen = name.trimmed().isEmpty();
    if (!name.endsWith(".ini", Qt::CaseInsensitive)) name = name.trimmed() + ".ini";

    if (!FileExists(path + name)) {
        if (!noneChosen) {
            Services().ShowPopupMessage(
                "Error loading System " + name + ". " + vb::kCrLf + "Loading MySystem as default",
                kLoadErrorSeconds);
            WaitSeconds(kLoadErrorSeconds);
        }
        if (!FileExists(path + kMySystemFileName)) {
            path = JoinPath(strDataFolder, "");
            if (!FolderIsWritable(path) && !CreateFolderPath(path)) {
                Services().AddToLog("Could not create System directory");
                return;
            }
        }
        name = kMySystemFileName;
        EnsureSystemFile(path, name);
        Services().SaveProfileValue("System Path", path);
        Services().SaveProfileValue("System Name", name);
    }

    strSystemName = GetBaseFileName(name);
    vb::Form<frmMain>().txtSystemName->SetText(strSystemName);
    if (!FileExists(path + kMySystemFileName)) EnsureSystemFile(path, kMySystemFileName);
    if (!FileExists(path + kSimulatorSystemFileName)) {
        EnsureSystemFile(path, kSimulatorSystemFileName);
        WriteSimulatorFigures(path + kSimulatorSystemFileName);
    }
}

void GetSystemData(const QString& path, const QString& name) {
    const WaitCursor hourglass;
    frmMain& f = vb::Form<frmMain>();
    Steps steps(path, name);
    strSystemIniFile = JoinPath(path, name);
    steps.Run([&] {
        if (!FileExists(strSystemIniFile)) EnsureSystemFile(path, name);
    });

    // A damaged file is read for what it holds, but nothing of it is written back now.
    const QString problem = SystemFileProblem(strSystemIniFile);
    if (!problem.isEmpty())
        Services().AddToLog("System file " + strSystemIniFile + " is damaged: " + problem +
                            ". Missing values show their defaults; the file is not changed "
                            "until the System is saved.");
    const HeldWrites held(!problem.isEmpty());

    steps.Run([&] {
        const QString systemName = SystemNameOf(name);
        f.SetCaption(QString::fromStdString(vb::AppTitle()) + "   " + systemName);
        f.txtSystemName->SetText(systemName);
        Services().AddToLog("System is " + systemName);
    });

    {
        const QScopedValueRollback<bool> loading(boolSystemLoading, true);
        for (const SystemKey& k : SystemKeys()) {
            steps.Run([&] { LoadKey(f, k); });
            if (k.row == 8) steps.Run([] { LoadImageCalibrationSettings(); });
            if (k.row == 14) vb::DoEvents();
        }
    }
    if (!problem.isEmpty()) f.boolSystemChanged = false;  // no automatic save over it
    PauseWithDoEvents();
}

void SaveSystemData(const QString& path, const QString& name) {
    const IniWriteAttempt attempt;  // a file that refuses the save is told once
    const frmMain& f = vb::Form<frmMain>();
    Steps steps(path, name);
    strSystemIniFile = JoinPath(path, name);
    steps.Run([&] {
        if (!FileExists(strSystemIniFile)) vb::RaiseRuntimeError(vb::kErrFileNotFound);
    });
    for (int row : kSaveOrder) steps.Run([&] { SaveKey(f, Row(row)); });
}

void LoadImageCalibrationSettings() {
    frmMain& f = vb::Form<frmMain>();
    f.chkMaximImageCal->SetValue(
        WholeNumberOrRaise(iniGetData("Config", "MaximImageCal", "0", strSystemIniFile)));
    f.chkCCDSoftAutoDark->SetValue(
        WholeNumberOrRaise(iniGetData("Config", "CCDSoftAutoDark", "0", strSystemIniFile)));
    const QString software = Services().GetProfileValue("ImagingSoftware", "");
    if (software == "CCDSoft") {
        f.chkMaximImageCal->SetEnabled(false);
        f.chkCCDSoftAutoDark->SetEnabled(true);
    } else if (software == "MaxIm") {
        f.chkMaximImageCal->SetEnabled(true);
        f.chkCCDSoftAutoDark->SetEnabled(false);
    }
}
