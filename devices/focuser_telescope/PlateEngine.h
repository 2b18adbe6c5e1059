#pragma once
// Probes of the plate-solving engine "PinPoint.Plate": whether it can be created, and
// whether it is the full edition (it accepts an image array). Each probe makes its own
// engine object and releases it; any error answers False. Also what both programs hand the
// engine alike.

#include <cstdint>

#include "platform/vb/core/Array2D.h"

bool PinPointIsInstalled();
bool PinPointFullIsInstalled();

// Makes image a blank n x n image (indices 0 to n - 1 both ways, all zeros), the synthetic
// image of a catalogue query.
void ppVirtualCamera(vb::Array2D<int32_t>& image, int n);

// Where a search field around a hint looks: Dec0 plus the offset at the given RA; past a pole
// reflected over it (Dec +-180 minus the value, at RA + 12 h), so the search goes on along
// the same great circle. The RA is folded into 0 to 24 hours.
struct SearchCentre {
    double raHours = 0;
    double decDeg = 0;
};
SearchCentre SpiralSearchCentre(double raHours, double dec0Deg, double decOffsetDeg);
