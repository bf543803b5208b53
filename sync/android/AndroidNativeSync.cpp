/*
 * Copies contacts and contact groups between the program's lists and a phone's own address book,
 * in both directions, using a table that ties field ids to parts of a phone record. A content hash
 * of each phone record, kept in its stored pair, tells whether the phone changed since the last
 * run. SyncNativeContacts runs the contacts first, then settles conflicts, then runs the groups,
 * because membership is translated through the contact pairs. Each pass hands a set of callbacks
 * to the reconcile engine, which calls them to load, match, copy, delete and send. Both passes
 * share one TNativeRun, which remembers new and deleted records until their batch has gone and its
 * outcome can be read.
 */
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
#include "sync/framework/ReconcilePass.h"

#include <QHash>
#include <QSet>

namespace {

constexpr qint32 FieldBirthday = 15;
constexpr qint32 FieldGroupName = 80;
constexpr qint32 FieldNotes = 99;
// Ids from here on are fields outside NativeFieldTable. CopyNativeContactToPhone skips smaller ids
// in its second loop, because the table loop has already written them.
constexpr qint32 FirstCustomField = 1000;
const QString BirthdayLabel = QStringLiteral("_$!<Birthday>!$_");
const QString HomeLabel = QStringLiteral("_$!<Home>!$_");
// Used both to join several entries into one field and to split the field again, so the two
// directions must share it. The numbers "111" and "222" become "111, 222" and split back into two
// entries.
const QString Joiner = QStringLiteral(", ");

// The text members by their field.
QString* TextMember(TAnSContact& C, qint32 idField) {
    // Callers dereference the result without a null test, so a neText row in NativeFieldTable
    // needs a case here. The ids 1, 2, 16, 19, 21, 22, 37 and 99 stand in both places.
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

// Messenger entries are told apart by Service, ignoring case, and not by FieldType as the other
// lists are: "skype" matches the table's "Skype", whatever type the entry has.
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

// The label must match exactly, case included. The numbers come in the phone's order, which also
// decides which entry ApplyList overwrites with which value on the way back.
QStringList PhonesWith(const TAnSContact& C, const QString& Label) {
    QStringList v;
    for (qsizetype i = 0; i < C.PhonesCount(); ++i)
        if (C.GetPhone(i)->FieldType == Label) v << C.GetPhone(i)->Number;
    return v;
}

// The reading half of the list fields; ApplyListField is the writing half. All entries that match
// go into one string, and no match gives an empty one.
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

// The empty test matters: splitting an empty string gives a list with one empty string, and
// ApplyList would then write a blank entry instead of deleting the matching ones.
QStringList SplitValue(const QString& Value) {
    return Value.isEmpty() ? QStringList() : Value.split(Joiner);
}

// The k-th value overwrites the k-th entry of the list that matches, more
// values add entries, surplus entries go.
template <class T, class Count, class Get, class New, class Del, class Match, class Set>
void ApplyList(const QStringList& Values, Count count, Get get, New make, Del del, Match match, Set set) {
    // The matches are collected before anything is added or deleted, because both change the list
    // the indexes refer to. With entries A, B, C and two values, A and B are overwritten and C is
    // deleted; with A alone, A is overwritten and one entry is made. Overwriting keeps whatever
    // else an entry holds, since set changes a single member.
    std::vector<T*> entries;
    for (qsizetype i = 0; i < count(); ++i)
        if (match(*get(i))) entries.push_back(get(i));
    for (qsizetype k = 0; k < Values.size(); ++k) {
        T* e = k < qsizetype(entries.size()) ? entries[size_t(k)] : make();
        set(*e, Values[k]);
    }
    for (size_t k = size_t(Values.size()); k < entries.size(); ++k) del(entries[k]);
}

// Serves the table's phone rows and also the user's own phone fields, where Label is the field's
// name. An empty Values list deletes all phones with that label.
void ApplyPhones(TAnSContact& C, const QString& Label, const QStringList& Values) {
    ApplyList<TAnSPhone>(
        Values, [&] { return C.PhonesCount(); }, [&](qsizetype i) { return C.GetPhone(i); },
        [&] {
            // The new phone must carry the label at once, or the next PhonesWith for this label
            // would not find it.
            TAnSPhone* p = C.NewPhone();
            p->FieldType = Label;
            return p;
        },
        [&](TAnSPhone* p) { C.DeletePhone(p); }, [&](const TAnSPhone& p) { return p.FieldType == Label; },
        [](TAnSPhone& p, const QString& v) { p.Number = v; });
}

// Writes one joined field back as separate entries. The match used here must be the one ListValue
// reads with, otherwise entries would be read under one rule and replaced under another.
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
                // Matching looks at Service alone, so the type is merely a default for a new
                // entry. Existing entries keep the type they have.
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

// Built-in labels carry the marker "_$!<", so a label without it counts as typed by the user. An
// empty label passes this test too, which is why both callers check for empty first.
bool IsCustomLabel(const QString& Label) { return !Label.contains(QStringLiteral("_$!<")); }

// Folds a 64-bit hash to the 32 bits a pair stores. The result can be negative: 0x1FFFFFFFF keeps
// 0xFFFFFFFF, which is -1.
qint32 Low32(qint64 Value) { return qint32(quint32(quint64(Value) & 0xFFFFFFFFu)); }

} // namespace

// Each row gives the field id, the kind of phone data and the label or service to look for. An
// address row stands for five ids in a row: 6 covers 6 to 10, 27 covers 27 to 31 and 44 covers 44
// to 48, so those must not get rows of their own. TNativeHasher lays out its slots in the order of
// the rows and walks the table again to fill them.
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

// Returns false for an empty text, one the parser rejects and a date whose value is 0, which
// counts as no date. Use Date only when the result is true.
bool NativeBirthday(const QString& Text, TDateTime& Date) {
    QString t = Text.trimmed();
    if (t.isEmpty()) return false;
    // A birthday without a year starts with two dashes. "--05-17" becomes "-05-17" and then
    // "1900-05-17", so 1900 stands for an unknown year.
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

// Covers the name alone. A change to the notes or the members on the phone does not alter the
// hash, so by itself it does not make the group count as changed there. Unlike the contact hash, a
// result of 0 is passed on as it is.
qint32 NativeGroupHash(const QString& Name) { return Low32(TextHash64(Name)); }

void CopyNativeContactFromPhone(TAnSContact& Phone, TContact& Contact, bool WithPhoto, bool DefineFields) {
    // A read-only contact is left as it is, photo included. Otherwise every table field is set,
    // also to an empty value, so that what was cleared on the phone is cleared here.
    if (Contact.GetStatusReadOnly()) return;
    for (int i = 0; i < NativeFieldCount; ++i) {
        const TNativeField& f = NativeFieldTable[i];
        switch (f.Element) {
        case neText: Contact.SetFieldByID(f.idField, *TextMember(Phone, f.idField)); break;
        case neAddress: {
            const QString label = LabelOf(f);
            const TAnSAddress* a = nullptr;
            // The first address with the label wins and the search stops there. Without one, the
            // five fields are emptied.
            for (qsizetype k = 0; k < Phone.AddressesCount() && !a; ++k)
                if (Phone.GetAddress(k)->FieldType == label) a = Phone.GetAddress(k);
            const QString parts[5] = {a ? a->Street : QString(), a ? a->City : QString(), a ? a->State : QString(),
                                      a ? a->ZIP : QString(), a ? a->Country : QString()};
            // The order of parts is the order of the ids: for row 6, street goes to 6, city to 7,
            // state to 8, ZIP to 9 and country to 10. CopyNativeContactToPhone and
            // TNativeHasher::Hash rely on the same order.
            for (int k = 0; k < 5; ++k) Contact.SetFieldByID(f.idField + k, parts[k]);
            break;
        }
        case neBirthday: {
            TDateTime date;
            bool has = false;
            for (qsizetype k = 0; k < Phone.EventsCount(); ++k)
                if (Phone.GetEvent(k)->FieldType == BirthdayLabel) {
                    has = NativeBirthday(Phone.GetEvent(k)->Date, date);
                    // The first birthday event decides, even when its date can't be read; the
                    // field is then emptied and later events are not tried.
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
    // PhonesWith gathers all numbers of a label in one go, so a label is handled once, at its
    // first phone. Two phones labelled "Boat" fill the field "Boat" with both numbers on the first
    // one, and the second is skipped.
    QSet<QString> done;
    for (qsizetype i = 0; i < Phone.PhonesCount(); ++i) {
        const QString label = Phone.GetPhone(i)->FieldType;
        if (label.isEmpty() || !IsCustomLabel(label) || done.contains(label)) continue;
        done.insert(label);
        qsizetype p = fields.IndexOfField(label, ftPhone, false);
        // Without DefineFields a label that has no phone field of its name stays out of the
        // contact. With it, the field is added to the list's definitions, so this copy can change
        // the field count that TNativeHasher watches.
        if (p < 0 && DefineFields) p = fields.AddField(label, ftPhone);
        if (p < 0) continue;
        Contact.SetFieldByID(fields.Get(p)->idField(), PhonesWith(Phone, label).join(Joiner));
    }
    if (WithPhoto) {
        // An empty photo on the phone removes the contact's picture. Hashing passes WithPhoto as
        // false and skips this part.
        if (Phone.Photo.isEmpty()) {
            Contact.SetPicture(nullptr);
        } else {
            TPicture picture;
            picture.LoadFromData(Phone.Photo);
            Contact.SetPicture(&picture);
        }
    }
}

// The way back: puts the contact's fields into a phone record, new or existing, and marks it for
// the next batch with Store. Entries whose labels are neither in the table nor the name of an
// enabled custom phone field stay on the phone.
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
            // As in ApplyList, the matches are gathered first. The first one is reused, and the
            // others are deleted, because the contact has room for one address per label. If all
            // five parts are empty, keep stays 0 and they all go.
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
                // Trimming works on the ends only. A street and a country with nothing between
                // them keep three blank lines in the middle, while missing parts at the start or
                // end leave none.
                a->Formatted = lines.join(QStringLiteral("\r\n")).trimmed();
                keep = 1;
            }
            for (size_t k = keep; k < with.size(); ++k) Phone.DeleteAddress(with[k]);
            break;
        }
        case neBirthday: {
            const TDateTime date = StrToContactDate(Contact.GetFieldByID(FieldBirthday));
            // An empty or unreadable birthday deletes the birthday events on the phone. With a
            // date, one event is kept and rewritten, and duplicates are removed. Events with other
            // labels are not touched.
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
    // The enabled fields come first in the list, so the loop ends at EnabledCount; the test
    // against Count guards the index. Phones labelled like a field that is switched off are left
    // alone.
    for (qsizetype i = 0; i < fields.EnabledCount() && i < fields.Count(); ++i) {
        const TContactField* f = fields.Get(i);
        if (f->idField() < FirstCustomField || f->GetFieldType() != ftPhone) continue;
        // The field's name serves as the label, the reverse of the lookup by label in
        // CopyNativeContactFromPhone. An empty field deletes the phones with this label.
        ApplyPhones(Phone, f->GetName(), SplitValue(Contact.GetFieldByID(f->idField())));
    }
    // Cleared first, so that a contact without a picture removes the photo on the phone.
    Phone.Photo.clear();
    if (Contact.HasPicture())
        if (TPicture* picture = Contact.GetPicture()) Phone.Photo = picture->FileData();
    Phone.Store(true);
}

// The reference way to hash: copy the record into a contact of Temp and hash what its enabled
// fields show. With first name "Ann" in field 1 and last name "Lee" in field 2, listed in that
// order, the text is "1:Ann2:Lee". The photo is not part of it, so a new photo alone does not
// count as a change on the phone.
qint32 NativeContactHash(TAnSContact& Phone, TContactList& Temp, bool DefineFields) {
    TContact* c = Temp.AddNew();
    CopyNativeContactFromPhone(Phone, *c, false, DefineFields);
    QString text;
    TContactFieldList& fields = Temp.Fields();
    for (qsizetype i = 0; i < fields.EnabledCount() && i < fields.Count(); ++i) {
        const qint32 id = fields.Get(i)->idField();
        const QString value = c->GetFieldByID(id);
        // Empty fields add nothing, so switching on a field that has no value leaves the hash as
        // it was.
        if (!value.isEmpty()) text += QString::number(id) + u':' + value;
    }
    // Taken out again so that Temp does not gather one contact per hashed record.
    Temp.Extract(c);
    const qint32 hash = Low32(TextHash64(text));
    // A computed 0 becomes -1, so this hash is never 0. TNativeHasher::Hash must do the same to
    // give equal results.
    return hash == 0 ? -1 : hash;
}

// -- The hash without a contact per record ----------------------------------------

TNativeHasher::TNativeHasher(TContactList& Temp, bool DefineFields) : FTemp(Temp), FDefine(DefineFields) {}

// Prepares the fast path for the current fields. FFast is set at the very end, so each early
// return leaves it false and Hash falls back to NativeContactHash. The counts are stored first, so
// a layout that can't be fast is not worked out again for every record.
void TNativeHasher::Layout() {
    TContactFieldList& fields = FTemp.Fields();
    FCount = fields.Count();
    FEnabled = fields.EnabledCount();
    FFast = false;
    FPrefix.clear();
    FEmpty.clear();
    FSlots.clear();
    const qsizetype enabled = qMin<qsizetype>(FEnabled, FCount);
    TContact* empty = FTemp.AddNew();
    // Takes the probe contact out of FTemp on every way out, the early returns included.
    struct TTakeBack {
        TContactList& List;
        TContact* Item;
        ~TTakeBack() { List.Extract(Item); }
    } takeBack{FTemp, empty};
    // A contact the copy leaves as it is: only the contact itself tells.
    if (empty->GetStatusReadOnly() || empty->GetNetworkReadOnly()) return;
    QSet<qint32> ids;
    for (qsizetype i = 0; i < enabled; ++i) {
        const TContactField& f = *fields.Get(i);
        const qint32 id = f.idField();
        // Members the contact answers itself (groups, dates of the record),
        // or a field listed twice.
        if (id == 90 || (id >= 92 && id <= 95) || id == 97 || ids.contains(id)) return;
        ids.insert(id);
        FPrefix.push_back(QString::number(id) + u':');
        // What a fresh contact shows in this field. Hash starts from these values, so a default
        // that the copy does not overwrite enters the text just as it does in NativeContactHash.
        FEmpty.push_back(empty->GetField(i));
    }
    // Finds where a table field stands in the list. Index is its place when enabled, -1 when the
    // list has no such field and -2 when it is switched off. Returning false gives up the fast
    // path for the whole layout.
    const auto slot = [&](qint32 id) -> bool {
        TSlot s;
        s.idField = id;
        s.Index = fields.IndexOfField(id, false);
        if (s.Index >= 0 && s.Index < enabled) {
            const TFieldType type = fields.Get(s.Index)->GetFieldType();
            // A value shown otherwise than stored.
            if (type == ftYesNo || type == ftComboBox || type == ftCheckList || type == ftCheckBox) return false;
            // A date field drops text it can't read, and Hash has to repeat that.
            s.Date = type == ftDate;
        } else if (s.Index >= 0) {
            s.Index = -2; // switched off: a value switches it on
        }
        // Slots are added in table order, five for an address, so that slot k belongs to
        // FValues[k]. Rows 1 to 5 take slots 0 to 4, address row 6 takes 5 to 9 and row 11 takes
        // slot 10.
        FSlots.push_back(s);
        return true;
    };
    for (int i = 0; i < NativeFieldCount; ++i) {
        const TNativeField& f = NativeFieldTable[i];
        const int parts = f.Element == neAddress ? 5 : 1;
        for (int k = 0; k < parts; ++k)
            if (!slot(f.idField + k)) return;
    }
    FFast = true;
}

// Must give the same number as NativeContactHash for the same record. Hashes from either path end
// up in the stored pairs, and a difference between them would look like a change on the phone. A
// change to the copy, to the text format or to the table has to keep both in step.
qint32 TNativeHasher::Hash(TAnSContact& Phone) {
    TContactFieldList& fields = FTemp.Fields();
    // The slow path can define or switch on fields in the middle of a run, which makes the
    // prepared places outdated. The changed counts show this on the next call.
    if (fields.Count() != FCount || fields.EnabledCount() != FEnabled) Layout();
    if (!FFast) return NativeContactHash(Phone, FTemp, FDefine);
    // Labels the user typed on the phone define or fill fields of their own.
    for (qsizetype i = 0; i < Phone.PhonesCount(); ++i) {
        const QString& label = Phone.GetPhone(i)->FieldType;
        if (!label.isEmpty() && IsCustomLabel(label)) return NativeContactHash(Phone, FTemp, FDefine);
    }
    // The values CopyNativeContactFromPhone gives the fields of the table, in its order.
    FValues.assign(size_t(FSlots.size()), QString());
    size_t at = 0;
    for (int i = 0; i < NativeFieldCount; ++i) {
        const TNativeField& f = NativeFieldTable[i];
        switch (f.Element) {
        case neText: FValues[at++] = *TextMember(Phone, f.idField); break;
        case neAddress: {
            const QString label = LabelOf(f);
            const TAnSAddress* a = nullptr;
            for (qsizetype k = 0; k < Phone.AddressesCount() && !a; ++k)
                if (Phone.GetAddress(k)->FieldType == label) a = Phone.GetAddress(k);
            if (a) {
                FValues[at] = a->Street;
                FValues[at + 1] = a->City;
                FValues[at + 2] = a->State;
                FValues[at + 3] = a->ZIP;
                FValues[at + 4] = a->Country;
            }
            // Moves on by five even without a matching address; otherwise the values of all later
            // rows would land in the wrong slots.
            at += 5;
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
            if (has) FValues[at] = DateToStr(date);
            ++at;
            break;
        }
        default: FValues[at++] = ListValue(Phone, f); break;
        }
    }
    // As the contact keeps them: at the field's place, an unreadable date
    // empty, control characters blank (but in the notes).
    FShown = FEmpty;
    for (size_t k = 0; k < FSlots.size(); ++k) {
        const TSlot& s = FSlots[k];
        QString& v = FValues[k];
        // The list has no such field, so its value can't appear in the text.
        if (s.Index == -1) continue;
        if (s.Index == -2) {
            if (v.isEmpty()) continue;
            // Setting the value would change the enabled fields, and with them the text, so the
            // full copy has to do it.
            return NativeContactHash(Phone, FTemp, FDefine);
        }
        if (s.Date && StrToContactDate(v).IsEmpty()) v.clear();
        if (s.idField != FieldNotes)
            for (QChar& c : v)
                if (c.unicode() < 32) c = QLatin1Char(' ');
        FShown[size_t(s.Index)] = v;
    }
    QString text;
    // The text follows the order of the enabled fields, not that of the table, and has the
    // "id:value" form of NativeContactHash.
    for (size_t i = 0; i < FShown.size(); ++i)
        if (!FShown[i].isEmpty()) text += FPrefix[i] + FShown[i];
    const qint32 hash = Low32(TextHash64(text));
    return hash == 0 ? -1 : hash;
}

// The duplicate test for records that have no pair yet. All five members must be equal to the
// letter, and the home e-mails must also come in the same order, since they are compared as one
// joined string.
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
    // A read-only group keeps its name, notes and members.
    if (Group.GetStatusReadOnly()) return;
    Group.SetFieldByID(FieldGroupName, Phone.Name);
    Group.SetFieldByID(FieldNotes, Phone.Notes);
    auto* group = dynamic_cast<TContactGroup*>(&Group);
    if (!group) return;
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        TAnSContact* c = Server.GetContact(i);
        qint64 local = 0;
        // Members are held as local ids, so the phone's id is translated through the contact
        // pairs. A phone contact without a pair is passed over, and a local member whose contact
        // isn't on the phone keeps its place in the group.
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
    // The group record is stored only when its name or notes differ. Membership is written through
    // the contact records below.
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
        // Only contacts whose membership differs are changed and stored, so an unchanged group
        // adds nothing to the batch. A contact without a pair was skipped above and keeps its
        // groups on the phone.
        if (!listed && in) {
            c->RemoveFromGroup(&Phone);
            c->Store(true);
        } else if (listed && !in) {
            c->AddToGroup(&Phone);
            c->Store(true);
        }
    }
}

// -- The kind on the reconcile engine -------------------------------------------

namespace {

// One phone record in a pass: a contact or a group, with its content hash.
struct TNativeEntry {
    qint64 ID = 0;
    TAnSContact* Contact = nullptr;
    TAnSContGroup* Group = nullptr;
    qint32 Hash = 0;
    // Copied to the phone by this run: the pairing takes the hash of what went.
    bool Sent = false;
    // An entry holds either a contact or a group. The cast gives both branches the common base
    // type, and the pointer is the one AfterBatch looks up among the listed records.
    TAnSRecord* Record() const { return Contact ? static_cast<TAnSRecord*>(Contact) : Group; }
};

using TNativeEngine = Reconcile::TReconcileRun<TNativeEntry, AndroidSync::TSyncItems>;
using TNativeKind = Reconcile::TPassKind<TNativeEntry, AndroidSync::TSyncItems>;
using Reconcile::TAction;

QString NativeNum(qint64 Value) { return QString::number(Value); }

// The log lines the kind has always written.
QString ContactLine(TAction Action, qint64 Local, const TNativeEntry* Remote, qint64 Key) {
    // When there is no phone entry, for instance because the record is gone, the key passed in
    // supplies the phone's id for the line.
    const QString phone = NativeNum(Remote ? Remote->ID : Key);
    const QString local = NativeNum(Local);
    switch (Action) {
    case TAction::LocalDeleted:
    case TAction::NewDeleted: return QStringLiteral("Contacts.DeleteItem ") + local;
    case TAction::RemoteDeleted:
    case TAction::UnpairedDeleted: return QStringLiteral("AnSContact.Delete ") + phone;
    case TAction::Matched: return QStringLiteral("Add1 ") + phone + u' ' + local;
    case TAction::NewLocal: return QStringLiteral("Add2 ") + phone + u' ' + local;
    case TAction::NewRemote: return QStringLiteral("Add3 ") + local;
    case TAction::LocalChangedToServer: return QStringLiteral("Copy3 ") + local + u' ' + phone;
    case TAction::LocalChangedToLocal: return QStringLiteral("Copy4 ") + phone + u' ' + local;
    case TAction::Conflict: return QStringLiteral("Copy0 ") + local + u' ' + phone;
    case TAction::RemoteChangedToServer: return QStringLiteral("Copy1 ") + local + u' ' + phone;
    case TAction::RemoteChangedToLocal: return QStringLiteral("Copy2 ") + phone + u' ' + local;
    default: return {};
    }
}

// Like ContactLine, but all copies to the phone share "Copy1", and LocalWins takes the place of
// Conflict. An action without a case gives an empty line.
QString GroupLine(TAction Action, qint64 Local, const TNativeEntry* Remote, qint64 Key) {
    const QString phone = NativeNum(Remote ? Remote->ID : Key);
    const QString local = NativeNum(Local);
    switch (Action) {
    case TAction::LocalDeleted:
    case TAction::NewDeleted: return QStringLiteral("Groups.DeleteItem ") + local;
    case TAction::RemoteDeleted:
    case TAction::UnpairedDeleted: return QStringLiteral("ContGroup.Delete ") + phone;
    case TAction::Matched: return QStringLiteral("Add1 ") + phone + u' ' + local;
    case TAction::NewLocal: return QStringLiteral("Add2 ") + phone + u' ' + local;
    case TAction::NewRemote: return QStringLiteral("Add3 ") + local;
    case TAction::LocalChangedToServer:
    case TAction::RemoteChangedToServer:
    case TAction::LocalWins: return QStringLiteral("Copy1 ") + local + u' ' + phone;
    case TAction::LocalChangedToLocal:
    case TAction::RemoteChangedToLocal: return QStringLiteral("Copy2 ") + phone + u' ' + local;
    default: return {};
    }
}

// The home e-mails of a phone contact as field 5 holds them.
QString HomeMails(const TAnSContact& Phone) {
    QStringList mails;
    for (qsizetype i = 0; i < Phone.EMailsCount(); ++i)
        if (Phone.GetEMail(i)->FieldType == HomeLabel) mails << Phone.GetEMail(i)->Address;
    return mails.join(Joiner);
}

// The duplicate test's key: the members SameNativeContact compares.
QString ContactKey(const QString& First, const QString& Last, const QString& Middle, const QString& Mail,
                   const QString& Org) {
    // The separator keeps the members apart: "Ann" and "Lee" must not give the same key as "AnnL"
    // and "ee". The order has to be the same for both sides, so both match keys are built here.
    return First + u'\x1f' + Last + u'\x1f' + Middle + u'\x1f' + Mail + u'\x1f' + Org;
}

} // namespace

// The state behind TNativeContactsSync, alive across the contact pass, the conflicts and the group
// pass. The callbacks reach the pass pointers through it, because a pass exists only after its
// callbacks have been handed over.
struct TNativeRun {
    explicit TNativeRun(TAndroidSync& R) : Run(R), ContactsRun(*R.FThreadParam), GroupsRun(*R.FThreadParam) {}
    TAndroidSync& Run;
    TNativeEngine ContactsRun;
    TNativeEngine GroupsRun;
    TNativeEngine::TPass* ContactsPass = nullptr;
    TNativeEngine::TPass* GroupsPass = nullptr;
    std::function<void()> Batch;
    // Hashing fills a contact from the phone; a run that writes only to the
    // phone must not define the phone's own labels as fields here.
    bool Define = true;
    std::unique_ptr<TContactList> Temp;
    // Works on Temp by reference. Declared after it, so it is destroyed first.
    std::unique_ptr<TNativeHasher> Hasher;
    // The records made for new items until the batch went: their item and hash.
    struct TMade {
        qint64 Local = 0;
        qint32 Hash = 0;
        bool Group = false;
    };
    // Keyed by the address of the TAnSRecord base, the same pointer that travels as the pending
    // handle.
    QHash<const void*, TMade> Made;
    // The records listed by the server after the last batch (the phone's
    // deletions freed theirs).
    QSet<const TAnSRecord*> Listed;
    // The records marked for deletion, by their key, until the batch went.
    QHash<qint64, TAnSRecord*> Deleted;
    int Copied = 0;
    // The status moves on one step for the whole run, however many batches are sent.
    bool StepCounted = false;

    qint32 ContactHash(TAnSContact& Phone) { return Hasher->Hash(Phone); }
    void SendBatch(const QString& Line) {
        if (!StepCounted) {
            StepCounted = true;
            NextStatusStep();
        }
        Run.LogOut(Line);
        // A function given to SetBatch takes the place of the server's own batch call.
        if (Batch) Batch();
        else Run.FAndroidServer->BatchStoreContacts(true);
    }
    // After a batch: a change or deletion the phone refused, or that did
    // not go (the phone went, the user stopped the transfer), fails, so its
    // pairing keeps its stored state and the next run sees it again.
    Reconcile::TBatchResult AfterBatch(const TNativeEngine::TPass& Pass) {
        TAndroidServerExt& s = *Run.FAndroidServer;
        // A record the phone deleted was freed: only the listed ones are looked at.
        QSet<const TAnSRecord*>& listed = Listed;
        // Rebuilt after each batch and kept, because PendingKey needs the same list to know which
        // handles may still be read.
        listed.clear();
        listed.reserve(s.ContactsCount() + s.ContGroupsCount());
        for (qsizetype i = 0; i < s.ContactsCount(); ++i) listed.insert(s.GetContact(i));
        for (qsizetype i = 0; i < s.ContGroupsCount(); ++i) listed.insert(s.GetContGroup(i));
        const auto failed = [&listed](const TAnSRecord* R) {
            // The listing test comes first and stops the evaluation for a freed record, whose
            // members must not be read. A record still marked updated or deleted has not gone
            // through, even without an error.
            return listed.contains(R) && (R->Error() != 0 || R->Updated() || R->Deleted());
        };
        Reconcile::TBatchResult result;
        for (const auto& e : Pass.Remote())
            if (e->Sent && failed(e->Record())) result.Failed.insert(e->ID);
        // A deleted record that is no longer listed has gone, so it does not count as failed. One
        // that is still listed with its mark or an error does.
        for (auto it = Deleted.cbegin(); it != Deleted.cend(); ++it)
            if (failed(it.value())) result.Failed.insert(it.key());
        // Emptied so that a later batch, such as the one for the conflicts, does not judge these
        // records again.
        Deleted.clear();
        return result;
    }
    // The identifier the phone gave a new record; 0 (the pairing goes
    // unstored, the item is offered again) when it refused it or gave none.
    qint64 PendingKey(void* Handle) {
        // Taken out of the map, so a handle is settled once. AfterBatch must have run for this
        // batch, since Listed decides whether the record may be read.
        const TMade made = Made.take(Handle);
        auto* record = static_cast<TAnSRecord*>(Handle);
        const bool listed = Listed.contains(record);
        // The id is asked only of a listed record, because an unlisted one may have been freed.
        // The Group flag picks the class to cast to, as the handle itself no longer tells.
        const qint64 id = !listed ? 0
                          : made.Group ? static_cast<TAnSContGroup*>(record)->ID()
                                       : static_cast<TAnSContact*>(record)->ID();
        if (!listed || record->Error() != 0 || id == 0) {
            Run.LogOut(QStringLiteral("Refused ") + NativeNum(made.Local));
            return 0;
        }
        Run.LogOut(QStringLiteral("Add4 ") + NativeNum(made.Local) + u' ' + NativeNum(id));
        return id;
    }
    // Fills in what both passes have in common. The caller adds the names, the copies and the
    // matching before it hands the kind to Pass.
    void Common(TNativeKind& K, qint32 Key) {
        TAndroidSync* run = &Run;
        K.KindKey = Key;
        K.PairDevice = Run.FAndroidServer->ClientID();
        K.NewCountText = QStringLiteral("NewItems.Count ");
        // The trash moves of the pruning go with the store of the list.
        K.OneTransaction = true;
        K.KeepForgottenPairs = true;
        K.LogLine = [run](const QString& Line) { run->LogOut(Line); };
        // The list's store: the fields it defined go with the items.
        K.StoreLocal = [](TVexaItemList& L) { static_cast<TContactList&>(L).Store(true); };
        K.Stop = [run](int) { return run->SyncCancelled(); };
        // Whether the phone changed is decided by content alone: the hash of the record now
        // against the one stored with its pair.
        K.RemoteChangedTest = [](const TNativeEntry& E, const TSyncInfo& Pair) { return E.Hash != Pair.Hash(); };
        K.PairWritten = [this](TSyncInfo& Pair, TVexaItem&) {
            // New pairs are left out, so Copied counts the existing pairs that were written.
            if (!Pair.IsNew) ++Copied;
            if (Pair.PRecord)
                if (const auto made = Made.constFind(static_cast<TAnSRecord*>(Pair.PRecord)); made != Made.cend())
                    Pair.SetHash(made->Hash);
        };
        K.PendingKey = [this](void* Handle) { return PendingKey(Handle); };
        // Delete marks the record for the next batch. It is remembered by its key, so that
        // AfterBatch can report a refused deletion.
        K.DeleteRemote = [this](TNativeEntry& E) {
            if (E.Contact) E.Contact->Delete(true);
            else E.Group->Delete(true);
            Deleted.insert(E.ID, E.Record());
        };
    }
};

TNativeContactsSync::TNativeContactsSync(TAndroidSync& Run) : F(std::make_unique<TNativeRun>(Run)) {}
TNativeContactsSync::~TNativeContactsSync() = default;

// Has to be called before the passes run to apply to all their batches.
void TNativeContactsSync::SetBatch(std::function<void()> Batch) { F->Batch = std::move(Batch); }
int TNativeContactsSync::Copied() const { return F->Copied; }
// Counts contacts only. Groups are set up with LocalWins, so their names are not put before the
// user.
size_t TNativeContactsSync::ConflictCount() const { return F->ContactsRun.Conflicts().size(); }

// Sets up the contact pass and runs it. Changes on both sides are left in ContactsRun for
// SettleConflicts, so Contacts and Rows must stay alive until that is done.
bool TNativeContactsSync::SyncContacts(TContactList& Contacts, TSyncInfoList& Rows) {
    TNativeRun& r = *F;
    TAndroidSync& Run = r.Run;
    TAndroidServerExt& s = *Run.FAndroidServer;
    TNativeRun* run = &r;
    TContactList* list = &Contacts;
    r.Define = Run.FDirection != sdFromVexa;
    TNativeKind k;
    r.Common(k, AnSKey::NativeContacts);
    k.Name = QStringLiteral("ContactsSync");
    k.CountText = QStringLiteral("ContactsCount=");
    k.PairCountText = QStringLiteral("ContSyncInfoCount=");
    k.RemoteCountText = QStringLiteral("AnSContactsCount=");
    k.StoreText = QStringLiteral("ContactsStore");
    k.FormatAction = &ContactLine;
    // An answer whose contact the user edited while the window was open is
    // not applied: the edit stays and the next run asks again.
    k.KeepEditsOnAnswers = true;
    k.LoadLocal = [](TVexaItemList& L) { static_cast<TContactList&>(L).LoadAccount(1); };
    k.BuildRemote = [run, &s, list](TNativeKind::TRemoteList& Remote) {
        run->Temp = std::make_unique<TContactList>(*run->Run.FDB);
        // Hashing uses the fields of the real list, so the ids and enabled fields in the text are
        // those of the user's contacts.
        run->Temp->UseFields(list->Fields());
        run->Hasher = std::make_unique<TNativeHasher>(*run->Temp, run->Define);
        Remote.reserve(size_t(s.ContactsCount()));
        for (qsizetype i = 0; i < s.ContactsCount(); ++i) {
            auto e = std::make_unique<TNativeEntry>();
            e->Contact = s.GetContact(i);
            e->ID = e->Contact->ID();
            e->Hash = run->ContactHash(*e->Contact);
            Remote.push_back(std::move(e));
        }
    };
    // Must use the same members in the same order as RemoteMatchKey and SameNativeContact. If one
    // of the three is changed alone, equal contacts are no longer recognised and would be added
    // twice.
    k.LocalMatchKey = [](TVexaItem& Item) {
        auto& c = static_cast<TContact&>(Item);
        return ContactKey(c.GetFieldByID(1), c.GetFieldByID(2), c.GetFieldByID(16), c.GetFieldByID(5),
                          c.GetFieldByID(21));
    };
    k.RemoteMatchKey = [](const TNativeEntry& E) {
        const TAnSContact& p = *E.Contact;
        return ContactKey(p.FirstName, p.LastName, p.MiddleName, HomeMails(p), p.Organization);
    };
    k.Matches = [](TVexaItem& Item, TNativeEntry& E) { return SameNativeContact(static_cast<TContact&>(Item), *E.Contact); };
    // Changed on both sides: always the user's choice.
    k.Changed = [dir = Run.FDirection](TVexaItem&, TNativeEntry&, const TSyncInfo&, bool Remote, bool Local) {
        return Remote && Local && dir == sd2Way ? Reconcile::TChange::Conflict : Reconcile::TChange::Default;
    };
    k.NewLocal = [](TVexaItemList& L) -> TVexaItem* { return static_cast<TContactList&>(L).AddNew(); };
    k.ToLocal = [](TNativeEntry& E, TVexaItem& Item, bool) {
        CopyNativeContactFromPhone(*E.Contact, static_cast<TContact&>(Item), true);
    };
    k.ToRemote = [](TVexaItem& Item, TNativeEntry& E) {
        CopyNativeContactToPhone(static_cast<TContact&>(Item), *E.Contact);
        E.Sent = true;
    };
    k.PairEntry = [run](TSyncInfo& Pair, TVexaItem&, TNativeEntry& E) {
        // The copy has just changed the phone record, so the hash from BuildRemote is out of date.
        // Storing that one would make the next run take our own change for one made on the phone.
        if (E.Sent) E.Hash = run->ContactHash(*E.Contact);
        Pair.SetHash(E.Hash);
    };
    k.CreatePending = [run, &s](TVexaItem& Item) -> void* {
        TAnSContact* phone = s.NewContact();
        CopyNativeContactToPhone(static_cast<TContact&>(Item), *phone);
        // Converted to the base before it becomes a void pointer, because PendingKey casts it back
        // to TAnSRecord. The hash is taken now, while the phone's id is known only after the
        // batch.
        TAnSRecord* handle = phone;
        run->Made.insert(handle, {Item.idItem(), run->ContactHash(*phone)});
        return handle;
    };
    k.SetRecordRemote = [](AndroidSync::TSyncItems& Record, TNativeEntry& E) { Record.Contact = E.Contact; };
    k.SendBatch = [run] {
        run->SendBatch(QStringLiteral("AnSContactsStore"));
        return run->AfterBatch(*run->ContactsPass);
    };
    // Stored before Run starts, because the SendBatch callback reads ContactsPass while the pass
    // is running.
    r.ContactsPass = &r.ContactsRun.Pass(std::move(k), Contacts, Rows);
    return r.ContactsPass->Run();
}

// Needs SyncContacts to have run; without conflicts it returns true at once. False means the whole
// sync was cancelled, not that the user declined the window.
bool TNativeContactsSync::SettleConflicts() {
    TNativeRun& r = *F;
    TAndroidSync& Run = r.Run;
    if (r.ContactsRun.Conflicts().empty() || !r.ContactsPass) return true;
    TNativeEngine::TPass* pass = r.ContactsPass;
    TNativeRun* run = &r;
    bool cancelled = false;
    const auto ask = [&Run, &cancelled](std::vector<::TSyncItems>& Shown) {
        const bool confirmed =
            Run.FThread->SynchrItems(Shown, Format(GetLangStr(1208), {Run.FThreadParam->Name()}), GetLangStr(1204));
        // A cancelled sync and a declined window both return false to the engine, but only the
        // first sets cancelled. After a declined window the groups are still synced.
        if (Run.SyncCancelled()) {
            cancelled = true;
            return false;
        }
        if (confirmed) SetStatusText(GetLangStr(1030));
        return confirmed;
    };
    r.ContactsRun.ApplyConflicts(ask, [run, pass] {
        run->SendBatch(QStringLiteral("AnSContactsStore"));
        return run->AfterBatch(*pass);
    });
    return !cancelled && !Run.SyncCancelled();
}

// ContactRows must hold the contact pairs as the contact pass left them. Members are translated
// through them, and a contact without a pair is not put into or taken out of a group.
bool TNativeContactsSync::SyncGroups(TContactList& Groups, TSyncInfoList& GroupRows, TSyncInfoList& ContactRows) {
    TNativeRun& r = *F;
    TAndroidSync& Run = r.Run;
    TAndroidServerExt& s = *Run.FAndroidServer;
    TNativeRun* run = &r;
    TSyncInfoList* members = &ContactRows;
    TNativeKind k;
    r.Common(k, AnSKey::NativeGroups);
    k.Name = QStringLiteral("Sync Groups");
    k.CountText = QStringLiteral("GroupsCount=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("ContGroupsCount=");
    k.StoreText = QStringLiteral("GroupStore");
    k.FormatAction = &GroupLine;
    // Renamed on both sides: the program's name goes to the phone.
    k.LocalWins = true;
    k.LoadLocal = [](TVexaItemList& L) { static_cast<TContactList&>(L).LoadAccount(1); };
    k.BuildRemote = [&s](TNativeKind::TRemoteList& Remote) {
        for (qsizetype i = 0; i < s.ContGroupsCount(); ++i) {
            TAnSContGroup* g = s.GetContGroup(i);
            // The phone group of this name gets no entry, so it is neither hashed nor matched nor
            // copied.
            if (g->Name == u"My Contacts") continue;
            auto e = std::make_unique<TNativeEntry>();
            e->Group = g;
            e->ID = g->ID();
            e->Hash = NativeGroupHash(g->Name);
            Remote.push_back(std::move(e));
        }
    };
    k.LocalMatchKey = [](TVexaItem& Item) { return static_cast<TContact&>(Item).GetFieldByID(FieldGroupName); };
    k.RemoteMatchKey = [](const TNativeEntry& E) { return E.Group->Name; };
    k.Matches = [](TVexaItem& Item, TNativeEntry& E) {
        return static_cast<TContact&>(Item).GetFieldByID(FieldGroupName) == E.Group->Name;
    };
    k.NewLocal = [](TVexaItemList& L) -> TVexaItem* { return static_cast<TContactList&>(L).AddNew(); };
    k.ToLocal = [&s, members](TNativeEntry& E, TVexaItem& Item, bool) {
        CopyNativeGroupFromPhone(*E.Group, static_cast<TContact&>(Item), s, *members);
    };
    k.ToRemote = [&s, members](TVexaItem& Item, TNativeEntry& E) {
        CopyNativeGroupToPhone(static_cast<TContact&>(Item), *E.Group, s, *members);
        E.Sent = true;
    };
    k.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TNativeEntry& E) {
        // After a copy to the phone the group may have a new name, so the hash is taken again, for
        // the reason given in the contact pass.
        if (E.Sent) E.Hash = NativeGroupHash(E.Group->Name);
        Pair.SetHash(E.Hash);
    };
    k.CreatePending = [run, &s, members](TVexaItem& Item) -> void* {
        TAnSContGroup* phone = s.NewContGroup();
        CopyNativeGroupToPhone(static_cast<TContact&>(Item), *phone, s, *members);
        // CopyNativeGroupToPhone stores the record only when the name or notes differ from what it
        // holds. This call marks the new group for the batch even when nothing differed.
        phone->Store(true);
        TAnSRecord* handle = phone;
        // The last value marks the record as a group, so that PendingKey casts it to the right
        // class.
        run->Made.insert(handle, {Item.idItem(), NativeGroupHash(phone->Name), true});
        return handle;
    };
    k.SendBatch = [run] {
        run->SendBatch(QStringLiteral("ContactsStore"));
        return run->AfterBatch(*run->GroupsPass);
    };
    r.GroupsPass = &r.GroupsRun.Pass(std::move(k), Groups, GroupRows);
    return r.GroupsPass->Run();
}

// Runs the whole sync in the order the steps depend on. A failed or cancelled contact pass ends it
// before the conflicts and groups, because groups matched against incomplete contact pairs would
// miss members.
void SyncNativeContacts(TAndroidSync& Run) {
    TDB& db = *Run.FDB;
    // The lists outlive the passes that hold them.
    TContactList contacts(db);
    TSyncInfoList rows(db, stAndroid);
    TContactList groups(db, true);
    TSyncInfoList groupRows(db, stAndroid);
    TNativeContactsSync sync(Run);
    if (!sync.SyncContacts(contacts, rows) || Run.SyncCancelled()) return;
    if (!sync.SettleConflicts()) return;
    // By now rows also has the pairs made in this run, so contacts that are new on either side can
    // take their place in the groups.
    sync.SyncGroups(groups, groupRows, rows);
}
