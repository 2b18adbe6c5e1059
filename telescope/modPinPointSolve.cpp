// modPinPoint: the pointing exposure, its plate solve (with the spiral search around the
// hint) and the refinement of the telescope's position.

#include <QFile>
#include <cmath>
#include <functional>
#include <optional>

#include "common/OperationBounds.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "telescope/modPinPoint.h"
#include "telescope/modPinPointDetail.h"

using namespace pinpoint;

namespace {

// The settings of the solve and their defaults here.
constexpr const char* kBinningDefault = "2";
// These defaults are handed to Setting, which stores them when a setting is missing or empty. Each
// is text, parsed by its reader.
constexpr const char* kExposureDefault = "10";
constexpr const char* kCatalogDefault = "0";
constexpr const char* kCatalogPathDefault = " ";
constexpr const char* kMinBrightnessDefault = "200";
constexpr const char* kSigmaDefault = "4";
constexpr const char* kMaxSolveTimeDefault = "60";
// A percentage; ppSetup divides it by 100, so 30 becomes 0.3.
constexpr const char* kCatExpansionDefault = "30";
constexpr const char* kMinSizeDefault = "2";
constexpr const char* kBorderDefault = "4";
constexpr const char* kPlateScaleDefault = "2";
constexpr const char* kPixelSizeDefault = "9";
constexpr const char* kSpiralDefault = "0";
constexpr const char* kAllowSyncDefault = "0";
constexpr const char* kMaxErrorDefault = "1";
constexpr const char* kSettleDefault = "0";
constexpr const char* kAttemptsDefault = "3";
// The number of solves tried in each refinement pass. If all of them fail, RefineTelescopePosition
// answers false.
constexpr int kSolvesPerPass = 3;
// Arc seconds per radian as the focal length is learnt (206 x pixel / scale, millimetres).
constexpr double kFocalLengthFactor = 206;

bool StopRequested() {
    return Services().StopRequested();
}

// AcquireppBinning as a number. A text that is no number raises VbError to the caller.
double Binning() {
    return vb::CDblText(Text(Setting("AcquireppBinning", kBinningDefault)));
}

// Rounds half to even at the given decimals by scaling. Example: 1.23456 at 2 decimals is 123.456,
// rounded to 123 and divided back to 1.23.
QString Rounded(double value, int decimals) {
    const double f = std::pow(10.0, decimals);
    return Number(vb::RoundHalfEven(value * f) / f);
}

// Runs a step whose errors are passed over; false when it raised.
bool Tolerated(const std::function<void()>& step, std::optional<vb::VbError>* error = nullptr) {
    try {
        step();
        return true;
    } catch (const vb::VbError& e) {
        if (error) *error = e;
        return false;
    }
}

// Detaches the image from the engine and ignores any error, so an error end is not cut short by
// it.
void Detach(plate::IPinPointPlate& plate) {
    Tolerated([&] { plate.DetachFITS(); });
}

}  // namespace

// The RA is offset by i steps here. The Dec offset of j steps is handed to SpiralSearchCentre
// together with the unchanged dec0. Example: ra0 5, stepRa 0.1 and i -1 give RA 4.9 before that
// call.
SearchCentre SpiralFieldCentre(double ra0, double dec0, double stepRa, double stepDec, int i,
                               int j) {
    return SpiralSearchCentre(ra0 + i * stepRa, dec0, j * stepDec);
}

// Aims past the wanted place by the measured error, so that an error of the same size lands on it.
// Example: wanted Dec 10 and solved 10.2 give 9.8. Wanted RA 0.05 h and solved 0.15 give -0.05,
// folded once to 23.95.
SearchCentre OffsetSlewPosition(double ra, double dec, double solvedRa, double solvedDec) {
    double newDec = dec + (dec - solvedDec);
    if (newDec < -90) newDec = -90;
    if (newDec > 90) newDec = 90;
    double newRa = ra + (ra - solvedRa);
    if (newRa < 0) newRa += 24;
    if (newRa > 24) newRa -= 24;
    return {newRa, newDec};
}

