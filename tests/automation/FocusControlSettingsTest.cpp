// FocusControl's settings properties in-process: the focus routine's parameters in a fresh
// active System file and on the main window, the AcquireStar settings and plot switches in the
// settings store kept in memory, and the AcquireStar settings window around their writes.

#include <QLockFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/modUtilitySystem.h"
#include "automation/FocusControlResults.h"
#include "automation/FocusControlSettings.h"
#include "common/Registry.h"
#include "common/modLog.h"
#include "platform/ascom/Profile.h"
#include "platform/win/StoreFile.h"
#include "telescope/frmAcquireStarSetup.h"
#include "telescope/modPinPoint.h"
#include "tests/automation/FocusControlFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FreshSystem.h"

using namespace automation;
using namespace focuscontroltest;
using focuscontrol::GetSetting;
using focuscontrol::PutSetting;
using vb::Form;

namespace {

// The main window's controls that the focus-routine properties read or write.
const char* const kRoutineControls[] = {"txtCentralRegionWidthPercent",
                                        "chkUseCCDCentralRegion",
                                        "chkReturnFocusPos",
                                        "txtFailAttempts",
                                        "txtFailTimer",
                                        "txtMaxHFD",
                                        "txtExposureMultiplier",
                                        "chkDimStarEnable",
                                        "txtMinFlux",
                                        "txtMaxDimStarExposure",
                                        "txtExposure",
                                        "chkFocusConvergenceEnable",
                                        "txtConvergenceSamples",
                                        "txtMaxSkew",
                                        "txtConvergenceSteps"};

// Default text handed to the System file and store lookups, so a missing key reads as this marker
// and is never confused with a stored empty value.
constexpr const char* kAbsent = "(absent)";

// Gives every test its own fresh System file inside a temporary directory and marks the main
// window as loaded, so check-box handlers store their keys. It also sets the application title,
// which the expected error texts below carry after their error numbers.
class FocusControlSettings : public FocusControl {
  protected:
    // Base SetUp runs first. The temporary directory must exist before UseFreshSystemFile points
    // the System path and file name at it, and strSystemIniFile is built only after those two are
    // set. Without boolFormLoaded, check-box writes would change the box but store nothing (see
    // ACheckBoxWriteThatChangesNothingStoresNothing).
    void SetUp() override {
        FocusControl::SetUp();
        ASSERT_TRUE(dir.isValid());
        kvtest::UseFreshSystemFile(dir.path());
        strSystemIniFile = strSystemPath + strSystemFileName;
        Form<frmMain>().boolFormLoaded = true;
        vb::SetAppTitle("Kestrava");
    }
    // Runs in this order for a reason: the modal-show hook is cleared first because the last test
    // installs one that captures a local counter by reference. boolPinPointUsable is reset because
    // the AcquireStar fixture sets it to true. The System path globals are emptied so the next
    // test's fresh file starts from no inherited path.
    void TearDown() override {
        vb::Forms::SetModalShowHook(nullptr);
        boolPinPointUsable = false;
        FocusControl::TearDown();
        vb::SetAppTitle("");
        strSystemIniFile.clear();
        strSystemPath.clear();
        strSystemFileName.clear();
        strDataFolder.clear();
    }

    // "Config/Key": the text under that key of the active System file, kAbsent when none.
    static QString Key(const QString& sectionAndKey) {
        // The argument must hold one slash. Part 0 is the section and part 1 the key, so
        // "User/FocusRoutineFailAttempts" reads key FocusRoutineFailAttempts in section User.
        const QStringList parts = sectionAndKey.split('/');
        return iniGetData(parts[0], parts[1], kAbsent, strSystemIniFile);
    }
    // Raw bytes of the whole System file, compared before and after a write so that any stray
    // change to any key shows up.
    static QByteArray SystemFile() { return kvtest::ReadBytes(strSystemIniFile); }
    // A text box's text, or a check box's value.
    static QString Shown(const char* control) {
        // Text boxes are looked up first. A check box answers its numeric value, for example "0"
        // or "1", and the vbGrayed state gives its own number. A name matching neither fails the
        // test and yields an empty string.
        frmMain& main = Form<frmMain>();
        if (auto* box = vb::FindControl<vb::VbTextBox>(&main, control)) return box->Text();
        if (auto* check = vb::FindControl<vb::VbCheckBox>(&main, control))
            return QString::number(check->Value());
        ADD_FAILURE() << "no control " << control;
        return {};
    }
    // Snapshot of every routine control's text or value in kRoutineControls order. Two snapshots
    // compare equal only if no control changed.
    static QStringList RoutineControls() {
        QStringList shown;
        for (const char* control : kRoutineControls) shown << Shown(control);
        return shown;
    }
    // Sets the box's text directly, as a user's typing would, without going through a client
    // write. The named box must exist on the main window.
    static void Type(const char* box, const QString& text) {
        vb::FindControl<vb::VbTextBox>(&Form<frmMain>(), box)->SetText(text);
    }
    // The error a read raises as the client sees it; nullopt when it returns.
    static std::optional<BusError> ReadError(const char* property) {
        // Only vb::VbError is caught and converted with ToBusError into the name and message a
        // client receives. Any other exception passes through to the test.
        try {
            GetSetting(property);
        } catch (const vb::VbError& e) {
            return ToBusError(e);
        }
        return std::nullopt;
    }
    // A type mismatch arrives as the failed error name with VB error 13 (0x0D) in the message.
    static void ExpectTypeMismatch(const char* property) {
        const std::optional<BusError> error = ReadError(property);
        ASSERT_TRUE(error) << property;
        EXPECT_EQ(error->name, kFailedErrorName) << property;
        EXPECT_EQ(error->message, "0x0000000D Kestrava: Type mismatch") << property;
    }
    // Builds the exact log line, for example "FocusControl.FailAttempts: value 0 ignored", so the
    // check fails if the property or the printed value differs.
    bool LoggedIgnored(const char* property, const char* value) const {
        return Logged(QString("FocusControl.") + property + ": value " + value + " ignored");
    }

