/*
 * Turns contact and contact group records into the XML elements exchanged with the phone, and back
 * again. BuildXML writes the fields into a document that the record owns; ReadElement resets the
 * record and then fills it from what the scanner meets. Create gives a new record to the server's
 * lists, while NewDetached leaves it with the caller. Store and Delete set marks on the record and
 * run BatchStore at once unless the caller is collecting a batch. Membership is kept in the
 * groups, as contact identifiers in text form, so a contact's membership methods search and change
 * the groups.
 */
#include "sync/android/AndroidVexaContact.h"

#include "core/platform/VexaError.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/ItemID.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

#include <QBuffer>

namespace {

TXMLNode* AddText(TXMLNode* Parent, const QString& Name, const QString& Text) {
    TXMLNode* node = Parent->AddChild(Name);
    node->SetText(Text);
    return node;
}

void AddNumber(TXMLNode* Parent, const QString& Name, qint64 Value) { AddText(Parent, Name, QString::number(Value)); }

// Control characters count as blank along with the space, so a text of tabs and line breaks is
// blank, while a no-break space (code 160) is content. An empty text is blank too.
bool Blank(const QString& Text) {
    for (QChar c : Text)
        if (c.unicode() > 32) return false;
    return true;
}

// A blank text gives no element at all. ReadElement clears its fields before reading, so the
// missing element comes back as an empty text.
void AddOptional(TXMLNode* Parent, const QString& Name, const QString& Text) {
    if (!Blank(Text)) AddText(Parent, Name, CleanText(Text));
}

// Brings mixed line ends to CR LF. The pairs must be folded to LF first: otherwise the CR of a
// pair would become a second LF and one line break would turn into two. "a CR LF b CR c" ends as
// "a CR LF b CR LF c".
QString WithCRLF(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

// String-list comma text: entries with a blank, a comma or a quote are quoted.
QString CommaText(const QStringList& List) {
    QStringList parts;
    for (const QString& e : List) {
        // An empty entry is quoted as well, because ReadCommaText skips bare gaps between commas.
        // The three entries 12, a b and an empty one give 12,"a b","".
        if (e.contains(u' ') || e.contains(u',') || e.contains(u'"') || e.isEmpty())
            parts << u'"' + QString(e).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        else
            parts << e;
    }
    return parts.join(u',');
}

// Reads the form CommaText writes. Blanks separate entries just as commas do, and runs of
// separators yield nothing: "7,, 8" gives 7 and 8. A quoted entry may hold blanks and commas and
// may be empty; if its closing quote is missing, it runs to the end of the text.
QStringList ReadCommaText(const QString& Text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        while (i < n && (Text[i] == u',' || Text[i].unicode() <= 32)) ++i;
        if (i >= n) break;
        QString entry;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    // A doubled quote inside a quoted entry stands for one quote, so "c""d" is
                    // read as c"d. A single one closes the entry.
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += Text[i++];
            }
        } else {
            while (i < n && Text[i] != u',' && Text[i].unicode() > 32) entry += Text[i++];
        }
        out << entry;
    }
    return out;
}

QString Base64Text(const QByteArray& Data) {
    QBuffer b;
    b.setData(Data);
    b.open(QIODevice::ReadOnly);
    return Base64EncodeStreamText(b);
}

// Throws EConvertError on undecodable text. Called from ReadElement, this ends the reading midway,
// with the elements read so far already in the record.
QByteArray FromBase64(const QString& Text) {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    if (!Base64DecodeToStream(Text, b)) throw EConvertError(QStringLiteral("Invalid Base64 data of a picture"));
    return b.data();
}

} // namespace

// -- TAnSVexaContGroup --------------------------------------------------------

TAnSVexaContGroup::TAnSVexaContGroup(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) { FID = NewRandomID(); }
TAnSVexaContGroup::~TAnSVexaContGroup() = default;

// Uses plain new because the constructor is protected and std::make_unique could not reach it. The
// caller owns the record, which is in no server list yet.
std::unique_ptr<TAnSVexaContGroup> TAnSVexaContGroup::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSVexaContGroup>(new TAnSVexaContGroup(Server));
}

TAnSVexaContGroup* TAnSVexaContGroup::Create(TAndroidServerExt* Server) {
    auto g = NewDetached(Server);
    // The pointer must be taken before the move, which leaves g empty. From AddRecord on the
    // server owns the record, and the returned pointer is only borrowed.
    TAnSVexaContGroup* raw = g.get();
    raw->FIndex = Server->AddRecord(std::move(g));
    return raw;
}

