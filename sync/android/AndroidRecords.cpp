/*
 * Turns the phone's contacts, groups, calendars and events into objects and back into the XML
 * exchanged with the app. Reading walks the scanner's parts, notes at start tags which sub-record
 * is open and takes values at end tags; writing builds a fresh tree through NewDocument, which the
 * record keeps. Store and Delete set marks on the record and, outside a batch, have the server run
 * the matching batch store. Contacts and groups share one such store, calendars and events the
 * other. Groups and calendars are found by ID through the server while reading, so they have to be
 * there before the contacts and events that name them.
 */
#include "sync/android/AndroidRecords.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServer.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

#include <QBuffer>

#include <algorithm>

namespace {


// Maps a number from the XML to an enum whose values run from 0 without gaps. Count is the number
// of enumerators, so with Count 5 the text "4" is kept while "5" or "-1" becomes the enumerator 0.
template <typename E>
E ToEnum(QStringView Text, int Count) {
    const qint32 v = AnSToInt(Text, 0);
    return E(v >= 0 && v < Count ? v : 0);
}

// Writes the text as given, without CleanText; used directly for identifiers, flags, numbers, the
// recurrence rule and Base64 data.
TXMLNode* AddText(TXMLNode* Parent, const QString& Name, const QString& Text) {
    TXMLNode* node = Parent->AddChild(Name);
    node->SetText(Text);
    return node;
}

// Adds the element even when the text is blank; AddIfNotBlank is the variant that leaves it out.
void AddCleaned(TXMLNode* Parent, const QString& Name, const QString& Text) { AddText(Parent, Name, CleanText(Text)); }

// Trimming serves the test alone: " Ann " is passed on with its spaces.
void AddIfNotBlank(TXMLNode* Parent, const QString& Name, const QString& Text) {
    if (!Text.trimmed().isEmpty()) AddCleaned(Parent, Name, Text);
}

void AddNumber(TXMLNode* Parent, const QString& Name, qint64 Value) { AddText(Parent, Name, QString::number(Value)); }

// Seconds and milliseconds are decoded but not written, so 09:30:45 goes out as hour 9, minute 30.
void AddDateParts(TXMLNode* Parent, const QString& Name, TDateTime Value) {
    int y, m, d, h, mi, s, ms;
    Value.DecodeDate(y, m, d);
    Value.DecodeTime(h, mi, s, ms);
    TXMLNode* node = Parent->AddChild(Name);
    AddNumber(node, QStringLiteral("year"), y);
    AddNumber(node, QStringLiteral("month"), m);
    AddNumber(node, QStringLiteral("day"), d);
    AddNumber(node, QStringLiteral("hour"), h);
    AddNumber(node, QStringLiteral("minute"), mi);
}

// The parts of a "starts", "ends" or "origTime" element while it is read.
struct TDateParts {
    // These defaults stand for parts the element leaves out. Month and day start at 1 because 0
    // would make no valid date.
    int Year = 1, Month = 1, Day = 1, Hour = 0, Minute = 0;
    void Reset() { *this = TDateParts(); }
    // Returns false for a name that is not a date part; the event reader relies on that to go on
    // and test for the closing tag of the date element.
    bool Take(QStringView Name, QStringView Content) {
        if (Name == u"year") Year = AnSToInt(Content, 1);
        else if (Name == u"month") Month = AnSToInt(Content, 1);
        else if (Name == u"day") Day = AnSToInt(Content, 1);
        else if (Name == u"hour") Hour = AnSToInt(Content, 0);
        else if (Name == u"minute") Minute = AnSToInt(Content, 0);
        else return false;
        return true;
    }
    // An impossible date or time raises EConvertError.
    TDateTime Compose() const { return TDateTime::Encode(Year, Month, Day, Hour, Minute, 0, 0); }
};

// Finds the item by address and destroys it, so the caller's pointer is dead afterwards. A pointer
// that is not in the list changes nothing, and the other items keep their order.
template <typename T>
void EraseItem(std::vector<std::unique_ptr<T>>& List, T* Item) {
    auto it = std::find_if(List.begin(), List.end(), [Item](const std::unique_ptr<T>& p) { return p.get() == Item; });
    if (it != List.end()) List.erase(it);
}

const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");

} // namespace

// -- TAnSRecord ---------------------------------------------------------------

TAnSRecord::TAnSRecord(TAndroidServer* Server) : FAnServer(Server) {}
// Defined here because the header only forward-declares TXMLDocument, and the unique_ptr holding
// it needs the complete type to destroy it.
TAnSRecord::~TAnSRecord() = default;

void TAnSRecord::LoadFromXML(const QString& Text) {
    TAnSXmlScanner S(Text);
    ReadElement(S, false);
}

