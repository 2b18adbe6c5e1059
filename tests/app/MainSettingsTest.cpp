// The main window's settings controls: key filters, when each value reaches its store, the
// save on a change of tab, the validated Features boxes and the program settings of the
// System tab.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestFiles.h"

namespace {

using kvtest::ReadBytes;
using kvtest::WriteBytes;

// The V-curve window's part that the main window reaches by name: the two boxes it copies
// into and the method it calls after a change of direction.
class VCurveStandIn : public vb::VbForm {
    Q_OBJECT
  public:
    VCurveStandIn() : vb::VbForm("frmVCurve") {
        txtCenter = new vb::VbTextBox(this, "txtCenter");
        txtFrameWidth = new vb::VbTextBox(this, "txtFrameWidth");
    }
    // Q_INVOKABLE makes the method callable by name through Qt's meta-object system. The counter
    // lets the direction test see exactly one call per change of direction while the window is
    // loaded.
    Q_INVOKABLE void UpdatePositionControl() { ++updates; }
    vb::VbTextBox* txtCenter;
    vb::VbTextBox* txtFrameWidth;
    int updates = 0;
};

// The AcquireStar settings window, which the first enabling shows modally.
class AcquireSetupStandIn : public vb::VbForm {
    Q_OBJECT
  public:
    // Only the form name matters here: the modal-show hook in the AcquireStar test compares it
    // with frmAcquireStarSetup to count shows.
    AcquireSetupStandIn() : vb::VbForm("frmAcquireStarSetup") {}
};

// Each test gets a fresh temporary data folder with Lens.ini loaded into the shared main window,
// boolFormLoaded true and boolSystemChanged false. TearDown unloads every form, cancels pending
// timers and puts the separator back, so no state carries into the next test.
class MainSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        // An invalid temporary directory would leave every path below pointing nowhere, so the
        // test stops at once.
        ASSERT_TRUE(home.isValid());
        strDataFolder = home.filePath("Kestrava");
        QDir().mkpath(strDataFolder);
        // The util component is registered with the factory before CreateObject asks for it by its
        // program id; TearDown drops the object again.
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        // Every test starts with '.' as the separator, and the tests that switch to ',' rely on
        // TearDown restoring '.'.
        UseSeparator('.');
        Load("Lens.ini");
        // The reset comes after the load, so any message boxes shown while loading never appear in
        // Messages().
        vb::DialogScript::Reset();
    }
    void TearDown() override {
        // The hook is cleared so that a lambda holding a finished test's locals can never be
        // called later.
        vb::Forms::SetModalShowHook(nullptr);
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        UseSeparator('.');
    }
    // The formatter and the global strDecimalSeparator change together so that typed keys and
    // formatted numbers agree. For example, after ',' a typed "2.5" comes out as "2,5".
    static void UseSeparator(char separator) {
        vb::SetFormatDecimalSeparator(separator);
        strDecimalSeparator = QString(QChar(separator));
    }
    // Makes the System from the template, loads it and marks the window ready.
    void Load(const QString& name) {
        // strSystemPath ends in '/' so that the folder and the file name join into one path.
        strSystemPath = strDataFolder + "/";
        strSystemFileName = name;
        EnsureSystemFile(strSystemPath, name);
        // boolFormLoaded is false during the read, so the change handlers that fire as boxes are
        // filled neither write the file nor mark the System. The tests below show both gates on
        // this flag.
        Main().boolFormLoaded = false;
        GetSystemData(strSystemPath, name);
        Main().boolFormLoaded = true;
        // The flag is cleared after the load so that each test starts with no pending save.
        Main().boolSystemChanged = false;
    }
    // Being static, this accessor can be called from the capture-less lambdas in the tests below.
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static QString Value(const char* section, const char* key) {
        // It reads the System file named by strSystemIniFile, not the window. The default
        // "<absent>" tells a missing key apart from an empty value.
        return iniGetData(section, key, "<absent>", strSystemIniFile);
    }
    // The prompts of the message boxes shown since the last call.
    static QStringList Messages() {
        QStringList prompts;
        for (const vb::ShownDialog& d : vb::DialogScript::Shown())
            if (d.kind == "MsgBox") prompts << d.prompt;
        // The reset after reading makes each call return only the prompts shown since the previous
        // call.
        vb::DialogScript::Reset();
        return prompts;
    }
    // keyClicks sends real key events one by one, so each box's key filter and per-keystroke
    // handler run.
    static void Type(QWidget* box, const QString& keys) { QTest::keyClicks(box, keys); }

    QTemporaryDir home;
    kvtest::FakeServices services;
};

}  // namespace

