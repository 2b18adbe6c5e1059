/*
 * Converts the primary screen's available area from pixels to twips and rounds each value to a
 * whole number; with no primary screen, every value stays 0.
 */
#include "platform/win/SysInfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/vb/Twips.h"

namespace win {

WorkArea WorkAreaTwips() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    return {std::round(vb::TwipsFromPixelsX(r.x())), std::round(vb::TwipsFromPixelsY(r.y())),
            std::round(vb::TwipsFromPixelsX(r.width())),
            std::round(vb::TwipsFromPixelsY(r.height()))};
}

}  // namespace win
