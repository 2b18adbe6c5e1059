// The simulated camera programs as the imaging-software link drives them: their automation
// objects on the program clock (virtual time), their windows in the desktop model, their
// start and their registration.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Registry.h"
#include "common/modUtility.h"
#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/vb/Clock.h"
#include "platform/win/Desktop.h"
#include "platform/win/Processes.h"
#include "tests/platform/sim/ErrorNumber.h"
#include "tests/support/TestClock.h"

using namespace sim;
using camera::ICCDSoftCamera;
using camera::ICCDSoftImage;
using camera::IMaxImApplication;
using camera::IMaxImCCDCamera;
using camera::IMaxImDocument;
using simtest::ErrorNumberOf;

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 300;

WorldConfig SmallWorld(uint64_t seed = 11) {
    WorldConfig c;
    c.seed = seed;
    c.camera.widthPx = kWidth;
    c.camera.heightPx = kHeight;
    c.pointingRaHours = 5.9;
    c.pointingDecDeg = 22.0;
    return c;
}

class Cameras : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterComponents();
        ResetObservatory(SmallWorld());
    }
    void TearDown() override {
        ResetObservatory();
        vb::Clock::Instance().CancelAll();
    }
    static void Advance(double ms) { vb::Clock::Instance().Advance(ms); }
    static double Now() { return vb::Clock::Instance().NowMs(); }

    static std::shared_ptr<IMaxImCCDCamera> LinkedMaxIm() {
        auto cam = vb::CreateObject<IMaxImCCDCamera>("maxim.ccdcamera");
        cam->SetLinkEnabled(true);
        return cam;
    }
    static std::shared_ptr<ICCDSoftCamera> ConnectedCCDSoft() {
        auto cam = vb::CreateObject<ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
        cam->Connect();
        return cam;
    }
    // Waits (virtual time) until the MaxIm image is ready; false after limitMs.
    static bool WaitForMaxImImage(IMaxImCCDCamera& cam, double limitMs) {
        const double end = Now() + limitMs;
        while (Now() < end) {
            if (cam.ImageReady()) return true;
            Advance(100);
        }
        return cam.ImageReady();
    }
};

// The contents of a dialog field found the way the link finds it: the page by its name, the
// label by its text, then the first edit box with an empty name after the label.
win::HWND FieldOf(const char* windowTitle, const char* pageName, const char* label) {
    const win::HWND window = win::FindWindow("#32770", windowTitle);
    const win::HWND page = win::FindWindowEx(window, 0, "#32770", pageName);
    const win::HWND labelWindow = win::FindWindowEx(page, 0, "Static", label);
    if (!labelWindow) return 0;
    return win::FindWindowEx(page, labelWindow, "Edit", "");
}
std::string ContentsOf(win::HWND edit) {
    const auto n = win::SendMessage(edit, win::WM_GETTEXTLENGTH, 0, 0);
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    win::SendMessage(edit, win::WM_GETTEXT, buffer.size(),
                     reinterpret_cast<win::LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}
}  // namespace

TEST_F(Cameras, MaxImExposureTakesItsTimeThenDownloads) {
    auto cam = LinkedMaxIm();
    EXPECT_EQ(cam->CameraXSize(), kWidth);
    EXPECT_EQ(cam->NumX(), kWidth);  // full frame to begin with
    const double start = Now();
    ASSERT_TRUE(cam->Expose(30.0, 1, 0));
    EXPECT_TRUE(cam->ShutterOpen());
    Advance(29900);
    EXPECT_FALSE(cam->ImageReady());
    EXPECT_TRUE(cam->ShutterOpen());
    ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
    // 30 s of exposure and the download of 0.12 megapixels.
    EXPECT_NEAR(Now() - start, 30000 + 200, 100);
    EXPECT_FALSE(cam->ShutterOpen());
    const camera::PixelArray a = cam->ImageArray();
    EXPECT_EQ(a.LBound(1), 0);
    EXPECT_EQ(a.UBound(1), kWidth - 1);
    EXPECT_EQ(a.UBound(2), kHeight - 1);

    // Without automatic download the image waits in the camera until asked for.
    cam->SetAutoDownload(false);
    ASSERT_TRUE(cam->Expose(2.0, 1, 0));
    EXPECT_FALSE(cam->ReadyForDownload());
    Advance(2100);
    EXPECT_TRUE(cam->ReadyForDownload());
    Advance(5000);
    EXPECT_FALSE(cam->ImageReady());
    cam->StartDownload();
    EXPECT_TRUE(WaitForMaxImImage(*cam, 1000));
}

