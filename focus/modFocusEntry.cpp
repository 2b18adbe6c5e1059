/*
 * Checks the main window's focus entries in a fixed order and stops at the first one that is
 * missing or inconsistent, then runs an optional timed countdown before a focus run.
 * CheckfrmMainEntries clears boolOperationFailed and asks FirstMissingEntry for a message. An
 * empty message hands the result to the focus prerequisites; any other message is shown, logged
 * and fails the check. PreFocusMove reads its text and minutes from the profile and counts down in
 * one-second waits. It watches boolUserInputOK and whether the input window is still loaded.
 */
#include "focus/modFocusEntry.h"

#include "app/FocusPrerequisites.h"
#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/frmUserInput.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "focus/modTargetStar.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"

namespace {

constexpr double kEntryMessageSeconds = 5;
constexpr int32_t kRecommendedMinSamples = 5;

const QString kBr = vb::kCrLf;

// Only a box with no characters counts as empty, so a box holding just spaces passes this test.
bool Empty(const vb::VbTextBox* box) {
    return box->Text().isEmpty();
}

// The first failing test's message, or "" when all pass. The two fix-ups between the tests
// are made on the way.
QString FirstMissingEntry(frmMain& m) {
    if (Empty(m.txtSystemName)) return "Select or enter a System";
    if (Empty(m.txtExposure)) return "Enter Exposure time";
    if (Empty(m.txtSubFrameWidth)) return "Enter Frame Width";
    if (m.optStart[1]->Value() && Empty(m.txtInitFocusPosition))
        return "Enter Focus" + kBr + "Start Position";
    if (m.optStart[2]->Value() && Empty(m.txtInitialFocusHFD))
        return "Enter Focus" + kBr + "Start HFD";
    // Under start option 2 the start HFD must be at least the near-focus HFD. A start of 6 with a
    // near focus of 8 is refused.
    if (m.optStart[2]->Value() &&
        BoxNumber(m.txtInitialFocusHFD->Text()) < BoxNumber(m.txtNearFocusHFD->Text()))
        return "Near Focus HFD >" + kBr + "Start Focus HFD  ";
    if (Empty(m.txtBestFocusSamplesLimit)) return "Enter number of" + kBr + "near focus Exposures";
    // Fewer than 5 samples only warns. The check goes on and can still pass.
    if (BoxNumber(m.txtBestFocusSamplesLimit->Text()) < kRecommendedMinSamples) {
        Services().ShowPopupMessage(
            "Recommended Min number" + kBr + "of Near Focus" + kBr + "Exposures is 5",
            kEntryMessageSeconds);
        if (boolLogPathOK)
            Services().AddToLog("Recommended min number of Near Focus Exposures is 5");
    }
    if (Empty(m.txtNearFocusHFD)) return "Enter near" + kBr + "focus HFD";
    // With no start option chosen, option 2 is selected. This comes after the option-2 HFD tests,
    // which therefore did not run for it.
    if (!m.optStart[0]->Value() && !m.optStart[1]->Value() && !m.optStart[2]->Value())
        m.optStart[2]->SetValue(true);
    // An empty message time becomes "0" instead of failing the check.
    if (Empty(m.txtMsgDisplayTime)) m.txtMsgDisplayTime->SetText("0");
    if (!m.optIn->Value() && !m.optOut->Value()) return "Select focus Move Direction";
    return {};
}

}  // namespace

void CheckfrmMainEntries(bool& result) {
    boolOperationFailed = false;
    // The two fix-ups inside FirstMissingEntry happen only when every test before them passed.
    strErrorMessage = FirstMissingEntry(vb::Form<frmMain>());
    if (strErrorMessage.isEmpty()) {
        // The alert on the screen tells the user; the log line tells a client, whose call
        // fails with an error that points to the log.
        QString why;
        result = CheckFocusPrerequisites(&why);
        // The reason goes to the log only when the prerequisites gave one and the log path is
        // usable.
        if (!result && boolLogPathOK && !why.isEmpty()) Services().AddToLog(why);
        return;
    }
    boolOperationFailed = true;
    Services().ShowPopupMessage(strErrorMessage, kEntryMessageSeconds);
    if (boolLogPathOK) Services().AddToLog(strErrorMessage);
    result = false;
}

bool PreFocusMove() {
    frmUserInput& window = vb::Form<frmUserInput>();
    try {
        const QString message = Services().GetProfileValue("PreFocusMoveMsg", "Pre-focus delay");
        // The profile holds minutes, and times 60 gives seconds: "1.5" becomes 90.
        int32_t n = vb::CLng(
            vb::CDblText(Services().GetProfileValue("PreFocusMoveMsgTimer", "0").toStdString()) *
            60);
        // The flag is read every second in the loop below. Once it turns false, the countdown
        // returns False and the run does not start.
        boolUserInputOK = false;
        window.txtUserInput->SetVisible(false);
        window.lblUserInput->SetAutoSize(true);
        window.SetCaption("Pre-focus delay");
        window.lblUserInput->SetCaption(message);
        window.Show();
        boolUserInputOK = true;
        Services().Pump();
        // Because the loop runs while n >= 0, it makes n + 1 passes. A count of 3 shows 3, 2, 1, 0
        // and waits about four seconds.
        while (n >= 0) {
            window.lblUserInput->SetCaption(QString::number(n) + kBr + message);
            WaitSeconds(1);
            // A closed window sets n to 0, and the decrement then ends the loop, so closing the
            // window lets the run start.
            if (!IsFormLoaded("frmUserInput")) n = 0;
            if (!boolUserInputOK) return false;
            --n;
        }
        window.Unload();
        return true;
    } catch (const vb::VbError&) {
        window.Unload();
        Services().AddToLog("Error in function PreFocusMove");
        return true;
    }
}
