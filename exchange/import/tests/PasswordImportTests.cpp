// Password entries from KeePass XML exports and RoboForm printouts into the
// program database: fields, group paths and their reuse, custom fields with
// and without the right to define them, attachments, character references,
// and input that must store nothing (malformed XML, document type
// declarations, a store the database refuses halfway).
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/PassEntry.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/XMLDocument.h"
#include "exchange/import/PasswordImport.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "exchange/import/ImportShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellServices.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// User and Password are separate expectations, not a choice of one: "Mail password" is expected to
// be both, because IsUserColumn and IsPasswordColumn are asked independently about the same
// caption.
struct TPassImportCaptionCase {
    const char* Caption;
    bool User;
    bool Password;
};

TEST(PasswordImportColumns, captionsAreTakenAsUserNameOrPasswordByTheirWords) {
    // The rows fix how exact a match must be. A single letter such as "n", "E" or "P" counts in
    // upper or lower case, but the doubled "nn" and "pp" do not, so the letter has to be the whole
    // caption. " u" expects false for both, so a leading blank is not trimmed before the
    // comparison. The empty caption belongs to neither.
    const TPassImportCaptionCase cases[] = {
        {"Login", true, false},    {"User ID", true, false},
        {"Username", true, false}, {"E-mail", true, false},
        {"UID", true, false},      {"Account name", true, false},
        {"n", true, false},        {"E", true, false},
        {"l", true, false},        {"U", true, false},
        {"Passwd", false, true},   {"Password", false, true},
        {"PWD", false, true},      {"psw", false, true},
        {"P", false, true},        {"Mail password", true, true},
        {"nn", false, false},      {"pp", false, false},
        {"Company", false, false}, {"", false, false},
        {" u", false, false},
    };
    for (const TPassImportCaptionCase& c : cases) {
        // A failure names the caption it belongs to, and since the checks are EXPECT, the
        // remaining rows still run.
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(IsUserColumn(QString::fromLatin1(c.Caption)), c.User);
        EXPECT_EQ(IsPasswordColumn(QString::fromLatin1(c.Caption)), c.Password);
    }
}

// The password contains <, & and > on purpose. In XML it has to be written Pa55&lt;&amp;&gt;w0rd,
// so comparing the stored value with this constant shows that references were decoded. The log
// test searches for the same text.
const QString PassImportSecret = QStringLiteral("Pa55<&>w0rd");
// "attachment contents" in Base64.
const QByteArray PassImportBinary = "attachment contents";

// Builds the export most tests here share. Outside the History element it holds four entries in
// this order: "At the root", "Printer", "Shop", "Webmail"; the test with the refusing triggers
// depends on "Shop" being the third. %1 is the title of the second group and goes in unescaped, so
// it must already be valid XML text; %2 is the attachment in Base64.
QString KeePass2Document(const QString& InternetTitle = QStringLiteral("Internet")) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
               "<KeePassFile><Meta><Generator>KeePass</Generator></Meta><Root><Group>"
               "<UUID>AAAA</UUID><Name>Database</Name>"
               "<Entry><String><Key>Title</Key><Value>At the root</Value></String></Entry>"
               "<Group><Name>General</Name>"
               "<Entry><String><Key>Title</Key><Value>Printer</Value></String>"
               "<String><Key>Notes</Key><Value>line 1\nline 2</Value></String>"
               "<Times><LastModificationTime>2020-01-01T00:00:00Z</LastModificationTime></Times></Entry>"
               "</Group>"
               "<Group><Name>%1</Name>"
               "<Entry><String><Key>Title</Key><Value>Shop</Value></String>"
               "<String><Key>UserName</Key><Value>anna</Value></String>"
               "<String><Key>Password</Key><Value "
               "ProtectInMemory=\"True\">Pa55&lt;&amp;&gt;w0rd</Value></String>"
               "<String><Key>URL</Key><Value>https://shop.test/</Value></String>"
               "<String><Key>Customer number</Key><Value>C-42</Value></String>"
               "<Binary><Key>receipt.txt</Key><Value>%2</Value></Binary>"
               "<Binary><Key>broken.bin</Key><Value>@@not base64@@</Value></Binary>"
               "<History><Entry><String><Key>Title</Key><Value>Old shop</Value></String></Entry></History>"
               "</Entry>"
               "<Group><Name>Mail</Name>"
               "<Entry><String><Key>Title</Key><Value>Webmail</Value></String></Entry>"
               "</Group>"
               "</Group>"
               "</Group></Root></KeePassFile>\n")
        .arg(InternetTitle, QString::fromLatin1(PassImportBinary.toBase64()));
}

