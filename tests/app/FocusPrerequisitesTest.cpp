// Whether focusing may go on, and the start-up alert that says why not.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include <QTemporaryDir>

#include "app/FocusPrerequisites.h"
#include "app/frmMain.h"
#include "app/frmStartupAlerts.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "platform/ascom/Util.h"
#include "platform/sim/RoboFocusSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/Desktop.h"
#include "tests/support/FakeServices.h"

using vb::Form;

namespace {

// Windows of other parts that the check only looks at or closes.
class OtherWindow : public vb::VbForm {
  public:
    // A plain named window, so that Forms::Find and IsLoaded can see it as the check would see the
    // real one.
    explicit OtherWindow(const char* name) : vb::VbForm(name) {}
};

class Prerequisites : public ::testing::Test {
  protected:
    // The simulated observatory is registered and reset, so a connected simulated focuser starts
    // from the same state in every test. The main window is shown and placed so the alerts have a
    // window to sit under.
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        Form<frmMain>().Show();
        Form<frmMain>().Move(1500, 900);
        services.settings["UseMaxImRoboFocusDriver"] = "False";
    }
    // Everything the tests set is reset, including focuser link, simulator, desktop, clock,
    // utility and the program-wide flags and paths, so no value carries into the next test.
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetFocuserLink();
        sim::ResetObservatory();
        win::Desktop::Instance().Reset();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        strFocuserProgID.clear();
        boolSimulationMode = false;
        boolVerifyRoboFocusConfig = false;
        strSystemIniFile.clear();
    }
    // Writes the PID and the two slopes into the main window's text boxes, where the check reads
    // them.
    static void Figures(const char* pid, const char* left, const char* right) {
        Form<frmMain>().txtPosInt->setText(pid);
        Form<frmMain>().txtLeftSlope->setText(left);
        Form<frmMain>().txtRightSlope->setText(right);
    }
    static void ConnectSimulatedFocuser() {
        strFocuserProgID = "FocusSim.Focuser";
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>("FocusSim.Focuser");
        objFocuserDriver->SetLink(true);
        boolFocuserConnected = true;
    }
    // IsLoaded is tested first, so an unloaded window counts as not shown without Find being
    // called for it.
    static bool Shown(const char* name) {
        return vb::Forms::IsLoaded(name) && vb::Forms::Find(name)->Visible();
    }

    kvtest::FakeServices services;
};

// The check answers true with a connected focuser, or in simulation, when all three figures are
// numbers, or whenever First Light is on screen. A missing focuser raises only the focuser alert,
// even when the figures are empty.
TEST_F(Prerequisites, TheAnswerAndTheAlertFollowFocuserAndFigures) {
    struct Case {
        const char* what;
        bool simulating, focuser;
        const char *pid, *left, *right;
        bool firstLightOnScreen;
        bool answer, focuserAlert, slopesAlert;
    };
    const Case cases[] = {
        {"no focuser", false, false, "30", "-0.1", "0.1", false, false, true, false},
        {"no focuser, no figures", false, false, "", "", "", false, false, true, false},
        {"simulating without a focuser", true, false, "30", "-0.1", "0.1", false, true, false,
         false},
        {"focuser and figures", false, true, "30", "-0.1", "0.1", false, true, false, false},
        {"empty right slope", false, true, "30", "-0.1", "", false, false, false, true},
        {"PID not a number", false, true, "3o", "-0.1", "0.1", false, false, false, true},
        {"left slope not a number", true, false, "30", "-", "0.1", false, false, false, true},
        {"first light on screen", false, true, "", "", "", true, true, false, false},
    };
    // One First Light window serves every row and is shown or unloaded as the row asks.
    OtherWindow firstLight("frmFirstLight");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFocuserLink();
        boolSimulationMode = c.simulating;
        if (c.focuser) ConnectSimulatedFocuser();
        Figures(c.pid, c.left, c.right);
        if (c.firstLightOnScreen)
            firstLight.Show();
        else
            firstLight.Unload();
        // An alert left from before is closed first.
        Form<frmMissingSlopesAlert>().Show();

        EXPECT_EQ(CheckFocusPrerequisites(), c.answer);
        EXPECT_EQ(Shown("frmMissingFocuserAlert"), c.focuserAlert);
        EXPECT_EQ(Shown("frmMissingSlopesAlert"), c.slopesAlert);
        // When a focuser is connected, the check also fills the focuser position box from the
        // simulated focuser.
        if (c.focuser) {
            EXPECT_EQ(Form<frmMain>().txtFocuserPosition->Text(), "5000");
        }
    }
}

