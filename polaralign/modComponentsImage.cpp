/*
 * Draws marks into the camera program's current image and finds that image's brightest star. Each
 * marking procedure picks the program with Chosen, takes the whole pixel array through
 * GetCurrentImage, changes it, and writes it back through PutBack. GetCurrentImage either
 * refreshes the MaxIm DL objects or attaches a new CCDSoft image object, and PutBack relies on
 * that same fetch. The two document pointers are shared state: the MaxIm DL document is kept while
 * it still answers, while the CCDSoft object is replaced at every fetch. The marking procedures
 * report camera failures and swallow them; MarkTargetOnImage lets its size query's failures
 * through, and FindBrightestStar measures an empty image instead.
 */
#include "polaralign/modComponentsImage.h"

#include <cmath>
#include <limits>

#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"
#include "starmeasure/core/modHFR.h"

namespace brindlecourt {

std::shared_ptr<camera::IMaxImDocument> objImageDocument;
std::shared_ptr<camera::ICCDSoftImage> objCCDSoftImageDocument;

namespace {

// How long a failure report stays on screen, in seconds.
constexpr double kReportSeconds = 5;
// The star measurement's binning argument.
constexpr int16_t kStarSearchBinning = 2;

enum class Program { None, MaxIm, CCDSoft };

// Only the two exact program names count; any other value of strImagingSoftware gives None, and
// every marking procedure then does nothing.
Program Chosen() {
    if (strImagingSoftware == kMaxIm) return Program::MaxIm;
    if (strImagingSoftware == kCCDSoft) return Program::CCDSoft;
    return Program::None;
}

// The failure report of the camera procedures: source, number, description and label, shown
// for 5 s and logged.
void ReportFailure(const vb::VbError& e, const char* label) {
    // The text is kept in strErrorMessage as well as being shown and logged.
    strErrorMessage = QString::fromStdString(vb::DeviceErrorReportText(e, label));
    ShowPopupMessage(strErrorMessage, kReportSeconds);
    AddToLog(strErrorMessage);
}

int16_t LineThickness() {
    // The thickness is read again on every call, so a changed setting applies to the next mark.
    return vb::CIntText(GetRegSetting(keys::CrossHairWidth).trimmed().toStdString());
}

// MaxIm DL's objects, taken again when they no longer answer.
void RefreshMaxImObjects() {
    // The application is created again only when the old one fails its probe, and the document is
    // taken again only when it fails its own. A MaxIm DL with no current document raises 91 here
    // rather than letting the later calls dereference null.
    if (!MaxImApplicationIsResponding())
        objMaxImApplication =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
    if (!ImageDocumentIsResponding()) objImageDocument = objMaxImApplication->CurrentDocument();
    if (!objImageDocument) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
}

// A new CCDSoft image object on the active image.
void AttachCCDSoftActiveImage(bool setActive) {
    // Each call makes a new object, so marks always go to whichever CCDSoft image is active at
    // that moment, not to the one used before.
    objCCDSoftImageDocument = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImageProgId);
    objCCDSoftImageDocument->AttachToActive();
    if (setActive) objCCDSoftImageDocument->SetActive();
}

// The current image's pixels and the value of a mark, or nothing with neither program.
struct CurrentImage {
    MarkImage pixels;
    int32_t markValue = 0;
};
std::optional<CurrentImage> GetCurrentImage(Program p) {
    CurrentImage image;
    switch (p) {
        case Program::MaxIm:
            RefreshMaxImObjects();
            image.pixels = objImageDocument->ImageArray();
            // The stretch top is rounded half to even and clamped to the int32 range before the
            // cast, because casting an out-of-range double is undefined. For example, 65535.5
            // gives 65536.
            image.markValue = static_cast<int32_t>(
                std::clamp(vb::RoundHalfEven(objImageDocument->StretchMax()),
                           static_cast<double>(std::numeric_limits<int32_t>::min()),
                           static_cast<double>(std::numeric_limits<int32_t>::max())));
            return image;
        case Program::CCDSoft:
            AttachCCDSoftActiveImage(true);
            image.pixels = objCCDSoftImageDocument->DataArray();
            // CCDSoft's marks use a fixed value instead of a stretch.
            image.markValue = kCCDSoftMarkValue;
            return image;
        case Program::None:
            break;
    }
    return std::nullopt;
}

// The current image's size, 0 by 0 with neither program. CCDSoft's image is made the active
// one first when setActive is set.
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};
ImageSize CurrentImageSize(Program p, bool setActive) {
    switch (p) {
        case Program::MaxIm:
            RefreshMaxImObjects();
            return {objImageDocument->XSize(), objImageDocument->YSize()};
        case Program::CCDSoft:
            AttachCCDSoftActiveImage(setActive);
            return {objCCDSoftImageDocument->Width(), objCCDSoftImageDocument->Height()};
        case Program::None:
            break;
    }
    return {};
}

