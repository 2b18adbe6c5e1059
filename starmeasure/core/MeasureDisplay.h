#pragma once
// What a star measurement shows while it works, and the stop request it honours: the
// program fills this in with its picture boxes, its message label and its stop flag. The
// maths calls it and never reaches a window itself. The defaults show nothing.

#include <cstdint>
#include <string>

#include "starmeasure/core/Array1D.h"

namespace starmeasure {

class MeasureDisplay {
  public:
    virtual ~MeasureDisplay() = default;

    // The cumulative flux curve: flux(k) enclosed within radius(k).
    virtual void PlotHFRIntegral(const Array1D<double>& /*radius*/,
                                 const Array1D<int32_t>& /*flux*/) {}
    // The marker of the half-flux radius across the cumulative flux plot.
    virtual void MarkHalfFluxRadius(float /*hfr*/, int32_t /*totFlux*/) {}
    virtual void ClearHFRIntegralPlot() {}
    // The star's profile across X, and the markers of its extent over it.
    virtual void PlotStarProfile(const Array1D<double>& /*profile*/) {}
    virtual void PlotProfileFit(const Array1D<double>& /*profile*/, float /*size*/,
                                float /*centre*/) {}
    // The caption of the program's message label.
    virtual void SetMessageCaption(const std::string& /*caption*/) {}
    virtual bool StopRequested() { return false; }
};

// A display that shows nothing and never asks to stop.
inline MeasureDisplay& NoDisplay() {
    static MeasureDisplay none;
    return none;
}

}  // namespace starmeasure
