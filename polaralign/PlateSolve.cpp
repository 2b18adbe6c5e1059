/*
 * Solves an image around the run's target, shifted by the caller's offsets, by one of two methods
 * chosen by strPlateSolveMethod, and takes the solve exposure. Solve works out the hint centre and
 * hands it to one of two paths. The engine path loads the main window's settings into the engine,
 * attaches the file and finds the image stars. Search then tries the hint and, when allowed, more
 * centres moved along Dec. The image-link path writes the centre into the open image's header and
 * reads the centre and matrix back from its keywords. Both paths set boolPlateSolved, dblErrorRA
 * and dblDecError, and InstallPlateSolving hands SolvePlate and SetupCameraForSolve to the guided
 * correction.
 */
#include "polaralign/PlateSolve.h"

#include <functional>

#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/ProgramWindows.h"
#include "platform/ascom/Util.h"
#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/core/PolarMath.h"
#include "polaralign/core/Sexagesimal.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"

namespace brindlecourt {

// Empty until the method choice makes it. While it is empty, Engine raises an object-not-set
// error, which the engine path's guards turn into a failed step or the settings report.
std::shared_ptr<plate::IPinPointPlate> objPlate;

namespace {

// The search's attempts after the first, when it is allowed.
constexpr int kSearchAttempts = 10;
// The engine's border of pixels where no star is looked for.
constexpr int32_t kExclusionBorder = 2;
// The pause after a solution, so the user can read its lines before the run moves on.
constexpr double kAfterSolutionMs = 1000;
const QString kCrLf = "\r\n";
const QString kQuote = "\"";

frmMain& Main() {
    return vb::Form<frmMain>();
}

void Log(const QString& line) {
    brindlecourt::AddToLog(line);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString Fmt(double v, const char* pattern) {
    return Q(vb::Format(v, pattern));
}
QString Number(double v) {
    return Q(vb::NumberText(v));
}

// The number a field's text begins with (0 when none).
double Num(const vb::VbTextBox* field) {
    return vb::Val(field->Text().toStdString());
}

// The ASCOM utility of the start-up; the platform's own when the program has none yet.
ascom::IUtil& Util() {
    // Made on the first call and kept for the process.
    static ascom::Util own;
    // objAscomUtil is checked on every call, so a utility made later takes over from the built-in
    // one.
    return objAscomUtil ? *objAscomUtil : own;
}

bool StopOrClosing() {
    return boolStopRequested || boolAppClosing;
}

// A statement whose error is passed over: the procedure goes on with the next one.
void Quietly(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const vb::VbError&) {
    }
}
// An engine step that answers True on success; a raised error counts as a failure.
bool Succeeds(const std::function<bool()>& step) {
    try {
        return step();
    } catch (const vb::VbError&) {
        return false;
    }
}

plate::IPinPointPlate& Engine() {
    // Raising instead of returning lets each caller's wrapper decide. Inside Quietly the step is
    // skipped; inside Succeeds it counts as a failure.
    if (!objPlate) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *objPlate;
}

int16_t CamBin() {
    return vb::CIntText(GetRegSetting(keys::CamBin).toStdString());
}

// ---- The engine method ----

// One line of the settings report: the window's value and the engine's, each the empty
// text when it cannot be had (the engine missing, a field that is no number).
QString ReportValue(const std::function<QString()> value) {
    try {
        return value();
    } catch (const vb::VbError&) {
        return "";
    }
}

// Each line logs the name, the window's value, then the engine's value, so a value the engine did
// not take shows as a mismatch or an empty half.
void LogSettingsReport() {
    frmMain& m = Main();
    struct Line {
        const char* name;
        const char* beforeEngine;
        std::function<QString()> window;
        std::function<QString()> engine;
    };
    // The lines use a separator of one or two spaces as listed in the table.
    const char* two = "  pp = ";
    const char* one = " pp = ";
    const Line lines[] = {
        {"Catalog = ", two, [&] { return Number(m.intCatalog); },
         [] { return Number(Engine().Catalog()); }},
        {"CatalogExpansion = ", two, [&] { return Number(Num(m.txtCatExp) / 100); },
         [] { return Number(Engine().CatalogExpansion()); }},
        {"CatalogMaximumMagnitude = ", two, [&] { return Number(Num(m.txtCatMaxMag)); },
         [] { return Number(Engine().CatalogMaximumMagnitude()); }},
        {"CatalogPath = ", two, [&] { return m.txtCatPath->Text(); },
         [] { return Q(Engine().CatalogPath()); }},
        {"MinimumBrightness = ", two, [&] { return Number(Num(m.txtSolveMinBrt)); },
         [] { return Number(Engine().MinimumBrightness()); }},
        {"MinimumStarSize = ", two, [&] { return Number(Num(m.txtSolveMinSiz)); },
         [] { return Number(Engine().MinimumStarSize()); }},
        {"SigmaAboveMean = ", one, [&] { return Number(Num(m.txtSolveMinSig)); },
         [] { return Number(Engine().SigmaAboveMean()); }},
        {"SetMaxSolveStars =", two,
         [&] { return Number(vb::CLngText(m.txtMaxSolveStars->Text().toStdString())); },
         [] { return Number(Engine().MaxSolveStars()); }},
        {"ArcsecPerPixelHoriz = ", two, [&] { return Number(Num(m.txtSolveScaleH)); },
         [] { return Number(Engine().ArcsecPerPixelHoriz()); }},
        {"ArcsecPerPixelVert = ", one, [&] { return Number(Num(m.txtSolveScaleV)); },
         [] { return Number(Engine().ArcsecPerPixelVert()); }},
        {"MinMatchStars = ", two,
         [&] { return Number(vb::CIntText(m.txtSolveMinStars->Text().toStdString())); },
         [] { return Number(Engine().MinMatchStars()); }},
    };
    // A field that raises empties only its own half of the line; the other half is still logged.
    for (const Line& l : lines)
        Log(l.name + ReportValue(l.window) + l.beforeEngine + ReportValue(l.engine));
    Log("camBin = " + GetRegSetting(keys::CamBin));
}

// Step 2: the engine's settings from the window; the binning for the log.
void SetUpEngine(int16_t& bin) {
    frmMain& m = Main();
    plate::IPinPointPlate& p = Engine();
    p.SetCatalog(m.intCatalog);
    // The window holds the expansion as a percent and the engine takes a fraction, so 25 becomes
    // 0.25.
    p.SetCatalogExpansion(Num(m.txtCatExp) / 100);
    p.SetCatalogMaximumMagnitude(Num(m.txtCatMaxMag));
    p.SetCatalogPath(m.txtCatPath->Text().toStdString());
    p.SetMinimumBrightness(Num(m.txtSolveMinBrt));
    p.SetMinimumStarSize(Num(m.txtSolveMinSiz));
    p.SetSigmaAboveMean(Num(m.txtSolveMinSig));
    p.SetExclusionBorder(kExclusionBorder);
    p.SetMaxSolveStars(vb::CLngText(m.txtMaxSolveStars->Text().toStdString()));
    // Read after every setter has succeeded; if an earlier setter raises, bin keeps the caller's
    // 0.
    bin = CamBin();
}

// The engine's own ends: quiet (detached, nothing logged), and the failure end.
void QuietEnd() {
    // Detaches whether or not a file is attached; an error from the detach is passed over.
    Quietly([] { Engine().DetachFITS(); });
}
void FailureEnd() {
    // While closing, it returns before logging, setting the flag or detaching.
    if (boolAppClosing) return;
    Log("Failed to Solve Plate!!");
    boolPlateSolved = false;
    QuietEnd();
}

// Step 3.2 to 3.4: the hint when the file has no sky calibration, the residual limit, the
// smoothing.
void SetHintAndFilters(double ra0, double dec0) {
    frmMain& m = Main();
    plate::IPinPointPlate& p = Engine();
    // A header that already has a sky calibration needs no hint. WCSValid raising counts as no
    // calibration, so the hint is set.
    if (!Succeeds([&] { return p.WCSValid(); })) {
        Quietly([&] { p.SetRightAscension(ra0); });
        Quietly([&] { p.SetDeclination(dec0); });
        Quietly([&] { p.SetArcsecPerPixelHoriz(Num(m.txtSolveScaleH)); });
        Quietly([&] { p.SetArcsecPerPixelVert(Num(m.txtSolveScaleV)); });
        Quietly(
            [&] { p.SetMinMatchStars(vb::CIntText(m.txtSolveMinStars->Text().toStdString())); });
    }
    // A zero field leaves the engine's own residual limit in place; any other value, including a
    // negative one, is passed on.
    if (const double maxRes = Num(m.txtSolveMaxRes); maxRes != 0)
        Quietly([&] { p.SetMaxMatchResidual(maxRes); });
    // Only a positive width smooths the image; zero or a negative width leaves it as it is.
    if (const double width = Num(m.txtSolveFilter); width > 0)
        Quietly([&] { p.ConvolveGaussian(width); });
}

// Step 5: the solution's lines, the errors against the target and the matrix.
void SuccessSteps(int16_t bin, double t0Ms, double& cd11, double& cd12, double& cd21,
                  double& cd22) {
    plate::IPinPointPlate& p = Engine();
    // Set before any logging, so a getter that fails in the lines below does not undo the solve.
    boolPlateSolved = true;
    Quietly([&] {
        Log(" Solved using " + QString::number(p.MatchedStars()->Count()) +
            " stars, average residual is " + Fmt(p.MatchAvgResidual(), "0.#0") +
            " arcsec, order =" + QString::number(p.MatchFitOrder()));
    });
    // t0Ms is taken before the attach, so the time covers the attach, the image stars and every
    // attempt. For example, 3500 ms is logged as 3.5.
    const double elapsed = (vb::Clock::Instance().NowMs() - t0Ms) / 1000;
    Log(" Solution took " + Fmt(elapsed, "0.0") + " seconds");
    // Both stay 0 when a getter raises, so the lines below still print.
    double ra = 0, dec = 0;
    Quietly([&] { ra = p.RightAscension(); });
    Quietly([&] { dec = p.Declination(); });
    Log(" RA = " + Q(FormatSexagesimalValue(ra, "h ", "m ", "s", 3)) + "  " +
        Fmt(ra, "0.00000000"));
    Log(" Dec = " + Q(FormatSexagesimal(dec, "° ", "' ", kQuote.toStdString(), 2)) + "  " +
        Fmt(dec, "0.000000"));
    double h = 0, v = 0, roll = 0;
    Quietly([&] { roll = p.RollAngle(); });
    Quietly([&] { h = p.ArcsecPerPixelHoriz(); });
    Quietly([&] { v = p.ArcsecPerPixelVert(); });
    Log(" Roll = " + Fmt(roll, "0.000") + " HScale = " + Fmt(h, "0.000") +
        " VScale = " + Fmt(v, "0.000") + " Binning = " + QString::number(bin));
    // The log shows the error folded to -12 .. 12 h; the value keeps 0 .. 24 h.
    double folded = NormalizeHours(ra - dblTargetRA);
    if (folded > 12) folded -= 24;
    Log(" RA Error = " + Fmt(folded, "0.000000"));
    dblErrorRA = NormalizeHours(ra - dblTargetRA);
    dblDecError = dec - dblTargetDec;
    Log(" Dec Error = " + Fmt(dblDecError, "0.000000"));
    // Dividing the arcsec scales by 3600 gives degrees per pixel, so 1.8"/px becomes 0.0005. The
    // same roll is passed for both axes.
    const ScaleMatrix m = ScaleMatrixFromRoll(h / 3600, v / 3600, roll, roll);
    cd11 = m.M11;
    cd12 = m.M12;
    cd21 = m.M21;
    cd22 = m.M22;
    vb::WaitMilliseconds(kAfterSolutionMs);
}

// Step 4: the attempts. Ended: the engine's lists failed or a stop came, and the end is
// taken already.
enum class SearchEnd { Solved, AllFailed, Ended };

SearchEnd Search(double ra0, double dec0, int16_t bin, double t0Ms, double& cd11, double& cd12,
                 double& cd21, double& cd22) {
    frmMain& m = Main();
    plate::IPinPointPlate& p = Engine();
    // If the box is unchecked or boolAllowSpiralSearch is clear, limit is 0 and only the hint is
    // tried. Otherwise i runs from 0 to 10, which makes 11 attempts.
    const int limit =
        m.chkSpiralSearch->Value() == vb::vbChecked && boolAllowSpiralSearch ? kSearchAttempts : 0;
    double rows = 0, scaleV = 0;
    Quietly([&] { rows = p.Rows(); });
    Quietly([&] { scaleV = p.ArcsecPerPixelVert(); });
    // One image height in degrees. For example, 1000 rows at 2"/px give about 0.556. It is read
    // once, after the attach and before any attempt.
    const double decStep = rows * scaleV / 3600;
    for (int i = 0; i <= limit; ++i) {
        // varSpiralDecSteps must hold at least limit + 1 entries; entry i scales the image height
        // for attempt i.
        const SearchCentre c =
            SpiralSearchCentre(ra0, dec0, m.varSpiralDecSteps[static_cast<size_t>(i)] * decStep);
        Quietly([&] { p.SetRightAscension(c.raHours); });
        Quietly([&] { p.SetDeclination(c.decDeg); });
        Quietly([&] {
            Log("Plate Solve Attempt at RA = " + Q(Util().HoursToHMS(p.RightAscension())) +
                "  Dec = " + Q(Util().DegreesToDMS(p.Declination())));
        });
        Log("Step 2: Look up catalog stars for area...");
        // Lets a Stop press be handled before the catalog lookup, which can take time.
        vb::DoEvents();
        if (StopOrClosing()) {
            FailureEnd();
            return SearchEnd::Ended;
        }
        // A failed catalog lookup ends the whole search quietly; the next centre is not tried.
        if (!Succeeds([&] { return p.FindCatalogStars(); })) {
            QuietEnd();
            return SearchEnd::Ended;
        }
        Quietly([&] {
            Log("Step 2: Found " + QString::number(p.CatalogStars()->Count()) +
                " catalog stars in area.");
        });
        vb::DoEvents();
        if (StopOrClosing()) {
            FailureEnd();
            return SearchEnd::Ended;
        }
        Log("Step 3: Solve the plate...");
        vb::DoEvents();
        if (Succeeds([&] { return p.Solve(); })) {
            SuccessSteps(bin, t0Ms, cd11, cd12, cd21, cd22);
            return SearchEnd::Solved;
        }
        // After the hint fails, the search is announced only when more attempts follow. Attempts 1
        // to 10 each report "i of 10".
        if (i == 0 && limit > 0) Log(" Initiating spiral search ");
        if (i >= 1)
            Log("  Plate solve attempt " + QString::number(i) + " of " + QString::number(limit) +
                " failed");
    }
    return SearchEnd::AllFailed;
}

void SolveByEngine(const QString& path, double ra0, double dec0, double& solvedRA,
                   double& solvedDec, double& cd11, double& cd12, double& cd21, double& cd22) {
    // 2. The engine's settings; a failure here is reported with what the engine holds.
    int16_t bin = 0;
    try {
        SetUpEngine(bin);
    } catch (const vb::VbError& e) {
        Log("** PinPoint Error - Please Verify Settngs **");
        // The engine's own reason, so that the user need not guess it from the list.
        Log(QString::fromStdString(e.Description()));
        LogSettingsReport();
        boolPlateSolved = false;
        return;
    }
    // A stop before the attach still takes the failure end, which logs and detaches.
    if (StopOrClosing()) return FailureEnd();
    const double t0Ms = vb::Clock::Instance().NowMs();
    if (!FileExists(path)) {
        Log("Could not attach to " + path);
        return FailureEnd();
    }

    // 3. From here an error fails only its own step. Attaching (once more after a detach)
    // and the image stars.
    plate::IPinPointPlate& p = Engine();
    const std::string file = path.toStdString();
    // A failed attach gets one detach and one more attach. Only a second failure is logged and
    // ends the solve.
    if (!Succeeds([&] { return p.AttachFITS(file); })) {
        Quietly([&] { p.DetachFITS(); });
        if (!Succeeds([&] { return p.AttachFITS(file); })) {
            Log("AttachFITS Failed");
            return FailureEnd();
        }
    }
    SetHintAndFilters(ra0, dec0);
    vb::DoEvents();
    // A failed star search ends without the failure line; boolPlateSolved stays false as Solve set
    // it.
    if (!Succeeds([&] { return p.FindImageStars(); })) return QuietEnd();
    Quietly([&] {
        Log("Step 1: Found " + QString::number(p.ImageStars()->Count()) + " objects in image.");
    });
    vb::DoEvents();

    // 4, 5. The attempts; a solution is written into the file.
    switch (Search(ra0, dec0, bin, t0Ms, cd11, cd12, cd21, cd22)) {
        case SearchEnd::Ended:
            return;
        case SearchEnd::AllFailed:
            boolPlateSolved = false;
            return QuietEnd();
        case SearchEnd::Solved:
            break;
    }
    // The solution is written into the file before the centre is read back and the file is
    // detached. solvedRA and solvedDec are written only on this path.
    Quietly([&] { p.UpdateFITS(); });
    Quietly([&] { solvedRA = p.RightAscension(); });
    Quietly([&] { solvedDec = p.Declination(); });
    QuietEnd();
}

// ---- The image-link method ----

double KeywordNumber(camera::ICCDSoftImage& image, const char* name) {
    // The keyword may come back as a real, an integer or text, and each becomes a double. Any
    // other kind raises a type mismatch, which SolveByImageLink catches.
    const camera::FitsValue v = image.FITSKeyword(name);
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return vb::CDblText(*s);
    vb::RaiseRuntimeError(vb::kErrTypeMismatch);
}

void SolveByImageLink(double ra0, double dec0, double& solvedRA, double& solvedDec, double& cd11,
                      double& cd12, double& cd21, double& cd22) {
    // 1 to 4. The search centre into the image's header (errors reach the caller).
    camera::ICCDSoftImage& image = cameralink::CCDSoftImage();
    // The header fields are separated by spaces. Dec gets a leading '+' when it is zero or more,
    // so every value carries a sign.
    const std::string raText = Util().HoursToHMS(ra0, " ", " ", "");
    std::string decText = Util().DegreesToDMS(dec0, " ", " ", " ");
    if (dec0 >= 0) decText = "+" + decText;
    image.SetFITSKeyword("OBJCTRA", raText);
    image.SetFITSKeyword("OBJCTDEC", decText);
    Log("Plate Solve Attempt at RA = " + Q(Util().DegreesToHMS(ra0 * 15)) +
        "  Dec = " + Q(Util().DegreesToDMS(dec0)));

    // 5 to 10. The link's solve and its results; a failure logs the step under way.
    QString step;
    try {
        const double scale = vb::CDblText(Main().txtTheSkyImageScale->Text().toStdString());
        // step names the stage under way, and the catch logs whichever stage was set last.
        step = "Error when performing image link";
        image.SetScaleInArcsecondsPerPixel(scale);
        image.InsertWCS();
        step = "Error while getting image link results";
        // CRVAL1 is in degrees, so dividing by 15 gives hours: 180 becomes 12.
        solvedRA = KeywordNumber(image, "CRVAL1") / 15;
        solvedDec = KeywordNumber(image, "CRVAL2");
        dblErrorRA = NormalizeHours(solvedRA - dblTargetRA);
        double folded = dblErrorRA;
        if (folded > 12) folded -= 24;
        dblDecError = solvedDec - dblTargetDec;
        Log(" RA = " + Q(FormatSexagesimalValue(solvedRA, "h ", "m ", "s", 3)));
        Log(" Dec = " + Q(FormatSexagesimal(solvedDec, "° ", "' ", kQuote.toStdString(), 2)));
        Log(" RA Error = " + Fmt(folded, "0.000000"));
        Log(" Dec Error = " + Fmt(dblDecError, "0.000000"));
        // Set before the matrix is read. If a CD keyword fails, the catch clears it again.
        boolPlateSolved = true;
        cd11 = KeywordNumber(image, "CD1_1");
        cd12 = KeywordNumber(image, "CD1_2");
        cd21 = KeywordNumber(image, "CD2_1");
        cd22 = KeywordNumber(image, "CD2_2");
    } catch (const vb::VbError&) {
        if (boolAppClosing) return;
        Log(step);
        boolPlateSolved = false;
    }
}

QString ImagePath(const QString& fileName) {
    return ImageFolder() + "/" + fileName;
}

void Solve(const QString& path, double raOffset, double decOffset, double& solvedRA,
           double& solvedDec, double& cd11, double& cd12, double& cd21, double& cd22) {
    // Cleared first, so an early return, or a method name that matches neither path, leaves it
    // false.
    boolPlateSolved = false;
    // Only RA wraps: target 23.9 h plus an offset of 0.2 gives 0.1 h. Dec is added as it stands.
    const double ra0 = NormalizeHours(dblTargetRA + raOffset);
    const double dec0 = dblTargetDec + decOffset;
    if (strPlateSolveMethod == "TheSky")
        SolveByImageLink(ra0, dec0, solvedRA, solvedDec, cd11, cd12, cd21, cd22);
    else if (strPlateSolveMethod == "PP")
        SolveByEngine(path, ra0, dec0, solvedRA, solvedDec, cd11, cd12, cd21, cd22);
}

// The camera program brought to the front before the exposure, when the user wants it.
void RestoreImagingProgram() {
    // The setting is compared as a number, so "1" and "1.0" both count.
    if (vb::CDblText(GetRegSetting(keys::EnableRestoreImagingSW).toStdString()) == 1)
        ::BringImagingProgramToFront();
}

}  // namespace

void SolvePlate(const QString& fileName, double raOffset, double decOffset, double& solvedRA,
                double& solvedDec, double& cd11, double& cd12, double& cd21, double& cd22) {
    // The path is the image folder, "/", then the name as given.
    Solve(ImagePath(fileName), raOffset, decOffset, solvedRA, solvedDec, cd11, cd12, cd21, cd22);
}

void SolvePlateImageLink(const QString& fileName, double raOffset, double decOffset,
                         double& solvedRA, double& solvedDec, double& cd11, double& cd12,
                         double& cd21, double& cd22) {
    (void)fileName;  // the older form always solved the run's working image
    // Only the engine method gets its star limit set.
    if (strPlateSolveMethod == "PP") SetMaxSolveStars(0);
    Solve(ImagePath(kSavedImageFile), raOffset, decOffset, solvedRA, solvedDec, cd11, cd12, cd21,
          cd22);
}

void SetMaxSolveStars(int32_t numberOfStars) {
    (void)numberOfStars;  // the field decides
    // The field's number is cut to an integer, so 250.7 becomes 250.
    Quietly([] { Engine().SetMaxSolveStars(static_cast<int32_t>(Num(Main().txtMaxSolveStars))); });
    // Lets the window handle pending events before the solve goes on.
    vb::DoEvents();
}

int16_t GetMaxImFilterSetting() {
    return ::GetMaxImFilter();
}

void SetupCameraForSolve(double& exposure) {
    if (boolAppClosing) return;
    // The camera's link.
    camLinkEnabled(true);
    if (!camLinkEnabled()) {
        const QString text =
            "Failed to start camera!" + kCrLf + "Verify camera model in Imaging Software";
        strErrorMessage = text;
        // Shown for as many seconds as the window's display-time field gives.
        ShowPopupMessage(text, Num(Main().txtMsgDisplayTime));
        Log(text);
        boolOperationFailed = true;
        return;
    }
    if (strImagingSoftware == kImagingMaxIm) {
        intMaxImFilter = GetMaxImFilterSetting();
        camera::IMaxImCCDCamera& cam = cameralink::MaxImCamera();
        // Binning 1 x 1 comes first, so the full frame is set at that binning; the stored binning
        // follows.
        cam.SetBinX(1);
        cam.SetBinY(1);
        cam.SetFullFrame();
        const int16_t bin = CamBin();
        cam.SetBinX(bin);
        cam.SetBinY(bin);
        RestoreImagingProgram();
        // A stop that came while the program was brought forward ends the setup before the
        // exposure.
        if (StopOrClosing()) return;
        TakePicture(exposure);
    } else if (strImagingSoftware == kImagingCCDSoft) {
        SetupCCDSoftCamera();
        camera::ICCDSoftCamera& cam = cameralink::CCDSoftCamera();
        const int16_t bin = CamBin();
        cam.SetBinX(bin);
        cam.SetBinY(bin);
        RestoreImagingProgram();
        if (StopOrClosing()) return;
        // The delay counts when its text sorts after "0": "", "0", "-1" and ".5" give none.
        const QString delay = Main().txtPostExpDelay->Text();
        sngPreExposureDelay = QString::compare(delay, "0", Qt::CaseSensitive) > 0
                                  ? static_cast<float>(vb::CDblText(delay.toStdString()))
                                  : 0.0f;
        // One exposure of the given seconds, after the delay worked out above.
        TakeCCDSoftImage(sngPreExposureDelay, exposure, 1);
    }
}

void InstallPlateSolving() {
    CorrectionServices& seams = CorrectionSeams();
    // After this the guided correction solves through SolvePlate and exposes through
    // SetupCameraForSolve.
    seams.SolvePlate = SolvePlate;
    seams.SetupCameraForSolve = SetupCameraForSolve;
}

void ResetPlateSolving() {
    // Later engine calls raise object-not-set until the method choice makes a new engine.
    objPlate.reset();
}

}  // namespace brindlecourt