    // Holds the fresh System file. It is deleted with the fixture, so no test sees another's file.
    QTemporaryDir dir;
};

// ---- The focus routine ----

TEST_F(FocusControlSettings, EachFocusRoutineWriteStoresItsKeyAndShowsItsControl) {
    // A row with key nullptr means the write must leave the whole System file byte-for-byte
    // unchanged. Exposure is the only such property here: it touches only its box and shows two
    // decimals, so 0.005 shows as "0.01".
    struct Row {
        const char* property;
        QVariant value;
        const char* key;      // "Section/Key" the write stores, nullptr for none
        const char* stored;   // its text
        const char* control;  // the control the row looks at
        const char* shown;    // its text or value afterwards
    } rows[] = {
        // Only the System file: the main window keeps its own values.
        {"CCDCentralRegionWidthPercent", 0, "Config/CCDCentralRegionWidthPercent", "0",
         "txtCentralRegionWidthPercent", ""},
        {"CCDCentralRegionWidthPercent", 100, "Config/CCDCentralRegionWidthPercent", "100",
         "txtCentralRegionWidthPercent", ""},
        {"CCDCentralRegionEnable", true, "Config/CCDCentralRegionEnable", "1",
         "chkUseCCDCentralRegion", "0"},
        {"CCDCentralRegionEnable", false, "Config/CCDCentralRegionEnable", "0",
         "chkUseCCDCentralRegion", "0"},
        // Check boxes: their click handlers store their keys.
        {"FocusRoutineReturnToStartPositionEnable", true,
         "Config/FocusRoutineReturnToStartPositionEnable", "1", "chkReturnFocusPos", "1"},
        {"FocusRoutineReturnToStartPositionEnable", false,
         "Config/FocusRoutineReturnToStartPositionEnable", "0", "chkReturnFocusPos", "0"},
        {"DimStarDetectionEnable", true, "Config/DimStarDetectionEnable", "1", "chkDimStarEnable",
         "1"},
        {"FocusConvergenceEnable", true, "Config/FocusConvergenceEnable", "1",
         "chkFocusConvergenceEnable", "1"},
        // The key and the box.
        {"FailAttempts", 4, "User/FocusRoutineFailAttempts", "4", "txtFailAttempts", "4"},
        {"FailTimer", 7, "User/FocusRoutineFailTimer", "7", "txtFailTimer", "7"},
        {"FocusRoutineMaxHFD", 2.5, "Config/FocusRoutineMaxHFD", "2.5", "txtMaxHFD", "2.5"},
        // A single's text carries the digits of its widening to double precision.
        {"FocusRoutineMaxHFD", 2.3, "Config/FocusRoutineMaxHFD", "2.29999995231628", "txtMaxHFD",
         "2.29999995231628"},
        {"FocusRoutineFailTimer", 2.5, "Config/FocusRoutineFailTimer", "2.5", "txtFailTimer",
         "2.5"},
        {"FocusRoutineFailAttempts", 9, "Config/FocusRoutineFailAttempts", "9", "txtFailAttempts",
         "9"},
        {"DimStarDetectionExposureMultiplier", 7.5, "Config/DimStarDetectionExposureMultiplier",
         "7.5", "txtExposureMultiplier", "7.5"},
        {"DimStarDetectionMinimumFlux", 30000, "Config/DimStarDetectionMinimumFlux", "30000",
         "txtMinFlux", "30000"},
        // The window's own limit (below 120 s) is not the client's.
        {"DimStarDetectionMaximumExposure", 200.0, "Config/DimStarDetectionMaximumExposure", "200",
         "txtMaxDimStarExposure", "200"},
        {"DimStarDetectionMaximumExposure", 3600.0, "Config/DimStarDetectionMaximumExposure",
         "3600", "txtMaxDimStarExposure", "3600"},
        {"Exposure", 2.5, nullptr, nullptr, "txtExposure", "2.50"},
        {"Exposure", 0.005, nullptr, nullptr, "txtExposure", "0.01"},
        {"Exposure", 3600.0, nullptr, nullptr, "txtExposure", "3600.00"},
        {"FocusConvergenceSamples", 7, "Config/FocusConvergenceSamples", "7",
         "txtConvergenceSamples", "7"},
        {"FocusConvergenceSamples", 32767, "Config/FocusConvergenceSamples", "32767",
         "txtConvergenceSamples", "32767"},
        {"FocusConvergenceSkew", 1.5, "Config/FocusConvergenceMaxSkew", "1.5", "txtMaxSkew", "1.5"},
        {"FocusConvergenceSkew", -0.25, "Config/FocusConvergenceMaxSkew", "-0.25", "txtMaxSkew",
         "-0.25"},
        {"FocusConvergenceSteps", 3, "Config/FocusConvergenceSteps", "3", "txtConvergenceSteps",
         "3"},
        {"FocusConvergenceSteps", 0, "Config/FocusConvergenceSteps", "0", "txtConvergenceSteps",
         "0"},
    };
    // Collects every property the rows wrote, so the check after the loop catches a focus-routine
    // property that has no row.
    QStringList written;
    for (const Row& row : rows) {
        // Labels a failure with the property and value, for example "FailAttempts = 4", since
        // several rows share one property.
        SCOPED_TRACE(row.property + (" = " + row.value.toString().toStdString()));
        // Taken before the write, so a row without a key can prove that nothing in the file moved.
        const QByteArray before = SystemFile();
        PutSetting(row.property, row.value);
        if (row.key) {
            EXPECT_EQ(Key(row.key), row.stored);
        } else {
            EXPECT_EQ(SystemFile(), before);
        }
        // The control is checked even where it must stay as it was. The CCD central region rows
        // expect an empty box or "0" because those writes reach only the System file.
        EXPECT_EQ(Shown(row.control), row.shown);
        written << row.property;
    }
    // Every focus-routine property has a row.
    for (const QString& property : focuscontrol::SettingProperties().mid(0, 17))
        EXPECT_TRUE(written.contains(property)) << property.toStdString();
    // Index 17 starts the AcquireStar group, so it must have no row here. This confirms where the
    // boundary falls.
    EXPECT_FALSE(written.contains(focuscontrol::SettingProperties().value(17)));
}

TEST_F(FocusControlSettings, AFocusRoutineWriteOutsideItsRangeChangesNothingAndIsLogged) {
    // Gives the exposure and width boxes known non-empty texts, so a rejected write that touched
    // them would change the snapshot.
    frmMain& main = Form<frmMain>();
    main.txtExposure->SetText("1.00");
    main.txtCentralRegionWidthPercent->SetText("75");
    const struct Row {
        const char* property;
        QVariant value;
        const char* logged;
    } rows[] = {
        {"CCDCentralRegionWidthPercent", 101, "101"},
        {"CCDCentralRegionWidthPercent", -1, "-1"},
        {"FailAttempts", 0, "0"},
        {"FailTimer", -3, "-3"},
        {"FocusRoutineMaxHFD", 0.0, "0"},
        {"FocusRoutineFailTimer", -1.0, "-1"},
        {"FocusRoutineFailAttempts", 0, "0"},
        {"DimStarDetectionExposureMultiplier", 0.0, "0"},
        {"DimStarDetectionMinimumFlux", 0, "0"},
        {"DimStarDetectionMaximumExposure", -5.0, "-5"},
        // The dim-star lengthening would expose as long as the focus exposure may, no longer.
        {"DimStarDetectionMaximumExposure", 0.004, "0.004"},
        {"DimStarDetectionMaximumExposure", 3600.01, "3600.01"},
        {"DimStarDetectionMaximumExposure", 1e308, "1e+308"},
        // No single holds it.
        {"DimStarDetectionExposureMultiplier", 1e39, "1e+39"},
        {"Exposure", 0.0, "0"},
        // Two decimals would show it as no time at all.
        {"Exposure", 0.004, "0.004"},
        // Longer than a camera is asked to expose: the operations would wait for it.
        {"Exposure", 3600.01, "3600.01"},
        {"Exposure", 1e308, "1e+308"},
        // The focus run counts these in 16 bits and the window refuses negative counts.
        {"FocusConvergenceSamples", 100000, "100000"},
        {"FocusConvergenceSamples", -1, "-1"},
        {"FocusConvergenceSteps", 32768, "32768"},
        {"FocusConvergenceSteps", -3, "-3"},
        // The focus run reads the skew as a single.
        {"FocusConvergenceSkew", 1e39, "1e+39"},
    };
    // For each rejected value, the file, every routine control and the log are all checked. A
    // rejection must change nothing and leave exactly one log line.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property + (" = " + std::string(row.logged)));
        const QByteArray before = SystemFile();
        const QStringList shown = RoutineControls();
        // Cleared before each write so the size check counts only this write's line.
        services.log.clear();
        PutSetting(row.property, row.value);
        EXPECT_EQ(SystemFile(), before);
        EXPECT_EQ(RoutineControls(), shown);
        // The logged value is the client's value as printed, for example 1e308 appears as
        // "1e+308".
        EXPECT_TRUE(LoggedIgnored(row.property, row.logged))
            << services.log.join('\n').toStdString();
        EXPECT_EQ(services.log.size(), 1);
    }
}

