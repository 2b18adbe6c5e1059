/*
 * Turns stored colour values into displayed colours and back: for a system colour, the low byte
 * picks a role of the application palette; any other value is read as 0x00BBGGRR.
 */
#include "platform/vb/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace vb {

QColor ToQColor(int32_t value) {
    if (IsSystemColor(value)) {
        const QPalette pal = QGuiApplication::palette();
        switch (static_cast<uint32_t>(value) & 0xFF) {
            case 0x05:
                return pal.color(QPalette::Base);
            case 0x08:
                return pal.color(QPalette::Text);
            case 0x12:
                return pal.color(QPalette::ButtonText);
            case 0x03:  // inactive caption
                return pal.color(QPalette::Mid);
            case 0x15:  // 3-D dark shadow
                return pal.color(QPalette::Shadow);
            default:
                return pal.color(QPalette::Button);
        }
    }
    // Example: 0x0000FF gives red 255, green 0, blue 0. The top byte plays no part here.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int32_t FromQColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

}  // namespace vb
