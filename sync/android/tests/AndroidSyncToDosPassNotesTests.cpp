// The to-do, password and note kinds of the Android run over a program database:
// a type-21 profile started through the sync framework, the fake app on
// loopback holding task lists, field types, tasks, password groups and
// passwords, and what both sides hold afterwards.

#include "sync/android/AndroidCipher.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidSheetConvert.h"
#include "sync/android/AndroidPasswords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidSyncPasswords.h"
#include "sync/android/tests/AndroidExtServer.h"
#include "sync/android/tests/AndroidPhonePeer.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/tests/SyncFrameworkFixture.h"
#include "testing/TestSupport.h"

#include "core/db/WriteTransaction.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/TaskField.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/Calendar.h"
#include "core/utils/ItemID.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QBuffer>
#include <atomic>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <zip.h>

namespace vexatest {
namespace {

using P = AndroidPhonePeer;
using vexauitest::SpinUntil;

// Run stores this text as the profile's DeviceID, and both Run and RunAgain put it in the phone's
// Info message. The two must stay equal, or the phone that connects is not the one the profile
// names.
const QString UUID = QStringLiteral("uuid-1");

// The elements named Element of the messages, each as its children's texts
// (a child met twice keeps the last text) plus "operation".
QList<QMap<QString, QString>> Elements(const std::vector<QByteArray>& Messages, const QString& Element) {
    // The work is done by a depth counted from the wanted element: 1 inside it, 2 inside a direct
    // child. For <task><id>5</id></task> the depth goes to 1, then 2; the end of id files id=5 and
    // steps back to 1, and the end of task appends the map. The operation is found the same way,
    // so it must be a direct child too. A message that does not parse ends the loop and loses the
    // element still open at that point.
    QList<QMap<QString, QString>> out;
    for (const QByteArray& m : Messages) {
        QXmlStreamReader r(m);
        QMap<QString, QString> current;
        int depth = 0;
        QString text;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                // The name opens a record at depth 0 alone. A password element inside a password
                // is thus counted as a child and its text filed under "password", while the outer
                // one stays the record.
                if (depth == 0 && r.name() == Element) {
                    depth = 1;
                    current.clear();
                } else if (depth > 0) {
                    ++depth;
                }
                // Text gathered before a tag belongs to the element around it, so it is dropped at
                // start tags here and at end tags below. A child with elements of its own is filed
                // with just the text after its last inner tag, which for a note's sheet is an
                // empty text.
                text.clear();
            } else if (r.isCharacters()) {
                text += r.text();
            } else if (r.isEndElement()) {
                if (depth == 1 && r.name() == Element) {
                    out << current;
                    depth = 0;
                } else if (depth > 0) {
                    // Filing at depth 2 alone keeps a note's own title when its sheets carry
                    // titles too, since those stand at depth 3.
                    if (depth == 2) current.insert(r.name().toString(), text);
                    --depth;
                }
                text.clear();
            }
        }
    }
    return out;
}

// The app's side: answers the PC's requests from what the test put on the phone.
struct TOwnScript {
    // Records are kept as XML, one after another, and go out as they stand. The same string serves
    // both of the PC's requests: whole for the first, and picked over by Requested for the second.
    // Each record therefore needs its own identifier in its first <id> tag. The strings last from
    // one run to the next, so a test that runs twice must bring them up to date in between.
    QString TaskLists, TaskTypes, Tasks;
    QString PassGroups, PassTypes, Passwords;
    // The password fixture's SetUp fills this with the check phrase enciphered under the master
    // password. It goes out with the first password answer, so a profile run against it needs the
    // same master password.
    QString CheckText;
    // A note's record lists its sheets by identifier and title, while the sheets' contents stand
    // apart in Sheets. Both are searched with the same request, so tests give notes and sheets
    // numbers that do not overlap, such as 100 and 101.
    QString NoteTrees, Notes, Sheets;
    // The code a new sheet is answered with, a changed or deleted sheet, and a changed task.
    int SheetInsertCode = 0;
    // Codes are sent back as they are set here: 0 means the phone took the operation, and the
    // tests use 3 or 5 for a refusal. A code holds for all operations of its kind until the test
    // sets it back.
    int SheetChangeCode = 0;
    int SheetDeleteCode = 0;
    // An added task or list has no code of its own and is answered with 0; Answer picks these
    // codes for operations 1 and 2 alone.
    int TaskChangeCode = 0;
    int TaskDeleteCode = 0;
    // The codes a changed and a deleted list are answered with.
    int ListChangeCode = 0;
    int ListDeleteCode = 0;
    // Whole messages are kept in the order they arrive, whatever code they are answered with, so a
    // refused operation is found here as well. The tests read them through Elements.
    std::vector<QByteArray> TaskBatches, PasswordBatches, NoteBatches;
    // Runs (in the peer's thread) as the PC asks for the full task records,
    // between the run's two passes.
    std::function<void()> OnTaskRecords;
    // The same as the PC asks for the full note records and sheets.
    std::function<void()> OnNoteRecords;
    // Runs (in the peer's thread) as a batch of the PC's arrives (its
    // command type: 10 tasks, 13 passwords, 16 notes), before the answer.
    std::function<void(int Type)> OnBatch;

    // The top-level records of Records whose identifiers the request names;
    // a record may hold a child of its own element name (a password's password).
    static QString Requested(const QByteArray& Message, const QString& Records, const QString& Element) {
        // The tags are matched as plain text, which works because the records are written without
        // attributes. "<task>" does not match inside "<taskList>", as the closing bracket is part
        // of the search.
        const QString open = u'<' + Element + u'>';
        const QString close = QStringLiteral("</") + Element + u'>';
        const QString request = QString::fromUtf8(Message);
        QString out;
        qsizetype at = Records.indexOf(open);
        while (at >= 0) {
            // Opening and closing tags of the same name are counted to find where the record
            // really ends. For a password holding a password element the depth goes 1, 2, 1, 0,
            // and the end is taken at 0; stopping at the first closing tag would cut the record in
            // half.
            qsizetype depth = 0, pos = at, end = -1;
            while (pos < Records.size()) {
                const qsizetype o = Records.indexOf(open, pos), c = Records.indexOf(close, pos);
                if (c < 0) break;
                if (o >= 0 && o < c) {
                    ++depth;
                    pos = o + open.size();
                } else {
                    pos = c + close.size();
                    if (--depth == 0) {
                        end = pos;
                        break;
                    }
                }
            }
            // A record without its closing tag ends the search, and what follows it is not
            // answered either.
            if (end < 0) break;
            const QString record = Records.mid(at, end - at);
            const qsizetype idAt = record.indexOf(QStringLiteral("<id>"));
            // The first <id> is the record's own as long as it comes before any child that has
            // one, such as an additionalField or a sheet. The records built in these tests keep
            // that order.
            const QString id = record.mid(idAt + 4, record.indexOf(QStringLiteral("</id>")) - idAt - 4);
            // The number must be bounded by a bracket or a comma on both sides. In ">10,21<" the
            // identifiers 10 and 21 are found, but 1 is not, though its digit occurs in both.
            if (request.contains(QRegularExpression(QStringLiteral("[>,]") + id + QStringLiteral("[<,]")))) out += record;
            // The search goes on after the whole record, so a child of the same element name is
            // not taken for a record of its own.
            at = Records.indexOf(open, end);
        }
        return out;
    }
    // One status for each operation of the batch, tied to it by its operation number, and all with
    // code 0. It serves the batches whose refusal no test needs: command types 13 and 19.
    static QString Statuses(const TPeerCommand& C) {
        QString body = QStringLiteral("<statuses>");
        for (const TPeerOperation& op : C.Operations) body += P::Status(op.OpNum, QStringLiteral("<code>0</code>"));
        return body + QStringLiteral("</statuses>");
    }
    // Requests 9, 12, 15 and 18 are answered with the type one below, 8, 11, 14 and 17, while
    // batches 10, 13, 16 and 19 are answered with their own type. For tasks, passwords and notes a
    // request with Id 2 is the first pass and gets the whole kind; another Id asks for named
    // records. The Id 2 cases must therefore be tested first. A type not listed gets no answer.
    QList<QByteArray> Answer(const QByteArray& Message) {
        const TPeerCommand c = P::Parse(Message);
        if (c.Type == 18) return {P::Command(17, 0, QStringLiteral("<count>0</count><categories></categories>"))};
        if (c.Type == 19) return {P::Command(19, 0, Statuses(c))};
        // The hook runs before the batch is recorded and before it is answered, so the PC is still
        // waiting while the hook works. What it changes in the database falls between the sending
        // of the batch and the storing of its result.
        if ((c.Type == 10 || c.Type == 13 || c.Type == 16) && OnBatch) OnBatch(c.Type);
        if (c.Type == 9 && c.Id == 2)
            return {P::Command(8, 0,
                               QStringLiteral("<count>0</count><taskLists>%1</taskLists><types>%2</types><tasks>%3</tasks>")
                                   .arg(TaskLists, TaskTypes, Tasks))};
        // The first request has already returned above, so this hook fires just for the second
        // pass, when the PC has decided which tasks it wants in full.
        if (c.Type == 9 && OnTaskRecords) OnTaskRecords();
        if (c.Type == 9)
            return {P::Command(8, 0, QStringLiteral("<tasks>%1</tasks>").arg(Requested(Message, Tasks, QStringLiteral("task"))))};
        if (c.Type == 10) {
            TaskBatches.push_back(Message);
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) {
                // The code depends on both element and operation: 1 is a change, 2 a deletion, and
                // 0, an insertion, falls through to code 0. With TaskDeleteCode at 5, a batch with
                // one new and one deleted task is answered with 0 and 5.
                const int code = op.Element == u"taskList" ? (op.Operation == 1   ? ListChangeCode
                                                               : op.Operation == 2 ? ListDeleteCode
                                                                                   : 0)
                                 : op.Element != u"task" ? 0
                                 : op.Operation == 1 ? TaskChangeCode
                                 : op.Operation == 2 ? TaskDeleteCode
                                                     : 0;
                body += P::Status(op.OpNum, QStringLiteral("<code>%1</code>").arg(code));
            }
            return {P::Command(10, 0, body + QStringLiteral("</statuses>"))};
        }
        if (c.Type == 12 && c.Id == 2)
            return {P::Command(11, 0,
                               QStringLiteral("<checkText>%1</checkText><count>0</count><groups>%2</groups><types>%3</types>"
                                              "<passwords>%4</passwords>")
                                   .arg(CheckText, PassGroups, PassTypes, Passwords))};
        // There is no hook for the full password records, and checkText, groups and types are not
        // repeated here; they go out with the first answer alone.
        if (c.Type == 12)
            return {P::Command(11, 0,
                               QStringLiteral("<passwords>%1</passwords>")
                                   .arg(Requested(Message, Passwords, QStringLiteral("password"))))};
        if (c.Type == 15 && c.Id == 2)
            return {P::Command(14, 0,
                               QStringLiteral("<count>0</count><noteTrees>%1</noteTrees><notes>%2</notes>").arg(NoteTrees, Notes))};
        if (c.Type == 15 && OnNoteRecords) OnNoteRecords();
        if (c.Type == 15)
            return {P::Command(14, 0,
                               QStringLiteral("<notes>%1</notes><sheets>%2</sheets>")
                                   .arg(Requested(Message, Notes, QStringLiteral("note")),
                                        Requested(Message, Sheets, QStringLiteral("sheet"))))};
        if (c.Type == 16) {
            // A refused batch is recorded too, which lets a test count how often the program
            // tried.
            NoteBatches.push_back(Message);
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) {
                // Sheets alone can be refused; notes and note trees in the same batch get 0. This
                // lets a test have a note accepted while its page is turned away.
                const int code = op.Element != u"sheet" ? 0
                                 : op.Operation == 0 ? SheetInsertCode
                                 : op.Operation == 1 ? SheetChangeCode
                                 : op.Operation == 2 ? SheetDeleteCode
                                                     : 0;
                body += P::Status(op.OpNum, QStringLiteral("<code>%1</code>").arg(code));
            }
            return {P::Command(16, 0, body + QStringLiteral("</statuses>"))};
        }
        if (c.Type == 13) {
            PasswordBatches.push_back(Message);
            return {P::Command(13, 0, Statuses(c))};
        }
        // No answer is sent for other commands, among them type 4, which Run watches for as the
        // end of a run.
        return {};
    }
};

// The change time is fixed, and tests that need another replace the date text in the result, so
// its spelling matters to them. The title goes in before the index, so it must not hold a percent
// sign followed by a digit, which the next arg call would fill.
QString TaskList(qint64 ID, const QString& Title, int Index = 0) {
    return QStringLiteral("<taskList><id>%1</id><title>%2</title><index>%3</index>"
                          "<lastChanged>2026-01-01 10:00:00</lastChanged></taskList>")
        .arg(ID)
        .arg(Title)
        .arg(Index);
}

// Extra is put in as it stands and must be complete elements, such as a parentId and a priority. A
// List of 0 is used by the tests that do not care which list the task is in.
QString Task(qint64 ID, qint64 List, const QString& Title, const QString& Extra = QString()) {
    return QStringLiteral("<task><id>%1</id><title>%2</title><listId>%3</listId>%4"
                          "<lastChanged>2026-01-01 10:00:00</lastChanged></task>")
        .arg(ID)
        .arg(Title)
        .arg(List)
        .arg(Extra);
}

