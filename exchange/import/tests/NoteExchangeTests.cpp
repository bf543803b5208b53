// Outline readers (TreePad, KeyNote) on small in-code files and damaged
// input; note import and export through the hidden editor over the
// embedded database: tab markers, Markdown check boxes, outline parents,
// mail bodies with pictures, cancel and the rollback of a failed run.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "exchange/import/NoteExchange.h"
#include "exchange/import/NoteReaders.h"
#include "testing/OutsideJudge.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ---- readers --------------------------------------------------------------------------------

struct TTPCase {
    const char* Name;
    QString File;
    QStringList Nodes;              // "level|caption|text" per node
};

// Flattens the list into one string per node so that a whole file can be compared at once. The
// level goes in by its own arg call and the two texts by one call together, so a "%3" inside a
// caption would not be taken for a placeholder.
QStringList TPNodes(const TTPNodeList& List) {
    QStringList out;
    for (qsizetype i = 0; i < List.Count(); ++i)
        out << QStringLiteral("%1|%2|%3").arg(List.Get(i)->FLevel).arg(List.Get(i)->FCaption, List.Get(i)->FText);
    return out;
}

TEST(TreePadReader, nodesLevelsAndTextsAsWritten) {
    // The end line stands here once and is filled into the cases through "%1"; arg replaces each
    // "%1" in a literal, so a file of two nodes gets both of its end lines.
    const QString end = QStringLiteral("<end node> 5P9i0s8y19Z");
    // Expected texts use "\r\n" whichever line end the file has, and a text's last line gets one
    // even where the input stops without it: "one\r\rtwo" becomes "one\r\n\r\ntwo\r\n". The NUL
    // and the lone surrogate are appended as QChar values so that they reach the reader unchanged.
    const TTPCase cases[] = {
        {"two nodes", QStringLiteral("<Treepad version 3.0>\r\n<node>\r\nA\r\n0\r\nline 1\r\n%1\r\n<node>\r\nB\r\n1\r\nx\r\n%1\r\n").arg(end),
         {QStringLiteral("0|A|line 1\r\n"), QStringLiteral("1|B|x\r\n")}},
        {"level not a number", QStringLiteral("<node>\nA\nzwei\nt\n%1\n").arg(end), {QStringLiteral("0|A|t\r\n")}},
        {"last node without end line", QStringLiteral("<node>\rA\r2\rone\r\rtwo"),
         {QStringLiteral("2|A|one\r\n\r\ntwo\r\n")}},
        {"empty lines stay", QStringLiteral("<node>\nA\n0\n\na\n\n%1\n").arg(end), {QStringLiteral("0|A|\r\na\r\n\r\n")}},
        {"caption only", QStringLiteral("<node>\nA"), {QStringLiteral("0|A|")}},
        {"marker with blanks is no marker", QStringLiteral("<node> \nA\n"), {}},
        {"negative and huge levels read as written", QStringLiteral("<node>\nA\n-5\n%1\n<node>\nB\n999999999\n%1\n").arg(end),
         {QStringLiteral("-5|A|"), QStringLiteral("999999999|B|")}},
        {"NUL and lone surrogate", QStringLiteral("<node>\nA") + QChar(0) + QChar(0xD800) + QStringLiteral("\n0\n"),
         {QStringLiteral("0|A") + QChar(0) + QChar(0xD800) + QStringLiteral("|")}},
    };
    for (const TTPCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new list for each case, so nodes of one file can't show up in the next result.
        TTPNodeList list;
        list.LoadFromText(c.File);
        EXPECT_EQ(TPNodes(list), c.Nodes);
    }
}

// Puts a note and its nodes into one string, as in "Work| [0|A|a1\r\n] [1|B|...]". A note with
// neither text nor nodes is just "M|", which lets the cases tell a note's own text from the text
// of its nodes.
QStringList KNNotes(const TKNNoteList& List) {
    QStringList out;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        const TKNNote* note = List.Get(i);
        QString s = note->FName + u'|' + note->FText;
        for (qsizetype k = 0; k < note->Count(); ++k)
            s += QStringLiteral(" [%1|%2|%3]").arg(note->Get(k)->FLevel).arg(note->Get(k)->FName, note->Get(k)->FText);
        out << s;
    }
    return out;
}

struct TKNCase {
    const char* Name;
    QString File;
    // One string per expected note in the form KNNotes builds, so an empty list means that the
    // file holds no note at all.
    QStringList Notes;
};

