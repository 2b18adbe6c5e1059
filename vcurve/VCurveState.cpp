#include "vcurve/VCurveState.h"

bool boolVCurveRunning = false;
bool boolVCurveRunImages = false;

void ResetVCurveState() {
    boolVCurveRunning = false;
    boolVCurveRunImages = false;
}
