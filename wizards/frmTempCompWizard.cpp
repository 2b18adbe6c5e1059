/*
 * Runs the temperature-compensation data wizard. Next and Back move lngStep through screens 0 to
 * 8, each drawn by ShowScreen from a Screen description and the step's own extras. Screen 5 turns
 * on focus convergence, 6 runs a test focus and shows the star's figures, 7 sets the auto stop,
 * and 8 opens the temperature log and starts the collecting loop. The loop is
 * GetPositionDueToTrigger, run from the window timer: each run checks the UTC auto stop, skips
 * while something is busy, presses the main window's Focus and arms the timer for the next
 * interval. A failed run is retried after the delay until AfterFailure abandons the cycle or stops
 * the wizard; Stop and unloading kill the timer.
 */
#include "wizards/frmTempCompWizard.h"

#include <QFile>
#include <QTabWidget>
#include <QTimeZone>
#include <cmath>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "focus/modFocusSettings.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "wizards/WizardSteps.h"
#include "wizards/core/TimedLoops.h"
#include "wizards/frmTempLog.h"

namespace {

const QString kCrLf = "\r\n";
constexpr double kHoursPerDay = 24;
constexpr double kSecondsPerHour = 3600;

// Design, twips.
constexpr double kWindowWidth = 6420, kWindowHeight = 4380;
constexpr double kMargin = 120;
constexpr double kTextWidth = 6180, kTextHeight = 2200;
// All three frames share one top and overlap; each screen shows at most one of them.
constexpr double kFrameTop = 2400, kFrameHeight = 1000;
constexpr double kButtonTop = 3540, kButtonWidth = 1215, kButtonHeight = 435;
constexpr double kRow = 300, kLabelWidth = 1800, kBoxWidth = 700;

frmMain& Main() {
    return vb::Form<frmMain>();
}

// Concatenates the pieces in order, with nothing added between them.
QString Joined(std::initializer_list<QString> pieces) {
    QString text;
    for (const QString& piece : pieces) text += piece;
    return text;
}

// Each screen text is built once, on first use, and lives to the program's end, so a Screen may
// keep a pointer to it.
const QString& IntroductionText() {
    static const QString text = Joined(
        {"This wizard will collect the necassary temperature & focus position data which can be ",
         "used to setup the focuser for automated temperature compensation. ", kCrLf,
         "It is recommended that you begin this wizard soon after sunset in order to maximize ",
         "the temperature range and resulting positional measurements.", kCrLf + kCrLf,
         "It is highly recommended that the Focus Convergence method be used!"});
    return text;
}
const QString& TargetStarText() {
    static const QString text = Joined(
        {"To begin, select a suitable target star east of the meridian that can be tracked "
         "during the night. ",
         kCrLf + kCrLf,
         "Hint 1: if you can frame the north celestrial pole (not Polaris) on the CCD chip, then "
         "you may turn off the drive - ",
         "this is very desirable for mounts that must flip when they cross the meridian! ",
         kCrLf + kCrLf,
         "Hint 2: you may want to select a star near the pole to maximize tracking time."});
    return text;
}
const QString& RetriesText() {
    static const QString text = Joined(
        {"Set the number of attempts that will be made to recover the target star if it is lost "
         "or obscured ",
         "and the delay between attempts.",
         "Set the checkbox if you want to stop collecting data following the failure attempts.",
         kCrLf,
         "Hint: if your mount must flip when crossing the meridian, set the delay to a value "
         "greater than ",
         "the time required to perform the flip and re-acquire the target star."});
    return text;
}
const QString& VerifyText() {
    // Begins with two line breaks; step 4 shows it centered.
    static const QString text = kCrLf + kCrLf + "Press Next to verify your Autofocus settings.";
    return text;
}
const QString& TestText() {
    static const QString text =
        "Press next to verify that Kestrava can identify a target star and properly focus.";
    return text;
}
const QString& AutoStopText() {
    static const QString text = Joined(
        {"Set the time (hrs) that the compensation data will be collected. ",
         "When the time is reached, the system will stop collecting data (the camera will not be "
         "shut down).",
         kCrLf + kCrLf, "Press Next to begin collecting temperature compensation data."});
    return text;
}
const QString& CollectingText() {
    static const QString text =
        kCrLf + "Exit to stop collecting " + kCrLf + "temperature compensation data";
    return text;
}

// A text box's number with the program's decimal separator; raises 13 for other text.
double BoxValue(const vb::VbTextBox& box) {
    return BoxNumber(box.Text());
}
bool BoxIsNumeric(const vb::VbTextBox& box) {
    // The first character of the program's decimal separator, or '.' when none is set; the text is
    // trimmed before the test.
    const char separator = strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator[0].toLatin1();
    return vb::IsNumericText(box.Text().trimmed().toStdString(), separator);
}

vb::VbLabel* LabelIn(vb::VbForm* form, QWidget* frame, const QString& name, const QString& text,
                     double left, double top, double width) {
    return vb::PlaceTwips(new vb::VbLabel(form, name, text), frame, left, top, width, kRow);
}

void Log(const QString& text) {
    Services().AddToLog(text);
}

}  // namespace

