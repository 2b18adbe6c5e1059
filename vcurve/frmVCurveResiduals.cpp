// The V-curve window's earlier residuals analysis: the automatic search for the low HFD and
// residual limits that give the smallest PID (behind the hidden frame's Auto button), and the
// retired analysis it relies on, which nothing calls: branch tables, their lines and
// residuals, and their plot.

#include <algorithm>
#include <cmath>

#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modFit.h"
#include "vcurve/core/TestCurves.h"
#include "vcurve/frmVCurve.h"

namespace {

// Starting value of the search's minimum PID, so the first PID read always replaces it.
constexpr double kNoPID = 1e12;
// Pause after each pass of message pumping while the search waits for the fields to settle.
constexpr double kSweepWaitSeconds = 0.15;
// The search's waits end after this many passes at the latest: nothing in the program sets
// the limit-exceeded flag they wait on, and a wait must not outlast its purpose.
constexpr int kMaxSweepWaits = 200;

// Rounds half to even at one decimal: 2.25 becomes 22.5, then 22, then 2.2.
double Round1(double v) {
    return vb::RoundHalfEven(v * 10) / 10;
}
double Round2(double v) {
    return vb::RoundHalfEven(v * 100) / 100;
}

QString Blanks(int n) {
    return QString(n, ' ');
}

QString Fixed(double v, const char* pattern) {
    return QString::fromStdString(vb::Format(v, pattern));
}

// Stores the report text in strErrorMessage, then shows it for the message display time and logs
// it.
void Report(const vb::VbError& e, const char* label) {
    strErrorMessage = QString::fromStdString(vb::ErrorReportText(e, label));
    Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    Services().AddToLog(strErrorMessage);
}

}  // namespace