class AndroidOwnKindsTest : public SyncFrameworkTest {
protected:
    // The base fixture comes first because it provides the database the runs work on. The port is
    // chosen for each test and shared by the stored profile, which listens, and the fake phone,
    // which connects.
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        SetLangTexts({{1914, QStringLiteral("Done")},
                      {6306, QStringLiteral("Stopping")},
                      {6307, QStringLiteral("Cancelled")},
                      {4215, QStringLiteral("Profile|State|Progress")},
                      {122, QStringLiteral("To-Dos")},
                      {128, QStringLiteral("Passwords")},
                      {4292, QStringLiteral("Phone went away")},
                      {4298, QStringLiteral("%s not available")}});
        RegisterAndroidSync();
        // Full logs are switched off for the whole fixture. The log test turns them on for itself,
        // and TearDown puts the setting back in either case.
        Settings::Sync::FullLogs = false;
        Port = vexatest::FreeListenPort();
        Phone = std::make_unique<AndroidPhonePeer>();
    }
    void TearDown() override {
        // The connection is closed before the base fixture takes down the rest, but the peer
        // object goes later. Its handler points at this fixture and at Script, so it must be gone
        // before they are.
        Phone->Close();
        SyncFrameworkTest::TearDown();
        Phone.reset();
        // SetUp registers the Android synchronisation anew for each test, so the phone shell, if
        // there is one, is taken away here and does not stay for the next test.
        if (IPhoneSyncShell* phone = ShellInterface<IPhoneSyncShell>()) UnregisterShellInterface<IPhoneSyncShell>(phone);
        // These settings are static and outlive the fixture. A value left by one test, such as
        // ExportPrivate off, would otherwise change the results of the next.
        Settings::Sync::FullLogs.Reset();
        Settings::Options::ExportPrivate.Reset();
    }
    // One whole run: store a profile, start its thread, wait until it listens, connect the phone
    // and wait for the command that ends the run. The profile's number is returned for RunOf,
    // ErrorOf and RunAgain. Its thread is still there afterwards, which is what lets RunAgain
    // reuse it. Script must be filled before the call.
    qint32 Run(TItemType Kind, int SyncVersion = 10, const QString& MasterPass = QString(), bool DeleteItems = true,
               bool ExpectError = false, TSyncDirection Direction = sd2Way) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stAndroid);
        p.SetName(QStringLiteral("Phone"));
        p.SetItemTypes(ItemTypeBit(Kind) | ExtraKinds);
        p.SetDirection(Direction);
        p.SetDeleteItems(DeleteItems);
        p.Params().SetValue(QStringLiteral("Port"), QString::number(Port));
        p.Params().SetValue(QStringLiteral("DeviceID"), UUID);
        p.Params().SetValue(QStringLiteral("SyncAttachm"), QStringLiteral("0"));
        // The profile gets its number with this first store, and the steps after it load and start
        // the profile by that number.
        p.Store(false);
        const qint32 id = p.idThreadParam();
        // An empty MasterPass means that none is stored. Password tests pass "master", the word
        // their fixture enciphers the phone's texts with.
        if (!MasterPass.isEmpty()) {
            // Kept in the secret store of a stored profile.
            TThreadParamList stored(*DB);
            stored.Load(id);
            stored[0]->Params().SetValue(QStringLiteral("MasterPass"), MasterPass);
            stored[0]->Store(false);
        }
        StartSyncThread(id);
        // Connecting before the program listens would fail, so the wait is for the hint that names
        // the port. An error ends the wait as well, so a profile that cannot start does not use up
        // the full 20 seconds.
        EXPECT_TRUE(SpinUntil([&] {
            TBaseSynchrThread* run = RunOf(id);
            return run && (run->Hint().contains(QStringLiteral("Port: ")) || !run->Error().isEmpty());
        }, 20000));
        // The handler is set before the connection is made, so no request can arrive while there
        // is nothing to answer it.
        Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
        EXPECT_TRUE(Phone->Connect(Port));
        // The peer's Info message announces sync version 4, and the text is replaced with the
        // version wanted. The replacement needs the exact spelling; if it is not found, the
        // message goes out unchanged and the test runs at version 4.
        Phone->Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>",
                                             QStringLiteral("<syncVersion>%1</syncVersion>").arg(SyncVersion).toUtf8()));
        // Command type 4 with Id 2 or 6 is taken as the end of the run, whether it went well or
        // not. The error text may follow a little later in the thread, so tests that expect one
        // wait for it themselves.
        EXPECT_TRUE(SpinUntil([&] {
            for (const TPeerCommand& c : Phone->Commands())
                if (c.Type == 4 && (c.Id == 2 || c.Id == 6)) return true;
            return false;
        }, 30000));
        TBaseSynchrThread* run = RunOf(id);
        // ExpectError just leaves out this check; it does not demand an error. A test that passes
        // true has to look at ErrorOf itself.
        if (!ExpectError) EXPECT_EQ(run ? run->Error() : QString(), QString());
        return id;
    }
    // The phone comes back to the profile's running thread for another run.
    // The program holds one phone at a time: a phone that comes back before
    // the program saw its last connection close is turned away, and
    // connects again, as the app does.
    void RunAgain(qint32 Profile, bool ExpectError = false) {
        // The old connection is closed first, and each attempt below uses a new peer. The commands
        // of earlier runs are thereby forgotten, and started() can be satisfied just by a command
        // of this run.
        Phone->Close();
        const auto started = [&] {
            for (const TPeerCommand& c : Phone->Commands())
                if (c.Type == 4 && (c.Id == 2 || c.Id == 6)) return true;
            return false;
        };
        // An attempt ends in one of three ways: the final command came, the program hung up, or 30
        // seconds passed. The last two lead to another attempt, ten at most. If the program sent
        // the command and then hung up, started() is still true and the attempt counts as done.
        for (int attempt = 0; attempt < 10; ++attempt) {
            Phone = std::make_unique<AndroidPhonePeer>();
            Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
            ASSERT_TRUE(Phone->Connect(Port));
            Phone->Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
            if (SpinUntil([&] { return started() || Phone->Disconnected(); }, 30000) && started()) break;
            Phone->Close();
        }
        // An ASSERT leaves this method but not the test that called it, and it needs a method that
        // returns void. Run returns a number and therefore uses EXPECT for its checks.
        ASSERT_TRUE(started());
        if (!ExpectError) EXPECT_EQ(ErrorOf(Profile), QString());
    }
    // The lists and tasks the program added in its batches are the phone's
    // from now on, under the identifiers the program gave them.
    void PhoneKeepsWhatItGot() {
        // Insertions alone are taken over. A changed or deleted record stays in Script as it was,
        // so a test that needs the phone to follow a change must edit the string itself.
        for (const auto& l : Elements(Script.TaskBatches, QStringLiteral("taskList")))
            if (l.value(QStringLiteral("operation")) == u"0")
                Script.TaskLists += TaskList(l.value(QStringLiteral("id")).toLongLong(), l.value(QStringLiteral("title")));
        // The kept task has its identifier, title and list, and nothing else that was sent, such
        // as priority or notes. Its change time is the fixed one of Task.
        for (const auto& t : Elements(Script.TaskBatches, QStringLiteral("task")))
            if (t.value(QStringLiteral("operation")) == u"0")
                Script.Tasks += Task(t.value(QStringLiteral("id")).toLongLong(), t.value(QStringLiteral("listId")).toLongLong(),
                                     t.value(QStringLiteral("title")));
        // The batches move to KeptBatches, so a second call does not add the same records again,
        // while counts over both lists still see all that was sent during the test.
        KeptBatches.insert(KeptBatches.end(), Script.TaskBatches.begin(), Script.TaskBatches.end());
        Script.TaskBatches.clear();
    }
    // Counts over the kept and the current batches together, so the result covers all runs of the
    // test and does not drop when PhoneKeepsWhatItGot is called.
    int SentInserts(const QString& Title) {
        int n = 0;
        for (const auto* batches : {&KeptBatches, &Script.TaskBatches})
            for (const auto& t : Elements(*batches, QStringLiteral("task")))
                n += t.value(QStringLiteral("title")) == Title && t.value(QStringLiteral("operation")) == u"0";
        return n;
    }
    std::vector<QByteArray> KeptBatches;
    // The number of pairings of one kind, read anew from the database on each call. One row stands
    // for one phone record tied to one database item, so it shows both missing and double
    // pairings.
    qint32 RowCount(qint32 idDatabase) {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, idDatabase);
        return qint32(rows.Count());
    }
    // A new list is loaded each time, so the tests see what the run stored and not the objects
    // they made before it. To-dos in the trash are not among them, which the test with the trashed
    // parent checks.
    std::unique_ptr<TToDoList> StoredToDos() {
        auto list = std::make_unique<TToDoList>(*DB);
        list->SetDefaultidAccount(1);
        list->LoadAccount(1);
        return list;
    }
    // The comparison is exact and the first match wins. The pointer belongs to List, so the list
    // has to outlive its use.
    static TToDo* Titled(TToDoList& List, const QString& Title) {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->Title() == Title) return List.Get(i);
        return nullptr;
    }
    // Looks through the batches since the last PhoneKeepsWhatItGot, not the kept ones. An empty
    // map means that no task of that title was sent.
    QMap<QString, QString> SentTask(const QString& Title) {
        for (const auto& t : Elements(Script.TaskBatches, QStringLiteral("task")))
            if (t.value(QStringLiteral("title")) == Title) return t;
        return {};
    }
    // Makes sure that account 1 has a list to put to-dos in and gives its number.
    qint32 DefaultList() { return GetDefaultToDoList(*DB, 1, false, true); }
    QString ErrorOf(qint32 Profile) {
        TBaseSynchrThread* run = RunOf(Profile);
        return run ? run->Error() : QString();
    }

    quint16 Port = 0;
    // Kinds the next Run's profile synchronises besides its own.
    TItemTypes ExtraKinds = 0;
    TOwnScript Script;
    // Declared after Script, so it is destroyed before it; its handler answers out of Script.
    std::unique_ptr<AndroidPhonePeer> Phone;
};

// -- To-do lists ------------------------------------------------------------------

TEST_F(AndroidOwnKindsTest, listNamesDifferingInCaseDoNotPairAndEachSideGetsTheOther) {
    // The names differ in one letter's case, "Home" here and "home" on the phone. If they were
    // paired, one of the two spellings would be missing from the database afterwards.
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* home = lists.AddNew();
    home->SetName(QStringLiteral("Home"));
    lists.Store(false);
    Script.TaskLists = TaskList(300, QStringLiteral("home"));
    Run(itToDo);
    TToDoListInfoList stored(*DB);
    stored.LoadAccount(1);
    QStringList names;
    for (qsizetype i = 0; i < stored.Count(); ++i) names << stored.Get(i)->GetName();
    EXPECT_TRUE(names.contains(QStringLiteral("Home")));
    EXPECT_TRUE(names.contains(QStringLiteral("home")));
    // Insertions alone are gathered. "home" must not be among them, as it came from the phone and
    // sending it back would give the phone a second list.
    QStringList sent;
    for (const auto& l : Elements(Script.TaskBatches, QStringLiteral("taskList")))
        if (l.value(QStringLiteral("operation")) == u"0") sent << l.value(QStringLiteral("title"));
    EXPECT_TRUE(sent.contains(QStringLiteral("Home")));
    EXPECT_FALSE(sent.contains(QStringLiteral("home")));
    // Every database list is paired now, the phone's one included.
    EXPECT_EQ(RowCount(AnSKey::ToDoLists), stored.Count());
}

// -- To-dos -----------------------------------------------------------------------

TEST_F(AndroidOwnKindsTest, newPhoneParentAndChildArriveNestedWithTheMappedPriority) {
    // The database's own list is fetched before the run, so the test can show that the phone's
    // to-dos went into the list made for "Phone list" and not into this one.
    const qint32 list = DefaultList();
    Script.TaskLists = TaskList(300, QStringLiteral("Phone list"));
    // The child comes first: the second pass pairs the parent before it.
    Script.Tasks = Task(11, 300, QStringLiteral("Child"), QStringLiteral("<parentId>10</parentId><priority>3</priority>")) +
                   Task(10, 300, QStringLiteral("Parent"), QStringLiteral("<priority>1</priority><completion>255</completion>"));
    Run(itToDo);
    auto stored = StoredToDos();
    TToDo* parent = Titled(*stored, QStringLiteral("Parent"));
    TToDo* child = Titled(*stored, QStringLiteral("Child"));
    ASSERT_TRUE(parent && child);
    // The phone names the parent as 10, but the child must hold the database's number for it. That
    // works just if the parent is stored and paired before the child, though the child's record
    // comes first.
    EXPECT_EQ(child->idParent(), parent->idItem());
    // By the incoming table the phone's priority 3 becomes -3 and 1 becomes 2, and a completion of
    // 255 stands for none, which the database writes as -1.
    EXPECT_EQ(child->Priority(), -3);
    EXPECT_EQ(parent->Priority(), 2);
    EXPECT_EQ(parent->Completion(), -1);
    EXPECT_NE(parent->idList(), list);
    EXPECT_EQ(RowCount(AnSKey::ToDos), 2);
}

// Covers the way out to the phone: a parent the phone does not have must be left out of the
// record, and the database's special values must be turned into the phone's.
TEST_F(AndroidOwnKindsTest, aToDoWhoseParentIsNotOnThePhoneGoesToTheTopAndNoCompletionTravelsAs255) {
    TToDoList todos(*DB);
    todos.SetDefaultidAccount(1);
    TToDo* gone = todos.AddNew();
    gone->SetTitle(QStringLiteral("Gone"));
    // The parent is stored by itself first, because the child needs its number.
    todos.Store(false);
    TToDo* child = todos.AddNew();
    child->SetTitle(QStringLiteral("Visible"));
    child->SetidParent(gone->idItem());
    child->SetPriority(-3);
    child->SetCompletion(-1);
    todos.Store(false);
    ASSERT_EQ(child->idParent(), gone->idItem());
    {
        // The parent alone in the trash: the run never pairs it, the child still names it.
        TWriteTransaction tr(*DB);
        // Written straight to the view so that the parent alone changes its status. The two checks
        // below confirm the state the test depends on: the parent is out of the account's list and
        // the child is still in it.
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update ToDoEditView set Status=1 where idToDo=:P0"));
        q.Params()[0].SetAsInt64(gone->idItem());
        q.ExecQuery();
        tr.Commit();
        auto check = StoredToDos();
        ASSERT_FALSE(Titled(*check, QStringLiteral("Gone")));
        ASSERT_TRUE(Titled(*check, QStringLiteral("Visible")));
    }
    Run(itToDo);
    const QMap<QString, QString> sent = SentTask(QStringLiteral("Visible"));
    ASSERT_FALSE(sent.isEmpty());
    // Never the database's number, which could name another task on the phone.
    EXPECT_FALSE(sent.contains(QStringLiteral("parentId"))) << sent.value(QStringLiteral("parentId")).toStdString();
    EXPECT_EQ(sent.value(QStringLiteral("completion")), QStringLiteral("255"));
    // The tables for the two directions are not each other's inverse: the phone's 3 comes in as
    // -3, yet -3 goes out as 0. A change to one must not be copied into the other unchecked.
    EXPECT_EQ(sent.value(QStringLiteral("priority")), QStringLiteral("0"));
    EXPECT_TRUE(SentTask(QStringLiteral("Gone")).isEmpty());
}

// Two pairs that agree in title and list: "Same" starts at 09:00:00 on both sides and is joined,
// while "Call" starts at 09:00:01 on the phone and stays separate.
TEST_F(AndroidOwnKindsTest, aDuplicateNeedsTheSameTimesTitleAndListAndOneSecondApartIsNotMatched) {
    TToDoList todos(*DB);
    todos.SetDefaultidAccount(1);
    for (const char* title : {"Call", "Same"}) {
        TToDo* t = todos.AddNew();
        t->SetTitle(QString::fromLatin1(title));
        t->SetStartTime(TDateTime::Encode(2026, 3, 2, 9, 0, 0));
    }
    todos.Store(false);
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    // The list the to-dos landed in is looked up for its name, so the phone's list 300 can be
    // given the same one. Without paired lists "Same" would differ in its list as well, and no
    // duplicate could be found.
    TTreeInfo* list = static_cast<TTreeInfo*>(lists.FindItem(todos.Get(0)->idList()));
    ASSERT_TRUE(list);
    // The phone's list of the same name pairs with the database's first.
    Script.TaskLists = TaskList(300, list->GetName());
    Script.Tasks = Task(20, 300, QStringLiteral("Call"), QStringLiteral("<startTime>2026-03-02 09:00:01</startTime>")) +
                   Task(21, 300, QStringLiteral("Same"), QStringLiteral("<startTime>2026-03-02 09:00:00</startTime>"));
    Run(itToDo);
    auto stored = StoredToDos();
    int calls = 0, sames = 0;
    for (qsizetype i = 0; i < stored->Count(); ++i) {
        calls += stored->Get(i)->Title() == u"Call" ? 1 : 0;
        sames += stored->Get(i)->Title() == u"Same" ? 1 : 0;
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sames, 1);
    // Every to-do on both sides is paired: two calls, one same.
    EXPECT_EQ(RowCount(AnSKey::ToDos), 3);
}

// -- Passwords --------------------------------------------------------------------

class AndroidPasswordRunTest : public AndroidOwnKindsTest {
protected:
    // The check text has to be made with the same word that the tests hand to Run as master
    // password, and with the same cipher that PhonePassword uses.
    void SetUp() override {
        AndroidOwnKindsTest::SetUp();
        Script.CheckText = Cipher.Encrypt(QStringLiteral("master"), QString::fromLatin1(AndroidCheckPhrase));
    }
    // The title travels in clear, user name and password enciphered. Extra goes in as it stands,
    // so a caller that adds notes must encipher them first. The texts are filled in by one arg
    // call, so a percent sign in one of them is not read as a place for the next.
    QString PhonePassword(qint64 ID, const QString& Title, const QString& User, const QString& Password,
                          const QString& Extra = QString()) {
        return QStringLiteral("<password><id>%1</id><title>%2</title><username>%3</username><password>%4</password>%5"
                              "<lastModified>2026-01-01 10:00:00</lastModified></password>")
            .arg(ID)
            .arg(Title, Cipher.Encrypt(QStringLiteral("master"), User), Cipher.Encrypt(QStringLiteral("master"), Password),
                 Extra);
    }
    // The fields are reached by number: 801 is the title, 802 the user name, 803 the password, and
    // other tests use 899 for the notes. The entry belongs to List and is in the database just
    // after the caller's Store.
    TPassEntry* AddEntry(TPassEntryList& List, const QString& Title, const QString& User, const QString& Password) {
        TPassEntry* e = List.AddNew();
        e->SetFieldByID(801, Title);
        e->SetFieldByID(802, User);
        e->SetFieldByID(803, Password);
        return e;
    }
    std::unique_ptr<TPassEntryList> StoredEntries() {
        auto list = std::make_unique<TPassEntryList>(*DB);
        list->LoadAll();
        return list;
    }
    TTestAndroidServerExt Cipher;
};

// "Bank" with user "ann" is on both sides with different passwords and must become one entry.
// "Mail" belongs to "bob" here and to "Bob" there, and must become two. That makes three entries
// and three pairings.
TEST_F(AndroidPasswordRunTest, titleAndUserNamePairWhateverThePasswordAndCaseKeepsThemApart) {
    TPassEntryList entries(*DB);
    AddEntry(entries, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("one"));
    AddEntry(entries, QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("two"));
    entries.Store(false);
    Script.Passwords = PhonePassword(40, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("other")) +
                       PhonePassword(41, QStringLiteral("Mail"), QStringLiteral("Bob"), QStringLiteral("two"));
    Run(itPassEntry, 10, QStringLiteral("master"));
    auto stored = StoredEntries();
    int banks = 0, mails = 0;
    for (qsizetype i = 0; i < stored->Count(); ++i) {
        banks += stored->Get(i)->GetFieldByID(801) == u"Bank" ? 1 : 0;
        mails += stored->Get(i)->GetFieldByID(801) == u"Mail" ? 1 : 0;
    }
    EXPECT_EQ(banks, 1);
    EXPECT_EQ(mails, 2);
    EXPECT_EQ(RowCount(AnSKey::PassEntries), 3);
    // The database "bob" went to the phone as a new password.
    int inserts = 0;
    // Changes are left out of the count, so a new version of "Bank" going to the phone would not
    // disturb it.
    for (const auto& p : Elements(Script.PasswordBatches, QStringLiteral("password")))
        inserts += p.value(QStringLiteral("operation")) == u"0" ? 1 : 0;
    EXPECT_EQ(inserts, 1);
    // Nothing sent shows a password in clear.
    for (const QByteArray& m : Script.PasswordBatches) {
        EXPECT_FALSE(m.contains(">one<"));
        EXPECT_FALSE(m.contains(">two<"));
    }
}