// What one screen shows and enables.
struct frmTempCompWizard::Screen {
    // The defaults are no frames and no center box, Back and Next enabled, Stop disabled and left
    // alignment, so a step names only what differs.
    bool data1 = false, data2 = false, data3 = false, centerBox = false;
    bool back = true, stop = false, next = true;
    vb::LabelAlignment alignment = vb::vbLeftJustify;
    const QString* text = nullptr;  // nullptr: the text stays as it was
};

frmTempCompWizard::frmTempCompWizard() : vb::VbForm("frmTempCompWizard") {
    vb::MoveTwips(this, 0, 0, kWindowWidth, kWindowHeight);
    mnuExit = new vb::VbMenu(this, "mnuExit", "Exit");
    Text1 = new vb::VbMultiLineTextBox(this, "Text1");
    Text1->setReadOnly(true);
    vb::MoveTwips(Text1, kMargin, kMargin, kTextWidth, kTextHeight);

    frmData1 = vb::PlaceTwips(new vb::VbFrame(this, "frmData1", ""), this, kMargin, kFrameTop,
                              kTextWidth, kFrameHeight);
    LabelIn(this, frmData1, "lblAttempts", "Num. of attempts", kMargin, 240, kLabelWidth);
    txtAttempts = vb::PlaceTwips(new vb::VbTextBox(this, "txtAttempts"), frmData1,
                                 kMargin + kLabelWidth, 240, kBoxWidth, kRow);
    LabelIn(this, frmData1, "lblDelay", "Delay (min)", kMargin, 600, kLabelWidth);
    txtDelay = vb::PlaceTwips(new vb::VbTextBox(this, "txtDelay"), frmData1, kMargin + kLabelWidth,
                              600, kBoxWidth, kRow);
    chkStopOnFail = vb::PlaceTwips(new vb::VbCheckBox(this, "chkStopOnFail", "Stop on fail"),
                                   frmData1, 3300, 240, 1800, kRow);

    frmData2 = vb::PlaceTwips(new vb::VbFrame(this, "frmData2", ""), this, kMargin, kFrameTop, 3300,
                              kFrameHeight);
    lblInterval =
        LabelIn(this, frmData2, "lblInterval", "Time interval", kMargin, 240, kLabelWidth);
    txtLongInterval = vb::PlaceTwips(new vb::VbTextBox(this, "txtLongInterval"), frmData2,
                                     kMargin + kLabelWidth, 240, kBoxWidth, kRow);
    LabelIn(this, frmData2, "lblMin", "min", kMargin + kLabelWidth + kBoxWidth + 60, 240, 400);
    // The center box belongs to the window, not to frmData2, and sits beside it; ShowScreen shows
    // it through centerBox on its own.
    chkCenterWithTelescope =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkCenterWithTelescope", "Center with telescope"),
                       this, 3600, kFrameTop + 240, 2500, kRow);

    frmData3 = vb::PlaceTwips(new vb::VbFrame(this, "frmData3", ""), this, kMargin, kFrameTop,
                              kTextWidth, kFrameHeight);
    LabelIn(this, frmData3, "lblAutoStop", "Auto stop (hrs)", kMargin, 240, kLabelWidth);
    txtAutoStop = vb::PlaceTwips(new vb::VbTextBox(this, "txtAutoStop"), frmData3,
                                 kMargin + kLabelWidth, 240, kBoxWidth, kRow);
    LabelIn(this, frmData3, "lblAutoStopDateTime", "Auto Stop (Date / Time)", 2800, 240, 2200);
    txtAutoStopDateTime = vb::PlaceTwips(new vb::VbTextBox(this, "txtAutoStopDateTime"), frmData3,
                                         2800, 600, 2200, kRow);
    txtAutoStopDateTime->setReadOnly(true);

    const double right = kMargin + kTextWidth;
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
    cmdNext = new vb::VbCommandButton(this, "cmdNext", "Next");
    cmdBack = new vb::VbCommandButton(this, "cmdBack", "Back");
    vb::MoveTwips(cmdStop, right - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdNext, right - 2 * kButtonWidth - kMargin, kButtonTop, kButtonWidth,
                  kButtonHeight);
    vb::MoveTwips(cmdBack, right - 3 * kButtonWidth - 2 * kMargin, kButtonTop, kButtonWidth,
                  kButtonHeight);
    FitMenuBar();
    setWindowTitle("Collect Temp. Compensation Data");

    cmdNext->OnClick([this] { cmdNext_Click(); });
    cmdBack->OnClick([this] { cmdBack_Click(); });
    cmdStop->OnClick([this] { cmdStop_Click(); });
    mnuExit->OnClick([this] { mnuExit_Click(); });
    txtAutoStop->OnChange([this] { txtAutoStop_Change(); });
    // The attempts box takes integer keys only; the other three take decimals.
    txtAttempts->OnKeyPress([this](int& key) {
        KeyPressInteger(key);
        if (key == 13) CheckBoxOnEnter(*txtAttempts);
    });
    for (vb::VbTextBox* box : {txtDelay, txtLongInterval, txtAutoStop}) {
        box->OnKeyPress([this, box](int& key) {
            KeyPressDecimal(key);
            if (key == 13) CheckBoxOnEnter(*box);
        });
    }
    // Every box is checked on leaving, and a refused value puts the focus back into it.
    for (vb::VbTextBox* box : {txtAttempts, txtDelay, txtLongInterval, txtAutoStop})
        box->OnLostFocus([this, box] { CheckBoxOnLeave(*box); });
}

