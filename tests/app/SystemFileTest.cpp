// System files: the template and its copies, the choice of the active System, loading a
// System into the main window and saving it back, and damaged files.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/PrivateProfile.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestFiles.h"

namespace {

using kvtest::ReadBytes;
using kvtest::WriteBytes;

// Reads an expected file from the folder named by KV_GOLDEN_DIR; the template test asserts that
// the result is not empty before comparing.
QByteArray Golden(const char* name) {
    return ReadBytes(QString(KV_GOLDEN_DIR) + "/" + name);
}

// Everything from the "[Data]" line on.
QByteArray DataPart(const QByteArray& bytes) {
    // Used to compare the records part of files that have a [Data] line.
    return bytes.mid(bytes.indexOf("[Data]"));
}

// The text of the main window's settings that hold a System value, by key.
struct KeyValue {
    const char* section;
    const char* key;
    const char* value;
};

// A System with a value for every key the main window saves, none of them a default.
const std::vector<KeyValue>& AllKeys() {
    // Built once on first use. The round-trip test writes these into Lens.ini and expects each
    // back unchanged from Copy.ini; there are 29 keys.
    static const std::vector<KeyValue> keys = {
        {"Config", "Exposure", "2.5"},
        {"Config", "BestFocusSampleLimit", "7"},
        {"Config", "NearFocusHFD", "12.5"},
        {"Config", "SubFrameWidth", "64"},
        {"Config", "FocusStartHFD", "25"},
        {"Config", "InitialFocusPosition", "4100"},
        {"Config", "PreviousFocus", "4321"},
        {"Config", "TgtStarBin", "3"},
        {"Config", "MoveDirection", "In"},
        {"Config", "SettleTime", "1.5"},
        {"User", "MsgDisplayTime", "9"},
        {"Config", "StartFocusType", "1"},
        {"System", "LeftSlope", "-0.041234"},
        {"System", "RightSlope", "0.043210"},
        {"System", "PosIntercept", "12.75"},
        {"User", "FocusRoutineFailAttempts", "4"},
        {"User", "FocusRoutineFailTimer", "8"},
        {"Config", "FocusRoutineMaxHFD", "7.5"},
        {"Config", "DimStarDetectionExposureMultiplier", "3"},
        {"Config", "FocusRoutineReturnToStartPositionEnable", "0"},
        {"Config", "DimStarDetectionEnable", "0"},
        {"Config", "DimStarDetectionMinimumFlux", "15000"},
        {"Config", "CCDCentralRegionEnable", "1"},
        {"Config", "CCDCentralRegionWidthPercent", "60"},
        {"Config", "DimStarDetectionMaximumExposure", "16"},
        {"Config", "FocusConvergenceSteps", "3"},
        {"Config", "FocusConvergenceSamples", "6"},
        {"Config", "FocusConvergenceMaxSkew", "0.5"},
        {"Config", "FocusConvergenceEnable", "1"},
    };
    return keys;
}

// Each test gets its own temporary home with an empty Kestrava data folder, the platform's Util
// object and a loaded main window. FakeServices records the settings, popups and log lines that
// the tests read directly.
class SystemFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        strDataFolder = home.filePath("Kestrava");
        QDir().mkpath(strDataFolder);
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        vb::Form<frmMain>().Load();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        // Timers left on the clock are cancelled, so a callback scheduled here cannot fire in the
        // next test. The separator goes back to '.' for tests that changed it.
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        UseSeparator('.');
    }
    // Sets both the formatter's separator and the program's separator string, so the program acts
    // as in a locale that uses that separator.
    static void UseSeparator(char separator) {
        vb::SetFormatDecimalSeparator(separator);
        strDecimalSeparator = QString(QChar(separator));
    }
    QString Data(const QString& name) const { return JoinPath(strDataFolder, name); }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static QString Value(const char* section, const char* key, const QString& file) {
        // "<absent>" tells a missing key from a key with an empty value.
        return iniGetData(section, key, "<absent>", file);
    }
    // A System file with the given [Config] body and the usual other sections and records.
    QString WriteSystem(const QString& name, const QByteArray& config,
                        const QByteArray& records = "1,2,3\r\n") const {
        // The file has CRLF line ends, an empty LeftSlope, MsgDisplayTime 5 and, by default, the
        // one record "1,2,3". The config bytes go in as given, so callers end each of their lines
        // with CRLF.
        const QString path = Data(name);
        WriteBytes(path, "[Config]\r\n" + config + "\r\n[User]\r\nMsgDisplayTime = 5\r\n\r\n" +
                             "[System]\r\nLeftSlope = \r\n\r\n[Data]\r\n" + records);
        return path;
    }

    QTemporaryDir home;
    kvtest::FakeServices services;
};

}  // namespace