// Two rules on group members meet here: identifiers coming from the phone are translated into the
// database's numbers, and members the phone cannot have are kept here but not sent.
TEST_F(AndroidPasswordRunTest, aNewPhonePasswordInANewPhoneGroupLandsInTheNewGroupAndUnpairedMembersStay) {
    TPassEntryList entries(*DB);
    Settings::Options::ExportPrivate = false;
    TPassEntry* hidden = AddEntry(entries, QStringLiteral("Hidden"), QStringLiteral("me"), QStringLiteral("x"));
    // Access 0 makes the entry private, and with ExportPrivate off it stays off the phone. The
    // entries are stored before the group, which refers to its member by number.
    hidden->SetAccess(0);
    entries.Store(false);
    TPassGroupList groups(*DB);
    TPassGroup* g = groups.AddNew();
    g->SetTitle(QStringLiteral("Work"));
    g->SetPassEntries({QString::number(hidden->idItem())});
    groups.Store(false);
    Script.PassGroups = QStringLiteral("<group><id>70</id><index>0</index><name>Home</name><passwordIDs>50</passwordIDs>"
                                       "<lastModified>2026-01-01 10:00:00</lastModified></group>");
    Script.Passwords = PhonePassword(50, QStringLiteral("Router"), QStringLiteral("admin"), QStringLiteral("secret"));
    Run(itPassEntry, 10, QStringLiteral("master"));
    auto stored = StoredEntries();
    qint64 router = 0;
    for (qsizetype i = 0; i < stored->Count(); ++i)
        if (stored->Get(i)->GetFieldByID(801) == u"Router") router = stored->Get(i)->idItem();
    ASSERT_NE(router, 0);
    TPassGroupList all(*DB);
    all.LoadAll();
    TPassGroup* home = nullptr;
    TPassGroup* work = nullptr;
    for (qsizetype i = 0; i < all.Count(); ++i) {
        if (all.Get(i)->Title() == u"Home") home = all.Get(i);
        if (all.Get(i)->Title() == u"Work") work = all.Get(i);
    }
    ASSERT_TRUE(home && work);
    // The phone's group names its member as 50; the stored group must hold the number "Router" got
    // in the database. The password therefore has to be stored before the group's members are
    // written.
    EXPECT_EQ(home->GetPassEntries(), QStringList{QString::number(router)});
    // The private member cannot be on the phone and stays in the database group.
    EXPECT_EQ(work->GetPassEntries(), QStringList{QString::number(hidden->idItem())});
    const auto sentGroups = Elements(Script.PasswordBatches, QStringLiteral("group"));
    bool workSent = false;
    for (const auto& sg : sentGroups)
        if (sg.value(QStringLiteral("name")) == u"Work") {
            workSent = true;
            // The group goes to the phone without the hidden member. An empty member list sent out
            // does not mean that the group here was emptied, as the check above shows.
            EXPECT_TRUE(sg.value(QStringLiteral("passwordIDs")).isEmpty());
        }
    EXPECT_TRUE(workSent);
    EXPECT_EQ(RowCount(AnSKey::PassGroups), 2);
}


// -- Field types ------------------------------------------------------------------

TEST_F(AndroidOwnKindsTest, twoPhoneFieldTypesOfOneNamePairOnceAndANewOneIsDefined) {
    {
        // The field list lives in its own block, so the check after the run reads a newly loaded
        // list with what the run added.
        TTaskFieldList fields(*DB, itToDo);
        fields.AddField(QStringLiteral("Cost"), 0);
        fields.Store(false);
    }
    // 500 and 501 share the name "Cost". The first takes the pairing with the database's field,
    // the second finds it taken and gets no row, and 502 has no partner and is defined here.
    Script.TaskTypes = QStringLiteral("<type><id>500</id><name>Cost</name></type><type><id>501</id><name>Cost</name></type>"
                                      "<type><id>502</id><name>Extra</name></type>");
    Run(itToDo);
    TTaskFieldList fields(*DB, itToDo);
    EXPECT_GE(fields.IndexOfFieldByName(QStringLiteral("Extra")), 0);
    int costs = 0;
    for (qsizetype i = 0; i < fields.Count(); ++i) costs += fields.Get(i)->GetName() == u"Cost" ? 1 : 0;
    EXPECT_EQ(costs, 1);
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::ToDoFieldTypes);
    qint64 local = 0;
    EXPECT_TRUE(rows.FindID(500, local, false));
    // The local number has to be compared at once, as the next FindID is handed the same variable.
    EXPECT_EQ(local, fields.Get(fields.IndexOfFieldByName(QStringLiteral("Cost")))->idField());
    EXPECT_FALSE(rows.FindID(501, local, false));
    EXPECT_TRUE(rows.FindID(502, local, false));
}

// Without the right to edit definitions the run must neither add the field nor fail. No pairing
// may be written, as a row for 600 would make the next run take the type as settled.
TEST_F(AndroidOwnKindsTest, withDefinitionsReadOnlyANewPhoneFieldTypeMakesNothingAndIsTriedAgain) {
    TWriteTransaction tr(*DB);
    DB->ExecWriteSQL(1, QStringLiteral("update Users set EditContField=0"), true);
    tr.Commit();
    // The right was changed behind the database object's back by direct SQL, so its rights are
    // reset after the commit and before the run relies on them.
    DB->ResetRights();
    const qsizetype before = TTaskFieldList(*DB, itToDo).Count();
    Script.TaskTypes = QStringLiteral("<type><id>600</id><name>Pager</name></type>");
    Run(itToDo);
    EXPECT_EQ(TTaskFieldList(*DB, itToDo).Count(), before);
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::ToDoFieldTypes);
    qint64 local = 0;
    EXPECT_FALSE(rows.FindID(600, local, false));
}

// -- To-do copies -----------------------------------------------------------------

// A to-do paired with phone task ID whose phone side changed since.
qint64 PairedToDo(TDB& DB, qint64 PhoneID, const std::function<void(TToDo&)>& Fill) {
    // Store comes before the pairing because the row needs the to-do's number. Fill works on the
    // object before that store, so its values are in the database from the start. The list ends
    // with this function, and callers go on with the number alone.
    TToDoList todos(DB);
    todos.SetDefaultidAccount(1);
    TToDo* t = todos.AddNew();
    t->SetTitle(QStringLiteral("Paired %1").arg(PhoneID));
    Fill(*t);
    todos.Store(false);
    TSyncInfoList rows(DB, stAndroid);
    rows.Load(7, AnSKey::ToDos);
    rows.Add(PhoneID, t->idItem(), 0, QString(), QString());
    rows.Store(true, false);
    return t->idItem();
}

// The title is the one PairedToDo gives, so by itself it brings no difference. The 2030 stamp
// makes the phone's side the changed one as long as the pairing is older; tests that need another
// order replace the date.
QString ChangedTask(qint64 ID, const QString& Extra) {
    return QStringLiteral("<task><id>%1</id><title>Paired %1</title><listId>0</listId>%2"
                          "<lastChanged>2030-01-01 10:00:00</lastChanged></task>")
        .arg(ID)
        .arg(Extra);
}

// Five paired to-dos, one for each rule of the incoming copy, run together. They keep apart by
// phone number, 1 to 5, and are checked by their database numbers.
TEST_F(AndroidOwnKindsTest, pairedToDosTakeCompletionRemindersPriorityAndRuleByTheTables) {
    const TDateTime day = TDateTime::Encode(2026, 5, 4);
    const qint64 forty = PairedToDo(*DB, 1, [](TToDo& T) { T.SetCompletion(40); });
    const qint64 none = PairedToDo(*DB, 2, [](TToDo&) {});
    const qint64 seven = PairedToDo(*DB, 3, [](TToDo&) {});
    const qint64 three = PairedToDo(*DB, 4, [&](TToDo& T) {
        T.SetStartTime(day);
        // Times count in days, so day + 0.5 is noon on 4 May. This one reminder must be gone after
        // the run, replaced by the phone's three.
        T.Reminders().AddNew()->SetTime(day + 0.5);
    });
    const qint64 repeating = PairedToDo(*DB, 5, [&](TToDo& T) {
        T.SetStartTime(day);
        T.SetEndTime(day + 1);
    });
    {
        // The repeat rule is added in a second step to the to-do already stored, and is written by
        // a Store of its own.
        TToDoList todos(*DB);
        todos.SetDefaultidAccount(1);
        todos.Load(QString::number(repeating));
        ASSERT_EQ(todos.Count(), 1);
        TToDoRepeatInfo& rule = todos.Get(0)->GetRepeatInfo();
        rule.SetStartDate(day);
        rule.SetRepeatType(rtDaily);
        rule.SetNumber(1);
        rule.Store(false);
    }
    QString alerts7, alerts3;
    // Seven alerts from 01:00 to 07:00 on 4 May, of which five are expected in the database. The
    // next line makes three from 10:00 to 12:00 on 5 May, which must all arrive.
    for (int i = 0; i < 7; ++i) alerts7 += QStringLiteral("<alertTime>2026-05-04 0%1:00:00</alertTime>").arg(i + 1);
    for (int i = 0; i < 3; ++i) alerts3 += QStringLiteral("<alertTime>2026-05-05 1%1:00:00</alertTime>").arg(i);
    Script.Tasks = ChangedTask(1, QStringLiteral("<completion>0</completion>")) +
                   ChangedTask(2, QStringLiteral("<completion>0</completion>")) +
                   ChangedTask(3, QStringLiteral("<priority>3</priority>") + alerts7) +
                   ChangedTask(4, QStringLiteral("<startTime>2026-05-04</startTime>") + alerts3) +
                   ChangedTask(5, QStringLiteral("<startTime>2026-05-04</startTime><dueTime>2026-05-04</dueTime>"));
    Run(itToDo);
    auto stored = StoredToDos();
    const auto byID = [&](qint64 ID) { return static_cast<TToDo*>(stored->FindItem(ID)); };
    ASSERT_TRUE(byID(forty) && byID(none) && byID(seven) && byID(three) && byID(repeating));
    // The phone's 0 is read against what the database holds: 40 becomes 0, but a to-do without a
    // completion keeps -1, because the phone's 0 brings nothing new there.
    EXPECT_EQ(byID(forty)->Completion(), 0);
    EXPECT_EQ(byID(none)->Completion(), -1);
    EXPECT_EQ(byID(seven)->Priority(), -3);
    EXPECT_EQ(byID(seven)->Reminders().Count(), 5);
    ASSERT_EQ(byID(three)->Reminders().Count(), 3);
    EXPECT_EQ(byID(three)->Reminders().Get(0)->Time().Value(), TDateTime::Encode(2026, 5, 5, 10, 0, 0).Value());
    // A phone task without a pattern ends the database's rule.
    EXPECT_FALSE(byID(repeating)->IsRepeating());
}

TDateTime RowStamp(TDB& DB, qint32 Key, qint64 Phone);

// The user edits a to-do in the program while the run waits for the phone's
// copy of it: the edit stays and its pairing keeps its stamp.
TEST_F(AndroidOwnKindsTest, aToDoEditedWhileTheRunWaitsForThePhonesCopyKeepsTheEdit) {
    const qint64 local = PairedToDo(*DB, 1, [](TToDo&) {});
    // The stamp is read before the run, as the test compares it with the one left afterwards.
    const TDateTime paired = RowStamp(*DB, AnSKey::ToDos, 1);
    Script.Tasks = QStringLiteral("<task><id>1</id><title>Phone title</title><listId>0</listId>"
                                  "<lastChanged>2030-01-01 10:00:00</lastChanged></task>");
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    Script.OnTaskRecords = [&] {
        // The flag lets the edit happen once even if the PC asks for full records again, and tells
        // the test thread that the hook ran at all. It is atomic because the hook runs in the
        // peer's thread.
        if (edited.exchange(true)) return;
        // The edit uses a connection of its own, as a user's program would, because the fixture's
        // database object belongs to the test thread.
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TToDoList l(other);
        l.Load(QString::number(local));
        if (l.Count() != 1) return;
        static_cast<TToDo*>(l.Get(0))->SetTitle(QStringLiteral("Local title"));
        l.Get(0)->Store(false);
    };
    Run(itToDo);
    // The hook refers to local variables of the test, so it is taken out before they go.
    Script.OnTaskRecords = {};
    ASSERT_TRUE(edited);
    auto stored = StoredToDos();
    ASSERT_NE(stored->FindItem(local), nullptr);
    // The phone's title was the newer one when the run decided to copy it. The to-do changed after
    // that decision, so the copy must be dropped at the time of storing.
    EXPECT_EQ(static_cast<TToDo*>(stored->FindItem(local))->Title(), QStringLiteral("Local title"));
    // The pairing keeps its stamp: the next run sees both sides changed.
    EXPECT_EQ(RowStamp(*DB, AnSKey::ToDos, 1).Value(), paired.Value());
}

// Version 9 shows the older form of the exchange: notes travel as plain text in both directions,
// and the index the phone sends is not taken over.
TEST_F(AndroidOwnKindsTest, belowSyncVersionTenTextTravelsPlainAndThePhonesPlaceIsNotTaken) {
    const qint64 paired = PairedToDo(*DB, 1, [](TToDo& T) { T.SetIndex(2); });
    TToDoList todos(*DB);
    todos.SetDefaultidAccount(1);
    TToDo* fresh = todos.AddNew();
    fresh->SetTitle(QStringLiteral("Fresh"));
    fresh->SetText(QStringLiteral("Hello <b>"));
    todos.Store(false);
    Script.Tasks = ChangedTask(1, QStringLiteral("<index>7</index><notes>plain line</notes>"));
    Run(itToDo, 9);
    auto stored = StoredToDos();
    auto* t = static_cast<TToDo*>(stored->FindItem(paired));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Text(), QStringLiteral("plain line"));
    EXPECT_NE(t->Index(), 7);
    // The angle brackets must arrive as characters of the text. They are escaped in the message
    // and come back when Elements reads it, so the comparison is with the original text.
    EXPECT_EQ(SentTask(QStringLiteral("Fresh")).value(QStringLiteral("notes")), QStringLiteral("Hello <b>"));
}

// The phone's group holds 999, which has no pairing, and the database's holds the entry paired
// with 50. Sending 50 alone would throw 999 out of the phone's group, so both must go.
TEST_F(AndroidPasswordRunTest, aGroupSentToThePhoneKeepsTheMembersTheDatabaseCannotName) {
    TPassEntryList entries(*DB);
    TPassEntry* e = AddEntry(entries, QStringLiteral("Router"), QStringLiteral("admin"), QStringLiteral("x"));
    entries.Store(false);
    TPassGroupList groups(*DB);
    TPassGroup* g = groups.AddNew();
    g->SetTitle(QStringLiteral("Team"));
    groups.Store(false);
    {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::PassEntries);
        rows.Add(50, e->idItem(), 0, QString(), QString());
        rows.Store(true, false);
        TSyncInfoList groupRows(*DB, stAndroid);
        groupRows.Load(7, AnSKey::PassGroups);
        groupRows.Add(80, g->idItem(), 0, QString(), QString());
        groupRows.Store(true, false);
        // As last synchronised long ago; the group changed since.
        TWriteTransaction tr(*DB);
        // The order matters: the rows are aged to 2025 after they are stored, and the group gets
        // its member after that. The group then counts as changed here, while the phone's record
        // of 2024 counts as unchanged.
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=21"));
        q.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 1, 1));
        q.ExecQuery();
        tr.Commit();
    }
    g->SetPassEntries({QString::number(e->idItem())});
    groups.Store(false);
    Script.PassGroups = QStringLiteral("<group><id>80</id><index>0</index><name>Team</name><passwordIDs>999</passwordIDs>"
                                       "<lastModified>2024-01-01 10:00:00</lastModified></group>");
    Script.Passwords = PhonePassword(50, QStringLiteral("Router"), QStringLiteral("admin"), QStringLiteral("x"),
                                     QStringLiteral("")).replace(QStringLiteral("2026-01-01"), QStringLiteral("2024-01-01"));
    Run(itPassEntry, 10, QStringLiteral("master"));
    QString members;
    for (const auto& sg : Elements(Script.PasswordBatches, QStringLiteral("group")))
        if (sg.value(QStringLiteral("name")) == u"Team") members = sg.value(QStringLiteral("passwordIDs"));
    // The identifiers are split at commas or spaces and sorted, so the test does not depend on
    // their order in the message.
    QStringList ids = members.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("50"), QStringLiteral("999")})) << members.toStdString();
}

