/*
 * Holds the constant tables that describe the automation interfaces: the type library, four
 * classes with their members, the enumerations those members name, and the mapping of value types
 * to D-Bus signatures and readable type names. Members are built with the Rows builder, which
 * appends one Member per accessor or method in the order written. Classes() and Enumerations()
 * build their tables once, on first call, and then hand out references. FindClass and FindMember
 * search these tables case-insensitively, and FindEnumeration matches exactly.
 */
#include "automation/AutomationMembers.h"

#include <QString>
#include <cstdio>

namespace automation {

namespace {

using T = ValueType;

// A type of the tables: a value type, with the enumeration it names or the library's own
// name for it where that differs ("Variant", "object").
struct TypeRef {
    // Implicit, so a bare value type such as T::Int32 can be passed wherever a TypeRef is taken;
    // the two names stay null.
    TypeRef(T t) : type(t) {}  // NOLINT: the tables read better without the wrapper
    // Used for "Variant" and "object" results, whose library name differs from their value type.
    TypeRef(T t, const char* e, const char* lib) : type(t), enumName(e), libraryType(lib) {}
    T type;
    const char* enumName = nullptr;
    const char* libraryType = nullptr;
};

// An Enum value type that carries the enumeration's name, which TypeName later prints in place of
// "enumeration".
TypeRef EnumType(const char* name) {
    return {T::Enum, name, nullptr};
}

// An Argument keeps only the value type, the enumeration name and the argument's name, so any
// library type name on t is dropped.
Argument Arg(TypeRef t, const char* name) {
    return {t.type, t.enumName, name};
}

// The rows of one interface, in member order; a property row adds its accessors in the
// order the row names them.
class Rows {
  public:
    // Adds two Member rows that share the name, type, id and help, getter first; both keep their
    // own bus names because BusName prefixes them differently.
    Rows& GetPut(const char* name, TypeRef t, uint32_t id, const char* help = nullptr) {
        return Add(name, MemberKind::Get, t, id, help).Add(name, MemberKind::Put, t, id, help);
    }
    // The same two rows with the putter first.
    Rows& PutGet(const char* name, TypeRef t, uint32_t id, const char* help = nullptr) {
        return Add(name, MemberKind::Put, t, id, help).Add(name, MemberKind::Get, t, id, help);
    }
    Rows& Get(const char* name, TypeRef t, uint32_t id, const char* help = nullptr) {
        return Add(name, MemberKind::Get, t, id, help);
    }
    Rows& Put(const char* name, TypeRef t, uint32_t id, const char* help = nullptr) {
        return Add(name, MemberKind::Put, t, id, help);
    }
    // Adds the method row, then moves args into it; back() is the row Add just pushed.
    Rows& Method(const char* name, TypeRef result, uint32_t id, std::vector<Argument> args = {},
                 const char* help = nullptr) {
        Add(name, MemberKind::Method, result, id, help);
        members_.back().arguments = std::move(args);
        return *this;
    }
    // Each builder is used for one table and discarded after Take hands out its rows.
    std::vector<Member> Take() { return std::move(members_); }

