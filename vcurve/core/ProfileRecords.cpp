/*
 * Reads and writes the profile records of the System file. It splits file text into lines, then
 * into the header and the records after the line that starts them, and splits each record at every
 * space into fields: 0 the use mark, 1 and 2 date and time, 3 the pid, 4 and 5 the slopes, 6 and 7
 * the deviations, 8 and 9 the point counts, and from 10 the comment. Dates and times are parsed
 * and written with the regional separators. New and edited records are built here, and slopes are
 * averaged over records marked "Y". Records are sorted by date and time, and conversion errors
 * raised as vb::VbError end up in the result's error fields.
 */
#include "vcurve/core/ProfileRecords.h"

#include <cctype>
#include <cmath>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/PrivateProfile.h"

namespace vcurve {

namespace {

constexpr const char* kEmptyProfileSource = " Sub GetMeanSlope ";
constexpr const char* kEmptyProfileDescription = " Input Data Array is Empty ";
// Fields 7 to 10 of a record rebuilt from the grid: its deviations and counts are not shown
// there, so an edit cannot keep them.
constexpr const char* kRebuiltFigures = "0.0000 0.0000 0 0";
// Index of field 11, the first of the comment, counting from 0.
constexpr size_t kCommentField = 10;

// Only spaces are trimmed, not tabs; an all-blank string gives an empty one.
std::string TrimBlanks(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string TrimLeadingBlanks(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

// Whole numbers of 1 to maxDigits digits separated by any one of separators.
std::optional<std::vector<int>> WholeParts(const std::string& text, const std::string& separators,
                                           size_t maxDigits) {
    std::vector<int> parts;
    std::string digits;
    // An empty digit run fails the whole parse, as does one longer than maxDigits: two separators
    // in a row, a trailing separator, or five digits where four are allowed.
    auto flush = [&]() {
        if (digits.empty() || digits.size() > maxDigits) return false;
        parts.push_back(std::stoi(digits));
        digits.clear();
        return true;
    };
    // The cast keeps isdigit defined for characters above 127.
    for (char c : TrimBlanks(text)) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (separators.find(c) != std::string::npos) {
            if (!flush()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!flush()) return std::nullopt;
    return parts;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must lie in 1 to 12; ParseProfileDateTime checks the month before it calls here.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Pads a single digit to two; longer numbers pass unchanged.
std::string Two(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// A record's sort key, raising as the runtime's date conversion did.
ProfileDateTime SortKey(const std::string& record) {
    // A record with fewer than three fields raises a subscript error, and an unreadable date or
    // time raises a type mismatch; both end the sort.
    const std::vector<std::string> f = SplitProfileFields(record);
    if (f.size() < 3) vb::RaiseRuntimeError(vb::kErrSubscript);
    const std::optional<ProfileDateTime> t = ParseProfileDateTime(f[1], f[2]);
    if (!t) vb::RaiseRuntimeError(vb::kErrTypeMismatch);
    return *t;
}

// The bounds check turns a short record into a VbError, which ComputeProfileMeans catches.
const std::string& Field(const std::vector<std::string>& fields, size_t index) {
    if (index >= fields.size()) vb::RaiseRuntimeError(vb::kErrSubscript);
    return fields[index];
}

}  // namespace

RegionalFormats CurrentRegionalFormats() {
    return {vb::FormatDecimalSeparator(), vb::FormatDateSeparator(), vb::FormatTimeSeparator()};
}

// A carriage return before each newline is dropped, and a trailing newline adds no empty line:
// "a\r\nb\n" gives "a" and "b". Empty lines inside the text are kept.
std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The line that starts the records stays in the header; blank lines after it are dropped.
SystemFileParts SplitSystemFileLines(const std::vector<std::string>& lines) {
    SystemFileParts parts;
    bool inRecords = false;
    for (const std::string& line : lines) {
        if (!inRecords) {
            parts.header.push_back(line);
            if (win::StartsProfileRecords(line)) inRecords = true;
        } else if (!line.empty()) {
            parts.records.push_back(line);
        }
    }
    return parts;
}

std::vector<std::string> SplitProfileFields(const std::string& record) {
    // Starting with one field makes an empty record one empty field, so field 0 always exists.
    // Each space starts a new field, so "Y  x" gives "Y", "" and "x".
    std::vector<std::string> fields(1);
    for (char c : record) {
        if (c == ' ')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

std::string ProfileCommentText(const std::vector<std::string>& fields) {
    std::string text;
    // Each comment field is prefixed with one space, which restores the spacing between the
    // comment's words.
    for (size_t i = kCommentField; i < fields.size(); ++i) text += " " + fields[i];
    return text;
}

std::string ProfileComment(const std::vector<std::string>& fields) {
    return TrimLeadingBlanks(ProfileCommentText(fields));
}

std::optional<ProfileDateTime> ParseProfileDateTime(const std::string& date,
                                                    const std::string& time) {
    const RegionalFormats r = CurrentRegionalFormats();
    const auto d = WholeParts(date, std::string("/-.") + r.dateSeparator, 4);
    const auto t = WholeParts(time, std::string(":.") + r.timeSeparator, 2);
    // The date needs exactly three parts, in year, month, day order; the time needs two or three,
    // and the seconds default to 0.
    if (!d || !t || d->size() != 3 || t->size() < 2 || t->size() > 3) return std::nullopt;
    ProfileDateTime v{(*d)[0], (*d)[1], (*d)[2], (*t)[0], (*t)[1], t->size() == 3 ? (*t)[2] : 0};
    // The month is tested first, so DaysInMonth never indexes outside its table.
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > DaysInMonth(v.year, v.month))
        return std::nullopt;
    if (v.hour > 23 || v.minute > 59 || v.second > 59) return std::nullopt;
    return v;
}

std::optional<ProfileDateTime> ProfileRecordTime(const std::string& record) {
    const std::vector<std::string> f = SplitProfileFields(record);
    if (f.size() < 3) return std::nullopt;
    return ParseProfileDateTime(f[1], f[2]);
}

std::string FormatProfileDate(const ProfileDateTime& t, const RegionalFormats& r) {
    std::string y = std::to_string(t.year);
    while (y.size() < 4) y = "0" + y;
    return y + r.dateSeparator + Two(t.month) + r.dateSeparator + Two(t.day);
}

std::string FormatProfileTime(const ProfileDateTime& t, const RegionalFormats& r) {
    return Two(t.hour) + r.timeSeparator + Two(t.minute) + r.timeSeparator + Two(t.second);
}

std::string NewProfileRecord(const NewProfileRecordFields& f, const RegionalFormats& r) {
    auto deviation = [&](double stdDev) {
        // The deviation is written doubled. The runtime's decimal mark is then swapped for the one
        // in r.
        std::string s = vb::Format(2 * stdDev, "#0.0000");
        for (char& c : s)
            if (c == vb::FormatDecimalSeparator()) c = r.decimalSeparator;
        return s;
    };
    const std::string fields[] = {"Y",
                                  FormatProfileDate(f.savedAt, r),
                                  FormatProfileTime(f.savedAt, r),
                                  f.pid,
                                  f.leftSlope,
                                  f.rightSlope,
                                  deviation(f.leftStdDev),
                                  deviation(f.rightStdDev),
                                  std::to_string(f.leftPoints),
                                  std::to_string(f.rightPoints)};
    std::string line;
    // Each of the ten fields is followed by a space, so an empty comment leaves the record ending
    // in a blank.
    for (const std::string& field : fields) line += field + " ";
    return line + f.comment;
}

std::string RebuildProfileRecord(const std::string& use, const std::string& dateTimeCell,
                                 const std::string& pid, const std::string& leftSlope,
                                 const std::string& rightSlope, const std::string& comment) {
    const std::vector<std::string> words = SplitProfileFields(dateTimeCell);
    // The grid cell's first and last words are taken as the date and time. A one-word cell gives
    // that word for both, and any middle words are dropped.
    const std::string line = use + " " + words.front() + " " + words.back() + " " + pid + " " +
                             leftSlope + " " + rightSlope + " " + kRebuiltFigures + " " + comment;
    return TrimBlanks(line);
}

float ProfileNumber(const std::string& field) {
    // "." and "," both read as the decimal mark, whatever this machine writes.
    return vb::CSng(vb::CDblText(field, ','));
}

ProfileMeansResult ComputeProfileMeans(const std::vector<std::string>& records) {
    ProfileMeansResult result;
    // An empty list returns zero means with the error fields filled in, without reading anything.
    if (records.empty()) {
        result.status = ProfileMeansStatus::EmptyList;
        result.errorNumber = kErrEmptyProfile;
        result.errorSource = kEmptyProfileSource;
        result.errorDescription = kEmptyProfileDescription;
        return result;
    }
    // The sums are single precision, as the records' figures.
    float left = 0, right = 0, pid = 0, leftPoints = 0, rightPoints = 0;
    int32_t n = 0, m = 0;
    try {
        for (const std::string& record : records) {
            const std::vector<std::string> f = SplitProfileFields(record);
            // Only records in use count; others are skipped, even when they are malformed.
            if (TrimBlanks(f[0]) != "Y") continue;
            ++n;
            left += ProfileNumber(Field(f, 4));
            right += ProfileNumber(Field(f, 5));
            ++m;
            // The pid mean is taken over the absolute values.
            pid += std::fabs(ProfileNumber(Field(f, 3)));
            leftPoints += ProfileNumber(Field(f, 8));
            rightPoints += ProfileNumber(Field(f, 9));
        }
    } catch (const vb::VbError& e) {
        // A short or unreadable record in use discards the partial sums; the error's number,
        // source and description are passed on.
        result.status = ProfileMeansStatus::MalformedRecordInUse;
        result.errorNumber = e.Number();
        result.errorSource = e.Source();
        result.errorDescription = e.Description();
        return result;
    }
    ProfileMeans& mm = result.means;
    // Slopes 2 and 4 over two records give a mean of 3. With no record in use the sums are 0 and
    // so are the means. The point counts are totals, not means.
    mm.leftSlope = n > 0 ? static_cast<double>(left) / n : left;
    mm.rightSlope = n > 0 ? static_cast<double>(right) / n : right;
    mm.pid = m >= 1 ? static_cast<double>(pid) / m : pid;
    mm.leftPoints = leftPoints;
    mm.rightPoints = rightPoints;
    mm.count = n;
    return result;
}

ProfileSortResult SortProfileRecords(std::vector<std::string>& records, bool newestFirst) {
    ProfileSortResult result;
    try {
        for (size_t p = 0; p < records.size(); ++p) {
            // A selection sort: each pass finds the newest (or oldest) of the records from p on
            // and swaps it to p. Because the comparison is strict, the first of equal keys is
            // kept. The keys are parsed again in each pass.
            size_t pick = p;
            ProfileDateTime pickKey = SortKey(records[p]);
            for (size_t j = p + 1; j < records.size(); ++j) {
                const ProfileDateTime key = SortKey(records[j]);
                if (newestFirst ? key > pickKey : key < pickKey) {
                    pick = j;
                    pickKey = key;
                }
            }
            std::swap(records[p], records[pick]);
        }
    } catch (const vb::VbError& e) {
        // An error stops the sort, leaving the records partly reordered.
        result.ok = false;
        result.errorNumber = e.Number();
        result.errorDescription = e.Description();
    }
    return result;
}

}  // namespace vcurve