void frmTempCompWizard::InitializeComponent() {
    setWindowTitle("Collect Temp. Compensation Data");
    Text1->SetText("");
    lblInterval->SetCaption("Time interval");
    txtLongInterval->SetText("");
    txtAutoStopDateTime->SetText("");
    for (vb::VbCommandButton* b : {cmdNext, cmdBack, cmdStop}) b->SetEnabled(true);
    lngStep = 0;
    lngTimerID = 0;
    boolTimerArmed = false;
    intAttempt = 0;
    dblNowJD = dblAutoStopJD = 0;
    boolLoopStopped = false;
    // One minute, so that a cycle error that occurs before any interval has been read is retried a
    // minute later.
    lngLastIntervalMs = 60000;
}

// ---- Load and unload ----

void frmTempCompWizard::Form_Load() {
    SetFormOnTop(*this);
    try {
        // Defaults are 3 attempts, a 5-minute delay and a 6-hour stop.
        txtAttempts->SetText("3");
        txtDelay->SetText("5");
        txtAutoStop->SetText("6.0");
        chkStopOnFail->SetValue(0);
        chkCenterWithTelescope->SetValue(0);
        // The main window's exposure is kept here and written back at unload; if it is not a
        // number, the popup shows the error and step 0 is never drawn.
        dblKeptExposure = BoxValue(*Main().txtExposure);
        lngStep = 0;
        step0();
    } catch (const vb::VbError& e) {
        strErrorMessage = "Error " + QString::number(e.Number()) + ": " +
                          QString::fromStdString(e.Description()) + kCrLf +
                          "frmTempCompensation Wizard sub Form_Load";
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    }
}

