#pragma once
// The guard of divisors that must not be 0, shared by common and the Qt-free maths cores.

namespace common {

// A tiny stand-in for an exact 0, small enough to change no real figure.
inline constexpr double kNonZeroSubstitute = 4E-100;

}  // namespace common

// The value, or 4E-100 for 0 (a divisor that must not be 0).
double NonZeroValue(double value);
