#pragma once
// The field definitions worker of contacts or of contact groups: their
// custom field definitions, kinds, value lists, order, the categories of
// the yearly events of date fields, and the address blocks, against a
// cloud table ("ContFields.csv", "GroupFields.csv"). The contacts and the
// groups worker each start one, wait for its stored event and translate
// field ids in contact data through its pairings.

#include "core/utils/DateTime.h"
#include "sync/davsync/BaseOwnCloudThread.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TContactFieldList;

namespace CloudSync {
// One line of the table. For an address block head idParent is its own ID,
// for a sub-field its head's ID; 0 for the other kinds.
struct TCDContField {
    qint32 ID = 0;
    TDateTime LastChanged;
    QString Name; // empty: a built-in field under its own name
    qint32 FieldType = 0;
    qint32 TaskCategory = 0;
    bool ShowAtBottom = false;
    QString Values; // each line ended by CR LF
    qint32 Index = 0;
    qint32 idParent = 0;
};

// The header, without a final ";".
extern const char* const ContFieldsHeader;
// idParent may be missing; a missing other column raises (ETextDBError).
std::vector<std::unique_ptr<TCDContField>> ReadContFieldTable(const QByteArray& Data);
QByteArray WriteContFieldTable(const std::vector<const TCDContField*>& Rows);
} // namespace CloudSync

class TContFieldsSyncThread : public TBaseOwnCloudThread {
public:
    // idDatabase: the pairings' sub-key (-6 contacts, -8 groups).
    TContFieldsSyncThread(TOwnCloudSyncThread& ThreadManager, qint32 idDatabase, bool Group, QString WDFileName,
                          TSyncEvent* ItemsStoredEvent);
    ~TContFieldsSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    qint32 FidDatabase;
    bool FGroup;
    QString FWDFileName;
    TSyncEvent* FItemsStoredEvent;
    std::unique_ptr<TDB> FDB;
};
