#pragma once
// What Brindlecourt's camera tests share: the simulated observatory with a small sensor on
// virtual time, a temporary image folder in the store, and a stand-in of the main window's
// few fields that the camera link reads by name.

#include <QDir>
#include <QTemporaryDir>

#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/vb/Controls.h"
#include "platform/win/Desktop.h"
#include "platform/win/Processes.h"
#include "polaralign/Registry.h"
#include "tests/polaralign/BrindlecourtFixture.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace bctest {

// The main window's exposure fields, as the camera link reads them.
class MainFieldsStandIn : public vb::VbForm {
  public:
    MainFieldsStandIn() : vb::VbForm("frmMain") {
        txtPostExpDelay = new vb::VbTextBox(this, "txtPostExpDelay", "0");
        txtMsgDisplayTime = new vb::VbTextBox(this, "txtMsgDisplayTime", "3");
        chkUseCCDSoftSubFrame = new vb::VbCheckBox(this, "chkUseCCDSoftSubFrame", "Subframe");
    }
    vb::VbTextBox* txtPostExpDelay;
    vb::VbTextBox* txtMsgDisplayTime;
    vb::VbCheckBox* chkUseCCDSoftSubFrame;
};

inline sim::WorldConfig SmallSky() {
    sim::WorldConfig c;
    c.camera.widthPx = 480;
    c.camera.heightPx = 360;
    c.pointingRaHours = 5.9;
    c.pointingDecDeg = 22.0;
    return c;
}

class CameraTest : public BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        sim::RegisterComponents();
        ResetObservatoryInFocus(SmallSky());
        imageFolder = dir.filePath("Images");
        QDir().mkpath(imageFolder);
        brindlecourt::SaveRegSetting(brindlecourt::keys::ImagePath, imageFolder);
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        sim::ResetObservatory();
        win::Desktop::Instance().Reset();
        vb::Clock::Instance().CancelAll();
        ResetProgramWindows();
        BrindlecourtTest::TearDown();
    }

    // A camera program chosen, running with its windows up, and its camera linked.
    static void UseMaxIm(const std::string& version = "5.24") {
        sim::MaxIm().version = version;
        strImagingSoftware = kMaxIm;
        objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        objMaxImCamera->SetLinkEnabled(true);
        AdvanceSeconds(2);
    }
    static void UseCCDSoft() {
        strImagingSoftware = kCCDSoft;
        objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
        objCCDSoftCamera->Connect();
        AdvanceSeconds(2);
    }
    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    // Sets a flag (the stop request, the closing) after the given time, as a click would.
    static void SetAfter(double seconds, bool& flag) {
        vb::Clock::Instance().CallAfter(seconds * 1000, [&flag] { flag = true; });
    }
    static bool Logged(const QString& line) { return LogMessages().contains(line); }

    QTemporaryDir dir;
    QString imageFolder;
};

}  // namespace bctest
