#include "sync/android/AndroidAttachmentSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"

#include <QBuffer>
#include <QSet>

namespace {

TAnSAttachment* PhoneAttachment(TAndroidServerExt& Server, const QString& ID) {
    bool ok = false;
    const qint64 id = ID.toLongLong(&ok);
    return ok ? Server.FindAttachmentByID(id) : nullptr;
}

// Appends an identifier the list does not hold yet.
void AppendOnce(QStringList& IDs, const QString& ID) {
    if (!IDs.contains(ID)) IDs << ID;
}

// Rows of one owning item, the last first.
std::vector<qsizetype> RowsOf(const TSyncInfoList& Rows, qint64 idItem) {
    std::vector<qsizetype> rows;
    for (qsizetype i = Rows.Count() - 1; i >= 0; --i)
        if (Rows[i]->idRecord() == idItem) rows.push_back(i);
    return rows;
}

} // namespace

QString AnSAttachmentFileName(const QString& Title) {
    QString name = Title;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
    return name;
}

void CopyAttachments1(TAttachment& Attachment, TAnSAttachment& Phone) {
    Phone.SetFilename(Attachment.FileName());
    QBuffer& stream = Phone.Stream();
    stream.close();
    stream.setData(QByteArray());
    stream.open(QIODevice::ReadWrite);
    Attachment.StoreDataToStream(stream);
    Phone.Store(false);
    // Sent at once: the memory goes with it.
    stream.close();
    stream.setData(QByteArray());
    stream.open(QIODevice::ReadWrite);
}

void CopyAttachments2(TAnSAttachment& Phone, TAttachment& Attachment) {
    Attachment.SetFileName(AnSAttachmentFileName(Phone.Filename()));
    QBuffer& stream = Phone.Stream();
    const bool wasOpen = stream.isOpen();
    if (!wasOpen) stream.open(QIODevice::ReadOnly);
    stream.seek(0);
    Attachment.LoadDataFromStream(stream);
    if (!wasOpen) stream.close();
    Attachment.Store(true);
    Attachment.GetDataStream().Clear();
    Attachment.Modified = false;
}

void SyncAttachmentsToPhone(TVexaItem& Item, TAnSVexaItem& Phone, TSyncInfoList* AttSyncInfo) {
    if (!AttSyncInfo) return;
    TSyncInfoList& rows = *AttSyncInfo;
    TAndroidServerExt& s = *Phone.AnServer();
    TAttachmentList& attachments = Item.GetAttachments();
    attachments.Clear();
    attachments.Load(AnSMaxAttachmentSize, false);
    QStringList& phoneIDs = Phone.AttachmentIDs();
    for (qsizetype i : RowsOf(rows, Item.idItem())) {
        TSyncInfo* row = rows[i];
        if (!phoneIDs.contains(row->IDStr()) || !attachments.FindItem(row->idLocalRecord())) rows.Delete(i, true);
    }
    QStringList collected;
    for (const QString& id : phoneIDs)
        if (rows.IndexOfSyncInfo(id) < 0) collected << id;
    for (qsizetype a = 0; a < attachments.Count(); ++a) {
        TAttachment& att = *attachments.Get(a);
        const QString attID = QString::number(att.idAttachment);
        const qsizetype r = rows.IndexOfSyncInfo(att.idAttachment, true);
        if (r < 0) {
            TAnSAttachment* phone = nullptr;
            for (qsizetype k = collected.size() - 1; k >= 0 && !phone; --k) {
                TAnSAttachment* p = PhoneAttachment(s, collected[k]);
                if (p && p->Filename() == att.FileName()) {
                    phone = p;
                    collected.removeAt(k);
                }
            }
            if (!phone) phone = TAnSAttachment::Create(&s);
            const QString phoneID = QString::number(phone->ID());
            s.LogOut(QStringLiteral("CopyAttachment1 ") + attID + QStringLiteral("  ") + phoneID);
            CopyAttachments1(att, *phone);
            AppendOnce(phoneIDs, phoneID);
            rows.Add(Item.idItem(), att.idAttachment, 0, phoneID, QString());
        } else {
            TSyncInfo* row = rows[r];
            TAnSAttachment* phone = PhoneAttachment(s, row->IDStr());
            if (!phone || AnSDatabaseChanged(att.LastChanged, row->LastChanged) ||
                AnSDatabaseChanged(phone->UpdatedTime(), row->LastChanged)) {
                if (!phone) {
                    phone = TAnSAttachment::Create(&s);
                    AppendOnce(phoneIDs, QString::number(phone->ID()));
                }
                s.LogOut(QStringLiteral("CopyAttachment2 ") + attID + QStringLiteral("  ") + QString::number(phone->ID()));
                CopyAttachments1(att, *phone);
                row->Changed = true;
            }
        }
    }
    for (const QString& id : collected) {
        phoneIDs.removeAll(id);
        if (TAnSAttachment* p = PhoneAttachment(s, id)) {
            s.LogOut(QStringLiteral("Attachment.Delete  ") + id);
            p->Delete(true);
        }
    }
}

