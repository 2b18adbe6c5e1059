// modPinPoint: the choice of three focus stars near the telescope's start position.

#include <algorithm>
#include <functional>

#include "common/OperationBounds.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "telescope/modPinPoint.h"
#include "telescope/modPinPointDetail.h"

using namespace pinpoint;

namespace {

// Sentinel that FindTargetStar compares the first stored target's RA and Dec against; kNoTarget is
// the same value as text, used as the read default so an absent setting reads back as kExcluded.
constexpr double kExcluded = -999;  // a stored target's RA or Dec that holds no target
constexpr const char* kNoTarget = "-999";

// The search's settings and the defaults it reads them with.
constexpr const char* kMinMagTgtStarDefault = "4";
constexpr const char* kMaxMagTgtStarDefault = "7";
constexpr const char* kMinAltitudeDefault = "45";
constexpr const char* kMinSlewDefault = "0";
constexpr const char* kZenithDefault = "0";
constexpr const char* kMeridianCrossDefault = "0";
constexpr double kBrightStarSepDefault = 0.75;  // stored as "0.75"
constexpr const char* kMinStarMagDefault = "-2";
constexpr const char* kNearbyStarSepDefault = "120";
constexpr const char* kMaxMagNearbyStarDefault = "15";

// Polled inside every long loop below so a stop request ends a search early; callers then return
// with the table and count only partly updated.
bool StopRequested() {
    return Services().StopRequested();
}

// Settings read as the search reads them: the leading number of the text, a number that
// must be one (Type mismatch otherwise) and a Boolean.
double LeadingNumber(const QString& name, const QString& defaultValue) {
    return vb::Val(Text(Setting(name, defaultValue)));
}
// Unlike LeadingNumber, the whole text must convert to a number, so stray characters raise a Type
// mismatch instead of being ignored.
double WholeNumber(const QString& name, const QString& defaultValue) {
    return vb::CDblText(Text(Setting(name, defaultValue)));
}
bool Switch(const QString& name, const QString& defaultValue) {
    return vb::CBoolText(Text(Setting(name, defaultValue)));
}

// Ra and Dec of a place above the horizon at the site.
void EquatorialOf(const HorizonPlace& place, double& ra, double& dec) {
    Horizon2Equatorial(place.azimuth, place.altitude, ra, dec);
}

// Rounds half-to-even at two decimals: 0.125 becomes 12.5, rounds to 12, giving 0.12.
QString Rounded2(double value) {
    return Number(vb::RoundHalfEven(value * 100) / 100);
}

// The three targets' stored fields.
QString TargetKey(int k, const char* field) {
    return "AcquireTgtStar_" + QString::number(k) + field;
}

// Walks the table in its current order and skips excluded rows, so after sorting it stores the
// nearest kTargetStarsWanted accepted stars as targets 1, 2, 3. A row that fails the topocentric
// conversion is stored with its catalogue J2000 position instead. RA and Dec are written with 17
// significant digits so the double reads back unchanged, while Sep (arcseconds turned into
// degrees) and Alt are rounded to two decimals for display.
void StoreTargets(const TargetStarTable& table, double ra0, double dec0) {
    int k = 0;
    for (const TargetStarRow& row : table) {
        if (row.excluded) continue;
        if (++k > kTargetStarsWanted) break;
        double ra = row.ra, dec = row.dec;
        if (!GetTopocentricPlace(ra, dec)) {
            Log("Could not convert star J2000 to Topocentric position - continuing");
            ra = row.ra;
            dec = row.dec;
        }
        double az = 0, alt = 0;
        Equatorial2Horizon(ra, dec, az, alt);
        Services().SaveProfileValue(TargetKey(k, "Mag"), Number(row.magnitude));
        Services().SaveProfileValue(TargetKey(k, "RA"), QString::number(ra, 'g', 17));
        Services().SaveProfileValue(TargetKey(k, "DEC"), QString::number(dec, 'g', 17));
        Services().SaveProfileValue(TargetKey(k, "Sep"),
                                    Rounded2(AngularDistance(ra0, dec0, ra, dec) / 3600));
        Services().SaveProfileValue(TargetKey(k, "Alt"), Rounded2(alt));
    }
}

// Marks every row whose hour angle satisfies the predicate, including rows already excluded, so
// eliminated can count a row twice across filters.
void ExcludeRowsWhere(TargetStarTable& table, const std::function<bool(double)>& beyond,
                      int& eliminated) {
    for (TargetStarRow& row : table) {
        if (!beyond(GetHourAngle(row.ra))) continue;
        row.excluded = true;
        ++eliminated;
    }
}

}  // namespace

