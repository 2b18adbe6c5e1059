#pragma once
// The point list of a V-curve run and the list of positions its cleaning and fit set aside.

#include <cstdint>
#include <vector>

namespace vcurve {

// One step of a run: where the focuser was and the star's half-flux radius there.
struct VCurvePoint {
    int32_t position = 0;  // focuser steps
    float hfr = 0.0f;      // pixels; 0 until measured, and after a failed measurement
};

// Ordered by ascending position wherever the fit works on it.
using VCurvePoints = std::vector<VCurvePoint>;

// Positions set aside by the cleaning and the fit, in the order they were found. A position
// may stand twice; only a new run empties the list.
using BadPositionList = std::vector<int32_t>;

inline void AddToBadVCurvePositions(BadPositionList& bad, int32_t position) {
    bad.push_back(position);
}
inline void ClearBadVCurvePositions(BadPositionList& bad) {
    bad.clear();
}
bool VCurvePositionIsBad(const BadPositionList& bad, int32_t position);

}  // namespace vcurve
