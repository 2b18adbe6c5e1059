#include "devices/focuser_telescope/PlateEngine.h"

#include "platform/plate/PinPoint.h"
#include "platform/vb/core/CreateObject.h"

bool PinPointIsInstalled() {
    try {
        return vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId) != nullptr;
    } catch (const vb::VbError&) {
        return false;
    }
}

bool PinPointFullIsInstalled() {
    try {
        auto engine = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        engine->SetImageArray(vb::Array2D<int32_t>(0, 1, 0, 1));
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void ppVirtualCamera(vb::Array2D<int32_t>& image, int n) {
    image.ReDim(0, n - 1, 0, n - 1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) image.At(x, y) = 0;
}
