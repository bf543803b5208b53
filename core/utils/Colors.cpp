/*
 * Reduces colour values to RGB, asking one atomically stored, replaceable resolver about system
 * colours.
 */
#include "core/utils/Colors.h"

#include <atomic>

namespace {
std::atomic<TSystemColorResolver>& ColorsResolver() {
    static std::atomic<TSystemColorResolver> resolver{nullptr};
    return resolver;
}
} // namespace

void SetSystemColorResolver(TSystemColorResolver Resolver) {
    ColorsResolver().store(Resolver);
}

TColor ResolveColor(TColor Color) {
    // Must come before the mask below, which would turn clNone (0x1FFFFFFF) into white.
    if (Color == clNone) Color = clWindow;
    if (!IsSystemColor(Color)) return Color & 0xFFFFFF;
    // Loaded once, so the pointer tested is the one called.
    if (TSystemColorResolver resolver = ColorsResolver().load()) return resolver(Color);
    return Color == clWindow ? clWhite : clBlack;
}
