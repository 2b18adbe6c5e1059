/*
 * Wraps the correlation routine so a raised error is reported, not propagated: the report lands in
 * strErrorMessage, is shown as a pop-up and is logged.
 */
#include "starmeasure/modFit.h"

#include <string>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace starmeasure {

namespace {
const char* const kDefaultMessageSeconds = "3";
}

void PearsonCorrelation(const vb::Array2D<double>& table, int32_t n, double& r) {
    try {
        r = PearsonCorrelationOf(table, n);
    } catch (const vb::VbError& err) {
        strErrorMessage = QString::fromStdString(vb::ErrorReportText(err, "Module PEARSN"));
        const QString seconds =
            iniGetData("User", "MsgDisplayTime", kDefaultMessageSeconds, strSystemIniFile);
        Services().ShowPopupMessage(strErrorMessage, vb::Val(seconds.toStdString()));
        Services().AddToLog(strErrorMessage);
    }
}

}  // namespace starmeasure