// Side length in degrees of a square search image of the given pixel count at the search scale.
double SearchFieldDegrees(int pixels) {
    return pixels * kSearchArcsecPerPixel / 3600;
}

// Moves the centre up by half the field so the search square sits above the pointing. If that
// would pass the zenith, the azimuth is flipped instead and the altitude kept: az0 300, alt0 88,
// field 6 gives 91, so the centre becomes az 120, alt 88. An azimuth of exactly 360 is left
// unwrapped.
HorizonPlace SearchCentreAbove(double az0, double alt0, double fieldDeg) {
    if (alt0 + fieldDeg / 2 < 90) return {az0, alt0 + fieldDeg / 2};
    double az = az0 + 180;
    if (az > 360) az -= 360;
    return {az, alt0};
}

// Lifts a centre whose field would dip below the minimum altitude: altitude 40, minimum 45, field
// 2 gives 47, capped at the zenith.
double RaisedSearchAltitude(double altitude, double minAltitude, double fieldDeg) {
    if (minAltitude + fieldDeg >= altitude) return std::min(90.0, minAltitude + fieldDeg);
    return altitude;
}

// Degrees times 7200 is twice the separation in arcseconds, so the image spans the separation on
// each side of a candidate, plus one pixel; the sum is range-checked before narrowing to 32 bits.
int BrightStarImagePixels(double brightStarSepDeg) {
    return vb::CheckedInt32(int64_t{vb::CLng(brightStarSepDeg * 7200 / kSearchArcsecPerPixel)} + 1);
}

// Twice the separation in pixels, since the nearby-star query is made at one arcsecond per pixel.
int NearbyStarImagePixels(double nearbyStarSepArcsec) {
    return vb::CLng(2 * nearbyStarSepArcsec);
}

double BoundedBrightStarSep(double degrees) {
    return std::clamp(degrees, 0.0, kMostBrightStarSepDeg);
}

double BoundedNearbyStarSep(double arcsec) {
    return std::clamp(arcsec, 0.0, kMostNearbyStarSepArcsec);
}

int RowsNotExcluded(const TargetStarTable& table) {
    return static_cast<int>(std::count_if(table.begin(), table.end(),
                                          [](const TargetStarRow& r) { return !r.excluded; }));
}

// A telescope east of the pier keeps only stars east of the meridian (hour angle not above zero),
// and west keeps only stars west of it. In the dead zone the side is guessed from the start
// position's hour angle. The incoming count is used only in the log line and is then recounted
// from the table.
void ExcludeTargetsBeyondMeridian(int side, double startRa, TargetStarTable& table, int& count) {
    if (StopRequested()) return;
    int eliminated = 0;
    const auto east = [](double hourAngle) { return hourAngle < 0; };
    const auto west = [](double hourAngle) { return hourAngle > 0; };
    if (side == telescopecore::kSideEast) {
        ExcludeRowsWhere(table, west, eliminated);
    } else if (side == telescopecore::kSideWest) {
        ExcludeRowsWhere(table, east, eliminated);
    } else if (side == telescopecore::kSideUndetermined) {
        Log("Initial telescope pointing is in the Dead Zone");
        if (GetHourAngle(startRa) > 0) {
            Log("Assume telescope is E of pier pointing W");
            ExcludeRowsWhere(table, east, eliminated);
        } else {
            Log("Assume telescope is W of pier pointing E");
            ExcludeRowsWhere(table, west, eliminated);
        }
    }
    if (eliminated > 0)
        Log("Eliminated " + QString::number(eliminated) + " of " + QString::number(count) +
            " stars beyond meridian");
    count = RowsNotExcluded(table);
}