TEST_F(Cameras, MaxImSubFrameIsInBinnedPixelsAndCutToTheSensor) {
    auto cam = LinkedMaxIm();
    struct Case {
        int16_t bin;
        int32_t startX, startY, numX, numY;
        int32_t wantW, wantH;
    };
    for (const Case& c : {Case{2, 10, 20, 50, 40, 50, 40}, Case{1, 0, 0, 400, 300, 400, 300},
                          Case{2, 190, 140, 50, 40, 10, 10}, Case{3, 100, 0, 80, 200, 33, 100}}) {
        cam->SetBinX(c.bin);
        cam->SetBinY(c.bin);
        cam->SetStartX(c.startX);
        cam->SetStartY(c.startY);
        cam->SetNumX(c.numX);
        cam->SetNumY(c.numY);
        ASSERT_TRUE(cam->Expose(1.0, 1, 0));
        ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
        const camera::PixelArray a = cam->ImageArray();
        EXPECT_EQ(a.Count1(), static_cast<size_t>(c.wantW))
            << "bin " << c.bin << " startX " << c.startX;
        EXPECT_EQ(a.Count2(), static_cast<size_t>(c.wantH))
            << "bin " << c.bin << " startX " << c.startX;
        EXPECT_EQ(cam->StartX(), c.startX);  // the settings read back as set
    }
    EXPECT_NE(ErrorNumberOf([&] { cam->SetBinX(5); }), 0);
    MaxIm().powerOfTwoBinning = true;
    EXPECT_NE(ErrorNumberOf([&] { cam->SetBinX(3); }), 0);
    cam->SetBinX(4);
    EXPECT_EQ(cam->BinX(), 4);
    // Without separate binning the two axes move together.
    MaxIm().xyBinning = false;
    cam->SetBinX(2);
    EXPECT_EQ(cam->BinY(), 2);
}

TEST_F(Cameras, MaxImAbortGives65535UntilTheNextExposure) {
    auto cam = LinkedMaxIm();
    ASSERT_TRUE(cam->Expose(10.0, 1, 0));
    Advance(2000);
    cam->AbortExposure();
    EXPECT_FALSE(cam->ShutterOpen());
    EXPECT_EQ(ErrorNumberOf([&] { cam->ImageReady(); }), 65535);
    EXPECT_EQ(ErrorNumberOf([&] { cam->ReadyForDownload(); }), 65535);
    Advance(20000);
    EXPECT_EQ(ErrorNumberOf([&] { cam->ImageReady(); }), 65535);
    ASSERT_TRUE(cam->Expose(1.0, 1, 0));
    EXPECT_TRUE(WaitForMaxImImage(*cam, 5000));

    // A camera that aborts by itself half way, once.
    MaxIm().exposure.abortNextExposures = 1;
    ASSERT_TRUE(cam->Expose(4.0, 1, 0));
    Advance(2100);
    EXPECT_EQ(ErrorNumberOf([&] { cam->ImageReady(); }), 65535);
    ASSERT_TRUE(cam->Expose(4.0, 1, 0));
    EXPECT_TRUE(WaitForMaxImImage(*cam, 6000));
}

TEST_F(Cameras, MaxImFailureSwitches) {
    // Cannot link: the link reads back False and the camera cannot expose.
    MaxIm().cannotLink = true;
    auto cam = LinkedMaxIm();
    EXPECT_FALSE(cam->LinkEnabled());
    EXPECT_EQ(ErrorNumberOf([&] { cam->Expose(1, 1, 0); }), kErrDriver);
    MaxIm().cannotLink = false;
    cam->SetLinkEnabled(true);
    EXPECT_TRUE(cam->LinkEnabled());

    // Expose answers False.
    MaxIm().exposeFails = true;
    EXPECT_FALSE(cam->Expose(1, 1, 0));
    MaxIm().exposeFails = false;

    // A stuck download: the image never comes.
    MaxIm().exposure.stuckDownload = true;
    ASSERT_TRUE(cam->Expose(1, 1, 0));
    EXPECT_FALSE(WaitForMaxImImage(*cam, 600000));
    MaxIm().exposure.stuckDownload = false;

    // Any member can be made to raise, for a number of calls.
    MaxIm().faults.Throw("Calibrate", 1234, "Calibration failed", 1);
    try {
        cam->Calibrate();
        FAIL() << "Calibrate should raise";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 1234);
        EXPECT_EQ(e.Source(), "MaxIm.CCDCamera");
        EXPECT_EQ(e.Description(), "Calibration failed");
    }
    EXPECT_NO_THROW(cam->Calibrate());
    // A MaxIm without camera scripting: its DisableAutoShutdown cannot be read.
    MaxIm().faults.Throw("DisableAutoShutdown", vb::kErrMethodNotSupported, "no scripting");
    EXPECT_EQ(ErrorNumberOf([&] { cam->DisableAutoShutdown(); }), vb::kErrMethodNotSupported);
}

TEST_F(Cameras, MaxImApplicationVersionDocumentAndCachedSettings) {
    auto app = vb::CreateObject<IMaxImApplication>(camera::kMaxImApplicationProgId);
    EXPECT_EQ(app->Version(), "5.24");
    MaxIm().version = "4.62";
    EXPECT_EQ(app->Version(), "4.62");
    EXPECT_NE(app->CalManualScale(), 0.0);

    auto doc = vb::CreateObject<IMaxImDocument>(camera::kMaxImDocumentProgId);
    EXPECT_EQ(doc->XSize(), 0);  // no image yet
    auto cam = LinkedMaxIm();
    cam->SetExposureTime(90);
    cam->CacheCurrentExposureSettings();
    cam->SetExposureTime(3);
    cam->SetNumX(64);
    ASSERT_TRUE(cam->Expose(1, 1, 0));
    ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
    EXPECT_EQ(doc->XSize(), 64);
    EXPECT_EQ(app->CurrentDocument()->YSize(), kHeight);
    EXPECT_EQ(doc->ImageArray(), cam->ImageArray());
    cam->RestoreCachedExposureSettings();
    EXPECT_EQ(cam->ExposureTime(), 90);
    EXPECT_EQ(cam->NumX(), kWidth);
}

