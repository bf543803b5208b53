#include "sync/android/AndroidTasks.h"

#include "sync/android/AndroidServerExt.h"

TAnSTaskList::TAnSTaskList(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) {}
std::unique_ptr<TAnSTaskList> TAnSTaskList::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSTaskList>(new TAnSTaskList(Server));
}
TAnSTaskList* TAnSTaskList::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSTaskList* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}
void TAnSTaskList::SetIndex(qint32 Value) { FIndex = Value; }
TXMLDocument* TAnSTaskList::BuildXML(quint8 Operation, qint32 OpNum) {
    NewDocument(ElementName(), Operation, OpNum);
    return FXMLDoc.get();
}
void TAnSTaskList::ReadElement(TAnSXmlScanner&, bool) {}
void TAnSTaskList::Store(bool) {}
void TAnSTaskList::Delete(bool) {}

TAnSTask::TAnSTask(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
TAnSTask::~TAnSTask() = default;
std::unique_ptr<TAnSTask> TAnSTask::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSTask>(new TAnSTask(Server));
}
TAnSTask* TAnSTask::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSTask* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}
void TAnSTask::SetRepeatInfo(TAnSRepeatInfo* Value) {
    if (Value != FRepeatInfo.get()) FRepeatInfo.reset(Value);
}
TXMLDocument* TAnSTask::BuildXML(quint8 Operation, qint32 OpNum) {
    NewDocument(ElementName(), Operation, OpNum);
    return FXMLDoc.get();
}
void TAnSTask::ReadElement(TAnSXmlScanner&, bool) {}
void TAnSTask::Store(bool) {}
void TAnSTask::Delete(bool) {}
void TAnSTask::TakeContents(TAnSVexaBaseItem& Source) { TAnSVexaItem::TakeContents(Source); }
