/*
 * Simulates the CCDSoft camera program's automation objects over the single program state that
 * CCDSoft() returns. Creating any of the three objects through the factory starts the simulated
 * program first. Every member then checks that the object is still served and consults the
 * program's fault table before it touches the shared settings. The camera's TakeImage runs the
 * shared exposure engine, and each completed exposure becomes the program's active image. An image
 * object keeps its own copy of that image: it can edit the copy's pixels and keywords, write it
 * back to the active image, save it as FITS, or plate-solve it. Registration records the servers
 * and the executable's version strings.
 */
#include "platform/sim/CCDSoftSim.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

#include "platform/plate/PinPoint.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimWindows.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Wait.h"
#include "platform/win/FileVersion.h"

namespace sim {
namespace {
using camera::kCCDSoftCameraProgId;
using camera::kCCDSoftImageProgId;

// Class ids under which the three servers are registered in UpdateCCDSoftRegistration.
constexpr const char* kCameraClassId = "{6A1C3E20-5B7D-4F0A-9E21-434344530001}";
constexpr const char* kImageClassId = "{6A1C3E20-5B7D-4F0A-9E21-434344530002}";
constexpr const char* kImage1ClassId = "{6A1C3E20-5B7D-4F0A-9E21-434344530003}";
// A blocking TakeImage polls the camera this often, and gives up this long after the
// exposure should have ended (the camera's own time-out).
constexpr double kBlockingPollMs = 50;
// This time-out counts on top of the delay and the exposure time.
constexpr double kBlockingTimeoutMs = 120000;
// The camera's state while it is not linked.
constexpr int32_t kStateNotLinked = 5;

// Every member goes through Check, so both the served test and any fault set for that member name
// run before the settings are read or changed.
class CCDSoftCamera : public camera::ICCDSoftCamera, ServedObject {
  public:
    CCDSoftCamera() : ServedObject(CCDSoft().program) {}

    void Connect() override {
        CCDSoftProgram& p = Check("Connect");
        // Linking is refused when the program is set to fail, and also while the simulated MaxIm
        // holds the camera.
        if (p.cannotLink)
            vb::Raise(kErrDriver, kCCDSoftCameraProgId, "Unable to connect to the camera");
        // One program holds the camera at a time.
        if (MaxIm().Linked())
            vb::Raise(kErrDriver, kCCDSoftCameraProgId,
                      "Unable to connect to the camera: it is in use by another program");
        p.SetLinked(true);
    }
    void Disconnect() override { Check("Disconnect").SetLinked(false); }
    // Returns 0 while linked; otherwise it returns kStateNotLinked.
    int32_t State() override { return Check("State").Linked() ? 0 : kStateNotLinked; }

