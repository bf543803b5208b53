// The database manager over a program database with items of every kind,
// linked attachments to present and missing files and sync bookkeeping:
// the counts and sizes against the counting rules, the trash row, the
// deferral of a command clicked during a pass, the wait for the runs of a
// sync kind before its rows go, and the Dropbox command.

#include "admin/database/DBManDlg.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/Folders.h"
#include "core/utils/DateUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/shell/ShellServices.h"
#include "testing/SyncShellFake.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using vexatest::SchemaTest;

// Fills a schema database with a small set of items whose text lengths are known and runs the
// database manager dialog over it. Dialog() shows the window, a timer in it starts the counting
// pass, and Counted() runs the event loop until that pass has finished; the tests then read the
// widgets, the tables or both. Tests that need to act in the middle of a pass set the dialog's
// hooks and refresh limits after Dialog() returns and before the event loop runs.
class DBManTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        // These texts must be in place before a dialog is built. Text 2409 is split at the bars
        // into the captions of the seven rows, and the ampersand in text 7201 marks a shortcut,
        // which the column header shows as plain "Number".
        SetLangTexts({{17, QStringLiteral("Clear")},
                      {2400, QStringLiteral("Database manager")},
                      {2404, QStringLiteral("Size: %.2f MB")},
                      {2405, QStringLiteral("(%.2f MB, %.0f%% saved)")},
                      {2408, QStringLiteral("Broken links: %d")},
                      {2409, QStringLiteral("Events|To-dos|Notes|Contacts|Mail|Passwords|Trash")},
                      {2411, QStringLiteral("Not in Dropbox")},
                      {2412, QStringLiteral("In Dropbox")},
                      {6005, QStringLiteral("Size")},
                      {7201, QStringLiteral("&Number")},
                      {7203, QStringLiteral("Kind")}});
        Exec(QStringLiteral("update DBPARAMS set DBVERSIONS='26.6.0,26.7.1' /*$NoCr*/"));
        Fill();
    }
    void TearDown() override {
        SchemaTest::TearDown();
    }

    // Binds the values by position: a null variant becomes SQL null, a string goes in as UTF-8,
    // and whatever else is converted to a 64-bit integer. The insert has its own transaction,
    // committed before returning, so a dialog opened afterwards sees the row.
    void Insert(const QString& SQL, const QVariantList& Values) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, SQL);
        for (int i = 0; i < Values.size(); ++i) {
            const QVariant& v = Values[i];
            if (v.isNull()) sql.Params()[i].SetIsNull(true);
            else if (v.typeId() == QMetaType::QString) sql.Params()[i].SetAsUTF8String(v.toString());
            else sql.Params()[i].SetAsInt64(v.toLongLong());
        }
        sql.ExecQuery();
        tr.Commit();
    }
    // A null Data makes the row a link to the file named in FileName; with Data the content itself
    // is stored. SIZE is written as 0 in both cases, so the 3 characters expected for "xyz" cannot
    // come from that column.
    qint64 Attachment(qint64 Parent, const QVariant& FileName, const QVariant& Data) {
        const qint64 id = NewItemID(itAttachment);
        Insert(QStringLiteral("insert into ATTACHMENTS (IDATTACHMENT, IDPARENT, LASTCHANGED, FILENAME, SIZE, DATA) "
                              "values (:P0, :P1, current_timestamp, :P2, 0, :P3)"),
               {id, Parent, FileName, Data});
        return id;
    }

    // One to three items of each kind, a few in the trash; the sizes in
    // the comments are the counted characters.
    void Fill() {
        // The new id is cut to 32 bits once, and that same value is written both to the container
        // and to the items in it, so the two sides match. The to-do list and the note tree below
        // follow the same pattern.
        const qint64 calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, LASTCHANGED, "
                            "NAME) values (%1, 1, -1, -1, current_timestamp, 'Cal')")
                 .arg(calendar));
        const QString task = QStringLiteral(
            "insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, TEXT, TEXT2, CALENDAR, "
            "CREATED, LASTCHANGED) values (:P0, 0, -1, -1, :P1, :P2, :P3, :P4, :P5, current_timestamp, "
            "current_timestamp)");
        // Kept in a member because the attachments below hang on this event. Its title and text
        // give 4 + 5 = 9 characters. The third event has status 1, which puts it in the trash, and
        // counts 3 for the title and 1 for TEXT2.
        Task = NewItemID(itTask);
        Insert(task, {Task, 0, QStringLiteral("Meet"), QStringLiteral("hello"), QVariant(), calendar}); // 9
        Insert(task, {NewItemID(itTask), 0, QStringLiteral("ab"), QVariant(), QVariant(), calendar});   // 2
        Insert(task, {NewItemID(itTask), 1, QStringLiteral("old"), QVariant(), QStringLiteral("x"), calendar}); // 4

        const qint64 list = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into TODOLISTS (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, LASTCHANGED, "
                            "NAME) values (%1, 1, -1, -1, current_timestamp, 'List')")
                 .arg(list));
        Insert(QStringLiteral("insert into TODOS (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, "
                              "FIELDSDATA, IDLIST) values (:P0, 0, -1, -1, 0, :P1, :P2, :P3)"),
               {NewItemID(itToDo), QStringLiteral("Buy"), QStringLiteral("xy"), list}); // 5

        const qint64 tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(tree));
        const QString note = QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, "
                                            "WRITEACCESS, TITLE, STATUS, CREATED, LASTCHANGED) values (:P0, 0, :P1, "
                                            "-1, -1, :P2, :P3, current_timestamp, current_timestamp)");
        const qint64 plan = NewItemID(itNote);
        Insert(note, {plan, tree, QStringLiteral("Plan"), 0});              // 4
        Insert(note, {NewItemID(itNote), tree, QStringLiteral("Gone"), 1}); // 4, trash
        const QString page = QStringLiteral("insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, "
                                            "STATUS, NAME, TEXT, FORMATEDTEXT) values (:P0, :P1, -1, -1, :P2, "
                                            "'Page', :P3, :P4)");
        // Plain and formatted text both count: 4 for "page" and 11 for "<p>page</p>" make 15. The
        // second page is in the trash although its note is not, so its 3 characters belong to the
        // trash row.
        Insert(page, {NewItemID(itNoteTab), plan, 0, QStringLiteral("page"), QStringLiteral("<p>page</p>")}); // 15
        Insert(page, {NewItemID(itNoteTab), plan, 1, QStringLiteral("del"), QVariant()}); // 3, trash

        Insert(QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, SUBJECT, "
                              "FIELDSDATA) values (:P0, 1, -1, -1, 0, :P1, :P2)"),
               {NewItemID(itContact), QStringLiteral("Ann"), QStringLiteral("f")}); // 4
        Insert(QStringLiteral("insert into GROUPS (IDCONTACT, IDPARENT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, "
                              "SUBJECT) values (:P0, 0, 1, -1, -1, 0, :P1)"),
               {NewItemID(itContGroup), QStringLiteral("Grp")}); // 3, no row of its own

        Exec(QStringLiteral("insert into MAILACCOUNTS (IDACCOUNT, IDUSER, NAME, ACCOUNTINDEX) values (5000, 1, "
                            "'Mail', 0)"));
        Exec(QStringLiteral("insert into MAILFOLDERS (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME, FOLDERINDEX, "
                            "SYNCTYPE) values (5001, 0, 5000, 1, 'Inbox', 0, 0)"));
        // The headers give 2 characters and the body 1, which makes the 3 expected for mail. The
        // one-letter subject is not part of that sum; counting it would give 4.
        Insert(QStringLiteral("insert into MESSAGES (IDMESSAGE, IDPARENT, IDFOLDER, IDACCOUNT, IDUSER, CREATED, "
                              "SUBJECT, HEADERS, BODY) values (:P0, 0, 5001, 5000, 1, current_timestamp, 'S', :P1, "
                              ":P2)"),
               {NewItemID(itMessage), QStringLiteral("h1"), QStringLiteral("b")}); // 3

        const QString entry = QStringLiteral("insert into PASSENTRIES (IDPASSENTRY, READACCESS, WRITEACCESS, STATUS, "
                                             "SUBJECT) values (:P0, -1, -1, :P1, :P2)");
        Insert(entry, {NewItemID(itPassEntry), 0, QStringLiteral("Bank")}); // 4
        Insert(entry, {NewItemID(itPassEntry), 1, QStringLiteral("Old")});  // 3, trash

        // Stored data on the event, and links to files of every sort.
        Attachment(Task, QStringLiteral("data.bin"), QStringLiteral("xyz"));
        Present = Folder.File(QStringLiteral("present.txt"));
        QFile file(Present);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("here");
        file.close();
        // From here on the rows are links. Two of them lead to missing files: the plain path whose
        // id goes to Missing and the "cid:" name with a path after the bar whose id goes to
        // MissingCid. The other four must not be reported, which makes six rows without data in
        // the table. A further link added here changes the numbers expected by the tests that
        // count broken links.
        Attachment(Task, Present, QVariant());
        Missing = Attachment(Task, Folder.File(QStringLiteral("missing.txt")), QVariant());
        MissingCid = Attachment(Task, QStringLiteral("cid:part1|") + Folder.File(QStringLiteral("gone.txt")), QVariant());
        Attachment(Task, QStringLiteral("cid:part2"), QVariant());
        Attachment(Task, QStringLiteral("\\\\server\\share\\file.txt"), QVariant());
        Attachment(Task, QStringLiteral("cid:part3|") + Present, QVariant());
    }

    // The record ids follow the loop, so two rows get the pairs 1000/2000 and 1001/2001. Another
    // kind may use the same pairs, but a second call for the same kind would insert them again.
    void AddSyncRows(int Kind, int Rows) {
        for (int i = 0; i < Rows; ++i)
            Insert(QStringLiteral("insert into SYNCINFO (SYNCTYPE, IDDEVICE, IDDATABASE, IDRECORD, IDLOCALRECORD) "
                                  "values (:P0, 1, 0, :P1, :P2)"),
                   {Kind, 1000 + i, 2000 + i});
    }
    qint64 SyncRows(int Kind) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from SYNCINFO where SYNCTYPE=:P0"), Kind);
    }

    // Returns with the window shown and the counting pass not yet run, because that pass waits for
    // a timer and so for the event loop. This leaves the caller time to set FOnPump, FRefreshRows
    // or FSyncPollMs first.
    std::unique_ptr<TDBManDialog> Dialog(TDBManMainWindow Window = {}) {
        auto dialog = std::make_unique<TDBManDialog>(*DB, std::move(Window));
        dialog->show();
        return dialog;
    }
    // The rows as shown: caption, count, size.
    static QStringList Row(TDBManDialog& Dialog, int Index) {
        // A row that does not exist yet gives an empty list, so a comparison fails with a readable
        // difference instead of reading through a null item.
        QTreeWidgetItem* item = Dialog.NumbersLV->topLevelItem(Index);
        if (!item) return {};
        return {item->text(0), item->text(1), item->text(2)};
    }
    static bool Counted(TDBManDialog& Dialog) {
        // The four conditions hold together only after a complete pass. Seven rows alone would
        // also be true while the last row is still being worked out, the idle timer rules out a
        // pass that is scheduled but has not begun, and the links label is filled when the
        // attachments have been checked. The result is false when the wait ends without that
        // state, which is why the tests assert it.
        return vexatest::ProcessUntil([&] {
            return !Dialog.FCalculating && Dialog.NumbersLV->topLevelItemCount() == 7 &&
                   !Dialog.CalcDBSizeTimer->isActive() && !Dialog.OldLinksLab->text().isEmpty();
        });
    }

    vexatest::TempFolder Folder;
    qint64 Task = 0;
    QString Present;
    qint64 Missing = 0;
    qint64 MissingCid = 0;
};

