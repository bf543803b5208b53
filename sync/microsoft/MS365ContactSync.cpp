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

#include <QHash>
#include <QSet>
#include <algorithm>

namespace MS365Sync {

namespace {

void ContactLog(const QString& Text) {
    AddLog(Text);
}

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

QStringList SplitPlain(const QString& Text) {
    if (Text.isEmpty()) return {};
    return Text.split(u',');
}

bool IsEmailField(const TContactField& F) {
    return F.Enabled() != 0 && F.GetFieldType() == ftInternet;
}

} // namespace

void SetAddressFields(TContact& Contact, const TOCAddress* Address, qint32 FirstField) {
    const QString values[5] = {Address ? Address->FStreet : QString(), Address ? Address->FCity : QString(),
                               Address ? Address->FState : QString(),
                               Address ? Address->FPostalCode : QString(),
                               Address ? Address->FCountryOrRegion : QString()};
    for (int i = 0; i < 5; ++i)
        Contact.SetFieldByID(FirstField + i, values[i]);
}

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

qsizetype FindEmailField(const TContactFieldList& Fields, const QString& Name, qsizetype StartIndex) {
    for (qsizetype i = qMax<qsizetype>(0, StartIndex); i < Fields.Count(); ++i)
        if (IsEmailField(*Fields.Get(i)) && Fields.Get(i)->GetName() == Name) return i;
    return -1;
}

void RemoteContactToLocal(TOCContact& K, TContact& T, TContactList* Groups, const TSyncInfoList& Rows) {
    Q_UNUSED(Rows);
    for (const TTextField& f : TextFields)
        T.SetFieldByID(f.idField, K.*f.Member);
    T.SetFieldByID(15, K.FBirthday.Value() == 0 ? QString() : DateToStr(K.FBirthday));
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
        const bool own =
            !a.FName.contains(a.FAddress) && a.FName != defaultLabel && a.FName != K.FDisplayName;
        const QString label = own ? a.FName : defaultLabel;
        qsizetype index = FindEmailField(fields, label, own ? 0 : start);
        if (index < 0 && !own) {
            // Field names are unique here: a further address of the default
            // label takes the next e-mail field not filled by this contact.
            for (qsizetype f = start; f < fields.Count() && index < 0; ++f)
                if (IsEmailField(*fields.Get(f)) && !noted.contains(fields.Get(f)->idField())) index = f;
        }
        if (index < 0) {
            if (T.DB().ContFieldReadOnly()) continue;
            index = fields.AddField(label, ftInternet);
            if (index < 0 || noted.contains(fields.Get(index)->idField())) {
                ContactLog(QStringLiteral("No e-mail field for ") + a.FAddress);
                continue;
            }
        }
        if (!own) start = index + 1;
        T.SetField(index, a.FAddress);
        noted.insert(fields.Get(index)->idField());
    }
    for (qsizetype i = 0; i < fields.Count(); ++i)
        if (IsEmailField(*fields.Get(i)) && !noted.contains(fields.Get(i)->idField()) &&
            IsPlainEmail(T.GetField(i)))
            T.SetField(i, QString());

    K.LoadPhoto();
    if (K.Photo().isNull()) {
        T.SetPicture(nullptr);
    } else {
        TPicture picture;
        picture.SetImage(K.Photo());
        T.SetPicture(&picture);
    }
}

