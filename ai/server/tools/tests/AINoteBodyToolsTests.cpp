// get_note and create_note: the page bodies cross as Markdown, converted in
// hidden editors on the user-interface thread (the test's own thread).
#include "AINoteToolFixture.h"

#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVNative.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <QBuffer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Adds to the note fixture what page bodies need: the tools that write notes, and a main form for
// the hidden editors. The base is set up first, since the catalog is then added to, and is taken
// down last.
class AINoteBodyToolsTest : public AINoteToolsTest {
protected:
    void SetUp() override {
        AINoteToolsTest::SetUp();
        AIToolNoteWriteAdd(*Catalog, {});
        SetMainForm(&Main);
    }
    void TearDown() override {
        // Cleared while Main still exists, so nothing can reach the widget through a stale pointer
        // during the rest of the clean-up.
        SetMainForm(nullptr);
        AINoteToolsTest::TearDown();
    }

    // Gives a note's only page formatted text in the native format: a line
    // with a picture and a line with a check box.
    void FormatFirstPage(qint64 IdNote) {
        // Goes through the program's own note classes instead of SQL, so the page is stored the
        // way the program stores it. The note must already have a page, because Get(0) takes the
        // first one.
        TNoteList L(*DB);
        L.Load(QString::number(IdNote));
        TNote* N = static_cast<TNote*>(L.FindItem(IdNote));
        // ASSERT_TRUE needs a function that returns void, and a failure leaves this function, not
        // the test that called it.
        ASSERT_TRUE(N);
        N->LoadTabs(true);
        TNoteTab* Page = N->Tabs().Get(0);
        TRVContent C;
        C.Style.TextStyles.emplace_back();
        C.Style.ParaStyles.emplace_back();
        TRVBlockData First, Second;
        TRVItemData Text;
        Text.Text = QStringLiteral("Photo: ");
        First.Para.Items.push_back(Text);
        TRVItemData Pic;
        Pic.Kind = rvikPicture;
        QImage Img(4, 4, QImage::Format_ARGB32);
        Img.fill(Qt::blue);
        // The buffer writes straight into the picture's data, so the image has to be saved before
        // the item is copied into the paragraph; a later save would not reach the copy.
        QBuffer B(&Pic.Picture.Data);
        B.open(QIODevice::WriteOnly);
        Img.save(&B, "PNG");
        First.Para.Items.push_back(Pic);
        Second.Para.Items.push_back(CheckBoxItemData(false, 0));
        // The same item can be used again with a new text, because the first line already holds a
        // copy of its own.
        Text.Text = QStringLiteral("call back");
        Second.Para.Items.push_back(Text);
        C.Body = {First, Second};
        const QByteArray Data = RVSaveNative(C);
        // The old bytes are cleared first, so that none remain behind a shorter new body. The
        // position then goes back to the start, and the page is marked as modified before its list
        // is stored.
        Page->FormatedText().Clear();
        Page->FormatedText().Write(Data.constData(), Data.size());
        Page->FormatedText().SetPosition(0);
        Page->SetModified(true);
        N->Tabs().Store(false);
    }
    QJsonObject Note(qint64 Id) { return Result("get_note", {{"id", QString::number(Id)}}); }
    // Counts the notes of all trees, so a note that a refused call left anywhere would show.
    qint64 Notes() { return Int(QStringLiteral("select count(*) from NOTES")); }

    QWidget Main;
};

} // namespace

