// MaxIm DL's camera-control dialog reached through its windows: fields found by their labels,
// tabs, the Connect button and the Inspect page.

#include "devices/camera/MaxImCCDDialog.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {

// Tests of MaxIm's camera dialog as the desktop model presents it. UseOldMaxIm sets up a version
// 4.62 MaxIm with a chosen label style and known settings, and Tab reads which tab the model says
// is selected. Each test calls the dialog helpers, then checks the simulated program's settings
// together with the popups, log and strMessage that a failed lookup leaves. A test that damages
// the dialog calls sim::ResetObservatory first, so windows destroyed by one case are not missing
// in the next.
class Dialog : public CameraLinkTest {
  protected:
    // The label style is set before UseMaxIm and the settings after it. With these settings Width
    // reads 120, X Offset 10 and Seconds 30 in the tests below.
    void UseOldMaxIm(sim::MaxImProgram::LabelStyle style) {
        sim::MaxIm().labelStyle = style;
        UseMaxIm("4.62");
        sim::MaxIm().SetSettings({1, 1, 10, 20, 120, 80, 30});
    }
    // Reads the selection from the desktop model, not through any dialog helper, so it can check
    // what those helpers changed.
    static int Tab() { return win::Desktop::Instance().TabSelection(sim::MaxIm().TabControl()); }
};
using Style = sim::MaxImProgram::LabelStyle;

}  // namespace

// A label must match exactly as shown. A lookup that misses reports once, and the same text goes
// to the popups, the log and strMessage. MaxImCCDSettingsLabelExists only tests for a label and
// reports nothing. With the Ampersand style, "&Width" set to "64" reaches numX.
TEST_F(Dialog, FieldsAreFoundByTheirLabelExactlyAsShown) {
    UseOldMaxIm(Style::Offsets);
    EXPECT_EQ(GetTextFromMaxImCCDSettingsDialog("Width"), "120");
    EXPECT_EQ(GetTextFromMaxImCCDSettingsDialog("X Offset"), "10");
    EXPECT_EQ(GetTextFromMaxImCCDExposePage("Seconds"), "30");
    EXPECT_TRUE(services.popups.isEmpty());
    // "&Height" is not "Height".
    EXPECT_EQ(GetTextFromMaxImCCDSettingsDialog("&Height"), "");
    EXPECT_EQ(services.popups, QStringList{"Could not find MaxIm CCD Label: &Height"});
    EXPECT_EQ(services.log, services.popups);
    EXPECT_EQ(strMessage, "Could not find MaxIm CCD Label: &Height");

    // The reset gives the Ampersand-style run a fresh program, and clearing the popups lets the
    // emptiness check below see only this run.
    sim::ResetObservatory(SmallWorld());
    services.popups.clear();
    UseOldMaxIm(Style::Ampersand);
    EXPECT_FALSE(MaxImCCDSettingsLabelExists("Left"));  // not reported
    EXPECT_TRUE(MaxImCCDSettingsLabelExists("&Left"));
    EXPECT_TRUE(services.popups.isEmpty());
    SetTextToMaxImCCDSettingsDialog("&Width", "64");
    EXPECT_EQ(sim::MaxIm().CurrentSettings().numX, 64);
    SetTextToMaxImCCDExposePage("Seconds", "2.5");
    EXPECT_EQ(sim::MaxIm().CurrentSettings().exposureSec, 2.5);
}

