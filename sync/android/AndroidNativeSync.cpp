#include "sync/android/AndroidNativeSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncInfo.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"

#include <QSet>

namespace {

constexpr qint32 FieldBirthday = 15;
constexpr qint32 FieldGroupName = 80;
constexpr qint32 FieldNotes = 99;
constexpr qint32 FirstCustomField = 1000;
const QString BirthdayLabel = QStringLiteral("_$!<Birthday>!$_");
const QString HomeLabel = QStringLiteral("_$!<Home>!$_");
const QString Joiner = QStringLiteral(", ");

// The text members by their field.
QString* TextMember(TAnSContact& C, qint32 idField) {
    switch (idField) {
    case 1: return &C.FirstName;
    case 2: return &C.LastName;
    case 16: return &C.MiddleName;
    case 19: return &C.NickName;
    case 21: return &C.Organization;
    case 22: return &C.JobTitle;
    case 37: return &C.Department;
    case 99: return &C.Notes;
    default: return nullptr;
    }
}

QString LabelOf(const TNativeField& F) { return QString::fromUtf16(F.Label); }

bool IMMatches(const TAnSIM& IM, const QString& Service) {
    return IM.Service.compare(Service, Qt::CaseInsensitive) == 0;
}

// All entries of a list with a label, joined.
template <class T, class Get, class Match>
QString JoinEntries(qsizetype Count, Get get, Match match) {
    QStringList values;
    for (qsizetype i = 0; i < Count; ++i) {
        T* e = get(i);
        if (match(*e)) values << e->Value;
    }
    return values.join(Joiner);
}

QStringList PhonesWith(const TAnSContact& C, const QString& Label) {
    QStringList v;
    for (qsizetype i = 0; i < C.PhonesCount(); ++i)
        if (C.GetPhone(i)->FieldType == Label) v << C.GetPhone(i)->Number;
    return v;
}

QString ListValue(const TAnSContact& C, const TNativeField& F) {
    const QString label = LabelOf(F);
    QStringList v;
    switch (F.Element) {
    case nePhone: v = PhonesWith(C, label); break;
    case neEMail:
        for (qsizetype i = 0; i < C.EMailsCount(); ++i)
            if (C.GetEMail(i)->FieldType == label) v << C.GetEMail(i)->Address;
        break;
    case neIM:
        for (qsizetype i = 0; i < C.IMsCount(); ++i)
            if (IMMatches(*C.GetIM(i), label)) v << C.GetIM(i)->ID;
        break;
    case neURL:
        for (qsizetype i = 0; i < C.URLsCount(); ++i)
            if (C.GetURL(i)->FieldType == label) v << C.GetURL(i)->Link;
        break;
    default: break;
    }
    return v.join(Joiner);
}

QStringList SplitValue(const QString& Value) {
    return Value.isEmpty() ? QStringList() : Value.split(Joiner);
}

// The k-th value overwrites the k-th entry of the list that matches, more
// values add entries, surplus entries go.
template <class T, class Count, class Get, class New, class Del, class Match, class Set>
void ApplyList(const QStringList& Values, Count count, Get get, New make, Del del, Match match, Set set) {
    std::vector<T*> entries;
    for (qsizetype i = 0; i < count(); ++i)
        if (match(*get(i))) entries.push_back(get(i));
    for (qsizetype k = 0; k < Values.size(); ++k) {
        T* e = k < qsizetype(entries.size()) ? entries[size_t(k)] : make();
        set(*e, Values[k]);
    }
    for (size_t k = size_t(Values.size()); k < entries.size(); ++k) del(entries[k]);
}

void ApplyPhones(TAnSContact& C, const QString& Label, const QStringList& Values) {
    ApplyList<TAnSPhone>(
        Values, [&] { return C.PhonesCount(); }, [&](qsizetype i) { return C.GetPhone(i); },
        [&] {
            TAnSPhone* p = C.NewPhone();
            p->FieldType = Label;
            return p;
        },
        [&](TAnSPhone* p) { C.DeletePhone(p); }, [&](const TAnSPhone& p) { return p.FieldType == Label; },
        [](TAnSPhone& p, const QString& v) { p.Number = v; });
}

void ApplyListField(TAnSContact& C, const TNativeField& F, const QString& Value) {
    const QString label = LabelOf(F);
    const QStringList values = SplitValue(Value);
    switch (F.Element) {
    case nePhone: ApplyPhones(C, label, values); break;
    case neEMail:
        ApplyList<TAnSEMail>(
            values, [&] { return C.EMailsCount(); }, [&](qsizetype i) { return C.GetEMail(i); },
            [&] {
                TAnSEMail* e = C.NewEMail();
                e->FieldType = label;
                return e;
            },
            [&](TAnSEMail* e) { C.DeleteEMail(e); }, [&](const TAnSEMail& e) { return e.FieldType == label; },
            [](TAnSEMail& e, const QString& v) { e.Address = v; });
        break;
    case neIM:
        ApplyList<TAnSIM>(
            values, [&] { return C.IMsCount(); }, [&](qsizetype i) { return C.GetIM(i); },
            [&] {
                TAnSIM* e = C.NewIM();
                e->FieldType = HomeLabel;
                e->Service = label;
                return e;
            },
            [&](TAnSIM* e) { C.DeleteIM(e); }, [&](const TAnSIM& e) { return IMMatches(e, label); },
            [](TAnSIM& e, const QString& v) { e.ID = v; });
        break;
    case neURL:
        ApplyList<TAnSURL>(
            values, [&] { return C.URLsCount(); }, [&](qsizetype i) { return C.GetURL(i); },
            [&] {
                TAnSURL* e = C.NewURL();
                e->FieldType = label;
                return e;
            },
            [&](TAnSURL* e) { C.DeleteURL(e); }, [&](const TAnSURL& e) { return e.FieldType == label; },
            [](TAnSURL& e, const QString& v) { e.Link = v; });
        break;
    default: break;
    }
}

bool IsCustomLabel(const QString& Label) { return !Label.contains(QStringLiteral("_$!<")); }

qint32 Low32(qint64 Value) { return qint32(quint32(quint64(Value) & 0xFFFFFFFFu)); }

} // namespace

