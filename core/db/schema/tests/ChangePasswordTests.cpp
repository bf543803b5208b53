// The data password change on real embedded program databases: every table
// of the list filled with texts and blobs, read back after a first
// password, a change, a cipher change and a removal, and the ways the change
// stops (Cancel, a failing update, the refusals) leaving the file as it was.
#include "core/db/ColumnCrypto.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Gives the tests a view of the events component.
class TPwTestDatabase : public TDatabase {
public:
    // FEvents is checked for null first, so a database without an events component answers false.
    bool EventsRegistered() const { return FEvents && FEvents->Registered(); }
};

// One column as the system tables describe it. ColumnsOf fills it by position, so the order of the
// fields must match the braces there. Length counts characters, not bytes, and is 0 where the
// system tables give none.
struct TPwColumn {
    QString Name;
    int Type = 0; // RDB$FIELD_TYPE
    int Length = 0;
    bool NotNull = false;
};

// One value of a column, as the connection hands it out: text bytes, blob
// bytes, or the text of another type; "<null>" for a null.
QByteArray PwCell(TIBXSQLVAR& v) {
    // This marker ends up in the snapshots as hex. Cells looks for the same literal, so the two
    // have to change together.
    if (v.IsNull()) return QByteArrayLiteral("<null>");
    // The low bit of a Firebird SQL type only says that the column may be null. Clearing it turns
    // 521 into 520 (blob), 453 into 452 (char) and 449 into 448 (varchar), so one comparison
    // serves both forms.
    const int type = v.SQLType() & ~1;
    if (type == 520) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        v.SaveToStream(b);
        return bytes;
    }
    // Text is taken as bytes, not through QString, because enciphered text need not be valid in
    // any character set and a conversion could hide or invent differences.
    if (type == 452 || type == 448) return v.AsRawByteString();
    return v.AsString().toUtf8();
}

// Does nothing, as the tests only look at whether the events are registered and not at what an
// alert delivers.
void PwTestAlert(const QString&) {}

// Firebird stores unquoted names in upper case, so the names of the list are raised before they
// are compared with those from the system tables.
QString PwUpper(const char* s) {
    return QString::fromLatin1(s).toUpper();
}

// The tables whose rows differ, for short failure messages.
std::string PwDiff(const QMap<QString, QStringList>& a, const QMap<QString, QStringList>& b) {
    // A table missing from b reads as an empty list, so one with two rows in a shows as
    // "Notes(2/0)". The second loop adds the tables found only in b, by name alone. Equal
    // snapshots give an empty string, which is what the tests compare with.
    QStringList tables;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.value(it.key()) != it.value())
            tables << it.key() +
                          QStringLiteral("(%1/%2)").arg(it.value().size()).arg(b.value(it.key()).size());
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key())) tables << it.key();
    return tables.join(u',').toStdString();
}

// Two connections take turns here. The fixture's DB fills the file, then OpenDatabase drops it and
// opens Database, on which the password is changed. Results are read through short-lived Reader
// connections, with a password for the values or without one for the stored bytes. A Reader must
// be gone before the next ChangePassword, because any other attachment makes the change refuse.
class ChangePasswordTest : public vexatest::SchemaTest {
protected:
    // LogsDir and the language texts are global, so the old folder is kept for TearDown. Text 3346
    // is the message the refusal test expects word for word.
    void SetUp() override {
        vexatest::SchemaTest::SetUp();
        FOldLogs = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        SetLangTexts({{80, QStringLiteral("Error")},
                      {98, QStringLiteral("Setting")},
                      {99, QStringLiteral("Removing")},
                      {3346, QStringLiteral("Other connections are open")}});
        Settings::Options::DBSameUserWarning.Set(false);
        Settings::Files::FileClosed.Set(true);
        Settings::Backup::Error.Set(false);
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
        SetCurrentLogin({QStringLiteral("SYSDBA"), QStringLiteral("m")});
    }
    // Database goes first, while the status window, the texts and the log folder it may use are
    // still in place. The base class comes last, after the connection to its file has ended.
    void TearDown() override {
        Database.reset();
        SetStatusWindow(TStatusWindow());
        ClearLangTexts();
        LogsDir = FOldLogs;
        vexatest::SchemaTest::TearDown();
    }

