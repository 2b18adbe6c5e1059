#pragma once
// Colour values as the programs store them: 0x00BBGGRR, or a system colour 0x800000nn.

#include <QColor>
#include <cstdint>

namespace vb {

inline constexpr int32_t kBusyColor = 255;  // pure red: the running operation's button
inline constexpr int32_t vbButtonFace = static_cast<int32_t>(0x8000000F);
inline constexpr int32_t vbWindowBackground = static_cast<int32_t>(0x80000005);
inline constexpr int32_t vbWindowText = static_cast<int32_t>(0x80000008);
inline constexpr int32_t vbBlack = 0x000000;
inline constexpr int32_t vbWhite = 0xFFFFFF;
inline constexpr int32_t vbRed = 0x0000FF;
inline constexpr int32_t vbGreen = 0x00FF00;
inline constexpr int32_t vbBlue = 0xFF0000;
inline constexpr int32_t vbYellow = 0x00FFFF;

inline constexpr int32_t RGB(int r, int g, int b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
inline bool IsSystemColor(int32_t c) {
    return (static_cast<uint32_t>(c) & 0x80000000u) != 0;
}

// The displayed colour of a value; system colours come from the application palette.
QColor ToQColor(int32_t value);
int32_t FromQColor(const QColor& c);

}  // namespace vb
