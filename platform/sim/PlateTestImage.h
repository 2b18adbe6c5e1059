#pragma once
// The polar-alignment program's test image: a frame of the synthetic sky at 1.2 arc seconds
// per pixel, in focus, with its target position in the header (OBJCTRA, OBJCTDEC) and no sky
// calibration, as the camera programs write their images.

#include <string>

namespace sim {

inline constexpr double kTestImageArcsecPerPx = 1.2;
inline constexpr double kTestImageRaHours = 5.9;
inline constexpr double kTestImageDecDeg = 22.0;

// Writes the test image of the world's sky at path; false (with why) when it cannot.
bool WritePlateTestImage(const std::string& path, std::string* why);

}  // namespace sim