TEST_F(Cameras, SamePointingAndSeedGiveTheSameFrameAndStarsSitWhereProjected) {
    auto expose = [&] {
        auto cam = LinkedMaxIm();
        cam->Expose(5, 1, 0);
        EXPECT_TRUE(WaitForMaxImImage(*cam, 10000));
        return cam->ImageArray();
    };
    // The same moment too: the sky of date moves with the clock.
    const QDateTime start = vb::Clock::Instance().Now();
    const camera::PixelArray first = expose();
    vb::Clock::Instance().UseVirtualTime(start);
    ResetObservatory(SmallWorld());
    EXPECT_EQ(expose(), first);
    vb::Clock::Instance().UseVirtualTime(start);
    ResetObservatory(SmallWorld(12));
    EXPECT_NE(expose(), first);

    // The brightest pixel of a frame lies at the projected place of the field's brightest
    // star (pointing and catalogue of the world).
    ResetObservatory(SmallWorld());
    const camera::PixelArray img = expose();
    int32_t best = -1, bx = 0, by = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (img.At(x, y) > best) best = img.At(x, y), bx = x, by = y;
    World& w = World::Instance();
    const CameraGeometry geo = w.Camera();
    double brightestMag = 99, sx = -1, sy = -1;
    for (const CatalogStar& s :
         w.Sky().Cone(w.PointingRaHours() * 15, w.PointingDecDeg(), 0.2, 16)) {
        double x = 0, y = 0;
        SkyToPixel(geo, w.PointingRaHours() * 15, w.PointingDecDeg(), s.raDeg, s.decDeg, x, y);
        if (x > 3 && y > 3 && x < kWidth - 4 && y < kHeight - 4 && s.mag < brightestMag)
            brightestMag = s.mag, sx = x, sy = y;
    }
    EXPECT_NEAR(bx, sx, 1.5);
    EXPECT_NEAR(by, sy, 1.5);
}

TEST_F(Cameras, MaxImSavesAFitsFileWithTheCameraProgramsHeaders) {
    auto cam = LinkedMaxIm();
    cam->SetBinX(2);
    cam->SetBinY(2);
    cam->SetStartX(5);
    cam->SetNumX(60);
    cam->SetNumY(40);
    const std::string dateObs =
        vb::Clock::Instance().UtcNow().toString("yyyy-MM-ddThh:mm:ss").toStdString();
    ASSERT_TRUE(cam->Expose(2.5, 1, 3));
    ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
    const std::string path = std::filesystem::temp_directory_path() / "maxim-save.fts";
    ASSERT_TRUE(cam->SaveImage(path));

    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_diskfile(&f, path.c_str(), READONLY, &status), 0);
    auto text = [&](const char* key) {
        char v[FLEN_VALUE] = {};
        fits_read_key(f, TSTRING, key, v, nullptr, &status);
        return std::string(v);
    };
    auto number = [&](const char* key) {
        double v = 0;
        fits_read_key(f, TDOUBLE, key, &v, nullptr, &status);
        return v;
    };
    EXPECT_EQ(text("DATE-OBS"), dateObs);
    EXPECT_EQ(number("EXPTIME"), 2.5);
    EXPECT_EQ(number("XBINNING"), 2);
    EXPECT_EQ(number("YBINNING"), 2);
    EXPECT_EQ(number("XPIXSZ"), 19.4);  // 9.7 micron pixels, binned 2
    EXPECT_EQ(number("YPIXSZ"), 19.4);
    EXPECT_EQ(number("FOCALLEN"), 2000.0);
    EXPECT_EQ(text("OBJCTRA"), "05 54 00.00");
    EXPECT_EQ(text("OBJCTDEC"), "+22 00 00.0");
    EXPECT_EQ(status, 0);
    long size[2] = {};
    fits_get_img_size(f, 2, size, &status);
    std::vector<uint16_t> px(static_cast<size_t>(size[0] * size[1]));
    fits_read_img(f, TUSHORT, 1, static_cast<LONGLONG>(px.size()), nullptr, px.data(), nullptr,
                  &status);
    fits_close_file(f, &status);
    const camera::PixelArray a = cam->ImageArray();
    ASSERT_EQ(size[0], 60);
    ASSERT_EQ(size[1], 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(px[static_cast<size_t>(y) * 60 + x], a.At(x, y));
    EXPECT_FALSE(cam->SaveImage("/no/such/folder/x.fts"));
}

TEST_F(Cameras, CCDSoftSubFrameIsInUnbinnedEdges) {
    auto cam = ConnectedCCDSoft();
    cam->SetAsynchronous(true);
    cam->SetBinX(2);
    cam->SetBinY(2);
    EXPECT_EQ(cam->WidthInPixels() * cam->BinX(), kWidth);
    EXPECT_EQ(cam->HeightInPixels() * cam->BinY(), kHeight);
    cam->SetSubframeLeft(100);
    cam->SetSubframeTop(60);
    cam->SetSubframeRight(200);
    cam->SetSubframeBottom(140);
    cam->SetSubframe(true);
    cam->SetExposureTime(3);
    cam->TakeImage();
    EXPECT_FALSE(cam->IsExposureComplete());
    EXPECT_EQ(cam->ExposureStatus().substr(0, 8), "Exposing");
    Advance(3000 + 100 + 10);
    EXPECT_TRUE(cam->IsExposureComplete());
    EXPECT_EQ(cam->ExposureStatus().substr(0, 8), "Ready");

    auto img = vb::CreateObject<ICCDSoftImage>(camera::kCCDSoftImageProgId);
    img->AttachToActiveImager();
    EXPECT_EQ(img->Width(), 50);   // (200 - 100) / 2
    EXPECT_EQ(img->Height(), 40);  // (140 - 60) / 2
    EXPECT_EQ(img->DataArray().UBound(1), 49);

    // Bin modes by index from 0; an index past the end raises.
    ASSERT_EQ(cam->lnumberbins(), 3);
    EXPECT_EQ(cam->szBinModeFromIndex(0), "1x1");
    EXPECT_EQ(cam->szBinModeFromIndex(2), "3x3");
    EXPECT_NE(ErrorNumberOf([&] { cam->szBinModeFromIndex(3); }), 0);
    EXPECT_NE(ErrorNumberOf([&] { cam->SetBinX(4); }), 0);
}

