#pragma once
// To-dos: TToDo is a task with an optional start and due date, a completion
// percentage that travels through its sub-to-dos, a place in a to-do list and
// in a tree of to-dos, assignees, an optional rule that makes the next
// instance when it is completed, and the floating flag that keeps an
// unfinished to-do on today. TToDoList is the working set of to-dos (owned
// there) with its loaders and the default list for new ones;
// TToDoListInfoList is the list of the to-do lists themselves. The free
// routines delete, restore and re-home to-dos across the database.

#include "core/items/BaseTask.h"
#include "core/items/TreeInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TToDoList;
class TToDoRepeatInfo;
class TTemplate;

class TToDo : public TBaseTask {
public:
    explicit TToDo(TBaseTaskList& List);
    TToDo(TBaseTaskList& List, TForLoading Loading);
    ~TToDo() override;

    // The owning list when it is a to-do list.
    TToDoList* ToDoList() const;

    qint32 idList() const { return FidList; }
    // Takes the list's read mask as the to-do's access.
    void SetidList(qint32 Value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    bool ShowInSchedule() const { return FShowInSchedule; }
    // Switching on needs a start or a due date.
    void SetShowInSchedule(bool Value);
    bool Floating() const { return FFloating; }
    // Switching on needs a due date; an overdue to-do moves at once.
    void SetFloating(bool Value);
    qint64 FollowUpID() const { return FFollowUpID; }
    void SetFollowUpID(qint64 Value);

    // The due day (EndTime - 1 for a due day without time) or due time; 0 none.
    TDateTime GetDueDate() const;
    void SetDueDate(TDateTime Value);

    // The sub-to-dos in the owning list, in list order.
    qsizetype GetItemCount() const;
    TToDo* Get(qsizetype Index) const;

    // Contact ids in decimal and their subjects, loaded on first use.
    const QStringList& GetAssignees();
    QString GetAssignedNames();
    // A different set stamps the to-do and marks the rows to be rewritten.
    void SetAssignees(const QStringList& Value);
    void SetAssignedNames(const QString& Value) { FAssignedNames = Value; }
    bool AssignessChanged() const { return FAssignessChanged; }
    bool AssigneesLoaded() const { return FAssigneesLoaded; }
    void SetAssigneesLoaded(bool Value) { FAssigneesLoaded = Value; }
    void LoadAssignees();
    void StoreAssignees();

    // The rule, made empty (not loaded) on first use.
    TToDoRepeatInfo& GetRepeatInfo();
    bool HasRepeatInfo() const { return FRepeatInfo != nullptr; }
    void DropRepeatInfo();
    // Whether a rule row exists; asked again after every change.
    bool IsRepeating();
    // Completion reached 100 since the last store.
    bool CompletedSinceStore() const { return FSetCompleted; }
    void SetCompletedSinceStore(bool Value) { FSetCompleted = Value; }

    void MoveFloating();
    // Makes the next instance of a completed repeating to-do in the owning
    // list, stored inside the caller's transaction; the rule row goes.
    void CreateNextInstance();
    void RecalcCompletion();

    bool GetAllDay() const override;
    TDateTime GetCalendarStartTime() const override;
    TDateTime GetCalendarEndTime() const override;
    void SetStartTime(TDateTime Value) override;
    void SetEndTime(TDateTime Value) override;
    void SetCompletion(int Value) override;
    void SetidCalendar(qint32 Value) override;
    void SetidParent(qint64 ID) override;
    QString GetTimeStr() override;
    QString GetFullText() override;
    QString GetHintText() override { return GetFullText(); }
    void GetReferencesItemsID(QStringList& IDs, bool BackTextOnly) override;

    using TBaseTask::Assign;
    void Assign(const TBaseTask& BaseTask, bool FullCopy) override;
    // Applies a to-do template given as its name=value lines.
    void Assign(const QStringList& Template);
    void Assign(const TTemplate& Template);

    void LoadFromSQL(TSQL& Query) override;
    // Writes the shared row, the user's row, reminders, participants,
    // assignees, attachments and the rule; completing a repeating to-do
    // makes its next instance first. A refused write leaves it Modified.
    void Store(bool InTransaction) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

private:
    void Init();
    // False when refused (read-only); else the before-change event has run.
    bool BeginToDoChange();
    void BindShared(TSQL& Statement);
    // The completion rules of one walk; the walk's visited set keeps looped
    // parent data from sending it round.
    void ApplyCompletion(int Value);
    void RecalcInWalk();
    TToDo* ParentToDo();
    void AssigneesChanged();
    quint64 ListReadMask(qint32 idList);

    qint32 FidList = 0;
    bool FExpanded = false;
    bool FShowInSchedule = false;
    QStringList FAssignees;
    QString FAssignedNames;
    std::unique_ptr<TToDoRepeatInfo> FRepeatInfo;
    bool FSetCompleted = false;
    bool FAssignessChanged = false;
    bool FAssigneesLoaded = false;
    bool FIsRepeating = false;
    TDateTime FIsRepeatingLoaded;
    bool FFloating = false;
    qint64 FFollowUpID = 0;

    friend class TToDoList;
};

// The maker of to-dos in event and to-do lists.
std::unique_ptr<TBaseTask> MakeToDo(TBaseTaskList& List, bool ForLoading);

class TToDoList : public TBaseTaskList {
public:
    // Trash: the list of trashed to-dos.
    TToDoList(TDB& DB, bool Trash = false);

