#pragma once
// What the V-curve benchmarks share: their command line, the program set up in a private home
// on the simulated observatory in virtual time, a fresh world and System file for each run,
// and the truth the learned figures are compared with.
//
// The world is the focus-run world (tests/focus/FocusRunWorld.h) with the temperature
// drifting as the simulated observatory's does by default, so the best focus moves during a
// run. Truth is in reported positions: after a move outward the optics lag the motor by the
// focuser's slack, which shifts the curve outward by that much. Each run takes up the slack
// in its own direction (backlash compensation on), so that every move ends that way.

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramServices.h"
#include "tests/focus/FocusRunWorld.h"

namespace vbench {

struct Options {
    int runs = 20;
    focusworld::WorldSetup world;
    double halfWidth = 400;  // manual runs only
    double increment = 25;   // manual runs only
    bool simMode = false;    // the built-in focuser simulator instead of the observatory
};

// Parses the command line; a bad or unknown flag ends the program with its usage. withRange:
// --half-width and --increment are known.
Options ParseOptions(const char* program, int argc, char** argv, bool withRange);

// Settings in memory, log lines passed to a hook, pop-ups dropped: nothing of the user's is
// touched. Log lines go to standard error when VCURVE_BENCH_LOG is set.
class BenchServices : public ProgramServices {
  public:
    void AddToLog(const QString& text) override;
    void ShowPopupMessage(const QString&, double) override {}
    QString GetProfileValue(const QString& name, const QString& defaultValue) override;
    void SaveProfileValue(const QString& name, const QString& value) override {
        settings[name] = value;
    }
    bool StopRequested() override { return stop; }
    void SetStopRequested(bool requested) override { stop = requested; }
    void Pump() override;
    double MessageDisplayTime() override { return 2; }

    std::function<void(const QString&)> onLog;
    QMap<QString, QString> settings;
    bool stop = false;
};

// One run's world: the observatory afresh for the run's seed, the telescope on an isolated
// star, the focuser at start, the devices connected, a fresh System file and the main window
// filled for the direction. Answers the critical focus zone (steps).
struct RunWorld {
    focusworld::WorldSetup setup;
    focusworld::VCurve curve;
    double cfzSteps = 0;
};
RunWorld PrepareRun(const Options& o, int index, bool in, double start, BenchServices& services);
// Closes what a run opened: the V-curve window and the device links.
void EndRun();

// The run's seed and draws from it.
uint64_t RunSeed(const Options& o, int index);
double Uniform(uint64_t seed, uint64_t stream);  // in [0, 1)

// The V-curve window's figures as numbers (NaN where empty).
struct LearnedFigures {
    double focus = NAN, leftSlope = NAN, rightSlope = NAN, pid = NAN;
    int rejected = 0;  // distinct positions the cleaning and the fit set aside
};
LearnedFigures ReadLearnedFigures();

// A curve's truth: its best focus and HFD (pixels) at a position, in reported positions.
struct CurveTruth {
    double bestFocus = 0;
    std::function<double(double)> hfd;
    double Slope(double x) const;  // HFD per step
    // The PID of the tangents at two positions: the distance of their HFD-0 crossings.
    double TangentPid(double low, double high) const;
};
// The world's curve at a temperature for moves in one direction (out: outward, the optics
// lagging the motor by the slack, which shifts the curve outward by that much).
CurveTruth WorldTruth(double tempC, bool out);
// The built-in simulator's curve about its centre.
CurveTruth SimulatedTruth(double centre);

// The learned figures against a truth: focus and PID in steps (learned minus true), the
// slopes in percent of the true tangent slopes at the run's ends.
struct FigureErrors {
    double focus = NAN, leftSlopePct = NAN, rightSlopePct = NAN, pid = NAN;
};
// The V-curve window's run range, lowest and highest position.
void RunRange(double& low, double& high);
FigureErrors CompareWithTruth(const LearnedFigures& learned, const CurveTruth& truth);

// Counts the frames the camera renders and the virtual time from its start.
class RunMeter {
  public:
    RunMeter();
    double Exposures() const;
    double Seconds() const;

  private:
    double frames_ = 0, startMs_ = 0;
};

// A benchmark program's set-up: HOME and the XDG folders in a private temporary folder (the
// runs write their System and log files there, never the user's), the offscreen application
// and the programs: virtual time, scripted dialogs, the simulated components, the main window
// shown with the focus engine installed.
class BenchProgram {
  public:
    BenchProgram(int& argc, char** argv);
    ~BenchProgram();
    BenchServices services;

  private:
    QTemporaryDir home_;
    std::unique_ptr<QApplication> app_;
};

double Percentile(std::vector<double> v, double p);
double Worst(const std::vector<double>& v);  // the largest magnitude

// One JSON object on one line; a number that is not finite is written as null.
class JsonLine {
  public:
    JsonLine& Add(const char* key, double value, int decimals);
    std::string Text() const { return "{" + text_ + "}"; }

  private:
    std::string text_;
};

// With VCURVE_BENCH_POINTS set: the run's points on standard error, measured HFD against the
// true HFD at each position.
void PrintPoints(const CurveTruth& truth);

}  // namespace vbench
