// Numbers on a desktop whose locale writes decimals with a comma (de_DE): stored data, logs
// and the key filters keep the "." as the programs write and read it everywhere.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestFiles.h"
#include "vcurve/core/ProfileRecords.h"
#include "vcurve/modProfile.h"

namespace {

// The bytes of a file as text, so that a difference shows as lines.
std::string FileText(const QString& path) {
    return kvtest::ReadBytes(path).toStdString();
}
using kvtest::WriteBytes;

// The process as the application object leaves it on a German desktop: LC_ALL from the
// environment, as Qt's start sets it.
class CommaDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = std::setlocale(LC_ALL, nullptr);
        if (const char* v = std::getenv("LC_ALL")) savedEnv = v;
        hadEnv = std::getenv("LC_ALL") != nullptr;
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        std::setlocale(LC_ALL, "");
        if (std::string(std::localeconv()->decimal_point) != ",")
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/bootstrap makes it)";
    }
    void TearDown() override {
        if (hadEnv)
            setenv("LC_ALL", savedEnv.c_str(), 1);
        else
            unsetenv("LC_ALL");
        std::setlocale(LC_ALL, saved.c_str());
        vb::UseClassicNumbers();
        strDecimalSeparator = ".";
    }

    std::string saved, savedEnv;
    bool hadEnv = false;
};

// A System and its records opened as the main window opens them.
class CommaDesktopSystem : public CommaDesktop {
  protected:
    void SetUp() override {
        CommaDesktop::SetUp();
        if (IsSkipped()) return;
        vb::UseClassicNumbers();  // the program's start
        ASSERT_TRUE(home.isValid());
        strDataFolder = home.filePath("Kestrava");
        QDir().mkpath(strDataFolder);
        services.settings["System Path"] = strDataFolder + "/";
        services.settings["System Name"] = "Lens.ini";
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        vb::Form<frmMain>().Load();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        CommaDesktop::TearDown();
    }
    QString Data(const QString& name) const { return JoinPath(strDataFolder, name); }

