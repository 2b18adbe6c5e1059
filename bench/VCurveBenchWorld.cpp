/*
 * Implements the helpers the V-curve benchmarks share: command-line parsing, in-memory program
 * services, a private home and offscreen application, a fresh simulated world per run, and the
 * truth and statistics the results are judged by. BenchProgram must be constructed first, then
 * each run goes PrepareRun, the run itself, ReadLearnedFigures and CompareWithTruth, then EndRun.
 * The reading and comparing steps use the V-curve window, which EndRun unloads, so they come
 * before it. Percentile, Worst and JsonLine turn the collected errors into the summary.
 */
#include "bench/VCurveBenchWorld.h"

#include <QDate>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SimRandom.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

namespace vbench {

namespace {

// Names the problem, lists the range flags only when withRange is set, and exits with status 2.
[[noreturn]] void Usage(const char* program, bool withRange, const std::string& problem) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s [--runs N] [--seed S] [--focal-ratio F] [--slope-left L] "
                 "[--slope-right R] [--best-focus B] [--backlash K] [--seeing-px P]%s "
                 "[--sim-mode]\n",
                 program, problem.c_str(), program,
                 withRange ? " [--half-width W] [--increment I]" : "");
    std::exit(2);
}

}  // namespace

// Each flag except --sim-mode takes the next argument as its value. The checks after the loop
// apply to defaults and given values alike, so a bad default is refused too.
Options ParseOptions(const char* program, int argc, char** argv, bool withRange) {
    Options o;
    auto usage = [&](const std::string& problem) { Usage(program, withRange, problem); };
    auto number = [&](const std::string& flag, const char* text) {
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        // The whole text must parse: "12abc" stops at 'a' and is refused, and "inf" or "nan" fail
        // the finiteness test; "1e3" passes as 1000.
        if (end == text || *end != '\0' || !std::isfinite(v)) usage("bad value for " + flag);
        return v;
    };
    // Points each numeric flag at the field it writes; the known-flag test below guarantees that
    // at() finds the flag.
    std::map<std::string, double*> numbers{
        {"--focal-ratio", &o.world.focalRatio}, {"--slope-left", &o.world.slopeLeft},
        {"--slope-right", &o.world.slopeRight}, {"--best-focus", &o.world.bestFocus},
        {"--backlash", &o.world.backlash},      {"--seeing-px", &o.world.seeingPx}};
    if (withRange) {
        numbers["--half-width"] = &o.halfWidth;
        numbers["--increment"] = &o.increment;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--sim-mode") {
            o.simMode = true;
            continue;
        }
        const bool known = flag == "--runs" || flag == "--seed" || numbers.count(flag) != 0;
        if (!known) usage("unknown flag " + flag);
        if (i + 1 >= argc) usage("missing value for " + flag);
        const double v = number(flag, argv[++i]);
        if (flag == "--runs") {
            if (v < 1 || v != std::floor(v)) usage("--runs must be a whole number above 0");
            o.runs = static_cast<int>(v);
        } else if (flag == "--seed") {
            if (v < 0 || v != std::floor(v)) usage("--seed must be a whole number");
            o.world.seed = static_cast<uint64_t>(v);
        } else {
            *numbers.at(flag) = v;
        }
    }
    // A NaN slope on one side and a number on the other is refused; both NaN passes.
    if (std::isnan(o.world.slopeLeft) != std::isnan(o.world.slopeRight))
        usage("--slope-left and --slope-right go together");
    if (!std::isnan(o.world.slopeLeft) && (o.world.slopeLeft >= 0 || o.world.slopeRight <= 0))
        usage("--slope-left must be negative and --slope-right positive");
    if (o.world.focalRatio <= 0 || o.world.seeingPx <= 0 || o.world.backlash < 0 ||
        o.world.bestFocus < 3500)
        usage("the world's values are out of range");
    // Half width 400 with increment 25 passes; increment 900 with half width 400 fails, since 900
    // exceeds 800.
    if (o.halfWidth < 1 || o.increment < 1 || o.halfWidth != std::floor(o.halfWidth) ||
        o.increment != std::floor(o.increment) || o.increment > 2 * o.halfWidth)
        usage(
            "--half-width and --increment must be whole numbers, the increment at most the "
            "range");
    return o;
}

