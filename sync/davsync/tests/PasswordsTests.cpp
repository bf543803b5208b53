// The password entries worker in cloud runs of two computers on one
// account: the first upload with new ids into an enciphered table, the
// copy to the second computer, the meeting of the same entry on both sides,
// and what the table and the run leave in the clear.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/ItemModelServices.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/settings/Folders.h"
#include "core/utils/UserPrompts.h"
#include "sync/dav/EncryptedFile.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/PasswordTables.h"
#include "sync/davsync/PasswordsSyncThread.h"
#include "sync/framework/ReconcilePass.h"

#include <QBuffer>
#include <QThread>
#include <QMap>
#include <QDir>

using namespace vexatest;
using namespace CloudSync;

namespace {

// The tests play two computers, *DB and Second(), against one Server. Each adds entries on a side,
// makes a profile there and runs it, then looks at three places: the local entries (Entries), the
// stored pairs (Pairs) and the deciphered table (Plain).
class PasswordsTest : public CloudSyncTest {
protected:
    // The passwords worker is registered for real, while templates and note icons get fakes. The
    // folder /n has to exist before a run, because the address in Profile points into it.
    void SetUp() override {
        CloudSyncTest::SetUp();
        InstallItemModelServices();
        SetLangTexts({{1036, QStringLiteral("Passwords")}});
        RegisterPasswordsWorker();
        RegisterFakes({cwTemplates, cwNoteIcons});
        Server->AddFolder(QStringLiteral("/n"));
    }
    // The account password given here is also the one the tables are enciphered with, which is why
    // the tests open them with Plain("pw"). Only the password entries are switched on as an item
    // type.
    qint32 Profile(TDB& Db, const QString& Password = QStringLiteral("pw")) {
        return AddProfile(Db, stOwnCloud, Server->Address() + QStringLiteral("/n"), ItemTypeBit(itPassEntry), Password);
    }
    // An empty string means the run ended without an error, hence the many comparisons with
    // QString().
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    // Returns the id of the entry in this database. The same entry has an id of its own on the
    // other computer, so the result must not be used there.
    static qint64 AddEntry(TDB& Db, const QString& Title, const QString& User, const QString& Password) {
        TPassEntryList list(Db);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, Title);
        e->SetFieldByID(802, User);
        e->SetFieldByID(803, Password);
        list.Store(false);
        return e->idItem();
    }
    // Each entry becomes "title/user/password". The list is sorted so that the order in which
    // entries were made or loaded plays no part in the comparisons.
    static QStringList Entries(TDB& Db) {
        TPassEntryList list(Db);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->GetFieldByID(801) + u'/' + list.Get(i)->GetFieldByID(802) + u'/' +
                       list.Get(i)->GetFieldByID(803);
        out.sort();
        return out;
    }
    // Pairs tie a local entry to its record in the cloud table and are kept per profile, so each
    // computer has its own count.
    static qsizetype Pairs(TDB& Db, qint32 id) {
        TSyncInfoList S(Db, stOwnCloud);
        S.Load(id, -15);
        return S.Count();
    }
    QByteArray Table() const { return Server->Content(QStringLiteral("/n/VexaPlanner/PassEntries.csv")); }
    // The table deciphered with Password; empty when that is not its password.
    QByteArray Plain(const QString& Password) const {
        QByteArray file = Table();
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        // A password that doesn't fit may end in a false result or in an exception. Both become an
        // empty array, so a test can ask with isEmpty() whether a password opens the table.
        try {
            if (!DecryptFileBytes([&] { return Password; }, [] { return false; }, file, out)) return {};
        } catch (const std::exception&) {
            return {};
        }
        return out.data();
    }
    // The table as another copy wrote it, enciphered with Password.
    void PutTable(const QByteArray& Text, const QString& Password = QStringLiteral("pw")) {
        QBuffer plain;
        // The text goes in before the buffer is opened, since setData does nothing on an open
        // QBuffer.
        plain.setData(Text);
        plain.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        EncryptFileStream(Password, plain, out);
        // The folder is added along with the file because no run may have made it yet.
        Server->AddFolder(QStringLiteral("/n/VexaPlanner"));
        Server->AddFile(QStringLiteral("/n/VexaPlanner/PassEntries.csv"), out.data());
    }
    // A first run under the account password "old", then the account's
    // password changed to "pw" on the server and in the profile.
    qint32 ProfileAfterPasswordChange() {
        Server->SetPassword(QStringLiteral("old"));
        const qint32 id = Profile(*DB, QStringLiteral("old"));
        EXPECT_EQ(Sync(*DB, id), QString());
        EXPECT_FALSE(Plain(QStringLiteral("old")).isEmpty());
        Server->SetPassword(QStringLiteral("pw"));
        TThreadParamList list(*DB);
        TThreadParam* p = LoadProfile(list, id);
        // ASSERT macros return without a value and can't be used in a function with a result, so
        // this is an EXPECT, and the pointer is tested again before use.
        EXPECT_NE(p, nullptr);
        if (p) {
            // Only the login changes here. The table on the server stays enciphered with "old", so
            // the next run meets a table that its own password doesn't open.
            p->SetPassword(QStringLiteral("pw"));
            p->Store(false);
        }
        return id;
    }
    // Works on a list of its own, loaded and stored within the call, so it can also be used from
    // inside a running sync with another connection. An id that isn't found changes nothing.
    static void SetField(TDB& Db, qint64 Entry, qint32 Field, const QString& Value) {
        TPassEntryList list(Db);
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->idItem() == Entry) list.Get(i)->SetFieldByID(Field, Value);
        list.Store(false);
    }
};

} // namespace

