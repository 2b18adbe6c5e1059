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

// "HH MM SS.ss" and "+DD MM SS.s" as camera programs write OBJCTRA and OBJCTDEC.
std::string SexagesimalHours(double hours);
std::string SexagesimalDegrees(double degrees);

}  // namespace sim
