// The import side of the link workers, apart from the table code: the item
// headers' field class and the text table's share a name.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "sync/davsync/WDLinks.h"

#include <optional>

TLinksSyncThread::TLinksSyncThread(TOwnCloudSyncThread& ThreadManager, QStringList SyncIDs)
    : TLinksSyncBaseThread(ThreadManager), FSyncIDs(std::move(SyncIDs)) {}

bool TLinksSyncThread::TranslateLinks(TLinkList& List) {
    TDB& db = OwnDB();
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TLink& link = *List.Get(i);
        const QString text = link.Link();
        if (text.isEmpty()) continue;
        if (!text.startsWith(u'/') && !IsItemLinkOfDatabase(text, db)) continue;
        qint64 remote = GetItemLinkID(text);
        // Remote ids that are texts (UIDs, resource names) are paired by their hash.
        if (remote == 0 && text.startsWith(u'/')) remote = TextHash64(text.section(u'/', 2, 2));
        const int kind = GetItemLinkType(text);
        TSyncInfoList* pairs = nullptr;
        bool ok = true;
        switch (kind) {
        case itContact: ok = GetContSyncInfo(pairs); break;
        case itNote: ok = GetNoteSyncInfo(pairs); break;
        case itTask: ok = GetTaskSyncInfo(pairs); break;
        case itToDo: ok = GetToDoSyncInfo(pairs); break;
        case itPassEntry: ok = GetPassSyncInfo(pairs); break;
        default: continue;
        }
        if (!ok) return false;
        qint64 local = 0;
        if (!pairs || !pairs->FindID(remote, local, false)) continue;
        QString translated = u'/' + LinkModuleWord(kind) + u'/' + QString::number(local);
        const QString page = GetItemLinkSubID(text);
        if (kind == itNote && !page.isEmpty()) {
            TSyncInfoList* pages = nullptr;
            if (!GetNoteTabSyncInfo(pages)) return false;
            qint64 localPage = 0;
            if (pages && pages->FindID(page.toLongLong(), localPage, false))
                translated += u'/' + QString::number(localPage);
        }
        link.SetLink(translated);
    }
    return true;
}

void TLinksSyncThread::ExecuteSync() {
    if (FSyncIDs.isEmpty()) return;
    TDB& db = OwnDB();
    if (db.ReadFieldAsInt64(QStringLiteral("select first 1 idItem from Links")) == 0) return;
    // Any kind whose link lists load and store by item id serves as owner.
    TPassEntryList scratchList(db);
    TPassEntry* scratch = scratchList.AddNew();
    // Started with the first translated item: a run with nothing to write
    // commits nothing; a throw part-way leaves nothing half written.
    std::optional<TWriteTransaction> transaction;
    for (const QString& id : FSyncIDs) {
        bool number = false;
        const qint64 idItem = id.toLongLong(&number);
        if (!number) continue;
        scratch->SetidItem(idItem);
        TLinkList& text = scratch->GetLinks();
        TLinkList& nonText = scratch->GetNonTextLinks();
        text.Load();
        nonText.Load();
        text.Modified = false;
        nonText.Modified = false;
        if (TranslateLinks(text)) TranslateLinks(nonText);
        if (text.Count() || nonText.Count()) {
            if (!transaction) transaction.emplace(db);
            text.Store(false);
            nonText.Store(false);
        }
    }
    if (transaction) transaction->Commit();
}
