// Star acquisition on the simulated observatory in virtual time: N seeded runs, each pressing
// the main window's Acquire Star button with the real plate-solving engine. Each run starts
// a fresh world from its seed, points the telescope at the start field (given, or drawn 40 to
// 80 degrees high) with the mount's reported position E arc minutes off in a drawn direction
// (a sync offset), and leaves the AcquireStar settings at the settings window's defaults but
// for the centring and the sync. The focuser is the simulated focuser driver (a System of its
// own, not the Simulator System, in which the sequence never syncs).
//
// Measured from the world, never from the program: the final offset, the true angle between
// the star focused on (its catalogue place) and the optical axis when that star's focus run
// began; the return offset, between the axis at the end and at the start. Solves are the
// engine's Solve calls in the run. Prints a table and, as its last line, one JSON object.
//
// Usage: acquire_star_bench [--runs N] [--seed S] [--pointing-error-arcmin E]
//                           [--field RA_H,DEC_DEG | --field random] [--sync on|off]
//                           [--center pinpoint|auto]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "focus/modFocusRun.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Util.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "telescope/AcquireStarEntry.h"
#include "telescope/frmAcquireStarSetup.h"
#include "telescope/frmTelescope.h"
#include "tests/telescope/AcquireStarWorld.h"

namespace {

// Settings in memory, the targets taken counted from the log, pop-ups dropped: nothing of the
// user's is touched.
class BenchServices : public ProgramServices {
  public:
    void AddToLog(const QString& text) override {
        if (text.startsWith("Using ") && text.contains(" mag star at ")) ++targetsTaken;
        if (verbose) std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool verbose = std::getenv("ACQUIRE_STAR_BENCH_LOG") != nullptr;
    void ShowPopupMessage(const QString&, double) override {}
    QString GetProfileValue(const QString& name, const QString& defaultValue) override {
        QString v = settings.value(name);
        if (v.isEmpty()) settings[name] = v = defaultValue;
        return v;
    }
    void SaveProfileValue(const QString& name, const QString& value) override {
        settings[name] = value;
    }
    bool StopRequested() override { return stop; }
    void SetStopRequested(bool requested) override { stop = requested; }
    void Pump() override { QCoreApplication::processEvents(); }
    double MessageDisplayTime() override { return 2; }

    QMap<QString, QString> settings;
    bool stop = false;
    int targetsTaken = 0;
};

struct Options {
    int runs = 20;
    uint64_t seed = 1;
    double pointingErrorArcmin = 5;
    std::optional<acquireworld::SkyPlace> field;  // none: random
    bool sync = false;
    bool autoCenter = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "acquire_star_bench: %s\nusage: acquire_star_bench [--runs N] [--seed S] "
                 "[--pointing-error-arcmin E] [--field RA_H,DEC_DEG | --field random] "
                 "[--sync on|off] [--center pinpoint|auto]\n",
                 problem.c_str());
    std::exit(2);
}

double Number(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) Usage("bad value for " + flag);
    return v;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag != "--runs" && flag != "--seed" && flag != "--pointing-error-arcmin" &&
            flag != "--field" && flag != "--sync" && flag != "--center")
            Usage("unknown flag " + flag);
        if (i + 1 >= argc) Usage("missing value for " + flag);
        const std::string value = argv[++i];
        if (flag == "--runs") {
            const double n = Number(flag, value);
            if (n < 1 || n != std::floor(n) || n > 100000)
                Usage("--runs must be a whole number above 0");
            o.runs = static_cast<int>(n);
        } else if (flag == "--seed") {
            const double s = Number(flag, value);
            if (s < 0 || s != std::floor(s) || s > 9e15) Usage("--seed must be a whole number");
            o.seed = static_cast<uint64_t>(s);
        } else if (flag == "--pointing-error-arcmin") {
            o.pointingErrorArcmin = Number(flag, value);
            if (o.pointingErrorArcmin < 0 || o.pointingErrorArcmin > 600)
                Usage("--pointing-error-arcmin must lie between 0 and 600");
        } else if (flag == "--field") {
            if (value == "random") {
                o.field.reset();
                continue;
            }
            const size_t comma = value.find(',');
            if (comma == std::string::npos) Usage("--field takes RA_H,DEC_DEG or random");
            const double ra = Number(flag, value.substr(0, comma));
            const double dec = Number(flag, value.substr(comma + 1));
            if (ra < 0 || ra >= 24 || std::fabs(dec) > 90)
                Usage("--field: RA from 0 to 24 hours, Dec from -90 to 90 degrees");
            o.field = acquireworld::SkyPlace{ra, dec};
        } else if (flag == "--sync") {
            if (value != "on" && value != "off") Usage("--sync takes on or off");
            o.sync = value == "on";
        } else {
            if (value != "pinpoint" && value != "auto") Usage("--center takes pinpoint or auto");
            o.autoCenter = value == "auto";
        }
    }
    return o;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double rank = p * (v.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(rank));
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - lo);
}

