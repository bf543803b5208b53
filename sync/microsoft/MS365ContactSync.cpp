// The contact step: the contacts of the account's default contact folder
// (its delta query) against the contacts of the item account, with their
// groups, addresses, e-mail fields and photo.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "mail/transfer/graph/OCItems.h"
#include "sync/microsoft/MS365Contacts.h"
#include "sync/microsoft/MS365Convert.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/ReconcilePass.h"
#include "core/items/SyncProfile.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace MS365Sync {

namespace {

void ContactLog(const QString& Text) {
    AddLog(Text);
}

// One table serves both directions: RemoteContactToLocal and LocalContactToRemote walk it, so a
// row added here is copied both ways. Values go over as they are, and an empty value on the source
// side empties the field on the other side.
struct TTextField {
    qint32 idField;
    QString TOCContact::*Member;
};
const TTextField TextFields[] = {
    {1, &TOCContact::FGivenName},         {2, &TOCContact::FSurname},
    {16, &TOCContact::FMiddleName},       {19, &TOCContact::FNickName},
    {22, &TOCContact::FJobTitle},         {21, &TOCContact::FCompanyName},
    {37, &TOCContact::FDepartment},       {43, &TOCContact::FOfficeLocation},
    {26, &TOCContact::FBusinessHomePage}, {99, &TOCContact::FPersonalNotes},
    {3, &TOCContact::FMobilePhone},
};

// Empty text has to give an empty list, because split alone would return one empty entry. Parts
// are not trimmed here; only the categories are trimmed afterwards.
QStringList SplitPlain(const QString& Text) {
    if (Text.isEmpty()) return {};
    return Text.split(u',');
}

bool IsEmailField(const TContactField& F) {
    return F.Enabled() != 0 && F.GetFieldType() == ftInternet;
}

} // namespace

// The order street, city, state, postal code, country is fixed and must stay the same as in
// AddressFromFields. With FirstField 6 the street goes to field 6 and the country to field 10.
void SetAddressFields(TContact& Contact, const TOCAddress* Address, qint32 FirstField) {
    const QString values[5] = {Address ? Address->FStreet : QString(), Address ? Address->FCity : QString(),
                               Address ? Address->FState : QString(),
                               Address ? Address->FPostalCode : QString(),
                               Address ? Address->FCountryOrRegion : QString()};
    for (int i = 0; i < 5; ++i)
        Contact.SetFieldByID(FirstField + i, values[i]);
}

// Reads the fields in the order SetAddressFields writes them, so FirstField 27 covers 27 to 31.
// One filled field is enough to get an address; the other members then stay empty.
std::unique_ptr<TOCAddress> AddressFromFields(TContact& Contact, qint32 FirstField) {
    QString v[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        v[i] = Contact.GetFieldByID(FirstField + i);
        any = any || !v[i].isEmpty();
    }
    if (!any) return nullptr;
    auto a = std::make_unique<TOCAddress>();
    a->FStreet = v[0];
    a->FCity = v[1];
    a->FState = v[2];
    a->FPostalCode = v[3];
    a->FCountryOrRegion = v[4];
    return a;
}

// The name must match exactly, including case. A negative StartIndex counts as 0, and one past the
// end finds nothing.
qsizetype FindEmailField(const TContactFieldList& Fields, const QString& Name, qsizetype StartIndex) {
    for (qsizetype i = qMax<qsizetype>(0, StartIndex); i < Fields.Count(); ++i)
        if (IsEmailField(*Fields.Get(i)) && Fields.Get(i)->GetName() == Name) return i;
    return -1;
}

