#include "exchange/import/vcard/VCardFiles.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "core/items/WriteTransaction.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/formats/VCardContact.h"
#include "core/formats/VCardMapping.h"
#include "ui/foundation/forms/RBDlg.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

std::function<void()>& VCardShowContactsHook() {
    static std::function<void()> hook;
    return hook;
}

// "%s: the part that begins at line %d is incomplete (%s is missing)".
constexpr int VCardTextIncomplete = 5207;

// The cards a run left out, for its result: their count, then the first few.
QString VCardSkippedText(const QStringList& Skipped) {
    if (Skipped.isEmpty()) return QString();
    QString text = u'\n' + Format(GetLangStr(44292), {int(Skipped.size())});
    for (qsizetype i = 0; i < Skipped.size() && i < 5; ++i) text += QStringLiteral("\n  ") + Skipped[i];
    return text;
}

// The progress box stays in front of every window: while the duplicate
// question is open it steps aside, and the run's box comes back after it.
class TVCardStatusAside {
public:
    TVCardStatusAside() {
        if (!StatusWindowVisible()) return;
        const TStatusPtr status = FindStatus(StatusThreadID());
        if (!status) return;
        FTitle = status->Title();
        FText = status->Text();
        FSteps = status->ProgressCount;
        FAside = true;
        HideStatus();
    }
    ~TVCardStatusAside() {
        if (FAside) ShowStatus(FTitle, FText, FSteps, false);
    }
    TVCardStatusAside(const TVCardStatusAside&) = delete;
    TVCardStatusAside& operator=(const TVCardStatusAside&) = delete;

private:
    QString FTitle, FText;
    int FSteps = -1;
    bool FAside = false;
};

bool VCardAskDuplicateChoice(int PairCount, int& Choice) {
    const TVCardStatusAside aside;
    QString prompt = GetLangStr(680);
    prompt.replace(QStringLiteral("%d"), QString::number(PairCount));
    Choice = 0;
    return ExecuteRadioDialog(QApplication::activeWindow(), GetLangStr(1608), prompt, GetLangStr(681),
                              GetLangStrItems(682), Choice);
}

QString VCardNameKey(TContact& Contact) {
    return Contact.GetFieldByID(1) + QChar(0x1F) + Contact.GetFieldByID(2) + QChar(0x1F) + Contact.GetFieldByID(21);
}

struct TVCardPair {
    TContact* New;
    TContact* Existing;
    bool Identical;
};

// Pairs through a hash on the name and company: a new contact takes the
// first existing contact of its key that is still free, as a walk over all
// pairs in order would.
std::vector<TVCardPair> VCardPairs(TContactList& New, TContactList& Existing) {
    QHash<QString, std::vector<TContact*>> byName;
    byName.reserve(Existing.Count());
    for (qsizetype i = 0; i < Existing.Count(); ++i) byName[VCardNameKey(*Existing.Get(i))].push_back(Existing.Get(i));
    QHash<QString, size_t> taken;
    std::vector<TVCardPair> pairs;
    for (qsizetype i = 0; i < New.Count(); ++i) {
        TContact* contact = New.Get(i);
        const QString key = VCardNameKey(*contact);
        const auto bucket = byName.constFind(key);
        if (bucket == byName.constEnd()) continue;
        size_t& next = taken[key];
        if (next >= bucket->size()) continue;
        TContact* existing = (*bucket)[next++];
        pairs.push_back({contact, existing, SameContactContent(*contact, *existing)});
    }
    return pairs;
}

QString VCardPairText(const TVCardPair& Pair) {
    return QString::number(Pair.New->idItem()) + u'=' + QString::number(Pair.Existing->idItem());
}

QByteArray VCardReadFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(FileName + QStringLiteral(": ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(FileName + QStringLiteral(": ") + file.errorString());
    return bytes;
}

// The vCard files' pairs of card UIDs and contacts: a card imported again
// updates its contact, and an export writes the UID the card came with.
constexpr qint32 VCardFileDevice = 2;

// A contact's UID in files: the one its card was imported with, else one
// made from its identifier, the same at every export.
QString VCardFileUID(TContact& Contact, const TSyncInfoList* Pairs) {
    if (Pairs) {
        const qsizetype i = Pairs->IndexOfSyncInfo(Contact.idItem(), true);
        if (i >= 0 && !Pairs->Get(i)->IDStr().isEmpty()) return Pairs->Get(i)->IDStr();
    }
    static const QUuid space(QStringLiteral("6f1d3a52-8c1e-4f7a-9e0b-5a9d2c7e4b11"));
    return QUuid::createUuidV5(space, QString::number(Contact.idItem())).toString(QUuid::WithoutBraces);
}

std::unique_ptr<TSyncInfoList> VCardFilePairs(TDB& DB) {
    auto pairs = std::make_unique<TSyncInfoList>(DB, stImpiCal);
    pairs->Load(VCardFileDevice, 1);
    return pairs;
}

QByteArray VCardOfContact(TContact& Contact, const TSyncInfoList* Pairs) {
    TCDContactList book;
    TCDContact* card = book.NewContact();
    ContactToVCard(Contact, *card, VCardSyncPlain);
    card->UID = VCardFileUID(Contact, Pairs);
    // A file card needs a formatted name: the company or the first e-mail
    // stands in for a contact without names.
    if (card->FormattedName.isEmpty()) card->FormattedName = Contact.GetFieldByID(21).trimmed();
    if (card->FormattedName.isEmpty()) card->FormattedName = Contact.GetFirstEMail().trimmed();
    return card->GetvCardBytes();
}

} // namespace

