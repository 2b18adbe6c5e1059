// Kestrava's start-up of settings, folders and log in a fresh home folder, a second start,
// and a start without the platform.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "app/KestravaServices.h"
#include "app/StartUp.h"
#include "app/frmLog.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/StoreFile.h"

namespace {

// Each test starts with real services installed, the platform registered and the log window object
// made. TearDown unloads every window, resets the log and registry modules, removes the services
// and zeroes lngMainUnloadMode, so nothing carries into the next test.
class StartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallServices(&services);
        ascom::RegisterPlatform();
        vb::Form<frmLog>();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetLogModule();
        ResetRegistryModule();
        InstallServices(nullptr);
        lngMainUnloadMode = 0;
    }
    // What the next start of the program finds: the stores and files, nothing in memory.
    static void EndProgram() {
        vb::Forms::UnloadAll();
        ResetLogModule();
        ResetRegistryModule();
        // Clearing the data folder makes the next start work it out again from the stored
        // settings.
        strDataFolder.clear();
    }
    static QString Stored(const char* name) {
        ascom::Profile p;
        p.SetDeviceType("Focuser");
        // Reads the value kept under the program's driver id in the focuser profile, which is
        // where a later start looks for its folders.
        return QString::fromStdString(p.GetValue(kProgramDriverId, name));
    }
    KestravaServices services;
};

}  // namespace

TEST_F(StartUp, TheFirstStartMakesTheDataFoldersStoresThemAndOpensTheLog) {
    const QString data = QDir::homePath() + "/Documents/Kestrava";
    ASSERT_FALSE(QFileInfo(data).exists());
    ASSERT_TRUE(LoadSettingsFoldersAndLog("1.0.0"));
    EXPECT_TRUE(boolFirstRun);
    // The empty entry checks the data folder itself.
    for (const char* sub : {"", "/Images", "/LogFiles"})
        EXPECT_TRUE(QFileInfo(data + sub).isDir()) << sub;
    EXPECT_EQ(Stored("System Path"), data);
    EXPECT_EQ(Stored("ImagePath"), data + "/Images");
    EXPECT_EQ(Stored("LogPath"), data + "/LogFiles");
    EXPECT_EQ(Stored("WindowsUserProfile"), data);
    EXPECT_EQ(strImageSavePath, data + "/Images");

    ASSERT_EQ(strLogFileName, data + "/LogFiles/20260314_210000.log");
    QFile log(strLogFileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The new log holds only its first line: the time, the version passed in, and CRLF.
    EXPECT_EQ(log.readAll(), "21:00:00   Kestrava Version 1.0.0\r\n");

    FinishSettingsFoldersAndLog();
    EXPECT_EQ(strLogPath, data + "/LogFiles");
    EXPECT_TRUE(boolLogPathOK && boolImagePathOK);
    EXPECT_EQ(strImagePath, data + "/Images");
}

TEST_F(StartUp, ALaterStartKeepsAWritableDataFolderAndFallsBackFromAnUnwritableOne) {
    ASSERT_TRUE(LoadSettingsFoldersAndLog("1.0.0"));
    EndProgram();

    const QString own = QDir::homePath() + "/Observatory";
    QDir().mkpath(own);
    objProfile = std::make_shared<ascom::Profile>();
    objProfile->SetDeviceType("Focuser");
    // The user's own, writable folder is stored as the System Path; the next start must keep it.
    SaveProfileValue("System Path", own);
    EndProgram();
    ASSERT_TRUE(LoadSettingsFoldersAndLog("1.0.0"));
    EXPECT_FALSE(boolFirstRun);
    EXPECT_EQ(strDataFolder, own);

    EndProgram();
    QDir(own).removeRecursively();
    // With that folder gone, the start falls back to the default data folder and stores it as the
    // new System Path.
    ASSERT_TRUE(LoadSettingsFoldersAndLog("1.0.0"));
    EXPECT_EQ(strDataFolder, QDir::homePath() + "/Documents/Kestrava");
    EXPECT_EQ(Stored("System Path"), strDataFolder);
}

TEST_F(StartUp, WithoutThePlatformTheLogWindowSaysSoAndNoSettingIsUsed) {
    // Marking the chooser not installed makes the load report the platform missing. It returns
    // false, makes no profile or data folder, and shows the log window with the fatal text.
    vb::ComponentFactory::Instance().SetInstalled(ascom::kChooserProgId, false);
    EXPECT_FALSE(LoadSettingsFoldersAndLog("1.0.0"));
    EXPECT_EQ(objProfile, nullptr);
    EXPECT_FALSE(QFile::exists(win::PlatformConfigFolder() + "/profile.json"));
    EXPECT_FALSE(QFileInfo(QDir::homePath() + "/Documents/Kestrava").exists());
    auto& log = vb::Form<frmLog>();
    ASSERT_TRUE(log.isVisible());
    EXPECT_EQ(log.txtLog->Text(), AscomPlatformMissingText());
    EXPECT_TRUE(AscomPlatformMissingText().startsWith(
        "Fatal error - ASCOM Platform is NOT installed!!\r\n"));
    // Position and width must each be within 15 of 2000 and 5000.
    EXPECT_NEAR(log.Top(), 2000, 15);
    EXPECT_NEAR(log.Width(), 5000, 15);
    // A picture of the window is saved for inspection; nothing is checked against it.
    log.grab().save(QString(::testing::TempDir().c_str()) + "fatal-log.png");
}