// With the direction towards the database and deleting on, what the phone does not have goes to
// the trash. One parent and three children must give four items there, so no child is left behind
// or counted twice.
TEST_F(AndroidOwnKindsTest, fromThePhoneAnUnpairedParentAndItsChildGoToTheTrashTogether) {
    TToDoList todos(*DB);
    todos.SetDefaultidAccount(1);
    TToDo* parent = todos.AddNew();
    parent->SetTitle(QStringLiteral("Parent"));
    // The parent's number is needed for the children, so it is stored before they are made.
    todos.Store(false);
    for (int i = 0; i < 3; ++i) {
        TToDo* child = todos.AddNew();
        child->SetTitle(QStringLiteral("Child %1").arg(i));
        child->SetidParent(parent->idItem());
    }
    todos.Store(false);
    Run(itToDo, 10, QString(), true, false, sdToVexa);
    EXPECT_EQ(StoredToDos()->Count(), 0);
    TToDoList trash(*DB, true);
    trash.LoadAll();
    EXPECT_EQ(trash.Count(), 4);
}

// -- Password texts ---------------------------------------------------------------

TEST_F(AndroidOwnKindsTest, thePhonesPasswordShowsAsStarsInTheConflictTextAndNothingLandsInTheDatabase) {
    // No run is started here: the profile and the sync object are made by hand, and the function
    // that builds the conflict texts is called on a password put together in memory.
    TThreadParamList list(*DB);
    TThreadParam& p = *list.AddNew();
    p.SetSyncType(stAndroid);
    p.SetName(QStringLiteral("Texts"));
    p.Params().SetValue(QStringLiteral("Port"), QString::number(Port));
    p.Params().SetValue(QStringLiteral("DeviceID"), UUID);
    p.Store(false);
    TSynchrThread thread;
    TAndroidSync run(*DB, p, thread);
    TAnSPassword* phone = TAnSPassword::Create(run.FAndroidServer.get());
    phone->SetTitle(QStringLiteral("Bank"));
    phone->SetUsername(QStringLiteral("ann"));
    phone->SetPassword(QStringLiteral("s3cret"));
    QString title, text;
    PassEntryPhoneTexts(run, *phone, title, text);
    EXPECT_EQ(title, QStringLiteral("Bank"));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("***"))) << text.toStdString();
    EXPECT_EQ(TPassEntryList(*DB).Count(), 0);
    TPassEntryList all(*DB);
    all.LoadAll();
    // The list is loaded from the database, so this shows that building the texts stored nothing
    // on the way.
    EXPECT_EQ(all.Count(), 0);
}

// A custom field "PIN" is added beside the built-in ones. It must be the one type sent and the one
// type paired, so the single row is as much part of the rule as the single name.
TEST_F(AndroidPasswordRunTest, theBuiltInFieldsNeverGoToThePhoneAndACustomOneDoes) {
    {
        TPassEntryFieldList fields(*DB);
        fields.AddField(QStringLiteral("PIN"), 0);
        fields.Store(false);
    }
    Run(itPassEntry, 10, QStringLiteral("master"));
    QStringList sent;
    // Records without a name are passed over, so the comparison is with field definitions alone.
    for (const auto& t : Elements(Script.PasswordBatches, QStringLiteral("type")))
        if (t.contains(QStringLiteral("name"))) sent << t.value(QStringLiteral("name"));
    EXPECT_EQ(sent, QStringList{QStringLiteral("PIN")});
    EXPECT_EQ(RowCount(AnSKey::PassFieldTypes), 1);
}

// -- Notes ------------------------------------------------------------------------

QByteArray Png(QColor Color) {
    // A tiny picture is enough, as the tests look at whether and how often a picture arrives, not
    // at its contents.
    QImage img(6, 6, QImage::Format_ARGB32);
    img.fill(Color);
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return data;
}

// The plain text is the title followed by " text", so a sheet "Page" brings "Page text"; tests
// rely on that. The HTML travels in base64. An ImageID other than 0 adds a picture, and the HTML
// must name the same number in its "id:" source for the two to meet.
QString PhoneSheet(qint64 ID, const QString& Title, const QString& Html, qint64 ImageID = 0) {
    QString images;
    if (ImageID != 0)
        images = QStringLiteral("<images><image><imageID>%1</imageID><imageFilename>%1.png</imageFilename>"
                                "<imageData>%2</imageData></image></images>")
                     .arg(ImageID)
                     .arg(QString::fromLatin1(Png(Qt::red).toBase64()));
    return QStringLiteral("<sheet><id>%1</id><title>%2</title><plainText>%2 text</plainText><codedText>%3</codedText>%4"
                          "<updated>2026-01-01 10:00:00</updated></sheet>")
        .arg(ID)
        .arg(Title, QString::fromLatin1(Html.toUtf8().toBase64()), images);
}

class AndroidNoteRunTest : public AndroidOwnKindsTest {
protected:
    // Pages are loaded in a separate step after the notes; without it the notes would be there but
    // the tests could not look into their tabs.
    std::unique_ptr<TNoteList> StoredNotes() {
        auto list = std::make_unique<TNoteList>(*DB);
        list->SetDefaultidAccount(1);
        list->LoadAccount(1);
        list->LoadTabs(true);
        return list;
    }
    static TNote* Titled(TNoteList& List, const QString& Title) {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->Title() == Title) return List.Get(i);
        return nullptr;
    }
    // A database note with one page whose formatted text holds a picture.
    qint64 AddNoteWithPicture(const QString& Title) {
        // The formatted text is not written by hand: a phone sheet with a picture is built and
        // turned into a page's text by the program's own converter. The picture's number, 7, must
        // agree with "id:7" in the HTML.
        TAnSNote* holder = TAnSNote::Create(&Cipher);
        TAnSNoteSheet* sheet = holder->CreateSheet(-1, QString(), QString());
        TAnSNoteImage* image = sheet->NewImage();
        image->SetID(7);
        image->Data() = Png(Qt::green);
        sheet->CodedText() = QByteArray("<p>Look <img src=\"id:7\"/> here</p>");
        TAnSRichView view;
        const QByteArray rtf = view.SheetToTab(*sheet);
        EXPECT_FALSE(rtf.isEmpty());
        TNoteList notes(*DB);
        notes.SetDefaultidAccount(1);
        TNote* note = notes.AddNew();
        note->SetTitle(Title);
        TNoteTab* tab = note->Tabs().AddNew();
        tab->SetName(QStringLiteral("Page"));
        tab->SetText(QStringLiteral("Look here"));
        tab->FormatedText().Write(rtf.constData(), rtf.size());
        // One store covers the note and its page, and the number returned is valid from here on.
        notes.Store(false);
        return note->idItem();
    }
    // The trees, notes and sheets the program added in its batches are the
    // phone's from now on, under the identifiers the program gave them.
    void PhoneKeepsNotesItGot() {
        for (const auto& t : Elements(Script.NoteBatches, QStringLiteral("noteTree")))
            if (t.value(QStringLiteral("operation")) == u"0")
                Script.NoteTrees += QStringLiteral("<noteTree><id>%1</id><title>%2</title><index>0</index></noteTree>")
                                        .arg(t.value(QStringLiteral("id")), t.value(QStringLiteral("title")));
        // The sheets are read once, because the loop over the notes has to search them all for
        // those that name the note in noteID.
        const auto sheets = Elements(Script.NoteBatches, QStringLiteral("sheet"));
        for (const auto& n : Elements(Script.NoteBatches, QStringLiteral("note"))) {
            if (n.value(QStringLiteral("operation")) != u"0") continue;
            QString inner;
            for (const auto& sh : sheets) {
                // A sheet is taken over just together with a new note. A new sheet sent for a note
                // the phone already had is not added to Script.
                if (sh.value(QStringLiteral("operation")) != u"0" || sh.value(QStringLiteral("noteID")) != n.value(QStringLiteral("id")))
                    continue;
                inner += QStringLiteral("<sheet><id>%1</id><title>%2</title></sheet>")
                             .arg(sh.value(QStringLiteral("id")), sh.value(QStringLiteral("title")));
                // The kept sheet has a fixed text in place of the one sent, since the tests that
                // use it count notes and pages and do not compare contents.
                Script.Sheets += PhoneSheet(sh.value(QStringLiteral("id")).toLongLong(), sh.value(QStringLiteral("title")),
                                            QStringLiteral("<p>kept</p>"));
            }
            Script.Notes += QStringLiteral("<note><id>%1</id><title>%2</title><treeId>%3</treeId>%4"
                                           "<updated>2026-01-01 10:00:00</updated></note>")
                                .arg(n.value(QStringLiteral("id")), n.value(QStringLiteral("title")),
                                     n.value(QStringLiteral("treeId")), inner);
        }
        // As with the to-dos, the batches move to a second list, so nothing is added twice and
        // counts over both lists cover the whole test.
        NoteKept.insert(NoteKept.end(), Script.NoteBatches.begin(), Script.NoteBatches.end());
        Script.NoteBatches.clear();
    }
    std::vector<QByteArray> NoteKept;
    TTestAndroidServerExt Cipher;
};

// Both directions of the conversion in one run: the phone's HTML becomes formatted text with tabs
// and a picture, and a page with a picture becomes HTML again. The two notes do not touch each
// other, so each side gains one.
TEST_F(AndroidNoteRunTest, aPhoneSheetBecomesATabWithItsPictureAndTabsAndANewTabGoesOutWithIdPictures) {
    AddNoteWithPicture(QStringLiteral("Desk"));
    Script.NoteTrees = QStringLiteral("<noteTree><id>90</id><title>Phone tree</title><index>0</index></noteTree>");
    Script.Notes = QStringLiteral("<note><id>100</id><title>From phone</title><treeId>90</treeId>"
                                  "<sheet><id>101</id><title>Sheet one</title></sheet>"
                                  "<lastChanged>2026-01-01 10:00:00</lastChanged></note>");
    // The source is written "ID:42" in capitals and must still find picture 42. The second image
    // names a file and must be left out, so exactly one picture is expected below.
    Script.Sheets = PhoneSheet(101, QStringLiteral("Sheet one"),
                               QStringLiteral("<p><b>Bold</b> &nbsp; &nbsp; &nbsp; &nbsp;x<img src=\"ID:42\"/>"
                                              "<img src=\"file:///etc/x.png\"/></p>"),
                               42);
    Run(itNote);
    auto stored = StoredNotes();
    TNote* fromPhone = Titled(*stored, QStringLiteral("From phone"));
    ASSERT_TRUE(fromPhone);
    ASSERT_EQ(fromPhone->Tabs().Count(), 1);
    TNoteTab* tab = fromPhone->Tabs().Get(0);
    EXPECT_EQ(tab->Name(), QStringLiteral("Sheet one"));
    const QByteArray rtf = tab->FormatedText().Data();
    // The spacing run is one tab character; only the "id:" picture came in.
    EXPECT_TRUE(rtf.contains("\\tab")) << rtf.left(400).toStdString();
    EXPECT_EQ(rtf.count("\\pict"), 1) << rtf.left(400).toStdString();
    EXPECT_TRUE(rtf.contains("Bold"));
    // The database's note went out with its page as a sheet whose picture is an "id:" image.
    const auto sheets = Elements(Script.NoteBatches, QStringLiteral("sheet"));
    bool found = false;
    for (const auto& sh : sheets) {
        if (sh.value(QStringLiteral("title")) != u"Page") continue;
        found = true;
        // The HTML was sent in base64, so it is decoded before the search. The dots in the pattern
        // stand for the quotation marks, whichever kind is used.
        const QString html = QString::fromUtf8(QByteArray::fromBase64(sh.value(QStringLiteral("codedText")).toLatin1()));
        const QRegularExpression idSource(QStringLiteral("src=.id:[0-9]+."));
        const bool hasIdSource = html.contains(idSource);
        EXPECT_TRUE(hasIdSource) << html.toStdString();
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(RowCount(AnSKey::Notes), 2);
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 2);
    // The two trees are the phone's, number 90, and the one the database's own note stands in,
    // which the phone has to be given as well.
    EXPECT_EQ(RowCount(AnSKey::NoteTrees), 2);
}

// A sheet that has nowhere to go must stop the notes as a whole: "Another" is a sound note in the
// same run and must not be stored either, so that the next run finds the same starting point.
TEST_F(AndroidNoteRunTest, aNewSheetOfAPhoneNoteWhoseNoteIsGoneEndsTheRunWithNothingOfTheKindStored) {
    // The phone note was paired with a note the database no longer has.
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::Notes);
    rows.Add(100, 987654, 0, QString(), QString());
    rows.Store(true, false);
    Script.Notes = QStringLiteral("<note><id>100</id><title>Orphan</title>"
                                  "<sheet><id>101</id><title>Fresh</title></sheet>"
                                  "<lastChanged>2026-01-01 10:00:00</lastChanged></note>"
                                  "<note><id>200</id><title>Another</title>"
                                  "<lastChanged>2026-01-01 10:00:00</lastChanged></note>");
    Script.Sheets = PhoneSheet(101, QStringLiteral("Fresh"), QStringLiteral("<p>x</p>"));
    // Deleting is off, so the missing note is not taken as a deletion to pass on to the phone.
    const qint32 profile = Run(itNote, 10, QString(), false, true);
    // The phone sees the end of the run before the thread has necessarily set its error, so the
    // text is waited for and then compared.
    EXPECT_TRUE(SpinUntil([&] { return !ErrorOf(profile).isEmpty(); }, 20000));
    EXPECT_EQ(ErrorOf(profile), QStringLiteral("Note tab sync error."));
    auto stored = StoredNotes();
    EXPECT_FALSE(Titled(*stored, QStringLiteral("Another")));
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 0);
    // The one row left is the pairing the test itself made; "Another" has none.
    EXPECT_EQ(RowCount(AnSKey::Notes), 1);
}

// The note is accepted and the sheet is answered with 3. The note's pairing is written and the
// sheet's is not, so the page still counts as unsent, and it must not be taken as deleted on the
// phone.
TEST_F(AndroidNoteRunTest, aSheetThePhoneRefusesLeavesNoRowAndThePageStays) {
    AddNoteWithPicture(QStringLiteral("Desk"));
    Script.SheetInsertCode = 3;
    Run(itNote);
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 0);
    EXPECT_EQ(RowCount(AnSKey::Notes), 1);
    auto stored = StoredNotes();
    TNote* desk = Titled(*stored, QStringLiteral("Desk"));
    ASSERT_TRUE(desk);
    EXPECT_EQ(desk->Tabs().Count(), 1);
}

// -- Pairings set up as of an earlier run ---------------------------------------

// Pairs phone record Phone with database item Local in the rows of Key.
void PairRow(TDB& DB, qint32 Key, qint64 Phone, qint64 Local) {
    // The rows already stored are loaded first, and the new one is added to them. Local must be
    // the number of a stored item, unless a test wants a pairing that leads nowhere.
    TSyncInfoList rows(DB, stAndroid);
    rows.Load(7, Key);
    rows.Add(Phone, Local, 0, QString(), QString());
    rows.Store(true, false);
}

// Every pairing row as written long ago: whatever the database changes after
// this counts as changed since the last run.
void AgeRows(TDB& DB) {
    // All kinds are aged at once, so this belongs after the last PairRow and before the changes
    // that should count. The tests then use 2024 for a phone record that has not changed since and
    // 2026 or later for one that has.
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=21"));
    q.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 1, 1));
    q.ExecQuery();
    tr.Commit();
}

// Without a row an empty time comes back, which the tests use to check that a pairing is gone.
// Seeing whether a stamp moved needs the value read before the run.
TDateTime RowStamp(TDB& DB, qint32 Key, qint64 Phone) {
    TSyncInfoList rows(DB, stAndroid);
    rows.Load(7, Key);
    const qsizetype at = rows.IndexOfSyncInfo(Phone, false);
    return at >= 0 ? rows[at]->LastChanged : TDateTime();
}

// -- To-do lists, more ------------------------------------------------------------

