/*
 * Matches a colour to the nearest of a list by one pass that keeps the best position so far.
 */
#include "sync/framework/SyncColors.h"

#include <cmath>

namespace SyncColors {

double ColorDistance(TColor A, TColor B) {
    double sum = 0;
    // Shifts 0, 8 and 16 take red, green and blue; differences of 3, 4 and 0 give 5.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((std::uint32_t(A) >> shift) & 0xff) - int((std::uint32_t(B) >> shift) & 0xff);
        sum += double(d) * double(d);
    }
    return std::sqrt(sum);
}

int NearestColor(TColor Color, const std::vector<TColor>& Colors) {
    int best = -1;
    double bestDistance = NearColorLimit;
    for (size_t i = 0; i < Colors.size(); ++i) {
        const double d = ColorDistance(Color, Colors[i]);
        if (d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

} // namespace SyncColors