const TNativeField NativeFieldTable[] = {
    {1, neText, u""},
    {2, neText, u""},
    {3, nePhone, u"_$!<Mobile>!$_"},
    {4, nePhone, u"_$!<Home>!$_"},
    {5, neEMail, u"_$!<Home>!$_"},
    {6, neAddress, u"_$!<Home>!$_"},
    {11, neIM, u"ICQ"},
    {12, neIM, u"MSN"},
    {13, neIM, u"AIM"},
    {14, neURL, u"_$!<Homepage>!$_"},
    {15, neBirthday, u"_$!<Birthday>!$_"},
    {16, neText, u""},
    {18, neEMail, u"_$!<Mobile>!$_"},
    {19, neText, u""},
    {21, neText, u""},
    {22, neText, u""},
    {23, nePhone, u"_$!<WorkFAX>!$_"},
    {24, nePhone, u"_$!<Work>!$_"},
    {25, neEMail, u"_$!<Work>!$_"},
    {26, neURL, u"_$!<Work>!$_"},
    {27, neAddress, u"_$!<Work>!$_"},
    {32, nePhone, u"_$!<WorkMobile>!$_"},
    {33, neIM, u"Yahoo"},
    {34, neIM, u"GaduGadu"},
    {35, neIM, u"Jabber"},
    {36, neIM, u"Skype"},
    {37, neText, u""},
    {38, nePhone, u"_$!<HomeFAX>!$_"},
    {39, nePhone, u"_$!<Car>!$_"},
    {40, nePhone, u"_$!<Radio>!$_"},
    {42, nePhone, u"_$!<Pager>!$_"},
    {44, neAddress, u"_$!<Other>!$_"},
    {49, neEMail, u"_$!<Other>!$_"},
    {50, nePhone, u"_$!<Other>!$_"},
    {51, neURL, u"_$!<Home>!$_"},
    {52, neURL, u"_$!<Other>!$_"},
    {53, neURL, u"_$!<FTP>!$_"},
    {54, neURL, u"_$!<Blog>!$_"},
    {55, neURL, u"_$!<Profile>!$_"},
    {56, nePhone, u"_$!<CompanyMain>!$_"},
    {57, nePhone, u"_$!<Main>!$_"},
    {58, nePhone, u"_$!<OtherFAX>!$_"},
    {59, nePhone, u"_$!<Assistant>!$_"},
    {99, neText, u""},
};
const int NativeFieldCount = int(sizeof(NativeFieldTable) / sizeof(NativeFieldTable[0]));

bool NativeBirthday(const QString& Text, TDateTime& Date) {
    QString t = Text.trimmed();
    if (t.isEmpty()) return false;
    if (t.startsWith(u'-')) {
        t.replace(t.indexOf(QStringLiteral("--")), 2, QStringLiteral("-"));
        t.prepend(QStringLiteral("1900"));
    }
    try {
        Date = ParseISODateTime(t);
    } catch (const std::exception&) {
        return false;
    }
    return Date.Value() != 0.0;
}

qint32 NativeGroupHash(const QString& Name) { return Low32(TextHash64(Name)); }

