/*
 * Implements ITelescope by forwarding every property and method to one hub object created for
 * "Kestrava.Telescope". Getters call "get_<Name>" and convert its single result through the
 * private helpers. Setters call "put_<Name>" with the value, and methods pass their arguments in
 * declaration order. Dates travel as UTC ISO 8601 text, and axis rates travel as an array of
 * structures that is decoded here. The link raises an error reply before any conversion takes
 * place.
 */
#include "platform/ascom/KestravaTelescope.h"

#include <QDBusArgument>
#include <QDateTime>
#include <QList>
#include <memory>

#include "platform/ascom/KestravaHub.h"
#include "platform/ascom/Telescope.h"
#include "platform/vb/core/CreateObject.h"

namespace ascom {

namespace {

// The hub's date text: ISO 8601 in UTC, "2026-03-14T21:00:00.000Z".
QString DateText(const QDateTime& date) {
    // Converting to UTC first keeps the literal 'Z' correct: 22:00 at UTC+1 is sent as
    // 21:00:00.000Z. The "zzz" part keeps milliseconds.
    return date.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
}

class KestravaTelescope : public ITelescope {
  public:
    // Connected, Slewing, CanPark and CanUnpark return NullableBool, but each is built from the
    // plain bool that Bool returns.
    NullableBool Connected() override { return Bool("get_Connected"); }
    void SetConnected(bool v) override { hub_.Call("put_Connected", {v}); }
    std::string Name() override { return Text("get_Name"); }
    std::string Description() override { return Text("get_Description"); }
    std::string DriverInfo() override { return Text("get_DriverInfo"); }

    // Double takes no argument list, so it only serves members without arguments.
    double RightAscension() override { return Double("get_RightAscension"); }
    double Declination() override { return Double("get_Declination"); }
    int32_t EquatorialSystem() override { return Int("get_EquatorialSystem"); }
    double SiderealTime() override { return Double("get_SiderealTime"); }
    int32_t SideOfPier() override { return Int("get_SideOfPier"); }
    double SiteLatitude() override { return Double("get_SiteLatitude"); }
    void SetSiteLatitude(double v) override { hub_.Call("put_SiteLatitude", {v}); }
    double SiteLongitude() override { return Double("get_SiteLongitude"); }
    void SetSiteLongitude(double v) override { hub_.Call("put_SiteLongitude", {v}); }
    double SiteElevation() override { return Double("get_SiteElevation"); }
    void SetSiteElevation(double v) override { hub_.Call("put_SiteElevation", {v}); }

    bool CanSlew() override { return Bool("get_CanSlew"); }
    bool CanSlewAsync() override { return Bool("get_CanSlewAsync"); }
    bool CanSync() override { return Bool("get_CanSync"); }
    // The link waits on every call without a timeout, so this call also blocks until the hub
    // replies. When that reply comes is up to the hub.
    void SlewToCoordinatesAsync(double ra, double dec) override {
        hub_.Call("SlewToCoordinatesAsync", {ra, dec});
    }
    // The synchronous slew can hold the caller for as long as the hub takes to reply.
    void SlewToCoordinates(double ra, double dec) override {
        hub_.Call("SlewToCoordinates", {ra, dec});
    }
    NullableBool Slewing() override { return Bool("get_Slewing"); }
    void AbortSlew() override { hub_.Call("AbortSlew"); }
    void SyncToCoordinates(double ra, double dec) override {
        hub_.Call("SyncToCoordinates", {ra, dec});
    }
    bool Tracking() override { return Bool("get_Tracking"); }
    void SetTracking(bool v) override { hub_.Call("put_Tracking", {v}); }

    NullableBool CanPark() override { return Bool("get_CanPark"); }
    NullableBool CanUnpark() override { return Bool("get_CanUnpark"); }
    bool AtPark() override { return Bool("get_AtPark"); }
    void Park() override { hub_.Call("Park"); }
    void Unpark() override { hub_.Call("Unpark"); }

    // The call returns only when the hub answers, which is after its dialog work is done.
    void SetupDialog() override { hub_.Call("SetupDialog"); }

