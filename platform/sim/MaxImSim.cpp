/*
 * Simulates one camera program's automation objects, a camera, an application and a document,
 * which all read and change the single MaxImProgram returned by MaxIm(). Creating any of them
 * through the component factory runs Serve, which starts the program and waits for its windows
 * before handing out the object. Each member first checks that the object is still served and that
 * no member fault is set for it; camera members that need hardware also require the link.
 * Exposures run in the program's ExposureEngine, whose completion makes the last image the current
 * document that document objects and the image window read. The program also builds a
 * desktop-model camera dialog whose edit fields mirror the exposure and sub-frame settings both
 * ways.
 */
#include "platform/sim/MaxImSim.h"

#include <algorithm>
#include <utility>

#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimWindows.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileVersion.h"

namespace sim {
namespace {

// How often an object being created looks whether its starting program is up, milliseconds.
constexpr double kServeStepMs = 50;
using camera::kMaxImCameraProgId;

constexpr const char* kCameraClassId = "{6A1C3E20-5B7D-4F0A-9E21-4D4158494D01}";
constexpr const char* kApplicationClassId = "{6A1C3E20-5B7D-4F0A-9E21-4D4158494D02}";
constexpr const char* kDocumentClassId = "{6A1C3E20-5B7D-4F0A-9E21-4D4158494D03}";
// The user registry key and value under which Expose and UpdateMaxImRegistration store the last
// filter number as text.
constexpr const char* kSettingsKey = "Software\\Diffraction Limited\\MaxIm CCD\\CurrentVersion";
constexpr const char* kFilterValue = "D3130_EXP_FILTER";

// Values within 1e-9 of a whole number are written without decimals, so 3.0000000001 gives "3".
// Others use %g with its six significant digits, so 0.125 gives "0.125".
std::string NumberText(double v) {
    const double r = std::round(v);
    if (std::fabs(v - r) < 1e-9) return std::to_string(static_cast<long long>(r));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Used by Status, so status reads after an abort raise instead of returning a phase.
[[noreturn]] void RaiseAborted(const char* source) {
    vb::Raise(camera::kErrExposureAborted, source, "Exposure aborted");
}

// Holds no state of its own: every member reads or writes MaxIm(), so all camera objects share one
// link, one set of settings and one exposure.
class MaxImCamera : public camera::IMaxImCCDCamera, ServedObject {
  public:
    MaxImCamera() : ServedObject(MaxIm().program) {}
    // Uses Check, not Linked, so the link state can be read and set while unlinked.
    bool LinkEnabled() override { return Check("LinkEnabled").Linked(); }
    void SetLinkEnabled(bool v) override { Check("LinkEnabled").SetLinked(v); }
    bool DisableAutoShutdown() override { return Check("DisableAutoShutdown").disableAutoShutdown; }
    void SetDisableAutoShutdown(bool v) override {
        Check("DisableAutoShutdown").disableAutoShutdown = v;
    }

    int32_t CameraXSize() override { return Linked("CameraXSize").SensorWidth(); }
    int32_t CameraYSize() override { return Linked("CameraYSize").SensorHeight(); }
    int16_t MaxBinX() override { return Linked("MaxBinX").maxBin; }
    int16_t MaxBinY() override { return Linked("MaxBinY").maxBin; }
    bool PowerOfTwoBinning() override { return Check("PowerOfTwoBinning").powerOfTwoBinning; }
    bool XYBinning() override { return Check("XYBinning").xyBinning; }

    // Binning and sub-frame reads and writes need no link, only the served and fault checks.
    int16_t BinX() override { return Check("BinX").CurrentSettings().binX; }
    void SetBinX(int16_t v) override { SetBin("BinX", v, true); }
    int16_t BinY() override { return Check("BinY").CurrentSettings().binY; }
    void SetBinY(int16_t v) override { SetBin("BinY", v, false); }
    int32_t StartX() override { return Check("StartX").CurrentSettings().startX; }
    void SetStartX(int32_t v) override {
        Change("StartX", v >= 0, [v](auto& s) { s.startX = v; });
    }
    int32_t StartY() override { return Check("StartY").CurrentSettings().startY; }
    void SetStartY(int32_t v) override {
        Change("StartY", v >= 0, [v](auto& s) { s.startY = v; });
    }
    int32_t NumX() override { return Check("NumX").CurrentSettings().numX; }
    void SetNumX(int32_t v) override {
        Change("NumX", v >= 1, [v](auto& s) { s.numX = v; });
    }
    int32_t NumY() override { return Check("NumY").CurrentSettings().numY; }
    void SetNumY(int32_t v) override {
        Change("NumY", v >= 1, [v](auto& s) { s.numY = v; });
    }
    double ExposureTime() override { return Check("ExposureTime").CurrentSettings().exposureSec; }
    void SetExposureTime(double v) override {
        Change("ExposureTime", v >= 0, [v](auto& s) { s.exposureSec = v; });
    }
    int16_t Filter() override { return Check("Filter").filter; }
    // Resets the origin and fits the frame to the sensor at the current X and Y binning by integer
    // division: a 1530 by 1020 sensor at bin 4 gives 382 by 255.
    void SetFullFrame() override {
        MaxImProgram& p = Linked("SetFullFrame");
        MaxImProgram::Settings s = p.CurrentSettings();
        s.startX = s.startY = 0;
        s.numX = p.SensorWidth() / s.binX;
        s.numY = p.SensorHeight() / s.binY;
        p.SetSettings(s);
    }

    bool Expose(double durationSec, int16_t light, int16_t filter) override {
        MaxImProgram& p = Linked("Expose");
        // A failed or already running exposure returns False rather than raising. A NaN duration
        // fails the >= test and raises.
        if (p.exposeFails || p.exposure.Busy()) return false;
        if (!(durationSec >= 0)) vb::Raise(kErrDriver, kMaxImCameraProgId, "Invalid exposure time");
        const MaxImProgram::Settings& s = p.CurrentSettings();
        std::optional<FrameParams> frame = FitFrameToSensor(
            s.binX, s.startX, s.startY, s.numX, s.numY, p.SensorWidth(), p.SensorHeight());
        // An empty result from FitFrameToSensor means the sub-frame lies off the sensor.
        if (!frame) vb::Raise(kErrDriver, kMaxImCameraProgId, "Sub-frame is off the sensor");
        frame->exposureSec = durationSec;
        frame->light = light != 0;
        // The filter is stored in the program and in the registry before the exposure starts,
        // whether or not it completes.
        p.filter = filter;
        WriteUserValue(kSettingsKey, kFilterValue, std::to_string(filter));
        p.exposure.Start(*frame, 0, p.autoDownload, filter);
        return true;
    }
    void AbortExposure() override { Check("AbortExposure").exposure.Abort(); }
    bool ShutterOpen() override { return Check("ShutterOpen").exposure.ShutterOpen(); }
    bool AutoDownload() override { return Check("AutoDownload").autoDownload; }
    void SetAutoDownload(bool v) override { Check("AutoDownload").autoDownload = v; }
    bool ReadyForDownload() override {
        using P = ExposureEngine::Phase;
        const P phase = Status("ReadyForDownload");
        // Ready covers every phase from awaiting download on, so it stays True once the image is
        // complete. An aborted exposure raises through Status instead of reading False.
        return phase == P::AwaitingDownload || phase == P::Downloading || phase == P::Complete;
    }
    void StartDownload() override { Check("StartDownload").exposure.StartDownload(); }
    bool ImageReady() override { return Status("ImageReady") == ExposureEngine::Phase::Complete; }
    // Reports only whether a last image exists; nothing in the image is changed.
    bool Calibrate() override { return Check("Calibrate").exposure.LastImage().has_value(); }
    camera::PixelArray ImageArray() override {
        const auto& img = Check("ImageArray").exposure.LastImage();
        if (!img) vb::Raise(kErrDriver, kMaxImCameraProgId, "No image is available");
        return ToPixelArray(img->image);
    }
    bool SaveImage(const std::string& path) override {
        const auto& img = Check("SaveImage").exposure.LastImage();
        // With no image, saving returns False instead of raising.
        if (!img) return false;
        const std::string software =
            std::string(MaxImProgram::kSoftwareName) + " " + MaxIm().version;
        return WriteFits16(path, img->image.width, img->image.height, img->image.pixels,
                           CameraFitsCards(*img, software), nullptr);
    }
    void CacheCurrentExposureSettings() override {
        MaxImProgram& p = Check("CacheCurrentExposureSettings");
        p.cachedSettings = p.CurrentSettings();
    }
    void RestoreCachedExposureSettings() override {
        MaxImProgram& p = Check("RestoreCachedExposureSettings");
        // With nothing cached this does nothing. A cached copy stays after restoring, so it can be
        // restored again.
        if (p.cachedSettings) p.SetSettings(*p.cachedSettings);
    }
    std::shared_ptr<camera::IMaxImDocument> Document() override;

  private:
    // The served check runs before the member fault, so an object whose program is gone fails that
    // way first.
    MaxImProgram& Check(const char* member) const {
        CheckServed(kMaxImCameraProgId);
        MaxIm().faults.Check(member, kMaxImCameraProgId);
        return MaxIm();
    }
    MaxImProgram& Linked(const char* member) const {
        Check(member).RequireLink(member);
        return MaxIm();
    }
    ExposureEngine::Phase Status(const char* member) const {
        const ExposureEngine::Phase phase = Check(member).exposure.GetPhase();
        if (phase == ExposureEngine::Phase::Aborted) RaiseAborted(kMaxImCameraProgId);
        return phase;
    }
    // Validates before copying, so an invalid value raises and leaves the settings as they were.
    // Applying through SetSettings also rewrites the dialog's fields.
    template <typename F>
    void Change(const char* member, bool valid, F apply) const {
        MaxImProgram& p = Check(member);
        if (!valid)
            vb::Raise(kErrDriver, kMaxImCameraProgId, std::string("Invalid value for ") + member);
        MaxImProgram::Settings s = p.CurrentSettings();
        apply(s);
        p.SetSettings(s);
    }
    void SetBin(const char* member, int16_t v, bool isX) const {
        MaxImProgram& p = Check(member);
        // An unavailable bin raises here, before any setting changes.
        p.CheckBinning(v);
        MaxImProgram::Settings s = p.CurrentSettings();
        // Without separate binning both axes take the one value.
        if (isX || !p.xyBinning) s.binX = v;
        // With xyBinning on, BinX = 2 sets only binX. With it off, either BinX = 2 or BinY = 2
        // sets both axes to 2.
        if (!isX || !p.xyBinning) s.binY = v;
        p.SetSettings(s);
    }
};

// Has no image of its own: each member reads MaxIm()'s current document at call time, so an object
// taken before a new exposure sees the new image.
class MaxImDocument : public camera::IMaxImDocument, ServedObject {
  public:
    MaxImDocument() : ServedObject(MaxIm().program) {}
    // With no open document both sizes read 0 instead of raising.
    int32_t XSize() override { return Doc("XSize") ? Doc("XSize")->image.width : 0; }
    int32_t YSize() override { return Doc("YSize") ? Doc("YSize")->image.height : 0; }
    camera::PixelArray ImageArray() override {
        const auto& d = Doc("ImageArray");
        if (!d) vb::Raise(kErrDriver, camera::kMaxImDocumentProgId, "No image is open");
        return ToPixelArray(d->image);
    }
    void SetImageArray(const camera::PixelArray& pixels) override {
        const auto& d = Doc("ImageArray");
        // Without a document this starts from a default CapturedImage; otherwise the current
        // document's other fields are kept and only its pixels are replaced. SetDocument also
        // drops any pending click.
        CapturedImage c = d ? *d : CapturedImage{};
        c.image = FromPixelArray(pixels);
        MaxIm().SetDocument(c);
    }
    double StretchMax() override {
        // Reading or setting StretchMax passes the checks but needs no open image.
        Doc("StretchMax");
        return MaxIm().stretchMax;
    }
    void SetStretchMax(double v) override {
        Doc("StretchMax");
        MaxIm().stretchMax = v;
    }
    bool MouseNewClick() override {
        Open("MouseNewClick");
        // Reports a click only once: TakeNewClick clears it.
        return MaxIm().TakeNewClick();
    }
    int32_t MouseX() override {
        Open("MouseX");
        return MaxIm().LastClickX();
    }
    int32_t MouseY() override {
        Open("MouseY");
        return MaxIm().LastClickY();
    }

  private:
    const std::optional<CapturedImage>& Doc(const char* member) const {
        CheckServed(camera::kMaxImDocumentProgId);
        MaxIm().faults.Check(member, camera::kMaxImDocumentProgId);
        return MaxIm().Document();
    }
    // Members that need an open image.
    void Open(const char* member) const {
        if (!Doc(member)) vb::Raise(kErrDriver, camera::kMaxImDocumentProgId, "No image is open");
    }
};

std::shared_ptr<camera::IMaxImDocument> MaxImCamera::Document() {
    // Raises when no document exists; the returned object itself holds nothing and reads MaxIm()
    // at each call.
    if (!Check("Document").Document())
        vb::Raise(kErrDriver, kMaxImCameraProgId, "No image is available");
    return std::make_shared<MaxImDocument>();
}

class MaxImApplication : public camera::IMaxImApplication, ServedObject {
  public:
    MaxImApplication() : ServedObject(MaxIm().program) {}
    std::string Version() override { return Check("Version").version; }
    double CalManualScale() override {
        Check("CalManualScale");
        // Fixed values: the scale always reads 1.0 and AutofocusStatus 0, after the checks.
        return 1.0;
    }
    int16_t AutofocusStatus() override {
        Check("AutofocusStatus");
        return 0;
    }
    std::shared_ptr<camera::IMaxImDocument> CurrentDocument() override {
        Check("CurrentDocument");
        // Returns an object even with no image open; its members that need one raise then.
        return std::make_shared<MaxImDocument>();
    }

  private:
    MaxImProgram& Check(const char* member) const {
        CheckServed(camera::kMaxImApplicationProgId);
        MaxIm().faults.Check(member, camera::kMaxImApplicationProgId);
        return MaxIm();
    }
};

// Creating an object of a program that does not run starts it, as automation does; the
// object comes once the program is up, its windows shown, as a server's objects do (a
// program that never shows them keeps its caller no longer than a start takes).
template <typename T>
vb::ComPtr Serve() {
    SimProgram& program = MaxIm().program;
    // Start is called on every creation, whether or not the program already runs.
    program.Start(win::SW_SHOWNOACTIVATE);
    const vb::Clock& clock = vb::Clock::Instance();
    const double until = clock.NowMs() + program.launchDelayMs;
    // Waits in 50 ms steps while the program runs but is not ready, for at most launchDelayMs
    // (1500 after Reset). With neverShowsWindows set, or if the program stopped, it does not wait.
    // The object is returned either way.
    while (program.Running() && !program.Ready() && !program.neverShowsWindows &&
           clock.NowMs() < until)
        vb::WaitMilliseconds(kServeStepMs);
    return std::make_shared<T>();
}
}  // namespace

camera::PixelArray ToPixelArray(const Image& image) {
    // The array's bounds start at 0, with x as the first index and y as the second.
    camera::PixelArray a(0, image.width - 1, 0, image.height - 1);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) a.At(x, y) = image.At(x, y);
    return a;
}

Image FromPixelArray(const camera::PixelArray& pixels) {
    Image img;
    // An undimensioned array gives an empty image of zero size.
    if (!pixels.IsDimensioned()) return img;
    img.width = static_cast<int>(pixels.Count1());
    img.height = static_cast<int>(pixels.Count2());
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    // Reads from the array's own lower bounds, so a 1-based array still fills pixel 0. Values are
    // clamped to 0..65535: -5 becomes 0 and 70000 becomes 65535.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            img.pixels[static_cast<size_t>(y) * img.width + x] = static_cast<uint16_t>(std::clamp(
                pixels.At(pixels.LBound(1) + x, pixels.LBound(2) + y), int32_t{0}, int32_t{65535}));
    return img;
}

