// The simulated focusers, the RoboFocus control program, the telescopes and the chooser,
// in virtual time: moves and slews take their time on the clock, and the world's focuser
// and mount are what the camera sees.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ascom/Chooser.h"
#include "platform/ascom/Focuser.h"
#include "platform/ascom/RoboFocus.h"
#include "platform/ascom/Telescope.h"
#include "platform/camera/MaxIm.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/RoboFocusSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/win/Desktop.h"
#include "tests/platform/sim/ErrorNumber.h"

using namespace sim;
using ascom::IFocuser;
using ascom::IRoboFocusControl;
using ascom::ITelescope;
using simtest::ErrorNumberOf;

namespace {
WorldConfig Config() {
    WorldConfig c;
    c.camera.widthPx = 300;
    c.camera.heightPx = 200;
    c.pointingRaHours = 5.9;
    c.pointingDecDeg = 22.0;
    c.focuser.speedStepsPerSec = 250;
    c.focuser.backlashSteps = 30;
    return c;
}

class Devices : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterComponents();
        ascom::RegisterChooser();
        ResetObservatory(Config());
        World::Instance().SetTemperatureC(10.0);
    }
    void TearDown() override {
        ResetObservatory();
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
    }
    static void Advance(double ms) { vb::Clock::Instance().Advance(ms); }
    static double Now() { return vb::Clock::Instance().NowMs(); }
    static double Motor() { return World::Instance().Focuser().MotorPosition(Now()); }
    static double Optics() { return World::Instance().FocuserPosition(); }

    static std::shared_ptr<IFocuser> LinkedFocuser(const char* progId) {
        auto f = vb::CreateObject<IFocuser>(progId);
        f->SetLink(true);
        return f;
    }
    static std::shared_ptr<ITelescope> ConnectedScope(const char* progId = kScopeSimProgId) {
        auto t = vb::CreateObject<ITelescope>(progId);
        t->SetConnected(true);
        Advance(TelescopeDriver(progId).linkDelayMs);
        return t;
    }
    // Polls (virtual time) until the focuser stops; the time it took.
    static double WaitWhileMoving(IFocuser& f) {
        const double start = Now();
        while (f.IsMoving()) Advance(50);
        return Now() - start;
    }
};

// Centroid of the brightest star of a MaxIm frame: the weighted mean of a box around the
// brightest pixel, above the box's median.
std::pair<double, double> BrightestStarCentre(const camera::PixelArray& img) {
    int32_t best = -1;
    int bx = 0, by = 0;
    for (int y = 8; y < static_cast<int>(img.Count2()) - 8; ++y)
        for (int x = 8; x < static_cast<int>(img.Count1()) - 8; ++x)
            if (img.At(x, y) > best) best = img.At(x, y), bx = x, by = y;
    std::vector<int32_t> box;
    for (int y = by - 6; y <= by + 6; ++y)
        for (int x = bx - 6; x <= bx + 6; ++x) box.push_back(img.At(x, y));
    std::nth_element(box.begin(), box.begin() + box.size() / 2, box.end());
    const double floor = box[box.size() / 2];
    double sx = 0, sy = 0, s = 0;
    for (int y = by - 6; y <= by + 6; ++y)
        for (int x = bx - 6; x <= bx + 6; ++x) {
            const double v = std::max(0.0, img.At(x, y) - floor);
            sx += v * x, sy += v * y, s += v;
        }
    return {sx / s, sy / s};
}
}  // namespace

TEST_F(Devices, FocuserMoveTakesDistanceOverSpeedAndBacklashLagsTheOptics) {
    auto f = LinkedFocuser(kFocusSimProgId);
    EXPECT_TRUE(f->Absolute());
    EXPECT_EQ(f->Position(), 5000);
    EXPECT_EQ(f->MaxStep(), 10000);
    f->Move(6000);
    EXPECT_TRUE(f->IsMoving());
    // 1000 steps at 250 steps per second.
    EXPECT_NEAR(WaitWhileMoving(*f), 4000, 50);
    EXPECT_EQ(f->Position(), 6000);
    // Outward: the drawtube lags by the backlash; inward it follows the motor.
    EXPECT_DOUBLE_EQ(Optics(), 6000 - 30);
    f->Move(5500);
    Advance(60);
    EXPECT_DOUBLE_EQ(Optics(), 5970);  // the slack is taken up before the optics move
    WaitWhileMoving(*f);
    EXPECT_DOUBLE_EQ(Optics(), 5500);
    // A position beyond the travel is refused.
    EXPECT_EQ(ErrorNumberOf([&] { f->Move(10001); }), ascom::kErrDriverException);
    EXPECT_EQ(ErrorNumberOf([&] { f->Move(-1); }), ascom::kErrDriverException);
    // An unlinked driver does not move.
    f->SetLink(false);
    EXPECT_EQ(ErrorNumberOf([&] { f->Move(5000); }), ascom::kErrDriverException);
}