    int32_t AlignmentMode() override { return Int("get_AlignmentMode"); }
    double Altitude() override { return Double("get_Altitude"); }
    double ApertureArea() override { return Double("get_ApertureArea"); }
    double ApertureDiameter() override { return Double("get_ApertureDiameter"); }
    bool AtHome() override { return Bool("get_AtHome"); }
    double Azimuth() override { return Double("get_Azimuth"); }
    bool CanFindHome() override { return Bool("get_CanFindHome"); }
    bool CanPulseGuide() override { return Bool("get_CanPulseGuide"); }
    bool CanSetDeclinationRate() override { return Bool("get_CanSetDeclinationRate"); }
    bool CanSetGuideRates() override { return Bool("get_CanSetGuideRates"); }
    bool CanSetPark() override { return Bool("get_CanSetPark"); }
    bool CanSetPierSide() override { return Bool("get_CanSetPierSide"); }
    bool CanSetRightAscensionRate() override { return Bool("get_CanSetRightAscensionRate"); }
    bool CanSetTracking() override { return Bool("get_CanSetTracking"); }
    bool CanSlewAltAz() override { return Bool("get_CanSlewAltAz"); }
    bool CanSlewAltAzAsync() override { return Bool("get_CanSlewAltAzAsync"); }
    bool CanSyncAltAz() override { return Bool("get_CanSyncAltAz"); }
    double DeclinationRate() override { return Double("get_DeclinationRate"); }
    void SetDeclinationRate(double v) override { hub_.Call("put_DeclinationRate", {v}); }
    bool DoesRefraction() override { return Bool("get_DoesRefraction"); }
    void SetDoesRefraction(bool v) override { hub_.Call("put_DoesRefraction", {v}); }
    std::string DriverVersion() override { return Text("get_DriverVersion"); }
    double FocalLength() override { return Double("get_FocalLength"); }
    double GuideRateDeclination() override { return Double("get_GuideRateDeclination"); }
    void SetGuideRateDeclination(double v) override { hub_.Call("put_GuideRateDeclination", {v}); }
    double GuideRateRightAscension() override { return Double("get_GuideRateRightAscension"); }
    void SetGuideRateRightAscension(double v) override {
        hub_.Call("put_GuideRateRightAscension", {v});
    }
    // InterfaceVersion and SlewSettleTime read a 16-bit result through Short.
    int16_t InterfaceVersion() override { return Short("get_InterfaceVersion"); }
    bool IsPulseGuiding() override { return Bool("get_IsPulseGuiding"); }
    double RightAscensionRate() override { return Double("get_RightAscensionRate"); }
    void SetRightAscensionRate(double v) override { hub_.Call("put_RightAscensionRate", {v}); }
    void SetSideOfPier(int32_t v) override { hub_.Call("put_SideOfPier", {v}); }
    int16_t SlewSettleTime() override { return Short("get_SlewSettleTime"); }
    void SetSlewSettleTime(int16_t v) override {
        // The value is wrapped as a short so it goes on the bus as a 16-bit integer; a plain {v}
        // would build an int QVariant.
        hub_.Call("put_SlewSettleTime", {QVariant::fromValue<short>(v)});
    }
    double TargetDeclination() override { return Double("get_TargetDeclination"); }
    void SetTargetDeclination(double v) override { hub_.Call("put_TargetDeclination", {v}); }
    double TargetRightAscension() override { return Double("get_TargetRightAscension"); }
    void SetTargetRightAscension(double v) override { hub_.Call("put_TargetRightAscension", {v}); }
    int32_t TrackingRate() override { return Int("get_TrackingRate"); }
    void SetTrackingRate(int32_t v) override { hub_.Call("put_TrackingRate", {v}); }
    std::vector<int32_t> TrackingRates() override {
        // The reply arrives as a bus argument; qdbus_cast demarshals it into QList<int>, which is
        // then copied into the vector.
        const QList<int> rates = qdbus_cast<QList<int>>(hub_.Get("get_TrackingRates"));
        return {rates.begin(), rates.end()};
    }
    QDateTime UTCDate() override {
        // Parsed with Qt::ISODateWithMs. Text that does not parse gives an invalid QDateTime
        // instead of raising.
        return QDateTime::fromString(hub_.Get("get_UTCDate").toString(), Qt::ISODateWithMs);
    }
    void SetUTCDate(const QDateTime& v) override { hub_.Call("put_UTCDate", {DateText(v)}); }
    std::vector<AxisRate> AxisRates(int32_t axis) override {
        // a(dd): one (Maximum, Minimum) per rate.
        const QDBusArgument list = hub_.Get("AxisRates", {axis}).value<QDBusArgument>();
        std::vector<AxisRate> rates;
        // Each (dd) structure is read in order, maximum first and then minimum. Swapping the reads
        // would swap the limits. An empty array gives an empty vector.
        list.beginArray();
        while (!list.atEnd()) {
            AxisRate rate;
            list.beginStructure();
            list >> rate.maximum >> rate.minimum;
            list.endStructure();
            rates.push_back(rate);
        }
        list.endArray();
        return rates;
    }
    // CanMoveAxis, CommandBool, CommandString and DestinationSideOfPier pass their arguments
    // through the helpers' optional argument list.
    bool CanMoveAxis(int32_t axis) override { return Bool("CanMoveAxis", {axis}); }
    void CommandBlind(const std::string& command) override {
        hub_.Call("CommandBlind", {QString::fromStdString(command)});
    }
    bool CommandBool(const std::string& command) override {
        return Bool("CommandBool", {QString::fromStdString(command)});
    }
    std::string CommandString(const std::string& command) override {
        return Text("CommandString", {QString::fromStdString(command)});
    }
    int32_t DestinationSideOfPier(double ra, double dec) override {
        return Int("DestinationSideOfPier", {ra, dec});
    }
    void FindHome() override { hub_.Call("FindHome"); }
    // The axis and rate are sent in that order, as the hub member receives them.
    void MoveAxis(int32_t axis, double rate) override { hub_.Call("MoveAxis", {axis, rate}); }
    void PulseGuide(int32_t direction, int32_t duration) override {
        hub_.Call("PulseGuide", {direction, duration});
    }
    void SetPark() override { hub_.Call("SetPark"); }
    // Azimuth goes first and altitude second, for slews and syncs alike.
    void SlewToAltAz(double az, double alt) override { hub_.Call("SlewToAltAz", {az, alt}); }
    void SlewToAltAzAsync(double az, double alt) override {
        hub_.Call("SlewToAltAzAsync", {az, alt});
    }
    void SlewToTarget() override { hub_.Call("SlewToTarget"); }
    void SlewToTargetAsync() override { hub_.Call("SlewToTargetAsync"); }
    void SyncToAltAz(double az, double alt) override { hub_.Call("SyncToAltAz", {az, alt}); }
    void SyncToTarget() override { hub_.Call("SyncToTarget"); }

