// The folder tests, the documents folder, the default folders and their settings, the
// image and log folders, and the purge of old logs (on the driven clock: 14 March 2026).

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "tests/support/FakeServices.h"

namespace {

class Folders : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        lngMainUnloadMode = kMainRunsNormally;
    }
    void TearDown() override {
        ResetLogModule();
        lngMainUnloadMode = 0;
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A plain file: nothing can be created below it, whoever runs the test.
    QString Blocker() const {
        QFile f(Path("plain"));
        f.open(QIODevice::WriteOnly);
        return Path("plain");
    }
    QTemporaryDir dir;
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(Folders, TheWritabilityProbeNeverTouchesAUsersFile) {
    ASSERT_TRUE(WriteTextFile(Path("testfile.txt"), "the user's own notes"));
    EXPECT_TRUE(FolderIsWritable(dir.path()));
    EXPECT_TRUE(FolderIsWritable(dir.path() + "/"));
    EXPECT_EQ(ReadTextFile(Path("testfile.txt")), "the user's own notes");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"testfile.txt"});

    EXPECT_FALSE(FolderIsWritable(Path("missing")));
    EXPECT_FALSE(FolderIsWritable(Path("testfile.txt")));
    EXPECT_FALSE(FolderIsWritable(""));
}

TEST_F(Folders, CreateFolderPathMakesEveryMissingLevel) {
    const std::vector<QString> paths = {Path("a/b/c"), Path("d/e/"),
                                        ToPosixPath(Path("f")).replace('/', '\\')};
    for (const QString& p : paths) {
        EXPECT_TRUE(CreateFolderPath(p)) << p.toStdString();
        EXPECT_TRUE(QFileInfo(ToPosixPath(p)).isDir()) << p.toStdString();
    }
    EXPECT_TRUE(CreateFolderPath(Path("a/b/c")));  // existing levels are left alone
    EXPECT_FALSE(CreateFolderPath(Blocker() + "/logs"));
    EXPECT_FALSE(CreateFolderPath(""));
    EXPECT_TRUE(services.popups.isEmpty());  // a level that cannot be made fails quietly
}

TEST_F(Folders, APathThatCannotBeMadeWholeLeavesNoneOfItsLevels) {
    struct Row {
        const char* what;
        QString path;
    } rows[] = {
        {"a level name longer than a file system takes",
         Path("new/logs/") + QString(300, 'n') + "/deeper"},
        {"a path longer than a file system takes", Path("junk/") + QString("a/").repeated(100000)},
        {"below a plain file", Path("upper/") + "../plain/logs"},
    };
    Blocker();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(CreateFolderPath(row.path));
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"plain"});
    }
}

TEST_F(Folders, TheDocumentsFolderIsTheXdgOneThenHomeDocumentsThenTheProgramFolder) {
    strAppPath = Path("app");
    const QString home = QDir::homePath();
    setenv("XDG_DOCUMENTS_DIR", Path("").toLocal8Bit().constData(), 1);
    EXPECT_EQ(QDir(GetDocumentsFolder()).canonicalPath(), QDir(dir.path()).canonicalPath());
    // A documents folder the account has not made yet is made, as the desktop always has one.
    setenv("XDG_DOCUMENTS_DIR", Path("new/Documents").toLocal8Bit().constData(), 1);
    EXPECT_EQ(GetDocumentsFolder(), Path("new/Documents"));
    EXPECT_TRUE(QFileInfo(Path("new/Documents")).isDir());
    // One that cannot be made falls through to HOME/Documents, made when missing too.
    setenv("XDG_DOCUMENTS_DIR", (Blocker() + "/docs").toLocal8Bit().constData(), 1);
    QDir(home).rename("Documents", "Documents.away");
    EXPECT_EQ(GetDocumentsFolder(), home + "/Documents");
    // With no documents folder to be had, the program's folder.
    QDir(home + "/Documents").removeRecursively();
    QFile blockHome(home + "/Documents");
    ASSERT_TRUE(blockHome.open(QIODevice::WriteOnly));
    blockHome.close();
    EXPECT_EQ(GetDocumentsFolder(), strAppPath);
    QFile::remove(home + "/Documents");
    QDir(home).rename("Documents.away", "Documents");
}

