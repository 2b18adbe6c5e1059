// The main window's measuring run: the Run button's handler.

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>

#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/MeasuringRun.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPolarPlot.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"

namespace brindlecourt {

namespace {

// Tag appended to the error report when an unexpected runtime error ends the run.
constexpr const char* kRunLabel = "mod cmdRun";
// RunImageName builds time-stamped names from these. An exposure at 21:04:09 is named
// "21_04_09_Image.fit". If that file exists, it becomes "21_04_09_Image_2.fit", then "_3", and so
// on.
constexpr const char* kTimeStampedSuffix = "_Image";
constexpr const char* kImageExtension = ".fit";
constexpr double kRunPopupSeconds = 5;
// Degrees of RA to hours.
constexpr double kHoursPerDegree = 1.0 / 15;

// The run's replaceable services. An empty member means the default is used. RunSeams hands this
// out, and ResetMeasuringRun empties it again.
RunServices services;

QString F(double v, const char* pattern) {
    return QString::fromStdString(vb::Format(v, pattern));
}
QString HMS(double hours) {
    return QString::fromStdString(objAscomUtil->HoursToHMS(hours));
}
QString DMS(double degrees) {
    return QString::fromStdString(objAscomUtil->DegreesToDMS(degrees));
}
void Log(const QString& line) {
    brindlecourt::AddToLog(line);
}

// How the run leaves its steps early: the abort path ("Align Aborted" and the ending) or,
// once the program is closing, at once without a trace.
enum class Leave { Abort, Closing };

// The default services: the telescope link, the program's wait, the simulator telescope.
TelescopeReading ReadRA() {
    // Every wrapper below has the same shape. It calls the installed service if one is set, and
    // otherwise the program's own telescope, wait or simulator function.
    return services.TelescopeRA ? services.TelescopeRA() : GetTelescopeRA();
}
TelescopeReading ReadDec() {
    return services.TelescopeDec ? services.TelescopeDec() : GetTelescopeDec();
}
bool MountOfDate() {
    return services.CoordinatesOfDate ? services.CoordinatesOfDate()
                                      : brindlecourt::TelescopeCoordinatesOfDate();
}
TelescopeReading ReadLst() {
    return services.SiderealTime ? services.SiderealTime() : brindlecourt::SiderealTime();
}
bool Slew(double ra, double dec) {
    return services.SlewToCoordinates ? services.SlewToCoordinates(ra, dec)
                                      : brindlecourt::SlewToCoordinates(ra, dec);
}
void SettleWait(double seconds) {
    // The settle pause. With no service installed it is the program's Wait, which the Expose
    // button also uses for its pause.
    services.SettleWait ? services.SettleWait(seconds) : Wait(seconds);
}
std::optional<ObservingSite> Site(QString& why) {
    return services.Site ? services.Site(why) : ObservingSiteNow(why);
}
void SimulatorExpose() {
    // Without a service, the simulator telescope from ImagingTelescope takes the image itself.
    if (services.SimulatorExpose) return services.SimulatorExpose();
    ImagingTelescope()->Expose();
}
void SimulatorSave(const QString& path) {
    if (services.SimulatorSave) return services.SimulatorSave(path);
    ImagingTelescope()->SaveImageToFile(path.toStdString());
}

// One run of the Run button.
class MeasuringRun {
  public:
    // Holds the window by reference. Every other member is state of this one run, so each click
    // starts from empty plates and a zero step.
    explicit MeasuringRun(frmMain& w) : w_(w) {}

    // Measure leaves early only by throwing. Leave::Abort goes through the abort path.
    // Leave::Closing does nothing, because the window is going away. Runtime errors are logged,
    // shown for 5 s and followed by the same ending as an abort.
    void Perform() {
        try {
            Measure();
        } catch (Leave leave) {
            if (leave == Leave::Abort) AbortPath();
        } catch (const vb::VbError& e) {
            // Any other failure: reported, and the window is reset.
            const QString text = QString::fromStdString(vb::ErrorReportText(e, kRunLabel));
            Log(text);
            brindlecourt::ShowPopupMessage(text, kRunPopupSeconds);
            Ending();
        }
    }

