// Mass mail projects: their key lines, and saving and opening them as
// templates with attachments on an embedded database.

#include "exchange/reports/massmail/MassMailProject.h"

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Attachment.h"
#include "core/items/Template.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"

#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The whole text is compared, so key order, the CRLF between lines and the missing break after the
// last line all count. Sender, EMailField and PlainText are still at their defaults here and get
// no line. The CRLF inside Body is written as &crlf;, which keeps Body on one line, while the
// plain & in the subject stays as it is.
TEST(MassMailProjectText, linesFollowTheKeyOrderAndLeaveEmptyValuesOut) {
    TMassMailProject p;
    p.Contacts = QStringLiteral("12,7,40");
    p.NameFormat = QStringLiteral("<First name> <Last name>");
    p.Subject = QStringLiteral("News & more");
    p.Body = QStringLiteral("<div>a</div>\r\n<div>b</div>");
    EXPECT_EQ(MassMailProjectText(p), QStringLiteral("Contacts=12,7,40\r\nName=<First name> <Last name>\r\n"
                                                     "Subject=News & more\r\nBody=<div>a</div>&crlf;<div>b</div>"));
    // With these set, Sender comes before Name, EMailField follows Name and PlainText sits just
    // before Body. The emptied contact list loses its line altogether instead of leaving
    // "Contacts=" behind.
    p.idSender = 5;
    p.idEMailField = 21;
    p.PlainText = true;
    p.Contacts.clear();
    EXPECT_EQ(MassMailProjectText(p),
              QStringLiteral("Sender=5\r\nName=<First name> <Last name>\r\nEMailField=21\r\nSubject=News & more\r\n"
                             "PlainText=true\r\nBody=<div>a</div>&crlf;<div>b</div>"));
    // A project at its defaults has nothing to write, so its text is empty.
    EXPECT_EQ(MassMailProjectText(TMassMailProject()), QString());
}

// Parsing has no failure result: whatever can't be read falls back to the field's default, and the
// other lines still count.
TEST(MassMailProjectText, storedTextsWithMissingKeysOrBadValuesReadWithDefaults) {
    // One stored text and the project expected from it. A 0, an empty string or false stands for
    // the default of a key that is missing or unreadable.
    struct Case {
        const char* Text;
        const char* Contacts;
        qint64 idSender;
        const char* Name;
        qint32 idEMailField;
        const char* Subject;
        bool PlainText;
        const char* Body;
    };
    // A line splits at its first "=", so "Name=<A>=<B>" gives "<A>=<B>". The list "5, x,,7,-3"
    // drops "x" and the gap and becomes "5,7,-3", and " 9 " is trimmed to 9. A bare \n also ends a
    // line, and "PlainText=1" counts as true. Of two Subject lines the first wins, and 99999999999
    // does not fit 32 bits, so the field id becomes 0.
    const Case Cases[] = {
        {"", "", 0, "", 0, "", false, ""},
        {"Subject=Hi", "", 0, "", 0, "Hi", false, ""},
        {"Sender=abc\r\nEMailField=x1\r\nName=<A>=<B>", "", 0, "<A>=<B>", 0, "", false, ""},
        {"Contacts=5, x,,7,-3\nSender= 9 \nEMailField=21\nPlainText=1", "5,7,-3", 9, "", 21, "", true, ""},
        {"garbage\r\n=lost\r\nBody=a&crlf;b&crlf;\r\nUnknown=1\r\nSubject=S", "", 0, "", 0, "S", false, "a\r\nb\r\n"},
        {"Subject=first\r\nSubject=second\r\nEMailField=99999999999", "", 0, "", 0, "first", false, ""},
    };
    for (const Case& c : Cases) {
        const TMassMailProject p = ParseMassMailProject(QString::fromUtf8(c.Text));
        // Names the text being parsed in a failure message, since the cases share the same
        // expectations.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(p.Contacts, QString::fromUtf8(c.Contacts));
        EXPECT_EQ(p.idSender, c.idSender);
        EXPECT_EQ(p.NameFormat, QString::fromUtf8(c.Name));
        EXPECT_EQ(p.idEMailField, c.idEMailField);
        EXPECT_EQ(p.Subject, QString::fromUtf8(c.Subject));
        EXPECT_EQ(p.PlainText, c.PlainText);
        EXPECT_EQ(p.Body, QString::fromUtf8(c.Body));
    }
    // A line break inside a one-line value does not start a line of its own.
    TMassMailProject broken;
    // Written out unescaped, this subject would read back as "a" plus a separate Body line. The
    // round trip keeps it whole, but the lone \n returns as \r\n, so line breaks are normalised
    // and not preserved byte for byte.
    broken.Subject = QStringLiteral("a\nBody=b");
    EXPECT_EQ(ParseMassMailProject(MassMailProjectText(broken)).Subject, QStringLiteral("a\r\nBody=b"));
    EXPECT_TRUE(ParseMassMailProject(MassMailProjectText(broken)).Body.isEmpty());
}