void frmTempCompWizard::Form_Unload(int& cancel) {
    (void)cancel;
    // Kill the timer first: nothing of the loop may run once the window goes.
    KillWindowTimer(lngTimerID);
    lngTimerID = 0;
    boolTimerArmed = false;
    try {
        // The active System file is the active one again.
        strSystemIniFile = strSystemPath + strSystemFileName;
        // A missing System file is made again before it is loaded.
        if (!QFile::exists(strSystemIniFile)) EnsureSystemFile(strSystemPath, strSystemFileName);
        LoadSystem(strSystemPath, strSystemFileName);
        strSystemIniFile = strSystemPath + strSystemFileName;
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmTempCompWizard sub Form_Unload");
    }
    // The main window goes last at shut-down; touching it then would load it again.
    if (IsFormLoaded("frmMain"))
        Main().txtExposure->SetText(QString::fromStdString(vb::Format(dblKeptExposure, "0.00")));
    // Events are pumped before the temperature log's menus are touched.
    PauseWithDoEvents();
    if (vb::VbForm* log = vb::Forms::Find("frmTempLog"); log && log->IsLoaded()) {
        // Step 8 locked these menus during collection; they are unlocked again here.
        for (const char* item : {"mnuFileClear", "mnuFileClose"})
            if (auto* menu = vb::FindControl<vb::VbMenu>(log, item)) menu->SetEnabled(true);
    }
}

// ---- Screens ----

void frmTempCompWizard::ShowScreen(const Screen& screen) {
    frmData1->setVisible(screen.data1);
    frmData2->setVisible(screen.data2);
    frmData3->setVisible(screen.data3);
    chkCenterWithTelescope->setVisible(screen.centerBox);
    cmdBack->SetEnabled(screen.back);
    cmdStop->SetEnabled(screen.stop);
    cmdNext->SetEnabled(screen.next);
    Text1->SetAlignment(screen.alignment);
    // With no text, Text1 keeps what the previous screen showed.
    if (screen.text) Text1->SetText(*screen.text);
}

void frmTempCompWizard::step0() {
    // The first screen has nothing to go back to.
    ShowScreen({.back = false, .text = &IntroductionText()});
    BringToFront(*this);
}

void frmTempCompWizard::step1() {
    ShowScreen({.text = &TargetStarText()});
    BringToFront(*this);
}

void frmTempCompWizard::step2() {
    ShowScreen({.data1 = true, .text = &RetriesText()});
}

void frmTempCompWizard::step3() {
    // With no text given, the text of the screen shown before it stays.
    ShowScreen({.data2 = true, .centerBox = true});
    lblInterval->SetCaption("Interval min");
    // The interval is set back to 1 minute each time this screen is entered, over any earlier
    // entry.
    txtLongInterval->SetText("1");
    txtLongInterval->SetEnabled(true);
}

void frmTempCompWizard::step4() {
    ShowScreen({.alignment = vb::vbCenter, .text = &VerifyText()});
}

void frmTempCompWizard::step5() {
    ShowScreen({.text = &TestText()});
    // cmdNext_Click selected tab 1 first; this step then selects tab 2.
    Main().SSTab1->setCurrentIndex(2);
}