// Each case removes one window on the search path from dialog to page to text box. Every missing
// step gives its own report.
TEST_F(Dialog, EachMissingStepOfTheSearchHasItsReport) {
    struct Case {
        const char* what;
        std::function<void()> remove;
        const char* report;
    };
    const Case cases[] = {
        {"dialog", [] { win::Desktop::Instance().DestroyWindow(sim::MaxIm().CameraWindow()); },
         "Could not find MaxIm CCD Window"},
        {"page",
         [] {
             win::Desktop::Instance().DestroyWindow(
                 sim::MaxIm().Page(sim::MaxImProgram::kExposeTab));
         },
         "Could not find MaxIm CCD Settings Tab"},
        {"box", [] { win::Desktop::Instance().DestroyWindow(sim::MaxIm().FieldEdit("Seconds")); },
         "Could not find MaxIm CCD Text Box: Seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(SmallWorld());
        UseOldMaxIm(Style::Offsets);
        c.remove();
        // Log and popups are cleared after the removal, so only the two lookups' reports are
        // counted. The getter logs the report once, and the setter logs it again and then adds its
        // own failure line.
        services.log.clear();
        services.popups.clear();
        EXPECT_EQ(GetTextFromMaxImCCDExposePage("Seconds"), "");
        EXPECT_EQ(services.popups, QStringList{c.report});
        // A setter says once more that it failed.
        SetTextToMaxImCCDExposePage("Seconds", "3");
        EXPECT_EQ(services.log,
                  (QStringList{c.report, c.report, "SetTextToMaxImCCDSettingsDialog failed"}));
    }
}

// Under CCDSoft the Settings-dialog getter returns "" without a report. The Expose-page getter
// still searches and reports that the MaxIm window is missing.
TEST_F(Dialog, OnlyUnderMaxImIsTheSettingsPageRead) {
    UseCCDSoft();
    EXPECT_EQ(GetTextFromMaxImCCDSettingsDialog("Width"), "");
    EXPECT_TRUE(services.popups.isEmpty());
    // The Expose page is looked for all the same.
    EXPECT_EQ(GetTextFromMaxImCCDExposePage("Seconds"), "");
    EXPECT_EQ(services.popups, QStringList{"Could not find MaxIm CCD Window"});
}

// On 4.62 the tab helpers move the selection. The Inspect page counts as visible only after its
// tab gets focus by message. SelectMaxImCCDSettingsDialog ends on tab 1 with MaxIm's main window
// on top.
TEST_F(Dialog, TabsAndTheInspectPageBeforeVersion5) {
    UseOldMaxIm(Style::Offsets);
    SelectMaxImCCDTab1();
    EXPECT_EQ(Tab(), 1);
    EXPECT_FALSE(MaxImInspectWindowIsVisible());
    win::SendMessage(sim::MaxIm().TabControl(), win::TCM_SETCURFOCUS,
                     sim::MaxImProgram::kInspectTab, 0);
    EXPECT_TRUE(MaxImInspectWindowIsVisible());
    SelectMaxImCCDTab4();
    EXPECT_EQ(Tab(), 4);
    SelectMaxImCCDTab0();
    EXPECT_EQ(Tab(), 0);
    // Handed to the user: the Settings page, the dialog and MaxIm in front.
    SelectMaxImCCDSettingsDialog();
    EXPECT_EQ(Tab(), 1);
    EXPECT_EQ(win::GetTopWindow(0), sim::MaxIm().MainWindow());
    EXPECT_TRUE(services.popups.isEmpty());
}

// On 5.24 the tab 1 and tab 4 selectors make no change that can be seen and report nothing. Tab 0
// gives two reports, one for the window and one for the tab control.
TEST_F(Dialog, Version5HasNoOldDialogToWorkThrough) {
    UseMaxIm("5.24");
    SelectMaxImCCDTab1();
    SelectMaxImCCDTab4();
    EXPECT_FALSE(MaxImInspectWindowIsVisible());
    EXPECT_TRUE(services.popups.isEmpty());
    // Tab 0 is asked for on any version, and the old dialog is not there.
    SelectMaxImCCDTab0();
    EXPECT_EQ(services.popups, (QStringList{"Could not find MaxIm CCD Window",
                                            "Could not find MaxIm CCD Tab Control"}));
}

// In these cases the low bit of the button state decides. States 1, 5 and 9 are odd and count as
// connected, while 0, 4 and 8 are even and do not, whatever other bits are set.
TEST_F(Dialog, TheConnectButtonIsConnectedWhileLatchedDown) {
    UseMaxIm("5.24");
    struct Case {
        int state;
        bool connected;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{5, true}, Case{8, false},
                          Case{4, false}, Case{9, true}}) {
        win::Desktop::Instance().SetButtonState(sim::MaxIm().ConnectButton(), c.state);
        EXPECT_EQ(MaxImCameraIsConnected(), c.connected) << c.state;
    }
    EXPECT_TRUE(services.popups.isEmpty());
    // Without its Setup page the dialog is reported.
    win::Desktop::Instance().DestroyWindow(sim::MaxIm().Page(sim::MaxImProgram::kSetupTab));
    EXPECT_FALSE(MaxImCameraIsConnected());
    EXPECT_EQ(services.popups, QStringList{"Could not find MaxIm CCD Setup Tab"});
}

// GetControlText and SetWindowText work on a field's edit window directly. Handle 0 reads as ""
// and is logged, not popped up.
TEST_F(Dialog, ControlTextsAreReadAndSetByMessage) {
    UseOldMaxIm(Style::LeftTop);
    const win::HWND edit = sim::MaxIm().FieldEdit("Left");
    EXPECT_EQ(GetControlText(edit), "10");
    SetWindowText(edit, "33");
    EXPECT_EQ(sim::MaxIm().CurrentSettings().startX, 33);
    EXPECT_EQ(GetControlText(0), "");
    SetWindowText(0, "1");
    EXPECT_EQ(services.log, QStringList{"Sub SetWindowText is unable to set the text"});
}