// Replacing FXMLDoc frees the previous document, so nodes and document pointers from an earlier
// BuildXML become invalid. Root is pasted into the markup without escaping and must be a plain tag
// name, as the callers' literals are.
TXMLNode* TAnSRecord::NewDocument(const QString& Root, qint8 Operation, qint64 OpNum) {
    FXMLDoc = std::make_unique<TXMLDocument>();
    FXMLDoc->LoadFromXML(Declaration + u'<' + Root + QStringLiteral("/>"));
    TXMLNode* root = FXMLDoc->DocumentElement();
    // The value -1 means "leave out", so 0 is written like other numbers. These two elements come
    // before the record's own fields.
    if (OpNum != -1) AddNumber(root, QStringLiteral("opNum"), OpNum);
    if (Operation != -1) AddNumber(root, QStringLiteral("operation"), Operation);
    return root;
}

// Goes through BuildXML and so also replaces the document that an earlier BuildXML call returned.
QByteArray TAnSRecord::XML() {
    QString text = BuildXML()->SaveToXML();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8();
}

// -- TAnSContact --------------------------------------------------------------

TAnSContact::TAnSContact(TAndroidServer* Server) : TAnSRecord(Server) {}
TAnSContact::~TAnSContact() = default;

// Defines what VEXA_ANS_SUBLIST declares in the header; a new kind of sub-record needs a line in
// both places. The pointer from New stays owned by the list. It survives later additions, since
// growing the vector moves the unique_ptrs and not the objects, but it dies with Delete, Clear or
// a reload of the record.
#define VEXA_ANS_SUBLIST_IMPL(Class, Type, Single, Plural)                                                              \
    Type* Class::New##Single() {                                                                                        \
        F##Plural.push_back(std::make_unique<Type>());                                                                 \
        return F##Plural.back().get();                                                                                  \
    }                                                                                                                   \
    void Class::Delete##Single(Type* Item) { EraseItem(F##Plural, Item); }
// This line, for example, yields TAnSContact::NewEMail and TAnSContact::DeleteEMail, both working
// on FEMails.
VEXA_ANS_SUBLIST_IMPL(TAnSContact, TAnSEMail, EMail, EMails)
VEXA_ANS_SUBLIST_IMPL(TAnSContact, TAnSAddress, Address, Addresses)
VEXA_ANS_SUBLIST_IMPL(TAnSContact, TAnSPhone, Phone, Phones)
VEXA_ANS_SUBLIST_IMPL(TAnSContact, TAnSIM, IM, IMs)
VEXA_ANS_SUBLIST_IMPL(TAnSContact, TAnSURL, URL, URLs)
VEXA_ANS_SUBLIST_IMPL(TAnSContact, TAnSContactEvent, Event, Events)
VEXA_ANS_SUBLIST_IMPL(TAnSEvent, TAnSEAttendee, Attendee, Attendees)
VEXA_ANS_SUBLIST_IMPL(TAnSEvent, TAnSAlarm, Alarm, Alarms)
VEXA_ANS_SUBLIST_IMPL(TAnSEvent, TAnSExtProp, ExtProp, ExtProps)
#undef VEXA_ANS_SUBLIST_IMPL

QString TAnSContact::Title() const {
    // The display name is returned untrimmed. The fallback is trimmed because either half may be
    // empty: with only the last name "Lee" the join gives " Lee" and the result is "Lee". With all
    // names blank the title is empty.
    if (!DisplayName.trimmed().isEmpty()) return DisplayName;
    return (FirstName + u' ' + LastName).trimmed();
}

// Empties the data but leaves the updated, deleted and error marks and FDeleteRawOnly as they are.
// The sub-records are destroyed, while the groups are merely forgotten, since the server owns
// them.
void TAnSContact::Clear() {
    FGroups.clear();
    FEMails.clear();
    FAddresses.clear();
    FPhones.clear();
    FIMs.clear();
    FURLs.clear();
    FEvents.clear();
    Photo.clear();
    FID = 0;
    FContactVersion = 0;
    FContactID = 0;
    FirstName.clear(), LastName.clear(), MiddleName.clear(), Prefix.clear(), Suffix.clear(), NickName.clear();
    FirstNamePhonetic.clear(), LastNamePhonetic.clear(), MiddleNamePhonetic.clear();
    Organization.clear(), JobTitle.clear(), Department.clear(), Notes.clear(), DisplayName.clear();
    FAccountName.clear();
    FAccountType.clear();
}

