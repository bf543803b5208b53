#pragma once
// Small event and to-do kinds for the tests of the event and to-do base:
// they read the event columns of TaskFullView and the to-do columns of
// ToDoFullView and write TaskEditView and ToDoEditView through the store
// contract, with the reminders, participants and (to-dos) field data.

#include "core/items/BaseTask.h"

class TTestEvent : public TBaseTask {
public:
    explicit TTestEvent(TBaseTaskList& List) : TBaseTask(List, itTask) {}
    TTestEvent(TBaseTaskList& List, TForLoading Loading) : TBaseTask(List, Loading) {}

    bool GetAllDay() const override { return FAllDay; }
    void SetAllDay(bool Value) override;
    QString GetFullText() override { return Title(); }
    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction) override;

private:
    bool FAllDay = false;
};

class TTestToDo : public TBaseTask {
public:
    explicit TTestToDo(TBaseTaskList& List);
    TTestToDo(TBaseTaskList& List, TForLoading Loading) : TBaseTask(List, Loading) {}

    bool GetAllDay() const override { return false; }
    QString GetFullText() override { return Title(); }
    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction) override;

    qint32 idList() const { return FidList; }
    void SetidList(qint32 Value) { FidList = Value; }

private:
    qint32 FidList = 0;
};

// A list with the two test kinds; new to-dos go to DefaultList, new events
// to DefaultCalendar.
class TTestTaskList : public TBaseTaskList {
public:
    TTestTaskList(TDB& DB, TItemType ItemType);
    qint32 DefaultList = 0;
    qint32 DefaultCalendar = 0;
};