    // The tables of the list with one numeric key, by that key.
    static QMap<QString, QString> References() {
        // Maps a key column to its table so that InsertRow can fill a column pointing there with
        // an existing number. A table counts if its key is one column starting with ID that is not
        // also its whole column list. Where two tables share a key name, the later one in the list
        // wins.
        QMap<QString, QString> map;
        for (const auto& row : ReencipherTables()) {
            const QString key = PwUpper(row.Keys);
            if (!key.contains(u',') && key.startsWith(QLatin1String("ID")) && key != PwUpper(row.Columns))
                map.insert(key, QLatin1String(row.Table));
        }
        // InsertRow gives IDUSER a fixed value, so it needs no table. CALENDAR is added by hand
        // because its name does not start with ID.
        map.remove(QStringLiteral("IDUSER"));
        map.insert(QStringLiteral("CALENDAR"), QStringLiteral("Calendars"));
        return map;
    }
    std::vector<TPwColumn> ColumnsOf(TDB& db, const QString& table) {
        std::vector<TPwColumn> columns;
        // Computed columns are left out because they cannot be inserted into. A column is required
        // if either it or its domain is declared not null, and the trim removes the padding of
        // system names.
        TSQL* q = db.PrepareReadSQL(QStringLiteral(
            "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$CHARACTER_LENGTH, 0), "
            "coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
            "f.RDB$FIELD_NAME=rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME=:P0 and f.RDB$COMPUTED_BLR is "
            "null order by rf.RDB$FIELD_POSITION /*$NoCr*/"));
        q->Params()[0].SetAsString(table.toUpper());
        q->ExecQuery();
        while (!q->Eof()) {
            columns.push_back({q->Fields(0).AsString(), q->Fields(1).AsInteger(), q->Fields(2).AsInteger(),
                               q->Fields(3).AsInteger() != 0});
            q->Next();
        }
        q->Close();
        return columns;
    }