// Works as a small state machine: sub tells which sub-record is open, and end tags are routed to
// that sub-record or, when none is open, to the contact's own fields. Elements with unknown names
// are ignored.
void TAnSContact::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    Clear();
    // The values double as indexes into SubNames and as the range of the loop below, so the enum,
    // the array and the bound 6 have to change together.
    enum TSub { None, SEMail, SAddress, SPhone, SIM, SURL, SEvent } sub = None;
    static const QString SubNames[] = {QString(), QStringLiteral("email"), QStringLiteral("address"),
                                       QStringLiteral("phone"), QStringLiteral("IM"), QStringLiteral("url"),
                                       QStringLiteral("contactEvent")};
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const TAnSXmlScanner::TPartType part = S.PartType();
        // Text parts can be skipped because the value is fetched through Content() when the end
        // tag arrives.
        if (part == TAnSXmlScanner::ptContent) continue;
        const QStringView name = S.Name();
        if (part == TAnSXmlScanner::ptStartTag || part == TAnSXmlScanner::ptEmptyTag) {
            // Without this test the start tag of an inner element such as "type" would find no
            // match below and set sub back to None, and the rest of the sub-record would be taken
            // for contact fields.
            if (sub != None) continue;
            TSub opened = None;
            // Names are compared whole, so wrappers such as "emails" match nothing and their
            // children are met as if they stood directly under the root.
            for (int i = 1; i <= 6; ++i)
                if (name == SubNames[i]) opened = TSub(i);
            switch (opened) {
            case SEMail: NewEMail(); break;
            case SAddress: NewAddress(); break;
            case SPhone: NewPhone(); break;
            case SIM: NewIM(); break;
            case SURL: NewURL(); break;
            case SEvent: NewEvent(); break;
            case None: break;
            }
            // An empty tag such as <email/> still adds a blank record but has no end tag of its
            // own to close it. Setting sub for it would swallow the elements that follow.
            if (part == TAnSXmlScanner::ptStartTag) sub = opened;
            continue;
        }
        const QString& v = S.Content();
        if (sub != None) {
            // The closing tag of the sub-record carries no value itself; it hands the following
            // end tags back to the contact.
            if (name == SubNames[sub]) {
                sub = None;
                continue;
            }
            const bool type = name == u"type";
            switch (sub) {
            case SEMail: {
                // back() is the record created at the start tag: sub is set only after the
                // matching New call, and no other record can be opened until it closes. The same
                // holds for the other cases.
                TAnSEMail* e = FEMails.back().get();
                if (type) e->FieldType = v;
                else if (name == u"value") e->Address = v;
                break;
            }
            case SAddress: {
                // Street and formatted text may span several lines, so these two have their line
                // breaks normalised and the single-line parts do not.
                TAnSAddress* a = FAddresses.back().get();
                if (type) a->FieldType = v;
                else if (name == u"streets") a->Street = NormalizeLineBreaks(v);
                else if (name == u"city") a->City = v;
                else if (name == u"state") a->State = v;
                else if (name == u"zip") a->ZIP = v;
                else if (name == u"country") a->Country = v;
                else if (name == u"formatted") a->Formatted = NormalizeLineBreaks(v);
                else if (name == u"poBox") a->POBox = v;
                else if (name == u"neighborhood") a->Neighborhood = v;
                break;
            }
            case SPhone: {
                TAnSPhone* p = FPhones.back().get();
                if (type) p->FieldType = v;
                else if (name == u"number") p->Number = v;
                break;
            }
            case SIM: {
                TAnSIM* m = FIMs.back().get();
                if (type) m->FieldType = v;
                else if (name == u"service") m->Service = v;
                else if (name == u"username") m->ID = v;
                break;
            }
            case SURL: {
                TAnSURL* u = FURLs.back().get();
                if (type) u->FieldType = v;
                else if (name == u"link") u->Link = v;
                break;
            }
            case SEvent: {
                TAnSContactEvent* c = FEvents.back().get();
                if (type) c->FieldType = v;
                else if (name == u"value") c->Date = v;
                break;
            }
            case None: break;
            }
            // Keeps parts of a sub-record away from the contact's fields; an "id" inside a phone,
            // say, must not overwrite FID.
            continue;
        }
        if (name == u"id") FID = AnSToInt(v, 0);
        else if (name == u"contactId") FContactID = AnSToInt(v, 0);
        else if (name == u"accountName") FAccountName = v;
        else if (name == u"accountType") FAccountType = v;
        else if (name == u"title") DisplayName = v;
        else if (name == u"firstName") FirstName = v;
        else if (name == u"lastName") LastName = v;
        else if (name == u"middleName") MiddleName = v;
        else if (name == u"prefix") Prefix = v;
        else if (name == u"suffix") Suffix = v;
        else if (name == u"nickname") NickName = v;
        else if (name == u"firstNamePhonetic") FirstNamePhonetic = v;
        else if (name == u"lastNamePhonetic") LastNamePhonetic = v;
        else if (name == u"middleNamePhonetic") MiddleNamePhonetic = v;
        else if (name == u"organization") Organization = v;
        else if (name == u"jobTitle") JobTitle = v;
        else if (name == u"department") Department = v;
        else if (name == u"note") Notes = NormalizeLineBreaks(v);
        else if (name == u"contactVersion") FContactVersion = AnSToInt(v, 0);
        else if (name == u"thumbnail") {
            // The decoder writes through the buffer straight into Photo, which Clear() has already
            // emptied.
            QBuffer buffer(&Photo);
            buffer.open(QIODevice::WriteOnly);
            Base64DecodeToStream(v.trimmed(), buffer);
        } else if (name == u"groupID") {
            // A group the server does not know is skipped and that membership is not kept.
            // AddToGroup drops repeated IDs.
            if (TAnSContGroup* g = FAnServer->ContGroupWithID(AnSToInt(v, 0))) AddToGroup(g);
        }
    }
}