// Adds to the item database fixture a folder for input files and helpers that read the stored rows
// back into maps, so that tests compare titles and paths instead of row numbers.
class PasswordImportTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        vexatest::ItemDBTest::SetUp();
        // The shell test compares the prompt with "Error" and "The import failed." literally, so
        // changing these two texts here means changing them there.
        SetLangTexts({{80, QStringLiteral("Error")},
                      {107, QStringLiteral("Import")},
                      {179, QStringLiteral("Me")},
                      {226, QStringLiteral("Notes")},
                      {1738, QStringLiteral("The import failed.")},
                      {6851, QStringLiteral("Title")},
                      {6852, QStringLiteral("User name")},
                      {6853, QStringLiteral("Password")},
                      {6855, QStringLiteral("Web address")}});
    }

    // Opening with WriteOnly truncates, so a test can reuse a name such as "r.html" and each call
    // replaces the former contents. The file is closed when the local QFile goes out of scope,
    // which puts all bytes on disk before the import opens the path. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    QString Write(const QString& Name, const QByteArray& Bytes) {
        const QString path = Files.File(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    }
    // Text goes out as UTF-8, matching the encoding the XML samples declare. Tests about other
    // encodings must call the QByteArray overload. A null QString gives an empty file, which the
    // "empty" case of the bad XML test uses.
    QString Write(const QString& Name, const QString& Text) { return Write(Name, Text.toUtf8()); }

    // A table name cannot be bound as an SQL parameter, so it is pasted into the statement; the
    // callers pass literals.
    qint64 Count(const char* Table) {
        return Int(QStringLiteral("select count(*) from %1").arg(QLatin1String(Table)));
    }

    // Every stored entry by title with its values and group names.
    struct TStored {
        QString User, Password, URL, Notes, Groups;
        qint64 id = 0;
    };
    // The title is the key, so entries with equal titles collapse into the one read last, and
    // size() counts distinct titles rather than rows. Where rows matter, tests use
    // Count("PassEntries") beside it. Db decides through which login the entries are read.
    std::map<QString, TStored> StoredEntries(TDB& Db) {
        TPassEntryList list(Db);
        list.LoadAll();
        std::map<QString, TStored> out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TPassEntry* e = list.Get(i);
            // The braces fill TStored by position, so the order here must follow the declaration
            // of its members: 802 user name, 803 password, 805 address, 899 notes, then group
            // names and id. Field 801, the title, becomes the key.
            out[e->GetFieldByID(801)] = {e->GetFieldByID(802), e->GetFieldByID(803), e->GetFieldByID(805),
                                         e->GetFieldByID(899), e->GetGroupNames(),   e->idItem()};
        }
        return out;
    }
    std::map<QString, TStored> StoredEntries() { return StoredEntries(*DB); }

    // "Parent/Child" paths of the stored groups, with their ids.
    std::map<QString, qint64> GroupPaths() {
        TPassGroupList groups(*DB);
        groups.LoadAll();
        std::map<QString, qint64> out;
        for (qsizetype i = 0; i < groups.Count(); ++i) {
            TPassGroup* g = groups.Get(i);
            QString path = g->Title();
            // Climbs from the group to the top and puts each parent's title in front: "Mail" with
            // the parent "Internet" becomes "Internet/Mail". A parent id of 0 marks the top level.
            for (qint64 up = g->idParent(); up != 0;) {
                TPassGroup* parent = static_cast<TPassGroup*>(groups.FindItem(up));
                // A parent id with no group in the list ends the climb, so such a group appears
                // under the part of its path found so far.
                if (!parent) break;
                path = parent->Title() + u'/' + path;
                up = parent->idParent();
            }
            // Without this check the assignment below would let a second group with the same path
            // replace the first, and the tests on reusing groups would not notice a duplicate.
            EXPECT_EQ(out.count(path), 0u) << "two groups " << path.toStdString();
            out[path] = g->idItem();
        }
        return out;
    }

    // The two bracketed answers keep a missing entry and a missing field definition apart from a
    // field that exists but is empty.
    QString CustomValue(qint64 idEntry, const QString& FieldName) {
        TPassEntryList list(*DB);
        list.Load(QString::number(idEntry));
        if (list.IsEmpty()) return QStringLiteral("<no entry>");
        // A custom field gets its id when it is defined, so the test knows it by name alone; the
        // name leads to the definition, whose id then fetches the value.
        const qsizetype at = list.Fields().IndexOfFieldByName(FieldName);
        return at < 0 ? QStringLiteral("<no field>")
                      : list.Get(0)->GetFieldByID(list.Fields().Get(at)->idField());
    }

    vexatest::TempFolder Files;
};