    // One row of a table: every listed text column gets a text with a
    // quote and non-ASCII letters, keys and required columns a value.
    void InsertRow(TDB& db, const TReencipherTableRow& row, int n,
                   const QMap<QString, QVariant>& fixed = {}) {
        const QStringList listed = PwUpper(row.Columns).split(u',');
        const QStringList keys = PwUpper(row.Keys).split(u',');
        QStringList names;
        QList<QVariant> values;
        for (const TPwColumn& c : ColumnsOf(db, QLatin1String(row.Table))) {
            // In RDB$FIELD_TYPE, 14 is char, 37 is varchar and 261 is a blob. The branches below
            // run in order of priority: a fixed value first, then texts, the user, references, and
            // last the plain fillers.
            const bool text = c.Type == 14 || c.Type == 37 || c.Type == 261;
            QVariant value;
            if (fixed.contains(c.Name)) {
                value = fixed.value(c.Name);
            } else if (text && (listed.contains(c.Name) || keys.contains(c.Name) || c.NotNull)) {
                // The text names its table, column and row, as in "Notes.NAME#2 d'éü", so a value
                // that lands in the wrong place shows up in a comparison.
                QString s =
                    QStringLiteral("%1.%2#%3 d'\u00E9\u00FC").arg(QLatin1String(row.Table), c.Name).arg(n);
                // Text is cut to half the column's length and its right end is kept. A varchar(12)
                // keeps six characters, "1 d'éü", which still include the row number; a shorter
                // column gets the same text in both rows.
                if (c.Type != 261 && c.Length > 0)
                    s = s.right(qMin<qsizetype>(s.size(), qMax(1, c.Length / 2)));
                if (c.Type == 261) s = s.repeated(40); // longer than a segment of text
                value = s;
            } else if (c.Name == QLatin1String("IDUSER")) {
                // Comes before the key check, so IDUSER is 1 even where it is part of the key.
                // That is why a table keyed by user alone can take one row only.
                value = 1;
            } else if (!keys.contains(c.Name) && References().contains(c.Name)) {
                // A row of the table this column points to.
                QString target = References().value(c.Name);
                // The column is looked up in its target under the target's own key name, which for
                // CALENDAR is IDCALENDAR. In the mail and message tables IDACCOUNT means a mail
                // account, whatever table References found for that name.
                QString column = c.Name;
                if (column == QLatin1String("CALENDAR")) column = QStringLiteral("IDCALENDAR");
                const QString table = PwUpper(row.Table);
                if (column == QLatin1String("IDACCOUNT") &&
                    (table.startsWith(QLatin1String("MAIL")) || table.contains(QLatin1String("MESSAGE"))))
                    target = QStringLiteral("MailAccounts");
                // The lowest existing number is used. If the target has no rows yet, a foreign key
                // can refuse the insert, and Fill then tries this table again in a later pass.
                value = db.ReadFieldAsInteger(QStringLiteral("select min(%1) from %2").arg(column, target));
            } else if (keys.contains(c.Name) || c.NotNull || c.Name.startsWith(QLatin1String("ID"))) {
                if (c.Type == 35 || c.Type == 12 || c.Type == 13)
                    value = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
                else if (c.Type == 23)
                    value = true;
                else if (text)
                    value = QStringLiteral("x");
                else
                    value = 100 + n;
            } else {
                // Optional columns outside the list are left out of the statement, so the database
                // supplies its default or null.
                continue;
            }
            names << c.Name;
            values << value;
        }
        QStringList params;
        for (int i = 0; i < names.size(); ++i)
            params << QStringLiteral(":P%1").arg(i);
        // Writing uses transaction 1. If the insert throws, the commit below is not reached and
        // the transaction stays open, so the caller has to roll it back, as Fill does.
        db.StartTransaction(1);
        TSQL* ins =
            db.PrepareWriteSQL(1, QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(QLatin1String(row.Table), names.join(u','), params.join(u',')));
        // The type of each value picks the setter. A QDateTime serves only to choose the date
        // branch: what is stored there is the fixed day number 45659.125.
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].typeId() == QMetaType::QString)
                ins->Params()[i].SetAsString(values[i].toString());
            else if (values[i].typeId() == QMetaType::QDateTime)
                ins->Params()[i].SetAsDateTime(TDateTime(45659.125));
            else
                ins->Params()[i].SetAsVariant(values[i]);
        }
        ins->ExecQuery();
        db.CommitTransaction(1);
    }

    // Every listed column of every row of every table, one sorted list per table.
    QMap<QString, QStringList> Snapshot(TDB& db, bool journal) {
        QMap<QString, QStringList> tables;
        const auto& rows = ReencipherTables();
        for (size_t i = 0; i < rows.size(); ++i) {
            // The journal is taken to be the last entry of the list. Without this stop, the select
            // would fail on a file where that table has been dropped.
            if (i + 1 == rows.size() && !journal) break;
            // The listed columns come before the keys, and Cells relies on that order. Having the
            // keys in each row also means that values swapped between two rows make the snapshots
            // differ.
            TSQL* q = db.ExecReadSQL(QStringLiteral("select %1,%2 from %3")
                                         .arg(QLatin1String(rows[i].Columns), QLatin1String(rows[i].Keys),
                                              QLatin1String(rows[i].Table)));
            QStringList list;
            while (!q->Eof()) {
                QStringList cells;
                // Hex keeps arbitrary bytes comparable and cannot contain the bar that separates
                // the cells, so Cells can split a row again without doubt.
                for (int k = 0; k < q->FieldCount(); ++k)
                    cells << QString::fromLatin1(PwCell(q->Fields(k)).toHex());
                list << cells.join(u'|');
                q->Next();
            }
            q->Close();
            // The select has no order, and rewriting rows may change the order in which they come
            // back. Sorting makes two snapshots equal when their rows are.
            list.sort();
            tables.insert(QLatin1String(rows[i].Table), list);
        }
        return tables;
    }
    // The values every listed text column stores for the table.
    static QSet<QString> Cells(const QMap<QString, QStringList>& snapshot, const QString& table,
                               int columns) {
        // Only the first cells of a row are taken, as many as there are listed columns, because
        // the keys after them may rightly stay the same. Empty and null cells are skipped too:
        // they look alike before and after enciphering and would count as a match.
        QSet<QString> cells;
        for (const QString& row : snapshot.value(table)) {
            const QStringList parts = row.split(u'|');
            for (int i = 0; i < columns && i < parts.size(); ++i)
                if (!parts[i].isEmpty() && parts[i] != QString::fromLatin1(QByteArray("<null>").toHex()))
                    cells << parts[i];
        }
        return cells;
    }

    // Puts two rows into each table of the list, one into Params, and a row with an empty name
    // into three tables. The journal must exist unless the argument is false.
    void Fill(bool journal = true) {
        const auto& rows = ReencipherTables();
        std::vector<const TReencipherTableRow*> pending;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i + 1 == rows.size() && !journal) break;
            SCOPED_TRACE(rows[i].Table);
            pending.push_back(&rows[i]);
        }
        // Rows that point to tables further down the list come later.
        for (int pass = 0; pass < 4 && !pending.empty(); ++pass) {
            // Tables whose insert failed are collected for the next pass, by which time the tables
            // they point to may have rows. A chain of references can thus resolve over four passes
            // without the list being sorted.
            std::vector<const TReencipherTableRow*> later;
            for (const TReencipherTableRow* row : pending) {
                try {
                    InsertRow(*DB, *row, 1);
                    // Params holds one row per user.
                    if (QLatin1String(row->Table) != QLatin1String("Params")) InsertRow(*DB, *row, 2);
                } catch (const EIBError& e) {
                    // InsertRow left its transaction open when it threw, and the next insert
                    // starts the same one again.
                    if (DB->InTransaction(1)) DB->RollbackTransaction(1);
                    // Failures in the first three passes may just be a matter of order, so only
                    // the last pass reports them. The loop goes on, so one run names each table
                    // that could not be filled.
                    if (pass == 3) ADD_FAILURE() << row->Table << ": " << e.Message().toStdString();
                    later.push_back(row);
                }
            }
            pending = later;
        }
        // Rows whose empty names are never rewritten.
        for (const char* table : {"Categories", "MailFolders", "PassEntryFields"}) {
            for (const auto& row : rows)
                if (QLatin1String(row.Table) == QLatin1String(table)) {
                    // Row number 3 keeps numeric keys at 103, apart from the 101 and 102 used
                    // above. The name EMPTY is a handle by which the update finds exactly this row
                    // to blank it.
                    InsertRow(*DB, row, 3, {{QStringLiteral("NAME"), QStringLiteral("EMPTY")}});
                    Exec(
                        QStringLiteral("update %1 set Name='' where Name='EMPTY'").arg(QLatin1String(table)));
                }
        }
        ASSERT_EQ(EmptyNames(), 3);
    }
    // As in a file of an older version.
    void DropJournal() {
        // The procedure goes first, since Firebird refuses to drop a table that a procedure still
        // uses.
        Exec(QStringLiteral("DROP PROCEDURE AIJOURNAL_ADD"));
        Exec(QStringLiteral("DROP TABLE AIJOURNAL"));
    }
    void CreateJournal() {
        // Brings back the table but not the procedure. The column IDUSER uses the domain DIDUSER,
        // which the file must still have.
        Exec(QStringLiteral(
            "CREATE TABLE AIJOURNAL (IDENTRY BIGINT NOT NULL, EVENTTIME TIMESTAMP NOT NULL, "
            "IDUSER DIDUSER, EVENTTYPE SMALLINT NOT NULL, TOOL VARCHAR(40), PARAMS VARCHAR(1000), "
            "RESULTCODE VARCHAR(30), RETURNEDIDS BLOB SUB_TYPE 1, CREATEDIDS VARCHAR(500), "
            "SYNCSTATUS VARCHAR(20), CONSTRAINT PK_AIJOURNAL PRIMARY KEY (IDENTRY))"));
    }

    // Opens the test's file as the program does (the owner, with the
    // services manager), after the fixture's own connection has gone.
    void OpenDatabase(const QString& data = QString()) {
        // The fixture's connection would count as another attachment and make each password change
        // refuse. The asserts below end only this helper, not the test that called it.
        DB.reset();
        Database = std::make_unique<TPwTestDatabase>();
        ASSERT_TRUE(
            Database->Open(DatabaseFile(), QStringLiteral("SYSDBA"), QStringLiteral("m"), data, false));
        ASSERT_TRUE(Database->BackupServiceEnabled());
    }
    // A connection with the given data password (none: the bytes as stored).
    std::unique_ptr<TDB> Reader(const QString& password = QString(),
                                TABSCryptoAlgorithm alg = craRijndael_128) {
        // With an empty password no cipher is set and alg has no effect, so enciphered columns
        // come back as the bytes in the file.
        auto db = Connect(QStringLiteral("SYSDBA"));
        if (!password.isEmpty()) db->SetPassword(DataPasswordBytes(password), alg);
        return db;
    }
    QMap<QString, QStringList> SnapshotWith(const QString& password, TABSCryptoAlgorithm alg,
                                            bool journal = false) {
        // The connection closes on return, so a snapshot taken while Database is open does not
        // block a later change.
        auto db = Reader(password, alg);
        return Snapshot(*db, journal);
    }
    // The hash and the cipher number are read without a password. A hash of 0 stands for a file
    // with no data password.
    std::pair<qint64, int> StoredParams() {
        auto db = Reader();
        TSQL* q = db->ExecReadSQL(QStringLiteral("select PasswordHash,CryptoAlg from DBParams"));
        std::pair<qint64, int> v{q->Fields(0).AsInt64(), q->Fields(1).AsInteger()};
        q->Close();
        return v;
    }
    // Counts the inactive triggers among the names in both lists. Whether a change succeeds, is
    // cancelled or fails, the tests expect 0 afterwards.
    int InactiveUpdateTriggers() {
        auto db = Reader();
        QStringList quoted;
        for (const QString& t : UpdateTrigers() + HistoryTrigers())
            quoted << u'\'' + t + u'\'';
        return db->ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$TRIGGERS where "
                                                     "RDB$TRIGGER_INACTIVE=1 and RDB$TRIGGER_NAME in (%1)")
                                          .arg(quoted.join(u',')));
    }
    // Reads without a password, so a name counts only if it is stored as empty. Finding 3 again
    // after enciphering proves that the empty names were left alone and not turned into cipher
    // text.
    int EmptyNames() {
        auto db = Reader();
        return db->ReadFieldAsInteger(QStringLiteral("select count(*) from Categories where Name=''")) +
               db->ReadFieldAsInteger(QStringLiteral("select count(*) from MailFolders where Name=''")) +
               db->ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntryFields where Name=''"));
    }
    // Tells whether the file was replaced: a new file put in its place has another inode, while
    // writing into the same file keeps it. The structure starts zeroed, so a failed stat gives 0.
    ino_t Inode() {
        struct stat st {};
        ::stat(QFile::encodeName(DatabaseFile()).constData(), &st);
        return st.st_ino;
    }
    // Cancels the change once the given number of tables is done.
    void CancelAfterTables(int tables) {
        // A status window without a screen, whose callbacks steer the change. The flag is shared
        // through a pointer because the callbacks outlive this function.
        TStatusWindow w;
        auto shown = std::make_shared<bool>(false);
        w.Open = [shown](const TStatusPtr&, bool) { *shown = true; };
        w.TextChanged = [](const TStatusPtr&) {};
        w.StepChanged = [tables](const TStatusPtr& s) {
            // The comparison is "at least", so the cancel is still requested if the step number
            // jumps past the given one.
            if (s->ProgressStep.load() >= tables) s->Cancel = true;
        };
        w.PosChanged = [](const TStatusPtr&) {};
        w.StepsChanged = [](const TStatusPtr&) {};
        w.Close = [shown] { *shown = false; };
        w.Visible = [shown] { return *shown; };
        SetStatusWindow(w);
    }
    // The checks after a change that did not happen.
    void ExpectUnchanged(const QMap<QString, QStringList>& rawBefore, const QString& password, qint64 hash,
                         bool events = false) {
        // Reads the journal as well, so the file must have one and rawBefore must include it. The
        // stored bytes are compared and not the decoded values, so even a row enciphered again
        // with the old password would show if its bytes differed.
        EXPECT_EQ(PwDiff(SnapshotWith(QString(), craRijndael_128, true), rawBefore), "");
        EXPECT_EQ(StoredParams().first, hash);
        EXPECT_EQ(InactiveUpdateTriggers(), 0);
        EXPECT_FALSE(Database->Locked());
        // Checked only for tests that added an alert, since without one there may be no
        // registration to restore.
        if (events) EXPECT_TRUE(Database->EventsRegistered());
        EXPECT_EQ(Database->Password(), DataPasswordBytes(password));
        EXPECT_FALSE(StatusWindowVisible());
    }

    std::unique_ptr<TPwTestDatabase> Database;
    vexatest::TempFolder FLogs;
    QString FOldLogs;
};

