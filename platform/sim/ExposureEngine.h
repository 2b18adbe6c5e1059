#pragma once
// The timeline of one camera's exposures on the program clock, shared by the simulated
// camera programs: an optional delay, the exposure itself, the download (at once or when
// asked for), then the image. An abort ends it at any point and is reported afterwards as
// the aborted exposure (65535). The frame is rendered from the world when the exposure ends.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/core/FitsFile.h"
#include "platform/sim/core/StarRenderer.h"

namespace sim {

// A finished image and what a camera program writes into its file header.
struct CapturedImage {
    Image image;
    FrameParams frame;
    std::string dateObs;  // exposure start, UTC, "YYYY-MM-DDThh:mm:ss"
    double raHours = 0;   // where the telescope pointed
    double decDeg = 0;
    int filter = 0;
    std::vector<FitsCard> keywords;  // set on the image afterwards; they win at saving
    uint64_t frameNumber = 0;        // the world's frame count once it was rendered
};

class ExposureEngine {
  public:
    enum class Phase { Idle, Delay, Exposing, AwaitingDownload, Downloading, Complete, Aborted };

    // Download time of a full frame: this much per million pixels, at least kMinDownloadMs.
    double downloadMsPerMegapixel = 1500;
    static constexpr double kMinDownloadMs = 100;
    // Failure switches: the download never finishes; the next exposures abort by
    // themselves half way.
    bool stuckDownload = false;
    int abortNextExposures = 0;

    ~ExposureEngine();
    // Starts an exposure of the frame after delaySec; with autoDownload the image is read
    // out as soon as the exposure ends, else at StartDownload.
    void Start(const FrameParams& frame, double delaySec, bool autoDownload, int filter);
    void StartDownload();
    void Abort();
    // Back to idle, forgetting the running exposure but keeping the last image.
    void Reset();
    // No last image, as in a program started afresh.
    void ForgetLastImage() { last_.reset(); }

    Phase GetPhase() const { return phase_; }
    bool Busy() const;
    bool ShutterOpen() const { return phase_ == Phase::Exposing && frame_.light; }
    // Seconds left of the exposure (0 outside it).
    double SecondsLeft() const;
    const std::optional<CapturedImage>& LastImage() const { return last_; }
    void SetLastImage(const CapturedImage& image) { last_ = image; }

    // Called when an image is complete.
    std::function<void()> onComplete;

  private:
    void Schedule(double delayMs, void (ExposureEngine::*step)());
    void Cancel();
    void BeginExposure();
    void EndExposure();
    void BeginDownload();
    void EndDownload();

    Phase phase_ = Phase::Idle;
    FrameParams frame_;
    bool autoDownload_ = true;
    int filter_ = 0;
    int timer_ = 0;
    double exposureEndMs_ = 0;
    std::optional<CapturedImage> pending_;
    std::optional<CapturedImage> last_;
};

// The frame a camera can read of a requested sub-frame (binned pixels), cut to the sensor
// of the given unbinned size; nullopt when nothing of it lies on the sensor.
std::optional<FrameParams> FitFrameToSensor(int bin, int startX, int startY, int numX, int numY,
                                            int sensorWidth, int sensorHeight);

// The header cards a camera program writes (no star list, no focus: nothing the programs
// should find out for themselves).
std::vector<FitsCard> CameraFitsCards(const CapturedImage& image, const std::string& software);

}  // namespace sim