// A JSON number: null for none.
std::string Json(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

struct RunResult {
    bool completed = false;
    int target = 0;  // k of the star focused on last; 0: none
    double finalOffsetArcsec = NAN;
    double returnOffsetArcsec = NAN;
    double solves = 0;
    double virtualSeconds = 0;
    double wallSeconds = 0;
};

// What the program keeps from run to run: the site, the devices' identifiers, the telescope
// window's polling; everything else (stored targets, the settings window's values) starts
// afresh.
void BaseSettings(BenchServices& services) {
    services.settings.clear();
    const sim::Site& site = sim::World::Instance().Config().site;
    const auto dms = [](double deg) {
        const QString text =
            QString::fromStdString(objAscomUtil->DegreesToDMS(std::fabs(deg), " ", " ", ""));
        return (deg < 0 ? "- " : "+ ") + text;
    };
    services.settings["SiteLatitude"] = dms(site.latitudeDeg);
    services.settings["SiteLongitude"] = dms(site.longitudeDeg);
    services.settings["SiteHeight"] = QString::number(site.elevationM);
    services.settings["MyTelescopeID"] = sim::kScopeSimProgId;
    services.settings["MyFocuserID"] = sim::kFocusSimProgId;
    services.settings["ImagingSoftware"] = "MaxIm";
    services.settings["AcquireStarEnable"] = "1";
}

// The settings window opened and left with its defaults, but for the centring and the sync.
void ChooseSettings(const Options& o) {
    frmAcquireStarSetup& setup = vb::Form<frmAcquireStarSetup>();
    setup.Load();
    setup.optCenterStar[o.autoCenter ? 1 : 2]->SetValue(true);
    setup.chkAllowSync->SetValue(o.sync ? vb::vbChecked : vb::vbUnchecked);
    setup.Unload();
}

RunResult OneRun(const Options& o, int index, BenchServices& services) {
    const uint64_t seed = sim::MixSeed(o.seed, static_cast<uint64_t>(index));
    focusworld::VCurve curve;
    const sim::WorldConfig config = acquireworld::MakeWorld(seed, curve);
    frmTelescope& telescope = vb::Form<frmTelescope>();
    telescope.Unload();
    ResetTelescopeLink();
    ResetFocuserLink();
    ResetCameraLink();
    sim::ResetObservatory(config);
    acquireworld::UseMountOfDate();
    BaseSettings(services);
    services.stop = false;
    const acquireworld::SkyPlace field = o.field ? *o.field : acquireworld::RandomField(seed);
    const bool in = acquireworld::DefocusFromSeed(seed, config.focus.bestFocusSteps);
    focusworld::ConnectSimulatedDevices();
    frmMain& m = vb::Form<frmMain>();
    acquireworld::FillMainWindow(m, curve, in);
    telescope.Load();
    ChooseSettings(o);
    if (o.autoCenter) {
        // The calibration trained on a lone star near the field, as a user does once.
        if (acquireworld::PointAtALoneStarNear(field))
            telescope.cmdStartCalibrationTraining->Press();
    }
    acquireworld::PointWithError(field, o.pointingErrorArcmin, seed);
    ResetFocusState();

    // The axis and the star when each focus run begins.
    RunResult r;
    acquirestar::ResetOutcome();
    services.targetsTaken = 0;
    m.cmdExpose2->OnClick([&] {
        r.target = services.targetsTaken;
        const QString key = "AcquireTgtStar_" + QString::number(r.target);
        const std::optional<sim::CatalogStar> star =
            acquireworld::CatalogueStarOf(services.settings.value(key + "RA").toDouble(),
                                          services.settings.value(key + "DEC").toDouble(),
                                          services.settings.value(key + "Mag").toDouble());
        const acquireworld::SkyPlace axis = acquireworld::TrueAxis();
        r.finalOffsetArcsec = star ? acquireworld::TrueAngleArcsec(star->raDeg / 15, star->decDeg,
                                                                   axis.raHours, axis.decDeg)
                                   : NAN;
        cmdExpose2_Click();
    });
    const acquireworld::SkyPlace start = acquireworld::TrueAxis();
    const uint64_t solvesBefore = sim::PinPointEngine().solveCalls;
    const double t0 = vb::Clock::Instance().NowMs();
    QElapsedTimer wall;
    wall.start();
    acquirestar::StartAcquireStar();
    r.wallSeconds = wall.nsecsElapsed() / 1e9;
    r.virtualSeconds = (vb::Clock::Instance().NowMs() - t0) / 1000;
    r.solves = static_cast<double>(sim::PinPointEngine().solveCalls - solvesBefore);
    r.completed = acquirestar::LastOutcome().end == acquirestar::End::Completed;
    const acquireworld::SkyPlace end = acquireworld::TrueAxis();
    r.returnOffsetArcsec =
        acquireworld::TrueAngleArcsec(start.raHours, start.decDeg, end.raHours, end.decDeg);
    m.cmdExpose2->OnClick([] { cmdExpose2_Click(); });
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // A private home: the run writes its System and log files and its star indexes there,
    // never the user's.
    QTemporaryDir home;
    setenv("HOME", qPrintable(home.path()), 1);
    for (const char* v :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        setenv(v, qPrintable(home.filePath(v)), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vb::UseClassicNumbers();  // as the programs do
    vb::DialogScript::SetScripted(true);
    vb::Clock::Instance().UseVirtualTime(QDateTime(QDate(2026, 3, 14), QTime(21, 0, 0)));
    BenchServices services;
    InstallServices(&services);
    ascom::RegisterPlatform();
    objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    sim::RegisterComponents();
    sim::ResetObservatory();
    boolPinPointUsable = PinPointFullIsInstalled();  // as the start-up's probe finds it
    BaseSettings(services);
    strSystemIniFile = QDir(home.path()).filePath("BenchSystem.ini");
    strImagePath = QDir(home.path()).filePath("Images");  // the pointing exposures go there
    QDir().mkpath(strImagePath);
    lngMainUnloadMode = kMainRunsNormally;
    frmMain& m = vb::Form<frmMain>();
    m.Show();
    InstallFocusEngine(m);
    acquirestar::InstallAcquireStar(m);

    std::vector<double> finals, returns, solves, virtualSeconds, wallSeconds;
    int completed = 0, within = 0;
    std::printf("%5s %10s %7s %13s %14s %7s %10s %8s\n", "run", "completed", "target",
                "final_arcsec", "return_arcsec", "solves", "virtual_s", "wall_s");
    for (int i = 0; i < o.runs; ++i) {
        const RunResult r = OneRun(o, i, services);
        std::printf("%5d %10s %7d %13.1f %14.1f %7.0f %10.0f %8.1f\n", i + 1,
                    r.completed ? "yes" : "no", r.target, r.finalOffsetArcsec, r.returnOffsetArcsec,
                    r.solves, r.virtualSeconds, r.wallSeconds);
        std::fflush(stdout);
        if (!r.completed) continue;
        ++completed;
        // The largest pointing error the refinement accepts, arc minutes, as the run left it.
        const double tolerance =
            services.settings.value("AcquirePositionReturnSlewError").toDouble();
        if (r.finalOffsetArcsec <= tolerance * 60) ++within;
        finals.push_back(r.finalOffsetArcsec);
        returns.push_back(r.returnOffsetArcsec);
        solves.push_back(r.solves);
        virtualSeconds.push_back(r.virtualSeconds);
        wallSeconds.push_back(r.wallSeconds);
    }
    std::printf("\ncompleted %d of %d, %d within tolerance\n", completed, o.runs, within);
    std::printf(
        "{\"runs\":%d,\"completed\":%d,\"within_tolerance\":%d,"
        "\"median_final_offset_arcsec\":%s,\"p95_final_offset_arcsec\":%s,"
        "\"median_return_offset_arcsec\":%s,\"median_solves\":%s,"
        "\"median_virtual_s\":%s,\"median_wall_s\":%s}\n",
        o.runs, completed, within, Json(Percentile(finals, 0.5), 1).c_str(),
        Json(Percentile(finals, 0.95), 1).c_str(), Json(Percentile(returns, 0.5), 1).c_str(),
        Json(Percentile(solves, 0.5), 1).c_str(), Json(Percentile(virtualSeconds, 0.5), 1).c_str(),
        Json(Percentile(wallSeconds, 0.5), 2).c_str());
    InstallServices(nullptr);
    return 0;
}
