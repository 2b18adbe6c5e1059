#include "platform/sim/core/FitsFile.h"

#include <fitsio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace sim {
namespace {
std::string StatusText(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

// "HH MM SS" style text: a value split into units, minutes and seconds with the given
// number of decimals on the seconds, carries included.
std::string Sexagesimal(double value, int secDecimals, bool sign) {
    const char* s = value < 0 ? "-" : "+";
    double v = std::fabs(value);
    const double scale = std::pow(10.0, secDecimals);
    double totalSec = std::round(v * 3600.0 * scale) / scale;
    // Whole units and minutes stay doubles: a value beyond an int's range (or not a number
    // at all) must not go through a conversion to int.
    const double units = std::floor(totalSec / 3600.0);
    totalSec -= units * 3600.0;
    const double minutes = std::floor(totalSec / 60.0);
    const double sec = totalSec - minutes * 60.0;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%s%02.0f %02.0f %0*.*f", sign ? s : "", units, minutes,
                  secDecimals ? secDecimals + 3 : 2, secDecimals, sec);
    return buf;
}
}  // namespace

std::string SexagesimalHours(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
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
    if (path.empty()) return fail("no file name");
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
        return fail("no image");
    const fs::path target(path);
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + "." +
                                                  std::to_string(getpid()) + ".tmp");
    std::error_code ec;
    fs::remove(temp, ec);

    fitsfile* f = nullptr;
    int status = 0;
    // fits_create_diskfile takes the name literally; fits_create_file would read brackets
    // and other characters of the name as filters.
    if (fits_create_diskfile(&f, temp.c_str(), &status)) return fail(StatusText(status));
    long naxes[2] = {width, height};
    fits_create_img(f, USHORT_IMG, 2, naxes, &status);
    for (const FitsCard& c : cards) {
        if (status) break;
        char* comment = c.comment.empty() ? nullptr : const_cast<char*>(c.comment.c_str());
        if (const auto* s = std::get_if<std::string>(&c.value)) {
            fits_update_key_str(f, c.key.c_str(), s->c_str(), comment, &status);
        } else if (const auto* d = std::get_if<double>(&c.value)) {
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
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    if (status || closeStatus) {
        fs::remove(temp, ec);
        return fail(StatusText(status ? status : closeStatus));
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail("cannot write " + path);
    }
    return true;
}

}  // namespace sim
