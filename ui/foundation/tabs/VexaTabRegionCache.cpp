/*
 * Keeps regions in a vector that is searched from the front and trimmed from the back. Add moves
 * an entry to the front; Find leaves the order alone.
 */
#include "ui/foundation/tabs/VexaTabRegionCache.h"

#include "ui/foundation/tabs/VexaTabData.h"

const QRegion* TVexaTabRegionCache::Find(const QRect& Rect) const {
    for (const auto& Item : FCache)
        if (Item.TabRect == Rect) return &Item.TabRegion;
    return nullptr;
}

void TVexaTabRegionCache::Add(const QRect& Rect, const QRegion& Region) {
    for (size_t I = 0; I < FCache.size(); ++I)
        if (FCache[I].TabRect == Rect) {
            // The entry is replaced, so the count stays the same and no Trim is needed.
            TVexaTabRegionCacheItem Item = std::move(FCache[I]);
            Item.TabRegion = Region;
            FCache.erase(FCache.begin() + qsizetype(I));
            FCache.insert(FCache.begin(), std::move(Item));
            return;
        }
    FCache.insert(FCache.begin(), TVexaTabRegionCacheItem{Rect, Region});
    Trim();
}

void TVexaTabRegionCache::SetCapacity(int Value) {
    if (Value == 0 || Value < -1)
        throw EVexaTabControlError(QStringLiteral("Capacity must be -1 (to cache all regions) or > 0"));
    FCapacity = Value;
    Trim();
}

void TVexaTabRegionCache::Trim() {
    if (FCapacity == -1) return;
    // A pointer from Find must not be kept across Add, Clear or SetCapacity.
    while (int(FCache.size()) > FCapacity)
        FCache.pop_back();
}