// The separation limit is in arcseconds, bounded by BoundedNearbyStarSep; count is recounted from
// the table at the end.
void ExcludeCloseTargets(const plate::StarList& stars, TargetStarTable& table, int& count) {
    const double limit =
        BoundedNearbyStarSep(WholeNumber("AcquireNearbyStarSep", kNearbyStarSepDefault));
    // Copies the one-based star list into a zero-based vector so it can be indexed alongside the
    // table.
    std::vector<plate::PlateStar> items;
    for (int32_t j = 1; j <= stars->Count(); ++j) items.push_back(stars->Item(j));
    for (size_t i = 0; i < table.size(); ++i) {
        for (size_t j = 0; j < items.size(); ++j) {
            if (j == i) continue;
            if (StopRequested()) return;
            if (AngularDistance(table[i].ra, table[i].dec, items[j].RightAscension,
                                items[j].Declination) <= limit &&
                j < table.size())
                table[j].excluded = true;
        }
    }
    count = RowsNotExcluded(table);
}

// A candidate is dropped when any catalogue star brighter than the target magnitude range (between
// AcquireMinStarMag and AcquireMinMagTgtStar) lies within the bright-star separation. A candidate
// whose catalogue query fails is kept.
void ExcludeTargetsNearBrightStars(TargetStarTable& table, int& count) {
    const double separation = BoundedBrightStarSep(
        WholeNumber("AcquireBrightStarSep", vb::Format(kBrightStarSepDefault, "0.00").c_str()));
    const double brightEnd = LeadingNumber("AcquireMinStarMag", kMinStarMagDefault);
    const double limit = LeadingNumber("AcquireMinMagTgtStar", kMinMagTgtStarDefault);
    // One virtual image, sized to the bright-star separation, is reused for every candidate; only
    // the plate is new each time.
    vb::Array2D<int32_t> image;
    ppVirtualCamera(image, BrightStarImagePixels(separation));
    for (TargetStarRow& row : table) {
        if (row.excluded) continue;
        if (StopRequested()) return;
        auto plate = NewPlate();
        vb::DoEvents();
        if (!GetCatalogStars(image, *plate, kSearchArcsecPerPixel, brightEnd, limit, row.ra,
                             row.dec))
            continue;
        const plate::StarList found = plate->CatalogStars();
        for (int32_t j = 1; j <= found->Count(); ++j) {
            if (StopRequested()) return;
            if (found->Item(j).Magnitude < limit) {
                row.excluded = true;
                break;
            }
        }
    }
    count = RowsNotExcluded(table);
}

// Accepts candidates in table order until wanted have passed, then excludes every later row, so at
// most wanted rows stay unexcluded and count ends as their number. Neighbours from minMag down to
// AcquireMaxMagNearbyStar closer than the nearby-star separation exclude a candidate. A failed
// catalogue query counts the row as accepted.
void ExcludeTargetsWithNearbyStars(TargetStarTable& table, double minMag, int wanted, int& count) {
    const double faintEnd = LeadingNumber("AcquireMaxMagNearbyStar", kMaxMagNearbyStarDefault);
    const double separation =
        BoundedNearbyStarSep(WholeNumber("AcquireNearbyStarSep", kNearbyStarSepDefault));
    vb::Array2D<int32_t> image;
    ppVirtualCamera(image, NearbyStarImagePixels(separation));
    count = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (StopRequested()) return;
        // Checked before the row is examined, so when the last accepted row is also the last in
        // the table nothing needs excluding.
        if (count == wanted) {
            for (size_t rest = i; rest < table.size(); ++rest) table[rest].excluded = true;
            return;
        }
        TargetStarRow& row = table[i];
        if (row.excluded) continue;
        auto plate = NewPlate();
        if (GetCatalogStars(image, *plate, 1, minMag, faintEnd, row.ra, row.dec)) {
            vb::DoEvents();
            const plate::StarList found = plate->CatalogStars();
            for (int32_t j = 1; j <= found->Count(); ++j) {
                vb::DoEvents();
                if (StopRequested()) return;
                const plate::PlateStar item = found->Item(j);
                const double distance =
                    AngularDistance(row.ra, row.dec, item.RightAscension, item.Declination);
                // The candidate finds itself when its magnitude is the query's bright end.
                if (distance <= kSameStarArcsec) continue;
                if (distance < separation) row.excluded = true;
            }
            if (!row.excluded) ++count;
        } else {
            ++count;
        }
    }
}