TEST_F(AndroidOwnKindsTest, aListRenamedOnBothSidesTakesTheDatabaseNameWhateverTheTimes) {
    // For lists the later change does not win: the phone's is stamped 2030 and still loses against
    // the database's name.
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* home = lists.AddNew();
    home->SetName(QStringLiteral("Home"));
    lists.Store(false);
    const qint64 id = home->idItem();
    PairRow(*DB, AnSKey::ToDoLists, 300, id);
    AgeRows(*DB);
    home->SetName(QStringLiteral("Home database"));
    lists.Store(false);
    // The phone's change is the later one.
    Script.TaskLists = TaskList(300, QStringLiteral("Home phone")).replace(QStringLiteral("2026-01-01"),
                                                                           QStringLiteral("2030-01-01"));
    Run(itToDo);
    TToDoListInfoList stored(*DB);
    stored.LoadAccount(1);
    auto* kept = static_cast<TTreeInfo*>(stored.FindItem(id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetName(), QStringLiteral("Home database"));
    QStringList sent;
    for (const auto& l : Elements(Script.TaskBatches, QStringLiteral("taskList")))
        if (l.value(QStringLiteral("id")) == u"300") sent << l.value(QStringLiteral("title"));
    // The comparison is with the whole list, so the new name must go out exactly once and under
    // the phone's own number, 300.
    EXPECT_EQ(sent, QStringList{QStringLiteral("Home database")});
}

// The run goes towards the database alone, and the phone brings a new name and index 4 for a list
// that cannot be written. Both must be refused here without an error.
TEST_F(AndroidOwnKindsTest, aReadOnlyListKeepsItsNameButItsPairingIsStampedAgain) {
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* fixed = lists.AddNew();
    fixed->SetName(QStringLiteral("Fixed"));
    lists.Store(false);
    const qint64 id = fixed->idItem();
    PairRow(*DB, AnSKey::ToDoLists, 301, id);
    AgeRows(*DB);
    TWriteTransaction tr(*DB);
    TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update ToDoListEditView set WriteAccess=0 where idToDoList=:P0"));
    q.Params()[0].SetAsInt64(id);
    q.ExecQuery();
    tr.Commit();
    {
        TToDoListInfoList check(*DB);
        check.LoadAccount(1);
        auto* loaded = static_cast<TTreeInfo*>(check.FindItem(id));
        // The direct SQL has to make the program itself treat the list as read-only; if it did
        // not, the checks after the run would test something else.
        ASSERT_TRUE(loaded && loaded->GetStatusReadOnly());
    }
    Script.TaskLists = TaskList(301, QStringLiteral("Renamed"), 4).replace(QStringLiteral("2026-01-01"),
                                                                          QStringLiteral("2030-01-01"));
    Run(itToDo, 10, QString(), true, false, sdToVexa);
    TToDoListInfoList stored(*DB);
    stored.LoadAccount(1);
    auto* kept = static_cast<TTreeInfo*>(stored.FindItem(id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetName(), QStringLiteral("Fixed"));
    EXPECT_NE(kept->Index(), 4);
    // AgeRows left the stamp at 1 January 2025, so a value after June 2025 shows that the run
    // wrote it anew. The phone's change is thereby settled and not offered again each time.
    EXPECT_GT(RowStamp(*DB, AnSKey::ToDoLists, 301).Value(), TDateTime::Encode(2025, 6, 1).Value());
}

// The profile works on account 1, and both lists belong to account 2. One is not paired and must
// not be sent; the other has a pairing whose phone list is missing and must not be deleted for it.
TEST_F(AndroidOwnKindsTest, theListsOfAnotherAccountAreNeitherSentNorDeleted) {
    {
        TAccountList accounts(*DB, itToDo);
        TAccount* a = accounts.AddNew();
        a->SetidAccount(2);
        a->SetName(QStringLiteral("Other"));
        a->Store(false);
    }
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(2);
    TTreeInfo* other = lists.AddNew();
    other->SetName(QStringLiteral("Elsewhere"));
    other->SetidAccount(2);
    TTreeInfo* paired = lists.AddNew();
    paired->SetName(QStringLiteral("Elsewhere paired"));
    paired->SetidAccount(2);
    lists.Store(false);
    // A pairing whose phone list is gone: with deleting on, only the row may go.
    PairRow(*DB, AnSKey::ToDoLists, 302, paired->idItem());
    Run(itToDo);
    TToDoListInfoList stored(*DB);
    stored.LoadAccount(2);
    QStringList names;
    for (qsizetype i = 0; i < stored.Count(); ++i) names << stored.Get(i)->GetName();
    EXPECT_TRUE(names.contains(QStringLiteral("Elsewhere")));
    EXPECT_TRUE(names.contains(QStringLiteral("Elsewhere paired")));
    for (const auto& l : Elements(Script.TaskBatches, QStringLiteral("taskList")))
        EXPECT_FALSE(l.value(QStringLiteral("title")).startsWith(QStringLiteral("Elsewhere")));
    // An empty time means that the row is gone. The pairing is dropped while the list itself
    // stays.
    EXPECT_EQ(RowStamp(*DB, AnSKey::ToDoLists, 302).Value(), TDateTime().Value());
}

// -- Passwords, more --------------------------------------------------------------

TEST_F(AndroidPasswordRunTest, anEmptiedCustomFieldTakesTheFieldOffThePhone) {
    qint32 pin = 0;
    {
        TPassEntryFieldList fields(*DB);
        fields.AddField(QStringLiteral("PIN"), 0);
        fields.Store(false);
        // The field list is read again after the store to learn the number the new field was
        // given. The check below expects custom fields to start at 1000, above the built-in
        // numbers.
        TPassEntryFieldList again(*DB);
        for (qsizetype i = 0; i < again.Count(); ++i)
            if (again.Get(i)->GetName() == u"PIN") pin = again.Get(i)->idField();
    }
    ASSERT_GE(pin, 1000);
    TPassEntryList entries(*DB);
    TPassEntry* e = AddEntry(entries, QStringLiteral("Safe"), QStringLiteral("me"), QStringLiteral("x"));
    e->SetFieldByID(pin, QStringLiteral("4321"));
    entries.Store(false);
    PairRow(*DB, AnSKey::PassFieldTypes, 700, pin);
    PairRow(*DB, AnSKey::PassEntries, 50, e->idItem());
    AgeRows(*DB);
    // The field is emptied after the rows are aged, so the entry counts as changed here; the
    // phone's record is set back to 2024 and does not. The change must then go out with the field
    // left off, not with its old value.
    e->SetFieldByID(pin, QString());
    entries.Store(false);
    Script.PassTypes = QStringLiteral("<type><id>700</id><name>PIN</name></type>");
    Script.Passwords = PhonePassword(50, QStringLiteral("Safe"), QStringLiteral("me"), QStringLiteral("x"),
                                     QStringLiteral("<additionalFields><additionalField><id>1</id><type>700</type>"
                                                    "<value>4321</value></additionalField></additionalFields>"))
                           .replace(QStringLiteral("2026-01-01"), QStringLiteral("2024-01-01"));
    Run(itPassEntry, 10, QStringLiteral("master"));
    bool sent = false;
    for (const QByteArray& m : Script.PasswordBatches) {
        const QString text = QString::fromUtf8(m);
        // The messages are searched as whole texts, as Elements does not look into the additional
        // fields. Those without identifier 50 are passed over, and the flag makes sure that at
        // least one was checked.
        if (!text.contains(QStringLiteral("<id>50</id>"))) continue;
        sent = true;
        EXPECT_FALSE(text.contains(QStringLiteral("4321"))) << text.toStdString();
    }
    EXPECT_TRUE(sent);
    auto stored = StoredEntries();
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->Get(0)->GetFieldByID(pin), QString());
}

// Each value is a word that occurs nowhere else, so a search through the log finds it wherever it
// might have been written. One entry starts in the database and one on the phone, which covers
// both directions.
TEST_F(AndroidPasswordRunTest, theRunLogNeverShowsAPasswordOrItsNotes) {
    TempFolder logs;
    // The log folder is a program-wide variable. It points to a temporary folder during the run
    // and is put back before the checks, so a failed ASSERT cannot leave it changed.
    const QString oldLogs = LogsDir;
    LogsDir = logs.Path() + u'/';
    Settings::Sync::FullLogs = true;
    TPassEntryList entries(*DB);
    TPassEntry* e = AddEntry(entries, QStringLiteral("Bank"), QStringLiteral("Us3r-Clear"), QStringLiteral("Pa55-Clear"));
    e->SetFieldByID(899, QStringLiteral("N0tes-Clear"));
    entries.Store(false);
    Script.Passwords = PhonePassword(60, QStringLiteral("Mail"), QStringLiteral("Ph0ne-User"), QStringLiteral("Ph0ne-Pass"),
                                     QStringLiteral("<notes>%1</notes>")
                                         .arg(Cipher.Encrypt(QStringLiteral("master"), QStringLiteral("Ph0ne-N0tes"))));
    Run(itPassEntry, 10, QStringLiteral("master"));
    QByteArray text;
    for (const QFileInfo& f : QDir(logs.Path()).entryInfoList(QDir::Files)) {
        // Logs may lie as plain files or inside zip archives. The text of both kinds is gathered
        // into one buffer, as a word could not be found in a compressed file.
        if (f.suffix() != QLatin1String("zip")) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly)) text += file.readAll();
            continue;
        }
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(f.filePath()).constData(), ZIP_RDONLY, &error);
        if (!zip) continue;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(zip, zip_uint64_t(i), 0, &st);
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
            const zip_int64_t n = entry ? zip_fread(entry, data.data(), st.size) : -1;
            if (entry) zip_fclose(entry);
            // A failed read gives -1 and adds nothing, as the buffer is not filled in that case.
            text += data.left(n < 0 ? 0 : qsizetype(n));
        }
        zip_close(zip);
    }
    LogsDir = oldLogs;
    // Both records travelled, and the log holds the run.
    auto stored = StoredEntries();
    EXPECT_EQ(stored->Count(), 2);
    EXPECT_EQ(RowCount(AnSKey::PassEntries), 2);
    // The log must be shown to hold the password part of the run. Otherwise an empty log would
    // pass the search below.
    ASSERT_TRUE(text.contains("PassEntries")) << text.left(2000).toStdString();
    for (const char* secret : {"Pa55-Clear", "N0tes-Clear", "Ph0ne-Pass", "Ph0ne-N0tes"})
        EXPECT_FALSE(text.contains(secret)) << secret;
}

// -- Notes, more ------------------------------------------------------------------

TEST_F(AndroidNoteRunTest, notesChangedOnBothSidesTakeThePhonesUnlessItChangedEarlier) {
    // The phone's times are chosen around the edit made here: June 2025 lies after the aged row
    // but before the edit, and 2099 after both. So "Early" keeps the database's title and "Late"
    // takes the phone's.
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* early = notes.AddNew();
    early->SetTitle(QStringLiteral("Early"));
    TNote* late = notes.AddNew();
    late->SetTitle(QStringLiteral("Late"));
    notes.Store(false);
    PairRow(*DB, AnSKey::Notes, 100, early->idItem());
    PairRow(*DB, AnSKey::Notes, 200, late->idItem());
    AgeRows(*DB);
    early->SetTitle(QStringLiteral("Early database"));
    late->SetTitle(QStringLiteral("Late database"));
    notes.Store(false);
    // Both phone changes follow the rows; only the second follows the database's.
    Script.Notes = QStringLiteral("<note><id>100</id><title>Early phone</title><updated>2025-06-01 10:00:00</updated></note>"
                                  "<note><id>200</id><title>Late phone</title><updated>2099-01-01 10:00:00</updated></note>");
    Run(itNote);
    auto stored = StoredNotes();
    EXPECT_TRUE(Titled(*stored, QStringLiteral("Early database")));
    EXPECT_TRUE(Titled(*stored, QStringLiteral("Late phone")));
    QMap<QString, QString> sent;
    for (const auto& n : Elements(Script.NoteBatches, QStringLiteral("note")))
        sent.insert(n.value(QStringLiteral("id")), n.value(QStringLiteral("title")));
    EXPECT_EQ(sent.value(QStringLiteral("100")), QStringLiteral("Early database"));
    // The note taken from the phone must not be sent back in the same run.
    EXPECT_FALSE(sent.contains(QStringLiteral("200")));
}

// The tab has to move with its number and its pairing. Deleting it under the first note and making
// a new one under the second would look alike to the user but change the number.
TEST_F(AndroidNoteRunTest, aSheetThePhoneMovedToAnotherNoteTakesItsTabToThePairedNote) {
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* first = notes.AddNew();
    first->SetTitle(QStringLiteral("First"));
    TNoteTab* moving = first->Tabs().AddNew();
    moving->SetName(QStringLiteral("Moving"));
    moving->SetText(QStringLiteral("old text"));
    TNoteTab* staying = first->Tabs().AddNew();
    staying->SetName(QStringLiteral("Staying"));
    TNote* second = notes.AddNew();
    second->SetTitle(QStringLiteral("Second"));
    notes.Store(false);
    const qint64 firstID = first->idItem(), secondID = second->idItem(), tabID = moving->idItem();
    PairRow(*DB, AnSKey::Notes, 100, firstID);
    PairRow(*DB, AnSKey::Notes, 200, secondID);
    PairRow(*DB, AnSKey::NoteTabs, 101, tabID);
    PairRow(*DB, AnSKey::NoteTabs, 102, staying->idItem());
    // The phone moved sheet 101 from note 100 to note 200 and changed it since.
    const QString stamp = QStringLiteral("<updated>2099-01-01 10:00:00</updated>");
    // Note 100 no longer lists sheet 101 and note 200 does, which is all the phone says about the
    // move. The new time on the sheet makes the program ask for its contents.
    Script.Notes = QStringLiteral("<note><id>100</id><title>First</title>"
                                  "<sheet><id>102</id><title>Staying</title></sheet></note>"
                                  "<note><id>200</id><title>Second</title>"
                                  "<sheet><id>101</id><title>Moved</title>%1</sheet></note>")
                       .arg(stamp);
    Script.Sheets = PhoneSheet(101, QStringLiteral("Moved"), QStringLiteral("<p>new <b>text</b></p>"))
                        .replace(QStringLiteral("<updated>2026-01-01 10:00:00</updated>"), stamp);
    Run(itNote);
    auto stored = StoredNotes();
    TNote* a = static_cast<TNote*>(stored->FindItem(firstID));
    TNote* b = static_cast<TNote*>(stored->FindItem(secondID));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->Tabs().Count(), 1);
    EXPECT_EQ(b->Tabs().Get(0)->idItem(), tabID);
    EXPECT_EQ(b->Tabs().Get(0)->Name(), QStringLiteral("Moved"));
    EXPECT_TRUE(b->Tabs().Get(0)->FormatedText().Data().contains("text"));
    ASSERT_EQ(a->Tabs().Count(), 1);
    EXPECT_EQ(a->Tabs().Get(0)->Name(), QStringLiteral("Staying"));
    // Still two pairings, those of the moved sheet and of the one that stayed. A third would mean
    // that the moved sheet had been taken for a new one.
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 2);
}

// The user edits a page in the program while the run waits for the phone's
// sheet: the edit stays and its pairing keeps its stamp.
TEST_F(AndroidNoteRunTest, aPageEditedWhileTheRunWaitsForThePhonesSheetKeepsTheEdit) {
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("First"));
    TNoteTab* page = note->Tabs().AddNew();
    page->SetName(QStringLiteral("Page"));
    page->SetText(QStringLiteral("old text"));
    notes.Store(false);
    const qint64 noteID = note->idItem(), tabID = page->idItem();
    PairRow(*DB, AnSKey::Notes, 100, noteID);
    PairRow(*DB, AnSKey::NoteTabs, 101, tabID);
    // Compared again at the end: a stamp that stayed the same keeps the page marked as changed on
    // both sides.
    const TDateTime paired = RowStamp(*DB, AnSKey::NoteTabs, 101);
    const QString stamp = QStringLiteral("<updated>2099-01-01 10:00:00</updated>");
    Script.Notes = QStringLiteral("<note><id>100</id><title>First</title>"
                                  "<sheet><id>101</id><title>Phone page</title>%1</sheet></note>")
                       .arg(stamp);
    Script.Sheets = PhoneSheet(101, QStringLiteral("Phone page"), QStringLiteral("<p>phone text</p>"))
                        .replace(QStringLiteral("<updated>2026-01-01 10:00:00</updated>"), stamp);
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    Script.OnNoteRecords = [&] {
        // The peer asks for full records more than once in some runs, and the edit must be made
        // once. The flag also tells the test that the hook was reached.
        if (edited.exchange(true)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList l(other);
        l.SetDefaultidAccount(1);
        l.LoadAccount(1);
        l.LoadTabs(true);
        // The page alone is stored, not its note, so the note does not count as edited.
        if (TNoteTab* t = l.FindTab(tabID)) {
            t->SetText(QStringLiteral("local text"));
            t->Store(false);
        }
    };
    Run(itNote);
    Script.OnNoteRecords = {};
    ASSERT_TRUE(edited);
    auto stored = StoredNotes();
    TNoteTab* t = stored->FindTab(tabID);
    ASSERT_NE(t, nullptr);
    // Neither the phone's title nor its text may arrive: the sheet is dropped as a whole, not
    // field by field.
    EXPECT_EQ(t->Name(), QStringLiteral("Page"));
    EXPECT_EQ(t->Text(), QStringLiteral("local text"));
    EXPECT_EQ(RowStamp(*DB, AnSKey::NoteTabs, 101).Value(), paired.Value());
}