void CopyNativeContactFromPhone(TAnSContact& Phone, TContact& Contact, bool WithPhoto, bool DefineFields) {
    if (Contact.GetStatusReadOnly()) return;
    for (int i = 0; i < NativeFieldCount; ++i) {
        const TNativeField& f = NativeFieldTable[i];
        switch (f.Element) {
        case neText: Contact.SetFieldByID(f.idField, *TextMember(Phone, f.idField)); break;
        case neAddress: {
            const QString label = LabelOf(f);
            const TAnSAddress* a = nullptr;
            for (qsizetype k = 0; k < Phone.AddressesCount() && !a; ++k)
                if (Phone.GetAddress(k)->FieldType == label) a = Phone.GetAddress(k);
            const QString parts[5] = {a ? a->Street : QString(), a ? a->City : QString(), a ? a->State : QString(),
                                      a ? a->ZIP : QString(), a ? a->Country : QString()};
            for (int k = 0; k < 5; ++k) Contact.SetFieldByID(f.idField + k, parts[k]);
            break;
        }
        case neBirthday: {
            TDateTime date;
            bool has = false;
            for (qsizetype k = 0; k < Phone.EventsCount(); ++k)
                if (Phone.GetEvent(k)->FieldType == BirthdayLabel) {
                    has = NativeBirthday(Phone.GetEvent(k)->Date, date);
                    break;
                }
            Contact.SetFieldByID(FieldBirthday, has ? DateToStr(date) : QString());
            break;
        }
        default: Contact.SetFieldByID(f.idField, ListValue(Phone, f)); break;
        }
    }
    // Labels the user typed on the phone: the custom phone fields of that name.
    TContactFieldList& fields = Contact.GetList().Fields();
    QSet<QString> done;
    for (qsizetype i = 0; i < Phone.PhonesCount(); ++i) {
        const QString label = Phone.GetPhone(i)->FieldType;
        if (label.isEmpty() || !IsCustomLabel(label) || done.contains(label)) continue;
        done.insert(label);
        qsizetype p = fields.IndexOfField(label, ftPhone, false);
        if (p < 0 && DefineFields) p = fields.AddField(label, ftPhone);
        if (p < 0) continue;
        Contact.SetFieldByID(fields.Get(p)->idField(), PhonesWith(Phone, label).join(Joiner));
    }
    if (WithPhoto) {
        if (Phone.Photo.isEmpty()) {
            Contact.SetPicture(nullptr);
        } else {
            TPicture picture;
            picture.LoadFromData(Phone.Photo);
            Contact.SetPicture(&picture);
        }
    }
}

void CopyNativeContactToPhone(TContact& Contact, TAnSContact& Phone) {
    for (int i = 0; i < NativeFieldCount; ++i) {
        const TNativeField& f = NativeFieldTable[i];
        switch (f.Element) {
        case neText: *TextMember(Phone, f.idField) = Contact.GetFieldByID(f.idField); break;
        case neAddress: {
            const QString label = LabelOf(f);
            QString parts[5];
            bool empty = true;
            for (int k = 0; k < 5; ++k) {
                parts[k] = Contact.GetFieldByID(f.idField + k);
                if (!parts[k].isEmpty()) empty = false;
            }
            std::vector<TAnSAddress*> with;
            for (qsizetype k = 0; k < Phone.AddressesCount(); ++k)
                if (Phone.GetAddress(k)->FieldType == label) with.push_back(Phone.GetAddress(k));
            size_t keep = 0;
            if (!empty) {
                TAnSAddress* a = with.empty() ? Phone.NewAddress() : with.front();
                a->FieldType = label;
                a->Street = parts[0];
                a->City = parts[1];
                a->State = parts[2];
                a->ZIP = parts[3];
                a->Country = parts[4];
                QStringList lines;
                for (const QString& part : parts) lines << part;
                a->Formatted = lines.join(QStringLiteral("\r\n")).trimmed();
                keep = 1;
            }
            for (size_t k = keep; k < with.size(); ++k) Phone.DeleteAddress(with[k]);
            break;
        }
        case neBirthday: {
            const TDateTime date = StrToContactDate(Contact.GetFieldByID(FieldBirthday));
            const bool has = !date.IsEmpty();
            std::vector<TAnSContactEvent*> with;
            for (qsizetype k = 0; k < Phone.EventsCount(); ++k)
                if (Phone.GetEvent(k)->FieldType == BirthdayLabel) with.push_back(Phone.GetEvent(k));
            size_t keep = 0;
            if (has) {
                TAnSContactEvent* e = with.empty() ? Phone.NewEvent() : with.front();
                e->FieldType = BirthdayLabel;
                e->Date = FormatISODate(date);
                keep = 1;
            }
            for (size_t k = keep; k < with.size(); ++k) Phone.DeleteEvent(with[k]);
            break;
        }
        default: ApplyListField(Phone, f, Contact.GetFieldByID(f.idField)); break;
        }
    }
    TContactFieldList& fields = Contact.GetList().Fields();
    for (qsizetype i = 0; i < fields.EnabledCount() && i < fields.Count(); ++i) {
        const TContactField* f = fields.Get(i);
        if (f->idField() < FirstCustomField || f->GetFieldType() != ftPhone) continue;
        ApplyPhones(Phone, f->GetName(), SplitValue(Contact.GetFieldByID(f->idField())));
    }
    Phone.Photo.clear();
    if (Contact.HasPicture())
        if (TPicture* picture = Contact.GetPicture()) Phone.Photo = picture->FileData();
    Phone.Store(true);
}

