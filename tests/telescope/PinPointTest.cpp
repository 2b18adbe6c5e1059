// The catalogue table and test, the catalogue query and the choice of three focus stars, on
// the simulated engine with a catalogue the test places or with the world's sky.

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Platform.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/VbForm.h"
#include "telescope/modPinPoint.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"
#include "tests/telescope/WorldSite.h"

namespace {

// Services whose stop request is set when a given line is logged.
class StoppingServices : public kvtest::FakeServices {
  public:
    void AddToLog(const QString& text) override {
        FakeServices::AddToLog(text);
        if (!stopAtLine.isEmpty() && text == stopAtLine) stop = true;
    }
    QString stopAtLine;
};

// A place east (dx) and north (dy) of an origin, in degrees on the sky.
struct Offset {
    double dx = 0, dy = 0;
};

class PinPointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kvtest::StartTestClock();
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        telescopetest::UseWorldSite(services);
        const sim::Site& site = sim::World::Instance().Config().site;
        intMeridianSide = telescopecore::kSideEast;
        // The start on the meridian, 20 degrees south of the zenith: the first pass looks
        // one degree north of it.
        ra0 = LST();
        dec0 = site.latitudeDeg - 20;
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetTelescopeLink();
        ResetNovasState();
        sim::ResetObservatory();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
    }

    sim::FixtureStar Star(const char* id, double mag, Offset o, Offset from = {}) const {
        const double dec = dec0 + from.dy + o.dy;
        return {id, mag, ra0 + (from.dx + o.dx) / 15 / std::cos(dec0 * M_PI / 180), dec};
    }
    static void UseCatalogue(std::vector<sim::FixtureStar> stars) {
        sim::PinPointEngine().fixtureCatalog = std::move(stars);
    }
    // The fixture's sky around the start (all J2000; the start has hour angle 0):
    // T1, T2, T3 the targets; M west of the meridian; N within the minimum slew; P1 and P2 a
    // close pair; X with a star of magnitude 3 beside it; F with a faint neighbour; L at the
    // limit magnitude beside T3 and farther from the start than the targets.
    std::vector<sim::FixtureStar> Fixture() const {
        const Offset t3{0.2, 0.4}, p1{0.05, 0.5}, f{0.25, -0.1};
        return {Star("T1", 5.0, {0.1, 0.2}),
                Star("T2", 5.5, {0.3, 0.1}),
                Star("T3", 6.0, t3),
                Star("M", 5.0, {-0.2, 0.2}),
                Star("N", 5.0, {0.03, 0.03}),
                Star("P1", 6.0, p1),
                Star("P2", 6.5, {0, 60.0 / 3600}, p1),
                Star("X", 5.0, {0.9, 1.0}),
                Star("B", 3.0, {0.95, 1.0}),
                Star("F", 5.0, f),
                Star("f", 12.0, {0, 60.0 / 3600}, f),
                Star("L", 4.0, {0.15, 0}, t3)};
    }
    void FixtureSettings() {
        services.settings["AcquireMinSlew"] = "0.1";
        services.settings["AcquireBrightStarSep"] = "0.25";
    }
    QString Stored(int k, const char* field) {
        return services.settings.value("AcquireTgtStar_" + QString::number(k) + field);
    }
    // The stored target k is this catalogue star: its topocentric place, the separation and
    // the altitude as the program computes them.
    void ExpectStored(int k, const sim::FixtureStar& star) {
        SCOPED_TRACE("target " + std::to_string(k) + " " + star.identification);
        double ra = star.raHours, dec = star.decDeg;
        ASSERT_TRUE(GetTopocentricPlace(ra, dec));
        EXPECT_EQ(Stored(k, "Mag"), QString::number(star.magnitude));
        EXPECT_EQ(Stored(k, "RA").toDouble(), ra);
        EXPECT_EQ(Stored(k, "DEC").toDouble(), dec);
        const double sep = AngularDistance(ra0, dec0, ra, dec) / 3600;
        double az = 0, alt = 0;
        Equatorial2Horizon(ra, dec, az, alt);
        EXPECT_EQ(Stored(k, "Sep"), QString::number(std::round(sep * 100) / 100));
        EXPECT_EQ(Stored(k, "Alt"), QString::number(std::round(alt * 100) / 100));
    }
    sim::FixtureStar Named(const char* id) const {
        for (const sim::FixtureStar& s : Fixture())
            if (s.identification == id) return s;
        ADD_FAILURE() << id;
        return {};
    }
    int Logged(const QString& line) const { return int(services.log.count(line)); }
    int Index(const QString& line) const { return int(services.log.indexOf(line)); }
    QStringList LinesStartingWith(const QString& start) const {
        QStringList out;
        for (const QString& l : services.log)
            if (l.startsWith(start)) out << l;
        return out;
    }

    StoppingServices services;
    double ra0 = 0, dec0 = 0;
};