void frmTempCompWizard::step6() {
    // Both buttons stay off while the test focus runs, and both come on after it.
    ShowScreen({.back = false, .next = false});
    GetImagingSoftwareSettings();
    Main().optStart[0]->SetValue(true);
    PauseWithDoEvents();
    PressFocus();
    RestoreImagingSoftwareSettings();
    strSystemIniFile = strSystemPath + strSystemFileName;
    if (!QFile::exists(strSystemIniFile)) EnsureSystemFile(strSystemPath, strSystemFileName);
    // The key's default of "10000" is used when it is absent; Val then CLng turns text that is not
    // a number into 0.
    const QString minFlux =
        iniGetData("Config", "DimStarDetectionMinimumFlux", "10000", strSystemIniFile);
    const int32_t lngMinFlux = vb::CLng(vb::Val(minFlux.toStdString()));
    cmdBack->SetEnabled(true);
    cmdNext->SetEnabled(true);
    const QString figures =
        "Final exposure = " + QString::fromStdString(vb::NumberText(dblFinalExposure)) + " sec" +
        kCrLf + "Total flux = " + QString::number(lngTotalFlux) + kCrLf +
        "Min flux setting = " + QString::number(lngMinFlux) + kCrLf + kCrLf;
    if (boolTargetStarFound) {
        Text1->SetText("Target star acquired:" + kCrLf + figures +
                       "Press Next if this is acceptable.");
    } else {
        Text1->SetText("Target star not acquired:" + kCrLf + figures +
                       "Reposition the telescope or adjust the Autofocus settings!" + kCrLf +
                       kCrLf + "Press Back to make setting adjustments.");
        // Next stays off without a star: only Back leads on from here.
        cmdNext->SetEnabled(false);
    }
}

void frmTempCompWizard::step7() {
    ShowScreen({.data3 = true, .text = &AutoStopText()});
    // An error raised here is reported by cmdNext_Click, with lngStep already at 7.
    ComputeAutoStop();
}

void frmTempCompWizard::step8() {
    ShowScreen({.back = false,
                .stop = true,
                .next = false,
                .alignment = vb::vbCenter,
                .text = &CollectingText()});
    // The screen keeps what screen 7 showed.
    frmData3->setVisible(true);
    SetFormOnTop(*this, false);
    // Cleared so that ArmTimer will arm again after an earlier Stop.
    boolLoopStopped = false;
    // Presses the main window's Log button when the log window is not loaded.
    if (!IsFormLoaded("frmLog")) Main().cmdLog->SetValue(true);
    PauseWithDoEvents();
    vb::VbForm* tempLog = &vb::Form<frmTempLog>();
    auto onTop = [tempLog] {
        SetFormOnTop(*tempLog);
        if (auto* item = vb::FindControl<vb::VbMenu>(tempLog, "mnuSetOnTop"))
            item->SetChecked(true);
    };
    auto lockMenus = [tempLog] {
        for (const char* item : {"mnuFileClear", "mnuFileClose"})
            if (auto* menu = vb::FindControl<vb::VbMenu>(tempLog, item)) menu->SetEnabled(false);
    };
    // An already loaded temperature log runs the first cycle at once; a newly shown one waits one
    // interval, measured without rounding to whole seconds.
    if (tempLog->IsLoaded()) {
        if (!tempLog->Visible()) tempLog->Show();
        PauseWithDoEvents();
        boolTempLogScheduled = true;
        onTop();
        lockMenus();
        GetPositionDueToTrigger();
    } else {
        tempLog->Show();
        onTop();
        PauseWithDoEvents();
        boolTempLogScheduled = false;
        lockMenus();
        ArmTimer(LongIntervalMs(false));
    }
}

// ---- The auto stop ----