// Fixture over the embedded database of the schema tests. Its helpers read stored state through
// new lists, so the expectations check what reached the database and not what a test still holds
// in memory.
class MassMailProjectTest : public vexatest::SchemaTest {
protected:
    // The base class comes first because it provides the database. Text 8579 is the word that the
    // proposed names are built from, as in "Project 1".
    void SetUp() override {
        SchemaTest::SetUp();
        SetLangTexts({{8579, QStringLiteral("Project")}});
    }
    // Undoes SetUp in reverse order, so the texts do not carry over into other tests.
    void TearDown() override {
        ClearLangTexts();
        SchemaTest::TearDown();
    }
    // Parent id for attachments of a window that belong to no stored item yet. Being the negated
    // user id, it stays apart from template ids, which are positive. The cast comes before the
    // minus so that the negation is done in 64 bits.
    qint64 Parked() const { return -qint64(DB->UserID()); }
    // Adds the file in memory; it reaches the database when the list is stored or a project is
    // saved from it.
    void AddFile(TAttachmentList& List, const QString& Name, const QString& Contents) {
        TAttachment* a = List.AddNew();
        a->SetFileName(Name);
        a->SetAsString(Contents);
    }
    // File name and contents of the stored attachments under Parent, by name.
    QMap<QString, QString> StoredFiles(qint64 Parent) {
        // A new list per call means that unsaved changes in a test's own list are not seen. Two
        // files of the same name would collapse into one map entry, so a test that cares about
        // duplicates has to check a count as well.
        TAttachmentList list(*DB, Parent);
        list.Load(true);
        QMap<QString, QString> result;
        for (qsizetype i = 0; i < list.Count(); ++i) result.insert(list.Get(i)->FileName(), list.Get(i)->AsString());
        return result;
    }
    // The names come in load order, so a test comparing them sorts them first.
    QStringList ProjectNames() {
        TTemplateList list(*DB);
        list.Load(ttNewsletterProject);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->Name();
        return names;
    }
};