// An equal list returns early and so does not mark the group updated. The comparison includes the
// order: 1,2 replaced by 2,1 counts as a change.
void TAnSVexaContGroup::SetContactIDs(const QStringList& Value) {
    if (Value == FContactIDs) return;
    FContactIDs = Value;
    MembersChanged();
}

// Keeps an identifier from being entered twice; false means it was there already and the group
// stays unmarked.
bool TAnSVexaContGroup::AddContactID(const QString& ID) {
    if (FContactIDs.contains(ID)) return false;
    FContactIDs << ID;
    MembersChanged();
    return true;
}

bool TAnSVexaContGroup::RemoveContactID(const QString& ID) {
    if (FContactIDs.removeAll(ID) == 0) return false;
    MembersChanged();
    return true;
}

// The returned document belongs to the record (FXMLDoc), so the caller must not delete it.
TXMLDocument* TAnSVexaContGroup::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("group"), Operation, OpNum);
    AddNumber(root, QStringLiteral("id"), FID);
    AddNumber(root, QStringLiteral("index"), FIndex);
    AddText(root, QStringLiteral("name"), CleanText(FTitle));
    AddOptional(root, QStringLiteral("notes"), FNotes);
    // A top-level group sends no parentId, and ReadElement's reset to 0 gives the same meaning on
    // the way back.
    if (FParentID != 0) AddNumber(root, QStringLiteral("parentId"), FParentID);
    AddText(root, QStringLiteral("contactIDs"), CommaText(FContactIDs));
    if (!FThumbnail.isEmpty()) AddText(root, QStringLiteral("thumbnail"), Base64Text(FThumbnail));
    return FXMLDoc.get();
}

void TAnSVexaContGroup::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    // The reset comes first because elements may be missing: whatever the phone leaves out must
    // not keep the value of an earlier reading. A group without an id element stays at -1.
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FTitle.clear();
    FNotes.clear();
    FParentID = 0;
    FThumbnail.clear();
    FContactIDs.clear();
    FDeleted = false;
    // Whatever the reading did to the members is no change of the PC's.
    struct TClear {
        bool& Updated;
        // Runs when the method is left, also through the exception FromBase64 throws for a bad
        // picture. It is needed since SetContactIDs below sets FUpdated, which would mark the
        // group as changed on the PC.
        ~TClear() { Updated = false; }
    } clear{FUpdated};
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        // Values are taken at the end tag, when the element's text has been read in full.
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QStringView name = S.Name();
        const QString& v = S.Content();
        if (name == u"id") SetID(AnSToInt64(v, -1));
        else if (name == u"index") FIndex = AnSToInt(v, 0);
        else if (name == u"name") FTitle = v;
        else if (name == u"notes") FNotes = WithCRLF(v);
        else if (name == u"parentId") FParentID = AnSToInt64(v, 0);
        else if (name == u"contactIDs") SetContactIDs(ReadCommaText(v));
        else if (name == u"thumbnail") FThumbnail = FromBase64(v);
        else if (name == u"lastChanged") FUpdatedTime = ReadChangeStamp(v);
    }
}

// Empties Source rather than copying it, so Source should be dropped afterwards. It must be a
// group as well, because the cast does not check. FUpdated is cleared since the contents taken
// over are not a change still to be sent.
void TAnSVexaContGroup::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaBaseItem::TakeContents(Source);
    auto& s = static_cast<TAnSVexaContGroup&>(Source);
    FNotes = std::move(s.FNotes);
    FThumbnail = std::move(s.FThumbnail);
    FContactIDs = std::move(s.FContactIDs);
    FParentID = s.FParentID;
    FUpdated = false;
}

void TAnSVexaContGroup::Store(bool Batch) {
    // A record marked for deletion stays that way; a later Store cannot turn it back into an
    // update.
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    // Groups and contacts go out under the same afVexaContacts flag. With Batch set, nothing is
    // sent here and the caller has to run BatchStore itself.
    if (!Batch) FAnServer->BatchStore(afVexaContacts, false);
}

void TAnSVexaContGroup::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (!Batch && FID != 0) FAnServer->BatchStore(afVexaContacts, false);
}

// -- TAnSVexaContact ----------------------------------------------------------

TAnSVexaContact::TAnSVexaContact(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
TAnSVexaContact::~TAnSVexaContact() = default;

std::unique_ptr<TAnSVexaContact> TAnSVexaContact::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSVexaContact>(new TAnSVexaContact(Server));
}

TAnSVexaContact* TAnSVexaContact::Create(TAndroidServerExt* Server) {
    auto c = NewDetached(Server);
    TAnSVexaContact* raw = c.get();
    raw->FIndex = Server->AddRecord(std::move(c));
    return raw;
}

