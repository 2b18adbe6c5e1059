/*
 * Runs each exposure through its phases with at most one clock timer pending at a time. Start
 * either waits out a delay or begins at once. BeginExposure fixes the header facts and schedules
 * the end, or a self-abort. EndExposure renders the frame, then downloads at once or waits for
 * StartDownload, and EndDownload moves the pending image into the last image and calls onComplete.
 * Abort and Reset cancel the timer and drop the pending image, but both keep the last image.
 */
#include "platform/sim/ExposureEngine.h"

#include <algorithm>

#include "platform/sim/World.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/vb/Clock.h"

namespace sim {

ExposureEngine::~ExposureEngine() {
    Cancel();
}

bool ExposureEngine::Busy() const {
    return phase_ == Phase::Delay || phase_ == Phase::Exposing ||
           phase_ == Phase::AwaitingDownload || phase_ == Phase::Downloading;
}

double ExposureEngine::SecondsLeft() const {
    if (phase_ != Phase::Exposing) return 0;
    return std::max(0.0, (exposureEndMs_ - vb::Clock::Instance().NowMs()) / 1000.0);
}

// Cancelling first means a new step always replaces any earlier one, so two steps can never be
// pending together.
void ExposureEngine::Schedule(double delayMs, void (ExposureEngine::*step)()) {
    Cancel();
    timer_ = vb::Clock::Instance().CallAfter(delayMs, [this, step] {
        // Cleared before the step runs, so a step that schedules the next one does not try to
        // cancel the timer that has just fired.
        timer_ = 0;
        (this->*step)();
    });
}

void ExposureEngine::Cancel() {
    if (timer_) vb::Clock::Instance().Cancel(timer_);
    timer_ = 0;
}

void ExposureEngine::Start(const FrameParams& frame, double delaySec, bool autoDownload,
                           int filter) {
    frame_ = frame;
    autoDownload_ = autoDownload;
    filter_ = filter;
    // Drops any image left pending by an earlier exposure; the last finished image is kept.
    pending_.reset();
    if (delaySec > 0) {
        phase_ = Phase::Delay;
        Schedule(delaySec * 1000.0, &ExposureEngine::BeginExposure);
    } else {
        BeginExposure();
    }
}

void ExposureEngine::BeginExposure() {
    World& w = World::Instance();
    CapturedImage c;
    c.frame = frame_;
    c.dateObs = vb::Clock::Instance().UtcNow().toString("yyyy-MM-ddThh:mm:ss").toStdString();
    // The header carries what the telescope reports, not where it really looks.
    c.raHours = w.Mount().ReportedRaHours();
    c.decDeg = w.Mount().ReportedDecDeg();
    c.filter = filter_;
    pending_ = std::move(c);
    phase_ = Phase::Exposing;
    // A negative exposure time counts as zero. For example, 2.5 s gives 2500 ms.
    const double ms = std::max(0.0, frame_.exposureSec) * 1000.0;
    exposureEndMs_ = vb::Clock::Instance().NowMs() + ms;
    // With this failure switch the exposure aborts itself half way instead of ending, e.g. at 5 s
    // of a 10 s exposure, and the counter drops by one per exposure.
    if (abortNextExposures > 0) {
        --abortNextExposures;
        Schedule(ms / 2, &ExposureEngine::Abort);
        return;
    }
    Schedule(ms, &ExposureEngine::EndExposure);
}

void ExposureEngine::EndExposure() {
    // The frame is rendered only now, at the end, while its date and telescope position were fixed
    // when the exposure began.
    pending_->image = World::Instance().RenderFrame(frame_);
    pending_->frameNumber = World::Instance().FramesRendered();
    if (autoDownload_) {
        BeginDownload();
    } else {
        phase_ = Phase::AwaitingDownload;
    }
}

void ExposureEngine::StartDownload() {
    // Ignored in every other phase, so calling it early, twice or with automatic download does
    // nothing.
    if (phase_ == Phase::AwaitingDownload) BeginDownload();
}

void ExposureEngine::BeginDownload() {
    phase_ = Phase::Downloading;
    // With the stuck switch the phase stays Downloading with no timer, so Busy stays true until
    // Abort or Reset.
    if (stuckDownload) return;
    // Time scales with the frame. A 1000x1000 frame is one megapixel, giving 1500 ms at the
    // default rate, and a 100x100 frame (15 ms) is raised to the 100 ms minimum.
    const double megapixels = static_cast<double>(frame_.numX) * frame_.numY / 1.0e6;
    Schedule(std::max(kMinDownloadMs, megapixels * downloadMsPerMegapixel),
             &ExposureEngine::EndDownload);
}

void ExposureEngine::EndDownload() {
    last_ = std::move(pending_);
    // A moved-from optional still holds a value, so it is reset to leave nothing pending.
    pending_.reset();
    phase_ = Phase::Complete;
    if (onComplete) onComplete();
}

void ExposureEngine::Abort() {
    // When idle, complete or already aborted, nothing changes.
    if (!Busy()) return;
    Cancel();
    pending_.reset();
    phase_ = Phase::Aborted;
}

void ExposureEngine::Reset() {
    Cancel();
    pending_.reset();
    phase_ = Phase::Idle;
}

std::optional<FrameParams> FitFrameToSensor(int bin, int startX, int startY, int numX, int numY,
                                            int sensorWidth, int sensorHeight) {
    if (bin < 1 || startX < 0 || startY < 0 || numX < 1 || numY < 1) return std::nullopt;
    FrameParams f;
    f.bin = bin;
    f.startX = startX;
    f.startY = startY;
    // Width is cut to the binned sensor. A 3000-pixel sensor at bin 2 has 1500 columns, so startX
    // 1400 with numX 200 becomes 100, and a start at or past 1500 gives nullopt.
    f.numX = std::min(numX, sensorWidth / bin - startX);
    f.numY = std::min(numY, sensorHeight / bin - startY);
    if (f.numX < 1 || f.numY < 1) return std::nullopt;
    return f;
}

std::vector<FitsCard> CameraFitsCards(const CapturedImage& c, const std::string& software) {
    const World& w = World::Instance();
    const CameraGeometry cam = w.Camera();
    // The pixel size grows with binning, e.g. 9 µm at bin 2 is written as 18.
    const double binnedPixelUm = cam.pixelSizeUm * c.frame.bin;
    return {
        {"DATE-OBS", c.dateObs, "UTC start of the exposure"},
        {"EXPTIME", c.frame.exposureSec, "exposure time in seconds"},
        {"EXPOSURE", c.frame.exposureSec, "exposure time in seconds"},
        {"XBINNING", static_cast<int64_t>(c.frame.bin), "binning factor in width"},
        {"YBINNING", static_cast<int64_t>(c.frame.bin), "binning factor in height"},
        {"XPIXSZ", binnedPixelUm, "pixel width in microns, binning included"},
        {"YPIXSZ", binnedPixelUm, "pixel height in microns, binning included"},
        {"XORGSUBF", static_cast<int64_t>(c.frame.startX), "sub-frame origin on x axis"},
        {"YORGSUBF", static_cast<int64_t>(c.frame.startY), "sub-frame origin on y axis"},
        {"FOCALLEN", w.Config().optics.focalLengthMm, "focal length in mm"},
        {"APTDIA", w.Config().optics.apertureMm, "aperture diameter in mm"},
        {"OBJCTRA", SexagesimalHours(c.raHours), "telescope right ascension"},
        {"OBJCTDEC", SexagesimalDegrees(c.decDeg), "telescope declination"},
        {"IMAGETYP", std::string(c.frame.light ? "Light Frame" : "Dark Frame"), "frame type"},
        {"FILTER", static_cast<int64_t>(c.filter), "filter number"},
        {"INSTRUME", std::string("Simulated CCD"), "camera"},
        {"SWCREATE", software, "program that wrote the file"},
    };
}

}  // namespace sim
