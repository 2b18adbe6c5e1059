#pragma once
// Probes of the plate-solving engine "PinPoint.Plate": whether it can be created, and
// whether it is the full edition (it accepts an image array). Each probe makes its own
// engine object and releases it; any error answers False.

bool PinPointIsInstalled();
bool PinPointFullIsInstalled();