MaxImProgram& MaxIm() {
    // A function-local static: every object and registration works on this one program.
    static MaxImProgram program;
    return program;
}

MaxImProgram::MaxImProgram() {
    // The callbacks capture this, which stays valid because the only instance is the static in
    // MaxIm(). On quit the link drops, the exposure resets and window handles are forgotten, so a
    // restart builds fresh windows.
    program.showWindows = [this](int showCmd) { ShowWindows(showCmd); };
    program.onQuit = [this] {
        linked_ = false;
        exposure.Reset();
        ForgetWindows();
    };
    exposure.onComplete = [this] { OnImageComplete(); };
    Reset();
}

void MaxImProgram::Reset() {
    // Quitting first runs onQuit while the old state is still set, before the defaults go back.
    program.Quit();
    version = "5.24";
    labelStyle = LabelStyle::Offsets;
    powerOfTwoBinning = false;
    xyBinning = true;
    maxBin = 4;
    cannotLink = exposeFails = false;
    faults.ClearAll();
    exposure.Reset();
    exposure.ForgetLastImage();
    exposure.stuckDownload = false;
    exposure.abortNextExposures = 0;
    program.launchDelayMs = 1500;
    program.neverShowsWindows = false;
    filter = 0;
    disableAutoShutdown = false;
    autoDownload = true;
    document_.reset();
    newClick_ = false;
    clickX_ = clickY_ = 0;
    cachedSettings.reset();
    stretchMax = 0;
    autoStretch = true;
    settings_ = Settings{};
    // The default frame covers the full sensor, read from the world's camera at reset time.
    settings_.numX = SensorWidth();
    settings_.numY = SensorHeight();
}

