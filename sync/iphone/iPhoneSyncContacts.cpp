// The phone's contacts and contact groups against the program's: the field
// mapping both copies walk, the contact step with its conflicts, and the
// group step with the members.
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPhonePass_p.h"
#include "sync/iphone/iPhoneReconcile_p.h"

namespace {

using namespace iPhoneSync;

// UnlabelledField recognises the field for the unlabelled phone by this text alone, since the
// field it adds gets an identifier that is not fixed.
constexpr int LangUnlabelledPhone = 254;
constexpr qint32 GroupNameField = 80;
// The mapping table ends at 99, so an identifier from this bound up can't be taken by MappedField
// for one the table carries.
constexpr int FirstCustomField = 1000;
const QString HomeLabel = QStringLiteral("_$!<Home>!$_");

// Selects the branch both copies take for a table row. Their switches have no default branch, so a
// new kind needs a case in ContactFromPhone and in ContactToPhone; without it the rows of that
// kind are skipped in that direction.
enum TMapKind : quint8 { mkText, mkPhone, mkEMail, mkURL, mkAddress, mkIM, mkBirthday };
// Ties a mkText row to one text of the phone contact; tpNone marks the rows of the other kinds. A
// new part needs a case in both TextOf and SetTextOf: without the first, ContactFromPhone would
// write an empty text over the program's field.
enum TTextPart : quint8 { tpNone, tpFirstName, tpLastName, tpMiddleName, tpOrganization, tpJobTitle, tpDepartment, tpNotes };

// One program field (an address: the first of its five) and its phone value:
// a label, or for instant messaging the service.
struct TContactFieldMap {
    qint32 idField;
    TMapKind Kind;
    // Null for text and birthday rows. Both copies convert it before they look at the kind, which
    // works because QString::fromLatin1 turns a null pointer into a null string.
    const char* Label;
    TTextPart Text;
};

// One table serves both directions. A kind and label pair may stand here once only: with two rows
// for the same pair, ContactToPhone would write the second field over the first, and an empty
// second field would delete the entry just written. An address row also uses the four identifiers
// after its own, so row 27 takes 27 to 31 and none of those may have a row.
constexpr TContactFieldMap ContactFieldMap[] = {
    {1, mkText, nullptr, tpFirstName},
    {2, mkText, nullptr, tpLastName},
    {3, mkPhone, "_$!<Mobile>!$_", tpNone},
    {4, mkPhone, "_$!<Home>!$_", tpNone},
    {5, mkEMail, "_$!<Home>!$_", tpNone},
    {6, mkAddress, "_$!<Home>!$_", tpNone},
    {11, mkIM, "ICQ", tpNone},
    {12, mkIM, "MSN", tpNone},
    {13, mkIM, "AIM", tpNone},
    {14, mkURL, "_$!<Homepage>!$_", tpNone},
    {15, mkBirthday, nullptr, tpNone},
    {16, mkText, nullptr, tpMiddleName},
    {21, mkText, nullptr, tpOrganization},
    {22, mkText, nullptr, tpJobTitle},
    {23, mkPhone, "_$!<WorkFAX>!$_", tpNone},
    {24, mkPhone, "_$!<Work>!$_", tpNone},
    {25, mkEMail, "_$!<Work>!$_", tpNone},
    {26, mkURL, "_$!<Work>!$_", tpNone},
    {27, mkAddress, "_$!<Work>!$_", tpNone},
    {33, mkIM, "Yahoo", tpNone},
    {34, mkIM, "GaduGadu", tpNone},
    {35, mkIM, "Jabber", tpNone},
    {36, mkIM, "Skype", tpNone},
    {37, mkText, nullptr, tpDepartment},
    {38, mkPhone, "_$!<HomeFAX>!$_", tpNone},
    {42, mkPhone, "_$!<Pager>!$_", tpNone},
    {44, mkAddress, "_$!<Other>!$_", tpNone},
    {49, mkEMail, "_$!<Other>!$_", tpNone},
    {50, mkPhone, "_$!<Other>!$_", tpNone},
    {51, mkURL, "_$!<Home>!$_", tpNone},
    {52, mkURL, "_$!<Other>!$_", tpNone},
    {99, mkText, nullptr, tpNotes},
};

QString TextOf(const TiPSContact& C, TTextPart Part) {
    switch (Part) {
    case tpFirstName: return C.FirstName();
    case tpLastName: return C.LastName();
    case tpMiddleName: return C.MiddleName();
    case tpOrganization: return C.Organization();
    case tpJobTitle: return C.JobTitle();
    case tpDepartment: return C.Department();
    case tpNotes: return C.Notes();
    default: return {};
    }
}

void SetTextOf(TiPSContact& C, TTextPart Part, const QString& V) {
    switch (Part) {
    case tpFirstName: C.SetFirstName(V); break;
    case tpLastName: C.SetLastName(V); break;
    case tpMiddleName: C.SetMiddleName(V); break;
    case tpOrganization: C.SetOrganization(V); break;
    case tpJobTitle: C.SetJobTitle(V); break;
    case tpDepartment: C.SetDepartment(V); break;
    case tpNotes: C.SetNotes(V); break;
    default: break;
    }
}

// One of the phone contact's labelled lists.
template <class E> struct TEntries {
    qsizetype (TiPSContact::*Count)() const;
    E* (TiPSContact::*Get)(qsizetype) const;
    E* (TiPSContact::*New)();
    void (TiPSContact::*Delete)(E*);
    // The entry classes keep their value under different names (Number, Address, Link, ID); this
    // pointer lets FirstValue and PutValue work on any of the four lists. Postal addresses hold
    // five texts and so have their own code in both copies.
    QString E::*Value;
};
const TEntries<TiPSPhone> Phones{&TiPSContact::PhonesCount, &TiPSContact::GetPhone, &TiPSContact::NewPhone, &TiPSContact::DeletePhone,
                                 &TiPSPhone::Number};
const TEntries<TiPSEMail> EMails{&TiPSContact::EMailsCount, &TiPSContact::GetEMail, &TiPSContact::NewEMail, &TiPSContact::DeleteEMail,
                                 &TiPSEMail::Address};
const TEntries<TiPSURL> URLs{&TiPSContact::URLsCount, &TiPSContact::GetURL, &TiPSContact::NewURL, &TiPSContact::DeleteURL, &TiPSURL::Link};
const TEntries<TiPSIM> IMs{&TiPSContact::IMsCount, &TiPSContact::GetIM, &TiPSContact::NewIM, &TiPSContact::DeleteIM, &TiPSIM::ID};

// Collects the matches in list order before the caller changes anything, so deletions can't
// disturb a running index loop. The entries stay the contact's and are removed only through
// L.Delete. PutValue relies on the remaining pointers staying valid while it deletes others.
template <class E, class P> std::vector<E*> Matching(const TiPSContact& C, const TEntries<E>& L, P Pred) {
    std::vector<E*> out;
    for (qsizetype i = 0; i < (C.*L.Count)(); ++i)
        if (E* e = (C.*L.Get)(i); Pred(*e)) out.push_back(e);
    return out;
}

// An empty result means either no matching entry or one without a value; callers treat both alike.
// With two entries under the same label the first in the list counts and the second is not read.
template <class E, class P> QString FirstValue(const TiPSContact& C, const TEntries<E>& L, P Pred) {
    const std::vector<E*> m = Matching(C, L, Pred);
    return m.empty() ? QString() : m.front()->*L.Value;
}

// Empty: every matching entry goes; else the first takes the value (a new
// one when none) and the further ones go, from the last back.
template <class E, class P, class I> void PutValue(TiPSContact& C, const TEntries<E>& L, P Pred, const QString& V, I Init) {
    std::vector<E*> m = Matching(C, L, Pred);
    if (V.isEmpty()) {
        for (auto it = m.rbegin(); it != m.rend(); ++it) (C.*L.Delete)(*it);
        return;
    }
    if (m.empty()) {
        E* e = (C.*L.New)();
        // Init gives the new entry what Pred tests, the label and for messaging also the service.
        // Without it the next copy would not find this entry and would add another one.
        Init(*e);
        e->*L.Value = V;
        return;
    }
    m.front()->*L.Value = V;
    // The test is made before the decrement, so index 0 is never deleted. With three matches the
    // loop removes m[2], then m[1], and m[0] stays with the new value.
    for (size_t i = m.size(); i-- > 1;) (C.*L.Delete)(m[i]);
}

// The predicate holds its own copy of the label and so doesn't depend on the caller's string. The
// generic parameter lets it serve phones, e-mails and URLs, which all carry FieldType. The
// comparison is exact, including case.
auto Labelled(const QString& Label) {
    return [Label](const auto& e) { return e.FieldType == Label; };
}
// The service alone tells the messaging rows apart, as they all share the home label. An entry
// with a mapped service under another label is not matched, so it is neither read nor changed nor
// deleted.
auto HomeService(const QString& Service) {
    return [Service](const TiPSIM& e) { return e.FieldType == HomeLabel && e.Service == Service; };
}

// The counterpart of Matching for postal addresses, with the same terms: list order, and pointers
// that stay the contact's.
std::vector<TiPSAddress*> Addresses(const TiPSContact& C, const QString& Label) {
    std::vector<TiPSAddress*> out;
    for (qsizetype i = 0; i < C.AddressesCount(); ++i)
        if (C.GetAddress(i)->FieldType == Label) out.push_back(C.GetAddress(i));
    return out;
}

// Tells whether a table row writes this field, including the fields an address row covers without
// naming them. Row 6 covers 6 to 10: 6 by equality, 7 to 10 because they lie above 6 and below 11.
// Field 11 counts through its own row.
bool MappedField(qint32 idField) {
    for (const TContactFieldMap& m : ContactFieldMap)
        if (idField == m.idField || (m.Kind == mkAddress && idField > m.idField && idField < m.idField + 5)) return true;
    return false;
}

// The field of the unlabelled phone (its index; -1 when none): the list's
// first phone field named so. A field the mapping table already carries
// never counts: in a database whose built-in fields keep their default
// names a built-in phone field bears that name, and its labelled value
// would be overwritten.
qsizetype UnlabelledField(TContact& Contact, bool Add) {
    // Field definitions belong to the list, not to the single contact, so a field added here
    // exists for all contacts of that list, and the returned index is valid only there. The cast
    // is unchecked: the contact must belong to a TContactList.
    TContactFieldList& fields = static_cast<TContactList&>(Contact.List()).Fields();
    const QString name = GetLangStr(LangUnlabelledPhone);
    // Without a name there is nothing to recognise the field by, and any unnamed phone field
    // outside the table would be taken for it.
    if (name.isEmpty()) return -1;
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const auto* f = static_cast<const TContactField*>(fields.Get(i));
        if (f->GetFieldType() == ftPhone && !MappedField(f->idField()) && f->GetName() == name) return i;
    }
    // Read-only definitions are left alone even when a number is waiting. The callers then get -1
    // and skip the unlabelled phone.
    if (!Add || fields.DefinitionsReadOnly()) return -1;
    // A field of its own, not the built-in one of the same name.
    const qsizetype at = fields.AddField(QString(), qint32(RandomIDFrom(FirstCustomField)));
    if (at < 0) return -1;
    // Name and type are what the search loop above tests. Setting both makes the next contact of
    // the list find this field instead of adding a further one.
    fields.Get(at)->SetName(name);
    fields.Get(at)->SetFieldType(ftPhone);
    return at;
}

} // namespace

