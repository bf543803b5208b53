#include "sync/android/AndroidPasswords.h"

#include "sync/android/AndroidServerExt.h"

TAnSPassGroup::TAnSPassGroup(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) {}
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
void TAnSPassGroup::SetPasswordIDs(const QStringList& Value) { FPasswordIDs = Value; }
bool TAnSPassGroup::AddPasswordID(const QString&) { return false; }
bool TAnSPassGroup::RemovePasswordID(const QString&) { return false; }
void TAnSPassGroup::ClearPasswordIDs() {}
TXMLDocument* TAnSPassGroup::BuildXML(quint8 Operation, qint32 OpNum) {
    NewDocument(ElementName(), Operation, OpNum);
    return FXMLDoc.get();
}
void TAnSPassGroup::ReadElement(TAnSXmlScanner&, bool) {}
void TAnSPassGroup::Store(bool) {}
void TAnSPassGroup::Delete(bool) {}
void TAnSPassGroup::TakeContents(TAnSVexaBaseItem& Source) { TAnSVexaBaseItem::TakeContents(Source); }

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
void TAnSPassword::AddToGroup(TAnSPassGroup*) {}
bool TAnSPassword::IsInGroup(const TAnSPassGroup*) const { return false; }
qint32 TAnSPassword::GroupsCount() const { return 0; }
void TAnSPassword::RemoveFromAllGroups() {}
TXMLDocument* TAnSPassword::BuildXML(quint8 Operation, qint32 OpNum) {
    NewDocument(ElementName(), Operation, OpNum);
    return FXMLDoc.get();
}
void TAnSPassword::ReadElement(TAnSXmlScanner&, bool) {}
void TAnSPassword::Store(bool) {}
void TAnSPassword::Delete(bool) {}
void TAnSPassword::TakeContents(TAnSVexaBaseItem& Source) { TAnSVexaItem::TakeContents(Source); }
