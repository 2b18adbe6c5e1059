/*
 * Runs the log window's handlers. The constructor wires its two menu items, and loading restores
 * its place and size from the program settings. Resizing enforces a minimum size and scales the
 * text box with the client area. Unloading saves the place and re-enables the main window's Log
 * button. Most steps of loading and unloading are guarded, so a failing step is skipped and the
 * next one runs.
 */
#include "app/frmLog.h"

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/WindowPlacement.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace {
// Runs one statement of a handler whose failing statements are skipped.
template <typename F>
void Attempt(F&& statement) {
    try {
        statement();
    } catch (const vb::VbError&) {
    }
}

// The default is formatted to text for the store, and the stored text is converted back to a
// number. Callers wrap this in Attempt, so a vb::VbError from the conversion leaves the caller's
// own default in place.
double SettingNumber(const char* name, double defaultValue) {
    return vb::CDblText(
        Services()
            .GetProfileValue(name, QString::fromStdString(vb::NumberText(defaultValue)))
            .toStdString());
}
}  // namespace

frmLog::frmLog() : LogWindowBase("On Top") {
    mnuFilesClear->OnClick([this] { mnuFilesClear_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
}

void frmLog::InitializeComponent() {
    setWindowTitle("Log");
    txtLog->SetText("");
    mnuSetOnTop->SetChecked(false);
    SetFormOnTop(*this, false);
}

void frmLog::Form_Load() {
    int32_t top = 0, left = 0;
    double height = kDesignScaleHeight, width = kDesignScaleWidth;
    // Top and left come from the settings only when both keys are stored; a read that fails leaves
    // that coordinate at 0.
    if (HasStoredPlace("LogTop", "LogLeft")) {
        Attempt([&] { top = vb::CLng(SettingNumber("LogTop", 0)); });
        Attempt([&] { left = vb::CLng(SettingNumber("LogLeft", 0)); });
    } else {
        // Never placed: where it loaded, clear of the main window.
        top = vb::CLng(Top());
        left = vb::CLng(Left());
    }
    // Height and width start at the design size, so a missing or unreadable setting opens the
    // window at that size.
    Attempt([&] { height = SettingNumber("LogHeight", kDesignScaleHeight); });
    Attempt([&] { width = SettingNumber("LogWidth", kDesignScaleWidth); });
    // The size is applied first at the current corner; FitFormOnScreen then receives the wanted
    // top and left.
    Attempt([&] { Move(Left(), Top(), width, height); });
    Attempt([&] { FitFormOnScreen(*this, top, left); });
    if (boolAutoFocusOnTop) {
        Attempt([&] { SetFormOnTop(*this); });
        Attempt([&] { mnuSetOnTop->SetChecked(true); });
    }
}

void frmLog::Form_Resize() {
    if (isMinimized()) return;
    // A window shrunk below the minimum grows back, each side only where it is too small.
    if (Height() < kMinHeight || Width() < kMinWidth)
        Move(Left(), Top(), std::max(Width(), kMinWidth), std::max(Height(), kMinHeight));
    // The text box keeps its proportions in the client area.
    const double sx = ScaleWidth() / kDesignScaleWidth, sy = ScaleHeight() / kDesignScaleHeight;
    // With a client area twice the design width, sx is 2, so the box's left and width both double
    // while its top and height follow sy.
    vb::MoveTwips(txtLog, kTextLeft * sx, kTextTop * sy, kTextWidth * sx, kTextHeight * sy);
}

void frmLog::Form_Unload(int& cancel) {
    (void)cancel;
    try {
        // A minimized window's place is not saved, so the stored place is the last one it had on
        // screen.
        if (!isMinimized()) SaveWindowPlace();
        // The main window's Log button opened this window and waits for it to close.
        vb::VbForm* main = vb::Forms::Find("frmMain");
        // The button is looked up by name and re-enabled only while the main window is loaded.
        if (main && main->IsLoaded())
            if (auto* cmdLog = vb::FindControl<vb::VbCommandButton>(main, "cmdLog"))
                cmdLog->SetEnabled(true);
    } catch (const vb::VbError&) {
        // the unload ends quietly
    }
}

void frmLog::mnuFilesClear_Click() {
    txtLog->SetText("");
    strLogText.clear();
}

void frmLog::mnuSetOnTop_Click() {
    ToggleAlwaysOnTop(*this);
}