namespace iPhoneSync {

// All three texts must be equal character for character, so a difference in case or a trailing
// space makes two different contacts. A change to the fields compared here must also go into both
// ContactMatchKey overloads.
bool SameContact(const TiPSContact& Phone, TContact& Contact) {
    return Phone.FirstName() == Contact.GetFieldByID(1) && Phone.LastName() == Contact.GetFieldByID(2) &&
           Phone.Organization() == Contact.GetFieldByID(21);
}

// The fields SameContact compares, joined: equal for every pair it
// accepts (a chance equality of other texts is then ruled out by
// SameContact itself).
static QString MatchText(const QString& First, const QString& Last, const QString& Organization) {
    // The separator keeps the borders between the texts. Without it, first name "AB" with last
    // name "C" and first name "A" with last name "BC" would both give "ABC".
    return First + QChar(0x1F) + Last + QChar(0x1F) + Organization;
}

QString ContactMatchKey(const TiPSContact& Phone) {
    return MatchText(Phone.FirstName(), Phone.LastName(), Phone.Organization());
}

// Joins the same three fields in the same order as the overload for the phone side. If the two
// differed, a pair that SameContact accepts would end up with two different keys.
QString ContactMatchKey(TContact& Contact) {
    return MatchText(Contact.GetFieldByID(1), Contact.GetFieldByID(2), Contact.GetFieldByID(21));
}

// Makes the mapped fields equal to the phone's, empty values included, so a number removed on the
// phone is cleared here as well. Fields outside the table stay as they are, apart from the one for
// the unlabelled phone. Nothing is stored; in the contact step that is left to K.StoreLocal.
void ContactFromPhone(const TiPSContact& Phone, TContact& Contact) {
    for (const TContactFieldMap& m : ContactFieldMap) {
        const QString label = QString::fromLatin1(m.Label);
        switch (m.Kind) {
        case mkText: Contact.SetFieldByID(m.idField, TextOf(Phone, m.Text)); break;
        case mkPhone: Contact.SetFieldByID(m.idField, FirstValue(Phone, Phones, Labelled(label))); break;
        case mkEMail: Contact.SetFieldByID(m.idField, FirstValue(Phone, EMails, Labelled(label))); break;
        case mkURL: Contact.SetFieldByID(m.idField, FirstValue(Phone, URLs, Labelled(label))); break;
        case mkIM: Contact.SetFieldByID(m.idField, FirstValue(Phone, IMs, HomeService(label))); break;
        case mkBirthday:
            // A date value of 0 means the phone has no birthday. It has to become an empty text,
            // or the contact would get the date that 0 stands for.
            Contact.SetFieldByID(m.idField, Phone.Birthday().Value() != 0 ? DateToStr(Phone.Birthday()) : QString());
            break;
        case mkAddress: {
            const std::vector<TiPSAddress*> a = Addresses(Phone, label);
            // Takes the place of a missing address, so the same loop clears all five fields. It is
            // declared outside the conditional because v may refer to it.
            const TiPSAddress empty;
            const TiPSAddress& v = a.empty() ? empty : *a.front();
            const QString parts[] = {v.Street, v.City, v.State, v.ZIP, v.Country};
            // The five parts lie on consecutive identifiers in this order: for row 6 the street
            // goes to 6, the city to 7 and the country to 10. ContactToPhone reads them back in
            // the same order, so the two must change together.
            for (int k = 0; k < 5; ++k) Contact.SetFieldByID(m.idField + k, parts[k]);
            break;
        }
        }
    }
    const QString unlabelled = FirstValue(Phone, Phones, Labelled(QString()));
    // A number on the phone may create the field. Without a number an existing field is still
    // found and cleared, but none is added just to stay empty.
    if (const qsizetype field = UnlabelledField(Contact, !unlabelled.isEmpty()); field >= 0) Contact.SetField(field, unlabelled);
}

// Writes the program's values over the phone's for the table's labels; an empty field deletes the
// entries under its label. Entries with labels the table doesn't name are left as they are. Works
// on an existing contact as well as on one just made by NewContact.
void ContactToPhone(TContact& Contact, TiPSContact& Phone) {
    for (const TContactFieldMap& m : ContactFieldMap) {
        const QString label = QString::fromLatin1(m.Label);
        // An address has no single value, so v stays empty for it and its branch reads the five
        // fields itself.
        const QString v = m.Kind == mkAddress ? QString() : Contact.GetFieldByID(m.idField);
        const auto init = [&label](auto& e) { e.FieldType = label; };
        switch (m.Kind) {
        case mkText: SetTextOf(Phone, m.Text, v); break;
        case mkPhone: PutValue(Phone, Phones, Labelled(label), v, init); break;
        case mkEMail: PutValue(Phone, EMails, Labelled(label), v, init); break;
        case mkURL: PutValue(Phone, URLs, Labelled(label), v, init); break;
        case mkIM:
            PutValue(Phone, IMs, HomeService(label), v, [&label](TiPSIM& e) {
                e.FieldType = HomeLabel;
                e.Service = label;
            });
            break;
        case mkBirthday: Phone.SetBirthday(TextToDate(v, TDateTime(0.0))); break;
        case mkAddress: {
            QString parts[5];
            bool any = false;
            // The |= evaluates its right side on each round, so all five parts are read even after
            // one was found filled. A short-circuiting || would leave the later parts empty and
            // wipe them on the phone.
            for (int k = 0; k < 5; ++k) any |= !(parts[k] = Contact.GetFieldByID(m.idField + k)).isEmpty();
            std::vector<TiPSAddress*> a = Addresses(Phone, label);
            if (!any) {
                for (auto it = a.rbegin(); it != a.rend(); ++it) Phone.DeleteAddress(*it);
                break;
            }
            TiPSAddress* first = a.empty() ? Phone.NewAddress() : a.front();
            first->FieldType = label;
            first->Street = parts[0];
            first->City = parts[1];
            first->State = parts[2];
            first->ZIP = parts[3];
            first->Country = parts[4];
            // Removes further addresses with the same label, from the last back. If the address
            // was just created, a is still the empty list collected before, and the loop doesn't
            // run.
            for (size_t i = a.size(); i-- > 1;) Phone.DeleteAddress(a[i]);
            break;
        }
        }
    }
    // The field is only looked up here, never added. When there is none, the phone's unlabelled
    // numbers stay untouched; when there is one and it is empty, PutValue deletes them.
    if (const qsizetype field = UnlabelledField(Contact, false); field >= 0)
        PutValue(Phone, Phones, Labelled(QString()), Contact.GetField(field), [](TiPSPhone& e) { e.FieldType.clear(); });
    Phone.Store(true);
}

// The database contact of a paired phone contact; 0 when unpaired. Phone
// keys are small numbers that may equal a local identifier: only the
// phone side of the rows is searched.
static qint64 PairedContact(const TiPSContact& Phone, const TSyncInfoList& ContRows) {
    // An identifier of 0 can't name a pair, so the rows are not searched for it.
    if (Phone.ID() == 0) return 0;
    const qsizetype i = ContRows.IndexOfSyncInfo(qint64(Phone.ID()), false);
    return i < 0 ? 0 : ContRows[i]->idLocalRecord();
}

// Brings the group's name and members in line with the phone. It needs the pairings of the contact
// step to translate phone contacts into local identifiers. Contacts without a pair are passed
// over, so a member that has no counterpart on the phone stays in the group.
void GroupFromPhone(TiPSContGroup& Phone, TContactGroup& Group, TiPhoneServer& Server, const TSyncInfoList& ContRows) {
    Group.SetFieldByID(GroupNameField, Phone.Name());
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        const TiPSContact& c = *Server.GetContact(i);
        const qint64 local = PairedContact(c, ContRows);
        if (!local) continue;
        const QString id = QString::number(local);
        const bool member = Group.GetContacts().contains(id);
        if (c.IsInGroup(&Phone)) {
            if (!member) Group.AddContact(id);
        } else if (member) {
            Group.DeleteContact(id);
        }
    }
}

