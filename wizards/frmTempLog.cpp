#include "wizards/frmTempLog.h"

#include <algorithm>
#include <cmath>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Resize.h"
#include "common/frmUserInput.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "focus/modFocusSettings.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "wizards/core/TimedLoops.h"

namespace {

// The longest part of an interval one window-timer period waits, ms.
constexpr int64_t kLongestPartMs = 60000;
constexpr double kMsPerSecond = 1000;
constexpr double kSecondsPerMinute = 60;
// "TempLogInterval" before anything was stored, and the interval it is replaced by.
constexpr const char* kNoIntervalStored = "-999";
constexpr double kFirstIntervalMinutes = 1;
constexpr double kErrorMessageSeconds = 5;
// Design of the text box in the client area, twips.
constexpr double kTextLeft = 60, kTextTop = 60;

bool IsTcf() {
    return strFocuserProgID == kOptecTcfProgId;
}

// The number of second boundaries from `from` to `to` (negative when `to` is earlier).
int64_t SecondBoundaries(const QDateTime& from, const QDateTime& to) {
    auto wholeSeconds = [](const QDateTime& t) {
        return static_cast<int64_t>(std::floor(static_cast<double>(t.toMSecsSinceEpoch()) / 1000));
    };
    return wholeSeconds(to) - wholeSeconds(from);
}

// The interval box of the temperature-data wizard, when that window is loaded.
vb::VbTextBox* WizardIntervalBox() {
    if (!IsFormLoaded("frmTempCompWizard")) return nullptr;
    return vb::FindControl<vb::VbTextBox>(vb::Forms::Find("frmTempCompWizard"), "txtLongInterval");
}

}  // namespace

