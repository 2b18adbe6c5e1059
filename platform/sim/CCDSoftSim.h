#pragma once
// The simulated CCDSoft: its camera and image objects ("CCDsoft.Camera", "CCDsoft.Image",
// "CCDsoft.Image.1"), its main window and camera-control dialog in the desktop model, and
// its registry entries. The camera keeps the sub-frame as edges in unbinned pixels and
// exposes synchronously or, when asked, asynchronously with polling.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/CCDSoft.h"
#include "platform/sim/ExposureEngine.h"
#include "platform/sim/MemberFaults.h"
#include "platform/sim/SimProgram.h"
#include "platform/win/Desktop.h"

namespace sim {

class CCDSoftProgram {
  public:
    static constexpr const char* kExePath = "/opt/observatory-sim/ccdsoft/CCDSoft";
    static constexpr const char* kSoftwareName = "CCDSoft Version 5";
    // The product version in its executable's version resource, in the program's comma form.
    static constexpr const char* kProductVersion = "5, 00, 73, 1";

    struct Settings {
        int32_t binX = 1;
        int32_t binY = 1;
        int32_t left = 0;  // unbinned edges; right and bottom just past the frame
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool subframe = false;
        double exposureSec = 1.0;
        int32_t frame = camera::kCCDSoftLightFrame;
        int32_t delay = 0;
        int32_t autoSaveOn = 0;
        int32_t autoSaveFileFormat = 0;
        int32_t screenShutter = 0;
        int32_t toNewWindow = 0;
        int32_t series = 1;
        int32_t imageReduction = 0;
        int32_t filterIndex = 0;
        bool asynchronous = false;
    };

    CCDSoftProgram();

    // Configuration and failure switches.
    std::vector<std::string> binModes = {"1x1", "2x2", "3x3"};
    bool cannotLink = false;        // Connect raises (it does so too while MaxIm holds the camera)
    bool asyncUnsupported = false;  // Asynchronous can be neither read nor set
    std::string productVersion = kProductVersion;
    MemberFaults faults;
    ExposureEngine exposure;
    SimProgram program{kExePath};
    Settings settings;

    void Reset();
    bool Linked() const { return linked_; }
    void SetLinked(bool linked);
    int32_t SensorWidth() const;
    int32_t SensorHeight() const;
    // The image in the active imager window (the last exposure, or what was written to it).
    std::optional<CapturedImage> activeImage;

    win::HWND MainWindow() const { return main_; }
    win::HWND CameraControlWindow() const { return cameraControl_; }

  private:
    void ShowWindows(int showCmd);

    bool linked_ = false;
    win::HWND main_ = 0, cameraControl_ = 0;
};

CCDSoftProgram& CCDSoft();

void RegisterCCDSoft();
void UpdateCCDSoftRegistration();

}  // namespace sim
