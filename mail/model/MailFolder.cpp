#include "mail/model/MailFolder.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "mail/model/MailAccount.h"

#include <QHash>
#include <algorithm>

bool TMailFolder::IsGmailFolder() const {
    if (FidParent != 0) return false;
    return FName.compare(QLatin1String("[Gmail]"), Qt::CaseInsensitive) == 0 ||
           FName.compare(QLatin1String("[Google Mail]"), Qt::CaseInsensitive) == 0;
}

int TMailFolder::GetFolderType() const {
    if (IsGmailFolder()) return mftGmailContainer;
    if (FAccount)
        for (int type = 0; type < int(FAccount->FSpecialFolders.size()); ++type)
            if (FAccount->FSpecialFolders[size_t(type)] == FidItem) return type;
    return mftNone;
}

qint32 TMailFolder::GetDeleteDays() const {
    if (GetFolderType() == mftSpam && FAccount) return FAccount->FSpamDays;
    return FDeleteDays;
}

void TMailFolder::SetDeleteDays(qint32 Value) {
    if (GetFolderType() == mftSpam && FAccount) FAccount->FSpamDays = Value;
    if (Value == FDeleteDays) return;
    FDeleteDays = Value;
    FModified = true;
}

void TMailFolder::SetAutoArchive(bool Value) {
    if (Value == FAutoArchive) return;
    FAutoArchive = Value;
    FModified = true;
}

void TMailFolder::SetShowUnread(bool Value) {
    if (Value != FShowUnread) {
        FShowUnread = Value;
        FModified = true;
    }
    for (TMailFolderBase* sub : SubFolders(false)) {
        auto* folder = static_cast<TMailFolder*>(sub);
        if (folder->FShowUnread == Value) continue;
        folder->FShowUnread = Value;
        folder->FModified = true;
    }
}

TMailAccountBase* TMailFolder::GetAccount() const {
    return FAccount;
}

bool TMailFolder::HasParent(qint64 AidParent) const {
    if (!FList) return false;
    // Bounded walk: stored parents may form a loop.
    qint64 parent = FidParent;
    for (qsizetype steps = 0; parent != 0 && steps <= FList->Count(); ++steps) {
        if (parent == AidParent) return true;
        const TMailFolder* up = FList->FindFolder(parent);
        if (!up || up == this) return false;
        parent = up->FidParent;
    }
    return false;
}

QList<TMailFolderBase*> TMailFolder::SubFolders(bool DirectOnly) const {
    QList<TMailFolderBase*> result;
    if (!FList) return result;
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        TMailFolder* folder = FList->Get(i);
        if (folder == this) continue;
        if (DirectOnly ? folder->FidParent == FidItem : folder->HasParent(FidItem)) result << folder;
    }
    return result;
}

void TMailFolder::StoreFolderList(bool InTransaction) {
    if (FList && FDB) FList->Store(*FDB, InTransaction);
}

TMailFolder* TMailFolderList::FindFolder(qint64 idFolder) const {
    for (const auto& folder : FItems)
        if (folder->FidItem == idFolder) return folder.get();
    return nullptr;
}

void TMailFolderList::Store(TDB& DB, bool InTransaction) {
    bool any = false;
    for (const auto& folder : FItems) any = any || folder->FModified;
    if (!any) return;
    if (!InTransaction) DB.StartTransaction(1);
    try {
        for (const auto& folder : FItems) {
            if (!folder->FModified) continue;
            TSQL& update = *DB.PrepareWriteSQL(
                1, QStringLiteral("update MailFolderView set DeleteDays=:P0,LastChanged=current_timestamp "
                                  "where idFolder=:P1"));
            update.Params()[0].SetAsInteger(folder->FAutoArchive ? -folder->FDeleteDays : folder->FDeleteDays);
            update.Params()[1].SetAsInt64(folder->FidItem);
            update.ExecQuery();
            WriteMailSetting(DB, QStringLiteral("MailShowUnread"),
                             folder->FShowUnread ? QStringLiteral("1") : QStringLiteral("0"), folder->FidItem);
        }
        if (!InTransaction) DB.CommitTransaction(1);
    } catch (...) {
        if (!InTransaction && DB.InTransaction(1)) DB.RollbackTransaction(1);
        throw;
    }
    for (const auto& folder : FItems) folder->FModified = false;
}

