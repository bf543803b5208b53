#pragma once
// The users of a database (table Users) with their mask bits and rights,
// for the users dialog (TUserList), and the light list of the other active
// users for the pickers that share or assign an item (TUserInfoList).

#include "core/items/MemList.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TDatabase;
class TUserList;

class TUser {
public:
    explicit TUser(TUserList* List);
    TUser(const TUser&) = delete;
    TUser& operator=(const TUser&) = delete;

    TUserList* List() const { return FList; }
    qint32 idUser() const { return FidUser; }
    bool Modified() const { return FModified; }
    TDateTime LastChanged() const { return FLastChanged; }
    // A stamp taken over from elsewhere (a copy between databases).
    void SetLastChanged(TDateTime Value) {
        FLastChanged = Value;
        FModified = true;
    }
    qint64 Mask() const { return FMask; }
    qint64 ReadAccessMask() const { return FReadAccessMask; }
    void SetReadAccessMask(qint64 Value);
    qint64 WriteAccessMask() const { return FWriteAccessMask; }
    void SetWriteAccessMask(qint64 Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    bool EditCategory() const { return FEditCategory; }
    void SetEditCategory(bool Value);
    bool EditContField() const { return FEditContField; }
    void SetEditContField(bool Value);
    bool EditNoteIcon() const { return FEditNoteIcon; }
    void SetEditNoteIcon(bool Value);
    bool FullAccess() const { return FFullAccess; }
    void SetFullAccess(bool Value);
    // 1 active, 0 inactive, -1 (users dialog) no server login.
    qint32 Active() const { return FActive; }
    void SetActive(qint32 Value);
    const QString& FullName() const { return FFullName; }
    void SetFullName(const QString& Value);
    bool ReadOnly() const { return FWriteAccessMask == 0; }
    void SetReadOnly(bool Value);

    // In memory only: the server login and a new password for it.
    QString FBName;
    QString Password;

    // A new user first takes the next free bit of its list ("No free user
    // bit" when none is left: nothing is stored).
    void Store(bool InTransaction);

private:
    friend class TUserList;
    void Stamp();

    TUserList* FList;
    qint32 FidUser = 0;
    bool FModified = false;
    TDateTime FLastChanged;
    qint64 FMask = 0;
    qint64 FReadAccessMask = 1;
    qint64 FWriteAccessMask = 1;
    QString FName;
    bool FEditCategory = false;
    bool FEditContField = false;
    bool FEditNoteIcon = false;
    bool FFullAccess = false;
    qint32 FActive = 0;
    QString FFullName;
};

// The users' values that storing them in a caller's transaction changes
// (stored marks, bits, masks, stamps, and the activity the caller stored),
// taken before it. Store marks a user stored and hands out its bit at once,
// before that transaction's outcome is known: after a rollback the list
// puts these back, so that storing again writes every change once and a
// new user takes one bit.
class TUserListState {
private:
    friend class TUserList;
    struct TValues {
        const TUser* User;
        bool Modified;
        TDateTime LastChanged;
        qint64 Mask;
        qint64 ReadAccessMask;
        qint64 WriteAccessMask;
        qint32 Active;
    };
    quint64 FUsedMask = 0;
    std::vector<TValues> FUsers;
};

class TUserList {
public:
    explicit TUserList(TDatabase& DB);
    ~TUserList();
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    TDatabase& DB() const { return *FDB; }
    quint64 UsedMask() const { return FUsedMask; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TUser* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TUser* operator[](qsizetype Index) const { return Get(Index); }
    TUser* AddNew();

    qsizetype IndexOfUser(qint32 ID) const;
    TUser* FindUser(qint32 idUser) const;
    TUser* FindUser(const QString& Name) const;
    TUser* FindUserByMask(qint64 Mask) const;
    // The lowest bit not yet used, now taken; "No free user bit" when all 64 are.
    qint64 NextFreeMask();
    // Marks bits as used (the masks of users loaded elsewhere, tests).
    void AddUsedMask(quint64 Mask) { FUsedMask |= Mask; }

    void Load();
    void Store();
    // The same inside the caller's write transaction 1.
    void Store(bool InTransaction);
    // Removes the user's rows and its bit from the items' masks; nothing
    // for user 1 and for users not in the list.
    void DeleteUser(qint32 ID);
    void DeleteUser(qint32 ID, bool InTransaction);
    // The state to put back with RestoreState when the transaction that
    // the users are stored in is rolled back; meant for the same users
    // (one taken out in between is skipped).
    TUserListState SaveState() const;
    void RestoreState(const TUserListState& State);
    // Takes a user out of the list only; the database keeps it.
    void Remove(qsizetype Index) { FItems.erase(FItems.begin() + Index); }

private:
    TDatabase* FDB;
    quint64 FUsedMask = 0;
    std::vector<std::unique_ptr<TUser>> FItems;
};

struct TUserInfo {
    QString Name;
    quint64 Mask = 0;
    QString FullName;
};

// The active users other than the one holding mask 1.
class TUserInfoList : public TMemList<TUserInfo> {
public:
    TUserInfo* Get(qsizetype Index) const { return (*this)[Index]; }
    void Load(TDB& DB);
};