// ---- The catalogue table and the catalogue test ----

TEST(PinPointCatalogues, TheTableNamesTheEnginesCataloguesAndNothingElse) {
    const QStringList names = {"GSC-1.1",   "",      "",       "GSC-ACT",    "Tycho-2",
                               "USNO-A2.0", "UCAC2", "USNO-B", "USNO-B-Net", "NOMAD-Net"};
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(ppCatName(i), names[i]) << i;
    EXPECT_EQ(ppCatName(10), "");
    EXPECT_EQ(ppCatName(-1), "");
}

TEST_F(PinPointTest, TheCatalogueTestQueriesADegreeOfTheSimulatedSky) {
    services.settings["AcquireTgtStarCatalog"] = "5";
    services.settings["ppCatPath5"] = "C:\\";
    ASSERT_TRUE(TestCatPath());
    const QStringList expected = {"",
                                  "** PinPoint test **",
                                  "Catalog: USNO-A2.0",
                                  "Path: C:\\",
                                  "Position:  RA 00h 00m 00.0s  Dec 00d 00m 00.0s",
                                  "Field search = 1.0 x 1.0 (degrees)"};
    ASSERT_GE(services.log.size(), expected.size() + 1);
    EXPECT_EQ(services.log.mid(0, expected.size()), expected);
    // The count is the world's own: the stars of the degree's cone (through its corners).
    const auto cone = sim::World::Instance().Sky().Cone(0, 0, std::sqrt(2.0) / 2, 20, -2);
    ASSERT_GT(cone.size(), 0u);
    EXPECT_EQ(services.log.last(),
              "PinPoint test passed with " + QString::number(cone.size()) + " stars found");
}