void SetVCardShowContactsHook(std::function<void()> Hook) {
    VCardShowContactsHook() = std::move(Hook);
}

bool SameContactName(TContact& A, TContact& B) {
    for (const qint32 id : {1, 2, 21})
        if (A.GetFieldByID(id) != B.GetFieldByID(id)) return false;
    return true;
}

bool SameContactContent(TContact& A, TContact& B) {
    static const QSet<qint32> skipped{11, 12, 13, 16, 17, 18, 19, 20, 25};
    for (qint32 id = 1; id <= 32; ++id)
        if (!skipped.contains(id) && A.GetFieldByID(id) != B.GetFieldByID(id)) return false;
    return A.GetFieldByID(99) == B.GetFieldByID(99);
}

bool MergeContact(TContact& New, TContact& Existing) {
    const bool newer = New.LastChanged().Value() > Existing.LastChanged().Value();
    bool changed = false;
    const auto mergeField = [&](qint32 id) {
        const QString value = New.GetFieldByID(id);
        // An empty value never replaces a filled one.
        if (value.isEmpty()) return;
        const QString old = Existing.GetFieldByID(id);
        if (old == value || (!old.isEmpty() && !newer)) return;
        Existing.SetFieldByID(id, value);
        changed = changed || Existing.GetFieldByID(id) != old;
    };
    for (qint32 id = 1; id <= 32; ++id) mergeField(id);
    mergeField(99);
    return changed;
}

TVCardDuplicatePairs FindDuplicateContacts(TContactList& New, TContactList& Existing) {
    TVCardDuplicatePairs result;
    for (const TVCardPair& pair : VCardPairs(New, Existing))
        (pair.Identical ? result.Identical : result.Similar) << VCardPairText(pair);
    result.Identical.sort();
    result.Similar.sort();
    return result;
}

namespace {

// The names of a CATEGORIES value, each once, in their order.
QStringList VCardCategoryNames(const QString& Value) {
    QStringList names;
    for (const QString& c : Value.split(u',', Qt::SkipEmptyParts)) {
        const QString n = c.trimmed();
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive)) names << n;
    }
    return names;
}

// Each contact joins the groups its card's CATEGORIES name: a group of that
// name (in any case) where there is one, else a new group of the account.
// Memberships are only added: an import takes no contact out of a group.
// Inside the import's write transaction.
void VCardJoinCategoryGroups(TDB& DB, qint64 idAccount, const QHash<const TVexaItem*, QStringList>& Categories) {
    TContactList groups(DB, true);
    groups.SetDefaultidAccount(qint32(idAccount));
    groups.LoadAll();
    QHash<QString, TContactGroup*> byName;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        auto* g = static_cast<TContactGroup*>(groups.Get(i));
        byName.insert(g->GetFieldByID(80).trimmed().toCaseFolded(), g);
    }
    QHash<TContactGroup*, QStringList> members;
    bool madeGroups = false;
    for (auto it = Categories.constBegin(); it != Categories.constEnd(); ++it) {
        for (const QString& name : it.value()) {
            TContactGroup*& group = byName[name.toCaseFolded()];
            if (!group) {
                group = static_cast<TContactGroup*>(groups.AddNew());
                group->SetFieldByID(80, name);
                madeGroups = true;
            }
            QStringList& ids = members[group];
            const QString id = QString::number(it.key()->idItem());
            if (!ids.contains(id)) ids << id;
        }
    }
    if (madeGroups) groups.Store(true);
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        it.key()->AddContacts(it.value().join(u','));
        it.key()->StoreContacts(true);
    }
}

} // namespace