// The account name, the account type and contactVersion are read from the phone but not written
// back. The returned document belongs to the contact.
TXMLDocument* TAnSContact::BuildXML(qint8 Operation, qint64 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("contact"), Operation, OpNum);
    // Zero means the contact has no phone identifier yet, the same rule as HasID().
    if (FID != 0) AddNumber(root, QStringLiteral("id"), FID);
    if (FContactID != 0) AddNumber(root, QStringLiteral("contactId"), FContactID);
    if (!Photo.isEmpty()) {
        QBuffer buffer(&Photo);
        buffer.open(QIODevice::ReadOnly);
        AddText(root, QStringLiteral("thumbnail"), Base64EncodeStreamText(buffer));
    }
    // A blank field produces no element at all, so an emptied field shows in the message only by
    // its absence.
    AddIfNotBlank(root, QStringLiteral("title"), DisplayName);
    AddIfNotBlank(root, QStringLiteral("firstName"), FirstName);
    AddIfNotBlank(root, QStringLiteral("lastName"), LastName);
    AddIfNotBlank(root, QStringLiteral("middleName"), MiddleName);
    AddIfNotBlank(root, QStringLiteral("prefix"), Prefix);
    AddIfNotBlank(root, QStringLiteral("suffix"), Suffix);
    AddIfNotBlank(root, QStringLiteral("nickname"), NickName);
    AddIfNotBlank(root, QStringLiteral("firstNamePhonetic"), FirstNamePhonetic);
    AddIfNotBlank(root, QStringLiteral("lastNamePhonetic"), LastNamePhonetic);
    AddIfNotBlank(root, QStringLiteral("middleNamePhonetic"), MiddleNamePhonetic);
    AddIfNotBlank(root, QStringLiteral("organization"), Organization);
    AddIfNotBlank(root, QStringLiteral("jobTitle"), JobTitle);
    AddIfNotBlank(root, QStringLiteral("department"), Department);
    AddIfNotBlank(root, QStringLiteral("note"), Notes);
    // The wrapper appears only when the list has entries. Inside an entry even blank fields are
    // written, unlike the contact's own fields.
    if (!FEMails.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("emails"));
        for (const auto& e : FEMails) {
            TXMLNode* n = list->AddChild(QStringLiteral("email"));
            AddCleaned(n, QStringLiteral("type"), e->FieldType);
            AddCleaned(n, QStringLiteral("value"), e->Address);
        }
    }
    if (!FAddresses.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("addresses"));
        for (const auto& a : FAddresses) {
            TXMLNode* n = list->AddChild(QStringLiteral("address"));
            AddCleaned(n, QStringLiteral("type"), a->FieldType);
            // Pairs each tag with a pointer to its field, so the strings are not copied; the
            // pointers are used only within this pass, while the address stays in place.
            const std::pair<const char*, const QString*> parts[] = {
                {"streets", &a->Street}, {"city", &a->City},   {"state", &a->State},          {"zip", &a->ZIP},
                {"country", &a->Country}, {"poBox", &a->POBox}, {"neighborhood", &a->Neighborhood}};
            bool written = false;
            for (const auto& [tag, value] : parts) {
                if (value->trimmed().isEmpty()) continue;
                AddCleaned(n, QString::fromLatin1(tag), *value);
                written = true;
            }
            // The formatted text is a fallback for addresses without any separate part. With city
            // "Rome" and formatted "Rome, Italy" only the city is sent; with the formatted text
            // alone, that is sent.
            if (!written) AddIfNotBlank(n, QStringLiteral("formatted"), a->Formatted);
        }
    }
    if (!FPhones.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("phones"));
        for (const auto& p : FPhones) {
            TXMLNode* n = list->AddChild(QStringLiteral("phone"));
            AddCleaned(n, QStringLiteral("type"), p->FieldType);
            AddCleaned(n, QStringLiteral("number"), p->Number);
        }
    }
    if (!FIMs.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("IMs"));
        for (const auto& m : FIMs) {
            TXMLNode* n = list->AddChild(QStringLiteral("IM"));
            AddCleaned(n, QStringLiteral("type"), m->FieldType);
            AddCleaned(n, QStringLiteral("service"), m->Service);
            AddCleaned(n, QStringLiteral("username"), m->ID);
        }
    }
    if (!FURLs.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("urls"));
        for (const auto& u : FURLs) {
            TXMLNode* n = list->AddChild(QStringLiteral("url"));
            AddCleaned(n, QStringLiteral("type"), u->FieldType);
            AddCleaned(n, QStringLiteral("link"), u->Link);
        }
    }
    if (!FEvents.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("contactEvents"));
        for (const auto& c : FEvents) {
            TXMLNode* n = list->AddChild(QStringLiteral("contactEvent"));
            AddCleaned(n, QStringLiteral("type"), c->FieldType);
            AddCleaned(n, QStringLiteral("value"), c->Date);
        }
    }
    // Memberships stand directly under the root, one element per group and without a wrapper, as
    // ReadElement takes them.
    for (TAnSContGroup* g : FGroups) AddNumber(root, QStringLiteral("groupID"), g->ID());
    return FXMLDoc.get();
}

