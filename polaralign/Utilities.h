#pragma once
// Brindlecourt's small procedures (module Utilities): the one wait of the program, window
// placement on the work area, the busy colour, the stay-on-top settings and the folder test.

#include <QString>
#include <cstdint>

namespace vb {
class VbForm;
class VbCommandButton;
class VbLabel;
}  // namespace vb

namespace brindlecourt {

// How Wait spends its time: 100 ms steps, each after letting messages run, then a last
// sleep of the rest. At least one step is always taken.
struct WaitPlan {
    int steps = 0;
    int lastMs = 0;
};
inline constexpr int kWaitStepMs = 100;
WaitPlan PlanWait(double seconds);

// Waits the given seconds on the program's clock, letting messages run at every 100 ms
// step, so that Stop, Next, Skip, the timers and other windows stay live.
void Wait(double seconds);

// Puts the window at (left, top), twips, inside the work area: a top above the work area
// comes down to its edge; a window whose centre would be off the work area is centred in
// it, and top and left then hold the place used.
void KeepFormOnScreen(vb::VbForm& form, int32_t& top, int32_t& left);

// The busy colours: red (255) by day, green (32768) with the night colours ("GreenColors").
inline constexpr int32_t kActiveColorDay = 255;
inline constexpr int32_t kActiveColorNight = 32768;
// Label text on the green mark: the system colour of inactive title bars.
inline constexpr int32_t kInactiveTitleBarColor = static_cast<int32_t>(0x80000003);
// The busy colour the "GreenColors" setting chooses.
int32_t ActiveColor();
void ApplyColorScheme(vb::VbCommandButton& control);
void ApplyColorScheme(vb::VbLabel& control);
// Whether a back colour is one of the two busy marks.
bool IsActiveColor(int32_t color);

// Apply "frmMainOnTop" to the main window and "frmLogOnTop" to the log window.
void SetMainOnTop();
void SetLogOnTop();

// True when a file can be created, written and removed in folder (a new file of a unique
// name is the probe; no file of the user's is touched). An empty name is not writable.
bool TestFolderWritable(const QString& folder);

}  // namespace brindlecourt