TEST_F(PasswordImportTest, keePass2GroupsBecomeTopLevelGroupsAndRootEntriesStayWithoutGroup) {
    // Cleared first, so that the line about "broken.bin" checked at the end must come from this
    // import.
    ClearActionLogForTesting();
    const QString file = Write(QStringLiteral("kp2.xml"), KeePass2Document());
    EXPECT_EQ(ImportKeePassXML(*DB, file), 4);

    const auto groups = GroupPaths();
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.count(QStringLiteral("General")), 1u);
    EXPECT_EQ(groups.count(QStringLiteral("Internet")), 1u);
    EXPECT_EQ(groups.count(QStringLiteral("Internet/Mail")), 1u);
    EXPECT_EQ(groups.count(QStringLiteral("Database")), 0u) << "the root group is no group";

    auto entries = StoredEntries();
    // The size has to be checked before the lookups below, because operator[] on the map adds an
    // empty record for a title that is not there.
    ASSERT_EQ(entries.size(), 4u) << "the entry's history is not imported";
    EXPECT_EQ(entries[QStringLiteral("At the root")].Groups, QString());
    EXPECT_EQ(entries[QStringLiteral("Printer")].Groups, QStringLiteral("General"));
    // The line feed in the XML value is stored as carriage return plus line feed.
    EXPECT_EQ(entries[QStringLiteral("Printer")].Notes, QStringLiteral("line 1\r\nline 2"));
    const TStored shop = entries[QStringLiteral("Shop")];
    EXPECT_EQ(shop.Groups, QStringLiteral("Internet"));
    EXPECT_EQ(shop.User, QStringLiteral("anna"));
    EXPECT_EQ(shop.Password, PassImportSecret);
    EXPECT_EQ(shop.URL, QStringLiteral("https://shop.test/"));
    // GetGroupNames gives the title of the group alone, so "Mail" is expected here although the
    // path seen by GroupPaths is "Internet/Mail".
    EXPECT_EQ(entries[QStringLiteral("Webmail")].Groups, QStringLiteral("Mail"));
    EXPECT_EQ(CustomValue(shop.id, QStringLiteral("Customer number")), QStringLiteral("C-42"));

    // The valid attachment is kept, the one with broken Base64 dropped with a line that names it.
    TAttachmentList attachments(*DB, shop.id);
    attachments.Load(true);
    // ASSERT ends the test here if the count is wrong, since the next lines read item 0.
    ASSERT_EQ(attachments.Count(), 1);
    EXPECT_EQ(attachments.Get(0)->FileName(), QStringLiteral("receipt.txt"));
    EXPECT_EQ(attachments.Get(0)->GetDataStream().Data(), PassImportBinary);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("\"broken.bin\"")));
}

