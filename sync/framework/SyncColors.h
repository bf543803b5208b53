#pragma once
// Colour matching of the sync adapters: a remote service's palette colour
// or category colour stands for the local colour nearest to it. The plain
// RGB distance (unweighted, unlike the glyph drawing's), so every adapter
// picks the same neighbour.

#include "core/utils/Colors.h"

#include <vector>

namespace SyncColors {

// A colour counts as near only below this distance.
constexpr double NearColorLimit = 256.0;

// The square root of the summed squares of the red, green and blue
// differences (colours as 0x00BBGGRR).
double ColorDistance(TColor A, TColor B);
// The position of the colour of Colors nearest to Color and below the
// limit, the first of equal distances; -1 when none is near enough.
int NearestColor(TColor Color, const std::vector<TColor>& Colors);

} // namespace SyncColors
