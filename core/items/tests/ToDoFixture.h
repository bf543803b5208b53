#pragma once
// The program database with one to-do list open to everyone, the clock set
// to 10 May 2024 09:30, a small language table and fixed date formats, and
// helpers that insert to-do rows by SQL.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"

namespace vexatest {

class ToDoDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")},
                      {865, QStringLiteral("Highest|High|Higher|Normal|Lower|Low|Lowest")},
                      {1003, QStringLiteral("Storing to-dos...")},
                      {1901, QStringLiteral("Due")},
                      {1903, QStringLiteral("Completed")},
                      {1915, QStringLiteral("Priority")},
                      {1916, QStringLiteral("Category")},
                      {1917, QStringLiteral("Assigned to")},
                      {1918, QStringLiteral("Start")},
                      {1926, QStringLiteral("List")},
                      {1938, QStringLiteral("Location")},
                      {1966, QStringLiteral("Path")},
                      {6320, QStringLiteral("Yesterday|Today|Tomorrow")},
                      {6321, QStringLiteral("%s at %s")},
                      {8532, QStringLiteral("Reminder")}});
        OldFormats = FormatSettings();
        TFormatSettings fs = *OldFormats;
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        SetFormatSettings(fs);
        Now = TDateTime::Encode(2024, 5, 10, 9, 30);
        TDateTime::SetClockForTesting(Now);
        Today = TDateTime::EncodeDate(2024, 5, 10);
        ListID = InsertList(QStringLiteral("Home"));
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        SetFormatSettings(*OldFormats);
        Settings::ToDos::CalcParentCompletion.Reset();
        Settings::ToDos::DeleteCompletedDaysAfter.Reset();
        ItemDBTest::TearDown();
    }

    qint32 InsertList(const QString& name, qint64 readAccess = -1, qint64 writeAccess = -1, qint32 account = 1) {
        const qint32 id = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, %2, %3, %4, '%5', current_timestamp)")
                 .arg(id)
                 .arg(account)
                 .arg(readAccess)
                 .arg(writeAccess)
                 .arg(name));
        // The user's order, so that "the first list" is well defined.
        Exec(QStringLiteral("insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, %1, %2)")
                 .arg(NextListIndex++)
                 .arg(id));
        return id;
    }
    // A to-do row made by SQL; answers its id.
    qint64 InsertToDo(const QString& title, qint64 parent = 0, int completion = -1, TDateTime completed = 0,
                      qint32 list = 0, int status = 0) {
        const qint64 id = NewItemID(itToDo);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,"
                              "Completion,Completed,Status,ShowInSch,Floating,Created,LastChanged) values (:P0,:P1,"
                              ":P2,-1,-1,:P3,:P4,:P5,:P6,0,0,current_timestamp,current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(parent);
        sql.Params()[2].SetAsInteger(list ? list : ListID);
        sql.Params()[3].SetAsUTF8String(title);
        sql.Params()[4].SetAsInteger(completion);
        sql.Params()[5].SetAsDateTime(completed);
        sql.Params()[6].SetAsInteger(status);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    std::unique_ptr<TToDoList> Loaded(const QString& ids, bool trash = false) {
        auto list = std::make_unique<TToDoList>(*DB, trash);
        list->Load(ids);
        return list;
    }
    qint64 Column(const QString& column, qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select %1 from ToDos where idToDo=:P0").arg(column), id);
    }

    std::shared_ptr<const TFormatSettings> OldFormats;
    TDateTime Now;
    TDateTime Today;
    qint32 ListID = 0;
    int NextListIndex = 0;
};

inline TDateTime Day(int m, int d, int h = 0, int n = 0) {
    return TDateTime::Encode(2024, m, d, h, n);
}

} // namespace vexatest
