#include "focus/FocusPlotHelpers.h"

#include "common/ProgramServices.h"
#include "common/WindowPlacement.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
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

void PlaceAtStoredPosition(vb::VbForm& form, const char* topKey, const char* leftKey,
                           const char* heightKey, const char* widthKey) {
    int32_t top = vb::CLng(form.Top()), left = vb::CLng(form.Left());
    double height = form.Height(), width = form.ScaleWidth();
    // Never placed: where it loaded, clear of the main window, with no place stored for it
    // (which would put it there, on another window's default place, at every start).
    if (HasStoredPlace(topKey, leftKey)) {
        Attempt([&] { top = vb::CLng(SettingNumber(topKey, form.Top())); });
        Attempt([&] { left = vb::CLng(SettingNumber(leftKey, form.Left())); });
    }
    Attempt([&] { height = SettingNumber(heightKey, form.Height()); });
    Attempt([&] { width = SettingNumber(widthKey, form.ScaleWidth()); });
    Attempt([&] { form.Move(form.Left(), form.Top(), width, height); });
    Attempt([&] { FitFormOnScreen(form, top, left); });
}

}  // namespace focusplot
