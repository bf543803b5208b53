#include "sync/iphone/iPSContact.h"

#include "core/utils/XMLDocument.h"
#include "sync/iphone/iPSXml_p.h"
#include "sync/iphone/iPhoneServer.h"

#include <algorithm>

using namespace ipsxml;

namespace {

} // namespace

TiPSContact::TiPSContact(TiPhoneServer* Server) : FiPServer(Server) {}
TiPSContact::~TiPSContact() = default;

TiPSEMail* TiPSContact::NewEMail() { return AppendNew(FEMails); }
TiPSAddress* TiPSContact::NewAddress() { return AppendNew(FAddresses); }
TiPSDate* TiPSContact::NewDate() { return AppendNew(FDates); }
TiPSPhone* TiPSContact::NewPhone() { return AppendNew(FPhones); }
TiPSIM* TiPSContact::NewIM() { return AppendNew(FIMs); }
TiPSURL* TiPSContact::NewURL() { return AppendNew(FURLs); }
void TiPSContact::DeleteEMail(TiPSEMail* Entry) { EraseEntry(FEMails, Entry); }
void TiPSContact::DeleteAddress(TiPSAddress* Entry) { EraseEntry(FAddresses, Entry); }
void TiPSContact::DeleteDate(TiPSDate* Entry) { EraseEntry(FDates, Entry); }
void TiPSContact::DeletePhone(TiPSPhone* Entry) { EraseEntry(FPhones, Entry); }
void TiPSContact::DeleteIM(TiPSIM* Entry) { EraseEntry(FIMs, Entry); }
void TiPSContact::DeleteURL(TiPSURL* Entry) { EraseEntry(FURLs, Entry); }

QString TiPSContact::Title() const {
    if (NotBlank(FDisplayName)) return FDisplayName;
    return (FFirstName + QLatin1Char(' ') + FLastName).trimmed();
}

bool TiPSContact::IsInGroup(const TiPSContGroup* Group) const {
    return !Group || std::find(FGroups.begin(), FGroups.end(), Group) != FGroups.end();
}

void TiPSContact::AddToGroup(TiPSContGroup* Group) {
    if (!IsInGroup(Group)) FGroups.push_back(Group);
}

void TiPSContact::RemoveFromGroup(const TiPSContGroup* Group) {
    if (!Group) return;
    FGroups.erase(std::remove(FGroups.begin(), FGroups.end(), Group), FGroups.end());
}

