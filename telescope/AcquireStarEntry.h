#pragma once
// The entry to the AcquireStar sequence for the automation members and the benchmark: a
// start that presses the main window's Acquire Star button (the sequence runs inside the
// press), whether a sequence runs (the button shows the busy colour), and how the last one
// ended with the three result flags as it left them. The members keep their own rules
// (busy refusals, which flags they clear first, what they answer); this spares them the
// window's controls.

#include <QString>

class frmMain;

namespace acquirestar {

// The ends of the sequence.
enum class End {
    None,           // no sequence has ended since start-up (or ResetOutcome)
    Completed,      // C: focus achieved, "AcquireStar completed"
    NotCompleted,   // N: a stop, entries not valid, focus failed, no telescope, a failed slew
    NoTarget,       // S: no target found, or a stored target of -999
    CameraFailure,  // F: the camera link is off
    RunTimeError,   // an error inside the sequence (the second half of S)
};

// "C", "N", "S", "F", "error", or "none".
QString EndName(End end);

struct Outcome {
    End end = End::None;
    // The result flags as the end left them.
    bool stopRequested = false;
    bool internalError = false;
    bool targetStarFound = false;
};

// Connects the main window's Acquire Star button to the sequence (the program's start-up and
// the fixtures that build the main window).
void InstallAcquireStar(frmMain& main);

// Presses the main window's Acquire Star button, enabled or not; returns when the sequence has
// ended (at once when it refused to start).
void StartAcquireStar();
// The main window is loaded and its Acquire Star button shows the busy colour: a sequence
// runs.
bool AcquireStarRunning();
// How the last sequence ended.
Outcome LastOutcome();
// Forgets the last outcome (tests).
void ResetOutcome();

// Called by the sequence at each of its ends: notes the end and the flags as they stand.
void NoteEnd(End end);

}  // namespace acquirestar
