// Tags across kinds on rows made by SQL: usage counts, finding, renaming
// (with messages telling their windows), tag colours and shortcuts.
#include "core/db/WriteTransaction.h"
#include "core/items/MailSeam.h"
#include "core/items/Tags.h"
#include "core/items/VexaItem.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Modules.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using vexatest::ItemDBTest;

// Counts the tags-changed events it receives.
class TagsTestWindow : public QObject {
public:
    int Received = 0;
    // Only the tags message is consumed; what else arrives goes on to QObject, whose own event
    // handling (deferred deletion, for one) would be lost otherwise. The constant is cast because
    // QEvent::type() yields the enum.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(MessageTagsChangedEventType)) {
            ++Received;
            return true;
        }
        return QObject::event(e);
    }
};

class TagsDBTest : public ItemDBTest {
protected:
    // A test's replacer may capture its local variables by reference, and those are gone by now.
    // It is emptied before the base class tears down, so that no later call can reach them.
    void TearDown() override {
        SetMessageFlagsReplacer({});
        ItemDBTest::TearDown();
    }
    // Writes the tag text by SQL, so a test can place spellings such as "a, b,a" in the row
    // without passing an item's setter. View and column names cannot be bound as parameters, hence
    // arg() for them and bound values for the rest.
    void SetTags(const QString& view, const QString& column, qint64 id, const QString& tags) {
        TWriteTransaction tr(*DB);
        TSQL& sql =
            *DB->PrepareWriteSQL(1, QStringLiteral("update %1 set Tags=:P0 where %2=:P1").arg(view, column));
        sql.Params()[0].SetAsUTF8String(tags);
        sql.Params()[1].SetAsInt64(id);
        sql.ExecQuery();
        tr.Commit();
    }
    // A status of 1 puts the note in the trash, 0 leaves it live.
    qint64 Note(const QString& tags, int status = 0) {
        const qint64 id = InsertNote(QStringLiteral("n"), 0, -1, -1, status);
        SetTags(QStringLiteral("NOTEEDITVIEW"), QStringLiteral("IDNOTE"), id, tags);
        return id;
    }
    qint64 Contact(const QString& tags) {
        const qint64 id = NewItemID(itContact);
        Exec(
            QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, READACCESS, "
                           "WRITEACCESS, STATUS) values (%1, 1, 0, 'c', -1, -1, 0)")
                .arg(id));
        SetTags(QStringLiteral("CONTACTEDITVIEW"), QStringLiteral("IDCONTACT"), id, tags);
        return id;
    }
    qint64 Message(const QString& tags) {
        // Account and folder are made at the first message of a test and reused after that.
        // googletest builds a new fixture object per test, so Folder starts at 0 again.
        if (!Folder) {
            const qint32 account = qint32(NewItemID(itMailAccount));
            Folder = qint32(NewItemID(itMailFolder));
            Exec(
                QStringLiteral("insert into MAILACCOUNTVIEW (IDACCOUNT, IDUSER, NAME) values (%1, 1, 'mail')")
                    .arg(account));
            Exec(QStringLiteral(
                     "insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME) values "
                     "(%1, 0, %2, 1, 'Inbox')")
                     .arg(Folder)
                     .arg(account));
        }
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral(
                 "insert into MESSAGEVIEW (IDMESSAGE, IDFOLDER, IDUSER, STATUS, SUBJECT, CREATED, "
                 "LASTCHANGED) values (%1, %2, 1, 5, 'Hello', current_timestamp, current_timestamp)")
                 .arg(id)
                 .arg(Folder));
        SetTags(QStringLiteral("MESSAGEVIEW"), QStringLiteral("IDMESSAGE"), id, tags);
        return id;
    }
    QString NoteTags(qint64 id) {
        return DB->ReadFieldAsUTF8String(QStringLiteral("select Tags from NOTES where IDNOTE=:P0"), id);
    }
    qint64 Colors() { return Int(QStringLiteral("select count(*) from TagColors")); }
    // Compares without regard to case, as the usage list may hold either spelling of a merged tag.
    // A missing tag also answers 0, so the size of the list is checked separately.
    static int Count(const TTagUsage& usage, const QString& tag) {
        for (const auto& [name, count] : usage)
            if (name.compare(tag, Qt::CaseInsensitive) == 0) return count;
        return 0;
    }
    qint32 Folder = 0;
};

TEST_F(TagsDBTest, UsageCountsATagOncePerRowAndSkipsTheTrash) {
    Note(QStringLiteral("a, b,a"));
    Note(QStringLiteral("b"), 1);
    Contact(QStringLiteral("A"));
    TTagUsage usage;
    // The first note counts once for "a" although it names it twice, and the contact's "A" joins
    // the same entry: 2. "b" stays at 1, since its second note is in the trash.
    GetTagUsage(*DB, usage);
    EXPECT_EQ(usage.size(), 2);
    EXPECT_EQ(Count(usage, QStringLiteral("a")), 2);
    EXPECT_EQ(Count(usage, QStringLiteral("b")), 1);
}

