#include "telescope/AcquireStarSequence.h"

#include <QGuiApplication>
#include <cmath>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/OperationBounds.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusCommandSteps.h"
#include "focus/FocusState.h"
#include "focus/modFocusEntry.h"
#include "focus/modFocusSettings.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "telescope/AcquireStarEntry.h"
#include "telescope/frmTelescope.h"
#include "telescope/modPinPoint.h"

namespace acquirestar {

Steps& SequenceSteps() {
    static Steps steps;
    return steps;
}

namespace {

// A telescope position that could not be read.
constexpr double kUnreadable = -1000;
// A stored target's field that holds nothing.
constexpr double kNoTarget = -999;
// The targets tried at most.
constexpr int kTargetsTried = 3;

// Leaves the steps for one of the ends.
struct TakeEnd {
    End end;
};

void Log(const QString& text) {
    Services().AddToLog(text);
}

QString Setting(const QString& name, const QString& defaultValue) {
    return Services().GetProfileValue(name, defaultValue);
}
bool BoolSetting(const QString& name) {
    return vb::CBoolText(Setting(name, "0").toStdString());
}
double NumberSetting(const QString& name, const QString& defaultValue) {
    return vb::CDblText(Setting(name, defaultValue).toStdString());
}

ascom::IUtil& Util() {
    if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *objAscomUtil;
}
// Positions in the log lines, the seconds with one decimal.
QString Hms(double hours) {
    return QString::fromStdString(Util().HoursToHMS(hours, "h ", "m ", "s", 1));
}
QString Dms(double degrees) {
    return QString::fromStdString(Util().DegreesToDMS(degrees, "d ", "m ", "s", 1));
}

// A slew distance in degrees, at most 4 decimal places.
QString Degrees4(float degrees) {
    return QString::fromStdString(vb::NumberText(vb::RoundHalfEven(double(degrees) * 1e4) / 1e4));
}

QString TargetKey(int k, const char* field) {
    return "AcquireTgtStar_" + QString::number(k) + field;
}

// Puts the text in strMessage, logs it and shows it for the main window's message time.
void ShowAndLog(const QString& text) {
    strMessage = text;
    Log(text);
    focuscmd::ShowForMessageTime(text);
}

bool SolveStart(double& ra, double& dec, bool spiral) {
    const Steps& s = SequenceSteps();
    return s.solvePlate ? s.solvePlate(ra, dec, spiral) : SolvePlate(ra, dec, spiral);
}
bool FindTargets(double ra, double dec) {
    const Steps& s = SequenceSteps();
    return s.findTargetStar ? s.findTargetStar(ra, dec) : FindTargetStar(ra, dec);
}
bool Refine(double ra, double dec) {
    const Steps& s = SequenceSteps();
    return s.refineTelescopePosition ? s.refineTelescopePosition(ra, dec)
                                     : RefineTelescopePosition(ra, dec);
}
void Focus() {
    const Steps& s = SequenceSteps();
    s.pressFocus ? s.pressFocus() : PressFocus();
}
void CenterStar() {
    const Steps& s = SequenceSteps();
    s.pressCenterStar ? s.pressCenterStar() : PressCenterStar();
}

class Sequence {
  public:
    void Run();

  private:
    // A stop was asked for since the sequence began. The commands it presses (Center Star,
    // Find, Focus) clear the stop flag at their start, so the count of stops is looked at too;
    // a stop seen only in the count is set again for the ends and the clients.
    bool Stopped();
    // A stop check: a stop request ends the sequence as not completed.
    void StopCheck();
    End Steps();
    void ReadStartPosition();
    void FixStartPosition();
    void Sync();
    // One slew with its settle wait; a slew that did not happen ends the sequence.
    void SlewAndSettle(double ra, double dec);
    void CenterTarget(double ra, double dec);
    void FocusOnTargets();
    void ReturnSlew();

    void Finish(End end);
    void EndCompleted();
    void EndNotCompleted();
    void EndNoTarget();
    void EndCameraFailure();
    void EndAfterError(const vb::VbError& error);
    void UndoStart(bool tolerant);
    void CommonTail();
    void NormalPointer();

