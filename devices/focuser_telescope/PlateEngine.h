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
