#pragma once
// An owning list of records: deleting an entry or clearing the list frees
// the record. The base of the record lists of the item model (contact
// dates, item information, users).

#include <QtGlobal>
#include <memory>
#include <vector>

template <class T> class TMemList {
public:
    TMemList() = default;
    TMemList(const TMemList&) = delete;
    TMemList& operator=(const TMemList&) = delete;
    virtual ~TMemList() = default;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    T* operator[](qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    // Takes the record over; answers its index.
    qsizetype Add(std::unique_ptr<T> P) {
        FItems.push_back(std::move(P));
        return Count() - 1;
    }
    void Clear() { FItems.clear(); }
    void Delete(qsizetype Index) { FItems.erase(FItems.begin() + Index); }
    // The former index of the record, freed; -1 (nothing freed) when absent.
    qsizetype Remove(const T* P) {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == P) {
                Delete(qsizetype(i));
                return qsizetype(i);
            }
        return -1;
    }

protected:
    std::vector<std::unique_ptr<T>> FItems;
};
