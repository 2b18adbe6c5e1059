#pragma once
// An ASCOM telescope driver (or TheSky's telescope object), as the programs call it
// late-bound by identifier. A property is a getter of its name and, where it can be set, a
// setter with "Set" in front. Members that a driver may answer with Null give a
// std::optional (nullopt for Null). Failures raise vb::VbError.
//
// Right ascension in hours, declination, latitude and longitude (east positive) in
// degrees, elevation in metres.

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascom/DriverError.h"
#include "platform/vb/core/CreateObject.h"

namespace ascom {

using NullableBool = std::optional<bool>;

// EquatorialSystem: what the driver's coordinates are. Of date ("topocentric": precession,
// nutation and aberration of the date, no refraction), J2000, or another.
inline constexpr int32_t kEquOther = 0;
inline constexpr int32_t kEquOfDate = 1;
inline constexpr int32_t kEquJ2000 = 2;

// SideOfPier.
inline constexpr int32_t kPierEast = 0;
inline constexpr int32_t kPierWest = 1;
inline constexpr int32_t kPierUnknown = -1;

// One range of rates of an axis (AxisRates), degrees per second.
struct AxisRate {
    double maximum = 0;
    double minimum = 0;
};

class ITelescope : public vb::ComObject {
  public:
    virtual NullableBool Connected() = 0;
    virtual void SetConnected(bool v) = 0;
    virtual std::string Name() = 0;
    virtual std::string Description() = 0;
    virtual std::string DriverInfo() = 0;

    virtual double RightAscension() = 0;
    virtual double Declination() = 0;
    // The system of RightAscension, Declination and the slew and sync coordinates. A driver
    // of the first interface version lacks the member: the late-bound call raises 438.
    virtual int32_t EquatorialSystem() { vb::RaiseRuntimeError(vb::kErrMethodNotSupported); }
    virtual double SiderealTime() = 0;
    virtual int32_t SideOfPier() = 0;
    virtual double SiteLatitude() = 0;
    virtual void SetSiteLatitude(double v) = 0;
    virtual double SiteLongitude() = 0;
    virtual void SetSiteLongitude(double v) = 0;
    virtual double SiteElevation() = 0;
    virtual void SetSiteElevation(double v) = 0;

    virtual bool CanSlew() = 0;
    virtual bool CanSlewAsync() = 0;
    virtual bool CanSync() = 0;
    // Starts a slew and returns at once; raises when the slew cannot start.
    virtual void SlewToCoordinatesAsync(double raHours, double decDeg) = 0;
    // Slews and returns when the mount has arrived.
    virtual void SlewToCoordinates(double raHours, double decDeg) = 0;
    virtual NullableBool Slewing() = 0;
    virtual void AbortSlew() = 0;
    // Takes the given coordinates as where the mount points now.
    virtual void SyncToCoordinates(double raHours, double decDeg) = 0;
    virtual bool Tracking() = 0;
    virtual void SetTracking(bool v) = 0;

    virtual NullableBool CanPark() = 0;
    virtual NullableBool CanUnpark() = 0;
    virtual bool AtPark() = 0;
    virtual void Park() = 0;
    virtual void Unpark() = 0;

    virtual void SetupDialog() = 0;