    int32_t BinX() override { return Check("BinX").settings.binX; }
    // Only a binning whose "NxN" mode is listed in binModes is accepted.
    void SetBinX(int32_t v) override { Check("BinX").settings.binX = ValidBin(v); }
    int32_t BinY() override { return Check("BinY").settings.binY; }
    void SetBinY(int32_t v) override { Check("BinY").settings.binY = ValidBin(v); }
    int32_t WidthInPixels() override {
        CCDSoftProgram& p = Check("WidthInPixels");
        // This uses whole-number division: a 1000-pixel-wide sensor at bin 3 reports 333.
        return p.SensorWidth() / p.settings.binX;
    }
    int32_t HeightInPixels() override {
        CCDSoftProgram& p = Check("HeightInPixels");
        return p.SensorHeight() / p.settings.binY;
    }
    int32_t SubframeLeft() override { return Check("SubframeLeft").settings.left; }
    // The edges are stored unchecked; FrameOf tests them against the sensor at TakeImage.
    void SetSubframeLeft(int32_t v) override { Check("SubframeLeft").settings.left = v; }
    int32_t SubframeTop() override { return Check("SubframeTop").settings.top; }
    void SetSubframeTop(int32_t v) override { Check("SubframeTop").settings.top = v; }
    int32_t SubframeRight() override { return Check("SubframeRight").settings.right; }
    void SetSubframeRight(int32_t v) override { Check("SubframeRight").settings.right = v; }
    int32_t SubframeBottom() override { return Check("SubframeBottom").settings.bottom; }
    void SetSubframeBottom(int32_t v) override { Check("SubframeBottom").settings.bottom = v; }
    bool Subframe() override { return Check("Subframe").settings.subframe; }
    void SetSubframe(bool v) override { Check("Subframe").settings.subframe = v; }
    double ExposureTime() override { return Check("ExposureTime").settings.exposureSec; }
    void SetExposureTime(double v) override {
        CCDSoftProgram& p = Check("ExposureTime");
        // The negated test also rejects NaN, which fails every comparison.
        if (!(v >= 0)) vb::Raise(kErrDriver, kCCDSoftCameraProgId, "Invalid exposure time");
        p.settings.exposureSec = v;
    }
    int32_t FilterIndexZeroBased() override {
        return Check("FilterIndexZeroBased").settings.filterIndex;
    }
    int32_t Frame() override { return Check("Frame").settings.frame; }
    void SetFrame(int32_t v) override { Check("Frame").settings.frame = v; }
    int32_t Delay() override { return Check("delay").settings.delay; }
    void SetDelay(int32_t v) override { Check("delay").settings.delay = v; }
    int32_t AutoSaveOn() override { return Check("AutoSaveOn").settings.autoSaveOn; }
    void SetAutoSaveOn(int32_t v) override { Check("AutoSaveOn").settings.autoSaveOn = v; }
    int32_t AutoSaveFileFormat() override {
        return Check("AutoSaveFileFormat").settings.autoSaveFileFormat;
    }
    void SetAutoSaveFileFormat(int32_t v) override {
        Check("AutoSaveFileFormat").settings.autoSaveFileFormat = v;
    }
    int32_t ScreenShutter() override { return Check("ScreenShutter").settings.screenShutter; }
    void SetScreenShutter(int32_t v) override { Check("ScreenShutter").settings.screenShutter = v; }
    int32_t ToNewWindow() override { return Check("ToNewWindow").settings.toNewWindow; }
    void SetToNewWindow(int32_t v) override { Check("ToNewWindow").settings.toNewWindow = v; }
    int32_t Series() override { return Check("Series").settings.series; }
    void SetSeries(int32_t v) override { Check("Series").settings.series = v; }
    int32_t ImageReduction() override { return Check("ImageReduction").settings.imageReduction; }
    void SetImageReduction(int32_t v) override {
        Check("ImageReduction").settings.imageReduction = v;
    }
    int32_t lnumberbins() override {
        return static_cast<int32_t>(Check("lnumberbins").binModes.size());
    }
    std::string szBinModeFromIndex(int32_t index) override {
        CCDSoftProgram& p = Check("szBinModeFromIndex");
        if (index < 0 || index >= static_cast<int32_t>(p.binModes.size()))
            vb::Raise(kErrDriver, kCCDSoftCameraProgId, "Invalid bin mode index");
        // Indices count from 0, so index 1 gives "2x2" in the default list.
        return p.binModes[static_cast<size_t>(index)];
    }

    // With asyncUnsupported set, both the getter and the setter raise 438, like a missing member.
    bool Asynchronous() override { return Async("Asynchronous").settings.asynchronous; }
    void SetAsynchronous(bool v) override { Async("Asynchronous").settings.asynchronous = v; }

