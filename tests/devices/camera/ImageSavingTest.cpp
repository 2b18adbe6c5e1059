// Saving the images of the program's runs, with the virtual clock at a known time.

#include <QFileInfo>

#include "devices/camera/ExecutableVersion.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/vb/FormInstance.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {

class Saving : public CameraLinkTest {
  protected:
    // Takes an image, then moves the clock on to that time of the test's day.
    void ExposeAndSetClock(const std::string& program, QTime time = QTime(21, 30, 45)) {
        program == kMaxIm ? UseMaxIm() : UseCCDSoft();
        double exposure = 1;
        TakeImage(0, exposure, 1, 0, false);
        ASSERT_FALSE(boolOperationFailed);
        const QDateTime at(QDate(2026, 3, 14), time);
        vb::Clock::Instance().Advance(double(vb::Clock::Instance().Now().msecsTo(at)));
    }
    QString Image(const char* name) const { return QDir(strImagePath).filePath(name); }
    // A whole 400 x 300 image of 16-bit pixels is in the file.
    static bool HoldsAnImage(const QString& path) {
        return QFileInfo(path).size() >= 2 * kSensorWidth * kSensorHeight;
    }
    MainWindowStandIn& mainWindow = vb::Form<MainWindowStandIn>();
};

}  // namespace

TEST_F(Saving, ImagesOfARunAreNamedByKindDateAndTime) {
    struct Case {
        const char* program;
        QTime time;
        const char* names[3];
    };
    const Case cases[] = {
        {kMaxIm,
         QTime(21, 30, 45),
         {"Autofocus20260314_213045.fts", "Autofocus20260314_213045_2.fts",
          "Autofocus20260314_213045_3.fts"}},
        {kCCDSoft,
         QTime(22, 5, 9),
         {"Autofocus20260314_220509.fts", "Autofocus20260314_220509_2.fts",
          "Autofocus20260314_220509_3.fts"}},
    };
    boolAutofocusRunning = true;
    mainWindow.mnuFileSaveImagesAutofocus->SetChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ExposeAndSetClock(c.program, c.time);
        // Images within one second keep each other.
        for (const char* name : c.names) {
            SaveImageIfRequested();
            EXPECT_EQ(strImageSavePath, Image(name));
        }
        for (const char* name : c.names) EXPECT_TRUE(HoldsAnImage(Image(name))) << name;
    }
}

TEST_F(Saving, EachKindIsSavedOnlyWhileItsRunTakesImagesAndItsItemIsChecked) {
    ExposeAndSetClock(kMaxIm);
    struct Case {
        bool autofocusRunning, autofocusChecked, vcurveRunning, vcurveChecked;
        QStringList files;  // by name
    };
    const Case cases[] = {
        {false, true, false, true, {}},
        {true, false, true, false, {}},
        {true, true, false, true, {"Autofocus20260314_213045.fts"}},
        {false, true, true, true, {"VCurve20260314_213045.fts"}},
        {true, true, true, true, {"Autofocus20260314_213045.fts", "VCurve20260314_213045.fts"}},
    };
    for (const Case& c : cases) {
        QDir(strImagePath).removeRecursively();
        QDir().mkpath(strImagePath);
        boolAutofocusRunning = c.autofocusRunning;
        boolVCurveRunImages = c.vcurveRunning;
        mainWindow.mnuFileSaveImagesAutofocus->SetChecked(c.autofocusChecked);
        mainWindow.mnuFileSaveImagesVCurve->SetChecked(c.vcurveChecked);
        strImageSavePath.clear();
        SaveImageIfRequested();
        EXPECT_EQ(QDir(strImagePath).entryList(QDir::Files), c.files)
            << c.autofocusRunning << c.autofocusChecked << c.vcurveRunning << c.vcurveChecked;
        EXPECT_EQ(strImageSavePath,
                  c.files.isEmpty() ? QString() : Image(qPrintable(c.files.last())));
    }
}