TEST_F(Devices, HaltStopsMidMoveAndARelativeFocuserAccumulates) {
    auto f = LinkedFocuser(kFocusSimProgId);
    f->Move(8000);
    Advance(2000);
    f->Halt();
    EXPECT_FALSE(f->IsMoving());
    EXPECT_EQ(f->Position(), 5500);
    Advance(10000);
    EXPECT_EQ(f->Position(), 5500);

    auto r = LinkedFocuser(kFocusSimRelativeProgId);
    EXPECT_FALSE(r->Absolute());
    EXPECT_EQ(ErrorNumberOf([&] { r->Position(); }), ascom::kErrDriverException);
    EXPECT_EQ(r->MaxIncrement(), 2000);
    for (int step : {300, 200, -100}) {
        r->Move(step);
        WaitWhileMoving(*r);
    }
    EXPECT_DOUBLE_EQ(Motor(), 5500 + 400);
    EXPECT_EQ(ErrorNumberOf([&] { r->Move(2001); }), ascom::kErrDriverException);
}

TEST_F(Devices, TcfCompensationFollowsTheTemperatureUnlessTheProgramHoldsTheLink) {
    // Nobody holds the link: the TCF follows the temperature by itself, by the optics' own
    // drift (-12 steps per degree), so the focus stays where it was.
    auto tcf = vb::CreateObject<IFocuser>(kOptecTcfProgId);
    EXPECT_TRUE(tcf->TempCompAvailable());
    World::Instance().SetTemperatureC(8.0);
    Advance(10000);
    EXPECT_DOUBLE_EQ(Motor(), 5000 + 24);
    EXPECT_NEAR(
        World::Instance().Focus().BestFocus(8.0) - World::Instance().Focus().BestFocus(10.0), 24,
        1e-9);

    // The program holds the link: no compensation until it asks for it.
    tcf->SetLink(true);
    EXPECT_FALSE(tcf->TempComp());
    World::Instance().SetTemperatureC(6.0);
    Advance(10000);
    EXPECT_DOUBLE_EQ(Motor(), 5024);
    tcf->SetTempComp(true);
    Advance(10000);
    EXPECT_DOUBLE_EQ(Motor(), 5024);  // measured from the moment it was switched on
    World::Instance().SetTemperatureC(5.0);
    Advance(10000);
    EXPECT_DOUBLE_EQ(Motor(), 5036);
    // Moving while it compensates is refused.
    EXPECT_EQ(ErrorNumberOf([&] { tcf->Move(5000); }), ascom::kErrDriverException);

    // A fresh object in place of the linked one: the TCF is on its own again.
    tcf->SetTempComp(false);
    tcf = vb::CreateObject<IFocuser>(kOptecTcfProgId);
    EXPECT_FALSE(tcf->Link());
    EXPECT_TRUE(tcf->TempComp());

    // Without its probe the TCF reports exactly 100; other drivers raise.
    FocuserDriver(kOptecTcfProgId).temperatureMissing = true;
    EXPECT_EQ(tcf->Temperature(), ascom::kTcfNoTemperature);
    FocuserDriver(kFocusSimProgId).temperatureMissing = true;
    auto other = LinkedFocuser(kFocusSimProgId);
    EXPECT_EQ(ErrorNumberOf([&] { other->Temperature(); }), ascom::kErrDriverException);
    EXPECT_FALSE(other->TempCompAvailable());
    EXPECT_EQ(ErrorNumberOf([&] { other->SetTempComp(true); }), ascom::kErrDriverException);
}