void frmVCurve::cmdAutoResiduals_Click() {
    // Snapshot of the stop count; stopped() is true on a stop request or on any Stop pressed since
    // this point.
    const uint32_t stops = lngStopCount;
    auto stopped = [&] { return Services().StopRequested() || StopCountChanged(stops); };
    // Restores the buttons after the search, whether it completes or is stopped midway.
    auto finish = [this] {
        cmdAutoResiduals->SetBackColor(vb::vbButtonFace);
        DisablePauseStop();
        EnableActionButtons();
        cmdSaveProfileData->SetEnabled(true);
    };
    try {
        // 1.-2. Start and the header.
        Services().SetStopRequested(false);
        EnablePauseStop();
        DisableActionButtons();
        cmdAutoResiduals->SetBackColor(vb::kBusyColor);
        double minimumPID = kNoPID;
        Services().AddToLog("Auto Residuals - (minimum Position Intercept Diference)");
        Services().AddToLog("LowLimit     Residual     Min Pos.          Points");
        Services().AddToLog("   HFD           Limit        Intercept           L     R");

        // 3. Candidates: the run's HFRs, ascending.
        if (VCurveData.empty()) {
            // With no run data there is nothing to search, so Auto, Residuals and Save are
            // disabled and the search ends without a log line.
            DisablePauseStop();
            EnableActionButtons();
            for (vb::VbCommandButton* b : {cmdAutoResiduals, cmdResiduals, cmdSaveProfileData})
                b->SetEnabled(false);
            cmdAutoResiduals->SetBackColor(vb::vbButtonFace);
            return;
        }
        std::vector<double> candidates;
        for (const vcurve::VCurvePoint& p : VCurveData) candidates.push_back(p.hfr);
        std::sort(candidates.begin(), candidates.end());
        // Indexing past the end raises a subscript error, which the catch below reports; this is
        // also how the loop ends when every candidate is within the limit.
        auto candidate = [&](size_t j) {
            // Skipping equal values past the last candidate ends the search with its report.
            if (j >= candidates.size()) vb::RaiseRuntimeError(vb::kErrSubscript);
            return candidates[j];
        };
        // Holds the best residual limit in tenths once a PID is found; until then it starts at the
        // largest HFR.
        double bestIndex = candidates.back();
        double bestLow = 0;
        size_t j = 0;
        double previous = 0;
        // Low limits are only tried up to half the plot's largest HFR, so a maximum of 7.4 allows
        // low limits up to 3.7.
        const double halfMax = Round1(sngPlotMaxHFR / 2.0);
        // The point counts in the log line are always 0.
        const int32_t left = 0, right = 0;

        // 4. Each distinct low limit.
        while (candidate(j) <= halfMax && !stopped()) {
            bool found = false;
            boolResidualLimitExceeded = false;
            // Candidates that round to the last tried value are skipped: 1.52, 1.54 and 1.61 give
            // 1.5, 1.5 and 1.6, so only 1.5 and 1.6 are tried.
            double h = Round1(candidate(j));
            while (h == previous) h = Round1(candidate(++j));
            if (h > halfMax) break;
            // The field holds an HFD, twice the HFR candidate.
            txtHFDLowLimit->SetText(Fixed(2 * h, "0.0"));
            if (stopped()) return finish();
            cmdResiduals->SetValue(true);
            // k counts tenths down from the largest absolute residual to 0.2: a maximum of 0.84
            // tries the limits 0.8, 0.7 and so on down to 0.2.
            for (int32_t k = vb::CLng(10 * sngMaxAbsResidual); k >= 2; --k) {
                if (stopped()) return finish();
                txtResidHFRLimit_L->SetText(Fixed(k / 10.0, "0.0"));
                txtResidHFRLimit_R->SetText(Fixed(k / 10.0, "0.0"));
                int waits = 0;
                do {
                    // Pumping lets the field changes take effect before the PID and the limit flag
                    // are read.
                    Services().Pump();
                    if (stopped() || boolOperationFailed) return finish();
                    if (!boolResidualLimitExceeded) {
                        sngPosIntDifference = static_cast<float>(Round2(sngPosIntDifference));
                        // With <= an equal PID found later replaces the earlier one, so ties go to
                        // the smaller limit or the higher low limit.
                        if (sngPosIntDifference <= minimumPID) {
                            minimumPID = sngPosIntDifference;
                            bestIndex = k;
                            bestLow = h;
                            found = true;
                        }
                    }
                    WaitSeconds(kSweepWaitSeconds);
                } while (boolResidualLimitExceeded && !stopped() && ++waits < kMaxSweepWaits);
                // Cleared so the next limit starts without a leftover flag.
                boolResidualLimitExceeded = false;
                if (stopped()) return finish();
            }
            if (stopped()) return finish();
            if (found) {
                // Above a PID of 10 the low limit is logged as the HFR value and with a narrower
                // gap; otherwise it is logged as the HFD.
                const bool large = minimumPID > 10;
                Services().AddToLog(Blanks(4) + Fixed(large ? bestLow : 2 * bestLow, "0.0") +
                                    Blanks(13) + Fixed(bestIndex / 10, "0.0") +
                                    Blanks(large ? 11 : 13) + Fixed(minimumPID, "0.00") +
                                    Blanks(14) + QString::number(left) + Blanks(3) +
                                    QString::number(right));
            }
            // Moves past the tried candidate; previous lets the inner skip drop its duplicates.
            ++j;
            previous = h;
        }

        // 7.-8. The best limits back in place.
        txtHFDLowLimit->SetText(QString::fromStdString(vb::NumberText(2 * bestLow)));
        // Replays the limits from the largest residual down to the best one, so the fields end in
        // the best state: a maximum of 0.84 and a best of 5 set 0.8, 0.7, 0.6 and 0.5.
        cmdResiduals->SetValue(true);
        for (int32_t k = vb::CLng(Round1(10 * sngMaxAbsResidual)); k >= vb::CLng(bestIndex); --k) {
            txtResidHFRLimit_L->SetText(Fixed(k / 10.0, "0.0"));
            txtResidHFRLimit_R->SetText(Fixed(k / 10.0, "0.0"));
            int waits = 0;
            do {
                // Waits until the PID equals the recorded minimum or the limit is no longer
                // exceeded, capped like the search's waits.
                Services().Pump();
            } while (!(Round2(sngPosIntDifference) == minimumPID || !boolResidualLimitExceeded) &&
                     !stopped() && ++waits < kMaxSweepWaits);
            boolResidualLimitExceeded = false;
        }
        finish();
    } catch (const vb::VbError& e) {
        Report(e, "frmVCurve sub cmdAutoResiduals_Click");
        cmdAutoResiduals->SetBackColor(vb::vbButtonFace);
        DisablePauseStop();
        EnableActionButtons();
    }
}

// ---- The retired analysis ----

