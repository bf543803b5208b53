#pragma once
// The categories worker of a cloud run: the program's ordinary categories
// (name and colour) against "Categories.csv". Built-in categories (ids
// below 100) keep their ids everywhere; user categories are paired. Its
// pairing list is what the event, to-do and field workers translate
// category ids through once its stored event is signalled.

#include "core/utils/DateTime.h"
#include "sync/davsync/BaseOwnCloudThread.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TCategory;

namespace CloudSync {
// One row of "Categories.csv": an empty Name is a built-in category never edited.
struct TWDCategory {
    qint32 ID = 0;
    TDateTime LastChanged;
    QString Name;
    qint32 Color = 0;
};
} // namespace CloudSync

class TCategoriesSyncThread : public TBaseOwnCloudThread {
public:
    explicit TCategoriesSyncThread(TOwnCloudSyncThread& ThreadManager);
    ~TCategoriesSyncThread() override;

protected:
    void ExecuteSync() override;

private:
    // The reconciliation steps (rows against categories).
    struct TCategoriesPass;
    std::unique_ptr<TDB> FDB; // outlives the pairing list on it
};

bool CategoryMatches(const CloudSync::TWDCategory& Remote, const TCategory& Local);
void CopyCategoryToLocal(const CloudSync::TWDCategory& Remote, TCategory& Local);
// False when the row already shows the local name and colour.
bool CopyCategoryToRemote(const TCategory& Local, CloudSync::TWDCategory& Remote);
std::vector<std::unique_ptr<CloudSync::TWDCategory>> ReadCategories(const QByteArray& Data);
QByteArray WriteCategories(const std::vector<const CloudSync::TWDCategory*>& Rows);

// Fills the categories entry of the worker table.
void RegisterCategoriesWorker();