// Overwrites the local contact with the service's values but does not store it; that is left to
// the caller. The e-mail part runs in two passes: the first places each address in a field and
// notes that field, the second empties the e-mail fields left over.
void RemoteContactToLocal(TOCContact& K, TContact& T, TContactList* Groups, const TSyncInfoList& Rows) {
    Q_UNUSED(Rows);
    for (const TTextField& f : TextFields)
        T.SetFieldByID(f.idField, K.*f.Member);
    // A birthday of zero stands for none and empties the field, so that no zero date is shown as
    // text. LocalContactToRemote goes the other way with 0.0 as its default.
    T.SetFieldByID(15, K.FBirthday.Value() == 0 ? QString() : DateToStr(K.FBirthday));
    // Several numbers share one field, separated by commas, which SplitPlain takes apart again on
    // the way out.
    T.SetFieldByID(4, JoinTrimmed(K.FHomePhones));
    T.SetFieldByID(24, JoinTrimmed(K.FBusinessPhones));
    if (Groups) Groups->SetGroupNames(QString::number(T.idItem()), K.FCategories);
    SetAddressFields(T, K.HomeAddress(), 6);
    SetAddressFields(T, K.BusinessAddress(), 27);
    SetAddressFields(T, K.OtherAddress(), 44);

    TContactFieldList& fields = T.GetList().Fields();
    const QString defaultLabel = GetLangStr(255);
    qsizetype start = 0;
    QSet<qint32> noted;
    for (qsizetype i = 0; i < K.EMailAddressesCount(); ++i) {
        const TOCEMailAddress& a = K.GetEMailAddress(i);
        if (a.FName.isEmpty() || a.FAddress.isEmpty()) continue;
        // A name counts as a label of its own only if it says something beyond the address, the
        // default label and the contact's display name. "Work" is kept as a label, while an
        // address named after the contact goes under the default label.
        const bool own =
            !a.FName.contains(a.FAddress) && a.FName != defaultLabel && a.FName != K.FDisplayName;
        const QString label = own ? a.FName : defaultLabel;
        // An own label is looked up from the first field on. Default-label addresses continue
        // behind the last one placed, so a second one does not overwrite the first: if the first
        // went to index 2, the search for the next begins at 3.
        qsizetype index = FindEmailField(fields, label, own ? 0 : start);
        if (index < 0 && !own) {
            // Field names are unique here: a further address of the default
            // label takes the next e-mail field not filled by this contact.
            for (qsizetype f = start; f < fields.Count() && index < 0; ++f)
                if (IsEmailField(*fields.Get(f)) && !noted.contains(fields.Get(f)->idField())) index = f;
        }
        if (index < 0) {
            // Where contact fields may not be added, an address without a matching field is left
            // out and the rest of the contact is still taken over.
            if (T.DB().ContFieldReadOnly()) continue;
            index = fields.AddField(label, ftInternet);
            // A field this contact has already filled is not used twice; the address is logged and
            // dropped instead of replacing the earlier one.
            if (index < 0 || noted.contains(fields.Get(index)->idField())) {
                ContactLog(QStringLiteral("No e-mail field for ") + a.FAddress);
                continue;
            }
        }
        if (!own) start = index + 1;
        T.SetField(index, a.FAddress);
        noted.insert(fields.Get(index)->idField());
    }
    // Must come after all addresses are placed, since it relies on the noted ids. It removes
    // addresses the service no longer has. E-mail type fields whose text is not a plain address
    // are left alone, just as LocalContactToRemote does not send them.
    for (qsizetype i = 0; i < fields.Count(); ++i)
        if (IsEmailField(*fields.Get(i)) && !noted.contains(fields.Get(i)->idField()) &&
            IsPlainEmail(T.GetField(i)))
            T.SetField(i, QString());

    // The photo is loaded before it is looked at. A null photo afterwards removes the local
    // picture.
    K.LoadPhoto();
    if (K.Photo().isNull()) {
        T.SetPicture(nullptr);
    } else {
        TPicture picture;
        picture.SetImage(K.Photo());
        T.SetPicture(&picture);
    }
}

// Overwrites the service contact with the local values and sends it with Store at the end. Callers
// need no further call, but must be ready for an EVexaError.
void LocalContactToRemote(TContact& T, TOCContact& K) {
    for (const TTextField& f : TextFields)
        K.*f.Member = T.GetFieldByID(f.idField);
    K.FBirthday = TextToDate(T.GetFieldByID(15), TDateTime(0.0));
    K.FHomePhones = SplitPlain(T.GetFieldByID(4));
    K.FBusinessPhones = SplitPlain(T.GetFieldByID(24));
    K.FCategories = SplitPlain(T.GetGroupNames());
    // Group names may come with spaces or empty parts around the commas: "A, ,B" becomes the two
    // categories "A" and "B".
    for (QString& c : K.FCategories)
        c = c.trimmed();
    K.FCategories.removeAll(QString());
    K.SetHomeAddress(AddressFromFields(T, 6));
    K.SetBusinessAddress(AddressFromFields(T, 27));
    K.SetOtherAddress(AddressFromFields(T, 44));
    K.ClearEMailAddresses();
    const TContactFieldList& fields = T.GetList().Fields();
    // At most three addresses are sent, the first three in field order that hold a plain address.
    // The old ones must be cleared beforehand, because the limit counts what is already in the
    // contact.
    for (qsizetype i = 0; i < fields.Count() && K.EMailAddressesCount() < 3; ++i) {
        if (!IsEmailField(*fields.Get(i)) || !IsPlainEmail(T.GetField(i))) continue;
        TOCEMailAddress& a = K.NewEmailAddress();
        a.FName = fields.Get(i)->GetName();
        a.FAddress = T.GetField(i);
    }
    TPicture* picture = T.GetPicture();
    const QImage image = picture && picture->HasGraphic() ? picture->Image() : QImage();
    // The photo is set only if it differs, or if just one side has one. A local contact without a
    // graphic gives a null image, which takes the service's photo away.
    if (image.isNull() != K.Photo().isNull() || image != K.Photo())
        K.SetPhoto(image, picture ? picture->Format() : QByteArray());
    // The error is raised again with the contact's short text, so that the log or message tells
    // which contact failed.
    try {
        K.Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nContact: ") + T.GetShortText());
    }
}

