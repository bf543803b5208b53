#pragma once
// The idle timer of a connection or transaction: ticks on the thread that
// set it, every interval, while the interval is above 0. Also the small
// link-list helpers both components keep their links with.

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

class TIBTimer {
public:
    explicit TIBTimer(std::function<void()> tick);
    ~TIBTimer();
    TIBTimer(const TIBTimer&) = delete;
    TIBTimer& operator=(const TIBTimer&) = delete;

    int Interval() const;
    // Negative raises "Timeout values cannot be negative"; 0 stops and frees the timer.
    void SetInterval(int milliseconds);

private:
    std::function<void()> FTick;
    std::unique_ptr<QTimer> FTimer;
};

// Position of an item in a link list, -1 when absent.
template <class T> int IndexOfLink(const std::vector<T*>& list, const T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}
// Appends when missing; the item's position either way.
template <class T> int AddLink(std::vector<T*>& list, T* item) {
    const int i = IndexOfLink(list, item);
    if (i >= 0) return i;
    list.push_back(item);
    return static_cast<int>(list.size()) - 1;
}
template <class T> void RemoveLink(std::vector<T*>& list, const T* item) {
    const int i = IndexOfLink(list, item);
    if (i >= 0) list.erase(list.begin() + i);
}