TEST(KeyNoteReader, notesNodesAndTheirTexts) {
    // At 300 characters it lies over the limit of 255 that the "names cut" case expects for the
    // note's name and the node's name alike.
    const QString longName(300, u'n');
    // In these files "%" or "%+" opens a note, "%-" a node and "%:" the text. A "%:" straight
    // after the note's name makes it a plain note, so later nodes are skipped until the next note.
    // A second "%-" before any "%:" goes on with the same node: LV=2 stays and ND=A gives way to
    // ND=B, hence "[2|B|t]". Of a level the first nine characters count: "0000000031" is read as
    // "000000003", which is 3.
    const TKNCase cases[] = {
        {"note with two nodes", QStringLiteral("#!GFKNT 2.0\n%+\nNN=Work\n%-\nLV=0\nND=A\n%:\na1\n%-\nLV=1\nND=B\n%:\nb1\n\nb2\n"),
         {QStringLiteral("Work| [0|A|a1\r\n] [1|B|b1\r\n\r\nb2\r\n]")}},
        {"own text before nodes ends the note", QStringLiteral("%\nNN=N\n%:\ntext\n%-\nLV=0\nND=skipped\n%:\nx\n%\nNN=M\n"),
         {QStringLiteral("N|text\r\n"), QStringLiteral("M|")}},
        {"node without its text marker takes the next one", QStringLiteral("%+\nNN=N\n%-\nLV=2\nND=A\n%-\nND=B\n%:\nt\n"),
         {QStringLiteral("N| [2|B|t\r\n]")}},
        {"names cut to 255", QStringLiteral("%\nNN=%1\n%-\nND=%1\n%:\n").arg(longName),
         {QString(255, u'n') + QStringLiteral("| [0|") + QString(255, u'n') + QStringLiteral("|]")}},
        {"level over nine characters", QStringLiteral("%\nNN=N\n%-\nLV=0000000031\n%:\n"), {QStringLiteral("N| [3||]")}},
        {"level not a number", QStringLiteral("%\nNN=N\n%-\nLV=x\n%:\n"), {QStringLiteral("N| [0||]")}},
        {"lines outside notes skipped", QStringLiteral("NN=x\n%-\n"), {}},
        {"no end of the file's last node", QStringLiteral("%\r\nNN=N\r\n%-\r\nND=A"), {QStringLiteral("N| [0|A|]")}},
    };
    for (const TKNCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TKNNoteList list;
        list.LoadFromText(c.File);
        EXPECT_EQ(KNNotes(list), c.Notes);
    }
}

TEST(NoteReaders, filesAreDecodedByTheirMarkAndMissingFilesRaise) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.hjt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral("<node>\r\nÄpfel €\r\n1\r\n");
    // The two bytes are the UTF-16 little-endian mark. The text after it is written in the
    // machine's own byte order, so mark and text agree on a little-endian machine.
    f.write("\xFF\xFE");
    // size() counts UTF-16 units of two bytes each, so the byte length is twice that.
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The file has to be closed before Load opens it by path, as written bytes may still sit in
    // QFile's buffer until then.
    f.close();
    TTPNodeList list;
    list.Load(path);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->FCaption, QStringLiteral("Äpfel €"));
    EXPECT_EQ(list.Get(0)->FLevel, 1);
    // A missing file must raise and not leave an empty list, since an empty list is also the valid
    // result of a file without nodes.
    EXPECT_THROW(list.Load(dir.filePath(QStringLiteral("gone.hjt"))), EVexaError);
    TKNNoteList notes;
    EXPECT_THROW(notes.Load(dir.filePath(QStringLiteral("gone.knt"))), EVexaError);
}

TEST(NoteReaders, aHundredMegabyteLineIsOneCaption) {
    QString text = QStringLiteral("<node>\n");
    // 50 << 20 is 52,428,800 characters, which at two bytes each take 104,857,600 bytes in the
    // string. No line end follows, so the caption has to end with the input.
    text += QString(50 << 20, u'x');
    TTPNodeList list;
    list.LoadFromText(text);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->FCaption.size(), 50 << 20);
}

// ---- import and export ----------------------------------------------------------------------