TEST_F(Devices, FocuserFailureSwitches) {
    FocuserDriverKind& k = FocuserDriver(kFocusSimProgId);
    k.linkFails = true;
    auto f = LinkedFocuser(kFocusSimProgId);
    EXPECT_FALSE(f->Link());
    k.linkFails = false;
    k.faults.Throw("Link", ascom::kErrDriverException, "Port COM3 does not exist", 2);
    EXPECT_EQ(ErrorNumberOf([&] { f->SetLink(true); }), ascom::kErrDriverException);
    EXPECT_EQ(ErrorNumberOf([&] { f->Link(); }), ascom::kErrDriverException);
    f->SetLink(true);
    EXPECT_TRUE(f->Link());

    // IsMoving reads True three more times after the focuser has arrived.
    k.isMovingStuckReads = 3;
    f->Move(5100);
    Advance(1000);
    int stuck = 0;
    while (f->IsMoving()) ++stuck;
    EXPECT_EQ(stuck, 3);
    EXPECT_EQ(f->Position(), 5100);

    k.haltUnsupported = true;
    EXPECT_EQ(ErrorNumberOf([&] { f->Halt(); }), ascom::kErrDriverException);
    k.maxStepZero = true;
    k.maxIncrementZero = true;
    EXPECT_EQ(f->MaxStep(), 0);
    EXPECT_EQ(f->MaxIncrement(), 0);

    // The dummy RoboFocus identifier names no driver; the RoboFocus ASCOM drivers exist.
    EXPECT_EQ(ErrorNumberOf([] { vb::CreateObject<IFocuser>(kRoboFocusDummyProgId); }),
              vb::kErrCannotCreateObject);
    EXPECT_NO_THROW(LinkedFocuser(kRoboFocusDriverProgId)->Position());
    EXPECT_NO_THROW(LinkedFocuser(kRoboFocusServerProgId)->Position());
}

TEST_F(Devices, RoboFocusControlProgramMovesWithItsOwnBacklashAndShowsItsWindows) {
    auto rf = vb::CreateObject<IRoboFocusControl>(ascom::kRoboFocusControlProgId);
    EXPECT_TRUE(RoboFocus().program.Running());
    EXPECT_FALSE(rf->getCommStatus());
    EXPECT_EQ(rf->getBacklashDirection(), ascom::kRoboFocusNotConnected);
    EXPECT_EQ(ErrorNumberOf([&] { rf->actGoToPosition(6000); }), kErrDriver);
    rf->actOpenComm();
    EXPECT_TRUE(rf->getCommStatus());
    EXPECT_EQ(rf->getBacklashDirection(), ascom::kRoboFocusBacklashIn);

    // Its windows: the main one, and the hidden configuration window with the travel box.
    Advance(RoboFocus().program.launchDelayMs);
    const win::HWND config = win::FindWindow("ThunderRT6FormDC", "RoboFocus Configuration");
    const win::HWND frame =
        win::FindWindowEx(config, 0, "ThunderRT6Frame", " Get or Set Maximum Travel ");
    const win::HWND box = win::FindWindowEx(frame, 0, "ThunderRT6TextBox", nullptr);
    EXPECT_FALSE(win::IsWindowVisible(config));
    EXPECT_EQ(win::Desktop::Instance().ControlText(box), "10000");
    rf->setMaxTravel(9000);
    EXPECT_EQ(win::Desktop::Instance().ControlText(box), "9000");
    EXPECT_EQ(rf->getMaxTravel(), 9000);
    EXPECT_EQ(win::GetWindowText(RoboFocus().MainWindow()), "RoboFocus");

    // A move outward against its inward backlash: overshoot by 50, come back.
    RoboFocus().backlashSteps = 50;
    const double start = Now();
    rf->actGoToPosition(6000);
    EXPECT_TRUE(rf->getCmdActive());
    while (rf->getCmdActive()) Advance(100);
    EXPECT_NEAR(Now() - start, (1050 + 50) / 250.0 * 1000, 120);
    EXPECT_EQ(rf->getPosition(), 6000);
    EXPECT_DOUBLE_EQ(Optics(), 6000);  // the last motion was inward
    // Inward needs no overshoot.
    rf->actGoToPosition(5800);
    Advance(801);
    EXPECT_FALSE(rf->getCmdActive());
    rf->actGoToPosition(8000);
    Advance(1000);
    rf->actStop();
    EXPECT_FALSE(rf->getCmdActive());
    EXPECT_EQ(rf->getPosition(), 6050);

    // Temperature and travel the program may not know.
    EXPECT_DOUBLE_EQ(rf->getTemperature(), 10.0);
    RoboFocus().temperatureMissing = true;
    RoboFocus().maxTravelUnknown = true;
    EXPECT_EQ(rf->getTemperature(), ascom::kRoboFocusNoTemperature);
    EXPECT_EQ(rf->getMaxTravel(), -1);

    // It stops answering half way through the next move, and answers again later.
    RoboFocus().stopsAnsweringDuringNextMove = true;
    RoboFocus().answersAgainAfterMs = 20000;
    rf->actGoToPosition(7050);
    Advance(1900);
    EXPECT_NO_THROW(rf->getPosition());
    Advance(200);
    EXPECT_EQ(ErrorNumberOf([&] { rf->getPosition(); }), static_cast<int32_t>(0x800706BA));
    EXPECT_EQ(ErrorNumberOf([&] { rf->actStop(); }), static_cast<int32_t>(0x800706BA));
    Advance(20000);
    EXPECT_EQ(rf->getPosition(), 7050);
}