int ImportVCardFiles(TDB& DB, const QStringList& Files, qint64 idGroup, qint64 idAccount, QStringList* Skipped) {
    SetStatusText(GetLangStr(1010));
    TContactList contacts(DB);
    contacts.SetDefaultidAccount(qint32(idAccount));
    // The card UID of each new contact.
    QHash<const TContact*, QString> uids;
    // The group names a card's CATEGORIES give its contact (our own export
    // writes the contact's groups there).
    QHash<const TVexaItem*, QStringList> categories;
    for (qsizetype f = 0; f < Files.size(); ++f) {
        TCDContactList book;
        QList<qsizetype> unclosed;
        for (const QString& text : SplitVCards(DecodeVCardFileText(VCardReadFile(Files[f])), &unclosed))
            book.NewContact()->SetvCard(text);
        for (const qsizetype line : unclosed) {
            LogDiagnosticLine(QStringLiteral("vCard"),
                              QStringLiteral("%1: the card at line %2 has no END:VCARD and is left out")
                                  .arg(Files[f])
                                  .arg(line));
            if (Skipped)
                *Skipped << Format(GetLangStr(VCardTextIncomplete),
                                   {QFileInfo(Files[f]).fileName(), int(line), QStringLiteral("END:VCARD")});
        }
        for (qsizetype i = 0; i < book.ContactCount(); ++i) {
            TContact* contact = contacts.AddNew();
            const TCDContact& card = *book.GetContact(i);
            // The import stores its contacts in one transaction at the end.
            TVCardMappingOptions options;
            options.ReadReminders = false;
            options.FileCard = true;
            VCardToContact(card, *contact, nullptr, VCardSyncPlain, options);
            // A card with a formatted name only names the contact by it.
            const QString fn = card.FormattedName.trimmed();
            if (contact->GetFieldByID(1).isEmpty() && contact->GetFieldByID(2).isEmpty() && !fn.isEmpty() &&
                fn != contact->GetFieldByID(21) && fn != contact->GetFirstEMail())
                contact->SetFullName(fn);
            if (!card.UID.trimmed().isEmpty()) uids.insert(contact, card.UID.trimmed());
            const QStringList names = VCardCategoryNames(card.Categories);
            if (!names.isEmpty()) categories.insert(contact, names);
        }
        SetStatusPos(int(f + 1), int(Files.size()));
        if (StatusCancelled()) return -1;
    }
    // Cards that gave nothing are not contacts.
    QSet<const TVexaItem*> blank;
    for (qsizetype i = 0; i < contacts.Count(); ++i)
        if (contacts.Get(i)->IsEmpty()) blank.insert(contacts.Get(i));
    for (const TVexaItem* item : blank) categories.remove(item);
    contacts.Delete(blank);

    TContactList existing(DB);
    existing.LoadAccount(qint32(idAccount));
    // A card whose UID names an existing contact (imported from it before,
    // or exported by it) updates that contact instead of adding one.
    const std::unique_ptr<TSyncInfoList> filePairs = VCardFilePairs(DB);
    QHash<QString, TContact*> byUID;
    for (qsizetype i = 0; i < existing.Count(); ++i) byUID.insert(VCardFileUID(*existing.Get(i), filePairs.get()), existing.Get(i));
    int updatedByUID = 0;
    {
        QSet<const TVexaItem*> matched;
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact* contact = contacts.Get(i);
            TContact* old = byUID.value(uids.value(contact), nullptr);
            if (!old || !uids.contains(contact)) continue;
            for (qsizetype k = 0; k < contacts.Fields().EnabledCount(); ++k) {
                const qint32 id = contacts.Fields().Get(k)->idField();
                if (id >= 90 && id <= 98) continue;
                const QString value = contact->GetFieldByID(id);
                if (old->GetFieldByID(id) != value) old->SetFieldByID(id, value);
            }
            for (qsizetype k = 0; k < existing.Fields().EnabledCount(); ++k) {
                const qint32 id = existing.Fields().Get(k)->idField();
                if (id >= 90 && id <= 98 || contacts.Fields().IndexOfField(id, true) >= 0) continue;
                if (!old->GetFieldByID(id).isEmpty()) old->SetFieldByID(id, QString());
            }
            byUID.remove(uids.value(contact));
            // Taken out first: adding to the hash may move its entries.
            if (categories.contains(contact)) categories[old] += categories.take(contact);
            matched.insert(contact);
            ++updatedByUID;
        }
        contacts.Delete(matched);
    }
    const std::vector<TVCardPair> pairs = VCardPairs(contacts, existing);
    int choice = 1;
    if (!pairs.empty() && !VCardAskDuplicateChoice(int(pairs.size()), choice)) return -1;

    QSet<const TVexaItem*> leftOut;
    TContactList trash(DB);
    trash.SetDefaultidAccount(qint32(idAccount));
    int updated = 0;
    for (const TVCardPair& pair : pairs) {
        if (choice == 0 || (choice == 2 && pair.Identical)) {
            // An identical contact there already stands for the card and
            // takes its groups; a card the user left out changes nothing.
            const QStringList names = categories.take(pair.New);
            if (choice == 2 && !names.isEmpty()) categories[pair.Existing] += names;
            leftOut.insert(pair.New);
            continue;
        }
        if (choice != 2) continue;
        // The trash keeps the existing contact as it was before the merge.
        TContact* copy = trash.AddNew();
        copy->Assign(*pair.Existing, false);
        if (MergeContact(*pair.New, *pair.Existing)) ++updated;
        else trash.Delete(QSet<const TVexaItem*>{copy});
        if (const QStringList names = categories.take(pair.New); !names.isEmpty()) categories[pair.Existing] += names;
        leftOut.insert(pair.New);
    }
    contacts.Delete(leftOut);

    // One write transaction for the whole run: a failure leaves nothing.
    InWriteTransaction(DB, false, [&] {
        if (trash.Count() > 0) {
            trash.Store(true);
            trash.DeleteItems(trash.GetID(), true, true);
        }
        if (updated > 0 || updatedByUID > 0) existing.Store(true);
        contacts.Store(true);
        // The new contacts' UIDs, for the next import of the same cards.
        bool paired = false;
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact* contact = contacts.Get(i);
            const QString uid = uids.value(contact);
            if (uid.isEmpty()) continue;
            // A pair whose contact is gone moves to the new one.
            if (const qsizetype at = filePairs->IndexOfSyncInfo(uid); at >= 0)
                filePairs->Get(at)->SetidLocalRecord(contact->idItem());
            else
                filePairs->Add(TextHash64(uid), contact->idItem(), uid, QString());
            paired = true;
        }
        if (paired) filePairs->Store(false, true);
        if (!categories.isEmpty()) VCardJoinCategoryGroups(DB, idAccount, categories);
        if (contacts.Count() > 0 && idGroup != 0) {
            TContactList groups(DB, true);
            groups.Load(QString::number(idGroup));
            if (groups.Count() > 0) {
                auto* group = static_cast<TContactGroup*>(groups.Get(0));
                group->AddContacts(contacts.GetID());
                group->StoreContacts(true);
            }
        }
    });
    return int(contacts.Count()) + updated + updatedByUID;
}