// A contact marked deleted stays that way: Store does nothing, so the deletion is not turned back
// into an update. With Batch true only the marks are set and the caller has to run the store.
void TAnSContact::Store(bool Batch) {
    if (FDeleted) return;
    // Comes before the store so that the default group is among the memberships written. If the
    // server returns no default group, AddToGroup ignores the null.
    AddToDefaultGroup();
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStoreContacts(false);
}

// The marks are set before the server is called because the batch store works from them. A contact
// without an identifier is unknown to the phone, so outside a batch it is dropped locally and
// nothing is sent.
void TAnSContact::Delete(bool Batch, bool RawContactOnly) {
    FDeleted = true;
    FError = 0;
    FDeleteRawOnly = RawContactOnly;
    if (Batch) return;
    if (HasID()) FAnServer->BatchStoreContacts(false);
    else FAnServer->RemoveContact(this); // frees this
}

// Keeps FGroups free of nulls and duplicates, so BuildXML writes each group once.
void TAnSContact::AddToGroup(TAnSContGroup* Group) {
    if (!Group || IsInGroup(Group)) return;
    FGroups.push_back(Group);
}

void TAnSContact::RemoveFromGroup(TAnSContGroup* Group) {
    if (!Group) return;
    FGroups.erase(std::remove(FGroups.begin(), FGroups.end(), Group), FGroups.end());
}

// Null counts as a group the contact is already in, which makes a request to add it a no-op.
bool TAnSContact::IsInGroup(TAnSContGroup* Group) const {
    return !Group || std::find(FGroups.begin(), FGroups.end(), Group) != FGroups.end();
}

void TAnSContact::AddToDefaultGroup() { AddToGroup(FAnServer->DefaultContGroup()); }

// -- TAnSContGroup ------------------------------------------------------------

TAnSContGroup::TAnSContGroup(TAndroidServer* Server) : TAnSRecord(Server) {}

// The element is flat, so end tags are enough. An empty tag such as <notes/> can be skipped
// because the field was cleared above.
void TAnSContGroup::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    FID = 0;
    FSystemID.clear();
    Name.clear();
    Notes.clear();
    FAccountName.clear();
    FAccountType.clear();
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QStringView name = S.Name();
        const QString& v = S.Content();
        if (name == u"id") FID = AnSToInt(v, 0);
        else if (name == u"name") Name = v;
        else if (name == u"accountName") FAccountName = v;
        else if (name == u"accountType") FAccountType = v;
        else if (name == u"notes") Notes = NormalizeLineBreaks(v);
        else if (name == u"systemId") FSystemID = v;
    }
}

// The name is written even when blank, the notes only when there are some. The system ID and the
// account are read but not sent back.
TXMLDocument* TAnSContGroup::BuildXML(qint8 Operation, qint64 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("group"), Operation, OpNum);
    if (FID != 0) AddNumber(root, QStringLiteral("id"), FID);
    AddCleaned(root, QStringLiteral("name"), Name);
    AddIfNotBlank(root, QStringLiteral("notes"), Notes);
    return FXMLDoc.get();
}

// Groups have no store of their own; outside a batch this also runs the store for contacts already
// marked.
void TAnSContGroup::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStoreContacts(false);
}

void TAnSContGroup::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    // Without an identifier there is nothing to delete on the phone, so the group just leaves the
    // server's list and must not be used afterwards.
    if (HasID()) FAnServer->BatchStoreContacts(false);
    else FAnServer->RemoveContGroup(this);
}

// -- TAnSCalendar -------------------------------------------------------------

TAnSCalendar::TAnSCalendar(TAndroidServer* Server) : TAnSRecord(Server) {}