// Selection sort by ascending separation from the start position; on ties the earliest row of the
// remaining ones is chosen. The sort is not stable.
void SortTargetsBySeparation(TargetStarTable& table) {
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        size_t m = i;
        for (size_t j = i + 1; j < table.size(); ++j)
            if (table[j].separation < table[m].separation) m = j;
        std::swap(table[i], table[m]);
    }
}

// ra and dec carry the start position in and the first target out. Returns false on a stop, an
// unreadable catalogue, a field grown past its largest size, or when no first target can be read
// back.
bool FindTargetStar(double& ra, double& dec) {
    const double ra0 = ra, dec0 = dec;
    double az0 = 0, alt0 = 0;
    Equatorial2Horizon(ra0, dec0, az0, alt0);
    Log("Current pointing:");
    Log("  RA " + HMS(ra0, 1) + "  Dec " + DMS(dec0, 1));
    Log("  Alt " + DMS(alt0, 1) + "  Az " + DMS(az0, 1));
    NewPlate();

    // Meridian crossing is read as a Boolean, while zenith search below is read as a number that
    // must equal 1.
    const bool meridianCross = Switch("AcquireMeridianCrossEnable", kMeridianCrossDefault);
    const double minMag = LeadingNumber("AcquireMinMagTgtStar", kMinMagTgtStarDefault);
    const double maxMag = LeadingNumber("AcquireMaxMagTgtStar", kMaxMagTgtStarDefault);
    const double minAlt = BoundedValue("Setting AcquireMinAltitude",
                                       WholeNumber("AcquireMinAltitude", kMinAltitudeDefault),
                                       kvlimits::kMinAltitude);
    // Minimum slew is in degrees and is compared with separations in arcseconds after multiplying
    // by 3600.
    const double minSlew = WholeNumber("AcquireMinSlew", kMinSlewDefault);
    const bool zenith = WholeNumber("AcquireZenithEnable", kZenithDefault) == 1;
    Log("");
    Log("** Getting catalog stars between mag " + Number(minMag) + " & " + Number(maxMag) + " **");
    if (zenith) Log("** Looking for target star near zenith **");

    TargetStarTable table;
    int count = 0;
    bool found = false;
    // Each pass widens the image by kSearchGrowthPixels and pauses before the next, until enough
    // targets survive every filter or the field exceeds its largest size.
    for (int size = kFirstSearchPixels;; size += kSearchGrowthPixels, PauseWithDoEvents()) {
        Log("");
        vb::DoEvents();
        if (StopRequested()) return false;
        vb::Array2D<int32_t> image;
        ppVirtualCamera(image, size);
        const double field = SearchFieldDegrees(size);
        if (field > kLargestSearchFieldDeg) {
            Log("Error - field search is too large!");
            break;
        }
        double cRa = 0, cDec = 0;
        if (zenith) {
            // Only the declination of the zenith is taken from the conversion; its RA is replaced
            // by the local sidereal time.
            EquatorialOf({180, 90}, cRa, cDec);
            cRa = LST();
        } else {
            // Recomputed every pass because the start position's altitude and azimuth drift as
            // time passes between passes.
            Equatorial2Horizon(ra0, dec0, az0, alt0);
            EquatorialOf(SearchCentreAbove(az0, alt0, field), cRa, cDec);
        }
        double cAz = 0, cAlt = 0;
        Equatorial2Horizon(cRa, cDec, cAz, cAlt);
        if (minAlt + field >= cAlt)
            EquatorialOf({cAz, RaisedSearchAltitude(cAlt, minAlt, field)}, cRa, cDec);
        const QString fieldText = QString::fromStdString(vb::Format(field, "0.0"));
        Log("Field search = " + fieldText + " x " + fieldText + " (degrees)");
        vb::DoEvents();

        auto plate = NewPlate();
        const CatalogQuery query =
            QueryCatalog(image, *plate, kSearchArcsecPerPixel, minMag, maxMag, cRa, cDec);
        if (!query.ok) {
            // An empty field is retried wider rather than treated as a failure.
            if (query.EmptyField()) continue;
            // A catalogue that cannot be read stays so however wide the field.
            if (!query.failureLogged) {
                strErrorMessage = ErrorLine(*query.failure);
                Log(strErrorMessage);
            }
            break;
        }
        const plate::StarList stars = plate->CatalogStars();
        const int32_t n = stars->Count();
        int inRange = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const double mag = stars->Item(i).Magnitude;
            if (mag >= minMag && mag <= maxMag) ++inRange;
        }
        // Fewer stars in the magnitude range than targets wanted means a wider field is tried.
        if (inRange < kTargetStarsWanted) {
            Log(QString::number(inRange) + " potential target stars found");
            Log("Current target stars = " + QString::number(inRange));
            continue;
        }

        double sortRa = ra0, sortDec = dec0;
        stars->SORT(3, 0, sortRa, sortDec);
        // The table holds every catalogue star, with those outside the magnitude range excluded
        // from the start, so row i-1 mirrors star i of the list.
        table.assign(static_cast<size_t>(n), {});
        for (int32_t i = 1; i <= n; ++i) {
            if (StopRequested()) return false;
            const plate::PlateStar star = stars->Item(i);
            TargetStarRow& row = table[static_cast<size_t>(i - 1)];
            row.identification = QString::fromStdString(star.Identification);
            row.excluded = !(star.Magnitude >= minMag && star.Magnitude <= maxMag);
            row.magnitude = star.Magnitude;
            row.ra = star.RightAscension;
            row.dec = star.Declination;
            row.separation = AngularDistance(ra0, dec0, star.RightAscension, star.Declination);
        }
        count = inRange;
        PauseWithDoEvents();
        // Skipped when crossing is allowed; otherwise the pier side chooses which half of the sky
        // is kept.
        if (!meridianCross) ExcludeTargetsBeyondMeridian(intMeridianSide, ra0, table, count);

        if (minSlew > 0) {
            int tooClose = 0;
            for (TargetStarRow& row : table)
                if (!row.excluded && row.separation < minSlew * 3600) {
                    row.excluded = true;
                    ++tooClose;
                }
            if (tooClose > 0)
                Log("Excluding " + QString::number(tooClose) + " stars due to min slew criteria");
        }

        // Recounted here because the min slew step does not update count.
        count = RowsNotExcluded(table);
        Log(QString::number(count) + " potential target stars found");
        // Each filter runs only while enough candidates remain, and each leaves count as the
        // number still unexcluded, so a pass that falls short goes on to a wider field.
        if (count >= kTargetStarsWanted) ExcludeCloseTargets(stars, table, count);
        if (count >= kTargetStarsWanted) ExcludeTargetsNearBrightStars(table, count);
        if (count >= kTargetStarsWanted)
            ExcludeTargetsWithNearbyStars(table, maxMag, kTargetStarsWanted, count);
        if (count >= kTargetStarsWanted) {
            found = true;
            PauseWithDoEvents();
            break;
        }
        Log("Current target stars = " + QString::number(RowsNotExcluded(table)));
    }
    if (!found) {
        Log("No target star found to match criteria");
        return false;
    }

    Log("Target stars = " + QString::number(count));
    SortTargetsBySeparation(table);
    StoreTargets(table, ra0, dec0);

    // Reads the first target back from the stored settings; the kNoTarget default yields kExcluded
    // when nothing was stored.
    ra = WholeNumber(TargetKey(1, "RA"), kNoTarget);
    dec = WholeNumber(TargetKey(1, "DEC"), kNoTarget);
    if (ra == kExcluded || dec == kExcluded) return false;
    Log("Identified target stars:");
    for (int k = 1; k <= kTargetStarsWanted; ++k) {
        // A blank default keeps the log line readable when a target slot was not stored.
        const auto stored = [k](const char* field) { return Setting(TargetKey(k, field), " "); };
        Log("Star " + QString::number(k) + " mag " +
            QString::fromStdString(vb::Format(vb::Val(Text(stored("Mag"))), "0.00")) + " RA:" +
            HMS(vb::Val(Text(stored("RA"))), 1) + " Dec:" + DMS(vb::Val(Text(stored("DEC"))), 1) +
            " Sep: " + stored("Sep") + " Alt:" + stored("Alt"));
    }
    return true;
}