  private:
    void Measure() {
        // With no solve method chosen, the run aborts before any button or indicator has changed.
        if (strPlateSolveMethod.isEmpty()) {
            Log("No Plate solve method selected");
            throw Leave::Abort;
        }
        boolStopRequested = false;
        w_.cmdRun->SetEnabled(false);
        ApplyColorScheme(*w_.cmdRun);
        w_.cmdStop->SetEnabled(true);
        w_.cmdNext->SetEnabled(false);
        w_.cmdSkip->SetEnabled(false);
        w_.cmdExpose->SetEnabled(false);
        if (services.ClearPolarPlot)
            services.ClearPolarPlot();
        else
            vb::Form<frmPolarPlot>().picPolarPlot->Cls();
        w_.txtInstructions->SetAlignment(vb::vbCenter);
        w_.txtInstructions->SetText(RunInstructionText(RunPrompt::Start));

        // The step is typed in degrees and only its size is used; the direction comes from
        // boolSlewEast through Sign(). For example, "-15" passes the range check and gives d_ =
        // 15/15 = 1 hour.
        const double step = vb::CDblText(w_.txtDeltaRA->Text().toStdString());
        if (std::fabs(step) < kMinRunStepDeg || std::fabs(step) > kMaxRunStepDeg) {
            w_.txtInstructions->SetText(RunInstructionText(RunPrompt::StepOutOfRange));
            // The out-of-range text stays on screen until the user clicks Next, and only then does
            // the run abort.
            Prompt(false);
            throw Leave::Abort;
        }
        d_ = std::fabs(step) * kHoursPerDegree;
        Log("");
        Log("Start Alignment Run");
        // The first option button stands for PinPoint; anything else is logged as Auto-Astrometry.
        if (w_.optPlateSolveMethod[0]->Value()) {
            Log("Plate solve method is PinPoint");
            Log("Selected catalog is " + w_.cmbppCat->Text());
        } else {
            Log("Plate solve method is Auto-Astrometry");
        }
        Log("Telescope Slew is " + w_.txtDeltaRA->Text() + " degrees");
        Log("Exposure is " + w_.txtExposeInterval->Text() + " sec");

        QString why;
        site_ = Site(why);
        // Abandon throws, so site_ is always set past this line. ReadSiderealTime and Computation
        // dereference it without checking.
        if (!site_) Abandon(why);
        const TelescopeReading dec = ReadDec();
        // RA is read only after Dec has been read; a failed Dec read leaves ra not ok.
        const TelescopeReading ra = dec.ok ? ReadRA() : TelescopeReading{};
        if (!dec.ok || !ra.ok) Abandon("Could not read the telescope position");
        ofDate_ = MountOfDate();
        dblTargetDec = dec.value;
        dblTargetRA = NormalizeHours(ra.value);
        ApplyColorScheme(*w_.lblFrame1);
        vb::DoEvents();
        Log("Telescope at RA = " + HMS(NormalizeHours(dblTargetRA)) +
            "  Dec = " + DMS(dblTargetDec));

        // The plates must run in this order. Each one moves dblTargetRA on from where the previous
        // one left it. The third plate's solve also starts from the first two plates' errors.
        FirstPlate();
        SecondPlate();
        ThirdPlate();
        Computation();
    }

    // ---- The plates ----

    void FirstPlate() {
        // Plate 1 is taken where the mount already stands, so its sidereal time is read before the
        // exposure. Its solve starts with no offsets.
        ReadSiderealTime(0);
        Log("***** Exposing Image 1 *****");
        ApplyColorScheme(*w_.lblExpose);
        vb::DoEvents();
        const QString name = RunImageName(ImageFolder());
        Check();
        Expose(name, true);
        SetIndicatorIdle(*w_.lblExpose);
        ApplyColorScheme(*w_.lblSolve);
        vb::DoEvents();
        Check();
        Log("Start Solving Plate 1");
        // PlateFailed never returns, so the lines below run only for a solved plate.
        if (!Solve(name, 0, 0, 0)) PlateFailed(1);
        plates_[0].RAError = NormalizeHours(dblErrorRA);
        PlateSolved(0);
    }