// Unlike the other records' readers, this one also resets the updated and deleted marks, so
// reading a calendar drops a pending store or deletion. A calendar read without a colour gets 0,
// not the 0xFFFFFF of a new object.
void TAnSCalendar::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    FID.clear();
    Title.clear();
    FReadOnlyCalendar = false;
    FReadOnlyContent = false;
    FUpdated = false;
    FDeleted = false;
    Color = 0;
    FAccountName.clear();
    FAccountType.clear();
    int r = 0, g = 0, b = 0;
    // Clamping keeps one component from spilling into the next when they are packed: "300" becomes
    // 255 and "-5" becomes 0.
    auto byte = [](QStringView v) { return std::clamp(AnSToInt(v, 0), 0, 255); };
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const QStringView name = S.Name();
        // Starts the three components afresh, so one missing from the element counts as 0.
        if (S.PartType() == TAnSXmlScanner::ptStartTag && name == u"color") r = g = b = 0;
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        // The components close before "color" does, so the packed value is made at its end tag: r
        // 255, g 128, b 0 give 255 + 256 * 128 + 0 = 33023. Content is read-only only for the
        // exact text "0" and the calendar only for "1"; other or missing values mean not
        // read-only.
        const QString& v = S.Content();
        if (name == u"id") FID = v;
        else if (name == u"title") Title = v;
        else if (name == u"accountName") FAccountName = v;
        else if (name == u"accountType") FAccountType = v;
        else if (name == u"allowsContentModifications") FReadOnlyContent = v == u"0";
        else if (name == u"immutable") FReadOnlyCalendar = v == u"1";
        else if (name == u"r") r = byte(v);
        else if (name == u"g") g = byte(v);
        else if (name == u"b") b = byte(v);
        else if (name == u"color") Color = quint32(r + 256 * g + 65536 * b);
    }
}

TXMLDocument* TAnSCalendar::BuildXML(qint8 Operation, qint64 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("calendar"), Operation, OpNum);
    if (!FID.isEmpty()) AddText(root, QStringLiteral("id"), FID);
    AddCleaned(root, QStringLiteral("title"), Title);
    // Undoes the packing done by ReadElement: 33023 splits into r 255, g 128, b 0. The read-only
    // flags are not sent.
    TXMLNode* color = root->AddChild(QStringLiteral("color"));
    AddNumber(color, QStringLiteral("r"), Color & 0xFF);
    AddNumber(color, QStringLiteral("g"), (Color >> 8) & 0xFF);
    AddNumber(color, QStringLiteral("b"), (Color >> 16) & 0xFF);
    return FXMLDoc.get();
}

void TAnSCalendar::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStoreCalendars(false);
}

void TAnSCalendar::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (HasID()) {
        FAnServer->BatchStoreCalendars(false);
        return;
    }
    // Runs backwards because deleting an event can take it out of the list, and the events still
    // to be visited then keep their indexes.
    for (qsizetype i = FAnServer->EventsCount() - 1; i >= 0; --i) {
        // Delete on an event with an identifier runs a whole batch store, so the list may shrink
        // by more than one. If it goes from 5 entries to 2 at index 4, indexes 3 and 2 are passed
        // over.
        if (i >= FAnServer->EventsCount()) continue;
        TAnSEvent* e = FAnServer->GetEvent(i);
        if (e->Calendar() == this) e->Delete(false);
    }
    // Comes last because the events hold plain pointers to this calendar. The calendar must not be
    // used after this call.
    FAnServer->RemoveCalendar(this);
}

// -- TAnSEvent ----------------------------------------------------------------

TAnSEvent::TAnSEvent(TAndroidServer* Server) : TAnSRecord(Server) {}
TAnSEvent::~TAnSEvent() = default;

// The pointer is not owned. Calendar() can still return null for an event that was just created or
// was read without a "calendarId".
void TAnSEvent::SetCalendar(TAnSCalendar* Value) {
    if (!Value) throw EVexaError(QStringLiteral("Can not set calendar field to null"));
    FCalendar = Value;
}