// Section 3, the addresses, cannot be returned here because their list has another element type.
// It gives null like an unknown section, so callers must test the result.
TAnSEntryList<TAnSVexaField>* TAnSVexaContact::EntryList(int Section) {
    switch (Section) {
    case 1: return &FPhones;
    case 2: return &FInternetFields;
    case 4: return &FAdditionalFields;
    default: return nullptr;
    }
}

// Enters the identifier the contact has at this moment, as text. The contact needs its final FID
// before it is added, as the group's entry is a separate string. A null group is ignored.
void TAnSVexaContact::AddToGroup(TAnSVexaContGroup* Group) {
    if (Group) Group->AddContactID(QString::number(FID));
}

bool TAnSVexaContact::IsInGroup(const TAnSVexaContGroup* Group) const {
    return Group && Group->ContactIDs().contains(QString::number(FID));
}

// Walks through the server's groups, as the contact keeps no list of its own. A group counts once
// even if it names the contact twice; without a server the result is 0.
qint32 TAnSVexaContact::GroupsCount() const {
    if (!FAnServer) return 0;
    const TAnSItemList& groups = FAnServer->List(akVexaContGroup);
    qint32 n = 0;
    for (qsizetype i = 0; i < groups.Count(); ++i) n += IsInGroup(groups.Get<TAnSVexaContGroup>(i)) ? 1 : 0;
    return n;
}

// Only groups that held the contact are marked updated, since RemoveContactID leaves the others
// alone. The marks still have to go out with a batch.
void TAnSVexaContact::RemoveFromAllGroups() {
    if (!FAnServer) return;
    const QString key = QString::number(FID);
    const TAnSItemList& groups = FAnServer->List(akVexaContGroup);
    for (qsizetype i = 0; i < groups.Count(); ++i) groups.Get<TAnSVexaContGroup>(i)->RemoveContactID(key);
}

TXMLDocument* TAnSVexaContact::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("contact"), Operation, OpNum);
    AddNumber(root, QStringLiteral("id"), FID);
    AddNumber(root, QStringLiteral("index"), FIndex);
    AddOptional(root, QStringLiteral("firstName"), FFirstName);
    AddOptional(root, QStringLiteral("lastName"), FLastName);
    AddOptional(root, QStringLiteral("middleName"), FMiddleName);
    AddOptional(root, QStringLiteral("nickName"), FNickName);
    AddOptional(root, QStringLiteral("company"), FCompany);
    AddOptional(root, QStringLiteral("notes"), FNotes);
    if (!FThumbnail.isEmpty()) AddText(root, QStringLiteral("thumbnail"), Base64Text(FThumbnail));
    // Serves the three lists whose entries are a type and one value. An empty list writes no
    // element, but an entry with an empty value is still written, so its type is kept.
    const auto writeList = [&](const TAnSEntryList<TAnSVexaField>& List, const QString& ListName, const QString& ItemName) {
        if (List.Count() == 0) return;
        TXMLNode* list = root->AddChild(ListName);
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TXMLNode* item = list->AddChild(ItemName);
            AddNumber(item, QStringLiteral("type"), List.Get(i)->FieldType);
            AddText(item, QStringLiteral("value"), CleanText(List.Get(i)->Value));
        }
    };
    writeList(FPhones, QStringLiteral("phones"), QStringLiteral("phone"));
    writeList(FInternetFields, QStringLiteral("internetFields"), QStringLiteral("internetField"));
    // Addresses need their own loop because they carry named parts instead of one value. Blank
    // parts are left out, while the type is written even for an address without parts.
    if (FAddresses.Count() > 0) {
        TXMLNode* list = root->AddChild(QStringLiteral("addresses"));
        for (qsizetype i = 0; i < FAddresses.Count(); ++i) {
            const TAnSVexaAddressField* a = FAddresses.Get(i);
            TXMLNode* item = list->AddChild(QStringLiteral("address"));
            AddNumber(item, QStringLiteral("type"), a->FieldType);
            AddOptional(item, QStringLiteral("street"), a->Street);
            AddOptional(item, QStringLiteral("city"), a->City);
            AddOptional(item, QStringLiteral("state"), a->State);
            AddOptional(item, QStringLiteral("zip"), a->ZIP);
            AddOptional(item, QStringLiteral("country"), a->Country);
        }
    }
    writeList(FAdditionalFields, QStringLiteral("additionalFields"), QStringLiteral("additionalField"));
    if (!FAttachmentIDs.isEmpty()) AddText(root, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
    if (!Blank(FTags)) AddText(root, QStringLiteral("tags"), FTags);
    return FXMLDoc.get();
}