TEST_F(Cameras, CCDSoftTakesEachAxisFromItsOwnBinningAndBinsBothAlike) {
    auto cam = ConnectedCCDSoft();
    cam->SetAsynchronous(true);
    cam->SetSubframeLeft(100);
    cam->SetSubframeTop(60);
    cam->SetSubframeRight(200);
    cam->SetSubframeBottom(140);
    cam->SetSubframe(true);
    cam->SetExposureTime(1);
    // X binned 1, Y binned 2: no mode of the camera; it used to expose 1 x 1 with the height
    // unbinned.
    cam->SetBinX(1);
    cam->SetBinY(2);
    EXPECT_EQ(cam->HeightInPixels(), kHeight / 2);
    EXPECT_EQ(ErrorNumberOf([&] { cam->TakeImage(); }), kErrDriver);
    // Y as X: the height of the sub-frame is its edges over the Y binning.
    cam->SetBinX(2);
    cam->TakeImage();
    Advance(1000 + 100 + 10);
    auto img = vb::CreateObject<ICCDSoftImage>(camera::kCCDSoftImageProgId);
    img->AttachToActiveImager();
    EXPECT_EQ(img->Width(), 50);
    EXPECT_EQ(img->Height(), 40);
}

TEST_F(Cameras, OneProgramHoldsTheCameraAtATime) {
    auto maxim = LinkedMaxIm();
    ASSERT_TRUE(maxim->LinkEnabled());
    auto ccdsoft = vb::CreateObject<ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    EXPECT_EQ(ErrorNumberOf([&] { ccdsoft->Connect(); }), kErrDriver);
    EXPECT_FALSE(CCDSoft().Linked());
    // Once MaxIm lets it go, CCDSoft has it, and MaxIm's link stays down.
    maxim->SetLinkEnabled(false);
    ccdsoft->Connect();
    EXPECT_TRUE(CCDSoft().Linked());
    maxim->SetLinkEnabled(true);
    EXPECT_FALSE(maxim->LinkEnabled());
}

TEST_F(Cameras, EachProgramShowsItsCurrentImageWithItsMarksWhileItRuns) {
    const auto window = [](ImageViewer::Program p) -> ImageViewer& { return CameraImageWindow(p); };
    const auto shown = [&](ImageViewer::Program p) { return window(p).pixmap().toImage(); };
    UpdateCameraImageWindows();
    EXPECT_FALSE(window(ImageViewer::Program::MaxIm).isVisible()) << "no image yet";

    // A MaxIm exposure: its window comes up with the frame, stretched so that the sky is dark
    // grey and the stars white.
    auto cam = LinkedMaxIm();
    ASSERT_TRUE(cam->Expose(2, 1, 0));
    ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
    UpdateCameraImageWindows();
    ASSERT_TRUE(window(ImageViewer::Program::MaxIm).isVisible());
    EXPECT_EQ(window(ImageViewer::Program::MaxIm).windowTitle(), "MaxIm DL - SavedImage");
    EXPECT_FALSE(window(ImageViewer::Program::CCDSoft).isVisible());
    QImage before = shown(ImageViewer::Program::MaxIm);
    ASSERT_EQ(before.size(), QSize(kWidth, kHeight));
    int white = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) white += qGray(before.pixel(x, y)) == 255;
    EXPECT_GT(white, 0);
    EXPECT_LT(white, kWidth * kHeight / 50);

    // A mark written into the document at the top of its display stretch, as the programs
    // draw theirs: a white line along row 10 shows at once.
    auto doc = vb::CreateObject<IMaxImDocument>(camera::kMaxImDocumentProgId);
    const double top = doc->StretchMax();
    EXPECT_GT(top, 0) << "a new image comes with its display stretch";
    camera::PixelArray pixels = doc->ImageArray();
    for (int x = 0; x < kWidth; ++x) pixels.At(x, 10) = static_cast<int32_t>(top);
    doc->SetImageArray(pixels);
    UpdateCameraImageWindows();
    const QImage marked = shown(ImageViewer::Program::MaxIm);
    EXPECT_EQ(qGray(marked.pixel(kWidth / 3, 10)), 255);
    EXPECT_NE(marked, before);

    // A larger frame is shown whole, scaled down to the window's largest size.
    ResetObservatory([] {
        WorldConfig c = SmallWorld();
        c.camera.widthPx = 1920;
        c.camera.heightPx = 1080;
        return c;
    }());
    cam = LinkedMaxIm();
    ASSERT_TRUE(cam->Expose(1, 1, 0));
    ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
    UpdateCameraImageWindows();
    EXPECT_EQ(shown(ImageViewer::Program::MaxIm).size(),
              QSize(ImageViewer::kMaxViewWidth, ImageViewer::kMaxViewWidth * 1080 / 1920));

    // The program quits: its window goes with it.
    MaxIm().program.Quit();
    UpdateCameraImageWindows();
    EXPECT_FALSE(window(ImageViewer::Program::MaxIm).isVisible());

    // CCDSoft's active image in its own window.
    auto ccdsoft = ConnectedCCDSoft();
    ccdsoft->SetExposureTime(1);
    ccdsoft->TakeImage();
    UpdateCameraImageWindows();
    EXPECT_TRUE(window(ImageViewer::Program::CCDSoft).isVisible());
    EXPECT_EQ(window(ImageViewer::Program::CCDSoft).windowTitle(), "CCDSoft - Image");
    CCDSoft().program.Quit();
    UpdateCameraImageWindows();
    EXPECT_FALSE(window(ImageViewer::Program::CCDSoft).isVisible());
}