int MaxImProgram::MajorVersion() const {
    // Takes the text before the first dot: "5.24" gives 5. With no dot, find returns npos and
    // substr takes the whole string.
    return static_cast<int>(vb::Val(version.substr(0, version.find('.'))));
}

int32_t MaxImProgram::SensorWidth() const {
    return World::Instance().Camera().widthPx;
}
int32_t MaxImProgram::SensorHeight() const {
    return World::Instance().Camera().heightPx;
}

void MaxImProgram::CheckBinning(int32_t bin) const {
    // bin & (bin - 1) is zero exactly for powers of two, and also for 0: 4 & 3 = 0, 6 & 5 = 4. The
    // range test rejects 0 and anything above maxBin.
    const bool powerOfTwo = (bin & (bin - 1)) == 0;
    if (bin < 1 || bin > maxBin || (powerOfTwoBinning && !powerOfTwo))
        vb::Raise(kErrDriver, kMaxImCameraProgId,
                  "Binning " + std::to_string(bin) + " is not available");
}

void MaxImProgram::RequireLink(const char* member) {
    if (!linked_)
        vb::Raise(kErrDriver, kMaxImCameraProgId, std::string(member) + ": no camera is connected");
}

void MaxImProgram::SetLinked(bool linked) {
    // The camera stays unlinked when it cannot link or CCDSoft holds it.
    if (linked && (cannotLink || CCDSoft().Linked())) return;
    if (!linked) exposure.Abort();
    linked_ = linked;
    // The Connect button is updated only while the dialog exists.
    if (connect_) win::Desktop::Instance().SetButtonState(connect_, linked ? win::BST_CHECKED : 0);
}