TEST_F(Devices, SlewTakesItsTimeTrackingHoldsAndParkFollowsTheCanFlags) {
    auto t = ConnectedScope();
    EXPECT_EQ(t->Connected(), true);
    EXPECT_NEAR(t->RightAscension(), 5.9, 1e-9);
    EXPECT_NEAR(t->Declination(), 22.0, 1e-9);
    EXPECT_EQ(t->SiteLatitude(), 40.0);
    // One hour of right ascension (15 degrees) and 10 of declination at 3 degrees a second.
    t->SlewToCoordinatesAsync(6.9, 32.0);
    EXPECT_EQ(t->Slewing(), true);
    Advance(4900);
    EXPECT_EQ(t->Slewing(), true);
    EXPECT_NEAR(t->Declination(), 32.0, 1e-9);  // the shorter axis has arrived
    Advance(200);
    EXPECT_EQ(t->Slewing(), false);
    EXPECT_NEAR(t->RightAscension(), 6.9, 1e-9);
    // An aborted slew stops where it is.
    t->SlewToCoordinatesAsync(6.9, 2.0);
    Advance(2000);
    t->AbortSlew();
    EXPECT_EQ(t->Slewing(), false);
    EXPECT_NEAR(t->Declination(), 26.0, 1e-6);

    // Tracking holds the pointing; without it the right ascension runs with the sky.
    Advance(3600 * 1000);
    EXPECT_NEAR(t->RightAscension(), 6.9, 1e-9);
    t->SetTracking(false);
    Advance(3600 * 1000);
    EXPECT_NEAR(t->RightAscension(), 6.9 + 1.0027379, 1e-4);
    t->SetTracking(true);

    // Park slews to the meridian, then slews are refused until unparked.
    EXPECT_EQ(t->CanPark(), true);
    t->Park();
    while (*t->Slewing()) Advance(500);
    EXPECT_TRUE(t->AtPark());
    EXPECT_NEAR(t->Declination(), 90.0, 1e-9);
    EXPECT_EQ(ErrorNumberOf([&] { t->SlewToCoordinatesAsync(6.0, 20.0); }),
              ascom::kErrDriverException);
    t->Unpark();
    EXPECT_FALSE(t->AtPark());
    EXPECT_NO_THROW(t->SlewToCoordinatesAsync(6.0, 20.0));
    TelescopeDriver(kScopeSimProgId).canPark = false;
    TelescopeDriver(kScopeSimProgId).canUnpark = false;
    EXPECT_EQ(t->CanPark(), false);
    EXPECT_EQ(ErrorNumberOf([&] { t->Park(); }), ascom::kErrDriverException);
    EXPECT_EQ(ErrorNumberOf([&] { t->Unpark(); }), ascom::kErrDriverException);
}

