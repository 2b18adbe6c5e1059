#include "common/modNightVision.h"

bool boolNightVision = false;

namespace {
struct Tables {
    SystemColorTable indices{};
    SystemColorTable saved{};
    SystemColorTable night{};
};
Tables& State() {
    static Tables t;
    return t;
}

void SetAll(const SystemColorTable& colours) {
    win::SetSysColors(win::kSysColorCount, State().indices.data(), colours.data());
}
}  // namespace

void SaveSystemColors() {
    Tables& t = State();
    for (int i = 0; i < win::kSysColorCount; ++i) {
        t.indices[static_cast<size_t>(i)] = i;
        t.saved[static_cast<size_t>(i)] = win::GetSysColor(i);
    }
}

void InitNightColorTable() {
    using vb::RGB;
    State().night = {
        RGB(64, 0, 0),       // 0 scroll bar
        RGB(128, 0, 0),      // 1 desktop
        RGB(128, 128, 255),  // 2 active caption
        RGB(192, 192, 192),  // 3 inactive caption
        RGB(192, 0, 0),      // 4 menu
        RGB(255, 0, 0),      // 5 window
        RGB(192, 0, 0),      // 6 window frame
        RGB(0, 0, 0),        // 7 menu text
        RGB(0, 0, 0),        // 8 window text
        RGB(0, 0, 0),        // 9 caption text
        RGB(192, 0, 0),      // 10 active border
        RGB(128, 0, 0),      // 11 inactive border
        RGB(128, 0, 0),      // 12 application workspace
        RGB(128, 0, 0),      // 13 selection
        RGB(255, 0, 0),      // 14 selected text
        RGB(192, 0, 0),      // 15 button face
        RGB(0, 0, 0),        // 16 button shadow
        RGB(0, 0, 0),        // 17 grey text
        RGB(0, 0, 0),        // 18 button text
        RGB(128, 0, 0),      // 19 inactive caption text
        RGB(192, 0, 0),      // 20 button highlight
        RGB(0, 0, 0),        // 21 3-D dark shadow
        RGB(255, 0, 0),      // 22 3-D light
        RGB(255, 0, 0),      // 23 tooltip text
        RGB(128, 0, 0),      // 24 tooltip background
        RGB(128, 0, 0),      // 25
        RGB(128, 0, 0),      // 26 hot-tracked item
        RGB(0, 0, 0),        // 27 gradient of the active caption
        RGB(0, 0, 0),        // 28 gradient of the inactive caption
    };
}

const SystemColorTable& SystemColorIndices() {
    return State().indices;
}
const SystemColorTable& SavedSystemColors() {
    return State().saved;
}
const SystemColorTable& NightColorTable() {
    return State().night;
}

void ApplyNightColors() {
    SetAll(State().night);
}

void RestoreSavedColors() {
    SetAll(State().saved);
}

void ResetNightVision() {
    boolNightVision = false;
    State() = Tables{};
}

void GetPlotColor(int16_t kind, int32_t& colour) {
    switch (kind) {
        case kPlotAxisColor:
            colour = boolNightVision ? vb::vbRed : vb::vbBlack;
            break;
        case kPlotMarkerColor:
            colour = boolNightVision ? vb::vbRed : vb::vbBlue;
            break;
        case kPlotCurveColor:
            colour = vb::vbRed;
            break;
        default:
            break;
    }
}