class NoteExchangeTest : public vexatest::ItemDBTest {
protected:
    // The base fixture goes first, then the texts and the status that the tests rely on. "Page"
    // comes back in the tab name "Page 1" and "Modified:" in the exported heading, so changing a
    // text here changes what those tests must expect.
    void SetUp() override {
        vexatest::ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")}, {419, QStringLiteral("Page")}, {1011, QStringLiteral("Importing")},
                      {1021, QStringLiteral("Exporting")}, {1720, QStringLiteral("Modified:")},
                      {1966, QStringLiteral("Path")}, {123, QStringLiteral("Notes")}});
        // Gives the test's thread a status entry. The cancel test looks it up with FindStatus and
        // sets its Cancel flag, so without this call it would have no entry to work on.
        ShowStatus(QStringLiteral("Test"), 1, true);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the status first, the base fixture last.
        HideStatus();
        vexatest::ItemDBTest::TearDown();
    }
    // Creates or overwrites a file in the test's folder and returns its full path. The local QFile
    // closes on return, so the bytes are on disk before the caller hands the path to an import.
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    QString Write(const QString& Name, const QByteArray& Bytes) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }
    QString Str(const QString& Sql) { return DB->ReadFieldAsString(Sql); }
    // The table's name goes into the SQL as it stands, so pass fixed names only.
    qint64 Count(const QString& Table) { return Int(QStringLiteral("select count(*) from %1").arg(Table)); }
    // Every note's title with its tabs' names and texts, in id order.
    QStringList Stored() {
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->LoadTree(Tree);
        QStringList out;
        for (qsizetype i = 0; i < notes->Count(); ++i) {
            TNote* n = notes->Get(i);
            // The tabs are loaded per note; Name and Text below are read from what this call
            // brings in.
            n->LoadTabs(true);
            QString s = n->Title();
            for (qsizetype k = 0; k < n->Tabs().Count(); ++k)
                s += QStringLiteral(" [%1: %2]").arg(n->Tabs().Get(k)->Name(), n->Tabs().Get(k)->Text().trimmed());
            out << s;
        }
        // Sorts by the finished strings, so the result does not depend on the order in which
        // LoadTree delivers the notes. A test that stores several notes has to list them in string
        // order.
        out.sort();
        return out;
    }
    // Each test gets its own fixture object and with it a new folder, which is deleted with its
    // files when the object goes.
    QTemporaryDir Dir;
};

TEST_F(NoteExchangeTest, aThreeTabNoteExportedToRtfWithTitlesComesBackWithItsTabs) {
    const qint64 id = InsertNote(QStringLiteral("Plan"));
    {
        // The list lives in a block of its own, so it is gone before the view reads the same note;
        // the view then shows what Store wrote and not objects still in memory.
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->Load(QString::number(id));
        TNote* n = notes->Get(0);
        for (const char* name : {"One", "Two", "Three"}) {
            TNoteTab* tab = n->Tabs().AddNew();
            tab->SetName(QString::fromLatin1(name));
            tab->SetText(QStringLiteral("text of ") + QString::fromLatin1(name));
        }
        n->Tabs().Store(false);
    }
    TNoteView view(*DB, false, false);
    view.Notes().Load(QString::number(id));
    view.Notes().LoadTabs(false);
    // The upper-case extension checks that export and import both know RTF by its name in any
    // case. The base name "plan" becomes the title of the imported note, which is how it differs
    // from the stored "Plan".
    const QString rtf = Dir.filePath(QStringLiteral("plan.RTF"));
    EXPECT_EQ(ExportNotes(view, rtf, true), 1);
    // Removes the source note, so Stored() below can only find what the import creates.
    Exec(QStringLiteral("delete from NOTEEDITVIEW"));
    // The list is passed by reference and changed: it goes in with paths and comes back with the
    // ids of the new notes, here one.
    QStringList files{rtf};
    EXPECT_EQ(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), 1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("plan [One: text of One] [Two: text of Two] [Three: text of Three]")});
}

TEST_F(NoteExchangeTest, tabHeadingsCarryTheMarkerOnlyForRtfNamesInAnyCase) {
    const qint64 id = InsertNote(QStringLiteral("N"));
    {
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->Load(QString::number(id));
        TNoteTab* tab = notes->Get(0)->Tabs().AddNew();
        // The tab gets a name but no text, so the export has a heading to write and nothing below
        // it.
        tab->SetName(QStringLiteral("Empty"));
        notes->Get(0)->Tabs().Store(false);
    }
    TNoteView view(*DB, false, false);
    view.Notes().Load(QString::number(id));
    view.Notes().LoadTabs(false);
    // One note goes to both formats, so a difference in the heading can only come from the file
    // name.
    const QString txt = Dir.filePath(QStringLiteral("n.txt")), rtf = Dir.filePath(QStringLiteral("n.RTF"));
    EXPECT_EQ(ExportNotes(view, txt, true), 1);
    EXPECT_EQ(ExportNotes(view, rtf, true), 1);
    QFile t(txt), r(rtf);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly) && r.open(QIODevice::ReadOnly));
    // The check below cuts the text from the tab's heading to the end. Were the heading missing,
    // indexOf would give -1 and mid the whole text, so the comparison would fail then too.
    const QString text = QString::fromUtf8(t.readAll());
    // An empty tab gives its heading and an empty paragraph only.
    EXPECT_EQ(text.mid(text.indexOf(QStringLiteral("\r\nEmpty:"))).trimmed(), QStringLiteral("Empty:")) << text.toStdString();
    // The marker belongs in RTF files only; in plain text the reader would see it as part of the
    // heading.
    EXPECT_FALSE(text.contains(NoteTabMarker));
    EXPECT_TRUE(text.contains(QStringLiteral("(Modified: "))) << text.toStdString();
    // The RTF is parsed back instead of searched as bytes, so the check does not depend on how the
    // writer escapes characters. Marker and name must come back as one item, "<|>Empty:", as the
    // loop compares whole items.
    TRVContent back;
    ASSERT_TRUE(RVLoadRtf(r.readAll(), back));
    bool marker = false;
    for (const TRVBlockData& b : back.Body)
        for (const TRVItemData& item : b.Para.Items) marker |= item.Text == QStringLiteral("<|>Empty:");
    EXPECT_TRUE(marker);
}

