#include "app/frmPopupMsg.h"

#include <algorithm>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

int16_t intPopupTimer = 0;

namespace {
// Whole milliseconds, so that the end falls exactly on the tick that reaches it (seconds
// as fractions of the clock's time round differently from one start to the next).
double NowMs() {
    return vb::Clock::Instance().NowMs();
}

// A stored whole number; fallback when the setting is empty or not a number (edited by
// hand), and the value held within [low, high].
int32_t WholeSetting(const char* name, int32_t fallback, int32_t low, int32_t high) {
    const std::string text =
        Services().GetProfileValue(name, QString::number(fallback)).trimmed().toStdString();
    if (!vb::IsNumericText(text, vb::FormatDecimalSeparator())) return fallback;
    const double v = vb::RoundHalfEven(vb::CDblText(text, vb::FormatDecimalSeparator()));
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
}
}  // namespace

void ShowPopupMessage(QString& text, double seconds) {
    if (!boolPopupMsgEnable) return;
    try {
        Services().Pump();
        auto& popup = vb::Form<frmPopupMsg>();
        if (IsFormLoaded("frmPopupMsg")) popup.Unload();
        Services().Pump();
        Services().SaveProfileValue("PopupTimer", QString::fromStdString(vb::NumberText(seconds)));
        popup.txtMsg->SetText(text);
        popup.Show();
        Services().Pump();
        popup.EnsureActivated();
    } catch (const vb::VbError&) {
        text.clear();
    }
}

frmPopupMsg::frmPopupMsg() {
    Timer1->OnTimer([this] { Timer1_Timer(); });
}

void frmPopupMsg::Form_Load() {
    if (boolAutoFocusOnTop) SetFormOnTop(*this);
}

void frmPopupMsg::Form_Activate() {
    ++activations_;
    // No pop-ups while a stop is in progress, except the wait for a focuser that cannot halt.
    if (Services().StopRequested() && !boolFocuserCannotHalt) {
        txtMsg->SetText("");
        Unload();
        return;
    }
    SizeForm_TextBox(txtMsg);
    targetTop_ = WholeSetting("PopupMsgTop", 0, INT32_MIN, INT32_MAX);
    targetLeft_ = WholeSetting("PopupMsgLeft", 0, INT32_MIN, INT32_MAX);
    if (targetTop_ < 1 || targetLeft_ < 1) {
        const win::WorkArea area = win::WorkAreaTwips();
        targetTop_ = vb::CLng(area.height / 2 + ScaleHeight() / 2);
        targetLeft_ = vb::CLng(area.width / 2);
    }
    FitFormOnScreen(*this, targetTop_, targetLeft_);
    Services().Pump();
    intPopupTimer =
        static_cast<int16_t>(WholeSetting("PopupTimer", kDefaultSeconds, 0, kMaxSeconds));
    startTime_ = NowMs();
    endTime_ = startTime_ + intPopupTimer * 1000.0;
    Timer1->SetInterval(kTickMs);
    Timer1->SetEnabled(true);
    Services().Pump();
}

void frmPopupMsg::Timer1_Timer() {
    if (!Services().StopRequested() || boolFocuserCannotHalt) {
        if (NowMs() < endTime_) {
            Services().Pump();
            return;
        }
    }
    CloseMessage();
}

void frmPopupMsg::Form_Click() {
    try {
        const auto place = MoveClick(
            [this] {
                startTime_ = NowMs();
                endTime_ = startTime_ + kMoveSeconds * 1000;
            },
            [] { WaitSeconds(kMoveRecordSeconds); });
        if (!place) return;
        Services().SaveProfileValue("PopupMsgTop", QString::number(place->top));
        Services().SaveProfileValue("PopupMsgLeft", QString::number(place->left));
    } catch (const vb::VbError&) {
        // a failing click or save ends the handler without a message
    }
}
