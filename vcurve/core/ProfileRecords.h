#pragma once
// The System Profile: one ProfileRecord line per kept V-curve result after the "[Data]" line
// of a System file, and the means of the records in use, which become the V-curve figures
// the focus run reads.
//
// A record is fields separated by single blanks:
//   1 use "Y"/"N", 2 date yyyy/mm/dd, 3 time hh:mm:ss, 4 PID, 5 left slope, 6 right slope,
//   7 and 8 line deviations, 9 and 10 branch point counts, 11 on the comment (may hold blanks).
// Numbers are written with the program's decimal separator ("." whatever the locale), dates
// and times with the regional separators, and all are read tolerantly ("." or "," decimal
// mark; "/", "-" or "." in dates; ":" or "." in times), so a System file moved between
// machines of different locales still reads.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vcurve {

struct RegionalFormats {
    char decimalSeparator = '.';
    char dateSeparator = '/';
    char timeSeparator = ':';
};
// The separators the program writes with now (the runtime's format settings).
RegionalFormats CurrentRegionalFormats();

// The line that ends a System file's settings; a line containing it anywhere counts.
inline constexpr const char* kProfileDataLine = "[Data]";

struct SystemFileParts {
    std::vector<std::string> header;   // up to and including the first "[Data]" line
    std::vector<std::string> records;  // every later line that is not empty
};
// Lines of a file's text, split at LF with a CR before it removed; a final line break
// starts no further line.
std::vector<std::string> SplitTextLines(const std::string& text);
SystemFileParts SplitSystemFileLines(const std::vector<std::string>& lines);

// Split at every blank; consecutive blanks give empty fields.
std::vector<std::string> SplitProfileFields(const std::string& record);
// Fields 11 on, each preceded by one blank (the comment cell's text before its leading
// blanks are removed; its length sizes the comment column).
std::string ProfileCommentText(const std::vector<std::string>& fields);
// The comment as shown: ProfileCommentText without its leading blanks.
std::string ProfileComment(const std::vector<std::string>& fields);

struct ProfileDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto operator<=>(const ProfileDateTime&) const = default;
};
// A date and a time as records hold them; nullopt when either does not read as one.
std::optional<ProfileDateTime> ParseProfileDateTime(const std::string& date,
                                                    const std::string& time);
// Fields 2 and 3 of a record; nullopt when it has fewer than three fields or they do not read.
std::optional<ProfileDateTime> ProfileRecordTime(const std::string& record);
std::string FormatProfileDate(const ProfileDateTime& t, const RegionalFormats& r);
std::string FormatProfileTime(const ProfileDateTime& t, const RegionalFormats& r);

// A record as the Save of a result writes it: "Y", the date and time, the three figures as
// the window shows them, twice each deviation as "#0.0000", the two counts, and each of these
// ten fields followed by one blank, then the comment.
struct NewProfileRecordFields {
    ProfileDateTime savedAt;
    std::string pid, leftSlope, rightSlope;  // texts of the fit's boxes
    double leftStdDev = 0, rightStdDev = 0;
    int32_t leftPoints = 0, rightPoints = 0;
    std::string comment;
};
std::string NewProfileRecord(const NewProfileRecordFields& f, const RegionalFormats& r);

// A record rebuilt from a grid row after an edit or a Use toggle: the deviations and counts
// become "0.0000 0.0000 0 0"; blanks at both ends are removed. The date/time cell gives its
// first and last blank-separated words.
std::string RebuildProfileRecord(const std::string& use, const std::string& dateTimeCell,
                                 const std::string& pid, const std::string& leftSlope,
                                 const std::string& rightSlope, const std::string& comment);

// A figure of a record as a single-precision number; raises 13 when it is not one.
float ProfileNumber(const std::string& field);

// The means of the records in use.
struct ProfileMeans {
    double leftSlope = 0;    // mean of field 5
    double rightSlope = 0;   // mean of field 6
    double pid = 0;          // mean of |field 4|
    double leftPoints = 0;   // sum of field 9
    double rightPoints = 0;  // sum of field 10
    int32_t count = 0;       // records in use
};
enum class ProfileMeansStatus { Ok, EmptyList, MalformedRecordInUse };
struct ProfileMeansResult {
    ProfileMeansStatus status = ProfileMeansStatus::Ok;
    ProfileMeans means;       // meaningful only when Ok
    int32_t errorNumber = 0;  // the runtime's number of the failure, when not Ok
    std::string errorSource;
    std::string errorDescription;
};
// The error of an empty profile: the user-defined base 0x80040000 + 1024.
inline constexpr int32_t kErrEmptyProfile = static_cast<int32_t>(0x80040400);
// Records marked "N" are not read beyond field 1. No record in use gives zeros and Ok.
ProfileMeansResult ComputeProfileMeans(const std::vector<std::string>& records);

// Selection sort by date and time (newest or oldest first; the first of equal keys stays
// first). A record whose date and time do not read stops the sort where it stands.
struct ProfileSortResult {
    bool ok = true;
    int32_t errorNumber = 0;
    std::string errorDescription;
};
ProfileSortResult SortProfileRecords(std::vector<std::string>& records, bool newestFirst);

}  // namespace vcurve
