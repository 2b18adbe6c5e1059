#pragma once
// The simulated MaxIm DL: its camera, application and document objects ("MaxIm.CCDCamera",
// "MaxIm.Application", "MaxIm.Document"), its main window and camera-control dialog in the
// desktop model, and its registry entries. Exposures run on the program clock and are
// rendered from the world. Before version 5 the dialog is titled "MaxIm CCD", from 5 on
// "Camera Control"; its Settings page shows the sub-frame and binning under one of three
// sets of labels, and its Setup page has the Connect button.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/MaxIm.h"
#include "platform/sim/ExposureEngine.h"
#include "platform/sim/MemberFaults.h"
#include "platform/sim/SimProgram.h"
#include "platform/win/Desktop.h"

namespace sim {

class MaxImProgram {
  public:
    static constexpr const char* kExePath = "/opt/observatory-sim/maxim/MaxIm_DL";
    static constexpr const char* kSoftwareName = "MaxIm DL";
    // Tabs of the camera-control dialog, in order.
    enum Tab { kExposeTab = 0, kSettingsTab = 1, kGuideTab = 2, kInspectTab = 3, kSetupTab = 4 };
    // The labels of the Settings page: "X Offset"/"Y Offset", "Left"/"Top", or the
    // ampersand set "&Left"/"&Top"/"&Width"/"&Height"/"&X"/"&Y"/"&Binning".
    enum class LabelStyle { Offsets, LeftTop, Ampersand };

    struct Settings {
        int16_t binX = 1;
        int16_t binY = 1;
        int32_t startX = 0;  // binned pixels
        int32_t startY = 0;
        int32_t numX = 0;
        int32_t numY = 0;
        double exposureSec = 1.0;
    };

    MaxImProgram();

    // Configuration and failure switches (set before the program starts where windows are
    // concerned).
    std::string version = "5.24";
    LabelStyle labelStyle = LabelStyle::Offsets;
    bool powerOfTwoBinning = false;
    bool xyBinning = true;
    int16_t maxBin = 4;
    // LinkEnabled = True leaves the camera unlinked (it does so too while CCDSoft holds it).
    bool cannotLink = false;
    bool exposeFails = false;  // Expose answers False
    MemberFaults faults;       // any member may be made to raise
    ExposureEngine exposure;   // stuckDownload, abortNextExposures
    SimProgram program{kExePath};

    // Back to a fresh, stopped program with default settings and switches.
    void Reset();

    bool Linked() const { return linked_; }
    void SetLinked(bool linked);
    const Settings& CurrentSettings() const { return settings_; }
    // Sets the sub-frame, binning and exposure as the user would in the dialog.
    void SetSettings(const Settings& s);
    int16_t filter = 0;
    // The copy kept by CacheCurrentExposureSettings.
    std::optional<Settings> cachedSettings;
    bool disableAutoShutdown = false;
    bool autoDownload = true;
    int MajorVersion() const;

    // The image shown in the program's current document window (a new one has no click).
    const std::optional<CapturedImage>& Document() const { return document_; }
    void SetDocument(const CapturedImage& image);
    // The user clicks at image pixel (x, y) in the document's window; without a document the
    // click goes nowhere.
    void ClickImage(int32_t x, int32_t y);
    // The document's click state as its MouseNewClick, MouseX and MouseY give it.
    bool TakeNewClick();
    int32_t LastClickX() const { return clickX_; }
    int32_t LastClickY() const { return clickY_; }
    // The document's display stretch: its top, which MaxIm DL sets for each new image from
    // the image itself (the screen stretch) unless autoStretch is off.
    double stretchMax = 0;
    bool autoStretch = true;

    // Windows (0 while the program has not shown them).
    win::HWND MainWindow() const { return main_; }
    win::HWND CameraWindow() const { return camera_; }
    win::HWND TabControl() const { return tabs_; }
    win::HWND Page(Tab tab) const;
    win::HWND ConnectButton() const { return connect_; }
    // The edit box of a Settings or Expose page field, by its label.
    win::HWND FieldEdit(const std::string& label) const;

    // Used by the automation objects.
    int32_t SensorWidth() const;
    int32_t SensorHeight() const;
    void CheckBinning(int32_t bin) const;
    void RequireLink(const char* member);
    void RefreshFields();
    void OnImageComplete();

  private:
    void ShowWindows(int showCmd);
    void ForgetWindows();
    void ApplyField(const std::string& label, const std::string& text);
    std::vector<std::string> SettingsLabels() const;

    bool linked_ = false;
    Settings settings_;
    std::optional<CapturedImage> document_;
    bool newClick_ = false;
    int32_t clickX_ = 0, clickY_ = 0;
    win::HWND main_ = 0, camera_ = 0, tabs_ = 0, connect_ = 0;
    std::vector<win::HWND> pages_;
    std::map<std::string, win::HWND> fields_;
};

MaxImProgram& MaxIm();

// Image pixels as an automation array (x first, from 0) and back.
camera::PixelArray ToPixelArray(const Image& image);
Image FromPixelArray(const camera::PixelArray& pixels);

// Registers the three identifiers with the factory, the executable with the desktop, and
// the registry entries of the identifiers that are installed.
void RegisterMaxIm();
void UpdateMaxImRegistration();

}  // namespace sim