TEST_F(PasswordsTest, firstRunWritesAnEncipheredTableThatTheSecondComputerReads) {
    AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("s3cret-Value"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_FALSE(Table().isEmpty());
    // The raw bytes must not show the password, and a wrong password must not open the table; only
    // then does the readable copy below prove that it was enciphered with the account password.
    EXPECT_FALSE(Table().contains("s3cret-Value"));
    EXPECT_TRUE(Plain(QStringLiteral("other")).isEmpty());
    const auto rows = ReadWDPassEntries(Plain(QStringLiteral("pw")));
    ASSERT_EQ(rows.size(), 1u);
    // The entry had no record before this run, so the run had to give it an id; 0 is what the
    // reader returns for a cell without a number.
    EXPECT_GT(rows[0]->ID, 0);
    EXPECT_EQ(PassRecordValue(*rows[0], 803), QStringLiteral("s3cret-Value"));
    EXPECT_EQ(Pairs(*DB, id), 1);

    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(Entries(Second()), QStringList{QStringLiteral("Bank/ann/s3cret-Value")});
    // The copied entry is paired at once. Without the pair the next run would have to treat it as
    // unknown again.
    EXPECT_EQ(Pairs(Second(), id2), 1);
    // Nothing changed: the table is not written again.
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 0u);
}

// The user edits the entry in the program while the run holds the change
// of the other computer for it: the edit stays, and the next runs send it on.
TEST_F(PasswordsTest, anEntryEditedWhileTheRunHoldsTheOtherCopysChangeKeepsTheEdit) {
    // TDateTime counts in days, so seconds are divided by 86400: 10 seconds are about 0.000116 of
    // a day. The call with 0 sets the test clock to the present moment, and the later ones move it
    // on from there.
    auto passSeconds = [](double Seconds) {
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + Seconds / 86400.0));
    };
    passSeconds(0);
    const qint64 onA = AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("one"));
    const qint32 a = Profile(*DB);
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    TPassEntryList list(Second());
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    // The second computer gave the copied entry its own id, so it is looked up here and onA isn't
    // reused.
    const qint64 onB = list.Get(0)->idItem();
    // The clock moves between the steps so that each edit has a later time than the run before it;
    // edits at the same moment couldn't be told apart by their dates.
    passSeconds(10);
    SetField(*DB, onA, 803, QStringLiteral("server"));
    ASSERT_EQ(Sync(*DB, a), QString());
    passSeconds(10);
    // The edit is made through a second TDB on the same database while the run is under way, as
    // the program's own window would do it.
    const auto edited = EditDuringRun<TPassEntriesSyncThread>(4, Second().DatabaseName(), [onB](TDB& Other) {
        SetField(Other, onB, 803, QStringLiteral("local"));
    });
    ASSERT_EQ(Sync(Second(), b), QString());
    // The hook is taken off before the further runs, which are meant to go through undisturbed.
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // Checked before the entries, so that a hook that never fired isn't mistaken for an edit that
    // was lost.
    ASSERT_TRUE(*edited);
    EXPECT_EQ(Entries(Second()), QStringList{QStringLiteral("Bank/ann/local")});
    passSeconds(10);
    // The second computer has to run first: it holds "local" and sends it. Were *DB to run first,
    // it would find only its own "server" in the table.
    ASSERT_EQ(Sync(Second(), b), QString());
    passSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Entries(*DB), QStringList{QStringLiteral("Bank/ann/local")});
    EXPECT_EQ(Entries(Second()), QStringList{QStringLiteral("Bank/ann/local")});
}