qint32 NativeContactHash(TAnSContact& Phone, TContactList& Temp, bool DefineFields) {
    TContact* c = Temp.AddNew();
    CopyNativeContactFromPhone(Phone, *c, false, DefineFields);
    QString text;
    TContactFieldList& fields = Temp.Fields();
    for (qsizetype i = 0; i < fields.EnabledCount() && i < fields.Count(); ++i) {
        const qint32 id = fields.Get(i)->idField();
        const QString value = c->GetFieldByID(id);
        if (!value.isEmpty()) text += QString::number(id) + u':' + value;
    }
    Temp.Extract(c);
    const qint32 hash = Low32(TextHash64(text));
    return hash == 0 ? -1 : hash;
}

bool SameNativeContact(TContact& Contact, const TAnSContact& Phone) {
    QStringList homeMails;
    for (qsizetype i = 0; i < Phone.EMailsCount(); ++i)
        if (Phone.GetEMail(i)->FieldType == HomeLabel) homeMails << Phone.GetEMail(i)->Address;
    return Contact.GetFieldByID(1) == Phone.FirstName && Contact.GetFieldByID(2) == Phone.LastName &&
           Contact.GetFieldByID(16) == Phone.MiddleName && Contact.GetFieldByID(5) == homeMails.join(Joiner) &&
           Contact.GetFieldByID(21) == Phone.Organization;
}

void CopyNativeGroupFromPhone(TAnSContGroup& Phone, TContact& Group, TAndroidServer& Server,
                              TSyncInfoList& ContSyncInfo) {
    if (Group.GetStatusReadOnly()) return;
    Group.SetFieldByID(FieldGroupName, Phone.Name);
    Group.SetFieldByID(FieldNotes, Phone.Notes);
    auto* group = dynamic_cast<TContactGroup*>(&Group);
    if (!group) return;
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        TAnSContact* c = Server.GetContact(i);
        qint64 local = 0;
        if (!ContSyncInfo.FindID(c->ID(), local, false)) continue;
        const QString id = QString::number(local);
        const bool listed = group->GetContacts().contains(id);
        if (c->IsInGroup(&Phone)) {
            if (!listed) group->AddContact(id);
        } else if (listed) {
            group->DeleteContact(id);
        }
    }
}

void CopyNativeGroupToPhone(TContact& Group, TAnSContGroup& Phone, TAndroidServer& Server,
                            TSyncInfoList& ContSyncInfo) {
    const QString name = Group.GetFieldByID(FieldGroupName);
    const QString notes = Group.GetFieldByID(FieldNotes);
    if (name != Phone.Name || notes != Phone.Notes) {
        Phone.Name = name;
        Phone.Notes = notes;
        Phone.Store(true);
    }
    auto* group = dynamic_cast<TContactGroup*>(&Group);
    if (!group) return;
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        TAnSContact* c = Server.GetContact(i);
        qint64 local = 0;
        if (!ContSyncInfo.FindID(c->ID(), local, false)) continue;
        const bool listed = group->GetContacts().contains(QString::number(local));
        const bool in = c->IsInGroup(&Phone);
        if (!listed && in) {
            c->RemoveFromGroup(&Phone);
            c->Store(true);
        } else if (listed && !in) {
            c->AddToGroup(&Phone);
            c->Store(true);
        }
    }
}

// -- Contacts -----------------------------------------------------------------

