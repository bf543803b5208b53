/*
 * Copies the layout's tab records and edits the ordered list that owns them. An index outside the
 * list goes to RaiseListIndexError before the vector is touched. Callers get plain pointers, which
 * the list keeps owning.
 */
#include "ui/foundation/tabs/VexaTabData.h"

void TVexaTabData::Assign(const TVexaTabData& Source) {
    Caption = Source.Caption;
    Color = Source.Color;
    ImageIndex = Source.ImageIndex;
    DisabledIndex = Source.DisabledIndex;
    Enabled = Source.Enabled;
    Visible = Source.Visible;
    Hint = Source.Hint;
    MarkStart = Source.MarkStart;
    MarkLength = Source.MarkLength;
    TabFaceExtent = QSize(0, 0);
}

int TVexaTabDataList::Add(std::unique_ptr<TVexaTabData> Item) {
    FItems.push_back(std::move(Item));
    return Count() - 1;
}

void TVexaTabDataList::Insert(int Index, std::unique_ptr<TVexaTabData> Item) {
    // Index may equal Count() here, which appends; the other methods stop at Count() - 1.
    if (Index < 0 || Index > Count()) RaiseListIndexError(Index, Count());
    FItems.insert(FItems.begin() + Index, std::move(Item));
}

void TVexaTabDataList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index, Count());
    FItems.erase(FItems.begin() + Index);
}

// Returns the index the item had, or -1 if it was not in the list. The item is destroyed, so the
// caller's pointer dangles after a hit.
int TVexaTabDataList::Remove(const TVexaTabData* Item) {
    const int I = IndexOf(Item);
    if (I >= 0) Delete(I);
    return I;
}

TVexaTabData* TVexaTabDataList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index, Count());
    return FItems[size_t(Index)].get();
}

void TVexaTabDataList::SetItem(int Index, std::unique_ptr<TVexaTabData> Item) {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index, Count());
    FItems[size_t(Index)] = std::move(Item);
}

int TVexaTabDataList::IndexOf(const TVexaTabData* Item) const {
    for (int I = 0; I < Count(); ++I)
        if (FItems[size_t(I)].get() == Item) return I;
    return -1;
}

void TVexaTabDataList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    if (CurIndex < 0 || CurIndex >= Count()) RaiseListIndexError(CurIndex, Count());
    if (NewIndex < 0 || NewIndex >= Count()) RaiseListIndexError(NewIndex, Count());
    // NewIndex is the final position, counted after the item is taken out: moving 0 to 2 in A, B,
    // C leaves B, C and puts A last.
    auto Item = std::move(FItems[size_t(CurIndex)]);
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, std::move(Item));
}

void TVexaTabDataList::Assign(const TVexaTabDataList& Source) {
    Clear();
    for (const auto& S : Source.FItems) {
        // New objects, so the lists share no items.
        auto T = std::make_unique<TVexaTabData>();
        T->Assign(*S);
        Add(std::move(T));
    }
}