// Each step starts from the file the previous one left: no password to a first one, then a new
// password with a new cipher, then the same password with another cipher, then none. The plain
// snapshot from the beginning is the measure for all of them.
TEST_F(ChangePasswordTest, firstPasswordChangeCipherChangeAndRemovalKeepEveryValue) {
    Fill();
    const auto plain = SnapshotWith(QString(), craRijndael_128, true);
    // Ties the test to the length of the table list, so adding or removing a table there means
    // changing this number.
    ASSERT_EQ(plain.size(), 46);
    OpenDatabase();

    struct TStep {
        QString Password;
        TABSCryptoAlgorithm Alg;
    };
    const std::vector<TStep> steps = {{QStringLiteral("secret"), craRijndael_128},
                                      {QStringLiteral("P\u00E4ss \u4E2D\u6587 \U0001F511"), craBlowfish},
                                      {QStringLiteral("P\u00E4ss \u4E2D\u6587 \U0001F511"), craDES_Triple},
                                      {QString(), craRijndael_128}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Password.toStdString() + " " + std::to_string(int(step.Alg)));
        const ino_t before = Inode();
        Database->ChangePassword(step.Password, step.Alg);
        EXPECT_FALSE(Database->Locked());
        EXPECT_NE(Inode(), before); // optimised after the change
        EXPECT_EQ(Database->Password(), DataPasswordBytes(step.Password));
        // The change's own connection goes on reading.
        EXPECT_EQ(PwDiff(Snapshot(*Database, true), plain), "");
        Database->Close();
        Database.reset();
        EXPECT_EQ(PwDiff(SnapshotWith(step.Password, step.Alg, true), plain), "");
        const auto raw = SnapshotWith(QString(), craRijndael_128, true);
        if (step.Password.isEmpty()) {
            EXPECT_EQ(PwDiff(raw, plain), "");
        } else {
            // No stored value of a table may equal any of its plain values. This catches a column
            // that was skipped, which reading with the password alone might not make clear.
            for (const auto& row : ReencipherTables()) {
                const QString table = QLatin1String(row.Table);
                const int columns = int(QString::fromLatin1(row.Columns).count(u',') + 1);
                EXPECT_FALSE(Cells(raw, table, columns).intersects(Cells(plain, table, columns)))
                    << row.Table;
            }
        }
        const auto params = StoredParams();
        EXPECT_EQ(params.first, step.Password.isEmpty() ? 0 : DataPasswordHash(step.Password));
        // A fixed number besides the computed one. If DataPasswordHash itself changed, the check
        // above would still pass, while files that already hold the old hash would no longer
        // match.
        if (step.Password == QLatin1String("secret")) {
            EXPECT_EQ(params.first, 8093593409878377225LL);
        }
        EXPECT_EQ(params.second, int(step.Alg));
        EXPECT_EQ(InactiveUpdateTriggers(), 0);
        EXPECT_EQ(EmptyNames(), 3);
        // Opening with the new password is a check of its own and supplies the connection for the
        // next step. After the removal it opens with an empty one.
        OpenDatabase(step.Password);
    }
}

