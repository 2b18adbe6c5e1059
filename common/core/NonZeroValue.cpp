/*
 * Replaces an exact 0 with a tiny value so it can divide.
 */
#include "common/core/NonZeroValue.h"

double NonZeroValue(double value) {
    return value == 0 ? common::kNonZeroSubstitute : value;
}
