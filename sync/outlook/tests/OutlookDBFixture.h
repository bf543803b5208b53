#pragma once
// The program database of the event tests (calendar "Work", the clock at
// 10 May 2024 09:30, fixed formats) with a to-do list, a local Outlook store
// of the usual folders opened as a TMsgStore, and the zone fixed at Berlin.
#include "core/items/tests/TaskTestFixture.h"
#include "sync/outlook/OutlookStore.h"
#include "testing/ZoneScope.h"
#include "testing/outlook/OutlookStoreBuilder.h"

#include <memory>

namespace vexatest {

class OutlookDBTest : public TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        Zone = std::make_unique<TZoneScope>("Europe/Berlin");
        ListID = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral(
                 "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                 "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
                 .arg(ListID));
        Exec(QStringLiteral(
                 "insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, 0, %1)")
                 .arg(ListID));
        StoreDir = std::make_unique<TempFolder>();
        Outlook = std::make_unique<TOutlookTestStore>(StoreDir->Path());
        Store = std::make_unique<TMsgStore>(Outlook->Session, QString());
    }
    void TearDown() override {
        Store.reset();
        Outlook.reset();
        StoreDir.reset();
        Zone.reset();
        TaskDBTest::TearDown();
    }
    std::shared_ptr<IMAPIFolder> Folder(const char* Name) {
        return Outlook->OpenFolder(Outlook->FolderID(QString::fromLatin1(Name)));
    }

    std::unique_ptr<TZoneScope> Zone;
    std::unique_ptr<TempFolder> StoreDir;
    std::unique_ptr<TOutlookTestStore> Outlook;
    std::unique_ptr<TMsgStore> Store;
    qint32 ListID = 0;
};

} // namespace vexatest