// The program's settings in the real store, as in the program (the fixture keeps them in memory).
class StoreServices : public kvtest::FakeServices {
  public:
    // Forwards to the program's own store functions instead of FakeServices' in-memory map, so
    // writes really reach the store file on disk.
    QString GetProfileValue(const QString& name, const QString& defaultValue) override {
        return ::GetProfileValue(name, defaultValue);
    }
    // Same forwarding for writes, so a refused disk write surfaces as it would in the program.
    void SaveProfileValue(const QString& name, const QString& value) override {
        ::SaveProfileValue(name, value);
    }
};

// The settings in the real store, with its problems kept as the program's log keeps them.
class FocusControlSettingsInStore : public FocusControlSettings {
  protected:
    // Registers a Focuser profile under the program's driver id after the base setup. The store is
    // built before the problem reporter is installed, because the reporter's lambda appends to
    // store->log.
    void SetUp() override {
        FocusControlSettings::SetUp();
        objProfile = std::make_shared<ascom::Profile>();
        objProfile->SetDeviceType("Focuser");
        objProfile->Register(kProgramDriverId, "Kestrava Focuser Hub");
        store.emplace();
        win::SetStoreProblemReporter(
            [this](const std::string& text) { store->log << QString::fromStdString(text); });
    }
    // The reporter is removed before the store is reset, because its lambda would otherwise append
    // to an emptied optional. The fixture's in-memory services are then installed again and the
    // profile released.
    void TearDown() override {
        win::SetStoreProblemReporter(nullptr);
        store.reset();
        InstallServices(&services);
        objProfile.reset();
        FocusControlSettings::TearDown();
    }
    // Optional so it can be built after base SetUp and destroyed in TearDown before services are
    // reinstalled. Its log gathers store and System file problems.
    std::optional<StoreServices> store;
};

// For each row, a write that the disk cannot take must fail with VB error 75 (0x4B), leave its
// file exactly as it was, and be logged. The same write must then succeed once there is room
// again.
TEST_F(FocusControlSettingsInStore, AWriteTheDiskRefusesFailsTheCallAndLeavesTheSystemFileAsItWas) {
    // Enabling AcquireStar for the first time would open its settings window.
    ::SaveProfileValue("AcquireMinMagTgtStar", "4");
    // The store file whose bytes the store rows compare.
    const QString storeFile = win::PlatformConfigFolder() + "/profile.json";

    // Chooses which file a row's write lands in and so which file must stay unchanged.
    enum class In { SystemFile, Store };
    const struct Row {
        const char* property;
        QVariant value;
        In in;
    } rows[] = {
        {"CCDCentralRegionWidthPercent", 50, In::SystemFile},
        {"CCDCentralRegionEnable", true, In::SystemFile},
        {"FocusRoutineMaxHFD", 7.25, In::SystemFile},
        {"FocusRoutineFailAttempts", 4, In::SystemFile},
        {"DimStarDetectionMinimumFlux", 30000, In::SystemFile},
        {"FocusConvergenceSamples", 9, In::SystemFile},
        // Stored by the main window's click handlers.
        {"DimStarDetectionEnable", true, In::SystemFile},
        {"FocusRoutineReturnToStartPositionEnable", true, In::SystemFile},
        {"AcquireStarEnable", true, In::Store},
        // Program settings.
        {"AcquireStarSettleTime", 60, In::Store},
        {"ShowFocusPlot", true, In::Store},
    };
    // Each row reads first, then writes under a size limit, then writes again without one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        // The file that must stay unchanged and is named in the log line.
        const QString file = row.in == In::Store ? storeFile : strSystemIniFile;
        const QVariant read = GetSetting(row.property);  // may store its default
        // Taken after the read so a default that the read stored is part of "before". The
        // non-empty assertion confirms the file exists.
        const QByteArray before = kvtest::ReadBytes(file);
        ASSERT_FALSE(before.isEmpty());
        // Cleared so the search below finds this row's log line, not an earlier row's.
        store->log.clear();
        std::optional<BusError> error;
        {
            // The disk is full: not even a shorter file fits.
            kvtest::FileSizeLimit full(static_cast<uint64_t>(before.size() / 2));
            try {
                PutSetting(row.property, row.value);
            } catch (const vb::VbError& e) {
                error = ToBusError(e);
            }
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->name, kFailedErrorName);
        EXPECT_EQ(error->message, "0x0000004B Kestrava: Path/File access error");
        EXPECT_EQ(kvtest::ReadBytes(file), before);
        // The store and the System file word their failures differently, so only the prefix, which
        // carries the path, is matched.
        const QString told = row.in == In::Store ? "Could not write " + file + ": "
                                                 : "Could not write to file " + file;
        EXPECT_TRUE(std::any_of(store->log.begin(), store->log.end(), [&](const QString& line) {
            return line.startsWith(told);
        })) << store->log.join('\n').toStdString();
        // A switch reads again what its file holds (a check box is set back).
        if (row.value.typeId() == QMetaType::Bool) {
            EXPECT_EQ(GetSetting(row.property), read);
        }
        // With room again the same write is stored.
        PutSetting(row.property, row.value);
        EXPECT_NE(kvtest::ReadBytes(file), before);
    }
}