// Example: 9 micron pixels, binning 2 and a solved 4 arc seconds a pixel give 206 x 9 x 2 / 4 =
// 927 mm. Multiplying by 1000 and dividing back keeps three decimals, and abs removes a negative
// sign.
double LearntFocalLength(double pixelMicrons, double binning, double arcsecPerPixel) {
    return std::abs(
        vb::RoundHalfEven(kFocalLengthFactor * pixelMicrons * binning / arcsecPerPixel * 1000) /
        1000);
}

QString PointingImagePath() {
    return JoinPath(strImagePath, kPointingImageName);
}

// The binning is read first, and a bad setting raises to the caller. The old image is then removed
// and the camera program checked, all before any exposure starts.
bool TakePointingExposure(const QString& path) {
    const double binning = Binning();
    // The image of an earlier solve is never solved again in place of this one.
    if (QFile::exists(path) && !QFile::remove(path)) {
        Log("Could not save image");
        return false;
    }
    // Only kMaxIm and kCCDSoft can take the pointing exposure; any other choice, including none,
    // fails before exposing.
    if (strImagingSoftware != kMaxIm && strImagingSoftware != kCCDSoft) {
        Log("Could not save image");
        return false;
    }
    // The stored exposure is bounded with BoundedValue against kvlimits::kPointingExposure, then
    // narrowed to single precision.
    const float exposure =
        vb::CSng(BoundedValue("Setting AcquireSolveExposure",
                              vb::CDblText(Text(Setting("AcquireSolveExposure", kExposureDefault))),
                              kvlimits::kPointingExposure));
    Log("Binning = " + Number(binning));
    Log("Taking " + Number(exposure) + " sec pointing exposure");
    double seconds = exposure;
    TakePicture(seconds, vb::CInt(binning));
    // Three failures share one message: the operation-failed flag, a stop request after the
    // exposure, or a failed save.
    if (boolOperationFailed || StopRequested() || !SaveCCDSoftImage(path)) {
        Log("Could not save image");
        return false;
    }
    vb::DoEvents();
    return true;
}

bool AttachPlate(plate::IPinPointPlate& plate, const QString& path) {
    // strErrorMessage is cleared on this failure, so no older error text stays with it.
    if (!plate.AttachFITS(Text(path))) {
        strErrorMessage = "";
        Log("Could not attach to plate");
        return false;
    }
    return true;
}

