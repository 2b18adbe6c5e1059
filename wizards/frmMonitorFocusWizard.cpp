/*
 * Runs the focus monitor's window and its measuring cycle. Monitor clears the target, the baseline
 * and the suspension and runs a first cycle at once; each later cycle starts from the window
 * timer, which TimerFired clears before it calls GetAverageHFD. A cycle checks the entries and the
 * UTC auto stop, and finds the target star through the main window's Find when none is known. It
 * then averages single exposures at the target's exposure and lets DecideCycle choose to take the
 * baseline, refocus or keep it. The main window's exposure is read before each search and written
 * back after it, and boolCycleRunning keeps a cycle from starting inside another while events are
 * pumped.
 */
#include "wizards/frmMonitorFocusWizard.h"

#include <cmath>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "focus/modFocusSettings.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "wizards/core/TimedLoops.h"

namespace {

const QString kCrLf = "\r\n";
// How long, in seconds, each popup message stays up.
constexpr double kMessageSeconds = 5;

// Design, twips.
constexpr double kWindowWidth = 5600, kWindowHeight = 3300;
// Rows are kRow plus 60 twips apart: row 2's top is 120 + 2 × 360 = 840.
constexpr double kMargin = 120, kRow = 300, kLabelWidth = 2500, kBoxWidth = 700;
constexpr double kButtonWidth = 1100, kButtonHeight = 400;

frmMain& Main() {
    return vb::Form<frmMain>();
}

// The first character of the program's decimal separator, or '.' when none is set.
char Separator() {
    return strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator[0].toLatin1();
}
// Leading and trailing blanks are trimmed first, so " 2 " counts as numeric.
bool BoxIsNumeric(const vb::VbTextBox& box) {
    return vb::IsNumericText(box.Text().trimmed().toStdString(), Separator());
}

// The label's name is "lbl" plus the box's name after its first three characters: "txtFocusSS"
// gives "lblFocusSS".
vb::VbTextBox* Row(vb::VbForm* form, const QString& name, const QString& label, int row,
                   double boxWidth = kBoxWidth) {
    const double top = kMargin + row * (kRow + 60);
    vb::MoveTwips(new vb::VbLabel(form, "lbl" + name.mid(3), label), kMargin, top, kLabelWidth,
                  kRow);
    auto* box = new vb::VbTextBox(form, name);
    vb::MoveTwips(box, kMargin + kLabelWidth, top, boxWidth, kRow);
    return box;
}

void Log(const QString& text) {
    Services().AddToLog(text);
}

}  // namespace

frmMonitorFocusWizard::frmMonitorFocusWizard() : vb::VbForm("frmMonitorFocusWizard") {
    vb::MoveTwips(this, 0, 0, kWindowWidth, kWindowHeight);
    txtTimerInterval = Row(this, "txtTimerInterval", "Interval min", 0);
    txtFocusSS = Row(this, "txtFocusSS", "SS", 1);
    txtRefocusTrigger = Row(this, "txtRefocusTrigger", "Refocus (HFD Change)", 2);
    txtAutoStop = Row(this, "txtAutoStop", "Stop (hrs)", 3);
    // The date display is placed at row 4 like the others, then moved to row 5 at the left margin;
    // its label stays on row 4.
    txtAutoStopDateTime = Row(this, "txtAutoStopDateTime", "Auto Stop (Date / Time)", 4, 2500);
    txtAutoStopDateTime->setReadOnly(true);
    // The list reaches under the auto-stop display.
    vb::MoveTwips(txtAutoStopDateTime, kMargin, kMargin + 5 * (kRow + 60), 2500, kRow);
    // The measurement list sits under the date display, on row 6, 3000 twips wide.
    cmbFocusHFD = new vb::VbComboBox(this, "cmbFocusHFD");
    vb::MoveTwips(cmbFocusHFD, kMargin, kMargin + 6 * (kRow + 60), 3000, kRow);
    cmdFocusMonitor = new vb::VbCommandButton(this, "cmdFocusMonitor", "Monitor");
    cmdSuspend = new vb::VbCommandButton(this, "cmdSuspend", "Suspend");
    // The buttons stand to the right of the boxes: 120 + 2500 + 700 + 300 = 3620 twips.
    const double buttonsLeft = kMargin + kLabelWidth + kBoxWidth + 300;
    vb::MoveTwips(cmdFocusMonitor, buttonsLeft, kMargin, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdSuspend, buttonsLeft, kMargin + kButtonHeight + 120, kButtonWidth,
                  kButtonHeight);
    setWindowTitle("Focus Monitoring ");

    cmdFocusMonitor->OnClick([this] { cmdFocusMonitor_Click(); });
    cmdSuspend->OnClick([this] { cmdSuspend_Click(); });
    txtAutoStop->OnChange([this] { txtAutoStop_Change(); });
    // KeyPressDecimal filters the key first, so Enter is only checked if it passes through; the
    // check's answer is not used here, and a refusal only shows its message.
    txtAutoStop->OnKeyPress([this](int& key) {
        KeyPressDecimal(key);
        if (key == 13) CheckAutoStopOnEnter();
    });
    // Leaving the box with a bad value puts the focus back into it.
    txtAutoStop->OnLostFocus([this] { CheckAutoStopOnLeave(); });
}

