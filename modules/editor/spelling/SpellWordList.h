#pragma once
// A word list of the spell checker: sorted (binary search, duplicates dropped
// silently) or kept in the order added, compared without regard to case.
// Every operation holds the spell checker's lock, so the user-interface
// thread may change a list while the editors' spelling thread reads it.
// OnChange runs after each change, still under that lock.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TSpellWordList {
public:
    explicit TSpellWordList(bool Sorted = true) : FSorted(Sorted) {}

    // False when a sorted list holds the word already.
    bool Add(const QString& Word);
    // Index of the word, -1 when absent.
    int IndexOf(const QString& Word) const;
    bool Contains(const QString& Word) const { return IndexOf(Word) >= 0; }
    // The same for a word already case-folded (QString::toCaseFolded), by an
    // ordinal binary search.
    bool ContainsFolded(const QString& Folded) const;
    void Delete(int Index);
    void Clear();
    int Count() const;
    QString operator[](int Index) const;
    QStringList ToStringList() const;
    // Replaces the content without firing OnChange (reading a file).
    void Assign(const QStringList& Words);
    bool Sorted() const { return FSorted; }

    std::function<void()> OnChange;

private:
    friend class TSpell;
    bool ContainsFoldedNoLock(const QString& Folded) const;
    int FindSorted(const QString& Word, bool& Found) const;
    void Changed();

    void Rehash();
    bool FSorted;
    std::vector<QString> FWords;
    std::vector<QString> FFolded; // the words case-folded, in ordinal order

};