void TiPSContact::LoadFromNode(TXMLNode* Node) {
    FGroups.clear();
    FID = 0;
    FCreated = FUpdatedTime = FBirthday = TDateTime();
    FDisplayName.clear();
    for (QString* field : {&FFirstName, &FLastName, &FMiddleName, &FPrefix, &FSuffix, &FNickName, &FFirstNamePhonetic,
                           &FLastNamePhonetic, &FMiddleNamePhonetic, &FOrganization, &FJobTitle, &FDepartment, &FNotes})
        field->clear();
    ClearEMails();
    ClearAddresses();
    ClearDates();
    ClearPhones();
    ClearIMs();
    ClearURLs();

    // The names keep their lengths, so that most comparisons end there.
    struct TTextField {
        QLatin1String Name;
        QString TiPSContact::*Field;
    };
    static const TTextField texts[] = {
        {QLatin1String("title"), &TiPSContact::FDisplayName},
        {QLatin1String("firstName"), &TiPSContact::FFirstName},
        {QLatin1String("lastName"), &TiPSContact::FLastName},
        {QLatin1String("middleName"), &TiPSContact::FMiddleName},
        {QLatin1String("prefix"), &TiPSContact::FPrefix},
        {QLatin1String("suffix"), &TiPSContact::FSuffix},
        {QLatin1String("nickname"), &TiPSContact::FNickName},
        {QLatin1String("firstNamePhonetic"), &TiPSContact::FFirstNamePhonetic},
        {QLatin1String("lastNamePhonetic"), &TiPSContact::FLastNamePhonetic},
        {QLatin1String("middleNamePhonetic"), &TiPSContact::FMiddleNamePhonetic},
        {QLatin1String("organization"), &TiPSContact::FOrganization},
        {QLatin1String("jobTitle"), &TiPSContact::FJobTitle},
        {QLatin1String("department"), &TiPSContact::FDepartment},
    };
    const TDateTime offset = FiPServer ? FiPServer->TimeDiff() : TDateTime();
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        for (const TTextField& t : texts)
            if (name == t.Name) {
                this->*t.Field = child->Text();
                return;
            }
        if (name == QLatin1String("recordId")) FID = ToInt(child->Text());
        else if (name == QLatin1String("note")) FNotes = NormalizeLineBreaks(child->Text());
        else if (name == QLatin1String("birthday")) {
            const int year = Child(child, QStringLiteral("year")) ? ChildInt(child, QStringLiteral("year")) : 1;
            FBirthday = TDateTime::EncodeDate(year, ChildInt(child, QStringLiteral("month")), ChildInt(child, QStringLiteral("day")));
        } else if (name == QLatin1String("emails")) {
            ForEachElement(child, [&](TXMLNode* e) {
                TiPSEMail* m = NewEMail();
                m->FieldType = ChildText(e, QStringLiteral("type"));
                m->Address = ChildText(e, QStringLiteral("value"));
            });
        } else if (name == QLatin1String("addresses")) {
            ForEachElement(child, [&](TXMLNode* e) {
                TiPSAddress* a = NewAddress();
                a->FieldType = ChildText(e, QStringLiteral("type"));
                a->Street = NormalizeLineBreaks(ChildText(e, QStringLiteral("streets")));
                a->City = ChildText(e, QStringLiteral("city"));
                a->State = ChildText(e, QStringLiteral("state"));
                a->ZIP = ChildText(e, QStringLiteral("zip"));
                a->Country = ChildText(e, QStringLiteral("country"));
            });
        } else if (name == QLatin1String("dates")) {
            ForEachElement(child, [&](TXMLNode* e) {
                TiPSDate* d = NewDate();
                d->FieldType = ChildText(e, QStringLiteral("type"));
                d->Year = Child(e, QStringLiteral("year")) ? ChildInt(e, QStringLiteral("year")) : 1;
                d->Month = ChildInt(e, QStringLiteral("month"));
                d->Day = ChildInt(e, QStringLiteral("day"));
            });
        } else if (name == QLatin1String("phones")) {
            ForEachElement(child, [&](TXMLNode* e) {
                TiPSPhone* p = NewPhone();
                p->FieldType = ChildText(e, QStringLiteral("type"));
                p->Number = ChildText(e, QStringLiteral("number"));
            });
        } else if (name == QLatin1String("IMs")) {
            ForEachElement(child, [&](TXMLNode* e) {
                TiPSIM* m = NewIM();
                m->FieldType = ChildText(e, QStringLiteral("type"));
                m->Service = ChildText(e, QStringLiteral("service"));
                m->ID = ChildText(e, QStringLiteral("username"));
            });
        } else if (name == QLatin1String("urls")) {
            ForEachElement(child, [&](TXMLNode* e) {
                TiPSURL* u = NewURL();
                u->FieldType = ChildText(e, QStringLiteral("type"));
                u->Link = ChildText(e, QStringLiteral("link"));
            });
        } else if (name == QLatin1String("dateCreated")) FCreated = ReadStamp(child, offset);
        else if (name == QLatin1String("dateModified")) FUpdatedTime = ReadStamp(child, offset);
        else if (name == QLatin1String("groupID")) {
            const qint32 id = ToInt(child->Text());
            if (FiPServer) AddToGroup(FiPServer->ContGroupWithID(id));
        }
    });
}

