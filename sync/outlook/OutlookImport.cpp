#include "sync/outlook/OutlookImport.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/Status.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookItems.h"

#include <QDateTime>
#include <QLocale>

namespace {

// Frees the store, logs off and hides the progress window on every way out.
struct TImportFrame {
    std::unique_ptr<TMsgStore> Store;
    bool LoggedOn = false;
    ~TImportFrame() {
        Store.reset();
        if (LoggedOn) {
            try {
                MAPILogOff(true);
            } catch (const std::exception&) {
                // The log-off failure must not hide the call's own outcome.
            }
        }
        HideStatus();
    }
};

// Opens the file as a store; false when the user cancelled its dialog.
bool OpenStoreFile(TImportFrame& Frame, const QString& FileName) {
    MAPILogOn(QString::fromLatin1(OutlookScratchProfile));
    Frame.LoggedOn = true;
    try {
        Frame.Store = std::make_unique<TMsgStore>(MAPISession(), FileName, false, QByteArray(), true);
    } catch (const EFileNotFound&) {
        throw EVexaError(GetLangStr(1737).replace(QStringLiteral("%s"), FileName));
    } catch (const EUserCancel&) {
        return false;
    }
    return true;
}

void FolderProgress(int Index, int Count) {
    SetStatusPos(Index, qMax(Count - 1, 1));
}

// "Thu, 2 May 2024 08:00:00 +0200": English names, the local offset in digits.
QByteArray RFC5322Date(TDateTime Local) {
    const QDateTime t = Local.ToQDateTime();
    const int offset = t.isValid() ? t.offsetFromUtc() / 60 : 0;
    const int a = qAbs(offset);
    return QLocale::c().toString(t, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")).toLatin1() +
           (offset < 0 ? '-' : '+') + QByteArray::number(a / 60).rightJustified(2, '0') +
           QByteArray::number(a % 60).rightJustified(2, '0');
}

} // namespace

void ImportOutlookContacts(TDB& DB, TMsgStore& Store, TFolderList& Folders) {
    SetStatusText(GetLangStr(1010));
    TContactList contacts(DB);
    TContactList groups(DB, true);
    for (int i = 0; i < Folders.Count(); ++i) {
        TOutlItemInfoList items;
        items.LoadFromFolder(Store, Folders[i]->FolderPtr(), OutlookItemBit(TOutlookItemType::itContact));
        for (int j = 0; j < items.Count(); ++j)
            ReadOutlookContact(Store, items.Folder(), items.Get(j)->FItemID, *contacts.AddNew(), &groups);
        FolderProgress(i, Folders.Count());
    }
    contacts.Store(false);
    groups.Store(false);
}

void ImportOutlookAppointments(TDB& DB, TMsgStore& Store, TFolderList& Folders, TDateTime FromTime,
                               TDateTime ToTime) {
    SetStatusText(GetLangStr(1012));
    TTaskList events(DB);
    TCategoryList categories(DB);
    categories.Load(CategoryTypeBit(ctCategory));
    TWriteTransaction transaction(DB);
    for (int i = 0; i < Folders.Count(); ++i) {
        TOutlItemInfoList items;
        items.LoadFromFolder(Store, Folders[i]->FolderPtr(), OutlookItemBit(TOutlookItemType::itAppointment));
        for (int j = 0; j < items.Count(); ++j)
            ReadOutlookAppointment(Store, items.Folder(), items.Get(j)->FItemID, *events.AddNew(),
                                   categories);
        FolderProgress(i, Folders.Count());
    }
    for (qsizetype i = events.Count() - 1; i >= 0; --i) {
        TTask* e = static_cast<TTask*>(events.Get(i));
        const bool repeats = e->RepeatInfo().StartDate().Value() > 1;
        if (FromTime >= e->EndTime() || ToTime <= e->StartTime()) {
            // The reader stored the rule and its series: nothing of the event may stay.
            if (repeats) DeleteTask(e, true, false, true);
            events.Delete(i);
        } else if (repeats)
            e->RepeatInfo().Store(true);
    }
    categories.Store(true);
    events.Store(true, true);
    transaction.Commit();
}

void ImportOutlookTasks(TDB& DB, TMsgStore& Store, TFolderList& Folders) {
    SetStatusText(GetLangStr(1013));
    TToDoList todos(DB);
    TCategoryList categories(DB);
    categories.Load(CategoryTypeBit(ctCategory));
    TWriteTransaction transaction(DB);
    for (int i = 0; i < Folders.Count(); ++i) {
        TOutlItemInfoList items;
        items.LoadFromFolder(Store, Folders[i]->FolderPtr(), OutlookItemBit(TOutlookItemType::itTask));
        for (int j = 0; j < items.Count(); ++j)
            ReadOutlookTask(Store, items.Folder(), items.Get(j)->FItemID, *todos.AddNew(), categories);
        FolderProgress(i, Folders.Count());
    }
    categories.Store(true);
    todos.Store(true);
    transaction.Commit();
}

void ImportOutlookNotes(TDB& DB, TMsgStore& Store, TFolderList& Folders) {
    SetStatusText(GetLangStr(1011));
    TNoteList notes(DB);
    for (int i = 0; i < Folders.Count(); ++i) {
        TOutlItemInfoList items;
        items.LoadFromFolder(Store, Folders[i]->FolderPtr(), OutlookItemBit(TOutlookItemType::itNote));
        for (int j = 0; j < items.Count(); ++j)
            ReadOutlookStickyNote(Store, items.Folder(), items.Get(j)->FItemID, *notes.AddNew());
        FolderProgress(i, Folders.Count());
    }
    notes.Store(false);
}

void ImportOutlookMail(TDB& DB, TMsgStore& Store, TFolderList& Folders, qint64 idAccount) {
    SetStatusText(GetLangStr(1014));
    TMailAccountList accounts(DB);
    accounts.Load(idAccount, true);
    TMailAccount* account = accounts.FindAccount(idAccount);
    if (!account) return;
    if (account->GetUseGlobalFolders()) {
        accounts.Load(1, true);
        account = accounts.FindAccount(1);
        if (!account) return;
    }
    account->LoadFolders();
    for (int i = 0; i < Folders.Count(); ++i) {
        TOutlItemInfoList items;
        items.LoadFromFolder(Store, Folders[i]->FolderPtr(), OutlookItemBit(TOutlookItemType::itMail));
        if (items.Count()) {
            QString path = Folders[i]->Path();
            path.chop(1);
            TMailFolder* target = account->FindFolder(path, u'\\', true, QString(), nullptr);
            if (!target) continue;
            account->StoreFolders(false);
            for (int j = 0; j < items.Count(); ++j) {
                std::shared_ptr<IMAPIProp> obj;
                CheckMAPI(Store.MsgStore()->OpenEntry(items.Get(j)->FItemID, MAPI_BEST_ACCESS, obj),
                          Store.MsgStore());
                auto msg = std::dynamic_pointer_cast<IMessage>(obj);
                QByteArray mime;
                if (!msg || MAPIFailed(msg->ToMIME(mime))) continue; // refused by the converter: skipped
                std::vector<TSPropValue> v;
                CheckMAPI(
                    msg->GetProps(
                        {PR_CLIENT_SUBMIT_TIME, PR_MESSAGE_DELIVERY_TIME, PR_LAST_MODIFICATION_TIME}, v),
                    msg);
                TRawByteStringList lines;
                lines.SetText(mime);
                QByteArray header;
                for (const QByteArray& l : mime.split('\n')) {
                    const QByteArray line = l.endsWith('\r') ? l.chopped(1) : l;
                    if (line.isEmpty()) break;
                    header += line + "\r\n";
                }
                const bool hasDate = !RawHeaderValue("Date", header.split('\n')).isEmpty() ||
                                     header.startsWith("Date:") || header.contains("\nDate:");
                QByteArray source = "Received: " + RFC5322Date(PropValueToDateTime(v[1])) +
                                    "\r\nReceived: " + RFC5322Date(PropValueToDateTime(v[0])) + "\r\n";
                if (!hasDate) source += "Date: " + RFC5322Date(PropValueToDateTime(v[2])) + "\r\n";
                source += mime;
                TMessageList messages(DB);
                TMessage* m = messages.AddNew();
                m->SetidAccount(account->GetidAccount());
                m->SetidFolder(target->idItem());
                m->SetMessageStatus(msNew);
                m->SetSourceText(source);
                m->Store(false, true, true);
            }
        }
        FolderProgress(i, Folders.Count());
    }
}

bool ImportFromOutlook(TDB& DB, const QString& FileName, int ItemTypes, TDateTime FromTime, TDateTime ToTime,
                       qint64 idAccount) {
    ShowStatus(GetLangStr(1700), 9, true);
    TImportFrame frame;
    SetStatusText(GetLangStr(2305));
    if (!OpenStoreFile(frame, FileName)) return false;
    TMsgStore& store = *frame.Store;
    store.SetStoreCopyID(true);
    TFolderList folders;
    folders.Load(store, true);
    struct TKind {
        int Bit;
        std::function<void()> Run;
    };
    const TKind kinds[] = {
        {OutlookKindContacts, [&] { ImportOutlookContacts(DB, store, folders); }},
        {OutlookKindEvents, [&] { ImportOutlookAppointments(DB, store, folders, FromTime, ToTime); }},
        {OutlookKindToDos, [&] { ImportOutlookTasks(DB, store, folders); }},
        {OutlookKindNotes, [&] { ImportOutlookNotes(DB, store, folders); }},
        {OutlookKindMail, [&] { ImportOutlookMail(DB, store, folders, idAccount); }},
    };
    for (const TKind& k : kinds) {
        if (!(ItemTypes & k.Bit)) continue;
        if (StatusCancelled()) return false;
        k.Run();
    }
    return !StatusCancelled();
}

void ExportOutlookContacts(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder) {
    SetStatusText(GetLangStr(1020));
    TContactList contacts(DB);
    contacts.LoadAll();
    for (qsizetype i = 0; i < contacts.Count(); ++i) {
        WriteOutlookContact(*contacts[i], Store, Folder, nullptr);
        SetStatusPos(int(i), int(qMax<qsizetype>(contacts.Count() - 1, 1)));
    }
}

void ExportOutlookAppointments(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder, TDateTime FromTime,
                               TDateTime ToTime) {
    SetStatusText(GetLangStr(1022));
    TTaskList events(DB);
    events.LoadTimeInterval(FromTime, ToTime, ItemTypeSetOf(itTask));
    events.LoadRepeating(true);
    for (qsizetype i = 0; i < events.Count(); ++i) {
        WriteOutlookAppointment(*static_cast<TTask*>(events.Get(i)), Store, Folder, nullptr);
        SetStatusPos(int(i), int(qMax<qsizetype>(events.Count() - 1, 1)));
    }
}

void ExportOutlookTasks(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder) {
    SetStatusText(GetLangStr(1023));
    TToDoList todos(DB);
    todos.LoadAll();
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        WriteOutlookTask(*todos.Get(i), Store, Folder, nullptr);
        SetStatusPos(int(i), int(qMax<qsizetype>(todos.Count() - 1, 1)));
    }
}

