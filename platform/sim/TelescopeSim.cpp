/*
 * Simulates three telescope drivers over the one shared world mount, held in a driver table keyed
 * by identifier. A SimTelescope object holds only its identifier and looks up its kind on every
 * call, so all objects of one identifier share settings, switches and link state. Every member
 * first runs Check for scripted faults, and mount members use Linked, which also needs the link to
 * be up after its delay. Positions pass between the mount's J2000 and the kind's equatorial
 * system, and the imaging kind renders frames and hands them to the camera programs.
 */
#include "platform/sim/TelescopeSim.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ascom/Telescope.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/DriverTable.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/SetupDialog.h"
#include "platform/sim/World.h"
#include "platform/sim/core/Astro.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/Wait.h"

namespace sim {
namespace {
using ascom::kErrDriverException;
using ascom::NullableBool;

// A blocking slew polls the mount this often.
constexpr double kSlewPollMs = 100;
// A synchronous slew that has not arrived after this long is reported as failed, so a
// caller's wait always ends (the longest real slew takes a few minutes).
constexpr double kSlewLimitMs = 15 * 60 * 1000;
// TheSky's link takes this long to come up.
constexpr double kTheSkyLinkDelayMs = 2000;
// The heights a site can have, metres: the shore of the lowest lake to the highest
// observatories, with room to spare.
constexpr double kLowestSiteM = -500;
constexpr double kHighestSiteM = 9000;

// A position a mount can take: right ascension 0 to 24 hours, declination -90 to +90
// degrees (false for anything not a number).
bool OnTheSky(double raHours, double decDeg) {
    // Any NaN fails every comparison, so it returns false. Both 0 and 24 hours are accepted.
    return raHours >= 0 && raHours <= 24 && decDeg >= -90 && decDeg <= 90;
}

// The second kind alone has a link delay and the third alone makes images. Every other field keeps
// the TelescopeDriverKind default.
std::vector<TelescopeDriverKind> MakeKinds() {
    TelescopeDriverKind scope;
    scope.progId = kScopeSimProgId;
    scope.name = "Telescope Simulator";
    scope.description = "Telescope Simulator";
    TelescopeDriverKind sky;
    sky.progId = kTheSkyProgId;
    sky.name = "TheSky";
    sky.description = "TheSky Telescope";
    sky.linkDelayMs = kTheSkyLinkDelayMs;
    TelescopeDriverKind tarnwell;
    tarnwell.progId = kTarnwellProgId;
    tarnwell.name = "Tarnwell Polar Alignment Simulator";
    tarnwell.description = "Tarnwell Polar Alignment Simulator";
    tarnwell.makesImages = true;
    return {scope, sky, tarnwell};
}

DriverTable<TelescopeDriverKind>& Telescopes() {
    // A function-local static, so the table is built on the first call and shared by every caller.
    static DriverTable<TelescopeDriverKind> table("Telescope", MakeKinds);
    return table;
}

double NowMs() {
    return vb::Clock::Instance().NowMs();
}
Mount& TheMount() {
    return World::Instance().Mount();
}

// The hand controller: nudges of the mount and turns of the polar-axis adjusters, by a
// step in arc minutes, and the polar error as it stands.
class HandController : public QDialog {
  public:
    // Each button applies its action with the step box's current value and then calls Refresh, so
    // the label shows the polar error after every nudge or adjuster turn.
    HandController() {
        setObjectName("frmTarnwellHandController");
        setWindowTitle("Tarnwell Hand Controller");
        auto* grid = new QGridLayout(this);
        step_ = new QDoubleSpinBox(this);
        step_->setObjectName("txtStep");
        // Fine enough for the last turns of an adjuster (0.01 arc minute).
        step_->setRange(0.01, 600);
        step_->setDecimals(2);
        step_->setValue(5);
        step_->setSuffix(" arcmin");
        grid->addWidget(new QLabel("Step", this), 0, 0);
        grid->addWidget(step_, 0, 1, 1, 2);
        auto button = [this, grid](const char* name, const char* text, int row, int col,
                                   std::function<void(double)> act) {
            auto* b = new QPushButton(text, this);
            b->setObjectName(name);
            grid->addWidget(b, row, col);
            connect(b, &QPushButton::clicked, this, [this, act] {
                act(step_->value());
                Refresh();
            });
        };
        // The mount: north, south, east and west by the step, in its own coordinates.
        auto nudge = [](double dRaArcmin, double dDecArcmin) {
            Mount& m = World::Instance().Mount();
            const double dec = m.DecDeg();
            // RA nudges are divided by cos(dec) so that a step is the same angle on the sky. For
            // example, 5 arcmin at dec 60 is 5/60/15/0.5 ≈ 0.0111 hours. The 0.01 floor keeps the
            // divisor finite at the poles.
            const double cosDec = std::max(0.01, std::cos(dec * M_PI / 180));
            // Declination is clamped, so a north nudge at +89.99 stops at +90.
            m.SlewTo(m.ReportedRaHours() + dRaArcmin / 60 / 15 / cosDec,
                     std::clamp(m.ReportedDecDeg() + dDecArcmin / 60, -90.0, 90.0));
        };
        // The buttons sit as a compass on the grid, with N above, S below, E in column 0 and W in
        // column 2. East adds RA and west subtracts it.
        button("cmdNorth", "N", 1, 1, [nudge](double s) { nudge(0, s); });
        button("cmdWest", "W", 2, 2, [nudge](double s) { nudge(-s, 0); });
        button("cmdEast", "E", 2, 0, [nudge](double s) { nudge(s, 0); });
        button("cmdSouth", "S", 3, 1, [nudge](double s) { nudge(0, -s); });
        // The polar axis's adjusters.
        grid->addWidget(new QLabel("Altitude adjuster", this), 4, 0);
        button("cmdAltUp", "Up", 4, 1,
               [](double s) { World::Instance().Mount().TurnAltitudeAdjuster(s); });
        button("cmdAltDown", "Down", 4, 2,
               [](double s) { World::Instance().Mount().TurnAltitudeAdjuster(-s); });
        grid->addWidget(new QLabel("Azimuth adjuster", this), 5, 0);
        button("cmdAzWest", "West", 5, 1,
               [](double s) { World::Instance().Mount().TurnAzimuthAdjuster(-s); });
        button("cmdAzEast", "East", 5, 2,
               [](double s) { World::Instance().Mount().TurnAzimuthAdjuster(s); });
        error_ = new QLabel(this);
        error_->setObjectName("lblPolarError");
        grid->addWidget(error_, 6, 0, 1, 3);
        // Fills the label once at construction, before any button is pressed.
        Refresh();
    }
    // Reads the mount's current polar error and shows both parts to one decimal, so an altitude of
    // 12.345 appears as 12.3'.
    void Refresh() {
        const PolarAxisError e = World::Instance().Mount().PolarError();
        error_->setText(QString("Polar axis: altitude %1', azimuth %2'")
                            .arg(e.altitudeArcmin, 0, 'f', 1)
                            .arg(e.azimuthArcmin, 0, 'f', 1));
    }