// KeePass 2 writes an entry's attachment into the file's shared pool
// (Meta/Binaries, usually gzip-compressed) and the entry refers to it: the
// contents come from there, once for every entry that refers to them.
TEST_F(PasswordImportTest, keePass2AttachmentsInTheSharedPoolAreImportedWithTheirContents) {
    ClearActionLogForTesting();
    const QByteArray packed = QByteArray::fromBase64(
        // gzip of "pooled contents\n"
        "H4sIAAAAAAAAAyvIz89JTVFIzs8rSc0rKeYCAInXwW4QAAAA");
    // Every gzip stream starts with the bytes 1F 8B. Checking them first separates a damaged
    // sample from an error of the import.
    ASSERT_EQ(packed.left(2), QByteArray("\x1f\x8b"));
    // Pool item 0 is compressed, 1 is plain, and 2 is the compressed data without its last 12
    // bytes: the 8-byte gzip trailer and 4 bytes of the packed data before it. "Bank" refers to 0,
    // 1, 7 and 2, of which 7 does not exist, so two of its four attachments remain. "Copy" refers
    // to 0 again, which shows that using a pool item does not take it out of the pool.
    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                       "<KeePassFile><Meta><Binaries>"
                       "<Binary ID=\"0\" Compressed=\"True\">%1</Binary>"
                       "<Binary ID=\"1\">%2</Binary>"
                       "<Binary ID=\"2\" Compressed=\"True\">%3</Binary>"
                       "</Binaries></Meta><Root><Group><Name>Database</Name>"
                       "<Entry><String><Key>Title</Key><Value>Bank</Value></String>"
                       "<Binary><Key>statement.txt</Key><Value Ref=\"0\" /></Binary>"
                       "<Binary><Key>plain.txt</Key><Value Ref=\"1\" /></Binary>"
                       "<Binary><Key>missing.txt</Key><Value Ref=\"7\" /></Binary>"
                       "<Binary><Key>cut.txt</Key><Value Ref=\"2\" /></Binary></Entry>"
                       "<Entry><String><Key>Title</Key><Value>Copy</Value></String>"
                       "<Binary><Key>again.txt</Key><Value Ref=\"0\" /></Binary></Entry>"
                       "</Group></Root></KeePassFile>\n")
            .arg(QString::fromLatin1(packed.toBase64()), QString::fromLatin1(QByteArray("as it is").toBase64()),
                 QString::fromLatin1(packed.left(packed.size() - 12).toBase64()));
    EXPECT_EQ(ImportKeePassXML(*DB, Write(QStringLiteral("pool.xml"), document)), 2);
    auto entries = StoredEntries();
    // Gives the attachments of one entry as "name=contents" lines, sorted so that the comparison
    // does not depend on the order in which they are loaded.
    const auto contents = [&](const QString& Title) {
        TAttachmentList list(*DB, entries[Title].id);
        list.Load(true);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->FileName() + u'=' + QString::fromUtf8(list.Get(i)->GetDataStream().Data());
        out.sort();
        return out;
    };
    EXPECT_EQ(contents(QStringLiteral("Bank")),
              (QStringList{QStringLiteral("plain.txt=as it is"), QStringLiteral("statement.txt=pooled contents\n")}));
    EXPECT_EQ(contents(QStringLiteral("Copy")), QStringList{QStringLiteral("again.txt=pooled contents\n")});
    // A reference to nothing in the pool, or to cut-off contents, is
    // dropped with a line naming it.
    for (const char* name : {"\"missing.txt\"", "\"cut.txt\""})
        EXPECT_TRUE(ActionLogText().contains(QLatin1String(name))) << ActionLogText().toStdString();
}

TEST_F(PasswordImportTest, importingTheSameKeePassFileAgainReusesTheGroupsAndMakesTheEntriesAgain) {
    const QString file = Write(QStringLiteral("kp2.xml"), KeePass2Document());
    ASSERT_EQ(ImportKeePassXML(*DB, file), 4);
    const auto first = GroupPaths();
    ASSERT_EQ(ImportKeePassXML(*DB, file), 4);
    // The maps contain ids as well as paths, so equality means the very same group rows are still
    // in use and none was deleted and made again.
    EXPECT_EQ(GroupPaths(), first);
    EXPECT_EQ(Count("PassEntries"), 8);
    // Both copies of an entry are members of the one group.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Assignees where idTask=%1")
                      .arg(first.at(QStringLiteral("Internet")))),
              2);
    // Another title under the same parent is another group.
    ASSERT_EQ(
        ImportKeePassXML(*DB, Write(QStringLiteral("other.xml"), KeePass2Document(QStringLiteral("Web")))),
        4);
    // The third file shares "General" with the others and adds "Web" and "Web/Mail" to the three
    // existing groups, 3 + 2 = 5. The second "Mail" is a group of its own because its parent
    // differs.
    EXPECT_EQ(GroupPaths().size(), 5u);
    EXPECT_EQ(GroupPaths().count(QStringLiteral("Web/Mail")), 1u);
}

TEST_F(PasswordImportTest, keePassCustomFieldIsMadeOnlyWithTheRightToChangeFieldDefinitions) {
    ConnectSecondLogin();
    // Precondition of the test: this login may not change field definitions. If it could, the
    // import would create the field and the count of 0 below would fail for another reason.
    ASSERT_TRUE(User->ContFieldReadOnly());
    const QString file = Write(QStringLiteral("kp2.xml"), KeePass2Document());
    ASSERT_EQ(ImportKeePassXML(*User, file), 4);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PassEntryFields where Name='Customer number'")), 0);
    auto entries = StoredEntries(*User);
    ASSERT_EQ(entries.count(QStringLiteral("Shop")), 1u);
    EXPECT_EQ(entries[QStringLiteral("Shop")].Password, PassImportSecret)
        << "the built-in fields are filled all the same";

    // Once the owner defined the field, the second login fills it.
    ASSERT_EQ(ImportKeePassXML(*DB, file), 4);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PassEntryFields where Name='Customer number'")), 1);
    // This is the third import, so there are now three "Shop" entries. The first was stored while
    // no definition existed and stays without the customer number, which leaves the two counted
    // below.
    ASSERT_EQ(ImportKeePassXML(*User, file), 4);
    TPassEntryList list(*User);
    list.LoadAll();
    const qsizetype field = list.Fields().IndexOfFieldByName(QStringLiteral("Customer number"));
    ASSERT_GE(field, 0);
    int filled = 0;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetFieldByID(list.Fields().Get(field)->idField()) == u"C-42") ++filled;
    EXPECT_EQ(filled, 2) << "the owner's import and the second login's last one";
}

