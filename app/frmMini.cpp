#include "app/frmMini.h"

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"

namespace {

// Design, twips: three rows, the first two of three equal buttons, Acquire Star across the
// third.
constexpr double kMargin = 60, kButtonWidth = 975, kButtonHeight = 375, kGap = 45;
constexpr double kRowStep = kButtonHeight + kGap;
constexpr double kWidth = 2 * kMargin + 3 * kButtonWidth + 2 * kGap;
constexpr double kHeight = 2 * kMargin + 3 * kButtonHeight + 2 * kGap;

// Presses the main window's button of that name: its handler runs inside this click.
void PressMainButton(const char* name) {
    if (auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find("frmMain"), name))
        b->SetValue(true);
}

}  // namespace

frmMini::frmMini() : vb::VbForm("frmMini") {
    struct Button {
        vb::VbCommandButton*& member;
        const char* name;
        const char* caption;
        const char* toolTip;
        int row, column;
    };
    const Button buttons[] = {
        {cmdFindStar, "cmdFindStar", "Find", " Find brightest star ", 0, 0},
        {cmdSingleExpose, "cmdSingleExpose", "Expose", " Single image expose ", 0, 1},
        {cmdStop, "cmdStop", "Stop", " Stop operation ", 0, 2},
        {cmdExpose2, "cmdExpose2", "Focus", " Focus brightest star ", 1, 0},
        {cmdSelectAndFocus, "cmdSelectAndFocus", "Select", " Select star and focus ", 1, 1},
        {cmdMaxi, "cmdMaxi", "Maxi", " Switch to Maxi window ", 1, 2},
        {cmdAcquireStar, "cmdAcquireStar", "Acquire Star", nullptr, 2, 0},
    };
    for (const Button& b : buttons) {
        b.member = new vb::VbCommandButton(this, b.name, b.caption);
        if (b.toolTip) b.member->setToolTip(b.toolTip);
        const double width = b.row == 2 ? kWidth - 2 * kMargin : kButtonWidth;
        vb::MoveTwips(b.member, kMargin + b.column * (kButtonWidth + kGap),
                      kMargin + b.row * kRowStep, width, kButtonHeight);
    }
    for (const char* name : {"cmdFindStar", "cmdSingleExpose", "cmdStop", "cmdExpose2",
                             "cmdSelectAndFocus", "cmdAcquireStar"}) {
        auto* b = vb::FindControl<vb::VbCommandButton>(this, name);
        b->OnClick([name] { PressMainButton(name); });
    }
    cmdMaxi->OnClick([this] { cmdMaxi_Click(); });

    // No maximise button; the window keeps its size and stays in the ordinary order.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Kestrava");
    vb::MoveTwips(this, 0, 0, kWidth, kHeight);
    setFixedSize(size());
}

void frmMini::InitializeComponent() {
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdStop, cmdMaxi}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    cmdStop->SetEnabled(false);
}

void frmMini::Form_Load() {
    int32_t top = StoredWindowPosition("MiniTop");
    int32_t left = StoredWindowPosition("MiniLeft");
    FitFormOnScreen(*this, top, left);
}

void frmMini::StorePosition() {
    Services().SaveProfileValue("MiniTop", QString::number(vb::CLng(Top())));
    Services().SaveProfileValue("MiniLeft", QString::number(vb::CLng(Left())));
}

void frmMini::Form_Deactivate() {
    StorePosition();
}

void frmMini::cmdMaxi_Click() {
    // Hiding the active window deactivates it; the place is kept then too.
    if (isActiveWindow()) StorePosition();
    SetVisible(false);
    vb::Form<frmMain>().Show();
}

void frmMini::Form_QueryUnload(int& cancel, int unloadMode) {
    // Only the user's close is held back; an unload from code (the shut-down) goes through.
    if (unloadMode != vb::vbFormControlMenu) return;
    frmMain& main = vb::Form<frmMain>();
    // Clients first: they would lose the objects they hold.
    if (main.ClientIsUsingKestrava()) {
        cancel = 1;
        return;
    }
    // An operation still runs: the main window's busy close stops it and ends the program
    // once everything has stopped; this window stays meanwhile.
    if (IsActionInProgress()) {
        cancel = 1;
        main.RefuseCloseWhileRunning();
    }
}

void frmMini::Form_Unload(int& cancel) {
    (void)cancel;
    vb::Form<frmMain>().UnloadKestrava();
}