// Runs the full cycle for an HTML and a plain text project: save, inspect the stored template,
// open into a panel, then drop the panel's files.
TEST_F(MassMailProjectTest, savedProjectsOpenWithEveryValueAndCopiesOfTheirAttachments) {
    TMassMailProject html;
    html.Contacts = QStringLiteral("101,102,9001");
    html.idSender = 44;
    html.NameFormat = QStringLiteral("<First name> <Last name>");
    html.idEMailField = 21;
    html.Subject = QStringLiteral("Summer news");
    // The source as typed: irregular spacing, entities, blank lines.
    html.Body = QStringLiteral("<div  style=\"COLOR:red\">Dear &lt;First name&gt;,</div>\r\n\r\n  <p>a&amp;b</p>\r\n");
    // The copy differs in PlainText and Body alone, so both passes share the other expected
    // values.
    TMassMailProject plain = html;
    plain.PlainText = true;
    plain.Body = QStringLiteral("<div style=\"FONT-SIZE:small\">line 1<br>line 2</div>");

    for (const TMassMailProject& project : {html, plain}) {
        SCOPED_TRACE(project.PlainText ? "plain text" : "HTML");
        TAttachmentList panel(*DB, Parked());
        AddFile(panel, QStringLiteral("agenda.txt"), QStringLiteral("Agenda"));
        // Storing between the two AddFile calls leaves one file in the database and one in memory.
        // Saving has to copy both kinds into the project.
        panel.Store(false);
        AddFile(panel, QStringLiteral("unstored.txt"), QStringLiteral("not yet stored"));
        const QString name = project.PlainText ? QStringLiteral("Plain") : QStringLiteral("Rich");
        const qint64 id = SaveMassMailProject(*DB, name, project, panel);
        ASSERT_GT(id, 0);

        TTemplateList stored(*DB);
        stored.Load(qint32(id));
        ASSERT_EQ(stored.Count(), 1);
        EXPECT_EQ(stored.Get(0)->TemplateType(), ttNewsletterProject);
        EXPECT_EQ(stored.Get(0)->Name(), name);
        // The template holds one list entry per key line, and joining them with CRLF gives exactly
        // the text of the project.
        EXPECT_EQ(stored.Get(0)->Text().join(QStringLiteral("\r\n")), MassMailProjectText(project));
        // Body is the last entry even though the HTML body contains line breaks, which shows that
        // they were escaped before the text was split into lines.
        EXPECT_TRUE(stored.Get(0)->Text().last().startsWith(QStringLiteral("Body=")));
        EXPECT_EQ(project.PlainText, stored.Get(0)->Text().contains(QStringLiteral("PlainText=true")));
        const QMap<QString, QString> files = {{QStringLiteral("agenda.txt"), QStringLiteral("Agenda")},
                                              {QStringLiteral("unstored.txt"), QStringLiteral("not yet stored")}};
        EXPECT_EQ(StoredFiles(id), files);

        // The window's panel, holding something else, gets the project's files.
        TAttachmentList reopened(*DB, Parked());
        // Loads what is parked now, at least the agenda.txt stored above, so that opening the
        // project has earlier files to replace.
        reopened.Load(false);
        TMassMailProject read;
        ASSERT_TRUE(LoadMassMailProject(*DB, id, read, reopened, Parked()));
        EXPECT_EQ(read.Contacts, project.Contacts);
        EXPECT_EQ(read.idSender, project.idSender);
        EXPECT_EQ(read.NameFormat, project.NameFormat);
        EXPECT_EQ(read.idEMailField, project.idEMailField);
        EXPECT_EQ(read.Subject, project.Subject);
        EXPECT_EQ(read.PlainText, project.PlainText);
        EXPECT_EQ(read.Body, project.Body);
        EXPECT_EQ(StoredFiles(Parked()), files);
        // The count backs up the map comparison above: files added to the old ones instead of
        // replacing them would give more than 2, even under equal names.
        EXPECT_EQ(reopened.Count(), 2);
        // The list in memory must match the database too, with entries already stored and the same
        // contents as the project's files.
        for (qsizetype i = 0; i < reopened.Count(); ++i) {
            EXPECT_TRUE(reopened.Get(i)->IsStored());
            EXPECT_EQ(StoredFiles(id).value(reopened.Get(i)->FileName()), reopened.Get(i)->AsString());
        }
        // The copies are the panel's own: the project's stay when they go.
        DeleteTempAttachments(*DB);
        EXPECT_EQ(StoredFiles(id), files);
    }
    // One project per pass, since "Rich" and "Plain" are different names and neither save replaces
    // the other.
    EXPECT_EQ(ProjectNames().size(), 2);
}

// Saving under a taken name replaces the old project, including its attachments, and leaves
// projects of other names alone.
TEST_F(MassMailProjectTest, savingUnderATakenNameLeavesOneProjectWithTheNewContent) {
    TMassMailProject first;
    first.Subject = QStringLiteral("Old");
    TAttachmentList panel(*DB, Parked());
    AddFile(panel, QStringLiteral("old.txt"), QStringLiteral("old"));
    const qint64 oldID = SaveMassMailProject(*DB, QStringLiteral("Weekly"), first, panel);
    // A second project from the same panel, to show that replacing "Weekly" later does not touch
    // it.
    SaveMassMailProject(*DB, QStringLiteral("Other"), first, panel);
    ASSERT_TRUE(MassMailProjectExists(*DB, QStringLiteral("Weekly")));
    // Names are compared with their case, so "weekly" would be a project of its own.
    EXPECT_FALSE(MassMailProjectExists(*DB, QStringLiteral("weekly")));

    TMassMailProject second;
    second.Subject = QStringLiteral("New");
    TAttachmentList newPanel(*DB, Parked());
    AddFile(newPanel, QStringLiteral("new.txt"), QStringLiteral("new"));
    const qint64 newID = SaveMassMailProject(*DB, QStringLiteral("Weekly"), second, newPanel);
    // The replacement gets a new id. An id kept from before the save no longer opens anything, as
    // the failing load of oldID below shows.
    EXPECT_NE(newID, oldID);
    QStringList names = ProjectNames();
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Other"), QStringLiteral("Weekly")}));
    TMassMailProject read;
    TAttachmentList opened(*DB, Parked());
    EXPECT_FALSE(LoadMassMailProject(*DB, oldID, read, opened, Parked()));
    ASSERT_TRUE(LoadMassMailProject(*DB, newID, read, opened, Parked()));
    EXPECT_EQ(read.Subject, QStringLiteral("New"));
    EXPECT_EQ(StoredFiles(newID), (QMap<QString, QString>{{QStringLiteral("new.txt"), QStringLiteral("new")}}));
    // The old attachments must go with their template, or they would stay stored under an id that
    // no project has.
    EXPECT_TRUE(StoredFiles(oldID).isEmpty());
    // An empty name is refused with an exception and not with a result of 0.
    EXPECT_THROW(SaveMassMailProject(*DB, QString(), second, newPanel), EVexaError);
}