void GroupToPhone(TContactGroup& Group, TiPSContGroup& Phone, TiPhoneServer& Server, const TSyncInfoList& ContRows) {
    const QString name = Group.GetFieldByID(GroupNameField);
    // A group with identifier 0 is stored even when its name already agrees, because the phone
    // doesn't know it yet. This comes before the loop, which adds contacts to the group.
    if (Phone.Name() != name || Phone.ID() == 0) {
        Phone.SetName(name);
        Phone.Store(true);
    }
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        TiPSContact& c = *Server.GetContact(i);
        const qint64 local = PairedContact(c, ContRows);
        if (!local) continue;
        const bool member = Group.GetContacts().contains(QString::number(local));
        const bool in = c.IsInGroup(&Phone);
        // Membership is changed through the contact, so the contact is what gets stored. Where
        // both sides already agree neither branch runs, and the contact is not written.
        if (!member && in) {
            c.RemoveFromGroup(&Phone);
            c.Store(true);
        } else if (member && !in) {
            c.AddToGroup(&Phone);
            c.Store(true);
        }
    }
}

} // namespace iPhoneSync

namespace {

using TContactEntry = TPhoneEntry<TiPSContact>;
using TContactKind = Reconcile::TPassKind<TContactEntry>;

TContact& AsContact(TVexaItem& Item) { return static_cast<TContact&>(Item); }

// What the contact kind compares and copies.
void SetContactRules(TContactKind& K, TiPhoneServerExt& Server, TPhoneBatch<TiPSContact>& Batch) {
    K.LoadLocal = [](TVexaItemList& List) { static_cast<TContactList&>(List).LoadAccount(1); };
    K.BuildRemote = [&Server](TContactKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSContact>(
            Remote, [&] { return Server.ContactsCount(); }, [&](qsizetype i) { return Server.GetContact(i); },
            [](const TiPSContact& c) { return qint64(c.ID()); });
    };
    K.Matches = [](TVexaItem& Local, TContactEntry& Remote) { return SameContact(*Remote.Record, AsContact(Local)); };
    K.LocalMatchKey = [](TVexaItem& Local) { return ContactMatchKey(AsContact(Local)); };
    K.RemoteMatchKey = [](const TContactEntry& Remote) { return ContactMatchKey(*Remote.Record); };
    K.RemoteModified = [](const TContactEntry& Remote) { return Remote.Record->UpdatedTime(); };
    K.RemoteChangedTest = [](const TContactEntry& Remote, const TSyncInfo& Pair) {
        return PhoneChanged(Remote.Record->UpdatedTime(), Pair.LastChanged);
    };
    K.ToLocal = [](TContactEntry& Remote, TVexaItem& Local, bool) { ContactFromPhone(*Remote.Record, AsContact(Local)); };
    K.ToRemote = [](TVexaItem& Local, TContactEntry& Remote) { ContactToPhone(AsContact(Local), *Remote.Record); };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TContactList&>(List).AddNew(); };
    // The record goes back as a bare pointer, which PendingKey later hands to Batch.KeyOf to get
    // the identifier. It must therefore be the server's own record and not a copy.
    K.CreatePending = [&Server](TVexaItem& Local) -> void* {
        TiPSContact* r = Server.NewContact();
        ContactToPhone(AsContact(Local), *r);
        return r;
    };
    K.PendingKey = [&Batch](void* Handle) { return Batch.KeyOf(Handle); };
    K.DeleteRemote = [](TContactEntry& Remote) { Remote.Record->Delete(true); };
    // The list's own store: its fields and the contacts in one go.
    K.StoreLocal = [](TVexaItemList& List) { static_cast<TContactList&>(List).Store(true); };
    Batch.Count = [&Server] { return Server.ContactsCount(); };
    Batch.Get = [&Server](qsizetype i) { return Server.GetContact(i); };
    Batch.Key = [](const TiPSContact& c) { return qint64(c.ID()); };
    Batch.Send = [&Server] { Server.BatchStoreContacts(true); };
    Batch.Connected = [&Server] { return Server.ClientConnected(); };
    // The rules hold references to Server and Batch, so both must live as long as the pass. None
    // of them refers to K itself, which lets RunContacts move it into the pass.
    K.SendBatch = [&Batch] { return Batch(); };
}