TEST_F(Saving, AFailedCCDSoftSaveSkipsTheVCurveImage) {
    ExposeAndSetClock(kCCDSoft);
    boolAutofocusRunning = boolVCurveRunImages = true;
    mainWindow.mnuFileSaveImagesAutofocus->SetChecked(true);
    mainWindow.mnuFileSaveImagesVCurve->SetChecked(true);
    sim::CCDSoft().faults.Throw("Save", sim::kErrDriver, "Disk full");
    SaveImageIfRequested();
    EXPECT_EQ(strImageSavePath, Image("Autofocus20260314_213045.fts"));
    EXPECT_TRUE(QDir(strImagePath).entryList(QDir::Files).isEmpty());
    // CCDSoft says nothing of it.
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(Saving, SavingTheCurrentImageIsTrueOnlyWhenTheFileIsThere) {
    // MaxIm with no image yet: one 10 s wait for it, then the failure is logged.
    UseMaxIm();
    const double start = NowSeconds();
    EXPECT_FALSE(SaveCCDSoftImage(Image("pImage.fit")));
    EXPECT_NEAR(NowSeconds() - start, 10, 0.01);
    EXPECT_EQ(services.log, QStringList{"Could not save image"});
    EXPECT_EQ(strErrorMessage, "Could not save image");
    EXPECT_TRUE(boolOperationFailed);

    double exposure = 1;
    TakeImage(0, exposure, 1, 0, false);
    EXPECT_TRUE(SaveCCDSoftImage(Image("pImage.fit")));
    EXPECT_TRUE(HoldsAnImage(Image("pImage.fit")));
    // A folder that does not exist: MaxIm cannot write, and the answer says so.
    EXPECT_FALSE(SaveCCDSoftImage(Image("missing/pImage.fit")));

    UseCCDSoft();
    TakeImage(0, exposure, 1, 0, false);
    EXPECT_TRUE(SaveCCDSoftImage(Image("c.fit")));
    EXPECT_FALSE(SaveCCDSoftImage(Image("missing/c.fit")));
    strImagingSoftware = kNeedToSelect;
    EXPECT_FALSE(SaveCCDSoftImage(Image("n.fit")));
}

TEST_F(Saving, AnOlderFileOfTheNameIsNoSuccess) {
    // The plate-solving image has a fixed name: a save that fails while an older image of
    // that name exists must not read as saved, or the old image would be solved again.
    double exposure = 1;
    for (const bool maxim : {false, true}) {
        maxim ? UseMaxIm() : UseCCDSoft();
        TakeImage(0, exposure, 1, 0, false);
        const QString path = Image(maxim ? "m.fit" : "c.fit");
        ASSERT_TRUE(SaveCCDSoftImage(path));
        if (maxim)
            sim::MaxIm().faults.Throw("SaveImage", sim::kErrDriver, "Disk full");
        else
            sim::CCDSoft().faults.Throw("Save", sim::kErrDriver, "Disk full");
        EXPECT_FALSE(SaveCCDSoftImage(path)) << maxim;
        EXPECT_TRUE(QFileInfo::exists(path));  // the old image is left alone
        // Written again: success once more.
        sim::MaxIm().faults.ClearAll();
        sim::CCDSoft().faults.ClearAll();
        EXPECT_TRUE(SaveCCDSoftImage(path)) << maxim;
    }
}

TEST_F(Saving, TheExecutableVersionTest) {
    // The simulated programs' executables: MaxIm "5.24", CCDSoft in the comma form
    // "5, 00, 73, 1".
    const QString maxim = sim::MaxImProgram::kExePath;
    const QString ccdsoft = sim::CCDSoftProgram::kExePath;
    struct Case {
        const QString& path;
        const char* minimum;
        bool recent;
        const char* found;
    };
    const Case cases[] = {
        {ccdsoft, "5.00.73", true, "5. 00. 73. 1"},
        {ccdsoft, "5.00.74", false, "5. 00. 73. 1"},
        {ccdsoft, "5.00.73.9", true, "5. 00. 73. 1"},  // only three parts count
        {maxim, "5.24", true, "5.24"},
        {maxim, "5.3", true, "5.24"},  // 24 is more than 3
        {maxim, "6", false, "5.24"},
        {maxim, "5.24.1", false, "5.24"},  // a missing part counts 0
    };
    for (const Case& c : cases) {
        QString found;
        EXPECT_EQ(FileVersionIsRecent(c.path, c.minimum, found), c.recent) << c.minimum;
        EXPECT_EQ(found, c.found) << c.minimum;
    }
    // The check switched off: any version passes, but a file without a version still fails.
    services.settings["ImagingSWVersionCheck"] = "0";
    QString found;
    EXPECT_TRUE(FileVersionIsRecent(maxim, "9.0", found));
    EXPECT_EQ(found, "5.24");
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_FALSE(FileVersionIsRecent("/opt/nothing/here", "1.0", found));
    EXPECT_EQ(services.log.value(0),
              "** Function FileVersionIsRecent error: Not a 32-bit executable! **");
}