// ---- The template and its copies ----

TEST_F(SystemFile, BothTemplateVariantsAreWrittenByteForByteOnceAndInTheLocalesSeparator) {
    // Two focuser ids pick the two golden variants. The third case, with no focuser id and ',' as
    // separator, expects the plain template with its decimals written with commas.
    struct Case {
        const char* focuser;
        char separator;
        const char* golden;
    };
    for (const Case& c : std::vector<Case>{{"FocusSim.Focuser", '.', "DefaultSystem.ini"},
                                           {"OptecTCF.Focuser", '.', "DefaultSystem-OptecTCF.ini"},
                                           {"", ',', "DefaultSystem.ini"}}) {
        strFocuserProgID = c.focuser;
        UseSeparator(c.separator);
        // Each case writes into its own folder, named from the focuser id and separator, so no
        // earlier template is found there.
        const QString folder = home.filePath(QString("t%1%2").arg(c.focuser).arg(c.separator));
        QDir().mkpath(folder);
        WriteDefaultSystemTemplate(folder + "/", kDefaultSystemFileName);
        QByteArray want = Golden(c.golden);
        ASSERT_FALSE(want.isEmpty());
        // The golden file uses '.', so for the comma case 0.11, 0.5 and 6.0 become 0,11, 0,5 and
        // 6,0 in the expected bytes.
        if (c.separator == ',')
            for (const char* v : {"0.11", "0.5", "6.0"})
                want.replace(v, QByteArray(v).replace('.', ','));
        EXPECT_EQ(ReadBytes(folder + "/DefaultSystem.ini"), want) << c.golden << c.separator;

        // A template the user edited is never written again.
        WriteBytes(folder + "/DefaultSystem.ini", "[Config]\r\nExposure = 3\r\n");
        WriteDefaultSystemTemplate(folder + "/", kDefaultSystemFileName);
        EXPECT_EQ(ReadBytes(folder + "/DefaultSystem.ini"), "[Config]\r\nExposure = 3\r\n");
    }
}

TEST_F(SystemFile, EnsureSystemFileCopiesTheTemplateAndNeverReplacesAFile) {
    // The first call also writes the missing template, then copies it to Lens.ini with one extra
    // CRLF at the end.
    EnsureSystemFile(strDataFolder + "/", "Lens.ini");
    const QByteArray templateBytes = ReadBytes(Data(kDefaultSystemFileName));
    EXPECT_EQ(templateBytes, Golden("DefaultSystem.ini"));
    EXPECT_EQ(ReadBytes(Data("Lens.ini")), templateBytes + "\r\n");

    // Later copies follow the edited template; an existing file stays as it is.
    WriteBytes(Data(kDefaultSystemFileName), "[Config]\r\nExposure = 3\r\n");
    EnsureSystemFile(strDataFolder + "/", "Lens.ini");
    EXPECT_EQ(ReadBytes(Data("Lens.ini")), templateBytes + "\r\n");
    // A folder given without the trailing '/' works the same.
    EnsureSystemFile(strDataFolder, "Other.ini");
    EXPECT_EQ(ReadBytes(Data("Other.ini")), "[Config]\r\nExposure = 3\r\n\r\n");

    // A missing folder is not made.
    EnsureSystemFile(home.filePath("nowhere") + "/", "Lens.ini");
    EXPECT_FALSE(QFileInfo::exists(home.filePath("nowhere")));
}

// ---- The active System ----

