/*
 * The focuser jog window: it lays out its controls, restores its settings at load and stores them
 * at unload, and runs hand moves of the focuser. In and Out go through Jog, which computes a
 * target from the present position, while Move To uses the typed position directly. Both paths
 * check the box with WholeNumberIn, clear the stop request, leave only Stop enabled, paint the
 * pressed button busy, switch Optec TCF compensation off and hand the target to RunMove. RunMove
 * and Form_QueryUnload share moving_ and closeAfterMove_, so a close by the user during a move is
 * put off until MoveFocuser returns.
 */
#include "app/frmMoveFocuser.h"

#include <QFont>
#include <QRegularExpression>

#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "platform/vb/Colors.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/VCurveState.h"

namespace {

// Design, twips.
constexpr double kMargin = 120, kRow1 = 120, kRow2 = 540, kRow3 = 1020;
constexpr double kButtonWidth = 735, kButtonHeight = 375, kBoxHeight = 285;
constexpr double kWidth = 3840, kHeight = 1515;
// The timer ticks once a second; its only job is Timer1_Timer's check.
constexpr int kTimerMs = 1000;
// How long "No focuser is connected" stays up, seconds.
constexpr double kNoFocuserSeconds = 5;

// The Optec TCF's own compensation is kept out of the jog's moves.
bool IsTcf() {
    // Every TCF helper below depends on this comparison, so for any other focuser they do nothing.
    return strFocuserProgID == kOptecTcfProgId;
}
// TcfOff raises boolTCFTempCompOff before switching compensation off; TcfOn switches it back on
// and only then clears the flag.
void TcfOff() {
    if (!IsTcf()) return;
    boolTCFTempCompOff = true;
    FocuserTempCompOff();
}
void TcfOn() {
    if (!IsTcf()) return;
    FocuserTempCompOn();
    boolTCFTempCompOff = false;
}

}  // namespace

frmMoveFocuser::frmMoveFocuser() : vb::VbForm("frmMoveFocuser") {
    chkOnTop = new vb::VbCheckBox(this, "chkOnTop", "On Top");
    Label1 = new vb::VbLabel(this, "Label1", "Position ");
    txtFocuserPosition = new vb::VbTextBox(this, "txtFocuserPosition");
    cmdIn = new vb::VbCommandButton(this, "cmdIn", "In");
    txtMoveIncrement = new vb::VbTextBox(this, "txtMoveIncrement");
    cmdOut = new vb::VbCommandButton(this, "cmdOut", "Out");
    txtNewPosition = new vb::VbTextBox(this, "txtNewPosition");
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
    cmdMoveTo = new vb::VbCommandButton(this, "cmdMoveTo", "Move To");
    Timer1 = new vb::VbTimer(this, "Timer1", kTimerMs, false);

    // Row 1: On Top and the position; row 2: In, the distance, Out and the target; row 3:
    // Stop and Move To.
    vb::MoveTwips(chkOnTop, kMargin, kRow1, 975, kBoxHeight);
    vb::MoveTwips(Label1, 1215, kRow1 + 30, 735, 255);
    vb::MoveTwips(txtFocuserPosition, 1950, kRow1, 1095, kBoxHeight);
    vb::MoveTwips(cmdIn, kMargin, kRow2, kButtonWidth, kButtonHeight);
    vb::MoveTwips(txtMoveIncrement, 915, kRow2 + 45, 735, kBoxHeight);
    vb::MoveTwips(cmdOut, 1710, kRow2, kButtonWidth, kButtonHeight);
    vb::MoveTwips(txtNewPosition, 2625, kRow2 + 45, 1095, kBoxHeight);
    vb::MoveTwips(cmdStop, kMargin, kRow3, 2325, kButtonHeight);
    vb::MoveTwips(cmdMoveTo, 2625, kRow3, 1095, kButtonHeight);
    QFont bold = cmdStop->font();
    bold.setBold(true);
    cmdStop->setFont(bold);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(txtFocuserPosition)})
        w->setToolTip("Current position");
    txtMoveIncrement->setToolTip("Move distance");
    txtNewPosition->setToolTip("Move to position");

    // A fixed border without a maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle("Jog Focuser");
    vb::MoveTwips(this, 0, 0, kWidth, kHeight);
    setFixedSize(size());

    cmdIn->OnClick([this] { cmdIn_Click(); });
    cmdOut->OnClick([this] { cmdOut_Click(); });
    cmdMoveTo->OnClick([this] { cmdMoveTo_Click(); });
    cmdStop->OnClick([this] { cmdStop_Click(); });
    chkOnTop->OnClick([this] { chkOnTop_Click(); });
    Timer1->OnTimer([this] { Timer1_Timer(); });
    // Only the distance box filters keys as they are typed; the target box is checked only when
    // Move To is clicked.
    txtMoveIncrement->OnKeyPress([](int& keyAscii) { KeyPressInteger(keyAscii); });
}

