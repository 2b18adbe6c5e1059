/*
 * Defines the V-curve flags, each false at start, and ResetVCurveState sets each of the five back
 * to false.
 */
#include "vcurve/VCurveState.h"

bool boolVCurveRunning = false;
bool boolVCurveRunImages = false;
bool boolVCurveRunOK = false;
bool boolVCurveSequenceDone = false;
bool boolSuppressVCurveRangeMessages = false;

void ResetVCurveState() {
    boolVCurveRunning = false;
    boolVCurveRunImages = false;
    boolVCurveRunOK = false;
    boolVCurveSequenceDone = false;
    boolSuppressVCurveRangeMessages = false;
}