TEST_F(SystemFile, LoadSystemFallsBackToMySystemAndKeepsTheSettingsInStep) {
    const QString data = strDataFolder + "/";
    const QString own = home.filePath("Own") + "/";
    // The stored name and folder ("" for none, "Own" or "Own/"), the files made in "Own"
    // before the call, and what LoadSystem makes of them.
    struct Case {
        const char* storedPath;
        const char* storedName;
        QStringList present;
        bool wantOwn;  // the System folder is "Own", else the data folder
        const char* wantName;
        const char* wantStoredName;
        bool wantPopup;
    };
    // Blank or absent names fall back to MySystem.ini in the data folder with no warning. A name
    // is trimmed and given ".ini" for the file (" Lens " loads Lens.ini), while the stored name
    // keeps its spelling. A Windows path is cut to its file name, and a folder without '/' gets
    // one. A missing file falls back to MySystem.ini in the stored folder if it is there, else in
    // the data folder, with a warning.
    const std::vector<Case> cases = {
        // A fresh installation: nothing chosen yet, nothing to warn of.
        {"", "", {}, false, "MySystem.ini", "MySystem.ini", false},
        {"Own/", "  ", {}, false, "MySystem.ini", "MySystem.ini", false},
        {"Own/", "Lens.ini", {"Lens.ini"}, true, "Lens.ini", "Lens.ini", false},
        {"Own/", "X.INI", {"X.INI"}, true, "X.INI", "X.INI", false},
        {"Own/", " Lens ", {"Lens.ini"}, true, "Lens.ini", " Lens ", false},
        {"Own/", "C:\\Optics\\Lens.ini", {"Lens.ini"}, true, "Lens.ini", "Lens.ini", false},
        {"Own", "Lens.ini", {"Lens.ini"}, true, "Lens.ini", "Lens.ini", false},
        {"Own/", "Gone.ini", {"MySystem.ini"}, true, "MySystem.ini", "MySystem.ini", true},
        {"Own/", "Gone.ini", {}, false, "MySystem.ini", "MySystem.ini", true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.storedPath) + " " + c.storedName;
        const QString wantPath = c.wantOwn ? own : data;
        // Both folders are emptied and made again, and the fake settings and popups cleared, so
        // each case starts only from its own files and stored values.
        QDir(own).removeRecursively();
        QDir(strDataFolder).removeRecursively();
        QDir().mkpath(own);
        QDir().mkpath(strDataFolder);
        // EnsureSystemFile also writes the template into Own, so each listed file is a template
        // copy.
        for (const QString& file : c.present) EnsureSystemFile(own, file);
        services.settings.clear();
        services.popups.clear();
        // An empty stored path leaves the setting unset rather than empty.
        if (*c.storedPath) services.settings["System Path"] = home.filePath(c.storedPath);
        services.settings["System Name"] = c.storedName;
        const double before = vb::Clock::Instance().NowMs();

        QString path, name;
        LoadSystem(path, name);
        EXPECT_EQ(path, wantPath) << what;
        EXPECT_EQ(name, c.wantName) << what;
        EXPECT_EQ(services.settings["System Path"], wantPath) << what;
        EXPECT_EQ(services.settings["System Name"], c.wantStoredName) << what;
        EXPECT_EQ(Main().txtSystemName->Text(), QFileInfo(c.wantName).completeBaseName()) << what;
        // In every case MySystem.ini and Simulator.ini exist in the chosen folder afterwards.
        EXPECT_TRUE(QFileInfo::exists(path + "MySystem.ini")) << what;
        EXPECT_TRUE(QFileInfo::exists(path + "Simulator.ini")) << what;
        if (c.wantPopup) {
            // The warning names the stored name trimmed, with ".ini" added when missing;
            // "Gone.ini" stays as it is.
            QString asked = QString(c.storedName).trimmed();
            if (!asked.endsWith(".ini")) asked += ".ini";
            EXPECT_EQ(services.popups, QStringList{"Error loading System " + asked +
                                                   ". \r\nLoading MySystem as default"})
                << what;
            // The warning is shown for 5 s and the clock moves exactly 5000 ms, so the load waits
            // for it; without a warning no time passes.
            EXPECT_EQ(services.popupSeconds.value(0), 5);
            EXPECT_EQ(kvtest::MsSince(before), 5000) << what;
        } else {
            EXPECT_TRUE(services.popups.isEmpty()) << what;
            EXPECT_EQ(kvtest::MsSince(before), 0) << what << ": no wait";
        }
    }
}

TEST_F(SystemFile, LoadSystemWithAnUnwritableDataFolderLogsAndKeepsTheName) {
    // A data folder below a plain file can be made by no one.
    WriteBytes(home.filePath("blocker"), "x");
    strDataFolder = home.filePath("blocker/Kestrava");
    services.settings["System Path"] = home.filePath("Own") + "/";
    services.settings["System Name"] = "Gone.ini";
    QString path, name;
    LoadSystem(path, name);
    // The path still comes back as the data folder with '/', the name is kept as stored and a log
    // line reports the failure; no fallback to MySystem.ini happens.
    EXPECT_EQ(path, strDataFolder + "/");
    EXPECT_EQ(name, "Gone.ini");
    EXPECT_TRUE(services.log.contains("Could not create System directory"));
    EXPECT_EQ(services.settings["System Name"], "Gone.ini");  // the setting is not switched
}