TEST_F(Cameras, AnImageWindowShowsInsideItsProgramsWindowOnceAnotherProgramMovesIt) {
    struct Case {
        const char* what;
        ImageViewer::Program program;
        std::function<void()> takeImage;
        std::function<win::HWND()> mainWindow;
        std::function<void()> quit;
    };
    std::shared_ptr<IMaxImCCDCamera> maxim;
    std::shared_ptr<ICCDSoftCamera> ccdsoft;
    const std::vector<Case> cases = {
        {"MaxIm DL", ImageViewer::Program::MaxIm,
         [&] {
             maxim = LinkedMaxIm();
             ASSERT_TRUE(maxim->Expose(1, 1, 0));
             ASSERT_TRUE(WaitForMaxImImage(*maxim, 5000));
         },
         [] { return MaxIm().MainWindow(); }, [] { MaxIm().program.Quit(); }},
        {"CCDSoft", ImageViewer::Program::CCDSoft,
         [&] {
             ccdsoft = ConnectedCCDSoft();
             ccdsoft->SetExposureTime(1);
             ccdsoft->TakeImage();
             Advance(CCDSoft().program.launchDelayMs);  // its windows come up
             ASSERT_NE(CCDSoft().MainWindow(), 0u);
         },
         [] { return CCDSoft().MainWindow(); }, [] { CCDSoft().program.Quit(); }},
    };
    const QPoint inProgramWindow(20 + 8, 300 + 60);  // its client area, below the bars
    for (const Case& c : cases) {
        ImageViewer& window = CameraImageWindow(c.program);
        c.takeImage();
        UpdateCameraImageWindows();
        ASSERT_TRUE(window.isVisible()) << c.what;
        const QPoint firstPlace = window.pos();
        // Brought to the front alone, the program's window leaves the image where it is.
        win::SetForegroundWindow(c.mainWindow());
        EXPECT_EQ(window.pos(), firstPlace) << c.what;
        // Moved by another program (a window arrangement), it takes the image along.
        win::MoveWindow(c.mainWindow(), 20, 300, 640, 480, true);
        EXPECT_EQ(window.pos(), inProgramWindow) << c.what;
        // Hidden and shown again, the image opens there.
        window.hide();
        UpdateCameraImageWindows();
        EXPECT_EQ(window.pos(), inProgramWindow) << c.what;
        // A new start of the program has windows of its own: its first place again.
        c.quit();
        UpdateCameraImageWindows();
        c.takeImage();
        UpdateCameraImageWindows();
        EXPECT_EQ(window.pos(), firstPlace) << c.what;
        c.quit();
        UpdateCameraImageWindows();
    }
}

TEST_F(Cameras, AnObjectOfAStartingProgramComesOnceItsWindowsAreThere) {
    // Started by the object (nothing runs yet), by a launch that does not wait for it, or a
    // program that never shows its windows: the object comes after at most the start's time.
    struct Case {
        const char* what;
        bool launchedFirst;
        bool neverShows;
        bool wantWindows;
    };
    for (const Case& c : {Case{"the object starts it", false, false, true},
                          Case{"launched just before", true, false, true},
                          Case{"never shows its windows", false, true, false}}) {
        ResetObservatory(SmallWorld());
        MaxIm().program.neverShowsWindows = c.neverShows;
        if (c.launchedFirst) MaxIm().program.Start(win::SW_SHOWNOACTIVATE);
        ASSERT_EQ(MaxIm().CameraWindow(), 0u) << c.what;
        const double before = Now();
        auto cam = vb::CreateObject<IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        EXPECT_EQ(MaxIm().CameraWindow() != 0, c.wantWindows) << c.what;
        EXPECT_EQ(MaxIm().program.Ready(), c.wantWindows) << c.what;
        EXPECT_LE(kvtest::MsSince(before), MaxIm().program.launchDelayMs) << c.what;
        // A program that runs already serves at once.
        const double again = Now();
        vb::CreateObject<IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        EXPECT_EQ(Now(), again) << c.what;
    }
}