TEST_F(ChangePasswordTest, rowsSharingTheOldKeyKeepTheirOwnValuesAlsoWithoutTheJournal) {
    DropJournal();
    // Same name for two users and two containers; same account for two
    // users; same condition number in two rules (a copied rule).
    // Rows of user 2 are written by the owner and handed over.
    InsertUser(QStringLiteral("BERT"), 4);
    Exec(QStringLiteral(
        "insert into Params2 (IDPARENT, NAME, TEXT, TEXT2) values (0, 'Same', 'one', 'blob one')"));
    Exec(QStringLiteral(
        "insert into Params2 (IDPARENT, NAME, TEXT, TEXT2) values (7, 'Same', 'two', 'blob two')"));
    Exec(QStringLiteral(
        "insert into Params2 (IDPARENT, NAME, TEXT, TEXT2) values (9, 'Same', 'three', 'blob three')"));
    // Now 'one' and 'three' share parent 0 and the name 'Same' and differ only by user, while
    // 'two' has the same name under parent 7. An update that looked rows up by name, or by parent
    // and name, would write one text over another.
    Exec(QStringLiteral("update Params2 set IDUSER=2, IDPARENT=0 where IDPARENT=9"));
    Exec(QStringLiteral(
        "insert into MailAccounts (IDACCOUNT, NAME, INSERVER, INLOGIN) values (5, 'a1', 's1', 'l1')"));
    Exec(QStringLiteral(
        "insert into MailAccounts (IDACCOUNT, NAME, INSERVER, INLOGIN) values (6, 'a2', 's2', 'l2')"));
    Exec(QStringLiteral("update MailAccounts set IDUSER=2, IDACCOUNT=5 where IDACCOUNT=6"));
    Exec(QStringLiteral("insert into MailRuleConditions (IDRULE, IDCONDITION, TEXT) values (1, 9, 'first')"));
    Exec(
        QStringLiteral("insert into MailRuleConditions (IDRULE, IDCONDITION, TEXT) values (2, 9, 'second')"));
    const auto plain = SnapshotWith(QString(), craRijndael_128);
    ASSERT_EQ(plain.value(QStringLiteral("Params2")).size(), 3);
    OpenDatabase();
    // The first change starts from plain values and the second from enciphered ones, so finding
    // the right row is tested both ways.
    Database->ChangePassword(QStringLiteral("secret"), craTwofish_256);
    Database->ChangePassword(QStringLiteral("other"), craSquare);
    Database.reset();
    const auto after = SnapshotWith(QStringLiteral("other"), craSquare);
    // The keys are part of each snapshot row, so equality also shows that no two rows exchanged
    // their texts.
    for (const char* table : {"Params2", "MailAccounts", "MailRuleConditions"})
        EXPECT_EQ(after.value(QLatin1String(table)), plain.value(QLatin1String(table))) << table;
    EXPECT_EQ(after.value(QStringLiteral("MailAccounts")).size(), 2);
    EXPECT_EQ(after.value(QStringLiteral("MailRuleConditions")).size(), 2);
}