TEST_F(DBManTest, countsAndSizesFollowTheCountingRules) {
    auto dialog = Dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Database manager"));
    EXPECT_EQ(dialog->NumbersLV->headerItem()->text(1), QStringLiteral("Number"));
    EXPECT_EQ(dialog->FilePathEd->text(), DB->DatabaseName());
    EXPECT_EQ(dialog->DBVersionsEd->text(), QStringLiteral("26.6.0,26.7.1"));
    EXPECT_TRUE(dialog->DBSizeLab->text().startsWith(QStringLiteral("Size: ")));
    EXPECT_EQ(dialog->DropboxLab->text(), QStringLiteral("Not in Dropbox"));
    ASSERT_TRUE(Counted(*dialog));
    struct TExpected {
        const char* Caption;
        qint64 Count;
        qint64 Size;
    };
    // The second term in each size is a fixed allowance per item: 500 for events and to-dos, 400
    // for notes, 200 for contacts and password entries, 2000 for messages. The events row is 9 + 2
    // + 1000 + 3 = 1014. The trash row is 504 + 407 + 203 = 1114, where the deleted page adds its
    // 3 characters without an allowance, yet it is one of the four items counted.
    const TExpected rows[] = {
        {"Events", 2, 9 + 2 + 2 * 500 + 3},   // the stored attachment counts
        {"To-dos", 1, 5 + 500},
        {"Notes", 1, 4 + 400 + 15},          // pages add their text, no row
        {"Contacts", 1, 4 + 200 + 3},        // groups add their text, no row
        {"Mail", 1, 3 + 2000},
        {"Passwords", 1, 4 + 200},
        // Events, to-dos, notes with pages, contacts with groups and
        // entries of the trash; the count is the trash view's.
        {"Trash", 4, (4 + 500) + (4 + 400 + 3) + (3 + 200)},
    };
    // The expected sizes go through the same SizeToText call form as text, so the test pins the
    // numbers and not how a size is written.
    for (int i = 0; i < 7; ++i) {
        const QStringList shown = Row(*dialog, i);
        EXPECT_EQ(shown, (QStringList{QString::fromLatin1(rows[i].Caption), QString::number(rows[i].Count),
                                      SizeToText(rows[i].Size, 0)}))
            << rows[i].Caption;
    }
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(idItem) from TrashView")), 4);
    // The missing file and the "cid:" name of a missing file; neither the
    // network share, nor "cid:" without "|", nor present files.
    QStringList broken = dialog->FOldLinks;
    // Both lists are sorted first because the order in which broken links are found is not part of
    // the rule.
    broken.sort();
    QStringList expected{QString::number(Missing), QString::number(MissingCid)};
    expected.sort();
    EXPECT_EQ(broken, expected);
    EXPECT_EQ(dialog->OldLinksLab->text(), QStringLiteral("Broken links: 2"));
    EXPECT_TRUE(dialog->ClearLinksBtn->isEnabled());
}

