#include "platform/sim/TelescopeSim.h"

#include "platform/ascom/Telescope.h"
#include "platform/sim/DriverTable.h"
#include "platform/sim/SetupDialog.h"
#include "platform/sim/World.h"
#include "platform/sim/core/Astro.h"
#include "platform/vb/Clock.h"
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
    return {scope, sky};
}

DriverTable<TelescopeDriverKind>& Telescopes() {
    static DriverTable<TelescopeDriverKind> table("Telescope", MakeKinds);
    return table;
}

double NowMs() {
    return vb::Clock::Instance().NowMs();
}
Mount& TheMount() {
    return World::Instance().Mount();
}

class SimTelescope : public ascom::ITelescope {
  public:
    explicit SimTelescope(std::string progId) : id_(std::move(progId)) {}

    NullableBool Connected() override {
        Check("Connected");
        if (Null("Connected")) return std::nullopt;
        return LinkUp();
    }
    void SetConnected(bool v) override {
        Check("Connected");
        TelescopeDriverKind& k = Kind();
        if (v && k.connectFails) return;
        if (v && !k.linkRequested) k.linkUpMs = NowMs() + k.linkDelayMs;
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

    double RightAscension() override {
        Linked("RightAscension");
        TelescopeDriverKind& k = Kind();
        if (k.illegalRaReads > 0) {
            --k.illegalRaReads;
            return k.illegalRa;
        }
        return TheMount().ReportedRaHours();
    }
    double Declination() override {
        Linked("Declination");
        TelescopeDriverKind& k = Kind();
        if (k.illegalDecReads > 0) {
            --k.illegalDecReads;
            return k.illegalDec;
        }
        return TheMount().ReportedDecDeg();
    }
    double SiderealTime() override {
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
        if (v < -90 || v > 90) vb::Raise(kErrDriverException, id_, "Latitude out of range");
        World::Instance().SetSite({v, SiteLongitude(), SiteElevation()});
    }
    double SiteLongitude() override {
        Check("SiteLongitude");
        return World::Instance().Config().site.longitudeDeg;
    }
    void SetSiteLongitude(double v) override {
        Check("SiteLongitude");
        if (v < -180 || v > 180) vb::Raise(kErrDriverException, id_, "Longitude out of range");
        World::Instance().SetSite({SiteLatitude(), v, SiteElevation()});
    }
    double SiteElevation() override {
        Check("SiteElevation");
        return World::Instance().Config().site.elevationM;
    }
    void SetSiteElevation(double v) override {
        Check("SiteElevation");
        World::Instance().SetSite({SiteLatitude(), SiteLongitude(), v});
    }

    bool CanSlew() override { return Check("CanSlew"), true; }
    bool CanSlewAsync() override { return Check("CanSlewAsync"), true; }
    bool CanSync() override { return Check("CanSync"), true; }
    void SlewToCoordinatesAsync(double raHours, double decDeg) override {
        Linked("SlewToCoordinatesAsync");
        TelescopeDriverKind& k = Kind();
        if (k.slewStartFailures > 0) {
            --k.slewStartFailures;
            vb::Raise(kErrDriverException, id_, "The slew could not be started");
        }
        if (!(raHours >= 0 && raHours <= 24 && decDeg >= -90 && decDeg <= 90))
            vb::Raise(kErrDriverException, id_, "Coordinates out of range");
        if (TheMount().AtPark()) vb::Raise(kErrDriverException, id_, "The mount is parked");
        TheMount().SlewTo(raHours, decDeg);
    }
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
        return Kind().slewingStuck || TheMount().Slewing();
    }
    void AbortSlew() override {
        Linked("AbortSlew");
        TheMount().AbortSlew();
    }
    void SyncToCoordinates(double raHours, double decDeg) override {
        Linked("SyncToCoordinates");
        TheMount().Sync(raHours, decDeg);
    }
    bool Tracking() override {
        Check("Tracking");
        return TheMount().Tracking();
    }
    void SetTracking(bool v) override {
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
        if (!Kind().canPark) vb::Raise(kErrDriverException, id_, "Park is not supported");
        TheMount().Park();
    }
    void Unpark() override {
        Linked("Unpark");
        if (!Kind().canUnpark) vb::Raise(kErrDriverException, id_, "Unpark is not supported");
        TheMount().Unpark();
    }
    void SetupDialog() override {
        Check("SetupDialog");
        const Site s = World::Instance().Config().site;
        auto site = [](auto change) {
            return [change](double v) {
                Site now = World::Instance().Config().site;
                change(now, v);
                World::Instance().SetSite(now);
            };
        };
        ShowSetupDialog(Kind().name + " Setup",
                        {{"Latitude (degrees)", s.latitudeDeg, -90, 90, 4,
                          site([](Site& x, double v) { x.latitudeDeg = v; })},
                         {"Longitude (degrees, east positive)", s.longitudeDeg, -180, 180, 4,
                          site([](Site& x, double v) { x.longitudeDeg = v; })},
                         {"Elevation (metres)", s.elevationM, -500, 9000, 0,
                          site([](Site& x, double v) { x.elevationM = v; })}});
    }

  private:
    TelescopeDriverKind& Kind() const { return TelescopeDriver(id_); }
    void Check(const char* member) const { Kind().faults.Check(member, id_); }
    bool Null(const char* member) const { return Kind().nullReads.count(member) != 0; }
    bool LinkUp() const {
        const TelescopeDriverKind& k = Kind();
        return k.linkRequested && NowMs() >= k.linkUpMs;
    }
    void Linked(const char* member) const {
        Check(member);
        if (!LinkUp())
            vb::Raise(kErrDriverException, id_,
                      std::string(member) + ": the telescope is not connected");
    }

    std::string id_;
};
}  // namespace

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