// An exact comparison of three fields. SameContactKey is built from the same three, and the two
// must be changed together.
bool SameContact(const TOCContact& K, TContact& T) {
    return K.FGivenName == T.GetFieldByID(1) && K.FSurname == T.GetFieldByID(2) &&
           K.FCompanyName == T.GetFieldByID(21);
}

namespace {

// A contact of the delta listing as the reconcile pass sees it.
struct TContactEntry {
    // Compared with the pair's idRecord, so it must be made with the same hash wherever an entry
    // is built.
    qint64 ID = 0; // TextHash64 of the Graph id
    // Not owned by the entry. It comes from the client and must stay alive while the pass runs,
    // and beyond it for the conflicts.
    TOCContact* Contact = nullptr;
};
using TContactKind = Reconcile::TPassKind<TContactEntry, TSyncItems>;
using TContactRun = Reconcile::TReconcileRun<TContactEntry, TSyncItems>;


// The line break keeps the parts apart: without it "An" + "na" and "Ann" + "a" would give the same
// key.
QString SameContactKey(const QString& Given, const QString& Surname, const QString& Company) {
    return Given + u'\n' + Surname + u'\n' + Company;
}

} // namespace

// Fills a TContactKind with callbacks and lets the reconcile pass call them; the work happens
// inside Run. The callbacks share the sets below, Rows and Tokens by reference, so the pass must
// end before this function returns.
bool SyncContacts(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                  TContactList& Contacts, TContactList& Groups, TSyncInfoList& Rows, bool DeleteItems,
                  std::vector<TSyncItems>& Conflicts, TDeltaTokens& Tokens) {
    Q_UNUSED(DB);
    const bool outward = Direction == sd2Way || Direction == sdFromVexa;
    const auto profile = StepProfile(Direction, DeleteItems);
    TContactRun run(*profile);
    // Kept from before BuildRemote puts in the new token, because EditedMeanwhile has to go back
    // to this state.
    const TDeltaTokens startTokens = Tokens;
    // The Graph ids the delta listing reports deleted.
    QSet<qint64> deleted;
    QSet<qint64> edited;
    // Pairs whose contact is gone on the service although the listing did not say so.
    QSet<const TSyncInfo*> vanished;

    TContactKind kind;
    kind.Name = QStringLiteral("SyncContactsPass");
    kind.CountText = QStringLiteral("ContactsCount ");
    kind.PairCountText = QStringLiteral("SyncInfo.Count ");
    kind.RemoteCountText = QStringLiteral("OCContacts.Count ");
    kind.KindKey = dbContacts;
    kind.PairDevice = idDevice;
    kind.OneTransaction = true;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TContactEntry* Remote, qint64) {
        static const TDeltaLabels labels{QStringLiteral("DeleteContact1"), QStringLiteral("DeleteContact2"),
                                         QStringLiteral("OCContact.Delete2"), QStringLiteral("OCContact.Delete3")};
        return DeltaActionLine(Action, Local, Remote ? Remote->Contact->FID : QString(), labels);
    };
    kind.LoadLocal = [&Groups, idAccount](TVexaItemList& Local) {
        Groups.LoadAccount(idAccount);
        static_cast<TContactList&>(Local).LoadAccount(idAccount);
    };
    kind.BuildRemote = [&](TContactKind::TRemoteList& Remote) {
        Client.LoadContactFolders();
        EndIfCancelled(Client);
        ContactLog(QStringLiteral("ContactFoldersCount %1").arg(Client.ContactFoldersCount()));
        // Without pairs a listing of changes would leave out contacts that have not changed since
        // the token, and they would never be matched. Clearing the token asks for the full
        // listing.
        if (Rows.Count() == 0) Tokens.Clear();
        const QString token = Tokens.Value(QString());
        QString next;
        try {
            next = Client.LoadContactsSync(QString(), token);
        } catch (const std::exception& e) {
            // A failure with a token is answered once with a full listing, since the service may
            // refuse an old token. Without a token there is nothing left to try, and the error
            // goes to the caller.
            if (token.isEmpty()) throw;
            ContactLog(QStringLiteral("LoadContactsSync ") + QString::fromUtf8(e.what()));
            next = Client.LoadContactsSync(QString(), QString());
        }
        EndIfCancelled(Client);
        Tokens.SetValue(QString(), next);
        // The latest copy of each id, in the order the ids came first.
        QHash<QString, TOCContact*> latest;
        std::vector<QString> order;
        // The same id can be listed more than once. For A, B and a later A, order holds A, B and
        // latest holds the second A, so an outdated copy is never compared or written.
        for (qsizetype i = 0; i < Client.ContactsCount(); ++i) {
            TOCContact* k = Client.GetContact(i);
            if (!latest.contains(k->FID)) order.push_back(k->FID);
            latest.insert(k->FID, k);
        }
        for (const QString& id : order) {
            TOCContact* k = latest.value(id);
            // Deleted contacts do not become remote entries. Their hashes are kept so that
            // Unreported and BothGone can tell a deletion from a contact that was simply not
            // listed.
            if (k->IsDeleted()) {
                deleted.insert(TextHash64(id));
                continue;
            }
            Remote.push_back(std::make_unique<TContactEntry>(TContactEntry{TextHash64(id), k}));
        }
    };
    // A listing of changes: a paired contact it does not name is unchanged
    // there, unless the listing says it was deleted or ours is gone.
    kind.Unreported = [&](const TSyncInfo& Pair) {
        return !deleted.contains(Pair.idRecord()) && Contacts.FindItem(Pair.idLocalRecord()) != nullptr;
    };
    // Missing from a listing of changes does not mean gone from the service, so the contact is
    // deleted there by its id unless the listing reported that already. A failure is only logged
    // and does not stop the run.
    kind.BothGone = [&](const TSyncInfo& Pair) {
        if (deleted.contains(Pair.idRecord()) || !DeleteItems || !outward) return;
        ContactLog(QStringLiteral("OCContact.Delete2 ") + Pair.IDStr());
        try {
            Client.DeleteContactByID(Pair.IDStr());
        } catch (const std::exception& e) {
            ContactLog(QStringLiteral("OCContact.Delete2 ") + QString::fromUtf8(e.what()));
        }
    };
    // If deletions may not be carried to the service, only the pair is dropped and the service's
    // contact stays.
    kind.LocalGone = [&](const TSyncInfo&, TContactEntry&) {
        return DeleteItems && outward ? Reconcile::TLocalGone::Default : Reconcile::TLocalGone::DropPair;
    };
    kind.Matches = [](TVexaItem& Local, TContactEntry& Remote) {
        return SameContact(*Remote.Contact, static_cast<TContact&>(Local));
    };
    kind.LocalMatchKey = [](TVexaItem& Local) {
        auto& c = static_cast<TContact&>(Local);
        return SameContactKey(c.GetFieldByID(1), c.GetFieldByID(2), c.GetFieldByID(21));
    };
    kind.RemoteMatchKey = [](const TContactEntry& Remote) {
        return SameContactKey(Remote.Contact->FGivenName, Remote.Contact->FSurname, Remote.Contact->FCompanyName);
    };
    kind.RemoteModified = [](const TContactEntry& Remote) { return Remote.Contact->FLastModifiedDateTime; };
    // The service's time must be later than the pair's by more than ChangeMargin; a difference
    // within the margin does not count as a change.
    kind.RemoteChangedTest = [](const TContactEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Contact->FLastModifiedDateTime.Value() > Pair.LastChanged.Value() + ChangeMargin;
    };
    // The conflict's preview leaves the group names alone.
    kind.ToLocal = [&Groups, &Rows](TContactEntry& Remote, TVexaItem& Local, bool Scratch) {
        RemoteContactToLocal(*Remote.Contact, static_cast<TContact&>(Local), Scratch ? nullptr : &Groups, Rows);
    };
    kind.WriteRemote = [](TVexaItem& Local, TContactEntry& Remote) {
        LocalContactToRemote(static_cast<TContact&>(Local), *Remote.Contact);
        return true;
    };
    // A contact changed here whose service contact the listing did not
    // report: the service's current version is loaded and overwritten.
    kind.PairedUnlisted = [&](TVexaItem& Local, TSyncInfo& Pair) {
        if (!outward || !Reconcile::LocalChanged(Local.LastChanged(), Pair.LastChanged)) return false;
        const QString id = Pair.IDStr();
        ContactLog(QStringLiteral("Copy3 %1 ").arg(Local.idItem()) + id);
        TOCContact* k = nullptr;
        try {
            k = Client.LoadContact(id);
        } catch (const std::exception& e) {
            // Only "not found" is handled here: the pair is noted and removed in AfterStep, not
            // while the pass is still using it. Other errors end the step.
            if (!IsItemNotFound(e)) throw;
            vanished.insert(&Pair);
            return false;
        }
        // If the client returns no contact, a new object takes the paired id, so that it still
        // belongs to this pair.
        if (!k) {
            k = Client.NewContact();
            k->FID = id;
        }
        LocalContactToRemote(static_cast<TContact&>(Local), *k);
        return true;
    };
    kind.NewLocal = [idAccount](TVexaItemList& Local) -> TVexaItem* {
        TContact* c = static_cast<TContactList&>(Local).AddNew();
        c->SetidAccount(idAccount);
        return c;
    };
    kind.CreateRemoteEntry = [&Client](TVexaItem& Local) {
        TOCContact* k = Client.NewContact();
        LocalContactToRemote(static_cast<TContact&>(Local), *k);
        // The id is read after LocalContactToRemote, because a new contact gets its id from the
        // service when it is stored.
        return std::make_unique<TContactEntry>(TContactEntry{TextHash64(k->FID), k});
    };
    kind.DeleteRemote = [&Client](TContactEntry& Remote) {
        if (Remote.Contact->FID.isEmpty()) return;
        try {
            Client.DeleteContactByID(Remote.Contact->FID);
        } catch (const std::exception& e) {
            ContactLog(QStringLiteral("OCContact.Delete2 ") + QString::fromUtf8(e.what()));
        }
    };
    kind.DeleteLocal = [&Contacts](TVexaItem& Local) { Contacts.DeleteItem(&Local, true, true); };
    // The pair names the service's contact by its id.
    kind.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TContactEntry& Remote) {
        if (Pair.IDStr() != Remote.Contact->FID) Pair.SetIDStr(Remote.Contact->FID);
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TContactEntry& Remote) { Record.OCContact = Remote.Contact; };
    // RemoteContactToLocal also changes group names, so the groups are stored together with the
    // contacts.
    kind.StoreLocal = [&Groups](TVexaItemList& Local) {
        static_cast<TContactList&>(Local).Store(true);
        Groups.Store(true);
    };
    // A contact edited here meanwhile: the listing starts again next run,
    // so that the service's side of it is seen again.
    kind.EditedMeanwhile = [&](const QSet<qint64>& Edited) {
        edited.unite(Edited);
        Tokens = startTokens;
    };
    kind.AfterStep = [&](int Step) {
        if (Step == 5) {
            DeleteVanishedPairs(Rows, vanished);
            NextStatusStep();
        }
    };
    if (!run.Pass(std::move(kind), Contacts, Rows).Run()) return false;
    TakeConflicts(run.Conflicts(), edited, Conflicts);
    ContactLog(QStringLiteral("SyncContacts OK"));
    return true;
}

