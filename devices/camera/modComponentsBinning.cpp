// Camera binning and CCDSoft's modes.

#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/core/VbMath.h"

using namespace cameralink;

namespace {
// The binnings offered to the user go no further than this.
constexpr int kLargestOfferedBin = 4;
// The binning tried when CCDSoft lacks the one asked for.
constexpr int16_t kFallbackBin = 2;

// CCDSoft names a binning b "bxb".
std::string CCDSoftModeName(int16_t bin) {
    // A binning of 3 gives "3x3", the form compared against szBinModeFromIndex.
    return std::to_string(bin) + "x" + std::to_string(bin);
}

// The setting "MinimumCameraBin", at least 1. Errors reach the caller.
int16_t MinimumCameraBinSetting() {
    // A value of 0 or below becomes 1. A non-numeric value raises from CIntText.
    const int16_t m =
        vb::CIntText(Services().GetProfileValue("MinimumCameraBin", "1").toStdString());
    return std::max<int16_t>(m, 1);
}

// A missing combo box raises kErrObjectNotSet, which GetFullFrameCameraBin reports.
QString FindStarBinText() {
    auto* box = MainWindowControl<vb::VbComboBox>("cmbTgtStarBin");
    if (!box) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return box->Text();
}
}  // namespace

void GetFullFrameCameraBin(int16_t& bin) {
    Reported("Module modComponents Sub GetFullFrameCameraBin", [&bin] {
        bin = vb::CIntText(FindStarBinText().toStdString());
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm:
                // With power-of-two binning, any request above 1 becomes 2: a request for 4 gives
                // 2.
                if (MaxImCamera().PowerOfTwoBinning() && bin > 1) bin = kFallbackBin;
                break;
            case CameraProgram::CCDSoft:
                if (!CCDSoftCameraSupportsBinValue(bin))
                    // Neither the binning asked for nor 2x2: the smallest the user allows
                    // (not GetMinimumCameraBin, which would ask for this binning again).
                    bin = CCDSoftCameraSupportsBinValue(kFallbackBin) ? kFallbackBin
                                                                      : MinimumCameraBinSetting();
                break;
            default:
                // For any other program, bin keeps the combo's value and the check below is
                // skipped.
                return;
        }
        // A value below 1 is only logged and is handed back unchanged.
        if (bin < 1)
            Log("Illegal value of cambin = " + QString::number(bin) +
                " in Sub GetFullFrameCameraBin");
    });
}

int16_t GetMinimumCameraBin() {
    int16_t m = MinimumCameraBinSetting();
    int16_t fullFrame = 0;
    // If the main-window read fails, fullFrame stays 0, so m becomes 0 and is logged. With setting
    // 3 and full frame 2, the result is 2.
    GetFullFrameCameraBin(fullFrame);
    // A sub-frame is never binned coarser than the full frame.
    if (m > fullFrame) m = fullFrame;
    if (m < 1)
        Log("Illegal value of GetMinimumCameraBin = " + QString::number(m) +
            " in Function GetMinimumCameraBin");
    return m;
}

bool CCDSoftCameraSupportsBinValue(int16_t bin) {
    // Returns False without a report when CCDSoft is not the active program.
    if (ActiveCameraProgram() != CameraProgram::CCDSoft) return false;
    return Reported("Module modComponents Function CCDSoftCameraSupportsBinValue", false, [bin] {
        camera::ICCDSoftCamera& cam = CCDSoftCamera();
        const int32_t modes = cam.lnumberbins();
        const std::string wanted = CCDSoftModeName(bin);
        for (int32_t i = 0; i < modes; ++i) {
            try {
                if (cam.szBinModeFromIndex(i) == wanted) return true;
            } catch (const vb::VbError&) {
                // A mode CCDSoft cannot name is not the one looked for.
            }
        }
        return false;
    });
}

// The list is cleared before the handler runs. After an error it holds whatever was built so far,
// untrimmed.
void XYcamBin(QString& list) {
    list.clear();
    Reported("Module modComponents Function XYcamBin", [&list] {
        auto offer = [&list](int bin) {
            if (bin <= kLargestOfferedBin) list += QString::number(bin) + " ";
        };
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm: {
                camera::IMaxImCCDCamera& cam = MaxImCamera();
                if (cam.PowerOfTwoBinning()) {
                    // With power-of-two binning and MaxBinX 8, the loop tries 2, 4, 6 and 8, but
                    // only values up to 4 are kept: "1 2 4".
                    list = "1 ";
                    for (int bin = 2; bin <= cam.MaxBinX(); bin += 2) offer(bin);
                } else {
                    for (int bin = 1; bin <= cam.MaxBinX(); ++bin) offer(bin);
                }
                break;
            }
            case CameraProgram::CCDSoft: {
                const int32_t modes = CCDSoftCamera().lnumberbins();
                // CCDSoft offers 1 up to its number of modes, capped at 4: three modes give "1 2
                // 3".
                for (int bin = 1; bin <= modes; ++bin) offer(bin);
                break;
            }
            default:
                break;
        }
        list = list.trimmed();
    });
}

void PrepareCCDSoftForFocusImages() {
    // Each step on its own: a camera that refuses one is still set up as far as it goes.
    auto step = [](auto set) {
        try {
            set(CCDSoftCamera());
        } catch (const vb::VbError&) {
        }
    };
    step([](camera::ICCDSoftCamera& c) { c.SetAutoSaveOn(0); });
    step([](camera::ICCDSoftCamera& c) { c.SetScreenShutter(0); });
    step([](camera::ICCDSoftCamera& c) { c.SetToNewWindow(0); });
    step([](camera::ICCDSoftCamera& c) { c.SetSubframe(false); });
    step([](camera::ICCDSoftCamera& c) { c.SetAutoSaveFileFormat(0); });
    step([](camera::ICCDSoftCamera& c) { c.SetSeries(1); });
    step([](camera::ICCDSoftCamera& c) { c.SetDelay(0); });
    step([](camera::ICCDSoftCamera& c) {
        // Any numeric value other than 0 switches image reduction to 1.
        const QString autoDark = iniGetData("Config", "CCDSoftAutoDark", "0", strSystemIniFile);
        c.SetImageReduction(vb::CDblText(autoDark.toStdString()) == 0 ? 0 : 1);
    });
}

namespace {
// %1 becomes "Get" or "Let".
const QString kAsynchronousLabel = "modComponents Property %1 CCDSoftIsAsynchronous";

void NoteAsynchronousFailure(const vb::VbError& e, const char* kind) {
    strMessage = QString::fromStdString(
        vb::DeviceErrorReportText(e, kAsynchronousLabel.arg(kind).toStdString()));
}
}  // namespace

// A failure is written only to strMessage. It is neither shown nor logged here, and the caller
// sees False.
bool CCDSoftIsAsynchronous() {
    if (ActiveCameraProgram() != CameraProgram::CCDSoft) return false;
    try {
        return CCDSoftCamera().Asynchronous();
    } catch (const vb::VbError& e) {
        NoteAsynchronousFailure(e, "Get");
        return false;
    }
}

void CCDSoftIsAsynchronous(bool asynchronous) {
    if (ActiveCameraProgram() != CameraProgram::CCDSoft) return;
    try {
        CCDSoftCamera().SetAsynchronous(asynchronous);
    } catch (const vb::VbError& e) {
        NoteAsynchronousFailure(e, "Let");
    }
}