frmTempLog::frmTempLog() : vb::VbForm("frmTempLog") {
    vb::MoveTwips(this, 0, 0, kDesignWidth, kDesignHeight);  // the menu bar adds to it
    mnuFile = new vb::VbMenu(this, "mnuFile", "File");
    mnuFileClear = new vb::VbMenu(this, "mnuFileClear", "Clear", mnuFile);
    mnuFileClose = new vb::VbMenu(this, "mnuFileClose", "Close", mnuFile);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "On top", mnuSet);
    mnuSetTempInterval = new vb::VbMenu(this, "mnuSetTempInterval", "Temp. interval", mnuSet);

    txtTempLog = new vb::VbMultiLineTextBox(this, "txtTempLog");
    txtTempLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vb::MoveTwips(txtTempLog, kTextLeft, kTextTop, kDesignWidth - 2 * kTextLeft,
                  kDesignHeight - 2 * kTextTop);
    tmrAlarm = new vb::VbTimer(this, "tmrAlarm", 0, true);
    FitMenuBar();
    setWindowTitle("Temperature Log");

    tmrAlarm->OnTimer([this] { AlarmPartElapsed(); });
    mnuFileClear->OnClick([this] { mnuFileClear_Click(); });
    mnuFileClose->OnClick([this] { mnuFileClose_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
    mnuSetTempInterval->OnClick([this] { mnuSetTempInterval_Click(); });
}

void frmTempLog::InitializeComponent() {
    setWindowTitle("Temperature Log");
    txtTempLog->SetText("");
    mnuSetOnTop->SetChecked(false);
    mnuFileClear->SetEnabled(true);
    mnuFileClose->SetEnabled(true);
    SetFormOnTop(*this, false);
    tmrAlarm->SetEnabled(false);
    tmrAlarm->SetInterval(0);
    periodMs_ = leftMs_ = 0;
    dblIntervalSeconds = 0;
    dtNextSample = QDateTime();
}

// ---- The sampling timer ----

void frmTempLog::ArmSampling(int64_t periodMs) {
    periodMs_ = std::max<int64_t>(periodMs, 1);
    leftMs_ = periodMs_;
    ArmNextPart();
}

void frmTempLog::StopSampling() {
    tmrAlarm->SetEnabled(false);
    periodMs_ = leftMs_ = 0;
}

void frmTempLog::ArmNextPart() {
    tmrAlarm->SetInterval(static_cast<int>(std::min(leftMs_, kLongestPartMs)));
    tmrAlarm->SetEnabled(true);
}

void frmTempLog::AlarmPartElapsed() {
    if (periodMs_ <= 0) return;
    leftMs_ -= tmrAlarm->Interval();
    if (leftMs_ > 0) {
        ArmNextPart();
        return;
    }
    // The whole interval has passed: the timer repeats with it unless the tick changes it.
    leftMs_ = periodMs_;
    ArmNextPart();
    tmrAlarm_Timer();
}

// ---- Load ----

void frmTempLog::Form_Load() {
    ResizeForm(*this);
    int32_t top = static_cast<int32_t>(Top()), left = static_cast<int32_t>(Left());
    try {
        top = vb::CLng(
            vb::Val(Services().GetProfileValue("TempLogTop", QString::number(top)).toStdString()));
        left = vb::CLng(vb::Val(
            Services().GetProfileValue("TempLogLeft", QString::number(left)).toStdString()));
    } catch (const vb::VbError&) {
        // a stored place that is no number leaves the window where it is
    }
    FitFormOnScreen(*this, top, left);
    Move(left, top, kDesignWidth, Height());
    iniGetTempSettings();
    tmrAlarm_Timer();
    // The timer runs even while no focuser is connected: sampling starts once one is.
    if (dblIntervalSeconds != 0)
        ArmSampling(static_cast<int64_t>(std::llround(dblIntervalSeconds * kMsPerSecond)));
}

void frmTempLog::iniGetTempSettings() {
    const QString stored = Services().GetProfileValue("TempLogInterval", kNoIntervalStored);
    double minutes = vb::Val(stored.toStdString());
    if (stored == kNoIntervalStored || !wizardscore::TempLogIntervalUsable(minutes)) {
        minutes = kFirstIntervalMinutes;
        Services().SaveProfileValue("TempLogInterval", QString::number(minutes));
    }
    dblIntervalSeconds = minutes * kSecondsPerMinute;
}

QDateTime frmTempLog::GetNextAlarmTime() {
    vb::DoEvents();
    return vb::Clock::Instance().Now().addMSecs(std::llround(dblIntervalSeconds * kMsPerSecond));
}

// ---- A tick ----

void frmTempLog::tmrAlarm_Timer() {
    if (!boolFocuserConnected) return;
    try {
        if (!boolTempLogScheduled) {
            // The first tick only starts the schedule.
            dtNextSample = GetNextAlarmTime();
            boolTempLogScheduled = true;
        } else if (!FocuserIsMoving() && !boolOperationRunning) {
            if (IsTcf()) {
                // The program itself drives the focuser: no sample, the schedule as it is.
                if (boolTCFTempCompOff) return;
                FocuserTempCompOff();
            }
            const int64_t secondsLeft = SecondBoundaries(vb::Clock::Instance().Now(), dtNextSample);
            tmrAlarm->SetEnabled(false);
            if (secondsLeft < 1 && !FocuserIsMoving() && !IsFormLoaded("frmTempCompWizard"))
                TakeSample();
        }
    } catch (const vb::VbError&) {
        QString text = "Error taking temp.";
        AddToTempLog(text);
    }
    // Re-schedule from now: a busy tick skips its sample, it does not delay it.
    try {
        dtNextSample = GetNextAlarmTime();
        if (IsLoaded())
            ArmSampling(static_cast<int64_t>(std::llround(dblIntervalSeconds * kMsPerSecond)));
        if (IsTcf() && !boolTCFTempCompOff) FocuserTempCompOn();
    } catch (const vb::VbError&) {
        QString text = "Error taking temp.";
        AddToTempLog(text);
    }
}

void frmTempLog::TakeSample() {
    QString text = QString::fromStdString(vb::Format(GetFocuserTemperature(), "##0.0"));
    AddToTempLog(text);
}

// ---- Menus ----

void frmTempLog::mnuFileClear_Click() {
    QString text;
    AddToTempLog(text);
}

void frmTempLog::mnuFileClose_Click() {
    int16_t answer = 0;
    AskYesNo("Discontinue temperature logging?", answer);
    if (answer == 1) {
        boolTempLogScheduled = false;
        Unload();
    } else {
        Hide();
        boolTempLogScheduled = true;
    }
}

void frmTempLog::mnuSetOnTop_Click() {
    ToggleAlwaysOnTop(*this);
}

void frmTempLog::mnuSetTempInterval_Click() {
    try {
        boolUserInputOK = false;
        frmUserInput& prompt = vb::Form<frmUserInput>();
        prompt.EnsureLoaded();  // its load sets the design title
        prompt.setWindowTitle("Temp. Log");
        prompt.txtUserInput->SetVisible(true);
        prompt.txtUserInput->SetEnabled(true);
        prompt.txtUserInput->SetTag("0");
        prompt.txtUserInput->SetText(QString::fromStdString(
            vb::NumberText(vb::RoundHalfEven(dblIntervalSeconds / kSecondsPerMinute * 100) / 100)));
        prompt.lblUserInput->SetCaption("Current temp. interval (min)" + QString("\r\n"));
        prompt.lblUserInput->SetAlignment(0);
        SetFormOnTop(prompt);
        prompt.Show(true);
        if (!boolUserInputOK) return;  // Cancel
        const QString answer = strMessage.trimmed();
        const char separator =
            strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator[0].toLatin1();
        if (answer.isEmpty() || !vb::IsNumericText(answer.toStdString(), separator))
            vb::RaiseRuntimeError(vb::kErrTypeMismatch);
        const float minutes = vb::CSng(BoxNumber(answer));
        // An interval the timer cannot wait is refused; the schedule runs on as it was.
        if (!wizardscore::TempLogIntervalUsable(minutes))
            vb::RaiseRuntimeError(vb::kErrInvalidCall);
        StopSampling();
        // Stored data keep "." whatever the locale; a single-precision number needs no more.
        Services().SaveProfileValue("TempLogInterval", QString::number(minutes));
        dblIntervalSeconds = static_cast<double>(minutes) * kSecondsPerMinute;
        // A first tick almost at once re-schedules from the new interval.
        ArmSampling(static_cast<int64_t>(std::llround(dblIntervalSeconds)));
        if (vb::VbTextBox* box = WizardIntervalBox())
            box->SetText(QString::fromStdString(
                vb::NumberText(vb::RoundHalfEven(static_cast<double>(minutes) * 10) / 10)));
    } catch (const vb::VbError&) {
        strMessage = "Error modifying log temperature interval";
        Services().ShowPopupMessage(strMessage, kErrorMessageSeconds);
    }
}

// ---- Resize and unload ----

void frmTempLog::Form_Resize() {
    if (isMinimized()) return;
    if (Height() < kMinHeight) Move(Left(), Top(), Width(), kMinHeight);
    if (Width() < kMinWidth) Move(Left(), Top(), kMinWidth, Height());
    ResizeForm(*this);
}

void frmTempLog::Form_Unload(int& cancel) {
    (void)cancel;
    StopSampling();
    if (!isMinimized()) {
        Services().SaveProfileValue("TempLogTop", QString::number(std::lround(Top())));
        Services().SaveProfileValue("TempLogLeft", QString::number(std::lround(Left())));
    }
    boolTempLogScheduled = false;
}
