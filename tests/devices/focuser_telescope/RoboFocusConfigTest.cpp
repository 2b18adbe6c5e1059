// The RoboFocus control program's step size, maximum travel and backlash direction kept in
// agreement with a System file.

#include <QTemporaryDir>

#include "tests/devices/focuser_telescope/FocuserFixture.h"

using namespace focusertest;

namespace {

// The System file lives in a temporary directory, the control program is in use and the checks are
// on. The log is cleared so that only the checks' lines are seen.
class RoboFocusConfig : public FocuserTest {
  protected:
    void SetUp() override {
        FocuserTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        strSystemIniFile = dir.filePath("MySystem.ini");
        UseRoboFocusControl();
        boolVerifyRoboFocusConfig = true;
        services.log.clear();
    }
    void TearDown() override {
        // The path is cleared before the base teardown, so nothing still refers to a file in the
        // temporary directory, which goes away with the fixture.
        strSystemIniFile.clear();
        FocuserTest::TearDown();
    }
    static QString Recorded(const char* key) {
        // Returns "absent" when the Config section has no such key, which tells an unwritten key
        // from a written one.
        return iniGetData("Config", key, "absent", strSystemIniFile);
    }
    QTemporaryDir dir;
};

TEST_F(RoboFocusConfig, TheSystemFileRecordsOrOverridesTheControlProgram) {
    struct Case {
        const char* what;
        const char* recordedStep;  // nullptr: absent
        const char* recordedTravel;
        int16_t programStep;
        int32_t programTravel;
        QStringList log;
        int16_t stepAfter;
        int32_t travelAfter;
        QString fileStep, fileTravel;
    };
    // The System file wins over the control program when it holds a value other than -1. In the
    // different case, the program's 2 and 10000 become 4 and 12000, with two log lines each. When
    // the file is absent or holds -1, it takes the program's values instead.
    const Case cases[] = {
        {"nothing recorded", nullptr, nullptr, 4, 10000, {}, 4, 10000, "4", "10000"},
        {"recorded as -1", "-1", "-1", 4, 10000, {}, 4, 10000, "4", "10000"},
        {"the same", "4", "10000", 4, 10000, {}, 4, 10000, "4", "10000"},
        {"different",
         "4",
         "12000",
         2,
         10000,
         {"Step size does not match RoboFocus Control Panel!", "Adjusting setting to 4",
          "Max Travel does not match RoboFocus Control Panel!", "Adjusting setting to 12000"},
         4,
         12000,
         "4",
         "12000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no file, so keys from the previous case cannot be read back.
        QFile::remove(strSystemIniFile);
        if (c.recordedStep)
            iniPutData("Config", "RoboFocusStepSize", c.recordedStep, strSystemIniFile);
        if (c.recordedTravel)
            iniPutData("Config", "RoboZarozUviTravel", c.recordedTravel, strSystemIniFile);
        objRoboFocus->setStepSize(c.programStep);
        objRoboFocus->setMaxTravel(c.programTravel);
        // Cleared after the setters, so that only the checks' lines are compared.
        services.log.clear();

        CheckRoboFocusStepSize();
        CheckRoboFocusTravel();

        EXPECT_EQ(services.log, c.log);
        EXPECT_EQ(objRoboFocus->getStepSize(), c.stepAfter);
        EXPECT_EQ(objRoboFocus->getMaxTravel(), c.travelAfter);
        EXPECT_EQ(Recorded("RoboFocusStepSize"), c.fileStep);
        EXPECT_EQ(Recorded("RoboZarozUviTravel"), c.fileTravel);
    }
}

TEST_F(RoboFocusConfig, AnUnknownTravelIsLeftAloneButAStepSizeOfMinusOneIsRecorded) {
    iniPutData("Config", "RoboZarozUviTravel", "12000", strSystemIniFile);
    // A travel the control program cannot report leaves the recorded 12000 and the log alone.
    sim::RoboFocus().maxTravelUnknown = true;
    CheckRoboFocusTravel();
    EXPECT_EQ(Recorded("RoboZarozUviTravel"), "12000");
    EXPECT_TRUE(services.log.isEmpty());

    // A step size of -1 is still written, even though -1 in the file counts as nothing recorded.
    sim::RoboFocus().stepSize = -1;
    CheckRoboFocusStepSize();
    EXPECT_EQ(Recorded("RoboFocusStepSize"), "-1");
}

TEST_F(RoboFocusConfig, AFailedCheckSaysMoreWhileAFocuserIsConnected) {
    sim::RoboFocus().faults.Throw("getStepSize", sim::kErrDriver, "Serial error");
    sim::RoboFocus().faults.Throw("getMaxTravel", sim::kErrDriver, "Serial error");
    CheckRoboFocusStepSize();
    CheckRoboFocusTravel();
    // While a focuser is connected, each failed check logs three lines.
    EXPECT_EQ(
        services.log,
        (QStringList{"Error in RoboFocus step size!", "Verify that RoboFocus is on-line",
                     "Verify that settings are correct", "Error in RoboFocus RoboFocus maxTravel!",
                     "Verify that RoboFocus is on-line", "Verify that settings are correct"}));
    services.log.clear();
    // While disconnected, the failed step check logs only the on-line hint and shows no pop-up.
    boolFocuserConnected = false;
    CheckRoboFocusStepSize();
    EXPECT_EQ(services.log, QStringList{"Verify that RoboFocus is on-line"});
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(RoboFocusConfig, ShutDownRecordsTheControlProgramsValues) {
    objRoboFocus->setStepSize(7);
    objRoboFocus->setMaxTravel(15000);
    SaveRoboFocusStepSize();
    SaveRoboFocusTravel();
    EXPECT_EQ(Recorded("RoboFocusStepSize"), "7");
    EXPECT_EQ(Recorded("RoboZarozUviTravel"), "15000");
}

TEST_F(RoboFocusConfig, NothingIsTouchedWhileTheChecksAreOff) {
    // With the checks off, even the approach mismatch is left as it is. No file is created and
    // nothing is logged.
    boolVerifyRoboFocusConfig = false;
    objRoboFocus->setBacklashDirection(ascom::kRoboFocusBacklashIn);
    main.optOut->SetValue(true);
    CheckRoboFocusStepSize();
    CheckRoboFocusTravel();
    SaveRoboFocusStepSize();
    SaveRoboFocusTravel();
    CompareInOut();
    EXPECT_FALSE(QFile::exists(strSystemIniFile));
    EXPECT_EQ(objRoboFocus->getBacklashDirection(), ascom::kRoboFocusBacklashIn);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(RoboFocusConfig, TheBacklashDirectionFollowsTheApproach) {
    struct Case {
        const char* what;
        int16_t direction;
        bool approachOut;
        int16_t after;
        QString log, popup;
    };
    // Per the case names, 2 is in, 3 is out and 1 is not set. The direction is set to match the
    // approach. A direction of 1 is left alone, with a log line and a five-second pop-up.
    const Case cases[] = {
        {"in, approach out", 2, true, 3, "", ""},
        {"in, approach in", 2, false, 2, "", ""},
        {"out, approach in", 3, false, 2, "", ""},
        {"out, approach out", 3, true, 3, "", ""},
        {"not set", 1, true, 1, "RoboFocus Backlash Direction not set",
         "Set RoboFocus Backlash Direction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        objRoboFocus->setBacklashDirection(c.direction);
        (c.approachOut ? main.optOut : main.optIn)->SetValue(true);
        CompareInOut();
        EXPECT_EQ(objRoboFocus->getBacklashDirection(), c.after);
        EXPECT_EQ(services.log, c.log.isEmpty() ? QStringList() : QStringList{c.log});
        EXPECT_EQ(services.popups, c.popup.isEmpty() ? QStringList() : QStringList{c.popup});
        if (!c.popup.isEmpty()) {
            EXPECT_EQ(services.popupSeconds, QList<double>{5});
        }
    }

    // The port closed: the control program answers -1.
    services.log.clear();
    services.popups.clear();
    // A closed port makes the control program answer -1, which is reported as not connected in
    // both the log and a pop-up.
    objRoboFocus->actCloseComm();
    CompareInOut();
    EXPECT_EQ(services.log, QStringList{"RoboFocus not connected"});
    EXPECT_EQ(services.popups, QStringList{"RoboFocus not connected"});
}

TEST_F(RoboFocusConfig, ThroughMaxImsDriverTheControlProgramIsLeftAlone) {
    iniPutData("Config", "RoboFocusStepSize", "9", strSystemIniFile);
    // With the driver setting on, the check leaves the program's step at its own 4 despite the
    // recorded 9, and the save writes no travel.
    services.settings["UseMaxImRoboFocusDriver"] = "True";
    CheckRoboFocusStepSize();
    SaveRoboFocusTravel();
    EXPECT_EQ(objRoboFocus->getStepSize(), 4);
    EXPECT_EQ(Recorded("RoboZarozUviTravel"), "absent");
}

}  // namespace
