#include "common/modUtility.h"

#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"

std::shared_ptr<ascom::IUtil> objAscomUtil;

void WaitSeconds(double seconds) {
    const double ms = seconds * 1000.0;
    if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    objAscomUtil->WaitForMilliseconds(ms);
}

void PauseWithDoEvents() {
    for (int i = 1; i <= kPauseCount; ++i)
        if (i % kPausePumpEvery == 0) vb::DoEvents();
}

bool IsFormLoaded(const QString& name) {
    return vb::Forms::IsLoaded(name);
}