TEST_F(Folders, DefaultDataPathsAreMadeAndStored) {
    const QString base = Path("Documents/Kestrava");
    SetDataFolder(base);
    for (const char* sub : {"", "/Images", "/LogFiles"})
        EXPECT_TRUE(QFileInfo(base + sub).isDir()) << sub;
    EXPECT_EQ(services.settings["System Path"], base);
    EXPECT_EQ(services.settings["ImagePath"], base + "/Images");
    EXPECT_EQ(services.settings["LogPath"], base + "/LogFiles");
}

TEST_F(Folders, TheImageAndLogFoldersComeFromTheirSettings) {
    strDataFolder = Path("Kestrava");
    services.settings["ImagePath"] =
        ToPosixPath(Path("Images\\Night 1")).replace('/', '\\');  // as typed elsewhere
    LoadImagePath();
    EXPECT_TRUE(boolImagePathOK);
    EXPECT_EQ(strImagePath, Path("Images/Night 1"));
    EXPECT_TRUE(QFileInfo(strImagePath).isDir());

    SetImagePath(strImagePath);
    EXPECT_TRUE(boolImagePathOK);
    EXPECT_EQ(strImageSavePath, strImagePath);
    SetImagePath(Blocker() + "/img");
    EXPECT_FALSE(boolImagePathOK);
    EXPECT_TRUE(strImageSavePath.isEmpty());
    EXPECT_TRUE(services.log.contains("Could not create image directory: " + Path("plain/img")));

    LoadLogPath();  // "LogPath" not stored yet: the default below the data folder
    EXPECT_TRUE(boolLogPathOK);
    EXPECT_EQ(strLogPath, Path("Kestrava/LogFiles"));
    EXPECT_EQ(services.settings["LogPath"], Path("Kestrava/LogFiles"));

    // An unusable log folder: logged, shown for the System file's message time, flag off.
    strSystemIniFile = Path("MySystem.ini");
    iniPutData("User", "MsgDisplayTime", "7", strSystemIniFile);
    services.settings["LogPath"] = Path("plain/logs");
    LoadLogPath();
    EXPECT_FALSE(boolLogPathOK);
    EXPECT_EQ(strLogPath, Path("Kestrava/LogFiles"));  // kept
    EXPECT_TRUE(
        services.log.contains("Could not create default log path " + Path("Kestrava/LogFiles")));
    EXPECT_EQ(services.popups.back(),
              "Could not create default log path\r\n" + Path("Kestrava/LogFiles"));
    EXPECT_EQ(services.popupSeconds.back(), 7);
}

