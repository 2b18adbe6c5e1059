// How much of a pixel lies inside a circle. The common configurations are worked out from
// the points where the circle crosses the pixel's edges (a segment, a corner triangle, a
// strip); everything else (corner passes, tangents, six or eight crossings) is computed
// exactly from the corner integrals of the disc.

#include <algorithm>
#include <cmath>
#include <vector>

#include "starmeasure/core/modHFR.h"

namespace starmeasure {

namespace {

const double kPi = 4.0 * std::atan(1.0);

// Pixel edges by code: 0 low Y, 1 high X, 2 high Y, 3 low X.
enum Edge { kLowY = 0, kHighX = 1, kHighY = 2, kLowX = 3 };

struct Crossing {
    double x, y;
    int edge;
};

bool Adjacent(int a, int b) {
    return std::abs(a - b) == 1 || std::abs(a - b) == 3;
}

// The area of the disc (centre 0, radius r) left of x: the integral of sqrt(r^2 - u^2) from
// -r, doubled as a chord length is.
double ChordIntegral(double x, double r) {
    x = std::clamp(x, -r, r);
    return 0.5 * (x * std::sqrt(std::max(0.0, r * r - x * x)) + r * r * std::asin(x / r)) +
           0.25 * kPi * r * r;
}

// The area of the disc (centre 0, radius r) with x <= a and y <= b.
double CornerArea(double a, double b, double r) {
    if (a <= -r || b <= -r) return 0;
    const double aa = std::min(a, r);
    if (b >= r) return 2 * ChordIntegral(aa, r);
    // Below |x| <= w the line y = b cuts the chord; outside it the chord lies wholly below
    // the line (b > 0) or wholly above it (b < 0).
    const double w = std::sqrt(r * r - b * b);
    double area = 0;
    if (b > 0) area += 2 * ChordIntegral(std::min(aa, -w), r);
    if (aa > -w) {
        const double hi = std::min(aa, w);
        area += b * (hi + w) + ChordIntegral(hi, r) - ChordIntegral(-w, r);
    }
    if (b > 0 && aa > w) area += 2 * (ChordIntegral(aa, r) - ChordIntegral(w, r));
    return area;
}

// The crossings of the circle with the pixel's edges, in the order low Y, high Y, low X,
// high X; bounds inclusive, so a corner counts once per edge and a tangent point twice.
std::vector<Crossing> EdgeCrossings(double xLow, double xHigh, double yLow, double yHigh, double xc,
                                    double yc, double r) {
    std::vector<Crossing> list;
    // The edge at e across the axis whose centre is `across`; its points run along the other
    // axis (centre `along`, pixel lo ... hi).
    const auto edge = [&](double e, double across, double along, double lo, double hi, int code) {
        const double d = std::fabs(e - across);
        if (d > r) return;
        const double s = d == r ? 0.0 : std::sqrt(r * r - d * d);
        for (double t : {along - s, along + s})
            if (lo <= t && t <= hi)
                list.push_back(code == kLowY || code == kHighY ? Crossing{t, e, code}
                                                               : Crossing{e, t, code});
    };
    edge(yLow, yc, xc, xLow, xHigh, kLowY);
    edge(yHigh, yc, xc, xLow, xHigh, kHighY);
    edge(xLow, xc, yc, yLow, yHigh, kLowX);
    edge(xHigh, xc, yc, yLow, yHigh, kHighX);
    return list;
}

// The corner two adjacent edges share.
void SharedCorner(int a, int b, double xLow, double xHigh, double yLow, double yHigh, double& x,
                  double& y) {
    x = (a == kLowX || b == kLowX) ? xLow : xHigh;
    y = (a == kLowY || b == kLowY) ? yLow : yHigh;
}

// The one-pair case: P and Q on one edge, the other two crossings one on each edge beside
// it. The circle then covers the pixel less the two corners at the ends of that edge, each
// cut off by the chord between the pair crossing and the side crossing nearest that corner
// (not simply the nearest crossing). Other layouts give a negative value (not handled here).
double PairWithTwoSideCrossings(const std::vector<Crossing>& c, double xLow, double xHigh,
                                double yLow, double yHigh, double xc, double yc, double r) {
    int p = -1, q = -1;
    for (int k = 0; k < 4 && p < 0; ++k)
        for (int m = k + 1; m < 4; ++m)
            if (c[k].edge == c[m].edge) p = k, q = m;
    std::vector<int> others;
    for (int k = 0; k < 4; ++k)
        if (k != p && k != q) others.push_back(k);
    const int pairEdge = c[p].edge;
    if (!Adjacent(pairEdge, c[others[0]].edge) || !Adjacent(pairEdge, c[others[1]].edge) ||
        c[others[0]].edge == c[others[1]].edge)
        return -1;

    // Along the pair's edge, the crossing nearer the corner it shares with the first side
    // crossing's edge joins that crossing; the other joins the second.
    double x, y;
    SharedCorner(pairEdge, c[others[0]].edge, xLow, xHigh, yLow, yHigh, x, y);
    const bool pFirst = std::hypot(c[p].x - x, c[p].y - y) < std::hypot(c[q].x - x, c[q].y - y);
    double area = 1;
    for (auto [end, side] :
         {std::pair{p, pFirst ? others[0] : others[1]}, {q, pFirst ? others[1] : others[0]}}) {
        const Crossing& a = c[end];
        const Crossing& b = c[side];
        const double t = std::fabs(a.x - b.x) * std::fabs(a.y - b.y) / 2;
        area -= t - CircleSegmentArea(a.x, a.y, b.x, b.y, xc, yc, r);
    }
    return area;
}

// The covered area by the crossing rules; negative where they do not apply.
double AreaFromCrossings(const std::vector<Crossing>& c, int16_t i, int16_t j, double xLow,
                         double xHigh, double yLow, double yHigh, double xc, double yc, double r) {
    const auto inside = [&](double x, double y) {
        return r * r > (x - xc) * (x - xc) + (y - yc) * (y - yc);
    };
    const auto segment = [&](const Crossing& a, const Crossing& b) {
        return CircleSegmentArea(a.x, a.y, b.x, b.y, xc, yc, r);
    };
    const auto triangle = [](const Crossing& a, const Crossing& b) {
        return std::fabs(a.x - b.x) * std::fabs(a.y - b.y) / 2;
    };
    const bool refInside = inside(xLow, yHigh);

    if (c.empty()) {
        if (refInside) return 1;  // the whole pixel lies in the circle
        if (xLow < xc && xc < xHigh && yLow < yc && yc < yHigh) return kPi * r * r;
        return 0;
    }
    if (c.size() == 2) {
        const Crossing &a = c[0], &b = c[1];
        if (a.edge == b.edge) {
            const bool centreInPixel = std::fabs(i - xc) < 0.5 && std::fabs(j - yc) < 0.5;
            return centreInPixel ? kPi * r * r - segment(a, b) : segment(a, b);
        }
        if (Adjacent(a.edge, b.edge)) {
            int n = 0;
            for (auto [x, y] :
                 {std::pair{xHigh, yLow}, {xLow, yLow}, {xLow, yHigh}, {xHigh, yHigh}})
                n += inside(x, y);
            if (n == 1) return triangle(a, b) + segment(a, b);
            if (n == 3) return segment(a, b) + 1 - triangle(a, b);
            return -1;  // a corner exactly on the circle
        }
        // Opposite edges: the strip between the chord and the inside edge, plus the segment.
        if (a.edge == kLowX || a.edge == kHighX) {
            const double yRef = refInside ? yHigh : yLow;
            return std::fabs(((a.y + b.y) / 2 - yRef) * (a.x - b.x)) + segment(a, b);
        }
        const double xRef = refInside ? xLow : xHigh;
        return std::fabs(((a.x + b.x) / 2 - xRef) * (a.y - b.y)) + segment(a, b);
    }
    if (c.size() == 4) {
        std::vector<std::pair<int, int>> pairs;
        for (int k = 0; k < 4; ++k)
            for (int m = k + 1; m < 4; ++m)
                if (c[k].edge == c[m].edge) pairs.push_back({k, m});
        if (pairs.size() ==
            2)  // the circle less the two segments beyond the edges it crosses twice
            return kPi * r * r - segment(c[pairs[0].first], c[pairs[0].second]) -
                   segment(c[pairs[1].first], c[pairs[1].second]);
        if (pairs.size() == 1)
            return PairWithTwoSideCrossings(c, xLow, xHigh, yLow, yHigh, xc, yc, r);
    }
    return -1;
}

}  // namespace

double RectangleAreaInCircle(double x1, double x2, double y1, double y2, double xc, double yc,
                             double r) {
    if (r <= 0) return 0;
    return CornerArea(x2 - xc, y2 - yc, r) - CornerArea(x1 - xc, y2 - yc, r) -
           CornerArea(x2 - xc, y1 - yc, r) + CornerArea(x1 - xc, y1 - yc, r);
}

double PixelFractionInCircle(int16_t i, int16_t j, double xc, double yc, double r) {
    const double xLow = i - 0.5, xHigh = i + 0.5, yLow = j - 0.5, yHigh = j + 0.5;

    // Wholly inside (every corner inside) or wholly outside (the nearest point of the pixel at
    // r or farther): the crossing rules give 1 and 0 there, without the work.
    const double fx = std::max(std::fabs(xLow - xc), std::fabs(xHigh - xc));
    const double fy = std::max(std::fabs(yLow - yc), std::fabs(yHigh - yc));
    if (fx * fx + fy * fy < r * r) return 1;
    const double nx = std::max({xLow - xc, 0.0, xc - xHigh});
    const double ny = std::max({yLow - yc, 0.0, yc - yHigh});
    if (nx * nx + ny * ny > r * r) return 0;

    const std::vector<Crossing> c = EdgeCrossings(xLow, xHigh, yLow, yHigh, xc, yc, r);
    double area = AreaFromCrossings(c, i, j, xLow, xHigh, yLow, yHigh, xc, yc, r);
    if (area < 0) area = RectangleAreaInCircle(xLow, xHigh, yLow, yHigh, xc, yc, r);
    // Round-off can step just outside the pixel's own area.
    return std::clamp(area, 0.0, 1.0);
}

double CircleSegmentArea(double xA, double yA, double xB, double yB, double xc, double yc,
                         double r) {
    // Polar angle of a point about the centre, 0 ... 2 pi from +X towards +Y.
    const auto angle = [&](double x, double y) {
        const double dx = x - xc, dy = y - yc;
        if (dy == 0) return dx >= 0 ? 0.0 : kPi;
        if (dx == 0) return dy > 0 ? kPi / 2 : 3 * kPi / 2;
        const double t = std::atan(std::fabs(dy / dx));
        if (dx > 0) return dy > 0 ? t : 2 * kPi - t;
        return dy > 0 ? kPi - t : kPi + t;
    };
    double theta = std::fabs(angle(xA, yA) - angle(xB, yB));
    if (theta > kPi) theta = 2 * kPi - theta;
    // The sector less the triangle between the chord and the centre.
    return r * r * theta / 2 - (2 * r * std::sin(theta / 2)) * (r * std::cos(theta / 2)) / 2;
}

}  // namespace starmeasure