TEST_F(NoteExchangeTest, theFiveSaveFormatsAreChosenByTheLowerCasedExtension) {
    const qint64 id = InsertNote(QStringLiteral("Fmt"));
    {
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->Load(QString::number(id));
        // The text holds "<", ">" and "&", so the HTML case can check that they are written as
        // entities.
        notes->Get(0)->Tabs().AddNew()->SetText(QStringLiteral("body <b> & more"));
        notes->Get(0)->Tabs().Store(false);
    }
    TNoteView view(*DB, false, false);
    view.Notes().Load(QString::number(id));
    view.Notes().LoadTabs(false);
    // Start is what the file must begin with and Holds what it must contain somewhere. An empty
    // value matches any file, so it means that nothing is checked there. "PK" opens a ZIP archive,
    // which a DOCX file is.
    const struct {
        const char* Name;
        QByteArray Start;
        QByteArray Holds;
    } cases[] = {
        {"a.HTML", "", "#Note0"}, {"a.htm", "", "body &lt;b&gt; &amp; more"}, {"a.rtf", "{\\rtf1", "Note0"},
        {"a.docx", "PK", ""}, {"a.md", "", "body"}, {"a.text", "", "Fmt\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_EQ(ExportNotes(view, path, true), 1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Checked on raw bytes, since a DOCX file is binary; the failure message below is limited
        // to the first 2000 bytes.
        EXPECT_TRUE(bytes.startsWith(c.Start));
        EXPECT_TRUE(bytes.contains(c.Holds)) << bytes.left(2000).toStdString();
    }
}

TEST_F(NoteExchangeTest, markerLinesWithoutColonGiveOneTabOfTheWholeText) {
    // The export writes a tab heading as marker, name and colon. These lines lack the colon, so
    // they must not split the file and stay in the text of a single tab with the default name
    // "Page 1".
    const QString f = Write(QStringLiteral("memo.txt"), "head\r\n<|>One\r\nbody\r\n<|>Two\r\n");
    QStringList files{f};
    EXPECT_EQ(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), 1);
    const QStringList stored = Stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith(QStringLiteral("memo [Page 1: head"))) << stored[0].toStdString();
    EXPECT_TRUE(stored[0].contains(QStringLiteral("<|>Two"))) << stored[0].toStdString();
}

// Whether the note's first tab holds a check box.
bool HasCheckBox(TDB& DB, const QString& IdNote) {
    TNoteList notes(DB);
    notes.Load(IdNote);
    if (notes.Count() == 0) return false;
    notes.Get(0)->LoadTabs(true);
    TRVContent content;
    if (!RVLoadRtf(notes.Get(0)->Tabs().Get(0)->FormatedText().Data(), content)) return false;
    for (const TRVBlockData& b : content.Body)
        for (const TRVItemData& item : b.Para.Items)
            if (item.Kind == rvikHotspot) return true;
    return false;
}

