#pragma once
// The runtime raised Overflow where a double result left the finite range; the V-curve maths
// checks each step that can, so no infinity or NaN reaches a figure, a box or a plot.

#include <cmath>

#include "platform/vb/core/VbError.h"

namespace vcurve {

inline double Finite(double value) {
    if (!std::isfinite(value)) vb::RaiseRuntimeError(vb::kErrOverflow);
    return value;
}

}  // namespace vcurve