// ---- Key filters ----

TEST_F(MainSettings, EveryNumericBoxFiltersTheKeysOfItsKind) {
    // One string typed into every box shows what each filter lets through.
    const QString typed = "-1a2,5#";
    // A case pairs a box's object name with the text the box must hold after the typed string.
    struct Case {
        const char* box;
        const char* want;
    };
    const Case cases[] = {
        // decimal: digits, and "." or "," as the locale's separator
        {"txtExposure", "12.5"},
        {"txtSettleTime", "12.5"},
        {"txtNearFocusHFD", "12.5"},
        {"txtInitialFocusHFD", "12.5"},
        {"txtRightSlope", "12.5"},
        {"txtPosInt", "12.5"},
        {"txtBacklashSteps", "12.5"},
        {"txtMaxHFD", "12.5"},
        {"txtMaxDimStarExposure", "12.5"},
        {"txtExposureMultiplier", "12.5"},
        // the left slope also takes a minus
        {"txtLeftSlope", "-12.5"},
        // integer
        {"txtSubFrameWidth", "125"},
        {"txtBestFocusSamplesLimit", "125"},
        {"txtMsgDisplayTime", "125"},
        {"txtCentralRegionWidthPercent", "125"},
        {"txtConvergenceSteps", "125"},
        {"txtFailAttempts", "125"},
        {"txtFailTimer", "125"},
        {"txtMinFlux", "125"},
        // no filter
        {"txtConvergenceSamples", "-1a2,5#"},
        {"txtBestFocus", "-1a2,5#"},
        {"txtMaxSkew", "-1a2,5#"},
        // no typing at all
        {"txtFocuserName", ""},
    };
    // For a decimal box, "-1a2,5#" keeps the digits and turns ',' into the '.' separator, giving
    // "12.5". The integer boxes drop both signs and separators, giving "125".
    for (const Case& c : cases) {
        auto* box = Main().findChild<vb::VbTextBox*>(c.box);
        // A renamed or missing box fails here with its name, instead of crashing on a null
        // pointer.
        ASSERT_NE(box, nullptr) << c.box;
        box->setText("");
        Type(box, typed);
        EXPECT_EQ(box->text(), c.want) << c.box;
    }

    // A locale with a decimal comma turns "." into ",".
    UseSeparator(',');
    // With ',' as the separator, a typed '.' is turned into ','. TearDown restores '.'.
    Main().txtExposure->setText("");
    Type(Main().txtExposure, "2.5");
    EXPECT_EQ(Main().txtExposure->text(), "2,5");
}

TEST_F(MainSettings, TheBinListsTakeNoKeys) {
    // Both binning lists must ignore typed characters and the Down key alike, so the chosen "1"
    // survives.
    for (vb::VbComboBox* list : {Main().cmbTgtStarBin, Main().cmbAutoFocusBin}) {
        list->SetText("1");
        Type(list, "2x");
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->Text(), "1") << list->objectName().toStdString();
    }
}

// ---- When values reach the store ----

TEST_F(MainSettings, TheVCurveFiguresAreWrittenAtEveryKeystroke) {
    struct Case {
        // A pointer to a member lets one loop drive three boxes of the same window.
        vb::VbTextBox* frmMain::*box;
        const char* key;
        const char* typed;
    };
    const Case cases[] = {{&frmMain::txtRightSlope, "RightSlope", "0.000123"},
                          {&frmMain::txtLeftSlope, "LeftSlope", "-0.04"},
                          {&frmMain::txtPosInt, "PosIntercept", "12.5"}};
    for (const Case& c : cases) {
        vb::VbTextBox* box = Main().*c.box;
        // The flag is cleared before each box, proving that this box's typing sets it again.
        Main().boolSystemChanged = false;
        QString sofar;
        // After each key the file holds the prefix typed so far. For the right slope that is "0",
        // then "0.", "0.0", and so on up to "0.000123".
        for (const QChar key : QString(c.typed)) {
            Type(box, key);
            sofar += key;
            // An incomplete text is stored as it stands: the file always holds the box.
            EXPECT_EQ(Value("System", c.key), sofar) << c.key;
        }
        EXPECT_TRUE(Main().boolSystemChanged) << c.key;
    }

    // Before the window is ready nothing is written and nothing is marked.
    Main().boolFormLoaded = false;
    Main().boolSystemChanged = false;
    // SetText here raises no write while the window is not ready, so the file still holds
    // "0.000123" from the loop.
    Main().txtRightSlope->SetText("0.5");
    EXPECT_EQ(Value("System", "RightSlope"), "0.000123");
    EXPECT_FALSE(Main().boolSystemChanged);
}

