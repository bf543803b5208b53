#include "sync/iphone/iPSTask.h"

#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "sync/iphone/iPSXml_p.h"
#include "sync/iphone/iPhoneServerExt.h"

using namespace ipsxml;

namespace {

TDateTime ReadDate(TXMLNode* Node) {
    return TDateTime::EncodeDate(ChildInt(Node, QStringLiteral("year")), ChildInt(Node, QStringLiteral("month")),
                                 ChildInt(Node, QStringLiteral("day")));
}

void WriteDate(TXMLNode* Parent, const QString& Name, TDateTime Date) {
    int y = 0, m = 0, d = 0;
    Date.DecodeDate(y, m, d);
    TXMLNode* node = Parent->AddChild(Name);
    AddInt(node, QStringLiteral("year"), y);
    AddInt(node, QStringLiteral("month"), m);
    AddInt(node, QStringLiteral("day"), d);
}

} // namespace

// ---- task list -----------------------------------------------------------------

void TiPSTaskList::LoadFromNode(TXMLNode* Node) {
    FID.clear();
    FTitle.clear();
    FUpdatedTime = TDateTime::Now();
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        if (name == QLatin1String("recordId")) FID = child->Text();
        else if (name == QLatin1String("title")) FTitle = child->Text();
        else if (name == QLatin1String("updated")) FUpdatedTime = ReadStamp(child, FiPServer->TimeDiff());
    });
}

QString TiPSTaskList::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("taskList"));
    TXMLNode* root = doc.DocumentElement();
    if (!FID.isEmpty()) AddText(root, QStringLiteral("recordId"), FID);
    AddText(root, QStringLiteral("title"), FTitle);
    return Finish(doc);
}

void TiPSTaskList::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStoreTasks(false);
}

void TiPSTaskList::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (!FID.isEmpty()) {
        FiPServer->BatchStoreTasks(false);
        return;
    }
    // Never sent: its tasks go first, from the last to the first.
    for (qsizetype i = FiPServer->TasksCount() - 1; i >= 0; --i) {
        if (i >= FiPServer->TasksCount()) continue;
        TiPSTask* task = FiPServer->GetTask(i);
        if (task->List() == this) task->Delete(false);
    }
    FiPServer->RemoveTaskList(this);
}

// ---- task ----------------------------------------------------------------------

int TiPSTask::GetLevel() const {
    // Parent chains are kept free of loops; the bound only guards a chain
    // built around the setters.
    int level = 0;
    const qsizetype bound = FiPServer ? FiPServer->TasksCount() + 1 : 1 << 20;
    for (const TiPSTask* p = FParent; p && level <= bound; p = p->FParent) ++level;
    return level;
}

void TiPSTask::SetParent(TiPSTask* Value) {
    for (const TiPSTask* p = Value; p; p = p->FParent)
        if (p == this) {
            Value = nullptr;
            break;
        }
    FParent = Value;
    FParentRef.clear();
}

void TiPSTask::LoadFromNode(TXMLNode* Node) {
    FID.clear();
    FTitle.clear();
    FNotes.clear();
    FParent = nullptr;
    FList = nullptr;
    FParentRef.clear();
    FListRef.clear();
    FExpanded = false;
    FStartDate = FDueDate = FAlertTime = TDateTime();
    FCompletion = 0;
    FPriority = 0;
    FUpdatedTime = TDateTime::Now();
    FRefsPending = true;
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        if (name == QLatin1String("recordId")) FID = child->Text();
        else if (name == QLatin1String("parentId")) FParentRef = child->Text();
        else if (name == QLatin1String("listId")) FListRef = child->Text();
        else if (name == QLatin1String("subject")) FTitle = child->Text();
        else if (name == QLatin1String("expanded")) FExpanded = true;
        else if (name == QLatin1String("completion")) FCompletion = quint8(ToInt(child->Text()));
        else if (name == QLatin1String("priority")) FPriority = ToInt(child->Text());
        else if (name == QLatin1String("notes")) FNotes = NormalizeLineBreaks(child->Text());
        else if (name == QLatin1String("dateFrom")) FStartDate = ReadDate(child);
        else if (name == QLatin1String("dateTo")) FDueDate = ReadDate(child);
        else if (name == QLatin1String("alertTime")) FAlertTime = ReadStamp(child, TDateTime());
        else if (name == QLatin1String("updated")) FUpdatedTime = ReadStamp(child, FiPServer->TimeDiff());
    });
}

QString TiPSTask::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("task"));
    TXMLNode* root = doc.DocumentElement();
    if (!FID.isEmpty()) AddText(root, QStringLiteral("recordId"), FID);
    AddText(root, QStringLiteral("subject"), FTitle);
    AddText(root, QStringLiteral("listId"), FList ? FList->ID() : QString());
    if (FParent) AddText(root, QStringLiteral("parentId"), FParent->ID());
    if (FExpanded) root->AddChild(QStringLiteral("expanded"));
    if (!FStartDate.IsEmpty()) WriteDate(root, QStringLiteral("dateFrom"), FStartDate);
    if (!FDueDate.IsEmpty()) WriteDate(root, QStringLiteral("dateTo"), FDueDate);
    if (!FAlertTime.IsEmpty()) {
        const TDateTime utc = LocalToUTC(FAlertTime);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        utc.DecodeDate(y, mo, d);
        utc.DecodeTime(h, mi, s, ms);
        TXMLNode* node = root->AddChild(QStringLiteral("alertTime"));
        AddInt(node, QStringLiteral("year"), y);
        AddInt(node, QStringLiteral("month"), mo);
        AddInt(node, QStringLiteral("day"), d);
        AddInt(node, QStringLiteral("hour"), h);
        AddInt(node, QStringLiteral("minute"), mi);
        AddInt(node, QStringLiteral("second"), s);
    }
    AddInt(root, QStringLiteral("completion"), FCompletion);
    AddInt(root, QStringLiteral("priority"), FPriority);
    if (NotBlank(FNotes)) AddText(root, QStringLiteral("notes"), FNotes);
    return Finish(doc);
}

void TiPSTask::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStoreTasks(false);
}

void TiPSTask::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (!FID.isEmpty()) FiPServer->BatchStoreTasks(false);
    else FiPServer->RemoveTask(this);
}