void AutoSyncContacts(TAndroidSync& Run, TContactList& Contacts, TSyncInfoList& ContSyncInfo,
                      AndroidSync::TNotSynced& NotSynced) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TDB& db = *Run.FDB;
    const bool both = Run.FDirection == sd2Way;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool fromPhone = Run.FDirection == sdToVexa;
    const auto num = [](qint64 v) { return QString::number(v); };

    Run.LogOut(QStringLiteral("ContactsSync"));
    Run.FLoadTime = TDateTime::Now();
    Contacts.LoadAccount(1);
    Run.LogOut(QStringLiteral("ContactsCount=") + num(Contacts.Count()));
    ContSyncInfo.Load(s.ClientID(), AnSKey::NativeContacts);
    Run.LogOut(QStringLiteral("ContSyncInfoCount=") + num(ContSyncInfo.Count()));

    TContactList temp(db);
    temp.UseFields(Contacts.Fields());
    // Hashing fills a contact from the phone; a run that writes only to the
    // phone must not define the phone's own labels as fields here.
    const bool define = !toPhone;
    TAndroidItemInfoList snapshot;
    for (qsizetype i = 0; i < s.ContactsCount(); ++i) {
        TAnSContact* phone = s.GetContact(i);
        snapshot.Add(phone->ID(), phone)->Hash = NativeContactHash(*phone, temp, define);
    }
    Run.LogOut(QStringLiteral("AnSContactsCount=") + num(snapshot.Count()));

    TWriteTransaction tr(db);
    for (qsizetype i = ContSyncInfo.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = ContSyncInfo[i];
        const qsizetype si = snapshot.IndexOf(row->idRecord());
        auto* phone = si >= 0 ? static_cast<TAnSContact*>(snapshot.Get(si)->PhoneItem) : nullptr;
        auto* contact = static_cast<TContact*>(Contacts.FindItem(row->idLocalRecord()));
        if (!phone && !contact) {
            ContSyncInfo.Delete(i, true);
        } else if (!phone) {
            if (toPhone) {
                ContSyncInfo.Delete(i, true);
            } else if (contact->CanExport() && Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("Contacts.DeleteItem ") + num(row->idLocalRecord()));
                Contacts.DeleteItem(contact, true, true);
                ContSyncInfo.Delete(i, true);
            } else {
                Contacts.Extract(contact); // the row stays as stored
            }
        } else if (!contact) {
            if (fromPhone) {
                ContSyncInfo.Delete(i, true);
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("AnSContact.Delete ") + num(phone->ID()));
                phone->Delete(true);
                ContSyncInfo.Delete(i, true);
                snapshot.Delete(si);
            } else {
                snapshot.Delete(si);
            }
        }
        if (Run.SyncCancelled()) return;
    }
    tr.Commit();

    std::vector<TContact*> fresh;
    for (qsizetype i = 0; i < Contacts.Count(); ++i) {
        TContact* c = Contacts.Get(i);
        if (c->CanExport() && ContSyncInfo.IndexOfSyncInfo(c->idItem(), true) < 0) fresh.push_back(c);
    }
    Run.LogOut(QStringLiteral("NewItems.Count ") + num(qint64(fresh.size())));
    // Fresh contacts by their matching key, the last first, in place of the
    // backward scan per phone contact (the same first hit).
    QHash<QString, std::vector<size_t>> byKey;
    const auto keyOf = [](const QString& First, const QString& Last, const QString& Middle, const QString& Mail,
                          const QString& Org) { return First + u'\x1f' + Last + u'\x1f' + Middle + u'\x1f' + Mail + u'\x1f' + Org; };
    for (size_t k = 0; k < fresh.size(); ++k) {
        TContact* c = fresh[k];
        byKey[keyOf(c->GetFieldByID(1), c->GetFieldByID(2), c->GetFieldByID(16), c->GetFieldByID(5),
                    c->GetFieldByID(21))]
            .push_back(k);
    }
    std::vector<bool> taken(fresh.size(), false);

    for (qsizetype i = 0; i < snapshot.Count(); ++i) {
        TAndroidItemInfo& info = *snapshot.Get(i);
        auto* phone = static_cast<TAnSContact*>(info.PhoneItem);
        const QString phoneID = num(phone->ID());
        const qsizetype r = ContSyncInfo.IndexOfSyncInfo(qint64(phone->ID()), false);
        if (r < 0) {
            QStringList homeMails;
            for (qsizetype k = 0; k < phone->EMailsCount(); ++k)
                if (phone->GetEMail(k)->FieldType == HomeLabel) homeMails << phone->GetEMail(k)->Address;
            TContact* match = nullptr;
            auto it = byKey.find(keyOf(phone->FirstName, phone->LastName, phone->MiddleName, homeMails.join(Joiner),
                                       phone->Organization));
            if (it != byKey.end()) {
                std::vector<size_t>& list = it.value();
                while (!list.empty() && taken[list.back()]) list.pop_back();
                if (!list.empty() && SameNativeContact(*fresh[list.back()], *phone)) {
                    taken[list.back()] = true;
                    match = fresh[list.back()];
                    list.pop_back();
                }
            }
            if (match) {
                Run.LogOut(QStringLiteral("Add1 ") + phoneID + u' ' + num(match->idItem()));
                ContSyncInfo.Add(phone->ID(), match->idItem(), info.Hash, QString(), QString());
            } else if (!toPhone) {
                TContact* c = Contacts.AddNew();
                Run.LogOut(QStringLiteral("Add2 ") + phoneID + u' ' + num(c->idItem()));
                CopyNativeContactFromPhone(*phone, *c, true);
                ContSyncInfo.Add(phone->ID(), c->idItem(), info.Hash, QString(), QString());
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("AnSContact.Delete ") + phoneID);
                phone->Delete(true);
            }
        } else {
            TSyncInfo* row = ContSyncInfo[r];
            auto* c = static_cast<TContact*>(Contacts.FindItem(row->idLocalRecord()));
            if (c && c->CanExport()) {
                const QString localID = num(c->idItem());
                const bool phoneChanged = info.Hash != row->Hash();
                const bool dbChanged = AnSDatabaseChanged(c->LastChanged(), row->LastChanged);
                if (!phoneChanged && !dbChanged) {
                } else if (!phoneChanged && !fromPhone) {
                    Run.LogOut(QStringLiteral("Copy3 ") + localID + u' ' + phoneID);
                    CopyNativeContactToPhone(*c, *phone);
                    row->SetHash(NativeContactHash(*phone, temp, define));
                    row->Changed = true;
                } else if (!phoneChanged) {
                    Run.LogOut(QStringLiteral("Copy4 ") + phoneID + u' ' + localID);
                    CopyNativeContactFromPhone(*phone, *c, true);
                    row->SetHash(info.Hash);
                    row->Changed = true;
                } else if (dbChanged && both) {
                    Run.LogOut(QStringLiteral("Copy0 ") + localID + u' ' + phoneID);
                    AndroidSync::TSyncItems item;
                    item.Item1 = c;
                    TContact* shown = temp.AddNew();
                    CopyNativeContactFromPhone(*phone, *shown, true);
                    item.Title2 = shown->GetShortText();
                    item.Text2 = shown->GetFullText();
                    temp.Extract(shown);
                    item.LastChanged2 = TDateTime();
                    item.Contact = phone;
                    NotSynced.push_back(item);
                } else if (toPhone) {
                    Run.LogOut(QStringLiteral("Copy1 ") + localID + u' ' + phoneID);
                    CopyNativeContactToPhone(*c, *phone);
                    row->SetHash(NativeContactHash(*phone, temp, define));
                    row->Changed = true;
                } else {
                    Run.LogOut(QStringLiteral("Copy2 ") + phoneID + u' ' + localID);
                    CopyNativeContactFromPhone(*phone, *c, true);
                    row->SetHash(info.Hash);
                    row->Changed = true;
                }
            }
        }
        SetStatusPos(int(i + 1), int(snapshot.Count()));
        if (Run.SyncCancelled()) return;
    }

    qint64 left = 0;
    for (size_t k = 0; k < fresh.size(); ++k) left += taken[k] ? 0 : 1;
    Run.LogOut(QStringLiteral("NewItems.Count ") + num(left));
    for (size_t k = 0; k < fresh.size(); ++k) {
        if (taken[k]) continue;
        TContact* c = fresh[k];
        const QString localID = num(c->idItem());
        if (!fromPhone) {
            Run.LogOut(QStringLiteral("Add3 ") + localID);
            TAnSContact* phone = s.NewContact();
            CopyNativeContactToPhone(*c, *phone);
            // The phone's identifier comes with the batch; until then the
            // row knows the record only in its scratch slot.
            const qsizetype r = ContSyncInfo.Add(0, c->idItem(), 0, QString(), QString());
            ContSyncInfo[r]->PRecord = phone;
        } else if (Run.FDeleteItems) {
            Run.LogOut(QStringLiteral("Contacts.DeleteItem ") + localID);
            Contacts.DeleteItem(c, true, false);
        }
        if (Run.SyncCancelled()) return;
    }
    Run.LogOut(QStringLiteral("ContactsStore"));
    Contacts.Store(false);
    Run.LogOut(QStringLiteral("ContactsSync OK"));
}