TEST_F(MainSettings, AChangeOfTabSavesExactlyTheChangedSystem) {
    // Other.ini is a second System in the same folder. Its bytes must not change, which shows the
    // save writes only the active file.
    const QString other = strDataFolder + "/Other.ini";
    EnsureSystemFile(strDataFolder + "/", "Other.ini");
    const QByteArray otherBefore = ReadBytes(other);

    // Typing only marks the System; the change of tab writes it.
    Main().txtExposure->setText("");
    Type(Main().txtExposure, "4.5");
    EXPECT_TRUE(Main().boolSystemChanged);
    // Before the change of tab the file does not yet hold the typed "4.5".
    EXPECT_NE(Value("Config", "Exposure"), "4.5");
    // A change of tab while boolSystemChanged is set writes the System and clears the flag.
    Main().SSTab1->setCurrentIndex(1);
    EXPECT_EQ(Value("Config", "Exposure"), "4.5");
    EXPECT_FALSE(Main().boolSystemChanged);
    EXPECT_EQ(ReadBytes(other), otherBefore);

    // Without an edit since, a change of tab writes nothing: a hand edit survives it.
    const QByteArray edited = ReadBytes(strSystemIniFile).replace("Exposure = 4.5", "Exposure = 7");
    WriteBytes(strSystemIniFile, edited);
    Main().SSTab1->setCurrentIndex(2);
    EXPECT_EQ(ReadBytes(strSystemIniFile), edited);
}

// Each of these edits changes one value that is written only by the System save.
TEST_F(MainSettings, OnlyTheValuesSavedWithTheSystemWaitForTheSave) {
    // Each of these marks the System and writes nothing yet.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"settle time", [] { Type(Main().txtSettleTime, "2"); }},
        {"samples", [] { Type(Main().txtBestFocusSamplesLimit, "2"); }},
        {"near HFD", [] { Type(Main().txtNearFocusHFD, "2"); }},
        {"start HFD", [] { Type(Main().txtInitialFocusHFD, "2"); }},
        {"previous focus", [] { Type(Main().txtBestFocus, "2"); }},
        {"start position", [] { Type(Main().txtInitFocusPosition, "2"); }},
        {"message time", [] { Type(Main().txtMsgDisplayTime, "2"); }},
        {"frame width", [] { Type(Main().txtSubFrameWidth, "2"); }},
        {"start option", [] { Main().optStart[1]->SetValue(true); }},
        {"System name", [] { Main().txtSystemName->SetText("Lens2"); }},
    };
    // The whole file is compared before and after each edit, so any write at all, not only to the
    // edited key, fails the case.
    for (const auto& [what, edit] : edits) {
        Main().boolSystemChanged = false;
        const QByteArray before = ReadBytes(strSystemIniFile);
        edit();
        EXPECT_TRUE(Main().boolSystemChanged) << what;
        EXPECT_EQ(ReadBytes(strSystemIniFile), before) << what;
    }
    // The target-star binning is written at once, also before the window is ready.
    Main().boolFormLoaded = false;
    // List index 3 is stored as "4" in [Config]. This happens with boolFormLoaded false, unlike
    // the System-bound values above.
    Main().cmbTgtStarBin->SetListIndex(3);
    EXPECT_EQ(Value("Config", "TgtStarBin"), "4");
}

TEST_F(MainSettings, ADirectionChangeAlwaysMarksTheSystemChanged) {
    // The counter replaces the start-position update. With optStart[2] chosen, a change of
    // direction updates the start position; with optStart[0] it does not, as the last block shows.
    int startUpdates = 0;
    Main().UpdateInitialFocusPositionBody = [&] { ++startUpdates; };
    Main().optStart[2]->SetValue(true);

    // Without the V-curve window the direction is still a change to save.
    Main().boolSystemChanged = false;
    Main().optIn->SetValue(true);
    EXPECT_TRUE(Main().boolSystemChanged);
    EXPECT_EQ(startUpdates, 1);
    // The change of tab saves the marked direction, which is stored as "In".
    Main().SSTab1->setCurrentIndex(1);
    EXPECT_EQ(Value("Config", "MoveDirection"), "In");

    // With it loaded, its position controls follow as well.
    VCurveStandIn vcurve;
    vcurve.Load();
    Main().boolSystemChanged = false;
    Main().optOut->SetValue(true);
    EXPECT_TRUE(Main().boolSystemChanged);
    EXPECT_EQ(vcurve.updates, 1);
    EXPECT_EQ(startUpdates, 2);

    // With another start option the start position is left alone.
    Main().optStart[0]->SetValue(true);
    Main().optIn->SetValue(true);
    EXPECT_EQ(startUpdates, 2);
    vcurve.Unload();
}