TEST_F(PinPointTest, TheCatalogueTestReportsWhatTheEngineRefuses) {
    struct Case {
        const char* catalog;
        const char* path;
        QStringList tail;  // the last lines
    };
    const Case cases[] = {
        {"3",
         "/no/such/folder",
         {"PinPoint.Plate error: Catalog folder not found: /no/such/folder (" +
              QString::number(plate::kErrCatalogFolderNotFound) + ")",
          "PinPoint catalog error"}},
        // Read over the Internet, which this computer cannot: the note comes before the
        // search, which fails.
        {"8",
         "Internet",
         {"Field search = 1.0 x 1.0 (degrees)", "Getting catalog stars - this may take some time!",
          "PinPoint test failed"}},
        {"x", " ", {"PinPoint catalog error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        services.log.clear();
        services.settings["AcquireTgtStarCatalog"] = c.catalog;
        services.settings["ppCatPath" + QString(c.catalog)] = c.path;
        EXPECT_FALSE(TestCatPath());
        ASSERT_GE(services.log.size(), c.tail.size());
        EXPECT_EQ(services.log.mid(services.log.size() - c.tail.size()), c.tail);
    }
    // A catalogue setting that is no number: its error before anything else.
    EXPECT_EQ(services.log.size(), 2);
    EXPECT_TRUE(services.log[0].endsWith(" error: Type mismatch (13)"))
        << services.log[0].toStdString();
}

TEST_F(PinPointTest, APendingStopIsConsumedBeforeTheQuery) {
    services.stop = true;
    EXPECT_FALSE(TestCatPath());
    EXPECT_FALSE(services.stop);
    EXPECT_EQ(LinesStartingWith("Field search").size(), 0);
    EXPECT_EQ(LinesStartingWith("PinPoint test").size(), 0);
}

TEST_F(PinPointTest, TheProbesTellTheEditions) {
    EXPECT_TRUE(PinPointIsInstalled());
    EXPECT_TRUE(PinPointFullIsInstalled());
    sim::PinPointEngine().edition = sim::PinPointEdition::LE;
    EXPECT_TRUE(PinPointIsInstalled());
    EXPECT_FALSE(PinPointFullIsInstalled());
    sim::PinPointEngine().edition = sim::PinPointEdition::Full;
}

// ---- The arithmetic of the search ----

TEST(TargetSearchArithmetic, FieldsCentresAndFilterImages) {
    EXPECT_EQ(SearchFieldDegrees(12), 2.0);
    EXPECT_EQ(SearchFieldDegrees(264), 44.0);
    EXPECT_GT(SearchFieldDegrees(276), kLargestSearchFieldDeg);
    struct Case {
        double az0, alt0, field, az, alt;
    };
    for (const Case& c : {Case{120, 60, 2, 120, 61},     // half a field towards the zenith
                          Case{200, 89.5, 2, 20, 89.5},  // past the zenith: the other side
                          Case{350, 88, 4, 170, 88}, Case{100, 89, 2, 280, 89}}) {
        const HorizonPlace p = SearchCentreAbove(c.az0, c.alt0, c.field);
        EXPECT_EQ(p.azimuth, c.az) << c.az0 << " " << c.alt0;
        EXPECT_EQ(p.altitude, c.alt) << c.az0 << " " << c.alt0;
    }
    // Kept at least a field above the lowest altitude, never past the zenith.
    EXPECT_EQ(RaisedSearchAltitude(46, 45, 2), 47);
    EXPECT_EQ(RaisedSearchAltitude(47, 45, 2), 47);
    EXPECT_EQ(RaisedSearchAltitude(47.5, 45, 2), 47.5);
    EXPECT_EQ(RaisedSearchAltitude(30, 80, 20), 90);
    // 0.75 degrees: 9 + 1 pixels of 600"; 0.25: 3 + 1; halves go to the even neighbour.
    EXPECT_EQ(BrightStarImagePixels(0.75), 10);
    EXPECT_EQ(BrightStarImagePixels(0.25), 4);
    EXPECT_EQ(BrightStarImagePixels(0.125), 3);
    EXPECT_EQ(NearbyStarImagePixels(120), 240);
    EXPECT_EQ(NearbyStarImagePixels(0.25), 0);
    EXPECT_THROW(NearbyStarImagePixels(1e300), vb::VbError);
    EXPECT_THROW(BrightStarImagePixels(1e300), vb::VbError);
}

TEST(TargetSearchArithmetic, TheSortKeepsTheFirstOfEqualSeparations) {
    TargetStarTable table(5);
    const double seps[] = {30, 10, 20, 10, 5};
    for (int i = 0; i < 5; ++i) {
        table[i].identification = QString::number(i);
        table[i].separation = seps[i];
        table[i].excluded = i == 4;
    }
    SortTargetsBySeparation(table);
    QStringList order;
    for (const TargetStarRow& r : table) order << r.identification;
    EXPECT_EQ(order, (QStringList{"4", "1", "3", "2", "0"}));
}

// ---- The filters one by one ----

TEST_F(PinPointTest, TheMeridianFilterFollowsTheTelescopesSide) {
    // Rows 0 and 1 west of the meridian (hour angle > 0), row 2 east, row 3 already excluded
    // and west.
    const auto table = [this] {
        TargetStarTable t(4);
        const double offsets[] = {-0.1, -0.05, 0.1, -0.2};
        for (int i = 0; i < 4; ++i) t[i].ra = ra0 + offsets[i];
        t[3].excluded = true;
        return t;
    };
    struct Case {
        int side;
        double startHourAngle;
        std::vector<bool> excluded;
        QStringList lines;
    };
    const Case cases[] = {
        {telescopecore::kSideEast,
         0,
         {true, true, false, true},
         {"Eliminated 3 of 3 stars beyond meridian"}},
        {telescopecore::kSideWest,
         0,
         {false, false, true, true},
         {"Eliminated 1 of 3 stars beyond meridian"}},
        {telescopecore::kSideUndetermined,
         0.5,
         {false, false, true, true},
         {"Initial telescope pointing is in the Dead Zone",
          "Assume telescope is E of pier pointing W", "Eliminated 1 of 3 stars beyond meridian"}},
        {telescopecore::kSideUndetermined,
         -0.5,
         {true, true, false, true},
         {"Initial telescope pointing is in the Dead Zone",
          "Assume telescope is W of pier pointing E", "Eliminated 3 of 3 stars beyond meridian"}},
        {telescopecore::kSideFlipsNotHandled, 0, {false, false, false, true}, {}},
        {telescopecore::kSideUnread, 0, {false, false, false, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        services.log.clear();
        TargetStarTable t = table();
        int count = 3;
        ExcludeTargetsBeyondMeridian(c.side, ra0 - c.startHourAngle, t, count);
        std::vector<bool> excluded;
        for (const TargetStarRow& r : t) excluded.push_back(r.excluded);
        EXPECT_EQ(excluded, c.excluded);
        EXPECT_EQ(count, int(std::count(excluded.begin(), excluded.end(), false)));
        EXPECT_EQ(services.log, c.lines);
    }
}

// A star list of the engine's kind, as a query leaves it.
class Stars : public plate::IPlateStars {
  public:
    explicit Stars(std::vector<plate::PlateStar> s) : stars(std::move(s)) {}
    int32_t Count() override { return int32_t(stars.size()); }
    plate::PlateStar Item(int32_t i) override { return stars.at(size_t(i - 1)); }
    void SORT(int32_t, int32_t, double&, double&) override {}
    std::vector<plate::PlateStar> stars;
};

TEST_F(PinPointTest, TheDistanceFiltersCountTheirLimitsAsTheyShould) {
    // A close pair at exactly the nearby-star distance is excluded, both of it; an excluded
    // star still excludes its neighbour; a star just beyond excludes nothing.
    const sim::FixtureStar a = Star("A", 5, {0, 0}), b = Star("B", 5, {0, 90.0 / 3600}),
                           c = Star("C", 5, {0.5, 0});
    const double ab = AngularDistance(a.raHours, a.decDeg, b.raHours, b.decDeg);
    const auto rowsOf = [](const std::vector<sim::FixtureStar>& list, TargetStarTable& table,
                           std::vector<plate::PlateStar>& items) {
        for (const sim::FixtureStar& s : list) {
            TargetStarRow r;
            r.identification = QString::fromStdString(s.identification);
            r.magnitude = s.magnitude;
            r.ra = s.raHours;
            r.dec = s.decDeg;
            table.push_back(r);
            items.push_back({s.identification, s.magnitude, s.raHours, s.decDeg});
        }
    };
    struct PairCase {
        double limit;
        bool aExcludedBefore;
        std::vector<bool> excluded;
    };
    for (const PairCase& pc :
         {PairCase{ab, false, {true, true, false}}, PairCase{ab, true, {true, true, false}},
          PairCase{ab * (1 - 1e-9), false, {false, false, false}}}) {
        services.settings["AcquireNearbyStarSep"] = QString::number(pc.limit, 'g', 17);
        TargetStarTable table;
        std::vector<plate::PlateStar> items;
        rowsOf({a, b, c}, table, items);
        table[0].excluded = pc.aExcludedBefore;
        int count = 3;
        ExcludeCloseTargets(std::make_shared<Stars>(items), table, count);
        std::vector<bool> excluded;
        for (const TargetStarRow& r : table) excluded.push_back(r.excluded);
        EXPECT_EQ(excluded, pc.excluded) << pc.limit << " " << pc.aExcludedBefore;
        EXPECT_EQ(count, int(std::count(excluded.begin(), excluded.end(), false)));
    }

    // A faint neighbour at exactly the distance does not exclude; a little nearer it does.
    // The candidate at the faint end of the targets finds itself in its query and stays.
    const sim::FixtureStar t = Star("T", 7.0, {0, 0}), n = Star("n", 12, {0, 90.0 / 3600});
    const double tn = AngularDistance(t.raHours, t.decDeg, n.raHours, n.decDeg);
    UseCatalogue({t, n});
    struct NearCase {
        double limit;
        bool excluded;
    };
    for (const NearCase& nc : {NearCase{tn, false}, NearCase{tn * (1 + 1e-9), true}}) {
        services.settings["AcquireNearbyStarSep"] = QString::number(nc.limit, 'g', 17);
        TargetStarTable table;
        std::vector<plate::PlateStar> items;
        rowsOf({t}, table, items);
        int count = -1;
        ExcludeTargetsWithNearbyStars(table, 7, 3, count);
        EXPECT_EQ(table[0].excluded, nc.excluded) << nc.limit;
        EXPECT_EQ(count, nc.excluded ? 0 : 1);
    }
    // Without its neighbour: the candidate is accepted (before the mend it excluded itself).
    UseCatalogue({t});
    TargetStarTable alone;
    std::vector<plate::PlateStar> items;
    rowsOf({t}, alone, items);
    int count = 0;
    ExcludeTargetsWithNearbyStars(alone, 7, 3, count);
    EXPECT_FALSE(alone[0].excluded);
    EXPECT_EQ(count, 1);

    // A brighter star within the bright-star square excludes; one at exactly the brightest
    // target magnitude does not.
    for (double bright : {4.0, 3.99}) {
        UseCatalogue({Star("T", 5, {0, 0}), Star("b", bright, {0.1, 0})});
        TargetStarTable table;
        std::vector<plate::PlateStar> none;
        rowsOf({Star("T", 5, {0, 0})}, table, none);
        int left = 1;
        ExcludeTargetsNearBrightStars(table, left);
        EXPECT_EQ(table[0].excluded, bright < 4) << bright;
        EXPECT_EQ(left, bright < 4 ? 0 : 1);
    }
}

// A separation typed far past any frame is read as its bound, whose query image can be had:
// the filters run, and a neighbour inside the bound still excludes. Unbounded, each asks for
// an image of trillions of pixels.
TEST_F(PinPointTest, SeparationsPastTheirBoundsAreReadAsTheBound) {
    const sim::FixtureStar t = Star("T", 7, {0, 0});
    struct Case {
        const char* setting;
        const char* value;
        sim::FixtureStar neighbour;
        bool nearby;  // the dim-star filter, else the bright-star filter
    };
    const Case cases[] = {
        {"AcquireNearbyStarSep", "10000000", Star("n", 12, {0, 1700.0 / 3600}), true},
        {"AcquireNearbyStarSep", "1e9", Star("n", 12, {0, 1700.0 / 3600}), true},
        {"AcquireBrightStarSep", "1000000", Star("b", 3, {0, 4.5}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.value);
        services.settings["AcquireBrightStarSep"] = "0.75";
        services.settings["AcquireNearbyStarSep"] = "120";
        services.settings[c.setting] = c.value;
        UseCatalogue({t, c.neighbour});
        TargetStarTable table(1);
        table[0].identification = "T";
        table[0].magnitude = t.magnitude;
        table[0].ra = t.raHours;
        table[0].dec = t.decDeg;
        int count = 1;
        if (c.nearby)
            ExcludeTargetsWithNearbyStars(table, 7, 3, count);
        else
            ExcludeTargetsNearBrightStars(table, count);
        EXPECT_TRUE(table[0].excluded);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(BoundedBrightStarSep(-1), 0);
    EXPECT_EQ(BoundedBrightStarSep(0.75), 0.75);
    EXPECT_EQ(BoundedNearbyStarSep(120), 120);
}

// ---- The search ----

TEST_F(PinPointTest, EachFilterRemovesItsStarAndTheNearestThreeAreStored) {
    FixtureSettings();
    UseCatalogue(Fixture());
    double ra = ra0, dec = dec0;
    ASSERT_TRUE(FindTargetStar(ra, dec));
    EXPECT_EQ(Logged("Field search = 2.0 x 2.0 (degrees)"), 1);
    EXPECT_EQ(LinesStartingWith("Field search").size(), 1);
    EXPECT_EQ(Logged("Eliminated 1 of 10 stars beyond meridian"), 1);
    EXPECT_EQ(Logged("Excluding 1 stars due to min slew criteria"), 1);
    EXPECT_EQ(Logged("8 potential target stars found"), 1);
    EXPECT_EQ(Logged("Target stars = 3"), 1);
    ExpectStored(1, Named("T1"));
    ExpectStored(2, Named("T2"));
    ExpectStored(3, Named("T3"));
    EXPECT_EQ(ra, Stored(1, "RA").toDouble());
    EXPECT_EQ(dec, Stored(1, "DEC").toDouble());
    // The report: each star's stored values.
    const int identified = Index("Identified target stars:");
    ASSERT_GT(identified, Index("Target stars = 3"));
    ASSERT_EQ(services.log.size(), identified + 4);
    for (int k = 1; k <= 3; ++k) {
        const QString line = services.log[identified + k];
        EXPECT_TRUE(line.startsWith("Star " + QString::number(k) + " mag " +
                                    QString::number(Stored(k, "Mag").toDouble(), 'f', 2) + " RA:"))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(" Sep: " + Stored(k, "Sep") + " Alt:" + Stored(k, "Alt")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(" Dec:" + QString::fromStdString(objAscomUtil->DegreesToDMS(
                                                Stored(k, "DEC").toDouble(), "d ", "m ", "s", 1))))
            << line.toStdString();
    }
    const QStringList head = {
        "Current pointing:",
        "  RA " + QString::fromStdString(objAscomUtil->HoursToHMS(ra0, "h ", "m ", "s", 1)) +
            "  Dec " +
            QString::fromStdString(objAscomUtil->DegreesToDMS(dec0, "d ", "m ", "s", 1))};
    EXPECT_EQ(services.log.mid(0, 2), head);
    EXPECT_EQ(Logged("** Getting catalog stars between mag 4 & 7 **"), 1);
}

TEST_F(PinPointTest, SettingsThatSwitchRulesOffOrMoveTheCentreOnly) {
    // Without the minimum slew, N (nearest of all) is the first target and T3 drops out.
    FixtureSettings();
    services.settings["AcquireMinSlew"] = "0";
    UseCatalogue(Fixture());
    double ra = ra0, dec = dec0;
    ASSERT_TRUE(FindTargetStar(ra, dec));
    EXPECT_EQ(LinesStartingWith("Excluding").size(), 0);
    ExpectStored(1, Named("N"));
    ExpectStored(2, Named("T1"));
    ExpectStored(3, Named("T2"));

    // Near the zenith: the query centre moves there; separations and the minimum slew still
    // count from the start, 20 degrees away.
    services.log.clear();
    services.settings["AcquireMinSlew"] = "19.5";
    services.settings["AcquireZenithEnable"] = "1";
    const sim::FixtureStar z1 = Star("Z1", 5, {0.1, 20.1}), z2 = Star("Z2", 5.5, {0.2, 19.9}),
                           z3 = Star("Z3", 6, {0.3, 20.2});
    UseCatalogue({z1, z2, z3});
    ASSERT_TRUE(FindTargetStar(ra = ra0, dec = dec0));
    EXPECT_EQ(Logged("** Looking for target star near zenith **"), 1);
    EXPECT_EQ(LinesStartingWith("Field search").size(), 1);
    ExpectStored(1, z2);
    ExpectStored(2, z1);
    ExpectStored(3, z3);

    // Crossing the meridian allowed: M, nearer than T3, takes its place.
    services.log.clear();
    services.settings["AcquireZenithEnable"] = "0";
    services.settings["AcquireMinSlew"] = "0.1";
    services.settings["AcquireMeridianCrossEnable"] = "True";
    UseCatalogue(Fixture());
    ASSERT_TRUE(FindTargetStar(ra = ra0, dec = dec0));
    EXPECT_EQ(LinesStartingWith("Eliminated").size(), 0);
    ExpectStored(1, Named("T1"));
    ExpectStored(2, Named("M"));
    ExpectStored(3, Named("T2"));
}

TEST_F(PinPointTest, AStoredMinimumAltitudeOutOfItsRangeIsUsedBroughtIntoIt) {
    // Past the zenith the search looks at the zenith, as at 90; below the horizon it looks
    // from the start, as at 0. The start is 20 degrees below the zenith.
    const sim::FixtureStar z1 = Star("Z1", 5, {0.1, 20.1}), z2 = Star("Z2", 5.5, {0.2, 19.9}),
                           z3 = Star("Z3", 6, {0.3, 20.2});
    struct Case {
        const char* stored;
        std::vector<sim::FixtureStar> sky;
        const char* logged;  // nullptr: nothing
    };
    const Case cases[] = {
        {"1e300",
         {z1, z2, z3},
         "Setting AcquireMinAltitude = 1e+300 is out of range (0 to 90): 90 is used"},
        {"90", {z1, z2, z3}, nullptr},
        {"-1e300", Fixture(),
         "Setting AcquireMinAltitude = -1e+300 is out of range (0 to 90): 0 is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        services.log.clear();
        FixtureSettings();
        services.settings["AcquireMinAltitude"] = c.stored;
        UseCatalogue(c.sky);
        double ra = ra0, dec = dec0;
        EXPECT_TRUE(FindTargetStar(ra, dec));
        EXPECT_EQ(LinesStartingWith("Field search").size(), 1);
        EXPECT_EQ(LinesStartingWith("Setting ").join('|'), c.logged ? c.logged : "");
    }
}

TEST_F(PinPointTest, TooFewStarsWidenTheField) {
    FixtureSettings();
    // Two targets near the start; the third 1.6 degrees south, outside the first field.
    UseCatalogue({Named("T1"), Named("T2"), Star("S", 6.0, {0, -0.6})});
    double ra = ra0, dec = dec0;
    ASSERT_TRUE(FindTargetStar(ra, dec));
    EXPECT_EQ(LinesStartingWith("Field search").size(), 2);
    EXPECT_LT(Index("Current target stars = 2"), Index("Field search = 4.0 x 4.0 (degrees)"));
    EXPECT_EQ(Logged("2 potential target stars found"), 1);
    ExpectStored(3, Star("S", 6.0, {0, -0.6}));
}

TEST_F(PinPointTest, AnEmptySkyEndsAfterTheLargestFieldAndKeepsTheEarlierTargets) {
    services.settings["AcquireTgtStar_1RA"] = "5.5";
    services.settings["AcquireTgtStar_3Alt"] = "61.25";
    const auto before = services.settings;
    UseCatalogue({});
    double ra = ra0, dec = dec0;
    EXPECT_FALSE(FindTargetStar(ra, dec));
    const QStringList fields = LinesStartingWith("Field search");
    ASSERT_EQ(fields.size(), 22);
    EXPECT_EQ(fields.last(), "Field search = 44.0 x 44.0 (degrees)");
    EXPECT_EQ(services.log.mid(services.log.size() - 2),
              (QStringList{"Error - field search is too large!",
                           "No target star found to match criteria"}));
    for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key().startsWith("AcquireTgtStar_")) {
            EXPECT_EQ(services.settings[it.key()], *it);
        }
    EXPECT_EQ(services.settings.keys().filter("AcquireTgtStar_").size(), 2);
}

TEST_F(PinPointTest, ACatalogueThatCannotBeReadEndsTheSearchAtOnce) {
    FixtureSettings();
    UseCatalogue(Fixture());
    struct Case {
        const char* catalog;
        const char* path;
        QString reason;
        bool dump;             // the set-up's eight lines
        const char* dumpPath;  // the path they show: empty when not read yet
    };
    const Case cases[] = {
        {"3", "/no/such/folder",
         "PinPoint.Plate error: Catalog folder not found: /no/such/folder (" +
             QString::number(plate::kErrCatalogFolderNotFound) + ")",
         true, "/no/such/folder"},
        {"2", " ",
         "PinPoint.Plate error: Invalid catalog number 2 (" +
             QString::number(plate::kErrInvalidCatalog) + ")",
         true, ""},
        {"9", "Internet", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        services.log.clear();
        services.settings["AcquireTgtStarCatalog"] = c.catalog;
        services.settings["ppCatPath" + QString(c.catalog)] = c.path;
        double ra = ra0, dec = dec0;
        EXPECT_FALSE(FindTargetStar(ra, dec));
        EXPECT_EQ(LinesStartingWith("Field search").size(), 1);
        EXPECT_EQ(services.log.last(), "No target star found to match criteria");
        const QString reason = services.log[services.log.size() - 2];
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_TRUE(reason.startsWith("PinPoint.Plate error: ")) << reason.toStdString();
        EXPECT_EQ(strErrorMessage, reason);
        EXPECT_EQ(Logged("Catalog = " + QString(c.catalog)), c.dump ? 1 : 0);
        EXPECT_EQ(Logged("Catalog path = " + QString(c.dumpPath)), c.dump ? 1 : 0);
    }
    EXPECT_TRUE(services.settings.keys().filter("AcquireTgtStar_").isEmpty());
}

TEST_F(PinPointTest, AStopDuringAFilterEndsTheSearch) {
    FixtureSettings();
    UseCatalogue(Fixture());
    services.stopAtLine = "8 potential target stars found";
    double ra = ra0, dec = dec0;
    EXPECT_FALSE(FindTargetStar(ra, dec));
    EXPECT_EQ(LinesStartingWith("Field search").size(), 1);
    EXPECT_EQ(Logged("No target star found to match criteria"), 0);
    EXPECT_TRUE(services.settings.keys().filter("AcquireTgtStar_").isEmpty());
}

// ---- On the world's sky ----

TEST_F(PinPointTest, OnTheSimulatedSkyTheTargetsAreBrightLoneAndOnTheTelescopesSide) {
    const sim::StarCatalog& sky = sim::World::Instance().Sky();
    struct Start {
        double hourAngle, decOffset;
        int side;
    };
    for (const Start& s :
         {Start{-1.5, -10, telescopecore::kSideEast}, Start{0.8, 5, telescopecore::kSideWest},
          Start{2.0, -25, telescopecore::kSideWest}}) {
        SCOPED_TRACE(s.hourAngle);
        services.log.clear();
        intMeridianSide = static_cast<int16_t>(s.side);
        double ra = std::fmod(ra0 - s.hourAngle + 24, 24), dec = dec0 + 20 + s.decOffset;
        ASSERT_TRUE(FindTargetStar(ra, dec));
        for (int k = 1; k <= 3; ++k) {
            const double mag = Stored(k, "Mag").toDouble();
            EXPECT_GE(mag, 4);
            EXPECT_LE(mag, 7);
            EXPECT_GE(Stored(k, "Alt").toDouble(), 45);
            // The catalogue star: the one of that magnitude nearest the stored place.
            const double sRa = Stored(k, "RA").toDouble(), sDec = Stored(k, "DEC").toDouble();
            const auto near = sky.Cone(sRa * 15, sDec, 1.0, 7, 4);
            const sim::CatalogStar* star = nullptr;
            for (const sim::CatalogStar& c : near)
                if (std::abs(c.mag - mag) < 1e-4 &&
                    (!star || AngularDistance(sRa, sDec, c.raDeg / 15, c.decDeg) <
                                  AngularDistance(sRa, sDec, star->raDeg / 15, star->decDeg)))
                    star = &c;
            ASSERT_NE(star, nullptr) << k;
            const double ha = GetHourAngle(star->raDeg / 15);
            EXPECT_TRUE(s.side == telescopecore::kSideEast ? ha <= 0 : ha >= 0) << k << " " << ha;
            EXPECT_EQ(sky.Cone(star->raDeg, star->decDeg, 120.0 / 3600, 15, -30).size(), 1u) << k;
        }
    }
}

}  // namespace