TEST_F(Folders, ThePurgeDeletesOnlyTheProgramsOwnOldLogs) {
    const QDateTime now = vb::Clock::Instance().Now();  // 14 March 2026, 21:00
    struct Case {
        const char* name;
        QDateTime created;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"20250901_120000.log", now.addDays(-194), false},      // older than 180 days
        {"Temp20250901_120000.log", now.addDays(-194), false},  //
        {"TEMP20260101_120000.LOG", now.addDays(-72),
         false},                                          // any case; older than the 30 temp days
        {"20260101_120000.log", now.addDays(-72), true},  // a program log within 180 days
        {"20260313_235900.log", QDateTime(QDate(2026, 3, 13), QTime(23, 59)), true},  // 1 day old
        {"notes.txt", now.addDays(-400), true},
        {"readme.log", now.addDays(-400), true},
        {"x_y.log", now.addDays(-400), true},  // another program's log
        {"20250101_120000.log.bak", now.addDays(-400), true},
        {"20250101_1200.log", now.addDays(-400), true},
    };
    for (const Case& c : cases) {
        QFile f(Path(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();  // the time set below must be the last change
        ASSERT_TRUE(f.setFileTime(c.created, QFileDevice::FileModificationTime));
    }
    QDir(dir.path()).mkdir("20240101_120000.log");  // a folder is no log file
    services.settings["PurgeOldLogFiles"] = "180";
    services.settings["PurgeOldTempLogFiles"] = "30";
    PurgeOldLogs(dir.path());
    for (const Case& c : cases) EXPECT_EQ(QFile::exists(Path(c.name)), c.kept) << c.name;
    EXPECT_TRUE(QFileInfo(Path("20240101_120000.log")).isDir());

    // With 0 days every own log made before today goes; one made today stays.
    ASSERT_TRUE(WriteTextFile(Path("20260314_000100.log"), "x"));
    QFile(Path("20260314_000100.log"))
        .setFileTime(QDateTime(QDate(2026, 3, 14), QTime(0, 1)), QFileDevice::FileModificationTime);
    services.settings["PurgeOldLogFiles"] = "0";
    PurgeOldLogs(dir.path() + "/");
    EXPECT_FALSE(QFile::exists(Path("20260313_235900.log")));
    EXPECT_TRUE(QFile::exists(Path("20260314_000100.log")));
    EXPECT_NO_THROW(PurgeOldLogs(Path("missing")));

    // A negative age keeps every log, of either kind.
    services.settings["PurgeOldLogFiles"] = "-1";
    services.settings["PurgeOldTempLogFiles"] = "-5";
    ASSERT_TRUE(WriteTextFile(Path("Temp20200101_120000.log"), "x"));
    QFile(Path("Temp20200101_120000.log"))
        .setFileTime(now.addDays(-2000), QFileDevice::FileModificationTime);
    PurgeOldLogs(dir.path());
    EXPECT_TRUE(QFile::exists(Path("20260314_000100.log")));
    EXPECT_TRUE(QFile::exists(Path("Temp20200101_120000.log")));
}

// Each kind of log keeps to its own setting: a short age for the program logs takes no
// temperature log that the temperature logs' setting keeps, and the other way round.
TEST_F(Folders, ThePurgeKeepsEachKindOfLogForItsOwnSetting) {
    const QDateTime now = vb::Clock::Instance().Now();
    const struct {
        const char* logDays;
        const char* tempDays;
        bool programLogKept, temperatureLogKept;
    } cases[] = {
        {"30", "-1", false, true}, {"30", "365", false, true}, {"30", "60", false, false},
        {"-1", "30", true, false}, {"365", "30", true, false}, {"60", "60", false, false},
    };
    for (const auto& c : cases) {
        for (const char* name : {"20260101_120000.log", "Temp20260101_120000.log"}) {
            QFile f(Path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush();  // the time set below must be the last change
            ASSERT_TRUE(f.setFileTime(now.addDays(-72), QFileDevice::FileModificationTime));
        }
        services.settings["PurgeOldLogFiles"] = c.logDays;
        services.settings["PurgeOldTempLogFiles"] = c.tempDays;
        PurgeOldLogs(dir.path());
        EXPECT_EQ(QFile::exists(Path("20260101_120000.log")), c.programLogKept)
            << c.logDays << " / " << c.tempDays;
        EXPECT_EQ(QFile::exists(Path("Temp20260101_120000.log")), c.temperatureLogKept)
            << c.logDays << " / " << c.tempDays;
    }
}

TEST_F(Folders, TheSingleInstanceFolderIsTheUsersOwnNeverTheSharedTemporaryOne) {
    EXPECT_EQ(UserRuntimeFolder("/run/user/1000"), "/run/user/1000");
    // Without a runtime folder: one in the user's cache folder that only the user may open.
    const QString cache = Path("cache");
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    const QString folder = UserRuntimeFolder("");
    qputenv("XDG_CACHE_HOME", saved);
    EXPECT_EQ(folder, cache + "/observatory-runtime");
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(
        QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
        QFileDevice::Permissions());
}