QString TiPSContact::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("contact"));
    TXMLNode* root = doc.DocumentElement();
    if (FID != 0) AddInt(root, QStringLiteral("recordId"), FID);
    const std::pair<const char*, const QString*> texts[] = {
        {"title", &FDisplayName},
        {"firstName", &FFirstName},
        {"lastName", &FLastName},
        {"middleName", &FMiddleName},
        {"prefix", &FPrefix},
        {"suffix", &FSuffix},
        {"nickname", &FNickName},
        {"firstNamePhonetic", &FFirstNamePhonetic},
        {"lastNamePhonetic", &FLastNamePhonetic},
        {"middleNamePhonetic", &FMiddleNamePhonetic},
        {"organization", &FOrganization},
        {"jobTitle", &FJobTitle},
        {"department", &FDepartment},
        {"note", &FNotes},
    };
    for (const auto& [name, value] : texts)
        if (NotBlank(*value)) AddText(root, QLatin1String(name), *value);
    auto addDate = [](TXMLNode* parent, int year, int month, int day) {
        if (year > 1) AddInt(parent, QStringLiteral("year"), year);
        AddInt(parent, QStringLiteral("month"), month);
        AddInt(parent, QStringLiteral("day"), day);
    };
    if (!FBirthday.IsEmpty()) {
        int y = 0, m = 0, d = 0;
        FBirthday.DecodeDate(y, m, d);
        addDate(root->AddChild(QStringLiteral("birthday")), y, m, d);
    }
    if (!FEMails.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("emails"));
        for (const auto& e : FEMails) {
            TXMLNode* n = list->AddChild(QStringLiteral("email"));
            AddText(n, QStringLiteral("type"), e->FieldType);
            AddText(n, QStringLiteral("value"), e->Address);
        }
    }
    if (!FAddresses.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("addresses"));
        for (const auto& a : FAddresses) {
            TXMLNode* n = list->AddChild(QStringLiteral("address"));
            AddText(n, QStringLiteral("type"), a->FieldType);
            const std::pair<const char*, const QString*> parts[] = {
                {"streets", &a->Street}, {"city", &a->City}, {"state", &a->State}, {"zip", &a->ZIP}, {"country", &a->Country}};
            for (const auto& [name, value] : parts)
                if (NotBlank(*value)) AddText(n, QLatin1String(name), *value);
        }
    }
    if (!FDates.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("dates"));
        for (const auto& d : FDates) {
            TXMLNode* n = list->AddChild(QStringLiteral("date"));
            AddText(n, QStringLiteral("type"), d->FieldType);
            addDate(n, d->Year, d->Month, d->Day);
        }
    }
    if (!FPhones.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("phones"));
        for (const auto& p : FPhones) {
            TXMLNode* n = list->AddChild(QStringLiteral("phone"));
            AddText(n, QStringLiteral("type"), p->FieldType);
            AddText(n, QStringLiteral("number"), p->Number);
        }
    }
    if (!FIMs.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("IMs"));
        for (const auto& m : FIMs) {
            TXMLNode* n = list->AddChild(QStringLiteral("IM"));
            AddText(n, QStringLiteral("type"), m->FieldType);
            AddText(n, QStringLiteral("service"), m->Service);
            AddText(n, QStringLiteral("username"), m->ID);
        }
    }
    if (!FURLs.empty()) {
        TXMLNode* list = root->AddChild(QStringLiteral("urls"));
        for (const auto& u : FURLs) {
            TXMLNode* n = list->AddChild(QStringLiteral("url"));
            AddText(n, QStringLiteral("type"), u->FieldType);
            AddText(n, QStringLiteral("link"), u->Link);
        }
    }
    for (const TiPSContGroup* g : FGroups) AddInt(root, QStringLiteral("groupID"), g->ID());
    return Finish(doc);
}

void TiPSContact::Store(bool Batch) {
    if (FDeleted) return;
    FUpdatedTime = TDateTime::Now();
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStoreContacts(false);
}

void TiPSContact::Delete(bool Batch) {
    FUpdatedTime = TDateTime::Now();
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (FID != 0) FiPServer->BatchStoreContacts(false);
    else FiPServer->RemoveContact(this);
}

void TiPSContGroup::LoadFromNode(TXMLNode* Node) {
    FID = 0;
    FName.clear();
    ForEachElement(Node, [&](TXMLNode* child) {
        if (child->NodeName() == QLatin1String("id")) FID = ToInt(child->Text());
        else if (child->NodeName() == QLatin1String("name")) FName = child->Text();
    });
}

QString TiPSContGroup::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("group"));
    TXMLNode* root = doc.DocumentElement();
    if (FID != 0) AddInt(root, QStringLiteral("id"), FID);
    AddText(root, QStringLiteral("name"), FName);
    return Finish(doc);
}

void TiPSContGroup::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStoreContacts(false);
}

void TiPSContGroup::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (FID != 0) FiPServer->BatchStoreContacts(false);
    else FiPServer->RemoveContGroup(this);
}
