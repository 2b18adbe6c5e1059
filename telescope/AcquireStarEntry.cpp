/*
 * Connects the main window's Acquire Star button to its click handler, presses that button to
 * start a run, and tells from the button's colour whether a run is going. The last end and the
 * three result flags are kept in one file-local Outcome: NoteEnd writes it and LastOutcome hands
 * back a copy.
 */
#include "telescope/AcquireStarEntry.h"

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "focus/FocusState.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "telescope/AcquireStarSequence.h"

namespace acquirestar {

namespace {
Outcome lastOutcome;
}

QString EndName(End end) {
    switch (end) {
        case End::Completed:
            return "C";
        case End::NotCompleted:
            return "N";
        case End::NoTarget:
            return "S";
        case End::CameraFailure:
            return "F";
        case End::RunTimeError:
            return "error";
        case End::None:
            break;
    }
    return "none";
}

void InstallAcquireStar(frmMain& main) {
    main.cmdAcquireStar->OnClick([] { cmdAcquireStar_Click(); });
}

void StartAcquireStar() {
    vb::Form<frmMain>().cmdAcquireStar->SetValue(true);
}

bool AcquireStarRunning() {
    // A main window that is not loaded runs nothing, and stays unloaded.
    if (!IsFormLoaded("frmMain")) return false;
    // The sequence sets this colour once its entries pass and CommonTail puts the button face
    // back, so a run that ended before that point never reads as running.
    return vb::Form<frmMain>().cmdAcquireStar->BackColor() == vb::kBusyColor;
}

Outcome LastOutcome() {
    return lastOutcome;
}

void ResetOutcome() {
    lastOutcome = Outcome{};
}

void NoteEnd(End end) {
    lastOutcome.end = end;
    // The flags are read at the moment the end is noted, so a later clear by a client does not
    // change the stored outcome.
    lastOutcome.stopRequested = Services().StopRequested();
    lastOutcome.internalError = boolInternalError;
    lastOutcome.targetStarFound = boolTargetStarFound;
}

}  // namespace acquirestar