    void SecondPlate() {
        // One step in the slew direction from the start. If the solve fails, the target moves back
        // half a step and d_ is halved, which keeps the spacing equal. With d_ = 1 h east, plate 2
        // goes to +1 h, the retry to +0.5 h, and plate 3 to +1.0 h. The return of 2·d_ then lands
        // on the start.
        StepTo(Sign() * d_);
        SlewAndSettle(1);
        const QString name = ExposeAt(w_.lblFrame1, w_.lblFrame2, 2);
        const PlateMeasurement& first = plates_[0];
        // Plate 1's errors are the solve's starting offsets for plate 2.
        if (!Solve(name, first.RAError, first.DecError, 1)) {
            // Once more, half a step from the start; the indicators stay as they are.
            Log("Trying again with half Telescope Slew");
            dblTargetRA = NormalizeHours(dblTargetRA - Sign() * d_ / 2);
            vb::DoEvents();
            Check();
            SlewAndSettle(1);
            vb::DoEvents();
            Check();
            const QString again = RunImageName(ImageFolder());
            Expose(again, false);
            Log("Start Solving Plate 2");
            vb::DoEvents();
            Check();
            if (!Solve(again, first.RAError, first.DecError, 1)) PlateFailed(2);
            d_ /= 2;
        }
        plates_[1].RAError = dblErrorRA;
        PlateSolved(1);
    }

    void ThirdPlate() {
        StepTo(Sign() * d_);
        SlewAndSettle(2);
        const QString name = ExposeAt(w_.lblFrame2, w_.lblFrame3, 3);
        // The offsets carried on from the first two plates.
        const double raOffset = NormalizeHours(2 * plates_[1].RAError - plates_[0].RAError);
        const double decOffset = 2 * plates_[1].DecError - plates_[0].DecError;
        if (!Solve(name, raOffset, decOffset, 2)) PlateFailed(3);
        plates_[2].RAError = NormalizeHours(dblErrorRA);
        PlateSolved(2);
        vb::DoEvents();
        Check();
    }

    // The next target, move hours from the last, and the slew indicator on.
    void StepTo(double move) {
        // A stop caught by Check here leaves the slew indicator lit. Ending switches all
        // indicators off.
        dblTargetRA = NormalizeHours(dblTargetRA + move);
        SetIndicatorIdle(*w_.lblSolve);
        ApplyColorScheme(*w_.lblSlew);
        vb::DoEvents();
        Check();
    }

    // The exposure of plate 2 or 3 with its indicators, up to the solve; the image's name.
    QString ExposeAt(vb::VbLabel* lastFrame, vb::VbLabel* frame, int plate) {
        // The previous frame's indicator goes idle and this frame's lights. The slew indicator
        // hands over to expose, and after the exposure expose hands over to solve.
        const QString n = QString::number(plate);
        Log("***** Exposing Image " + n + " *****");
        SetIndicatorIdle(*lastFrame);
        ApplyColorScheme(*frame);
        SetIndicatorIdle(*w_.lblSlew);
        ApplyColorScheme(*w_.lblExpose);
        vb::DoEvents();
        Check();
        const QString name = RunImageName(ImageFolder());
        Expose(name, false);
        Log("Start Solving Plate " + n);
        SetIndicatorIdle(*w_.lblExpose);
        ApplyColorScheme(*w_.lblSolve);
        vb::DoEvents();
        Check();
        return name;
    }

    // The slew to a plate's position, its log line (the third plate's in hours, minutes and
    // seconds), the settle wait and the plate's sidereal time (plate 1 or 2, from 0).
    void SlewAndSettle(int plate) {
        // The sidereal time is read after the settle wait, so the plate's hour angle belongs to
        // the moment of the exposure and not the end of the slew. The simulator telescope skips
        // the wait.
        SlewToTarget();
        if (plate == 2)
            Log("Telescope at RA = " + HMS(dblTargetRA) + "  Dec = " + DMS(dblTargetDec));
        else
            LogPosition();
        if (!boolSimulatorTelescope)
            SettleWait(vb::Val(w_.txtDelayAfterSlew->Text().toStdString()));
        ReadSiderealTime(plate);
    }

    void SlewToTarget() {
        if (!Slew(dblTargetRA, dblTargetDec)) Abandon("Telescope slew failed");
    }

    void LogPosition() {
        Log("Telescope at RA = " + F(dblTargetRA, "0.00000") +
            "  Dec = " + F(dblTargetDec, "0.00000"));
    }

