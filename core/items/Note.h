#pragma once
// TNote: a note of a note tree, with a rich title, an icon, a reminder, tags,
// attachments (those with the content id "cid:" + page belong to that page)
// and its pages, and per user its expanded state, selected page, order,
// favourite mark and last view. TNoteList owns the notes of a database (live
// or the trash) and knows the tree new notes go into.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QString>
#include <memory>

class TNoteList;
class TNoteTab;
class TNoteTabList;
class TReminder;

class TNote : public TVexaItem {
public:
    explicit TNote(TNoteList& List);
    TNote(TNoteList& List, TForLoading Loading);
    ~TNote() override;

    TNoteList& GetList() const;

    qint32 idTree() const { return FidTree; }
    void SetidTree(qint32 Value);
    const QString& Title() const { return FSubject; }
    void SetTitle(const QString& Value);
    QString TitleHTML() { return GetSubjectHTML(); }
    void SetTitleHTML(const QString& Value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    qint32 IconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 Value);
    qint64 SelectedTab() const { return FSelectedTab; }
    void SetSelectedTab(qint64 Value);
    TNoteTabList& Tabs() const { return *FTabs; }
    bool Favorite() const { return FFavorite; }
    void SetFavorite(bool Value);
    TDateTime LastViewed() const { return FLastViewed; }
    void SetLastViewed(TDateTime Value);
    TReminder& Reminder() const { return *FReminder; }

    QString GetFullText() override;
    QString AllTabsText();
    bool IsSticky();
    void LoadTabs(bool LoadFormatedText);

    void SetidParent(qint64 ID) override;
    void SetStatusReadOnly(bool Value) override;
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement);
    void Store(bool InTransaction) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

protected:
    qint32 FidTree = 0;
    bool FExpanded = false;
    qint32 FIconIndex = 0;
    qint64 FSelectedTab = 0;
    std::unique_ptr<TNoteTabList> FTabs;
    bool FFavorite = false;
    TDateTime FLastViewed;
    std::unique_ptr<TReminder> FReminder;

    friend class TNoteList;
};

class TNoteList : public TVexaItemList {
public:
    explicit TNoteList(TDB& DB, bool Deleted = false);
    ~TNoteList() override;

    TNote* Get(qsizetype Index) const { return static_cast<TNote*>(TVexaItemList::Get(Index)); }
    TNote* operator[](qsizetype Index) const { return Get(Index); }

    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value);
    // Chosen on first need: the first writable tree of the account, made
    // when there is none.
    qint32 GetDefaultidTree();
    void SetDefaultidTree(qint32 Value);
    // The read mask a note gets in a tree, asked once per tree change.
    quint64 TreeAccess(qint32 idTree);

    virtual TNote* AddNew();
    void Clear() override;
    // Counts every note that came, went or changed its tree (loads count
    // too): a reader that kept a tree's notes knows them still current while
    // the count is what it was.
    quint64 TreeChanges() const { return FTreeChanges; }
    void NoteTreeChanged() { ++FTreeChanges; }
    TNoteTab* FindTab(qint64 idTab) const;
    void LoadFromSQL(TSQL& Query) override;
    void Load(const QString& IDs) override;
    void LoadAccount(qint32 idAccount);
    void LoadTree(qint32 idTree);
    // MaxSize > 0 leaves out pages whose stored formatted text is longer.
    void LoadTabs(bool LoadFormatedText, qint32 MaxSize = 0);
    void Store(bool InTransaction);
    void LoadFromStream(TMemoryStream& Stream);
    void LoadHistory(qint32 idHistory) override;

protected:
    void Notify(TVexaItem* Item, TListAction Action) override;
    // Adds the rows of the query under the private-row rule, without clearing.
    void AppendFromSQL(TSQL& Query);
    // The note a row of this list's load fields fills.
    virtual std::unique_ptr<TNote> NewForLoading();

    qint32 FDefaultidAccount = 1;
    qint32 FDefaultidTree = 0;
    quint64 FDefaultTreeAccess = 0;
    qint32 FLastidTree = 0;
    quint64 FLastTreeAccess = 0;
    quint64 FTreeChanges = 0;
};

// Nothing for an empty list; children first, to the trash or deleted.
void DeleteNotes(TDB& DB, const QString& IDs, bool ToTrash);
// Restores notes from the trash; live notes whose tree is gone go to idTree
// (0: the first writable tree), those whose parent is not live to the top.
void RestoreNotes(TDB& DB, const QString& IDs, qint32 idTree);
// A notebook's row; its notes stay, in no notebook.
void DeleteNoteTreeRow(TDB& DB, qint32 idNoteTree);
// One note into the trash, marked with the time and the place it went from.
void TrashNoteRow(TDB& DB, qint64 idNote, const QString& Path);
// Pins (Sticky) or unpins the notes of the comma list for the user.
void SetNotesSticky(TDB& DB, const QString& IDs, bool Sticky);

// The note kinds' parts of the item model's seams: the full-text readers
// of notes and the handlers that rename anchor links in notes and pages.
void InstallNoteServices();