TEST_F(Cameras, ASmallFrameIsShownEnlargedToAReadableSizeInItsTitledWindow) {
    // A focus run's sub-frame of a few dozen pixels: the window used to shrink to it.
    ImageViewer& window = CameraImageWindow(ImageViewer::Program::MaxIm);
    auto cam = LinkedMaxIm();
    struct Case {
        int32_t numX, numY;
        QSize want;
    };
    for (const Case& c : {Case{40, 40, {320, 320}}, Case{48, 38, {336, 266}},
                          Case{100, 20, {400, 80}}, Case{320, 240, {320, 240}}}) {
        cam->SetStartX(10);
        cam->SetStartY(10);
        cam->SetNumX(c.numX);
        cam->SetNumY(c.numY);
        ASSERT_TRUE(cam->Expose(1.0, 1, 0));
        ASSERT_TRUE(WaitForMaxImImage(*cam, 5000));
        UpdateCameraImageWindows();
        ASSERT_TRUE(window.isVisible());
        const QImage shown = window.pixmap().toImage();
        EXPECT_EQ(shown.size(), c.want) << c.numX << " x " << c.numY;
        EXPECT_EQ(window.size(), c.want) << c.numX << " x " << c.numY;
        EXPECT_TRUE(window.isWindow());
        EXPECT_EQ(window.windowTitle(), "MaxIm DL - SavedImage");
        // Enlarged by whole pixels: each image pixel is a block of one grey.
        const int factor = c.want.width() / c.numX;
        EXPECT_EQ(shown.pixel(0, 0), shown.pixel(factor - 1, factor - 1));
    }
}

TEST_F(Cameras, ObjectsOfAProgramThatQuitNoLongerAnswer) {
    constexpr int32_t kServerUnavailable = static_cast<int32_t>(0x800706BA);
    auto cam = vb::CreateObject<IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    auto app = vb::CreateObject<IMaxImApplication>(camera::kMaxImApplicationProgId);
    auto doc = vb::CreateObject<IMaxImDocument>(camera::kMaxImDocumentProgId);
    auto ccdsoft = ConnectedCCDSoft();
    auto image = vb::CreateObject<ICCDSoftImage>(camera::kCCDSoftImageProgId);
    ASSERT_EQ(app->Version(), "5.24");
    MaxIm().program.Quit();
    CCDSoft().program.Quit();
    EXPECT_EQ(ErrorNumberOf([&] { app->Version(); }), kServerUnavailable);
    EXPECT_EQ(ErrorNumberOf([&] { cam->LinkEnabled(); }), kServerUnavailable);
    EXPECT_EQ(ErrorNumberOf([&] { cam->SetBinX(1); }), kServerUnavailable);
    EXPECT_EQ(ErrorNumberOf([&] { doc->XSize(); }), kServerUnavailable);
    EXPECT_EQ(ErrorNumberOf([&] { ccdsoft->BinX(); }), kServerUnavailable);
    EXPECT_EQ(ErrorNumberOf([&] { image->Width(); }), kServerUnavailable);
    // Creating an object starts the program again; the old objects stay with the ended run.
    auto again = vb::CreateObject<IMaxImApplication>(camera::kMaxImApplicationProgId);
    EXPECT_TRUE(MaxIm().program.Running());
    EXPECT_EQ(again->Version(), "5.24");
    EXPECT_EQ(ErrorNumberOf([&] { app->Version(); }), kServerUnavailable);
}

TEST_F(Cameras, CCDSoftBlockingAndAsynchronousExposuresAndAbort) {
    auto cam = ConnectedCCDSoft();
    cam->SetExposureTime(20);
    // Blocking: the call itself lasts the exposure and the download.
    const double start = Now();
    cam->TakeImage();
    EXPECT_GE(kvtest::MsSince(start), 20000);
    EXPECT_LT(kvtest::MsSince(start), 21000);
    EXPECT_TRUE(cam->IsExposureComplete());

    // Asynchronous, aborted: the next completion test reports the aborted exposure.
    cam->SetAsynchronous(true);
    cam->TakeImage();
    Advance(5000);
    EXPECT_EQ(cam->ExposureStatus().substr(0, 8), "Exposing");
    cam->Abort();
    EXPECT_EQ(ErrorNumberOf([&] { cam->IsExposureComplete(); }), 65535);

    // Dark frames keep the shutter closed but still expose.
    cam->SetFrame(camera::kCCDSoftDarkFrame);
    cam->TakeImage();
    EXPECT_EQ(cam->ExposureStatus().substr(0, 8), "Exposing");

    // A camera without asynchronous mode, and one that cannot connect.
    CCDSoft().asyncUnsupported = true;
    EXPECT_EQ(ErrorNumberOf([&] { cam->SetAsynchronous(true); }), vb::kErrMethodNotSupported);
    EXPECT_EQ(ErrorNumberOf([&] { cam->Asynchronous(); }), vb::kErrMethodNotSupported);
    CCDSoft().cannotLink = true;
    cam->Disconnect();
    EXPECT_EQ(ErrorNumberOf([&] { cam->Connect(); }), kErrDriver);
    EXPECT_EQ(ErrorNumberOf([&] { cam->TakeImage(); }), kErrDriver);
}

