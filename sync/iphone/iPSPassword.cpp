#include "sync/iphone/iPSPassword.h"

#include "core/utils/XMLDocument.h"
#include "sync/iphone/iPSXml_p.h"
#include "sync/iphone/iPhoneServerExt.h"

using namespace ipsxml;

// ---- group ---------------------------------------------------------------------

TiPSPassGroup::TiPSPassGroup(TiPhoneServerExt* Server) : FiPServer(Server), FUpdatedTime(TDateTime::Now()) {}

int TiPSPassGroup::GetLevel() const {
    int level = 0;
    const qsizetype bound = FiPServer ? FiPServer->PassGroupsCount() + 1 : 1 << 20;
    for (const TiPSPassGroup* p = FParent; p && level <= bound; p = p->FParent) ++level;
    return level;
}

void TiPSPassGroup::SetParent(TiPSPassGroup* Value) {
    for (const TiPSPassGroup* p = Value; p; p = p->FParent)
        if (p == this) {
            Value = nullptr;
            break;
        }
    FParent = Value;
    FParentRef.clear();
}

void TiPSPassGroup::LoadFromNode(TXMLNode* Node) {
    FID.clear();
    FTitle.clear();
    FParent = nullptr;
    FParentRef.clear();
    FUpdatedTime = TDateTime::Now();
    FRefsPending = true;
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        if (name == QLatin1String("recordId")) FID = child->Text();
        else if (name == QLatin1String("parentId")) FParentRef = child->Text();
        else if (name == QLatin1String("title")) FTitle = FiPServer->Decrypt(child->Text());
        else if (name == QLatin1String("updated")) FUpdatedTime = ReadStamp(child, FiPServer->TimeDiff());
    });
}

QString TiPSPassGroup::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("passwordGroup"));
    TXMLNode* root = doc.DocumentElement();
    if (!FID.isEmpty()) AddText(root, QStringLiteral("recordId"), FID);
    AddText(root, QStringLiteral("title"), FiPServer->Encrypt(FTitle));
    if (FParent) AddText(root, QStringLiteral("parentId"), FParent->ID());
    return Finish(doc);
}

void TiPSPassGroup::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStorePasswords(false);
}

void TiPSPassGroup::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (!FID.isEmpty()) {
        FiPServer->BatchStorePasswords(false);
        return;
    }
    for (qsizetype i = FiPServer->PasswordsCount() - 1; i >= 0; --i) {
        if (i >= FiPServer->PasswordsCount()) continue;
        TiPSPassword* entry = FiPServer->GetPassword(i);
        if (entry->Group() == this) entry->Delete(false);
    }
    FiPServer->RemovePassGroup(this);
}

// ---- entry ---------------------------------------------------------------------

TiPSPassword::TiPSPassword(TiPhoneServerExt* Server) : FiPServer(Server), FUpdatedTime(TDateTime::Now()) {}

void TiPSPassword::LoadFromNode(TXMLNode* Node) {
    FID.clear();
    FTitle.clear();
    FPassword.clear();
    FUsername.clear();
    FURL.clear();
    FNotes.clear();
    FGroup = nullptr;
    FGroupRef.clear();
    FUpdatedTime = TDateTime::Now();
    FRefsPending = true;
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        if (name == QLatin1String("recordId")) FID = child->Text();
        else if (name == QLatin1String("groupId")) FGroupRef = child->Text();
        else if (name == QLatin1String("title")) FTitle = FiPServer->Decrypt(child->Text());
        else if (name == QLatin1String("password")) FPassword = FiPServer->Decrypt(child->Text());
        else if (name == QLatin1String("username")) FUsername = FiPServer->Decrypt(child->Text());
        else if (name == QLatin1String("url")) FURL = FiPServer->Decrypt(child->Text());
        else if (name == QLatin1String("notes")) FNotes = FiPServer->Decrypt(child->Text());
        else if (name == QLatin1String("updated")) FUpdatedTime = ReadStamp(child, FiPServer->TimeDiff());
    });
}

QString TiPSPassword::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("password"));
    TXMLNode* root = doc.DocumentElement();
    if (!FID.isEmpty()) AddText(root, QStringLiteral("recordId"), FID);
    AddText(root, QStringLiteral("title"), FiPServer->Encrypt(FTitle));
    if (FGroup) AddText(root, QStringLiteral("groupId"), FGroup->ID());
    // Written whenever not empty, blanks too: the app keeps them as typed.
    if (!FNotes.isEmpty()) AddText(root, QStringLiteral("notes"), FiPServer->Encrypt(FNotes));
    if (!FPassword.isEmpty()) AddText(root, QStringLiteral("password"), FiPServer->Encrypt(FPassword));
    if (!FUsername.isEmpty()) AddText(root, QStringLiteral("username"), FiPServer->Encrypt(FUsername));
    if (!FURL.isEmpty()) AddText(root, QStringLiteral("url"), FiPServer->Encrypt(FURL));
    return Finish(doc);
}

void TiPSPassword::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStorePasswords(false);
}

void TiPSPassword::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (!FID.isEmpty()) FiPServer->BatchStorePasswords(false);
    else FiPServer->RemovePassword(this);
}
