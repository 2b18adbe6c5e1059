/*
 * Shows a message in a pop-up that closes itself after a stored number of seconds.
 * ShowPopupMessage unloads any open pop-up, stores the seconds in the main settings, sets the text
 * and shows the window. On activation the window sizes itself to its text, takes its stored place
 * and computes its end time from the stored seconds. It then starts its timer, which closes it
 * once that time has passed or a stop is requested. Because the seconds travel through the
 * settings, they must be saved before the window activates.
 */
#include "polaralign/frmPopupMsg.h"

#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"

namespace brindlecourt {

namespace {
constexpr int kMessagePointSize = 12;

// Monotonic milliseconds: a pop-up shown just before midnight still closes on time.
double NowMs() {
    return vb::Clock::Instance().NowMs();
}

double StoredDisplaySeconds() {
    double v = 0;
    // A missing or unreadable stored value gives frmPopupMsg::kDefaultSeconds.
    if (!ReadStoredNumber(GetMainSetting(keys::PopupTimer).trimmed(), v))
        return frmPopupMsg::kDefaultSeconds;
    return v;
}
}  // namespace

void ShowPopupMessage(const QString& text, const QString& seconds) {
    try {
        vb::DoEvents();
        auto& popup = vb::Form<frmPopupMsg>();
        // An already open pop-up is unloaded first, so that showing it again runs its activation
        // anew with the new seconds and text.
        if (IsFormLoaded("frmPopupMsg")) popup.Unload();
        vb::DoEvents();
        SaveMainSetting(keys::PopupTimer.name, seconds);
        popup.txtMsg->SetText(text);
        popup.Show();
        vb::DoEvents();
        popup.EnsureActivated();
    } catch (const vb::VbError&) {
        // a pop-up that cannot be shown is left out
    }
}

// The seconds are converted to stored-number text, since they are passed on through the settings.
void ShowPopupMessage(const QString& text, double seconds) {
    ShowPopupMessage(text, StoredNumberText(seconds));
}

frmPopupMsg::frmPopupMsg() {
    QFont font = txtMsg->font();
    font.setPointSize(kMessagePointSize);
    font.setBold(true);
    txtMsg->setFont(font);
    Timer1->OnTimer([this] { Timer1_Timer(); });
}

void frmPopupMsg::Form_Load() {
    // No pop-up while a stop is requested.
    if (boolStopRequested) {
        txtMsg->SetText("");
        Unload();
    }
}

void frmPopupMsg::Form_Activate() {
    ++activations_;
    SizeForm_TextBox(txtMsg);
    int32_t top = StoredWindowPlace(keys::PopupMsgTop);
    int32_t left = StoredWindowPlace(keys::PopupMsgLeft);
    KeepFormOnScreen(*this, top, left);
    vb::DoEvents();
    startTime_ = NowMs();
    // For example, 1000 stored seconds give an end 1,000,000 ms after the start.
    endTime_ = startTime_ + StoredDisplaySeconds() * 1000;
    Timer1->SetInterval(kTickMs);
    Timer1->SetEnabled(true);
    vb::DoEvents();
}

void frmPopupMsg::Timer1_Timer() {
    // The timer keeps running until either the end time passes or a stop is requested; then the
    // message closes.
    if (!boolStopRequested && NowMs() < endTime_) {
        vb::DoEvents();
        return;
    }
    CloseMessage();
}

void frmPopupMsg::Form_Click() {
    try {
        // While the window is being moved, the first callback pushes the end time to kMoveSeconds
        // from now, so the pop-up stays open. Without a new place nothing is stored.
        const auto place = MoveClick(
            [this] {
                startTime_ = NowMs();
                endTime_ = startTime_ + kMoveSeconds * 1000;
            },
            [] { Wait(kMoveRecordSeconds); });
        if (!place) return;
        SaveMainSetting(keys::PopupMsgTop.name, static_cast<double>(place->top));
        SaveMainSetting(keys::PopupMsgLeft.name, static_cast<double>(place->left));
    } catch (const vb::VbError&) {
        // a failing click ends without a message
    }
}

}  // namespace brindlecourt
