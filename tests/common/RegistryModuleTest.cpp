// Program settings through the profile store, and registry reads below the camera
// program's key.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>
#include <cstdlib>

#include "common/Registry.h"
#include "platform/ascom/Profile.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/StoreFile.h"
#include "tests/support/FakeServices.h"

namespace {

// Each test starts with a Focuser profile in which the program's driver ID is registered. TearDown
// resets the module's cached state, closes every open key and removes the problem reporter.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        objProfile = std::make_shared<ascom::Profile>();
        objProfile->SetDeviceType("Focuser");
        objProfile->Register(kProgramDriverId, "Kestrava Focuser Hub");
    }
    void TearDown() override {
        ResetRegistryModule();
        win::RegCloseAllKeys();
        win::SetStoreProblemReporter(nullptr);
    }
    // A separate Profile object reads back what the store actually holds, not what GetProfileValue
    // returned.
    static QString Stored(const char* name) {
        ascom::Profile p;
        p.SetDeviceType("Focuser");
        return QString::fromStdString(p.GetValue(kProgramDriverId, name));
    }
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(Settings, ANeverWrittenSettingTakesTheFirstReadersDefault) {
    // The first read stores its default, so a later read with another default still gets "5".
    EXPECT_EQ(GetProfileValue("PurgeOldLogFiles", "5"), "5");
    EXPECT_EQ(Stored("PurgeOldLogFiles"), "5");
    EXPECT_EQ(GetProfileValue("PurgeOldLogFiles", "7"), "5");

    // An empty stored value is replaced by the default; an empty default is stored as such.
    SaveProfileValue("LogTop", "");
    EXPECT_EQ(GetProfileValue("LogTop", "120"), "120");
    EXPECT_EQ(Stored("LogTop"), "120");
    // An empty default is returned as the empty string.
    EXPECT_EQ(GetProfileValue("MyFocuserID", ""), "");

    SaveProfileValue("LogTop", "300");
    EXPECT_EQ(GetProfileValue("LogTop", "120"), "300");
}

TEST_F(Settings, WithoutTheStoreReadsAreEmptyAndWritesDoNothing) {
    SaveProfileValue("ImagePath", "/data/Images");
    // Without objProfile, reads return empty whatever the default, and writes are dropped.
    objProfile.reset();
    EXPECT_EQ(GetProfileValue("ImagePath", "/default"), "");
    EXPECT_EQ(GetProfileValue("Never", "5"), "");
    SaveProfileValue("ImagePath", "/other");
    // The value written before objProfile was reset is still in the store.
    EXPECT_EQ(Stored("ImagePath"), "/data/Images");
    EXPECT_EQ(Stored("Never"), "");
}

TEST_F(Settings, AReadGetsItsDefaultWhileTheStoreRefusesWrites) {
    // Another program holds the store (one that hangs in a write): nothing can be stored.
    std::vector<std::string> reports;
    // Collects each store problem reported, so the test can count them.
    win::SetStoreProblemReporter([&](const std::string& t) { reports.push_back(t); });
    SaveProfileValue("LogTop", "300");
    // Holding this lock file keeps the store from being written, and with lockWaitMs at 0 the wait
    // for it fails at once; the guard restores the old wait when the test ends.
    QLockFile other(win::PlatformConfigFolder() + "/profile.json.lock");
    ASSERT_TRUE(other.tryLock(0));
    const auto restore =
        qScopeGuard([wait = win::StoreFile::lockWaitMs] { win::StoreFile::lockWaitMs = wait; });
    win::StoreFile::lockWaitMs = 0;
    EXPECT_EQ(GetProfileValue("MyTelescopeID", "Tarnwell.Telescope"), "Tarnwell.Telescope");
    EXPECT_EQ(GetProfileValue("MyFocuserID", ""), "");
    // Values stored earlier can still be read while writes are refused.
    EXPECT_EQ(GetProfileValue("LogTop", "120"), "300");
    EXPECT_EQ(Stored("MyTelescopeID"), "");
    // Several reads failed to store, but only one problem is reported.
    EXPECT_EQ(reports.size(), 1u);
    // Once the store takes writes again, the next read stores its default.
    other.unlock();
    // Once the lock is released, the read stores its default again.
    EXPECT_EQ(GetProfileValue("MyTelescopeID", "Tarnwell.Telescope"), "Tarnwell.Telescope");
    EXPECT_EQ(Stored("MyTelescopeID"), "Tarnwell.Telescope");
}