void frmVCurve::GetLeftRightVcurveData(const vcurve::VCurvePoints& table, vcurve::BranchTable& left,
                                       vcurve::BranchTable& right) {
    try {
        // Finds the first index of the smallest HFR; the strict comparison keeps the earliest
        // point when values tie.
        double lowest = 1e12;
        size_t at = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].hfr < lowest) {
                lowest = table[i].hfr;
                at = i;
            }
        }
        // An empty table raises a subscript error, so it reaches the report and leaves both
        // branches untouched.
        if (table.empty()) vb::RaiseRuntimeError(vb::kErrSubscript);
        left.clear();
        right.clear();
        // The minimum point belongs to both branches: with seven points and the minimum at index
        // 3, each branch gets four rows.
        for (size_t i = 0; i <= at; ++i)
            left.push_back({double(table[i].position), table[i].hfr, 0, vcurve::kStateInTolerance});
        for (size_t i = at; i < table.size(); ++i)
            right.push_back(
                {double(table[i].position), table[i].hfr, 0, vcurve::kStateInTolerance});
        lngLeftPoints = 0;
        lngRightPoints = 0;
    } catch (const vb::VbError& e) {
        Report(e, "frmVCurve sub GetLeftRightVcurveData");
    }
}

void frmVCurve::GetMinMax(const vcurve::BranchTable& left, double leftLimit,
                          const vcurve::BranchTable& right, double rightLimit, double& minimum,
                          double& maximum) {
    maximum = -1e-20;
    minimum = 1e20;
    for (const vcurve::BranchTable* table : {&left, &right}) {
        for (const vcurve::BranchRow& row : *table) {
            if (row.residual > maximum)
                maximum = row.residual;
            else if (row.residual < minimum)
                minimum = row.residual;
        }
    }
    for (const double limit : {leftLimit, rightLimit}) {
        minimum = std::min(minimum, -limit);
        maximum = std::max(maximum, limit);
    }
}

// Copies only the in-tolerance rows, which are the points the line is fitted through.
void frmVCurve::GetTempLSQArray(const vcurve::BranchTable& table, vcurve::BranchTable& linePoints) {
    linePoints.clear();
    for (const vcurve::BranchRow& row : table)
        if (row.state == vcurve::kStateInTolerance)
            linePoints.push_back({row.position, row.hfr, row.residual, vcurve::kStateInTolerance});
    // When no row is in tolerance a single unclassified zero row is left, so the result is never
    // empty.
    if (linePoints.empty()) linePoints.push_back({0, 0, 0, vcurve::kStateUnclassified});
}

void frmVCurve::GetResiduals(vcurve::BranchTable& table, const std::vector<double>& coefficients) {
    for (vcurve::BranchRow& row : table)
        row.residual = row.hfr - (coefficients.at(1) + coefficients.at(2) * row.position);
}