// Defaults are a 2-minute interval, 5 exposures, a trigger of 0.3 and a 6-hour stop; the timer
// state and the refocus count start from zero, and the stop display stays empty until Form_Load
// computes it.
void frmMonitorFocusWizard::InitializeComponent() {
    setWindowTitle("Focus Monitoring ");
    txtTimerInterval->SetText("2");
    txtFocusSS->SetText("5");
    txtRefocusTrigger->SetText(".3");
    txtAutoStop->SetText("6");
    txtAutoStopDateTime->SetText("");
    cmbFocusHFD->Clear();
    TimerID = 0;
    boolTimerArmed = boolTargetFound = boolSuspended = false;
    dblTargetExposure = dblKeptExposure = 0;
    sngBaselineHFD = 0;
    dblNowJD = dblAutoStopJD = 0;
    boolCycleRunning = false;
    intRefocusCount = 0;
}

// ---- Load, unload and the auto stop ----

void frmMonitorFocusWizard::Form_Load() {
    // The stop counted from the opening.
    txtAutoStop_Change();
}

// The timer is killed so that no TimerFired reaches an unloaded window; cancel is ignored, so
// unloading is never refused.
void frmMonitorFocusWizard::Form_Unload(int& cancel) {
    (void)cancel;
    KillWindowTimer(TimerID);
    TimerID = 0;
    boolTimerArmed = false;
}

void frmMonitorFocusWizard::ComputeAutoStop() {
    // The monitor counts in UTC throughout, and shows the stop in UTC.
    dblNowJD = JulianDateNow();
    // When AutoStopJulianDate gives no date, an overflow error is raised before dblAutoStopJD is
    // touched, so the previous stop stays in force.
    const std::optional<double> stop =
        wizardscore::AutoStopJulianDate(dblNowJD, BoxNumber(txtAutoStop->Text()));
    if (!stop) vb::RaiseRuntimeError(vb::kErrOverflow);
    dblAutoStopJD = *stop;
    QString dateText;
    double dayFraction = 0;
    JulianDateToDate(dblAutoStopJD, dateText, dayFraction);
    txtAutoStopDateTime->SetText(dateText + " @ " +
                                 QString::fromStdString(wizardscore::DayFractionText(
                                     dayFraction, true, vb::FormatTimeSeparator())));
}

// Any text that is not a number, or a stop that cannot be computed, only clears the display:
// dblAutoStopJD keeps its last good value, and the cycle goes on checking against it.
void frmMonitorFocusWizard::txtAutoStop_Change() {
    if (!BoxIsNumeric(*txtAutoStop)) {
        txtAutoStopDateTime->SetText("");
        return;
    }
    try {
        ComputeAutoStop();
    } catch (const vb::VbError&) {
        txtAutoStopDateTime->SetText("");
    }
}

