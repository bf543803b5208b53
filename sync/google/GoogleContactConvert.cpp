#include "sync/google/GoogleContactConvert.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/SyncInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GContacts.h"
#include "sync/google/GPeople.h"

#include <QImage>
#include <QSet>

using namespace GooglePeople;

namespace GoogleSync {

namespace {

template <class E> struct TFieldOf {
    qint32 ID;
    E Type;
};

const TFieldOf<TGPhoneType> PhoneFields[] = {{3, gptMobile},  {4, gptHome},   {23, gptWorkFax}, {24, gptWork},
                                             {32, gptWorkMobile}, {38, gptHomeFax}, {42, gptPager}, {50, gptOther},
                                             {57, gptMain},   {58, gptOtherFax}};
const TFieldOf<TGEMailType> EMailFields[] = {{5, getHome}, {25, getWork}, {49, getOther}};
const TFieldOf<TGIMClientProtocol> IMFields[] = {{11, gipICQ},   {12, gipMSN},   {13, gipAIM},
                                                 {33, gipYahoo}, {35, gipJabber}, {36, gipSkype}};
const TFieldOf<TGURLType> URLFields[] = {{14, gutHomePage}, {26, gutWork}, {51, gutHome}, {52, gutOther},
                                         {53, gutFTP},      {54, gutBlog}, {55, gutProfile}};
const TFieldOf<TGAddressType> AddressFields[] = {{6, gatHome}, {27, gatWork}, {44, gatOther}};

const QString Separator = QStringLiteral(", ");

// Non-empty values, each once (its first occurrence), joined with ", ".
QString JoinUnique(const QStringList& Values) {
    QStringList kept;
    for (const QString& v : Values)
        if (!v.isEmpty() && !kept.contains(v)) kept << v;
    return kept.join(Separator);
}

QStringList SplitParts(const QString& Value) {
    return Value.split(Separator, Qt::SkipEmptyParts);
}

bool FullDate(const TGDate& d) {
    return d.Day > 0 && d.Month > 0 && d.Year > 0;
}

QString DateText(const TGDate& d) {
    TDateTime t;
    if (!TDateTime::TryEncodeDate(d.Year, d.Month, d.Day, t)) return {};
    return DateToStr(t);
}

TGDate DateOfText(const QString& Text) {
    const TDateTime t = TextToDate(Text, TDateTime(0.0));
    TGDate d;
    if (t.IsEmpty()) return d;
    int y, m, dd;
    t.DecodeDate(y, m, dd);
    d.Year = y;
    d.Month = m;
    d.Day = dd;
    return d;
}

// The first organisation of type work, or the only one.
TGOrganization* WorkOrganization(TGContact& P) {
    TGOrganizationsList& list = P.Organizations();
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetItem(i)->ItemType() == gotWork) return list.GetItem(i);
    return list.Count() == 1 ? list.GetItem(0) : nullptr;
}

bool IsAddressHead(const TContactField& F) {
    return F.GetFieldType() == ftAddress && (F.GetidParent() == F.idField() || F.GetidParent() == 0);
}

qint32 AddressHeadOf(const TContactField& F) {
    return F.GetidParent() != 0 ? F.GetidParent() : F.idField();
}

QString BlockName(TContactFieldList& Fields, qint32 Head) {
    const TContactField* f = Fields.FindField(Head);
    if (!f) return {};
    const QString name = f->GetAddressName();
    return name.isEmpty() ? f->GetName() : name;
}

// Writes the parts of Value into the entries Match accepts, in list order:
// reused, appended with Make, the surplus deleted.
template <class List, class Item, class MatchF, class MakeF, class SetF>
void WriteEntries(List& L, const QString& Value, MatchF Match, MakeF Make, SetF Set) {
    const QStringList parts = SplitParts(Value);
    int used = 0;
    for (int i = 0; i < L.Count(); ++i) {
        Item* e = L.GetItem(i);
        if (!Match(e)) continue;
        if (used < parts.size()) {
            Set(e, parts.at(used++));
        } else {
            L.Delete(i--);
        }
    }
    for (; used < parts.size(); ++used) {
        Item* e = L.NewItem(false);
        Make(e);
        Set(e, parts.at(used));
    }
}

void WritePhones(TGContact& P, TGPhoneType T, const QString& N, const QString& V) {
    WriteEntries<TGPhoneNumbersList, TGPhoneNumber>(
        P.PhoneNumbers(), V, [&](TGPhoneNumber* e) { return e->ItemType() == T && e->CustomTypeName() == N; },
        [&](TGPhoneNumber* e) {
            if (T == gptCustom)
                e->SetCustomTypeName(N);
            else
                e->SetItemType(T);
        },
        [](TGPhoneNumber* e, const QString& v) { e->SetValue(v); });
}

void WriteEMails(TGContact& P, TGEMailType T, const QString& N, const QString& V) {
    WriteEntries<TGEmailAddressesList, TGEmailAddress>(
        P.EMailAddresses(), V, [&](TGEmailAddress* e) { return e->ItemType() == T && e->CustomTypeName() == N; },
        [&](TGEmailAddress* e) {
            if (T == getCustom)
                e->SetCustomTypeName(N);
            else
                e->SetItemType(T);
        },
        [](TGEmailAddress* e, const QString& v) { e->SetValue(v); });
}

QStringList AddressParts(TContact& L, qint32 Head) {
    QStringList parts;
    for (qint32 id = Head; id < Head + 5; ++id) parts << L.GetFieldByID(id);
    return parts;
}

// Street, city, region, postal code, country of one address.
QStringList AddressValues(const TGAddress* A) {
    return {A->StreetAddress(), A->City(), A->Region(), A->PostalCode(), A->Country()};
}

void WriteAddress(TGContact& P, TGAddressType T, const QString& N, const QStringList& Parts, bool EmptyNameCounts) {
    TGAddressesList& list = P.Addresses();
    auto match = [&](const TGAddress* a) {
        if (a->ItemType() != T) return false;
        if (a->CustomTypeName() == N) return true;
        return EmptyNameCounts && a->CustomTypeName().isEmpty();
    };
    bool empty = true;
    for (const QString& p : Parts) empty = empty && p.isEmpty();
    TGAddress* first = nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        TGAddress* a = list.GetItem(i);
        if (!match(a)) continue;
        if (empty || first)
            list.Delete(i--);
        else
            first = a;
    }
    if (empty) return;
    if (!first) first = list.NewItem(false);
    if (T == gatCustom)
        first->SetCustomTypeName(N);
    else
        first->SetItemType(T);
    QStringList filled;
    for (const QString& p : Parts)
        if (!p.isEmpty()) filled << p;
    first->SetFormattedValue(filled.join(Separator));
    first->SetStreetAddress(Parts.at(0));
    first->SetCity(Parts.at(1));
    first->SetRegion(Parts.at(2));
    first->SetPostalCode(Parts.at(3));
    first->SetCountry(Parts.at(4));
}