TEST_F(NoteExchangeTest, markdownTaskMarkersBecomeCheckBoxesByMode) {
    const QString md = Write(QStringLiteral("tasks.md"), "- [ ] buy milk\n- [x] call\n");
    const QString txt = Write(QStringLiteral("tasks2.txt"), "- [ ] buy milk\n");
    // Text mode: read as Markdown, the markers stay text.
    QStringList files{md};
    ASSERT_EQ(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), 1);
    // files[0] is no longer the path here: the import has replaced it with the id of the new note,
    // which HasCheckBox loads.
    EXPECT_FALSE(HasCheckBox(*DB, files[0]));
    EXPECT_TRUE(Stored().join(u' ').contains(QStringLiteral("[ ] buy milk")));
    // Markdown mode: a ".txt" file too, with check boxes.
    files = QStringList{txt};
    // The last argument turns on Markdown mode, so this ".txt" file gets the treatment that its
    // name alone would not give it.
    ASSERT_EQ(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, true), 1);
    EXPECT_TRUE(HasCheckBox(*DB, files[0]));
    // As a tab of a note: check boxes, no new note, no ids handed back.
    const qint64 id = InsertNote(QStringLiteral("Host"));
    files = QStringList{md};
    // The last argument is false again, yet check boxes are expected: with nimTabs the ".md" file
    // gets them without Markdown mode. The id names the note that receives the tab.
    ASSERT_EQ(ImportNoteFiles(*DB, files, id, nimTabs, Tree, false), 1);
    EXPECT_TRUE(files.isEmpty());
    TNoteList notes(*DB);
    notes.Load(QString::number(id));
    notes.Get(0)->LoadTabs(true);
    ASSERT_EQ(notes.Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(notes.Get(0)->Tabs().Get(0)->Name(), QStringLiteral("tasks"));
    EXPECT_TRUE(HasCheckBox(*DB, QString::number(id)));
}

TEST_F(NoteExchangeTest, treePadParentsComeFromTheLastNoteOfTheLevelAbove) {
    const QString end = QStringLiteral("<end node> 5P9i0s8y19Z\n");
    // Eight nodes without text at the levels 0, 2, 1, 2, 0, 2, 999999999 and -5. The order
    // matters: D at level 2 must find C, the last note of level 1, and F must find C as well
    // although E at level 0 stands between them.
    const QString file = QStringLiteral("<node>\nA\n0\n%1<node>\nB\n2\n%1<node>\nC\n1\n%1<node>\nD\n2\n%1"
                                        "<node>\nE\n0\n%1<node>\nF\n2\n%1<node>\nG\n999999999\n%1<node>\nH\n-5\n%1")
                             .arg(end);
    EXPECT_EQ(ImportTreePadFile(*DB, Write(QStringLiteral("t.hjt"), file.toUtf8())), 8);
    // The left join keeps a note without a parent in the result, and coalesce turns its missing
    // title into "-". The title is set into the SQL between quotes, so it has to be unique in the
    // file and free of apostrophes.
    const auto parent = [this](const char* Title) {
        return Str(QStringLiteral("select coalesce(p.TITLE, '-') from NOTEEDITVIEW n left join NOTEEDITVIEW p on "
                                  "p.IDNOTE = n.IDPARENT where n.TITLE = '%1'")
                       .arg(QLatin1String(Title)));
    };
    EXPECT_EQ(parent("A"), QStringLiteral("-"));
    EXPECT_EQ(parent("B"), QStringLiteral("-"));   // no note at level 1 yet
    EXPECT_EQ(parent("C"), QStringLiteral("A"));
    EXPECT_EQ(parent("D"), QStringLiteral("C"));
    EXPECT_EQ(parent("F"), QStringLiteral("C"));   // level 1's last note, of an earlier branch
    EXPECT_EQ(parent("G"), QStringLiteral("F"));   // far past the table: its deepest entry
    EXPECT_EQ(parent("H"), QStringLiteral("-"));   // below 0 is the top
    // A file without a single node is no error: the import returns 0 and does not raise.
    EXPECT_EQ(ImportTreePadFile(*DB, Write(QStringLiteral("e.hjt"), "<Treepad>\n")), 0);
}

TEST_F(NoteExchangeTest, keyNoteNoteWithoutNodesIsOneNoteInATreeOfItsName) {
    // "Diary" has a text of its own and gives one note, "Work" gives A and B, and "Later" gives C,
    // which makes the expected 4.
    const QString f = Write(QStringLiteral("k.knt"), "%+\nNN=Diary\n%:\nDear diary\n%+\nNN=Work\n%-\nLV=0\nND=A\n%:\n"
                                                      "{\\rtf1 rich}\n%-\nLV=1\nND=B\n%:\nplain\n"
                                                      "%+\nNN=Later\n%-\nLV=1\nND=C\n%:\nc\n");
    EXPECT_EQ(ImportKeyNoteFile(*DB, f), 4);
    // A tree's first node of level 1 finds no parent in an earlier tree.
    EXPECT_EQ(Int(QStringLiteral("select IDPARENT from NOTEEDITVIEW where TITLE = 'C'")), 0);
    EXPECT_EQ(Str(QStringLiteral("select t.NAME from NOTEEDITVIEW n join NOTETREEEDITVIEW t on t.IDNOTETREE = "
                                 "n.IDNOTETREE where n.TITLE = 'Diary'")),
              QStringLiteral("Diary"));
    EXPECT_EQ(Str(QStringLiteral("select p.TITLE from NOTEEDITVIEW n join NOTEEDITVIEW p on p.IDNOTE = n.IDPARENT "
                                 "where n.TITLE = 'B'")),
              QStringLiteral("A"));
    // A's text begins with "{\rtf1" and so must be read as RTF: the stored plain text is "rich",
    // without the braces and control word. The trim takes off line ends around it.
    EXPECT_EQ(Str(QStringLiteral("select t.TEXT from NOTETABEDITVIEW t join NOTEEDITVIEW n on n.IDNOTE = t.IDNOTE "
                                 "where n.TITLE = 'A'")).trimmed(),
              QStringLiteral("rich"));
    // The notes module opens the first new tree.
    TNoteView view(*DB, false, false);
    view.Load(0);
    EXPECT_EQ(view.SelectedID(), Int(QStringLiteral("select IDNOTETREE from NOTETREEEDITVIEW where NAME = 'Diary'")));
    EXPECT_EQ(ImportKeyNoteFile(*DB, Write(QStringLiteral("e.knt"), "#!GFKNT 2.0\n")), 0);
}