  private:
    QDoubleSpinBox* step_ = nullptr;
    QLabel* error_ = nullptr;
};

// Returned by reference so that TarnwellHandController can create the dialog on first use and keep
// that one instance afterwards.
HandController*& TheHandController() {
    static HandController* dialog = nullptr;
    return dialog;
}

class SimTelescope : public ascom::IImagingTelescope {
  public:
    explicit SimTelescope(std::string progId) : id_(std::move(progId)) {}

    NullableBool Connected() override {
        Check("Connected");
        // A member named in the kind's null reads answers empty instead of the link state.
        if (Null("Connected")) return std::nullopt;
        return LinkUp();
    }
    // A refused connect returns early and leaves the link as it was. The delay starts only on a
    // fresh request: connecting again keeps the earlier linkUpMs. Disconnecting clears the
    // request, so the next connect waits the full delay again.
    void SetConnected(bool v) override {
        Check("Connected");
        TelescopeDriverKind& k = Kind();
        if (v && k.connectFails) return;
        if (v && !k.linkRequested) {
            k.linkUpMs = NowMs() + k.linkDelayMs;
            // The imaging kind opens its hand controller on each fresh connect.
            if (k.makesImages) ShowHandController();
        }
        k.linkRequested = v;
    }
    std::string Name() override {
        Check("Name");
        return Kind().name;
    }
    std::string Description() override {
        Check("Description");
        return Kind().description;
    }
    std::string DriverInfo() override {
        Check("DriverInfo");
        return Kind().description + " (simulated observatory)";
    }