TEST_F(DBManTest, inPortableModeAFolderRelativeNameIsTakenFromTheDataFolder) {
    // PortableMode and DataDir are globals of the program. They are remembered here and put back
    // as soon as the pass is over, before the result is asserted, because a failed ASSERT returns
    // from the test at once.
    const bool portable = PortableMode;
    const QString dataDir = DataDir;
    PortableMode = true;
    DataDir = Folder.Path();
    ASSERT_TRUE(QDir(Folder.Path()).mkpath(QStringLiteral("files")));
    QFile file(Folder.File(QStringLiteral("files/kept.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Attachment(Task, QStringLiteral("files/kept.txt"), QVariant());
    const qint64 gone = Attachment(Task, QStringLiteral("files/gone.txt"), QVariant());
    auto dialog = Dialog();
    const bool counted = Counted(*dialog);
    PortableMode = portable;
    DataDir = dataDir;
    ASSERT_TRUE(counted);
    // Two broken links come from the fixture, and files/gone.txt is the third. The link to
    // files/kept.txt would make it four if the relative name were not looked up under DataDir.
    EXPECT_EQ(dialog->FOldLinks.size(), 3);
    EXPECT_TRUE(dialog->FOldLinks.contains(QString::number(gone)));
}

TEST_F(DBManTest, clearingBrokenLinksDeletesTheirRowsAndDisablesTheButton) {
    auto dialog = Dialog();
    ASSERT_TRUE(Counted(*dialog));
    const int refreshed = dialog->NumbersLV->topLevelItemCount();
    // Nothing is being counted at this point, so the command runs inside click() and its effects
    // can be checked on the next line. Were it clicked during a pass, it would be put off until
    // the pass had stopped.
    dialog->ClearLinksBtn->click();
    EXPECT_EQ(dialog->OldLinksLab->text(), QStringLiteral("Broken links: 0"));
    EXPECT_FALSE(dialog->ClearLinksBtn->isEnabled());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ATTACHMENTS where IDATTACHMENT=:P0"),
                                   Missing),
              0);
    // Of the six links without stored data, the two broken ones are gone and four stay.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ATTACHMENTS where DATA is null")), 4);
    // A command clicked while nothing counts causes no recount.
    EXPECT_EQ(dialog->NumbersLV->topLevelItemCount(), refreshed);
    EXPECT_FALSE(dialog->CalcDBSizeTimer->isActive());
}

TEST_F(DBManTest, syncKindsAreOfferedWhileTheyHaveRowsAndTheLastClearedDisablesBoth) {
    {
        // With no sync rows there is nothing to offer. This dialog is closed again before rows are
        // added, so the one below reads the kinds afresh.
        auto dialog = Dialog();
        EXPECT_FALSE(dialog->ClearCB->isEnabled());
        EXPECT_FALSE(dialog->ClearBtn->isEnabled());
    }
    AddSyncRows(5, 2);
    AddSyncRows(12, 1);
    auto dialog = Dialog();
    ASSERT_EQ(dialog->ClearCB->count(), 2);
    EXPECT_EQ(dialog->ClearCB->itemData(0).toInt(), 5);
    EXPECT_EQ(dialog->ClearCB->itemText(1), TThreadParamList::GetSyncTypeName(TSyncType(12)));
    ASSERT_TRUE(Counted(*dialog));
    // Clears the kind selected in the box, which is the first entry, kind 5. The entry leaves the
    // box and kind 12 moves up to index 0, so the second click clears that one without a new
    // selection.
    dialog->ClearBtn->click();
    EXPECT_EQ(SyncRows(5), 0);
    EXPECT_EQ(SyncRows(12), 1);
    EXPECT_EQ(dialog->ClearCB->currentIndex(), 0);
    dialog->ClearBtn->click();
    EXPECT_EQ(SyncRows(12), 0);
    EXPECT_EQ(dialog->ClearCB->count(), 0);
    EXPECT_FALSE(dialog->ClearCB->isEnabled());
    EXPECT_FALSE(dialog->ClearBtn->isEnabled());
}

TEST_F(DBManTest, theRowsOfASyncKindGoOnlyAfterItsRunsHaveStopped) {
    AddSyncRows(8, 3);
    // Two registered syncs, of which just number 41 has the kind being cleared. Number 42 has kind
    // 12 and must not turn up in the list of stopped runs.
    Exec(QStringLiteral("insert into THREADS (IDTHREAD, LASTCHANGED, SYNCTYPE, NAME) values (41, current_timestamp, "
                        "8, 'Feed')"));
    Exec(QStringLiteral("insert into THREADS (IDTHREAD, LASTCHANGED, SYNCTYPE, NAME) values (42, current_timestamp, "
                        "12, 'Other')"));
    // A fake run of that kind: it ends a few polls after it was asked to
    // stop, and checks that its rows are still there until then.
    vexatest::TSyncShellFake sync;
    const QList<qint32>& stopped = sync.Stopped;
    int polls = 0;
    bool rowsWhileRunning = true;
    // The counter is raised before the comparison, so polls 1, 2 and 3 report a running sync and
    // poll 4 reports the end. While it still runs, the three rows must be there; one early delete
    // turns rowsWhileRunning false for good.
    sync.Running = [&] {
        const bool running = ++polls < 4;
        if (running) rowsWhileRunning = rowsWhileRunning && SyncRows(8) == 3;
        return running;
    };
    auto dialog = Dialog();
    // Shortens the wait between two polls to a millisecond so that the click returns quickly. The
    // command waits inside click(), which is why the checks below can follow it directly.
    dialog->FSyncPollMs = 1;
    ASSERT_TRUE(Counted(*dialog));
    dialog->ClearBtn->click();
    EXPECT_EQ(stopped, QList<qint32>{41});
    EXPECT_EQ(polls, 4);
    EXPECT_TRUE(rowsWhileRunning);
    EXPECT_EQ(SyncRows(8), 0);
}

TEST_F(DBManTest, aCommandClickedDuringThePassStopsItRunsAndTheNumbersAreCountedAgain) {
    AddSyncRows(5, 1);
    auto dialog = Dialog();
    // With these limits the pass lets the event loop in as often as it can, so the hook below gets
    // its turn while the first row is still being counted.
    dialog->FRefreshRows = 1;
    dialog->FRefreshMs = 0;
    int passes = 0;
    QStringList rowsWhenClicked;
    bool clicked = false;
    // Runs inside the counting pass each time it pumps events. The clicked flag makes the two
    // clicks happen once, and a row count of 1 picks the moment at which the events row exists and
    // the to-dos row does not.
    dialog->FOnPump = [&] {
        // During the events row of the first pass: the user clicks two
        // commands; the last one clicked is the one that runs.
        if (clicked || dialog->NumbersLV->topLevelItemCount() != 1) return;
        clicked = true;
        // The broken links are not known this early in the pass, so the button is enabled by hand;
        // a click on a disabled button would do nothing.
        dialog->ClearLinksBtn->setEnabled(true);
        dialog->ClearLinksBtn->click();
        dialog->ClearBtn->click();
        rowsWhenClicked << QString::number(dialog->NumbersLV->topLevelItemCount());
        EXPECT_EQ(SyncRows(5), 1) << "the command ran inside the pass";
    };
    // The pass starts from this timer, so its timeouts count the passes: one for the pass that was
    // interrupted and one for the recount after the command.
    QObject::connect(dialog->CalcDBSizeTimer, &QTimer::timeout, [&] { ++passes; });
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return clicked; }));
    ASSERT_TRUE(Counted(*dialog));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(SyncRows(5), 0);
    EXPECT_FALSE(dialog->FStopCalc);
    EXPECT_FALSE(bool(dialog->FPendingAction));
    // The second pass counted from the first row again.
    EXPECT_EQ(Row(*dialog, 0).value(1), QStringLiteral("2"));
    EXPECT_EQ(dialog->NumbersLV->topLevelItemCount(), 7);
    // The links command was replaced by the later click: its rows stay.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ATTACHMENTS where IDATTACHMENT=:P0"),
                                   Missing),
              1);
}