TEST_F(MainSettings, TheVCurveWindowGetsTheBestFocusAndFrameWidthWhileItIsLoaded) {
    VCurveStandIn vcurve;
    // A best focus set before the window is loaded has no window to reach. Only the values set
    // after Load are checked in its boxes.
    Main().txtBestFocus->SetText("4321");
    EXPECT_FALSE(vcurve.IsLoaded());
    vcurve.Load();
    Main().txtBestFocus->SetText("5000");
    Main().txtSubFrameWidth->SetText("64");
    EXPECT_EQ(vcurve.txtCenter->Text(), "5000");
    EXPECT_EQ(vcurve.txtFrameWidth->Text(), "64");
    vcurve.Unload();
}

TEST_F(MainSettings, TheStartHFDMustExceedTheNearFocusHFD) {
    struct Case {
        const char* nearHfd;
        const char* startHfd;
        bool message;
    };
    // The start HFD must be strictly greater: 10 against 10.5 passes, while 10 against 10 fails.
    // An empty box on either side fails as well.
    const Case cases[] = {
        {"10", "20", false}, {"10", "10.5", false}, {"10", "10", true},
        {"10", "5", true},   {"10", "", true},      {"", "20", true},
    };
    Main().boolFormLoaded = false;  // the check runs also before the window is ready
    for (const Case& c : cases) {
        Main().txtNearFocusHFD->SetText(c.nearHfd);
        Main().txtInitialFocusHFD->SetText(c.startHfd);
        const QByteArray before = ReadBytes(strSystemIniFile);
        // The handler is called directly, as focus leaving the box would call it.
        Main().txtInitialFocusHFD_LostFocus();
        const QStringList want =
            c.message ? QStringList{"Start HFD must be > Near Focus HFD!"} : QStringList{};
        EXPECT_EQ(Messages(), want) << c.nearHfd << " / " << c.startHfd;
        // The check never writes the file, whether it passes or fails.
        EXPECT_EQ(ReadBytes(strSystemIniFile), before);
    }
}

TEST_F(MainSettings, TheSkewIsStoredAsANumberWhenItIsOne) {
    Main().boolFormLoaded = false;
    // "0.50" is stored as "0.5" and " 2 " as "2", so the stored value is the parsed number. "abc",
    // "" and "," are no numbers, so the "2" of the previous case stays; the order of the cases
    // matters.
    const std::pair<const char*, const char*> cases[] = {
        {"0.50", "0.5"}, {" 2 ", "2"}, {"abc", "2"}, {"", "2"}, {",", "2"}};
    for (const auto& [typed, stored] : cases) {
        Main().txtMaxSkew->SetText(typed);
        Main().txtMaxSkew_LostFocus();
        EXPECT_EQ(Value("Config", "FocusConvergenceMaxSkew"), stored) << typed;
    }
    // Text that is not a number shows no message; it simply leaves the stored value alone.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MainSettings, AnExposureTypedLongerThanAnHourBecomesAnHour) {
    // Each operation waits for its exposure: a longer one would hold it with only Stop to end
    // it; one below the least exposure becomes the least. The system is marked changed either
    // way.
    const std::pair<const char*, const char*> cases[] = {
        {"1e308", "3600.00"}, {"3600.5", "3600.00"}, {"3600", "3600"},  {"2.5", "2.5"}, {"", ""},
        {"0", "0.01"},        {"0.004", "0.01"},     {"0.005", "0.005"}};
    for (const auto& [typed, left] : cases) {
        Main().txtExposure->SetText(typed);
        // The flag is cleared after SetText, so only the mark made on leaving the box counts.
        Main().boolSystemChanged = false;
        Main().txtExposure_LostFocus();
        EXPECT_EQ(Main().txtExposure->Text(), left) << typed;
        EXPECT_TRUE(Main().boolSystemChanged) << typed;
    }
}