TEST_F(Cameras, CCDSoftImageSavesAndNeedsAnImage) {
    auto img = vb::CreateObject<ICCDSoftImage>(camera::kCCDSoftImage1ProgId);
    EXPECT_EQ(ErrorNumberOf([&] { img->AttachToActiveImager(); }), kErrDriver);
    auto cam = ConnectedCCDSoft();
    cam->SetExposureTime(1);
    cam->TakeImage();
    img->AttachToActiveImager();
    const std::string path = std::filesystem::temp_directory_path() / "ccdsoft-save.fit";
    img->SetPath(path);
    img->Save();
    EXPECT_TRUE(std::filesystem::exists(path));
    img->SetPath("/no/such/folder/x.fit");
    EXPECT_EQ(ErrorNumberOf([&] { img->Save(); }), kErrDriver);
}

TEST_F(Cameras, ProgramsStartWithTheirObjectsAndShowWindowsAfterADelay) {
    // The object comes once the program's windows are up, after the start's delay.
    EXPECT_FALSE(MaxIm().program.Running());
    const double created = Now();
    auto cam = vb::CreateObject<IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    EXPECT_TRUE(MaxIm().program.Running());
    EXPECT_NE(win::FindWindow("#32770", "Camera Control"), 0);
    EXPECT_EQ(kvtest::MsSince(created), MaxIm().program.launchDelayMs);

    // Started as a user would: from its path, ready for input when its windows are up.
    MaxIm().Reset();
    MaxIm().program.launchDelayMs = 4000;
    const win::StartResult r =
        win::StartProgram(MaxImProgram::kExePath, {}, "", win::SW_SHOWNORMAL);
    ASSERT_NE(r.processId, 0u);
    const win::HANDLE h =
        win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, false, r.processId);
    const double start = Now();
    EXPECT_EQ(win::WaitForInputIdle(h, win::INFINITE), 0u);
    EXPECT_NEAR(Now() - start, 4000, 60);
    EXPECT_TRUE(win::CloseHandle(h));
    EXPECT_EQ(win::GetForegroundWindow(), MaxIm().MainWindow());
    // A second start finds it running.
    EXPECT_EQ(win::StartProgram(MaxImProgram::kExePath, {}, "", win::SW_SHOWNORMAL).processId,
              r.processId);

    // A program that never shows its windows; a path where no program lives.
    CCDSoft().program.neverShowsWindows = true;
    const uint32_t pid =
        win::StartProgram(CCDSoftProgram::kExePath, {}, "", win::SW_SHOWNORMAL).processId;
    const win::HANDLE h2 = win::OpenProcess(win::PROCESS_QUERY_INFORMATION, false, pid);
    EXPECT_EQ(win::WaitForInputIdle(h2, 5000), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::StartProgram("/opt/nothing/here", {}, "", win::SW_SHOWNORMAL).error,
              win::ERROR_FILE_NOT_FOUND);
}

TEST_F(Cameras, MaxImDialogFieldsFollowTheLabelRuleInEachLabelStyle) {
    struct Case {
        MaxImProgram::LabelStyle style;
        bool xy;
        const char* startLabel;
        const char* widthLabel;
        const char* binLabel;
        const char* absentLabel;
    };
    using S = MaxImProgram::LabelStyle;
    for (const Case& c : {Case{S::Offsets, true, "X Offset", "Width", "X Binning", "&Width"},
                          Case{S::LeftTop, false, "Left", "Width", "Binning", "&Left"},
                          Case{S::Ampersand, true, "&Left", "&Width", "&X", "Width"},
                          Case{S::Ampersand, false, "&Left", "&Width", "&Binning", "Left"}}) {
        MaxIm().Reset();
        MaxIm().labelStyle = c.style;
        MaxIm().xyBinning = c.xy;
        MaxIm().version = "4.62";
        auto cam = LinkedMaxIm();
        Advance(MaxIm().program.launchDelayMs);
        cam->SetStartX(17);
        cam->SetBinX(2);
        SCOPED_TRACE(c.startLabel);
        EXPECT_EQ(ContentsOf(FieldOf("MaxIm CCD", "Settings", c.startLabel)), "17");
        EXPECT_EQ(ContentsOf(FieldOf("MaxIm CCD", "Settings", c.widthLabel)),
                  std::to_string(kWidth));
        EXPECT_EQ(ContentsOf(FieldOf("MaxIm CCD", "Settings", c.binLabel)), "2");
        EXPECT_EQ(FieldOf("MaxIm CCD", "Settings", c.absentLabel), 0);
        // Writing a field changes the camera's setting.
        EXPECT_TRUE(win::SetWindowText(FieldOf("MaxIm CCD", "Settings", c.startLabel), "25"));
        EXPECT_EQ(cam->StartX(), 25);
        // The edit box keeps an empty window name whatever it holds.
        EXPECT_EQ(win::GetWindowText(FieldOf("MaxIm CCD", "Settings", c.startLabel)), "");
    }
    // The exposure time as minutes and seconds on the Expose page.
    auto cam = LinkedMaxIm();
    win::SetWindowText(FieldOf("MaxIm CCD", "Expose", "Minutes"), "1");
    win::SetWindowText(FieldOf("MaxIm CCD", "Expose", "Seconds"), "30");
    EXPECT_EQ(cam->ExposureTime(), 90);
}