// An unpark while the park slew still moves: the mount stops where the slew had got to and
// stays unparked, tracking and ready to slew, however long the park slew would have gone on.
TEST_F(Devices, UnparkDuringTheParkSlewLeavesTheMountUnparked) {
    auto t = ConnectedScope();
    t->SetTracking(false);
    t->Park();
    Advance(3000);  // 9 of the 68 degrees of declination to the park position
    ASSERT_EQ(t->Slewing(), true);
    t->Unpark();
    EXPECT_EQ(t->Slewing(), false);
    const double stoppedAt = t->Declination();
    EXPECT_NEAR(stoppedAt, 31.0, 1e-6);
    Advance(600000);
    EXPECT_FALSE(t->AtPark());
    EXPECT_TRUE(t->Tracking());
    EXPECT_NEAR(t->Declination(), stoppedAt, 1e-9);
    EXPECT_NO_THROW(t->SlewToCoordinatesAsync(6.0, 20.0));
    while (*t->Slewing()) Advance(500);
    EXPECT_FALSE(t->AtPark());
    EXPECT_NEAR(t->Declination(), 20.0, 1e-9);
}

TEST_F(Devices, TelescopeFailureSwitches) {
    TelescopeDriverKind& k = TelescopeDriver(kScopeSimProgId);
    k.connectFails = true;
    auto t = ConnectedScope();
    EXPECT_EQ(t->Connected(), false);
    EXPECT_EQ(ErrorNumberOf([&] { t->RightAscension(); }), ascom::kErrDriverException);
    k.connectFails = false;
    t->SetConnected(true);

    // Slews that fail to start twice.
    k.slewStartFailures = 2;
    EXPECT_EQ(ErrorNumberOf([&] { t->SlewToCoordinatesAsync(6.0, 22.0); }),
              ascom::kErrDriverException);
    EXPECT_EQ(ErrorNumberOf([&] { t->SlewToCoordinatesAsync(6.0, 22.0); }),
              ascom::kErrDriverException);
    EXPECT_NO_THROW(t->SlewToCoordinatesAsync(6.0, 22.0));
    EXPECT_EQ(ErrorNumberOf([&] { t->SlewToCoordinatesAsync(25.0, 22.0); }),
              ascom::kErrDriverException);
    // Slewing stuck, and Null reads.
    k.slewingStuck = true;
    Advance(600000);
    EXPECT_EQ(t->Slewing(), true);
    k.slewingStuck = false;
    k.nullReads = {"Slewing", "CanPark", "CanUnpark", "Connected"};
    EXPECT_EQ(t->Slewing(), std::nullopt);
    EXPECT_EQ(t->CanPark(), std::nullopt);
    EXPECT_EQ(t->CanUnpark(), std::nullopt);
    EXPECT_EQ(t->Connected(), std::nullopt);
    k.nullReads.clear();
    // Illegal positions for a number of reads.
    k.illegalRaReads = 2;
    k.illegalDecReads = 1;
    EXPECT_EQ(t->RightAscension(), 25.0);
    EXPECT_EQ(t->RightAscension(), 25.0);
    EXPECT_NEAR(t->RightAscension(), 6.0, 1e-9);
    EXPECT_EQ(t->Declination(), 95.0);
    EXPECT_NEAR(t->Declination(), 22.0, 1e-9);

    // TheSky: the link comes up two seconds after it is asked for.
    auto sky = vb::CreateObject<ITelescope>(kTheSkyProgId);
    sky->SetConnected(true);
    EXPECT_EQ(sky->Connected(), false);
    EXPECT_EQ(ErrorNumberOf([&] { sky->RightAscension(); }), ascom::kErrDriverException);
    Advance(2000);
    EXPECT_EQ(sky->Connected(), true);
    EXPECT_NEAR(sky->RightAscension(), 6.0, 1e-9);
    EXPECT_EQ(sky->Name(), "TheSky");
}