// ---- The validated Features boxes ----

TEST_F(MainSettings, LeavingAValidatedBoxStoresOnlyAnEntryThatPasses) {
    struct Case {
        const char* box;
        const char* section;
        const char* key;
        const char* text;
        // An empty optional marks a failing entry, which must show the message and leave the
        // stored value as it was.
        std::optional<const char*> stored;  // nothing: fails with the message
        const char* message;
    };
    // The cases sit on each rule's edges, for example percent 10 and 100 pass while 9 and 101
    // fail, and the multiplier passes at 1.01 and 5 but fails at 1 and 5.01. "075" is stored as
    // "75" and "119.50" as "119.5", while "03" and "2.50" are stored as typed.
    const Case cases[] = {
        {"txtCentralRegionWidthPercent", "Config", "CCDCentralRegionWidthPercent", "10", "10", ""},
        {"txtCentralRegionWidthPercent", "Config", "CCDCentralRegionWidthPercent", "100", "100",
         ""},
        {"txtCentralRegionWidthPercent", "Config", "CCDCentralRegionWidthPercent", "075", "75", ""},
        {"txtCentralRegionWidthPercent",
         "Config",
         "CCDCentralRegionWidthPercent",
         "9",
         {},
         "Value must be between 10 and 100"},
        {"txtCentralRegionWidthPercent",
         "Config",
         "CCDCentralRegionWidthPercent",
         "101",
         {},
         "Value must be between 10 and 100"},
        {"txtCentralRegionWidthPercent",
         "Config",
         "CCDCentralRegionWidthPercent",
         "",
         {},
         "Value must be between 10 and 100"},
        {"txtConvergenceSteps", "Config", "FocusConvergenceSteps", "0", "0", ""},
        {"txtConvergenceSteps", "Config", "FocusConvergenceSteps", "", {}, "Value required"},
        {"txtConvergenceSamples", "Config", "FocusConvergenceSamples", "6", "6", ""},
        {"txtConvergenceSamples", "Config", "FocusConvergenceSamples", "-1", {}, "Value required"},
        {"txtConvergenceSamples",
         "Config",
         "FocusConvergenceSamples",
         "five",
         {},
         "Value required"},
        {"txtFailAttempts", "User", "FocusRoutineFailAttempts", "03", "03", ""},
        {"txtFailTimer", "User", "FocusRoutineFailTimer", "1", "1", ""},
        {"txtFailTimer", "User", "FocusRoutineFailTimer", "0", {}, "Value must be > 0"},
        {"txtMaxHFD", "Config", "FocusRoutineMaxHFD", "2.50", "2.50", ""},
        {"txtMaxHFD", "Config", "FocusRoutineMaxHFD", "0", {}, "Value must be > 0"},
        {"txtMaxHFD", "Config", "FocusRoutineMaxHFD", ".", {}, "Value must be > 0"},
        {"txtMaxDimStarExposure", "Config", "DimStarDetectionMaximumExposure", "119.50", "119.5",
         ""},
        {"txtMaxDimStarExposure",
         "Config",
         "DimStarDetectionMaximumExposure",
         "120",
         {},
         "Value must be < 120 sec"},
        {"txtMinFlux", "Config", "DimStarDetectionMinimumFlux", "0", {}, "Value must be > 0"},
        {"txtMinFlux", "Config", "DimStarDetectionMinimumFlux", "15000", "15000", ""},
        {"txtExposureMultiplier",
         "Config",
         "DimStarDetectionExposureMultiplier",
         "1",
         {},
         "Value must be > 1 and <= 5"},
        {"txtExposureMultiplier", "Config", "DimStarDetectionExposureMultiplier", "1.01", "1.01",
         ""},
        {"txtExposureMultiplier", "Config", "DimStarDetectionExposureMultiplier", "5", "5", ""},
        {"txtExposureMultiplier",
         "Config",
         "DimStarDetectionExposureMultiplier",
         "5.01",
         {},
         "Value must be > 1 and <= 5"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.box) + " '" + c.text + "'";
        auto* box = Main().findChild<vb::VbTextBox*>(c.box);
        // Each case starts on tab 0, so a jump to the Features tab, index 2, can only come from a
        // failed check.
        Main().SSTab1->setCurrentIndex(0);
        const QString before = Value(c.section, c.key);
        // The flag is cleared again after SetText, because setting the text may mark it. After
        // leaving the box it must stay false: a passed entry is already written and a failed one
        // is not written at all.
        Main().boolSystemChanged = false;
        box->SetText(c.text);
        Main().boolSystemChanged = false;
        Main().ValidatedEntry_LostFocus(box);
        if (c.stored) {
            EXPECT_EQ(Value(c.section, c.key), *c.stored) << what;
            EXPECT_TRUE(Messages().isEmpty()) << what;
            EXPECT_EQ(Main().SSTab1->currentIndex(), 0) << what;
        } else {
            EXPECT_EQ(Value(c.section, c.key), before) << what;
            EXPECT_EQ(Messages(), QStringList{c.message}) << what;
            EXPECT_EQ(Main().SSTab1->currentIndex(), 2) << what;
            // A failure also leaves its message in the global strMessage.
            EXPECT_EQ(strMessage, c.message) << what;
        }
        EXPECT_FALSE(Main().boolSystemChanged) << what << ": a passed entry is already stored";
    }
    // The messages come with the exclamation icon.
    Main().txtMinFlux->SetText("0");
    // Messages() last ran inside the loop, so this failure's box is the only dialog shown, and its
    // buttons field carries vbExclamation.
    Main().ValidatedEntry_LostFocus(Main().txtMinFlux);
    ASSERT_EQ(vb::DialogScript::Shown().size(), 1u);
    EXPECT_EQ(vb::DialogScript::Shown()[0].buttons, vb::vbExclamation);
}

