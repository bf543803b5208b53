#include "sync/android/AndroidNotes.h"

#include "core/utils/ItemID.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"

TAnSNoteTree::TAnSNoteTree(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) {}
std::unique_ptr<TAnSNoteTree> TAnSNoteTree::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSNoteTree>(new TAnSNoteTree(Server));
}
TAnSNoteTree* TAnSNoteTree::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSNoteTree* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}
void TAnSNoteTree::SetIndex(qint32 Value) { FIndex = Value; }
TXMLDocument* TAnSNoteTree::BuildXML(quint8 Operation, qint32 OpNum) {
    NewDocument(ElementName(), Operation, OpNum);
    return FXMLDoc.get();
}
void TAnSNoteTree::ReadElement(TAnSXmlScanner&, bool) {}
void TAnSNoteTree::Store(bool) {}
void TAnSNoteTree::Delete(bool) {}

TAnSNoteImage::TAnSNoteImage() : FID(NewRandomID()) {}
TAnSNoteImage::~TAnSNoteImage() = default;

TAnSNoteSheet::TAnSNoteSheet(TAnSNote* Note) : FID(NewRandomID()), FNote(Note) {}
TAnSNoteSheet::~TAnSNoteSheet() = default;
TAnSNoteImage* TAnSNoteSheet::NewImage() {
    FImages.push_back(std::make_unique<TAnSNoteImage>());
    return FImages.back().get();
}
TAnSNoteImage* TAnSNoteSheet::ImageWithID(qint64) const { return nullptr; }
qint32 TAnSNoteSheet::GetSize() const { return 0; }
void TAnSNoteSheet::Delete() {}
std::unique_ptr<TXMLDocument> TAnSNoteSheet::BuildXML(quint8, qint64) const { return std::make_unique<TXMLDocument>(); }

TAnSNote::TAnSNote(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
TAnSNote::~TAnSNote() = default;
std::unique_ptr<TAnSNote> TAnSNote::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSNote>(new TAnSNote(Server));
}
TAnSNote* TAnSNote::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSNote* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}
TAnSNoteSheet* TAnSNote::GetSheet(qsizetype Index) const { return FSheets.at(size_t(Index)).get(); }
TAnSNoteSheet* TAnSNote::CreateSheet(qsizetype, const QString&, const QString&) { return nullptr; }
TAnSNoteSheet* TAnSNote::UpdateSheet(qsizetype, const QString&, const QString&) { return nullptr; }
void TAnSNote::DeleteSheet(qsizetype) {}
void TAnSNote::MoveSheet(qsizetype, qsizetype) {}
void TAnSNote::MoveSheetToNote(qsizetype, TAnSNote*, qsizetype) {}
qsizetype TAnSNote::IndexOfSheetWithID(qint64) const { return -1; }
qsizetype TAnSNote::IndexOfSheet(const TAnSNoteSheet*) const { return -1; }
void TAnSNote::RemoveSheet(TAnSNoteSheet*) {}
void TAnSNote::CheckSheetIndex(qsizetype) const {}
TXMLDocument* TAnSNote::BuildXML(quint8 Operation, qint32 OpNum) {
    NewDocument(ElementName(), Operation, OpNum);
    return FXMLDoc.get();
}
void TAnSNote::ReadElement(TAnSXmlScanner&, bool) {}
void TAnSNote::Store(bool) {}
void TAnSNote::Delete(bool) {}
void TAnSNote::TakeContents(TAnSVexaBaseItem& Source) { TAnSVexaItem::TakeContents(Source); }

void ReadSheetContent(TAndroidServerExt&, const QString&) {}