void SyncAttachmentsFromPhone(TVexaItem& Item, TAnSVexaItem& Phone, TSyncInfoList* AttSyncInfo,
                              QStringList& AttLoadIDs) {
    if (!AttSyncInfo) return;
    TSyncInfoList& rows = *AttSyncInfo;
    TAndroidServerExt& s = *Phone.AnServer();
    s.LogOut(QStringLiteral("CopyAttachments3"));
    TAttachmentList& attachments = Item.GetAttachments();
    attachments.Clear();
    attachments.Load(AnSMaxAttachmentSize, false);
    const QStringList& phoneIDs = Phone.AttachmentIDs();
    for (qsizetype i : RowsOf(rows, Item.idItem())) {
        TSyncInfo* row = rows[i];
        if (!attachments.FindItem(row->idLocalRecord()) || !phoneIDs.contains(row->IDStr())) rows.Delete(i, true);
    }
    std::vector<TAttachment*> collected;
    for (qsizetype a = 0; a < attachments.Count(); ++a)
        if (rows.IndexOfSyncInfo(attachments.Get(a)->idAttachment, true) < 0) collected.push_back(attachments.Get(a));
    for (const QString& id : phoneIDs) {
        TAnSAttachment* phone = PhoneAttachment(s, id);
        if (!phone) continue;
        const qsizetype r = rows.IndexOfSyncInfo(id);
        if (r >= 0) {
            TSyncInfo* row = rows[r];
            TAttachment* att = attachments.FindItem(row->idLocalRecord());
            if ((att && AnSDatabaseChanged(att->LastChanged, row->LastChanged)) ||
                AnSDatabaseChanged(phone->UpdatedTime(), row->LastChanged))
                AppendOnce(AttLoadIDs, id);
            continue;
        }
        TAttachment* match = nullptr;
        for (qsizetype k = qsizetype(collected.size()) - 1; k >= 0 && !match; --k)
            if (collected[size_t(k)]->FileName() == phone->Filename()) {
                match = collected[size_t(k)];
                collected.erase(collected.begin() + k);
            }
        if (!match) {
            match = attachments.AddNew();
            // Stored with its data once they have arrived.
            match->SetFileName(AnSAttachmentFileName(phone->Filename()));
        }
        AppendOnce(AttLoadIDs, id);
        rows.Add(Item.idItem(), match->idAttachment, 0, id, QString());
    }
    for (TAttachment* att : collected) {
        s.LogOut(QStringLiteral("Attachments.DeleteItem ") + QString::number(att->idAttachment));
        attachments.DeleteItem(att->idAttachment, true);
    }
}

void DropOrphanAttachmentPairs(TSyncInfoList* AttSyncInfo, const TSyncInfoList& ItemSyncInfo) {
    if (!AttSyncInfo) return;
    for (qsizetype i = AttSyncInfo->Count() - 1; i >= 0; --i)
        if (ItemSyncInfo.IndexOfSyncInfo((*AttSyncInfo)[i]->idRecord(), true) < 0) AttSyncInfo->Delete(i, true);
}

void TAndroidSync::StoreReceivedAttachments(std::unique_ptr<TVexaItemList>& List) {
    TAndroidServerExt& s = *FAndroidServer;
    LogOut(QStringLiteral("CopyAttachments5"));
    TWriteTransaction tr(*FDB);
    // Only the records the fetch read carry data; the others keep their
    // database data and their rows' stamps, so the next run asks again.
    QSet<qint64> read;
    for (qsizetype i = 0; i < s.AttachmentsCount(); ++i)
        if (!s.GetAttachment(i)->InfoOnly()) read.insert(s.GetAttachment(i)->ID());
    if (FAttLoadIDs && FAttSyncInfo && List) {
        for (const QString& id : *FAttLoadIDs) {
            const qsizetype r = FAttSyncInfo->IndexOfSyncInfo(id);
            TAnSAttachment* phone = PhoneAttachment(s, id);
            TSyncInfo* row = r >= 0 ? (*FAttSyncInfo)[r] : nullptr;
            TVexaItem* item = row ? List->FindItem(row->idRecord()) : nullptr;
            TAttachment* att = item ? item->GetAttachments().FindItem(row->idLocalRecord()) : nullptr;
            if (!phone || !read.contains(phone->ID()) || !att) {
                LogOut(QStringLiteral("Attachment not received ") + id);
                if (row && row->IsNew) FAttSyncInfo->Delete(r, true);
                else if (row) row->Changed = false;
                continue;
            }
            CopyAttachments2(*phone, *att);
            row->Changed = true;
        }
        FAttSyncInfo->Store(true, true);
    }
    tr.Commit();
    List.reset();
    FAttSyncInfo.reset();
    FAttLoadIDs.reset();
}
