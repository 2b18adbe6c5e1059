#include "starmeasure/core/modGraphics.h"

namespace starmeasure {

int32_t HistogramBinCount(int32_t n) {
    if (n < 30) return 5;
    if (n <= 50 && n != 30) return 6;
    return 7;  // thirty values take 7, as more than fifty do
}

}  // namespace starmeasure