  private:
    Rows& Add(const char* name, MemberKind kind, TypeRef t, uint32_t id, const char* help) {
        // Built in Member's field order: name, kind, type, enumeration, library type, empty
        // arguments, id, help.
        members_.push_back({name, kind, t.type, t.enumName, t.libraryType, {}, id, help});
        return *this;
    }
    std::vector<Member> members_;
};

// Help texts are handed to both accessors of a GetPut row, so getter and putter carry the same
// help.
constexpr const char* kStarXHelp =
    "CCD chip X coordinate of the center of the  brightest star.  This should be preceded by "
    "a Focus or a FindStar method or else it will return 0.";
constexpr const char* kStarYHelp =
    "CCD chip Y coordinate of the center of the  brightest star.  This should be preceded by "
    "a Focus or a FindStar method or else it will return 0.";
constexpr const char* kHfdHelp =
    "Half Flux Diameter of the  brightest star measured in pixel units.  This should be "
    "preceded by a Focus or a FindStar method or else it will return 0.";
constexpr const char* kSystemFileHelp =
    "When read: Returns the System ini File Name.  When written: Selects the Named System. "
    "The Name contains the full Path, the ini File Name and the Extension.  This is very "
    "useful for modifying any of the System parameters.";
constexpr const char* kFocusHelp =
    "Starts the Focus operation by finding brightest star on CCD, and controlling the focuser "
    "Position until Best Focus is achieved, updating  StarXCenter, StarYCenter and "
    "HalfFluxDiameter.   If start is successful, returns True.";

// Rows run in interface order; the id passed with each row is the one DispIdText later prints.
std::vector<Member> FocusControlMembers() {
    // Move's result is declared with no value type but with the library name "Variant", so
    // Signature gives it no D-Bus result.
    const TypeRef variant(T::None, nullptr, "Variant");
    return Rows()
        .GetPut("SingleExposeFrameWidth", T::Int16, 0x68030032,
                "Width in pixels of the Single Expose Frame.")
        .Get("Position", T::Int32, 0x68030031, "Position of the hardware focuser.")
        .GetPut("StarXCenter", T::Single, 0x68030030, kStarXHelp)
        .GetPut("StarYCenter", T::Single, 0x6803002F, kStarYHelp)
        .Get("HalfFluxDiameter", T::Single, 0x6803002E, kHfdHelp)
        .Get("TotalFlux", T::Int32, 0x6803002D)
        .GetPut("SystemFileName", T::String, 0x6803002C, kSystemFileHelp)
        .GetPut("SavedLogPath", T::String, 0x6803002B)
        .GetPut("SavedImagePath", T::String, 0x6803002A)
        .Method("Focus", T::Boolean, 0x60030033, {}, kFocusHelp)
        .Method("FocusAtStarCenter", T::Boolean, 0x60030034)
        .Method("FocusAtStarCenterAsync", T::Boolean, 0x60030035)
        .Get("FocusAtStarCenterAsyncStatus", T::Int16, 0x68030029)
        .Method("FocusAsync", T::Boolean, 0x60030036)
        .Get("FocusAsyncStatus", T::Int16, 0x68030028)
        .Method("FindStar", T::Boolean, 0x60030037)
        .Method("FindStarAsync", T::Boolean, 0x60030038)
        .Get("FindStarAsyncStatus", T::Int16, 0x68030027)
        .Method("SingleExpose", T::Boolean, 0x60030039)
        .Method("SingleExposeAsync", T::Boolean, 0x6003003A)
        .Get("SingleExposeAsyncStatus", T::Int16, 0x68030026)
        .Method("Halt", T::None, 0x6003003B)
        .Method("ShowLog", T::None, 0x6003003C, {}, "Show the running Log Window.")
        .GetPut("CCDCentralRegionWidthPercent", T::Int16, 0x68030025)
        .GetPut("CCDCentralRegionEnable", T::Boolean, 0x68030024)
        .GetPut("FocusRoutineReturnToStartPositionEnable", T::Boolean, 0x68030023)
        .GetPut("FailAttempts", T::Int16, 0x68030022)
        .GetPut("FailTimer", T::Int16, 0x68030021)
        .GetPut("FocusRoutineMaxHFD", T::Single, 0x68030020)
        .GetPut("FocusRoutineFailTimer", T::Single, 0x6803001F)
        .GetPut("FocusRoutineFailAttempts", T::Int16, 0x6803001E)
        .GetPut("DimStarDetectionExposureMultiplier", T::Single, 0x6803001D)
        .GetPut("DimStarDetectionEnable", T::Boolean, 0x6803001C)
        .PutGet("DimStarDetectionMinimumFlux", T::Int32, 0x6803001B)
        .GetPut("DimStarDetectionMaximumExposure", T::Single, 0x6803001A)
        .GetPut("Exposure", T::Double, 0x68030019)
        .PutGet("FocusConvergenceEnable", T::Boolean, 0x68030018)
        .PutGet("FocusConvergenceSamples", T::Int32, 0x68030017)
        .PutGet("FocusConvergenceSkew", T::Double, 0x68030016)
        .PutGet("FocusConvergenceSteps", T::Int32, 0x68030015)
        .Method("AcquireStar", T::Boolean, 0x6003003F)
        .Method("AcquireStarAsync", T::Boolean, 0x60030040)
        .Get("AcquireStarAsyncStatus", T::Int16, 0x68030014)
        .PutGet("AcquireStarReturnSlewEnable", T::Boolean, 0x68030013)
        .PutGet("AcquireStarZenithEnable", T::Boolean, 0x68030012)
        .PutGet("AcquireStarSolveEnable", T::Boolean, 0x68030011)
        .PutGet("AcquireStarMeridianCrossEnable", T::Boolean, 0x68030010)
        .GetPut("AcquireStarFinalPointingUpdate", T::Boolean, 0x6803000F)
        .PutGet("AcquireStarSpiralSearchEnable", T::Boolean, 0x6803000E)
        .PutGet("AcquireStarAllowSyncEnable", T::Boolean, 0x6803000D)
        // Its two accessors stand on either side of AcquireStarCenterMethod.
        .Put("AcquireStarAutoCenterStarEnable", T::Boolean, 0x6803000C)
        .GetPut("AcquireStarCenterMethod", T::Int16, 0x6803000B)
        .Get("AcquireStarAutoCenterStarEnable", T::Boolean, 0x6803000C)
        .PutGet("AcquireStarReturnSlewError", T::Double, 0x6803000A)
        .PutGet("AcquireStarSolveExposure", T::Double, 0x68030009)
        .PutGet("AcquireStarSettleTime", T::Int16, 0x68030008)
        .GetPut("AcquireStarEnable", T::Boolean, 0x68030007)
        .PutGet("AcquireStarMinAltitude", T::Double, 0x68030006)
        .PutGet("AcquireStarMinSlew", T::Single, 0x68030005)
        .GetPut("ShowFocusPlot", T::Boolean, 0x68030004)
        .GetPut("ShowFocusHistogram", T::Boolean, 0x68030003)
        .Method("Move", variant, 0x60030041, {Arg(T::Int32, "vNewValue")})
        .Method("MoveAsyc", T::Boolean, 0x60030042, {Arg(T::Int32, "vNewValue")})
        .Get("MoveAsycStatus", T::Int16, 0x68030002)
        .GetPut("AutoConnectTelescope", T::Boolean, 0x68030001)
        .Get("Version", T::String, 0x68030000)
        .Take();
}

// Focuser rows: mostly read-only properties, plus Link and TempComp with both accessors, and four
// methods, two of which take one argument.
std::vector<Member> FocuserMembers() {
    return Rows()
        .Get("Absolute", T::Boolean, 0x6803000A)
        .Get("IsMoving", T::Boolean, 0x68030009)
        .GetPut("Link", T::Boolean, 0x68030008)
        .Get("MaxIncrement", T::Int32, 0x68030007)
        .Get("MaxStep", T::Int32, 0x68030006)
        .Get("Position", T::Int32, 0x68030005)
        .Get("stepsize", T::Single, 0x68030004)
        .GetPut("TempComp", T::Boolean, 0x68030003)
        .Get("TempCompAvailable", T::Boolean, 0x68030002)
        .Get("Temperature", T::Single, 0x68030001)
        .Method("Move", T::None, 0x6003000B, {Arg(T::Int32, "Position")})
        .Method("SetupDialog", T::None, 0x6003000C)
        .Method("Halt", T::None, 0x6003000D)
        .Method("WaitForSec", T::None, 0x60030010, {Arg(T::Double, "newVal")})
        .Get("GetFocuserID", T::String, 0x68030000)
        .Take();
}

// The argument lists are built once and shared by the several methods that take the same
// arguments.
std::vector<Member> TelescopeMembers() {
    // Both list results have the library name "object" but different value types, so their D-Bus
    // signatures differ: "ai" and "a(dd)".
    const TypeRef trackingRates(T::IntList, nullptr, "object");
    const TypeRef axisRates(T::RateList, nullptr, "object");
    // Axis is an Enum argument naming the TelescopeAxes enumeration, so it travels as "i".
    const Argument axis = Arg(EnumType("TelescopeAxes"), "Axis");
    const std::vector<Argument> raDec = {Arg(T::Double, "RightAscension"),
                                         Arg(T::Double, "Declination")};
    const std::vector<Argument> azAlt = {Arg(T::Double, "Azimuth"), Arg(T::Double, "Altitude")};
    const std::vector<Argument> command = {Arg(T::String, "Command")};
    return Rows()
        .Get("AlignmentMode", EnumType("AlignmentModes"), 0x68030037)
        .Get("Altitude", T::Double, 0x68030036)
        .Get("ApertureArea", T::Double, 0x68030035)
        .Get("ApertureDiameter", T::Double, 0x68030034)
        .Get("AtHome", T::Boolean, 0x68030033)
        .Get("AtPark", T::Boolean, 0x68030032)
        .Get("Azimuth", T::Double, 0x68030031)
        .Get("CanFindHome", T::Boolean, 0x68030030)
        .Get("CanPark", T::Boolean, 0x6803002F)
        .Get("CanPulseGuide", T::Boolean, 0x6803002E)
        .Get("CanSetDeclinationRate", T::Boolean, 0x6803002D)
        .Get("CanSetGuideRates", T::Boolean, 0x6803002C)
        .Get("CanSetPark", T::Boolean, 0x6803002B)
        .Get("CanSetPierSide", T::Boolean, 0x6803002A)
        .Get("CanSetRightAscensionRate", T::Boolean, 0x68030029)
        .Get("CanSetTracking", T::Boolean, 0x68030028)
        .Get("CanSlew", T::Boolean, 0x68030027)
        .Get("CanSlewAltAz", T::Boolean, 0x68030026)
        .Get("CanSlewAltAzAsync", T::Boolean, 0x68030025)
        .Get("CanSlewAsync", T::Boolean, 0x68030024)
        .Get("CanSync", T::Boolean, 0x68030023)
        .Get("CanSyncAltAz", T::Boolean, 0x68030022)
        .Get("CanUnpark", T::Boolean, 0x68030021)
        .GetPut("Connected", T::Boolean, 0x68030020)
        .Get("Declination", T::Double, 0x6803001F)
        .GetPut("DeclinationRate", T::Double, 0x6803001E)
        .Get("Description", T::String, 0x6803001D)
        .GetPut("DoesRefraction", T::Boolean, 0x6803001C)
        .Get("DriverInfo", T::String, 0x6803001B)
        .Get("DriverVersion", T::String, 0x6803001A)
        .Get("EquatorialSystem", EnumType("EquatorialCoordinateType"), 0x68030019)
        .Get("FocalLength", T::Double, 0x68030018)
        .GetPut("GuideRateDeclination", T::Double, 0x68030017)
        .GetPut("GuideRateRightAscension", T::Double, 0x68030016)
        .Get("InterfaceVersion", T::Int16, 0x68030015)
        .Get("IsPulseGuiding", T::Boolean, 0x68030014)
        .Get("Name", T::String, 0x68030013)
        .Get("RightAscension", T::Double, 0x68030012)
        .GetPut("RightAscensionRate", T::Double, 0x68030011)
        .GetPut("SideOfPier", EnumType("PierSide"), 0x68030010)
        .Get("SiderealTime", T::Double, 0x6803000F)
        .GetPut("SiteElevation", T::Double, 0x6803000E)
        .GetPut("SiteLatitude", T::Double, 0x6803000D)
        .GetPut("SiteLongitude", T::Double, 0x6803000C)
        .Get("Slewing", T::Boolean, 0x6803000B)
        .GetPut("SlewSettleTime", T::Int16, 0x6803000A)
        .GetPut("TargetDeclination", T::Double, 0x68030009)
        .GetPut("TargetRightAscension", T::Double, 0x68030008)
        .GetPut("Tracking", T::Boolean, 0x68030007)
        .GetPut("TrackingRate", EnumType("DriveRates"), 0x68030006)
        .Get("TrackingRates", trackingRates, 0x68030005)
        .GetPut("UTCDate", T::Date, 0x68030004)
        .Method("AbortSlew", T::None, 0x6003003A)
        .Method("AxisRates", axisRates, 0x6003003B, {axis})
        .Method("CanMoveAxis", T::Boolean, 0x6003003C, {axis})
        .Method("CommandBlind", T::None, 0x6003003D, command)
        .Method("CommandBool", T::Boolean, 0x6003003E, command)
        .Method("CommandString", T::String, 0x6003003F, command)
        .Method("DestinationSideOfPier", EnumType("PierSide"), 0x60030040, raDec)
        .Method("FindHome", T::None, 0x60030041)
        .Method("MoveAxis", T::None, 0x60030042, {axis, Arg(T::Double, "Rate")})
        .Method("Park", T::None, 0x60030043)
        .Method("PulseGuide", T::None, 0x60030044,
                {Arg(EnumType("GuideDirections"), "Direction"), Arg(T::Int32, "Duration")})
        .Method("SetPark", T::None, 0x60030045)
        .Method("SetupDialog", T::None, 0x60030046)
        .Method("SlewToAltAz", T::None, 0x60030047, azAlt)
        .Method("SlewToAltAzAsync", T::None, 0x60030048, azAlt)
        .Method("SlewToCoordinates", T::None, 0x60030049, raDec)
        .Method("SlewToCoordinatesAsync", T::None, 0x6003004A, raDec)
        .Method("SlewToTarget", T::None, 0x6003004B)
        .Method("SlewToTargetAsync", T::None, 0x6003004C)
        .Method("SyncToAltAz", T::None, 0x6003004D, azAlt)
        .Method("SyncToCoordinates", T::None, 0x6003004E, raDec)
        .Method("SyncToTarget", T::None, 0x6003004F)
        .Method("Unpark", T::None, 0x60030050)
        .Get("HourAngle", T::String, 0x68030003)
        .Get("LST", T::String, 0x68030002)
        .GetPut("CalibrationFlipLeftToRight", T::Boolean, 0x68030001)
        .GetPut("CalibrationFlipTopToBottom", T::Boolean, 0x68030000)
        .Take();
}

// Two double properties, each with the putter listed first.
std::vector<Member> RateMembers() {
    return Rows()
        .PutGet("Maximum", T::Double, 0x68030001)
        .PutGet("Minimum", T::Double, 0x68030000)
        .Take();
}

// Converts both strings to QString and compares them with Qt's case-insensitive comparison, so
// "TELESCOPE" equals "Telescope".
bool SameText(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Example: the Get row of Position gives "get_Position" and the Put row gives "put_Position"; a
// method keeps its plain name.
std::string Member::BusName() const {
    switch (kind) {
        case MemberKind::Get:
            return std::string("get_") + name;
        case MemberKind::Put:
            return std::string("put_") + name;
        case MemberKind::Method:
            break;
    }
    return name;
}

// A putter takes one argument named "value" of the property's type, a getter takes none, and a
// method takes its listed arguments.
std::vector<Argument> Member::InArguments() const {
    if (kind == MemberKind::Put) return {{type, enumName, "value"}};
    if (kind == MemberKind::Get) return {};
    return arguments;
}

// A putter returns nothing; a getter returns the property's type; a method returns its declared
// result type.
ValueType Member::ResultType() const {
    return kind == MemberKind::Put ? ValueType::None : type;
}

const TypeLibrary& Library() {
    // A function-local static, built on the first call and shared by every later call.
    static const TypeLibrary library{"Kestrava", 1, 0, 0x409,
                                     "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b610}"};
    return library;
}

const std::vector<AutomationClass>& Classes() {
    // Built once on first call; FindClass searches these entries in the order listed, and the
    // member tables are built here too.
    static const std::vector<AutomationClass> classes = {
        {"FocusControl", "_FocusControl", "Kestrava.FocusControl", nullptr,
         "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b611}", "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b621}", true,
         FocusControlMembers()},
        {"Focuser", "_Focuser", "Kestrava.Focuser", nullptr,
         "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b612}", "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b622}", true,
         FocuserMembers()},
        {"Telescope", "_Telescope", "Kestrava.Telescope", "ASCOM Scope Driver Template",
         "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b613}", "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b623}", true,
         TelescopeMembers()},
        {"Rate", "_Rate", "Kestrava.Rate", nullptr, "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b614}",
         "{6f1c3a52-8e0d-4b7a-9c25-3d84e1a7b624}", false, RateMembers()},
    };
    return classes;
}

const std::vector<Enumeration>& Enumerations() {
    constexpr const char* kDescription = "ASCOM Scope Driver Template";
    // Each enumeration lists its member names with their integer values; AlignmentModes and
    // PierSide include -1 for an unknown state.
    static const std::vector<Enumeration> enumerations = {
        {"AlignmentModes",
         kDescription,
         {{"algUnknown", -1}, {"algAltAz", 0}, {"algPolar", 1}, {"algGermanPolar", 2}}},
        {"DriveRates",
         kDescription,
         {{"driveSidereal", 0}, {"driveLunar", 1}, {"driveSolar", 2}, {"driveKing", 3}}},
        {"EquatorialCoordinateType",
         kDescription,
         {{"equOther", 0},
          {"equLocalTopocentric", 1},
          {"equJ2000", 2},
          {"equJ2050", 3},
          {"equB1950", 4}}},
        {"GuideDirections",
         kDescription,
         {{"guideNorth", 0}, {"guideSouth", 1}, {"guideEast", 2}, {"guideWest", 3}}},
        {"PierSide", kDescription, {{"pierUnknown", -1}, {"pierEast", 0}, {"pierWest", 1}}},
        {"TelescopeAxes",
         kDescription,
         {{"axisPrimary", 0}, {"axisSecondary", 1}, {"axisTertiary", 2}}},
    };
    return enumerations;
}

// Matches either the class name or its ProgID, ignoring case, and returns the first entry that
// matches; gives nullptr when none does.
const AutomationClass* FindClass(const std::string& nameOrProgId) {
    for (const AutomationClass& cls : Classes())
        if (SameText(nameOrProgId, cls.name) || SameText(nameOrProgId, cls.progId)) return &cls;
    return nullptr;
}

// Unlike FindClass, this compares case-sensitively, so "pierside" does not find PierSide.
const Enumeration* FindEnumeration(const std::string& name) {
    for (const Enumeration& e : Enumerations())
        if (name == e.name) return &e;
    return nullptr;
}

// Compares against each member's bus name, ignoring case, so "GET_POSITION" finds the Position
// getter; getter and putter rows are told apart only by their prefixes. Gives nullptr when nothing
// matches.
const Member* FindMember(const AutomationClass& cls, const std::string& busName) {
    for (const Member& m : cls.members)
        if (SameText(busName, m.BusName())) return &m;
    return nullptr;
}

// D-Bus type codes: Int16 is "n", Int32 and enumerations are "i", Single is widened to "d" with
// Double, and String and Date are both "s". A rate list is an array of double pairs; None has no
// code.
const char* Signature(ValueType type) {
    switch (type) {
        case T::None:
            return "";
        case T::Int16:
            return "n";
        case T::Int32:
        case T::Enum:
            return "i";
        case T::Boolean:
            return "b";
        case T::Single:
        case T::Double:
            return "d";
        case T::String:
        case T::Date:
            return "s";
        case T::IntList:
            return "ai";
        case T::RateList:
            return "a(dd)";
    }
    // Reached only for a value outside the enumerators listed above.
    return "";
}

// The readable name of a type; an Enum without a name falls back to "enumeration", and both list
// types read "object".
std::string TypeName(ValueType type, const char* enumName) {
    switch (type) {
        case T::None:
            return "none";
        case T::Int16:
            return "16-bit integer";
        case T::Int32:
            return "32-bit integer";
        case T::Enum:
            return enumName ? enumName : "enumeration";
        case T::Boolean:
            return "Boolean";
        case T::Single:
            return "single";
        case T::Double:
            return "double";
        case T::String:
            return "string";
        case T::Date:
            return "date";
        case T::IntList:
        case T::RateList:
            return "object";
    }
    return "";
}

// Example: 0x6803000A gives "0x6803000A". The ten characters and the terminator fit in the 16-byte
// buffer.
std::string DispIdText(uint32_t dispId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(dispId));
    return text;
}

}  // namespace automation