TEST_F(SystemFile, MySystemHasDataOnlyWithARecordAfterTheDataLine) {
    struct Case {
        const char* what;
        QByteArray bytes;  // empty: no file
        bool want;
    };
    // Any non-empty line after the first [Data] counts as a record, even one of blanks or one
    // without a line end. "[Data]" is found anywhere in the text, so a value holding it starts the
    // records. A file over win::kMaxProfileFileBytes counts as having none.
    const std::vector<Case> cases = {
        {"only empty lines after [Data]", "[Config]\r\nA=1\r\n[Data]\r\n\r\n\r\n", false},
        {"one record", "[Config]\r\n[Data]\r\n1,2,3\r\n", true},
        {"a record without a line end", "[Config]\r\n[Data]\r\n1,2,3", true},
        {"a line of blanks counts", "[Data]\n   \n", true},
        {"no [Data] line", "[Config]\r\nA=1\r\nB=2\r\n", false},
        {"records after the first [Data] line", "[Data]\r\n1\r\n[Data]\r\n\r\n", true},
        {"a value holding [Data] starts the records", "[Config]\r\nNote=[Data]\r\nA=1\r\n", true},
        {"a file too large to be read",
         "[Config]\r\n[Data]\r\n" + QByteArray(win::kMaxProfileFileBytes, '1'), false},
        {"no file", "", false},
    };
    services.settings["System Path"] = strDataFolder;
    for (const Case& c : cases) {
        QFile::remove(Data("MySystem.ini"));
        if (!c.bytes.isEmpty()) WriteBytes(Data("MySystem.ini"), c.bytes);
        services.log.clear();
        EXPECT_EQ(MySystemIniHasData(), c.want) << c.what;
        // The call also sets strSystemPath from the stored System Path, adding the trailing '/'.
        EXPECT_EQ(strSystemPath, strDataFolder + "/") << c.what;
        // Only the case without a file logs that MySystem.ini does not exist.
        EXPECT_EQ(services.log.contains("MySystem.ini file does not exist"), c.bytes.isEmpty())
            << c.what;
    }
}

// ---- Loading and saving ----

TEST_F(SystemFile, LoadingThenSavingRoundTripsEveryKey) {
    // Every key in its section; the delays written with the other locale's separator.
    QByteArray file;
    // Builds Lens.ini from AllKeys section by section. [Config] also gets CameraDelay with a comma
    // under a '.' separator, the download timeout and MaximImageCal, and one record line ends the
    // file.
    for (const char* section : {"Config", "User", "System"}) {
        file += QByteArray("[") + section + "]\r\n";
        for (const KeyValue& k : AllKeys())
            if (QByteArray(k.section) == section)
                file += QByteArray(k.key) + "=" + k.value + "\r\n";
        if (QByteArray(section) == "Config")
            file += "CameraDelay=1,5\r\nCameraDownloadTimeout=30\r\nMaximImageCal=1\r\n";
    }
    file += "[Data]\r\n1,2,3\r\n";
    WriteBytes(Data("Lens.ini"), file);

    GetSystemData(strDataFolder + "/", "Lens.ini");
    EXPECT_EQ(strSystemIniFile, Data("Lens.ini"));
    EXPECT_EQ(Main().Caption(), "Kestrava   Lens");
    EXPECT_EQ(Main().txtSystemName->Text(), "Lens");
    EXPECT_TRUE(services.log.contains("System is Lens"));
    // "1,5" loads as 1.5 although the separator is '.', so either separator is read.
    EXPECT_FLOAT_EQ(sngExposureDelay, 1.5f);
    EXPECT_FLOAT_EQ(sngCameraDownloadTimeout, 30.0f);
    EXPECT_EQ(Main().txtLeftSlope->Text(), "-0.041234");
    EXPECT_TRUE(Main().optIn->Value());
    EXPECT_TRUE(Main().optStart[1]->Value());
    EXPECT_EQ(Main().cmbTgtStarBin->Text(), "3");
    EXPECT_EQ(Main().chkUseCCDCentralRegion->Value(), 1);
    EXPECT_EQ(Main().chkMaximImageCal->Value(), 1);
    EXPECT_EQ(ReadBytes(Data("Lens.ini")), file);  // loading a sound file writes nothing new

    // Saved into a file that does not exist yet: made from the template, then every value.
    SaveSystemData(strDataFolder + "/", "Copy.ini");
    EXPECT_EQ(strSystemIniFile, Data("Copy.ini"));
    for (const KeyValue& k : AllKeys())
        EXPECT_EQ(Value(k.section, k.key, Data("Copy.ini")), k.value) << k.key;
    // The save writes "key=value" with no spaces, and MoveDirection ends up as the first line
    // under [Config].
    EXPECT_TRUE(ReadBytes(Data("Copy.ini")).startsWith("[Config]\r\nMoveDirection=In\r\n"));
}