// Hands the engine the settings in a fixed order, and the first one that raises ends the set-up.
// The catch then reads back each engine property and logs it with its label, before the error
// line.
bool ppSetup(plate::IPinPointPlate& plate, double ra, double dec) {
    const auto number = [](const char* name, const char* defaultValue) {
        return vb::CDblText(Text(Setting(name, defaultValue)));
    };
    const auto whole = [](const char* name, const char* defaultValue) {
        return vb::CLngText(Text(Setting(name, defaultValue)));
    };
    try {
        const double binning = Binning();
        const QString catalog = Setting("AcquireTgtStarCatalog", kCatalogDefault);
        plate.SetCatalog(vb::CLngText(Text(catalog)));
        plate.SetCatalogPath(Text(Setting("ppCatPath" + catalog, kCatalogPathDefault)));
        plate.SetMinimumBrightness(number("AcquireMinBrightness", kMinBrightnessDefault));
        plate.SetSigmaAboveMean(number("AcquireSigmaAboveMean", kSigmaDefault));
        // The solve's catalogue magnitude range is fixed at -2 to 20, whatever the stored
        // magnitude settings say.
        plate.SetCatalogMinimumMagnitude(-2);
        plate.SetCatalogMaximumMagnitude(20);
        plate.SetMaxSolveTime(number("AcquireMaxSolveTime", kMaxSolveTimeDefault));
        plate.SetRollAngle(0);
        plate.SetEquinox(2000);
        plate.SetProjectionType(1);
        // Example: a stored 30 becomes an expansion of 0.3.
        plate.SetCatalogExpansion(number("AcquireCatExpansion", kCatExpansionDefault) / 100);
        plate.SetMinimumStarSize(number("AcquireMinSize", kMinSizeDefault));
        plate.SetExclusionBorder(whole("AcquirePlateBorder", kBorderDefault));
        plate.SetMinMatchStars(0);
        plate.SetMaxMatchResidual(0.0);
        // The stored scale is multiplied by the binning; 2 arc seconds at binning 2 gives 4.
        plate.SetArcsecPerPixelHoriz(number("AcquirePlateScaleHoriz", kPlateScaleDefault) *
                                     binning);
        plate.SetArcsecPerPixelVert(number("AcquirePlateScaleVert", kPlateScaleDefault) * binning);
        plate.SetRightAscension(ra);
        plate.SetDeclination(dec);
        return true;
    } catch (const vb::VbError& e) {
        Log(" ");
        Log("PinPoint error modPinPoint sub ppSetup");
        // Each property read is tolerated on its own. A read that raises logs its label with empty
        // text, and the dump goes on.
        const auto value = [&](const QString& label, const std::function<QString()>& read) {
            QString text;
            Tolerated([&] { text = read(); });
            Log(label + text);
        };
        value("Catalog = ", [&] { return QString::number(plate.Catalog()); });
        value("Catalog path = ", [&] { return QString::fromStdString(plate.CatalogPath()); });
        value("Minimum brightness = ", [&] { return Number(plate.MinimumBrightness()); });
        value("Sigma above mean = ", [&] { return Number(plate.SigmaAboveMean()); });
        value("Catalog min mag = ", [&] { return Number(plate.CatalogMinimumMagnitude()); });
        value("Catalog max mag = ", [&] { return Number(plate.CatalogMaximumMagnitude()); });
        value("Max solve time = ", [&] { return Number(plate.MaxSolveTime()); });
        value("Catalog expansion = ", [&] { return Number(plate.CatalogExpansion()); });
        value("Min star size = ", [&] { return Number(plate.MinimumStarSize()); });
        value("Exclusion border = ", [&] { return QString::number(plate.ExclusionBorder()); });
        value("Min match stars = ", [&] { return QString::number(plate.MinMatchStars()); });
        value("Arcsec/pixel horizontal = ", [&] { return Number(plate.ArcsecPerPixelHoriz()); });
        value("Arcsec/pixel vertical = ", [&] { return Number(plate.ArcsecPerPixelVert()); });
        value("RA = ", [&] { return Number(plate.RightAscension()); });
        value("Dec = ", [&] { return Number(plate.Declination()); });
        // What was refused, in the engine's own words.
        strErrorMessage = ErrorLine(e);
        Log(strErrorMessage);
        return false;
    }
}