// In this format the tree attribute holds the upper levels separated by dots and the text of the
// group element is the last level. "Private.Web" with "Mail" makes Private/Web/Mail; "Private"
// with "Web" then finds the existing Private/Web. "..Work." with an empty text leaves just "Work".
// The element named other is skipped, so four entries are counted.
TEST_F(PasswordImportTest, keePass1GroupPathsMakeTheMissingLevelsAndReuseTheExistingOnes) {
    const QString document = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pwlist>"
        "<pwentry><group tree=\"Private.Web\">Mail</group><title>Webmail</title><username>anna</username>"
        "<password>Pa55&lt;&amp;&gt;w0rd</password><url>https://mail.test/</url>"
        "<notes>first\nsecond</notes><uuid>1234</uuid>"
        "<attachdesc>keys.txt</attachdesc><attachment>dGhlIGtleXM=</attachment></pwentry>"
        "<pwentry><group tree=\"Private\">Web</group><title>Forum</title>"
        "<attachdesc>bad.bin</attachdesc><attachment>@@</attachment></pwentry>"
        "<pwentry><group tree=\"..Work.\"></group><title>Office</title></pwentry>"
        "<pwentry><title>Loose</title></pwentry>"
        "<other><title>Not an entry</title></other>"
        "</pwlist>");
    const QString file = Write(QStringLiteral("kp1.xml"), document);
    EXPECT_EQ(ImportKeePassXML(*DB, file), 4);
    const auto groups = GroupPaths();
    EXPECT_EQ(groups.size(), 4u);
    for (const char* path : {"Private", "Private/Web", "Private/Web/Mail", "Work"})
        EXPECT_EQ(groups.count(QString::fromLatin1(path)), 1u) << path;
    auto entries = StoredEntries();
    ASSERT_EQ(entries.size(), 4u);
    const TStored mail = entries[QStringLiteral("Webmail")];
    EXPECT_EQ(mail.Groups, QStringLiteral("Mail"));
    EXPECT_EQ(mail.User, QStringLiteral("anna"));
    EXPECT_EQ(mail.Password, PassImportSecret);
    EXPECT_EQ(mail.URL, QStringLiteral("https://mail.test/"));
    EXPECT_EQ(mail.Notes, QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(entries[QStringLiteral("Forum")].Groups, QStringLiteral("Web"));
    EXPECT_EQ(entries[QStringLiteral("Office")].Groups, QStringLiteral("Work")) << "empty levels are dropped";
    EXPECT_EQ(entries[QStringLiteral("Loose")].Groups, QString());
    // An entry's attachment comes with it; one that is no Base64 is dropped.
    TAttachmentList attachments(*DB, mail.id);
    attachments.Load(true);
    ASSERT_EQ(attachments.Count(), 1);
    EXPECT_EQ(attachments.Get(0)->FileName(), QStringLiteral("keys.txt"));
    EXPECT_EQ(attachments.Get(0)->GetDataStream().Data(), QByteArray("the keys"));
    TAttachmentList none(*DB, entries[QStringLiteral("Forum")].id);
    none.Load(true);
    EXPECT_EQ(none.Count(), 0);

    // A second run doubles the entries from 4 to 8, while the group map, ids included, must stay
    // the same.
    ASSERT_EQ(ImportKeePassXML(*DB, file), 4);
    EXPECT_EQ(GroupPaths(), groups);
    EXPECT_EQ(Count("PassEntries"), 8);
}