TEST_F(Settings, ADamagedSettingsFileIsKeptAsideReportedAndDefaultsAreUsed) {
    std::vector<std::string> reports;
    win::SetStoreProblemReporter([&](const std::string& t) { reports.push_back(t); });
    const QString path = win::PlatformConfigFolder() + "/profile.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut-off JSON makes the whole file unreadable, so every entry in it is lost.
    f.write("{\"Focuser\": {\"Kestrava.Focuser\": ");  // cut off mid-write
    f.close();

    // The entry is gone with the file: the read gets its default, which cannot be stored...
    EXPECT_EQ(GetProfileValue("LogPath", "/logs"), "/logs");
    EXPECT_EQ(Stored("LogPath"), "");
    ASSERT_EQ(reports.size(), 1u);
    // The damaged file is renamed with the "profile.json.damaged-" prefix and its content kept, so
    // it can still be inspected.
    const QStringList aside =
        QDir(win::PlatformConfigFolder()).entryList({"profile.json.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(win::PlatformConfigFolder() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("{\"Focuser\""));

    // ...and the next start registers it again and reads defaults.
    objProfile->Register(kProgramDriverId, "Kestrava Focuser Hub");
    EXPECT_EQ(GetProfileValue("LogPath", "/logs"), "/logs");
}

TEST_F(Settings, RegistryStringsComeBackAsStored) {
    using namespace win;
    // The variable lets the test tell the two types apart: a REG_SZ value comes back as written,
    // while a REG_EXPAND_SZ value has %KV_PROGRAMS% expanded.
    setenv("KV_PROGRAMS", "/opt/cameras", 1);
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Test", "Plain", "%KV_PROGRAMS%\\bin"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Test", "Expand", "%KV_PROGRAMS%\\bin",
                           REG_EXPAND_SZ),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Test", "", "default value"),
              ERROR_SUCCESS);
    // 1022 characters come back whole; the 1023-character value below is read as absent and gives
    // the default.
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Test", "Fits", std::string(1022, 'a')),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Test", "TooLong", std::string(1023, 'a')),
              ERROR_SUCCESS);
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test", KEY_WRITE, &key), ERROR_SUCCESS);
    // Written through RegSetValueEx on an open key instead of through RegSetString.
    ASSERT_EQ(RegSetValueEx(key, "NoNul", REG_SZ, "bare"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Empty", REG_SZ, ""), ERROR_SUCCESS);
    RegCloseKey(key);

    struct Case {
        const char* section;
        const char* key;
        QString want;
    };
    const std::vector<Case> cases = {
        {"Software\\Test", "Plain", "%KV_PROGRAMS%\\bin"},
        {"Software\\Test", "Expand", "/opt/cameras\\bin"},
        {"Software\\Test", "", "default value"},
        {"Software\\Test", "NoNul", "bare"},
        {"Software\\Test", "Empty", ""},
        {"Software\\Test", "Fits", QString(1022, 'a')},
        {"Software\\Test", "TooLong", "<default>"},  // over 1023 bytes: absent
        {"Software\\Test", "Missing", "<default>"},
        {"Software\\Nowhere", "Plain", "<default>"},
    };
    // A missing value, a missing key or an over-long value gives the default, but a stored empty
    // value comes back empty.
    for (const Case& c : cases)
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, c.section, c.key, "<default>"), c.want)
            << c.section << " " << c.key;

    // An empty section reads directly from the root handle given.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(GetRegString(key, "", "NoNul", "<default>"), "bare");
    RegCloseKey(key);
}

TEST_F(Settings, TheFirstRegistryReadCreatesTheCameraProgramsKeyWhateverItReads) {
    using namespace win;
    HKEY key = 0;
    // The camera program's key does not exist before the first read.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kMaxImRootKeyPath, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // This read is below another root and finds nothing, yet it still creates the camera program's
    // key.
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, "MaxIm.CCDCamera\\CLSID", "", "<none>"), "<none>");
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kMaxImRootKeyPath, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The opened key's handle is kept in lngMaxImRootKey.
    EXPECT_NE(lngMaxImRootKey, 0u);

    // GetRegSetting reads below it, already on the first call of a run.
    ResetRegistryModule();
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, std::string(kMaxImRootKeyPath) + "\\CurrentVersion",
                           "D3130_EXP_FILTER", "2"),
              ERROR_SUCCESS);
    EXPECT_EQ(GetRegSetting("CurrentVersion", "D3130_EXP_FILTER", "0"), "2");
}

TEST_F(Settings, ACameraKeyThatCannotBeCreatedIsReportedOnceAndReadsGiveDefaults) {
    // The configuration folder lies below a plain file: the registry cannot be written.
    const QString blocker = win::PlatformConfigFolder() + "-blocker";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    setenv("XDG_CONFIG_HOME", (blocker + "/config").toLocal8Bit().constData(), 1);

    EXPECT_EQ(GetRegSetting("CurrentVersion", "D3130_EXP_FILTER", "0"), "0");
    EXPECT_EQ(GetRegString(win::HKEY_CLASSES_ROOT, "CLSID", "", "x"), "x");
    // The handle stays 0, and both reads give their defaults.
    EXPECT_EQ(lngMaxImRootKey, 0u);
    const QString text =
        "Failed to open/create root registry key (" + QString::number(win::ERROR_WRITE_FAULT) + ")";
    // Two reads fail, but the failure with ERROR_WRITE_FAULT is logged once and shown once.
    EXPECT_EQ(services.log, QStringList{text});
    EXPECT_EQ(services.popups, QStringList{text});
}