// The folders and the start-up switch a client writes are program settings too: a write the
// store refuses (here its lock held by a program that hangs) fails the call and keeps the
// setting as it was, so that a read never answers what is not kept.
TEST_F(FocusControlSettingsInStore, AFolderOrSwitchTheStoreRefusesFailsTheCallAndKeepsTheSetting) {
    // Saved so the guard restores the lock wait even if an assertion stops the test early.
    const int wait = win::StoreFile::lockWaitMs;
    // Runs at scope exit on every path. It restores the wait and clears the two folder globals set
    // below so no later test inherits them.
    const auto restore = qScopeGuard([&] {
        win::StoreFile::lockWaitMs = wait;
        strLogPath.clear();
        strImagePath.clear();
    });
    // Written while the store is still free. These are the values that must survive the refused
    // writes.
    const QString logs = dir.filePath("logs"), images = dir.filePath("images");
    focuscontrol::SetSavedLogPath(logs);
    focuscontrol::SetSavedImagePath(images);
    focuscontrol::SetAutoConnectTelescope(false);

    // Holding the store file's lock file stands in for a hung program. tryLock(0) must succeed at
    // once, or the test cannot go on.
    QLockFile hung(win::PlatformConfigFolder() + "/profile.json.lock");
    ASSERT_TRUE(hung.tryLock(0));
    // With no wait, each write gives up at once instead of blocking for the default time.
    win::StoreFile::lockWaitMs = 0;
    const struct Row {
        const char* property;
        std::function<void()> write;
    } rows[] = {
        {"SavedLogPath", [&] { focuscontrol::SetSavedLogPath(dir.filePath("other logs")); }},
        {"SavedImagePath", [&] { focuscontrol::SetSavedImagePath(dir.filePath("other images")); }},
        {"AutoConnectTelescope", [] { focuscontrol::SetAutoConnectTelescope(true); }},
    };
    // Each of the three writes must throw, and with VB error 75, like a refused disk write.
    for (const Row& row : rows) {
        std::optional<BusError> error;
        try {
            row.write();
        } catch (const vb::VbError& e) {
            error = ToBusError(e);
        }
        ASSERT_TRUE(error) << row.property;
        EXPECT_EQ(error->message, "0x0000004B Kestrava: Path/File access error") << row.property;
    }
    // The folder getter, the store and the derived log file name must all still show the first
    // folder. A refused write must not leave one of them moved.
    EXPECT_EQ(focuscontrol::SavedLogPath(), logs);
    EXPECT_EQ(::GetProfileValue("LogPath", ""), logs);
    EXPECT_TRUE(strLogFileName.startsWith(logs + "/")) << strLogFileName.toStdString();
    EXPECT_EQ(focuscontrol::SavedImagePath(), images);
    EXPECT_EQ(::GetProfileValue("ImagePath", ""), images);
    EXPECT_FALSE(focuscontrol::AutoConnectTelescope());
    // Three refused writes leave exactly one line in the store log.
    EXPECT_EQ(store->log.size(), 1) << store->log.join('\n').toStdString();

    // Once the lock is free the write is kept.
    hung.unlock();
    focuscontrol::SetSavedLogPath(dir.filePath("other logs"));
    EXPECT_EQ(::GetProfileValue("LogPath", ""), dir.filePath("other logs"));
}