TEST_F(PasswordImportTest, badXmlRaisesBeforeAnythingIsStoredAndAnotherRootImportsNothing) {
    // An outside file that a resolving parser would read.
    const QString outside = Write(QStringLiteral("outside.txt"), QByteArray("outside secret"));
    // Each text breaks one thing. &nbsp; is not among the five entities XML predefines. The
    // internal entity would expand to 6 times 10 letters, so it is the declaration that must be
    // refused, not the size. The external one points at the file written above. The text nested
    // 1000 levels deep is otherwise well formed, so its depth alone has to raise the exception.
    const struct {
        const char* Name;
        QString Text;
    } bad[] = {
        {"truncated", KeePass2Document().left(KeePass2Document().size() / 2)},
        {"mismatched tags", QStringLiteral("<pwlist><pwentry><title>A</pwentry></title></pwlist>")},
        {"undeclared entity", QStringLiteral("<pwlist><pwentry><title>&nbsp;</title></pwentry></pwlist>")},
        {"internal entity",
         QStringLiteral("<!DOCTYPE pwlist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                        "<pwlist><pwentry><title>&b;</title></pwentry></pwlist>")},
        {"external entity", QStringLiteral("<!DOCTYPE pwlist [<!ENTITY x SYSTEM \"file://%1\">]>"
                                           "<pwlist><pwentry><title>&x;</title></pwentry></pwlist>")
                                .arg(outside)},
        {"two roots", QStringLiteral("<pwlist></pwlist><pwlist></pwlist>")},
        {"nested beyond any export", QStringLiteral("<pwlist>") + QStringLiteral("<g>").repeated(1000) +
                                         QStringLiteral("</g>").repeated(1000) + QStringLiteral("</pwlist>")},
        {"empty", QString()},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Name);
        const QString file = Write(QStringLiteral("bad.xml"), c.Text);
        EXPECT_THROW(ImportKeePassXML(*DB, file), EXMLException);
        // Nothing is deleted between the cases, so a row left by one of them would show up in all
        // that follow.
        EXPECT_EQ(Count("PassEntries"), 0);
        EXPECT_EQ(Count("PassGroups"), 0);
    }
    EXPECT_THROW(ImportKeePassXML(*DB, Files.File(QStringLiteral("missing.xml"))), EFOpenError);

    // Well-formed XML under an unknown root element is not an error: the answer is 0 and no
    // exception. The document holds a pwentry and a Root with a Group, so it also shows that
    // neither format is recognised by its inner elements.
    const QString other = Write(QStringLiteral("other.xml"),
                                QStringLiteral("<database><pwentry><title>A</title></pwentry>"
                                               "<Root><Group><Name>G</Name></Group></Root></database>"));
    EXPECT_EQ(ImportKeePassXML(*DB, other), 0);
    EXPECT_EQ(Count("PassEntries"), 0);
    EXPECT_EQ(Count("PassGroups"), 0);
}

TEST_F(PasswordImportTest, aStoreTheDatabaseRefusesHalfwayLeavesNoRowOfTheImport) {
    // The exception must exist before the triggers, since their bodies refer to it by name.
    Exec(QStringLiteral("create exception PI_REFUSED 'refused'"));
    // Refused at the third entry (two are written by then), or at the
    // second group (every entry, its attachment and one group are written
    // by then).
    Exec(QStringLiteral("create trigger PI_REFUSE_ENTRY for PASSENTRIES before insert as begin "
                        "if (new.SUBJECT = 'Shop') then exception PI_REFUSED; end"));
    Exec(QStringLiteral("create trigger PI_REFUSE_GROUP for PASSGROUPS before insert as begin "
                        "if (new.SUBJECT = 'Boom') then exception PI_REFUSED; end"));
    // The other tables are expected to be empty after each round, but this one is compared with
    // its count before the import, so rows already present do not matter.
    const qint64 attachmentsBefore = Count("Attachments");
    for (const QString& title : {QStringLiteral("Internet"), QStringLiteral("Boom")}) {
        SCOPED_TRACE(title.toStdString());
        QString document = KeePass2Document(title);
        // Both triggers are active in both rounds. With the title "Internet" the import stops at
        // the entry "Shop". To get as far as the group "Boom", that entry must have another title,
        // so it becomes "Shopping"; "Old shop" in the history does not match the pattern and
        // stays.
        if (title == u"Boom")
            document.replace(QStringLiteral("<Value>Shop<"), QStringLiteral("<Value>Shopping<"));
        EXPECT_ANY_THROW(ImportKeePassXML(*DB, Write(QStringLiteral("kp2.xml"), document)));
        EXPECT_EQ(Count("PassEntries"), 0);
        EXPECT_EQ(Count("PassGroups"), 0);
        EXPECT_EQ(Count("Assignees"), 0);
        EXPECT_EQ(Count("Attachments"), attachmentsBefore);
        // The definition of the custom field belongs to the import as well and must disappear
        // together with the entries.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PassEntryFields where Name='Customer number'")),
                  0);
        EXPECT_FALSE(DB->InTransaction(1));
    }
}