void BenchServices::AddToLog(const QString& text) {
    // The environment is read once, on the first log line of the process.
    static const bool verbose = std::getenv("VCURVE_BENCH_LOG") != nullptr;
    if (verbose) std::fprintf(stderr, "%s\n", qPrintable(text));
    if (onLog) onLog(text);
}

// An empty stored value counts as missing, and the default is stored. A first read with default
// "5" stores "5", so a later read with default "7" still returns "5".
QString BenchServices::GetProfileValue(const QString& name, const QString& defaultValue) {
    QString v = settings.value(name);
    if (v.isEmpty()) settings[name] = v = defaultValue;
    return v;
}

void BenchServices::Pump() {
    vb::DoEvents();
}

namespace {

// Points the programs' paths at the temporary home, so the System file, logs and images are
// written there. It shows the main window before installing the focus engine on it.
void SetUpPrograms(const QTemporaryDir& home, BenchServices& services) {
    vb::DialogScript::SetScripted(true);
    vb::Clock::Instance().UseVirtualTime(QDateTime(QDate(2026, 3, 14), QTime(21, 0, 0)));
    InstallServices(&services);
    ascom::RegisterUtil();
    objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    sim::RegisterComponents();
    lngMainUnloadMode = kMainRunsNormally;
    strDataFolder = home.path();
    strSystemPath = home.path() + "/";
    strSystemFileName = "BenchSystem.ini";
    strSystemName = "BenchSystem";
    strSystemIniFile = strSystemPath + strSystemFileName;
    services.settings["System Path"] = strSystemPath;
    services.settings["System Name"] = strSystemFileName;
    strLogPath = QDir(home.path()).filePath("logs");
    strImagePath = QDir(home.path()).filePath("images");
    frmMain& m = vb::Form<frmMain>();
    m.Show();
    InstallFocusEngine(m);
}

}  // namespace

