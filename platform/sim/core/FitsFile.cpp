/*
 * Writes a 16-bit FITS frame under a temporary name beside the target and renames it into place,
 * reads a FITS image's pixels as floats after checking its header against the file's size, and
 * converts between numbers and the sexagesimal text of header values. All cfitsio errors end up as
 * text through the status lookup, and every opened file is closed before the function returns.
 */
#include "platform/sim/core/FitsFile.h"

#include <fitsio.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>

namespace sim {
namespace {
// cfitsio fills at most FLEN_STATUS characters with the text for a status code.
std::string StatusText(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

// "HH MM SS" style text: a value split into units, minutes and seconds with the given
// number of decimals on the seconds, carries included.
std::string Sexagesimal(double value, int secDecimals, bool sign) {
    // The sign is taken before the magnitude, so the units, minutes and seconds are split from a
    // positive value only.
    const char* s = value < 0 ? "-" : "+";
    double v = std::fabs(value);
    const double scale = std::pow(10.0, secDecimals);
    // Rounding happens once, in seconds, before the split, so a carry reaches the minutes and
    // units: 1.99999 with one decimal gives 7199.964 s, rounded to 7200.0, printed "+02 00 00.0"
    // rather than "01 59 60.0".
    double totalSec = std::round(v * 3600.0 * scale) / scale;
    // Whole units and minutes stay doubles: a value beyond an int's range (or not a number
    // at all) must not go through a conversion to int.
    const double units = std::floor(totalSec / 3600.0);
    totalSec -= units * 3600.0;
    const double minutes = std::floor(totalSec / 60.0);
    const double sec = totalSec - minutes * 60.0;
    char buf[400];
    // The seconds width is decimals plus three ("05.30" for two decimals), or two with none.
    std::snprintf(buf, sizeof buf, "%s%02.0f %02.0f %0*.*f", sign ? s : "", units, minutes,
                  secDecimals ? secDecimals + 3 : 2, secDecimals, sec);
    return buf;
}
}  // namespace

std::string SexagesimalHours(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    // 0.005 s is half the last printed digit: 23.9999999 h is 86399.99964 s, which rounds to
    // 86400.00 and would print as 24 00 00.00, so it becomes 0.
    if (h >= 24.0 - 0.005 / 3600.0) h = 0;  // would round up to 24 00 00.00
    return Sexagesimal(h, 2, false);
}

std::string SexagesimalDegrees(double degrees) {
    return Sexagesimal(degrees, 1, true);
}

bool WriteFits16(const std::string& path, int width, int height,
                 const std::vector<uint16_t>& pixels, const std::vector<FitsCard>& cards,
                 std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Both checks run before any file is touched, so a rejected call leaves nothing on disk.
    if (path.empty()) return fail("no file name");
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
        return fail("no image");
    const fs::path target(path);
    // The temporary file sits in the target's own folder, so the rename never crosses file
    // systems; the leading dot hides it, and the process id keeps two programs writing the same
    // name apart.
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + "." +
                                                  std::to_string(getpid()) + ".tmp");
    std::error_code ec;
    // cfitsio will not create over an existing file, so a leftover from an earlier failed write
    // under the same process id is removed first.
    fs::remove(temp, ec);

    fitsfile* f = nullptr;
    int status = 0;
    // fits_create_diskfile takes the name literally; fits_create_file would read brackets
    // and other characters of the name as filters.
    if (fits_create_diskfile(&f, temp.c_str(), &status)) return fail(StatusText(status));
    long naxes[2] = {width, height};
    fits_create_img(f, USHORT_IMG, 2, naxes, &status);
    for (const FitsCard& c : cards) {
        // Once any card has failed, the remaining cards are skipped, and the first error is the
        // one reported.
        if (status) break;
        // A null comment writes the card without a comment field.
        char* comment = c.comment.empty() ? nullptr : const_cast<char*>(c.comment.c_str());
        if (const auto* s = std::get_if<std::string>(&c.value)) {
            fits_update_key_str(f, c.key.c_str(), s->c_str(), comment, &status);
        } else if (const auto* d = std::get_if<double>(&c.value)) {
            // A negative decimals count gives 12 significant digits in whichever of fixed or
            // exponential form cfitsio picks.
            fits_update_key_dbl(f, c.key.c_str(), *d, -12, comment, &status);
        } else if (const auto* i = std::get_if<int64_t>(&c.value)) {
            LONGLONG v = *i;
            fits_update_key_lng(f, c.key.c_str(), v, comment, &status);
        } else if (const auto* b = std::get_if<bool>(&c.value)) {
            fits_update_key_log(f, c.key.c_str(), *b ? 1 : 0, comment, &status);
        }
    }
    if (!status)
        fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(pixels.size()),
                       const_cast<uint16_t*>(pixels.data()), &status);
    // The close has a status of its own, so it runs even after an earlier error and never
    // overwrites the first reason.
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    if (status || closeStatus) {
        fs::remove(temp, ec);
        return fail(StatusText(status ? status : closeStatus));
    }
    // The rename replaces any file already at the target, so a reader sees either the old file or
    // the complete new one.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail("cannot write " + path);
    }
    return true;
}

