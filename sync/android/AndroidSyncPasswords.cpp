// The program's password entries against the app's passwords: title, user
// name, password, web address, notes, custom fields, tags and attachments.
// The values travel in clear between the entry and the record; only the
// record's XML enciphers them.

#include "sync/android/AndroidSyncPasswords.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/utils/HTMLText.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidEnginePass.h"
#include "sync/android/AndroidPasswords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidSyncContainers.h"
#include "sync/android/AndroidTwoPass.h"

namespace {

constexpr qint32 PassFieldTitle = 801;
constexpr qint32 PassFieldUsername = 802;
constexpr qint32 PassFieldPassword = 803;
constexpr qint32 PassFieldURL = 805;
constexpr qint32 PassFieldNotes = 899;
constexpr qint32 PassFirstCustomField = 1000;

TPassEntryList& RunEntries(TAndroidSync& Run) { return static_cast<TPassEntryList&>(*Run.FPassEntries); }

struct TPassPairedField {
    qsizetype Position;
    qint64 PhoneType;
};
std::vector<TPassPairedField> PassPairedFields(const TPassEntryFieldList& Fields, const TSyncInfoList* Rows) {
    std::vector<TPassPairedField> out;
    if (!Rows) return out;
    const qsizetype enabled = qMin<qsizetype>(Fields.EnabledCount(), Fields.Count());
    for (qsizetype i = 0; i < enabled; ++i) {
        const qint32 id = Fields.Get(i)->idField();
        if (id < PassFirstCustomField) continue;
        qint64 phoneType = 0;
        if (Rows->FindID(id, phoneType, true)) out.push_back({i, phoneType});
    }
    return out;
}

} // namespace

void CopyPassEntryFromPhone(TAndroidSync& Run, TAnSPassword& Phone, TPassEntry& Entry, bool Temporary) {
    if (Entry.GetStatusReadOnly()) return;
    Entry.SetFieldByID(PassFieldTitle, Phone.Title());
    Entry.SetFieldByID(PassFieldUsername, Phone.Username());
    Entry.SetFieldByID(PassFieldPassword, Phone.Password());
    Entry.SetFieldByID(PassFieldURL, Phone.URL());
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Entry.SetFieldByID(PassFieldNotes, Phone.Notes());
    } else {
        Entry.SetFieldByIDHTML(PassFieldNotes, Phone.Notes());
        Entry.SetIndex(Phone.Index());
    }
    for (const TPassPairedField& f : PassPairedFields(Entry.Fields(), Run.FFieldSyncInfo.get())) {
        QString value;
        for (qsizetype k = 0; k < Phone.AdditionalFieldsCount(); ++k)
            if (Phone.GetAdditionalField(k)->FieldType == f.PhoneType) {
                value = Phone.GetAdditionalField(k)->Value;
                break;
            }
        Entry.SetField(f.Position, value);
    }
    Entry.SetTags(Phone.Tags());
    if (!Temporary && Run.FAttachments) Run.FAttachments->Owner(Entry, Phone, false);
}

void CopyPassEntryToPhone(TAndroidSync& Run, TPassEntry& Entry, TAnSPassword& Phone) {
    Phone.SetTitle(Entry.GetFieldByID(PassFieldTitle));
    Phone.SetUsername(Entry.GetFieldByID(PassFieldUsername));
    Phone.SetPassword(Entry.GetFieldByID(PassFieldPassword));
    Phone.SetURL(Entry.GetFieldByID(PassFieldURL));
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Phone.SetNotes(Entry.GetFieldByID(PassFieldNotes));
    } else {
        const QString html = Entry.GetFieldByIDHTML(PassFieldNotes);
        const QString plain = Entry.GetFieldByID(PassFieldNotes);
        Phone.SetNotes(html.isEmpty() && !plain.isEmpty() ? PlainTextToHTML(plain) : html);
    }
    Phone.SetIndex(Entry.Index());
    for (const TPassPairedField& f : PassPairedFields(Entry.Fields(), Run.FFieldSyncInfo.get())) {
        TAnSVexaField* found = nullptr;
        for (qsizetype k = 0; k < Phone.AdditionalFieldsCount() && !found; ++k)
            if (Phone.GetAdditionalField(k)->FieldType == f.PhoneType) found = Phone.GetAdditionalField(k);
        const QString value = Entry.GetField(f.Position);
        if (found && !value.isEmpty()) {
            found->Value = value;
        } else if (found) {
            Phone.DeleteAdditionalField(found);
        } else if (!value.isEmpty()) {
            TAnSVexaField* added = Phone.NewAdditionalField();
            added->FieldType = f.PhoneType;
            added->Value = value;
        }
    }
    Phone.SetTags(Entry.GetTags());
    if (Run.FAttachments) Run.FAttachments->Owner(Entry, Phone, true);
    Phone.Store(true);
}