void TMailFolderList::Sort() {
    QHash<qint64, TMailFolder*> byId;
    for (const auto& f : FItems) byId.insert(f->FidItem, f.get());
    QHash<qint64, std::vector<TMailFolder*>> children;
    std::vector<TMailFolder*> roots;
    for (const auto& f : FItems) {
        if (f->FidParent != 0 && f->FidParent != f->FidItem && byId.contains(f->FidParent))
            children[f->FidParent].push_back(f.get());
        else
            roots.push_back(f.get());
    }
    const auto order = [](const TMailFolder* A, const TMailFolder* B) {
        if (A->FFolderIndex != B->FFolderIndex) return A->FFolderIndex < B->FFolderIndex;
        const int byName = A->FName.compare(B->FName, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : A->FidItem < B->FidItem;
    };
    std::vector<TMailFolder*> sorted;
    sorted.reserve(FItems.size());
    // Depth first without recursion; a folder is placed once even when the
    // stored parents form a loop.
    QHash<qint64, bool> placed;
    std::sort(roots.begin(), roots.end(), order);
    std::vector<std::pair<TMailFolder*, int>> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [folder, level] = stack.back();
        stack.pop_back();
        if (placed.contains(folder->FidItem)) continue;
        placed.insert(folder->FidItem, true);
        folder->FLevel = level;
        sorted.push_back(folder);
        auto kids = children.value(folder->FidItem);
        std::sort(kids.begin(), kids.end(), order);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, level + 1);
    }
    // Folders caught in a parent loop come last, at the top level.
    for (const auto& f : FItems)
        if (!placed.contains(f->FidItem)) {
            f->FLevel = 0;
            sorted.push_back(f.get());
        }
    std::vector<std::unique_ptr<TMailFolder>> owned;
    owned.reserve(FItems.size());
    QHash<TMailFolder*, size_t> at;
    for (size_t i = 0; i < FItems.size(); ++i) at.insert(FItems[i].get(), i);
    for (TMailFolder* f : sorted) owned.push_back(std::move(FItems[at.value(f)]));
    FItems = std::move(owned);
}

void TMailFolderView::LoadAll() {
    FAccounts.LoadAll();
}

void TMailFolderView::LoadFolders() {
    for (qsizetype i = 0; i < FAccounts.Count(); ++i) FAccounts.Get(i)->FFolders->Clear();
    TSQL& q = *FDB->ExecReadSQL(QStringLiteral(
        "select idFolder, idParent, idAccount, Name, FolderIndex, SyncType, DeleteDays from MailFolderView"));
    while (!q.Eof()) {
        auto folder = std::make_unique<TMailFolder>();
        folder->FidItem = q.Fields(0).AsInt64();
        folder->FidParent = q.Fields(1).AsInt64();
        folder->FidAccount = q.Fields(2).AsInt64();
        folder->FName = q.Fields(3).AsUTF8String();
        folder->FFolderIndex = q.Fields(4).AsInteger();
        folder->FSyncType = q.Fields(5).AsInteger();
        const qint32 days = q.Fields(6).IsNull() ? 0 : q.Fields(6).AsInteger();
        folder->FDeleteDays = days < 0 ? -days : days;
        folder->FAutoArchive = days < 0;
        folder->FDB = FDB;
        if (TMailAccount* account = FAccounts.FindAccount(folder->FidAccount)) {
            folder->FAccount = account;
            account->FFolders->Add(std::move(folder));
        }
        q.Next();
    }
    q.Close();
    for (qsizetype i = 0; i < FAccounts.Count(); ++i) {
        TMailFolderList& folders = *FAccounts.Get(i)->FFolders;
        folders.Sort();
        for (qsizetype k = 0; k < folders.Count(); ++k)
            folders.Get(k)->FShowUnread =
                ReadParam2(*FDB, QStringLiteral("MailShowUnread"), folders.Get(k)->FidItem) != QLatin1String("0");
    }
}