    // The rest of the interface, which the programs' own code does not call; a driver that
    // lacks a member raises 438 as a late-bound call would. Enumerations are 32-bit integers
    // (AlignmentModes, DriveRates, TelescopeAxes, GuideDirections, PierSide), rates in
    // degrees or seconds per second, altitude and azimuth in degrees, apertures in metres
    // (area: square metres), times in seconds or milliseconds (PulseGuide).
    virtual int32_t AlignmentMode() { return Lacks(); }
    virtual double Altitude() { return Lacks(); }
    virtual double ApertureArea() { return Lacks(); }
    virtual double ApertureDiameter() { return Lacks(); }
    virtual bool AtHome() { return Lacks(); }
    virtual double Azimuth() { return Lacks(); }
    virtual bool CanFindHome() { return Lacks(); }
    virtual bool CanPulseGuide() { return Lacks(); }
    virtual bool CanSetDeclinationRate() { return Lacks(); }
    virtual bool CanSetGuideRates() { return Lacks(); }
    virtual bool CanSetPark() { return Lacks(); }
    virtual bool CanSetPierSide() { return Lacks(); }
    virtual bool CanSetRightAscensionRate() { return Lacks(); }
    virtual bool CanSetTracking() { return Lacks(); }
    virtual bool CanSlewAltAz() { return Lacks(); }
    virtual bool CanSlewAltAzAsync() { return Lacks(); }
    virtual bool CanSyncAltAz() { return Lacks(); }
    virtual double DeclinationRate() { return Lacks(); }
    virtual void SetDeclinationRate(double) { Lacks(); }
    virtual bool DoesRefraction() { return Lacks(); }
    virtual void SetDoesRefraction(bool) { Lacks(); }
    virtual std::string DriverVersion() { Lacks(); }
    virtual double FocalLength() { return Lacks(); }
    virtual double GuideRateDeclination() { return Lacks(); }
    virtual void SetGuideRateDeclination(double) { Lacks(); }
    virtual double GuideRateRightAscension() { return Lacks(); }
    virtual void SetGuideRateRightAscension(double) { Lacks(); }
    virtual int16_t InterfaceVersion() { return Lacks(); }
    virtual bool IsPulseGuiding() { return Lacks(); }
    virtual double RightAscensionRate() { return Lacks(); }
    virtual void SetRightAscensionRate(double) { Lacks(); }
    virtual void SetSideOfPier(int32_t) { Lacks(); }
    virtual int16_t SlewSettleTime() { return Lacks(); }
    virtual void SetSlewSettleTime(int16_t) { Lacks(); }
    virtual double TargetDeclination() { return Lacks(); }
    virtual void SetTargetDeclination(double) { Lacks(); }
    virtual double TargetRightAscension() { return Lacks(); }
    virtual void SetTargetRightAscension(double) { Lacks(); }
    virtual int32_t TrackingRate() { return Lacks(); }
    virtual void SetTrackingRate(int32_t) { Lacks(); }
    virtual std::vector<int32_t> TrackingRates() { Lacks(); }
    virtual QDateTime UTCDate() { Lacks(); }
    virtual void SetUTCDate(const QDateTime&) { Lacks(); }
    virtual std::vector<AxisRate> AxisRates(int32_t) { Lacks(); }
    virtual bool CanMoveAxis(int32_t) { return Lacks(); }
    virtual void CommandBlind(const std::string&) { Lacks(); }
    virtual bool CommandBool(const std::string&) { return Lacks(); }
    virtual std::string CommandString(const std::string&) { Lacks(); }
    virtual int32_t DestinationSideOfPier(double, double) { return Lacks(); }
    virtual void FindHome() { Lacks(); }
    virtual void MoveAxis(int32_t, double) { Lacks(); }
    virtual void PulseGuide(int32_t, int32_t) { Lacks(); }
    virtual void SetPark() { Lacks(); }
    virtual void SlewToAltAz(double, double) { Lacks(); }
    virtual void SlewToAltAzAsync(double, double) { Lacks(); }
    virtual void SlewToTarget() { Lacks(); }
    virtual void SlewToTargetAsync() { Lacks(); }
    virtual void SyncToAltAz(double, double) { Lacks(); }
    virtual void SyncToTarget() { Lacks(); }

  protected:
    [[noreturn]] static int Lacks() { vb::RaiseRuntimeError(vb::kErrMethodNotSupported); }
};

// The polar-alignment simulator telescope "Tarnwell.Telescope": a telescope driver that
// also makes images. Other drivers raise 438 for these two members, as a late-bound call
// of a member an object lacks does.
inline constexpr const char* kTarnwellProgId = "Tarnwell.Telescope";

class IImagingTelescope : public ITelescope {
  public:
    // Takes a simulated exposure of where the telescope looks; returns when it is done.
    virtual void Expose() = 0;
    // Writes the last exposure to path as a FITS image before it returns.
    virtual void SaveImageToFile(const std::string& path) = 0;
};

}  // namespace ascom
