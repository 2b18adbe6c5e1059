#pragma once
// Program-wide state of the V-curve learning that other parts read.

// True while a V-curve run is in progress, also in its phases where no button is red.
extern bool boolVCurveRunning;
// True while a V-curve run takes images (its images are saved as "VCurve" files).
extern bool boolVCurveRunImages;

void ResetVCurveState();