// Works on both tag kinds: a start tag adds an entry to its list and keeps it open, the end tags
// inside fill it, and the entry's own end tag closes it. For a phone with type 2 and value 123,
// "phone" adds the entry, "type" and "value" set it, and the closing "phone" resets the pointer.
void TAnSVexaContact::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    FPhones.Clear();
    FInternetFields.Clear();
    FAddresses.Clear();
    FAdditionalFields.Clear();
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FFirstName.clear();
    FLastName.clear();
    FMiddleName.clear();
    FNickName.clear();
    FCompany.clear();
    FNotes.clear();
    FThumbnail.clear();
    FAttachmentIDs.clear();
    FTags.clear();
    FUpdated = FDeleted = false;
    // The open entry of each list.
    TAnSVexaField* phone = nullptr;
    // These pointers stay valid while their list grows, because the list holds each entry through
    // its own unique_ptr.
    TAnSVexaField* internet = nullptr;
    TAnSVexaAddressField* address = nullptr;
    TAnSVexaField* additional = nullptr;
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const QStringView name = S.Name();
        if (S.PartType() == TAnSXmlScanner::ptStartTag) {
            if (name == u"phone") phone = FPhones.New();
            else if (name == u"internetField") internet = FInternetFields.New();
            else if (name == u"address") address = FAddresses.New();
            else if (name == u"additionalField") additional = FAdditionalFields.New();
            continue;
        }
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QString& v = S.Content();
        // The three plain kinds share the tag names "type" and "value", so the entry now open
        // decides where they go. Addresses are kept apart for their different fields.
        TAnSVexaField* open = phone ? phone : internet ? internet : additional;
        if (name == u"phone") phone = nullptr;
        else if (name == u"internetField") internet = nullptr;
        else if (name == u"address") address = nullptr;
        else if (name == u"additionalField") additional = nullptr;
        else if (name == u"id") {
            // An id inside an open entry is passed over, as it would otherwise replace the
            // contact's own identifier. The same holds for index below.
            if (!open && !address) SetID(AnSToInt64(v, -1));
        } else if (name == u"index") {
            if (!open && !address) FIndex = AnSToInt(v, 0);
        } else if (name == u"type") {
            // An open address comes first; a type outside any entry is dropped.
            if (address) address->FieldType = AnSToInt64(v, 0);
            else if (open) open->FieldType = AnSToInt64(v, 0);
        } else if (name == u"value") {
            if (open) open->Value = v;
        } else if (address && name == u"street") address->Street = WithCRLF(v);
        else if (address && name == u"city") address->City = v;
        else if (address && name == u"state") address->State = v;
        else if (address && name == u"zip") address->ZIP = v;
        else if (address && name == u"country") address->Country = v;
        else if (name == u"firstName") FFirstName = v;
        else if (name == u"lastName") FLastName = v;
        else if (name == u"middleName") FMiddleName = v;
        else if (name == u"nickName") FNickName = v;
        else if (name == u"company") FCompany = v;
        else if (name == u"notes") FNotes = WithCRLF(v);
        else if (name == u"thumbnail") FThumbnail = FromBase64(v);
        else if (name == u"lastChanged") FUpdatedTime = ReadChangeStamp(v);
        else if (name == u"attachmentIDs") FAttachmentIDs = ReadCommaText(v);
        else if (name == u"tags") FTags = v;
    }
}

// Source must be a contact, since the cast does not check it, and it is left without its own
// contents.
void TAnSVexaContact::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaItem::TakeContents(Source);
    auto& s = static_cast<TAnSVexaContact&>(Source);
    FLastName = std::move(s.FLastName);
    FNotes = std::move(s.FNotes);
    FCompany = std::move(s.FCompany);
    FMiddleName = std::move(s.FMiddleName);
    FFirstName = std::move(s.FFirstName);
    FThumbnail = std::move(s.FThumbnail);
    // The lists are exchanged, so this record's former entries now belong to Source and die with
    // it. Entry pointers fetched earlier must not be used beyond that.
    std::swap(FPhones, s.FPhones);
    std::swap(FInternetFields, s.FInternetFields);
    std::swap(FAddresses, s.FAddresses);
    std::swap(FAdditionalFields, s.FAdditionalFields);
    FNickName = std::move(s.FNickName);
}

// Does nothing for a contact marked for deletion. Otherwise it sets the update mark and clears the
// last error, so that the record enters the next batch afresh.
void TAnSVexaContact::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afVexaContacts, false);
}

void TAnSVexaContact::Delete(bool Batch, bool) {
    FDeleted = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afVexaContacts, false);
}