void frmVCurve::cmdResiduals_old_Click() {
    try {
        // 1.
        boolOperationFailed = false;
        Services().SetStopRequested(false);
        Services().Pump();
        // A stop that arrives during the pump puts the run's lowest HFR in the low-limit field and
        // disables Auto.
        if (Services().StopRequested()) {
            float lowest = 1e12f;
            for (const vcurve::VCurvePoint& p : VCurveData) lowest = std::min(lowest, p.hfr);
            txtHFDLowLimit->SetText(QString::fromStdString(vb::NumberText(lowest)));
            cmdAutoResiduals->SetEnabled(false);
        }
        // 2.-3. Branch tables without the points below the low limit.
        GetLeftRightVcurveData(VCurveData, LeftBranchTable, RightBranchTable);
        const double lowText = vb::Val(txtHFDLowLimit->Text().toStdString());
        // The field holds an HFD, and halving it gives the HFR the branch rows are compared
        // against.
        const float low = static_cast<float>(lowText / 2);
        vcurve::LowHFRLimit(LeftBranchTable, low);
        vcurve::LowHFRLimit(RightBranchTable, low);

        // 4. A line through each branch.
        struct Side {
            vcurve::BranchTable& table;
            vcurve::BranchTable& linePoints;
            std::vector<double>& coefficients;
            double& stdDev;
            vb::VbTextBox* slope;
            vb::VbTextBox* intercept;
            const char* name;
        };
        Side sides[] = {
            {LeftBranchTable, LeftLinePoints, LeftCoefficients, dblLeftStdDev, txtLeftSlope,
             txtLeftPositionIntercept, "left"},
            {RightBranchTable, RightLinePoints, RightCoefficients, dblRightStdDev, txtRightSlope,
             txtRightPositionIntercept, "right"},
        };
        for (Side& s : sides) {
            GetTempLSQArray(s.table, s.linePoints);
            s.coefficients.assign(3, 0.0);
            // One row means either one real point or the placeholder from an empty selection;
            // either case cannot define a line.
            if (s.linePoints.size() == 1) {
                Services().ShowPopupMessage(
                    "Less than two points" + QString(vb::kCrLf) + "on " + s.name + " VCurve",
                    Services().MessageDisplayTime());
                Services().AddToLog(QString("Less than two points on ") + s.name + " VCurve");
                s.coefficients[2] = 0.00001;
                // Plots and leaves at once, so a failure on the left side skips the right fit, the
                // PID and the limits.
                PlotVCurve2(LeftBranchTable, LeftCoefficients, RightBranchTable, RightCoefficients);
                return;
            }
            // Points from index 1, as the fit reads them.
            std::vector<double> x{0.0}, y{0.0};
            for (const vcurve::BranchRow& row : s.linePoints) {
                x.push_back(row.position);
                y.push_back(row.hfr);
            }
            bool refused = false;
            // The count excludes the padding element at index 0; a degree-1 fit fills coefficients
            // 1 and 2.
            starmeasure::PolynomialFitXY(static_cast<int32_t>(x.size()) - 1, x, y, 1,
                                         s.coefficients, s.stdDev, refused);
            if (refused) vb::RaiseRuntimeError(vb::kErrInvalidCall);
            GetResiduals(s.table, s.coefficients);
            GetResiduals(s.linePoints, s.coefficients);
            // The slope is shown doubled because the display is in HFD while the fit is of HFR.
            s.slope->SetText(Fixed(2 * s.coefficients[2], "#0.000000"));
            // The position intercept is where the line reaches zero: a constant of -50 and a slope
            // of 0.01 give 5000.
            s.intercept->SetText(Fixed(vb::Divide(-s.coefficients[1], s.coefficients[2]), "#0.0"));
        }

        // 5. PID and the crossing.
        const double leftIntercept = vb::Divide(-LeftCoefficients[1], LeftCoefficients[2]);
        const double rightIntercept = vb::Divide(-RightCoefficients[1], RightCoefficients[2]);
        // PID is the distance between the two intercepts.
        txtPosIntDifference->SetText(Fixed(std::fabs(leftIntercept - rightIntercept), "#0.00"));
        // The two lines meet at (c1L - c1R) / (c2R - c2L): constants of 50 and -50 with slopes of
        // -0.01 and 0.01 give 100 / 0.02 = 5000.
        txtFocusPosition->SetText(Fixed(vb::Divide(LeftCoefficients[1] - RightCoefficients[1],
                                                   RightCoefficients[2] - LeftCoefficients[2]),
                                        "#0"));

        // 7. The largest residual of the lines' points sets both limits.
        sngMaxAbsResidual = -1000000;
        // Only the line points count here, so points already out of tolerance cannot widen the
        // limits.
        for (const vcurve::BranchTable* t : {&LeftLinePoints, &RightLinePoints})
            for (const vcurve::BranchRow& row : *t)
                sngMaxAbsResidual =
                    std::max(sngMaxAbsResidual, static_cast<float>(std::fabs(row.residual)));
        // Example: a largest residual of 0.34 gives 0.78, which is shown as 0.8.
        const QString limit = Fixed(2 * sngMaxAbsResidual + 0.1, "0.0");
        txtResidHFRLimit_L->SetText(limit);
        txtResidHFRLimit_R->SetText(limit);

        // 8.-9. States against the limits, the plot.
        vcurve::GetUpDownInTolerancePoints(LeftBranchTable,
                                           vb::Val(txtResidHFRLimit_L->Text().toStdString()));
        // Each branch's states are set against its own limit, read back from the field just
        // written.
        vcurve::GetUpDownInTolerancePoints(RightBranchTable,
                                           vb::Val(txtResidHFRLimit_R->Text().toStdString()));
        PlotVCurve2(LeftBranchTable, LeftCoefficients, RightBranchTable, RightCoefficients);
        cmdSaveProfileData->SetEnabled(true);
        // A completed analysis enables Save and Auto again.
        cmdAutoResiduals->SetEnabled(true);
    } catch (const vb::VbError& e) {
        Report(e, "frmVCurve sub cmdResiduals_Click()");
        // After an error the Save, Stop, Pause and Auto buttons are disabled until the next run.
        cmdStartVSequence->SetBackColor(vb::vbButtonFace);
        for (vb::VbCommandButton* b : {cmdStop, cmdSaveProfileData, cmdPause, cmdAutoResiduals})
            b->SetEnabled(false);
    }
}