// The contacts of the home account against the phone's, on the reconcile
// pass; a new contact sent to the phone is paired once the phone named it.
bool RunContacts(TiPhoneSync& Run, TSyncInfoList& ContSyncInfo) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    TContactList contacts(*Run.FDB);
    // Declared ahead of the run, and so destroyed after it, because the rules moved into the pass
    // keep references to it.
    TPhoneBatch<TiPSContact> batch;
    TContactKind k;
    k.Name = QStringLiteral("ContactsSync");
    k.CountText = QStringLiteral("ContactsCount=");
    k.PairCountText = QStringLiteral("ContSyncInfoCount=");
    k.RemoteCountText = QStringLiteral("iPhContactsCount=");
    k.NewCountText = QStringLiteral("NewItemsCount=");
    k.StoreText = QStringLiteral("ContactsStore");
    k.BatchText = QStringLiteral("AnSContactsStore");
    k.KindKey = ikContacts;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    k.AfterStep = [&Run, &ContSyncInfo](int Step) {
        if (Step == 3) Run.LogOut(QStringLiteral("ContSyncInfoCount=") + QString::number(ContSyncInfo.Count()));
    };
    TPhoneLines lines;
    lines.LocalDeleted = QStringLiteral("ContactDelete1 ");
    lines.RemoteDeleted = QStringLiteral("PContactDelete1 ");
    lines.Matched = QStringLiteral("Add1 ");
    lines.NewLocal = QStringLiteral("Add2 ");
    lines.UnpairedDeleted = QStringLiteral("PContactDelete2 ");
    lines.NewRemote = QStringLiteral("Add3 ");
    lines.NewDeleted = QStringLiteral("ContactDelete2 ");
    lines.CopyLines = true;
    SetPhoneLines<TiPSContact>(k, Run, lines, [](const TiPSContact& c) { return QString::number(c.ID()); });
    SetContactRules(k, server, batch);

    Reconcile::TReconcileRun<TContactEntry, ::TSyncItems> run(*Run.FThreadParam);
    // When the pass fails, the pairs are emptied and no conflicts are applied, so the caller
    // doesn't go on with pairings from an unfinished pass.
    if (!run.Pass(std::move(k), contacts, ContSyncInfo).Run()) {
        ContSyncInfo.Clear();
        return false;
    }
    run.ApplyConflicts(PhoneConflicts(Run));
    return true;
}

