#pragma once
// Program-wide state of the V-curve learning that other parts read.

// True while a V-curve run is in progress, also in its phases where no button is red.
extern bool boolVCurveRunning;
// True while a V-curve run takes images (its images are saved as "VCurve" files).
extern bool boolVCurveRunImages;
// False from the start of every run, True after a successful one (read by the wizards).
extern bool boolVCurveRunOK;
// True while program code writes the V-curve window's range fields: the range control then
// shows no pop-ups.
extern bool boolSuppressVCurveRangeMessages;

// The focus run reached its post-focus images; the guided procedures clear it before a
// measuring step and test it after, and the Expose command reads it.
extern bool boolVCurveSequenceDone;

void ResetVCurveState();
