#include "app/modNightVisionWindows.h"

#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/PictureBox.h"

namespace {
void SetMainPlotBackgrounds(int32_t colour) {
    frmMain& f = vb::Form<frmMain>();
    for (vb::VbPictureBox* box : {f.Picture1, f.picStarOnChip, f.picHFRIntegralPlot})
        box->SetBackColor(colour);
}

// A window of that name when it is loaded, else nullptr.
vb::VbForm* LoadedWindow(const char* name) {
    vb::VbForm* f = vb::Forms::Find(name);
    return f && f->IsLoaded() ? f : nullptr;
}

void SetPlotBackground(vb::VbForm* window, const char* box, int32_t colour) {
    if (auto* picture = vb::FindControl<vb::VbPictureBox>(window, box))
        picture->SetBackColor(colour);
}

void SetVCurvePlotBackground(int32_t colour) {
    if (vb::VbForm* f = LoadedWindow("frmVCurve")) SetPlotBackground(f, "picVCurve", colour);
}

// Unloads a loaded window and shows it again, so that it is built anew in the new colours;
// between the two, prepare may set what the new load starts from.
template <typename F>
void Rebuild(const char* name, bool pause, F&& prepare) {
    vb::VbForm* f = LoadedWindow(name);
    if (!f) return;
    f->Unload();
    if (pause) PauseWithDoEvents();
    prepare(f);
    f->Show();
}

// The pop-up comes back with the message it showed.
void RebuildPopup(bool pause) {
    if (!IsFormLoaded("frmPopupMsg")) return;
    const QString message = vb::Form<frmPopupMsg>().txtMsg->Text();
    Rebuild("frmPopupMsg", pause,
            [&](vb::VbForm*) { vb::Form<frmPopupMsg>().txtMsg->SetText(message); });
}

void Unchanged(vb::VbForm*) {}

// A window drawn on directly: its background in the window-text colour (black at night), or
// its own again.
void SetWindowBackground(vb::VbForm* window, bool windowText) {
    window->setAutoFillBackground(true);
    window->setBackgroundRole(windowText ? QPalette::Text : QPalette::Window);
}
}  // namespace

void NightVisionOn() {
    SetMainPlotBackgrounds(kNightPlotBackColor);
    ApplyNightColors();
    SetVCurvePlotBackground(kNightPlotBackColor);
    Rebuild("frmProfile", false, Unchanged);
    RebuildPopup(false);
    Rebuild("frmFocusPlot", false, [](vb::VbForm* f) {
        SetPlotBackground(f, "Pic1", vb::vbWindowText);
        SetPlotBackground(f, "Pic2", vb::vbWindowText);
    });
    Rebuild("frmFocusHistogram", false, [](vb::VbForm* f) { SetWindowBackground(f, true); });
    PauseWithDoEvents();
}

void NightVisionOff() {
    SetMainPlotBackgrounds(kPlotBackColor);
    RestoreSavedColors();
    PauseWithDoEvents();
    SetVCurvePlotBackground(kPlotBackColor);
    Rebuild("frmProfile", true, Unchanged);
    RebuildPopup(true);
    Rebuild("frmFocusPlot", false, Unchanged);
    Rebuild("frmFocusHistogram", false, [](vb::VbForm* f) { SetWindowBackground(f, false); });
    PauseWithDoEvents();
}