void MaxImProgram::SetSettings(const Settings& s) {
    settings_ = s;
    RefreshFields();
}

void MaxImProgram::OnImageComplete() {
    // With a last image, it becomes the document, and with autoStretch on, stretchMax takes the
    // screen stretch's high value. With none, the document is cleared.
    if (exposure.LastImage()) {
        SetDocument(*exposure.LastImage());
        if (autoStretch) stretchMax = ScreenStretch(document_->image).high;
    } else {
        document_.reset();
    }
}

void MaxImProgram::SetDocument(const CapturedImage& image) {
    document_ = image;
    // A new document drops the old click, whose coordinates belonged to the previous image.
    newClick_ = false;
    clickX_ = clickY_ = 0;
}

void MaxImProgram::ClickImage(int32_t x, int32_t y) {
    // Clicks are ignored while no document is open.
    if (!document_) return;
    newClick_ = true;
    clickX_ = x;
    clickY_ = y;
}

bool MaxImProgram::TakeNewClick() {
    // Reports the pending click and clears it in one step.
    return std::exchange(newClick_, false);
}

win::HWND MaxImProgram::Page(Tab tab) const {
    // Reads 0 for a tab whose page has not been built, such as before the windows are shown.
    return static_cast<size_t>(tab) < pages_.size() ? pages_[static_cast<size_t>(tab)] : 0;
}

