#pragma once
// The automation classes as data: the type library, the four classes, every member of their
// interfaces in member order, and the six enumerations. The server's dispatch, its
// introspection and docs/AUTOMATION.md are all read from these tables, so a member is named,
// ordered and typed in one place.

#include <cstdint>
#include <string>
#include <vector>

namespace automation {

// The types of the member tables; each has its fixed signature on the bus.
enum class ValueType {
    None,      // no value (a method without result, and the Variant result of a move)
    Int16,     // n
    Int32,     // i
    Enum,      // i: one of the enumerations below
    Boolean,   // b
    Single,    // d, kept to single precision by the server
    Double,    // d
    String,    // s
    Date,      // s: ISO 8601, written in UTC
    IntList,   // ai: the telescope's tracking rates
    RateList,  // a(dd): one (Maximum, Minimum) pair per axis rate
};

enum class MemberKind { Get, Put, Method };

struct Argument {
    ValueType type;
    const char* enumName;  // for ValueType::Enum, else nullptr
    const char* name;
};

struct Member {
    const char* name;  // the library's name ("MoveAsyc", "stepsize")
    MemberKind kind;
    ValueType type;           // the property's type, or the method's result
    const char* enumName;     // for ValueType::Enum, else nullptr
    const char* libraryType;  // the type as the library shows it ("Variant", "object"), or nullptr
    std::vector<Argument> arguments;  // a method's; a put accessor takes its one value
    uint32_t dispId;
    const char* help;  // nullptr when the member has none

    // The name on the bus: "get_Name", "put_Name", or the method's own name.
    std::string BusName() const;
    // The arguments the caller passes, in order (a put accessor's one value included).
    std::vector<Argument> InArguments() const;
    // The result's type: the property's for a get, None for a put.
    ValueType ResultType() const;
};

struct AutomationClass {
    const char* name;           // "FocusControl"
    const char* interfaceName;  // "_FocusControl", its default interface
    const char* progId;         // "Kestrava.FocusControl"
    const char* description;    // nullptr when none
    const char* classId;        // the identities, fixed for the build
    const char* interfaceId;
    bool counted;  // its objects count as the program's clients
    std::vector<Member> members;
};

struct EnumConstant {
    const char* name;
    int32_t value;
};

struct Enumeration {
    const char* name;
    const char* description;
    std::vector<EnumConstant> constants;
};

struct TypeLibrary {
    const char* name;
    int majorVersion;
    int minorVersion;
    uint32_t locale;
    const char* libraryId;
};

const TypeLibrary& Library();
// FocusControl, Focuser, Telescope, Rate, in the library's order.
const std::vector<AutomationClass>& Classes();
const std::vector<Enumeration>& Enumerations();

// The class of a name ("Rate") or identifier ("Kestrava.Rate"), without regard to letter
// case; nullptr when there is none.
const AutomationClass* FindClass(const std::string& nameOrProgId);
const Enumeration* FindEnumeration(const std::string& name);
// A member by its bus name without regard to letter case ("get_StepSize" finds
// "get_stepsize"); nullptr when there is none.
const Member* FindMember(const AutomationClass& cls, const std::string& busName);

// The signature of one value on the bus ("n", "a(dd)"; "" for None).
const char* Signature(ValueType type);
// The type's name in the member tables ("16-bit integer", "PierSide").
std::string TypeName(ValueType type, const char* enumName);
// "0x68030032".
std::string DispIdText(uint32_t dispId);

}  // namespace automation