    void TakeImage() override {
        CCDSoftProgram& p = Check("TakeImage");
        if (!p.Linked()) vb::Raise(kErrDriver, kCCDSoftCameraProgId, "The camera is not connected");
        if (p.exposure.Busy()) vb::Raise(kErrDriver, kCCDSoftCameraProgId, "The camera is busy");
        p.exposure.Start(FrameOf(p), p.settings.delay, true, p.settings.filterIndex);
        // Asynchronous callers return here and follow the exposure through IsExposureComplete or
        // ExposureStatus.
        if (p.settings.asynchronous) return;
        // Blocking: the call returns with the image, or when the camera gives up.
        const double limit = vb::Clock::Instance().NowMs() +
                             (p.settings.delay + p.settings.exposureSec) * 1000.0 +
                             kBlockingTimeoutMs;
        // Reaching the limit only ends the loop; the only error raised afterwards is for an
        // aborted phase.
        while (p.exposure.Busy() && vb::Clock::Instance().NowMs() < limit)
            vb::WaitMilliseconds(kBlockingPollMs);
        if (p.exposure.GetPhase() == ExposureEngine::Phase::Aborted)
            vb::Raise(camera::kErrExposureAborted, kCCDSoftCameraProgId, "Exposure aborted");
    }
    bool IsExposureComplete() override {
        const ExposureEngine::Phase phase = Check("IsExposureComplete").exposure.GetPhase();
        // An aborted exposure raises 65535 rather than returning false; only the Complete phase
        // returns true.
        if (phase == ExposureEngine::Phase::Aborted)
            vb::Raise(camera::kErrExposureAborted, kCCDSoftCameraProgId, "Exposure aborted");
        return phase == ExposureEngine::Phase::Complete;
    }
    std::string ExposureStatus() override {
        using P = ExposureEngine::Phase;
        CCDSoftProgram& p = Check("ExposureStatus");
        switch (p.exposure.GetPhase()) {
            case P::Exposing: {
                char buf[96];
                std::snprintf(buf, sizeof buf, "Exposing %s Frame (%.1f seconds left)",
                              p.settings.frame == camera::kCCDSoftDarkFrame ? "Dark" : "Light",
                              p.exposure.SecondsLeft());
                return buf;
            }
            case P::Delay:
                return "Waiting to expose";
            case P::AwaitingDownload:
            case P::Downloading:
                return "Downloading";
            case P::Aborted:
                return "Exposure aborted";
            // Every other phase reports "Ready".
            default:
                return "Ready";
        }
    }
    void Abort() override { Check("Abort").exposure.Abort(); }

  private:
    // Raises when the object is no longer served, then applies any fault set for this member; it
    // returns the shared program state.
    CCDSoftProgram& Check(const char* member) const {
        CheckServed(kCCDSoftCameraProgId);
        CCDSoft().faults.Check(member, kCCDSoftCameraProgId);
        return CCDSoft();
    }
    static int32_t ValidBin(int32_t v) {
        // A bin of 2, for example, must appear as "2x2".
        const std::string mode = std::to_string(v) + "x" + std::to_string(v);
        for (const std::string& m : CCDSoft().binModes)
            if (m == mode) return v;
        vb::Raise(kErrDriver, kCCDSoftCameraProgId, "Binning " + mode + " is not available");
    }
    CCDSoftProgram& Async(const char* member) const {
        CCDSoftProgram& p = Check(member);
        if (p.asyncUnsupported)
            vb::Raise(vb::kErrMethodNotSupported, kCCDSoftCameraProgId,
                      "Object doesn't support this property or method");
        return p;
    }
    // Converts the unbinned edges into binned start and size. Example: bin 2 with left 100, top
    // 50, right 900 and bottom 650 gives start (50, 25) and size 400 by 300.
    static FrameParams FrameOf(CCDSoftProgram& p) {
        const CCDSoftProgram::Settings& s = p.settings;
        // The camera's modes bin both axes alike ("1x1", "2x2", ...).
        if (s.binX != s.binY)
            vb::Raise(kErrDriver, kCCDSoftCameraProgId,
                      "Binning " + std::to_string(s.binX) + "x" + std::to_string(s.binY) +
                          " is not available");
        std::optional<FrameParams> f;
        if (s.subframe)
            f = FitFrameToSensor(s.binX, s.left / s.binX, s.top / s.binY,
                                 (s.right - s.left) / s.binX, (s.bottom - s.top) / s.binY,
                                 p.SensorWidth(), p.SensorHeight());
        else
            f = FitFrameToSensor(s.binX, 0, 0, p.SensorWidth(), p.SensorHeight(), p.SensorWidth(),
                                 p.SensorHeight());
        if (!f) vb::Raise(kErrDriver, kCCDSoftCameraProgId, "The sub-frame is off the sensor");
        // A bias frame runs dark with a zero exposure; a dark frame runs dark with the set time;
        // every other frame type is a light frame.
        const bool bias = s.frame == camera::kCCDSoftBiasFrame;
        f->light = s.frame != camera::kCCDSoftDarkFrame && !bias;
        f->exposureSec = bias ? 0.0 : s.exposureSec;
        return *f;
    }
};

// An image object that works on its own copy of an image; progId_ is the source named in its
// errors.
class CCDSoftImage : public camera::ICCDSoftImage, ServedObject {
  public:
    explicit CCDSoftImage(const char* progId) : ServedObject(CCDSoft().program), progId_(progId) {}

