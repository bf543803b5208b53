#include "mail/transfer/graph/OCItems.h"

#include <QJsonArray>
#include <QJsonObject>


TOCTaskFolder::TOCTaskFolder(TOutlookCom& Owner) : TOCItem(Owner) {}

TOCTask::TOCTask(TOutlookCom& Owner, const QString& FolderID) : TOCItem(Owner), FFolderID(FolderID) {}