// Clears the event's data and then fills it much as the contact reader does, but leaves the
// updated, deleted and error marks alone. If a date raises, the event is left partly filled.
void TAnSEvent::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    FCalendar = nullptr;
    FID.clear();
    Title.clear(), Location.clear(), Notes.clear();
    AllDay = false;
    StartTime = EndTime = TDateTime();
    FOriginalID.clear();
    FOriginalTime = TDateTime();
    FOriginalAllDay = false;
    Availability = seaBusy;
    AccessLevel = salDefault;
    FOrganizer.clear();
    RecurrenceRule.clear();
    FAccountName.clear();
    FAccountType.clear();
    Status = sesTentative;
    FAttendees.clear();
    FAlarms.clear();
    FExtProps.clear();

    // One state serves all three date elements, since the name of the closing tag tells which time
    // the collected parts belong to.
    enum TSub { None, SAttendee, SAlarm, SExtProp, SDate } sub = None;
    TDateParts parts;
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const TAnSXmlScanner::TPartType part = S.PartType();
        if (part == TAnSXmlScanner::ptContent) continue;
        const QStringView name = S.Name();
        if (part == TAnSXmlScanner::ptStartTag || part == TAnSXmlScanner::ptEmptyTag) {
            if (sub != None) continue;
            const bool open = part == TAnSXmlScanner::ptStartTag;
            // The record is created first and sub is set after it. An empty tag adds a record with
            // default values and leaves no state open.
            if (name == u"attendee") NewAttendee(), sub = open ? SAttendee : None;
            else if (name == u"alarm") NewAlarm(), sub = open ? SAlarm : None;
            else if (name == u"extProp") NewExtProp(), sub = open ? SExtProp : None;
            else if (name == u"starts" || name == u"ends" || name == u"origTime") {
                // The parts are shared by the three dates. Without the reset, an "ends" that lacks
                // its minute would take over the minute of "starts".
                parts.Reset();
                // An empty date element has no parts to wait for and is composed at once from the
                // defaults, giving 1 January of year 1, 00:00.
                if (open) sub = SDate;
                else if (name == u"starts") StartTime = parts.Compose();
                else if (name == u"ends") EndTime = parts.Compose();
                else FOriginalTime = parts.Compose();
            }
            continue;
        }
        const QString& v = S.Content();
        // The continue in each case moves the outer loop on, so sub-record values do not reach the
        // event's fields. This matters for "status", which both an attendee and the event have.
        switch (sub) {
        case SAttendee: {
            // The counts given to ToEnum equal the number of enumerators in the header. A new
            // enumerator needs a higher count here, or it would be read as 0.
            TAnSEAttendee* a = FAttendees.back().get();
            if (name == u"attendee") sub = None;
            else if (name == u"name") a->Name = v;
            else if (name == u"email") a->Email = v;
            else if (name == u"relation") a->Relation = ToEnum<TAnSAttendeeRelation>(v, 5);
            else if (name == u"status") a->Status = ToEnum<TAnSAttendeeStatus>(v, 5);
            else if (name == u"type") a->AttType = ToEnum<TAnSAttendeeType>(v, 4);
            continue;
        }
        case SAlarm: {
            TAnSAlarm* a = FAlarms.back().get();
            if (name == u"alarm") sub = None;
            else if (name == u"minutes") a->Minutes = AnSToInt(v, 0);
            else if (name == u"method") a->Method = ToEnum<TAnSAlarmMethod>(v, 4);
            continue;
        }
        case SExtProp: {
            TAnSExtProp* p = FExtProps.back().get();
            if (name == u"extProp") sub = None;
            else if (name == u"name") p->Name = v;
            else if (name == u"value") p->Value = v;
            continue;
        }
        case SDate:
            // Parts are tried first, then the closing tags. An unknown element inside a date
            // leaves the state as it is, and a value such as month 13 makes Compose raise out of
            // this method.
            if (parts.Take(name, v)) continue;
            if (name == u"starts") StartTime = parts.Compose();
            else if (name == u"ends") EndTime = parts.Compose();
            else if (name == u"origTime") FOriginalTime = parts.Compose();
            else continue;
            sub = None;
            continue;
        case None: break;
        }
        if (name == u"id") FID = v;
        else if (name == u"accountName") FAccountName = v;
        else if (name == u"accountType") FAccountType = v;
        else if (name == u"title") Title = v;
        else if (name == u"location") Location = v;
        else if (name == u"organizer") FOrganizer = v;
        else if (name == u"rrule") RecurrenceRule = v;
        else if (name == u"origId") FOriginalID = v;
        else if (name == u"notes") Notes = NormalizeLineBreaks(v);
        else if (name == u"allDay") AllDay = v == u"1";
        else if (name == u"origAllDay") FOriginalAllDay = v == u"1";
        else if (name == u"availability") Availability = ToEnum<TAnSEventAvailability>(v, 3);
        else if (name == u"accessLevel") AccessLevel = ToEnum<TAnSEventAccessLevel>(v, 4);
        else if (name == u"status") Status = ToEnum<TAnSEventStatus>(v, 3);
        else if (name == u"calendarId") FCalendar = FAnServer->CalendarWithID(v);
    }
    // Conversion waits until the whole element is read because the flag may follow the times;
    // BuildXML itself writes "origAllDay" after "origTime". All-day dates are not shifted: at
    // UTC-5, midnight on 1 May would turn into 19:00 on 30 April.
    if (!AllDay) {
        StartTime = UTCToLocal(StartTime);
        EndTime = UTCToLocal(EndTime);
    }
    // The original time follows its own flag, since a changed occurrence may be timed while the
    // series is all-day, or the other way round.
    if (!FOriginalAllDay) FOriginalTime = UTCToLocal(FOriginalTime);
}