TEST_F(AINoteBodyToolsTest, aNoteOfSeveralPagesGivesOneSectionPerPage) {
    // Pages of one index go by caption.
    const qint64 Id = NewNote(Work, "Trip", {{"Plan", "flights"}, {"", "no caption"}, {"  Costs\t ", ""}},
                              TDateTime::Encode(2030, 1, 1));
    // Written with SQL to get an untidy list into the row: the blanks are trimmed and the empty
    // entry between the commas is dropped, which leaves "travel" and "2030".
    Exec(QStringLiteral("update NOTES set TAGS = ' travel, ,2030 ' where IDNOTE = %1").arg(Id));
    const QJsonObject R = Note(Id);
    EXPECT_EQ(R.value("id").toString(), QString::number(Id));
    EXPECT_EQ(R.value("title").toString(), "Trip");
    // A page without a caption still gets its bare "##", so the page limits stay visible, and a
    // page without text gives just its heading. One blank line stands between the parts.
    EXPECT_EQ(R.value("body").toString(), "##\n\nno caption\n\n## Costs\n\n## Plan\n\nflights");
    EXPECT_EQ(R.value("tree_name").toString(), "Work");
    EXPECT_EQ(Strings(R.value("tags")), (QStringList{"travel", "2030"}));
    EXPECT_TRUE(R.contains("last_changed"));
    // Every page that went into the body is among the returned ids.
    for (const char* Text : {"flights", "no caption"})
        EXPECT_TRUE(JournalLines().last().contains(QString::number(PageOf(Id, Text)))) << Text;

    const qint64 One = NewNote(Work, "Single", {{"Only", "see vexa://Home/notes/12\r\nnext line  "}},
                               TDateTime::Encode(2030, 1, 1));
    // One page: no heading; program links without the database's name.
    const QString Body = Note(One).value("body").toString();
    EXPECT_FALSE(Body.startsWith("#")) << Body.toStdString();
    EXPECT_TRUE(Body.contains("vexa://notes/12")) << Body.toStdString();
    EXPECT_FALSE(Body.contains("Home")) << Body.toStdString();
    EXPECT_FALSE(Body.contains('\r')) << Body.toStdString();
    EXPECT_TRUE(Body.endsWith("next line")) << Body.toStdString();
    EXPECT_TRUE(Strings(Note(One).value("tags")).isEmpty());
}

TEST_F(AINoteBodyToolsTest, aFormattedPageComesWithPlaceholderAndTaskMarker) {
    // The plain text has neither an image nor a box, so the placeholder and the "[ ]" checked
    // below can come only from the formatted body.
    const qint64 Id = NewNote(Work, "Shot", {{"", "Photo:\r\ncall back"}}, TDateTime::Encode(2030, 1, 1));
    FormatFirstPage(Id);
    const QString Body = Note(Id).value("body").toString();
    EXPECT_TRUE(Body.contains("Photo: ![Image](<>)")) << Body.toStdString();
    EXPECT_TRUE(Body.contains("[ ] call back")) << Body.toStdString();
}

TEST_F(AINoteBodyToolsTest, aLongNoteIsCutAndItsLaterPagesAreNotConverted) {
    const QString Long(30000, u'a');
    // Page A has 30,000 characters and page B 30,001, so together they pass the limit of 50,000
    // and the cut falls inside B. Page C isn't needed any more, which shows by its id missing from
    // the journal line.
    const qint64 Id = NewNote(Work, "Long", {{"A", Long}, {"B", Long + u'b'}, {"C", "the tail"}},
                              TDateTime::Encode(2030, 1, 1));
    const QJsonObject R = Note(Id);
    EXPECT_TRUE(R.value("truncated").toBool());
    EXPECT_EQ(R.value("body").toString().size(), 50000);
    EXPECT_FALSE(JournalLines().last().contains(QString::number(PageOf(Id, "the tail"))));
}

TEST_F(AINoteBodyToolsTest, unseenOrMissingNotesAreNotFound) {
    // A note in a tree this user can't see gets the same answer as an id that doesn't exist, so
    // the reply doesn't give away that the note is there.
    const qint32 Private = InsertTree("Private", 1, 1);
    const qint64 Secret = NewNote(Private, "Secret", {{"", "x"}}, TDateTime::Encode(2030, 1, 1));
    for (const QString& Id : {QString::number(Secret), QStringLiteral("999999")})
        EXPECT_EQ(ErrorOf(Call("get_note", {{"id", Id}})), "not_found No such note.") << Id.toStdString();
}

