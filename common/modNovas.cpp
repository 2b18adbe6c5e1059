/*
 * Builds the NOVAS site and star objects from the program settings. CreateNovasSite reads each
 * setting through SiteAngle or SiteNumber, and any failure goes through SiteFailed, which logs it
 * and clears boolNovasAvailable. ResetNovasState empties the shared site and flag.
 */
#include "common/modNovas.h"

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

std::shared_ptr<ascom::INovasSite> objNovasSite;
bool boolNovasAvailable = false;

namespace {

constexpr const char* kSiteFailure =
    "Could not create NOVAS Site, check observer site entry for errors!";
constexpr const char* kDefaultPressure = "1000";

// The setting as a plain number ("." as decimal point); empty gives the default.
double SiteNumber(const char* name, const char* emptyValue) {
    // Blanks are trimmed from both ends, and an empty setting is read as emptyValue, so a blank
    // "SitePressure" gives 1000.
    QString text = Services().GetProfileValue(name, "").trimmed();
    if (text.isEmpty()) text = emptyValue;
    return vb::Val(text.toStdString());
}

// The setting with its trailing blanks removed, read as sexagesimal degrees; nothing when it
// is empty.
std::optional<double> SiteAngle(const char* name) {
    // Only trailing blanks are removed here; any leading blanks stay in the text DMSToDegrees
    // reads.
    QString text = Services().GetProfileValue(name, "");
    while (text.endsWith(' ')) text.chop(1);
    if (text.isEmpty()) return std::nullopt;
    // A missing objAscomUtil raises, and CreateNovasSite's catch reports it through SiteFailed
    // with that error.
    if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return objAscomUtil->DMSToDegrees(text.toStdString());
}

void SiteFailed(const vb::VbError* err) {
    strErrorMessage = err ? QString::fromStdString(err->Source()) +
                                " error: " + QString::fromStdString(err->Description()) + " (" +
                                QString::number(err->Number()) + ")"
                          : QString(" error:  (0)");  // no error: an empty setting
    Services().AddToLog(strErrorMessage);
    boolNovasAvailable = false;
    Services().AddToLog(kSiteFailure);
}

}  // namespace

bool CreateNovasSite(std::shared_ptr<ascom::INovasSite>& site) {
    // Set first because every failing path below clears it in SiteFailed, so it stays true only on
    // success.
    boolNovasAvailable = true;
    try {
        // site is replaced before any setting is read, so after a failure the caller's pointer
        // already holds this new, partly set object.
        site = vb::CreateObject<ascom::INovasSite>(ascom::kNovasSiteProgId);
        const auto latitude = SiteAngle("SiteLatitude");
        if (!latitude) {
            SiteFailed(nullptr);
            return false;
        }
        site->SetLatitude(*latitude);
        const auto longitude = SiteAngle("SiteLongitude");
        if (!longitude) {
            SiteFailed(nullptr);
            return false;
        }
        site->SetLongitude(*longitude);
        site->SetHeight(SiteNumber("SiteHeight", "0"));
        site->SetTemperature(SiteNumber("SiteTemperature", "0"));
        site->Setpressure(SiteNumber("SitePressure", kDefaultPressure));
        return true;
    } catch (const vb::VbError& e) {
        SiteFailed(&e);
        return false;
    }
}

bool CreateNovasStar(std::shared_ptr<ascom::INovasStar>& star) {
    try {
        star = vb::CreateObject<ascom::INovasStar>(ascom::kNovasStarProgId);
        star->Setcatalog("FK5");
        return true;
    } catch (const vb::VbError&) {
        Services().AddToLog("Could not create Novas star!)");
        return false;
    }
}

void ResetNovasState() {
    objNovasSite.reset();
    boolNovasAvailable = false;
}
