#pragma once
// The field definitions worker of a cloud run: the custom field
// definitions of one item kind (to-dos, password entries) against their
// table ("TaskFields.csv", "PassFields.csv"), so that field values travel
// between databases under the table's ids. The worker of the kind creates,
// waits for and frees it.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "sync/davsync/BaseOwnCloudThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TBaseField;
class TBaseFieldList;

namespace CloudSync {
// One row of the table; an empty Name and no Values: a built-in field never edited.
struct TWDField {
    qint32 ID = 0;
    TDateTime LastChanged;
    QString Name;
    qint32 Index = 0;
    qint32 FieldType = 0;
    QStringList Values;
};
} // namespace CloudSync

class TFieldsSyncThread : public TBaseOwnCloudThread {
public:
    TFieldsSyncThread(TOwnCloudSyncThread& ThreadManager, TItemType ItemType, qint32 idDatabase,
                      QString WDFileName, TSyncEvent* ItemsStoredEvent);
    ~TFieldsSyncThread() override;

    TBaseFieldList* Fields() const { return FFields.get(); }

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    TItemType FItemType;
    qint32 FidDatabase;
    QString FWDFileName;
    TSyncEvent* FItemsStoredEvent;
    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TBaseFieldList> FFields;
};

bool FieldMatches(const CloudSync::TWDField& Remote, const TBaseField& Local);
void CopyFieldToLocal(const CloudSync::TWDField& Remote, TBaseField& Local);
void CopyFieldToRemote(const TBaseField& Local, CloudSync::TWDField& Remote);
// "ID;LastChanged;Name;Index;Type;Values;"; Type and Values may be missing.
std::vector<std::unique_ptr<CloudSync::TWDField>> ReadFieldTable(const QByteArray& Data);
QByteArray WriteFieldTable(const std::vector<const CloudSync::TWDField*>& Rows);