    // The sidereal time of a plate, with the instant it belongs to, and the mount's hour angle.
    void ReadSiderealTime(int plate) {
        // Without a sidereal time, no plate hour angle can be formed, so the run is abandoned.
        const TelescopeReading lst = ReadLst();
        if (!lst.ok) Abandon("Could not read the sidereal time");
        PlateMeasurement& p = plates_[plate];
        p.siderealTimeHours = lst.value;
        p.utcJulianDate = ::JulianDateNow();
        // Hour angle is LST minus the target RA. For example, LST 5.0 h and a target at 3.5 h give
        // 1.5 h before normalising.
        p.ScopeHA = NormalizeHours(lst.value - dblTargetRA);
        // A mount of date stands where it was sent. One sent J2000 positions turns its axes
        // to their place of date.
        if (ofDate_) {
            p.ScopeDecOfDate = dblTargetDec;
        } else if (const auto axes = MountAxesOfDate(dblTargetRA, dblTargetDec, p.utcJulianDate,
                                                     lst.value, *site_)) {
            p.ScopeHA = axes->ha;
            p.ScopeDecOfDate = axes->Dec;
        }
    }

    // The exposure and its save as the image name in the image folder.
    void Expose(const QString& name, bool firstPlate) {
        // The file is removed, then checked for. A file that survives the remove would be solved
        // as if it were this exposure, so the run is abandoned instead.
        const QString path = JoinPath(ImageFolder(), name);
        // The solve reads this file: never one left from an earlier exposure.
        QFile::remove(path);
        if (FileExists(path)) Abandon("The earlier image could not be removed: " + path);
        if (!boolSimulatorTelescope) {
            double exposure = vb::CDblText(w_.txtExposeInterval->Text().toStdString());
            boolOperationFailed = false;
            strErrorMessage.clear();
            CorrectionServices& camera = CorrectionSeams();
            // A missing camera service raises object-not-set. Perform reports it as a runtime
            // error.
            if (!camera.SetupCameraForSolve) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
            camera.SetupCameraForSolve(exposure);
            vb::DoEvents();
            Check();
            // The camera link has logged and shown why: the run only ends, so that the
            // first, clear reason is the one on screen, logged once.
            if (boolOperationFailed) throw Leave::Abort;
            QString saved = name;
            // The save is given a copy of the name, so name stays as the run chose it.
            if (camera.SaveImageToFile)
                camera.SaveImageToFile(saved);
            else
                SaveImageToFile(saved);
        } else {
            try {
                SimulatorExpose();
                // Only the first plate checks for a stop between the simulator's exposure and its
                // save.
                if (firstPlate) Check();
                strImageName = QFileInfo(name).completeBaseName();
                SimulatorSave(path);
            } catch (const vb::VbError& e) {
                // Simulator errors become an abandon carrying the error's source, number and
                // description.
                Abandon(QString::fromStdString(e.Source()) + " Error " +
                        QString::number(e.Number()) + ": " +
                        QString::fromStdString(e.Description()));
            }
        }
        // Both save paths end here. The solve reads path, so a missing file ends the run.
        if (!FileExists(path)) Abandon("The image was not saved: " + path);
    }

    bool Solve(const QString& name, double raOffset, double decOffset, int plate) {
        CorrectionServices& solver = CorrectionSeams();
        if (!solver.SolvePlate) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        boolAllowSpiralSearch = true;
        // boolPlateSolved is cleared first, so an earlier solve's success is never read as this
        // one's. The solved centre lands directly in the plate's SolvedRA and Dec; the CD terms
        // are discarded.
        boolPlateSolved = false;
        double cd11 = 0, cd12 = 0, cd21 = 0, cd22 = 0;
        PlateMeasurement& p = plates_[plate];
        solver.SolvePlate(name, raOffset, decOffset, p.SolvedRA, p.Dec, cd11, cd12, cd21, cd22);
        return boolPlateSolved;
    }

    // The rest of a solved plate; its RA error is stored by the caller.
    void PlateSolved(int plate) {
        const QString n = QString::number(plate + 1);
        Log("Plate " + n + " Solved");
        PlateMeasurement& p = plates_[plate];
        // The Dec error is read from dblDecError, left by the solve that just ran.
        p.DecError = dblDecError;
        p.SolvedRA = NormalizeHours(p.SolvedRA);
        // The hour angle of the J2000 centre, as the log and the plots show it; the
        // computation brings the centre to date at the plate's instant itself.
        p.HA = NormalizeHours(p.siderealTimeHours - p.SolvedRA);
        Log("Plate " + n + " RA = " + HMS(p.SolvedRA));
        Log("Plate " + n + " Dec = " + DMS(p.Dec));
    }

