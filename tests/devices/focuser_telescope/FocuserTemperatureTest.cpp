// The focuser's temperature with the drivers' "no value" answers, and the Optec TCF's own
// compensation switched off and on around the program's moves, in both client modes.

#include "tests/devices/focuser_telescope/FocuserFixture.h"

using namespace focusertest;

namespace {

// Each test here starts with the simulated world at 21.37 °C, which the readers round to 21.4 for
// the text box.
class Temperature : public FocuserTest {
  protected:
    void SetUp() override {
        FocuserTest::SetUp();
        sim::World::Instance().SetTemperatureC(21.37);
    }
};

TEST_F(Temperature, EachDriversNoValueAnswerReadsAsUnavailable) {
    struct Case {
        const char* what;
        std::string progId;
        const char* maximDriver;  // nullptr: the control program
        bool missing;             // the driver's "no temperature" switch
        // -999 marks the unavailable answer. Any other value is an available reading.
        float expected;
        QString shown;
    };
    // Each driver has its own way of saying there is no value: a raised error, exactly 100, or -1,
    // as the case names say. Every one of them must come out as -999 and N/A.
    const Case cases[] = {
        {"driver", sim::kFocusSimProgId, "False", false, 21.37f, "21.4"},
        {"driver without a probe raises", sim::kFocusSimProgId, "False", true, -999, "N/A"},
        {"TCF", sim::kOptecTcfProgId, "False", false, 21.37f, "21.4"},
        {"TCF at exactly 100", sim::kOptecTcfProgId, "False", true, -999, "N/A"},
        {"control program", sim::kRoboFocusDriverProgId, nullptr, false, 21.37f, "21.4"},
        {"control program at -1", sim::kRoboFocusDriverProgId, nullptr, true, -999, "N/A"},
        {"RoboFocus through MaxIm", sim::kRoboFocusDriverProgId, "True", false, 21.37f, "21.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the observatory and the link, so no driver or setting carries over
        // from the previous case. The temperature has to be set again after the reset.
        sim::ResetObservatory(World());
        sim::World::Instance().SetTemperatureC(21.37);
        ResetFocuserLink();
        services.log.clear();
        services.popups.clear();
        // A non-null maximDriver selects the driver path and fills the UseMaxImRoboFocusDriver
        // setting. Null drives the control program object directly.
        if (c.maximDriver) {
            services.settings["UseMaxImRoboFocusDriver"] = c.maximDriver;
            sim::FocuserDriver(c.progId).temperatureMissing = c.missing;
            UseDriver(c.progId);
        } else {
            UseRoboFocusControl();
            sim::RoboFocus().temperatureMissing = c.missing;
        }
        const bool available = c.expected != -999;
        // Start from the opposite state, so that every output is seen to change.
        boolTemperatureAvailable = !available;
        main.txtTemperature->SetEnabled(!available);
        main.mnuTempLog->SetEnabled(!available);

        EXPECT_FLOAT_EQ(GetFocuserTemperature(), c.expected);
        EXPECT_EQ(main.txtTemperature->Text(), c.shown);
        EXPECT_EQ(boolTemperatureAvailable, available);
        EXPECT_EQ(main.txtTemperature->Enabled(), available);
        EXPECT_EQ(main.mnuTempLog->Enabled(), available);
        // The compensation menu was not preset, yet it must follow availability like the other two
        // outputs.
        EXPECT_EQ(main.mnuTempComp->Enabled(), available);
        // A missing temperature is a normal answer, so nothing is logged or popped up.
        EXPECT_TRUE(services.log.isEmpty());
        EXPECT_TRUE(services.popups.isEmpty());
    }
}

// Through the driver, -1 is a real reading, unlike the control program case where -1 means no
// value.
TEST_F(Temperature, TheRoboFocusDriverThroughMaxImReportsMinusOneAsATemperature) {
    sim::World::Instance().SetTemperatureC(-1.0);
    services.settings["UseMaxImRoboFocusDriver"] = "True";
    UseDriver(sim::kRoboFocusDriverProgId);
    EXPECT_FLOAT_EQ(GetFocuserTemperature(), -1.0f);
    EXPECT_EQ(main.txtTemperature->Text(), "-1.0");
    EXPECT_TRUE(boolTemperatureAvailable);
}

// ---- The TCF's compensation around the program's moves ----------------------------------------

class TcfBracket : public FocuserTest {
  protected:
    // Each bracket test starts connected to the Tcf ProgID. The assertion ends the test if that
    // connection failed.
    void SetUp() override {
        FocuserTest::SetUp();
        strFocuserProgID = sim::kOptecTcfProgId;
        ConnectFocuser();
        ASSERT_TRUE(boolFocuserConnected);
    }
    // A move of the program inside the bracket the operations use.
    void BracketedMove(int32_t target) {
        // This follows the operations' order. The flag is raised before the switch-off and lowered
        // only after the switch-on, and the Tcf state is sampled between the switch-off and the
        // move.
        boolTCFTempCompOff = true;
        FocuserTempCompOff();
        compensatingDuringMove = sim::Tcf().On();
        MoveFocuser(target, false, false);
        FocuserTempCompOn();
        boolTCFTempCompOff = false;
    }
    // Starts true, so the expectations of false can only pass once the bracket has sampled the
    // Tcf.
    bool compensatingDuringMove = true;
};

TEST_F(TcfBracket, WithoutAClientTheLinkIsOpenedAndTheObjectRenewed) {
    // After connecting, the program holds a fresh, unlinked object: the TCF compensates.
    EXPECT_TRUE(sim::Tcf().On());
    // A weak_ptr does not keep the object alive, so its expiry shows that the program let go of
    // the old object.
    std::weak_ptr<ascom::IFocuser> before = objFocuserDriver;

    BracketedMove(6000);

    EXPECT_FALSE(compensatingDuringMove);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_NEAR(MotorAt(), 6000, 0.5);
    // A new object without the link: the TCF follows the temperature again.
    EXPECT_TRUE(before.expired());
    // The replacement object has no link open. With no link, the simulated Tcf goes back to
    // compensating.
    EXPECT_FALSE(objFocuserDriver->Link());
    EXPECT_TRUE(sim::Tcf().On());
    EXPECT_FALSE(boolTCFTempCompOff);
}

TEST_F(TcfBracket, WithAClientsCompensationOnTempCompIsSwitched) {
    // With the client's compensation on, the bracket works through TempComp on the same object
    // instead of renewing it.
    boolClientTempCompOn = true;
    FocuserCommPortLink(true);
    objFocuserDriver->SetTempComp(true);
    ASSERT_TRUE(sim::Tcf().On());
    auto before = objFocuserDriver;

    BracketedMove(6000);

    EXPECT_FALSE(compensatingDuringMove);
    EXPECT_NEAR(MotorAt(), 6000, 0.5);
    // The pointer is the same as before, and TempComp reads true again after the bracket.
    EXPECT_EQ(objFocuserDriver, before);
    EXPECT_TRUE(objFocuserDriver->TempComp());
    EXPECT_TRUE(sim::Tcf().On());
}

TEST_F(TcfBracket, AnOperationThatFailsStillSwitchesTheCompensationBackOn) {
    struct Case {
        const char* name;
        bool tcf;
        bool bodyFails;
    };
    // The third case passes false for tcf. Its body runs with the Tcf still compensating and the
    // flag untouched.
    const Case cases[] = {
        {"an operation that succeeds", true, false},
        {"an operation that fails", true, true},
        {"another focuser's operation", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool compensatingDuringBody = false;
        bool markedDuringBody = false;
        int errorNumber = 0;
        // result keeps 0 when the body throws, because the assignment never completes.
        int result = 0;
        try {
            // WithTcfCompensationOff returns the body's value or lets the body's error out. In the
            // cases here, compensation is back on afterwards either way.
            result = WithTcfCompensationOff(c.tcf, [&] {
                compensatingDuringBody = sim::Tcf().On();
                markedDuringBody = boolTCFTempCompOff;
                if (c.bodyFails) vb::RaiseRuntimeError(vb::kErrOverflow);
                return 42;
            });
        } catch (const vb::VbError& e) {
            errorNumber = e.Number();
        }
        EXPECT_EQ(compensatingDuringBody, !c.tcf);
        EXPECT_EQ(markedDuringBody, c.tcf);
        EXPECT_EQ(result, c.bodyFails ? 0 : 42);
        EXPECT_EQ(errorNumber, c.bodyFails ? vb::kErrOverflow : 0);
        // Whatever the case, compensation is on again and the flag is cleared afterwards.
        EXPECT_TRUE(sim::Tcf().On());
        EXPECT_FALSE(boolTCFTempCompOff);
    }
}

TEST_F(TcfBracket, WhenTheSwitchOnFailsTooTheOperationsOwnErrorIsReported) {
    // A client's compensation is on, and the driver refuses to switch it back on.
    struct RefusesTempCompOn : RecordingFocuser {
        using RecordingFocuser::RecordingFocuser;
        void SetTempComp(bool on) override {
            if (on) vb::RaiseRuntimeError(vb::kErrPathFileAccess);
            RecordingFocuser::SetTempComp(on);
        }
    };
    boolClientTempCompOn = true;
    FocuserCommPortLink(true);
    // The wrapper takes over the previous driver object and refuses only a switch-on, so the
    // switch-off still reaches the recording driver.
    objFocuserDriver = std::make_shared<RefusesTempCompOn>(objFocuserDriver);
    int errorNumber = 0;
    try {
        WithTcfCompensationOff(true, [] { vb::RaiseRuntimeError(vb::kErrOverflow); });
    } catch (const vb::VbError& e) {
        errorNumber = e.Number();
    }
    // When both fail, the body's overflow is the error that comes out, and the switch-on's error
    // is dropped.
    EXPECT_EQ(errorNumber, vb::kErrOverflow);
    EXPECT_FALSE(boolTCFTempCompOff);
    // After an operation that succeeded, the switch-on's error is the operation's.
    errorNumber = 0;
    try {
        WithTcfCompensationOff(true, [] {});
    } catch (const vb::VbError& e) {
        errorNumber = e.Number();
    }
    // With a body that succeeds, the switch-on's error is the one that comes out, and the flag is
    // still cleared.
    EXPECT_EQ(errorNumber, vb::kErrPathFileAccess);
    EXPECT_FALSE(boolTCFTempCompOff);
}

TEST_F(Temperature, TheBracketLeavesOtherFocusersAlone) {
    // A driver that is not the Tcf keeps its object and its open link through the off and on
    // calls.
    RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);
    auto before = objFocuserDriver;
    FocuserTempCompOff();
    FocuserTempCompOn();
    EXPECT_EQ(objFocuserDriver, before);
    EXPECT_TRUE(driver.Link());

    // A TCF that is not connected is not touched either.
    ResetFocuserLink();
    strFocuserProgID = sim::kOptecTcfProgId;
    FocuserTempCompOff();
    FocuserTempCompOn();
    // With no connected Tcf, neither call creates a driver object.
    EXPECT_FALSE(objFocuserDriver);
}

}  // namespace