// The Enter check shows its own wording, for example "HFD must be > 0" where leaving the box shows
// "Value must be > 0". Only an empty convergence-steps box moves to the Features tab; the fail
// timer and minimum flux boxes have no check on Enter.
TEST_F(MainSettings, EnterInAValidatedBoxChecksWithoutStoring) {
    struct Case {
        const char* box;
        const char* text;
        const char* message;  // "" for none
        bool featuresTab;
    };
    const Case cases[] = {
        {"txtConvergenceSteps", "", "Convergence steps must be >= 0", true},
        {"txtConvergenceSteps", "2", "", false},
        {"txtCentralRegionWidthPercent", "9", "Value must be between 10 and 100", false},
        {"txtFailAttempts", "", "Value required", false},
        {"txtMaxHFD", "0", "HFD must be > 0", false},
        {"txtMaxHFD", ".", "HFD must be > 0", false},  // no number at all fails the same way
        {"txtMaxDimStarExposure", "120", "Value must be < 120", false},
        {"txtMaxDimStarExposure", "119.5", "", false},
        {"txtExposureMultiplier", "1", "Value must be > 1 and <= 5", false},
        {"txtFailTimer", "0", "", false},  // a filter only: no check on Enter
        {"txtMinFlux", "0", "", false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.box) + " '" + c.text + "'";
        auto* box = Main().findChild<vb::VbTextBox*>(c.box);
        Main().SSTab1->setCurrentIndex(0);
        box->setText(c.text);
        const QByteArray before = ReadBytes(strSystemIniFile);
        // The Return key is sent through QTest, so the box's own key handler runs the check.
        QTest::keyClick(box, Qt::Key_Return);
        const QStringList want = *c.message ? QStringList{c.message} : QStringList{};
        EXPECT_EQ(Messages(), want) << what;
        EXPECT_EQ(Main().SSTab1->currentIndex(), c.featuresTab ? 2 : 0) << what;
        // Neither the file nor the box text changes, whether the check passes or fails.
        EXPECT_EQ(ReadBytes(strSystemIniFile), before) << what;
        EXPECT_EQ(box->text(), c.text) << what;
    }
}

TEST_F(MainSettings, ASystemSaveWritesTheLastPassedValueOfAFailingBox) {
    // The loaded value is the first that counts as passed.
    EXPECT_EQ(Value("Config", "FocusRoutineMaxHFD"), "6.0");
    // "0" fails the HFD rule, so the save writes the last passed value, the loaded "6.0".
    Main().txtMaxHFD->SetText("0");
    SaveSystemData(strSystemPath, strSystemFileName);
    EXPECT_EQ(Value("Config", "FocusRoutineMaxHFD"), "6.0");

    // A passed entry replaces it; a later failing one still never reaches the file.
    Main().txtMaxHFD->SetText("3");
    Main().ValidatedEntry_LostFocus(Main().txtMaxHFD);
    Main().txtMaxHFD->SetText("-");
    // "9" fails the multiplier's "> 1 and <= 5" rule, so the save keeps the loaded "2".
    Main().txtExposureMultiplier->SetText("9");
    // The flag is set by hand, so the change of tab below runs the save.
    Main().boolSystemChanged = true;
    Main().SSTab1->setCurrentIndex(1);  // the save of a change of tab
    EXPECT_EQ(Value("Config", "FocusRoutineMaxHFD"), "3");
    EXPECT_EQ(Value("Config", "DimStarDetectionExposureMultiplier"), "2");

    // A passing text that was never checked on leaving is saved as it stands.
    Main().txtMaxHFD->SetText("4.5");
    SaveSystemData(strSystemPath, strSystemFileName);
    EXPECT_EQ(Value("Config", "FocusRoutineMaxHFD"), "4.5");
}

