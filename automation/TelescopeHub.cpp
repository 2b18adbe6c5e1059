/*
 * Serves the Telescope and Rate classes by installing one member body per member name through
 * InstallMemberBody. The helpers Get, Put, Method and Action wrap small lambdas, prefixing "get_"
 * or "put_" for properties. Each body looks up the driver afresh through Driver() on every call,
 * so a driver set or replaced after installation is the one used. InstallTelescopeHub runs the
 * groups in a fixed sequence: plain reads, assignments and methods first, then the bodies that
 * differ from the driver, then the Rate value class, which touches no driver.
 */
#include "automation/TelescopeHub.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "automation/AutomationServer.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Telescope.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"

namespace automation {
namespace {

using Scope = ascom::ITelescope;
constexpr const char* kClass = "Telescope";
// The run-time error raised when a driver answers Null where the member promises a Boolean.
constexpr int32_t kErrInvalidUseOfNull = 94;

// The driver for one call, held until the call returns: a member that waits (a synchronous
// slew) may see the program unlink or release the telescope meanwhile, for one when its last
// client leaves, and the driver must outlive its running member.
std::shared_ptr<Scope> Driver() {
    if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return objTelescopeDriver;
}

// A driver's Null where the member's type is Boolean.
bool NotNull(const ascom::NullableBool& value) {
    // An empty value raises error 94 instead of passing on false. Only CanPark, CanUnpark,
    // Connected and Slewing go through this check.
    if (!value) vb::RaiseRuntimeError(kErrInvalidUseOfNull);
    return *value;
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// In read(*Driver()) the temporary shared pointer lives until the full expression ends, so the
// driver stays alive for the whole read. Put and Method keep it the same way.
void Get(const char* member, std::function<QVariant(Scope&)> read) {
    InstallMemberBody(kClass, std::string("get_") + member,
                      [read](MemberCall&) { return read(*Driver()); });
}

void Put(const char* member, std::function<void(Scope&, const QVariant&)> write) {
    InstallMemberBody(kClass, std::string("put_") + member, [write](MemberCall& call) {
        // QList::value returns a default QVariant when the client passed no argument. The
        // conversions below then yield 0, false or an empty value rather than failing.
        write(*Driver(), call.arguments.value(0));
        return QVariant();
    });
}

void Method(const char* member, std::function<QVariant(Scope&, const QVariantList&)> run) {
    InstallMemberBody(kClass, member,
                      [run](MemberCall& call) { return run(*Driver(), call.arguments); });
}

// A method without result.
void Action(const char* member, std::function<void(Scope&, const QVariantList&)> run) {
    // Turns a method without a result into a Method that answers an empty QVariant.
    Method(member, [run](Scope& t, const QVariantList& a) {
        run(t, a);
        return QVariant();
    });
}

void InstallReads() {
    Get("AlignmentMode", [](Scope& t) { return QVariant(t.AlignmentMode()); });
    Get("Altitude", [](Scope& t) { return QVariant(t.Altitude()); });
    Get("ApertureArea", [](Scope& t) { return QVariant(t.ApertureArea()); });
    Get("ApertureDiameter", [](Scope& t) { return QVariant(t.ApertureDiameter()); });
    Get("AtHome", [](Scope& t) { return QVariant(t.AtHome()); });
    Get("AtPark", [](Scope& t) { return QVariant(t.AtPark()); });
    Get("Azimuth", [](Scope& t) { return QVariant(t.Azimuth()); });
    Get("CanFindHome", [](Scope& t) { return QVariant(t.CanFindHome()); });
    Get("CanPark", [](Scope& t) { return QVariant(NotNull(t.CanPark())); });
    Get("CanPulseGuide", [](Scope& t) { return QVariant(t.CanPulseGuide()); });
    Get("CanSetDeclinationRate", [](Scope& t) { return QVariant(t.CanSetDeclinationRate()); });
    Get("CanSetGuideRates", [](Scope& t) { return QVariant(t.CanSetGuideRates()); });
    Get("CanSetPark", [](Scope& t) { return QVariant(t.CanSetPark()); });
    Get("CanSetPierSide", [](Scope& t) { return QVariant(t.CanSetPierSide()); });
    Get("CanSetRightAscensionRate",
        [](Scope& t) { return QVariant(t.CanSetRightAscensionRate()); });
    Get("CanSetTracking", [](Scope& t) { return QVariant(t.CanSetTracking()); });
    Get("CanSlew", [](Scope& t) { return QVariant(t.CanSlew()); });
    Get("CanSlewAltAz", [](Scope& t) { return QVariant(t.CanSlewAltAz()); });
    Get("CanSlewAltAzAsync", [](Scope& t) { return QVariant(t.CanSlewAltAzAsync()); });
    Get("CanSlewAsync", [](Scope& t) { return QVariant(t.CanSlewAsync()); });
    Get("CanSync", [](Scope& t) { return QVariant(t.CanSync()); });
    Get("CanSyncAltAz", [](Scope& t) { return QVariant(t.CanSyncAltAz()); });
    Get("CanUnpark", [](Scope& t) { return QVariant(NotNull(t.CanUnpark())); });
    Get("Connected", [](Scope& t) { return QVariant(NotNull(t.Connected())); });
    Get("Declination", [](Scope& t) { return QVariant(t.Declination()); });
    Get("DeclinationRate", [](Scope& t) { return QVariant(t.DeclinationRate()); });
    Get("Description", [](Scope& t) { return QVariant(Text(t.Description())); });
    Get("DoesRefraction", [](Scope& t) { return QVariant(t.DoesRefraction()); });
    Get("DriverVersion", [](Scope& t) { return QVariant(Text(t.DriverVersion())); });
    Get("EquatorialSystem", [](Scope& t) { return QVariant(t.EquatorialSystem()); });
    Get("FocalLength", [](Scope& t) { return QVariant(t.FocalLength()); });
    Get("GuideRateDeclination", [](Scope& t) { return QVariant(t.GuideRateDeclination()); });
    Get("GuideRateRightAscension", [](Scope& t) { return QVariant(t.GuideRateRightAscension()); });
    Get("InterfaceVersion", [](Scope& t) { return QVariant::fromValue(t.InterfaceVersion()); });
    Get("IsPulseGuiding", [](Scope& t) { return QVariant(t.IsPulseGuiding()); });
    Get("RightAscension", [](Scope& t) { return QVariant(t.RightAscension()); });
    Get("RightAscensionRate", [](Scope& t) { return QVariant(t.RightAscensionRate()); });
    Get("SideOfPier", [](Scope& t) { return QVariant(t.SideOfPier()); });
    Get("SiderealTime", [](Scope& t) { return QVariant(t.SiderealTime()); });
    Get("SiteElevation", [](Scope& t) { return QVariant(t.SiteElevation()); });
    Get("SiteLatitude", [](Scope& t) { return QVariant(t.SiteLatitude()); });
    Get("SiteLongitude", [](Scope& t) { return QVariant(t.SiteLongitude()); });
    Get("Slewing", [](Scope& t) { return QVariant(NotNull(t.Slewing())); });
    Get("SlewSettleTime", [](Scope& t) { return QVariant::fromValue(t.SlewSettleTime()); });
    Get("TargetDeclination", [](Scope& t) { return QVariant(t.TargetDeclination()); });
    Get("TargetRightAscension", [](Scope& t) { return QVariant(t.TargetRightAscension()); });
    Get("Tracking", [](Scope& t) { return QVariant(t.Tracking()); });
    Get("TrackingRate", [](Scope& t) { return QVariant(t.TrackingRate()); });
    Get("UTCDate", [](Scope& t) { return QVariant(t.UTCDate()); });
    // The driver's collection, handed on as its values.
    Get("TrackingRates", [](Scope& t) {
        QList<int> rates;
        // Copies the driver's rates into a QList<int> so the collection crosses the automation
        // boundary as plain values.
        for (int32_t r : t.TrackingRates()) rates << r;
        return QVariant::fromValue(rates);
    });
}

void InstallAssignments() {
    Put("DeclinationRate", [](Scope& t, const QVariant& v) { t.SetDeclinationRate(v.toDouble()); });
    Put("DoesRefraction", [](Scope& t, const QVariant& v) { t.SetDoesRefraction(v.toBool()); });
    Put("GuideRateDeclination",
        [](Scope& t, const QVariant& v) { t.SetGuideRateDeclination(v.toDouble()); });
    Put("GuideRateRightAscension",
        [](Scope& t, const QVariant& v) { t.SetGuideRateRightAscension(v.toDouble()); });
    Put("RightAscensionRate",
        [](Scope& t, const QVariant& v) { t.SetRightAscensionRate(v.toDouble()); });
    Put("SideOfPier", [](Scope& t, const QVariant& v) { t.SetSideOfPier(v.toInt()); });
    Put("SiteElevation", [](Scope& t, const QVariant& v) { t.SetSiteElevation(v.toDouble()); });
    Put("SiteLatitude", [](Scope& t, const QVariant& v) { t.SetSiteLatitude(v.toDouble()); });
    Put("SiteLongitude", [](Scope& t, const QVariant& v) { t.SetSiteLongitude(v.toDouble()); });
    // SlewSettleTime travels as a short both ways, matching the fromValue read above.
    Put("SlewSettleTime",
        [](Scope& t, const QVariant& v) { t.SetSlewSettleTime(v.value<short>()); });
    Put("TargetDeclination",
        [](Scope& t, const QVariant& v) { t.SetTargetDeclination(v.toDouble()); });
    Put("TargetRightAscension",
        [](Scope& t, const QVariant& v) { t.SetTargetRightAscension(v.toDouble()); });
    Put("Tracking", [](Scope& t, const QVariant& v) { t.SetTracking(v.toBool()); });
    Put("TrackingRate", [](Scope& t, const QVariant& v) { t.SetTrackingRate(v.toInt()); });
    Put("UTCDate", [](Scope& t, const QVariant& v) { t.SetUTCDate(v.toDateTime()); });
}

void InstallMethods() {
    using Args = const QVariantList&;
    // Reads argument i as a double; a missing argument becomes 0.0.
    const auto d = [](Args a, int i) { return a.value(i).toDouble(); };
    Action("AbortSlew", [](Scope& t, Args) { t.AbortSlew(); });
    Method("AxisRates", [](Scope& t, Args a) {
        AxisRateList rates;
        // Copies each range into the hub's own AxisRate, passing maximum then minimum.
        for (const ascom::AxisRate& r : t.AxisRates(a.value(0).toInt()))
            rates << AxisRate{r.maximum, r.minimum};
        return QVariant::fromValue(rates);
    });
    Method("CanMoveAxis",
           [](Scope& t, Args a) { return QVariant(t.CanMoveAxis(a.value(0).toInt())); });
    Action("CommandBlind",
           [](Scope& t, Args a) { t.CommandBlind(a.value(0).toString().toStdString()); });
    Method("CommandBool", [](Scope& t, Args a) {
        return QVariant(t.CommandBool(a.value(0).toString().toStdString()));
    });
    Method("CommandString", [](Scope& t, Args a) {
        return QVariant(Text(t.CommandString(a.value(0).toString().toStdString())));
    });
    Method("DestinationSideOfPier",
           [d](Scope& t, Args a) { return QVariant(t.DestinationSideOfPier(d(a, 0), d(a, 1))); });
    Action("FindHome", [](Scope& t, Args) { t.FindHome(); });
    Action("MoveAxis", [d](Scope& t, Args a) { t.MoveAxis(a.value(0).toInt(), d(a, 1)); });
    Action("Park", [](Scope& t, Args) { t.Park(); });
    Action("PulseGuide",
           [](Scope& t, Args a) { t.PulseGuide(a.value(0).toInt(), a.value(1).toInt()); });
    Action("SetPark", [](Scope& t, Args) { t.SetPark(); });
    Action("SlewToAltAz", [d](Scope& t, Args a) { t.SlewToAltAz(d(a, 0), d(a, 1)); });
    Action("SlewToAltAzAsync", [d](Scope& t, Args a) { t.SlewToAltAzAsync(d(a, 0), d(a, 1)); });
    Action("SlewToCoordinates", [d](Scope& t, Args a) { t.SlewToCoordinates(d(a, 0), d(a, 1)); });
    Action("SlewToCoordinatesAsync",
           [d](Scope& t, Args a) { t.SlewToCoordinatesAsync(d(a, 0), d(a, 1)); });
    Action("SlewToTarget", [](Scope& t, Args) { t.SlewToTarget(); });
    Action("SlewToTargetAsync", [](Scope& t, Args) { t.SlewToTargetAsync(); });
    Action("SyncToAltAz", [d](Scope& t, Args a) { t.SyncToAltAz(d(a, 0), d(a, 1)); });
    Action("SyncToCoordinates", [d](Scope& t, Args a) { t.SyncToCoordinates(d(a, 0), d(a, 1)); });
    Action("SyncToTarget", [](Scope& t, Args) { t.SyncToTarget(); });
    Action("Unpark", [](Scope& t, Args) { t.Unpark(); });
}

// ---- The exceptions ----

// The telescope window, shown when it is not loaded, after one pass of pending messages.
vb::VbForm& TelescopeWindow() {
    vb::VbForm* window = vb::Forms::Find("frmTelescope");
    if (!window) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    // DoEvents runs on every call, even when the window was already loaded, so other queued events
    // can run inside a client's property read.
    if (!IsFormLoaded("frmTelescope")) window->Show();
    vb::DoEvents();
    return *window;
}

template <typename Control>
Control& WindowControl(const char* name) {
    auto* control = vb::FindControl<Control>(&TelescopeWindow(), name);
    // A missing control raises error 91, the same error as a missing window.
    if (!control) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *control;
}

void InstallFlip(const char* member, const char* box) {
    InstallMemberBody(kClass, std::string("get_") + member, [box](MemberCall&) {
        // Any state other than unchecked, a grayed box included, reads as True.
        return QVariant(WindowControl<vb::VbCheckBox>(box).Value() != vb::vbUnchecked);
    });
    // A box set to the value it has runs nothing: the flip happens once.
    InstallMemberBody(kClass, std::string("put_") + member, [box](MemberCall& call) {
        WindowControl<vb::VbCheckBox>(box).SetValue(
            call.arguments.value(0).toBool() ? vb::vbChecked : vb::vbUnchecked);
        return QVariant();
    });
}

void InstallExceptions() {
    // A client links the shared telescope but never unlinks it.
    InstallMemberBody(kClass, "put_Connected", [](MemberCall& call) {
        // This body never calls Driver(), so it works without a driver object. True while already
        // linked does nothing. Linking goes through the program's ConnectTelescope, not the
        // driver's own Connected property.
        if (call.arguments.value(0).toBool() && !TelescopeIsConnected()) ConnectTelescope();
        return QVariant();
    });
    // Example: a driver named "Scope" is reported as "Scope-Kestrava".
    Get("Name", [](Scope& t) { return QVariant(Text(t.Name()) + "-Kestrava"); });
    Get("DriverInfo", [](Scope& t) {
        return QVariant(HubDriverInfo(Text(t.DriverInfo()), KestravaVersionInfo()));
    });
    InstallMemberBody(kClass, "SetupDialog", [](MemberCall&) {
        try {
            // Only VbError is swallowed; any other exception still reaches the client.
            Driver()->SetupDialog();
        } catch (const vb::VbError&) {
            // A dialog that cannot be shown is no failure of the client's call.
        }
        return QVariant();
    });
    InstallMemberBody(kClass, "get_HourAngle", [](MemberCall&) {
        // HourAngle and LST return whatever text the telescope window shows, as a string, not a
        // number.
        return QVariant(WindowControl<vb::VbTextBox>("txtLMHA").Text());
    });
    InstallMemberBody(kClass, "get_LST", [](MemberCall&) {
        return QVariant(WindowControl<vb::VbTextBox>("txtLST").Text());
    });
    InstallFlip("CalibrationFlipLeftToRight", "chkFlipLeftToRight");
    InstallFlip("CalibrationFlipTopToBottom", "chkFlipTopToBot");
}

void InstallRate() {
    // Rate keeps its range in the calling object's own fields. No driver is involved, and no check
    // stops Minimum from exceeding Maximum.
    InstallMemberBody("Rate", "get_Maximum",
                      [](MemberCall& call) { return QVariant(call.object.rateMaximum); });
    InstallMemberBody("Rate", "put_Maximum", [](MemberCall& call) {
        call.object.rateMaximum = call.arguments.value(0).toDouble();
        return QVariant();
    });
    InstallMemberBody("Rate", "get_Minimum",
                      [](MemberCall& call) { return QVariant(call.object.rateMinimum); });
    InstallMemberBody("Rate", "put_Minimum", [](MemberCall& call) {
        call.object.rateMinimum = call.arguments.value(0).toDouble();
        return QVariant();
    });
}

}  // namespace

// Fills only the description, version and company from the application settings. legalCopyright
// and comments stay empty, so HubDriverInfo adds no lines for them.
ProgramVersionInfo KestravaVersionInfo() {
    ProgramVersionInfo info;
    info.fileDescription = QCoreApplication::applicationName();
    info.version = QCoreApplication::applicationVersion();
    info.companyName = QCoreApplication::organizationName();
    return info;
}

QString HubDriverInfo(const QString& driverInfo, const ProgramVersionInfo& program) {
    QStringList parts = program.version.split('.');
    while (parts.size() < 3) parts << "0";
    QString text =
        driverInfo + " - " + program.fileDescription + " " + QStringList(parts.mid(0, 3)).join('.');
    for (const QString& line : {program.companyName, program.legalCopyright, program.comments})
        if (!line.isEmpty()) text += "\r\n" + line;
    return text;
}

void InstallTelescopeHub() {
    InstallReads();
    InstallAssignments();
    InstallMethods();
    InstallExceptions();
    InstallRate();
}

}  // namespace automation