// A note with one page above the limit and one below it. The large page is held back alone; the
// small one beside it must still go out.
TEST_F(AndroidNoteRunTest, aPageAboveTenMebibytesOfFormattedTextNeverGoesToThePhone) {
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("Heavy"));
    TNoteTab* big = note->Tabs().AddNew();
    big->SetName(QStringLiteral("Big"));
    big->SetText(QStringLiteral("big"));
    // Bytes that do not pack: the limit is on the stored text.
    QByteArray rtf("{\\rtf1 ");
    // 10485760 is ten times 1024 times 1024, and 65536 more puts the text over the limit. The size
    // divides by 4, so filling it in whole 32-bit numbers leaves no byte unset. A fixed seed gives
    // the same bytes in each run.
    QByteArray noise(10485760 + 65536, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    rtf += noise;
    rtf += '}';
    big->FormatedText().Write(rtf.constData(), rtf.size());
    TNoteTab* small = note->Tabs().AddNew();
    small->SetName(QStringLiteral("Small"));
    small->SetText(QStringLiteral("small"));
    notes.Store(false);
    Run(itNote);
    QStringList sheets;
    for (const auto& sh : Elements(Script.NoteBatches, QStringLiteral("sheet"))) sheets << sh.value(QStringLiteral("title"));
    EXPECT_EQ(sheets, QStringList{QStringLiteral("Small")});
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 1);
    // The page itself stays as it was.
    auto stored = StoredNotes();
    TNote* heavy = Titled(*stored, QStringLiteral("Heavy"));
    ASSERT_TRUE(heavy);
    EXPECT_EQ(heavy->Tabs().Count(), 2);
}

// A paired page whose formatted text grew above 10 MiB, its phone note and sheet.
qint64 PairedOversizedPage(TDB& DB, TOwnScript& Script, qint64& NoteID) {
    // The page is paired with sheet 101 at once, so to the run it is a page that was small enough
    // when it was first sent. NoteID hands back the note's number, and the return value is the
    // page's.
    TNoteList notes(DB);
    notes.SetDefaultidAccount(1);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("Heavy"));
    TNoteTab* big = note->Tabs().AddNew();
    big->SetName(QStringLiteral("Big"));
    QByteArray rtf("{\\rtf1 ");
    QByteArray noise(10485760 + 65536, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    rtf += noise;
    rtf += '}';
    big->FormatedText().Write(rtf.constData(), rtf.size());
    notes.Store(false);
    NoteID = note->idItem();
    PairRow(DB, AnSKey::Notes, 100, NoteID);
    PairRow(DB, AnSKey::NoteTabs, 101, big->idItem());
    Script.Notes = QStringLiteral("<note><id>100</id><title>Heavy</title>"
                                  "<sheet><id>101</id><title>Big</title></sheet></note>");
    Script.Sheets = PhoneSheet(101, QStringLiteral("Big"), QStringLiteral("<p>phone copy</p>"));
    return big->idItem();
}

// A page that may not be sent must not look like a page that was deleted. Both mistakes would show
// up as a sheet with identifier 101 in a batch, one as a change and one as operation 2.
TEST_F(AndroidNoteRunTest, aPairedPageThatGrewAboveTenMebibytesKeepsItsSheetOnThePhone) {
    qint64 noteID = 0;
    PairedOversizedPage(*DB, Script, noteID);
    Run(itNote);
    for (const auto& sh : Elements(Script.NoteBatches, QStringLiteral("sheet")))
        EXPECT_NE(sh.value(QStringLiteral("id")), QStringLiteral("101")) << "the sheet is neither sent nor deleted";
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 1);
}

// Here the danger is the other way round: towards the database, a page left out of the comparison
// could make sheet 101 look new and bring it in a second time.
TEST_F(AndroidNoteRunTest, aPairedPageThatGrewAboveTenMebibytesIsNotCopiedInAgainFromThePhone) {
    qint64 noteID = 0;
    PairedOversizedPage(*DB, Script, noteID);
    Run(itNote, 10, QString(), true, false, sdToVexa);
    // The pages are counted by SQL in the full view, so the large text need not be loaded and
    // pages that a list might leave out are counted too.
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select count(*) from NoteTabFullView where idNote=:P0"));
    q.Params()[0].SetAsInt64(noteID);
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInt64(), 1) << "no second page";
    q.Close();
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 1);
}

// -- Assignees --------------------------------------------------------------------

qint64 AddContact(TDB& DB, const QString& Name) {
    // The contact is inserted by SQL with a number drawn beforehand, which is returned so that the
    // tests can pair it or name it as an assignee.
    const qint64 id = NewItemID(itContact);
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, "
                                                    "WriteAccess, Subject, Status, Created, LastChanged) values "
                                                    "(:P0, 1, -1, -1, :P1, 0, current_timestamp, current_timestamp)"));
    q.Params()[0].SetAsInt64(id);
    q.Params()[1].SetAsString(Name);
    q.ExecQuery();
    tr.Commit();
    return id;
}

QStringList Sorted(QStringList List) {
    List.sort();
    return List;
}

// The phone sends 901 and 955. Anna, paired with 900, is missing from it and goes; Cleo, paired
// with 901, comes in; Bert has no pairing and stays; 955 is unknown here and is passed over.
TEST_F(AndroidOwnKindsTest, fromThePhoneOnlyThePairedAssigneesAreReplaced) {
    const qint64 anna = AddContact(*DB, QStringLiteral("Anna")), bert = AddContact(*DB, QStringLiteral("Bert")),
                 cleo = AddContact(*DB, QStringLiteral("Cleo"));
    PairRow(*DB, AnSKey::Contacts, 900, anna);
    PairRow(*DB, AnSKey::Contacts, 901, cleo);
    // Bert has no phone contact: the phone can neither show nor drop him.
    const qint64 id = PairedToDo(*DB, 1, [&](TToDo& T) {
        T.SetAssignees({QString::number(anna), QString::number(bert)});
    });
    Script.Tasks = ChangedTask(1, QStringLiteral("<assigneeIDs>901,955</assigneeIDs>"))
                       .replace(QStringLiteral("2030-01-01"), QStringLiteral("2099-01-01"));
    Run(itToDo);
    auto stored = StoredToDos();
    auto* t = static_cast<TToDo*>(stored->FindItem(id));
    ASSERT_TRUE(t);
    EXPECT_EQ(Sorted(t->GetAssignees()), Sorted({QString::number(bert), QString::number(cleo)}));
}

// The counterpart for the way out. Anna goes as 900, Bert has no phone number and is left out, and
// the phone's own 955 is put back in, so "900,955" is sent and the phone loses nobody.
TEST_F(AndroidOwnKindsTest, toThePhoneItsAssigneesTheDatabaseCannotNameStay) {
    const qint64 anna = AddContact(*DB, QStringLiteral("Anna")), bert = AddContact(*DB, QStringLiteral("Bert"));
    PairRow(*DB, AnSKey::Contacts, 900, anna);
    const qint64 id = PairedToDo(*DB, 2, [](TToDo&) {});
    // The rows are aged before the assignees are set, so the to-do counts as changed here. The
    // phone's record is dated 2024 and does not, which settles the direction.
    AgeRows(*DB);
    {
        TToDoList todos(*DB);
        todos.SetDefaultidAccount(1);
        todos.Load(QString::number(id));
        ASSERT_EQ(todos.Count(), 1);
        todos.Get(0)->SetAssignees({QString::number(anna), QString::number(bert)});
        todos.Store(false);
    }
    // Unchanged on the phone since the last run; 955 is a contact only the phone knows.
    Script.Tasks = ChangedTask(2, QStringLiteral("<assigneeIDs>955</assigneeIDs>"))
                       .replace(QStringLiteral("2030-01-01"), QStringLiteral("2024-01-01"));
    Run(itToDo);
    QMap<QString, QString> sent;
    for (const auto& t : Elements(Script.TaskBatches, QStringLiteral("task")))
        if (t.value(QStringLiteral("id")) == u"2") sent = t;
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(Sorted(sent.value(QStringLiteral("assigneeIDs")).split(u',', Qt::SkipEmptyParts)),
              (QStringList{QStringLiteral("900"), QStringLiteral("955")}));
}

// -- Completion of a repeating to-do, password texts below version ten ----------

TEST_F(AndroidOwnKindsTest, aRepeatingToDoCompletedOnThePhoneMakesNoNextOccurrenceHere) {
    // The to-do starts on 4 May and ends the day after, and repeats daily. Completing such a to-do
    // in the program could call for a next occurrence on 5 May; coming from the phone it must not.
    const TDateTime day = TDateTime::Encode(2026, 5, 4);
    const qint64 id = PairedToDo(*DB, 5, [&](TToDo& T) {
        T.SetStartTime(day);
        T.SetEndTime(day + 1);
    });
    {
        TToDoList todos(*DB);
        todos.SetDefaultidAccount(1);
        todos.Load(QString::number(id));
        ASSERT_EQ(todos.Count(), 1);
        TToDoRepeatInfo& rule = todos.Get(0)->GetRepeatInfo();
        rule.SetStartDate(day);
        rule.SetRepeatType(rtDaily);
        rule.SetNumber(1);
        rule.Store(false);
    }
    // The rule is sent along, unlike in the test where a task without a pattern ends the
    // repetition. The types are written as the numbers of the program's own constants, so both
    // sides mean the same rule.
    Script.Tasks = ChangedTask(5, QStringLiteral("<startTime>2026-05-04</startTime><dueTime>2026-05-05</dueTime>"
                                                 "<completion>100</completion><repeatInfo><repeatType>%1</repeatType>"
                                                 "<repeatEndType>%2</repeatEndType><number>1</number></repeatInfo>")
                                      .arg(int(rtDaily))
                                      .arg(int(retNoEnd)));
    Run(itToDo);
    auto stored = StoredToDos();
    // One to-do and, further down, one pairing: a second of either would be the next occurrence
    // made here.
    ASSERT_EQ(stored->Count(), 1);
    auto* t = static_cast<TToDo*>(stored->FindItem(id));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Completion(), 100);
    EXPECT_TRUE(t->IsRepeating());
    EXPECT_EQ(RowCount(AnSKey::ToDos), 1);
}

// The notes are enciphered like the password but hold plain text at this version, so "<b>" must
// come out as three characters and not as formatting. The password itself is taken over, while
// index 7 is not.
TEST_F(AndroidPasswordRunTest, belowSyncVersionTenNotesArePlainAndThePhonesPlaceIsNotTaken) {
    TPassEntryList entries(*DB);
    TPassEntry* e = AddEntry(entries, QStringLiteral("Shop"), QStringLiteral("me"), QStringLiteral("x"));
    e->SetIndex(2);
    entries.Store(false);
    PairRow(*DB, AnSKey::PassEntries, 50, e->idItem());
    Script.Passwords = PhonePassword(50, QStringLiteral("Shop"), QStringLiteral("me"), QStringLiteral("y"),
                                     QStringLiteral("<index>7</index><notes>%1</notes>")
                                         .arg(Cipher.Encrypt(QStringLiteral("master"), QStringLiteral("a <b> line"))))
                           .replace(QStringLiteral("2026-01-01"), QStringLiteral("2099-01-01"));
    Run(itPassEntry, 9, QStringLiteral("master"));
    auto stored = StoredEntries();
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->Get(0)->GetFieldByID(803), QStringLiteral("y"));
    EXPECT_EQ(stored->Get(0)->GetFieldByID(899), QStringLiteral("a <b> line"));
    EXPECT_NE(stored->Get(0)->Index(), 7);
}

// Entries that meet by title and user name have no earlier pairing to tell who changed, so their
// times decide. At 10:00:00 on both sides the phone wins; one second later here, the database
// does.
TEST_F(AndroidPasswordRunTest, aPairByTitleAndUserNameTakesThePhonesAtEqualTimesAndTheDatabasesWhenLater) {
    TPassEntryList entries(*DB);
    TPassEntry* even = AddEntry(entries, QStringLiteral("Even"), QStringLiteral("ann"), QStringLiteral("db-even"));
    TPassEntry* later = AddEntry(entries, QStringLiteral("Later"), QStringLiteral("ann"), QStringLiteral("db-later"));
    entries.Store(false);
    // Storing an entry sets its own change time, so the wanted one is written over it afterwards
    // by SQL. The phone's records carry 2026-01-01 10:00:00 from PhonePassword.
    const auto stamp = [&](qint64 ID, TDateTime When) {
        TWriteTransaction tr(*DB);
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update PassEntryEditView set LastChanged=:P0 where idPassEntry=:P1"));
        q.Params()[0].SetAsDateTime(When);
        q.Params()[1].SetAsInt64(ID);
        q.ExecQuery();
        tr.Commit();
    };
    stamp(even->idItem(), TDateTime::Encode(2026, 1, 1, 10, 0, 0));
    stamp(later->idItem(), TDateTime::Encode(2026, 1, 1, 10, 0, 1));
    Script.Passwords = PhonePassword(40, QStringLiteral("Even"), QStringLiteral("ann"), QStringLiteral("phone-even")) +
                       PhonePassword(41, QStringLiteral("Later"), QStringLiteral("ann"), QStringLiteral("phone-later"));
    Run(itPassEntry, 10, QStringLiteral("master"));
    auto stored = StoredEntries();
    QMap<QString, QString> passwords;
    for (qsizetype i = 0; i < stored->Count(); ++i)
        passwords.insert(stored->Get(i)->GetFieldByID(801), stored->Get(i)->GetFieldByID(803));
    EXPECT_EQ(passwords.value(QStringLiteral("Even")), QStringLiteral("phone-even"));
    EXPECT_EQ(passwords.value(QStringLiteral("Later")), QStringLiteral("db-later"));
    EXPECT_EQ(stored->Count(), 2);
    EXPECT_EQ(RowCount(AnSKey::PassEntries), 2);
    // Only the later database entry went out, enciphered.
    QStringList sent;
    for (const auto& p : Elements(Script.PasswordBatches, QStringLiteral("password"))) {
        // Records without a title are not whole entries and are left out. The entry goes out under
        // 41, the phone's number, so the phone changes its own record and gets no second one.
        if (p.contains(QStringLiteral("title"))) sent << p.value(QStringLiteral("id"));
        EXPECT_NE(p.value(QStringLiteral("password")), QStringLiteral("db-later"));
    }
    EXPECT_EQ(sent, QStringList{QStringLiteral("41")});
}

// The field is paired as type 700 and then switched off. The paired entry tests the way in, where
// "9999" must not arrive, and the new entry the way out, where "2222" must not leave.
TEST_F(AndroidPasswordRunTest, aSwitchedOffPairedFieldIsNeitherSentNorApplied) {
    qint32 pin = 0;
    {
        TPassEntryFieldList fields(*DB);
        fields.AddField(QStringLiteral("PIN"), 0);
        fields.Store(false);
        TPassEntryFieldList again(*DB);
        for (qsizetype i = 0; i < again.Count(); ++i)
            if (again.Get(i)->GetName() == u"PIN") pin = again.Get(i)->idField();
    }
    ASSERT_GE(pin, 1000);
    TPassEntryList entries(*DB);
    TPassEntry* paired = AddEntry(entries, QStringLiteral("Safe"), QStringLiteral("me"), QStringLiteral("x"));
    paired->SetFieldByID(pin, QStringLiteral("1111"));
    TPassEntry* fresh = AddEntry(entries, QStringLiteral("Fresh"), QStringLiteral("me"), QStringLiteral("x"));
    fresh->SetFieldByID(pin, QStringLiteral("2222"));
    entries.Store(false);
    const qint64 pairedID = paired->idItem();
    PairRow(*DB, AnSKey::PassFieldTypes, 700, pin);
    PairRow(*DB, AnSKey::PassEntries, 50, pairedID);
    TWriteTransaction tr(*DB);
    TSQL& off = *DB->PrepareWriteSQL(1, QStringLiteral("update PassEntryFields set Enabled=0 where idField=:P0"));
    off.Params()[0].SetAsInteger(pin);
    off.ExecQuery();
    tr.Commit();
    {
        TPassEntryFieldList check(*DB);
        // The enabled fields stand at the front of the list, so looking through the first
        // EnabledCount of them shows that the switch took effect.
        for (qsizetype i = 0; i < check.EnabledCount(); ++i) ASSERT_NE(check.Get(i)->idField(), pin);
    }
    Script.PassTypes = QStringLiteral("<type><id>700</id><name>PIN</name></type>");
    Script.Passwords = PhonePassword(50, QStringLiteral("Safe"), QStringLiteral("me"), QStringLiteral("x"),
                                     QStringLiteral("<additionalFields><additionalField><id>1</id><type>700</type>"
                                                    "<value>9999</value></additionalField></additionalFields>"))
                           .replace(QStringLiteral("2026-01-01"), QStringLiteral("2099-01-01"));
    Run(itPassEntry, 10, QStringLiteral("master"));
    auto stored = StoredEntries();
    ASSERT_EQ(stored->Count(), 2);
    for (qsizetype i = 0; i < stored->Count(); ++i)
        EXPECT_NE(stored->Get(i)->GetFieldByID(pin), QStringLiteral("9999"));
    bool freshSent = false;
    for (const QByteArray& m : Script.PasswordBatches) {
        if (m.contains("<title>Fresh</title>")) freshSent = true;
        EXPECT_FALSE(m.contains("2222")) << m.constData();
        EXPECT_FALSE(m.contains("<type>700</type>")) << m.constData();
    }
    // The new entry must have been sent, or the checks inside the loop would pass for want of
    // anything to look at.
    EXPECT_TRUE(freshSent);
}