void PassEntryPhoneTexts(TAndroidSync& Run, TAnSPassword& Phone, QString& Title, QString& Text) {
    TPassEntryList temp(*Run.FDB);
    TPassEntry* e = temp.AddNew();
    CopyPassEntryFromPhone(Run, Phone, *e, true);
    if (!e->GetFieldByID(PassFieldPassword).isEmpty()) e->SetFieldByID(PassFieldPassword, QStringLiteral("***"));
    Title = e->GetShortText();
    Text = e->GetFullText();
}

namespace {

TAnSTwoPassKind PasswordKind(TAndroidSync& Run) {
    TAnSTwoPassKind k;
    k.Key = AnSKey::PassEntries;
    k.Start1 = QStringLiteral("PassEntriesSync1");
    k.End1 = QStringLiteral("PassEntriesSync1 OK");
    k.Start2 = QStringLiteral("PassEntriesSync2");
    k.End2 = QStringLiteral("PassEntriesSync2 OK");
    k.ItemsCount = QStringLiteral("PassEntriesCount=");
    k.PhoneCount = QStringLiteral("PasswordsCount=");
    k.List = Run.FPassEntries.get();
    TAndroidServerExt& s = *Run.FAndroidServer;
    const TAnSItemList& phone = s.List(akPassword);
    k.Phone.reserve(size_t(phone.Count()));
    for (qsizetype i = 0; i < phone.Count(); ++i) k.Phone.push_back(phone.Get<TAnSPassword>(i));
    TAndroidSync* run = &Run;
    k.ToPhone = [run](TVexaItem& I, TAnSVexaItem& P) {
        CopyPassEntryToPhone(*run, static_cast<TPassEntry&>(I), static_cast<TAnSPassword&>(P));
    };
    k.FromPhone = [run](TAnSVexaItem& P, TVexaItem& I) {
        CopyPassEntryFromPhone(*run, static_cast<TAnSPassword&>(P), static_cast<TPassEntry&>(I));
    };
    k.NewPhone = [&s] { return TAnSPassword::Create(&s); };
    k.NewItem = [run] { return RunEntries(*run).AddNew(); };
    k.SendBatch = [run] { run->SendKindBatch(itPassEntry); };
    k.ItemKey = [](TVexaItem& I) {
        auto& e = static_cast<TPassEntry&>(I);
        return e.GetFieldByID(PassFieldTitle) + u'\x1f' + e.GetFieldByID(PassFieldUsername);
    };
    k.PhoneKey = [](TAnSVexaItem& P) {
        auto& p = static_cast<TAnSPassword&>(P);
        return p.Title() + u'\x1f' + p.Username();
    };
    k.PhoneTexts = [run](TAnSVexaItem& P, QString& Title, QString& Text) {
        PassEntryPhoneTexts(*run, static_cast<TAnSPassword&>(P), Title, Text);
    };
    k.SetConflictRecord = [](AndroidSync::TSyncItems& C, TAnSVexaItem* P) { C.Password = static_cast<TAnSPassword*>(P); };
    k.ConflictRecord = [](const AndroidSync::TSyncItems& C) -> TAnSVexaItem* { return C.Password; };
    k.StoreList = [run] { RunEntries(*run).Store(true); };
    return k;
}

} // namespace

void InstallAndroidPasswordSteps(TAndroidKindSteps& Steps) {
    Steps.Containers = [](TAndroidSync& Run) {
        Run.FFieldSyncInfo = std::make_unique<TSyncInfoList>(*Run.FDB, stAndroid);
        AutoSyncPassField(Run, *Run.FFieldSyncInfo, &Run.FFieldStamps);
    };
    Steps.FirstPass = [](TAndroidSync& Run) {
        Run.FTwoPass = std::make_unique<TAnSTwoPassState>();
        Run.LogOut(QStringLiteral("PassEntriesSync1"));
        auto list = std::make_unique<TPassEntryList>(*Run.FDB);
        list->LoadAll();
        Run.FPassEntries = std::move(list);
        Run.FSyncInfo->Load(Run.FAndroidServer->ClientID(), AnSKey::PassEntries);
        TAnSTwoPassKind k = PasswordKind(Run);
        Run.FPassLoadIDs = AnSEngineFirstPass(Run, k, *Run.FTwoPass);
        return Run.FPassLoadIDs;
    };
    Steps.SecondPass = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSEngineSecondPass(Run, PasswordKind(Run), *Run.FTwoPass, NotSynced);
    };
    Steps.Apply = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSEngineApply(Run, *Run.FTwoPass, NotSynced);
    };
    Steps.AfterItems = [](TAndroidSync& Run) {
        if (!Run.FSyncInfo) return;
        Run.FGrSyncInfo = std::make_unique<TSyncInfoList>(*Run.FDB, stAndroid);
        // The entries are stored by now: the groups' own changes go in one
        // transaction, their pairings after the batch.
        TWriteTransaction tr(*Run.FDB);
        AutoSyncPassGroup(Run, *Run.FGrSyncInfo, *Run.FSyncInfo, &Run.FGrStamps);
        tr.Commit();
    };
    Steps.KeepFieldRows = true;
    Steps.Engine = true;
}