using TGroupEntry = TPhoneEntry<TiPSContGroup>;
using TGroupKind = Reconcile::TPassKind<TGroupEntry>;

TContactGroup& AsGroup(TVexaItem& Item) { return static_cast<TContactGroup&>(Item); }

// The groups pair by name and keep the phone name's hash; a group changed
// on both sides takes the database's version.
void SetGroupRules(TGroupKind& K, TiPhoneSync& Run, TSyncInfoList& ContSyncInfo, TPhoneBatch<TiPSContGroup>& Batch) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    K.LoadLocal = [](TVexaItemList& List) { static_cast<TContactList&>(List).LoadAccount(1); };
    K.BuildRemote = [&server](TGroupKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSContGroup>(
            Remote, [&] { return server.ContGroupsCount(); }, [&](qsizetype i) { return server.GetContGroup(i); },
            [](const TiPSContGroup& g) { return qint64(g.ID()); });
    };
    K.Matches = [](TVexaItem& Local, TGroupEntry& Remote) { return AsContact(Local).GetFieldByID(GroupNameField) == Remote.Record->Name(); };
    K.LocalMatchKey = [](TVexaItem& Local) { return AsContact(Local).GetFieldByID(GroupNameField); };
    K.RemoteMatchKey = [](const TGroupEntry& Remote) { return Remote.Record->Name(); };
    // Compares the phone's present name with the hash PairWritten kept when the pair last agreed.
    // No time stamp is involved, unlike for contacts.
    K.RemoteChangedTest = [](const TGroupEntry& Remote, const TSyncInfo& Pair) { return Hash32(Remote.Record->Name()) != Pair.Hash(); };
    K.Changed = [&Run](TVexaItem&, TGroupEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        // In a two-way run a locally changed group goes up, whether or not the phone's changed
        // too; one changed only on the phone comes down. In a one-way run the direction alone
        // decides.
        const bool up = Run.FDirection == sdFromVexa || (Run.FDirection == sd2Way && LocalChanged);
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    // Whichever way a pair agreed, the group's name is the phone's now.
    K.PairWritten = [](TSyncInfo& Pair, TVexaItem& Local) { Pair.SetHash(Hash32(AsContact(Local).GetFieldByID(GroupNameField))); };
    K.ToLocal = [&server, &ContSyncInfo](TGroupEntry& Remote, TVexaItem& Local, bool) {
        GroupFromPhone(*Remote.Record, AsGroup(Local), server, ContSyncInfo);
    };
    K.ToRemote = [&server, &ContSyncInfo](TVexaItem& Local, TGroupEntry& Remote) {
        GroupToPhone(AsGroup(Local), *Remote.Record, server, ContSyncInfo);
    };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TContactList&>(List).AddNew(); };
    // GroupToPhone already names and stores the new group and adds its paired contacts, all before
    // the batch is sent. The contact pairings must be filled by then, or the group goes out
    // without members.
    K.CreatePending = [&server, &ContSyncInfo](TVexaItem& Local) -> void* {
        TiPSContGroup* r = server.NewContGroup();
        GroupToPhone(AsGroup(Local), *r, server, ContSyncInfo);
        return r;
    };
    K.PendingKey = [&Batch](void* Handle) { return Batch.KeyOf(Handle); };
    K.DeleteRemote = [](TGroupEntry& Remote) { Remote.Record->Delete(true); };
    Batch.Count = [&server] { return server.ContGroupsCount(); };
    Batch.Get = [&server](qsizetype i) { return server.GetContGroup(i); };
    Batch.Key = [](const TiPSContGroup& g) { return qint64(g.ID()); };
    // Groups travel with the contacts: this is the same server call the contact step uses.
    Batch.Send = [&server] { server.BatchStoreContacts(true); };
    Batch.Connected = [&server] { return server.ClientConnected(); };
    K.SendBatch = [&Batch] { return Batch(); };
}