// The note is paired but the page is not, so sheet 101 can find it by its name "Page" alone. It
// must then fill the page that is there, keeping its number, and not add a second one.
TEST_F(AndroidNoteRunTest, aSheetPairedByNameBringsItsTextIntoTheStoredTab) {
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("Desk"));
    TNoteTab* page = note->Tabs().AddNew();
    page->SetName(QStringLiteral("Page"));
    page->SetText(QStringLiteral("database text"));
    notes.Store(false);
    const qint64 pageID = page->idItem();
    PairRow(*DB, AnSKey::Notes, 100, note->idItem());
    const QString stamp = QStringLiteral("<updated>2099-01-01 10:00:00</updated>");
    Script.Notes = QStringLiteral("<note><id>100</id><title>Desk</title><sheet><id>101</id><title>Page</title>%1</sheet></note>")
                       .arg(stamp);
    Script.Sheets = PhoneSheet(101, QStringLiteral("Page"), QStringLiteral("<p>phone <i>words</i></p>"))
                        .replace(QStringLiteral("<updated>2026-01-01 10:00:00</updated>"), stamp);
    Run(itNote);
    auto stored = StoredNotes();
    TNote* desk = Titled(*stored, QStringLiteral("Desk"));
    ASSERT_TRUE(desk);
    ASSERT_EQ(desk->Tabs().Count(), 1);
    TNoteTab* tab = desk->Tabs().Get(0);
    EXPECT_EQ(tab->idItem(), pageID);
    // PhoneSheet builds the plain text as title plus " text", so "Page text" shows that the
    // phone's plain text was stored along with the formatted one.
    EXPECT_EQ(tab->Text(), QStringLiteral("Page text"));
    EXPECT_TRUE(tab->FormatedText().Data().contains("words")) << tab->FormatedText().Data().left(300).toStdString();
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::NoteTabs);
    qint64 local = 0;
    EXPECT_TRUE(rows.FindID(101, local, false));
    EXPECT_EQ(local, pageID);
}

// The move goes out as a change of sheet 101 that names note 200 as its owner. The phone's note
// number has to come from the pairing of the second note, not from the database.
TEST_F(AndroidNoteRunTest, aPageMovedToAnotherNoteHereTakesItsSheetToThePairedPhoneNote) {
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* first = notes.AddNew();
    first->SetTitle(QStringLiteral("First"));
    TNoteTab* moving = first->Tabs().AddNew();
    moving->SetName(QStringLiteral("Moving"));
    moving->SetText(QStringLiteral("text"));
    TNote* second = notes.AddNew();
    second->SetTitle(QStringLiteral("Second"));
    notes.Store(false);
    PairRow(*DB, AnSKey::Notes, 100, first->idItem());
    PairRow(*DB, AnSKey::Notes, 200, second->idItem());
    PairRow(*DB, AnSKey::NoteTabs, 101, moving->idItem());
    AgeRows(*DB);
    TWriteTransaction tr(*DB);
    // The page is moved by SQL, which sets the change time by hand as well. June 2026 lies after
    // the aged row of 2025, so the page counts as changed here.
    TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update NoteTabEditView set idNote=:P0, LastChanged=:P1 where idNoteTab=:P2"));
    q.Params()[0].SetAsInt64(second->idItem());
    q.Params()[1].SetAsDateTime(TDateTime::Encode(2026, 6, 1));
    q.Params()[2].SetAsInt64(moving->idItem());
    q.ExecQuery();
    tr.Commit();
    // Unchanged on the phone since the last run.
    Script.Notes = QStringLiteral("<note><id>100</id><title>First</title><sheet><id>101</id><title>Moving</title>"
                                  "<updated>2024-01-01 10:00:00</updated></sheet></note>"
                                  "<note><id>200</id><title>Second</title></note>");
    Run(itNote);
    QString owner;
    for (const auto& sh : Elements(Script.NoteBatches, QStringLiteral("sheet")))
        if (sh.value(QStringLiteral("id")) == u"101") owner = sh.value(QStringLiteral("noteID"));
    EXPECT_EQ(owner, QStringLiteral("200"));
}



// -- Runs ended inside the store ----------------------------------------------------

// A run ended once the to-dos are stored (1) or once the batch went (2), and
// the next run: the to-do that came from the phone is here once, the one
// that went to the phone went once, and each is paired once.
TEST_F(AndroidOwnKindsTest, aRunEndedAtEitherStorePointLeavesNothingTwiceAfterTheNextRun) {
    struct TCase {
        int Point;
        qint64 PhoneID;
    };
    qint32 profile = 0;
    for (const TCase c : {TCase{1, 20}, TCase{2, 30}}) {
        SCOPED_TRACE(c.Point);
        const QString fromPhone = QStringLiteral("From phone %1").arg(c.Point);
        const QString fromHere = QStringLiteral("From here %1").arg(c.Point);
        TToDoList todos(*DB);
        todos.SetDefaultidAccount(1);
        todos.AddNew()->SetTitle(fromHere);
        todos.Store(false);
        Script.Tasks += Task(c.PhoneID, 0, fromPhone);
        // The tasks and pairings of the first case are still there in the second, so the growth is
        // measured from here: one pairing for each side's new to-do.
        const qint32 rowsBefore = RowCount(AnSKey::ToDos);
        // The hook belongs to the program and not to one run, so it has to be cleared before the
        // next run, which would otherwise end at the same point. The exception ends the run as an
        // error inside it would.
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            if (Point == c.Point) throw EVexaError(QStringLiteral("Ended at store point"));
        });
        if (!profile) profile = Run(itToDo, 10, QString(), true, true);
        else RunAgain(profile, true);
        EXPECT_TRUE(SpinUntil([&] { return !ErrorOf(profile).isEmpty(); }, 20000));
        Reconcile::SetStorePointHookForTesting({});
        // Whatever reached the phone before the run ended is kept there. For point 2 the to-do
        // from here has already gone out, and the next run must recognise it and not send it
        // again.
        PhoneKeepsWhatItGot();
        RunAgain(profile);
        PhoneKeepsWhatItGot();
        auto stored = StoredToDos();
        int phoneCopies = 0, hereCopies = 0;
        for (qsizetype i = 0; i < stored->Count(); ++i) {
            phoneCopies += stored->Get(i)->Title() == fromPhone;
            hereCopies += stored->Get(i)->Title() == fromHere;
        }
        EXPECT_EQ(phoneCopies, 1);
        EXPECT_EQ(hereCopies, 1);
        // The count covers all batches of the test, so a to-do sent once in the ended run and once
        // more in the next would give 2.
        EXPECT_EQ(SentInserts(fromHere), 1);
        EXPECT_EQ(SentInserts(fromPhone), 0);
        EXPECT_EQ(RowCount(AnSKey::ToDos), rowsBefore + 2);
    }
}

// The phone refuses a changed to-do: its pairing is not taken as in step, so
// the next run sends the change again.
TEST_F(AndroidOwnKindsTest, aChangeThePhoneRefusedIsSentAgainNextRun) {
    const qint64 local = PairedToDo(*DB, 1, [](TToDo&) {});
    {
        TWriteTransaction tr(*DB);
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=21"));
        // The pairing has to lie between the two sides: after the phone's 2026-01-01, so that the
        // task counts as unchanged, and before the edit below, so that the to-do counts as
        // changed.
        q.Params()[0].SetAsDateTime(TDateTime::Encode(2026, 6, 1, 0, 0, 0));
        q.ExecQuery();
        tr.Commit();
    }
    {
        TToDoList l(*DB);
        l.Load(QString::number(local));
        ASSERT_EQ(l.Count(), 1);
        static_cast<TToDo*>(l.Get(0))->SetTitle(QStringLiteral("Edited here"));
        l.Get(0)->Store(false);
    }
    const TDateTime paired = RowStamp(*DB, AnSKey::ToDos, 1);
    // Unchanged on the phone since the pairing.
    Script.Tasks = Task(1, 0, QStringLiteral("Paired 1"));
    Script.TaskChangeCode = 5;
    const qint32 profile = Run(itToDo);
    // Counts the edited title over kept and current batches, so the number goes on rising from run
    // to run: 1 after the refusal, 2 after the second try.
    const auto sentEdits = [&] {
        int n = 0;
        for (const auto* batches : {&KeptBatches, &Script.TaskBatches})
            for (const auto& t : Elements(*batches, QStringLiteral("task")))
                n += t.value(QStringLiteral("title")) == u"Edited here";
        return n;
    };
    EXPECT_EQ(sentEdits(), 1);
    EXPECT_EQ(RowStamp(*DB, AnSKey::ToDos, 1).Value(), paired.Value());
    Script.TaskChangeCode = 0;
    // No new record is added to the phone, as the batch held a change; the call moves the batches
    // out of the way and leaves the phone's task as it was.
    PhoneKeepsWhatItGot();
    RunAgain(profile);
    EXPECT_EQ(sentEdits(), 2);
    EXPECT_GT(RowStamp(*DB, AnSKey::ToDos, 1).Value(), paired.Value());
}

// The phone refuses to delete a task whose to-do went here: the pairing
// stays, so the next run deletes it again instead of bringing the to-do back.
TEST_F(AndroidOwnKindsTest, aDeletionThePhoneRefusedIsSentAgainAndTheToDoDoesNotComeBack) {
    const qint64 local = PairedToDo(*DB, 1, [](TToDo&) {});
    {
        TToDoList l(*DB);
        l.Load(QString::number(local));
        ASSERT_EQ(l.Count(), 1);
        // The to-do is deleted after it was paired, so the pairing is the one thing left that
        // tells a deletion here from a task that is new on the phone.
        l.DeleteItem(l.Get(0), true, false);
    }
    Script.Tasks = Task(1, 0, QStringLiteral("Paired 1"));
    Script.TaskDeleteCode = 5;
    const qint32 profile = Run(itToDo);
    const auto sentDeletes = [&] {
        int n = 0;
        for (const auto* batches : {&KeptBatches, &Script.TaskBatches})
            for (const auto& t : Elements(*batches, QStringLiteral("task")))
                n += t.value(QStringLiteral("id")) == u"1" && t.value(QStringLiteral("operation")) == u"2";
        return n;
    };
    // The deletion was sent and refused, so the row must remain. Without it the phone's task would
    // look new in the next run and the to-do would be made again.
    EXPECT_EQ(sentDeletes(), 1);
    EXPECT_EQ(RowCount(AnSKey::ToDos), 1);
    Script.TaskDeleteCode = 0;
    PhoneKeepsWhatItGot();
    RunAgain(profile);
    EXPECT_EQ(sentDeletes(), 2);
    // With the deletion accepted the pairing goes too, and the to-do is still absent from the
    // account.
    EXPECT_EQ(RowCount(AnSKey::ToDos), 0);
    auto stored = StoredToDos();
    EXPECT_EQ(Titled(*stored, QStringLiteral("Paired 1")), nullptr);
}

// -- Notes and pages: edits, runs ended inside the store, refusals -------------------

// The user edits a paired note in the program while the run waits for the
// phone's copy of it: the note keeps the edit and its pairing its stamp, and
// its page and sheet are left as they are (neither copied nor deleted).
TEST_F(AndroidNoteRunTest, aNoteEditedWhileTheRunWaitsForThePhonesCopyKeepsTheEditAndItsPage) {
    TNoteList notes(*DB);
    notes.SetDefaultidAccount(1);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("Desk"));
    TNoteTab* page = note->Tabs().AddNew();
    page->SetName(QStringLiteral("Page"));
    page->SetText(QStringLiteral("old text"));
    notes.Store(false);
    const qint64 noteID = note->idItem(), tabID = page->idItem();
    PairRow(*DB, AnSKey::Notes, 100, noteID);
    PairRow(*DB, AnSKey::NoteTabs, 101, tabID);
    const TDateTime notePaired = RowStamp(*DB, AnSKey::Notes, 100);
    const TDateTime tabPaired = RowStamp(*DB, AnSKey::NoteTabs, 101);
    const QString stamp = QStringLiteral("<updated>2099-01-01 10:00:00</updated>");
    // The same stamp goes into the sheet and the note, so both count as changed on the phone and
    // both would be copied if the note had not been edited meanwhile.
    Script.Notes = QStringLiteral("<note><id>100</id><title>Phone desk</title>"
                                  "<sheet><id>101</id><title>Phone page</title>%1</sheet>%1</note>")
                       .arg(stamp);
    Script.Sheets = PhoneSheet(101, QStringLiteral("Phone page"), QStringLiteral("<p>phone text</p>"))
                        .replace(QStringLiteral("<updated>2026-01-01 10:00:00</updated>"), stamp);
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    Script.OnNoteRecords = [&] {
        if (edited.exchange(true)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList l(other);
        l.SetDefaultidAccount(1);
        l.LoadAccount(1);
        // The note is stored without touching its page. The page must stay all the same, because
        // its note was not taken over in this run.
        if (auto* n = static_cast<TNote*>(l.FindItem(noteID))) {
            n->SetTitle(QStringLiteral("Local desk"));
            n->Store(false);
        }
    };
    Run(itNote);
    Script.OnNoteRecords = {};
    ASSERT_TRUE(edited);
    auto stored = StoredNotes();
    auto* n = static_cast<TNote*>(stored->FindItem(noteID));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Title(), QStringLiteral("Local desk"));
    ASSERT_EQ(n->Tabs().Count(), 1);
    EXPECT_EQ(n->Tabs().Get(0)->Name(), QStringLiteral("Page"));
    EXPECT_EQ(n->Tabs().Get(0)->Text(), QStringLiteral("old text"));
    for (const auto& sh : Elements(Script.NoteBatches, QStringLiteral("sheet")))
        EXPECT_NE(sh.value(QStringLiteral("id")), QStringLiteral("101")) << "the sheet is neither sent nor deleted";
    EXPECT_EQ(RowStamp(*DB, AnSKey::Notes, 100).Value(), notePaired.Value());
    EXPECT_EQ(RowCount(AnSKey::NoteTabs), 1);
    EXPECT_EQ(RowStamp(*DB, AnSKey::NoteTabs, 101).Value(), tabPaired.Value());
}

