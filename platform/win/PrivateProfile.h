#pragma once
// INI files with the classic private-profile rules, read from and written to the disk on
// every call (no cache, so a second reader sees a write at once):
// - a section starts at a line "[name]"; a value is a line "key=value"; section and key names
//   compare without regard to letter case; blanks and tabs around the key and the value are
//   ignored on read, and one pair of matching surrounding quotes (" or ') is removed from
//   the value; lines starting with ";" are comments; lines without "=" are left alone;
// - the System Profile records after the first line that holds "[Data]" (as the profile's
//   own reader finds them: StartsProfileRecords) are opaque: neither reader nor writer looks
//   into them, the writer refuses the section "Data" and any section or value holding
//   "[Data]", and inserts a missing section before the records;
// - the writer replaces a key's line in place, adds a missing key after the last non-blank
//   line of its section, adds a missing section at the end of the file (or before
//   "[Data]"), creates a missing file (not a missing folder), keeps every other byte, and
//   writes a new line with the file's own line ending (CR LF for a new file).

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// The line where a System file's records start, one rule for every reader and writer of
// such files: the first line that holds "[Data]" anywhere in it, letter case respected. A
// header such as "[DATA]" starts none: it is a section like any other.
inline bool StartsProfileRecords(std::string_view line) {
    return line.find("[Data]") != std::string_view::npos;
}

// The largest file these rules read (4 MiB: a System file with some 60,000 records). A larger
// one reads as missing and takes no writes.
inline constexpr long long kMaxProfileFileBytes = 4LL * 1024 * 1024;

// The value of key in section of file, cut to size - 1 characters; defaultValue (cut the
// same way) when the file, the section or the key is missing. A key present with nothing
// after "=" gives "". A file larger than kMaxProfileFileBytes gives defaultValue.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t size,
                                    const std::string& file);

// Writes key=value into section of file (atomically: a temporary file renamed over it).
// Returns false when the file system refuses (missing folder, unwritable file) or the file
// is larger than kMaxProfileFileBytes. Raises
// error 5 (invalid argument) and writes nothing when the section or key is empty, any of
// the three holds a CR, LF or NUL, the key holds "=", "[" or "]", the section is "Data", or
// the section or value holds "[Data]".
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);

}  // namespace win
