#pragma once
// The star measurement as the programs run it: its plots on the program's picture boxes, its
// caption on the program's message label, its stop flag from the program's services. Both
// programs share this code, so it reaches no window by type: each program installs the
// boxes and the label it has at start-up (SetMeasurementDisplay).

#include <QString>
#include <cstdint>
#include <functional>

#include "starmeasure/core/modHFR.h"

namespace vb {
class VbPictureBox;
}

namespace starmeasure {

// What the measurement draws on and writes to; a missing box or function is skipped.
struct MeasurementDisplay {
    vb::VbPictureBox* Picture1 = nullptr;            // the star's profile across X
    vb::VbPictureBox* picHFRIntegralPlot = nullptr;  // flux enclosed against radius
    vb::VbPictureBox* picStarOnChip = nullptr;       // the chip and the star on it
    std::function<void(const QString&)> SetMessageCaption;
    // Line colour of plot colour kind 1 (axes), 2 (markers) and 3 (curves); without it
    // black, blue and red.
    std::function<int32_t(int16_t kind)> PlotColor;
    // The chip's unbinned size in pixels, read afresh at each use; without it 0 x 0.
    std::function<void(int32_t& xSize, int32_t& ySize)> ChipSize;
};

void SetMeasurementDisplay(MeasurementDisplay display);
const MeasurementDisplay& InstalledMeasurementDisplay();

// The plots. Profile and flux arrays keep the index values they were made with.
void PlotStarProfile(const Array1D<double>& profile);
void PlotProfileFit(const Array1D<double>& profile, float size, float centre);
void PlotHFRIntegral(const Array1D<double>& radius, const Array1D<int32_t>& flux);
// The star (full-frame camera pixels, half-flux radius) on the chip drawn to scale. Reports
// nothing: a step that fails is skipped.
void DrawStarOnChip(float x, float y, float radius);

// BrightestStar3 with the installed display and the program's stop request.
void BrightestStar3(const StarImage& image, int16_t camBin, StarMeasurement& m);

}  // namespace starmeasure