TEST_F(SystemFile, StoredValuesOutsideTheirRangeAreNormalisedAndWrittenBack) {
    struct Case {
        QByteArray config;
        int wantStart;
        bool wantIn;
        const char* wantStartText;
        const char* wantDirection;
    };
    // StartFocusType outside 0 to 2, or not a number, loads as 2 and is written back as "2". Only
    // "In" in exactly that case selects In, so "in" loads and is written as "Out". An absent
    // MoveDirection selects Out but is not written.
    const std::vector<Case> cases = {
        {"StartFocusType=7\r\nMoveDirection=in\r\n", 2, false, "2", "Out"},
        {"StartFocusType=abc\r\nMoveDirection=OUT\r\n", 2, false, "2", "Out"},
        {"StartFocusType=-1\r\nMoveDirection=In\r\n", 2, true, "2", "In"},
        {"StartFocusType=0\r\nMoveDirection=Out\r\n", 0, false, "0", "Out"},
        {"StartFocusType=1\r\n", 1, false, "1", "<absent>"},  // an absent direction is "Out"
    };
    for (const Case& c : cases) {
        const QString file = WriteSystem("Lens.ini", c.config + "CameraDownloadTimeout=\r\n");
        GetSystemData(strDataFolder + "/", "Lens.ini");
        EXPECT_TRUE(Main().optStart[c.wantStart]->Value()) << c.config.toStdString();
        EXPECT_EQ(Main().optIn->Value(), c.wantIn) << c.config.toStdString();
        EXPECT_EQ(Main().optOut->Value(), !c.wantIn) << c.config.toStdString();
        EXPECT_EQ(Value("Config", "StartFocusType", file), c.wantStartText);
        EXPECT_EQ(Value("Config", "MoveDirection", file), c.wantDirection);
        // An absent or empty delay loads as 0 and is written as "0".
        EXPECT_EQ(sngExposureDelay, 0.0f);
        EXPECT_EQ(Value("Config", "CameraDelay", file), "0");
        EXPECT_EQ(Value("Config", "CameraDownloadTimeout", file), "0");
        // The records after [Data] are untouched by the write-back.
        EXPECT_EQ(DataPart(ReadBytes(file)), "[Data]\r\n1,2,3\r\n");
    }
}

TEST_F(SystemFile, AHandEditedExposureLoadsWithinTheExposuresTheCameraIsAskedFor) {
    // A number out of range becomes the nearest end, a text that is no number the default; each
    // is logged. The file keeps its value until the System is saved.
    struct Case {
        const char* stored;
        const char* shown;
        const char* logged;  // nullptr: nothing
    };
    // 99999 and 1e308 are above 3600 and show "3600.00"; -3 and 0 are below 0.005 and show "0.01",
    // the lower end in two decimals. NaN and abc show the default 0.11. Values in range, including
    // "2,5" and both ends, show as stored and log nothing.
    const Case cases[] = {
        {"1e308", "3600.00",
         "System file Exposure = 1e308 is out of range (0.005 to 3600): "
         "3600.00 is used"},
        {"99999", "3600.00",
         "System file Exposure = 99999 is out of range (0.005 to 3600): "
         "3600.00 is used"},
        {"-3", "0.01", "System file Exposure = -3 is out of range (0.005 to 3600): 0.01 is used"},
        {"0", "0.01", "System file Exposure = 0 is out of range (0.005 to 3600): 0.01 is used"},
        {"NaN", "0.11", "System file Exposure = NaN is out of range (0.005 to 3600): 0.11 is used"},
        {"3600", "3600", nullptr},
        {"2,5", "2,5", nullptr},  // a file from another locale
        {"0.005", "0.005", nullptr},
        {"abc", "0.11", "System file Exposure = abc is out of range (0.005 to 3600): 0.11 is used"},
    };
    for (const Case& c : cases) {
        services.log.clear();
        const QString file = WriteSystem("Lens.ini", QByteArray("Exposure=") + c.stored + "\r\n");
        GetSystemData(strDataFolder + "/", "Lens.ini");
        EXPECT_EQ(Main().txtExposure->Text(), c.shown) << c.stored;
        // Joins every log line about the Exposure key, so exactly the expected line, or none, must
        // appear.
        EXPECT_EQ(services.log.filter("System file Exposure").join('|'), c.logged ? c.logged : "")
            << c.stored;
        EXPECT_EQ(Value("Config", "Exposure", file), c.stored) << c.stored;
    }
}

