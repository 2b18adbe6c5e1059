#pragma once
// The numeric library's one routine with an error handler of its own: its report goes to the
// program's pop-up and log.

#include <cstdint>

#include "platform/vb/core/Array2D.h"
#include "starmeasure/core/modFit.h"

namespace starmeasure {

// The correlation coefficient r of rows 0 ... n - 1 of a two-column table (column 1 x,
// column 2 y). On an error the report "Error <number>: <description>" over "Module PEARSN"
// is kept in strErrorMessage, shown for the System file's message time and logged; r is
// left as it was.
void PearsonCorrelation(const vb::Array2D<double>& table, int32_t n, double& r);

}  // namespace starmeasure