TEST_F(FocusControlSettings, FocusRoutineReadsPassTheirDefaultsAndConvertStrictly) {
    // Nothing stored, the boxes empty: the System file's defaults, read without storing them.
    const QByteArray empty = SystemFile();
    const std::pair<const char*, QVariant> defaults[] = {
        {"CCDCentralRegionWidthPercent", 75},
        {"CCDCentralRegionEnable", false},
        {"FocusRoutineReturnToStartPositionEnable", true},
        {"FailAttempts", 3},
        {"FailTimer", 5},
        {"FocusRoutineMaxHFD", 6.0},
        {"FocusRoutineFailTimer", 6.0},
        {"FocusRoutineFailAttempts", 6},
        {"DimStarDetectionExposureMultiplier", 2.0},
        {"DimStarDetectionEnable", false},
        {"DimStarDetectionMinimumFlux", 20000},
        {"DimStarDetectionMaximumExposure", 32.0},
        {"FocusConvergenceEnable", false},
        {"FocusConvergenceSamples", 0},
        {"FocusConvergenceSkew", 0.0},
        {"FocusConvergenceSteps", 0},
    };
    // With nothing stored and the boxes empty, each read returns its default. The Config and User
    // copies have different defaults, for example FailAttempts 3 against FocusRoutineFailAttempts
    // 6.
    for (const auto& [property, value] : defaults)
        EXPECT_EQ(GetSetting(property), value) << property;
    EXPECT_EQ(SystemFile(), empty);
    // An empty exposure box is no number.
    ExpectTypeMismatch("Exposure");

    // Stored texts: numbers rounded halves to even, Booleans from numbers or words.
    const struct Row {
        const char* key;
        const char* text;
        const char* property;
        QVariant value;
    } stored[] = {
        {"Config/CCDCentralRegionEnable", "-1", "CCDCentralRegionEnable", true},
        {"Config/CCDCentralRegionEnable", "True", "CCDCentralRegionEnable", true},
        {"Config/FocusRoutineReturnToStartPositionEnable", "0",
         "FocusRoutineReturnToStartPositionEnable", false},
        {"Config/CCDCentralRegionWidthPercent", "80.5", "CCDCentralRegionWidthPercent", 80},
        {"User/FocusRoutineFailAttempts", "2.5", "FailAttempts", 2},
        {"User/FocusRoutineFailTimer", "3.5", "FailTimer", 4},
        {"Config/FocusRoutineFailAttempts", " 5 ", "FocusRoutineFailAttempts", 5},
        {"Config/FocusRoutineMaxHFD", "4.25", "FocusRoutineMaxHFD", 4.25},
        {"Config/DimStarDetectionMinimumFlux", "123456", "DimStarDetectionMinimumFlux", 123456},
    };
    // Each text is written under its key, then read. "2.5" gives 2 and "3.5" gives 4 (halves to
    // even), " 5 " gives 5 despite the spaces, and "-1" or "True" gives true.
    for (const Row& row : stored) {
        const QStringList parts = QString(row.key).split('/');
        iniPutData(parts[0], parts[1], row.text, strSystemIniFile);
        EXPECT_EQ(GetSetting(row.property), row.value) << row.key << " = " << row.text;
    }

    // A word where a number belongs fails the read; a whole number too large for its type
    // overflows.
    const std::pair<const char*, const char*> keyed[] = {
        {"Config/CCDCentralRegionWidthPercent", "CCDCentralRegionWidthPercent"},
        {"Config/CCDCentralRegionEnable", "CCDCentralRegionEnable"},
        {"Config/FocusRoutineReturnToStartPositionEnable",
         "FocusRoutineReturnToStartPositionEnable"},
        {"User/FocusRoutineFailAttempts", "FailAttempts"},
        {"User/FocusRoutineFailTimer", "FailTimer"},
        {"Config/FocusRoutineMaxHFD", "FocusRoutineMaxHFD"},
        {"Config/FocusRoutineFailTimer", "FocusRoutineFailTimer"},
        {"Config/FocusRoutineFailAttempts", "FocusRoutineFailAttempts"},
        {"Config/DimStarDetectionExposureMultiplier", "DimStarDetectionExposureMultiplier"},
        {"Config/DimStarDetectionMinimumFlux", "DimStarDetectionMinimumFlux"},
        {"Config/DimStarDetectionMaximumExposure", "DimStarDetectionMaximumExposure"},
    };
    // Each write leaves "wide" under its key. Only that property is read afterwards, so no row
    // affects another.
    for (const auto& [key, property] : keyed) {
        const QStringList parts = QString(key).split('/');
        iniPutData(parts[0], parts[1], "wide", strSystemIniFile);
        ExpectTypeMismatch(property);
    }
    // Each text is a valid number that its property's type cannot hold. The read reports Overflow
    // (error 6) rather than Type mismatch.
    const std::pair<const char*, const char*> tooLarge[] = {
        {"Config/CCDCentralRegionWidthPercent", "40000"},
        {"Config/DimStarDetectionMinimumFlux", "3000000000"},
        {"Config/FocusRoutineMaxHFD", "1e39"},
    };
    for (const auto& [key, text] : tooLarge) {
        const QStringList parts = QString(key).split('/');
        iniPutData(parts[0], parts[1], text, strSystemIniFile);
    }
    // All three are read after all three texts are stored, and each must fail on its own text.
    for (const char* property :
         {"CCDCentralRegionWidthPercent", "DimStarDetectionMinimumFlux", "FocusRoutineMaxHFD"}) {
        const std::optional<BusError> error = ReadError(property);
        ASSERT_TRUE(error) << property;
        EXPECT_EQ(error->message, "0x00000006 Kestrava: Overflow") << property;
    }

    // The boxes: the exposure strictly, the convergence boxes by their leading number.
    Type("txtExposure", "1.25");
    // A plain number in the exposure box converts exactly.
    EXPECT_EQ(GetSetting("Exposure"), 1.25);
    Type("txtExposure", "1.25 s");
    // Any trailing text makes the exposure fail, unlike the convergence boxes below.
    ExpectTypeMismatch("Exposure");
    Type("txtConvergenceSamples", "12 samples");
    Type("txtMaxSkew", "1.5x");
    Type("txtConvergenceSteps", "2.5");
    // The convergence boxes take their leading number: "12 samples" gives 12, "1.5x" gives 1.5 and
    // "2.5" gives 2.
    EXPECT_EQ(GetSetting("FocusConvergenceSamples"), 12);
    EXPECT_EQ(GetSetting("FocusConvergenceSkew"), 1.5);
    EXPECT_EQ(GetSetting("FocusConvergenceSteps"), 2);
    Type("txtConvergenceSteps", "abc");
    // With no leading number at all, "abc" reads as 0 instead of failing.
    EXPECT_EQ(GetSetting("FocusConvergenceSteps"), 0);
    // A grayed check box is neither checked nor unchecked, yet it reads as enabled.
    Form<frmMain>().chkDimStarEnable->SetValue(vb::vbGrayed);
    EXPECT_EQ(GetSetting("DimStarDetectionEnable"), true);
}

// FailAttempts and FailTimer keep the [User] copies. The FocusRoutine-named properties write the
// [Config] copies and the same boxes.
TEST_F(FocusControlSettings, TheTwoCopiesOfTheRetryLimitsStayApartUntilTheWindowSaves) {
    // The [User] writes come first. The [Config] writes then overwrite the shared boxes, leaving
    // them at 4 and 9.
    PutSetting("FailAttempts", 2);
    PutSetting("FailTimer", 8);
    PutSetting("FocusRoutineFailAttempts", 4);
    PutSetting("FocusRoutineFailTimer", 9.0);
    EXPECT_EQ(Shown("txtFailAttempts"), "4");
    EXPECT_EQ(Shown("txtFailTimer"), "9");
    EXPECT_EQ(Key("Config/FocusRoutineFailAttempts"), "4");
    EXPECT_EQ(Key("Config/FocusRoutineFailTimer"), "9");
    // The focus run's [User] copies are untouched.
    EXPECT_EQ(GetSetting("FailAttempts"), 2);
    EXPECT_EQ(GetSetting("FailTimer"), 8);
    EXPECT_EQ(Key("User/FocusRoutineFailAttempts"), "2");
    // The main window's next save of its settings stores the boxes under [User].
    SaveSystemData(strSystemPath, strSystemFileName);
    EXPECT_EQ(GetSetting("FailAttempts"), 4);
    EXPECT_EQ(GetSetting("FailTimer"), 9);
    EXPECT_EQ(GetSetting("FocusRoutineFailAttempts"), 4);
}

TEST_F(FocusControlSettings, ACheckBoxWriteThatChangesNothingStoresNothing) {
    frmMain& main = Form<frmMain>();
    // The box is already checked while its key says "0". The write therefore sets no new value,
    // and the stored "0" must stay.
    main.chkDimStarEnable->SetValue(vb::vbChecked);
    iniPutData("Config", "DimStarDetectionEnable", "0", strSystemIniFile);
    PutSetting("DimStarDetectionEnable", true);
    EXPECT_EQ(Key("Config/DimStarDetectionEnable"), "0");
    // Before the window has finished loading its handler stores nothing.
    main.boolFormLoaded = false;
    PutSetting("FocusRoutineReturnToStartPositionEnable", true);
    EXPECT_EQ(Shown("chkReturnFocusPos"), "1");
    EXPECT_EQ(Key("Config/FocusRoutineReturnToStartPositionEnable"), kAbsent);
}