win::HWND MaxImProgram::FieldEdit(const std::string& label) const {
    auto it = fields_.find(label);
    return it == fields_.end() ? 0 : it->second;
}

std::vector<std::string> MaxImProgram::SettingsLabels() const {
    switch (labelStyle) {
        case LabelStyle::LeftTop:
            return {"Left", "Top", "Width", "Height"};
        case LabelStyle::Ampersand:
            return {"&Left", "&Top", "&Width", "&Height"};
        default:
            return {"X Offset", "Y Offset", "Width", "Height"};
    }
}

// Runs through program.showWindows when the program shows its windows. Version 5 and above put the
// major version in the main title. Settings labels and binning fields are fixed here, so changing
// labelStyle or xyBinning takes effect only when the windows are next built.
void MaxImProgram::ShowWindows(int showCmd) {
    WindowMaker make(program.ProcessId(), program.ThreadId());
    const bool v5 = MajorVersion() >= 5;
    const std::string mainTitle =
        v5 ? "MaxIm DL Pro " + std::to_string(MajorVersion()) : std::string("MaxIm DL/CCD");
    main_ = make.TopLevel("MaxImDL_MainFrame", mainTitle, 60, 40, 1024, 720, showCmd);
    FollowedByImageWindow(main_, ImageViewer::Program::MaxIm);
    camera_ = make.TopLevel("#32770", v5 ? "Camera Control" : "MaxIm CCD", 1100, 60, 360, 420,
                            win::SW_SHOWNA, main_);
    tabs_ = make.Child(camera_, "SysTabControl32", "", 0, 0, 360, 24);
    for (const char* page : {"Expose", "Settings", "Guide", "Inspect", "Setup"})
        pages_.push_back(make.Child(camera_, "#32770", page, 0, 24, 360, 396, pages_.empty()));
    win::Desktop::Window* tabWindow = win::Desktop::Instance().Get(tabs_);
    tabWindow->params.tabCount = static_cast<int>(pages_.size());
    // Selecting a tab shows only that page.
    tabWindow->params.onTabSelected = [this](win::HWND, int index) { ShowOnlyPage(pages_, index); };

    // Expose page: the exposure time as minutes and seconds.
    auto field = [&](Tab tab, const std::string& label, int row) {
        // Each edit reports typed text back to ApplyField under its own label, which is also its
        // key in fields_.
        fields_[label] = make.Field(Page(tab), label, row, [this, label](const std::string& text) {
            ApplyField(label, text);
        });
    };
    field(kExposeTab, "Minutes", 0);
    field(kExposeTab, "Seconds", 1);
    // Settings page: sub-frame and binning.
    int row = 0;
    for (const std::string& label : SettingsLabels()) field(kSettingsTab, label, row++);
    const bool amp = labelStyle == LabelStyle::Ampersand;
    if (xyBinning) {
        field(kSettingsTab, amp ? "&X" : "X Binning", row++);
        field(kSettingsTab, amp ? "&Y" : "Y Binning", row++);
    } else {
        field(kSettingsTab, amp ? "&Binning" : "Binning", row++);
    }
    // Setup page: the Connect button, checked while the camera is linked.
    connect_ = make.Child(Page(kSetupTab), "Button", "&Connect", 10, 10, 90, 24);
    win::Desktop::Window* button = win::Desktop::Instance().Get(connect_);
    button->params.buttonState = linked_ ? win::BST_CHECKED : 0;
    // The button toggles the link; SetLinked may refuse, and then the button stays unchecked.
    button->params.onClick = [this](win::HWND) { SetLinked(!linked_); };
    make.Child(Page(kInspectTab), "Static", "Inspect", 10, 10, 90, 24);
    RefreshFields();
}