TEST_F(SystemFile, NumbersAreSavedInTheirShortestFormAndAnEmptyBoxLeavesItsKey) {
    struct Case {
        char locale;
        const char* typed;
        const char* want;
    };
    // "1.50" saves as "1.5", and "0.250" under a ',' separator as "0,25". A value typed with the
    // other separator is still read. An empty or non-number box leaves the stored 0.75.
    for (const Case& c : std::vector<Case>{{'.', "1.50", "1.5"},
                                           {'.', "2,50", "2.5"},  // a file from another locale
                                           {',', "1,50", "1,5"},
                                           {',', "0.250", "0,25"},
                                           {'.', "3", "3"},
                                           {'.', "", "0.75"},  // empty: the key keeps its value
                                           {'.', "x", "0.75"}}) {
        UseSeparator(c.locale);
        const QString file = WriteSystem("Lens.ini", "FocusConvergenceMaxSkew=0.75\r\n");
        GetSystemData(strDataFolder + "/", "Lens.ini");
        Main().txtMaxSkew->SetText(c.typed);
        // Two other boxes are set on every pass: "16.0" must save as "16" and "4" as "4".
        Main().txtMaxDimStarExposure->SetText("16.0");
        Main().txtExposure->SetText("4");
        SaveSystemData(strDataFolder + "/", "Lens.ini");
        EXPECT_EQ(Value("Config", "FocusConvergenceMaxSkew", file), c.want) << c.typed;
        EXPECT_EQ(Value("Config", "DimStarDetectionMaximumExposure", file), "16") << c.typed;
        EXPECT_EQ(Value("Config", "Exposure", file), "4") << c.typed;
    }
}

TEST_F(SystemFile, AMissingFileIsMadeFromTheTemplateAndLoaded) {
    // The comma separator is set first, so the file made from the template and the loaded boxes
    // use commas.
    UseSeparator(',');
    GetSystemData(strDataFolder + "/", "New.ini");
    ASSERT_TRUE(QFileInfo::exists(Data("New.ini")));
    // "0,11" and, below, "6,0" are the template's decimals in the current separator; LeftSlope is
    // empty in the template and loads empty.
    EXPECT_EQ(Main().txtExposure->Text(), "0,11");
    EXPECT_EQ(Main().txtNearFocusHFD->Text(), "10");
    EXPECT_EQ(Main().txtMaxHFD->Text(), "6,0");
    EXPECT_EQ(Main().txtLeftSlope->Text(), "");
    EXPECT_TRUE(Main().optOut->Value());
    EXPECT_TRUE(Main().optStart[2]->Value());
    EXPECT_EQ(Main().chkReturnFocusPos->Value(), 1);
    EXPECT_EQ(Main().cmbTgtStarBin->Text(), "2");  // absent from the template: the default
}

TEST_F(SystemFile, TheRecordsSurviveLoadEditAndSaveByteForByte) {
    // The records hold lines that look like a [Config] section and an Exposure key, a line ending
    // in LF only and a last line with no end. None of them may be read as settings or changed.
    const QByteArray records =
        "1500,4.25,-0.041234,0.043210,12.75,2026-03-14 21:00:00\r\n"
        "  1600, 4.5 ,x=y\r\n"
        "\r\n"
        "[Config]\r\n"
        "Exposure=99\n"
        "last line without an end";
    const QString file = WriteSystem("Lens.ini", "Exposure=2\r\n", records);
    // Marked loaded, the window writes each edit below to the file as it happens, as well as at
    // the save.
    Main().boolFormLoaded = true;
    GetSystemData(strDataFolder + "/", "Lens.ini");
    Main().txtLeftSlope->SetText("-0.05");
    Main().chkFocusConvergenceEnable->SetValue(1);
    Main().txtExposure->SetText("3");
    SaveSystemData(strDataFolder + "/", "Lens.ini");
    // Everything from [Data] on is byte for byte the same. Exposure changed only in the real
    // [Config] section, not in the "Exposure=99" among the records.
    EXPECT_EQ(DataPart(ReadBytes(file)), "[Data]\r\n" + records);
    EXPECT_EQ(Value("Config", "Exposure", file), "3");
    EXPECT_EQ(Value("System", "LeftSlope", file), "-0.05");
}