TEST_F(FocusControlSettings, AnExposureWriteMarksTheWindowsSettingsChanged) {
    frmMain& main = Form<frmMain>();
    // Cleared so that only the writes below can set it.
    main.boolSystemChanged = false;
    // A skew write changes its box but must not mark the window's settings as changed.
    PutSetting("FocusConvergenceSkew", 2.0);
    EXPECT_FALSE(main.boolSystemChanged);
    // The exposure write shows two decimals and does mark them changed.
    PutSetting("Exposure", 3.0);
    EXPECT_EQ(Shown("txtExposure"), "3.00");
    EXPECT_TRUE(main.boolSystemChanged);
}

// ---- AcquireStar and the plot switches ----

class AcquireStarSettings : public FocusControlSettings {
  protected:
    // Marks PinPoint as usable for every AcquireStar test. The base TearDown sets it back to
    // false.
    void SetUp() override {
        FocusControlSettings::SetUp();
        boolPinPointUsable = true;
    }
    // Reads the fixture's in-memory settings map. kAbsent means the setting was never stored.
    QString Stored(const char* name) const { return services.settings.value(name, kAbsent); }
};

TEST_F(AcquireStarSettings, EachWriteStoresItsSettingInItsFormat) {
    // With this setting present, enabling AcquireStar does not open its settings window. The last
    // test shows the case where it is missing.
    services.settings["AcquireMinMagTgtStar"] = "4";
    const struct Row {
        const char* property;
        QVariant value;
        const char* setting;
        const char* stored;
    } rows[] = {
        {"AcquireStarReturnSlewEnable", true, "AcquireReturnSlewEnable", "1"},
        {"AcquireStarReturnSlewEnable", false, "AcquireReturnSlewEnable", "0"},
        {"AcquireStarZenithEnable", true, "AcquireZenithEnable", "1"},
        {"AcquireStarSolveEnable", true, "AcquireSolveEnable", "1"},
        {"AcquireStarMeridianCrossEnable", true, "AcquireMeridianCrossEnable", "1"},
        {"AcquireStarFinalPointingUpdate", true, "AcquireFinalPointingUpdate", "1"},
        {"AcquireStarSpiralSearchEnable", true, "AcquireSpiralSearchEnable", "1"},
        {"AcquireStarAllowSyncEnable", true, "AcquireAllowSyncEnable", "1"},
        {"AcquireStarCenterMethod", 0, "AcquireCenterStarMethod", "0"},
        {"AcquireStarCenterMethod", 1, "AcquireCenterStarMethod", "1"},
        {"AcquireStarCenterMethod", 5, "AcquireCenterStarMethod", "2"},
        {"AcquireStarCenterMethod", -1, "AcquireCenterStarMethod", "2"},
        {"AcquireStarReturnSlewError", 30.456, "AcquirePositionReturnSlewError", "30.46"},
        // Whole seconds, halves away from zero.
        {"AcquireStarSolveExposure", 12.5, "AcquireSolveExposure", "13"},
        {"AcquireStarSolveExposure", 0.5, "AcquireSolveExposure", "1"},
        {"AcquireStarSolveExposure", 3600.0, "AcquireSolveExposure", "3600"},
        {"AcquireStarSettleTime", 7, "AcquireSettleTime", "7"},
        {"AcquireStarSettleTime", 600, "AcquireSettleTime", "600"},
        {"AcquireStarEnable", true, "AcquireStarEnable", "1"},
        {"AcquireStarEnable", false, "AcquireStarEnable", "0"},
        {"AcquireStarMinAltitude", 50.0, "AcquireMinAltitude", "50.0"},
        {"AcquireStarMinAltitude", 90.0, "AcquireMinAltitude", "90.0"},
        {"AcquireStarReturnSlewError", 10800.0, "AcquirePositionReturnSlewError", "10800.00"},
        {"AcquireStarMinSlew", -2.0, "AcquireMinSlew", "-2.00"},
        {"AcquireStarMinSlew", 0.0, "AcquireMinSlew", "0.00"},
        {"ShowFocusPlot", true, "ShowFocusPlot", "True"},
        {"ShowFocusHistogram", false, "ShowFocusHistogram", "False"},
    };
    // Seeded with AcquireStarAutoCenterStarEnable because it has no setting to store and is
    // checked separately below.
    QStringList written{"AcquireStarAutoCenterStarEnable"};
    // Stored formats differ by setting: switches as "1"/"0", plot switches as "True"/"False",
    // center methods past 1 or below 0 as "2", return-slew error and minimum slew with two
    // decimals, and minimum altitude with one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property + (" = " + row.value.toString().toStdString()));
        PutSetting(row.property, row.value);
        EXPECT_EQ(Stored(row.setting), row.stored);
        written << row.property;
    }
    // Every property from index 17 on, the AcquireStar and plot group, must have been written.
    for (const QString& property : focuscontrol::SettingProperties().mid(17))
        EXPECT_TRUE(written.contains(property)) << property.toStdString();
    // The check box and the Acquire Star button follow AcquireStarEnable.
    frmMain& main = Form<frmMain>();
    // The last AcquireStarEnable row wrote false, so the check box is clear and the button
    // disabled.
    EXPECT_EQ(main.chkAcquireEnable->Value(), vb::vbUnchecked);
    EXPECT_FALSE(main.cmdAcquireStar->Enabled());
    // Enabling again must check the box, read back true and enable the button.
    PutSetting("AcquireStarEnable", true);
    EXPECT_EQ(GetSetting("AcquireStarEnable"), true);
    EXPECT_TRUE(main.cmdAcquireStar->Enabled());

    // AcquireStarAutoCenterStarEnable has no setting: a write stores nothing.
    const auto before = services.settings;
    PutSetting("AcquireStarAutoCenterStarEnable", true);
    EXPECT_EQ(services.settings, before);
    // Still false after the true write, and the write opened no settings window.
    EXPECT_EQ(GetSetting("AcquireStarAutoCenterStarEnable"), false);
    EXPECT_FALSE(Form<frmAcquireStarSetup>().IsLoaded());
}