    int32_t EquatorialSystem() override {
        Check("EquatorialSystem");
        return Kind().equatorialSystem;
    }
    double RightAscension() override {
        Linked("RightAscension");
        TelescopeDriverKind& k = Kind();
        // The next illegalRaReads reads answer illegalRa instead of the position, one per read. A
        // count of 2 gives two such answers, then real ones.
        if (k.illegalRaReads > 0) {
            --k.illegalRaReads;
            return k.illegalRa;
        }
        return Reported().raHours;
    }
    double Declination() override {
        Linked("Declination");
        TelescopeDriverKind& k = Kind();
        // Counts down like the RA reads, independently of them.
        if (k.illegalDecReads > 0) {
            --k.illegalDecReads;
            return k.illegalDec;
        }
        return Reported().decDeg;
    }
    double SiderealTime() override {
        // Uses only Check, not Linked, so it answers while disconnected. The same holds for every
        // site member.
        Check("SiderealTime");
        return World::Instance().LocalSiderealHours();
    }
    int32_t SideOfPier() override {
        Linked("SideOfPier");
        // Pointing west of the meridian (positive hour angle): on the east side of the pier.
        const double ha =
            HourDifference(World::Instance().LocalSiderealHours() - TheMount().RaHours());
        return ha >= 0 ? ascom::kPierEast : ascom::kPierWest;
    }
    double SiteLatitude() override {
        Check("SiteLatitude");
        return World::Instance().Config().site.latitudeDeg;
    }
    void SetSiteLatitude(double v) override {
        Check("SiteLatitude");
        // The test is negated so that NaN is rejected as well. The other two site parts are read
        // back through their getters and kept.
        if (!(v >= -90 && v <= 90)) vb::Raise(kErrDriverException, id_, "Latitude out of range");
        World::Instance().SetSite({v, SiteLongitude(), SiteElevation()});
    }
    double SiteLongitude() override {
        Check("SiteLongitude");
        return World::Instance().Config().site.longitudeDeg;
    }
    void SetSiteLongitude(double v) override {
        Check("SiteLongitude");
        if (!(v >= -180 && v <= 180)) vb::Raise(kErrDriverException, id_, "Longitude out of range");
        World::Instance().SetSite({SiteLatitude(), v, SiteElevation()});
    }
    double SiteElevation() override {
        Check("SiteElevation");
        return World::Instance().Config().site.elevationM;
    }
    void SetSiteElevation(double v) override {
        Check("SiteElevation");
        // Accepts -500 to 9000 metres inclusive. NaN fails the test and raises.
        if (!(v >= kLowestSiteM && v <= kHighestSiteM))
            vb::Raise(kErrDriverException, id_, "Elevation out of range");
        World::Instance().SetSite({SiteLatitude(), SiteLongitude(), v});
    }

