#include "mail/model/MailFolder.h"

#include "core/db/DB.h"
#include "mail/model/MailAccount.h"

#include <QHash>
#include <algorithm>

bool TMailFolder::IsGmailFolder() const {
    if (FidParent != 0) return false;
    return FName.compare(QLatin1String("[Gmail]"), Qt::CaseInsensitive) == 0 ||
           FName.compare(QLatin1String("[Google Mail]"), Qt::CaseInsensitive) == 0;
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
        "select idFolder, idParent, idAccount, Name, FolderIndex, SyncType from MailFolderView"));
    while (!q.Eof()) {
        auto folder = std::make_unique<TMailFolder>();
        folder->FidItem = q.Fields(0).AsInt64();
        folder->FidParent = q.Fields(1).AsInt64();
        folder->FidAccount = q.Fields(2).AsInt64();
        folder->FName = q.Fields(3).AsUTF8String();
        folder->FFolderIndex = q.Fields(4).AsInteger();
        folder->FSyncType = q.Fields(5).AsInteger();
        if (TMailAccount* account = FAccounts.FindAccount(folder->FidAccount))
            account->FFolders->Add(std::move(folder));
        q.Next();
    }
    q.Close();
    for (qsizetype i = 0; i < FAccounts.Count(); ++i) FAccounts.Get(i)->FFolders->Sort();
}