// Each rejected AcquireStar write must leave the settings map unchanged and log exactly one
// "ignored" line.
TEST_F(AcquireStarSettings, AWriteOutsideItsValuesChangesNothingAndIsLogged) {
    const struct Row {
        const char* property;
        QVariant value;
        const char* logged;
    } rows[] = {
        {"AcquireStarReturnSlewError", 0.0, "0"},
        {"AcquireStarReturnSlewError", -1.0, "-1"},
        {"AcquireStarSolveExposure", 0.0, "0"},
        // Stored in whole seconds it would be a pointing exposure of no time.
        {"AcquireStarSolveExposure", 0.3, "0.3"},
        {"AcquireStarSettleTime", 0, "0"},
        {"AcquireStarSettleTime", -4, "-4"},
        // Longer than a camera exposes or a mount settles: the sequence would wait for it.
        {"AcquireStarSolveExposure", 3600.5, "3600.5"},
        {"AcquireStarSolveExposure", 1e300, "1e+300"},
        {"AcquireStarSettleTime", 601, "601"},
        {"AcquireStarSettleTime", 32767, "32767"},
        {"AcquireStarMinAltitude", 0.0, "0"},
        {"AcquireStarMinAltitude", -10.0, "-10"},
        // Past the zenith, or an error past any on the sky: no search or refinement uses it.
        {"AcquireStarMinAltitude", 90.5, "90.5"},
        {"AcquireStarMinAltitude", 1e300, "1e+300"},
        {"AcquireStarReturnSlewError", 10800.5, "10800.5"},
        {"AcquireStarReturnSlewError", 1e300, "1e+300"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property + (" = " + std::string(row.logged)));
        // Snapshot of the whole map, compared after the write.
        const auto before = services.settings;
        services.log.clear();
        PutSetting(row.property, row.value);
        EXPECT_EQ(services.settings, before);
        EXPECT_TRUE(LoggedIgnored(row.property, row.logged));
        EXPECT_EQ(services.log.size(), 1);
    }
}

TEST_F(AcquireStarSettings, ReadsStoreTheirDefaultsAndConvertStrictly) {
    const struct Row {
        const char* property;
        const char* setting;  // nullptr: none behind the property
        QVariant value;
        const char* stored;
    } defaults[] = {
        {"AcquireStarReturnSlewEnable", "AcquireReturnSlewEnable", false, "0"},
        {"AcquireStarZenithEnable", "AcquireZenithEnable", false, "0"},
        {"AcquireStarSolveEnable", "AcquireSolveEnable", false, "0"},
        {"AcquireStarMeridianCrossEnable", "AcquireMeridianCrossEnable", false, "0"},
        {"AcquireStarFinalPointingUpdate", "AcquireFinalPointingUpdate", false, "0"},
        {"AcquireStarSpiralSearchEnable", "AcquireSpiralSearchEnable", false, "0"},
        {"AcquireStarAllowSyncEnable", "AcquireAllowSyncEnable", false, "0"},
        {"AcquireStarAutoCenterStarEnable", nullptr, false, nullptr},
        {"AcquireStarCenterMethod", "AcquireCenterStarMethod", 0, "0"},
        {"AcquireStarReturnSlewError", "AcquirePositionReturnSlewError", 60.0, "60"},
        {"AcquireStarSolveExposure", "AcquireSolveExposure", 15.0, "15"},
        {"AcquireStarSettleTime", "AcquireSettleTime", 5, "5"},
        {"AcquireStarEnable", nullptr, false, nullptr},
        {"AcquireStarMinAltitude", "AcquireMinAltitude", 45.0, "45"},
        {"AcquireStarMinSlew", "AcquireMinSlew", 1.0, "1"},
        {"ShowFocusPlot", "ShowFocusPlot", false, "False"},
        {"ShowFocusHistogram", "ShowFocusHistogram", false, "False"},
    };
    // Size before the reads, so the count below proves that reads add only their own defaults.
    const auto before = services.settings.size();
    for (const Row& row : defaults) {
        SCOPED_TRACE(row.property);
        // Each read returns its default. A row with a setting must also have stored the default's
        // text, for example "60" and not "60.00" as a write would.
        EXPECT_EQ(GetSetting(row.property), row.value);
        if (row.setting) {
            EXPECT_EQ(Stored(row.setting), row.stored);
        }
    }
    // Two of the 17 rows name no setting, so the other 15 reads each add exactly one entry.
    EXPECT_EQ(services.settings.size(), before + 15);  // one per setting read, nothing else
    // An empty setting counts as missing.
    services.settings["AcquirePositionReturnSlewError"] = "";
    EXPECT_EQ(GetSetting("AcquireStarReturnSlewError"), 60.0);
    EXPECT_EQ(Stored("AcquirePositionReturnSlewError"), "60");

    const struct Text {
        const char* setting;
        const char* text;
        const char* property;
        QVariant value;
    } stored[] = {
        {"AcquireZenithEnable", "True", "AcquireStarZenithEnable", true},
        {"AcquireZenithEnable", "-1", "AcquireStarZenithEnable", true},
        {"AcquireCenterStarMethod", "1.5", "AcquireStarCenterMethod", 2},
        {"AcquireSettleTime", "2.5", "AcquireStarSettleTime", 2},
        {"AcquireMinSlew", "0.1", "AcquireStarMinSlew", double(0.1f)},
        {"ShowFocusHistogram", "1", "ShowFocusHistogram", true},
    };
    // Reads round halves to even, so "1.5" gives 2 and "2.5" gives 2, unlike writes of the solve
    // exposure. "0.1" reads as a single widened to double.
    for (const auto& row : stored) {
        services.settings[row.setting] = row.text;
        EXPECT_EQ(GetSetting(row.property), row.value) << row.setting << " = " << row.text;
    }

    const std::pair<const char*, const char*> worded[] = {
        {"AcquireReturnSlewEnable", "AcquireStarReturnSlewEnable"},
        {"AcquireCenterStarMethod", "AcquireStarCenterMethod"},
        {"AcquirePositionReturnSlewError", "AcquireStarReturnSlewError"},
        {"AcquireSolveExposure", "AcquireStarSolveExposure"},
        {"AcquireSettleTime", "AcquireStarSettleTime"},
        {"AcquireMinAltitude", "AcquireStarMinAltitude"},
        {"AcquireMinSlew", "AcquireStarMinSlew"},
        {"ShowFocusPlot", "ShowFocusPlot"},
    };
    // A word under any of these settings fails the read with Type mismatch.
    for (const auto& [setting, property] : worded) {
        services.settings[setting] = "wide";
        ExpectTypeMismatch(property);
    }
    // 40000 is a valid number too large for the center method, so the read reports Overflow rather
    // than Type mismatch.
    services.settings["AcquireCenterStarMethod"] = "40000";
    const std::optional<BusError> overflow = ReadError("AcquireStarCenterMethod");
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->message, "0x00000006 Kestrava: Overflow");
}