    QTemporaryDir home;
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(CommaDesktop, TheRuntimesConversionsKeepThePointBeforeTheProgramsSetUp) {
    EXPECT_DOUBLE_EQ(vb::Val("1000.5"), 1000.5);
    EXPECT_DOUBLE_EQ(vb::Val(" -0.053 mm"), -0.053);
    EXPECT_DOUBLE_EQ(vb::CDblText("0.053"), 0.053);
    EXPECT_DOUBLE_EQ(vb::CDblText("0,053", ','), 0.053);
    EXPECT_DOUBLE_EQ(vb::CDblText("2.5E-3"), 0.0025);
    EXPECT_EQ(vb::CIntText("1234.5"), 1234);
    struct Case {
        double value;
        const char* pattern;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{{0.0527, "0.0000", "0.0527"},
                                           {-0.041234, "0.000000", "-0.041234"},
                                           {1234.56, "##0.0", "1234.6"},
                                           {2.5, "0", "3"}})
        EXPECT_EQ(vb::Format(c.value, c.pattern), c.want) << c.want;
    EXPECT_EQ(vb::NumberText(1000.5), "1000.5");
    EXPECT_EQ(vb::NumberText(0.0527), "0.0527");
    EXPECT_EQ(vb::NumberText(1.7976931348623157e308), "1.7976931348623157e+308");
}

TEST_F(CommaDesktop, TheProgramsSetUpPutsThePointIntoEveryNumberItWrites) {
    vb::UseClassicNumbers();
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_EQ(vb::FormatDecimalSeparator(), '.');
    // The key filters type the separator that the program writes and reads.
    EXPECT_EQ(GetDecimalSeparator(), ".");
    int key = ',';
    KeyPressDecimal(key);
    EXPECT_EQ(key, '.');
    // Texts the C runtime makes, such as a position's seconds in the log.
    ascom::RegisterUtil();
    auto util = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    EXPECT_EQ(util->DegreesToDMS(12.5042, ":", ":", "", 2), "12:30:15.12");
    EXPECT_DOUBLE_EQ(util->DMSToDegrees("12:30:15.12"), 12.5042);
}

TEST_F(CommaDesktopSystem, ASystemFileAndAProfileRecordRoundTripByteForByte) {
    // A System with every key the main window keeps, decimals among them.
    const std::string file =
        "[Config]\r\nExposure=2.5\r\nNearFocusHFD=12.5\r\nSettleTime=1.5\r\n"
        "FocusRoutineMaxHFD=7.5\r\nFocusConvergenceMaxSkew=0.25\r\nCameraDelay=1.5\r\n"
        "CameraDownloadTimeout=0\r\nBestFocusSampleLimit=5\r\nSubFrameWidth=100\r\n"
        "FocusStartHFD=20\r\nInitialFocusPosition=\r\nPreviousFocus=\r\nMoveDirection=Out\r\n"
        "TgtStarBin=2\r\nFocusRoutineReturnToStartPositionEnable=1\r\n"
        "DimStarDetectionExposureMultiplier=2\r\nDimStarDetectionEnable=1\r\n"
        "DimStarDetectionMinimumFlux=20000\r\nCCDCentralRegionEnable=0\r\n"
        "DimStarDetectionMaximumExposure=32\r\nFocusConvergenceSteps=2\r\n"
        "FocusConvergenceSamples=5\r\nFocusConvergenceEnable=0\r\n"
        "CCDCentralRegionWidthPercent=75\r\nStartFocusType=2\r\n"
        "[User]\r\nMsgDisplayTime=9\r\nFocusRoutineFailAttempts=3\r\nFocusRoutineFailTimer=5\r\n"
        "[System]\r\nLeftSlope=-0.041234\r\nRightSlope=0.043210\r\nPosIntercept=12.75\r\n"
        "[Data]\r\n";
    WriteBytes(Data("Lens.ini"), QByteArray::fromStdString(file));
    GetSystemData(strDataFolder + "/", "Lens.ini");
    EXPECT_EQ(vb::Form<frmMain>().txtLeftSlope->Text(), "-0.041234");
    EXPECT_FLOAT_EQ(sngExposureDelay, 1.5f);
    SaveSystemData(strDataFolder + "/", "Lens.ini");
    EXPECT_EQ(FileText(Data("Lens.ini")), file);

    // A profile record as the V-curve window saves it, and its means read back.
    vcurve::NewProfileRecordFields f;
    f.savedAt = {2026, 3, 14, 21, 0, 5};
    f.pid = "11.50";
    f.leftSlope = "-0.041234";
    f.rightSlope = "0.043210";
    f.leftStdDev = 0.125;
    f.rightStdDev = 0.0625;
    f.leftPoints = 9;
    f.rightPoints = 8;
    const std::string record = vcurve::NewProfileRecord(f, vcurve::CurrentRegionalFormats());
    EXPECT_EQ(record, "Y 2026/03/14 21:00:05 11.50 -0.041234 0.043210 0.2500 0.1250 9 8 ");
    AppendProfileRecord(Data("Lens.ini"), QString::fromStdString(record));
    EXPECT_EQ(FileText(Data("Lens.ini")), file + record + "\r\n");
    QStringList header, records;
    ReadSystemFileData(header, records);
    ASSERT_EQ(records, QStringList{QString::fromStdString(record)});
    vcurve::ProfileMeans means;
    ASSERT_TRUE(GetMeanSlope(records, means));
    EXPECT_FLOAT_EQ(static_cast<float>(means.pid), 11.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(means.leftSlope), -0.041234f);
    ASSERT_TRUE(RewriteProfileRecords(Data("Lens.ini"), records, "test"));
    EXPECT_EQ(FileText(Data("Lens.ini")), file + record + "\r\n");
}
