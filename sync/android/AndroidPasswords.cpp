#include "sync/android/AndroidPasswords.h"

#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

namespace {

// What the cipher writes: pairs of hexadecimal digits. Anything else
// would decipher to noise.
bool PassCipherTextValid(const QString& Text) {
    const QStringView t = QStringView(Text).trimmed();
    if (t.size() % 2 != 0) return false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))) return false;
    }
    return true;
}

} // namespace

// -- TAnSPassGroup ------------------------------------------------------------

TAnSPassGroup::TAnSPassGroup(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) { FID = NewRandomID(); }
TAnSPassGroup::~TAnSPassGroup() = default;

std::unique_ptr<TAnSPassGroup> TAnSPassGroup::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSPassGroup>(new TAnSPassGroup(Server));
}

TAnSPassGroup* TAnSPassGroup::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSPassGroup* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}

void TAnSPassGroup::SetPasswordIDs(const QStringList& Value) {
    if (Value == FPasswordIDs) return;
    FPasswordIDs = Value;
    MembersChanged();
}

bool TAnSPassGroup::AddPasswordID(const QString& ID) {
    if (FPasswordIDs.contains(ID)) return false;
    FPasswordIDs << ID;
    MembersChanged();
    return true;
}

bool TAnSPassGroup::RemovePasswordID(const QString& ID) {
    if (FPasswordIDs.removeAll(ID) == 0) return false;
    MembersChanged();
    return true;
}

void TAnSPassGroup::ClearPasswordIDs() {
    if (FPasswordIDs.isEmpty()) return;
    FPasswordIDs.clear();
    MembersChanged();
}

TXMLDocument* TAnSPassGroup::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(ElementName(), Operation, OpNum);
    AnSAddNumber(root, QStringLiteral("id"), FID);
    AnSAddNumber(root, QStringLiteral("index"), FIndex);
    AnSAddCleaned(root, QStringLiteral("name"), FTitle);
    if (FParentID != 0) AnSAddNumber(root, QStringLiteral("parentId"), FParentID);
    AnSAddText(root, QStringLiteral("passwordIDs"), AnSCommaText(FPasswordIDs));
    return FXMLDoc.get();
}

void TAnSPassGroup::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FTitle.clear();
    FParentID = 0;
    FPasswordIDs.clear();
    FDeleted = false;
    // What the reading did to the members is no change of the PC's, also
    // when it fails half-way.
    struct TClear {
        bool& Updated;
        ~TClear() { Updated = false; }
    } clear{FUpdated};
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QStringView name = S.Name();
        const QString& v = S.Content();
        if (name == u"id") SetID(AnSToInt64(v, -1));
        else if (name == u"index") FIndex = AnSToInt(v, 0);
        else if (name == u"name") FTitle = v;
        else if (name == u"parentId") FParentID = AnSToInt64(v, 0);
        else if (name == u"passwordIDs") SetPasswordIDs(AnSReadCommaText(v));
        else if (name == u"lastModified") FUpdatedTime = ReadChangeStamp(v, true);
    }
}

void TAnSPassGroup::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaBaseItem::TakeContents(Source);
    auto& s = static_cast<TAnSPassGroup&>(Source);
    FPasswordIDs = std::move(s.FPasswordIDs);
    FParentID = s.FParentID;
    FUpdated = false;
}

void TAnSPassGroup::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afPasswords, false);
}

void TAnSPassGroup::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afPasswords, false);
}

// -- TAnSPassword -------------------------------------------------------------

TAnSPassword::TAnSPassword(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
TAnSPassword::~TAnSPassword() = default;

std::unique_ptr<TAnSPassword> TAnSPassword::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSPassword>(new TAnSPassword(Server));
}

TAnSPassword* TAnSPassword::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSPassword* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}

void TAnSPassword::AddToGroup(TAnSPassGroup* Group) {
    if (Group) Group->AddPasswordID(QString::number(FID));
}

bool TAnSPassword::IsInGroup(const TAnSPassGroup* Group) const {
    return Group && Group->PasswordIDs().contains(QString::number(FID));
}

qint32 TAnSPassword::GroupsCount() const {
    if (!FAnServer) return 0;
    const TAnSItemList& groups = FAnServer->List(akPassGroup);
    qint32 n = 0;
    for (qsizetype i = 0; i < groups.Count(); ++i) n += IsInGroup(groups.Get<TAnSPassGroup>(i)) ? 1 : 0;
    return n;
}

