/*
 * Holds the program's wait loop, the busy colours and the stay-on-top switches, and reads their
 * settings from the store each time they are needed. Numbers go through SettingNumber and boolean
 * text through SettingFlag; both fall back to zero or off when the text cannot be read. PlanWait
 * turns seconds into 100 ms steps plus a remainder, which Wait then spends while letting messages
 * run.
 */
#include "polaralign/Utilities.h"

#include <cmath>

#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/Registry.h"

namespace brindlecourt {

namespace {
double SettingNumber(const SettingKey& key) {
    double v = 0;
    // Number text that is unreadable or missing counts as 0.
    if (!ReadStoredNumber(GetRegSetting(key).trimmed(), v)) v = 0;
    return v;
}

bool SettingFlag(const SettingKey& key) {
    try {
        return vb::CBoolText(GetRegSetting(key).trimmed().toStdString());
    } catch (const vb::VbError&) {
        return false;  // a value edited into something else counts as off
    }
}

void SetWindowOnTop(const char* name, const SettingKey& key) {
    const bool onTop = SettingFlag(key);
    // The flag is read even when the window is not found; nothing more happens in that case.
    if (vb::VbForm* form = vb::Forms::Find(name)) SetFormOnTop(*form, onTop);
}
}  // namespace

WaitPlan PlanWait(double seconds) {
    // Whole milliseconds, so that twenty tenths make exactly two seconds.
    double restMs = std::isfinite(seconds) ? std::round(seconds * 1000) : 0;
    WaitPlan plan;
    // For 0.25 s the rest is 250 ms; after two steps 50 ms remain, giving 2 steps and lastMs 50.
    // Zero, negative or non-finite input still gives one step.
    do {
        ++plan.steps;
        restMs -= kWaitStepMs;
    } while (restMs > kWaitStepMs);
    // A remainder of zero or less means there is no last sleep.
    plan.lastMs = restMs > 0 ? static_cast<int>(restMs) : 0;
    return plan;
}

void Wait(double seconds) {
    const WaitPlan plan = PlanWait(seconds);
    for (int i = 0; i < plan.steps; ++i) {
        // Messages run before every sleep and again at the end, so a click is handled within about
        // 100 ms.
        vb::DoEvents();
        vb::WaitMilliseconds(kWaitStepMs);
    }
    vb::DoEvents();
    if (plan.lastMs > 0) vb::WaitMilliseconds(plan.lastMs);
    vb::DoEvents();
}

void KeepFormOnScreen(vb::VbForm& form, int32_t& top, int32_t& left) {
    FitFormOnScreen(form, top, left);
}

int32_t ActiveColor() {
    // Zero, or text that is no number, gives the day red; any other number gives the night green.
    return SettingNumber(keys::GreenColors) == 0 ? kActiveColorDay : kActiveColorNight;
}

void ApplyColorScheme(vb::VbCommandButton& control) {
    control.SetBackColor(ActiveColor());
}

void ApplyColorScheme(vb::VbLabel& control) {
    const bool night = SettingNumber(keys::GreenColors) != 0;
    control.SetBackColor(night ? kActiveColorNight : kActiveColorDay);
    control.SetForeColor(night ? kInactiveTitleBarColor : 0);
}

bool IsActiveColor(int32_t color) {
    return color == kActiveColorDay || color == kActiveColorNight;
}

void SetMainOnTop() {
    SetWindowOnTop("frmMain", keys::frmMainOnTop);
}

void SetLogOnTop() {
    SetWindowOnTop("frmLog", keys::frmLogOnTop);
}

bool TestFolderWritable(const QString& folder) {
    return FolderIsWritable(ToPosixPath(folder));
}

}  // namespace brindlecourt
