// The password tables of the cloud folder: their headers, the optional
// columns, the value lines of an entry and their escaping, and the match
// of a record without pair.

#include "sync/davsync/PasswordTables.h"

#include "core/utils/TextDB.h"

#include <gtest/gtest.h>

using namespace CloudSync;

namespace {

// The byte order mark is dropped before the cut at the first CR LF, since with it the line would
// differ from the header constant at its very first character.
QString FirstLine(const QByteArray& Data) {
    QString text = QString::fromUtf8(Data);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.section(QLatin1String("\r\n"), 0, 0);
}

} // namespace

TEST(PasswordTables, headersAreWrittenExactlyAndRecordsComeBack) {
    TWDPassEntry e;
    e.ID = 1234567890123LL;
    e.LastChanged = TDateTime::EncodeDate(2026, 3, 4);
    e.IsPrivate = true;
    e.Tags = QStringLiteral("a; b");
    // The password holds a semicolon and a quote, the characters that part and enclose cells, so
    // the round trip only holds if the cell survives both.
    e.FieldsHTML = JoinPassFieldLines({{801, QStringLiteral("Bank")}, {803, QStringLiteral("s3cr;t\"x")}});
    e.IconIndex = 105;
    const QByteArray entries = WriteWDPassEntries({&e});
    EXPECT_EQ(FirstLine(entries), QString::fromLatin1(PassEntriesHeader));
    // The written header has no closing separator, while the tables read in the next test do end
    // their lines with one: the reader has to take both forms.
    EXPECT_FALSE(FirstLine(entries).endsWith(u';'));
    const auto back = ReadWDPassEntries(entries);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->ID, e.ID);
    EXPECT_TRUE(back[0]->IsPrivate);
    EXPECT_EQ(back[0]->Tags, e.Tags);
    EXPECT_EQ(back[0]->FieldsHTML, e.FieldsHTML);
    EXPECT_EQ(back[0]->IconIndex, 105);
    EXPECT_EQ(back[0]->Fields, QString());

    TWDPassGroup g;
    g.ID = 7;
    g.idParent = 3;
    g.Name = QStringLiteral("Work; old");
    g.PassEntries = QStringLiteral("11,12");
    g.ReadOnly = true;
    const QByteArray groups = WriteWDPassGroups({&g});
    EXPECT_EQ(FirstLine(groups), QString::fromLatin1(PassGroupsHeader));
    const auto gb = ReadWDPassGroups(groups);
    ASSERT_EQ(gb.size(), 1u);
    EXPECT_EQ(gb[0]->Name, g.Name);
    EXPECT_EQ(gb[0]->idParent, 3);
    EXPECT_TRUE(gb[0]->ReadOnly);
    EXPECT_EQ(PassGroupMembers(*gb[0]), (QList<qint64>{11, 12}));
}

TEST(PasswordTables, optionalColumnsMayBeMissingRequiredOnesMayNot) {
    // The ID cell "x12" is no number. The row is still read, with ID 0, so a caller can't take
    // each ID for a usable one.
    const QByteArray old = "\xEF\xBB\xBFID;LastChanged;IsPrivate;Fields;\r\nx12;20260101T000000Z;1;801=T;\r\n";
    const auto rows = ReadWDPassEntries(old);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->ID, 0); // no number
    EXPECT_FALSE(rows[0]->ReadOnly);
    EXPECT_EQ(rows[0]->Tags, QString());
    EXPECT_EQ(rows[0]->IconIndex, 0);
    EXPECT_EQ(PassRecordValue(*rows[0], 801), QStringLiteral("T"));
    // IsPrivate is missing here, and the whole table is refused with ETextDBError; a missing
    // ReadOnly, Tags or IconIndex above only leaves the default.
    EXPECT_THROW(ReadWDPassEntries("\xEF\xBB\xBFID;LastChanged;Fields;\r\n1;;;\r\n"), ETextDBError);
    EXPECT_THROW(ReadWDPassGroups("\xEF\xBB\xBFID;Name;\r\n1;a;\r\n"), ETextDBError);
    // ReadOnly is the missing column here. The member list " 11 ,,x, 13 ," loses its blanks, its
    // empty parts and the "x", which leaves 11 and 13.
    const auto groups = ReadWDPassGroups(
        "\xEF\xBB\xBFID;idParent;LastChanged;Name;IsPrivate;IconIndex;Expanded;Index;PassEntries;\r\n"
        "5;0;;G;0;0;0;0; 11 ,,x, 13 ,;\r\n");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0]->ReadOnly);
    EXPECT_EQ(PassGroupMembers(*groups[0]), (QList<qint64>{11, 13}));
    // No bytes at all count as a table without rows, not as one that lacks its required columns,
    // so nothing is thrown.
    EXPECT_TRUE(ReadWDPassEntries(QByteArray()).empty());
}

TEST(PasswordTables, valuesKeepLineBreaksAndBackslashes) {
    // The last case shows why backslashes are doubled: c:\new written as it stands would be read
    // back with a line break after "c:".
    const struct {
        const char* Value;
        const char* Escaped;
        const char* Read; // line breaks come back as CR LF
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a\\b", "a\\\\b", "a\\b"},
        {"line1\r\nline2", "line1\\nline2", "line1\r\nline2"},
        {"lf\nonly", "lf\\nonly", "lf\r\nonly"},
        {"c:\\new", "c:\\\\new", "c:\\new"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapePassValue(QString::fromLatin1(c.Value)), QString::fromLatin1(c.Escaped)) << c.Value;
        EXPECT_EQ(UnescapePassValue(QString::fromLatin1(c.Escaped)), QString::fromLatin1(c.Read)) << c.Escaped;
    }
    // Reading: either case of "\n", other lone backslashes dropped.
    EXPECT_EQ(UnescapePassValue(QStringLiteral("a\\Nb\\qc\\")), QStringLiteral("a\r\nbqc"));
    // A line without "=" or with no number before it is left out; empty values are not written.
    const auto lines = SplitPassFieldLines(QStringLiteral("801=a=b\r\nnoequals\r\nx=1\r\n803="));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (QPair<qint32, QString>{801, QStringLiteral("a=b")}));
    EXPECT_EQ(lines[1].first, 803);
    EXPECT_EQ(JoinPassFieldLines({{801, QString()}, {802, QStringLiteral("u")}}), QStringLiteral("802=u"));
}

TEST(PasswordTables, aRecordMatchesByTitleAndUserNameUnescaped) {
    TWDPassEntry r;
    r.FieldsHTML = JoinPassFieldLines({{801, QStringLiteral("Share \\\\server")}, {802, QStringLiteral("ann")}});
    // The title is passed as the user sees it, with two backslashes, whatever form the stored line
    // gives them.
    EXPECT_TRUE(SamePassEntry(r, QStringLiteral("Share \\\\server"), QStringLiteral("ann")));
    // The same title with another user name is another entry; both have to agree.
    EXPECT_FALSE(SamePassEntry(r, QStringLiteral("Share \\\\server"), QStringLiteral("bob")));
    // The older plain column wins when it holds values.
    r.Fields = QStringLiteral("801=Old\r\n802=ann");
    EXPECT_TRUE(SamePassEntry(r, QStringLiteral("Old"), QStringLiteral("ann")));
    // Rich values count by their text.
    TWDPassEntry h;
    // The markup is taken off before the comparison, so <b>Bank</b> matches the plain title
    // "Bank".
    h.FieldsHTML = QStringLiteral("801=<b>Bank</b>\r\n802=me");
    EXPECT_TRUE(SamePassEntry(h, QStringLiteral("Bank"), QStringLiteral("me")));
}
