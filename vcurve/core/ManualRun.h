#pragma once
// The arithmetic of a manual V-curve run: the size and first contents of its point table, the
// positions it steps through, and a step's mean radius.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// Points of the table less one: 1 when the increment's number is 0 (a start and an end
// point), else the step count rounded to 16 bits (raises 6 beyond).
int16_t VCurveTableSize(const std::string& incrementText, const std::string& numStepsText);

// Points 0 to n at initial + increment * i, radius 0 (not yet measured).
VCurvePoints InitialVCurveTable(int32_t initial, int32_t increment, int16_t n);

// The positions of the run's steps, from initial towards final by increment (a counting loop:
// up while p <= final for a positive increment, down while p >= final for a negative one).
// nullopt when they would outnumber the table's points, or when an increment of 0 would never
// leave the initial position: such a run is refused instead of running past its table or
// for ever.
std::optional<std::vector<int32_t>> StepPositions(int32_t initial, int32_t final, int32_t increment,
                                                  size_t tablePoints);

// The Run button's repeat count: the text as a 16-bit whole number, or 1 when it is not a
// number or does not fit.
int16_t RepeatCount(const std::string& text, char decimalSeparator = '.');

// The mean radius of a step's images, single precision as measured.
float StepMeanHFR(float sum, int16_t images);

}  // namespace vcurve
