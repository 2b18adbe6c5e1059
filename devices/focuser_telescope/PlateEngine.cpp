/*
 * Probes the PinPoint engine by creating it, builds a blank image, and places a spiral search
 * centre, folding RA and reflecting Dec over a pole.
 */
#include "devices/focuser_telescope/PlateEngine.h"

#include <cmath>

#include "platform/plate/PinPoint.h"
#include "platform/vb/core/CreateObject.h"

bool PinPointIsInstalled() {
    try {
        // Creation alone is the test; the object is released on return.
        return vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId) != nullptr;
    } catch (const vb::VbError&) {
        return false;
    }
}

bool PinPointFullIsInstalled() {
    try {
        auto engine = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        // A 2 x 2 array, indices 0 to 1 each way.
        engine->SetImageArray(vb::Array2D<int32_t>(0, 1, 0, 1));
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void ppVirtualCamera(vb::Array2D<int32_t>& image, int n) {
    // Resized, then filled with zeros explicitly, so earlier contents are cleared.
    image.ReDim(0, n - 1, 0, n - 1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) image.At(x, y) = 0;
}

namespace {
double FoldHours(double hours) {
    // fmod keeps the sign of hours, so -1 becomes 23 on the next line, and 25 gives 1.
    double folded = std::fmod(hours, 24.0);
    if (folded < 0) folded += 24;
    // A tiny negative value rounds up to exactly 24 above; that is 0 on the clock.
    return folded >= 24 || folded == 0 ? 0 : folded;
}
}  // namespace

SearchCentre SpiralSearchCentre(double raHours, double dec0Deg, double decOffsetDeg) {
    const double dec = dec0Deg + decOffsetDeg;
    // Example: Dec0 80 plus offset 15 gives 95, so Dec becomes 85, and RA 20 plus 12 folds to 8.
    if (dec > 90) return {FoldHours(raHours + 12), 180 - dec};
    if (dec < -90) return {FoldHours(raHours + 12), -180 - dec};
    return {FoldHours(raHours), dec};
}