// The contact groups with their members among the paired contacts.
bool RunContGroups(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& ContSyncInfo) {
    TContactList groups(*Run.FDB, true);
    TPhoneBatch<TiPSContGroup> batch;
    TGroupKind k;
    k.Name = QStringLiteral("Sync Groups");
    k.CountText = QStringLiteral("GroupsCount=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("ContGroupsCount=");
    k.NewCountText = QString();
    k.StoreText = QStringLiteral("GroupStore");
    k.BatchText = QStringLiteral("ContactsStore");
    k.KindKey = ikContGroups;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    SetPhoneLines<TiPSContGroup>(k, Run, TPhoneLines(), [](const TiPSContGroup& g) { return QString::number(g.ID()); });
    SetGroupRules(k, Run, ContSyncInfo, batch);
    Reconcile::TReconcileRun<TGroupEntry, ::TSyncItems> run(*Run.FThreadParam);
    // No conflicts are applied afterwards, since K.Changed settles each changed pair on one side.
    if (run.Pass(std::move(k), groups, GrSyncInfo).Run()) return true;
    GrSyncInfo.Clear();
    return false;
}

} // namespace

// Enters the two steps into the shared table that iPhoneReconciliation returns. It sets only these
// two members, so its order relative to the event installer doesn't matter.
void InstallIPhoneContactReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.RunContacts = &RunContacts;
    r.RunContGroups = &RunContGroups;
}