    void AttachToActiveImager() override { Attach("AttachToActiveImager"); }
    void AttachToActive() override { Attach("AttachToActive"); }
    void SetActive() override {
        Check("SetActive", progId_);
        // Makes this object's copy the program's active image; it does nothing while unattached.
        if (image_) CCDSoft().activeImage = image_;
    }
    camera::PixelArray DataArray() override { return ToPixelArray(Attached("DataArray").image); }
    void SetDataArray(const camera::PixelArray& pixels) override {
        CapturedImage& img = Attached("DataArray");
        img.image = FromPixelArray(pixels);
        // Only an object attached through Attach writes its edits back, so image objects that
        // attach later see them.
        if (attachedToActive_) CCDSoft().activeImage = img;
    }
    int32_t Width() override { return Attached("Width").image.width; }
    int32_t Height() override { return Attached("Height").image.height; }
    bool ModifiedFlag() override {
        Check("ModifiedFlag", progId_);
        return modified_;
    }
    void SetModifiedFlag(bool v) override {
        Check("ModifiedFlag", progId_);
        modified_ = v;
    }
    std::string Path() override {
        Check("Path", progId_);
        return path_;
    }
    void SetPath(const std::string& path) override {
        Check("Path", progId_);
        path_ = path;
    }
    void Save() override {
        const CapturedImage& img = Attached("Save");
        std::string why;
        // Writes 16-bit FITS to path_ with the merged cards; why receives the reason on failure.
        if (!WriteFits16(path_, img.image.width, img.image.height, img.image.pixels, Cards(img),
                         &why))
            vb::Raise(kErrDriver, progId_, "Cannot save the image: " + why);
    }
    camera::FitsValue FITSKeyword(const std::string& name) override {
        const CapturedImage& img = Attached("FITSKeyword");
        // The lookup ignores case and also sees the camera's own cards.
        for (const FitsCard& c : Cards(img))
            if (SameKey(c.key, name)) return c.value;
        vb::Raise(kErrDriver, progId_, "The image has no FITS keyword " + name);
    }
    void SetFITSKeyword(const std::string& name, const camera::FitsValue& value) override {
        CapturedImage& img = Attached("FITSKeyword");
        // The name is stored in upper case and replaces any card of the same key.
        SetKeyword(img, {Upper(name), value, ""});
        if (attachedToActive_) CCDSoft().activeImage = img;
    }
    double ScaleInArcsecondsPerPixel() override {
        Check("ScaleInArcsecondsPerPixel", progId_);
        return scale_;
    }
    void SetScaleInArcsecondsPerPixel(double v) override {
        Check("ScaleInArcsecondsPerPixel", progId_);
        scale_ = v;
    }
    void InsertWCS() override {
        CapturedImage& img = Attached("InsertWCS");
        // The negated test rejects the unset 0, negative scales and NaN.
        if (!(scale_ > 0)) vb::Raise(kErrDriver, progId_, "Image link: the image scale is not set");
        // The position to search near: the keywords as the caller left them.
        double ra = 0, dec = 0;
        // Returns the keyword's text, or an empty string when it is missing or not text, which
        // makes the parse below fail. Set keywords override the camera's, because Cards merges
        // them.
        const auto text = [&](const char* key) {
            for (const FitsCard& c : Cards(img))
                if (SameKey(c.key, key) && std::holds_alternative<std::string>(c.value))
                    return std::get<std::string>(c.value);
            return std::string();
        };
        if (!ParseSexagesimal(text("OBJCTRA"), ra) || !ParseSexagesimal(text("OBJCTDEC"), dec))
            vb::Raise(kErrDriver, progId_, "Image link: the image has no position to search near");
        FrameSolve f;
        f.width = img.image.width;
        f.height = img.image.height;
        std::vector<float> pixels(img.image.pixels.begin(), img.image.pixels.end());
        // A star covers at least two pixels above the detection limit; a single one is noise
        // or a hot pixel, which no catalogue holds and which only weakens the match.
        DetectSettings detect;
        detect.minimumStarSizePx = 2;
        f.stars = DetectStars(pixels, f.width, f.height, detect);
        f.hintRaHours = ra;
        f.hintDecDeg = dec;
        f.scaleArcsec = scale_;
        f.expansion = 0.3;
        std::atomic<bool> stop{false};
        f.stop = &stop;
        // The poll serves window messages and turns the program's stop request into the flag that
        // SolveFrame watches.
        f.poll = [&stop] {
            vb::DoEvents();
            if (plate::StopRequested()) stop = true;
        };
        const SolveResult r = SolveFrame(f, progId_);
        if (!r.solved)
            vb::Raise(
                kErrDriver, progId_,
                r.noStars ? "Image link failed: no stars" : "Image link failed: no match found");
        // Solution keywords replace any cards of the same name already on the image.
        for (const FitsCard& c : SolutionCards(r.solution)) SetKeyword(img, c);
        if (attachedToActive_) CCDSoft().activeImage = img;
    }

