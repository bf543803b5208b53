#pragma once
// A mail folder (item kind itMailFolder) and the folder list of one account,
// stored in MailFolderView. A folder's role (Inbox, Sent Items ...) is not
// in its row: the owning account holds one folder id per role and the folder
// finds its role there. The list owns its folders; the account owns the list.

#include "core/items/MailSeam.h"
#include "core/items/VexaItemList.h"
#include "core/items/VexaItem.h"
#include "ui/foundation/PickMenus.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <memory>

class TDB;
class TMailAccount;
class TMailFolderList;
class TSQL;

// The eight role folder ids of an account, indexed by TMailFolderType.
using TMailSpecialFolders = std::array<qint64, 8>;

inline constexpr qint32 MailColorNone = 0x1FFFFFFF;

// Folder SyncType values: negative switched off (-3 a switched-off local
// folder), 0 not synchronised, 1 headers, 2 whole messages, 3 a local folder
// that is never synchronised, 4 whole new messages and headers of the rest.
constexpr bool IsServerSyncType(qint32 SyncType) {
    return SyncType == 1 || SyncType == 2 || SyncType == 4;
}

// One row of a folder query, decoded: the columns in the list's load order
// with NULLs read as a new folder's values.
struct TMailFolderRow {
    qint64 idFolder = 0;
    qint64 idParent = 0;
    TDateTime LastChanged;
    QString Name;
    qint32 FolderIndex = 0;
    qint32 Expanded = 1;
    qint32 SyncType = 4;
    qint32 InToday = 0;
    qint32 NoInferiors = 0;
    qint32 DeleteDays = 0;
    qint32 IconIndex = -1;
    qint32 TextColor = MailColorNone;
};

class TMailFolder : public TVexaItem, public TMenuMailFolder, public TMailFolderBase {
public:
    // A new folder with a new id and the next index.
    explicit TMailFolder(TMailFolderList& List);
    // A folder about to be filled from a row.
    TMailFolder(TMailFolderList& List, TForLoading);

    TMailFolderList& FolderList() const;

    // The shown name: the localised role name of a role folder, else the
    // stored name (Subject).
    QString GetName() const override;
    // Changes the stored name unless Value is the shown or the stored name.
    void SetName(const QString& Value);
    // The path of the container: "\" at the top, the parent's path and name
    // and "\" below it, empty when the parent is not in the list.
    QString GetPath() override;
    // 0 below a Gmail container, else the depth in the parent chain.
    int GetLevel() override;
    int GetFolderType() const override;
    // The first role on the way up, else the type of the topmost folder.
    int GetHighFolderType() const;
    // "[Gmail]", "[Google Mail]" or "INBOX" under one of them (exact case).
    bool IsGmailFolder() const;
    TMailAccount* Account() const;
    TMailAccountBase* GetAccount() const override;
    // The parent; below a Gmail container the account's Inbox for "INBOX",
    // else none.
    TMailFolder* GetParentFolder() const;
    // Folders carry no access masks of their own: the parent is set as
    // given, unless the new parent lies below the folder.
    void SetidParent(qint64 ID) override;
    // The parent in the list; null at the top, when missing or for a folder
    // that names itself.
    TMailFolder* ParentInList() const;