void MaxImProgram::ForgetWindows() {
    main_ = camera_ = tabs_ = connect_ = 0;
    pages_.clear();
    fields_.clear();
}

void MaxImProgram::RefreshFields() {
    // Every label any style can build maps to a setting, so at() finds each built field. Minutes
    // always shows 0 and Seconds holds the whole exposure, so 90 s shows as 0 and 90.
    const std::map<std::string, double> values = {
        {"Minutes", 0},
        {"Seconds", settings_.exposureSec},
        {"X Offset", settings_.startX},
        {"Left", settings_.startX},
        {"&Left", settings_.startX},
        {"Y Offset", settings_.startY},
        {"Top", settings_.startY},
        {"&Top", settings_.startY},
        {"Width", settings_.numX},
        {"&Width", settings_.numX},
        {"Height", settings_.numY},
        {"&Height", settings_.numY},
        {"X Binning", settings_.binX},
        {"&X", settings_.binX},
        {"Binning", settings_.binX},
        {"&Binning", settings_.binX},
        {"Y Binning", settings_.binY},
        {"&Y", settings_.binY},
    };
    for (const auto& [label, edit] : fields_)
        win::Desktop::Instance().SetControlText(edit, NumberText(values.at(label)));
}

void MaxImProgram::ApplyField(const std::string& label, const std::string& text) {
    // The dialog takes the leading number of what was typed, as a dialog field does.
    const double v = vb::Val(text);
    Settings s = settings_;
    const auto whole = static_cast<int32_t>(std::lround(v));
    if (label == "Minutes" || label == "Seconds") {
        // Either time field recomputes the exposure from both fields' current text: 1 minute and
        // 30 seconds gives 90. A negative total becomes 0.
        const double minutes = vb::Val(win::Desktop::Instance().ControlText(FieldEdit("Minutes")));
        const double seconds = vb::Val(win::Desktop::Instance().ControlText(FieldEdit("Seconds")));
        s.exposureSec = std::max(0.0, minutes * 60 + seconds);
    } else if (label == "X Offset" || label == "Left" || label == "&Left") {
        s.startX = std::max(0, whole);
    } else if (label == "Y Offset" || label == "Top" || label == "&Top") {
        s.startY = std::max(0, whole);
    } else if (label == "Width" || label == "&Width") {
        s.numX = std::max(1, whole);
    } else if (label == "Height" || label == "&Height") {
        s.numY = std::max(1, whole);
    } else if (whole >= 1 && whole <= maxBin) {
        const bool both = label == "Binning" || label == "&Binning";
        if (both || label == "X Binning" || label == "&X") s.binX = static_cast<int16_t>(whole);
        if (both || label == "Y Binning" || label == "&Y") s.binY = static_cast<int16_t>(whole);
    }
    settings_ = s;  // the typed text stays as typed
}