void TAnSPassword::RemoveFromAllGroups() {
    if (!FAnServer) return;
    const QString key = QString::number(FID);
    const TAnSItemList& groups = FAnServer->List(akPassGroup);
    for (qsizetype i = 0; i < groups.Count(); ++i) groups.Get<TAnSPassGroup>(i)->RemovePasswordID(key);
}

TXMLDocument* TAnSPassword::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(ElementName(), Operation, OpNum);
    AnSAddNumber(root, QStringLiteral("id"), FID);
    AnSAddNumber(root, QStringLiteral("index"), FIndex);
    AnSAddCleaned(root, QStringLiteral("title"), FTitle);
    const QString& key = FAnServer->MasterPassword();
    const auto secret = [&](const QString& Name, const QString& Value) {
        if (!AnSBlank(Value)) AnSAddCleaned(root, Name, FAnServer->Encrypt(key, Value));
    };
    secret(QStringLiteral("username"), FUsername);
    secret(QStringLiteral("password"), FPassword);
    secret(QStringLiteral("url"), FURL);
    secret(QStringLiteral("notes"), FNotes);
    FAdditionalFields.WriteXML(root, QStringLiteral("additionalFields"), QStringLiteral("additionalField"));
    if (!FAttachmentIDs.isEmpty()) AnSAddText(root, QStringLiteral("attachmentIDs"), AnSCommaText(FAttachmentIDs));
    if (!AnSBlank(FTags)) AnSAddText(root, QStringLiteral("tags"), FTags);
    return FXMLDoc.get();
}

void TAnSPassword::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FTitle.clear();
    FUsername.clear();
    FPassword.clear();
    FURL.clear();
    FNotes.clear();
    FAdditionalFields.Clear();
    FAttachmentIDs.clear();
    FTags.clear();
    FUpdated = FDeleted = false;
    // The first field that does not decipher; the message fails once the
    // element is read, so that the log can name the record.
    QString bad;
    const auto decipher = [this, &bad](QStringView Name, const QString& Value) {
        if (!PassCipherTextValid(Value)) {
            if (bad.isEmpty()) bad = Name.toString();
            return QString();
        }
        return FAnServer ? FAnServer->Decrypt(FAnServer->MasterPassword(), Value.trimmed()) : QString();
    };
    TAnSVexaField* field = nullptr;
    // The record's own element is also named "password": only a deeper one is the value.
    int depth = InsideRoot ? 1 : 0;
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const QStringView name = S.Name();
        if (S.PartType() == TAnSXmlScanner::ptStartTag) {
            ++depth;
            if (name == u"additionalField") field = FAdditionalFields.New();
            continue;
        }
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QString& v = S.Content();
        if (field && name == u"type") field->FieldType = AnSToInt64(v, 0);
        else if (field && name == u"value") field->Value = v;
        else if (name == u"additionalField") field = nullptr;
        else if (name == u"id") {
            if (!field) SetID(AnSToInt64(v, -1));
        } else if (name == u"index") FIndex = AnSToInt(v, 0);
        else if (name == u"title") FTitle = FromUTF8(TrimUTF8(ToUTF8(v)));
        else if (name == u"username") FUsername = decipher(name, v);
        else if (name == u"password") {
            if (depth > 1) FPassword = decipher(name, v);
        } else if (name == u"url") FURL = decipher(name, v);
        else if (name == u"notes") FNotes = AnSWithCRLF(decipher(name, v));
        else if (name == u"attachmentIDs") FAttachmentIDs = AnSReadCommaText(v);
        else if (name == u"tags") FTags = v;
        else if (name == u"lastModified") FUpdatedTime = ReadChangeStamp(v, true);
        --depth;
    }
    if (!bad.isEmpty()) {
        // The record and the field, never the text.
        const QString why = QStringLiteral("The field \"%1\" of the password entry %2 does not decipher").arg(bad).arg(FID);
        if (FAnServer) FAnServer->LogOut(why);
        throw EConvertError(why);
    }
}

void TAnSPassword::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaItem::TakeContents(Source);
    auto& s = static_cast<TAnSPassword&>(Source);
    FNotes = std::move(s.FNotes);
    FPassword = std::move(s.FPassword);
    FURL = std::move(s.FURL);
    FUsername = std::move(s.FUsername);
    std::swap(FAdditionalFields, s.FAdditionalFields);
}

void TAnSPassword::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afPasswords, false);
}

void TAnSPassword::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afPasswords, false);
}