  private:
    static std::string Upper(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return s;
    }
    static bool SameKey(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }
    static void SetKeyword(CapturedImage& img, const FitsCard& card) {
        // Replacing in place keeps the card order; a new key is appended.
        for (FitsCard& c : img.keywords)
            if (SameKey(c.key, card.key)) {
                c = card;
                return;
            }
        img.keywords.push_back(card);
    }
    // The camera program's cards, with the keywords set on the image in their place or
    // after them.
    static std::vector<FitsCard> Cards(const CapturedImage& img) {
        // The camera's cards come first; set keywords follow in the order they were set.
        std::vector<FitsCard> cards = CameraFitsCards(img, CCDSoftProgram::kSoftwareName);
        for (const FitsCard& k : img.keywords) {
            auto it = std::find_if(cards.begin(), cards.end(),
                                   [&](const FitsCard& c) { return SameKey(c.key, k.key); });
            if (it != cards.end()) {
                // Only the value changes; the camera card keeps its key spelling and comment.
                it->value = k.value;
            } else {
                cards.push_back(k);
            }
        }
        return cards;
    }
    CCDSoftProgram& Check(const char* member, const char* source) const {
        CheckServed(source);
        CCDSoft().faults.Check(member, source);
        return CCDSoft();
    }
    void Attach(const char* member) {
        CCDSoftProgram& p = Check(member, progId_);
        // Attaching needs an image from a completed exposure or from SetActive.
        if (!p.activeImage) vb::Raise(kErrDriver, progId_, "There is no active image");
        image_ = p.activeImage;
        attachedToActive_ = true;
    }
    // Members that need image data raise until Attach has filled image_.
    CapturedImage& Attached(const char* member) {
        Check(member, progId_);
        if (!image_) vb::Raise(kErrDriver, progId_, "The image object is not attached to an image");
        return *image_;
    }

