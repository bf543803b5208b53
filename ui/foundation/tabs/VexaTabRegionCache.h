#pragma once
// The tab shapes already turned into regions, looked up by the tab's client
// rectangle, most recently used first. Owned by its tab control, which clears
// it at every layout.

#include <QRect>
#include <QRegion>
#include <vector>

struct TVexaTabRegionCacheItem {
    QRect TabRect{-1, -1, 0, 0};
    QRegion TabRegion;
};

class TVexaTabRegionCache {
public:
    // The region of an equal rectangle, or nullptr.
    const QRegion* Find(const QRect& Rect) const;
    void Add(const QRect& Rect, const QRegion& Region);
    void Clear() { FCache.clear(); }
    int Capacity() const { return FCapacity; }
    // -1 keeps every region; 0 and below -1 raise EVexaTabControlError.
    void SetCapacity(int Value);
    int Count() const { return int(FCache.size()); }

private:
    void Trim();
    std::vector<TVexaTabRegionCacheItem> FCache;
    int FCapacity = 1;
};