    bool CanSlew() override { return Check("CanSlew"), true; }
    bool CanSlewAsync() override { return Check("CanSlewAsync"), true; }
    bool CanSync() override { return Check("CanSync"), Kind().canSync; }
    // Checks run in order: the link, the scripted start failures, the range, then park. A scripted
    // failure is used up even when the coordinates would have been rejected. The kind's
    // coordinates become J2000 before the mount slews.
    void SlewToCoordinatesAsync(double raHours, double decDeg) override {
        Linked("SlewToCoordinatesAsync");
        TelescopeDriverKind& k = Kind();
        if (k.slewStartFailures > 0) {
            --k.slewStartFailures;
            vb::Raise(kErrDriverException, id_, "The slew could not be started");
        }
        if (!OnTheSky(raHours, decDeg))
            vb::Raise(kErrDriverException, id_, "Coordinates out of range");
        if (TheMount().AtPark()) vb::Raise(kErrDriverException, id_, "The mount is parked");
        const Position j2000 = ToJ2000({raHours, decDeg});
        TheMount().SlewTo(j2000.raHours, j2000.decDeg);
    }
    // Blocks, polling the mount every 100 ms, until it stops slewing. After 15 minutes the slew is
    // aborted and an error raised. Only the mount is polled, not slewingStuck.
    void SlewToCoordinates(double raHours, double decDeg) override {
        SlewToCoordinatesAsync(raHours, decDeg);
        const double limit = vb::Clock::Instance().NowMs() + kSlewLimitMs;
        while (TheMount().Slewing()) {
            if (vb::Clock::Instance().NowMs() >= limit) {
                TheMount().AbortSlew();
                vb::Raise(kErrDriverException, id_, "The slew did not finish");
            }
            vb::WaitMilliseconds(kSlewPollMs);
        }
    }
    NullableBool Slewing() override {
        Check("Slewing");
        if (Null("Slewing")) return std::nullopt;
        // slewingStuck keeps Slewing true even after the mount has stopped.
        return Kind().slewingStuck || TheMount().Slewing();
    }
    void AbortSlew() override {
        Linked("AbortSlew");
        TheMount().AbortSlew();
    }
    // Unlike a slew, a sync has no park check and no scripted start failures.
    void SyncToCoordinates(double raHours, double decDeg) override {
        Linked("SyncToCoordinates");
        if (!OnTheSky(raHours, decDeg))
            vb::Raise(kErrDriverException, id_, "Coordinates out of range");
        const Position j2000 = ToJ2000({raHours, decDeg});
        TheMount().Sync(j2000.raHours, j2000.decDeg);
    }
    bool Tracking() override {
        Check("Tracking");
        return TheMount().Tracking();
    }
    void SetTracking(bool v) override {
        // Setting tracking needs the link, while reading it needs only Check.
        Linked("Tracking");
        TheMount().SetTracking(v);
    }

    NullableBool CanPark() override {
        Check("CanPark");
        if (Null("CanPark")) return std::nullopt;
        return Kind().canPark;
    }
    NullableBool CanUnpark() override {
        Check("CanUnpark");
        if (Null("CanUnpark")) return std::nullopt;
        return Kind().canUnpark;
    }
    bool AtPark() override {
        Check("AtPark");
        return TheMount().AtPark();
    }
    void Park() override {
        Linked("Park");
        // The capability flag is checked before the mount is touched, so an unsupported park
        // changes nothing.
        if (!Kind().canPark) vb::Raise(kErrDriverException, id_, "Park is not supported");
        TheMount().Park();
    }
    void Unpark() override {
        Linked("Unpark");
        if (!Kind().canUnpark) vb::Raise(kErrDriverException, id_, "Unpark is not supported");
        TheMount().Unpark();
    }
    void Expose() override {
        TelescopeDriverKind& k = Kind();
        // The not-supported error comes before the link check, so a kind without images raises it
        // even when disconnected.
        if (!k.makesImages) vb::RaiseRuntimeError(vb::kErrMethodNotSupported);
        Linked("Expose");
        // The exposure takes its time; the frame is what the sky gave at its end.
        CapturedImage c;
        // The start time and position are taken before the wait, and the frame is rendered after
        // it. Binning of 0 or less counts as 1, and bin 2 on a 1600 x 1200 camera gives 800 x 600.
        c.dateObs = vb::Clock::Instance().UtcNow().toString("yyyy-MM-ddThh:mm:ss").toStdString();
        c.raHours = TheMount().ReportedRaHours();
        c.decDeg = TheMount().ReportedDecDeg();
        const CameraGeometry cam = World::Instance().Camera();
        c.frame.bin = std::max(1, k.bin);
        c.frame.numX = cam.widthPx / c.frame.bin;
        c.frame.numY = cam.heightPx / c.frame.bin;
        c.frame.exposureSec = k.exposureSec;
        // A negative exposure time waits zero milliseconds.
        vb::WaitMilliseconds(std::max(0.0, k.exposureSec) * 1000.0);
        c.image = World::Instance().RenderFrame(c.frame);
        // The frame number is the world's rendered-frame count after this render.
        c.frameNumber = World::Instance().FramesRendered();
        Kind().lastImage = std::move(c);
        // The camera program beside it takes the image as its current one, as the pair does
        // on a real desktop, so that marks and star searches work on the telescope's images.
        if (MaxIm().program.Running()) {
            // A new document gets its display stretch, as one of MaxIm's own exposures does.
            MaxIm().SetDocument(*Kind().lastImage);
            // With autoStretch on, the stretch maximum follows the new frame's screen-stretch high
            // value.
            if (MaxIm().autoStretch)
                MaxIm().stretchMax = ScreenStretch(Kind().lastImage->image).high;
        }
        // Each camera program is updated only while it runs, independently of the other.
        if (CCDSoft().program.Running()) CCDSoft().activeImage = Kind().lastImage;
    }
    void SaveImageToFile(const std::string& path) override {
        TelescopeDriverKind& k = Kind();
        if (!k.makesImages) vb::RaiseRuntimeError(vb::kErrMethodNotSupported);
        // Needs no link, only an image from an earlier Expose. A failed write raises with the
        // writer's reason appended.
        Check("SaveImageToFile");
        if (!k.lastImage) vb::Raise(kErrDriverException, id_, "There is no image to save");
        std::string why;
        const CapturedImage& c = *k.lastImage;
        if (!WriteFits16(path, c.image.width, c.image.height, c.image.pixels,
                         CameraFitsCards(c, k.name), &why))
            vb::Raise(kErrDriverException, id_, "Cannot save the image: " + why);
    }

