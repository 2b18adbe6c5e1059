// Focus runs on the simulated observatory in virtual time: N seeded runs, each starting 1000
// to 3000 steps out on either side of the true best focus, through the main window's Focus
// button, with seeing noise and backlash. Prints a table and, as its last line, one JSON
// object with the completion count and the error, exposure and time statistics.
//
// The System's V-curve figures are the world's own unless told otherwise: --slope-error F
// makes the left slope steeper and the right one flatter by the fraction F (a negative F the
// other way round), as a V-curve learned from a few noisy points may be; --pid-error-steps P
// adds P steps to the PID. --tgt-star-bin B searches for the target star at binning B (a new
// System's "Tgt Star Bin" is 2; the runs' sub-frames are then taken at the minimum binning, 1).
//
// Usage: focus_run_bench [--runs N] [--seed S] [--focal-ratio F] [--slope-left L]
//                        [--slope-right R] [--best-focus B] [--backlash K] [--seeing-px P]
//                        [--slope-error F] [--pid-error-steps P] [--tgt-star-bin B]

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "focus/modFocusRun.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SimRandom.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "tests/focus/FocusRunWorld.h"

namespace {

// Settings in memory, log lines counted, pop-ups dropped: nothing of the user's is touched.
class BenchServices : public ProgramServices {
  public:
    void AddToLog(const QString& text) override {
        if (text == "Focusing Completed") completed = true;
        if (verbose) std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool verbose = std::getenv("FOCUS_RUN_BENCH_LOG") != nullptr;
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
    bool completed = false;
};

struct Options {
    int runs = 100;
    focusworld::WorldSetup world;
    double slopeError = 0;     // fraction: left slope times (1 + F), right times (1 - F)
    double pidErrorSteps = 0;  // added to the PID
    double targetStarBin = 1;  // the binning of the target-star search
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "focus_run_bench: %s\nusage: focus_run_bench [--runs N] [--seed S] "
                 "[--focal-ratio F] [--slope-left L] [--slope-right R] [--best-focus B] "
                 "[--backlash K] [--seeing-px P] [--slope-error F] [--pid-error-steps P] "
                 "[--tgt-star-bin B]\n",
                 problem.c_str());
    std::exit(2);
}

double Number(const std::string& flag, const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v)) Usage("bad value for " + flag);
    return v;
}

Options Parse(int argc, char** argv) {
    Options o;
    std::map<std::string, double*> numbers{
        {"--focal-ratio", &o.world.focalRatio}, {"--slope-left", &o.world.slopeLeft},
        {"--slope-right", &o.world.slopeRight}, {"--best-focus", &o.world.bestFocus},
        {"--backlash", &o.world.backlash},      {"--seeing-px", &o.world.seeingPx},
        {"--slope-error", &o.slopeError},       {"--pid-error-steps", &o.pidErrorSteps},
        {"--tgt-star-bin", &o.targetStarBin}};
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) Usage("missing value for " + flag);
        const char* value = argv[++i];
        if (flag == "--runs") {
            const double n = Number(flag, value);
            if (n < 1 || n != std::floor(n)) Usage("--runs must be a whole number above 0");
            o.runs = static_cast<int>(n);
        } else if (flag == "--seed") {
            o.world.seed = static_cast<uint64_t>(Number(flag, value));
        } else if (auto it = numbers.find(flag); it != numbers.end()) {
            *it->second = Number(flag, value);
        } else {
            Usage("unknown flag " + flag);
        }
    }
    if (std::isnan(o.world.slopeLeft) != std::isnan(o.world.slopeRight))
        Usage("--slope-left and --slope-right go together");
    if (!std::isnan(o.world.slopeLeft) && (o.world.slopeLeft >= 0 || o.world.slopeRight <= 0))
        Usage("--slope-left must be negative and --slope-right positive");
    if (o.world.focalRatio <= 0 || o.world.seeingPx <= 0 || o.world.backlash < 0 ||
        o.world.bestFocus < 3500)
        Usage("the world's values are out of range");
    if (!(std::fabs(o.slopeError) < 1)) Usage("--slope-error must lie between -1 and 1");
    if (o.targetStarBin != 1 && o.targetStarBin != 2 && o.targetStarBin != 3 &&
        o.targetStarBin != 4)
        Usage("--tgt-star-bin must be 1, 2, 3 or 4");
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

struct RunResult {
    bool completed = false;
    double errorSteps = NAN;
    double exposures = 0;
    double virtualSeconds = 0;
};

