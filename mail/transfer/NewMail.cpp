/*
 * Turns messages reported by mail workers into records of the shared new-mail list, and answers
 * queries from that list. A new message passes the folder checks, is added as a record and may
 * then trigger the sound; the other methods remove records, mark them seen or read them. The
 * records live in NewMailList() under its own lock, while FLock covers the cached connection and
 * account list used to look up folders.
 */
#include "mail/transfer/NewMail.h"

#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailNotify.h"
#include "ui/shell/NewMailList.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Blank pieces and pieces that are no number are dropped without an error, so "12,,x, 15" gives 12
// and 15. Order and duplicates are kept.
std::vector<qint64> NewMailIDs(const QString& IDs) {
    std::vector<qint64> ids;
    for (QStringView id : QStringView(IDs).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = id.trimmed().toLongLong(&ok);
        if (ok) ids.push_back(value);
    }
    return ids;
}

} // namespace

TNewMail::TNewMail() = default;
TNewMail::~TNewMail() = default;

// The reference is to one shared, changeable object; while its Play is unset, new mail stays
// silent.
TNewMailSound& NewMailSound() {
    static TNewMailSound sound;
    return sound;
}

TNewMail* NewMail() {
    // Workers may still report while the program ends: never destroyed.
    static TNewMail* newMail = new TNewMail;
    return newMail;
}

// The folder change is posted even for a message already read; everything after that is for unread
// ones.
void TNewMail::OnNewMessage(TMessage& Message) {
    const qint64 idFolder = Message.idFolder();
    PostMailFoldersChanged(0, idFolder);
    if (!Message.Unread()) return;

    TNewMailRecord record;
    bool inToday = false;
    {
        // FLock guards FDB and FAccounts. The folder pointer belongs to the cached accounts, which
        // Clear() may drop, so everything needed later is copied out before the lock ends.
        std::lock_guard lock(FLock);
        if (!FDB) FDB = CloneDB(Message.MessageList().DB());
        if (!FAccounts) {
            FAccounts = std::make_unique<TMailAccountList>(*FDB);
            FAccounts->LoadAll();
            FAccounts->LoadFolders();
        }
        TMailFolder* folder = FAccounts->FindFolder(idFolder);
        if (!folder) {
            // A folder made since the accounts were read.
            FAccounts->Clear();
            FAccounts->LoadAll();
            FAccounts->LoadFolders();
            folder = FAccounts->FindFolder(idFolder);
        }
        // A folder still unknown after the reload, or one that does not show unread mail, ends
        // here without a count update or a record.
        if (!folder || !folder->GetShowUnread()) return;
        record.idAccount = folder->Account() ? folder->Account()->GetidAccount() : Message.idAccount();
        record.idFolder = idFolder;
        record.FolderType = folder->GetFolderType();
        record.HighFolderType = folder->GetHighFolderType();
        record.idMessage = Message.idItem();
        inToday = folder->GetInToday();
    }
    PostUnreadCountsChanged();
    if (inToday && TodayMailPaneHandle()) PostTodayNewUnread(idFolder);
    // Unread mail under deleted items or spam has refreshed the counts by now, but gets no record
    // and no sound.
    if (record.HighFolderType == mftDeletedItems || record.HighFolderType == mftSpam || Message.DoNotNotify) return;

    // The list's change handler brings the main window's display up to date.
    const bool first = NewMailList().Add(record);
    if (!first || !Settings::Mail::PlaySound) return;
    const TNewMailSound& sound = NewMailSound();
    // NoticesPlaySound is optional; when it is set and returns true, this sound is skipped.
    if (!sound.Play || (sound.NoticesPlaySound && sound.NoticesPlaySound())) return;
    const QString file = Settings::Mail::SoundFile.Get();
    if (!file.isEmpty() && QFileInfo::exists(file)) sound.Play(file);
}

void TNewMail::Delete(const QString& IDs) {
    PostUnreadCountsChanged();
    NewMailList().Remove(NewMailIDs(IDs));
}

// One listed message marks its whole account as seen: if records 7 and 8 both belong to account 3,
// "7,8" leads to a single ClearAccount(3). IDs without a record have no effect on the list.
void TNewMail::OnMessage(const QString& IDs) {
    PostUnreadCountsChanged();
    const std::vector<qint64> ids = NewMailIDs(IDs);
    std::vector<qint64> accounts;
    {
        TNewMailList& list = NewMailList();
        std::lock_guard lock(list.Lock());
        for (const TNewMailRecord& r : list.Records())
            if (std::find(ids.begin(), ids.end(), r.idMessage) != ids.end() &&
                std::find(accounts.begin(), accounts.end(), r.idAccount) == accounts.end())
                accounts.push_back(r.idAccount);
    }
    // Runs after the list's lock is released, on the collected account numbers alone.
    for (qint64 account : accounts) ClearAccount(account);
}

void TNewMail::ClearAccount(qint64 idAccount) {
    NewMailList().MarkAccountSeen(idAccount);
}

void TNewMail::ClearFolder(qint64 idFolder, qint64 idAccount) {
    NewMailList().RemoveFolder(idFolder, idAccount);
}

void TNewMail::DeleteFolder(qint64 idFolder) {
    NewMailList().RemoveFolder(idFolder);
    PostUnreadCountsChanged();
}

void TNewMail::Clear() {
    NewMailList().Clear();
    std::lock_guard lock(FLock);
    // The accounts were built on *FDB, so they go before the connection. The next unread message
    // creates both again.
    FAccounts.reset();
    FDB.reset();
}

bool TNewMail::HasFolder(qint64 idFolder) {
    TNewMailList& list = NewMailList();
    std::lock_guard lock(list.Lock());
    for (const TNewMailRecord& r : list.Records())
        if (r.idFolder == idFolder) return true;
    return false;
}

bool TNewMail::HasMessage(qint64 idMessage) {
    TNewMailList& list = NewMailList();
    std::lock_guard lock(list.Lock());
    for (const TNewMailRecord& r : list.Records())
        if (r.idMessage == idMessage) return true;
    return false;
}

// Searches from the end of the list: first for an inbox itself, then for a folder whose high type
// is inbox, else takes the last record. With an inbox record for folder 5 followed by another type
// for folder 9, the result is 5; an empty list gives 0.
qint64 TNewMail::GetNewMailFolder() {
    TNewMailList& list = NewMailList();
    std::lock_guard lock(list.Lock());
    const std::vector<TNewMailRecord>& records = list.Records();
    if (records.empty()) return 0;
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->FolderType == mftInbox) return r->idFolder;
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->HighFolderType == mftInbox) return r->idFolder;
    return records.back().idFolder;
}

int TNewMail::GetTrayCount() {
    return NewMailList().TrayCount();
}

int TNewMail::GetCount() {
    return NewMailList().Count();
}