    qint32 GetDeleteDays() const override;
    void SetDeleteDays(qint32 Value) override;
    bool GetAutoArchive() const override { return FAutoArchive; }
    void SetAutoArchive(bool Value) override;
    bool GetShowUnread() const override { return FShowUnread; }
    // Reaches every sub-folder, also when the folder's own value is unchanged.
    void SetShowUnread(bool Value) override;
    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    bool GetFavorite() const { return FFavorite; }
    void SetFavorite(bool Value);
    qint32 GetSyncType() const { return FSyncType; }
    // Switching on a folder with switched-off parents switches them on (0);
    // switching one off switches every sub-folder off (-1).
    void SetSyncType(qint32 Value);
    qint32 GetIconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 Value);
    bool GetInToday() const { return FInToday; }
    void SetInToday(bool Value);
    bool GetSystemFolder() const { return FSystemFolder; }
    void SetSystemFolder(bool Value);
    qint32 GetTextColor() const { return FTextColor; }
    void SetTextColor(qint32 Value);
    bool GetNoInferiors() const { return FNoInferiors; }
    void SetNoInferiors(bool Value);
    qint32 UnreadCount() const { return FUnreadCount; }
    qint32 TotalCount() const { return FTotalCount; }
    void SetCounts(qint32 Total, qint32 Unread) {
        FTotalCount = Total;
        FUnreadCount = Unread;
    }

    bool HasFavSubFolder() const;
    bool HasSysSubFolder() const;
    // A direct child other than ExcludeID shows exactly that name.
    bool HasSubFolder(const QString& Name, qint64 ExcludeID) const;
    // Whether AidParent is the parent or an ancestor (bounded walk).
    bool HasParent(qint64 AidParent) const;

    // The value of an older copy's database setting of the folder: taken
    // as it is, written into the column and the setting deleted by the
    // next store.
    void TakeOldShowUnread(bool Value);

    void Store(bool InTransaction) override;
    void LoadFromSQL(TSQL& Query) override;
    void LoadFromRow(const TMailFolderRow& Row);
    // Binds the 13 values of the folder statements (idFolder last) and runs it.
    void StoreToSQL(TSQL& Statement);
    // Folders are never searched as text.
    QString GetFullText() override { return QString(); }

    // The pickers' and the dialogs' view.
    qint64 FolderID() const override { return FidItem; }
    qint64 FolderParentID() const override { return FidParent; }
    QString FolderName() const override { return GetName(); }
    TDB& FolderDB() const override { return DB(); }
    qint64 MailFolderID() const override { return FidItem; }
    QList<TMailFolderBase*> SubFolders(bool DirectOnly) const override;
    void StoreFolderList(bool InTransaction) override;

    // Only in memory: set by the account's counting.
    qint32 FUnreadCount = 0;
    qint32 FTotalCount = 0;

private:
    // The folder's own change: the value set, LastChanged stamped, Modified.
    template <class T> void Change(T& Field, const T& Value);

    bool FExpanded = true;
    qint32 FSyncType = 4;
    bool FInToday = false;
    bool FNoInferiors = false;
    qint32 FDeleteDays = 0;
    bool FShowUnread = true;
    bool FAutoArchive = true;
    bool FFavorite = false;
    bool FSystemFolder = false;
    qint32 FIconIndex = -1;
    qint32 FTextColor = MailColorNone;
    bool FOldShowUnread = false;

    friend class TMailFolderList;
};

class TMailFolderList : public TVexaItemList {
public:
    TMailFolderList(TDB& DB, TMailAccount* Account);

    TMailFolder* Get(qsizetype Index) const { return static_cast<TMailFolder*>(TVexaItemList::Get(Index)); }
    TMailAccount* Account() const { return FAccount; }
    // A new folder whose index is the count before it.
    TMailFolder* AddNew();
    // A folder filled from a decoded row, appended.
    TMailFolder* AddLoaded(const TMailFolderRow& Row);
    TMailFolder* FindFolder(qint64 idFolder) const;
    // The account's folders.
    void Load(qint64 idAccount);
    // Clears, then one folder per row; the query is closed.
    void LoadFromSQL(TSQL& Query) override;
    // Every folder's store inside write transaction 1 (the caller's with
    // InTransaction); nothing for an empty list.
    void Store(bool InTransaction);
    // Inside Deleted Items: the row goes (the schema takes the sub-folders)
    // with its subtree in the list. Elsewhere the folder moves below Deleted
    // Items; a Templates or Archive folder leaves its role behind and keeps
    // the role's name.
    void DeleteFolder(qint64 idFolder);

private:
    TMailAccount* FAccount;
};

// The standard folder order: by level, role folders before ordinary ones
// (in role order, the Gmail container first), ordinary ones by their shown
// names with digits as numbers.
int CompareMailFolders(TMailFolder* Folder1, TMailFolder* Folder2);

// The role column of MailAccountView for a folder type (0 to 7); empty for
// any other value. The only source of role column names in statements.
QString MailRoleColumn(int FolderType);
// The localised name of a role (0 to 7).
QString MailRoleName(int FolderType);
