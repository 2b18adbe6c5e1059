// The main window's "Plate Solve" settings: the method, the catalog and its folder, the fields
// stored as they change, the image-link options, the engine probes and "Test Path".

#include <QDateTime>
#include <functional>
#include <optional>

#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "platform/ascom/Util.h"
#include "platform/plate/PinPoint.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/SolverSettings.h"
#include "polaralign/core/Sexagesimal.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"

namespace brindlecourt {

// Chooses the image link for solving; the two image-link options set it and save it as "True" or
// "False".
bool boolPlateSolveThroughCCDSoft = false;

namespace {

const QString kCrLf = "\r\n";
// The text put in the path field for catalogs 8 and 9, which have no local folder.
constexpr const char* kInternetFolder = "Internet";
// The catalog test's field: a blank image of 6 x 6 pixels of 600 arc seconds.
constexpr int kTestFieldPixels = 6;
constexpr double kTestFieldArcsecPerPixel = 600;
// The LE test image's scale, arc seconds per pixel.
constexpr double kTestImageArcsecPerPixel = 1.2;
// Magnitude limits for the engine; SetUpLETest uses the fainter limit of 15 instead of 20 for
// catalogs 1 and 5.
constexpr double kBrightestMagnitude = -2, kFaintestMagnitude = 20, kFaintestUsnoSA = 15;
constexpr double kJ2000 = 2000;
constexpr int32_t kTangentProjection = 1;
// The upper bound of the catalog expansion field; txtCatExp_LostFocus clamps values into 0 to 80.
constexpr double kMaxCatalogExpansion = 80;

void Log(const QString& line) {
    brindlecourt::AddToLog(line);
}
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Uses objAscomUtil when it is set, otherwise a function-local Util built on first use, so the
// tests can format positions without the shared object.
ascom::IUtil& Util() {
    static ascom::Util own;
    return objAscomUtil ? *objAscomUtil : own;
}

// Catalog numbers 8 and 9 are the "-Net" entries in ppCatName.
bool IsInternetCatalog(int16_t n) {
    return n == 8 || n == 9;
}

// ---- The tests' error handling: an error fails only its own statement ----

// The last error a test met; its report line unless it is the engine's "no catalogue stars in
// the field", then two blanks.
struct TestErrors {
    // Holds only the most recent error. Record reports each error as it happens, and any stays
    // true once set.
    std::optional<vb::VbError> last;
    bool any = false;

