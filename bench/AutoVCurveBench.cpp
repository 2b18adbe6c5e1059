// Automatic V-curve runs in virtual time: N seeded runs of the V-curve window's AutoVcurve3,
// each starting within 100 steps of the world's best focus, the directions taking turns, on
// the manual-run benchmark's command-line world. Compares the learned focus, slopes (at the
// range's ends) and PID with the world's truth at the pressed run's middle temperature, and
// the final focus run's best focus with the truth when it ended, all in reported positions.
// In simulation mode the truth is the built-in simulator's centre of each stage: the range's
// centre for the learned figures, the focus run's simulated best focus for the final one.
// Prints a table and, as its last line, one JSON object: the learned figures' errors over the
// runs that learned them, the exposures, time and final focus over the completed runs (both
// flags the guided procedures judge by set).
//
// Usage: auto_vcurve_bench [--runs N] [--seed S] [--focal-ratio F] [--slope-left L]
//                          [--slope-right R] [--best-focus B] [--backlash K] [--seeing-px P]
//                          [--sim-mode]
// Defaults: 20 runs, the focus-run benchmark's world.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/frmMain.h"
#include "bench/VCurveBenchWorld.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "focus/modStartPosition.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

namespace {

constexpr double kMaxStartOffset = 100;
// Room for the star at the range's ends (HFD about 40).
constexpr int kSubFrameWidth = 160;

struct RunResult {
    bool ok = false;
    double start = 0;
    double exposures = 0, virtualSeconds = 0;
    vbench::FigureErrors errors;
    double finalError = NAN;  // steps, the final focus run's best focus minus true
};

RunResult OneRun(const vbench::Options& o, int index, vbench::BenchServices& services,
                 double& cfz) {
    const uint64_t seed = vbench::RunSeed(o, index);
    const bool in = index % 2 == 1;
    const double start =
        std::round(o.world.bestFocus + kMaxStartOffset * (2 * vbench::Uniform(seed, 1) - 1));
    const vbench::RunWorld w = vbench::PrepareRun(o, index, in, start, services);
    cfz = w.cfzSteps;
    frmMain& m = vb::Form<frmMain>();
    m.txtSubFrameWidth->SetText(QString::number(kSubFrameWidth));
    frmVCurve& v = vb::Form<frmVCurve>();
    v.Show();

    double runStartTemp = NAN, runEndTemp = NAN, finalTemp = NAN;
    // The centre the pressed run simulates its curve about (the final focus run's best focus
    // replaces the window's centre afterwards).
    double runCentre = NAN;
    services.onLog = [&](const QString& line) {
        const double t = sim::World::Instance().TemperatureC();
        if (line == "Start VCurve Sequence") {
            runStartTemp = t;
            runCentre = std::nearbyint(v.txtCenter->Text().toDouble());
        }
        if (line == "VCurve Sequence Complete") runEndTemp = t;
        if (line == "Auto VCurve Sequence complete") finalTemp = t;
    };
    const vbench::RunMeter meter;
    // The flags as the guided procedures leave them before the call.
    boolOperationFailed = false;
    boolVCurveSequenceDone = false;
    boolVCurveRunOK = false;
    v.AutoVcurve3();
    services.onLog = nullptr;
    services.stop = false;

    RunResult r;
    r.start = start;
    r.ok = boolVCurveRunOK && boolVCurveSequenceDone;
    r.virtualSeconds = meter.Seconds();
    r.exposures = meter.Exposures();
    const vbench::CurveTruth truth = o.simMode
                                         ? vbench::SimulatedTruth(runCentre)
                                         : vbench::WorldTruth((runStartTemp + runEndTemp) / 2, !in);
    vbench::PrintPoints(truth);
    r.errors = vbench::CompareWithTruth(vbench::ReadLearnedFigures(), truth);
    const double trueFinal =
        o.simMode ? lngSimBestFocus : vbench::WorldTruth(finalTemp, !in).bestFocus;
    bool ok = false;
    const double bestFocus = m.txtBestFocus->Text().toDouble(&ok);
    r.finalError = ok ? bestFocus - trueFinal : NAN;
    vbench::EndRun();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const vbench::Options o = vbench::ParseOptions("auto_vcurve_bench", argc, argv, false);
    vbench::BenchProgram program(argc, argv);

    std::vector<double> exposures, seconds, focus, focusCfz, left, right, pid, final, finalCfz;
    int completed = 0;
    double cfz = 0;
    std::printf("%4s %4s %3s %6s %6s %9s %9s %8s %8s %8s %9s %9s\n", "run", "ok", "dir", "start",
                "frames", "virtual_s", "focus_err", "left_%", "right_%", "pid_err", "final_err",
                "final_cfz");
    for (int i = 0; i < o.runs; ++i) {
        const RunResult r = OneRun(o, i, program.services, cfz);
        std::printf("%4d %4s %3s %6.0f %6.0f %9.0f %9.1f %8.2f %8.2f %8.2f %9.1f %9.3f\n", i + 1,
                    r.ok ? "yes" : "no", i % 2 == 1 ? "in" : "out", r.start, r.exposures,
                    r.virtualSeconds, r.errors.focus, r.errors.leftSlopePct, r.errors.rightSlopePct,
                    r.errors.pid, r.finalError, r.finalError / cfz);
        std::fflush(stdout);
        // The learned figures of every run that learned them, whatever its final focus did.
        if (std::isfinite(r.errors.focus) && std::isfinite(r.errors.pid)) {
            focus.push_back(std::fabs(r.errors.focus));
            focusCfz.push_back(std::fabs(r.errors.focus) / cfz);
            left.push_back(std::fabs(r.errors.leftSlopePct));
            right.push_back(std::fabs(r.errors.rightSlopePct));
            pid.push_back(std::fabs(r.errors.pid));
        }
        if (!r.ok) continue;
        ++completed;
        exposures.push_back(r.exposures);
        seconds.push_back(r.virtualSeconds);
        final.push_back(std::fabs(r.finalError));
        finalCfz.push_back(std::fabs(r.finalError) / cfz);
    }
    using vbench::Percentile;
    using vbench::Worst;
    std::printf("\ncompleted %d of %d; critical focus zone %.1f steps%s\n", completed, o.runs, cfz,
                o.simMode ? " (the world's optics, for scale)" : "");
    std::printf("learned figures of %zu runs; exposures, time and final focus of the completed\n",
                focus.size());
    std::printf("exposures: median %.0f, most %.0f; virtual time: median %.0f s, most %.0f s\n",
                Percentile(exposures, 0.5), Worst(exposures), Percentile(seconds, 0.5),
                Worst(seconds));
    std::printf(
        "learned focus error steps: median %.1f, worst %.1f; in CFZ: median %.3f, worst "
        "%.3f\n",
        Percentile(focus, 0.5), Worst(focus), Percentile(focusCfz, 0.5), Worst(focusCfz));
    std::printf("slope error %%: left median %.2f, worst %.2f; right median %.2f, worst %.2f\n",
                Percentile(left, 0.5), Worst(left), Percentile(right, 0.5), Worst(right));
    std::printf("PID error steps: median %.2f, worst %.2f\n", Percentile(pid, 0.5), Worst(pid));
    std::printf(
        "final focus error steps: median %.1f, worst %.1f; in CFZ: median %.3f, worst "
        "%.3f\n",
        Percentile(final, 0.5), Worst(final), Percentile(finalCfz, 0.5), Worst(finalCfz));
    vbench::JsonLine json;
    json.Add("runs", o.runs, 0)
        .Add("completed", completed, 0)
        .Add("cfz_steps", cfz, 2)
        .Add("median_exposures", Percentile(exposures, 0.5), 1)
        .Add("worst_exposures", Worst(exposures), 0)
        .Add("median_virtual_s", Percentile(seconds, 0.5), 1)
        .Add("worst_virtual_s", Worst(seconds), 1)
        .Add("median_focus_err_steps", Percentile(focus, 0.5), 2)
        .Add("worst_focus_err_steps", Worst(focus), 2)
        .Add("median_focus_err_cfz", Percentile(focusCfz, 0.5), 4)
        .Add("worst_focus_err_cfz", Worst(focusCfz), 4)
        .Add("median_left_slope_err_pct", Percentile(left, 0.5), 3)
        .Add("worst_left_slope_err_pct", Worst(left), 3)
        .Add("median_right_slope_err_pct", Percentile(right, 0.5), 3)
        .Add("worst_right_slope_err_pct", Worst(right), 3)
        .Add("median_pid_err_steps", Percentile(pid, 0.5), 3)
        .Add("worst_pid_err_steps", Worst(pid), 3)
        .Add("median_final_err_steps", Percentile(final, 0.5), 2)
        .Add("worst_final_err_steps", Worst(final), 2)
        .Add("median_final_err_cfz", Percentile(finalCfz, 0.5), 4)
        .Add("worst_final_err_cfz", Worst(finalCfz), 4);
    std::printf("%s\n", json.Text().c_str());
    return 0;
}