    [[noreturn]] void PlateFailed(int plate) {
        Log("Polar Align Aborted !!");
        w_.txtInstructions->SetAlignment(vb::vbLeftJustify);
        // Plate 1's failure text points at the sync and the settings; plates 2 and 3 suggest a
        // smaller slew.
        w_.txtInstructions->SetText(RunInstructionText(
            plate == 1 ? RunPrompt::Plate1Failed
                       : (plate == 2 ? RunPrompt::Plate2Failed : RunPrompt::Plate3Failed)));
        Prompt(false);
        throw Leave::Abort;
    }

    // ---- The result ----

    void Computation() {
        const double scopeDec =
            std::isfinite(plates_[0].ScopeDecOfDate) ? plates_[0].ScopeDecOfDate : dblTargetDec;
        PolarError e = w_.CalcPolarError(plates_, scopeDec, *site_);
        const QString offsetRa = F(e.OffsetRA, "0.0000"), offsetDec = F(e.OffsetDec, "0.0000");
        if (services.ShowOffsets) {
            services.ShowOffsets(offsetRa, offsetDec);
        } else {
            vb::Form<frmPolarPlot>().txtOffsetRA->SetText(offsetRa);
            vb::Form<frmPolarPlot>().txtOffsetDec->SetText(offsetDec);
        }
        if (services.PlotPolar)
            services.PlotPolar(e.ErrorAmplitude, e.ErrorAngle);
        else
            w_.PlotPolar(e.ErrorAmplitude, e.ErrorAngle);
        // The error plot takes each plate's solved RA and Dec error, in plate order.
        std::array<double, 3> solvedRa{}, decError{};
        for (int i = 0; i < 3; ++i) {
            solvedRa[i] = plates_[i].SolvedRA;
            decError[i] = plates_[i].DecError;
        }
        if (services.PlotError)
            services.PlotError(solvedRa, decError);
        else
            w_.PlotError(solvedRa, decError);
        Log("Error Amplitude = " + F(e.ErrorAmplitude, "0.0000") +
            " Degrees from Pole (Dec units)");
        Log("Error Angle = " + F(e.ErrorAngle, "0.0000") + " Degrees CCW from Up");
        Log("RA Offset = " + F(e.OffsetRA, "0.0000") + ", Dec Offset = " + F(e.OffsetDec, "0.000"));

        // Back to the start.
        StepTo(-Sign() * 2 * d_);
        SlewToTarget();
        LogPosition();
        SetIndicatorIdle(*w_.lblFrame3);
        SetIndicatorIdle(*w_.lblSlew);
        vb::DoEvents();
        Check();

        // A bad solution is reported only after the mount is back at the start.
        if (w_.boolBadSolution) {
            Log("Polar Align Error Calculation Failed");
            w_.txtInstructions->SetText(RunInstructionText(RunPrompt::CalculationFailed));
            Prompt(false);
            throw Leave::Abort;
        }
        w_.txtInstructions->SetAlignment(vb::vbLeftJustify);
        w_.txtInstructions->SetText(RunInstructionText(RunPrompt::Succeeded));
        // Skip is offered only here. Next starts the guided correction with the measured error,
        // and Skip ends the run.
        const bool next = Prompt(true);
        Check();
        if (next) {
            if (services.CorrectMisAlignment)
                services.CorrectMisAlignment(e.ErrorAmplitude, e.ErrorAngle);
            else
                CorrectMisAlignment(e.ErrorAmplitude, e.ErrorAngle);
            // The correction can outlast the window. If the program began closing meanwhile, the
            // run leaves without touching the window.
            if (boolAppClosing) throw Leave::Closing;
        }
        Log("Alignment Run Complete");
        Ending();
    }

    // ---- Prompts, checks and the ends ----

    // Waits for the user's answer to a prompt; true for Next.
    bool Prompt(bool withSkip) {
        // Next is always enabled, while Skip depends on the caller. The Next button's colour is
        // reset after the answer.
        w_.cmdNext->SetEnabled(true);
        w_.cmdSkip->SetEnabled(withSkip);
        bool next = false;
        w_.WaitForNextOrSkipClick(next);
        w_.cmdNext->SetBackColor(vb::vbButtonFace);
        return next;
    }

    static void Check() {
        // A stop is tested before closing, so a stop is always reported as an abort.
        if (boolStopRequested) throw Leave::Abort;
        if (boolAppClosing) throw Leave::Closing;
    }