TEST_F(Devices, PositionsAndSitesNoMountCanHaveAreRefusedAndChangeNothing) {
    auto t = ConnectedScope();
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::pair<double, double> offTheSky[] = {{1e300, 1e300}, {25, 20},  {-0.1, 20}, {6, 90.5},
                                                   {6, -91},       {nan, 20}, {6, nan},   {inf, 0}};
    for (const auto& position : offTheSky) {
        const double ra = position.first, dec = position.second;
        EXPECT_EQ(ErrorNumberOf([&] { t->SyncToCoordinates(ra, dec); }), ascom::kErrDriverException)
            << ra << " " << dec;
        EXPECT_EQ(ErrorNumberOf([&] { t->SlewToCoordinatesAsync(ra, dec); }),
                  ascom::kErrDriverException)
            << ra << " " << dec;
        EXPECT_NEAR(t->RightAscension(), 5.9, 1e-9);
        EXPECT_NEAR(t->Declination(), 22.0, 1e-9);
    }
    // The edges of the sky are positions.
    EXPECT_NO_THROW(t->SyncToCoordinates(24, 90));
    EXPECT_NO_THROW(t->SyncToCoordinates(0, -90));
    t->SyncToCoordinates(5.9, 22.0);
    // After the refusals a slew goes where it is sent, in its time.
    const double start = Now();
    t->SlewToCoordinates(6.9, 32.0);
    EXPECT_NEAR(Now() - start, 5000, 200);
    EXPECT_NEAR(t->RightAscension(), 6.9, 1e-9);
    EXPECT_NEAR(t->Declination(), 32.0, 1e-9);

    const struct {
        const char* member;
        std::function<void(double)> put;
        double value;
    } sites[] = {
        {"SiteElevation", [&](double v) { t->SetSiteElevation(v); }, 1e300},
        {"SiteElevation", [&](double v) { t->SetSiteElevation(v); }, -1e300},
        {"SiteElevation", [&](double v) { t->SetSiteElevation(v); }, 9001},
        {"SiteElevation", [&](double v) { t->SetSiteElevation(v); }, -501},
        {"SiteElevation", [&](double v) { t->SetSiteElevation(v); }, nan},
        {"SiteLatitude", [&](double v) { t->SetSiteLatitude(v); }, nan},
        {"SiteLatitude", [&](double v) { t->SetSiteLatitude(v); }, 91},
        {"SiteLongitude", [&](double v) { t->SetSiteLongitude(v); }, nan},
        {"SiteLongitude", [&](double v) { t->SetSiteLongitude(v); }, -181},
    };
    const double latitude = t->SiteLatitude(), longitude = t->SiteLongitude(),
                 elevation = t->SiteElevation();
    for (const auto& c : sites) {
        EXPECT_EQ(ErrorNumberOf([&] { c.put(c.value); }), ascom::kErrDriverException)
            << c.member << " " << c.value;
        EXPECT_EQ(t->SiteLatitude(), latitude) << c.member << " " << c.value;
        EXPECT_EQ(t->SiteLongitude(), longitude) << c.member << " " << c.value;
        EXPECT_EQ(t->SiteElevation(), elevation) << c.member << " " << c.value;
    }
    // Heights real sites have are taken.
    for (const double height : {-430.0, 0.0, 5640.0, 9000.0}) {
        EXPECT_NO_THROW(t->SetSiteElevation(height));
        EXPECT_EQ(t->SiteElevation(), height);
    }
    t->SetSiteElevation(elevation);
    // Targets that are no positions are refused too.
    for (const double v : {nan, 1e300}) {
        EXPECT_EQ(ErrorNumberOf([&] { t->SetTargetRightAscension(v); }),
                  ascom::kErrDriverException);
        EXPECT_EQ(ErrorNumberOf([&] { t->SetTargetDeclination(v); }), ascom::kErrDriverException);
    }
}