TEST_F(NoteExchangeTest, damagedFilesStillBecomeNotes) {
    QByteArray garbage;
    // Gives the same bytes on each run: 7, 138, 13 and so on. As 131 is odd, 256 steps pass
    // through all 256 byte values, NUL included, and 4096 bytes repeat that 16 times.
    for (int i = 0; i < 4096; ++i) garbage += char((i * 131 + 7) & 0xFF);
    const QStringList files0{Write(QStringLiteral("bad.rtf"), "{\\rtf1{{{{\\b unclosed " + garbage),
                             Write(QStringLiteral("bad2.rtf"), garbage), Write(QStringLiteral("bad.md"), garbage),
                             Write(QStringLiteral("nul.txt"), QByteArray("a\0b\xED\xA0\x80c", 7)),
                             Write(QStringLiteral("bad.hjt"), "<node>\n" + garbage)};
    // Works on a copy because the import overwrites its list with ids, while files0 must keep the
    // paths for the TreePad import at the end.
    QStringList files = files0;
    EXPECT_EQ(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), 5);
    EXPECT_EQ(files.size(), 5);
    // "bad.rtf", "bad.md" and "bad.hjt" share the base name that becomes the title; "bad2" and
    // "nul" are the other two of the five notes.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTEEDITVIEW where TITLE = 'bad'")), 3);
    // The same ".hjt" file now goes through the TreePad reader. It opens with one "<node>" line
    // and the bytes after it form no second one, so one note is expected.
    EXPECT_EQ(ImportTreePadFile(*DB, files0.last()), 1);
}

TEST_F(NoteExchangeTest, cancelReturnsMinusOneAndStoresNothing) {
    const QString a = Write(QStringLiteral("a.txt"), "a"), b = Write(QStringLiteral("b.txt"), "b");
    const qint64 before = Count(QStringLiteral("NOTEEDITVIEW"));
    // Set before the import starts, as if the user had cancelled at once. The import must report
    // this with -1, which is distinct from 0 for nothing imported and from an exception for a
    // failure.
    FindStatus(StatusThreadID())->Cancel = true;
    QStringList files{a, b};
    EXPECT_EQ(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), -1);
    EXPECT_EQ(Count(QStringLiteral("NOTEEDITVIEW")), before);
    // A cancelled export writes no file and keeps an earlier one as it was.
    InsertNote(QStringLiteral("N"));
    TNoteView view(*DB, false, false);
    view.Notes().LoadTree(Tree);
    // Puts a file with known bytes at the target path, so the check below can tell an untouched
    // file from one that was emptied or replaced.
    const QString out = Write(QStringLiteral("x.rtf"), "earlier");
    EXPECT_EQ(ExportNotes(view, out, false), -1);
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
    FindStatus(StatusThreadID())->Cancel = false;
}