  private:
    // A missing result is an invalid QVariant, and an invalid value converts to false here, as in
    // the other helpers: 0, 0.0 or empty text.
    bool Bool(const char* member, const QVariantList& arguments = {}) {
        return hub_.Get(member, arguments).toBool();
    }
    double Double(const char* member) { return hub_.Get(member).toDouble(); }
    int32_t Int(const char* member, const QVariantList& arguments = {}) {
        return hub_.Get(member, arguments).toInt();
    }
    // value<short> converts the result to 16 bits; an out-of-range or missing value is not
    // reported as an error.
    int16_t Short(const char* member) { return hub_.Get(member).value<short>(); }
    std::string Text(const char* member, const QVariantList& arguments = {}) {
        return hub_.Get(member, arguments).toString().toStdString();
    }

    // Constructing this member creates the hub object, so a failed creation raises from the
    // constructor. Dropping the telescope releases that object through the link's destructor.
    KestravaHubLink hub_{kKestravaTelescopeProgId};
};

}  // namespace

// Registration makes the identifier creatable only in a program that calls this function.
void RegisterKestravaTelescopeDriver() {
    vb::ComponentFactory::Instance().Register(kKestravaTelescopeProgId,
                                              [] { return std::make_shared<KestravaTelescope>(); });
}

}  // namespace ascom
