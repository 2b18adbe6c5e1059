// Focus kept through a drifting night on the simulated observatory in virtual time: the
// focus runs' world whose best focus moves with a falling temperature, run twice from the same
// start. First the temperature-data wizard through its screens (data every 10 minutes, the auto
// stop after the night), whose focus runs' pairs in the temperature log file give the learned
// drift; then, from a completed focus run at the night's start, the focus monitor with its
// defaults, its stop set to the night's end, until the night ends, the optics' true star HFD
// taken every virtual minute. Prints a
// table and, as its last line, one JSON object.
//
// Usage: focus_drift_bench [--hours H] [--seed S] [--drift-steps-per-degree D]
//                          [--temperature-rate R] [--seeing-jitter J]

#include <QDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/modUtilitySystem.h"
#include "bench/VCurveBenchWorld.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusState.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/SystemTimers.h"
#include "tests/support/TempLogPairs.h"
#include "tests/wizards/DriftingNight.h"
#include "tests/wizards/MonitorNight.h"
#include "wizards/frmMonitorFocusWizard.h"
#include "wizards/frmTempCompWizard.h"
#include "wizards/frmTempLog.h"

namespace {

constexpr const char* kUsage =
    "usage: focus_drift_bench [--hours H] [--seed S] [--drift-steps-per-degree D] "
    "[--temperature-rate R] [--seeing-jitter J]";
// The wizard's data interval, minutes, and how far past the night its run may go, hours.
constexpr const char* kDataIntervalMinutes = "10";
constexpr double kWizardOverrunHours = 2;
constexpr double kMsPerHour = 3600e3;
constexpr double kSampleMs = 60000;  // the truth is taken every virtual minute

struct Options {
    double hours = 6;
    driftnight::NightSetup night;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "focus_drift_bench: %s\n%s\n", problem.c_str(), kUsage);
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
    o.night.world.seeingJitter = 0.03;
    o.night.driftStepsPerDegree = -12;
    o.night.temperatureRate = -0.8;
    std::map<std::string, double*> numbers{
        {"--hours", &o.hours},
        {"--drift-steps-per-degree", &o.night.driftStepsPerDegree},
        {"--temperature-rate", &o.night.temperatureRate},
        {"--seeing-jitter", &o.night.world.seeingJitter}};
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--seed") {
            if (i + 1 >= argc) Usage("missing value for " + flag);
            const double seed = Number(flag, argv[++i]);
            if (seed < 0 || seed != std::floor(seed) || seed > 9007199254740992.0)
                Usage("--seed must be a whole number of at least 0");
            o.night.world.seed = static_cast<uint64_t>(seed);
        } else if (auto it = numbers.find(flag); it != numbers.end()) {
            if (i + 1 >= argc) Usage("missing value for " + flag);
            *it->second = Number(flag, argv[++i]);
        } else {
            Usage("unknown flag " + flag);
        }
    }
    if (o.hours <= 0 || o.hours > 24) Usage("--hours must be above 0 and at most 24");
    if (o.night.world.seeingJitter < 0 || o.night.world.seeingJitter > 0.5)
        Usage("--seeing-jitter must be from 0 to 0.5");
    if (std::fabs(o.night.temperatureRate) > 20 || std::fabs(o.night.driftStepsPerDegree) > 500)
        Usage("the world's values are out of range");
    return o;
}

// A fresh System file, loaded into the main window; the log files in a folder of their own.
void FreshSystemAndLogs(const QString& logFolder) {
    QFile::remove(strSystemIniFile);
    EnsureSystemFile(strSystemPath, strSystemFileName);
    frmMain& m = vb::Form<frmMain>();
    m.boolFormLoaded = false;
    GetSystemData(strSystemPath, strSystemFileName);
    m.boolFormLoaded = true;
    ResetLogModule();
    strLogPath = logFolder;
    QDir().mkpath(logFolder);
}

// The night's start: the clock, the world and the devices as at the first part's start.
driftnight::Night StartOver(const Options& o, const QDateTime& start, const QString& logFolder) {
    win::KillAllTimers();
    ResetFocuserLink();
    ResetCameraLink();
    ResetFocusState();
    vb::Clock::Instance().UseVirtualTime(start);
    FreshSystemAndLogs(logFolder);
    driftnight::Night night = driftnight::StartNight(o.night);
    OpenTempLogFile(strLogPath);
    return night;
}

void AdvanceUntil(double endMs, const std::function<bool()>& done = {}) {
    while (vb::Clock::Instance().NowMs() < endMs && !(done && done()))
        vb::Clock::Instance().Advance(std::min(10000.0, endMs - vb::Clock::Instance().NowMs()));
}

struct WizardPart {
    std::vector<kvtest::TempFocusPair> pairs;
    std::optional<double> slope;
    bool completed = false;
    double virtualSeconds = 0;
};