TEST_F(NoteExchangeTest, anUnreadableSecondFileRollsTheWholeRunBack) {
    // The readable file stands first in the list, so the run has a good file ahead of the one that
    // stops it, and the row counts below show whether anything of it stayed.
    const QString a = Write(QStringLiteral("a.txt"), "first");
    // A folder under a file's name: no rights let it be read as a file.
    const QString b = Dir.filePath(QStringLiteral("b.txt"));
    ASSERT_TRUE(QDir().mkdir(b));
    // Both tables are counted, since a rollback that removed the note but left its tabs would go
    // unseen in the notes alone.
    const qint64 notes = Count(QStringLiteral("NOTEEDITVIEW")), tabs = Count(QStringLiteral("NOTETABEDITVIEW"));
    QStringList files{a, b};
    EXPECT_THROW(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), EVexaError);
    // The failed run must also end its own transaction; one left open would hold whatever the next
    // calls write.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Count(QStringLiteral("NOTEEDITVIEW")), notes);
    EXPECT_EQ(Count(QStringLiteral("NOTETABEDITVIEW")), tabs);
    // A missing file stops the run the same way.
    files = QStringList{a, Dir.filePath(QStringLiteral("gone.rtf"))};
    EXPECT_THROW(ImportNoteFiles(*DB, files, 0, nimNewNotes, Tree, false), EVexaError);
    EXPECT_EQ(Count(QStringLiteral("NOTEEDITVIEW")), notes);
}

// Encodes a small picture of one colour as PNG in memory. The same colour gives the same bytes
// again, which lets the mail test compare an attachment with a second call instead of keeping the
// first result.
QByteArray PictureBytes(QColor Color) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(NoteExchangeTest, mailBodyPicturesBecomeAttachmentsTheBodyRefersTo) {
    const qint64 id = InsertNote(QStringLiteral("Pics"));
    qint64 pictures = 0;
    {
        TRVContent content;
        // Red comes first and blue second, each in a block of its own; the attachments are
        // expected in the same order.
        for (QColor c : {QColor(Qt::red), QColor(Qt::blue)}) {
            TRVBlockData block;
            TRVItemData pic;
            ASSERT_TRUE(RVPictureItem(PictureBytes(c), pic));
            block.Para.Items.push_back(pic);
            content.Body.push_back(block);
        }
        const QByteArray rtf = RVSaveRtf(content);
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->Load(QString::number(id));
        TNoteTab* tab = notes->Get(0)->Tabs().AddNew();
        // The RTF goes straight into the tab's formatted text, as SetText would take plain text
        // and could not carry the pictures.
        tab->FormatedText().Write(rtf.constData(), rtf.size());
        TNoteTab* other = notes->Get(0)->Tabs().AddNew();
        other->SetText(QStringLiteral("not this page"));
        notes->Get(0)->Tabs().Store(false);
        // The id is read after Store and kept outside the block, because the single-page call
        // further down names the page by it.
        pictures = tab->idItem();
    }
    TAttachmentList attachments(*DB, 0);
    // The empty third argument names no page, so the body takes in both tabs. The pictures go into
    // the attachment list that is passed in.
    const QString body = NotesToMailBody(*DB, QString::number(id), QString(), true, attachments, true);
    ASSERT_EQ(attachments.Count(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        TAttachment* att = attachments.Get(i);
        EXPECT_EQ(att->CID, QStringLiteral("cid:") + QString::number(i + 1));
        // The id is searched with its quotes, so it must be a whole attribute value: "cid:1" would
        // not be found inside "cid:10".
        EXPECT_TRUE(body.contains(QStringLiteral("\"") + att->CID + u'"')) << body.toStdString();
        // The bytes must equal the original PNG, so the picture may not be encoded anew on its way
        // through RTF, database and mail body.
        EXPECT_EQ(att->GetDataStream().Data(), PictureBytes(i == 0 ? QColor(Qt::red) : QColor(Qt::blue)));
    }
    EXPECT_TRUE(body.contains(QStringLiteral("Pics")));
    EXPECT_TRUE(body.contains(QStringLiteral("not this page")));

    // One page only, as the editor sends it: an HTML parser finds its two
    // pictures under the parts' content ids and nothing of the other page.
    TAttachmentList page(*DB, 0);
    const QString pageBody = NotesToMailBody(*DB, QString::number(id), QString::number(pictures), true, page, false);
    const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(QStringLiteral(R"(
import html5lib, json, sys
doc = html5lib.parse(sys.stdin.read(), namespaceHTMLElements=False)
print(json.dumps({'src': [i.get('src') for i in doc.iter('img')], 'text': ''.join(doc.itertext())}))
)"),
                                                                   {}, pageBody.toUtf8());
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    const QJsonObject parsed = QJsonDocument::fromJson(judged.Out).object();
    QStringList cids;
    for (qsizetype i = 0; i < page.Count(); ++i) cids << page.Get(i)->CID;
    // Compares both lists in order: the sources of the images as they follow in the page, and the
    // content ids of the attachments.
    EXPECT_EQ(parsed.value(QStringLiteral("src")).toVariant().toStringList(), cids);
    EXPECT_EQ(cids.size(), 2);
    EXPECT_TRUE(parsed.value(QStringLiteral("text")).toString().contains(QStringLiteral("Pics")));
    EXPECT_FALSE(parsed.value(QStringLiteral("text")).toString().contains(QStringLiteral("not this page")));
}

} // namespace