// Empty text and negative numbers are refused; unlike the check on leaving, the focus is not
// moved.
bool frmMonitorFocusWizard::CheckAutoStopOnEnter() {
    if (!txtAutoStop->Text().trimmed().isEmpty() && BoxIsNumeric(*txtAutoStop) &&
        BoxNumber(txtAutoStop->Text()) >= 0)
        return true;
    strMessage = "Numeric value required";
    vb::MsgBox(strMessage, vb::vbExclamation);
    return false;
}

bool frmMonitorFocusWizard::CheckAutoStopOnLeave() {
    if (BoxIsNumeric(*txtAutoStop) && BoxNumber(txtAutoStop->Text()) >= 0) return true;
    txtAutoStop->setFocus();
    strMessage = "Numeric value required";
    vb::MsgBox(strMessage, vb::vbExclamation);
    return false;
}

// ---- Monitor and Suspend ----

bool frmMonitorFocusWizard::EntriesUsable() {
    // Each box is tested as numeric before BoxNumber reads it, so no text that BoxNumber would
    // refuse reaches it; the ranges themselves are MonitorEntriesUsable's.
    const bool usable = BoxIsNumeric(*txtFocusSS) && BoxIsNumeric(*txtRefocusTrigger) &&
                        BoxIsNumeric(*txtTimerInterval) &&
                        wizardscore::MonitorEntriesUsable(BoxNumber(txtFocusSS->Text()),
                                                          BoxNumber(txtRefocusTrigger->Text()),
                                                          BoxNumber(txtTimerInterval->Text()));
    if (usable) return true;
    strMessage = "Numeric value required";
    vb::MsgBox(strMessage, vb::vbExclamation);
    return false;
}

void frmMonitorFocusWizard::cmdFocusMonitor_Click() {
    // A cycle under way is not started again inside itself.
    if (boolCycleRunning) return;
    // Entries a cycle cannot use start nothing.
    if (!EntriesUsable()) return;
    // Presses the main window's Log button so the cycle's lines can be seen.
    Main().cmdLog->SetValue(true);
    PauseWithDoEvents();
    // Clearing boolTargetFound forces a fresh star search, and a zero baseline is what the first
    // cycle's decision receives.
    boolTargetFound = false;
    boolSuspended = false;
    sngBaselineHFD = 0;
    // The first cycle runs now instead of one interval later.
    GetAverageHFD();
}

// boolSuspended is tested at the start of RunCycle and between the exposures of GetAvgHFD; the
// auto stop also ends monitoring by pressing this button.
void frmMonitorFocusWizard::cmdSuspend_Click() {
    boolSuspended = true;
    Log("Suspending Monitor Focus Wizard");
    KillTimer();
}

// ---- The timer ----

void frmMonitorFocusWizard::KillTimer() {
    KillWindowTimer(TimerID);
    TimerID = 0;
}

void frmMonitorFocusWizard::SetLongTimer() {
    // Events are pumped first, and the window may be unloaded meanwhile: then no timer is armed.
    PauseWithDoEvents();
    if (!IsLoaded()) return;
    if (boolTimerArmed) KillTimer();
    const std::optional<int64_t> ms =
        wizardscore::IntervalWholeSecondsMs(BoxNumber(txtTimerInterval->Text()));
    // An interval the timer cannot take raises overflow, which GetAverageHFD's handler logs.
    if (!ms) vb::RaiseRuntimeError(vb::kErrOverflow);
    TimerID = SetWindowTimer(*this, *ms);
    boolTimerArmed = true;
}

void frmMonitorFocusWizard::TimerFired() {
    // The timer is used as a one-shot: it is killed on firing and armed again at the cycle's end.
    if (boolTimerArmed) KillTimer();
    boolTimerArmed = false;
    GetAverageHFD();
}

// ---- The exposure time of the main window ----