// The environment is set before the QApplication exists, so Qt reads the offscreen platform and
// the private folders. home_ is declared before app_, so it is constructed first and destroyed
// last.
BenchProgram::BenchProgram(int& argc, char** argv) {
    setenv("HOME", qPrintable(home_.path()), 1);
    for (const char* v :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        setenv(v, qPrintable(home_.filePath(v)), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QApplication>(argc, argv);
    vb::UseClassicNumbers();  // as the programs do
    SetUpPrograms(home_, services);
}

BenchProgram::~BenchProgram() {
    // Uninstalls the services before the members go, so nothing reaches the services through the
    // programs after this object is gone.
    InstallServices(nullptr);
}

// Runs get different but reproducible seeds: the same base seed and index always give the same
// run.
uint64_t RunSeed(const Options& o, int index) {
    return sim::MixSeed(o.world.seed, static_cast<uint64_t>(index));
}

double Uniform(uint64_t seed, uint64_t stream) {
    sim::Rng rng(sim::MixSeed(seed, stream));
    // The top 53 bits of a 64-bit draw times 2^-53 fall in [0, 1). All ones gives (2^53-1)/2^53,
    // just under 1. Different streams give separate draws from one seed.
    return static_cast<double>(rng.Next() >> 11) * 0x1.0p-53;
}

RunWorld PrepareRun(const Options& o, int index, bool in, double start, BenchServices& services) {
    RunWorld w;
    w.setup = o.world;
    w.setup.seed = RunSeed(o, index);
    w.setup.travelCentredOnFocus = o.simMode;
    sim::WorldConfig config = focusworld::MakeWorld(w.setup, w.curve);
    // The best focus drifts with the temperature as the observatory's does by default.
    config.focus.bestFocusStepsPerDegC = sim::FocusParams{}.bestFocusStepsPerDegC;
    config.tempDriftCPerHour = sim::WorldConfig{}.tempDriftCPerHour;
    ResetFocuserLink();
    ResetCameraLink();
    sim::ResetObservatory(config);
    w.cfzSteps = focusworld::CriticalFocusZoneSteps(w.setup, w.curve);
    const double exposure = focusworld::PointAtAnIsolatedStar();
    sim::World::Instance().SetFocuserPosition(std::round(start));
    focusworld::ConnectSimulatedDevices();

    // A fresh System file: each run's record is the only one.
    QFile file(strSystemIniFile);
    // If the file cannot be opened, the previous run's contents stay.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("[Config]\r\n[User]\r\nFocusRoutineFailTimer=2\r\n[System]\r\n[Data]\r\n");
    file.close();

    // The focuser's slack taken up in the run's direction, as a user with a focuser that has
    // backlash sets it (with room to spare): every move, the final focus run's last one
    // included, ends moving the way the curve is measured, which the truth assumes.
    services.settings["FocuserBacklashEnabled"] = "1";
    // The steps are twice the world's backlash, rounded: 30.4 gives 61. An inward run uses
    // direction "0" and an outward run "1".
    services.settings["FocuserBacklashSteps"] = QString::number(std::lround(2 * o.world.backlash));
    services.settings["FocuserBacklashDirection"] = in ? "0" : "1";

    frmMain& m = vb::Form<frmMain>();
    m.boolFormLoaded = false;
    GetSystemData(strSystemPath, strSystemFileName);
    m.boolFormLoaded = true;
    focusworld::RunSetup run;
    // The exposure is rounded to hundredths with a floor of 0.1: 1.237 gives 1.24, and 0.034 gives
    // 0.03, raised to 0.1.
    run.exposureSec = std::max(0.1, std::round(exposure * 100) / 100);
    run.in = in;
    focusworld::FillMainWindow(m, w.curve, run);
    // Clears the star centre, the focus and V-curve state and the stop flag, so nothing from the
    // previous run carries over.
    sngStarXCenter = sngStarYCenter = 0;
    ResetFocusState();
    ResetVCurveState();
    services.stop = false;
    boolSimulationMode = o.simMode;
    return w;
}

void EndRun() {
    if (vb::Forms::IsLoaded("frmVCurve")) vb::Form<frmVCurve>().Unload();
    boolSimulationMode = false;
    ResetFocuserLink();
    ResetCameraLink();
}

// A central difference over one step: hfd(x+0.5) minus hfd(x-0.5).
double CurveTruth::Slope(double x) const {
    const double h = 0.5;
    return (hfd(x + h) - hfd(x - h)) / (2 * h);
}

// The tangent at x crosses HFD 0 at x - hfd(x)/slope(x). With low 3100, HFD 20, slope -0.05, the
// crossing is 3500. With high 3900, HFD 20, slope 0.05, it is also 3500, so the PID is 0.
double CurveTruth::TangentPid(double low, double high) const {
    return (low - hfd(low) / Slope(low)) - (high - hfd(high) / Slope(high));
}

// An outward run shifts the curve by the focuser's backlash. The HFD lambda looks the world up at
// each call, so it reflects whichever world is current then.
CurveTruth WorldTruth(double tempC, bool out) {
    const sim::World& world = sim::World::Instance();
    const double shift = out ? world.Config().focuser.backlashSteps : 0;
    CurveTruth t;
    t.bestFocus = world.Focus().BestFocus(tempC) + shift;
    t.hfd = [shift, tempC](double x) {
        return sim::World::Instance().Focus().HfdPx(x - shift, tempC);
    };
    return t;
}

CurveTruth SimulatedTruth(double centre) {
    CurveTruth t;
    t.bestFocus = centre;
    // The HFD is twice the simulator's HFR, measured about the centre.
    t.hfd = [centre](double x) { return 2 * SimulatedHFRCurve(x - centre); };
    return t;
}

// Reads both text boxes, so the run's direction does not change which end is low.
void RunRange(double& low, double& high) {
    const frmVCurve& v = vb::Form<frmVCurve>();
    const double initial = v.txtInitialFocusPosition->Text().toDouble();
    const double final = v.txtFinalFocusPosition->Text().toDouble();
    low = std::min(initial, final);
    high = std::max(initial, final);
}

FigureErrors CompareWithTruth(const LearnedFigures& learned, const CurveTruth& truth) {
    double low = 0, high = 0;
    RunRange(low, high);
    const double left = truth.Slope(low), right = truth.Slope(high);
    FigureErrors e;
    e.focus = learned.focus - truth.bestFocus;
    // Percent of the true slope's magnitude: true left -0.05 with learned -0.055 gives -10. A
    // learned figure of NaN makes its error NaN.
    e.leftSlopePct = 100 * (learned.leftSlope - left) / std::fabs(left);
    e.rightSlopePct = 100 * (learned.rightSlope - right) / std::fabs(right);
    e.pid = learned.pid - truth.TangentPid(low, high);
    return e;
}

// The frame count and virtual clock are captured at construction, so the meter is made just before
// the run it measures.
RunMeter::RunMeter()
    : frames_(static_cast<double>(sim::World::Instance().FramesRendered())),
      startMs_(vb::Clock::Instance().NowMs()) {}

double RunMeter::Exposures() const {
    return static_cast<double>(sim::World::Instance().FramesRendered()) - frames_;
}

double RunMeter::Seconds() const {
    return (vb::Clock::Instance().NowMs() - startMs_) / 1000;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double rank = p * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(rank));
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - static_cast<double>(lo));
}