WizardPart RunWizard(const Options& o, const QDateTime& start, const QString& folder) {
    StartOver(o, start, folder);
    const double t0 = vb::Clock::Instance().NowMs();
    frmTempCompWizard& w = vb::Form<frmTempCompWizard>();
    w.Show();
    while (w.IsLoaded() && w.lngStep < 8) {
        if (w.lngStep == 3) w.txtLongInterval->SetText(kDataIntervalMinutes);
        if (w.lngStep == 7) w.txtAutoStop->SetText(QString::fromStdString(vb::NumberText(o.hours)));
        const int before = w.lngStep;
        w.cmdNext->SetValue(true);
        if (w.lngStep == before) break;  // the test run found no star
    }
    WizardPart part;
    part.completed = w.IsLoaded() && w.lngStep == 8;
    AdvanceUntil(t0 + (o.hours + kWizardOverrunHours) * kMsPerHour, [&] { return !w.IsLoaded(); });
    if (w.IsLoaded()) w.Unload();
    part.completed = part.completed && strTempLogText.contains("Temp comp. completed");
    part.virtualSeconds = (vb::Clock::Instance().NowMs() - t0) / 1000;
    part.pairs = kvtest::ReadTempLogPairs(strTempLogFileName.toStdString());
    part.slope = kvtest::FocusSlopePerDegree(part.pairs);
    vb::Form<frmTempLog>().Unload();
    return part;
}

struct MonitorPart {
    std::vector<double> hfds;  // the optics' true star HFD, pixels, every minute
    int withinCfz = 0;
    int refocuses = 0;
    double seeingHfd = 0;
    double virtualSeconds = 0;
};

MonitorPart RunMonitor(const Options& o, const QDateTime& start, const QString& folder) {
    const driftnight::Night night = StartOver(o, start, folder);
    MonitorPart part;
    sim::World& world = sim::World::Instance();
    part.seeingHfd = world.Focus().Hfd0Px();
    const double t0 = vb::Clock::Instance().NowMs();
    const double end = t0 + o.hours * kMsPerHour;
    // The truth every virtual minute, also inside the program's waits.
    std::function<void()> sample = [&] {
        const double t = world.TemperatureC(), x = world.FocuserPosition();
        part.hfds.push_back(world.Focus().HfdPx(x, t));
        if (std::fabs(x - world.Focus().BestFocus(t)) <= night.cfzSteps) ++part.withinCfz;
        if (vb::Clock::Instance().NowMs() + kSampleMs <= end)
            vb::Clock::Instance().CallAfter(kSampleMs, sample);
    };
    // A completed focus run at the night's start, then the monitor with its defaults.
    vb::Form<frmMain>().cmdExpose2->SetValue(true);
    vb::Clock::Instance().CallAt(vb::Clock::Instance().NowMs(), sample);
    frmMonitorFocusWizard& m = vb::Form<frmMonitorFocusWizard>();
    monitornight::MonitorTheNight(m, o.hours);
    AdvanceUntil(end);
    part.refocuses = m.RefocusCount();
    m.cmdSuspend->SetValue(true);
    m.Unload();
    part.virtualSeconds = (vb::Clock::Instance().NowMs() - t0) / 1000;
    return part;
}

std::string JsonNumber(double v, const char* format) {
    if (!std::isfinite(v)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    vbench::BenchProgram program(argc, argv);
    const QDateTime start = vb::Clock::Instance().Now();
    const QString home = QDir::homePath();

    const WizardPart wizard = RunWizard(o, start, QDir(home).filePath("logs-wizard"));
    const MonitorPart monitor = RunMonitor(o, start, QDir(home).filePath("logs-monitor"));

    const double median = vbench::Percentile(monitor.hfds, 0.5);
    const double p95 = vbench::Percentile(monitor.hfds, 0.95);
    const double fraction =
        monitor.hfds.empty() ? NAN : double(monitor.withinCfz) / double(monitor.hfds.size());
    const double learned = wizard.slope.value_or(NAN);
    std::printf(
        "night: %.1f h, seed %llu, drift %.2f steps/degree, temperature %.2f degrees/h, "
        "seeing jitter %.3f\n",
        o.hours, static_cast<unsigned long long>(o.night.world.seed), o.night.driftStepsPerDegree,
        o.night.temperatureRate, o.night.world.seeingJitter);
    std::printf("\n%-34s %12s\n", "temperature-data wizard", "");
    std::printf("%-34s %12s\n", "completed at its stop", wizard.completed ? "yes" : "no");
    std::printf("%-34s %12zu\n", "pairs", wizard.pairs.size());
    std::printf("%-34s %12.2f\n", "learned steps per degree", learned);
    std::printf("%-34s %12.0f\n", "virtual seconds", wizard.virtualSeconds);
    std::printf("\n%-34s %12s\n", "focus monitor", "");
    std::printf("%-34s %12d\n", "refocuses", monitor.refocuses);
    std::printf("%-34s %12.3f\n", "seeing disc HFD (px)", monitor.seeingHfd);
    std::printf("%-34s %12.3f\n", "median true HFD (px)", median);
    std::printf("%-34s %12.3f\n", "p95 true HFD (px)", p95);
    std::printf("%-34s %12.3f\n", "fraction within one CFZ", fraction);
    std::printf("%-34s %12zu\n", "minutes sampled", monitor.hfds.size());
    std::printf("%-34s %12.0f\n\n", "virtual seconds", monitor.virtualSeconds);
    std::printf(
        "{\"refocus_count\":%d,\"median_hfd_px\":%s,\"p95_hfd_px\":%s,\"fraction_within_cfz\":%s,"
        "\"learned_steps_per_degree\":%s,\"pairs\":%zu,\"virtual_s\":%s}\n",
        monitor.refocuses, JsonNumber(median, "%.3f").c_str(), JsonNumber(p95, "%.3f").c_str(),
        JsonNumber(fraction, "%.4f").c_str(), JsonNumber(learned, "%.3f").c_str(),
        wizard.pairs.size(),
        JsonNumber(wizard.virtualSeconds + monitor.virtualSeconds, "%.1f").c_str());
    return 0;
}
