#include "platform/win/PrivateProfile.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "platform/win/FileSave.h"

namespace win {
namespace {

// The section that holds the System Profile records: never written into.
constexpr const char* kRecordSection = "Data";
// The text of the line where the records start (StartsProfileRecords): the writer keeps it
// out of sections and values.
constexpr std::string_view kRecordLine = "[Data]";

struct Line {
    std::string text;  // without its line ending
    std::string eol;   // "\r\n", "\n" or "" (last line without an ending)
};

std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t nl = bytes.find('\n', i);
        if (nl == std::string::npos) {
            lines.push_back({bytes.substr(i), ""});
            break;
        }
        const bool cr = nl > i && bytes[nl - 1] == '\r';
        lines.push_back({bytes.substr(i, nl - i - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        i = nl + 1;
    }
    return lines;
}

// Names and values are looked at through views, so that a long line is never copied while
// the file is searched.
std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A section header's name, or false when the line is not a header.
bool HeaderName(std::string_view line, std::string_view& name) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The line where the records start, as the profile's own reader finds it.
bool StartsRecords(std::string_view line) {
    return StartsProfileRecords(line);
}

// A key line's key and value (both trimmed), or false for any other line.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string Cut(std::string_view s, size_t size) {
    return size == 0 ? std::string() : std::string(s.substr(0, size - 1));
}

bool ReadAll(const std::string& file, std::string& bytes, bool& exists) {
    QFile f(QString::fromStdString(file));
    exists = f.exists();
    if (!exists) return true;
    // A file larger than any settings file is not read whole on every call.
    if (f.size() > kMaxProfileFileBytes || !f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll().toStdString();
    return true;
}

void CheckWriteArguments(const std::string& section, const std::string& key,
                         const std::string& value) {
    auto hasBreak = [](const std::string& s) {
        return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    };
    std::string why;
    if (section.empty() || key.empty())
        why = "an empty section or key name";
    else if (hasBreak(section) || hasBreak(key) || hasBreak(value))
        why = "a line break or NUL character in \"" + section + "\" / \"" + key + "\"";
    else if (key.find_first_of("=[]") != std::string::npos)
        why = "\"=\", \"[\" or \"]\" in the key \"" + key + "\"";
    else if (SameName(section, kRecordSection))
        why = "a key in the record section \"[Data]\"";
    else if (section.find(kRecordLine) != std::string::npos ||
             value.find(kRecordLine) != std::string::npos)
        why = "\"[Data]\" in \"" + section + "\" / \"" + key + "\", where the records would start";
    if (!why.empty())
        vb::Raise(vb::kErrInvalidCall, "WritePrivateProfileString",
                  "Invalid procedure call or argument: " + why);
}

// Where key=value goes in lines: replaced, inserted into its section, or a new section.
void PlaceKey(std::vector<Line>& lines, const std::string& section, const std::string& key,
              const std::string& value) {
    const std::string eol = lines.empty() || lines.front().eol.empty() ? "\r\n" : lines.front().eol;
    const std::string keyText = key + "=" + value;
    size_t header = lines.size(), data = lines.size();
    std::string_view name;
    // Nothing after the first "[Data]" line is a section: record lines may look like headers.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (StartsRecords(lines[i].text)) {
            data = i;
            break;
        }
        if (header == lines.size() && HeaderName(lines[i].text, name) && SameName(name, section))
            header = i;
    }
    if (header == lines.size()) {
        // A new section: before the records, or at the end of the file.
        if (data == lines.size() && !lines.empty() && lines.back().eol.empty())
            lines.back().eol = eol;
        const std::vector<Line> added{{"[" + section + "]", eol}, {keyText, eol}};
        lines.insert(lines.begin() + static_cast<long>(data), added.begin(), added.end());
        return;
    }
    size_t lastFilled = header;
    std::string_view k, v;
    for (size_t i = header + 1; i < data && !HeaderName(lines[i].text, name); ++i) {
        if (KeyLine(lines[i].text, k, v) && SameName(k, key)) {
            lines[i].text = keyText;
            return;
        }
        if (!Trim(lines[i].text).empty()) lastFilled = i;
    }
    if (lines[lastFilled].eol.empty()) lines[lastFilled].eol = eol;
    lines.insert(lines.begin() + static_cast<long>(lastFilled + 1), Line{keyText, eol});
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t size,
                                    const std::string& file) {
    std::string bytes;
    bool exists = false;
    if (!ReadAll(file, bytes, exists) || !exists) return Cut(defaultValue, size);
    bool inSection = false;
    std::string_view name, k, v;
    const std::string_view all(bytes);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        // Nothing after the first "[Data]" line is a section: record lines may look like
        // headers.
        if (StartsRecords(line)) break;
        if (HeaderName(line, name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && KeyLine(line, k, v) && SameName(k, key)) return Cut(StripQuotes(v), size);
    }
    return Cut(defaultValue, size);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
    CheckWriteArguments(section, key, value);
    std::string bytes;
    bool exists = false;
    if (!ReadAll(file, bytes, exists)) return false;
    std::vector<Line> lines = SplitLines(bytes);
    PlaceKey(lines, section, key, value);
    std::string out;
    out.reserve(bytes.size() + key.size() + value.size() + section.size() + 8);
    for (const Line& l : lines) out.append(l.text).append(l.eol);
    return SaveWholeFile(QString::fromStdString(file),
                         QByteArray(out.data(), static_cast<qsizetype>(out.size())));
}

}  // namespace win
