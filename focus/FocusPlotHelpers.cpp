#include "focus/FocusPlotHelpers.h"

#include "common/ProgramServices.h"
#include "common/modNightVision.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace focusplot {

double SettingNumber(const char* name, double defaultValue) {
    return vb::CDblText(
        Services()
            .GetProfileValue(name, QString::fromStdString(vb::NumberText(defaultValue)))
            .toStdString());
}

bool SettingTrue(const char* name) {
    return Services().GetProfileValue(name, "False") == "True";
}

int32_t PlotColor(int16_t kind) {
    int32_t c = 0;
    GetPlotColor(kind, c);
    return c;
}

}  // namespace focusplot