RunResult OneRun(const Options& o, int index, BenchServices& services, double& cfzSteps) {
    focusworld::WorldSetup worldSetup = o.world;
    worldSetup.seed = sim::MixSeed(o.world.seed, static_cast<uint64_t>(index));
    focusworld::VCurve curve;
    sim::ResetObservatory(focusworld::MakeWorld(worldSetup, curve));
    cfzSteps = focusworld::CriticalFocusZoneSteps(worldSetup, curve);
    const double exposure = focusworld::PointAtAnIsolatedStar();

    // The start: 1000 to 3000 steps out, on a side drawn from the seed.
    sim::Rng rng(sim::MixSeed(worldSetup.seed, 77));
    const double distance = 1000 + 2000 * (rng.Next() >> 11) * 0x1.0p-53;
    const bool in = (rng.Next() & 1) != 0;  // In: the run starts above best focus
    const double start = worldSetup.bestFocus + (in ? distance : -distance);
    sim::World::Instance().SetFocuserPosition(std::round(start));
    focusworld::ConnectSimulatedDevices();

    frmMain& m = vb::Form<frmMain>();
    focusworld::RunSetup run;
    run.exposureSec = std::max(0.1, std::round(exposure * 100) / 100);
    run.in = in;
    run.bestFocus = QString::number(std::lround(start));
    focusworld::FillMainWindow(m, curve, run);
    // The System's figures off the world's by the errors asked for.
    m.txtLeftSlope->SetText(QString::number(curve.leftSlope * (1 + o.slopeError), 'f', 6));
    m.txtRightSlope->SetText(QString::number(curve.rightSlope * (1 - o.slopeError), 'f', 6));
    m.txtPosInt->SetText(
        QString::number(focusworld::PidAt(curve, run.nearFocusHFD) + o.pidErrorSteps, 'f', 2));
    m.cmbTgtStarBin->SetText(QString::number(o.targetStarBin));

    services.completed = false;
    services.stop = false;
    ResetFocusState();
    const double framesBefore = static_cast<double>(sim::World::Instance().FramesRendered());
    const double t0 = vb::Clock::Instance().NowMs();
    cmdExpose2_Click();
    RunResult r;
    r.completed = services.completed;
    r.virtualSeconds = (vb::Clock::Instance().NowMs() - t0) / 1000;
    r.exposures = static_cast<double>(sim::World::Instance().FramesRendered()) - framesBefore;
    const double truth =
        sim::World::Instance().Focus().BestFocus(sim::World::Instance().TemperatureC());
    r.errorSteps = std::fabs(sim::World::Instance().FocuserPosition() - truth);
    ResetFocuserLink();
    ResetCameraLink();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // A private home: the run writes its System and log files there, never the user's.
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
    ascom::RegisterUtil();
    objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    sim::RegisterComponents();
    strSystemIniFile = QDir(home.path()).filePath("BenchSystem.ini");
    lngMainUnloadMode = kMainRunsNormally;
    frmMain& m = vb::Form<frmMain>();
    m.Show();
    InstallFocusEngine(m);

    std::vector<double> errors, errorsCfz, exposures, seconds;
    int completed = 0;
    double cfz = 0;
    std::printf("%5s %10s %10s %9s %10s %10s\n", "run", "completed", "err_steps", "err_cfz",
                "exposures", "virtual_s");
    for (int i = 0; i < o.runs; ++i) {
        const RunResult r = OneRun(o, i, services, cfz);
        std::printf("%5d %10s %10.1f %9.3f %10.0f %10.0f\n", i + 1, r.completed ? "yes" : "no",
                    r.errorSteps, r.errorSteps / cfz, r.exposures, r.virtualSeconds);
        std::fflush(stdout);
        if (!r.completed) continue;
        ++completed;
        errors.push_back(r.errorSteps);
        errorsCfz.push_back(r.errorSteps / cfz);
        exposures.push_back(r.exposures);
        seconds.push_back(r.virtualSeconds);
    }
    std::printf("\ncompleted %d of %d; critical focus zone %.1f steps\n", completed, o.runs, cfz);
    std::printf("error steps: median %.1f, p95 %.1f; in CFZ: median %.3f, p95 %.3f\n",
                Percentile(errors, 0.5), Percentile(errors, 0.95), Percentile(errorsCfz, 0.5),
                Percentile(errorsCfz, 0.95));
    std::printf(
        "{\"runs\":%d,\"completed\":%d,\"median_err_steps\":%.2f,\"p95_err_steps\":%.2f,"
        "\"median_err_cfz\":%.4f,\"p95_err_cfz\":%.4f,\"median_exposures\":%.1f,"
        "\"p95_exposures\":%.1f,\"median_virtual_s\":%.1f}\n",
        o.runs, completed, Percentile(errors, 0.5), Percentile(errors, 0.95),
        Percentile(errorsCfz, 0.5), Percentile(errorsCfz, 0.95), Percentile(exposures, 0.5),
        Percentile(exposures, 0.95), Percentile(seconds, 0.5));
    InstallServices(nullptr);
    return 0;
}