// The shell functions take no database argument, so the test opens a second connection to the
// fixture's file and registers it as the main database for their use.
TEST_F(PasswordImportTest, theShellEntriesShowAFailureAndAnswerMinusOne) {
    TDatabase main;
    main.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(main).Open(DatabaseFile());
    SetMainDatabase(&main);
    IImportShell& services = ExchangeImportShell();
    {
        // The answerer replies to the message box and records it. It lives in its own block, so
        // the successful imports below start with a fresh one that has no recorded calls.
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        EXPECT_EQ(
            services.ImportKeePassXML(Write(QStringLiteral("bad.xml"), QStringLiteral("<pwlist><pwentry>"))),
            -1);
        ASSERT_EQ(answers.Calls().size(), 1);
        // Just the beginning is compared; what follows the line break is the detail of the
        // particular failure.
        EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("The import failed.\n")));
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
        EXPECT_EQ(answers.Calls()[0].Flags, MB_OK | MB_ICONERROR);
    }
    {
        TPromptAnswerer answers;
        EXPECT_EQ(services.ImportKeePassXML(Write(QStringLiteral("kp2.xml"), KeePass2Document())), 4);
        EXPECT_EQ(services.ImportRoboFormHTML(
                      Write(QStringLiteral("r.html"), QByteArray("<TD class=caption>Site</TD>")), 0),
                  1);
        // A successful import must not prompt at all; its result is the number of entries.
        EXPECT_TRUE(answers.Calls().isEmpty());
    }
    // main is a local object, so the global pointer to it has to be cleared before it is closed
    // and destroyed.
    SetMainDatabase(nullptr);
    main.Close();
    // 4 entries from KeePass and 1 from RoboForm. They are counted after main has closed, so this
    // also shows that the rows were committed and that the failed import left none.
    EXPECT_EQ(Count("PassEntries"), 5);
}

// A RoboForm printout as it writes one: a caption row per entry, the
// address, then caption and value cells in pairs.
QByteArray RoboformPrintout() {
    // \xE9 is the single byte for é in Windows-1252, which makes the sample invalid as UTF-8. The
    // first table has a field pair with no caption before it. The entry values mix decimal,
    // hexadecimal and named references with a WBR tag inside a word, and the last password
    // contains references that name no character.
    return QByteArray(
        "<HTML><HEAD><TITLE>RoboForm Passcards List</TITLE></HEAD><BODY>\r\n"
        "<TABLE><TR><TD class=field>Login</TD><TD class=field>before any caption</TD></TR></TABLE>\r\n"
        "<TABLE width=\"100%\">"
        "<TR><TD class=caption colSpan=3>Caf\xE9 shop</TD></TR>"
        "<TR><TD class=subcaption colSpan=3>https://shop.test/?a=1&amp;b=2</TD></TR>"
        "<TR><TD class=field vAlign=top width=\"40%\">Login</TD>"
        "<TD class=wordbreakfield vAlign=top>an<WBR>na&#64;mail&#x2E;test</TD></TR>"
        "<TR><TD class=field>E-mail</TD><TD class=field>second@mail.test</TD></TR>"
        "<TR><TD class=field>Passwd</TD><TD "
        "class=wordbreakfield>a&amp;b&lt;c&gt;&quot;d&apos;e&#38;amp;&SHY;</TD></TR>"
        "</TABLE>\r\n"
        "<TABLE><TR><TD class=caption>Bank</TD></TR>"
        "<TR><TD class=field>User ID</TD><TD class=field>4711</TD></TR>"
        "<TR><TD class=field>PIN</TD><TD class=field>9999</TD></TR>"
        "<TR><TD class=field>Password</TD><TD class=field>x&unknown;&#0;&#xD800;&#99999999;&</TD></TR>"
        "</TABLE></BODY></HTML>\r\n");
}