    const char* progId_;
    // Empty until Attach; set, it holds this object's own CapturedImage.
    std::optional<CapturedImage> image_;
    bool attachedToActive_ = false;
    bool modified_ = false;
    std::string path_;
    // 0 means not set, and InsertWCS refuses it.
    double scale_ = 0;
};
}  // namespace

// A single program state per process, created on first use.
CCDSoftProgram& CCDSoft() {
    static CCDSoftProgram program;
    return program;
}

CCDSoftProgram::CCDSoftProgram() {
    program.showWindows = [this](int showCmd) { ShowWindows(showCmd); };
    // On quit, the link, any exposure and the window handles are cleared.
    program.onQuit = [this] {
        linked_ = false;
        exposure.Reset();
        main_ = cameraControl_ = 0;
    };
    // Each completed exposure becomes the active image that image objects attach to.
    exposure.onComplete = [this] { activeImage = exposure.LastImage(); };
    Reset();
}

void CCDSoftProgram::Reset() {
    // Quitting first runs onQuit, so the link and windows are cleared before the defaults return.
    program.Quit();
    binModes = {"1x1", "2x2", "3x3"};
    cannotLink = asyncUnsupported = false;
    productVersion = kProductVersion;
    faults.ClearAll();
    exposure.Reset();
    exposure.ForgetLastImage();
    exposure.stuckDownload = false;
    exposure.abortNextExposures = 0;
    program.launchDelayMs = 1500;
    program.neverShowsWindows = false;
    settings = Settings{};
    // By default the sub-frame edges cover the whole sensor, with right and bottom just past it.
    settings.right = SensorWidth();
    settings.bottom = SensorHeight();
    activeImage.reset();
}

void CCDSoftProgram::SetLinked(bool linked) {
    // Unlinking aborts any exposure in progress.
    if (!linked) exposure.Abort();
    linked_ = linked;
}

int32_t CCDSoftProgram::SensorWidth() const {
    // The sensor size comes from the World camera, so WidthInPixels and HeightInPixels follow
    // changes made there.
    return World::Instance().Camera().widthPx;
}
int32_t CCDSoftProgram::SensorHeight() const {
    return World::Instance().Camera().heightPx;
}

void CCDSoftProgram::ShowWindows(int showCmd) {
    WindowMaker make(program.ProcessId(), program.ThreadId());
    main_ = make.TopLevel("CCDSoftMainFrame", "CCDSoft - Imager", 80, 60, 1000, 700, showCmd);
    FollowedByImageWindow(main_, ImageViewer::Program::CCDSoft);
    // The camera-control window is owned by the main window and is shown without activation.
    cameraControl_ =
        make.TopLevel("#32770", "Camera Control", 1100, 80, 320, 400, win::SW_SHOWNA, main_);
}

void RegisterCCDSoft() {
    vb::ComponentFactory& f = vb::ComponentFactory::Instance();
    // Wraps each maker so that creating any of the objects starts the program before the object is
    // made.
    auto serve = [](auto make) {
        return [make] {
            CCDSoft().program.Start(win::SW_SHOWNOACTIVATE);
            return make();
        };
    };
    f.Register(kCCDSoftCameraProgId,
               serve([] { return vb::ComPtr(std::make_shared<CCDSoftCamera>()); }));
    f.Register(kCCDSoftImageProgId, serve([] {
                   return vb::ComPtr(std::make_shared<CCDSoftImage>(kCCDSoftImageProgId));
               }));
    f.Register(camera::kCCDSoftImage1ProgId, serve([] {
                   return vb::ComPtr(std::make_shared<CCDSoftImage>(camera::kCCDSoftImage1ProgId));
               }));
    CCDSoft().program.RegisterExecutable();
    win::RegisterFileVersion(CCDSoftProgram::kExePath, [] {
        return win::VersionStrings{{"CompanyName", "Software Bisque"},
                                   {"FileDescription", "CCDSoft"},
                                   {"ProductName", "CCDSoft"},
                                   {"FileVersion", CCDSoft().productVersion},
                                   {"ProductVersion", CCDSoft().productVersion}};
    });
    // The servers are registered as installed or not, by what the factory reports for each name.
    UpdateCCDSoftRegistration();
}

void UpdateCCDSoftRegistration() {
    const vb::ComponentFactory& f = vb::ComponentFactory::Instance();
    const std::string exe = CCDSoftProgram::kExePath;
    RegisterServer(kCCDSoftCameraProgId, kCameraClassId, exe, f.IsInstalled(kCCDSoftCameraProgId));
    RegisterServer(kCCDSoftImageProgId, kImageClassId, exe, f.IsInstalled(kCCDSoftImageProgId));
    RegisterServer(camera::kCCDSoftImage1ProgId, kImage1ClassId, exe,
                   f.IsInstalled(camera::kCCDSoftImage1ProgId));
}

}  // namespace sim