TEST_F(PasswordsTest, theSameEntryOnBothSidesWithinFiveSecondsPairsWithoutACopy) {
    // With the clock set, both entries carry nearly the same time, which puts them within the five
    // seconds.
    TDateTime::SetClockForTesting(TDateTime::Now());
    AddEntry(*DB, QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("one"));
    AddEntry(Second(), QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("two"));
    const qint32 id = Profile(*DB), id2 = Profile(Second());
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_EQ(Sync(Second(), id2), QString());
    // The passwords "one" and "two" differ, yet title and user are the same, so the two count as
    // one entry. Neither side takes the other's value, and no second entry appears.
    EXPECT_EQ(Entries(*DB), QStringList{QStringLiteral("Mail/bob/one")});
    EXPECT_EQ(Entries(Second()), QStringList{QStringLiteral("Mail/bob/two")});
    EXPECT_EQ(Pairs(Second(), id2), 1);
    // A copy would show up here as a second record.
    EXPECT_EQ(ReadWDPassEntries(Plain(QStringLiteral("pw"))).size(), 1u);
}

TEST_F(PasswordsTest, anOlderPasswordIsReadOnceAndTheTableRewrittenUnderTheNewOne) {
    // The table as a run under the old account password wrote it.
    Server->SetPassword(QStringLiteral("old"));
    AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("s3cret-Value"));
    const qint32 id = Profile(*DB, QStringLiteral("old"));
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_FALSE(Plain(QStringLiteral("old")).isEmpty());
    const auto oldRows = ReadWDPassEntries(Plain(QStringLiteral("old")));
    ASSERT_EQ(oldRows.size(), 1u);
    Server->SetPassword(QStringLiteral("pw"));
    {
        TThreadParamList list(*DB);
        TThreadParam* p = LoadProfile(list, id);
        ASSERT_NE(p, nullptr);
        p->SetPassword(QStringLiteral("pw"));
        p->Store(false);
    }
    {
        TPromptAnswerer answers;
        // The run can't open the table with "pw" and asks for the older password; this is the
        // answer it gets.
        answers.AnswerPassword(QStringLiteral("old"));
        ASSERT_EQ(Sync(*DB, id), QString());
    }
    // Nothing changed, yet the table now opens with the new password only.
    EXPECT_TRUE(Plain(QStringLiteral("old")).isEmpty());
    const auto rows = ReadWDPassEntries(Plain(QStringLiteral("pw")));
    ASSERT_EQ(rows.size(), 1u);
    // The record keeps its id, so the pairs made under the old password still hold. Giving up the
    // older password, tested further down, ends with a new id instead.
    EXPECT_EQ(rows[0]->ID, oldRows[0]->ID);
    EXPECT_EQ(Entries(*DB), QStringList{QStringLiteral("Bank/ann/s3cret-Value")});

    // A second computer with the new password reads the rewritten table.
    AddEntry(Second(), QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("y"));
    const qint32 id2 = Profile(Second(), QStringLiteral("pw"));
    {
        // No question asked; its own entry joins the server's.
        TPromptAnswerer none;
        ASSERT_EQ(Sync(Second(), id2), QString());
        EXPECT_TRUE(none.Calls().isEmpty());
    }
    EXPECT_EQ(Entries(Second()), (QStringList{QStringLiteral("Bank/ann/s3cret-Value"), QStringLiteral("Other/x/y")}));
}