int ImportVCardFile(TDB& DB, const QString& FileName) {
    QString question = GetLangStr(1745);
    question.replace(QStringLiteral("%s"), FileName);
    if (ShowMessageBox(question, GetLangStr(1722), MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
    int count = -1;
    QString reason;
    QStringList skipped;
    ShowStatus(GetLangStr(1722), 1, true);
    try {
        count = ImportVCardFiles(DB, {FileName}, 0, 1, &skipped);
    } catch (const std::exception& E) {
        reason = QString::fromUtf8(E.what());
        LogDiagnosticLine(QStringLiteral("vCard"), QStringLiteral("The vCard import failed: %1").arg(reason));
    }
    HideStatus();
    if (count < 0)
        ShowMessageBox(reason.isEmpty() ? GetLangStr(1738) : GetLangStr(1738) + QStringLiteral("\n\n") + reason,
                       GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(GetLangStr(1704) + u'\n' + GetLangStr(1706) + u' ' + CountToText(count, 0) +
                           VCardSkippedText(skipped),
                       GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    if (VCardShowContactsHook()) VCardShowContactsHook()();
    return count;
}

int ExportContactsToVCard(TContactView& View, const QString& FileName) {
    SetStatusText(GetLangStr(1020));
    TContactList& contacts = View.Contacts();
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(FileName + QStringLiteral(": ") + file.errorString());
    const int count = int(contacts.Count());
    const std::unique_ptr<TSyncInfoList> pairs = VCardFilePairs(View.DB());
    for (int i = 0; i < count; ++i) {
        file.write(VCardOfContact(*contacts.Get(i), pairs.get()));
        SetStatusPos(i + 1, count);
        if (StatusCancelled()) {
            file.cancelWriting();
            return -1;
        }
    }
    if (!file.commit()) throw EFCreateError(FileName + QStringLiteral(": ") + file.errorString());
    return count;
}

int ContactsToVCardAttachments(TContactView& View, TAttachmentList& Attachments) {
    SetStatusText(GetLangStr(1020));
    TContactList& contacts = View.Contacts();
    const int count = int(contacts.Count());
    const std::unique_ptr<TSyncInfoList> pairs = VCardFilePairs(View.DB());
    for (int i = 0; i < count; ++i) {
        TContact& contact = *contacts.Get(i);
        TAttachment* card = Attachments.AddNew();
        card->SetFileName(ValidFileName(contact.Subject()) + QStringLiteral(".vcf"));
        card->LoadDataFromStream(TMemoryStream(VCardOfContact(contact, pairs.get())));
        TAttachmentList own(View.DB(), contact.idItem());
        own.Load(true);
        for (qsizetype k = 0; k < own.Count(); ++k) Attachments.AddNew()->Assign(*own.Get(k), true);
        SetStatusPos(i + 1, count);
        if (StatusCancelled()) return -1;
    }
    return count;
}