void RegisterMaxIm() {
    vb::ComponentFactory& f = vb::ComponentFactory::Instance();
    // Each identifier is served by Serve, which starts the program when needed.
    f.Register(camera::kMaxImCameraProgId, [] { return Serve<MaxImCamera>(); });
    f.Register(camera::kMaxImApplicationProgId, [] { return Serve<MaxImApplication>(); });
    f.Register(camera::kMaxImDocumentProgId, [] { return Serve<MaxImDocument>(); });
    MaxIm().program.RegisterExecutable();
    // The version strings are built when asked for, so they follow later changes to
    // MaxIm().version.
    win::RegisterFileVersion(MaxImProgram::kExePath, [] {
        return win::VersionStrings{{"CompanyName", "Diffraction Limited"},
                                   {"ProductName", MaxImProgram::kSoftwareName},
                                   {"FileVersion", MaxIm().version},
                                   {"ProductVersion", MaxIm().version}};
    });
    UpdateMaxImRegistration();
}

void UpdateMaxImRegistration() {
    const vb::ComponentFactory& f = vb::ComponentFactory::Instance();
    const std::string exe = MaxImProgram::kExePath;
    // Each server entry follows whether its identifier is installed in the factory.
    RegisterServer(camera::kMaxImCameraProgId, kCameraClassId, exe,
                   f.IsInstalled(camera::kMaxImCameraProgId));
    RegisterServer(camera::kMaxImApplicationProgId, kApplicationClassId, exe,
                   f.IsInstalled(camera::kMaxImApplicationProgId));
    RegisterServer(camera::kMaxImDocumentProgId, kDocumentClassId, exe,
                   f.IsInstalled(camera::kMaxImDocumentProgId));
    // The filter value is written only while the camera object is installed.
    if (f.IsInstalled(camera::kMaxImCameraProgId))
        WriteUserValue(kSettingsKey, kFilterValue, std::to_string(MaxIm().filter));
}

}  // namespace sim