void SyncContacts(TAndroidSync& Run, TContactList& Contacts, TSyncInfoList& ContSyncInfo,
                  AndroidSync::TNotSynced& NotSynced) {
    TContactList temp(*Run.FDB);
    temp.UseFields(Contacts.Fields());
    for (AndroidSync::TSyncItems& item : NotSynced) {
        if (item.Direction == 2 || !item.Contact) continue;
        const qsizetype r = ContSyncInfo.IndexOfSyncInfo(qint64(item.Contact->ID()), false);
        if (r < 0) continue;
        auto* contact = static_cast<TContact*>(std::get<TVexaItem*>(item.Item1));
        if (!contact) continue;
        if (item.Direction == 1) CopyNativeContactFromPhone(*item.Contact, *contact, true);
        else CopyNativeContactToPhone(*contact, *item.Contact);
        ContSyncInfo[r]->SetHash(NativeContactHash(*item.Contact, temp));
        ContSyncInfo[r]->Changed = true;
    }
}

// -- Groups -------------------------------------------------------------------

void AutoSyncGroup(TAndroidSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& ContSyncInfo) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TDB& db = *Run.FDB;
    const bool both = Run.FDirection == sd2Way;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool fromPhone = Run.FDirection == sdToVexa;
    const auto num = [](qint64 v) { return QString::number(v); };

    Run.LogOut(QStringLiteral("Sync Groups"));
    TContactList groups(db, true);
    groups.LoadAccount(1);
    Run.LogOut(QStringLiteral("GroupsCount=") + num(groups.Count()));
    GrSyncInfo.Load(s.ClientID(), AnSKey::NativeGroups);
    Run.LogOut(QStringLiteral("SyncInfoCount=") + num(GrSyncInfo.Count()));
    TAndroidItemInfoList snapshot;
    for (qsizetype i = 0; i < s.ContGroupsCount(); ++i) {
        TAnSContGroup* g = s.GetContGroup(i);
        if (g->Name == u"My Contacts") continue;
        snapshot.Add(g->ID(), g)->Hash = NativeGroupHash(g->Name);
    }
    Run.LogOut(QStringLiteral("ContGroupsCount=") + num(snapshot.Count()));
    TWriteTransaction tr(db);

    for (qsizetype i = GrSyncInfo.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = GrSyncInfo[i];
        const qsizetype si = snapshot.IndexOf(row->idRecord());
        auto* phone = si >= 0 ? static_cast<TAnSContGroup*>(snapshot.Get(si)->PhoneItem) : nullptr;
        auto* group = static_cast<TContact*>(groups.FindItem(row->idLocalRecord()));
        if (!phone && !group) {
            GrSyncInfo.Delete(i, true);
        } else if (!phone) {
            if (toPhone) {
                GrSyncInfo.Delete(i, true);
            } else if (group->CanExport() && Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("Groups.DeleteItem ") + num(row->idLocalRecord()));
                groups.DeleteItem(group, true, true);
                GrSyncInfo.Delete(i, true);
            } else {
                groups.Extract(group);
            }
        } else if (!group) {
            if (fromPhone) {
                GrSyncInfo.Delete(i, true);
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("ContGroup.Delete ") + num(phone->ID()));
                phone->Delete(true);
                GrSyncInfo.Delete(i, true);
                snapshot.Delete(si);
            } else {
                snapshot.Delete(si);
            }
        }
        if (Run.SyncCancelled()) return;
    }

    std::vector<TContact*> fresh;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        TContact* g = groups.Get(i);
        if (g->CanExport() && GrSyncInfo.IndexOfSyncInfo(g->idItem(), true) < 0) fresh.push_back(g);
    }
    Run.LogOut(QStringLiteral("NewItems.Count ") + num(qint64(fresh.size())));

    for (qsizetype i = 0; i < snapshot.Count(); ++i) {
        TAndroidItemInfo& info = *snapshot.Get(i);
        auto* phone = static_cast<TAnSContGroup*>(info.PhoneItem);
        const QString phoneID = num(phone->ID());
        const qsizetype r = GrSyncInfo.IndexOfSyncInfo(qint64(phone->ID()), false);
        if (r < 0) {
            qsizetype match = -1;
            for (qsizetype k = qsizetype(fresh.size()) - 1; k >= 0 && match < 0; --k)
                if (fresh[size_t(k)]->GetFieldByID(FieldGroupName) == phone->Name) match = k;
            if (match >= 0) {
                TContact* g = fresh[size_t(match)];
                Run.LogOut(QStringLiteral("Add1 ") + phoneID + u' ' + num(g->idItem()));
                GrSyncInfo.Add(phone->ID(), g->idItem(), info.Hash, QString(), QString());
                fresh.erase(fresh.begin() + match);
            } else if (!toPhone) {
                TContact* g = groups.AddNew();
                Run.LogOut(QStringLiteral("Add2 ") + phoneID + u' ' + num(g->idItem()));
                CopyNativeGroupFromPhone(*phone, *g, s, ContSyncInfo);
                GrSyncInfo.Add(phone->ID(), g->idItem(), info.Hash, QString(), QString());
            } else if (Run.FDeleteItems) {
                Run.LogOut(QStringLiteral("ContGroup.Delete ") + phoneID);
                phone->Delete(true);
            }
        } else {
            TSyncInfo* row = GrSyncInfo[r];
            auto* g = static_cast<TContact*>(groups.FindItem(row->idLocalRecord()));
            if (g && g->CanExport()) {
                const bool dbChanged = AnSDatabaseChanged(g->LastChanged(), row->LastChanged);
                if (info.Hash != row->Hash() || dbChanged) {
                    const QString localID = num(g->idItem());
                    if (toPhone || (both && dbChanged)) {
                        Run.LogOut(QStringLiteral("Copy1 ") + localID + u' ' + phoneID);
                        CopyNativeGroupToPhone(*g, *phone, s, ContSyncInfo);
                        row->SetHash(NativeGroupHash(phone->Name));
                    } else {
                        Run.LogOut(QStringLiteral("Copy2 ") + phoneID + u' ' + localID);
                        CopyNativeGroupFromPhone(*phone, *g, s, ContSyncInfo);
                        row->SetHash(info.Hash);
                    }
                    row->Changed = true;
                }
            }
        }
        if (Run.SyncCancelled()) return;
    }

    Run.LogOut(QStringLiteral("NewItems.Count ") + num(qint64(fresh.size())));
    for (TContact* g : fresh) {
        const QString localID = num(g->idItem());
        if (!fromPhone) {
            Run.LogOut(QStringLiteral("Add3 ") + localID);
            TAnSContGroup* phone = s.NewContGroup();
            CopyNativeGroupToPhone(*g, *phone, s, ContSyncInfo);
            phone->Store(true);
            const qsizetype r = GrSyncInfo.Add(0, g->idItem(), 0, QString(), QString());
            GrSyncInfo[r]->PRecord = phone;
        } else if (Run.FDeleteItems) {
            Run.LogOut(QStringLiteral("Groups.DeleteItem ") + localID);
            groups.DeleteItem(g, true, true);
        }
        if (Run.SyncCancelled()) return;
    }
    Run.LogOut(QStringLiteral("GroupStore"));
    groups.Store(true);
    tr.Commit();
    Run.LogOut(QStringLiteral("Sync Groups OK"));
}