// The enabled custom field of that name and kind, created unless the user
// may not edit the definitions; -1 when it stays missing.
qsizetype CustomField(TContact& L, const QString& Name, TFieldType Kind) {
    TContactFieldList& fields = L.GetList().Fields();
    qsizetype i = fields.IndexOfField(Name, Kind, true);
    if (i >= 0 || L.DB().ContFieldReadOnly()) return i;
    i = Kind == ftAddress ? fields.AddAddress(Name, 0) : fields.AddField(Name, Kind);
    if (i >= 0 && (fields.Get(i)->Enabled() == 0 || fields.Get(i)->GetFieldType() != Kind)) return -1;
    return i;
}

bool SetCustom(TContact& L, QSet<qint32>& Set, const QString& Name, TFieldType Kind, const QString& Value) {
    if (Name.isEmpty()) return false;
    const qsizetype i = CustomField(L, Name, Kind);
    if (i < 0) return false;
    TContactField* f = L.GetList().Fields().Get(i);
    if (f->idField() <= 1000) return false;
    L.SetField(i, Value);
    Set.insert(f->idField());
    return true;
}

} // namespace

void GoogleContactToLocal(TGContact& P, TContact& L, TGContacts& Contacts, TContactList* LocalGroups,
                          const TSyncInfoList* GroupPairs) {
    // 1. Built-in fields.
    L.SetFieldByID(1, P.GivenName());
    L.SetFieldByID(2, P.FamilyName());
    L.SetFieldByID(16, P.MiddleName());
    for (const auto& f : PhoneFields) {
        QStringList values;
        for (int i = 0; i < P.PhoneNumbers().Count(); ++i)
            if (P.PhoneNumbers().GetItem(i)->ItemType() == f.Type) values << P.PhoneNumbers().GetItem(i)->Value();
        L.SetFieldByID(f.ID, JoinUnique(values));
    }
    for (const auto& f : EMailFields) {
        QStringList values;
        for (int i = 0; i < P.EMailAddresses().Count(); ++i)
            if (P.EMailAddresses().GetItem(i)->ItemType() == f.Type) values << P.EMailAddresses().GetItem(i)->Value();
        L.SetFieldByID(f.ID, JoinUnique(values));
    }
    for (const auto& f : IMFields) {
        QStringList values;
        for (int i = 0; i < P.IMClients().Count(); ++i)
            if (P.IMClients().GetItem(i)->Protocol() == f.Type) values << P.IMClients().GetItem(i)->Username();
        L.SetFieldByID(f.ID, JoinUnique(values));
    }
    for (const auto& f : URLFields) {
        QStringList values;
        for (int i = 0; i < P.URLs().Count(); ++i)
            if (P.URLs().GetItem(i)->ItemType() == f.Type) values << P.URLs().GetItem(i)->Value();
        L.SetFieldByID(f.ID, JoinUnique(values));
    }
    for (const auto& f : AddressFields) {
        const TGAddress* found = nullptr;
        for (int i = 0; i < P.Addresses().Count() && !found; ++i)
            if (P.Addresses().GetItem(i)->ItemType() == f.Type && P.Addresses().GetItem(i)->CustomTypeName().isEmpty())
                found = P.Addresses().GetItem(i);
        const QStringList values = found ? AddressValues(found) : QStringList(5, QString());
        for (int k = 0; k < 5; ++k) L.SetFieldByID(f.ID + k, values.at(k));
    }
    L.SetFieldByID(15, FullDate(P.BirthdayDate()) ? DateText(P.BirthdayDate()) : QString());
    const TGOrganization* work = WorkOrganization(P);
    L.SetFieldByID(21, work ? work->Name() : QString());
    L.SetFieldByID(22, work ? work->Title() : QString());
    if (P.BiographyContentType() == gctHTML)
        L.SetFieldByIDHTML(99, P.Biography());
    else
        L.SetFieldByID(99, P.Biography());

    // 2. Custom fields by name and kind; the last entry wins.
    QSet<qint32> set;
    for (int i = 0; i < P.UserFields().Count(); ++i) {
        const TGUserField* u = P.UserFields().GetItem(i);
        SetCustom(L, set, u->Key(), ftText, u->Value());
    }
    for (int i = 0; i < P.Events().Count(); ++i) {
        const GooglePeople::TGEvent* e = P.Events().GetItem(i);
        if (FullDate(e->Date())) SetCustom(L, set, e->CustomTypeName(), ftDate, DateText(e->Date()));
    }
    for (int i = 0; i < P.PhoneNumbers().Count(); ++i) {
        const TGPhoneNumber* p = P.PhoneNumbers().GetItem(i);
        if (p->ItemType() == gptCustom) SetCustom(L, set, p->CustomTypeName(), ftPhone, p->Value());
    }
    for (int i = 0; i < P.EMailAddresses().Count(); ++i) {
        const TGEmailAddress* e = P.EMailAddresses().GetItem(i);
        if (e->ItemType() == getCustom) SetCustom(L, set, e->CustomTypeName(), ftInternet, e->Value());
    }
    for (int i = 0; i < P.URLs().Count(); ++i) {
        const TGURL* u = P.URLs().GetItem(i);
        if (u->ItemType() == gutCustom) SetCustom(L, set, u->CustomTypeName(), ftInternet, u->Value());
    }
    for (int i = 0; i < P.IMClients().Count(); ++i) {
        const TGIMClient* c = P.IMClients().GetItem(i);
        if (c->ItemType() == gitCustom) SetCustom(L, set, c->CustomTypeName(), ftInternet, c->Username());
    }
    TContactFieldList& fields = L.GetList().Fields();
    for (int i = 0; i < P.Addresses().Count(); ++i) {
        const TGAddress* a = P.Addresses().GetItem(i);
        if (a->ItemType() != gatCustom) continue;
        const QString name = a->CustomTypeName().isEmpty() ? GetLangStr(256) : a->CustomTypeName();
        const qsizetype head = CustomField(L, name, ftAddress);
        if (head < 0) continue;
        const qint32 id = fields.Get(head)->idField();
        if (id <= 1000) continue;
        const QStringList values = AddressValues(a);
        for (int k = 0; k < 5; ++k) L.SetFieldByID(id + k, values.at(k));
        set.insert(id);
    }

    // 3. Custom fields of the kinds Google can set that it did not set are
    // emptied; the other kinds never come from Google and keep their values.
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TContactField* f = fields.Get(i);
        if (f->idField() <= 1000 || f->Enabled() == 0) continue;
        const TFieldType kind = f->GetFieldType();
        if (kind != ftText && kind != ftDate && kind != ftPhone && kind != ftInternet && kind != ftAddress) continue;
        const qint32 key = kind == ftAddress ? AddressHeadOf(*f) : f->idField();
        if (!set.contains(key)) L.SetField(i, QString());
    }

    // 4. Photo.
    try {
        P.LoadPhoto();
    } catch (const EHTTPStatusError& e) {
        if (e.Status() != 404) throw;
        AddLog(QStringLiteral("LoadPhoto error ") + e.Message() + QStringLiteral("\r\nContact: ") + L.GetShortText());
    }
    if (P.Photo() || P.PhotoURL().isEmpty()) {
        if (P.Photo()) {
            TPicture picture;
            try {
                picture.LoadFromData(P.PhotoData());
            } catch (const std::exception&) {
                picture.SetImage(*P.Photo());
            }
            L.SetPicture(&picture);
        } else {
            L.SetPicture(nullptr);
        }
    } else {
        AddLog(QStringLiteral("Photo not loaded, local photo kept. Contact: ") + L.GetShortText());
    }

    // 5. Memberships of the paired groups.
    if (!LocalGroups || !GroupPairs) return;
    const QString id = QString::number(L.idItem());
    for (int i = 0; i < Contacts.GetGroupsCount(); ++i) {
        const TGGroup* g = Contacts.GetGroup(i);
        qint64 local = 0;
        if (!GroupPairs->FindID(TextHash64(g->ResourceName()), local, false)) continue;
        auto* group = dynamic_cast<TContactGroup*>(LocalGroups->FindItem(local));
        if (!group) continue;
        const bool member = group->GetContacts().contains(id);
        if (P.InGroup(g) && !member) {
            group->AddContact(id);
            AddLog(QStringLiteral("AddToGroup ") + QString::number(local));
        } else if (!P.InGroup(g) && member) {
            group->DeleteContact(id);
            AddLog(QStringLiteral("DeleteFromGroup ") + QString::number(local));
        }
    }
}