    // ---- The rest of the interface: what the mount has, and False and an error for the
    // capabilities it lacks (finding home, guiding, rates, alt-az slews, setting the park
    // or the pier side) ----
    int32_t AlignmentMode() override { return Check("AlignmentMode"), kAlignGermanPolar; }
    // Goes through Horizon, so it needs the link, unlike most of the other members below.
    double Altitude() override {
        double alt = 0, az = 0;
        Horizon("Altitude", alt, az);
        return alt;
    }
    double Azimuth() override {
        double alt = 0, az = 0;
        Horizon("Azimuth", alt, az);
        return az;
    }
    double ApertureArea() override {
        Check("ApertureArea");
        const OpticsParams& o = World::Instance().Config().optics;
        // Area in square metres: the radius is millimetres/2000, and the obstruction's share is
        // removed. For example, 200 mm with obstruction 0.3 gives π·0.01·0.91 ≈ 0.0286 m².
        const double r = o.apertureMm / 2000;
        return M_PI * r * r * (1 - o.obstruction * o.obstruction);
    }
    double ApertureDiameter() override {
        // Millimetres divided by 1000 gives metres.
        return Check("ApertureDiameter"), World::Instance().Config().optics.apertureMm / 1000;
    }
    double FocalLength() override {
        return Check("FocalLength"), World::Instance().Config().optics.focalLengthMm / 1000;
    }
    bool AtHome() override { return Check("AtHome"), false; }
    bool CanFindHome() override { return Check("CanFindHome"), false; }
    bool CanPulseGuide() override { return Check("CanPulseGuide"), false; }
    bool CanSetDeclinationRate() override { return Check("CanSetDeclinationRate"), false; }
    bool CanSetGuideRates() override { return Check("CanSetGuideRates"), false; }
    bool CanSetPark() override { return Check("CanSetPark"), false; }
    bool CanSetPierSide() override { return Check("CanSetPierSide"), false; }
    bool CanSetRightAscensionRate() override { return Check("CanSetRightAscensionRate"), false; }
    bool CanSetTracking() override { return Check("CanSetTracking"), true; }
    bool CanSlewAltAz() override { return Check("CanSlewAltAz"), false; }
    bool CanSlewAltAzAsync() override { return Check("CanSlewAltAzAsync"), false; }
    bool CanSyncAltAz() override { return Check("CanSyncAltAz"), false; }
    double DeclinationRate() override { return Check("DeclinationRate"), 0.0; }
    void SetDeclinationRate(double) override { Unsupported("DeclinationRate"); }
    bool DoesRefraction() override { return Check("DoesRefraction"), Kind().doesRefraction; }
    void SetDoesRefraction(bool v) override {
        Check("DoesRefraction");
        Kind().doesRefraction = v;
    }
    std::string DriverVersion() override { return Check("DriverVersion"), "1.0"; }
    double GuideRateDeclination() override { return Check("GuideRateDeclination"), 0.0; }
    void SetGuideRateDeclination(double) override { Unsupported("GuideRateDeclination"); }
    double GuideRateRightAscension() override { return Check("GuideRateRightAscension"), 0.0; }
    void SetGuideRateRightAscension(double) override { Unsupported("GuideRateRightAscension"); }
    int16_t InterfaceVersion() override { return Check("InterfaceVersion"), int16_t{3}; }
    bool IsPulseGuiding() override { return Check("IsPulseGuiding"), false; }
    double RightAscensionRate() override { return Check("RightAscensionRate"), 0.0; }
    void SetRightAscensionRate(double) override { Unsupported("RightAscensionRate"); }
    void SetSideOfPier(int32_t) override { Unsupported("SideOfPier"); }
    int16_t SlewSettleTime() override { return Check("SlewSettleTime"), Kind().slewSettleTime; }
    void SetSlewSettleTime(int16_t v) override {
        Check("SlewSettleTime");
        // Zero is allowed. A negative value raises and keeps the old value.
        if (v < 0) vb::Raise(kErrDriverException, id_, "SlewSettleTime out of range");
        Kind().slewSettleTime = v;
    }
    double TargetDeclination() override {
        Check("TargetDeclination");
        // Raises until a target has been set. Targets belong to the kind, so they carry over to
        // later objects of the same identifier.
        if (!Kind().targetDec) vb::Raise(kErrDriverException, id_, "TargetDeclination not set");
        return *Kind().targetDec;
    }
    void SetTargetDeclination(double v) override {
        Check("TargetDeclination");
        if (!(v >= -90 && v <= 90))
            vb::Raise(kErrDriverException, id_, "TargetDeclination out of range");
        Kind().targetDec = v;
    }
    double TargetRightAscension() override {
        Check("TargetRightAscension");
        if (!Kind().targetRa) vb::Raise(kErrDriverException, id_, "TargetRightAscension not set");
        return *Kind().targetRa;
    }
    void SetTargetRightAscension(double v) override {
        Check("TargetRightAscension");
        // Range 0 to 24 inclusive. The negated test also rejects NaN.
        if (!(v >= 0 && v <= 24))
            vb::Raise(kErrDriverException, id_, "TargetRightAscension out of range");
        Kind().targetRa = v;
    }
    int32_t TrackingRate() override { return Check("TrackingRate"), kDriveSidereal; }
    void SetTrackingRate(int32_t v) override {
        Check("TrackingRate");
        // Only sidereal is accepted, and setting it again changes nothing.
        if (v != kDriveSidereal) vb::Raise(kErrDriverException, id_, "Only sidereal tracking");
    }
    std::vector<int32_t> TrackingRates() override {
        return Check("TrackingRates"), std::vector<int32_t>{kDriveSidereal};
    }
    QDateTime UTCDate() override { return Check("UTCDate"), vb::Clock::Instance().UtcNow(); }
    void SetUTCDate(const QDateTime& v) override {
        Check("UTCDate");
        // The date is only appended to the kind's record as ISO UTC. The clock is not set.
        Kind().record.push_back("UTCDate=" + v.toUTC().toString(Qt::ISODate).toStdString());
    }
    std::vector<ascom::AxisRate> AxisRates(int32_t axis) override {
        Check("AxisRates");
        // Axes 0 to 2 exist, each with no rates. Any other number raises.
        if (axis < 0 || axis > 2) vb::Raise(kErrDriverException, id_, "No such axis");
        return {};  // MoveAxis is not supported
    }
    bool CanMoveAxis(int32_t axis) override {
        Check("CanMoveAxis");
        if (axis < 0 || axis > 2) vb::Raise(kErrDriverException, id_, "No such axis");
        return false;
    }
    void CommandBlind(const std::string& command) override {
        Check("CommandBlind");
        // Commands are only recorded. CommandBool answers true, and CommandString echoes the
        // command after "ok:".
        Kind().record.push_back("CommandBlind(" + command + ")");
    }
    bool CommandBool(const std::string& command) override {
        Check("CommandBool");
        Kind().record.push_back("CommandBool(" + command + ")");
        return true;
    }
    std::string CommandString(const std::string& command) override {
        Check("CommandString");
        Kind().record.push_back("CommandString(" + command + ")");
        return "ok:" + command;
    }
    int32_t DestinationSideOfPier(double raHours, double decDeg) override {
        Check("DestinationSideOfPier");
        (void)decDeg;
        // Uses the hour angle alone and ignores the declination. With sidereal time 5 h and RA 3 h
        // the difference is +2 h, which gives kPierEast.
        const double ha = HourDifference(World::Instance().LocalSiderealHours() - raHours);
        return ha >= 0 ? ascom::kPierEast : ascom::kPierWest;
    }
    void FindHome() override { Unsupported("FindHome"); }
    void MoveAxis(int32_t, double) override { Unsupported("MoveAxis"); }
    void PulseGuide(int32_t, int32_t) override { Unsupported("PulseGuide"); }
    void SetPark() override { Unsupported("SetPark"); }
    void SlewToAltAz(double, double) override { Unsupported("SlewToAltAz"); }
    void SlewToAltAzAsync(double, double) override { Unsupported("SlewToAltAzAsync"); }
    void SyncToAltAz(double, double) override { Unsupported("SyncToAltAz"); }
    void SlewToTarget() override {
        Check("SlewToTarget");
        // Raises before any slew if either target is unset. Otherwise it makes the same checks and
        // blocking wait as SlewToCoordinates.
        SlewToCoordinates(TargetRightAscension(), TargetDeclination());
    }
    void SlewToTargetAsync() override {
        Check("SlewToTargetAsync");
        SlewToCoordinatesAsync(TargetRightAscension(), TargetDeclination());
    }
    void SyncToTarget() override {
        Check("SyncToTarget");
        SyncToCoordinates(TargetRightAscension(), TargetDeclination());
    }