TEST_F(PasswordImportTest, roboformPrintoutGivesOneEntryPerCaptionWithItsValuesDecoded) {
    // Only the id leaves the lambda, read after Store; the group object came from the list, which
    // ends with the lambda.
    const qint64 group = [&] {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(QStringLiteral("Imported"));
        list.Store(false);
        return g->idItem();
    }();
    EXPECT_EQ(ImportRoboformHTML(*DB, Write(QStringLiteral("r.html"), RoboformPrintout()), group), 2);
    auto entries = StoredEntries();
    ASSERT_EQ(entries.size(), 2u) << "lines before the first caption make nothing";
    const TStored shop = entries[QString::fromUtf8("Caf\u00e9 shop")];
    EXPECT_EQ(shop.URL, QStringLiteral("https://shop.test/?a=1&b=2"));
    EXPECT_EQ(shop.User, QStringLiteral("anna@mail.test"))
        << "a second user-name field does not overwrite the first";
    // The source ends in &#38;amp;&SHY;. The first reference gives &, which together with the
    // following text reads &amp; and must not be decoded again; the soft hyphen leaves nothing
    // behind.
    EXPECT_EQ(shop.Password, QStringLiteral("a&b<c>\"d'e&amp;")) << "references are decoded once";
    EXPECT_EQ(shop.Groups, QStringLiteral("Imported"));
    const TStored bank = entries[QStringLiteral("Bank")];
    EXPECT_EQ(bank.User, QStringLiteral("4711"));
    // &#0; is the null character, &#xD800; is half of a surrogate pair, and 99999999 lies above
    // 1114111, the highest Unicode code point. These stay as written, like the unknown name and
    // the bare &.
    EXPECT_EQ(bank.Password, QStringLiteral("x&unknown;&#0;&#xD800;&#99999999;&"))
        << "what names no character stays";
    EXPECT_EQ(bank.Groups, QStringLiteral("Imported"));

    // Without the group (none chosen, or gone) the entries have none.
    EXPECT_EQ(ImportRoboformHTML(*DB, Write(QStringLiteral("r.html"), RoboformPrintout()), 0), 2);
    // An id that belongs to no group is treated like 0: the entries are stored, and no error is
    // raised and no group made. After three imports there are 6 entries, but just the 2 from the
    // first are members of the group.
    EXPECT_EQ(ImportRoboformHTML(*DB, Write(QStringLiteral("r.html"), RoboformPrintout()), group + 1000), 2);
    EXPECT_EQ(Count("PassEntries"), 6);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Assignees where idTask=%1").arg(group)), 2);
    EXPECT_EQ(Count("PassGroups"), 1);
}

TEST_F(PasswordImportTest, roboformPrintoutReadsItsByteOrderMark) {
    const QString text = QString::fromUtf8("<TD class=caption>\u00c4rger \u20ac</TD>");
    // The length is given explicitly and the code units are appended byte by byte, low byte first
    // here and high byte first in the big-endian copy, so the sample does not depend on the byte
    // order of the machine.
    QByteArray utf16le("\xFF\xFE", 2);
    for (const QChar c : text)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QByteArray utf16be("\xFE\xFF", 2);
    for (const QChar c : text)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    // The last file has no byte order mark and must be read as Windows-1252. The euro sign proves
    // it: byte 80 is € there but a control character in Latin-1.
    const QByteArray files[] = {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), utf16le, utf16be,
                                QByteArray("<TD class=caption>\xC4rger \x80</TD>")};
    for (const QByteArray& bytes : files) {
        EXPECT_EQ(ImportRoboformHTML(*DB, Write(QStringLiteral("r.html"), bytes), 0), 1);
    }
    auto entries = StoredEntries();
    // One distinct title after four imports means that all four encodings gave the same text; the
    // count of 4 rows below shows that each import did store its entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, QString::fromUtf8("\u00c4rger \u20ac"));
    EXPECT_EQ(Count("PassEntries"), 4);
    EXPECT_EQ(ImportRoboformHTML(*DB, Write(QStringLiteral("none.html"), QByteArray("<HTML></HTML>")), 0), 0);
    EXPECT_THROW(ImportRoboformHTML(*DB, Files.File(QStringLiteral("missing.html")), 0), EFOpenError);
}

TEST_F(PasswordImportTest, noPasswordOrAttachmentContentsReachALogLine) {
    ResetSQLLogForTesting();
    ClearActionLogForTesting();
    // The secret is escaped before it goes into the broken attachment, because a raw < or & would
    // make the XML itself malformed and the import would raise instead of reaching the Base64
    // check. The leading @@ keeps the contents invalid as Base64.
    QString document = KeePass2Document();
    // A broken attachment whose text must not be logged either.
    document.replace(QStringLiteral("@@not base64@@"),
                     QStringLiteral("@@") + PassImportSecret.toHtmlEscaped());
    ASSERT_EQ(ImportKeePassXML(*DB, Write(QStringLiteral("kp2.xml"), document)), 4);
    ASSERT_EQ(ImportRoboformHTML(*DB, Write(QStringLiteral("r.html"), RoboformPrintout()), 0), 2);
    // Both logs are searched for the KeePass password, for the attachment plain and in Base64, and
    // for the start of the decoded RoboForm password.
    for (const QString& log : {SQLLogText(), ActionLogText()}) {
        EXPECT_FALSE(log.contains(PassImportSecret));
        EXPECT_FALSE(log.contains(QString::fromLatin1(PassImportBinary)));
        EXPECT_FALSE(log.contains(QString::fromLatin1(PassImportBinary.toBase64())));
        EXPECT_FALSE(log.contains(QStringLiteral("a&b<c>")));
    }
    // Shows that the action log was really written during these imports, so the searches above did
    // not pass merely because it was empty.
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("\"broken.bin\"")));
}

} // namespace
