#pragma once
// A small kind for the tests of the item base and the item list: it reads
// and writes note rows (NoteFullView to load, NoteEditView and
// NoteUserDataView to store) through the store contract, as the real note
// kind will.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <memory>

class TTestNoteList;

class TTestNote : public TVexaItem {
public:
    explicit TTestNote(TTestNoteList& List);
    TTestNote(TTestNoteList& List, TForLoading Loading);

    qint32 idNoteTree() const { return FidNoteTree; }
    void SetidNoteTree(qint32 Value) { FidNoteTree = Value; }
    void SetTitle(const QString& Value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);

    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction) override;
    QString GetFullText() override { return FSubject; }
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // Damaged data for the tests: a parent set without any check.
    void ForceParent(qint64 ID) { FidParent = ID; }
    // How often the kind's extra step ran.
    int ExtrasRun = 0;

private:
    qint32 FidNoteTree = 0;
    bool FExpanded = false;
};

class TTestNoteList : public TVexaItemList {
public:
    explicit TTestNoteList(TDB& DB, bool Trash = false);
    TTestNote* New();
    TTestNote* Note(qsizetype Index) const { return static_cast<TTestNote*>(Get(Index)); }
    void LoadFromSQL(TSQL& Query) override;
    // The tree of new notes.
    qint32 FDefaultTree = 0;
};