TEST_F(TagsDBTest, FindingByTag) {
    const qint64 n1 = Note(QStringLiteral("x,Work"));
    const qint64 n2 = Note(QStringLiteral("other"));
    Note(QStringLiteral("work"), 1);
    Note(QString());
    const qint64 c = Contact(QStringLiteral("WORK"));
    // The searched tag is trimmed and compared without case. The trashed note is left out, and the
    // contact's id stands before the note's although the note was made first.
    EXPECT_EQ(FindItemsByTag(*DB, QStringLiteral(" work ")), QStringLiteral("%1,%2").arg(c).arg(n1));
    // A lone carriage return asks for items with any tag: the two live tagged notes and the
    // contact make 3, while the untagged and the trashed note are missing.
    EXPECT_EQ(FindItemsByTag(*DB, QStringLiteral("\r")).split(u',').size(), 3);
    EXPECT_TRUE(FindItemsByTag(*DB, QStringLiteral("\r")).contains(QString::number(n2)));
    // A blank or null tag finds nothing, rather than everything.
    EXPECT_EQ(FindItemsByTag(*DB, QStringLiteral("  ")), QString());
    EXPECT_EQ(FindItemsByTag(*DB, QString()), QString());
}

TEST_F(TagsDBTest, RenamingKeepsOtherTagsAndJoinsPlainly) {
    const qint64 both = Note(QStringLiteral("y,x"));
    const qint64 only = Note(QStringLiteral("x"));
    const qint64 trashed = Note(QStringLiteral("X,New York"), 1);
    // The entry is replaced where it stands, without merging duplicates: "y,x" becomes "y,y".
    // Unlike counting and finding, renaming reaches the rows in the trash too.
    RenameTag(*DB, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(NoteTags(both), QStringLiteral("y,y"));
    EXPECT_EQ(NoteTags(only), QStringLiteral("y"));
    // An entry with a blank is written as it is, never in quotes.
    EXPECT_EQ(NoteTags(trashed), QStringLiteral("y,New York"));
    // An empty new name takes the entry out. "y" becomes an empty text, and "y,y" loses one of its
    // two entries, which leaves "y".
    RenameTag(*DB, QStringLiteral("y"), QString());
    EXPECT_EQ(NoteTags(only), QString());
    EXPECT_EQ(NoteTags(both), QStringLiteral("y"));
}

TEST_F(TagsDBTest, TheNewNameIsNormalisedAsTheTagSetterDoes) {
    const qint64 id = Note(QStringLiteral("old,keep"));
    // The quotes are dropped and the semicolon separates, so one old entry turns into two, "big"
    // and "day", at its place before "keep". The resulting names also enter the list of known
    // tags.
    RenameTag(*DB, QStringLiteral("old"), QStringLiteral("\"big; day\""));
    EXPECT_EQ(NoteTags(id), QStringLiteral("big,day,keep"));
    EXPECT_TRUE(TagNames.Contains(QStringLiteral("day")));
}

TEST_F(TagsDBTest, RenamingMovesTheListsEntries) {
    TagNames.Add(QStringLiteral("A"));
    TagNames.Add(QStringLiteral("B"));
    TagColors.SetValue(QStringLiteral("A"), QStringLiteral("255"));
    TagColors.SetValue(QStringLiteral("B"), QStringLiteral("65280"));
    TagShortcuts.SetValue(QStringLiteral("B"), QStringLiteral("16449"));
    // The old name is found without case, so "a" moves the entries of "A". Its colour 255 takes
    // the place of B's 65280, and one colour entry remains for the two.
    RenameTag(*DB, QStringLiteral("a"), QStringLiteral("B"));
    EXPECT_FALSE(TagNames.Contains(QStringLiteral("A")));
    EXPECT_TRUE(TagNames.Contains(QStringLiteral("B")));
    EXPECT_EQ(TagColors.Count(), 1);
    EXPECT_EQ(GetTagColor(QStringLiteral("B")), 255);
    // Only B had a shortcut: the merged tag has none.
    EXPECT_EQ(GetTagShortcut(QStringLiteral("B")), 0);
}

TEST_F(TagsDBTest, RenamingInMessagesTellsTheMailPart) {
    const qint64 m1 = Message(QStringLiteral("x"));
    Message(QStringLiteral("other"));
    const qint64 m3 = Message(QStringLiteral("z,x"));
    // These windows live on the stack, so each is unregistered below before it is destroyed; a
    // registration left behind would point to a dead object.
    TagsTestWindow module, message;
    RegisterMessageWindow(&module);
    RegisterMessageWindow(&message);
    QList<qint64> replaced;
    // Collects the ids of the changed messages. Their order is no part of the contract, so both
    // lists are sorted before they are compared.
    SetMessageFlagsReplacer([&](TDB&, const QList<qint64>& ids) { replaced << ids; });

    RenameTag(*DB, QStringLiteral("x"), QStringLiteral("w"));
    // No event loop runs in a test: messages waiting in Qt's queue are delivered by this call, and
    // the counts are read only after it.
    QCoreApplication::sendPostedEvents();
    std::sort(replaced.begin(), replaced.end());
    QList<qint64> expected{m1, m3};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(replaced, expected);
    // Two messages changed, yet each window gets one event for the whole rename.
    EXPECT_EQ(module.Received, 1);
    EXPECT_EQ(message.Received, 1);
    EXPECT_EQ(
        DB->ReadFieldAsUTF8String(QStringLiteral("select Tags from MESSAGEVIEW where IDMESSAGE=:P0"), m3),
        QStringLiteral("z,w"));

    replaced.clear();
    // With one window gone, a rename that touches only a note must call neither the replacer nor
    // the window still registered, whose count stays at 1.
    UnregisterMessageWindow(&message);
    Note(QStringLiteral("q"));
    RenameTag(*DB, QStringLiteral("q"), QStringLiteral("r"));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(replaced.isEmpty());
    EXPECT_EQ(module.Received, 1);
    UnregisterMessageWindow(&module);
}

TEST_F(TagsDBTest, ColoursAreStoredForKnownTagsAndLoadedBack) {
    TagNames.Add(QStringLiteral("work"));
    SetTagColor(*DB, QStringLiteral("work"), 65280);
    // This tag has a colour but is not among the known names, so the store leaves it out and the
    // table holds one row.
    TagColors.SetValue(QStringLiteral("gone"), QStringLiteral("1"));
    StoreTagColors(*DB);
    EXPECT_EQ(Colors(), 1);
    // The list in memory is emptied first, so the colour checked below can only have come from the
    // table. Loading must not count as a change either.
    TagColors.Clear();
    LoadTagColors(*DB);
    EXPECT_FALSE(TagColorsChanged);
    EXPECT_EQ(GetTagColor(QStringLiteral("WORK")), 65280);
    EXPECT_EQ(GetTagColor(QStringLiteral("none")), NoTagColor);

    // The same colour again writes nothing: a row put behind the program's back stays.
    Exec(QStringLiteral("insert into TagColors (Tag, Color) values ('marker', 1)"));
    // A store writes the table as a whole, so it would remove the marker row. Two rows left mean
    // that nothing was written.
    SetTagColor(*DB, QStringLiteral("work"), 65280);
    EXPECT_EQ(Colors(), 2);
    // Taking the colour away does change the list, and this time the table is rewritten: the
    // marker goes together with the row of "work".
    SetTagColor(*DB, QStringLiteral("work"), NoTagColor);
    EXPECT_EQ(Colors(), 0);
    EXPECT_FALSE(TagColors.Contains(QStringLiteral("work")));
}

TEST_F(TagsDBTest, AnOverlongColourTagStoresNothing) {
    TagNames.Add(QStringLiteral("work"));
    SetTagColor(*DB, QStringLiteral("work"), 5);
    const QString longTag(61, u'L');
    TagNames.Add(longTag);
    TagColors.SetValue(longTag, QStringLiteral("7"));
    // The 61 characters do not fit, and the failed store must be undone as a whole: the earlier
    // row with colour 5 is still there. The changed flag stays set, as the list in memory is still
    // not stored.
    EXPECT_ANY_THROW(StoreTagColors(*DB));
    EXPECT_EQ(Colors(), 1);
    EXPECT_EQ(Int(QStringLiteral("select Color from TagColors where Tag='work'")), 5);
    EXPECT_TRUE(TagColorsChanged);
}

TEST_F(TagsDBTest, Shortcuts) {
    // 0 stands for no shortcut, both as an answer and as a value to set: setting it below removes
    // the entry instead of keeping a zero.
    EXPECT_EQ(GetTagShortcut(QStringLiteral("a")), 0);
    SetTagShortcut(QStringLiteral("a"), 16449);
    EXPECT_EQ(GetTagShortcut(QStringLiteral("A")), 16449);
    EXPECT_TRUE(TagShortcutsChanged);
    SetTagShortcut(QStringLiteral("a"), 0);
    EXPECT_EQ(TagShortcuts.Count(), 0);
    // A stored text that is no number reads as no shortcut and raises no error.
    TagShortcuts.SetValue(QStringLiteral("b"), QStringLiteral("key"));
    EXPECT_EQ(GetTagShortcut(QStringLiteral("b")), 0);
}

} // namespace