double frmMonitorFocusWizard::getKVexposure() {
    // Reads the main window's exposure box; text that is not a number raises an error.
    return BoxNumber(Main().txtExposure->Text());
}

void frmMonitorFocusWizard::RestoreKVexposure(double exposure) {
    // Written with two decimals: 1.5 becomes "1.50".
    Main().txtExposure->SetText(QString::fromStdString(vb::Format(exposure, "0.00")));
}

// ---- One cycle ----

void frmMonitorFocusWizard::GetAverageHFD() {
    // Ended clears boolCycleRunning however the cycle leaves, exceptions included.
    if (boolCycleRunning) return;
    boolCycleRunning = true;
    struct Ended {
        bool& running;
        ~Ended() { running = false; }
    } ended{boolCycleRunning};
    try {
        RunCycle();
    } catch (const vb::VbError& e) {
        strErrorMessage = "Error " + QString::number(e.Number()) + ": " +
                          QString::fromStdString(e.Description()) + kCrLf +
                          "frmMonitorFocusWizard sub GetAverageHFD";
        Log(strErrorMessage);
        // Monitoring goes on: the next cycle one interval later.
        try {
            // If SetLongTimer raises here as well, nothing arms the timer, and monitoring stops
            // until Monitor is pressed again.
            SetLongTimer();
        } catch (const vb::VbError&) {
            // an interval the timer cannot take leaves monitoring stopped; it was said above
        }
    }
}

void frmMonitorFocusWizard::RunCycle() {
    boolOperationFailed = false;
    // The timer is killed first, so it cannot fire again while this cycle pumps events.
    KillTimer();
    boolTimerArmed = false;
    PauseWithDoEvents();
    // A suspended monitor returns without arming the timer: it stays stopped until Monitor.
    if (boolSuspended) {
        KillTimer();
        return;
    }
    // Entries changed since Monitor into ones a cycle cannot use (no exposures, a timer of no
    // interval) are refused as Monitor refuses them: monitoring waits for Monitor again.
    if (!EntriesUsable()) return;
    // The auto stop.
    dblNowJD = JulianDateNow();
    // Pressing Suspend sets boolSuspended, logs and kills the timer; nothing is armed again.
    if (wizardscore::AutoStopReached(dblAutoStopJD, dblNowJD)) {
        Log("HFD monitoring completed");
        cmdSuspend->SetValue(true);
        return;
    }
    // The target star, searched when none was found since Monitor.
    if (dblTargetExposure == 0 || !boolTargetFound) {
        // The main window's exposure is kept before the search changes it, and written back on
        // each path.
        dblKeptExposure = getKVexposure();
        getTargetStar();
        if (!boolTargetFound) {
            strMessage = "Could not find target star";
            RestoreKVexposure(dblKeptExposure);
            Log(strMessage);
            Services().ShowPopupMessage(strMessage, kMessageSeconds);
            // A star not found is retried one interval later.
            SetLongTimer();
            boolOperationFailed = false;
            return;
        }
    }
    // The averaged measurement at the target star's exposure.
    RestoreKVexposure(dblTargetExposure);
    // The imaging software settings are put back inside GetAvgHFD, and only when the averaging
    // completes.
    GetImagingSoftwareSettings();
    float average = 0;
    const bool measured = GetAvgHFD(average);
    // Only a completed average is listed.
    if (measured) AddMeasurementLine(average);
    RestoreKVexposure(dblKeptExposure);
    // Compare with the baseline; a failed or suspended averaging compares nothing.
    const float trigger = vb::CSng(BoxNumber(txtRefocusTrigger->Text()));
    // With a failed or suspended averaging, measured is false; DecideCycle chooses between taking
    // the baseline, refocusing, keeping it or skipping.
    switch (wizardscore::DecideCycle(measured, sngBaselineHFD, average, trigger)) {
        case wizardscore::CycleStep::TakeBaseline:
            sngBaselineHFD = average;
            break;
        case wizardscore::CycleStep::Refocus: {
            ++intRefocusCount;
            // Presses the main window's Focus button, then measures a new average at once.
            Main().cmdExpose2->SetValue(true);
            float after = 0;
            // After a refocus the drift is measured afresh: an average that could not be
            // taken leaves no baseline, and the next one becomes it.
            sngBaselineHFD = GetAvgHFD(after) ? after : 0;
            break;
        }
        case wizardscore::CycleStep::KeepBaseline:
        case wizardscore::CycleStep::Skip:
            break;
    }
    SetLongTimer();
}