// Starts from a file that already has a password, so a cancel must bring back the old cipher and
// not merely leave plain text. The cancel comes after 20 tables, when part of the work is done.
TEST_F(ChangePasswordTest, cancelHalfwayLeavesEverythingAsBefore) {
    Fill();
    OpenDatabase();
    Database->AddEventAlert(QStringLiteral("CONTACTS"), &PwTestAlert);
    Database->ChangePassword(QStringLiteral("secret"), craRijndael_256);
    Database.reset();
    // The stored bytes and the decoded values are both kept: the first show that the file is
    // untouched, the second that the open connection still deciphers with the old password.
    const auto raw = SnapshotWith(QString(), craRijndael_128, true);
    const auto plain = SnapshotWith(QStringLiteral("secret"), craRijndael_256, true);
    OpenDatabase(QStringLiteral("secret"));
    Database->AddEventAlert(QStringLiteral("CONTACTS"), &PwTestAlert);
    ASSERT_TRUE(Database->EventsRegistered());
    CancelAfterTables(20);
    const ino_t before = Inode();
    // A cancel is not an error, so the call returns without throwing and only the state shows that
    // nothing was changed.
    Database->ChangePassword(QStringLiteral("new one"), craDES_Single);
    EXPECT_EQ(Inode(), before);                              // no optimisation after a cancel
    EXPECT_EQ(PwDiff(Snapshot(*Database, true), plain), ""); // the old password still reads
    ExpectUnchanged(raw, QStringLiteral("secret"), DataPasswordHash(QStringLiteral("secret")), true);
}