TEST_F(Devices, TheCameraSeesWhatTheMountPointsAt) {
    // Refraction lifts the field the mount points at; aim so that the camera looks at the
    // configured field, whose brightest star sits well inside the small frame.
    World& w = World::Instance();
    for (int i = 0; i < 3; ++i)
        w.SetPointing(w.Mount().RaHours() + (5.9 - w.PointingRaHours()),
                      w.Mount().DecDeg() + (22.0 - w.PointingDecDeg()));
    auto t = ConnectedScope();
    auto cam = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    cam->SetLinkEnabled(true);
    auto expose = [&] {
        cam->Expose(5, 1, 0);
        while (!cam->ImageReady()) Advance(100);
        return BrightestStarCentre(cam->ImageArray());
    };
    const auto [x0, y0] = expose();
    // 20 arcseconds north: the stars move 20 / 1.0004 pixels down (north is up).
    const double scale = 206264.806 * 9.7e-3 / 2000.0;
    t->SlewToCoordinatesAsync(t->RightAscension(), t->Declination() + 20.0 / 3600);
    while (*t->Slewing()) Advance(100);
    const auto [x1, y1] = expose();
    EXPECT_NEAR(x1 - x0, 0.0, 0.2);
    EXPECT_NEAR(y1 - y0, 20.0 / scale, 0.2);
    // And 2 seconds of right ascension east: the stars move west, to the right.
    t->SlewToCoordinatesAsync(t->RightAscension() + 2.0 / 3600, t->Declination());
    while (*t->Slewing()) Advance(100);
    const auto [x2, y2] = expose();
    const double eastPx = 2.0 * 15 * std::cos(t->Declination() * M_PI / 180) / scale;
    EXPECT_NEAR(x2 - x1, eastPx, 0.2);
    EXPECT_NEAR(y2 - y1, 0.0, 0.2);
}

TEST_F(Devices, ChooserListsExactlyTheRegisteredDriversOfAType) {
    auto chooser = vb::CreateObject<ascom::IChooser>(ascom::kChooserProgId);
    chooser->SetDeviceType("Focuser");
    vb::DialogScript::AnswerText("focussim.focuser");
    EXPECT_EQ(chooser->Choose(kOptecTcfProgId), kFocusSimProgId);  // the registered spelling
    ASSERT_EQ(vb::DialogScript::Shown().size(), 1u);
    const vb::ShownDialog& shown = vb::DialogScript::Shown().back();
    EXPECT_EQ(shown.kind, "Chooser");
    EXPECT_EQ(shown.title, "ASCOM Focuser Chooser");
    // By description: Focuser Simulator, Optec TCF, Relative Focuser Simulator, RoboFocus,
    // RoboFocus Server.
    EXPECT_EQ(shown.prompt.toStdString(),
              "FocusSim.Focuser\nOptecTCF.Focuser\nFocusSimRelative.Focuser\nRoboFocus.Focuser\n"
              "RoboFocusServer.Focuser");

    // A driver marked not installed is not listed, and cannot be chosen.
    SetInstalled(kOptecTcfProgId, false);
    vb::DialogScript::AnswerText(kOptecTcfProgId);
    EXPECT_EQ(chooser->Choose(""), "");
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt.count('\n'), 3);
    SetInstalled(kOptecTcfProgId, true);

    // Cancel (no answer) gives the empty identifier; telescopes are another list.
    chooser->SetDeviceType("Telescope");
    EXPECT_EQ(chooser->Choose(kScopeSimProgId), "");
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt.toStdString(),
              "Tarnwell.Telescope\nScopeSim.Telescope\nTheSky.Telescope");
}

TEST_F(Devices, SetupDialogsAreRecordedWhenScripted) {
    vb::CreateObject<IFocuser>(kFocusSimProgId)->SetupDialog();
    vb::CreateObject<ITelescope>(kScopeSimProgId)->SetupDialog();
    ASSERT_EQ(vb::DialogScript::Shown().size(), 2u);
    EXPECT_EQ(vb::DialogScript::Shown()[0].kind, "SetupDialog");
    EXPECT_EQ(vb::DialogScript::Shown()[0].title, "Focuser Simulator Setup");
    EXPECT_EQ(vb::DialogScript::Shown()[1].title, "Telescope Simulator Setup");
}

TEST_F(Devices, ASynchronousSlewThatNeverArrivesEndsWithAnError) {
    WorldConfig slow = Config();
    slow.mount.slewRateDegPerSec = 0.01;  // 15 degrees would take 25 minutes
    ResetObservatory(slow);
    auto t = ConnectedScope();
    const double start = Now();
    EXPECT_THROW(t->SlewToCoordinates(6.9, 22.0), vb::VbError);
    EXPECT_NEAR(Now() - start, 15 * 60 * 1000, 200);  // the wait's bound
    EXPECT_EQ(t->Slewing(), false);                   // and the mount was stopped
}