// -- The kind -----------------------------------------------------------------

namespace {

// New rows of records made for the phone: the identifier the phone gave
// them, or, refused or answered without one, the row goes unstored.
template <class T, class Hash>
void FixNewRows(TAndroidSync& Run, TSyncInfoList& Rows, Hash hash) {
    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows[i];
        if (row->Hash() != 0 || !row->PRecord) continue;
        auto* record = static_cast<T*>(row->PRecord);
        row->PRecord = nullptr;
        if (record->Error() != 0 || record->ID() == 0) {
            Run.LogOut(QStringLiteral("Refused ") + QString::number(row->idLocalRecord()));
            // Never stored: the delete finds no row of it.
            Rows.Delete(i, false);
            continue;
        }
        row->SetHash(hash(*record));
        row->SetidRecord(record->ID());
        Run.LogOut(QStringLiteral("Add4 ") + QString::number(row->idLocalRecord()) + u' ' +
                   QString::number(record->ID()));
    }
}

constexpr const char16_t* ChangedContactsSQL = u"select idContact,LastChanged from Contacts where LastChanged>:P0";

} // namespace

void SyncNativeContacts(TAndroidSync& Run) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TDB& db = *Run.FDB;
    TSyncInfoList rows(db, stAndroid);
    Run.FContacts = std::make_unique<TContactList>(db);
    TContactList& contacts = *Run.FContacts;
    AndroidSync::TNotSynced notSynced;
    AutoSyncContacts(Run, contacts, rows, notSynced);
    if (Run.SyncCancelled()) return;
    if (!notSynced.empty()) {
        std::vector<::TSyncItems> shown(notSynced.begin(), notSynced.end());
        const bool confirmed =
            Run.FThread->SynchrItems(shown, Format(GetLangStr(1208), {Run.FThreadParam->Name()}), GetLangStr(1204));
        if (Run.SyncCancelled()) return;
        if (confirmed) {
            for (size_t i = 0; i < shown.size(); ++i) notSynced[i].Direction = shown[i].Direction;
            SetStatusText(GetLangStr(1030));
            SyncContacts(Run, contacts, rows, notSynced);
            contacts.Store(false);
        }
    }
    NextStatusStep();
    Run.LogOut(QStringLiteral("AnSContactsStore"));
    s.BatchStoreContacts(true);
    if (Run.SyncCancelled()) return;
    {
        TContactList temp(db);
        temp.UseFields(contacts.Fields());
        const bool define = Run.FDirection != sdFromVexa;
        FixNewRows<TAnSContact>(Run, rows, [&](TAnSContact& c) { return NativeContactHash(c, temp, define); });
    }
    // The stamps this run gave the contacts it wrote.
    QHash<qint64, TDateTime> own;
    for (qsizetype i = 0; i < contacts.Count(); ++i) own.insert(contacts.Get(i)->idItem(), contacts.Get(i)->LastChanged());
    const TDateTime loaded = Run.FLoadTime;
    Run.FContacts.reset();
    Run.StoreRows(rows, QString::fromUtf16(ChangedContactsSQL), loaded, false,
                  [&own](qint64 id) { return own.value(id); });

    TSyncInfoList groupRows(db, stAndroid);
    const TDateTime groupsLoaded = TDateTime::Now();
    AutoSyncGroup(Run, groupRows, rows);
    if (Run.SyncCancelled()) return;
    Run.LogOut(QStringLiteral("ContactsStore"));
    s.BatchStoreContacts(true);
    if (Run.SyncCancelled()) return;
    FixNewRows<TAnSContGroup>(Run, groupRows, [](TAnSContGroup& g) { return NativeGroupHash(g.Name); });
    Run.StoreRows(groupRows, {}, groupsLoaded, false);
}