// A line reads like "21:04:37 HFD:3.42 T:12.5"; selecting the last entry shows the newest in the
// combo box.
void frmMonitorFocusWizard::AddMeasurementLine(float average) {
    const QString line = vb::Clock::Instance().Now().toString("HH:mm:ss") +
                         " HFD:" + QString::fromStdString(vb::Format(average, "#0.00")) + " T:" +
                         QString::fromStdString(vb::Format(GetFocuserTemperature(), "##0.0"));
    cmbFocusHFD->AddItem(line);
    cmbFocusHFD->setCurrentIndex(cmbFocusHFD->ListCount() - 1);
}

// ---- The averaged measurement ----

bool frmMonitorFocusWizard::GetAvgHFD(float& average) {
    average = 0;
    // The first exposure of the series; if its star is lost, one search is tried before giving up.
    PressSingleExpose();
    if (!boolStarFound) {
        getTargetStar();
        if (!boolTargetFound) {
            strMessage = "Target star not found";
            ReportFailure();
            return false;
        }
    }
    PauseWithDoEvents();
    // The box is read after the first exposure, rounded to an integer.
    const int16_t n = vb::CInt(BoxNumber(txtFocusSS->Text()));
    // No exposures to average (the box changed during this cycle): nothing was measured, and
    // the next cycle refuses the entry.
    if (n < 1) return false;
    // Each HFD is taken as 2 × HFR: for HFRs of 1.5, 1.6 and 1.7 the sum is 9.6, and it goes with
    // n = 3 to AverageHfd.
    double sum = 2.0 * sngHFR;
    // Only n − 1 more exposures follow, since the first was taken above.
    for (int16_t i = 1; i <= n - 1; ++i) {
        PauseWithDoEvents();
        // Suspend, pressed while events were pumped, ends the series without a result.
        if (boolSuspended) return false;
        PressSingleExpose();
        if (!boolStarFound) {
            strMessage = "Target star not found";
            ReportFailure();
            return false;
        }
        sum += 2.0 * sngHFR;
    }
    RestoreImagingSoftwareSettings();
    average = static_cast<float>(wizardscore::AverageHfd(sum, n));
    Log("At focus mean HFD = " + QString::fromStdString(vb::Format(average, "#0.00")) +
        "  Temp= " + QString::fromStdString(vb::Format(GetFocuserTemperature(), "##0.0")));
    Log("");
    return true;
}

// The timer is disarmed here, but RunCycle still arms it again at its end.
void frmMonitorFocusWizard::ReportFailure() {
    RestoreKVexposure(dblKeptExposure);
    Log(strMessage);
    Services().ShowPopupMessage(strMessage, kMessageSeconds);
    if (boolTimerArmed) KillTimer();
    boolTimerArmed = false;
    boolOperationFailed = false;
}

// ---- The star search ----

void frmMonitorFocusWizard::getTargetStar() {
    // PressFindStar runs the main window's Find; on success the exposure it ends with becomes the
    // target's exposure.
    boolTargetFound = false;
    dblKeptExposure = getKVexposure();
    GetImagingSoftwareSettings();
    PressFindStar();
    RestoreImagingSoftwareSettings();
    if (boolTargetStarFound) {
        boolTargetFound = true;
        dblTargetExposure = dblFinalExposure;
    } else {
        // A failed search writes the kept exposure back and disarms the timer.
        RestoreKVexposure(dblKeptExposure);
        if (boolTimerArmed) KillTimer();
        boolTimerArmed = false;
    }
}