void frmTempCompWizard::ComputeAutoStop() {
    // The stop is kept on the UTC clock; the local date and time serve only the display.
    dblNowJD = JulianDateNow();
    const std::optional<double> stop =
        wizardscore::AutoStopJulianDate(dblNowJD, BoxValue(*txtAutoStop));
    if (!stop) vb::RaiseRuntimeError(vb::kErrOverflow);
    dblAutoStopJD = *stop;
    // Hours to the stop: for a 6-hour stop, (stop − now) × 24 = 6.
    const double hours = (dblAutoStopJD - dblNowJD) * kHoursPerDay;
    const QDateTime stopUtc = vb::Clock::Instance().UtcNow().addSecs(
        static_cast<qint64>(std::llround(hours * kSecondsPerHour)));
    // The zone offset is taken at the moment of the stop, so a daylight-saving change before then
    // is counted.
    const double offsetHours = QTimeZone::systemTimeZone().offsetFromUtc(stopUtc) / kSecondsPerHour;
    QString dateText;
    double dayFraction = 0;
    // For an offset of 7200 s, offsetHours is 2, and 2/24 of a day is added, which turns the UTC
    // stop into local time for the display.
    JulianDateToDate(dblAutoStopJD + offsetHours / kHoursPerDay, dateText, dayFraction);
    txtAutoStopDateTime->SetText(QString::fromStdString(wizardscore::ShortDateText(
                                     dateText.toStdString(), vb::FormatDateSeparator())) +
                                 " @ " +
                                 QString::fromStdString(wizardscore::DayFractionText(
                                     dayFraction, false, vb::FormatTimeSeparator())));
}