    void SetupDialog() override {
        Check("SetupDialog");
        const Site s = World::Instance().Config().site;
        // Wraps a change to one part of the site into an apply callback. The callback re-reads the
        // current site at OK time and changes only that part.
        auto site = [](auto change) {
            return [change](double v) {
                Site now = World::Instance().Config().site;
                change(now, v);
                World::Instance().SetSite(now);
            };
        };
        std::vector<SetupField> fields = {
            {"Latitude (degrees)", s.latitudeDeg, -90, 90, 4,
             site([](Site& x, double v) { x.latitudeDeg = v; })},
            {"Longitude (degrees, east positive)", s.longitudeDeg, -180, 180, 4,
             site([](Site& x, double v) { x.longitudeDeg = v; })},
            {"Elevation (metres)", s.elevationM, kLowestSiteM, kHighestSiteM, 0,
             site([](Site& x, double v) { x.elevationM = v; })}};
        if (Kind().makesImages) {
            // The callbacks capture the identifier rather than this, so they reach the kind
            // through the table even after this object is gone.
            const std::string id = id_;
            const PolarAxisError e = TheMount().PolarError();
            fields.push_back({"Exposure (seconds)", Kind().exposureSec, 0, 3600, 1,
                              [id](double v) { TelescopeDriver(id).exposureSec = v; }});
            fields.push_back({"Binning", static_cast<double>(Kind().bin), 1, 4, 0,
                              [id](double v) { TelescopeDriver(id).bin = static_cast<int>(v); }});
            fields.push_back({"Polar axis altitude error (arcmin)", e.altitudeArcmin, -600, 600, 1,
                              [](double v) {
                                  PolarAxisError now = TheMount().PolarError();
                                  now.altitudeArcmin = v;
                                  TheMount().SetPolarError(now);
                              }});
            fields.push_back({"Polar axis azimuth error (arcmin, east positive)", e.azimuthArcmin,
                              -600, 600, 1, [](double v) {
                                  PolarAxisError now = TheMount().PolarError();
                                  now.azimuthArcmin = v;
                                  TheMount().SetPolarError(now);
                              }});
        }
        ShowSetupDialog(Kind().name + " Setup", fields);
    }