TEST_F(ChangePasswordTest, aFailingUpdateRollsBackAndIsRaised) {
    Fill();
    // The exception has to exist before the trigger that names it. The trigger then refuses any
    // update of NOTETABS, so the change fails inside the database and not at a check made
    // beforehand.
    Exec(QStringLiteral("CREATE EXCEPTION E_PWTEST 'refused by the test'"));
    Exec(QStringLiteral(
        "CREATE TRIGGER PWTEST_BU FOR NOTETABS ACTIVE BEFORE UPDATE AS BEGIN EXCEPTION E_PWTEST; END"));
    const auto raw = SnapshotWith(QString(), craRijndael_128, true);
    OpenDatabase();
    Database->AddEventAlert(QStringLiteral("CONTACTS"), &PwTestAlert);
    EXPECT_THROW(Database->ChangePassword(QStringLiteral("secret"), craRijndael_128), EIBError);
    EXPECT_EQ(PwDiff(Snapshot(*Database, true), raw), ""); // no password: read as stored
    // The file had no password before, so after the rollback the connection must not keep the new
    // cipher, or later writes would be enciphered in a plain file.
    EXPECT_EQ(Database->WriteCipher(), nullptr);
    ExpectUnchanged(raw, QString(), 0, true);
}

TEST_F(ChangePasswordTest, theJournalIsReencipheredLastWhenItExists) {
    Fill(true);
    Exec(QStringLiteral("CREATE TABLE PWORDER (N INTEGER, T VARCHAR(31))"));
    Exec(QStringLiteral("CREATE GENERATOR G_PWORDER"));
    // Each trigger logs its table at the first updated row and ignores the later ones, since the
    // name is then already there. The generator numbers the entries, so sorting by N gives the
    // order in which the tables were first rewritten.
    for (const char* table : {"ACCOUNTS", "VIEWPARAMS", "AIJOURNAL"})
        Exec(QStringLiteral("CREATE TRIGGER PWORDER_%1 FOR %1 ACTIVE AFTER UPDATE AS BEGIN "
                            "IF (NOT EXISTS(SELECT 1 FROM PWORDER WHERE T='%1')) THEN "
                            "INSERT INTO PWORDER VALUES (GEN_ID(G_PWORDER, 1), '%1'); END")
                 .arg(QLatin1String(table)));
    const auto plain = SnapshotWith(QString(), craRijndael_128, true);
    OpenDatabase();
    Database->ChangePassword(QStringLiteral("secret"), craRijndael_128);
    Database.reset();
    EXPECT_EQ(PwDiff(SnapshotWith(QStringLiteral("secret"), craRijndael_128, true), plain), "");
    // PWORDER is not in the list of enciphered tables, so it can be read without the password.
    auto db = Reader();
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select T from PWORDER order by N")),
              QStringLiteral("ACCOUNTS,VIEWPARAMS,AIJOURNAL"));
    EXPECT_TRUE(AIJournalTableExists(*db));
}

