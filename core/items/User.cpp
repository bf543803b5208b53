/*
 * Holds the rows of the Users table as objects, writes changed ones back and deletes users. Each
 * user owns one bit of a 64-bit mask, and the list records the bits taken: Load collects them from
 * the rows, and the first store of a new user claims another. The list therefore has to be loaded
 * before a new user is stored, or a bit already in use could be given out. A saved state lets a
 * caller put masks, dates and dirty flags back after a write that did not last. Separately, a
 * plain list of names and masks is read from UserView.
 */
#include "core/items/User.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"

#include <algorithm>

// --- TUser -----------------------------------------------------------------------------------

TUser::TUser(TUserList* List) : FList(List) {}

void TUser::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Setting the value a field already has changes nothing, so it neither renews the change date nor
// causes a write.
#define VEXA_USER_SETTER(Setter, Type, Field)                                                                \
    void TUser::Setter(Type Value) {                                                                         \
        if (Value == Field) return;                                                                          \
        Field = Value;                                                                                       \
        Stamp();                                                                                             \
    }
VEXA_USER_SETTER(SetReadAccessMask, qint64, FReadAccessMask)
VEXA_USER_SETTER(SetWriteAccessMask, qint64, FWriteAccessMask)
VEXA_USER_SETTER(SetName, const QString&, FName)
VEXA_USER_SETTER(SetEditCategory, bool, FEditCategory)
VEXA_USER_SETTER(SetEditContField, bool, FEditContField)
VEXA_USER_SETTER(SetEditNoteIcon, bool, FEditNoteIcon)
VEXA_USER_SETTER(SetFullAccess, bool, FFullAccess)
VEXA_USER_SETTER(SetActive, qint32, FActive)
VEXA_USER_SETTER(SetFullName, const QString&, FFullName)
#undef VEXA_USER_SETTER

void TUser::SetReadOnly(bool Value) {
    // Write access is either nothing or the same as read access. With a read mask of 4, true gives
    // a write mask of 0 and false gives 4.
    SetWriteAccessMask(Value ? 0 : FReadAccessMask);
}

void TUser::Store(bool InTransaction) {
    // Identifier 0 marks a user without a row. Such a user gets a bit here, and the read mask is
    // set to just that bit, replacing any earlier value.
    if (FidUser == 0) {
        // Raises before anything changes when no bit is left.
        FMask = FList->NextFreeMask();
        SetReadAccessMask(FMask);
    }
    // Brings the write mask in line with a read mask changed since. The setter marks the user as
    // modified if this alters anything, so the check for changes has to follow it.
    SetWriteAccessMask(ReadOnly() ? 0 : FReadAccessMask);
    if (!FModified) return;
    TDB& db = FList->DB();
    TWriteTransaction tr(db);
    // Both statements share P0 to P9; P10 is the identifier for the update and the user's bit for
    // the insert. The update does not touch UserMask, so a stored user keeps the same bit.
    TSQL& sql = *db.PrepareWriteSQL(
        1, FidUser != 0
               ? QStringLiteral(
                     "update Users set LastChanged=:P0,ReadAccessMask=:P1,WriteAccessMask=:P2,Name=:P3,"
                     "EditCategory=:P4,EditContField=:P5,EditNoteIcon=:P6,FullAccess=:P7,UserActive=:P8,"
                     "FullName=:P9 where idUser=:P10 /*$NoCr*/")
               : QStringLiteral(
                     "insert into Users (LastChanged,ReadAccessMask,WriteAccessMask,Name,EditCategory,"
                     "EditContField,EditNoteIcon,FullAccess,UserActive,FullName,UserMask) values(:P0,:P1,"
                     ":P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10) /*$NoCr*/"));
    sql.Params()[0].SetAsDateTime(FLastChanged);
    sql.Params()[1].SetAsInt64(FReadAccessMask);
    sql.Params()[2].SetAsInt64(FWriteAccessMask);
    sql.Params()[3].SetAsString(FName);
    sql.Params()[4].SetAsInteger(FEditCategory ? 1 : 0);
    sql.Params()[5].SetAsInteger(FEditContField ? 1 : 0);
    sql.Params()[6].SetAsInteger(FEditNoteIcon ? 1 : 0);
    sql.Params()[7].SetAsInteger(FFullAccess ? 1 : 0);
    sql.Params()[8].SetAsInteger(FActive);
    sql.Params()[9].SetAsUTF8String(FFullName);
    if (FidUser != 0)
        sql.Params()[10].SetAsInteger(FidUser);
    else
        sql.Params()[10].SetAsInt64(FMask);
    sql.ExecQuery();
    FModified = false;
    tr.Commit();
}

// --- TUserList -------------------------------------------------------------------------------

TUserList::TUserList(TDatabase& DB) : FDB(&DB) {}

TUserList::~TUserList() = default;

TUser* TUserList::AddNew() {
    // The list owns the user, and the returned pointer stays valid while the list grows, since
    // only the owning pointers move. Nothing reaches the database before a store.
    FItems.push_back(std::make_unique<TUser>(this));
    return FItems.back().get();
}

qsizetype TUserList::IndexOfUser(qint32 ID) const {
    // Searched from the end, so among several users not stored yet, which share identifier 0, the
    // latest is found.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FidUser == ID) return i;
    return -1;
}

TUser* TUserList::FindUser(qint32 idUser) const {
    const qsizetype index = IndexOfUser(idUser);
    return index < 0 ? nullptr : Get(index);
}