bool ReadFitsImage(const std::string& path, std::vector<float>& pixels, int& width, int& height) {
    fitsfile* f = nullptr;
    int status = 0;
    // Opened by its literal name, like the writer, with no cfitsio filename syntax.
    if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) return false;
    int naxis = 0, bitpix = 0;
    long axes[2] = {0, 0};
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_img_dim(f, &naxis, &status);
    if (status == 0 && naxis == 2) {
        fits_get_img_size(f, 2, axes, &status);
        fits_get_img_type(f, &bitpix, &status);
        fits_get_hduaddrll(f, &headStart, &dataStart, &dataEnd, &status);
    }
    // The header alone says how large the image is: it is believed only for a plain 2-D
    // image of sensor size whose pixels the file really holds, before any memory is taken.
    std::error_code sizeError;
    const auto fileBytes = std::filesystem::file_size(path, sizeError);
    // Example: 100 x 100 pixels at BITPIX -32 need 40000 bytes after the data start; a header
    // claiming more than the file holds fails here, before anything is allocated.
    const bool sane =
        status == 0 && naxis == 2 && axes[0] >= 1 && axes[0] <= kMaxImageSidePx && axes[1] >= 1 &&
        axes[1] <= kMaxImageSidePx && !sizeError &&
        static_cast<double>(axes[0]) * static_cast<double>(axes[1]) * (std::abs(bitpix) / 8) <=
            static_cast<double>(fileBytes) - static_cast<double>(dataStart);
    if (sane) {
        try {
            width = static_cast<int>(axes[0]);
            height = static_cast<int>(axes[1]);
            pixels.assign(static_cast<size_t>(width) * height, 0.0f);
            float nul = 0;
            int anynul = 0;
            fits_read_img(f, TFLOAT, 1, static_cast<LONGLONG>(pixels.size()), &nul, pixels.data(),
                          &anynul, &status);
        } catch (const std::bad_alloc&) {
            status = MEMORY_ALLOCATION;
        }
    } else if (status == 0) {
        // A readable file that is not a sane image still has to report failure, so it gets a
        // status of its own.
        status = BAD_NAXIS;
    }
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    // On any failure the pixels are emptied, although width and height may already have been set.
    if (status != 0) pixels.clear();
    return status == 0;
}

bool ParseSexagesimal(const std::string& text, double& value) {
    // Read by hand, not by a pattern: a header value is short, and anything longer is no
    // position.
    constexpr size_t kMaxLength = 64;
    if (text.size() > kMaxLength) return false;
    size_t i = 0;
    const size_t n = text.size();
    const auto skip = [&](const char* set) {
        const size_t from = i;
        while (i < n && std::strchr(set, text[i]) && text[i] != '\0') ++i;
        return i > from;
    };
    const auto number = [&](bool fraction, double& out) {
        const size_t from = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == from) return false;
        if (fraction && i < n && text[i] == '.') {
            ++i;
            while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        }
        const auto r = std::from_chars(text.data() + from, text.data() + i, out);
        // Only digits and one point are passed, so a failure here means a number too large for a
        // double.
        return r.ec == std::errc() && std::isfinite(out);
    };
    skip(" \t");
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double d = 0, m = 0, sec = 0;
    // Units and minutes are whole numbers; only the seconds may carry a fraction. Each of the
    // first two must be followed by at least one separator.
    if (!number(false, d) || !skip(" \t:hd") || !number(false, m) || !skip(" \t:m'") ||
        !number(true, sec))
        return false;
    skip(" \t");
    if (i < n && (text[i] == 's' || text[i] == '"')) ++i;
    skip(" \t");
    // The whole text must be consumed, so trailing characters make it no position.
    if (i != n || m >= 60 || sec >= 60) return false;
    value = d + m / 60 + sec / 3600;
    // The sign is applied to the sum, so "-00 30 00" gives -0.5 rather than +0.5.
    if (negative) value = -value;
    return std::isfinite(value);
}

}  // namespace sim