TEST_F(Cameras, MaxImWindowsTabsConnectButtonAndOwnership) {
    auto cam = vb::CreateObject<IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    Advance(MaxIm().program.launchDelayMs);
    // Version 5 and later: the dialog is "Camera Control", owned by the main window.
    const win::HWND dialog = win::FindWindow("#32770", "Camera Control");
    ASSERT_NE(dialog, 0);
    EXPECT_EQ(win::FindWindow("#32770", "MaxIm CCD"), 0);
    EXPECT_EQ(win::GetParent(dialog), MaxIm().MainWindow());
    std::string mainTitle;
    uint32_t pid = 0, tid = 0;
    win::EnumWindows([&](win::HWND h) {
        const std::string t = win::GetWindowText(h);
        if (t.rfind("MaxIm DL", 0) == 0)
            mainTitle = t, tid = win::GetWindowThreadProcessId(h, &pid);
        return true;
    });
    EXPECT_EQ(mainTitle, "MaxIm DL Pro 5");
    EXPECT_EQ(pid, MaxIm().program.ProcessId());
    EXPECT_EQ(tid, MaxIm().program.ThreadId());

    // Tab focus shows one page.
    const win::HWND tabs = win::FindWindowEx(dialog, 0, "SysTabControl32", nullptr);
    const win::HWND inspect = win::FindWindowEx(dialog, 0, "#32770", "Inspect");
    const win::HWND settings = win::FindWindowEx(dialog, 0, "#32770", "Settings");
    win::SendMessage(tabs, win::TCM_SETCURFOCUS, 3, 0);
    EXPECT_TRUE(win::IsWindowVisible(inspect));
    EXPECT_FALSE(win::IsWindowVisible(settings));
    win::SendMessage(tabs, win::TCM_SETCURFOCUS, 1, 0);
    EXPECT_FALSE(win::IsWindowVisible(inspect));
    EXPECT_TRUE(win::IsWindowVisible(settings));
    EXPECT_EQ(win::SendMessage(tabs, win::TCM_GETCURSEL, 0, 0), 1);

    // The Connect button is checked while the camera is linked.
    const win::HWND setup = win::FindWindowEx(dialog, 0, "#32770", "Setup");
    const win::HWND connect = win::FindWindowEx(setup, 0, "Button", "&Connect");
    EXPECT_EQ(win::SendMessage(connect, win::BM_GETSTATE, 0, 0) & win::BST_CHECKED, 0);
    cam->SetLinkEnabled(true);
    EXPECT_EQ(win::SendMessage(connect, win::BM_GETSTATE, 0, 0) & win::BST_CHECKED,
              win::BST_CHECKED);
    cam->SetLinkEnabled(false);
    EXPECT_EQ(win::SendMessage(connect, win::BM_GETSTATE, 0, 0), 0);

    // CCDSoft's main window and its camera-control dialog.
    vb::CreateObject<ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    Advance(CCDSoft().program.launchDelayMs);
    const std::string title = win::GetWindowText(CCDSoft().MainWindow());
    EXPECT_NE(title.find("CCDSoft"), std::string::npos);
    EXPECT_NE(title.find("Imager"), std::string::npos);
    EXPECT_EQ(win::GetParent(CCDSoft().CameraControlWindow()), CCDSoft().MainWindow());

    // A program that quits takes its windows with it.
    MaxIm().program.Quit();
    EXPECT_FALSE(win::IsWindow(dialog));
}

TEST_F(Cameras, ComponentMarkedNotInstalledCannotBeCreatedAndHasNoRegistryEntry) {
    // The installed programs are found the way the programs look for them.
    EXPECT_EQ(GetLocalServerPath("CCDSoft.Camera").toStdString(), CCDSoftProgram::kExePath);
    EXPECT_EQ(GetLocalServerPath("MaxIm.CCDCamera").toStdString(), MaxImProgram::kExePath);
    EXPECT_EQ(GetLocalServerPath("MaxIm.Application").toStdString(), MaxImProgram::kExePath);
    // MaxIm DL keeps the filter of its last exposure below its own key.
    auto cam = LinkedMaxIm();
    cam->Expose(0.1, 1, 2);
    EXPECT_EQ(GetRegSetting("CurrentVersion", "D3130_EXP_FILTER", "").toStdString(), "2");

    SetInstalled("CCDsoft.Camera", false);
    EXPECT_EQ(ErrorNumberOf([] { vb::CreateObject<ICCDSoftCamera>("CCDsoft.Camera"); }),
              vb::kErrCannotCreateObject);
    EXPECT_EQ(GetLocalServerPath("CCDSoft.Camera"), "");
    EXPECT_EQ(GetLocalServerPath("CCDsoft.Image").toStdString(), CCDSoftProgram::kExePath);
    SetInstalled("CCDsoft.Camera", true);
    EXPECT_NO_THROW(vb::CreateObject<ICCDSoftCamera>("CCDsoft.Camera"));
    EXPECT_EQ(GetLocalServerPath("CCDSoft.Camera").toStdString(), CCDSoftProgram::kExePath);

    // The platform setting marks a component absent before the components are registered.
    const std::string ini = vb::ComponentFactory::DefaultInstalledSettingPath();
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
    std::ofstream(ini) << "MaxIm.CCDCamera=0\n";
    vb::ComponentFactory::Instance().LoadInstalledSetting(ini);
    RegisterComponents();
    EXPECT_EQ(GetLocalServerPath("MaxIm.CCDCamera"), "");
    EXPECT_EQ(ErrorNumberOf([] { vb::CreateObject<IMaxImCCDCamera>("MaxIm.CCDCamera"); }),
              vb::kErrCannotCreateObject);
    vb::ComponentFactory::Instance().ClearInstalledMarks();
}