// ---- Program settings of the window ----

TEST_F(MainSettings, TheFocusBinIsAProgramSettingWrittenAtOnce) {
    Main().boolFormLoaded = false;
    // The focus bin goes to the program settings, not the System, even before the window is ready.
    // Index 1 stores "2", and the list holds two entries.
    Main().cmbAutoFocusBin->SetListIndex(1);
    EXPECT_EQ(services.settings["MinimumCameraBin"], "2");
    EXPECT_EQ(Main().cmbAutoFocusBin->ListCount(), 2);
}

TEST_F(MainSettings, BacklashControlsStoreTheirSettingsOnceTheWindowIsReady) {
    // While the window is not ready, neither backlash control writes a setting.
    Main().boolFormLoaded = false;
    Main().chkBacklashEnabled->SetValue(vb::vbChecked);
    Main().txtBacklashSteps->SetText("40");
    EXPECT_FALSE(services.settings.contains("FocuserBacklashEnabled"));
    EXPECT_FALSE(services.settings.contains("FocuserBacklashSteps"));

    Main().boolFormLoaded = true;
    // Unchecking stores "0" and disables the steps box and the direction list; checking again
    // stores "1" and enables both.
    Main().chkBacklashEnabled->SetValue(vb::vbUnchecked);
    EXPECT_EQ(services.settings["FocuserBacklashEnabled"], "0");
    EXPECT_FALSE(Main().txtBacklashSteps->Enabled());
    EXPECT_FALSE(Main().cmbBacklashDirection->Enabled());
    Main().chkBacklashEnabled->SetValue(vb::vbChecked);
    EXPECT_EQ(services.settings["FocuserBacklashEnabled"], "1");
    EXPECT_TRUE(Main().txtBacklashSteps->Enabled());
    EXPECT_TRUE(Main().cmbBacklashDirection->Enabled());

    Main().cmbBacklashDirection->SetListIndex(1);
    EXPECT_EQ(services.settings["FocuserBacklashDirection"], "1");
    Main().txtBacklashSteps->setText("");
    // Each keystroke reaches the setting, and the decimal "2.5" is stored as typed.
    Type(Main().txtBacklashSteps, "2.5");
    EXPECT_EQ(services.settings["FocuserBacklashSteps"], "2.5");
}

TEST_F(MainSettings, TheFirstAcquireStarEnablingOpensItsSettingsModally) {
    AcquireSetupStandIn setup;
    int modalShows = 0;
    // The hook replaces the modal show. It counts shows of the setup window, sets
    // AcquireMinMagTgtStar to "12" in the settings and unloads the window, so the show returns.
    vb::Forms::SetModalShowHook([&](vb::VbForm& f) {
        if (f.Name() == "frmAcquireStarSetup") ++modalShows;
        services.settings["AcquireMinMagTgtStar"] = "12";
        f.Unload();
    });
    Main().chkAcquireEnable->SetValue(vb::vbChecked);
    EXPECT_EQ(modalShows, 1);
    EXPECT_EQ(services.settings["AcquireStarEnable"], "1");
    EXPECT_TRUE(Main().cmdAcquireStar->Enabled());

    // Unchecking stores "0" and disables the AcquireStar button.
    Main().chkAcquireEnable->SetValue(vb::vbUnchecked);
    EXPECT_EQ(services.settings["AcquireStarEnable"], "0");
    EXPECT_FALSE(Main().cmdAcquireStar->Enabled());
    Main().chkAcquireEnable->SetValue(vb::vbChecked);
    EXPECT_EQ(modalShows, 1) << "later enablings only enable the button";
    EXPECT_TRUE(Main().cmdAcquireStar->Enabled());
}

