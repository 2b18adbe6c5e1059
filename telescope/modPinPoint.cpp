// modPinPoint: the catalogue table, the catalogue test and the catalogue query on a blank
// image.

#include "telescope/modPinPoint.h"

#include <functional>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "telescope/modPinPointDetail.h"

namespace pinpoint {

void Log(const QString& line) {
    Services().AddToLog(line);
}

QString Setting(const QString& name, const QString& defaultValue) {
    return Services().GetProfileValue(name, defaultValue);
}

std::string Text(const QString& s) {
    return s.toStdString();
}

QString Number(double value) {
    return QString::fromStdString(vb::NumberText(value));
}

// Returns the program's shared utility object when one exists. Otherwise it uses a local one, made
// on first use and kept for the program's life, so the position texts work before the shared
// object is set.
ascom::IUtil& Util() {
    static ascom::Util own;
    return objAscomUtil ? *objAscomUtil : own;
}

QString HMS(double hours, int decimals) {
    return QString::fromStdString(Util().HoursToHMS(hours, "h ", "m ", "s", decimals));
}

QString DMS(double degrees, int decimals) {
    return QString::fromStdString(Util().DegreesToDMS(degrees, "d ", "m ", "s", decimals));
}

// Each call makes a new engine object by program identifier through CreateObject. The caller holds
// it through the shared pointer.
std::shared_ptr<plate::IPinPointPlate> NewPlate() {
    return vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
}

QString ErrorLine(const vb::VbError& e) {
    return QString::fromStdString(e.Source()) +
           " error: " + QString::fromStdString(e.Description()) + " (" +
           QString::number(e.Number()) + ")";
}

bool IsInternetCatalog(int catalog) {
    return catalog == 8 || catalog == 9;
}

}  // namespace pinpoint

using namespace pinpoint;

namespace {

// The catalogue number setting, and the prefix of the per-catalogue folder settings. The folder
// key is the prefix followed by the catalogue number, for example ppCatPath4 for catalogue 4.
constexpr const char* kCatalogSetting = "AcquireTgtStarCatalog";
constexpr const char* kCatalogDefault = "0";
constexpr const char* kCatalogPathPrefix = "ppCatPath";
constexpr const char* kCatalogPathDefault = " ";
// The catalogue test's field: a blank 6 x 6 image of 600 arc seconds a pixel at RA 0, Dec 0.
constexpr int kTestFieldPixels = 6;
// With 6 pixels, this makes a square 3600 arc seconds (1 degree) on a side.
constexpr double kTestFieldArcsecPerPixel = 600;
constexpr const char* kTestMinMagDefault = "-2.00";
constexpr const char* kTestMaxMagDefault = "20.00";
constexpr double kJ2000 = 2000;
// Passed to SetProjectionType; ppSetup hands the engine the same literal.
constexpr int32_t kTangentProjection = 1;

// The text of the settings window's catalogue list (the window loads when it is not); the
// catalogue's name while the window has no list.
QString CatalogListText(int catalog) {
    // Uses the cmbppCat list text of frmAcquireStarSetup when that form and control are found. It
    // falls back to ppCatName of the stored number otherwise.
    if (vb::VbForm* window = vb::Forms::Find("frmAcquireStarSetup"))
        if (auto* list = vb::FindControl<vb::VbComboBox>(window, "cmbppCat")) return list->Text();
    return ppCatName(catalog);
}

// Runs a step of the catalogue test: the engine's "no catalogue stars" is passed over and
// the test goes on with the next step; any other error goes on to the test's error end.
void PassingOverEmptyField(const std::function<void()>& step) {
    // Only the engine's kErrNoCatalogStars is absorbed. Any other VbError is rethrown to
    // TestCatPath's catch, which logs the error line.
    try {
        step();
    } catch (const vb::VbError& e) {
        if (e.Number() != plate::kErrNoCatalogStars) throw;
    }
}

}  // namespace