// A run ended once the notes are stored (1) or once the batch went (2), and
// the next run: the note and page that came from the phone are here once,
// those that went to the phone went once, and each is paired once.
TEST_F(AndroidNoteRunTest, aRunEndedAtEitherStorePointLeavesNoNoteOrPageTwiceAfterTheNextRun) {
    struct TCase {
        int Point;
        qint64 PhoneID;
    };
    qint32 profile = 0;
    // The element is a parameter because notes and sheets travel in the same batches. The count
    // runs over the kept and the current ones, so it covers all runs of the test.
    const auto sentInserts = [&](const QString& Element, const QString& Title) {
        int count = 0;
        for (const auto* batches : {&NoteKept, &Script.NoteBatches})
            for (const auto& e : Elements(*batches, Element))
                count += e.value(QStringLiteral("title")) == Title && e.value(QStringLiteral("operation")) == u"0";
        return count;
    };
    for (const TCase c : {TCase{1, 20}, TCase{2, 30}}) {
        SCOPED_TRACE(c.Point);
        const QString phoneNote = QStringLiteral("Phone note %1").arg(c.Point);
        const QString phoneSheet = QStringLiteral("Phone sheet %1").arg(c.Point);
        const QString hereNote = QStringLiteral("Here note %1").arg(c.Point);
        const QString herePage = QStringLiteral("Here page %1").arg(c.Point);
        TNoteList notes(*DB);
        notes.SetDefaultidAccount(1);
        TNote* note = notes.AddNew();
        note->SetTitle(hereNote);
        note->Tabs().AddNew()->SetName(herePage);
        notes.Store(false);
        // The sheet has the number after its note's, so the cases use 20 and 21, then 30 and 31,
        // and no note shares a number with a sheet.
        Script.Notes += QStringLiteral("<note><id>%1</id><title>%2</title><sheet><id>%3</id><title>%4</title></sheet>"
                                       "<updated>2026-01-01 10:00:00</updated></note>")
                            .arg(c.PhoneID)
                            .arg(phoneNote)
                            .arg(c.PhoneID + 1)
                            .arg(phoneSheet);
        Script.Sheets += PhoneSheet(c.PhoneID + 1, phoneSheet, QStringLiteral("<p>phone</p>"));
        const qint32 notesBefore = RowCount(AnSKey::Notes), tabsBefore = RowCount(AnSKey::NoteTabs);
        // Cleared again before the next run below. The hook refers to this round's case, so it
        // must not stay in place after the round.
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            if (Point == c.Point) throw EVexaError(QStringLiteral("Ended at store point"));
        });
        if (!profile) profile = Run(itNote, 10, QString(), true, true);
        else RunAgain(profile, true);
        EXPECT_TRUE(SpinUntil([&] { return !ErrorOf(profile).isEmpty(); }, 20000));
        Reconcile::SetStorePointHookForTesting({});
        // Notes, their sheets and their trees are kept on the phone as far as the ended run had
        // sent them, so the next run meets a phone that is ahead of the pairings.
        PhoneKeepsNotesItGot();
        RunAgain(profile);
        PhoneKeepsNotesItGot();
        auto stored = StoredNotes();
        int phoneNotes = 0, hereNotes = 0, phoneSheets = 0, herePages = 0;
        for (qsizetype i = 0; i < stored->Count(); ++i) {
            TNote* n = stored->Get(i);
            phoneNotes += n->Title() == phoneNote;
            hereNotes += n->Title() == hereNote;
            for (qsizetype k = 0; k < n->Tabs().Count(); ++k) {
                phoneSheets += n->Tabs().Get(k)->Name() == phoneSheet;
                herePages += n->Tabs().Get(k)->Name() == herePage;
            }
        }
        EXPECT_EQ(phoneNotes, 1);
        EXPECT_EQ(hereNotes, 1);
        EXPECT_EQ(phoneSheets, 1);
        EXPECT_EQ(herePages, 1);
        EXPECT_EQ(sentInserts(QStringLiteral("note"), hereNote), 1);
        EXPECT_EQ(sentInserts(QStringLiteral("sheet"), herePage), 1);
        EXPECT_EQ(sentInserts(QStringLiteral("note"), phoneNote), 0);
        EXPECT_EQ(sentInserts(QStringLiteral("sheet"), phoneSheet), 0);
        // Two new pairings for notes and two for pages, one from each side. More would mean that
        // something was paired twice, fewer that a pairing lost in the ended run was not made up.
        EXPECT_EQ(RowCount(AnSKey::Notes), notesBefore + 2);
        EXPECT_EQ(RowCount(AnSKey::NoteTabs), tabsBefore + 2);
    }
}

// The phone refuses a sheet's change or deletion: the pairing is not taken
// as in step, so the next run sends it again; a page deleted here does not
// come back from the phone.
TEST_F(AndroidNoteRunTest, aSheetChangeOrDeletionThePhoneRefusedIsSentAgainNextRun) {
    struct TCase {
        int Operation;
        bool Delete;
        qint64 PhoneID;
    };
    qint32 profile = 0;
    // The first case is a change, operation 1, on sheet 101; the second a deletion, operation 2,
    // on sheet 201. Both use the same profile, so the second runs beside what the first left.
    for (const TCase c : {TCase{1, false, 100}, TCase{2, true, 200}}) {
        SCOPED_TRACE(c.Operation);
        const QString sheetID = QString::number(c.PhoneID + 1);
        TNoteList notes(*DB);
        notes.SetDefaultidAccount(1);
        TNote* note = notes.AddNew();
        note->SetTitle(QStringLiteral("Desk"));
        TNoteTab* page = note->Tabs().AddNew();
        page->SetName(QStringLiteral("Page"));
        notes.Store(false);
        const qint64 noteID = note->idItem(), tabID = page->idItem();
        PairRow(*DB, AnSKey::Notes, c.PhoneID, noteID);
        PairRow(*DB, AnSKey::NoteTabs, c.PhoneID + 1, tabID);
        // The rows of the earlier case are aged along with these. Its page may therefore be sent
        // again, which does no harm, as sent() looks at this case's sheet alone.
        AgeRows(*DB);
        if (c.Delete) {
            note->Tabs().DeleteItem(page, true, false);
        } else {
            page->SetText(QStringLiteral("changed here"));
            notes.Store(false);
        }
        // Read after the rows are aged, so it is the value a refused operation must leave behind.
        const TDateTime paired = RowStamp(*DB, AnSKey::NoteTabs, c.PhoneID + 1);
        const qint32 rowsBefore = RowCount(AnSKey::NoteTabs);
        Script.Notes += QStringLiteral("<note><id>%1</id><title>Desk</title><sheet><id>%2</id><title>Page</title>"
                                       "<updated>2024-01-01 10:00:00</updated></sheet>"
                                       "<updated>2024-01-01 10:00:00</updated></note>")
                            .arg(c.PhoneID)
                            .arg(sheetID);
        Script.Sheets += PhoneSheet(c.PhoneID + 1, QStringLiteral("Page"), QStringLiteral("<p>phone</p>"));
        (c.Delete ? Script.SheetDeleteCode : Script.SheetChangeCode) = 5;
        const auto sent = [&] {
            int count = 0;
            for (const auto* batches : {&NoteKept, &Script.NoteBatches})
                for (const auto& sh : Elements(*batches, QStringLiteral("sheet")))
                    count += sh.value(QStringLiteral("id")) == sheetID &&
                             sh.value(QStringLiteral("operation")) == QString::number(c.Operation);
            return count;
        };
        NoteKept.clear();
        Script.NoteBatches.clear();
        if (!profile) profile = Run(itNote);
        else RunAgain(profile);
        PhoneKeepsNotesItGot();
        EXPECT_EQ(sent(), 1);
        // A refusal leaves both the number of rows and the stamp alone. The number matters for the
        // deletion and the stamp for the change.
        EXPECT_EQ(RowCount(AnSKey::NoteTabs), rowsBefore);
        EXPECT_EQ(RowStamp(*DB, AnSKey::NoteTabs, c.PhoneID + 1).Value(), paired.Value());
        Script.SheetDeleteCode = Script.SheetChangeCode = 0;
        RunAgain(profile);
        EXPECT_EQ(sent(), 2);
        // Once accepted, the deletion takes its row away, while the change keeps it.
        EXPECT_EQ(RowCount(AnSKey::NoteTabs), c.Delete ? rowsBefore - 1 : rowsBefore);
        auto stored = StoredNotes();
        auto* desk = static_cast<TNote*>(stored->FindItem(noteID));
        ASSERT_NE(desk, nullptr);
        EXPECT_EQ(desk->Tabs().Count(), c.Delete ? 0 : 1);
    }
}

// The phone refuses what the run sends of a paired list: a deletion keeps
// its pairing, so the list does not come back from the phone; a change
// keeps the pairing's stamp, so it is sent again. Once the phone takes it,
// the pairing follows.
TEST_F(AndroidOwnKindsTest, aListChangeOrDeletionThePhoneRefusedIsSentAgainNextRun) {
    struct TCase {
        bool Delete;
        qint64 Phone;
    } cases[] = {{true, 310}, {false, 311}};
    qint32 profile = 0;
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Delete);
        // The phone's name for the list differs from the names used here, so finding it in the
        // database would show that the list had been brought in from the phone.
        const QString onPhone = QStringLiteral("On the phone %1").arg(k.Phone);
        qint64 id = 0;
        {
            TToDoListInfoList lists(*DB);
            lists.LoadAccount(1);
            TTreeInfo* list = lists.AddNew();
            list->SetName(QStringLiteral("Paired %1").arg(k.Phone));
            lists.Store(false);
            id = list->idItem();
            PairRow(*DB, AnSKey::ToDoLists, k.Phone, id);
            // Aged before the deletion or renaming. The phone's record is dated 2026 and so counts
            // as changed too, but for lists the database's side has to win.
            AgeRows(*DB);
            if (k.Delete) lists.DeleteItem(list, true, false);
            else {
                list->SetName(QStringLiteral("Renamed %1").arg(k.Phone));
                lists.Store(false);
            }
        }
        const TDateTime aged = RowStamp(*DB, AnSKey::ToDoLists, k.Phone);
        // The record is kept as a text of its own, because it is later taken out of TaskLists by
        // an exact match.
        const QString record = TaskList(k.Phone, onPhone);
        Script.TaskLists += record;
        const QString operation = k.Delete ? QStringLiteral("2") : QStringLiteral("1");
        const auto sent = [&] {
            int n = 0;
            for (const auto* batches : {&KeptBatches, &Script.TaskBatches})
                for (const auto& l : Elements(*batches, QStringLiteral("taskList")))
                    n += l.value(QStringLiteral("id")) == QString::number(k.Phone) &&
                         l.value(QStringLiteral("operation")) == operation;
            return n;
        };
        const auto names = [&] {
            TToDoListInfoList stored(*DB);
            stored.LoadAccount(1);
            QStringList out;
            for (qsizetype i = 0; i < stored.Count(); ++i) out << stored.Get(i)->GetName();
            return out;
        };
        Script.ListChangeCode = Script.ListDeleteCode = 5;
        if (!profile) profile = Run(itToDo);
        else RunAgain(profile);
        // (The refused record is offered again with the to-dos' batch.)
        const int refused = sent();
        // The number of attempts within one run is not fixed, so it is remembered and the next run
        // is expected to go beyond it.
        EXPECT_GE(refused, 1);
        EXPECT_EQ(RowStamp(*DB, AnSKey::ToDoLists, k.Phone).Value(), aged.Value());
        EXPECT_FALSE(names().contains(onPhone));
        Script.ListChangeCode = Script.ListDeleteCode = 0;
        PhoneKeepsWhatItGot();
        RunAgain(profile);
        EXPECT_GT(sent(), refused);
        // The deletion ends with no row, seen as an empty time, and the change with a newer stamp
        // than the aged one.
        if (k.Delete) EXPECT_EQ(RowStamp(*DB, AnSKey::ToDoLists, k.Phone).Value(), TDateTime().Value());
        else EXPECT_GT(RowStamp(*DB, AnSKey::ToDoLists, k.Phone).Value(), aged.Value());
        EXPECT_FALSE(names().contains(onPhone));
        // Gone from the phone, or taken there.
        Script.TaskLists.remove(record);
        if (!k.Delete) Script.TaskLists += TaskList(k.Phone, QStringLiteral("Renamed %1").arg(k.Phone));
        PhoneKeepsWhatItGot();
    }
}

// The user edits a container in the program while the phone holds the
// batch that sends it (a new to-do list, password group and note tree): the
// pairing stored after the batch keeps the time the run read the container,
// so the next run sends the edit.
TEST_F(AndroidPasswordRunTest, aContainerEditedWhileThePhoneHoldsItsBatchIsSentNextRun) {
    // Edits the container Local through a connection of its own.
    using TEdit = std::function<void(TDB& Other, qint64 Local, const QString& Name)>;
    // Kind labels the case in failures, and Batch is the command type that carries the container.
    // Element and NameTag say where to look in the message, as a group has a "name" and the others
    // a "title". Stage adds the container and returns its number, Edit renames it later, and Keep
    // puts it on the phone.
    struct TCase {
        const char* Kind;
        int Batch;
        QString Element, NameTag, Name;
        std::function<qint64()> Stage;
        TEdit Edit;
        // The phone's record of the container as it took it.
        std::function<void(const QString& ID)> Keep;
    };
    // To-do lists and note trees share this edit, since both lists can be passed as a
    // TTreeInfoList. Password groups are loaded and named in another way and have an edit of their
    // own.
    const auto treeEdit = [](TTreeInfoList& Trees, qint64 Local, const QString& Name) {
        Trees.LoadAccount(1);
        if (auto* t = static_cast<TTreeInfo*>(Trees.FindItem(Local))) {
            t->SetName(Name);
            Trees.Store(false);
        }
    };
    TCase cases[] = {
        {"to-do list", 10, QStringLiteral("taskList"), QStringLiteral("title"), QStringLiteral("Errands"),
         [&] {
             TToDoListInfoList lists(*DB);
             lists.LoadAccount(1);
             TTreeInfo* l = lists.AddNew();
             l->SetName(QStringLiteral("Errands"));
             lists.Store(false);
             return l->idItem();
         },
         [&](TDB& Other, qint64 Local, const QString& Name) {
             TToDoListInfoList lists(Other);
             treeEdit(lists, Local, Name);
         },
         [&](const QString& ID) { Script.TaskLists += TaskList(ID.toLongLong(), QStringLiteral("Errands")); }},
        {"password group", 13, QStringLiteral("group"), QStringLiteral("name"), QStringLiteral("Team"),
         [&] {
             TPassGroupList groups(*DB);
             TPassGroup* g = groups.AddNew();
             g->SetTitle(QStringLiteral("Team"));
             groups.Store(false);
             return g->idItem();
         },
         [](TDB& Other, qint64 Local, const QString& Name) {
             TPassGroupList groups(Other);
             groups.LoadAll();
             if (auto* g = static_cast<TPassGroup*>(groups.FindItem(Local))) {
                 g->SetTitle(Name);
                 groups.Store(false);
             }
         },
         [&](const QString& ID) {
             // The date of 2024 keeps the phone's group unchanged in the second run, so the edit
             // made here is the one change to settle.
             Script.PassGroups += QStringLiteral("<group><id>%1</id><index>0</index><name>Team</name><passwordIDs></passwordIDs>"
                                                 "<lastModified>2024-01-01 10:00:00</lastModified></group>")
                                      .arg(ID);
         }},
        {"note tree", 16, QStringLiteral("noteTree"), QStringLiteral("title"), QStringLiteral("Journal"),
         [&] {
             TNoteTreeInfoList trees(*DB);
             trees.LoadAccount(1);
             TTreeInfo* t = trees.AddNew();
             t->SetName(QStringLiteral("Journal"));
             trees.Store(false);
             return t->idItem();
         },
         [&](TDB& Other, qint64 Local, const QString& Name) {
             TNoteTreeInfoList trees(Other);
             treeEdit(trees, Local, Name);
         },
         [&](const QString& ID) {
             Script.NoteTrees += QStringLiteral("<noteTree><id>%1</id><title>Journal</title><index>0</index></noteTree>").arg(ID);
         }},
    };
    // A reference is returned, because the vectors are also cleared through it. The types are the
    // three batch commands 10, 13 and 16.
    const auto batches = [&](int Type) -> std::vector<QByteArray>& {
        return Type == 10 ? Script.TaskBatches : Type == 13 ? Script.PasswordBatches : Script.NoteBatches;
    };
    // The records of the case's element that Operation sends named Name.
    const auto sent = [&](const TCase& k, const QString& Operation, const QString& Name) {
        QStringList ids;
        for (const auto& e : Elements(batches(k.Batch), k.Element))
            if (e.value(QStringLiteral("operation")) == Operation && e.value(k.NameTag) == Name)
                ids << e.value(QStringLiteral("id"));
        return ids;
    };
    // Held in the order of the cases, so the same index finds a container's number in the hook
    // below.
    std::vector<qint64> local;
    for (const TCase& k : cases) local.push_back(k.Stage());
    const QString file = DB->DatabaseName();
    // The batch types met so far, one bit each.
    std::atomic<unsigned> edited{0};
    Script.OnBatch = [&](int Type) {
        // The first batch of each kind: the one that sends its containers.
        if (edited.fetch_or(1u << Type) & (1u << Type)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        // The edit is committed before the answer leaves, so the container is already newer than
        // the copy the phone is about to confirm.
        for (size_t i = 0; i < std::size(cases); ++i)
            if (cases[i].Batch == Type) cases[i].Edit(other, local[i], cases[i].Name + QStringLiteral(" edited"));
    };
    // One profile for all three kinds: passwords are the run's own, and Run adds these two.
    ExtraKinds = ItemTypeBit(itToDo) | ItemTypeBit(itNote);
    const qint32 profile = Run(itPassEntry, 10, QStringLiteral("master"));
    Script.OnBatch = {};
    QStringList phoneIDs;
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Kind);
        const QStringList ids = sent(k, QStringLiteral("0"), k.Name);
        // One insertion under the name before the edit. It shows that the batch was made before
        // the rename and gives the identifier the phone knows the container by.
        ASSERT_EQ(ids.size(), 1);
        EXPECT_TRUE(edited & (1u << k.Batch));
        phoneIDs << ids[0];
        k.Keep(ids[0]);
    }
    // Cleared, not kept, so the search below sees the second run alone. Keep has already given the
    // phone its records.
    for (int type : {10, 13, 16}) batches(type).clear();
    RunAgain(profile);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Kind);
        // A change, operation 1, with the new name and the identifier from the first run. The
        // joined list equals that one identifier just if the edit was sent exactly once.
        EXPECT_EQ(sent(cases[i], QStringLiteral("1"), cases[i].Name + QStringLiteral(" edited")).join(u','),
                  phoneIDs[int(i)]);
    }
}

} // namespace
} // namespace vexatest