TEST_F(PasswordsTest, groupsTravelWithTheirParentsAndPairedMembers) {
    const qint64 bank = AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("s3cret-Value"));
    {
        TPassGroupList groups(*DB);
        TPassGroup* top = groups.AddNew();
        top->SetTitle(QStringLiteral("Top"));
        // Top is stored before its id is used as the parent of Web.
        groups.Store(false);
        TPassGroup* web = groups.AddNew();
        web->SetTitle(QStringLiteral("Web"));
        web->SetidParent(top->idItem());
        groups.Store(false);
        web->SetPassEntries({QString::number(bank)});
    }
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    QByteArray file = Server->Content(QStringLiteral("/n/VexaPlanner/PassGroups.csv"));
    ASSERT_FALSE(file.isEmpty());
    // The groups have their own file, and their titles are enciphered as well.
    EXPECT_FALSE(file.contains("Web"));

    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    TPassGroupList groups(Second());
    groups.LoadAll();
    ASSERT_EQ(groups.Count(), 2);
    TPassGroup* top = nullptr;
    TPassGroup* web = nullptr;
    // The assignment goes to whichever pointer the condition picks: the group titled "Top" to top,
    // any other to web. Had both or neither that title, one pointer would stay null and the check
    // after the loop would stop the test.
    for (qsizetype i = 0; i < groups.Count(); ++i)
        (groups.Get(i)->Title() == QLatin1String("Top") ? top : web) = groups.Get(i);
    ASSERT_TRUE(top && web);
    EXPECT_EQ(web->Title(), QStringLiteral("Web"));
    // Parent and members must come out as ids of the second database. The ids of the first
    // computer would point to nothing there, or to some other entry.
    EXPECT_EQ(web->GetidParent(), top->idItem());
    TPassEntryList entries(Second());
    entries.LoadAll();
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(web->GetPassEntries(), QStringList{QString::number(entries.Get(0)->idItem())});
    // A second run on either side changes neither table.
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), id2), QString());
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 0u);
}

TEST_F(PasswordsTest, theNotesOfTheOlderPlainFormAreReadAsHTML) {
    // Only the older column filled, as an older copy wrote the table.
    TCloudTableWriter writer(QString::fromLatin1(PassEntriesHeader).split(u';'), true);
    writer.AddInt(4711);
    writer.AddDate(TDateTime::Encode(2026, 2, 1, 9, 0, 0));
    writer.AddBool(false);
    // In the table the user name has two backslashes, which stand for one, so it has to arrive as
    // a\b. Field 899 carries the notes with their markup.
    writer.AddText(QStringLiteral("801=Shop\r\n802=a\\\\b\r\n899=<p>Line <b>bold</b></p>"));
    writer.AddBool(false);
    writer.AddText(QString());
    writer.AddText(QString());
    writer.AddInt(0);
    writer.EndRow();
    // The table is in place before the profile's first run, so that run only reads what another
    // copy left.
    PutTable(writer.Data());
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    TPassEntryList list(*DB);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    TPassEntry& e = *list.Get(0);
    EXPECT_EQ(e.GetFieldByID(801), QStringLiteral("Shop"));
    // The plain form is unescaped: the doubled backslash is one.
    EXPECT_EQ(e.GetFieldByID(802), QStringLiteral("a\\b"));
    // The notes keep their tags. Taken for plain text, the tags would have become visible
    // characters.
    EXPECT_EQ(e.GetNotesHTML(), QStringLiteral("<p>Line <b>bold</b></p>"));
}

TEST_F(PasswordsTest, givingUpTheOlderPasswordRewritesTheTableFromThisSideWithoutPairs) {
    AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("s3cret-Value"));
    // This leaves one record under "old" and one pair in the database, both of which the run below
    // has to give up.
    const qint32 id = ProfileAfterPasswordChange();
    const auto oldRows = ReadWDPassEntries(Plain(QStringLiteral("old")));
    ASSERT_EQ(oldRows.size(), 1u);
    {
        // The current password typed again, and the question to give up answered yes.
        TPromptAnswerer answers;
        answers.AnswerPassword(QStringLiteral("pw"));
        answers.AnswerButton(IDOK);
        // The error text of this run isn't checked; what counts is the table and the pairs it
        // leaves.
        Sync(*DB, id);
        // Nothing pending means that both prepared answers were used, so both questions were
        // really asked.
        EXPECT_EQ(answers.Pending(), 0);
    }
    EXPECT_TRUE(Plain(QStringLiteral("old")).isEmpty());
    const auto rows = ReadWDPassEntries(Plain(QStringLiteral("pw")));
    ASSERT_EQ(rows.size(), 1u);
    // Every local entry counted as new: a new record id, one pair.
    EXPECT_NE(rows[0]->ID, oldRows[0]->ID);
    EXPECT_EQ(PassRecordValue(*rows[0], 801), QStringLiteral("Bank"));
    EXPECT_EQ(Pairs(*DB, id), 1);
    EXPECT_EQ(Entries(*DB), QStringList{QStringLiteral("Bank/ann/s3cret-Value")});
}