void LocalContactToRemote(TContact& T, TOCContact& K) {
    for (const TTextField& f : TextFields)
        K.*f.Member = T.GetFieldByID(f.idField);
    K.FBirthday = TextToDate(T.GetFieldByID(15), TDateTime(0.0));
    K.FHomePhones = SplitPlain(T.GetFieldByID(4));
    K.FBusinessPhones = SplitPlain(T.GetFieldByID(24));
    K.FCategories = SplitPlain(T.GetGroupNames());
    for (QString& c : K.FCategories)
        c = c.trimmed();
    K.FCategories.removeAll(QString());
    K.SetHomeAddress(AddressFromFields(T, 6));
    K.SetBusinessAddress(AddressFromFields(T, 27));
    K.SetOtherAddress(AddressFromFields(T, 44));
    K.ClearEMailAddresses();
    const TContactFieldList& fields = T.GetList().Fields();
    for (qsizetype i = 0; i < fields.Count() && K.EMailAddressesCount() < 3; ++i) {
        if (!IsEmailField(*fields.Get(i)) || !IsPlainEmail(T.GetField(i))) continue;
        TOCEMailAddress& a = K.NewEmailAddress();
        a.FName = fields.Get(i)->GetName();
        a.FAddress = T.GetField(i);
    }
    TPicture* picture = T.GetPicture();
    const QImage image = picture && picture->HasGraphic() ? picture->Image() : QImage();
    if (image.isNull() != K.Photo().isNull() || image != K.Photo())
        K.SetPhoto(image, picture ? picture->Format() : QByteArray());
    try {
        K.Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nContact: ") + T.GetShortText());
    }
}

bool SameContact(const TOCContact& K, TContact& T) {
    return K.FGivenName == T.GetFieldByID(1) && K.FSurname == T.GetFieldByID(2) &&
           K.FCompanyName == T.GetFieldByID(21);
}