// Carries out the decisions on the conflicts that SyncContacts collected, so it runs after it,
// with the same client and lists still alive. Direction 0 sends the local contact, 2 leaves both
// sides as they are, and other values take the service's version.
void ApplyContactConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TContactList& Groups,
                           TSyncInfoList& Rows, std::vector<TSyncItems>& Conflicts) {
    Q_UNUSED(DB);
    Q_UNUSED(idDevice);
    Q_UNUSED(Client);
    for (TSyncItems& c : Conflicts) {
        if (c.Direction == 2 || !c.OCContact) continue;
        auto* t = dynamic_cast<TContact*>(std::get<TVexaItem*>(c.Item1));
        // Found by the hash of the Graph id, the same key the pass uses. A conflict whose pair no
        // longer exists is skipped.
        const qsizetype i = Rows.IndexOfSyncInfo(TextHash64(c.OCContact->FID), false);
        if (!t || i < 0) continue;
        if (c.Direction == 0) {
            ContactLog(QStringLiteral("Copy7 %1 ").arg(t->idItem()) + c.OCContact->FID);
            LocalContactToRemote(*t, *c.OCContact);
        } else {
            ContactLog(QStringLiteral("Copy8 ") + c.OCContact->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteContactToLocal(*c.OCContact, *t, &Groups, Rows);
            // The pass has already stored its contacts by now, so this one has to be stored on its
            // own.
            t->Store(true);
        }
        Rows.Get(i)->Changed = true;
    }
}

} // namespace MS365Sync
