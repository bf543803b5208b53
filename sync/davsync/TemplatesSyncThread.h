#pragma once
// The templates of every kind (item templates, saved filters and views,
// canned responses ...) against "Templates.csv", in every cloud run
// whatever kinds of items the profile synchronises. Templates pair by name
// alone; there is no trash for them.

#include "core/utils/DateTime.h"
#include "sync/davsync/BaseOwnCloudThread.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace CloudSync {
// One row of "Templates.csv"; Text holds the lines, each ended by CR LF.
struct TWDTemplate {
    qint32 ID = 0;
    TDateTime LastChanged;
    qint32 TemplateType = 0;
    QString Name;
    QString Text;
    qint32 Index = 0;
    bool Default = false;
};
} // namespace CloudSync

class TTemplatesSyncThread : public TBaseOwnCloudThread {
public:
    explicit TTemplatesSyncThread(TOwnCloudSyncThread& ThreadManager);
    ~TTemplatesSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    // The reconciliation steps (rows against templates).
    struct TTemplatesPass;
    std::unique_ptr<TDB> FDB;
};

// Every column is required: a table without one raises.
std::vector<std::unique_ptr<CloudSync::TWDTemplate>> ReadTemplates(const QByteArray& Data);
// The header line has no ";" at its end.
QByteArray WriteTemplates(const std::vector<const CloudSync::TWDTemplate*>& Rows);

void RegisterTemplatesWorker();