TEST_F(DBManTest, closingDuringTheMailRowEndsThePassAndRunsNoPendingCommand) {
    AddSyncRows(5, 1);
    auto dialog = Dialog();
    dialog->FRefreshRows = 1;
    dialog->FRefreshMs = 0;
    bool closed = false;
    dialog->FOnPump = [&] {
        // Five rows mean that the mail row has just been added. The clear command is clicked first
        // and so becomes pending, then the dialog is rejected, and neither the command nor the
        // remaining rows may follow.
        if (closed || dialog->NumbersLV->topLevelItemCount() != 5) return;
        closed = true;
        dialog->ClearBtn->click();
        dialog->reject();
    };
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return closed && !dialog->FCalculating; }));
    // Gives the event loop another 300 ms, so that a pass or command wrongly scheduled by the
    // closing would show itself in the checks below.
    vexatest::ProcessFor(300);
    EXPECT_EQ(dialog->NumbersLV->topLevelItemCount(), 5); // no trash row: the pass ended
    EXPECT_EQ(SyncRows(5), 1);
    EXPECT_FALSE(dialog->CalcDBSizeTimer->isActive());
    EXPECT_TRUE(dialog->FOldLinks.isEmpty());
}

TEST_F(DBManTest, optimiseReportsTheSavingAndAFailureChangesNothing) {
    bool succeed = false;
    int runs = 0;
    TDBManMainWindow window;
    // The callback reads succeed by reference, so the same dialog sees first a failed run and then
    // a successful one. A failure keeps the size text and leaves the button enabled for another
    // try; a success disables it.
    window.DBOptimize = [&] {
        ++runs;
        return succeed;
    };
    auto dialog = Dialog(window);
    ASSERT_TRUE(Counted(*dialog));
    const QString before = dialog->DBSizeLab->text();
    dialog->ComperssBtn->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dialog->DBSizeLab->text(), before);
    EXPECT_TRUE(dialog->ComperssBtn->isEnabled());
    succeed = true;
    dialog->ComperssBtn->click();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(dialog->ComperssBtn->isEnabled());
    EXPECT_TRUE(dialog->DBSizeLab->text().startsWith(QStringLiteral("Size: ")));
}

TEST_F(DBManTest, theDropboxCommandRunsTheMainWindowsMoveAndClosesTheDialog) {
    struct TCase {
        QString DropboxName;
        const char* Expected;
    };
    for (const TCase& c : {TCase{QString(), "to"}, TCase{QStringLiteral("test.vexa"), "from"}}) {
        QStringList calls;
        TDBManMainWindow window;
        // An empty name stands for a database that is not in Dropbox, and the button then moves it
        // there; with a name it moves it back. The callbacks refer to locals of this loop body,
        // which outlive the dialog because it is declared after them.
        window.DropboxName = [&] { return c.DropboxName; };
        window.MoveToDropboxExecute = [&] { calls << QStringLiteral("to"); };
        window.MoveFromDropboxExecute = [&] { calls << QStringLiteral("from"); };
        auto dialog = Dialog(window);
        EXPECT_EQ(dialog->DropboxLab->text(),
                  c.DropboxName.isEmpty() ? QStringLiteral("Not in Dropbox") : QStringLiteral("In Dropbox"));
        dialog->DropboxBtn->click();
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.Expected)});
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->ModalResult(), mrOk);
    }
}

} // namespace