// What a user sends on: the HTML page is read by html5lib (the parser of
// browsers' rules) and the DOCX file by Python's own ZIP and XML readers,
// each with the texts of every tab in their order.
TEST_F(NoteExchangeTest, exportedPagesAndDocumentsAreReadByOutsideParsersWithTheirTexts) {
    // The title holds "&", "<" and ">", which HTML and the XML inside a DOCX file must both
    // escape; unescaped, "<plans>" would be read as a tag and vanish from the text.
    const qint64 id = InsertNote(QStringLiteral("Trip & <plans>"));
    {
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->Load(QString::number(id));
        TNote* n = notes->Get(0);
        // The texts add quotes, letters outside ASCII and a line break, which is why they are read
        // with fromUtf8 below.
        const std::pair<const char*, const char*> tabs[] = {{"Route", "Berlin \"via\" Köln <A1>"},
                                                             {"Costs", "Fuel & food: 120 €\nsecond line"}};
        for (const auto& [name, text] : tabs) {
            TNoteTab* tab = n->Tabs().AddNew();
            tab->SetName(QString::fromUtf8(name));
            tab->SetText(QString::fromUtf8(text));
        }
        n->Tabs().Store(false);
    }
    TNoteView view(*DB, false, false);
    view.Notes().Load(QString::number(id));
    view.Notes().LoadTabs(false);
    const QString html = Dir.filePath(QStringLiteral("trip.html")), docx = Dir.filePath(QStringLiteral("trip.docx"));
    ASSERT_EQ(ExportNotes(view, html, true), 1);
    ASSERT_EQ(ExportNotes(view, docx, true), 1);
    // The script gets the HTML path as its first argument and the DOCX path as its second. It
    // prints a line with "error" or "missing" for each problem and one line of text per file,
    // starting with "HTML" or "DOCX". Runs of white space become one blank, so line breaks and
    // indents in the files don't matter.
    const QString script = QStringLiteral(R"PY(
import sys, zipfile, html5lib
import xml.etree.ElementTree as ET
parser = html5lib.HTMLParser(strict=False, namespaceHTMLElements=False)
page = parser.parse(open(sys.argv[1], 'rb').read())
for pos, code, vars in parser.errors:
    # The page is XHTML: its XML declaration is the one thing an HTML
    # parser passes over as a bogus comment.
    if pos == (1, 1) and code == 'expected-tag-name-but-got-question-mark': continue
    print('html error', pos, code, vars)
print('HTML', ' '.join(''.join(page.find('body').itertext()).split()))
z = zipfile.ZipFile(sys.argv[2])
bad = z.testzip()
if bad: print('zip error', bad)
names = z.namelist()
for need in ('[Content_Types].xml', '_rels/.rels', 'word/document.xml'):
    if need not in names: print('missing', need)
for name in names:
    if name.endswith('.xml') or name.endswith('.rels'):
        try: ET.fromstring(z.read(name))
        except ET.ParseError as e: print('xml error', name, e)
w = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
doc = ET.fromstring(z.read('word/document.xml'))
paras = [''.join(t.text or '' for t in p.iter(w + 't')) for p in doc.iter(w + 'p')]
print('DOCX', ' '.join(' '.join(paras).split()))
)PY");
    const vexatest::TJudgeResult r = vexatest::RunPythonJudge(script, {html, docx});
    ASSERT_TRUE(r.Ok()) << r.Describe().toStdString();
    const QString out = QString::fromUtf8(r.Out);
    // Searches the whole output, texts included, so the note's own texts must not contain the
    // words "error" or "missing".
    EXPECT_FALSE(out.contains(QLatin1String("error")) || out.contains(QLatin1String("missing"))) << out.toStdString();
    // Both stay empty when the script prints no such line, and then every part below is reported
    // as not found.
    QString html5, word;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("HTML "))) html5 = line.mid(5);
        if (line.startsWith(QLatin1String("DOCX "))) word = line.mid(5);
    }
    for (const QString& text : {html5, word}) {
        SCOPED_TRACE(text.toStdString());
        // Each part is searched from where the last one was found, so the parts must come in this
        // order. After a miss the position stays, and the remaining parts are still checked.
        qsizetype at = 0;
        for (const char* part : {"Trip & <plans>", "Route", "Berlin \"via\" Köln <A1>", "Costs", "Fuel & food: 120 €",
                                 "second line"}) {
            const qsizetype found = text.indexOf(QString::fromUtf8(part), at);
            EXPECT_GE(found, 0) << part;
            if (found >= 0) at = found;
        }
    }
}
