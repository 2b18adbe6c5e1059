/*
 * Keeps the mount's pointing in J2000 hours and degrees and brings it up to date lazily: each
 * query and command first calls Update. Update moves a running slew along by the program clock or,
 * with tracking off, moves right ascension with the sidereal time. Reported coordinates add the
 * sync offset and SlewTo subtracts it, so the drivers work wholly in reported coordinates.
 * AxisAngles converts the pointing through the world's site and date; SkyAxis also applies the
 * polar-axis error.
 */
#include "platform/sim/Mount.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/World.h"
#include "platform/sim/core/Astro.h"
#include "platform/sim/core/FocuserMechanics.h"
#include "platform/vb/Clock.h"

namespace sim {

void Mount::Reset(const MountParams& params, double raHours, double decDeg, double lstHours) {
    params_ = params;
    ra_ = NormalizeHours(raHours);
    dec_ = std::clamp(decDeg, -90.0, 90.0);
    offsetRa_ = offsetDec_ = 0;
    polarError_ = params.polarError;
    tracking_ = true;
    atPark_ = false;
    slew_.reset();
    // Both the clock time and the sidereal time are stamped here, so the first Update measures
    // from this reset and not from earlier state.
    lastMs_ = vb::Clock::Instance().NowMs();
    lastLst_ = lstHours;
}

void Mount::Update() {
    const double now = vb::Clock::Instance().NowMs();
    const double lst = World::Instance().LocalSiderealHours();
    if (slew_) {
        const double elapsed = (now - slew_->startMs) / 1000.0;
        // Right ascension the short way round, in degrees of the axis.
        const double raSpan = HourDifference(slew_->toRa - slew_->fromRa) * 15.0;
        // HourDifference takes the short way round: from 23.5 h to 0.5 h the span is +1 h, which
        // is 15 degrees of the axis, not -23 h.
        const double raDeg = PositionAlongMove(0.0, raSpan, params_.slewRateDegPerSec, elapsed);
        ra_ = NormalizeHours(slew_->fromRa + raDeg / 15.0);
        dec_ = PositionAlongMove(slew_->fromDec, slew_->toDec, params_.slewRateDegPerSec, elapsed);
        // The slew ends only once both axes sit exactly on their targets; a park slew then leaves
        // the mount parked with tracking off.
        if (raDeg == raSpan && dec_ == slew_->toDec) {
            if (slew_->thenPark) {
                atPark_ = true;
                tracking_ = false;
            }
            slew_.reset();
        }
    } else if (!tracking_) {
        // This keeps hour angle fixed: if sidereal time advanced 0.5 h since the last update,
        // right ascension grows by 0.5 h too, wrapping at 24.
        ra_ = NormalizeHours(ra_ + HourDifference(lst - lastLst_));
    }
    lastMs_ = now;
    lastLst_ = lst;
}

double Mount::RaHours() {
    Update();
    return ra_;
}

double Mount::DecDeg() {
    Update();
    return dec_;
}

void Mount::AxisAngles(double& haHours, double& decDeg) {
    Update();
    World& w = World::Instance();
    J2000ToHourAngleOfDate(w.ObservingSiteNow(), w.JulianDateNow(), ra_ * 15.0, dec_, haHours,
                           decDeg);
}

void Mount::SkyAxis(double& raHours, double& decDeg) {
    double haMount = 0, decMount = 0;
    AxisAngles(haMount, decMount);
    World& w = World::Instance();
    const ObservingSite site = w.ObservingSiteNow();
    double ha = 0, dec = 0;
    // The misalignment rotation turns the mount's axis angles into the true hour angle and
    // declination of date, which are then turned back into J2000.
    MountToDate(PolarAxisRotation(site.latitudeDeg, polarError_), haMount, decMount, ha, dec);
    double raDeg = 0;
    HourAngleOfDateToJ2000(site, w.JulianDateNow(), ha, dec, true, raDeg, decDeg);
    raHours = NormalizeHours(raDeg / 15.0);
}

double Mount::ReportedRaHours() {
    return NormalizeHours(RaHours() + offsetRa_);
}
double Mount::ReportedDecDeg() {
    return DecDeg() + offsetDec_;
}

void Mount::Place(double raHours, double decDeg) {
    Update();
    slew_.reset();
    ra_ = NormalizeHours(raHours);
    dec_ = std::clamp(decDeg, -90.0, 90.0);
}

void Mount::StartSlew(double raHours, double decDeg, bool thenPark) {
    // Bringing the state up to date first makes a slew started during another slew begin from
    // where the mount is now.
    Update();
    slew_ = Slew{ra_,
                 dec_,
                 NormalizeHours(raHours),
                 std::clamp(decDeg, -90.0, 90.0),
                 vb::Clock::Instance().NowMs(),
                 thenPark};
}

void Mount::SlewTo(double raHours, double decDeg) {
    // The offsets come off the target so the reported position equals the requested one on
    // arrival: with offsetRa 0.1 h, SlewTo(10.1) moves the axis to 10.0 h.
    StartSlew(raHours - offsetRa_, decDeg - offsetDec_, false);
}

bool Mount::Slewing() {
    Update();
    return slew_.has_value();
}

void Mount::AbortSlew() {
    Update();
    slew_.reset();
}

void Mount::Sync(double raHours, double decDeg) {
    Update();
    // The offset is what must be added to the pointing: a mount at 10.0 h synced to 10.1 h gets
    // 0.1 h. HourDifference keeps the offset short across the 0/24 boundary.
    offsetRa_ = HourDifference(raHours - ra_);
    offsetDec_ = decDeg - dec_;
}

void Mount::SetTracking(bool on) {
    Update();
    tracking_ = on;
}

bool Mount::AtPark() {
    Update();
    return atPark_;
}

void Mount::Park() {
    // Park on the meridian: hour angle 0, so the right ascension is the sidereal time.
    StartSlew(World::Instance().LocalSiderealHours(), params_.parkDecDeg, true);
}

void Mount::Unpark() {
    Update();
    // An unpark while the park slew still moves ends that slew where it is: the mount must
    // not park itself once the slew arrives, after the driver has said it is unparked.
    if (slew_ && slew_->thenPark) slew_.reset();
    atPark_ = false;
    tracking_ = true;
}

}  // namespace sim