TEST_F(PasswordsTest, aWrongPasswordWithoutGivingUpChangesNothing) {
    const qint64 bank = AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("s3cret-Value"));
    const qint32 id = ProfileAfterPasswordChange();
    const QByteArray before = Table();
    // The changed entry and the new one are both things a run would normally send. Without them an
    // untouched table would prove little, since a run with no changes doesn't write it either.
    SetField(*DB, bank, 803, QStringLiteral("changed-Value"));
    AddEntry(*DB, QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("two"));
    {
        TPromptAnswerer answers;
        answers.AnswerPassword(QStringLiteral("pw"));
        // The same wrong password as in the test before, but the question to give up is answered
        // with Cancel.
        answers.AnswerButton(IDCANCEL);
        Sync(*DB, id);
        EXPECT_EQ(answers.Pending(), 0);
    }
    // The table as it was, the pairs as they were, the local entries unchanged.
    EXPECT_EQ(Table(), before);
    // The one pair is that of Bank from the first run; Mail stays unpaired until a run can read
    // the table.
    EXPECT_EQ(Pairs(*DB, id), 1);
    EXPECT_EQ(Entries(*DB), (QStringList{QStringLiteral("Bank/ann/changed-Value"), QStringLiteral("Mail/bob/two")}));
}

TEST_F(PasswordsTest, customFieldValuesTravelUnderTheFieldTableIds) {
    qint32 onA = 0;
    {
        TPassEntryFieldList fields(*DB);
        // AddField gives the position of the new field in the list; the id that entries use for
        // their values is read from the field there.
        onA = fields.Get(fields.AddField(QStringLiteral("PIN"), 0))->idField();
        fields.Store(false);
    }
    // Fields made by the user have ids from 1000 on, apart from built-in ones such as 801 to 803.
    ASSERT_GE(onA, 1000);
    const qint64 bank = AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("pw1"));
    SetField(*DB, bank, onA, QStringLiteral("1234"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_TRUE(Server->Exists(QStringLiteral("/n/VexaPlanner/PassFields.csv")));
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    TPassEntryList list(Second());
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    // The second computer may have given PIN another id, so the field is searched by name and the
    // value then read under the id found. If there is no such field, onB stays 0 and the check
    // after the loop fails.
    const TPassEntryFieldList& fields = list.Get(0)->Fields();
    qint32 onB = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i)
        if (fields.Get(i)->GetName() == QLatin1String("PIN")) onB = fields.Get(i)->idField();
    ASSERT_GE(onB, 1000);
    EXPECT_EQ(list.Get(0)->GetFieldByID(onB), QStringLiteral("1234"));
}

TEST_F(PasswordsTest, theRunLogNamesIdsButNeverTheSecrets) {
    // The logs of both computers' runs in a folder of this test.
    TempFolder logs;
    // The log folder and the setting are shared by the whole program, so their values are kept
    // here to be put back.
    const QString oldLogs = LogsDir;
    const bool oldFull = Settings::Sync::FullLogs.Get();
    LogsDir = logs.Path() + u'/';
    Settings::Sync::FullLogs = true;
    Server->SetPassword(QStringLiteral("Acc0unt-Secret"));
    AddEntry(*DB, QStringLiteral("Titl3-Secret"), QStringLiteral("Us3r-Secret"), QStringLiteral("Pa55-Secret"));
    const qint32 id = Profile(*DB, QStringLiteral("Acc0unt-Secret"));
    // The result is kept and checked only after the log settings are restored: an ASSERT that
    // fails here would leave the test with the logs still going to this test's folder.
    const QString first = Sync(*DB, id);
    const qint32 id2 = Profile(Second(), QStringLiteral("Acc0unt-Secret"));
    const QString second = Sync(Second(), id2);
    LogsDir = oldLogs;
    Settings::Sync::FullLogs = oldFull;
    ASSERT_EQ(first, QString());
    ASSERT_EQ(second, QString());
    ASSERT_EQ(Entries(Second()), QStringList{QStringLiteral("Titl3-Secret/Us3r-Secret/Pa55-Secret")});

    const QByteArray text = RunLogsText(logs.Path());
    // These two checks prove that the log was written and names the copied entry. With an empty
    // log the search for secrets below would pass without meaning anything.
    ASSERT_TRUE(text.contains("SyncPassEntries OK")) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains("CopyPassEntry1 "));
    // The account password is searched for as well, as it is also the one that enciphers the
    // tables.
    for (const char* secret : {"Titl3-Secret", "Us3r-Secret", "Pa55-Secret", "Acc0unt-Secret"})
        EXPECT_FALSE(text.contains(secret)) << secret;
}