void SyncContacts(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                  TContactList& Contacts, TContactList& Groups, TSyncInfoList& Rows, bool DeleteItems,
                  std::vector<TSyncItems>& Conflicts, TDeltaTokens& Tokens) {
    Groups.LoadAccount(idAccount);
    Contacts.LoadAccount(idAccount);
    // A contact the user edits while the step holds the service's version keeps the edit.
    TLoadedStamps stamps;
    stamps.Keep(Contacts);
    ContactLog(QStringLiteral("ContactsCount %1").arg(Contacts.Count()));
    Client.LoadContactFolders();
    EndIfCancelled(Client);
    ContactLog(QStringLiteral("ContactFoldersCount %1").arg(Client.ContactFoldersCount()));
    Rows.Load(idDevice, dbContacts);
    ContactLog(QStringLiteral("SyncInfo.Count %1").arg(Rows.Count()));
    if (Rows.Count() == 0) Tokens.Clear();
    const QString token = Tokens.Value(QString());
    const TDeltaTokens startTokens = Tokens;
    QString next;
    try {
        next = Client.LoadContactsSync(QString(), token);
    } catch (const std::exception& e) {
        if (token.isEmpty()) throw;
        ContactLog(QStringLiteral("LoadContactsSync ") + QString::fromUtf8(e.what()));
        next = Client.LoadContactsSync(QString(), QString());
    }
    EndIfCancelled(Client);
    Tokens.SetValue(QString(), next);
    QHash<QString, TOCContact*> remote;
    std::vector<TOCContact*> order;
    for (qsizetype i = 0; i < Client.ContactsCount(); ++i) {
        TOCContact* k = Client.GetContact(i);
        if (!remote.contains(k->FID)) order.push_back(k);
        remote.insert(k->FID, k);
    }
    for (TOCContact*& k : order)
        k = remote.value(k->FID);
    ContactLog(QStringLiteral("OCContacts.Count %1").arg(order.size()));
    TWriteTransaction tr(DB);

    QHash<qint64, TContact*> loaded;
    for (qsizetype i = 0; i < Contacts.Count(); ++i)
        loaded.insert(Contacts.Get(i)->idItem(), Contacts.Get(i));
    QSet<TSyncInfo*> dropped;
    auto rowOf = [&](qsizetype i) -> TSyncInfo* {
        return i < 0 || dropped.contains(Rows.Get(i)) ? nullptr : Rows.Get(i);
    };
    auto deleteRow = [&](TSyncInfo* row) {
        for (qsizetype i = Rows.Count() - 1; i >= 0; --i)
            if (Rows.Get(i) == row) return Rows.Delete(i, true);
    };
    const bool inward = Direction == sd2Way || Direction == sdToVexa;
    const bool outward = Direction == sd2Way || Direction == sdFromVexa;

    std::vector<TOCContact*> fresh;
    for (TOCContact* k : order) {
        TSyncInfo* row = rowOf(Rows.IndexOfSyncInfo(TextHash64(k->FID), false));
        if (k->IsDeleted()) {
            if (!row) continue;
            TContact* t = loaded.value(row->idLocalRecord(), nullptr);
            if (!t) {
                deleteRow(row);
            } else if (inward) {
                loaded.remove(t->idItem());
                if (DeleteItems && t->CanExport()) {
                    ContactLog(QStringLiteral("DeleteContact1 %1").arg(t->idItem()));
                    deleteRow(row);
                    Contacts.DeleteItem(t, true, true);
                } else {
                    dropped.insert(row);
                }
            } else {
                deleteRow(row);
            }
        } else if (!row) {
            fresh.push_back(k);
        }
    }
    ContactLog(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows.Get(i);
        if (dropped.contains(row) || loaded.contains(row->idLocalRecord())) continue;
        if (DeleteItems && outward) {
            ContactLog(QStringLiteral("OCContact.Delete2 ") + row->IDStr());
            remote.remove(row->IDStr());
            try {
                Client.DeleteContactByID(row->IDStr());
            } catch (const std::exception& e) {
                ContactLog(QStringLiteral("OCContact.Delete2 ") + QString::fromUtf8(e.what()));
            }
        }
        Rows.Delete(i, true);
    }

    const bool replace = Settings::Sync::ConflictReplace.Get();
    for (qsizetype i = Contacts.Count() - 1; i >= 0; --i) {
        StepPosition(Client, Contacts.Count() - i, Contacts.Count());
        TContact* t = Contacts.Get(i);
        if (!loaded.contains(t->idItem()) || !t->CanExport()) continue;
        const QString ids = QStringLiteral(" %1").arg(t->idItem());
        TSyncInfo* row = rowOf(Rows.IndexOfSyncInfo(t->idItem(), true));
        if (!row) {
            auto same = std::find_if(fresh.rbegin(), fresh.rend(),
                                     [&](TOCContact* k) { return k && SameContact(*k, *t); });
            if (same != fresh.rend()) {
                ContactLog(QStringLiteral("Add1 ") + (*same)->FID + ids);
                Rows.Add(TextHash64((*same)->FID), t->idItem(), (*same)->FID, QString());
                *same = nullptr;
            } else if (Direction == sdToVexa) {
                if (DeleteItems) {
                    ContactLog(QStringLiteral("DeleteContact2 %1").arg(t->idItem()));
                    loaded.remove(t->idItem());
                    Contacts.DeleteItem(t, true, true);
                }
            } else {
                ContactLog(QStringLiteral("Add2 %1").arg(t->idItem()));
                TOCContact* k = Client.NewContact();
                LocalContactToRemote(*t, *k);
                const qsizetype n = Rows.Add(TextHash64(k->FID), t->idItem(), k->FID, QString());
                Rows.Get(n)->Changed = true;
            }
            continue;
        }
        TOCContact* r = remote.value(row->IDStr(), nullptr);
        if (r && r->IsDeleted()) r = nullptr;
        const bool changed = t->LastChanged() > row->LastChanged;
        const bool remoteChanged =
            r && r->FLastModifiedDateTime.Value() > row->LastChanged.Value() + ChangeMargin;
        if (changed && remoteChanged && Direction == sd2Way) {
            if (replace) {
                if (t->LastChanged() > r->FLastModifiedDateTime) {
                    ContactLog(QStringLiteral("Copy01 %1 ").arg(t->idItem()) + r->FID);
                    LocalContactToRemote(*t, *r);
                } else {
                    ContactLog(QStringLiteral("Copy02 ") + r->FID + ids);
                    RemoteContactToLocal(*r, *t, &Groups, Rows);
                }
                row->Changed = true;
            } else {
                ContactLog(QStringLiteral("Copy0 ") + r->FID + ids);
                TContactList scratch(DB);
                TContact* s = scratch.AddNew();
                RemoteContactToLocal(*r, *s, nullptr, Rows);
                TSyncItems conflict;
                conflict.Item1 = static_cast<TVexaItem*>(t);
                conflict.Title2 = s->GetShortText();
                conflict.Text2 = s->GetFullText();
                conflict.LastChanged2 = r->FLastModifiedDateTime;
                conflict.OCContact = r;
                Conflicts.push_back(conflict);
            }
        } else if (changed && r) {
            if (Direction == sdToVexa) {
                ContactLog(QStringLiteral("Copy1 ") + r->FID + ids);
                RemoteContactToLocal(*r, *t, &Groups, Rows);
            } else {
                ContactLog(QStringLiteral("Copy2 %1 ").arg(t->idItem()) + r->FID);
                LocalContactToRemote(*t, *r);
            }
            row->Changed = true;
        } else if (changed && outward) {
            const QString id = row->IDStr();
            ContactLog(QStringLiteral("Copy3 %1 ").arg(t->idItem()) + id);
            TOCContact* k = nullptr;
            try {
                k = Client.LoadContact(id);
            } catch (const std::exception& e) {
                if (!IsItemNotFound(e)) throw;
                deleteRow(row);
                continue;
            }
            if (!k) {
                k = Client.NewContact();
                k->FID = id;
            }
            LocalContactToRemote(*t, *k);
            row->Changed = true;
        } else if (!changed && remoteChanged) {
            if (inward) {
                ContactLog(QStringLiteral("Copy4 ") + r->FID + ids);
                RemoteContactToLocal(*r, *t, &Groups, Rows);
            } else {
                ContactLog(QStringLiteral("Copy6 %1 ").arg(t->idItem()) + r->FID);
                LocalContactToRemote(*t, *r);
            }
            row->Changed = true;
        }
    }

    NextStatusStep();
    qsizetype freshPos = 0;
    for (TOCContact* k : fresh) {
        StepPosition(Client, ++freshPos, qsizetype(fresh.size()));
        if (!k) continue;
        if (Direction != sdFromVexa) {
            TContact* t = Contacts.AddNew();
            t->SetidAccount(idAccount);
            ContactLog(QStringLiteral("Add3 ") + k->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteContactToLocal(*k, *t, &Groups, Rows);
            Rows.Add(TextHash64(k->FID), t->idItem(), k->FID, QString());
        } else if (DeleteItems) {
            ContactLog(QStringLiteral("OCContact.Delete3 ") + k->FID);
            Client.DeleteContact(k);
        }
    }

    ContactLog(QStringLiteral("ContactsStore"));
    if (LeaveOutEdited(stamps, Contacts, Rows, Conflicts, false)) Tokens = startTokens;
    Contacts.Store(true);
    Groups.Store(true);
    tr.Commit();
    ContactLog(QStringLiteral("SyncContacts OK"));
}

void ApplyContactConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TContactList& Groups,
                           TSyncInfoList& Rows, std::vector<TSyncItems>& Conflicts) {
    Q_UNUSED(DB);
    Q_UNUSED(idDevice);
    Q_UNUSED(Client);
    for (TSyncItems& c : Conflicts) {
        if (c.Direction == 2 || !c.OCContact) continue;
        auto* t = dynamic_cast<TContact*>(std::get<TVexaItem*>(c.Item1));
        const qsizetype i = Rows.IndexOfSyncInfo(TextHash64(c.OCContact->FID), false);
        if (!t || i < 0) continue;
        if (c.Direction == 0) {
            ContactLog(QStringLiteral("Copy7 %1 ").arg(t->idItem()) + c.OCContact->FID);
            LocalContactToRemote(*t, *c.OCContact);
        } else {
            ContactLog(QStringLiteral("Copy8 ") + c.OCContact->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteContactToLocal(*c.OCContact, *t, &Groups, Rows);
            t->Store(true);
        }
        Rows.Get(i)->Changed = true;
    }
}

} // namespace MS365Sync