// Covers the two outcomes of opening: a refusal that changes nothing, and a damaged project that
// opens with whatever can be read.
TEST_F(MassMailProjectTest, damagedOrMissingProjectsOpenWithFallbacksOrNotAtAll) {
    TTemplateList list(*DB);
    TTemplate* damaged = list.AddNew();
    damaged->SetTemplateType(ttNewsletterProject);
    damaged->SetName(QStringLiteral("Damaged"));
    damaged->SetText({QStringLiteral("Contacts=77777,abc,88888"), QStringLiteral("Sender=none"),
                      QStringLiteral("EMailField=4x"), QStringLiteral("Subject=Kept"), QStringLiteral("noise")});
    // This template exists but has another type, so the first refusal below must come from a check
    // of the type.
    TTemplate* other = list.AddNew();
    other->SetTemplateType(ttCannedResponse);
    other->SetName(QStringLiteral("Reply"));
    // Both templates are stored before their ids are used in the loads below.
    list.Store(false);

    TAttachmentList panel(*DB, Parked());
    AddFile(panel, QStringLiteral("panel.txt"), QStringLiteral("panel"));
    panel.Store(false);
    TMassMailProject read;
    // A marker value: a refused load must leave the project passed in, and the panel's files, as
    // they were.
    read.Subject = QStringLiteral("untouched");
    EXPECT_FALSE(LoadMassMailProject(*DB, other->idTemplate(), read, panel, Parked()));
    EXPECT_FALSE(LoadMassMailProject(*DB, 0, read, panel, Parked()));
    // 2^40 is 1099511627776, beyond the 32-bit range of template ids, and its low 32 bits are all
    // zero. It has to be refused as a missing project.
    EXPECT_FALSE(LoadMassMailProject(*DB, qint64(1) << 40, read, panel, Parked()));
    EXPECT_EQ(read.Subject, QStringLiteral("untouched"));
    EXPECT_EQ(StoredFiles(Parked()).keys(), QStringList({QStringLiteral("panel.txt")}));

    ASSERT_TRUE(LoadMassMailProject(*DB, damaged->idTemplate(), read, panel, Parked()));
    // Ids of items deleted since stay for the window to drop when it loads them.
    EXPECT_EQ(read.Contacts, QStringLiteral("77777,88888"));
    // "none" is no number and "4x" is not read as 4: a value that is not a number as a whole gives
    // 0.
    EXPECT_EQ(read.idSender, 0);
    EXPECT_EQ(read.idEMailField, 0);
    // The marker "untouched" is overwritten, so a successful load replaces earlier content of the
    // project passed in.
    EXPECT_EQ(read.Subject, QStringLiteral("Kept"));
    EXPECT_TRUE(read.NameFormat.isEmpty());
    EXPECT_FALSE(read.PlainText);
    // The project had no attachments: the panel's are gone, in memory and stored.
    EXPECT_EQ(panel.Count(), 0);
    EXPECT_TRUE(StoredFiles(Parked()).isEmpty());
}

// An open project proposes its own name, so saving again replaces it; otherwise the lowest unused
// number is taken.
TEST_F(MassMailProjectTest, proposedNamesAreTheOpenProjectsOrTheFirstFreeNumber) {
    EXPECT_EQ(ProposeMassMailProjectName(*DB, 0), QStringLiteral("Project 1"));
    // An empty list serves projects without attachments and can be passed to several saves.
    TAttachmentList none(*DB, Parked());
    const qint64 one = SaveMassMailProject(*DB, QStringLiteral("Project 1"), TMassMailProject(), none);
    SaveMassMailProject(*DB, QStringLiteral("Project 3"), TMassMailProject(), none);
    // Numbers 1 and 3 are taken, so the gap at 2 is filled instead of going on to 4.
    EXPECT_EQ(ProposeMassMailProjectName(*DB, 0), QStringLiteral("Project 2"));
    // An id that matches no project is treated like 0, as if none were open.
    EXPECT_EQ(ProposeMassMailProjectName(*DB, 987654), QStringLiteral("Project 2"));
    EXPECT_EQ(ProposeMassMailProjectName(*DB, one), QStringLiteral("Project 1"));
}

} // namespace