TEST_F(SystemFile, TheMainWindowStoresItsFiguresAndCheckBoxesOnlyOnceItIsLoaded) {
    const QString file = WriteSystem("Lens.ini", "DimStarDetectionEnable=1\r\n");
    strSystemIniFile = file;
    // Before boolFormLoaded is set, changing a box writes nothing and does not mark the System
    // changed.
    Main().txtRightSlope->SetText("9");
    Main().chkDimStarEnable->SetValue(0);
    EXPECT_EQ(Value("System", "RightSlope", file), "<absent>");
    EXPECT_EQ(Value("Config", "DimStarDetectionEnable", file), "1");
    EXPECT_FALSE(Main().boolSystemChanged);

    Main().boolFormLoaded = true;
    for (const char* typed : {"0", "0.", "0.000123"}) {
        Main().txtRightSlope->SetText(typed);
        // Each text is written the moment it is set, even the unfinished "0.".
        EXPECT_EQ(Value("System", "RightSlope", file).toStdString(), typed);  // every keystroke
    }
    EXPECT_TRUE(Main().boolSystemChanged);
    Main().chkDimStarEnable->SetValue(1);
    // Checking and then unchecking leaves "0" stored: the last change wins.
    Main().chkDimStarEnable->SetValue(0);
    EXPECT_EQ(Value("Config", "DimStarDetectionEnable", file), "0");
    Main().cmbTgtStarBin->SetListIndex(3);
    // List index 3 is stored as "4": the stored bin is the index plus one.
    EXPECT_EQ(Value("Config", "TgtStarBin", file), "4");
}