// Finds the catalogue stars, then the image stars, then solves. On success it logs the solution,
// writes it into the image for kMaxIm and stores the focal length learnt from the vertical scale.
// The image is detached after a success, a stop, a raised error or a failed solve.
bool SolveAttachedPlate(plate::IPinPointPlate& plate) {
    bool searching = false;  // inside the two star searches
    // Logs a raised error and detaches. The bare description comes first when the error came from
    // the star searches, then source, number and description. A false search result arrives as
    // nullopt and only detaches.
    const auto errorEnd = [&](const std::optional<vb::VbError>& error) {
        if (error) {
            if (searching) {
                strErrorMessage = QString::fromStdString(error->Description());
                Log(strErrorMessage);
            }
            strErrorMessage = QString::fromStdString(error->Source()) + " Error " +
                              QString::number(error->Number()) + ": " +
                              QString::fromStdString(error->Description());
            Log(strErrorMessage);
        }
        Detach(plate);
        return false;
    };
    try {
        const double binning = Binning();
        vb::DoEvents();
        if (StopRequested()) {
            // A stop before the search turns the engine's checkpoint off and detaches, without
            // logging.
            plate.SetCheckpoint(false);
            Detach(plate);
            return false;
        }
        if (IsInternetCatalog(plate.Catalog()))
            Log("Getting catalog stars - this may take some time!");
        searching = true;
        if (!plate.FindCatalogStars()) return errorEnd(std::nullopt);
        Log(QString::number(plate.CatalogStars()->Count()) + " catalog stars found");
        vb::DoEvents();
        if (!plate.FindImageStars()) {
            // In simulation mode the catalogue stars are used as the image stars when none are
            // found, so the solve still runs.
            if (!boolSimulationMode) return errorEnd(std::nullopt);
            plate.SetImageStars(plate.CatalogStars());
        }
        const int32_t imageStars = plate.ImageStars()->Count();
        Log(QString::number(imageStars) + " plate image stars found");
        searching = false;
        if (imageStars == 0) return false;
        if (!plate.Solve()) {
            vb::DoEvents();
            Detach(plate);
            Log("** Plate not solved **");
            return false;
        }
        Log("** Plate solved **");
        Log("Roll ang.= " + Rounded(plate.RollAngle(), 6) +
            " Plate scale = " + Rounded(plate.ArcsecPerPixelVert(), 2) + "V " +
            Rounded(plate.ArcsecPerPixelHoriz(), 2) + "H");
        Log("Plate(J2000) RA : " + HMS(plate.RightAscension(), 1) +
            "  Dec: " + DMS(plate.Declination(), 1));
        // The solution is written back into the image file only for kMaxIm.
        if (strImagingSoftware == kMaxIm) plate.UpdateFITS();
        const double pixel = vb::CDblText(Text(Setting("CameraPixelXSize", kPixelSizeDefault)));
        Services().SaveProfileValue(
            "TelescopeFL", Number(LearntFocalLength(pixel, binning, plate.ArcsecPerPixelVert())));
        Detach(plate);
        vb::DoEvents();
        return true;
    } catch (const vb::VbError& e) {
        return errorEnd(e);
    }
}

// Reuses the image stars found once. It repeats the catalogue search and the solve with the hint
// moved to each of the eight surrounding fields, one image width and height apart, and stops at
// the first solve or at a stop request.
bool SpiralSolve(plate::IPinPointPlate& plate) {
    Log("Doing a spiral search to solve this pointing exposure");
    Log("** Begining Spiral search **");
    // The step comes from the average of the two scales. The hint is read back from the engine,
    // where ppSetup placed it.
    const double scale = (plate.ArcsecPerPixelHoriz() + plate.ArcsecPerPixelVert()) / 2;
    const double ra0 = plate.RightAscension(), dec0 = plate.Declination();
    const double pi = 4 * std::atan(1.0);
    // Example: 1000 columns at 4 arc seconds span 4000 arc seconds, which is 0.0741 hours at Dec 0
    // and 0.148 hours at Dec 60. 1000 rows span 1.11 degrees.
    const double stepRa = (plate.Columns() * scale / 54000) / std::cos(dec0 * pi / 180);
    const double stepDec = plate.Rows() * scale / 3600;
    std::optional<vb::VbError> error;
    bool found = false;
    // With no image stars no field can solve, so the search ends at once with a message box as
    // well as the log line.
    Tolerated([&] { found = plate.FindImageStars(); }, &error);
    if (!found) {
        strErrorMessage =
            error ? QString::fromStdString(error->Description()) : QString("No image stars found");
        Log(strErrorMessage);
        vb::MsgBox(strErrorMessage, vb::vbOKOnly);
        Detach(plate);
        return false;
    }
    Log(QString::number(plate.ImageStars()->Count()) + " plate image stars found");
    // Fields are tried row by row from (-1,-1) to (1,1), skipping the centre, which the plain
    // solve has already tried.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            if (i == 0 && j == 0) continue;
            const SearchCentre field = SpiralFieldCentre(ra0, dec0, stepRa, stepDec, i, j);
            plate.SetRightAscension(field.raHours);
            plate.SetDeclination(field.decDeg);
            // Its result is not checked. A VbError raised here leaves SpiralSolve and is caught by
            // the caller's Tolerated.
            plate.FindCatalogStars();
            bool solved = false;
            Tolerated([&] { solved = plate.Solve(); });
            const QString at = QString::number(i) + "," + QString::number(j);
            if (solved) {
                Log("Plate solved at " + at);
                // The image update and the position log are tolerated; the solve counts even when
                // they fail.
                Tolerated([&] {
                    plate.UpdateFITS();
                    vb::DoEvents();
                    Log("RA : " + HMS(plate.RightAscension(), 2) +
                        "  Dec: " + DMS(plate.Declination(), 2));
                });
                return true;
            }
            Log("Solution failed at " + at);
            vb::DoEvents();
            // The stop request is checked only after a failed field, because a solved field
            // returns at once.
            if (StopRequested()) return false;
        }
        vb::DoEvents();
    }
    return false;
}