// Both move flags are cleared here, so a window loaded again starts with no move running and no
// close pending.
void frmMoveFocuser::InitializeComponent() {
    txtFocuserPosition->setText("");
    txtMoveIncrement->setText("");
    txtNewPosition->setText("");
    chkOnTop->SetValue(vb::vbUnchecked);
    for (vb::VbCommandButton* b : {cmdIn, cmdOut, cmdMoveTo, cmdStop}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    Timer1->SetEnabled(false);
    moving_ = closeAfterMove_ = false;
}

// ---- Load and unload ----------------------------------------------------------------------------

void frmMoveFocuser::Form_Load() {
    Show();
    // This flag stays true until Form_Unload clears it.
    boolMoveFocuserOpen = true;

    // The stored place, kept on the screen.
    int32_t top = StoredWindowPosition("MoveFocuserTop");
    int32_t left = StoredWindowPosition("MoveFocuserLeft");
    FitFormOnScreen(*this, top, left);

    // The stored entries; On Top runs its handler.
    txtMoveIncrement->SetText(Services().GetProfileValue("MoveFocuserIncrement", "0"));
    txtNewPosition->SetText(Services().GetProfileValue("MoveFocuserPosition", "1000"));
    // The checkbox is ticked only when the stored text has the value 1; any other text leaves it
    // unticked.
    chkOnTop->SetValue(vb::Val(Services().GetProfileValue("MoveFocuserOnTop", "0").toStdString()) ==
                               1
                           ? vb::vbChecked
                           : vb::vbUnchecked);

    // The position, in simulation mode too.
    TcfOff();
    txtFocuserPosition->SetText(QString::number(GetFocuserPosition()));
    TcfOn();

    // A stop request left over from an earlier move is cleared before the buttons become usable.
    Services().SetStopRequested(false);
    EnableButtons();
    StartTimer();
    Services().Pump();
}

void frmMoveFocuser::Form_QueryUnload(int& cancel, int unloadMode) {
    // With no move running, nothing is held back.
    if (!moving_) return;
    // A close during a move stops it; the user's close waits for the move's handler to end,
    // which then unloads the window.
    StopFocuser();
    // An unload from code stops the move and then goes ahead; only the user's close is cancelled
    // and put off.
    if (unloadMode == vb::vbFormControlMenu) {
        cancel = 1;
        closeAfterMove_ = true;
    }
}

void frmMoveFocuser::Form_Unload(int& cancel) {
    (void)cancel;
    // StopTimer also re-enables the move buttons.
    StopTimer();
    Services().SaveProfileValue("MoveFocuserIncrement", txtMoveIncrement->Text());
    Services().SaveProfileValue("MoveFocuserPosition", txtNewPosition->Text());
    // The window's place is stored as whole twips through CLng.
    Services().SaveProfileValue("MoveFocuserTop", QString::number(vb::CLng(Top())));
    Services().SaveProfileValue("MoveFocuserLeft", QString::number(vb::CLng(Left())));
    Services().SaveProfileValue("MoveFocuserOnTop", QString::number(chkOnTop->Value()));
    boolMoveFocuserOpen = false;
}

// ---- Buttons and timer
// ----------------------------------------------------------------------------

void frmMoveFocuser::DisableButtons() {
    // While a move runs, Stop is the only button of the four that can be pressed.
    cmdOut->SetEnabled(false);
    cmdMoveTo->SetEnabled(false);
    cmdIn->SetEnabled(false);
    cmdStop->SetEnabled(true);
}

void frmMoveFocuser::EnableButtons() {
    cmdIn->SetEnabled(true);
    cmdOut->SetEnabled(true);
    cmdMoveTo->SetEnabled(true);
    cmdStop->SetEnabled(false);
    // Only these three buttons get their face colour back; Stop's colour is left as it is.
    for (vb::VbCommandButton* b : {cmdMoveTo, cmdIn, cmdOut}) b->SetBackColor(vb::vbButtonFace);
    Services().Pump();
    update();
}

void frmMoveFocuser::StartTimer() {
    Timer1->SetInterval(kTimerMs);
    Timer1->SetEnabled(true);
}

void frmMoveFocuser::StopTimer() {
    Timer1->SetEnabled(false);
    EnableButtons();
}

void frmMoveFocuser::Timer1_Timer() {
    // The Stop of a main-window operation or a V-curve run is the one to use meanwhile.
    if (boolOperationRunning || boolVCurveRunImages) cmdStop->SetEnabled(false);
}

void frmMoveFocuser::chkOnTop_Click() {
    SetFormOnTop(*this, chkOnTop->Value() == vb::vbChecked);
}

// ---- Moves --------------------------------------------------------------------------------------

bool frmMoveFocuser::WholeNumberIn(const vb::VbTextBox* box, int32_t& value) {
    // The pattern allows up to ten digits, so values past the 32-bit range still match and are
    // caught by the range check. For example, " -2500 " gives -2500, "3000000000" matches but is
    // over INT32_MAX, and an empty box does not match; both of the last two bring up the pop-up.
    static const QRegularExpression wholeNumber(R"(^\s*[+-]?\d{1,10}\s*$)");
    const QString text = box->Text();
    bool ok = wholeNumber.match(text).hasMatch();
    const qlonglong n = ok ? text.trimmed().toLongLong(&ok) : 0;
    if (!ok || n < INT32_MIN || n > INT32_MAX) {
        Services().ShowPopupMessage("Enter a valid number", kInvalidNumberSeconds);
        return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

bool frmMoveFocuser::RunMove(int32_t target) {
    moving_ = true;
    try {
        // MoveFocuser is called with both flags false; the window waits here until it returns.
        MoveFocuser(target, false, false);
    } catch (...) {
        // moving_ is cleared even when the move throws, so a later close is not held back for
        // good.
        moving_ = false;
        throw;
    }
    moving_ = false;
    // Compensation is switched back on even when the window has gone, because it affects the
    // focuser rather than the window.
    TcfOn();
    if (!IsLoaded()) return false;
    // A close the user asked for during the move happens now, so callers must not re-enable
    // controls afterwards.
    if (closeAfterMove_) {
        closeAfterMove_ = false;
        Unload();
        return false;
    }
    return true;
}

void frmMoveFocuser::Jog(vb::VbCommandButton* button, int sign, bool startTimer) {
    int32_t distance = 0;
    if (!WholeNumberIn(txtMoveIncrement, distance)) return;
    Services().SetStopRequested(false);
    DisableButtons();
    button->SetBackColor(vb::kBusyColor);
    TcfOff();
    // The sum is formed in 64 bits before CheckedInt32 narrows it. For example, at position 1000 a
    // distance of 250 with In (sign -1) gives 750.
    const int32_t target =
        vb::CheckedInt32(static_cast<int64_t>(GetFocuserPosition()) + sign * int64_t{distance});
    if (startTimer) StartTimer();
    if (RunMove(target)) EnableButtons();
}

void frmMoveFocuser::cmdIn_Click() {
    // In asks for the timer to be started, while Out does not.
    Jog(cmdIn, -1, true);
}

void frmMoveFocuser::cmdOut_Click() {
    Jog(cmdOut, +1, false);
}

void frmMoveFocuser::cmdMoveTo_Click() {
    int32_t target = 0;
    if (!WholeNumberIn(txtNewPosition, target)) return;
    Services().SetStopRequested(false);
    // This check comes after the number check and the stop reset, so a bad number is reported even
    // when no focuser is connected.
    if (!boolFocuserConnected) {
        Services().ShowPopupMessage("No focuser is connected", kNoFocuserSeconds);
        return;
    }
    DisableButtons();
    cmdMoveTo->SetBackColor(vb::kBusyColor);
    TcfOff();
    if (RunMove(target)) EnableButtons();
}

void frmMoveFocuser::cmdStop_Click() {
    cmdStop->SetEnabled(false);
    cmdStop->SetBackColor(vb::kBusyColor);
    // For any focuser other than the TCF, Stop halts the move, stops the timer and re-enables the
    // move buttons through StopTimer.
    if (!IsTcf()) {
        StopFocuser();
        StopTimer();
        return;
    }
    // The TCF cannot halt: the move goes on, and so does the timer.
    Services().AddToLog("Optec TCF-S does not support Stop");
    Services().ShowPopupMessage(
        QString(" Optec TCF-S ") + vb::kCrLf + " does not support " + vb::kCrLf + "Stop",
        Services().MessageDisplayTime());
    // In the TCF case Stop gets its face colour back but stays disabled, because the move is still
    // running.
    cmdStop->SetBackColor(vb::vbButtonFace);
}
