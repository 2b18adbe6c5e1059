// Manual V-curve runs in virtual time: N seeded runs through the V-curve window's Run button,
// each centred within 50 steps of the world's best focus (in simulation mode at the built-in
// simulator's centre, 3500), the directions taking turns. Compares the learned focus, slopes
// and PID with the world's truth at the run's middle temperature, in reported positions.
// Prints a table and, as its last line, one JSON object with the median and worst errors.
//
// Usage: vcurve_run_bench [--runs N] [--seed S] [--focal-ratio F] [--slope-left L]
//                         [--slope-right R] [--best-focus B] [--backlash K] [--seeing-px P]
//                         [--half-width W] [--increment I] [--sim-mode]
// Defaults: 20 runs, half width 400, increment 25, the focus-run benchmark's world.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/frmMain.h"
#include "bench/VCurveBenchWorld.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

namespace {

constexpr double kSimulatedCentre = 3500;
constexpr double kMaxCentreOffset = 50;

struct RunResult {
    bool ok = false;
    double centre = 0;
    vbench::FigureErrors errors;
    int rejected = 0;
    double exposures = 0, virtualSeconds = 0;
};

// A sub-frame that holds the star at the range's far ends.
int SubFrameWidth(const vbench::RunWorld& w, const vbench::Options& o) {
    const double reach = o.halfWidth + kMaxCentreOffset + o.world.backlash;
    const double slope = std::max(std::fabs(w.curve.leftSlope), w.curve.rightSlope);
    const double hfd = std::hypot(w.curve.hfd0Px, slope * reach);
    return static_cast<int>(std::clamp(std::ceil(4.5 * hfd / 10) * 10, 60.0, 990.0));
}

RunResult OneRun(const vbench::Options& o, int index, vbench::BenchServices& services,
                 double& cfz) {
    const uint64_t seed = vbench::RunSeed(o, index);
    const bool in = index % 2 == 1;
    const double offset = kMaxCentreOffset * (2 * vbench::Uniform(seed, 1) - 1);
    // Centred about the best focus as the run's direction reports it.
    const double centre =
        o.simMode ? kSimulatedCentre
                  : std::round(o.world.bestFocus + (in ? 0 : o.world.backlash) + offset);
    const vbench::RunWorld w = vbench::PrepareRun(o, index, in, centre, services);
    cfz = w.cfzSteps;
    frmMain& m = vb::Form<frmMain>();
    m.txtSubFrameWidth->SetText(QString::number(SubFrameWidth(w, o)));
    if (o.simMode) {
        ResetFocuserLink();
        m.txtFocuserPosition->SetText(QString::number(centre));
    }

    frmVCurve& v = vb::Form<frmVCurve>();
    v.Show();
    v.optCenterNHalfWidth->SetValue(true);
    v.txtCenter->SetText(QString::number(centre));
    v.txtHalfWidth->SetText(QString::number(o.halfWidth));
    v.txtIncrement->SetText(QString::number(o.increment));
    vb::Clock::Instance().Advance(2000);
    // Without a focuser connected (simulation mode) a new centre derives nothing, and the
    // window's own half width and increment written again raise no change: derive them here.
    v.UpdatePositionControl();

    double startTemp = NAN, endTemp = NAN;
    services.onLog = [&](const QString& line) {
        if (line == "Start VCurve Sequence") startTemp = sim::World::Instance().TemperatureC();
        if (line == "VCurve Sequence Complete") endTemp = sim::World::Instance().TemperatureC();
    };
    const vbench::RunMeter meter;
    v.cmdStartVSequence->SetValue(true);
    services.onLog = nullptr;

    RunResult r;
    r.centre = centre;
    r.ok = boolVCurveRunOK;
    r.virtualSeconds = meter.Seconds();
    r.exposures = meter.Exposures();
    const vbench::LearnedFigures learned = vbench::ReadLearnedFigures();
    r.rejected = learned.rejected;
    const vbench::CurveTruth truth = o.simMode ? vbench::SimulatedTruth(centre)
                                               : vbench::WorldTruth((startTemp + endTemp) / 2, !in);
    vbench::PrintPoints(truth);
    r.errors = vbench::CompareWithTruth(learned, truth);
    vbench::EndRun();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const vbench::Options o = vbench::ParseOptions("vcurve_run_bench", argc, argv, true);
    vbench::BenchProgram program(argc, argv);

    std::vector<double> focus, focusCfz, left, right, pid, rejected;
    int completed = 0;
    double cfz = 0;
    std::printf("%4s %4s %3s %7s %9s %8s %9s %9s %8s %8s %6s %9s\n", "run", "ok", "dir", "centre",
                "focus_err", "err_cfz", "left_%", "right_%", "pid_err", "rejected", "frames",
                "virtual_s");
    for (int i = 0; i < o.runs; ++i) {
        const RunResult r = OneRun(o, i, program.services, cfz);
        std::printf("%4d %4s %3s %7.0f %9.1f %8.3f %9.2f %9.2f %8.2f %8d %6.0f %9.0f\n", i + 1,
                    r.ok ? "yes" : "no", i % 2 == 1 ? "in" : "out", r.centre, r.errors.focus,
                    r.errors.focus / cfz, r.errors.leftSlopePct, r.errors.rightSlopePct,
                    r.errors.pid, r.rejected, r.exposures, r.virtualSeconds);
        std::fflush(stdout);
        if (!r.ok) continue;
        ++completed;
        focus.push_back(std::fabs(r.errors.focus));
        focusCfz.push_back(std::fabs(r.errors.focus) / cfz);
        left.push_back(std::fabs(r.errors.leftSlopePct));
        right.push_back(std::fabs(r.errors.rightSlopePct));
        pid.push_back(std::fabs(r.errors.pid));
        rejected.push_back(r.rejected);
    }
    std::printf("\ncompleted %d of %d; critical focus zone %.1f steps%s\n", completed, o.runs, cfz,
                o.simMode ? " (the world's optics, for scale)" : "");
    std::printf("focus error steps: median %.1f, worst %.1f; in CFZ: median %.3f, worst %.3f\n",
                vbench::Percentile(focus, 0.5), vbench::Worst(focus),
                vbench::Percentile(focusCfz, 0.5), vbench::Worst(focusCfz));
    std::printf("slope error %%: left median %.2f, worst %.2f; right median %.2f, worst %.2f\n",
                vbench::Percentile(left, 0.5), vbench::Worst(left), vbench::Percentile(right, 0.5),
                vbench::Worst(right));
    std::printf(
        "PID error steps: median %.2f, worst %.2f; rejected points: median %.0f, worst "
        "%.0f\n",
        vbench::Percentile(pid, 0.5), vbench::Worst(pid), vbench::Percentile(rejected, 0.5),
        vbench::Worst(rejected));
    vbench::JsonLine json;
    json.Add("runs", o.runs, 0)
        .Add("completed", completed, 0)
        .Add("cfz_steps", cfz, 2)
        .Add("median_focus_err_steps", vbench::Percentile(focus, 0.5), 2)
        .Add("worst_focus_err_steps", vbench::Worst(focus), 2)
        .Add("median_focus_err_cfz", vbench::Percentile(focusCfz, 0.5), 4)
        .Add("worst_focus_err_cfz", vbench::Worst(focusCfz), 4)
        .Add("median_left_slope_err_pct", vbench::Percentile(left, 0.5), 3)
        .Add("worst_left_slope_err_pct", vbench::Worst(left), 3)
        .Add("median_right_slope_err_pct", vbench::Percentile(right, 0.5), 3)
        .Add("worst_right_slope_err_pct", vbench::Worst(right), 3)
        .Add("median_pid_err_steps", vbench::Percentile(pid, 0.5), 3)
        .Add("worst_pid_err_steps", vbench::Worst(pid), 3)
        .Add("median_rejected", vbench::Percentile(rejected, 0.5), 1)
        .Add("worst_rejected", vbench::Worst(rejected), 0);
    std::printf("%s\n", json.Text().c_str());
    return 0;
}
