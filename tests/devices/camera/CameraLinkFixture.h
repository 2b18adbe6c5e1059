#pragma once
// What the imaging-software link's tests share: the simulated observatory with a small
// sensor on virtual time, the timed wait, recorded log lines and pop-ups, a temporary System
// file and image folder, and a stand-in of the main window's few controls that the link
// reads by name.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>

#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "platform/ascom/Util.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/win/Desktop.h"
#include "tests/support/FakeServices.h"
#include "vcurve/VCurveState.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "{" << list.join(" | ").toStdString() << "}";
}

namespace cameratest {

// The main window as far as the link reads and presses it. Its camera-program options store
// the choice and launch the program, as the main window's do.
class MainWindowStandIn : public vb::VbForm {
  public:
    MainWindowStandIn() : vb::VbForm("frmMain") {
        optMaxIm = new vb::VbOptionButton(this, "optMaxIm", "MaxIm DL");
        optCCDSoft = new vb::VbOptionButton(this, "optCCDSoft", "CCDSoft");
        optMaxIm->OnClick([] { Choose(kMaxIm, LaunchMaxIm); });
        optCCDSoft->OnClick([] { Choose(kCCDSoft, LaunchCCDSoft); });
        cmbTgtStarBin = new vb::VbComboBox(this, "cmbTgtStarBin");
        mnuFile = new vb::VbMenu(this, "mnuFile", "&File");
        mnuFileSaveImagesAutofocus =
            new vb::VbMenu(this, "mnuFileSaveImagesAutofocus", "Autofocus", mnuFile);
        mnuFileSaveImagesVCurve =
            new vb::VbMenu(this, "mnuFileSaveImagesVCurve", "VCurve", mnuFile);
    }
    static void Choose(const char* software, void (*launch)()) {
        strImagingSoftware = software;
        Services().SaveProfileValue("ImagingSoftware", software);
        launch();
    }
    vb::VbOptionButton* optMaxIm;
    vb::VbOptionButton* optCCDSoft;
    vb::VbComboBox* cmbTgtStarBin;
    vb::VbMenu* mnuFile;
    vb::VbMenu* mnuFileSaveImagesAutofocus;
    vb::VbMenu* mnuFileSaveImagesVCurve;
};

// A sensor small enough to render fast.
inline constexpr int kSensorWidth = 400;
inline constexpr int kSensorHeight = 300;

inline sim::WorldConfig SmallWorld() {
    sim::WorldConfig c;
    c.seed = 20260314;
    c.camera.widthPx = kSensorWidth;
    c.camera.heightPx = kSensorHeight;
    c.pointingRaHours = 5.9;
    c.pointingDecDeg = 22.0;
    return c;
}

class CameraLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory(SmallWorld());
        strSystemIniFile = dir.filePath("MySystem.ini");
        strImagePath = dir.filePath("Images");
        QDir().mkpath(strImagePath);
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        sim::ResetObservatory();
        win::Desktop::Instance().Reset();
        vb::Clock::Instance().CancelAll();
        ResetCameraLink();
        ResetProgramWindows();
        objAscomUtil.reset();
    }

    // A camera program chosen, running (its windows up) and its camera linked.
    // One program holds the camera at a time: each first takes it from the other, as the
    // user would by disconnecting there.
    static void UseMaxIm(const std::string& version = "5.24") {
        sim::CCDSoft().SetLinked(false);
        sim::MaxIm().version = version;
        strImagingSoftware = kMaxIm;
        objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        objMaxImApplication =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        objMaxImCamera->SetLinkEnabled(true);
        AdvanceSeconds(2);
    }
    static void UseCCDSoft() {
        sim::MaxIm().SetLinked(false);
        strImagingSoftware = kCCDSoft;
        objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
        objCCDSoftCamera->Connect();
        AdvanceSeconds(2);
    }

    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    // Sets the stop request, as the Stop button does, after the given time.
    void StopAfter(double seconds) {
        vb::Clock::Instance().CallAfter(seconds * 1000, [this] { services.stop = true; });
    }

    kvtest::FakeServices services;
    QTemporaryDir dir;
};

}  // namespace cameratest