TEST_F(PasswordsTest, iconsAbove99TravelThroughTheNoteIconsPairs) {
    // Each computer's own user icons, paired with the cloud's ids.
    std::vector<std::pair<qint64, qint64>> iconPairs{{500, 150}, {600, 180}};
    // The worker takes iconPairs by reference, so the new pairs set further down hold for the
    // second computer's run without registering again. This registration takes the place of the
    // fake from SetUp.
    TCloudWorkers::Register(cwNoteIcons, [&iconPairs](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        return std::make_unique<TPairsWorker>(M, Stored, iconPairs);
    });
    const auto addWithIcon = [](TDB& Db, const QString& Title, qint32 Icon) {
        TPassEntryList list(Db);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, Title);
        e->SetIconIndex(Icon);
        list.Store(false);
    };
    const auto icons = [](TDB& Db) {
        TPassEntryList list(Db);
        list.LoadAll();
        QMap<QString, qint32> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out[list.Get(i)->GetFieldByID(801)] = list.Get(i)->IconIndex();
        return out;
    };
    addWithIcon(*DB, QStringLiteral("Bank"), 150);  // paired
    addWithIcon(*DB, QStringLiteral("Club"), 180);  // paired here, not on the second computer
    addWithIcon(*DB, QStringLiteral("Mail"), 160);  // not paired
    addWithIcon(*DB, QStringLiteral("Shop"), 42);   // built-in
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    QMap<QString, qint32> table;
    // On the way up 150 becomes 500 and 180 becomes 600. Icon 160 has no pair and isn't written as
    // a number that means something else on another computer; 42 is below 100 and goes as it is.
    for (const auto& r : ReadWDPassEntries(Plain(QStringLiteral("pw")))) table[PassRecordValue(*r, 801)] = r->IconIndex;
    EXPECT_EQ(table.value(QStringLiteral("Bank")), 500);
    EXPECT_EQ(table.value(QStringLiteral("Club")), 600);
    EXPECT_EQ(table.value(QStringLiteral("Mail")), 0); // the new record's icon, left as it was
    EXPECT_EQ(table.value(QStringLiteral("Shop")), 42);

    // The icon a new entry starts with, read from an entry that is never stored, so the second
    // database stays empty.
    const qint32 unchanged = [&] {
        TPassEntryList list(Second());
        return list.AddNew()->IconIndex();
    }();
    // On the second computer cloud icon 500 is the local 170, and 600 has no counterpart.
    iconPairs = {{500, 170}};
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    const auto onB = icons(Second());
    // Bank went from 150 over 500 to 170. Club arrives with 600, finds no pair and keeps the icon
    // of a new entry.
    EXPECT_EQ(onB.value(QStringLiteral("Bank")), 170);
    EXPECT_EQ(onB.value(QStringLiteral("Club")), unchanged);
    EXPECT_EQ(onB.value(QStringLiteral("Shop")), 42);
}

namespace {

// The entries' pass of the second computer broken off once the entries it
// made from the table were committed (1), or once the table went up (2).
class PasswordsStorePointTest : public PasswordsTest, public ::testing::WithParamInterface<int> {};

} // namespace