// This writes to whichever document the last GetCurrentImage left in the shared pointers, so no
// other fetch may come between the fetch and this call.
void PutBack(Program p, const MarkImage& pixels) {
    if (p == Program::MaxIm) {
        objImageDocument->SetImageArray(pixels);
    } else if (p == Program::CCDSoft) {
        objCCDSoftImageDocument->SetDataArray(pixels);
        objCCDSoftImageDocument->SetModifiedFlag(true);  // so that CCDSoft redraws it
    }
}

// Fractional coordinates become whole pixel indices through vb::CLng.
int32_t PixelIndex(double v) {
    return static_cast<int32_t>(vb::CLng(v));
}

}  // namespace

void ResetImageMarking() {
    objImageDocument.reset();
    objCCDSoftImageDocument.reset();
}

// The AutofocusStatus call is only a probe and its value is dropped. Any VbError means the object
// no longer answers.
bool MaxImApplicationIsResponding() {
    try {
        if (!objMaxImApplication) return false;
        objMaxImApplication->AutofocusStatus();
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

// XSize serves as the document's probe, and its value is dropped.
bool ImageDocumentIsResponding() {
    try {
        if (!objImageDocument) return false;
        objImageDocument->XSize();
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void CrossHair(std::optional<double> X, std::optional<double> Y) {
    try {
        const int16_t w = LineThickness();
        const Program p = Chosen();
        auto image = GetCurrentImage(p);
        if (!image) return;
        // The sizes come from the array's zero-based upper bounds, dimension 1 for x and 2 for y.
        // For example, UBound(1) = 1535 gives a width of 1536.
        const int32_t width = image->pixels.UBound(1) + 1, height = image->pixels.UBound(2) + 1;
        // A missing coordinate is replaced by the centre that CrossHairCentre gives for that
        // dimension.
        const int32_t xc = X ? PixelIndex(*X) : CrossHairCentre(width);
        const int32_t yc = Y ? PixelIndex(*Y) : CrossHairCentre(height);
        DrawCrossHair(image->pixels, xc, yc, w, image->markValue);
        PutBack(p, image->pixels);
    } catch (const vb::VbError& e) {
        ReportFailure(e, "Module modComponents Sub CrossHair");
    }
}

void DrawCenteredRectangles(double& fraction) {
    try {
        const int16_t w = LineThickness();
        // With neither program the size is 0 by 0. Each line below goes through DrawLineOnImage,
        // which fetches and writes back the whole image once per line.
        const ImageSize size = CurrentImageSize(Chosen(), false);
        for (const ImageLine& l : CenteredRectangleLines(fraction, w, size.width, size.height))
            DrawLineOnImage(l.x1, l.y1, l.x2, l.y2);
    } catch (const vb::VbError& e) {
        ReportFailure(e, "Module modComponents Sub DrawCenteredRectangles");
    }
}

void DrawLineOnImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const ImageLine line{x1, y1, x2, y2};
    // The line is planned before any camera call, so a rejected line costs no camera traffic.
    if (!PlanLine(line).draw) return;
    try {
        const int16_t w = LineThickness();
        const Program p = Chosen();
        auto image = GetCurrentImage(p);
        if (!image) return;
        // Only MaxIm DL's lines are checked against the image's size first.
        if (DrawLine(image->pixels, line, w, image->markValue, p == Program::MaxIm))
            PutBack(p, image->pixels);
    } catch (const vb::VbError& e) {
        ReportFailure(e, "Module modComponents Sub DrawLineOnImage");
    }
}

StarOnImage FindBrightestStar() {
    StarOnImage star;
    starmeasure::StarImage pixels;
    try {
        // A camera failure leaves the pixel array empty, and the measurement then finds no star.
        if (auto image = GetCurrentImage(Chosen())) pixels = std::move(image->pixels);
    } catch (const vb::VbError&) {
        // measured as an empty image, as with neither program: no star
    }
    // The measurement shows nothing here and is never asked to stop.
    starmeasure::StarMeasurement m;
    starmeasure::BrightestStar3(pixels, kStarSearchBinning, m, starmeasure::NoDisplay());
    // A star counts only when it could be measured, is not off the frame, and has a positive HFR.
    star.found = !m.boolCannotMeasure && !m.boolOffFrame && m.HFR > 0;
    if (star.found) {
        star.x = m.xCenter;
        star.y = m.yCenter;
    }
    return star;
}

bool MarkTargetOnImage(double targetRaHours, double targetDecDeg, double refRaHours,
                       double refDecDeg, float refX, float refY, const ScaleMatrix& matrix) {
    // CCDSoft's image is made active here. Unlike the other procedures, failures here are not
    // caught and reach the caller.
    const ImageSize size = CurrentImageSize(Chosen(), true);
    const TargetOnImage t = PlaceTargetOnImage(targetRaHours, targetDecDeg, refRaHours, refDecDeg,
                                               refX, refY, matrix, size.width, size.height);
    if (t.placed) {
        dblTargetX = t.x;
        dblTargetY = t.y;
    }
    // The crosshair uses the shared dblTargetX and dblTargetY, which are written above only when
    // the target was placed.
    if (!t.offImage) CrossHair(dblTargetX, dblTargetY);
    return t.offImage;
}

}  // namespace brindlecourt