TUser* TUserList::FindUser(const QString& Name) const {
    // The comparison is exact and respects case. Load trims the names, so padding in the rows does
    // not matter.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FName == Name) return Get(i);
    return nullptr;
}

TUser* TUserList::FindUserByMask(qint64 Mask) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FMask == Mask) return Get(i);
    return nullptr;
}

qint64 TUserList::NextFreeMask() {
    // Takes the lowest free bit and marks it as used at once, before any row exists. With bits 1,
    // 2 and 8 taken the result is 4. The highest bit comes out as a negative qint64, which is
    // still a valid mask.
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 mask = quint64(1) << bit;
        if ((FUsedMask & mask) == 0) {
            FUsedMask |= mask;
            return qint64(mask);
        }
    }
    throw EVexaError(QStringLiteral("No free user bit"));
}

void TUserList::Load() {
    FUsedMask = 0;
    // Frees the present users, so pointers obtained from this list earlier must not be used after
    // a load.
    FItems.clear();
    TSQL& query = *FDB->ExecReadSQL(
        QStringLiteral("select idUser,LastChanged,UserMask,ReadAccessMask,WriteAccessMask,Name,EditCategory,"
                       "EditContField,EditNoteIcon,FullAccess,UserActive,FullName from Users /*$NoCr*/"));
    while (!query.Eof()) {
        TUser* user = AddNew();
        user->FidUser = query.Fields(0).AsInteger();
        user->FLastChanged = query.Fields(1).AsDateTime();
        user->FMask = query.Fields(2).AsInt64();
        user->FReadAccessMask = query.Fields(3).AsInt64();
        user->FWriteAccessMask = query.Fields(4).AsInt64();
        user->FName = query.Fields(5).AsString().trimmed();
        user->FEditCategory = query.Fields(6).AsInteger() == 1;
        user->FEditContField = query.Fields(7).AsInteger() == 1;
        user->FEditNoteIcon = query.Fields(8).AsInteger() == 1;
        user->FFullAccess = query.Fields(9).AsInteger() == 1;
        user->FActive = query.Fields(10).AsInteger();
        user->FFullName = query.Fields(11).AsUTF8String();
        // The fields were filled directly, without the setters; clearing the flag keeps a user
        // just loaded from being written back unchanged.
        user->FModified = false;
        FUsedMask |= quint64(user->FMask);
        query.Next();
    }
    query.Close();
}

void TUserList::Store() {
    Store(false);
}

void TUserList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    TWriteTransaction tr(*FDB);
    for (const auto& user : FItems)
        user->Store(true);
    tr.Commit();
}

void TUserList::DeleteUser(qint32 ID) {
    DeleteUser(ID, false);
}

void TUserList::DeleteUser(qint32 ID, bool InTransaction) {
    // The user with identifier 1 cannot be deleted; the call returns silently, as it does for an
    // unknown identifier.
    if (ID == 1) return;
    const qsizetype index = IndexOfUser(ID);
    if (index < 0) return;
    TUser& user = *Get(index);
    TWriteTransaction tr(*FDB);
    FDB->DeleteUser(user.FidUser, user.FMask);
    tr.Commit();
    // Only after the commit, so a failed deletion leaves the list as it was. The user's bit stays
    // marked as used until the next Load.
    FItems.erase(FItems.begin() + index);
}

TUserListState TUserList::SaveState() const {
    TUserListState state;
    // Covers what a store changes in memory, plus the active value. Names and the other settings
    // are left out, so restoring keeps their present values.
    state.FUsedMask = FUsedMask;
    for (const auto& user : FItems)
        state.FUsers.push_back({user.get(), user->FModified, user->FLastChanged, user->FMask,
                                user->FReadAccessMask, user->FWriteAccessMask, user->FActive});
    return state;
}

void TUserList::RestoreState(const TUserListState& State) {
    // Makes bits claimed since the snapshot free again: if a store raised the used mask from 3 to
    // 7, it returns to 3 and the next new user gets 4 again.
    FUsedMask = State.FUsedMask;
    for (const TUserListState::TValues& values : State.FUsers) {
        // The saved pointer is only compared with the users still in the list and is never
        // followed, because its user may have been deleted since. Users added after the snapshot
        // are not touched.
        const auto found = std::find_if(FItems.begin(), FItems.end(),
                                        [&](const auto& User) { return User.get() == values.User; });
        if (found == FItems.end()) continue;
        TUser& user = **found;
        user.FModified = values.Modified;
        user.FLastChanged = values.LastChanged;
        user.FMask = values.Mask;
        user.FReadAccessMask = values.ReadAccessMask;
        user.FWriteAccessMask = values.WriteAccessMask;
        user.FActive = values.Active;
    }
}

// --- TUserInfoList ---------------------------------------------------------------------------

void TUserInfoList::Load(TDB& DB) {
    Clear();
    // The user holding the first bit, mask 1, is left out of this list.
    TSQL& query = *DB.ExecReadSQL(
        QStringLiteral("select Name,UserMask,FullName from UserView where UserMask<>1 /*$NoCr*/"));
    while (!query.Eof()) {
        auto info = std::make_unique<TUserInfo>();
        info->Name = query.Fields(0).AsString().trimmed();
        info->Mask = quint64(query.Fields(1).AsInt64());
        info->FullName = query.Fields(2).AsUTF8String();
        // Without a full name the short name takes its place, so FullName is empty only when both
        // are.
        if (info->FullName.isEmpty()) info->FullName = info->Name;
        Add(std::move(info));
        query.Next();
    }
    query.Close();
}