TEST_F(AcquireStarSettings, AStoredValueOutOfItsRangeReadsBroughtIntoItAndLogged) {
    // A hand-edited or damaged store: the sequence would expose or settle for as long, while
    // the star search never looks past the zenith nor below the horizon, and no pointing error
    // is below none or beyond half the sky's circle.
    const struct Case {
        const char* setting;
        const char* stored;
        const char* property;
        QVariant value;
        const char* logged;  // nullptr: nothing
    } cases[] = {
        {"AcquireSolveExposure", "1e300", "AcquireStarSolveExposure", 3600.0,
         "Setting AcquireSolveExposure = 1e+300 is out of range (0.005 to 3600): 3600 is used"},
        {"AcquireSolveExposure", "-3", "AcquireStarSolveExposure", 0.005,
         "Setting AcquireSolveExposure = -3 is out of range (0.005 to 3600): 0.005 is used"},
        {"AcquireSolveExposure", "3600", "AcquireStarSolveExposure", 3600.0, nullptr},
        {"AcquireSettleTime", "700", "AcquireStarSettleTime", 600,
         "Setting AcquireSettleTime = 700 is out of range (0 to 600): 600 is used"},
        {"AcquireSettleTime", "-4", "AcquireStarSettleTime", 0,
         "Setting AcquireSettleTime = -4 is out of range (0 to 600): 0 is used"},
        {"AcquireSettleTime", "0", "AcquireStarSettleTime", 0, nullptr},
        // Past the property's 16 bits: brought into range before it is made a whole number.
        {"AcquireSettleTime", "1e10", "AcquireStarSettleTime", 600,
         "Setting AcquireSettleTime = 10000000000 is out of range (0 to 600): 600 is used"},
        {"AcquireSettleTime", "-40000", "AcquireStarSettleTime", 0,
         "Setting AcquireSettleTime = -40000 is out of range (0 to 600): 0 is used"},
        {"AcquireMinAltitude", "1e300", "AcquireStarMinAltitude", 90.0,
         "Setting AcquireMinAltitude = 1e+300 is out of range (0 to 90): 90 is used"},
        {"AcquireMinAltitude", "-5", "AcquireStarMinAltitude", 0.0,
         "Setting AcquireMinAltitude = -5 is out of range (0 to 90): 0 is used"},
        {"AcquireMinAltitude", "90", "AcquireStarMinAltitude", 90.0, nullptr},
        {"AcquireMinAltitude", "0", "AcquireStarMinAltitude", 0.0, nullptr},
        {"AcquirePositionReturnSlewError", "-7", "AcquireStarReturnSlewError", 0.0,
         "Setting AcquirePositionReturnSlewError = -7 is out of range (0 to 10800): 0 is used"},
        {"AcquirePositionReturnSlewError", "1e300", "AcquireStarReturnSlewError", 10800.0,
         "Setting AcquirePositionReturnSlewError = 1e+300 is out of range (0 to 10800): 10800 "
         "is used"},
        {"AcquirePositionReturnSlewError", "10800", "AcquireStarReturnSlewError", 10800.0, nullptr},
        {"AcquirePositionReturnSlewError", "0.25", "AcquireStarReturnSlewError", 0.25, nullptr},
    };
    // Each case stores a text and reads it. The value must be clamped into its range, and in-range
    // texts, including the limits themselves, are returned unchanged and not logged.
    for (const Case& c : cases) {
        services.log.clear();
        services.settings[c.setting] = c.stored;
        EXPECT_EQ(GetSetting(c.property), c.value) << c.setting << " = " << c.stored;
        // Only "Setting Acquire" lines are kept and joined with '|'. A case expecting no line
        // needs an empty result, and a clamped case exactly its one line.
        EXPECT_EQ(services.log.filter("Setting Acquire").join('|'), c.logged ? c.logged : "")
            << c.setting << " = " << c.stored;
        // The out-of-range text stays stored: the clamp applies only to the value returned.
        EXPECT_EQ(Stored(c.setting), c.stored);  // a read changes no setting
    }
}

TEST_F(AcquireStarSettings, AWriteClosesTheOpenSettingsWindowWhichSavesWhatTheUserTyped) {
    frmAcquireStarSetup& setup = Form<frmAcquireStarSetup>();
    // Opened with typed, unsaved texts in two fields, to see what a client write does with them.
    setup.Show();
    setup.txtMinAltitude->SetText("30");
    setup.txtMinSlew->SetText("2.5");
    // A value that is not taken leaves the window open.
    PutSetting("AcquireStarMinAltitude", 0.0);
    EXPECT_TRUE(setup.IsLoaded());
    // An accepted write closes the window. The close saves the typed minimum slew "2.5", while the
    // altitude keeps the client's "50.0" and not the typed "30".
    PutSetting("AcquireStarMinAltitude", 50.0);
    EXPECT_FALSE(setup.IsLoaded());
    EXPECT_EQ(Stored("AcquireMinAltitude"), "50.0");
    EXPECT_EQ(Stored("AcquireMinSlew"), "2.5");
    // Opened again, the window shows the client's value.
    setup.Show();
    EXPECT_EQ(setup.txtMinAltitude->Text(), "50.0");
    // The plot switches leave it open.
    PutSetting("ShowFocusPlot", true);
    EXPECT_TRUE(setup.IsLoaded());
}

TEST_F(AcquireStarSettings, EnablingAcquireStarBeforeItsSettingsExistShowsTheWindowWithoutWaiting) {
    int modalShows = 0;
    // Counts modal shows, so the test can tell a client's enable, which must not block, from a
    // user's click, which does.
    vb::Forms::SetModalShowHook([&](vb::VbForm&) { ++modalShows; });
    frmAcquireStarSetup& setup = Form<frmAcquireStarSetup>();  // made at the program's start
    frmMain& main = Form<frmMain>();
    // The box must start clear, or the write below would change nothing and show no window.
    ASSERT_EQ(main.chkAcquireEnable->Value(), vb::vbUnchecked);
    // With AcquireMinMagTgtStar not yet stored, enabling shows the settings window without any
    // modal show, while still enabling the button and storing "1".
    PutSetting("AcquireStarEnable", true);
    EXPECT_EQ(modalShows, 0);
    EXPECT_TRUE(setup.IsLoaded());
    EXPECT_TRUE(setup.isVisible());
    EXPECT_TRUE(main.cmdAcquireStar->Enabled());
    EXPECT_EQ(Stored("AcquireStarEnable"), "1");
    // The write leaves the window open; the user's close stores its fields.
    setup.Unload();
    EXPECT_EQ(Stored("AcquireMinMagTgtStar"), "4");

    // The user's own click still waits for the window.
    services.settings.remove("AcquireMinMagTgtStar");
    // Cleared first so the check below is a real change that runs the click handler.
    main.chkAcquireEnable->SetValue(vb::vbUnchecked);
    // The hook unloads the window, so the modal show returns at once instead of waiting for a
    // user.
    vb::Forms::SetModalShowHook([&](vb::VbForm& window) {
        ++modalShows;
        window.Unload();
    });
    // A user's click shows the window modally, exactly once. TearDown removes this hook, which
    // captures the local counter.
    main.chkAcquireEnable->SetValue(vb::vbChecked);
    EXPECT_EQ(modalShows, 1);
}

}  // namespace