    TToDo* AddNew();
    TBaseTask* AddNew(TItemType ItemType) override;
    TToDo* Get(qsizetype Index) const { return static_cast<TToDo*>(TBaseTaskList::Get(Index)); }
    TToDo* operator[](qsizetype Index) const { return Get(Index); }

    // The assignees of every stored to-do that has not read its own yet, in
    // one statement (as ReadParticipants does for the participants).
    void ReadAssignees();

    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value);
    // The list new to-dos go to, chosen (or created) on first use.
    qint32 GetDefaultidList();
    void SetDefaultidList(qint32 Value);
    quint64 DefaultListAccess() const { return FDefaultListAccess; }
    // Set by a synchronisation whose device makes the next instances itself.
    bool BlockRepeat = false;
    // The read mask of a to-do list through the list's caches (-1: no row).
    quint64 ListAccess(qint32 idList);

    using TVexaItemList::DeleteItem;
    void DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr) override;
    // Removes the to-dos completed more than [ToDos] DeleteCompletedDaysAfter
    // days ago, deepest first; true when any went.
    bool DeleteCompletedToDos(bool InTransaction);

    void LoadAccount(qint32 idAccount);
    void LoadList(qint32 idList);
    void LoadRepeat();
    // Whether each to-do repeats, from one statement, so that lists asking
    // it per row (painting) need no statement per to-do.
    void LoadRepeatFlags();
    void LoadFloating();
    // Replaces the content.
    void LoadFollowUpFor(qint64 idItem);
    void LoadAssignees();
    void ClearAssigneesLoaded();

    // The field definitions and every to-do, parents first; the count is read
    // again after each, since completing a repeating to-do appends its next
    // instance.
    void Store(bool InTransaction);
    // The per-user rows (expanded state, manual order) of those of the given
    // to-dos that are stored and whose user data changed, in one transaction
    // and without touching their shared rows: an expand or collapse of many
    // rows at once is one write, not one store per to-do. To-dos not stored
    // yet keep their flag for their own first store. Answers how many were
    // written.
    qsizetype StoreUserData(const QList<TToDo*>& ToDos, bool InTransaction);
    // Pasted to-dos that exist in this database get new identifiers.
    void LoadFromStream(TMemoryStream& Stream) override;

private:
    void LoadWhere(const QString& Condition);

    qint32 FDefaultidAccount = 0;
    qint32 FDefaultidList = 0;
    quint64 FDefaultListAccess = 0;
    qint32 FLastidList = 0;
    quint64 FLastListAccess = 0;
};

// The to-do lists, in the user's order; deleting one with the trash on
// moves its live to-dos there first.
class TToDoListInfoList : public TTreeInfoList {
public:
    explicit TToDoListInfoList(TDB& DB);

protected:
    std::unique_ptr<TVexaItemList> NewItemsInside(const QList<qint32>& Containers) override;
};

void DeleteToDos(TDB& DB, const QString& IDs, bool ToTrash);
// Back from the trash: a done to-do reopens at 0 %, live to-dos whose list
// is gone go to idList (0: the default list), those whose parent is gone
// become top-level.
void RestoreToDos(TDB& DB, const QString& IDs, qint32 idList);
// The unfinished floating to-dos stored once: the overdue ones move to today.
void StoreFloatingToDos(TDB& DB);
// The to-do list new to-dos go to: the "DefaultToDoList" setting when it
// names a writable list, else the first writable one; without one 0, or
// with Create a new list of the account.
qint32 GetDefaultToDoList(TDB& DB, qint32 idAccount, bool InTransaction, bool Create);
// The trash branch of the old completed to-dos' clean-up.
bool TrashOldCompletedToDos(TDB& DB, bool InTransaction);
// The full text of a to-do by identifier, its parent chain loaded.
QString ReadToDoFullText(TDB& DB, qint64 ID, qint64 SubID, bool Deleted);
