// Choosing and connecting the focuser on the simulated drivers and the simulated RoboFocus
// control program: the chooser, the link delay, the two ways of loading, the link attempts,
// disconnecting, the setup dialog and the RoboFocus profile entry.

#include "tests/devices/focuser_telescope/FocuserFixture.h"

using namespace focusertest;

namespace {

// Carriage return plus line feed, the separator that the expected multi-line messages and log
// entries below are built with.
const QString kCrLf = "\r\n";

// Adds to the shared fixture the simulated chooser and profile and a shown jog window. It also
// sets UseMaxImRoboFocusDriver to "False", so a RoboFocus identifier goes through the control
// program unless a case changes the setting.
class Connection : public FocuserTest {
  protected:
    void SetUp() override {
        FocuserTest::SetUp();
        ascom::RegisterChooser();
        ascom::RegisterProfile();
        // Shown before every case so that the link, which reaches the jog window's controls by
        // name, finds them there to update.
        jog.Show();
        services.settings["UseMaxImRoboFocusDriver"] = "False";
    }
    // Connects the identifier as the main window's Connect button does.
    void Connect(const char* progId) {
        strFocuserProgID = progId;
        // ConnectFocuser reads the identifier from the global, so the global has to be set before
        // the call.
        ConnectFocuser();
    }
    JogWindowStandIn jog;
};

TEST_F(Connection, TheChooserRefusesTheProgramsOwnHubAndAsksAgain) {
    ascom::Profile profile;
    profile.SetDeviceType("Focuser");
    // Registering the hub makes it something the chooser can return. The first two scripted
    // answers pick it and the third picks the relative simulator.
    profile.Register("Kestrava.Focuser", "Kestrava Focuser Hub");
    vb::DialogScript::AnswerText("Kestrava.Focuser");
    vb::DialogScript::AnswerText("Kestrava.Focuser");
    vb::DialogScript::AnswerText(sim::kFocusSimRelativeProgId);

    // The chooser opens again after each refused answer, with a message box in between, until it
    // gets an answer other than the hub.
    ChooseFocuser();

    int choosers = 0;
    QStringList messages;
    for (const vb::ShownDialog& d : vb::DialogScript::Shown()) {
        if (d.kind == "Chooser") ++choosers;
        if (d.kind == "MsgBox") messages << d.prompt;
    }
    // Three choosers in all: two refused answers and the accepted one.
    EXPECT_EQ(choosers, 3);
    const QString refusal = "     Selecting Kestrava Focuser Hub is not permitted.    " + kCrLf +
                            kCrLf + "     Click OK and choose a new Focuser";
    EXPECT_EQ(messages, (QStringList{refusal, refusal}));
    EXPECT_EQ(strFocuserProgID, sim::kFocusSimRelativeProgId);
    EXPECT_EQ(strFocuserName, "Relative Focuser Simulator");
    // The name box shows the friendly name with a leading space.
    EXPECT_EQ(main.txtFocuserName->Text(), " Relative Focuser Simulator");
    EXPECT_EQ(services.settings["MyFocuserID"], sim::kFocusSimRelativeProgId);
}

TEST_F(Connection, ACancelledChooserStoresAnEmptyChoice) {
    strFocuserProgID = sim::kFocusSimProgId;
    // With no scripted answer the chooser returns nothing, which the choice treats as a cancel.
    ChooseFocuser();  // no answer queued: the user cancels
    EXPECT_EQ(strFocuserProgID, "");
    EXPECT_EQ(strFocuserName, "");
    // Even an empty name is shown with its leading space.
    EXPECT_EQ(main.txtFocuserName->Text(), " ");
    // A cancel still writes the setting, as an empty string, instead of keeping the earlier
    // choice.
    EXPECT_TRUE(services.settings.contains("MyFocuserID"));
    EXPECT_EQ(services.settings["MyFocuserID"], "");
}

TEST_F(Connection, TheLinkDelayIsStoredAsZeroWhenUnsetAndWaitedOtherwise) {
    struct Case {
        const char* stored;  // nullptr: absent
        double waited;
        const char* after;
    };
    // An absent value waits 0 s and is written back as "0". "-999" is also taken as unset and
    // stored as "0". "3" waits 3 s of virtual time and is kept.
    for (const Case& c : {Case{nullptr, 0, "0"}, Case{"-999", 0, "0"}, Case{"3", 3, "3"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // Each case starts disconnected so that LoadFocuser runs the whole load, delay included.
        ResetFocuserLink();
        services.settings.remove("FocuserLinkDelay");
        if (c.stored) services.settings["FocuserLinkDelay"] = c.stored;
        strFocuserProgID = sim::kFocusSimProgId;
        const double start = NowSeconds();
        LoadFocuser();
        EXPECT_NEAR(NowSeconds() - start, c.waited, 0.2);
        EXPECT_EQ(services.settings["FocuserLinkDelay"], c.after);
        EXPECT_TRUE(boolFocuserConnected);
    }
}

TEST_F(Connection, ADriverThatConnectsIsShownLoggedAndTimed) {
    struct Case {
        const char* progId;
        QString name, kind, position;
    };
    for (const Case& c :
         {Case{sim::kFocusSimProgId, "Focuser Simulator", " is an Absolute Focuser", "5000"},
          Case{sim::kFocusSimRelativeProgId, "Relative Focuser Simulator", " is a Relative Focuser",
               "0"}}) {
        SCOPED_TRACE(c.progId);
        ResetFocuserLink();
        services.log.clear();
        // Set to a non-zero value so the check after the loop shows that connecting brings it back
        // to 0.
        lngRelativeFocuserPosition = 1234;
        // The timer and one jog button start disabled, so the checks below show that connecting
        // turns them on.
        main.tmrFocuserConnect->SetEnabled(false);
        jog.cmdIn->SetEnabled(false);

        Connect(c.progId);

        EXPECT_TRUE(boolFocuserConnected);
        EXPECT_TRUE(objFocuserDriver && objFocuserDriver->Link());
        EXPECT_FALSE(objRoboFocus);
        // The absolute simulator reports the world's starting 5000; the relative one shows 0.
        EXPECT_EQ(main.txtFocuserPosition->Text(), c.position);
        EXPECT_EQ(jog.txtFocuserPosition->Text(), c.position);
        // Exactly two log lines, in order: the connection, then whether the focuser is absolute or
        // relative.
        EXPECT_EQ(services.log, (QStringList{c.name + " is connected", c.name + c.kind}));
        EXPECT_TRUE(main.tmrFocuserConnect->Enabled());
        EXPECT_EQ(jog.ButtonsEnabled(), 1);
        EXPECT_TRUE(boolTemperatureAvailable);
        EXPECT_EQ(main.txtTemperature->Text(), "12.0");
        // The loading message is closed again (it went to the pop-up of the services).
        EXPECT_TRUE(services.popups.contains("Loading ASCOM Focuser" + kCrLf + "Please Wait"));
    }
    EXPECT_EQ(lngRelativeFocuserPosition, 0);
}

TEST_F(Connection, ALinkThatCannotOpenLeavesTheFocuserUnavailable) {
    sim::FocuserDriver(sim::kFocusSimProgId).linkFails = true;
    // Text set beforehand, so the check below shows that the failure replaces it with "N/A".
    main.txtTemperature->SetText("12.0");
    main.tmrFocuserConnect->SetEnabled(false);

    Connect(sim::kFocusSimProgId);

    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_TRUE(Logged("Focuser Focuser Simulator is not connected"));
    EXPECT_TRUE(services.popups.contains("Focuser" + kCrLf + "Focuser Simulator" + kCrLf +
                                         "is not connected"));
    EXPECT_EQ(main.txtTemperature->Text(), "N/A");
    EXPECT_FALSE(main.txtTemperature->Enabled());
    EXPECT_FALSE(main.mnuTempLog->Enabled());
    EXPECT_FALSE(main.mnuTempComp->Enabled());
    EXPECT_FALSE(boolTemperatureAvailable);
    EXPECT_EQ(jog.ButtonsEnabled(), 0);
    // Unlike a driver that cannot be created (next case), a link that fails leaves the connection
    // timer running.
    EXPECT_TRUE(main.tmrFocuserConnect->Enabled());
}

TEST_F(Connection, ADriverThatCannotBeCreatedIsReportedAndTheTimerStaysOff) {
    // Turned on first, so the check shows that the failed creation switches it off.
    main.tmrFocuserConnect->SetEnabled(true);
    Connect("NoSuch.Focuser");
    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_FALSE(main.tmrFocuserConnect->Enabled());
    EXPECT_EQ(jog.ButtonsEnabled(), 0);
    // Exactly one log entry names LoadFocuser as the place where the error arose.
    EXPECT_TRUE(services.log.filter("modComponents Sub LoadFocuser").size() == 1)
        << services.log.join(" | ").toStdString();
}

TEST_F(Connection, SettingTheLinkMakesThreeAttemptsAndWaitsOutDriverErrors) {
    strFocuserProgID = sim::kFocusSimProgId;
    // The driver is made directly, so FocuserCommPortLink runs without the rest of the connection.
    objFocuserDriver = vb::CreateObject<ascom::IFocuser>(sim::kFocusSimProgId);
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Link", sim::kErrDriver, "Port busy");
    const double start = NowSeconds();
    FocuserCommPortLink(true);
    // Each attempt: a failed read and a failed set, each followed by 0.2 s.
    EXPECT_NEAR(NowSeconds() - start, 1.2, 0.05);
    // Driver errors are waited out in silence: nothing is logged and nothing pops up.
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(services.popups.isEmpty());
    sim::FocuserDriver(sim::kFocusSimProgId).faults.ClearAll();
    // After the three attempts the link was never set, so with the faults cleared the driver still
    // reports it off.
    EXPECT_FALSE(objFocuserDriver->Link());

    // Any other error ends the attempts with a report.
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Link", 5, "Bad call");
    FocuserCommPortLink(true);
    // A single entry: source, "Error", number and description, then CrLf and the procedure it came
    // from.
    EXPECT_EQ(services.log, (QStringList{"FocusSim.Focuser Error 5: Bad call" + kCrLf +
                                         "modComponents Property Let FocuserCommPortLink"}));
}

TEST_F(Connection, TheRoboFocusControlProgramConnectsThroughItsOwnObject) {
    Connect(sim::kRoboFocusDriverProgId);
    EXPECT_TRUE(boolFocuserConnected);
    EXPECT_TRUE(objRoboFocus);
    // Through the control program the driver object stays empty.
    EXPECT_FALSE(objFocuserDriver);
    EXPECT_TRUE(sim::RoboFocus().CommOpen());
    EXPECT_EQ(main.txtFocuserPosition->Text(), "5000");
    EXPECT_EQ(jog.txtFocuserPosition->Text(), "5000");
    EXPECT_TRUE(Logged("RoboFocus is connected"));
    EXPECT_EQ(jog.ButtonsEnabled(), 1);
    // With no argument, the link is read from the control program's port, which is open here.
    EXPECT_TRUE(FocuserCommPortLink());

    // Disconnecting releases the control object, shows " Not Connected" and disables the jog
    // buttons.
    DisconnectFocuser();
    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_FALSE(objRoboFocus);
    EXPECT_EQ(main.txtFocuserSelectionStatus->Text(), " Not Connected");
    EXPECT_EQ(jog.ButtonsEnabled(), 0);
}

TEST_F(Connection, AMissingControlProgramOpensTheLogAndTheSetupTab) {
    sim::SetInstalled(ascom::kRoboFocusControlProgId, false);
    main.SSTab1->setCurrentIndex(0);
    // The dummy identifier needs the control program, which was just marked as not installed.
    Connect(sim::kRoboFocusDummyProgId);
    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_EQ(main.SSTab1->currentIndex(), 1);
    // The failure presses the Log button once.
    EXPECT_EQ(main.logPresses, 1);
    ASSERT_GE(services.log.size(), 2);
    EXPECT_TRUE(services.log[0].endsWith(kCrLf + " modComponents Sub LoadRoboFocus"));
    EXPECT_EQ(services.log[1], "Could not find RoboFocus.exe");
    sim::SetInstalled(ascom::kRoboFocusControlProgId, true);
}

TEST_F(Connection, ADisconnectReleasesTheDriverAndItsLink) {
    Connect(sim::kFocusSimProgId);
    // Kept so that the driver can still be checked after the global has been released.
    auto driver = objFocuserDriver;
    DisconnectFocuser();
    // The driver's link is turned off before the driver is released.
    EXPECT_FALSE(driver->Link());
    EXPECT_FALSE(objFocuserDriver);
    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_TRUE(Logged("Focuser Simulator is disconnected"));
}

TEST_F(Connection, SetupRunsTheDriversDialogAndReconnects) {
    Connect(sim::kFocusSimProgId);
    SetupFocuser();
    int dialogs = 0;
    for (const vb::ShownDialog& d : vb::DialogScript::Shown())
        if (d.kind == "SetupDialog" && d.title == "Focuser Simulator Setup") ++dialogs;
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(boolFocuserConnected);
    // A setup that reconnects leaves the focuser alert on.
    EXPECT_FALSE(boolSuppressFocuserAlert);

    // The dummy RoboFocus entry names no driver: the focuser stays disconnected and the
    // alert suppressed until the connection timer looks again.
    ResetFocuserLink();
    Connect(sim::kRoboFocusDummyProgId);
    ASSERT_TRUE(boolFocuserConnected);
    SetupFocuser();
    // The setup of the dummy entry fails: the error is logged with SetupFocuser as its place.
    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_TRUE(boolSuppressFocuserAlert);
    EXPECT_TRUE(services.log.last().endsWith("modComponents Sub SetupFocuser"));
}

TEST_F(Connection, TheRoboFocusProfileEntryFollowsWhatIsInstalled) {
    ascom::Profile profile;
    profile.SetDeviceType("Focuser");
    // Both installed: the control program's own driver is listed, no dummy entry.
    profile.Register(kRoboFocusDummyProgId, "RoboFocus");
    CheckRoboFocusIsInASCOM();
    EXPECT_FALSE(profile.IsRegistered(kRoboFocusDummyProgId));

    // Only the control program installed: the dummy entry makes the chooser list it.
    sim::SetInstalled(sim::kRoboFocusDriverProgId, false);
    CheckRoboFocusIsInASCOM();
    EXPECT_TRUE(profile.IsRegistered(kRoboFocusDummyProgId));
    // The friendly name is read from the dummy profile entry.
    EXPECT_EQ(GetFocuserFriendlyName(kRoboFocusDummyProgId), "RoboFocus");

    // The driver installed again: the entry goes at the next start.
    sim::SetInstalled(sim::kRoboFocusDriverProgId, true);
    CheckRoboFocusIsInASCOM();
    EXPECT_FALSE(profile.IsRegistered(kRoboFocusDummyProgId));

    // Neither: nothing is registered.
    sim::SetInstalled(sim::kRoboFocusDriverProgId, false);
    sim::SetInstalled(ascom::kRoboFocusControlProgId, false);
    CheckRoboFocusIsInASCOM();
    EXPECT_FALSE(profile.IsRegistered(kRoboFocusDummyProgId));
}

TEST_F(Connection, TheWayOfDrivingFollowsTheIdentifierAndTheMaxImSetting) {
    struct Case {
        const char* progId;
        const char* setting;
        bool controlProgram;
        const char* storedAfter;
    };
    // Any case-insensitive "false" is kept as typed and selects the control program for both
    // RoboFocus entries. "True" and values that cannot be parsed ("yes", "0") select the driver,
    // and the unparsable ones are stored back as "True". The server identifier and the simulator
    // never use the control program.
    const Case cases[] = {
        {sim::kRoboFocusDriverProgId, "False", true, "False"},
        {sim::kRoboFocusDriverProgId, "fALSe", true, "fALSe"},
        {sim::kRoboFocusDummyProgId, "FALSE", true, "FALSE"},
        {sim::kRoboFocusDriverProgId, "True", false, "True"},
        {sim::kRoboFocusDriverProgId, "yes", false, "True"},
        {sim::kRoboFocusDriverProgId, "0", false, "True"},
        {sim::kRoboFocusServerProgId, "False", false, "False"},
        {sim::kFocusSimProgId, "False", false, "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " / " + c.setting);
        strFocuserProgID = c.progId;
        services.settings["UseMaxImRoboFocusDriver"] = c.setting;
        EXPECT_EQ(UsesRoboFocusControlProgram(), c.controlProgram);
        EXPECT_EQ(services.settings["UseMaxImRoboFocusDriver"], c.storedAfter);
    }
}

}  // namespace