void LocalContactToGoogle(TContact& L, TGContact& P, TGContacts& Contacts, TContactList* LocalGroups,
                          const TSyncInfoList* GroupPairs) {
    // 1. Built-in fields.
    P.SetGivenName(L.GetFieldByID(1));
    P.SetFamilyName(L.GetFieldByID(2));
    P.SetMiddleName(L.GetFieldByID(16));
    for (const auto& f : PhoneFields) WritePhones(P, f.Type, QString(), L.GetFieldByID(f.ID));
    for (const auto& f : EMailFields) WriteEMails(P, f.Type, QString(), L.GetFieldByID(f.ID));
    for (const auto& f : IMFields) {
        const TGIMClientProtocol protocol = f.Type;
        WriteEntries<TGIMClientsList, TGIMClient>(
            P.IMClients(), L.GetFieldByID(f.ID), [&](TGIMClient* e) { return e->Protocol() == protocol; },
            [&](TGIMClient* e) { e->SetProtocol(protocol); }, [](TGIMClient* e, const QString& v) { e->SetUsername(v); });
    }
    for (const auto& f : URLFields) {
        const TGURLType type = f.Type;
        WriteEntries<TGURLsList, TGURL>(
            P.URLs(), L.GetFieldByID(f.ID), [&](TGURL* e) { return e->ItemType() == type; },
            [&](TGURL* e) { e->SetItemType(type); }, [](TGURL* e, const QString& v) { e->SetValue(v); });
    }
    for (const auto& f : AddressFields) WriteAddress(P, f.Type, QString(), AddressParts(L, f.ID), false);
    P.SetBirthdayDate(DateOfText(L.GetFieldByID(15)));
    const QString company = L.GetFieldByID(21);
    const QString title = L.GetFieldByID(22);
    TGOrganizationsList& orgs = P.Organizations();
    if (!company.isEmpty() || !title.isEmpty()) {
        TGOrganization* work = WorkOrganization(P);
        if (!work) {
            work = orgs.NewItem();
            work->SetItemType(gotWork);
        }
        work->SetName(company);
        work->SetTitle(title);
        bool seen = false;
        for (int i = 0; i < orgs.Count(); ++i) {
            TGOrganization* o = orgs.GetItem(i);
            if (o == work) {
                seen = true;
            } else if (seen && o->ItemType() == gotWork) {
                orgs.Delete(i--);
            }
        }
    } else {
        while (TGOrganization* work = WorkOrganization(P))
            for (int i = 0; i < orgs.Count(); ++i)
                if (orgs.GetItem(i) == work) {
                    orgs.Delete(i);
                    break;
                }
    }

    // 2. Biography.
    const QString notesHTML = L.GetFieldByIDHTML(99);
    if (notesHTML.contains(u'<')) {
        P.SetBiographyContentType(gctHTML);
        P.SetBiography(notesHTML);
    } else {
        P.SetBiographyContentType(gctPlain);
        P.SetBiography(L.GetFieldByID(99));
    }

    // 3. Custom fields in definition order.
    TContactFieldList& fields = L.GetList().Fields();
    QSet<QString> textNames, dateNames, internetNames, phoneNames, addressNames;
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TContactField* f = fields.Get(i);
        if (f->idField() <= 1000 || f->Enabled() == 0) continue;
        const QString name = f->GetName();
        const QString value = L.GetField(i);
        switch (f->GetFieldType()) {
        case ftText:
        case ftInternet: {
            (f->GetFieldType() == ftText ? textNames : internetNames).insert(name);
            if (IsPlainEmail(value)) {
                WriteEMails(P, getCustom, name, value);
                break;
            }
            TGUserFieldsList& users = P.UserFields();
            TGUserField* first = nullptr;
            for (int k = 0; k < users.Count(); ++k) {
                TGUserField* u = users.GetItem(k);
                if (u->Key() != name) continue;
                if (value.isEmpty() || first)
                    users.Delete(k--);
                else
                    first = u;
            }
            if (value.isEmpty()) break;
            if (!first) {
                first = users.NewItem();
                first->SetKey(name);
            }
            first->SetValue(value);
            break;
        }
        case ftDate: {
            dateNames.insert(name);
            const TGDate date = DateOfText(value);
            TGEventsList& events = P.Events();
            GooglePeople::TGEvent* first = nullptr;
            for (int k = 0; k < events.Count(); ++k) {
                GooglePeople::TGEvent* e = events.GetItem(k);
                if (e->CustomTypeName() != name) continue;
                if (date.IsEmpty() || first)
                    events.Delete(k--);
                else
                    first = e;
            }
            if (date.IsEmpty()) break;
            if (!first) {
                first = events.NewItem(false);
                first->SetCustomTypeName(name);
            }
            first->SetDate(date);
            break;
        }
        case ftPhone:
            phoneNames.insert(name);
            WritePhones(P, gptCustom, name, value);
            break;
        case ftAddress:
            if (IsAddressHead(*f)) {
                const QString block = BlockName(fields, f->idField());
                addressNames.insert(block);
                WriteAddress(P, gatCustom, block, AddressParts(L, f->idField()), block == GetLangStr(256));
            }
            break;
        default:
            break;
        }
    }

    // 4. Entries no local definition names.
    for (int i = 0; i < P.UserFields().Count(); ++i)
        if (!P.UserFields().GetItem(i)->Key().isEmpty() && !textNames.contains(P.UserFields().GetItem(i)->Key()))
            P.UserFields().Delete(i--);
    for (int i = 0; i < P.Events().Count(); ++i) {
        const QString n = P.Events().GetItem(i)->CustomTypeName();
        if (!n.isEmpty() && !dateNames.contains(n)) P.Events().Delete(i--);
    }
    for (int i = 0; i < P.EMailAddresses().Count(); ++i) {
        const QString n = P.EMailAddresses().GetItem(i)->CustomTypeName();
        if (!n.isEmpty() && !internetNames.contains(n) && !textNames.contains(n)) P.EMailAddresses().Delete(i--);
    }
    for (int i = 0; i < P.PhoneNumbers().Count(); ++i) {
        const QString n = P.PhoneNumbers().GetItem(i)->CustomTypeName();
        if (!n.isEmpty() && !phoneNames.contains(n)) P.PhoneNumbers().Delete(i--);
    }
    for (int i = 0; i < P.Addresses().Count(); ++i) {
        const QString n = P.Addresses().GetItem(i)->CustomTypeName();
        if (!n.isEmpty() && !addressNames.contains(n)) P.Addresses().Delete(i--);
    }

    // 5. Photo.
    TPicture* picture = L.HasPicture() ? L.GetPicture() : nullptr;
    if (picture && picture->HasGraphic()) {
        const QImage image = picture->Image();
        P.SetPhoto(&image);
    } else {
        P.SetPhoto(nullptr);
    }

    // 6. Memberships of the paired user groups.
    if (!LocalGroups || !GroupPairs) return;
    const QString id = QString::number(L.idItem());
    for (int i = 0; i < Contacts.GetGroupsCount(); ++i) {
        TGGroup* g = Contacts.GetGroup(i);
        if (g->GroupType() == gtSystem) continue;
        qint64 local = 0;
        if (!GroupPairs->FindID(TextHash64(g->ResourceName()), local, false)) continue;
        auto* group = dynamic_cast<TContactGroup*>(LocalGroups->FindItem(local));
        if (!group) continue;
        if (group->GetContacts().contains(id))
            P.AddToGroup(g, false, false);
        else
            P.RemoveFromGroup(g, false, false);
    }
}

} // namespace GoogleSync