TEST_F(AINoteBodyToolsTest, createNoteWritesOnePageFromMarkdown) {
    // No tree is named, and the note lands in Work. The body mixes what is kept, such as task
    // markers and a link without a database name, with a link into another database, which must
    // lose its target.
    const QJsonObject R = Result(
        "create_note", {{"title", "Shopping"},
                        {"body", "# Today\n\n- [ ] milk\n- [x] bread\n\nSee [the plan](vexa://notes/12/5) and "
                                 "[elsewhere](vexa://Other/notes/3)."}});
    const QJsonObject N = R.value("note").toObject();
    const qint64 Id = N.value("id").toString().toLongLong();
    ASSERT_GT(Id, 0);
    EXPECT_EQ(N.value("title").toString(), "Shopping");
    EXPECT_EQ(N.value("tree_name").toString(), "Work");
    EXPECT_TRUE(N.contains("created"));
    EXPECT_TRUE(N.contains("last_changed"));
    EXPECT_FALSE(N.contains("parent_id"));
    // The answer gives only the note's id, so the page's id is looked up in the table to check the
    // journal line, which ends with both as "[note,page]".
    const qint64 Page = Int(QStringLiteral("select IDNOTETAB from NOTETABS where IDNOTE = %1").arg(Id));
    // The new note and its page are what undo takes away.
    EXPECT_TRUE(JournalLines().last().endsWith(QStringLiteral("[%1,%2]").arg(Id).arg(Page)))
        << JournalLines().last().toStdString();

    // Reading the note back tests both conversions together: "[x]" returns as "[X]", the accepted
    // link has no database name again, and of the refused one just the word "elsewhere" is left.
    const QJsonObject Back = Note(Id);
    const QString Body = Back.value("body").toString();
    EXPECT_TRUE(Body.contains("[ ] milk")) << Body.toStdString();
    EXPECT_TRUE(Body.contains("[X] bread")) << Body.toStdString();
    EXPECT_TRUE(Body.contains("(vexa://notes/12/5)")) << Body.toStdString();
    EXPECT_FALSE(Body.contains("Other")) << Body.toStdString();
    EXPECT_TRUE(Body.contains("elsewhere")) << Body.toStdString();
    // The page's plain text is the search's text.
    EXPECT_EQ(Result("search_notes", {{"query", "bread"}}).value("notes").toArray().size(), 1);
}