// Mirrors ReadElement: timed events go out in UTC, so 10:00 local at UTC+2 is written as hour 8,
// and all-day dates go out as they stand. The organizer and the account are read but not written.
TXMLDocument* TAnSEvent::BuildXML(qint8 Operation, qint64 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("event"), Operation, OpNum);
    if (!FID.isEmpty()) AddText(root, QStringLiteral("id"), FID);
    AddCleaned(root, QStringLiteral("title"), Title);
    AddIfNotBlank(root, QStringLiteral("location"), Location);
    AddIfNotBlank(root, QStringLiteral("notes"), Notes);
    AddText(root, QStringLiteral("allDay"), AllDay ? QStringLiteral("1") : QStringLiteral("0"));
    if (!RecurrenceRule.trimmed().isEmpty()) AddText(root, QStringLiteral("rrule"), RecurrenceRule);
    // Present only for a changed occurrence of a series. The flag is left out when false, which is
    // what ReadElement assumes without it.
    if (!FOriginalID.trimmed().isEmpty()) {
        AddText(root, QStringLiteral("origId"), FOriginalID);
        AddDateParts(root, QStringLiteral("origTime"), FOriginalAllDay ? FOriginalTime : LocalToUTC(FOriginalTime));
        if (FOriginalAllDay) AddText(root, QStringLiteral("origAllDay"), QStringLiteral("1"));
    }
    AddDateParts(root, QStringLiteral("starts"), AllDay ? StartTime : LocalToUTC(StartTime));
    AddDateParts(root, QStringLiteral("ends"), AllDay ? EndTime : LocalToUTC(EndTime));
    // The identifier is fetched at build time, so a calendar that received its ID after being
    // assigned to the event is still named correctly.
    if (FCalendar) AddText(root, QStringLiteral("calendarId"), FCalendar->ID());
    // Enums travel as their numeric values, so reordering the enumerators in the header would
    // change what is exchanged with the phone.
    AddNumber(root, QStringLiteral("availability"), Availability);
    AddNumber(root, QStringLiteral("accessLevel"), AccessLevel);
    AddNumber(root, QStringLiteral("status"), Status);
    // Alarms, attendees and extended properties stand directly under the root, without the list
    // wrappers used for contacts.
    for (const auto& a : FAlarms) {
        TXMLNode* n = root->AddChild(QStringLiteral("alarm"));
        AddNumber(n, QStringLiteral("minutes"), a->Minutes);
        AddNumber(n, QStringLiteral("method"), a->Method);
    }
    for (const auto& a : FAttendees) {
        TXMLNode* n = root->AddChild(QStringLiteral("attendee"));
        AddCleaned(n, QStringLiteral("name"), a->Name);
        AddCleaned(n, QStringLiteral("email"), a->Email);
        AddNumber(n, QStringLiteral("relation"), a->Relation);
        AddNumber(n, QStringLiteral("status"), a->Status);
        AddNumber(n, QStringLiteral("type"), a->AttType);
    }
    for (const auto& p : FExtProps) {
        TXMLNode* n = root->AddChild(QStringLiteral("extProp"));
        AddCleaned(n, QStringLiteral("name"), p->Name);
        AddCleaned(n, QStringLiteral("value"), p->Value);
    }
    return FXMLDoc.get();
}

void TAnSEvent::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStoreCalendars(false);
}

// Outside a batch the event may leave the server's list during this call, which the loop in
// TAnSCalendar::Delete allows for.
void TAnSEvent::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (HasID()) FAnServer->BatchStoreCalendars(false);
    else FAnServer->RemoveEvent(this);
}

// The recurrence rule is not copied, so the exception does not repeat, and neither is the ID, so
// it counts as new to the phone. The account fields are not carried over either.
std::unique_ptr<TAnSEvent> TAnSEvent::MakeExceptionFor(TDateTime DateTime) const {
    auto e = std::make_unique<TAnSEvent>(FAnServer);
    e->Title = Title;
    e->Location = Location;
    e->Notes = Notes;
    e->AllDay = AllDay;
    e->Availability = Availability;
    e->AccessLevel = AccessLevel;
    e->FOrganizer = FOrganizer;
    e->Status = Status;
    e->FCalendar = FCalendar;
    // Copies the values into new objects, so later changes to the exception's alarms, attendees or
    // properties leave the series untouched.
    for (const auto& a : FAlarms) *e->NewAlarm() = *a;
    for (const auto& a : FAttendees) *e->NewAttendee() = *a;
    for (const auto& p : FExtProps) *e->NewExtProp() = *p;
    e->StartTime = DateTime;
    // Keeps the length of the series' event. Times count in days, so 10:00 to 11:30 is 0.0625,
    // which is added to the new start.
    e->EndTime = TDateTime(double(DateTime) + (double(EndTime) - double(StartTime)));
    // Ties the exception to its series, so this event needs its phone ID first: with an empty FID,
    // BuildXML leaves out "origId" and the original time.
    e->FOriginalID = FID;
    // Records which occurrence is replaced. It stays at DateTime even if the caller later moves
    // StartTime.
    e->FOriginalTime = DateTime;
    e->FOriginalAllDay = AllDay;
    return e;
}