void ExportOutlookNotes(TDB& DB, TMsgStore& Store, IMAPIFolder* Folder) {
    SetStatusText(GetLangStr(1021));
    TNoteList notes(DB);
    notes.LoadAll();
    notes.LoadTabs(false);
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        WriteOutlookStickyNote(*notes.Get(i), Store, Folder, nullptr);
        SetStatusPos(int(i), int(qMax<qsizetype>(notes.Count() - 1, 1)));
    }
}

bool ExportToOutlook(TDB& DB, const QString& FileName, int ItemTypes, TDateTime FromTime, TDateTime ToTime) {
    ShowStatus(GetLangStr(1701), 5, true);
    TImportFrame frame;
    if (!OpenStoreFile(frame, FileName)) return false;
    TMsgStore& store = *frame.Store;
    store.SetStoreCopyID(true);
    struct TKind {
        int Bit;
        TOutlookDefFolder Folder;
        std::function<void(IMAPIFolder*)> Run;
    };
    const TKind kinds[] = {
        {OutlookKindContacts, olFolderContacts, [&](IMAPIFolder* f) { ExportOutlookContacts(DB, store, f); }},
        {OutlookKindEvents, olFolderCalendar,
         [&](IMAPIFolder* f) { ExportOutlookAppointments(DB, store, f, FromTime, ToTime); }},
        {OutlookKindToDos, olFolderTasks, [&](IMAPIFolder* f) { ExportOutlookTasks(DB, store, f); }},
        {OutlookKindNotes, olFolderNotes, [&](IMAPIFolder* f) { ExportOutlookNotes(DB, store, f); }},
    };
    for (const TKind& k : kinds) {
        if (!(ItemTypes & k.Bit)) continue;
        TSBinary id;
        store.GetDefaultFolder(k.Folder, id);
        if (id.isEmpty()) continue;
        auto folder = store.OpenFolder(id);
        k.Run(folder.get());
        if (StatusCancelled()) return false;
    }
    return true;
}
