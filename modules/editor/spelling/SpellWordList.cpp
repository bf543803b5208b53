/*
 * Keeps each word twice: FWords holds the spelling as given, for display and saving, and FFolded
 * holds the case-folded forms in ordinal order for quick lookups. Add, Delete, Clear and Assign
 * change both vectors under SpellLock, so a reader that holds the lock sees them in step. Add,
 * Delete and Clear then report through Changed, while Assign stays silent.
 */
#include "modules/editor/spelling/SpellWordList.h"

#include "modules/editor/spelling/VexaHunSpell.h"

#include <algorithm>
#include <mutex>

// Gives the insertion point when the word is absent, so Add can reuse it. FWords must already be
// in this same case-insensitive order, so only sorted lists may call it.
int TSpellWordList::FindSorted(const QString& Word, bool& Found) const {
    auto It = std::lower_bound(FWords.begin(), FWords.end(), Word, [](const QString& A, const QString& B) {
        return QString::compare(A, B, Qt::CaseInsensitive) < 0;
    });
    Found = It != FWords.end() && QString::compare(*It, Word, Qt::CaseInsensitive) == 0;
    return int(It - FWords.begin());
}

void TSpellWordList::Rehash() {
    FFolded.clear();
    FFolded.reserve(FWords.size());
    for (const QString& W : FWords) FFolded.push_back(W.toCaseFolded());
    std::sort(FFolded.begin(), FFolded.end());
}

bool TSpellWordList::ContainsFolded(const QString& Folded) const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return ContainsFoldedNoLock(Folded);
}

// The caller must hold SpellLock and pass a folded word; "Word" would miss the stored "word".
bool TSpellWordList::ContainsFoldedNoLock(const QString& Folded) const {
    return std::binary_search(FFolded.begin(), FFolded.end(), Folded);
}

void TSpellWordList::Changed() {
    if (OnChange) OnChange();
}

bool TSpellWordList::Add(const QString& Word) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (FSorted) {
        bool Found = false;
        const int At = FindSorted(Word, Found);
        if (Found) return false;
        FWords.insert(FWords.begin() + At, Word);
    } else {
        FWords.push_back(Word);
    }
    const QString F = Word.toCaseFolded();
    // Both kinds of list need this ordered insert, because ContainsFoldedNoLock searches FFolded
    // by halves even when FWords is unsorted.
    FFolded.insert(std::lower_bound(FFolded.begin(), FFolded.end(), F), F);
    Changed();
    return true;
}

int TSpellWordList::IndexOf(const QString& Word) const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (FSorted) {
        bool Found = false;
        const int At = FindSorted(Word, Found);
        return Found ? At : -1;
    }
    for (size_t i = 0; i < FWords.size(); ++i)
        if (QString::compare(FWords[i], Word, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void TSpellWordList::Delete(int Index) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (Index < 0 || Index >= int(FWords.size())) return;
    FWords.erase(FWords.begin() + Index);
    Rehash();
    Changed();
}

void TSpellWordList::Clear() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // Clearing an empty list changes nothing, so OnChange stays quiet.
    if (FWords.empty()) return;
    FWords.clear();
    FFolded.clear();
    Changed();
}

int TSpellWordList::Count() const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return int(FWords.size());
}

// Returns a copy, which stays valid after the lock is released; an index out of range gives an
// empty string.
QString TSpellWordList::operator[](int Index) const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return Index >= 0 && Index < int(FWords.size()) ? FWords[size_t(Index)] : QString();
}

QStringList TSpellWordList::ToStringList() const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    QStringList R;
    R.reserve(qsizetype(FWords.size()));
    for (const QString& W : FWords) R << W;
    return R;
}

void TSpellWordList::Assign(const QStringList& Words) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    FWords.clear();
    if (!FSorted) {
        FWords.assign(Words.begin(), Words.end());
        Rehash();
        return;
    }
    FWords.reserve(size_t(Words.size()));
    for (const QString& W : Words) FWords.push_back(W);
    // The stable sort keeps equal words in input order and unique keeps the first: "Bob", "al",
    // "bob" becomes "al", "Bob".
    std::stable_sort(FWords.begin(), FWords.end(), [](const QString& A, const QString& B) {
        return QString::compare(A, B, Qt::CaseInsensitive) < 0;
    });
    FWords.erase(std::unique(FWords.begin(), FWords.end(),
                             [](const QString& A, const QString& B) {
                                 return QString::compare(A, B, Qt::CaseInsensitive) == 0;
                             }),
                 FWords.end());
    Rehash();
}
