#pragma once
// The iPhone server with the program's own kinds the app keeps besides the
// phone's contacts and calendars: to-do lists and to-dos, password groups and
// entries, their fetch and store commands, the master-password exchange and
// the field cipher of password data. The sync run always uses this class.

#include "sync/iphone/iPhoneServer.h"

#include <memory>
#include <vector>

class TiPSTaskList;
class TiPSTask;
class TiPSPassGroup;
class TiPSPassword;

class TiPhoneServerExt : public TiPhoneServer {
public:
    explicit TiPhoneServerExt(QObject* Parent = nullptr);
    ~TiPhoneServerExt() override;

    bool ParseData(const QString& Text) override;
    void Start() override;

    void GetTasks();
    void GetPasswords(const QString& MasterPassword);
    void BatchStoreTasks(bool ClearErrors);
    void BatchStorePasswords(bool ClearErrors);

    static QString Encrypt(const QString& Password, const QString& Decrypted);
    static QString Decrypt(const QString& Password, const QString& Encrypted);
    QString Encrypt(const QString& Decrypted) const { return Encrypt(FMasterPassword, Decrypted); }
    QString Decrypt(const QString& Encrypted) const { return Decrypt(FMasterPassword, Encrypted); }

    qsizetype TaskListsCount() const { return qsizetype(FTaskLists.size()); }
    TiPSTaskList* GetTaskList(qsizetype Index) const;
    TiPSTaskList* NewTaskList();
    qsizetype TasksCount() const { return qsizetype(FTasks.size()); }
    TiPSTask* GetTask(qsizetype Index) const;
    TiPSTask* NewTask();
    qsizetype PassGroupsCount() const { return qsizetype(FPassGroups.size()); }
    TiPSPassGroup* GetPassGroup(qsizetype Index) const;
    TiPSPassGroup* NewPassGroup();
    qsizetype PasswordsCount() const { return qsizetype(FPasswords.size()); }
    TiPSPassword* GetPassword(qsizetype Index) const;
    TiPSPassword* NewPassword();
    // The last record with that identifier; null when none.
    TiPSTaskList* TaskListWithID(const QString& ListID) const;
    TiPSTask* TaskWithID(const QString& TaskID) const;
    TiPSPassGroup* PassGroupWithID(const QString& GroupID) const;

    // Frees a record and its pending operations. A task's or group's
    // children take its parent; a list frees its tasks; a group's entries
    // lose their group.
    void RemoveTask(TiPSTask* Task);
    void RemoveTaskList(TiPSTaskList* List);
    void RemovePassGroup(TiPSPassGroup* Group);
    void RemovePassword(TiPSPassword* Password);

    // Resolves the references read in a transfer (later parents too), drops
    // those that would close a loop and sorts parents before children.
    void ResolveTaskReferences();
    void ResolvePasswordReferences();

    bool MasterPasswordChecked() const { return FMasterPasswordChecked; }
    const QString& MasterPassword() const { return FMasterPassword; }
    qsizetype PendingTasksOperationsCount() const { return qsizetype(FPendingTasksOperations.size()); }
    qsizetype PendingPasswordsOperationsCount() const { return qsizetype(FPendingPasswordsOperations.size()); }

    TNotifyEvent OnTasksStatusesReceived, OnTasksReceived;
    TiPSOnItemsTransfered OnTasksSentCount, OnTasksReceivedCount;
    TNotifyEvent OnPasswordsStatusesReceived;
    TiPSOnItemsTransfered OnPasswordsSentCount;
    TNotifyEvent OnPasswordsReceived;
    TiPSOnItemsTransfered OnPasswordsReceivedCount;
    TNotifyEvent OnWrongMasterPassword;

protected:
    // Check texts and password fields are shown as "***".
    QString MaskLogText(const QString& Text) const override;

private:
    struct TExtPending {
        QString Key;
        int Kind;
        void* Record;
    };
    struct TExtStatus;
    struct TExtParsed;
    // Reads a command message whole into its steps; applies nothing.
    void ScanExtMessage(TXMLNode* Root, TExtParsed& Parsed);
    // Applies the steps in the order they came: counts, records into their
    // lists, the master password check, statuses.
    void ApplyExtSteps(TExtParsed& Parsed, bool& Cancel, bool& CheckedNow, bool& Wrong);

    void ReadTaskStatus(const TExtStatus& Status);
    void ReadPasswordStatus(const TExtStatus& Status);
    template <class R>
    void Settle(std::vector<TExtPending>& List, R* Record, const TExtStatus& Status);
    template <class R>
    int WalkStore(std::vector<std::unique_ptr<R>>& List, TXMLNode* Parent, const QString& Element, bool ClearErrors, int Kind,
                  std::vector<TExtPending>& Pending);
    void RemoveRecord(int Kind, void* Record);
    void DropPendingFor(const void* Record);

    std::vector<std::unique_ptr<TiPSTaskList>> FTaskLists;
    std::vector<std::unique_ptr<TiPSTask>> FTasks;
    std::vector<std::unique_ptr<TiPSPassGroup>> FPassGroups;
    std::vector<std::unique_ptr<TiPSPassword>> FPasswords;
    std::vector<TExtPending> FPendingTasksOperations;
    bool FMasterPasswordChecked = false;
    QString FMasterPassword;
    std::vector<TExtPending> FPendingPasswordsOperations;
    qint32 FTotalTasksCount = 0, FTransferedTasksCount = 0, FTotalPasswordsCount = 0, FTransferedPasswordsCount = 0;
    // Created records confirmed without an identifier in this store.
    std::vector<const void*> FConfirmedWithoutID;
};