TEST_F(ChangePasswordTest, theJournalProbeAnswersForTheFileAsItIsNow) {
    // The same connection is asked three times with the table there, dropped and created again. An
    // answer remembered from an earlier call would fail the second or third check.
    EXPECT_TRUE(AIJournalTableExists(*DB));
    DropJournal();
    EXPECT_FALSE(AIJournalTableExists(*DB));
    CreateJournal();
    EXPECT_TRUE(AIJournalTableExists(*DB));
}

TEST_F(ChangePasswordTest, refusalsChangeNothing) {
    Fill();
    const auto raw = SnapshotWith(QString(), craRijndael_128, true);
    OpenDatabase();
    // A cipher choice outside 0 to 7 with a password.
    for (int alg : {8, 200}) {
        EXPECT_THROW(Database->ChangePassword(QStringLiteral("secret"), TABSCryptoAlgorithm(alg)),
                     EDataPassword);
        ExpectUnchanged(raw, QString(), 0);
    }
    // Another attachment to the file.
    {
        // This connection lives until the end of the inner block, so the attempt below meets a
        // second attachment and the successful change after the block does not.
        auto other = Connect(QStringLiteral("SYSDBA"));
        try {
            Database->ChangePassword(QStringLiteral("secret"), craRijndael_128);
            // Reached only if the change did not throw, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const EDataPassword& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Other connections are open"));
        }
    }
    ExpectUnchanged(raw, QString(), 0);
    // Once it is gone the change goes through.
    Database->ChangePassword(QStringLiteral("secret"), craRijndael_128);
    // The earlier refusals left nothing behind that blocks a real change: the stored hash is that
    // of "secret", as in the first test.
    EXPECT_EQ(StoredParams().first, 8093593409878377225LL);
}

TEST_F(ChangePasswordTest, theOwnersOpenSwitchesLeftoverInactiveTriggersOn) {
    // Stands for a change that was broken off after switching triggers off. The count of 2 also
    // confirms that both names are in the lists being checked.
    for (const QString& name : {QStringLiteral("CONTACTS_BU0"), QStringLiteral("TODOS_BU0")})
        Exec(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(name));
    EXPECT_EQ(InactiveUpdateTriggers(), 2);
    // Another login's open leaves them.
    ConnectSecondLogin();
    // Only the login is needed, so the connection that came with it is dropped before the login
    // opens the file through TDatabase.
    User.reset();
    {
        TDatabase other;
        ASSERT_TRUE(other.Open(DatabaseFile(), SecondLogin(), QString(), QString(), false));
        EXPECT_EQ(InactiveUpdateTriggers(), 2);
    }
    OpenDatabase();
    EXPECT_EQ(InactiveUpdateTriggers(), 0);
    // Opening as owner has already switched the triggers on, so a further call finds none to do
    // and returns 0.
    EXPECT_EQ(Database->ReactivateUpdateTriggers(), 0);
}

} // namespace