// Runs the exposure, attach, set-up and solve in order, each tolerated so that a raise counts as a
// failure, with the spiral search as a second try. On success ra and dec are replaced by the
// solved centre, converted to the topocentric place when possible.
bool SolvePlate(double& ra, double& dec, bool spiral) {
    std::shared_ptr<plate::IPinPointPlate> plate;
    std::optional<vb::VbError> lastError;
    Tolerated([&] { plate = NewPlate(); }, &lastError);
    // Turns a missing engine into Object Not Set inside each tolerated step, so every step fails
    // when NewPlate failed.
    const auto engine = [&]() -> plate::IPinPointPlate& {
        if (!plate) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        return *plate;
    };
    const QString path = PointingImagePath();
    bool ok = false;
    Tolerated([&] { ok = TakePointingExposure(path); }, &lastError);
    if (!ok) return false;
    ok = false;
    Tolerated([&] { ok = AttachPlate(engine(), path); }, &lastError);
    if (!ok) return false;
    ok = false;
    Tolerated([&] { ok = ppSetup(engine(), ra, dec); }, &lastError);
    if (!ok) {
        Log("Could not setup PinPoint");
        // A refused set-up sets the stop request as well as answering false.
        Services().SetStopRequested(true);
        return false;
    }
    ok = false;
    Tolerated([&] { ok = SolveAttachedPlate(engine()); }, &lastError);
    if (!ok) {
        // The spiral search runs only when it is enabled and no stop is pending.
        if (StopRequested() || !spiral) return false;
        // lastError holds the last error an earlier step raised, if there was one; otherwise an
        // empty line is logged.
        Log(lastError ? QString::fromStdString(lastError->Description()) : QString());
        Log("Plate not solved - starting spiral search");
        ok = false;
        // The failed solve detached the image, so it is attached and set up again before the
        // spiral search.
        Tolerated([&] { ok = AttachPlate(engine(), path); });
        if (!ok) return false;
        ok = false;
        Tolerated([&] { ok = ppSetup(engine(), ra, dec); });
        // A failed second set-up is logged, but the spiral search still runs on what the engine
        // holds.
        if (!ok) Log("Could not setup PinPoint");
        ok = false;
        Tolerated([&] { ok = SpiralSolve(engine()); });
        if (!ok) {
            Log("SpiralSolve failed to solve the pointing exposure");
            Tolerated([&] { engine().DetachFITS(); });
            return false;
        }
    }
    double solvedRa = 0, solvedDec = 0;
    Tolerated([&] {
        solvedRa = engine().RightAscension();
        solvedDec = engine().Declination();
    });
    ra = solvedRa;
    dec = solvedDec;
    bool converted = false;
    // GetTopocentricPlace converts ra and dec in place. A false result or a raise keeps the J2000
    // values, which are restored below.
    Tolerated([&] { converted = GetTopocentricPlace(ra, dec); });
    if (converted) {
        Log("Plate(Topo) RA : " + HMS(ra, 1) + "  Dec: " + DMS(dec, 1));
    } else {
        Log("Error converting to topocentric coordinates (modSolvePlate)");
        Log("Verify your Site information");
        ra = solvedRa;
        dec = solvedDec;
    }
    return true;
}