// Keeps the sign of the largest magnitude: {-3, 2} gives -3. On a tie the first is kept; an empty
// vector gives NaN.
double Worst(const std::vector<double>& v) {
    double worst = NAN;
    for (double x : v)
        if (std::isnan(worst) || std::fabs(x) > std::fabs(worst)) worst = x;
    return worst;
}

// A comma goes before every entry after the first, and Text() adds the braces. For example, 3 with
// 0 decimals is written as 3.
JsonLine& JsonLine::Add(const char* key, double value, int decimals) {
    char number[64] = "null";
    if (std::isfinite(value)) std::snprintf(number, sizeof number, "%.*f", decimals, value);
    if (!text_.empty()) text_ += ",";
    text_ += std::string("\"") + key + "\":" + number;
    return *this;
}

// The environment is read once. Each row gives the position, the measured HFD (twice the HFR), the
// true HFD, and their difference, marked when the position was rejected.
void PrintPoints(const CurveTruth& truth) {
    static const bool wanted = std::getenv("VCURVE_BENCH_POINTS") != nullptr;
    if (!wanted) return;
    const frmVCurve& v = vb::Form<frmVCurve>();
    for (const vcurve::VCurvePoint& p : v.VCurveData) {
        const bool rejected = std::find(v.BadVCurvePositions.begin(), v.BadVCurvePositions.end(),
                                        p.position) != v.BadVCurvePositions.end();
        std::fprintf(stderr, "%8d %9.3f %9.3f %8.3f%s\n", p.position, 2 * p.hfr,
                     truth.hfd(p.position), 2 * p.hfr - truth.hfd(p.position),
                     rejected ? " rejected" : "");
    }
}

LearnedFigures ReadLearnedFigures() {
    frmVCurve& v = vb::Form<frmVCurve>();
    // Text that does not parse as a number becomes NaN, so an empty box reads as NaN.
    auto number = [](const vb::VbTextBox* box) {
        bool ok = false;
        const double x = box->Text().toDouble(&ok);
        return ok ? x : NAN;
    };
    LearnedFigures f;
    f.focus = number(v.txtFocusPosition);
    f.leftSlope = number(v.txtLeftSlope);
    f.rightSlope = number(v.txtRightSlope);
    f.pid = number(v.txtPosIntDifference);
    // A set counts each rejected position once, however often it was listed.
    QSet<int32_t> rejected;
    for (const int32_t p : v.BadVCurvePositions) rejected.insert(p);
    f.rejected = static_cast<int>(rejected.size());
    return f;
}

}  // namespace vbench
