/*
 * Reads the main window's V-curve boxes to set the focus start position, and holds helpers that
 * build a synthetic V-curve, run the HFR simulation, estimate a sky background and find the
 * largest residual.
 */
#include "focus/modStartPosition.h"

#include <cmath>

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "focus/FocusState.h"
#include "focus/core/FocusMath.h"
#include "focus/modTargetStar.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"

int32_t lngSimBestFocus = 0;

void UpdateInitialFocusPosition() {
    frmMain& m = vb::Form<frmMain>();
    Services().Pump();
    // Both slopes are required even though only one is used, because the direction is chosen
    // afterwards.
    if (m.txtLeftSlope->Text().isEmpty() || m.txtRightSlope->Text().isEmpty()) {
        Services().AddToLog("No slopes values entered - can not update Focus Start position");
        Services().ShowPopupMessage(
            "No slopes values entered" + QString(vb::kCrLf) + "Can not update Focus Start position",
            Services().MessageDisplayTime());
        return;
    }
    // Best focus, start HFD and position interval must all be filled; otherwise nothing is written
    // and no message is shown.
    const bool common = !m.txtInitialFocusHFD->Text().isEmpty() && !m.txtPosInt->Text().isEmpty() &&
                        !m.txtBestFocus->Text().isEmpty();
    // Returns false without writing when StartPositionForHFD yields no value, so the box keeps its
    // previous text.
    auto write = [&](vb::VbTextBox* slopeBox, focuscore::Direction direction) {
        const auto start = focuscore::StartPositionForHFD(
            vb::Val(m.txtBestFocus->Text().toStdString()), BoxNumber(m.txtInitialFocusHFD->Text()),
            BoxNumber(slopeBox->Text()), BoxNumber(m.txtPosInt->Text()), direction);
        if (!start) return false;
        m.txtInitFocusPosition->SetText(QString::number(focuscore::WholeSteps(*start)));
        return true;
    };
    // Moving in uses the right-hand slope and moving out the left-hand one.
    if (common && m.optIn->Value() && write(m.txtRightSlope, focuscore::Direction::In)) {
    } else if (common && m.optOut->Value()) {
        write(m.txtLeftSlope, focuscore::Direction::Out);
    }
    Services().Pump();
}

void FocusSimData(int32_t position, float& /*SimHFR*/, bool& /*boolFlag*/) {
    // sngHFR is saved before SimulateHFR and put back after it, so the caller's value survives.
    const float kept = sngHFR;
    SimulateHFR(position, lngSimBestFocus);
    sngHFR = kept;  // the simulated value is computed and dropped
}

void MakeTestVCurveArray(vb::Array2D<double>& Output1dArray) {
    constexpr double kIntercept = 599.495657614641, kSlope = 0.0567664728642122;
    constexpr double kBottom[] = {1.9015, 1.7015, 1.6532, 1.6126, 1.6532, 1.7015, 2.09015};
    // Rows 0..n are filled; the seven rows around row c take fixed values, and the rest lie on two
    // mirrored straight lines plus noise scaled by p.
    const int32_t n = static_cast<int32_t>(RandomScaled(30, 80, 100));
    const int32_t c = n / 2 + 1;
    const double p = RandomPercent();
    Output1dArray = vb::Array2D<double>(0, n, 1, 2);
    for (int32_t i = 0; i <= n; ++i) {
        // Positions step by 10 and row c sits at 10566. With n = 60, c = 31: rows 28..34 take
        // kBottom[0..6], rows up to 27 fall with position and rows from 35 rise.
        const double position = 10566 - 10.0 * c + 10.0 * i;
        Output1dArray(i, 1) = position;
        const double r = RandomScaled(-100, 100, 100) * p / 100;
        if (i <= c - 4)
            Output1dArray(i, 2) = kIntercept - kSlope * position + r;
        else if (i <= c + 3)
            Output1dArray(i, 2) = kBottom[i - (c - 3)];
        else
            Output1dArray(i, 2) = kSlope * position - kIntercept + r;
    }
}

void FlattenBackground(const vb::Array2D<int32_t>& Input2dArray,
                       vb::Array2D<int32_t>& /*Output2dArray*/) {
    const int32_t nX = Input2dArray.UBound(1) - Input2dArray.LBound(1);
    const int32_t nY = Input2dArray.UBound(2) - Input2dArray.LBound(2);
    const int32_t step = (nX < 10 && nY < 10) ? 1 : std::max(nX, nY) / 10;
    if (step != 1) return;
    const vb::Array2D<int32_t> work = Input2dArray;
    double skyMode = 0, sigma = 0, skew = 0;
    starmeasure::EstimateSkyBackground(work, skyMode, sigma, skew);
}

void GetMaxResidual(const std::vector<double>& HFRArray, double aveHFR, int32_t& LPos) {
    LPos = 0;
    int32_t largest = 0;
    for (size_t i = 1; i < HFRArray.size(); ++i) {
        const double residual = std::fabs(aveHFR - HFRArray[i]);
        if (residual > largest) {
            largest = vb::CLng(residual);
            LPos = static_cast<int32_t>(i);
        }
    }
}

void DebugFocusRunData() {
    for (int32_t k = 1; k <= FocusRunData.Columns(); ++k) (void)FocusRunData.At(k);
}
