// Measures the brightest star of one FITS image as the programs would (camera binning 1)
// and prints one JSON line: {"x":..,"y":..,"hfr":..,"flux":..,"ok":..,"t":..}, x and y in
// 0-based pixel-centre coordinates of the file's pixels, hfr in those pixels, t the seconds
// spent measuring. Reads 16-bit (with BZERO), 32-bit and floating-point images.

#include <fitsio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"

namespace {

// The first image of the file as whole numbers (scaled by BZERO/BSCALE, real values rounded
// half to even); false with a message when it cannot be read.
bool ReadImage(const char* path, starmeasure::StarImage& image, std::string& error) {
    fitsfile* f = nullptr;
    int status = 0, naxis = 0;
    long size[2] = {0, 0};
    char text[FLEN_STATUS] = "";
    if (fits_open_image(&f, path, READONLY, &status) || fits_get_img_dim(f, &naxis, &status) ||
        (naxis == 2 && fits_get_img_size(f, 2, size, &status))) {
        fits_get_errstatus(status, text);
        error = text;
        if (f) fits_close_file(f, &status);
        return false;
    }
    if (naxis != 2 || size[0] < 1 || size[1] < 1 || size[0] > 32767 || size[1] > 32767) {
        error = "not a two-dimensional image of at most 32767 x 32767 pixels";
        fits_close_file(f, &status);
        return false;
    }
    // The header alone says how large the image is: a file too short to hold it is refused
    // before memory is taken for its pixels.
    int bitpix = 0;
    std::error_code sizeError;
    const auto fileBytes = std::filesystem::file_size(path, sizeError);
    if (fits_get_img_type(f, &bitpix, &status) || sizeError ||
        static_cast<double>(size[0]) * static_cast<double>(size[1]) * (std::abs(bitpix) / 8) >
            static_cast<double>(fileBytes)) {
        error = "the file is too short for the image its header describes";
        fits_close_file(f, &status);
        return false;
    }
    std::vector<double> px(static_cast<size_t>(size[0]) * size[1]);
    long first[2] = {1, 1};
    int anyNull = 0;
    if (fits_read_pix(f, TDOUBLE, first, static_cast<LONGLONG>(px.size()), nullptr, px.data(),
                      &anyNull, &status)) {
        fits_get_errstatus(status, text);
        error = text;
        fits_close_file(f, &status);
        return false;
    }
    fits_close_file(f, &status);
    image.ReDim(0, static_cast<int32_t>(size[0]) - 1, 0, static_cast<int32_t>(size[1]) - 1);
    int32_t* dst = image.Data();
    for (size_t k = 0; k < px.size(); ++k) {
        if (!std::isfinite(px[k]) || std::fabs(px[k]) > 2147483647.0) {
            error = "pixel value out of range";
            return false;
        }
        dst[k] = static_cast<int32_t>(vb::RoundHalfEven(px[k]));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE.fits\n", argv[0]);
        return 2;
    }
    starmeasure::StarImage image;
    std::string error;
    if (!ReadImage(argv[1], image, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        std::printf("{\"x\":0,\"y\":0,\"hfr\":0,\"flux\":0,\"ok\":false,\"t\":0}\n");
        return 1;
    }
    starmeasure::StarMeasurement m;
    const auto start = std::chrono::steady_clock::now();
    starmeasure::BrightestStar3(image, 1, m, starmeasure::NoDisplay());
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool ok = !m.boolCannotMeasure && m.HFR > 0;
    std::printf("{\"x\":%.4f,\"y\":%.4f,\"hfr\":%.4f,\"flux\":%d,\"ok\":%s,\"t\":%.6f}\n",
                m.xCenter, m.yCenter, m.HFR, m.TotFlux, ok ? "true" : "false", t);
    return 0;
}