TEST_F(AINoteBodyToolsTest, createNoteFindsItsTree) {
    const qint32 Home = InsertTree("Home", 1);
    const qint64 Parent = NewNote(Home, "Parent", {{"", "p"}}, TDateTime::Encode(2030, 1, 1));
    // With a parent and no tree_id the child goes into the parent's tree, here Home and not Work.
    // The two selects below check that the row agrees with the answer.
    const QJsonObject Child = Result("create_note", {{"title", "Child"}, {"parent_id", QString::number(Parent)}})
                                  .value("note")
                                  .toObject();
    EXPECT_EQ(Child.value("tree_name").toString(), "Home");
    EXPECT_EQ(Child.value("parent_id").toString(), QString::number(Parent));
    const qint64 IdChild = Child.value("id").toString().toLongLong();
    EXPECT_EQ(Int(QStringLiteral("select IDPARENT from NOTES where IDNOTE = %1").arg(IdChild)), Parent);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE = %1").arg(IdChild)), Home);
    // An empty body: one page without text or formatting.
    const qint64 Page = Int(QStringLiteral("select IDNOTETAB from NOTETABS where IDNOTE = %1").arg(IdChild));
    // coalesce makes null and empty count alike, so a sum of 0 means that the page has neither
    // text nor formatting.
    EXPECT_EQ(Int(QStringLiteral("select coalesce(char_length(TEXT), 0) + coalesce(octet_length(FORMATEDTEXT), 0) "
                                 "from NOTETABS where IDNOTETAB = %1")
                      .arg(Page)),
              0);
    EXPECT_EQ(Result("create_note", {{"title", "In home"}, {"tree_id", QString::number(Home)}})
                  .value("note")
                  .toObject()
                  .value("tree_name")
                  .toString(),
              "Home");

    // A tree that can be seen but not written to is refused with permission_denied, unlike an
    // unknown id, which gives not_found. The notes are counted after the good calls, so the number
    // must stay the same through all the refusals.
    const qint32 ReadOnly = InsertTree("Shared", 1, -1, 1);
    const qint64 Before = Notes();
    // In the first row both ids exist but disagree: the parent is in Home and tree_id says Work.
    // The call is refused rather than one of them being preferred. The title and body rows are one
    // character over their limits.
    const struct {
        QJsonObject Params;
        const char* Error;
    } Cases[] = {
        {{{"title", "x"}, {"parent_id", QString::number(Parent)}, {"tree_id", QString::number(Work)}},
         "invalid_params Invalid parameters: parent_id belongs to a different note tree than tree_id."},
        {{{"title", "x"}, {"parent_id", "999999"}}, "not_found No such parent note."},
        {{{"title", "x"}, {"tree_id", "999999"}}, "not_found No such note tree."},
        {{{"title", "x"}, {"tree_id", QString::number(ReadOnly)}},
         "permission_denied This AI user is not allowed to add notes to this note tree."},
        {{{"title", QString(401, u'a')}}, "invalid_params Invalid parameters: title is too long."},
        {{{"title", "x"}, {"body", QString(50001, u'a')}},
         "invalid_params Invalid parameters: body is longer than 50000 characters."},
        {{{"title", "x"}, {"body", "![x][r]\n\n[r]: data:image/png;base64,AA"}},
         "invalid_params Invalid parameters: body has an image given as a data: URL; leave it out."},
    };
    for (const auto& C : Cases) EXPECT_EQ(ErrorOf(Call("create_note", C.Params)), C.Error);
    // A failed write leaves only its journal row.
    EXPECT_EQ(Notes(), Before);
    // The three are Work, Home and Shared; a refused call adds no tree either.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREES")), 3);

    // 400 bytes of title are taken; a body of exactly 50,000 code points too.
    EXPECT_TRUE(Call("create_note", {{"title", QString(400, u'a')}, {"body", QString(50000, u'b')}}).ErrorCode.isEmpty());
}

TEST_F(AINoteBodyToolsTest, withoutAWritableTreeNothingIsMade) {
    // Every tree becomes read-only, so there is none to fall back on when the call names no tree.
    // The message differs from the one for a named tree that can't be written to.
    Exec(QStringLiteral("update NOTETREES set WRITEACCESS = 1"));
    EXPECT_EQ(ErrorOf(Call("create_note", {{"title", "x"}})),
              "permission_denied This AI user has no note tree it may add notes to.");
    EXPECT_EQ(Notes(), 0);
}

TEST_F(AINoteBodyToolsTest, theMainFormGoingAwayStopsTheCall) {
    const qint64 Id = NewNote(Work, "Any", {{"", "x"}}, TDateTime::Encode(2030, 1, 1));
    // The note is made first and the form taken away after, so the calls below fail for want of
    // the form and not of the note.
    SetMainForm(nullptr);
    const char* Stopped = "internal Vexa is closing the database; the operation was not completed.";
    EXPECT_EQ(ErrorOf(Call("get_note", {{"id", QString::number(Id)}})), Stopped);
    // The conversion fails before a note is stored, so this call leaves no half-made note behind.
    EXPECT_EQ(ErrorOf(Call("create_note", {{"title", "x"}, {"body", "text"}})), Stopped);
    // Without a body nothing needs the editor: the note is made.
    EXPECT_TRUE(Call("create_note", {{"title", "y"}}).ErrorCode.isEmpty());
    // The two notes are "Any" from the start and "y" from the call without a body; "x" isn't among
    // them.
    EXPECT_EQ(Notes(), 2);
}