    // The run cannot go on with what came back: the reason is logged and shown (a stop or
    // the closing that caused it takes its own way out).
    [[noreturn]] static void Abandon(const QString& reason) {
        // Check comes first: after a stop or during closing, the reason is neither logged nor
        // shown.
        Check();
        Log(reason);
        brindlecourt::ShowPopupMessage(reason, kRunPopupSeconds);
        throw Leave::Abort;
    }

    void AbortPath() {
        // While closing, nothing is logged and the window is left alone.
        if (boolAppClosing) return;
        Log("Align Aborted");
        Ending();
    }

    void Ending() {
        if (boolAppClosing) return;
        // Restores the idle window: indicators off, Run and Expose back on, Stop, Next and Skip
        // off.
        w_.SwitchAllIndicatorsOff();
        w_.cmdRun->SetEnabled(true);
        w_.cmdStop->SetEnabled(false);
        w_.cmdNext->SetEnabled(false);
        w_.cmdSkip->SetEnabled(false);
        w_.cmdExpose->SetEnabled(true);
        w_.cmdNext->SetBackColor(vb::vbButtonFace);
        w_.ShowStartingInstructions();
        w_.lblMeasure->SetCaption("Measure");
    }

    // +1 moves the target east in RA hours and −1 moves it west.
    double Sign() const { return w_.boolSlewEast ? 1 : -1; }

    frmMain& w_;
    // Halved once if plate 2 needs its retry.
    double d_ = 0;         // the step, hours
    bool ofDate_ = false;  // the mount's coordinates are of date
    std::array<PlateMeasurement, 3> plates_{};
    std::optional<ObservingSite> site_;
};

}  // namespace

// The service table shared by every run.
RunServices& RunSeams() {
    return services;
}

QString RunInstructionText(RunPrompt prompt) {
    // The prompt's lines, joined with CR LF. The blank entries are empty lines that space the
    // text.
    QStringList lines;
    switch (prompt) {
        case RunPrompt::Start:
            lines = {"Measuring", "Polar Alignment Error", "", "", "Please Wait"};
            break;
        case RunPrompt::StepOutOfRange:
            lines = {"***ERROR***ERROR***", "Telescope Slew must be ", "between 1 and 45 degrees!",
                     "", "Enter a new value, click Next"};
            break;
        case RunPrompt::Plate1Failed:
            lines = {"Plate Solve Failed !!", "1. Is Scope is Synced to Star?",
                     "2. Check Plate Solve Settings", "", "Click Next to try again"};
            break;
        case RunPrompt::Plate2Failed:
            lines = {"Second Plate Solve Failed !!", "", "1. Try smaller Telescope Slew", "",
                     "Click Next to try again"};
            break;
        case RunPrompt::Plate3Failed:
            lines = {"Third Plate Solve Failed !!", "", "1. Try smaller Telescope Slew", "",
                     "Click Next to try again"};
            break;
        case RunPrompt::CalculationFailed:
            lines = {"***ERROR***ERROR***", "Polar Align Error ", "Calculation Failed!", "",
                     "Try new conditions, click Next"};
            break;
        case RunPrompt::Succeeded:
            lines = {"Polar Align Measurement", "Completed Successfully !!",
                     "1. Click Next to correct", "      misalignment, or click",
                     "      Skip Button to end"};
            break;
    }
    return lines.join(vb::kCrLf);
}

QString RunImageName(const QString& folder) {
    // Unless the SaveImages setting is 1, every plate uses the same fixed name, and each exposure
    // replaces the one before.
    if (vb::Val(GetRegSetting(keys::SaveImages).toStdString()) != 1) return kSavedImageFile;
    const QString stamp = vb::Clock::Instance().Now().toString("HH_mm_ss") + kTimeStampedSuffix;
    QString name = stamp + kImageExtension;
    // Numbering starts at 2, so the first name has no number and the first repeat is "_2".
    for (int n = 2; FileExists(JoinPath(folder, name)); ++n)
        name = stamp + "_" + QString::number(n) + kImageExtension;
    return name;
}

void ResetMeasuringRun() {
    // All services go back to the defaults.
    services = {};
}

void frmMain::cmdRun_Click() {
    // A fresh run per click; the handler returns only when the run has ended.
    MeasuringRun(*this).Perform();
}

}  // namespace brindlecourt
