#pragma once
// The temperature log file as the temperature compensation is worked out from it: the focus
// runs' lines ("#0.0" temperature, " @ ", position, HFD, X, Y, flux after the time) taken as
// pairs of temperature and best-focus position, and the least-squares line of position on
// temperature through them. For tests and benchmarks; the program itself fits nothing.

#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace kvtest {

struct TempFocusPair {
    double temperatureC = 0;
    double position = 0;
};

// The pairs of a temperature log file, in file order; other lines (samples, "Log Cleared",
// "Temp comp. completed", "Error taking temp.") are passed over. Either decimal separator.
inline std::vector<TempFocusPair> ReadTempLogPairs(const std::string& path) {
    static const std::regex focusLine(R"(^\d\d:\d\d:\d\d  (-?\d+)[.,](\d) @ (-?\d+) )");
    std::vector<TempFocusPair> pairs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, focusLine)) continue;
        const double whole = std::stod(m[1].str()), tenth = std::stod(m[2].str()) / 10;
        const bool negative = m[1].str().front() == '-';
        pairs.push_back({negative ? whole - tenth : whole + tenth, std::stod(m[3].str())});
    }
    return pairs;
}

// The slope (steps per degree) of the least-squares line of position on temperature; empty
// under 3 pairs or when the temperatures do not vary.
inline std::optional<double> FocusSlopePerDegree(const std::vector<TempFocusPair>& pairs) {
    if (pairs.size() < 3) return std::nullopt;
    double meanT = 0, meanP = 0;
    for (const TempFocusPair& p : pairs) {
        meanT += p.temperatureC;
        meanP += p.position;
    }
    meanT /= static_cast<double>(pairs.size());
    meanP /= static_cast<double>(pairs.size());
    double stt = 0, stp = 0;
    for (const TempFocusPair& p : pairs) {
        stt += (p.temperatureC - meanT) * (p.temperatureC - meanT);
        stp += (p.temperatureC - meanT) * (p.position - meanP);
    }
    if (stt <= 1e-12) return std::nullopt;
    return stp / stt;
}

}  // namespace kvtest
