#pragma once
// The sky of the simulated observatory: a synthetic star catalogue over the whole sky,
// drawn cell by cell from a fixed seed, so a star keeps its position and magnitude however
// the sky is queried. Counts follow the usual growth of star numbers with magnitude (about
// 5000 stars brighter than 6, 50 million brighter than 16) and thicken towards the Milky Way.
//
// The sky is cut into declination bands of kBandDeg, each cut into cells of about the same
// area; a cell's stars are generated when first asked for and kept, so a query only
// touches the cells its cone overlaps.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sim {

struct CatalogStar {
    uint64_t id = 0;  // stable: the cell and the star's place in it
    double raDeg = 0;
    double decDeg = 0;
    float mag = 0;
};

struct CatalogParams {
    uint64_t seed = 20260314;
    double faintestMag = 16.0;
    double brightestMag = -1.5;
};

class StarCatalog {
  public:
    static constexpr double kBandDeg = 0.5;

    explicit StarCatalog(const CatalogParams& params = {});

    // Stars within radiusDeg of (raDeg, decDeg) with brightMag <= mag <= faintMag,
    // brightest first (ties by id).
    std::vector<CatalogStar> Cone(double raDeg, double decDeg, double radiusDeg, double faintMag,
                                  double brightMag = -100.0) const;

    // The count model: stars over the whole sky brighter than mag.
    static double CountBrighterThan(double mag);

    const CatalogParams& Params() const { return params_; }
    // Cells generated so far (tests check that a query stays local).
    size_t CellsGenerated() const { return generated_; }

  private:
    struct Band {
        double decLoDeg;
        int cells;
        int firstCell;
    };
    const std::vector<CatalogStar>& Cell(int band, int indexInBand) const;
    std::vector<CatalogStar> MakeCell(int band, int indexInBand) const;
    double Density(double raDeg, double decDeg) const;

    CatalogParams params_;
    std::vector<Band> bands_;
    double galacticMean_ = 1;
    mutable std::unordered_map<int, std::vector<CatalogStar>> cache_;
    mutable size_t generated_ = 0;
};

}  // namespace sim
