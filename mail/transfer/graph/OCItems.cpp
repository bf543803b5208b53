#include "mail/transfer/graph/OCItems.h"

#include <QJsonArray>
#include <QJsonObject>


TOCContactFolder::TOCContactFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

TOCContact::TOCContact(TOutlookCom& Owner) : TOCItem(Owner) {}

void TOCContact::LoadFromJSON(const QJsonObject& Object) {
    TOCItem::LoadFromJSON(Object);
    FDisplayName = JSONValueText(Object.value(QLatin1String("displayName")));
}

TOCTaskFolder::TOCTaskFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

TOCTask::TOCTask(TOutlookCom& Owner, const QString& FolderID) : TOCItem(Owner), FFolderID(FolderID) {}
