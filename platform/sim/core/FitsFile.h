#pragma once
// Saving a camera frame as a FITS file through cfitsio, with the header cards a camera
// program writes. The path is taken literally (no cfitsio filename syntax), and the file is
// written beside its final name and then renamed, so a reader never sees half a file.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sim {

struct FitsCard {
    std::string key;
    std::variant<std::string, double, int64_t, bool> value;
    std::string comment;
};

// Writes a 16-bit unsigned image (BITPIX 16, BZERO 32768) of width x height pixels, row by
// row, with the cards after the standard ones. False, with the reason in error, on failure.
bool WriteFits16(const std::string& path, int width, int height,
                 const std::vector<uint16_t>& pixels, const std::vector<FitsCard>& cards,
                 std::string* error);

// The largest image side that is read, pixels (the largest sensors, with room).
constexpr long kMaxImageSidePx = 32767;
// Reads a FITS image's pixels (row 0 first) as floats; false when it cannot be read, is not
// a 2-D image of 1 to kMaxImageSidePx pixels a side, or is too short for what its header
// claims (checked before any memory is taken for the pixels).
bool ReadFitsImage(const std::string& path, std::vector<float>& pixels, int& width, int& height);

// "HH MM SS.ss" and "+DD MM SS.s" as camera programs write OBJCTRA and OBJCTDEC.
std::string SexagesimalHours(double hours);
std::string SexagesimalDegrees(double degrees);
// Sexagesimal text ("12 34 56.7", "+12:34:56") as a number; false when it is none, is
// longer than a header value, or has minutes or seconds of 60 or more.
bool ParseSexagesimal(const std::string& text, double& value);

}  // namespace sim