void frmTempCompWizard::txtAutoStop_Change() {
    // Text that is not a number, or a stop that cannot be computed, only clears the display:
    // dblAutoStopJD keeps its last good value.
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

// ---- Buttons ----

void frmTempCompWizard::cmdNext_Click() {
    try {
        // lngStep advances before the step runs, so a step that raises leaves it advanced.
        ++lngStep;
        switch (lngStep) {
            case 1:
                cmdBack->SetEnabled(true);
                step1();
                break;
            case 2:
                step2();
                break;
            case 3:
                step3();
                break;
            case 4:
                step4();
                break;
            case 5:
                // The main window's tab 1 is shown in front and its Focus Convergence box is
                // ticked before screen 5.
                Main().SSTab1->setCurrentIndex(1);
                BringToFront(Main());
                Main().chkFocusConvergenceEnable->SetValue(1);
                step5();
                break;
            case 6:
                step6();
                break;
            case 7:
                step7();
                break;
            case 8:
                step8();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmTempCompWizard sub cmdNext_Click");
    }
}

void frmTempCompWizard::cmdBack_Click() {
    try {
        // Steps 2 to 4 go back one screen, 5 to 7 back to screen 4, and 8 back to screen 5.
        switch (lngStep) {
            case 0:
                cmdBack->SetEnabled(false);
                step0();
                break;
            case 1:
                lngStep = 0;
                step0();
                break;
            case 2:
            case 3:
            case 4:
                --lngStep;
                if (lngStep == 1)
                    step1();
                else if (lngStep == 2)
                    step2();
                else
                    step3();
                break;
            case 5:
            case 6:
            case 7:
                lngStep = 4;
                step4();
                break;
            case 8:
                lngStep = 5;
                step5();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmTempCompWizard sub cmdBack_Click");
    }
}

void frmTempCompWizard::cmdStop_Click() {
    cmdBack->SetEnabled(true);
    cmdStop->SetEnabled(false);
    // A cycle under way ends without arming the timer again.
    boolLoopStopped = true;
    if (boolTimerArmed) {
        // The timer is killed, but boolTimerArmed stays set.
        KillWindowTimer(lngTimerID);
        lngTimerID = 0;
    }
    PauseWithDoEvents();
}

void frmTempCompWizard::mnuExit_Click() {
    int16_t answer = 0;
    AskYesNo("Cancel wizard operation?", answer);
    // An answer of 1 is yes; Unload runs Form_Unload, which kills the timer and reloads the System
    // file.
    if (answer == 1) Unload();
}

// ---- The timer and the loop ----

void frmTempCompWizard::ArmTimer(int64_t ms) {
    // Nothing is armed after Stop or once the window is gone; any armed timer is killed first, so
    // only one is ever live.
    if (boolLoopStopped || !IsLoaded()) return;
    KillTimerIfArmed();
    lngTimerID = SetWindowTimer(*this, ms);
    boolTimerArmed = true;
}

void frmTempCompWizard::KillTimerIfArmed() {
    // boolTimerArmed is left as it is; callers that need it cleared do so themselves.
    if (!boolTimerArmed) return;
    KillWindowTimer(lngTimerID);
    lngTimerID = 0;
}

void frmTempCompWizard::TimerFired() {
    // A one-shot: the timer is cleared before the cycle runs, and the cycle arms the next one.
    if (boolTimerArmed) {
        KillWindowTimer(lngTimerID);
        lngTimerID = 0;
        boolTimerArmed = false;
    }
    GetPositionDueToTrigger();
}

int64_t frmTempCompWizard::LongIntervalMs(bool wholeSeconds) {
    const double minutes = BoxValue(*txtLongInterval);
    const std::optional<int64_t> ms = wholeSeconds ? wizardscore::IntervalWholeSecondsMs(minutes)
                                                   : wizardscore::IntervalMs(minutes);
    if (!ms) vb::RaiseRuntimeError(vb::kErrOverflow);
    // Remembered so that ReportCycleError can retry after the same interval.
    lngLastIntervalMs = *ms;
    return *ms;
}

void frmTempCompWizard::ReportCycleError(int32_t number, const QString& description) {
    strErrorMessage = "Error " + QString::number(number) + ": " + description + kCrLf +
                      "frmTempCompWizard sub GetPositionDueToTrigger";
    Log(strErrorMessage);
    // The loop goes on: the next cycle one interval later.
    KillTimerIfArmed();
    // The retry uses the last interval read, which is 60000 ms until LongIntervalMs has succeeded
    // once.
    ArmTimer(lngLastIntervalMs);
}

void frmTempCompWizard::GetPositionDueToTrigger() {
    try {
        KillTimerIfArmed();
        // The auto stop.
        dblNowJD = JulianDateNow();
        if (wizardscore::AutoStopReached(dblAutoStopJD, dblNowJD)) {
            // Reaching the stop unloads the wizard, which ends collection and restores the System
            // file and the exposure.
            QString text = "Temp comp. completed";
            AddToTempLog(text);
            Log("Temp comp. completed");
            Unload();
            return;
        }
        // Read before the busy test, so an interval the timer cannot take fails here and the error
        // path retries after the last good one.
        const int64_t longIntervalMs = LongIntervalMs(false);
        // Busy: this cycle is skipped.
        if (FocuserIsMoving() || boolOperationRunning) {
            ArmTimer(longIntervalMs);
            intAttempt = 0;
            return;
        }
        // The focus run, from the current position.
        GetImagingSoftwareSettings();
        Main().optStart[0]->SetValue(true);
        PauseWithDoEvents();
        PressFocus();
        RestoreImagingSoftwareSettings();
        // A window closed during the focus run arms no timer.
        if (!IsLoaded()) return;  // the window was closed during the run
        if (!boolCannotMeasureHFD && !boolInternalError) {
            // A run that had no temperature wrote no line: that is said, not lost.
            if (!boolTemperatureAvailable) {
                QString text = "Error taking temp.";
                AddToTempLog(text);
                Log("Error taking temp.");
            }
            if (chkCenterWithTelescope->Value() == 1)
                RecenterStarWithTelescope(vb::CInt(GetCameraXSizeInt() / 2.0),
                                          vb::CInt(GetCameraYSizeInt() / 2.0));
            // After a good run, the next cycle waits the interval measured in whole seconds.
            ArmTimer(LongIntervalMs(true));
            intAttempt = 0;
            return;
        }
        // A failed run: retried after the delay, up to the number of attempts.
        const std::optional<int64_t> delayMs = wizardscore::DelayMs(BoxValue(*txtDelay));
        // A delay that cannot be made raises overflow, which ReportCycleError handles by retrying
        // after the last interval.
        if (!delayMs) vb::RaiseRuntimeError(vb::kErrOverflow);
        KillTimerIfArmed();
        // Rounded half to even: 2.5 gives 2 attempts and 3.5 gives 4.
        const double attemptsValue = vb::RoundHalfEven(BoxValue(*txtAttempts));
        const int32_t attempts = vb::CLng(attemptsValue);
        const wizardscore::FailureOutcome outcome =
            wizardscore::AfterFailure(intAttempt, attempts, chkStopOnFail->Value() == 1);
        // AfterFailure weighs the attempts made so far, the allowed count and the Stop on fail
        // box.
        switch (outcome.step) {
            case wizardscore::FailureStep::Retry:
                intAttempt = outcome.attempt;
                Log("Focus attempt " + QString::number(intAttempt) + " of " +
                    QString::number(attempts) + " failed!");
                Log("Could not perform focus operation!");
                Log("Waiting " + txtDelay->Text() + " min.");
                ArmTimer(*delayMs);
                return;
            case wizardscore::FailureStep::Abandon:
                // Cleared here, then set again by ArmTimer.
                boolTimerArmed = false;
                Log("Error collecting temp. comp. Data");
                Log("Abandoning this temp cycle, will try later!");
                intAttempt = 0;
                ArmTimer(LongIntervalMs(true));
                return;
            case wizardscore::FailureStep::Stop:
                boolTimerArmed = false;
                Log("Error collecting temp. comp. data");
                Log(" ");
                Log("** Stopping Wizard **");
                intAttempt = 0;
                // Stopping unloads the wizard; no timer is armed.
                Unload();
                return;
        }
    } catch (const vb::VbError& e) {
        ReportCycleError(e.Number(), QString::fromStdString(e.Description()));
    }
}

// ---- The text boxes' checks ----

bool frmTempCompWizard::CheckBoxOnEnter(vb::VbTextBox& box) {
    // Empty text and negative numbers are refused; an interval must not exceed
    // kMaxIntervalMinutes, and an auto stop must give a date.
    const bool numeric = !box.Text().trimmed().isEmpty() && BoxIsNumeric(box);
    bool ok = numeric && BoxValue(box) >= 0;
    if (ok && &box == txtLongInterval) ok = BoxValue(box) <= wizardscore::kMaxIntervalMinutes;
    if (ok && &box == txtAutoStop)
        ok = wizardscore::AutoStopJulianDate(JulianDateNow(), BoxValue(box)).has_value();
    if (ok) return true;
    strMessage = "Numeric value required";
    vb::MsgBox(strMessage, vb::vbExclamation);
    return false;
}

bool frmTempCompWizard::CheckBoxOnLeave(vb::VbTextBox& box) {
    bool ok = BoxIsNumeric(box) && BoxValue(box) >= 0;
    if (ok && &box == txtLongInterval) ok = BoxValue(box) <= wizardscore::kMaxIntervalMinutes;
    if (ok && &box == txtAutoStop)
        ok = wizardscore::AutoStopJulianDate(JulianDateNow(), BoxValue(box)).has_value();
    if (!ok) {
        box.setFocus();
        strMessage = "Numeric value required";
        vb::MsgBox(strMessage, vb::vbExclamation);
        return false;
    }
    // Only on leaving is an interval below one minute refused; the check on Enter lets 0.5
    // through.
    if (&box == txtLongInterval && BoxValue(box) < 1) {
        box.setFocus();
        vb::MsgBox("Value mst be >= 1 min", vb::vbOKOnly);
        return false;
    }
    return true;
}