  private:
    static void ShowHandController() {
        // Recorded as "HandController". When dialogs are scripted, no window is made.
        vb::DialogScript::Record({"HandController", {}, "Tarnwell Hand Controller", 0});
        if (vb::DialogScript::IsScripted()) return;
        QDialog* d = TarnwellHandController();
        d->show();
        d->raise();
    }
    // The mount keeps J2000 coordinates; a driver of date turns them into (and back from)
    // the position of date, whose hour angle is the sidereal time minus its RA.
    struct Position {
        double raHours, decDeg;
    };
    bool OfDate() const { return Kind().equatorialSystem == ascom::kEquOfDate; }
    // For a kind of date, the mount's J2000 reported position becomes an hour angle and
    // declination of date. RA is then the sidereal time minus that hour angle, normalised to 0–24.
    Position Reported() const {
        const Position j2000{TheMount().ReportedRaHours(), TheMount().ReportedDecDeg()};
        if (!OfDate()) return j2000;
        World& w = World::Instance();
        double ha = 0, dec = 0;
        J2000ToHourAngleOfDate(w.ObservingSiteNow(), w.JulianDateNow(), j2000.raHours * 15,
                               j2000.decDeg, ha, dec);
        return {NormalizeHours(w.LocalSiderealHours() - ha), dec};
    }
    // The inverse of Reported: RA of date becomes an hour angle (sidereal time minus RA), which is
    // converted to J2000 degrees and divided by 15 for hours.
    Position ToJ2000(const Position& p) const {
        if (!OfDate()) return p;
        World& w = World::Instance();
        double ra = 0, dec = 0;
        HourAngleOfDateToJ2000(w.ObservingSiteNow(), w.JulianDateNow(),
                               NormalizeHours(w.LocalSiderealHours() - p.raHours), p.decDeg, false,
                               ra, dec);
        return {NormalizeHours(ra / 15), dec};
    }
    static constexpr int32_t kAlignGermanPolar = 2;
    static constexpr int32_t kDriveSidereal = 0;
    // A member for a capability the mount lacks.
    [[noreturn]] void Unsupported(const char* member) const {
        // Check runs first, so a scripted fault on the member wins over the not-supported error.
        Check(member);
        vb::Raise(kErrDriverException, id_, std::string(member) + " is not supported");
    }
    // Where the mount points in the site's sky, degrees (azimuth from north through east).
    void Horizon(const char* member, double& altDeg, double& azDeg) {
        Linked(member);
        const Position p = Reported();
        World& w = World::Instance();
        const double ha = HourDifference(w.LocalSiderealHours() - p.raHours) * 15 * M_PI / 180;
        const double dec = p.decDeg * M_PI / 180;
        const double lat = w.Config().site.latitudeDeg * M_PI / 180;
        const double sinAlt =
            std::sin(dec) * std::sin(lat) + std::cos(dec) * std::cos(lat) * std::cos(ha);
        // The clamp keeps rounding just past ±1 from making asin return NaN.
        altDeg = std::asin(std::clamp(sinAlt, -1.0, 1.0)) * 180 / M_PI;
        const double az = std::atan2(
            -std::cos(dec) * std::sin(ha),
            std::sin(dec) * std::cos(lat) - std::cos(dec) * std::sin(lat) * std::cos(ha));
        // Adding 360 before fmod turns atan2's -180..180 into 0..360.
        azDeg = std::fmod(az * 180 / M_PI + 360, 360.0);
    }
    TelescopeDriverKind& Kind() const { return TelescopeDriver(id_); }
    void Check(const char* member) const { Kind().faults.Check(member, id_); }
    // Null reads come from a per-kind set of member names.
    bool Null(const char* member) const { return Kind().nullReads.count(member) != 0; }
    bool LinkUp() const {
        const TelescopeDriverKind& k = Kind();
        // The link is up only when requested and its delay has passed. A kind with a 2000 ms delay
        // connected at 10000 ms answers from 12000 ms on.
        return k.linkRequested && NowMs() >= k.linkUpMs;
    }
    void Linked(const char* member) const {
        // Check first, so a scripted fault wins over the not-connected error.
        Check(member);
        if (!LinkUp())
            vb::Raise(kErrDriverException, id_,
                      std::string(member) + ": the telescope is not connected");
    }

    std::string id_;
};
}  // namespace

QDialog* TarnwellHandController() {
    HandController*& d = TheHandController();
    // Made on first use and kept afterwards. The label is refreshed on every fetch because the
    // error may have changed while the dialog was hidden.
    if (!d) d = new HandController();
    d->Refresh();
    return d;
}

// SimTelescope reaches every setting and switch only through this lookup by identifier.
TelescopeDriverKind& TelescopeDriver(const std::string& progId) {
    return Telescopes().Get(progId);
}

const std::vector<std::string>& TelescopeDriverIds() {
    return Telescopes().Ids();
}

void RegisterTelescopes() {
    Telescopes().Register<SimTelescope>();
}

void UpdateTelescopeRegistration() {
    Telescopes().UpdateRegistration();
}

void ResetTelescopes() {
    Telescopes().Reset();
}

}  // namespace sim