// Solves the pointing and compares it with the wanted place. It then corrects by a sync and a
// slew, or by an offset slew, pass by pass until the error is within the limit. A setting that
// cannot be read keeps its initial value: no spiral, no sync, a limit and settle time of 0, and 0
// passes.
bool RefineTelescopePosition(double ra, double dec) {
    bool spiral = false, allowSync = false;
    double maxError = 0;
    float settle = 0;
    int16_t passes = 0;
    Tolerated([&] {
        spiral = vb::CBoolText(Text(Setting("AcquireSpiralSearchEnable", kSpiralDefault)));
    });
    Tolerated([&] {
        allowSync = vb::CBoolText(Text(Setting("AcquireAllowSyncEnable", kAllowSyncDefault)));
    });
    Tolerated([&] {
        maxError = BoundedValue(
            "Setting AcquirePositionReturnSlewError",
            vb::CDblText(Text(Setting("AcquirePositionReturnSlewError", kMaxErrorDefault))),
            kvlimits::kReturnSlewError);
    });
    Tolerated([&] {
        settle =
            vb::CSng(BoundedValue("Setting AcquireSettleTime",
                                  vb::CDblText(Text(Setting("AcquireSettleTime", kSettleDefault))),
                                  kvlimits::kSettleTime));
    });
    Tolerated(
        [&] { passes = vb::CIntText(Text(Setting("AcquireSolveAttempts", kAttemptsDefault))); });

    bool result = false;
    double error = 0;
    // The first pass always runs, so an AcquireSolveAttempts of 0 or below still gives one
    // measurement.
    for (int pass = 1; !result && (pass == 1 || pass <= passes); ++pass) {
        double solvedRa = ra, solvedDec = dec;
        Log("Desired RA : " + HMS(ra, 2) + "  Dec: " + DMS(dec, 2));
        bool solved = false;
        // Up to kSolvesPerPass solves are tried in each pass. A pass with none ends the refinement
        // at once with false.
        for (int attempt = 1; attempt <= kSolvesPerPass && !solved; ++attempt) {
            Tolerated([&] { solved = SolvePlate(solvedRa, solvedDec, spiral); });
            if (!solved) Log("Plate solve error!");
        }
        if (!solved) return false;
        Log("Max pointing error = " + Number(maxError) + " (arc-min)");
        // The separation in arc seconds is divided by 60 to give arc minutes, the unit of the
        // limit.
        error = AngularDistance(ra, dec, solvedRa, solvedDec) / 60;
        Log("Current pointing error = " + QString::fromStdString(vb::Format(error, "0.0000")) +
            " (arc-min)");
        // Example: with a limit of 1 and an error of 0.8 arc minutes, the refinement ends true
        // before any correction.
        if (error <= maxError) {
            result = true;
            break;
        }
        Log("Refining telescope position (" + QString::number(pass) + " of " +
            QString::number(passes) + ")");
        bool slewed = false;
        // With sync, the mount is told it points at the solved place and is then slewed to the
        // wanted one. Without sync, it is sent to the offset aim.
        if (allowSync) {
            bool canSync = true;  // a driver that cannot say is tried
            Tolerated([&] {
                if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
                canSync = objTelescopeDriver->CanSync();
            });
            // A driver that says it cannot sync is only slewed.
            if (canSync)
                Tolerated([&] {
                    if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
                    objTelescopeDriver->SyncToCoordinates(solvedRa, solvedDec);
                });
            Tolerated([&] { slewed = SlewToCoordinates(ra, dec); });
        } else {
            const SearchCentre aim = OffsetSlewPosition(ra, dec, solvedRa, solvedDec);
            Log("RA : " + HMS(aim.raHours, 2) + "  Dec: " + DMS(aim.decDeg, 2));
            Tolerated([&] { slewed = SlewToCoordinates(aim.raHours, aim.decDeg); });
        }
        // The settle wait follows either correction, before the next pass measures again.
        Tolerated([&] { WaitSeconds(settle); });
        // A correction that did not move the telescope would only measure the same place.
        if (!slewed && !StopRequested()) break;
    }
    // Example: a last error of 2.345 arc minutes is rounded to 2.3 and logged as 2.3000.
    if (!result)
        Log("Final pointing error = " +
            QString::fromStdString(vb::Format(vb::RoundHalfEven(error * 10) / 10, "0.0000")) +
            " (arc-min)");
    return result;
}