// An entry made from the table is committed with its pairing: renamed
// before the next run it stays one entry; an entry sent is paired on the
// next run by its title and user. No entry or record comes twice.
TEST_P(PasswordsStorePointTest, aRunBrokenOffInTheEntriesPassLeavesNoEntryTwice) {
    const int point = GetParam();
    auto passSeconds = [](double Seconds) {
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + Seconds / 86400.0));
    };
    passSeconds(0);
    AddEntry(*DB, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("one"));
    const qint32 a = Profile(*DB);
    ASSERT_EQ(Sync(*DB, a), QString());
    AddEntry(Second(), QStringLiteral("Shop"), QStringLiteral("bob"), QStringLiteral("two"));
    const qint32 b = Profile(Second());
    // Takes the hook off when the test is left early by a failed ASSERT; otherwise it would break
    // off runs of later tests.
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    // The hook is called in the passes of other tables too, so the thread's type is checked: only
    // the entries' pass is broken off, and only at the chosen point.
    Reconcile::SetStorePointHookForTesting([point](int Point) {
        if (Point == point && dynamic_cast<TPassEntriesSyncThread*>(QThread::currentThread()))
            throw EVexaError(QStringLiteral("broken off"));
    });
    EXPECT_FALSE(Sync(Second(), b).isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    // At both points the entry made from the table is already committed, so Bank is there although
    // the run failed.
    ASSERT_EQ(Entries(Second()), (QStringList{QStringLiteral("Bank/ann/one"), QStringLiteral("Shop/bob/two")}));
    // The sent entry's pairing waits until the table went up.
    EXPECT_EQ(Pairs(Second(), b), 1);
    passSeconds(10);
    {
        TPassEntryList list(Second());
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(801) == QLatin1String("Bank"))
                SetField(Second(), list.Get(i)->idItem(), 801, QStringLiteral("Bank2"));
    }
    const QStringList expected{QStringLiteral("Bank2/ann/one"), QStringLiteral("Shop/bob/two")};
    passSeconds(10);
    // Bank2 no longer matches its record by title, so only the pair kept from the broken run saves
    // it from being doubled. Shop is sent now after point 1, while after point 2 its record is
    // already in the table and is found by title and user.
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Entries(Second()), expected);
    EXPECT_EQ(Pairs(Second(), b), 2);
    passSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Entries(*DB), expected);
    // Two records for two entries: the repeated run added no second Shop.
    EXPECT_EQ(ReadWDPassEntries(Plain(QStringLiteral("pw"))).size(), 2u);
}

// The same for the groups' pass: a group made from the table stays one
// group through a rename, a group sent pairs by its name next run.
TEST_P(PasswordsStorePointTest, aRunBrokenOffInTheGroupsPassLeavesNoGroupTwice) {
    const int point = GetParam();
    auto passSeconds = [](double Seconds) {
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + Seconds / 86400.0));
    };
    auto addGroup = [](TDB& Db, const QString& Title) {
        TPassGroupList groups(Db);
        groups.AddNew()->SetTitle(Title);
        groups.Store(false);
    };
    auto titles = [](TDB& Db) {
        TPassGroupList groups(Db);
        groups.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < groups.Count(); ++i) out << groups.Get(i)->Title();
        out.sort();
        return out;
    };
    passSeconds(0);
    addGroup(*DB, QStringLiteral("Top"));
    const qint32 a = Profile(*DB);
    ASSERT_EQ(Sync(*DB, a), QString());
    addGroup(Second(), QStringLiteral("Mine"));
    const qint32 b = Profile(Second());
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    // Only the groups' pass is broken off here; the entries' pass of the same run goes through its
    // store points unharmed.
    Reconcile::SetStorePointHookForTesting([point](int Point) {
        if (Point == point && dynamic_cast<TPassGroupsSyncThread*>(QThread::currentThread()))
            throw EVexaError(QStringLiteral("broken off"));
    });
    EXPECT_FALSE(Sync(Second(), b).isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    // Top has been made from the table and committed before the break, next to the group that was
    // there.
    ASSERT_EQ(titles(Second()), (QStringList{QStringLiteral("Mine"), QStringLiteral("Top")}));
    passSeconds(10);
    {
        TPassGroupList groups(Second());
        groups.LoadAll();
        for (qsizetype i = 0; i < groups.Count(); ++i)
            if (groups.Get(i)->Title() == QLatin1String("Top")) groups.Get(i)->SetTitle(QStringLiteral("Top2"));
        groups.Store(false);
    }
    const QStringList expected{QStringLiteral("Mine"), QStringLiteral("Top2")};
    passSeconds(10);
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(titles(Second()), expected);
    passSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(titles(*DB), expected);
    // One more run on the second computer, after the first has taken over the rename: a group
    // doubled by either side would come back here.
    passSeconds(10);
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(titles(Second()), expected);
}

// Both tests run once for each point, with the break after the commit and with the break after the
// upload.
INSTANTIATE_TEST_SUITE_P(Points, PasswordsStorePointTest, ::testing::Values(1, 2));