// A successful check unloads an open client alert.
TEST_F(Prerequisites, TheClientAlertIsClosed) {
    OtherWindow clientAlert("frmClientUsingKestravaAlert");
    clientAlert.Show();
    boolSimulationMode = true;
    Figures("30", "-0.1", "0.1");
    EXPECT_TRUE(CheckFocusPrerequisites());
    EXPECT_FALSE(clientAlert.IsLoaded());
}

TEST_F(Prerequisites, TheRoboFocusSettingsAreComparedFirst) {
    QTemporaryDir dir;
    strSystemIniFile = dir.filePath("MySystem.ini");
    boolVerifyRoboFocusConfig = true;
    strFocuserProgID = "RoboFocus.Focuser";
    objRoboFocus = vb::CreateObject<ascom::IRoboFocusControl>(ascom::kRoboFocusControlProgId);
    vb::Clock::Instance().Advance(2000);
    objRoboFocus->actOpenComm();
    boolFocuserConnected = true;
    Figures("", "", "");

    // The RoboFocus settings are compared and written to the System file before the figures are
    // checked. The empty figures then make the check fail with the slopes alert.
    EXPECT_FALSE(CheckFocusPrerequisites());

    // Recorded although the figures then failed the check.
    EXPECT_EQ(iniGetData("Config", "RoboFocusStepSize", "", strSystemIniFile), "4");
    EXPECT_EQ(iniGetData("Config", "RoboZarozUviTravel", "", strSystemIniFile), "10000");
    EXPECT_TRUE(Shown("frmMissingSlopesAlert"));
}

TEST_F(Prerequisites, TheAlertsOpenJustBelowTheMainWindowAsWideAsIt) {
    frmMain& main = Form<frmMain>();
    main.Show();
    struct Place {
        double left, top;
    };
    // The same placement rules are checked with the main window at the screen's corner and away
    // from it.
    for (const Place& place : {Place{0, 0}, Place{2400, 1800}}) {
        main.Move(place.left, place.top);
        for (vb::VbForm* alert : {static_cast<vb::VbForm*>(&Form<frmMissingFocuserAlert>()),
                                  static_cast<vb::VbForm*>(&Form<frmMissingSlopesAlert>()),
                                  static_cast<vb::VbForm*>(&Form<frmMissingCameraAlert>())}) {
            SCOPED_TRACE(alert->Name().toStdString() + " at " + std::to_string(place.left));
            alert->Show();
            EXPECT_EQ(alert->Caption(), "Alert !");
            // Each alert opens at the main window's left edge, directly under its bottom edge and
            // as wide as it, each within 15.
            EXPECT_NEAR(alert->Left(), main.Left(), 15);
            EXPECT_NEAR(alert->Top(), main.Top() + main.Height(), 15);
            EXPECT_NEAR(alert->Width(), main.Width(), 15);
            EXPECT_FALSE(alert->windowFlags() & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(alert->windowFlags() & Qt::WindowMinimizeButtonHint);
            // At the first place only, the main window and the alert are stacked into one image
            // and saved to the test temp folder for viewing.
            if (place.left == 0) {
                // What the user sees: the main window with the alert under it.
                const QPixmap top = main.grab(), bottom = alert->grab();
                // The canvas is as wide as the wider grab and as tall as both together.
                QPixmap both(std::max(top.width(), bottom.width()), top.height() + bottom.height());
                both.fill(Qt::white);
                QPainter painter(&both);
                painter.drawPixmap(0, 0, top);
                painter.drawPixmap(0, top.height(), bottom);
                painter.end();
                both.save(QString(::testing::TempDir().c_str()) + alert->Name() + ".png");
            }
            alert->Unload();
        }
    }
    EXPECT_EQ(Form<frmMissingCameraAlert>().Label1->Caption(), "Camera Not Connected");
    // The camera alert's second label keeps the text "Label2".
    EXPECT_EQ(Form<frmMissingCameraAlert>().Label2->Caption(), "Label2");
    EXPECT_EQ(Form<frmMissingFocuserAlert>().Label1->Caption(), "Focuser Not Connected");
    EXPECT_EQ(Form<frmMissingSlopesAlert>().Label1->Caption(),
              "Kestrava needs to characterize your system.  ");
}

}  // namespace