TEST_F(SystemFile, TheCalibrationBoxesFollowTheFileAndTheImagingSoftware) {
    struct Case {
        const char* software;
        bool wantMaxImEnabled, wantCCDSoftEnabled;
    };
    // With CCDSoft chosen only the CCDSoft box is enabled, with MaxIm only the MaxIm box; in both
    // cases the boxes take the file's values 1 and 0.
    for (const Case& c : std::vector<Case>{{"CCDSoft", false, true}, {"MaxIm", true, false}}) {
        services.settings["ImagingSoftware"] = c.software;
        WriteSystem("Lens.ini", "MaximImageCal=1\r\nCCDSoftAutoDark=0\r\n");
        GetSystemData(strDataFolder + "/", "Lens.ini");
        EXPECT_EQ(Main().chkMaximImageCal->Value(), 1);
        EXPECT_EQ(Main().chkCCDSoftAutoDark->Value(), 0);
        EXPECT_EQ(Main().chkMaximImageCal->Enabled(), c.wantMaxImEnabled) << c.software;
        EXPECT_EQ(Main().chkCCDSoftAutoDark->Enabled(), c.wantCCDSoftEnabled) << c.software;
    }
    // A value that is no whole number leaves the boxes as they were, and nothing is reported.
    WriteSystem("Lens.ini", "MaximImageCal=yes\r\nCCDSoftAutoDark=1\r\n");
    GetSystemData(strDataFolder + "/", "Lens.ini");
    // "yes" is no whole number, so both boxes keep the MaxIm case's values: CCDSoftAutoDark stays
    // 0 although the file says 1.
    EXPECT_EQ(Main().chkMaximImageCal->Value(), 1);
    EXPECT_EQ(Main().chkCCDSoftAutoDark->Value(), 0);
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(SystemFile, SwitchingSystemsKeepsTheStoredStartPositionUntilTheUserChangesItsInputs) {
    // The start position from the start HFD, standing in for the focus engine's: what it
    // writes shows where it ran with another System's figures.
    int updates = 0;
    // Replaces the start-position routine with one that counts its runs and writes a marker text,
    // so any run would show in the box.
    Main().UpdateInitialFocusPositionBody = [&] {
        ++updates;
        Main().txtInitFocusPosition->SetText("from the previous figures");
    };
    const QByteArray first = "FocusStartHFD=20\r\nMoveDirection=Out\r\nStartFocusType=2\r\n";
    struct Case {
        const char* what;
        QByteArray second;
    };
    const std::vector<Case> cases = {
        {"the same direction and start HFD", first},
        {"another direction", "FocusStartHFD=20\r\nMoveDirection=In\r\nStartFocusType=2\r\n"},
        {"another start HFD", "FocusStartHFD=25\r\nMoveDirection=Out\r\nStartFocusType=2\r\n"},
    };
    for (const Case& c : cases) {
        // First.ini is loaded with the window not marked loaded, so no update runs during that
        // load.
        Main().boolFormLoaded = false;
        WriteSystem("First.ini", first);
        GetSystemData(strDataFolder + "/", "First.ini");
        Main().boolFormLoaded = true;
        WriteSystem("Second.ini", c.second + "InitialFocusPosition=4100\r\n");
        updates = 0;
        GetSystemData(strDataFolder + "/", "Second.ini");
        // Whether direction and start HFD match First.ini or not, loading Second.ini runs no
        // update and shows its stored 4100.
        EXPECT_EQ(updates, 0) << c.what;
        EXPECT_EQ(Main().txtInitFocusPosition->Text().toStdString(), "4100") << c.what;
    }
    // Once the System is in, the user's changes of direction and start HFD move it again.
    Main().optIn->SetValue(true);
    Main().txtInitialFocusHFD->SetText("30");
    // One update for the direction change and one for the start HFD change.
    EXPECT_EQ(updates, 2);
}

TEST_F(SystemFile, TheSystemsNameSwitchesSimulationMode) {
    // Only the name Simulator, in any letter case, turns simulation on; "Simulator2" does not.
    for (const auto& [name, want] : std::vector<std::pair<QString, bool>>{
             {"Simulator", true}, {"sIMULATOR", true}, {"Simulator2", false}, {"Lens", false}}) {
        Main().txtSystemName->SetText(name);
        EXPECT_EQ(boolSimulationMode, want) << name.toStdString();
    }
}

TEST_F(SystemFile, ADamagedFileLoadsWithDefaultsAndIsLeftAloneUntilSaved) {
    // 4096 bytes from a fixed formula, the same on every run.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919) % 256));
    struct Case {
        const char* what;
        QByteArray bytes;
        // Part of the text the first log line must contain for this case.
        const char* problem;
        bool save;  // saving 29 keys into a 10 MB file takes seconds: loading is the point
    };
    const std::vector<Case> cases = {
        {"binary junk", junk, "binary data", true},
        {"a missing section",
         "[Config]\r\nStartFocusType=9\r\n[System]\r\nLeftSlope=-0.04\r\n[Data]\r\n1,2\r\n",
         "no [User] section", true},
        {"a 1 MB line",
         "[Config]\r\nNote=" + QByteArray(1024 * 1024, 'n') +
             "\r\n[User]\r\n[System]\r\n[Data]\r\n",
         "a line of", false},
        // Not read at all: every value shows its default, and a save cannot write into it.
        {"a 5 MB file",
         "[Config]\r\nStartFocusType=9\r\n[User]\r\nMsgDisplayTime=9\r\n[System]\r\n[Data]\r\n" +
             QByteArray(5 * 1024 * 1024, '1'),
         "bytes long, more than a System file may be", false},
    };
    Main().boolFormLoaded = true;
    for (const Case& c : cases) {
        const QString file = Data("Broken.ini");
        WriteBytes(file, c.bytes);
        services.log.clear();
        GetSystemData(strDataFolder + "/", "Broken.ini");
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.what << ": changed by loading";
        // Exactly two log lines: the first says the file is damaged and why; the second is not
        // checked.
        ASSERT_EQ(services.log.size(), 2) << c.what;
        EXPECT_TRUE(services.log[0].startsWith("System file " + file + " is damaged: it"))
            << services.log[0].toStdString();
        EXPECT_TRUE(services.log[0].contains(c.problem)) << services.log[0].toStdString();
        // The boxes show the defaults 5 and 2 whatever the damaged file holds.
        EXPECT_EQ(Main().txtMsgDisplayTime->Text(), "5") << c.what;
        EXPECT_TRUE(Main().optStart[2]->Value()) << c.what;
        // Loading with defaults does not mark the System as changed.
        EXPECT_FALSE(Main().boolSystemChanged) << c.what;

        // The user's save writes the values and keeps what was there.
        if (!c.save) continue;
        SaveSystemData(strDataFolder + "/", "Broken.ini");
        EXPECT_EQ(Value("User", "MsgDisplayTime", file), "5") << c.what;
        EXPECT_EQ(Value("Config", "StartFocusType", file), "2") << c.what;
        const QByteArray saved = ReadBytes(file);
        // The file grows: the values are added and the damaged bytes kept.
        EXPECT_GT(saved.size(), c.bytes.size()) << c.what;
    }
}

TEST_F(SystemFile, TheStartUpWritesTheTemplateAndLoadsMySystem) {
    services.settings["System Path"] = strDataFolder;
    // Writes the template, MySystem.ini and Simulator.ini into the stored folder and loads
    // MySystem; SubFrameWidth 100 comes from the template.
    LoadStartupSystem();
    for (const char* name : {"DefaultSystem.ini", "MySystem.ini", "Simulator.ini"})
        EXPECT_TRUE(QFileInfo::exists(Data(name))) << name;
    EXPECT_EQ(strSystemPath, strDataFolder + "/");
    EXPECT_EQ(strSystemFileName, "MySystem.ini");
    EXPECT_EQ(strSystemIniFile, Data("MySystem.ini"));
    EXPECT_EQ(Main().Caption(), "Kestrava   MySystem");
    EXPECT_EQ(Main().txtSubFrameWidth->Text(), "100");
    EXPECT_FALSE(boolSimulationMode);
}