    uint32_t stops = lngStopCount;
    double startRa = 0, startDec = 0;
    bool solved = false;
    bool allowSync = false;
    int16_t centerMethod = 0;
    bool hourglass = false;
};

bool Sequence::Stopped() {
    if (Services().StopRequested()) return true;
    if (!StopCountChanged(stops)) return false;
    Services().SetStopRequested(true);
    return true;
}

void Sequence::StopCheck() {
    if (Stopped()) throw TakeEnd{End::NotCompleted};
}

void Sequence::Run() {
    End end = End::None;
    try {
        end = Steps();
    } catch (const TakeEnd& e) {
        end = e.end;
    } catch (const std::exception& e) {
        // Any failure, an allocation that could not be had too, ends through the error end:
        // the buttons come back and nothing stays busy.
        EndAfterError(vb::ErrorOfException(e));
        return;
    }
    try {
        Finish(end);
    } catch (const std::exception& e) {
        EndAfterError(vb::ErrorOfException(e));
    }
}

End Sequence::Steps() {
    frmMain& m = vb::Form<frmMain>();
    // A fresh start; the Optec TCF's compensation off for the run.
    Services().SetStopRequested(false);
    stops = lngStopCount;
    focuscmd::TcfCompensationOff(true);

    // The main window's focus entries.
    bool entriesOK = false;
    CheckfrmMainEntries(entriesOK);
    if (!entriesOK) {
        boolInternalError = true;
        return End::NotCompleted;
    }

    // Busy from here on.
    Services().SetStopRequested(false);
    m.cmdAcquireStar->SetBackColor(vb::kBusyColor);
    EnablePauseStop();
    DisableActionButtons();
    PauseWithDoEvents();

    // The focus run's exposure.
    if (!boolSelectAndFocusRunning) sngExposure = vb::CSng(BoxNumber(m.txtExposure->Text()));

    // The result flags.
    boolCannotMeasureHFD = false;
    boolInternalError = false;
    boolTargetStarFound = false;
    boolOperationRunning = true;

    // The header lines.
    Log(" ");
    Log("** Starting AcquireStar Sequence **");
    Log("Catalog: " +
        ppCatName(vb::CInt(vb::Val(Setting("AcquireTgtStarCatalog", "999").toStdString()))));

    // Sync and centring, read once.
    allowSync = vb::CBoolText(Setting("AcquireAllowSyncEnable", "0").toStdString());
    centerMethod = vb::CIntText(Setting("AcquireCenterStarMethod", "0").toStdString());

    // The observing site.
    if (!boolNovasAvailable) CreateNovasSite(objNovasSite);

    // The camera program.
    if (strImagingSoftware == kMaxIm) {
        if (!focuscmd::CameraLinkUp(true)) return End::CameraFailure;
        if (!boolSelectAndFocusRunning) sngExposure = vb::CSng(BoxNumber(m.txtExposure->Text()));
        if (!boolScriptedFocus) GetImagingSoftwareSettings();
    } else if (strImagingSoftware == kCCDSoft) {
        if (!boolSelectAndFocusRunning) sngExposure = vb::CSng(BoxNumber(m.txtExposure->Text()));
        if (!boolScriptedFocus) GetImagingSoftwareSettings();
        PrepareCCDSoftForFocusImages();
    }

    // The stop request.
    StopCheck();

    // No telescope chosen: the telescope window lets the user choose one.
    if (strTelescopeProgID.isEmpty()) {
        if (vb::VbForm* telescope = vb::Forms::Find("frmTelescope")) telescope->Show();
    }
    PauseWithDoEvents();
    StopCheck();

    // The connection.
    if (!TelescopeIsConnected()) WaitForTelescopeConnection();
    StopCheck();
    PauseWithDoEvents();
    if (!TelescopeIsConnected()) {
        Log("Telescope not connected");
        boolInternalError = true;
        return End::NotCompleted;
    }

    // The asynchronous request is served; the camera settings saved.
    boolAcquireStarAsyncIsStartingToken = false;
    GetImagingSoftwareSettings();
    StopCheck();

    // The start position as the telescope reports it.
    ReadStartPosition();
    StopCheck();

    // The busy pointer.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    hourglass = true;

    // The start position solved, and the mount synced to it.
    FixStartPosition();
    Sync();

    // The target stars.
    StopCheck();
    boolTargetStarFound = false;
    {
        // The search hands back target 1 in its arguments; the start stays the start.
        double ra = startRa, dec = startDec;
        if (!FindTargets(ra, dec)) {
            Log("Star not found! Aborting operation");
            return End::NoTarget;
        }
    }

    // Slew, centre and focus, target by target.
    FocusOnTargets();

    // Back to the start.
    ReturnSlew();

    // The end, by the focus run's result.
    return boolInternalError ? End::NotCompleted : End::Completed;
}

void Sequence::ReadStartPosition() {
    startRa = GetTelescopeRA();
    startDec = GetTelescopeDec();
    // The link has reported the failed reading.
    if (startRa == kUnreadable || startDec == kUnreadable) {
        boolInternalError = true;
        throw TakeEnd{End::NotCompleted};
    }
}

void Sequence::FixStartPosition() {
    if (!BoolSetting("AcquireReturnSlewEnable")) {
        ReadStartPosition();
        return;
    }
    const QString spiral = Setting("AcquireSpiralSearchEnable", "0");
    if (spiral != "1" && spiral != "0") return;  // no solve: the start stays as read
    double ra = startRa, dec = startDec;
    if (SolveStart(ra, dec, spiral == "1")) {
        startRa = ra;
        startDec = dec;
        solved = true;
        return;
    }
    if (Stopped()) throw TakeEnd{End::NotCompleted};
    if (spiral == "1") {
        Log("Current telescope position not plate solved!");
    } else {
        Log("Initial telescope position not plate solved!");
        Log("Using current telescope position");
    }
    ReadStartPosition();
}

void Sequence::Sync() {
    if (!solved || boolSimulationMode || !allowSync) return;
    if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    if (objTelescopeDriver->CanSync() == true) {
        Log("Sync Telescope to RA = " + QString::fromStdString(Util().HoursToHMS(startRa)) +
            " Dec = " + QString::fromStdString(Util().DegreesToDMS(startDec)));
        objTelescopeDriver->SyncToCoordinates(startRa, startDec);
    } else {
        Log("Telescope does not allow sync");
    }
}

void Sequence::SlewAndSettle(double ra, double dec) {
    const bool slewed = SlewToCoordinates(ra, dec);
    StopCheck();
    // The link has said why; focusing on whatever is in view would report a wrong star.
    if (!slewed) {
        boolInternalError = true;
        throw TakeEnd{End::NotCompleted};
    }
    const double settle =
        BoundedValue("Setting AcquireSettleTime", NumberSetting("AcquireSettleTime", "0"),
                     kvlimits::kSettleTime);
    if (settle > 0) WaitSeconds(settle);
    StopCheck();
}

void Sequence::CenterTarget(double ra, double dec) {
    switch (centerMethod) {
        case 0:
            Log("No star centering desired");
            break;
        case 1:
            CenterStar();
            break;
        case 2:
            Log("Using plate solve to center star");
            if (!Refine(ra, dec)) {
                // A refinement ended by a stop: nothing more is centred.
                StopCheck();
                Log("Could not center target star!!");
                Log("Trying auto-center star method");
                CenterStar();
            }
            break;
        default:
            break;
    }
}

void Sequence::FocusOnTargets() {
    double fromRa = startRa, fromDec = startDec;
    int k = 1;
    for (; k <= kTargetsTried; ++k) {
        // The k-th stored target.
        const float mag = vb::CSng(NumberSetting(TargetKey(k, "Mag"), "-999"));
        const double ra = NumberSetting(TargetKey(k, "RA"), "-999");
        const double dec = NumberSetting(TargetKey(k, "DEC"), "-999");
        if (ra == kNoTarget || dec == kNoTarget) {
            Log("Star not found! Aborting operation");
            throw TakeEnd{End::NoTarget};
        }
        // Which star.
        Log("");
        Log("Using " + QString::fromStdString(vb::Format(mag, "0.00")) + " mag star at " + " RA " +
            Hms(ra) + "  Dec " + Dms(dec) + " Alt: " + Setting(TargetKey(k, "Alt"), ""));
        // A target is taken.
        boolTargetStarFound = true;
        StopCheck();
        // The slew and the settling.
        const auto distance = static_cast<float>(AngularDistance(fromRa, fromDec, ra, dec) / 3600);
        Log("Slewing " + Degrees4(distance) + " degrees to target star");
        SlewAndSettle(ra, dec);
        // The star centred. The telescope window's centring measures the star with Find,
        // whose end gives the buttons back: the sequence still runs.
        CenterTarget(ra, dec);
        EnablePauseStop();
        DisableActionButtons();
        StopCheck();
        Services().Pump();
        StopCheck();
        // The focus run on it.
        fromRa = ra;
        fromDec = dec;
        Focus();
        // The focus run's end gave the buttons back; the sequence still runs, and Stop must
        // still reach the next slew.
        EnablePauseStop();
        DisableActionButtons();
        // Focus failed: the next target, while there is one.
        if (boolInternalError)
            Log("Focus not achieved with star " + QString::number(k) +
                " of 3 - trying next target star");
        if (!(boolInternalError && k < kTargetsTried)) break;
    }
    // All tried.
    StopCheck();
    if (boolInternalError)
        Log("Could not focus the telescope using " + QString::number(k) + " target stars!");
}

void Sequence::ReturnSlew() {
    if (!BoolSetting("AcquireReturnSlewEnable")) return;
    // How far, and where to.
    const double ra = GetTelescopeRA(), dec = GetTelescopeDec();
    const auto distance = static_cast<float>(AngularDistance(startRa, startDec, ra, dec) / 3600);
    Log("Performing return slew of " + Degrees4(distance) + " degrees");
    Log("Slewing to: " + Hms(startRa) + "  Dec: " + Dms(startDec));
    SlewAndSettle(startRa, startDec);
    // The pointing refined at the start.
    if (BoolSetting("AcquireFinalPointingUpdate") && !Refine(startRa, startDec))
        Log("Return slew position error");
}

// ---- The ends ----

void Sequence::Finish(End end) {
    // Every end has served an asynchronous request: its token and watchdog go.
    boolAcquireStarAsyncIsStartingToken = false;
    if (IsFormLoaded("frmTelescope")) vb::Form<frmTelescope>().DisarmAcquireStarWatchdog();
    switch (end) {
        case End::Completed:
            EndCompleted();
            break;
        case End::NoTarget:
            EndNoTarget();
            break;
        case End::CameraFailure:
            EndCameraFailure();
            break;
        default:
            EndNotCompleted();
            end = End::NotCompleted;
            break;
    }
    NoteEnd(end);
}

void Sequence::NormalPointer() {
    if (!hourglass) return;
    QGuiApplication::restoreOverrideCursor();
    hourglass = false;
}

// Pause and Stop off, the action buttons on, the button's face back, nothing running, the
// TCF's compensation back on.
void Sequence::CommonTail() {
    DisablePauseStop();
    EnableActionButtons();
    vb::Form<frmMain>().cmdAcquireStar->SetBackColor(vb::vbButtonFace);
    boolOperationRunning = false;
    focuscmd::TcfCompensationOn(true);
}

void Sequence::EndCompleted() {
    RestoreImagingSoftwareSettings();
    ShowAndLog("AcquireStar completed");
    CommonTail();
    NormalPointer();
}

void Sequence::EndNotCompleted() {
    NormalPointer();
    vb::Form<frmMain>().cmdStop->SetEnabled(false);
    Services().Pump();
    ShowAndLog("AcquireStar not completed");
    RestoreImagingSoftwareSettings();
    CommonTail();
}

// The second half of the no-target end, which a run-time error takes too.
void Sequence::UndoStart(bool tolerant) {
    const auto step = [tolerant](auto&& f) {
        if (tolerant)
            focuscmd::TolerantStep(f);
        else
            f();
    };
    NormalPointer();
    step([] { ShowAndLog("AcquireStar not completed"); });
    step([] { RestoreImagingSoftwareSettings(); });
    step([] { vb::Form<frmMain>().cmdStop->SetEnabled(false); });
    step([this] { CommonTail(); });
}

void Sequence::EndNoTarget() {
    boolTargetStarFound = false;
    // No star was focused: a failure, which a client must not read as success.
    boolInternalError = true;
    UndoStart(false);
}

void Sequence::EndCameraFailure() {
    focuscmd::ReportCameraLinkDown();
    boolInternalError = true;
    CommonTail();
}

void Sequence::EndAfterError(const vb::VbError& error) {
    boolInternalError = true;
    boolTargetStarFound = false;
    boolAcquireStarAsyncIsStartingToken = false;
    focuscmd::TolerantStep([] {
        if (IsFormLoaded("frmTelescope")) vb::Form<frmTelescope>().DisarmAcquireStarWatchdog();
    });
    strErrorMessage =
        QString::fromStdString(vb::ErrorReportText(error, "frmMain sub cmdAcquireStar_Click"));
    Log(strErrorMessage);
    UndoStart(true);
    NoteEnd(End::RunTimeError);
}

}  // namespace

}  // namespace acquirestar

void cmdAcquireStar_Click() {
    acquirestar::Sequence sequence;
    sequence.Run();
}