    void Record(const vb::VbError& e, bool& result) {
        last = e;
        any = true;
        Report(result);
    }
    // With no error recorded, an empty error numbered 0 is reported. result is only ever set to
    // false here, never to true.
    void Report(bool& result) const {
        const vb::VbError e = last.value_or(vb::VbError(0, "", ""));
        if (e.Number() != plate::kErrNoCatalogStars) {
            Log(Q(e.Source()) + " error: " + Q(e.Description()) + " (" +
                QString::number(e.Number()) + ")");
            result = false;
        }
        Log("  ");
    }
    // Runs a statement; an error is reported and the test goes on with the next one.
    void Run(bool& result, const std::function<void()>& statement) {
        try {
            statement();
        } catch (const vb::VbError& e) {
            Record(e, result);
        }
    }
};

// The lines that name the catalog and its folder.
void LogCatalogAndPath(plate::IPinPointPlate* engine) {
    // intCatalog is the catalog number that the combo's item data gave.
    const int16_t catalog = vb::Form<frmMain>().intCatalog;
    Log("Catalog: " + ppCatName(catalog));
    QString path;
    // A failing CatalogPath read leaves the path blank instead of ending the log.
    try {
        if (engine) path = Q(engine->CatalogPath());
    } catch (const vb::VbError&) {
    }
    Log("Path: " + path);
}

// ---- The tab's handlers ----

void cmbppCat_Click(frmMain& w) {
    // The old test result is cleared because it belonged to the previous catalog.
    w.lblCatTest->SetCaption("");
    // The item data holds the catalog number, not the list position; e.g. NOMAD-Net is at position
    // 8 but carries 9, because number 2 is left out of the list.
    w.intCatalog = static_cast<int16_t>(w.cmbppCat->ItemData(w.cmbppCat->ListIndex()));
    getCatName(*w.cmbppCat, w.intCatalog);
    // The field is blanked, then filled with the path stored for the new catalog; setCatpath then
    // puts "Internet" for 8 and 9 and saves the field back.
    w.txtCatPath->SetText("");
    w.txtCatPath->SetText(
        GetRegSetting(kSectionSolve, CatalogPathKeyName(w.intCatalog), keys::kCatalogPathDefault));
    setCatpath(*w.txtCatPath, w.intCatalog);
}

// Puts the method option back on the method in use (none when there is none yet), without
// running the choice again.
bool boolRestoringMethod = false;
// The guard stops optPlateSolveMethod_Click from acting on the option changes made here.
void ShowMethodInUse(frmMain& w) {
    boolRestoringMethod = true;
    // "TheSky" selects option 1. "PP" leaves the options as they are. Any other value clears
    // option 0.
    if (strPlateSolveMethod == "TheSky")
        w.optPlateSolveMethod[1]->SetValue(true);
    else if (strPlateSolveMethod != "PP")
        w.optPlateSolveMethod[0]->SetValue(false);
    boolRestoringMethod = false;
}

void optPlateSolveMethod_Click(frmMain& w, int index) {
    if (boolRestoringMethod) return;
    QString step;
    try {
        if (index == 0) {
            step = "Error creating PinPoint.Plate";
            // Without PinPoint, the method is neither changed nor saved, and the options go back
            // to the method in use.
            if (!PinPointIsInstalled()) {
                Log("PinPoint is not connected");
                Log(step);
                ShowMethodInUse(w);
                return;
            }
            strPlateSolveMethod = "PP";
            // A failed CreateObject lands in the catch, which logs the step and shows it in a
            // popup for the time given in txtMsgDisplayTime.
            objPlate = vb::CreateObject<plate::IPinPointPlate>("PinPoint.plate");
            w.framePP->setVisible(true);
            w.frameTheSky->setVisible(false);
            Log("PinPoint is connected");
        } else {
            Log("Plate solve using TheSky");
            strPlateSolveMethod = "TheSky";
            w.framePP->setVisible(false);
            w.frameTheSky->setVisible(true);
        }
        // The index is stored (0 for PinPoint, 1 for TheSky), and only once the switch has gone
        // through without error.
        SaveRegSetting(keys::PlateSolveMethod, QString::number(index));
    } catch (const vb::VbError&) {
        Log(step);
        ShowPopupMessage(step, vb::Val(w.txtMsgDisplayTime->Text().toStdString()));
    }
}

void optImageLinkCCDSoft_Click() {
    boolPlateSolveThroughCCDSoft = true;
    SaveRegSetting(keys::PlateSolveThroughCCDSoft, "True");
}
void optImageLinkTheSky_Click() {
    boolPlateSolveThroughCCDSoft = false;
    SaveRegSetting(keys::PlateSolveThroughCCDSoft, "False");
}

void txtCatExp_LostFocus(frmMain& w) {
    const double v = vb::Val(w.txtCatExp->Text().toStdString());
    // A value within 0 to 80 is left as typed and is not saved here; the field's change handler
    // has already stored it. Out of range, 95 becomes "80" and -3 becomes "0", and that text is
    // then saved.
    if (v >= 0 && v <= kMaxCatalogExpansion) return;
    w.txtCatExp->SetText(v > kMaxCatalogExpansion ? "80" : "0");
    vb::DoEvents();
    SaveRegSetting(keys::CatExp, w.txtCatExp->Text());
}

void cmdTestCatPath_Click(frmMain& w) {
    w.lblCatTest->SetCaption("");
    // The full edition tests only the catalog search over a blank field. The LE edition solves a
    // stored test image instead.
    if (PinPointIsInstalled()) {
        bool ok = false;
        if (PinPointFullIsInstalled()) {
            ok = TestCatPath();
        } else {
            Log("");
            ok = TestCatPath_PPLE();
        }
        w.lblCatTest->SetCaption(QString(ok ? "Test passed" : "Test failed") + kCrLf + "(see log)");
    } else {
        w.lblCatTest->SetCaption("Test failed" + kCrLf + "(see log)");
        Log("");
        Log("PinPoint is not installed");
    }
}

// The LE test's settings: the catalog and its magnitudes, the test image's scale and its
// header position.
void SetUpLETest(plate::IPinPointPlate& p, double ra, double dec) {
    frmMain& w = vb::Form<frmMain>();
    p.SetCatalog(w.intCatalog);
    p.SetCatalogPath(w.txtCatPath->Text().toStdString());
    // Catalogs 0, 3, 4 and 6 use -2 to 20, while 1 and 5 use -2 to 15. Any other catalog keeps the
    // engine's own magnitude limits.
    switch (w.intCatalog) {
        case 0:
        case 3:
        case 4:
        case 6:
            p.SetCatalogMinimumMagnitude(kBrightestMagnitude);
            p.SetCatalogMaximumMagnitude(kFaintestMagnitude);
            break;
        case 1:
        case 5:
            p.SetCatalogMinimumMagnitude(kBrightestMagnitude);
            p.SetCatalogMaximumMagnitude(kFaintestUsnoSA);
            break;
        default:
            break;
    }
    // Scale, roll, equinox and projection are fixed here; only the position comes from the image's
    // header.
    p.SetCatalogExpansion(0);
    p.SetArcsecPerPixelHoriz(kTestImageArcsecPerPixel);
    p.SetArcsecPerPixelVert(kTestImageArcsecPerPixel);
    p.SetRollAngle(0);
    p.SetEquinox(kJ2000);
    p.SetProjectionType(kTangentProjection);
    p.SetRightAscension(ra);
    p.SetDeclination(dec);
}

}  // namespace

QString ppCatName(int16_t n) {
    switch (n) {
        case 0:
            return "GSC-1.1";
        case 1:
            return "USNO-SA2.0";
        case 3:
            return "GSC-ACT";
        case 4:
            return "Tycho-2";
        case 5:
            return "USNO-A2.0";
        case 6:
            return "UCAC2";
        case 7:
            return "USNO-B";
        case 8:
            return "USNO-B-Net";
        case 9:
            return "NOMAD-Net";
        default:
            return "";
    }
}

void LoadComboCat(vb::VbComboBox& combo) {
    combo.Clear();  // a second load of the window lists them once
    // Numbers 0 to 9 without 2 make nine entries, and each entry's item data keeps its catalog
    // number.
    for (int16_t n = 0; n <= 9; ++n) {
        if (n == 2) continue;
        combo.AddItem(ppCatName(n));
        combo.SetItemData(combo.NewIndex(), n);
    }
}

void getCatName(vb::VbComboBox& control, int16_t n) {
    control.SetText(ppCatName(n));
}

void setCatpath(vb::VbTextBox& pathField, int16_t n) {
    // A number outside the list (below 0, above 9, or 2) is ignored and nothing is saved.
    if (n < 0 || n > 9 || n == 2) return;
    if (IsInternetCatalog(n)) pathField.SetText(kInternetFolder);
    SaveRegSetting(kSectionSolve, CatalogPathKeyName(n), pathField.Text());
}

// True only when PinPoint is present and its full edition is not.
bool PinPointLEIsInstalled() {
    return PinPointIsInstalled() && !PinPointFullIsInstalled();
}

bool TestCatPath() {
    frmMain& w = vb::Form<frmMain>();
    boolPlateSolved = false;
    // Clearing the flag keeps an earlier stop from ending this test at once; a Stop during the
    // DoEvents below makes it return false.
    boolStopRequested = false;
    bool result = false;
    TestErrors errors;
    std::shared_ptr<plate::IPinPointPlate> engine;
    // run wraps each engine call. If the engine was not created, each call raises "object not
    // set", which is reported, and the test goes on with the next call.
    const auto run = [&](const std::function<void(plate::IPinPointPlate&)>& statement) {
        errors.Run(result, [&] {
            if (!engine) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
            statement(*engine);
        });
    };
    errors.Run(result,
               [&] { engine = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalog(w.intCatalog); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalogPath(w.txtCatPath->Text().toStdString()); });
    vb::DoEvents();
    if (boolStopRequested) return false;

    // A blank image of a 1 x 1 degree field at RA 0 h, Dec 0.
    vb::Array2D<int32_t> blank;
    ppVirtualCamera(blank, kTestFieldPixels);
    // 6 pixels × 600 arcsec / 3600 = 1 degree, logged below as "1.0 x 1.0".
    const double fieldDeg = kTestFieldPixels * kTestFieldArcsecPerPixel / 3600;
    double faintest = 0;
    // The faint limit is first set to 20 and later to this value, so the field's magnitude is the
    // one in effect when the stars are searched.
    errors.Run(result, [&] { faintest = vb::CDblText(w.txtCatMaxMag->Text().toStdString()); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalogMaximumMagnitude(kFaintestMagnitude); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalogMinimumMagnitude(kBrightestMagnitude); });
    run([&](plate::IPinPointPlate& p) { p.SetImageArray(blank); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalogExpansion(0); });
    run([&](plate::IPinPointPlate& p) { p.SetArcsecPerPixelHoriz(kTestFieldArcsecPerPixel); });
    run([&](plate::IPinPointPlate& p) { p.SetArcsecPerPixelVert(kTestFieldArcsecPerPixel); });
    run([&](plate::IPinPointPlate& p) { p.SetRollAngle(0); });
    run([&](plate::IPinPointPlate& p) { p.SetEquinox(kJ2000); });
    run([&](plate::IPinPointPlate& p) { p.SetProjectionType(kTangentProjection); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalogMinimumMagnitude(kBrightestMagnitude); });
    run([&](plate::IPinPointPlate& p) { p.SetCatalogMaximumMagnitude(faintest); });
    run([&](plate::IPinPointPlate& p) { p.SetRightAscension(0.0); });
    run([&](plate::IPinPointPlate& p) { p.SetDeclination(0.0); });
    run([&](plate::IPinPointPlate& p) {
        // The start time is the clock's local time as ISO text with no zone.
        p.SetExposureStartTime(
            vb::Clock::Instance().Now().toString("yyyy-MM-ddTHH:mm:ss").toStdString());
    });
    // Searches the catalog around RA 0, Dec 0 over the blank field; the image holds no stars, so
    // only the catalog is read.
    run([&](plate::IPinPointPlate& p) { p.FindCatalogStars(); });
    vb::DoEvents();

    Log("");
    Log("** PinPoint test **");
    LogCatalogAndPath(engine.get());
    Log("Position: " + QString(" RA ") + Q(Util().HoursToHMS(0, "h ", "m ", "s", 1)) + " Dec " +
        Q(Util().DegreesToDMS(0, "d ", "m ", "s", 1)));
    const QString field = vb::Format(fieldDeg, "0.0").c_str();
    Log("Field search = " + field + " x " + field + " (degrees)");
    // Nothing read is no pass: a test that found no catalogue star fails.
    int32_t found = 0;
    run([&](plate::IPinPointPlate& p) { found = p.CatalogStars()->Count(); });
    // The result depends on errors.any and found, not on result. Any error at all, even "no
    // catalogue stars", fails the test, and so does a count of 0.
    if (errors.any || found == 0) {
        Log("PinPoint test failed");
        return false;
    }
    Log("PinPoint test passed with " + QString::number(found) + " stars found");
    return true;
}

bool TestCatPath_PPLE() {
    boolPlateSolved = false;
    boolStopRequested = false;
    bool result = false;
    TestErrors errors;
    // The error end: the last error's line (none for no catalogue stars), two blanks.
    const auto errorEnd = [&] {
        errors.Report(result);
        return false;
    };
    std::shared_ptr<plate::IPinPointPlate> engine;
    try {
        engine = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
    } catch (const vb::VbError& e) {
        errors.last = e;
        return errorEnd();
    }
    plate::IPinPointPlate& p = *engine;
    // The test image must be present in ImageFolder(); without it the test ends after the engine
    // is created and before any engine work.
    const QString path = ImageFolder() + "/" + kTestImageName;
    if (!FileExists(path)) {
        Log("Could not open " + path);
        Log("(mod TestCatPathPPLE)");
        return false;
    }
    vb::DoEvents();
    if (boolStopRequested) return false;

    // Attaching, once more after a detach.
    const auto attempt = [&](const std::function<bool()>& step) {
        try {
            return step();
        } catch (const vb::VbError& e) {
            errors.last = e;
            return false;
        }
    };
    const std::string file = path.toStdString();
    // A failed or raising attach is followed by a detach, whose own error is only recorded, and
    // then one more attach. A second failure ends the test.
    if (!attempt([&] { return p.AttachFITS(file); })) {
        attempt([&] {
            p.DetachFITS();
            return true;
        });
        if (!attempt([&] { return p.AttachFITS(file); })) {
            Log("AttachFITS Failed");
            return errorEnd();
        }
    }

    // The test image's header position, the catalog and the image's scale; the work.
    bool solved = false;
    try {
        // The position is read from the attached image's header, so the settings can only be made
        // after the attach.
        SetUpLETest(p, p.TargetRightAscension(), p.TargetDeclination());
        // Image stars are searched before catalog stars. Because of the ||, a failed image search
        // skips the catalog search.
        if (!attempt([&] { return p.FindImageStars(); }) ||
            !attempt([&] { return p.FindCatalogStars(); }))
            return errorEnd();
        vb::DoEvents();
        // A false Solve is no exception; below it is logged with the description of the last
        // recorded error, if there is one.
        solved = p.Solve();
    } catch (const vb::VbError& e) {
        errors.last = e;
        return errorEnd();
    }
    Log("");
    Log("** PinPoint LE test **");
    if (!solved) {
        Log(Q(errors.last ? errors.last->Description() : "") + " ");
        LogCatalogAndPath(&p);
        Log("PinPoint LE test failed");
        return false;
    }
    LogCatalogAndPath(&p);
    try {
        // A read error here ends through errorEnd, possibly after some of these lines are already
        // logged.
        Log("Test image solved using " + QString::number(p.MatchedStars()->Count()) +
            " stars, average residual is " + Q(vb::Format(p.MatchAvgResidual(), "0.#0")) +
            " arcsec, order =" + QString::number(p.MatchFitOrder()));
        // RA is shown in hours with 3 decimals of seconds, and Dec in degrees with 2.
        Log(" RA = " + Q(FormatSexagesimalValue(p.RightAscension(), "h ", "m ", "s", 3)));
        Log(" Dec = " + Q(FormatSexagesimal(p.Declination(), "° ", "' ", "\"", 2)));
        Log(" Roll = " + Q(vb::Format(p.RollAngle(), "0.000")) +
            " HScale = " + Q(vb::Format(p.ArcsecPerPixelHoriz(), "0.000")) +
            " VScale = " + Q(vb::Format(p.ArcsecPerPixelVert(), "0.000")));
    } catch (const vb::VbError& e) {
        errors.last = e;
        return errorEnd();
    }
    return true;
}

void ConnectSolverSettings(frmMain& w) {
    // These members let frmMain call the catalog helpers on its own combo, path field and
    // intCatalog. They capture w by reference, so w must outlive them.
    w.LoadComboCat = [&w] { LoadComboCat(*w.cmbppCat); };
    w.getCatName = [&w] { getCatName(*w.cmbppCat, w.intCatalog); };
    w.setCatpath = [&w] { setCatpath(*w.txtCatPath, w.intCatalog); };
    w.cmbppCat->OnClick([&w] { cmbppCat_Click(w); });
    for (int i = 0; i <= 1; ++i)
        w.optPlateSolveMethod[i]->OnClick([&w, i] { optPlateSolveMethod_Click(w, i); });
    w.optImageLinkCCDSoft->OnClick(optImageLinkCCDSoft_Click);
    w.optImageLinkTheSky->OnClick(optImageLinkTheSky_Click);
    w.cmdTestCatPath->OnClick([&w] { cmdTestCatPath_Click(w); });
    w.txtCatExp->OnLostFocus([&w] { txtCatExp_LostFocus(w); });
    // Each field is stored under its key as it changes.
    const std::pair<vb::VbTextBox*, SettingKey> stored[] = {
        {w.txtCatExp, keys::CatExp},
        {w.txtCatMaxMag, keys::MaxMag},
        {w.txtSolveMinBrt, keys::MinBrt},
        {w.txtSolveMinSiz, keys::MinSize},
        {w.txtSolveMinSig, keys::MinSig},
        {w.txtSolveMinStars, keys::MinStars},
        {w.txtSolveMaxRes, keys::MaxRes},
        {w.txtSolveFilter, keys::Filter},
        {w.txtSolveScaleH, keys::ScaleH},
        {w.txtSolveScaleV, keys::ScaleV},
        {w.txtTheSkyImageScale, keys::TheSkyImageScale},
        {w.txtTheSkyScreenFOV, keys::TheSkyScreenFOV}};
    // Each handler copies its field pointer and key and saves the text unchecked on every change.
    // txtCatExp is therefore stored as typed, and again after its focus-loss clamp.
    for (const auto& [field, key] : stored)
        field->OnChange([field = field, key = key] { SaveRegSetting(key, field->Text()); });
}

}  // namespace brindlecourt