QString ppCatName(int index) {
    switch (index) {
        case 0:
            return "GSC-1.1";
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

// Reads the stored catalogue, folder and magnitude range and logs them. It then queries a blank 1
// degree field at RA 0, Dec 0 and logs the outcome. The setting reads also go through
// PassingOverEmptyField, so any other error they raise ends at the catch.
bool TestCatPath() {
    try {
        int16_t catalog = 0;
        QString path;
        double minimum = 0, maximum = 0;
        PassingOverEmptyField(
            [&] { catalog = vb::CIntText(Text(Setting(kCatalogSetting, kCatalogDefault))); });
        PassingOverEmptyField([&] {
            // The folder key uses the parsed number, so a stored catalogue of 4 reads ppCatPath4.
            path = Setting(kCatalogPathPrefix + QString::number(catalog), kCatalogPathDefault);
        });
        PassingOverEmptyField([&] {
            minimum = vb::CDblText(Text(Setting("AcquireMinCatStarMag", kTestMinMagDefault)));
        });
        PassingOverEmptyField([&] {
            maximum = vb::CDblText(Text(Setting("AcquireMaxCatStarMag", kTestMaxMagDefault)));
        });

        Log("");
        Log("** PinPoint test **");
        Log("Catalog: " + CatalogListText(catalog));
        Log("Path: " + path);
        Log("Position: " + QString(" RA ") + HMS(0, 1) + "  Dec " + DMS(0, 1));

        // DoEvents lets a pending Stop click reach the flag before the check. In that case the
        // test ends without any query.
        vb::DoEvents();
        if (Services().StopRequested()) {
            Services().SetStopRequested(false);
            return false;
        }

        vb::Array2D<int32_t> image;
        ppVirtualCamera(image, kTestFieldPixels);
        // The field is 6 x 600 / 3600 = 1.0 degree, logged as 1.0 x 1.0.
        const double field = kTestFieldPixels * kTestFieldArcsecPerPixel / 3600;
        const QString fieldText = QString::fromStdString(vb::Format(field, "0.0"));
        Log("Field search = " + fieldText + " x " + fieldText + " (degrees)");

        std::shared_ptr<plate::IPinPointPlate> plate;
        PassingOverEmptyField([&] { plate = NewPlate(); });
        // An engine that came back empty becomes Object Not Set, which reaches the error end
        // instead of the calls below.
        if (!plate) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        PassingOverEmptyField([&] { plate->SetCatalog(catalog); });
        PassingOverEmptyField([&] { plate->SetCatalogPath(Text(path)); });
        PassingOverEmptyField([&] {
            // The catalogue is read back from the engine, so the warning follows what the engine
            // holds.
            if (IsInternetCatalog(plate->Catalog()))
                Log("Getting catalog stars - this may take some time!");
        });
        vb::DoEvents();

        // A field without catalogue stars makes this false and gives a failed test, not the error
        // end.
        if (GetCatalogStars(image, *plate, kTestFieldArcsecPerPixel, minimum, maximum, 0, 0)) {
            Log("PinPoint test passed with " + QString::number(plate->CatalogStars()->Count()) +
                " stars found");
            return true;
        }
        Log("PinPoint test failed");
        return false;
    } catch (const vb::VbError& e) {
        // strErrorMessage keeps the line for callers after the return.
        strErrorMessage = ErrorLine(e);
        Log(strErrorMessage);
        Log("PinPoint catalog error");
        return false;
    }
}

// Runs the set-up statements in order, each through step, and then the search. A set-up error logs
// the eight value lines. The empty field's error lets the set-up go on but spoils ok; any other
// error stops at once with failure set and failureLogged true.
CatalogQuery QueryCatalog(const vb::Array2D<int32_t>& image, plate::IPinPointPlate& plate,
                          double scale, double minMag, double maxMag, double ra, double dec) {
    CatalogQuery query;
    // The values handed over so far, for the lines of a failed set-up.
    QString catalogText, pathText;
    // Texts not yet read are logged as empty. The numbers are the caller's arguments, not values
    // read back from the engine.
    const auto logValues = [&] {
        Log("Catalog = " + catalogText);
        Log("Catalog path = " + pathText);
        Log("ArcsecPerPixelHoriz = " + Number(scale));
        Log("ArcsecPerPixelVert = " + Number(scale));
        Log("CatalogMinimumMagnitude = " + Number(minMag));
        Log("CatalogMaximumMagnitude = " + Number(maxMag));
        Log("RightAscension = " + Number(ra));
        Log("Declination = " + Number(dec));
    };
    bool setUp = true;
    // A step of the set-up; false when an error other than the empty field's ended it.
    const auto step = [&](const std::function<void()>& statement) {
        try {
            statement();
            return true;
        } catch (const vb::VbError& e) {
            logValues();
            setUp = false;
            // Example: SetCatalogPath raises kErrNoCatalogStars. The dump is logged, setUp becomes
            // false and true is returned, so the remaining statements still run. The query then
            // answers false with no failure, which EmptyField reports.
            if (e.Number() == plate::kErrNoCatalogStars) return true;
            strErrorMessage = ErrorLine(e);
            Log(strErrorMessage);
            query.failure = e;
            query.failureLogged = true;
            return false;
        }
    };
    // The order matters: the catalogue text is read before SetCatalog parses it and before the
    // folder key is built from it.
    const std::vector<std::function<void()>> statements = {
        [&] { catalogText = Setting(kCatalogSetting, kCatalogDefault); },
        [&] { plate.SetCatalog(vb::CLngText(Text(catalogText))); },
        [&] { pathText = Setting(kCatalogPathPrefix + catalogText, kCatalogPathDefault); },
        [&] { plate.SetCatalogPath(Text(pathText)); },
        [&] { plate.SetCatalogExpansion(0); },
        [&] { plate.SetImageArray(image); },
        [&] { plate.SetArcsecPerPixelHoriz(scale); },
        [&] { plate.SetArcsecPerPixelVert(scale); },
        [&] { plate.SetRollAngle(0); },
        [&] { plate.SetEquinox(kJ2000); },
        [&] { plate.SetProjectionType(kTangentProjection); },
        [&] { plate.SetCatalogMinimumMagnitude(minMag); },
        [&] { plate.SetCatalogMaximumMagnitude(maxMag); },
        [&] { plate.SetRightAscension(ra); },
        [&] { plate.SetDeclination(dec); },
        [&] {
            // The exposure start time is the clock's current time, as text with the date and the
            // time joined by T.
            plate.SetExposureStartTime(
                vb::Clock::Instance().Now().toString("yyyy-MM-ddTHH:mm:ss").toStdString());
        },
    };
    // The first step that ends with another error returns with failure set, and the search is
    // never run.
    for (const auto& statement : statements)
        if (!step(statement)) return query;
    try {
        const bool found = plate.FindCatalogStars();
        // setUp is false after an empty-field error in the set-up, so ok needs both a clean set-up
        // and a true search.
        query.ok = found && setUp;
    } catch (const vb::VbError& e) {
        // A search error is kept but not logged, and failureLogged stays false. The empty field's
        // error leaves failure unset, so EmptyField holds.
        if (e.Number() != plate::kErrNoCatalogStars) query.failure = e;
    }
    return query;
}

bool GetCatalogStars(const vb::Array2D<int32_t>& image, plate::IPinPointPlate& plate, double scale,
                     double minMag, double maxMag, double ra, double dec) {
    return QueryCatalog(image, plate, scale, minMag, maxMag, ra, dec).ok;
}