TEST_F(MainSettings, AnImagingSoftwareOptionStoresTheChoiceAndLaunchesIt) {
    struct Case {
        vb::VbOptionButton* frmMain::*option;
        const char* software;
        const char* launchMessage;
        bool maxImCalibration;
    };
    const Case cases[] = {{&frmMain::optCCDSoft, "CCDSoft", "Could not find CCDSoft", false},
                          {&frmMain::optMaxIm, "MaxIm", "Could not find MaxIm DL", true}};
    // The choice is stored and the launch tried whether or not the window is ready.
    Main().boolFormLoaded = false;  // whether loaded or not
    for (const Case& c : cases) {
        // The popups are cleared for each case, so finding the launch message proves it came from
        // this option.
        services.popups.clear();
        (Main().*c.option)->SetValue(true);
        EXPECT_EQ(strImagingSoftware, c.software);
        EXPECT_EQ(services.settings["ImagingSoftware"], c.software);
        EXPECT_TRUE(services.popups.contains(c.launchMessage)) << c.software;
        // Exactly one of the two calibration boxes is enabled: the MaxIm one for that option, the
        // CCDSoft one otherwise.
        EXPECT_EQ(Main().chkMaximImageCal->Enabled(), c.maxImCalibration) << c.software;
        EXPECT_EQ(Main().chkCCDSoftAutoDark->Enabled(), !c.maxImCalibration) << c.software;
    }
}

TEST_F(MainSettings, TheFirstActivationReadiesTheWindow) {
    Main().boolFormLoaded = false;
    // Tab 3, enabled buttons and the set global flags give the first activation something to
    // reset.
    Main().SSTab1->setCurrentIndex(3);
    Main().cmdStop->SetEnabled(true);
    Main().cmdPause->SetEnabled(true);
    boolOperationFailed = true;
    boolTempLogScheduled = true;
    // The first activation sets boolFormLoaded. Tab 0, disabled Stop and Pause, and both flags
    // cleared are checked below.
    Main().Form_Activate();
    EXPECT_TRUE(Main().boolFormLoaded);
    EXPECT_EQ(Main().SSTab1->currentIndex(), 0);
    EXPECT_FALSE(Main().cmdStop->Enabled());
    EXPECT_FALSE(Main().cmdPause->Enabled());
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_FALSE(boolTempLogScheduled);

    // A later activation leaves the tab and the buttons as they are.
    Main().SSTab1->setCurrentIndex(2);
    Main().cmdStop->SetEnabled(true);
    Main().Form_Activate();
    EXPECT_EQ(Main().SSTab1->currentIndex(), 2);
    EXPECT_TRUE(Main().cmdStop->Enabled());
}

#include "MainSettingsTest.moc"

// ---- A relative focuser ----

TEST_F(MainSettings, TheZeroToggleOfARelativeFocusersPosition) {
    // The sim components are registered and the observatory reset, so the drivers start from a
    // known state. The reset at the end leaves none behind.
    sim::RegisterComponents();
    sim::ResetObservatory();
    // Without a driver the focuser counts as absolute: the double-click changes nothing.
    Main().txtFocuserPosition->SetText("1500");
    Main().txtFocuserPosition_DblClick();
    EXPECT_EQ(Main().txtFocuserPosition->Text(), "1500");

    // Creating the relative simulator by its program id makes FocuserIsAbsolute false.
    objFocuserDriver = vb::CreateObject<ascom::IFocuser>(sim::kFocusSimRelativeProgId);
    ASSERT_FALSE(FocuserIsAbsolute());
    lngRelativeFocuserPosition = 1500;
    // Each double-click toggles the box between "0" and the kept position, 1500 → 0 → 1500, and
    // lngRelativeFocuserPosition follows the box.
    Main().txtFocuserPosition_DblClick();
    EXPECT_EQ(Main().txtFocuserPosition->Text(), "0");
    EXPECT_EQ(lngRelativeFocuserPosition, 0);
    Main().txtFocuserPosition_DblClick();
    EXPECT_EQ(Main().txtFocuserPosition->Text(), "1500");
    EXPECT_EQ(lngRelativeFocuserPosition, 1500);

    // Its start position takes one sign, anywhere in the text.
    Main().txtInitFocusPosition->setText("");
    // From "-12-+3" the first '-' is kept, and the later '-' and the '+' are dropped, giving
    // "-123".
    QTest::keyClicks(Main().txtInitFocusPosition, "-12-+3");
    EXPECT_EQ(Main().txtInitFocusPosition->text(), "-123");
    objFocuserDriver.reset();
    sim::ResetObservatory();
}
