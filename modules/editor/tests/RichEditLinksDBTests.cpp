// Links of note text on a real frame: the link at the caret and the common
// target of a selection, a link's target following its text, following a
// plain address with Ctrl+click, a link to a missing file asking to unlink,
// and the "Vexa Link" record of the copy commands; the items linking to
// an anchor.
#include "core/db/WriteTransaction.h"
#include "modules/editor/tests/EditorFixture.h"
#include "core/items/Links.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ShellServices.h"
#include "core/utils/URLDetection.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QTest>
#include "core/utils/UserPrompts.h"

#include <gtest/gtest.h>

namespace {

// Loads pages with plain and linked text and checks how the frame finds, edits, follows, copies
// and removes links, and how it lists the items that link to an anchor. A link is an item whose
// text style has Jump set and whose Tag holds the target; PageFrame builds such items and IsLinkAt
// reads them back. Hooks and link openers record what would be opened. They are shared beyond the
// frame, so a test that replaces one puts it back at its end.
class RichEditLinksDBTest : public vexatest::EditorDBTest {
protected:

    // A page of the given items (text, link target or empty for plain text).
    TRichEditFrame* PageFrame(const std::vector<std::pair<QString, QString>>& Items) {
        TRVStyle style;
        TFontInfo jump = style.TextStyles[0];
        jump.Jump = true;
        // The index the link style will have once it is appended; it has to be taken before
        // push_back.
        const int jumpNo = int(style.TextStyles.size());
        style.TextStyles.push_back(jump);
        TRVParaData para;
        for (const auto& [text, target] : Items) {
            TRVItemData i = Text(text, target.isEmpty() ? 0 : jumpNo);
            i.Tag = target;
            para.Items.push_back(i);
        }
        TRVBody body;
        body.push_back(Block(para));
        // The style table goes along with the body, since the items refer to the link style by its
        // number.
        TNote* note = StoredNote(QStringLiteral("Links"), {Rtf(body, style)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        return F;
    }

    // Writes a row to Links directly, so a test can choose the order of the rows and link from an
    // id that has no item. The commit makes the row count before the frame looks for it.
    void InsertLinkRow(qint64 idItem, const QString& link) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,0,:P2)"));
        sql.Params()[0].SetAsInt64(NewRandomID());
        sql.Params()[1].SetAsInt64(idItem);
        sql.Params()[2].SetAsUTF8String(link);
        sql.ExecQuery();
        tr.Commit();
    }

    // Tag receives the item's target even if its style is not a link, so a test can see that an
    // unlinked text kept none. If there is no item at Pos, Tag is left as it was.
    static bool IsLinkAt(TRichEditFrame* F, int Pos, QString* Tag = nullptr) {
        TRVItem Item;
        if (!F->RichViewEdit->ItemAtPosition(Pos, Item)) return false;
        if (Tag) *Tag = Item.Tag;
        const TRVStyle& S = F->RichViewEdit->Style();
        return S.TextStyles[size_t(S.ValidTextNo(Item.StyleNo))].Jump;
    }
};

TEST_F(RichEditLinksDBTest, theVexaLinkRecordIsTwoCountedUtf16Strings) {
    // Each string is a four-byte count of UTF-16 units, low byte first, followed by the units: 4 +
    // 4 bytes for two characters and 4 + 6 for three make 18. The length is given because the data
    // contains zero bytes, and the literal is split so that the "A" is not read as part of the hex
    // escape before it.
    const QByteArray Expected("\x02\x00\x00\x00" "A\x00\xe9\x00" "\x03\x00\x00\x00" "x\x00:\x00/\x00", 18);
    EXPECT_EQ(TRichEditFrame::VexaLinkRecord(QStringLiteral("A\u00e9"), QStringLiteral("x:/")), Expected);
    // Two empty strings still leave their counts, eight zero bytes.
    EXPECT_EQ(TRichEditFrame::VexaLinkRecord(QString(), QString()), QByteArray("\0\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(TRichEditFrame::AnchorPath(12, 345, QStringLiteral("7")), QStringLiteral("/notes/12/345/7"));
}

TEST_F(RichEditLinksDBTest, theSelectionsCommonTargetAndTheLinkAtTheCaret) {
    const QString A = QStringLiteral("/tmp/a.txt"), B = QStringLiteral("/tmp/b.txt");
    struct Case {
        QString second;   // the second link's target
        int from, to;     // the selection (from == to: a caret)
        bool result;
        QString target;
        int selFrom, selTo; // the selection afterwards
    };
    // "first" 0-5, " and " 5-10, "second" 10-16, " end" 16-20.
    const std::vector<Case> Cases = {
        {B, 0, 16, true, QString(), 0, 16},   // two targets: none
        {A, 0, 16, false, QString(), 0, 16},  // placeholder, replaced below
        {B, 2, 2, true, A, 0, 5},             // inside a link: the link
        {B, 5, 5, true, A, 0, 5},             // right after a link
        {B, 10, 10, true, B, 10, 16},         // at the end of plain text before a link
        {B, 7, 7, false, QString(), 7, 7},    // plain text
    };
    for (size_t n = 0; n < Cases.size(); ++n) {
        const Case& c = Cases[n];
        TRichEditFrame* F = PageFrame({{QStringLiteral("first"), A},
                                       {QStringLiteral(" and "), QString()},
                                       {QStringLiteral("second"), c.second},
                                       {QStringLiteral(" end"), QString()}});
        // A value left over from before must not survive: where there is no common target the call
        // has to empty the string.
        QString Target = QStringLiteral("stale");
        // Row 1 only holds a place in the table: both links have target A here, and each is
        // selected on its own.
        if (n == 1) {
            // One shared target over two links selected without the text between.
            F->RichViewEdit->SetSelection(0, 5);
            EXPECT_TRUE(TRichEditFrame::GetSelectedLink(F->RichViewEdit, Target));
            EXPECT_EQ(Target, A);
            F->RichViewEdit->SetSelection(10, 16);
            EXPECT_TRUE(TRichEditFrame::GetSelectedLink(F->RichViewEdit, Target));
            EXPECT_EQ(Target, A);
            continue;
        }
        F->RichViewEdit->SetSelection(c.from, c.to);
        // The call also moves the selection. A caret at 2 inside "first" grows to 0-5, while a
        // caret in plain text stays a caret. Two different targets still give true, only with an
        // empty target, so the result alone does not say that there is one target.
        EXPECT_EQ(TRichEditFrame::GetSelectedLink(F->RichViewEdit, Target), c.result) << n;
        EXPECT_EQ(Target, c.target) << n;
        const QTextCursor C = F->RichViewEdit->textCursor();
        EXPECT_EQ(C.selectionStart(), c.selFrom) << n;
        EXPECT_EQ(C.selectionEnd(), c.selTo) << n;
    }
}

// The function gets the old and the new text, changes the target in place and returns whether the
// text remains a link. The target follows only where the old text was an address; any other text
// is a label.
TEST_F(RichEditLinksDBTest, aLinksTargetFollowsAnAddressTextAndALabelKeepsIts) {
    const QString One = QStringLiteral("http://127.0.0.1/one"), Two = QStringLiteral("http://127.0.0.1/two");
    struct Case {
        QString oldText, tag, newText;
        bool keep;
        QString tagAfter;
    };
    const std::vector<Case> Cases = {
        {One, One, Two, true, NormalizeURL(Two, false)},                       // the address moves the target
        {QStringLiteral("Click here"), One, QStringLiteral("Click"), true, One}, // a label keeps it
        {QStringLiteral("Click here"), One, QString(), false, QString()},     // emptied: plain text
        {One, One, QStringLiteral("no address"), false, QString()},           // no longer an address
        {QStringLiteral("NOTES"), QStringLiteral("notes"), QStringLiteral("Notes2"), true,
         QStringLiteral("notes")},                                            // text like its tag, no address
    };
    for (const Case& c : Cases) {
        // A copy, because the call below may rewrite it.
        QString Tag = c.tag;
        EXPECT_EQ(TRichEditFrame::RichViewEditItemTextEdit(c.oldText, c.newText, Tag), c.keep) << c.newText.toStdString();
        EXPECT_EQ(Tag, c.tagAfter) << c.newText.toStdString();
    }
}

TEST_F(RichEditLinksDBTest, typingInALinkMovesItsTargetKeepsALabelsAndUnlinksAFormerAddress) {
    const QString Site = QStringLiteral("https://a.test");
    struct Case {
        QString text, target;
        int caret;
        QString keys;      // typed; "\b" is one backspace
        bool link;         // still a link afterwards
        QString tagAfter;
    };
    const std::vector<Case> Cases = {
        // Typing at a link's end leaves its style; inside it the text changes.
        {Site, NormalizeURL(Site, false), 10, QStringLiteral("xy"), true,
         NormalizeURL(QStringLiteral("https://a.xytest"), false)},
        {QStringLiteral("Click here"), Site, 5, QStringLiteral("s"), true, Site},
        {Site, NormalizeURL(Site, false), 5, QStringLiteral("\b\b\b\b\b"), false, QString()},
    };
    for (const Case& c : Cases) {
        TRichEditFrame* F = PageFrame({{c.text, c.target}, {QStringLiteral(" end"), QString()}});
        F->RichViewEdit->setFocus();
        F->RichViewEdit->SetSelection(c.caret, c.caret);
        for (const QChar Ch : c.keys) {
            // QTest::keyClicks types characters, so the backspace mark is sent as a key of its
            // own.
            if (Ch == u'\b') QTest::keyClick(F->RichViewEdit, Qt::Key_Backspace);
            else QTest::keyClicks(F->RichViewEdit, QString(Ch));
        }
        QString Tag;
        // Position 1 is inside the first item in each row, also after the five deletions.
        EXPECT_EQ(IsLinkAt(F, 1, &Tag), c.link) << c.text.toStdString() << " " << c.keys.toStdString();
        EXPECT_EQ(Tag, c.tagAfter) << c.text.toStdString() << " " << c.keys.toStdString();
    }
}

TEST_F(RichEditLinksDBTest, ctrlClickOpensAPlainAddressAndAMissingFileAsksToUnlink) {
    const QString Address = QStringLiteral("http://127.0.0.1/page");
    const QString Missing = QStringLiteral("/tmp/vexa-no-such-folder-for-links/file.txt");
    // The address has no target of its own: it is plain text, and only its look as an address
    // makes it open on Ctrl+click.
    TRichEditFrame* F = PageFrame({{Address, QString()}, {QStringLiteral(" and "), QString()},
                                   {QStringLiteral("the file"), Missing}});
    QStringList Opened;
    auto Saved = TRichEditFrame::FollowLinkHook();
    // Records the target instead of opening it.
    TRichEditFrame::FollowLinkHook() = [&Opened](const QString& T) { Opened << T; };
    // Turns a text position into a point of the viewport, where the editor receives its mouse
    // events.
    auto ClickAt = [F](int Pos, Qt::KeyboardModifiers Mods) {
        QTextCursor C(F->RichViewEdit->document());
        C.setPosition(Pos);
        QTest::mouseClick(F->RichViewEdit->viewport(), Qt::LeftButton, Mods, F->RichViewEdit->cursorRect(C).center());
    };
    ClickAt(4, Qt::NoModifier);
    EXPECT_TRUE(Opened.isEmpty());
    ClickAt(4, Qt::ControlModifier);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], NormalizeURL(Address, false));

    // The address, then the five characters of " and ", then three characters into "the file".
    const int FileAt = int(Address.size()) + 5 + 3;
    // Gives the prompt known texts, with %s for the path, so that the checks below can look for
    // them.
    SetLangTexts({{2321, QStringLiteral("Missing: %s")}, {80, QStringLiteral("Error")}});
    TPromptAnswerer Asked;
    Asked.AnswerButton(IDNO);
    ClickAt(FileAt, Qt::ControlModifier);
    ASSERT_EQ(Asked.Calls().size(), 1);
    EXPECT_TRUE(Asked.Calls()[0].Text.contains(Missing));
    EXPECT_EQ(Asked.Calls()[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Asked.Calls()[0].Flags & MB_TYPEMASK, MB_YESNO);
    // Answering no leaves the link in place, which the second click needs.
    EXPECT_TRUE(IsLinkAt(F, FileAt));
    Asked.AnswerButton(IDYES);
    ClickAt(FileAt, Qt::ControlModifier);
    // The answerer keeps its earlier calls, so the second question makes two.
    EXPECT_EQ(Asked.Calls().size(), 2);
    // Filled beforehand to show that the unlinked item really has an empty target.
    QString Tag = QStringLiteral("x");
    EXPECT_FALSE(IsLinkAt(F, FileAt, &Tag));
    EXPECT_TRUE(Tag.isEmpty());
    EXPECT_TRUE(F->RichViewEdit->toPlainText().endsWith(QStringLiteral(" and the file")));
    // Still only the address from the first part: the missing file was not handed to the hook on
    // either click.
    EXPECT_EQ(Opened.size(), 1);
    TRichEditFrame::FollowLinkHook() = Saved;
}

TEST_F(RichEditLinksDBTest, copyLinkPutsOneRecordAndTheTargetAsText) {
    const QString Target = QStringLiteral("/tmp/copied.txt");
    TRichEditFrame* F = PageFrame({{QStringLiteral("copy me"), Target}, {QStringLiteral(" tail"), QString()}});
    // A caret inside the link is enough; the record below holds the whole text "copy me", not a
    // selected part.
    F->RichViewEdit->SetSelection(2, 2);
    F->CopyLinkExecute();
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(GetClipboardStream(Buffer, CF_VexaLink));
    EXPECT_EQ(Data, TRichEditFrame::VexaLinkRecord(QStringLiteral("copy me"), Target));
    // The same copy also puts the bare target on the clipboard as text, for programs that do not
    // know the record.
    EXPECT_EQ(GetClipboardText(), Target);

    // The link is removed: its text stays, plain.
    F->RichViewEdit->SetSelection(3, 3);
    F->RemoveLinkMIClick();
    EXPECT_FALSE(IsLinkAt(F, 3));
    EXPECT_EQ(F->RichViewEdit->toPlainText(), QStringLiteral("copy me tail"));
}

// An anchor linked from three pages of one note (stored out of page order),
// from a to-do and from a page that is gone: the note once and the to-do
// once, sorted; the note opens at its first linking page in page order.
TEST_F(RichEditLinksDBTest, anAnchorListsTheItemsLinkingToItAndOpensTheFirstPage) {
    TNote* target = StoredNote(QStringLiteral("Target"), {Rtf({Block(Para({Checkpoint(QStringLiteral("Spot")),
                                                                        Text(QStringLiteral("Here and more"))}))})});
    // The anchor's record takes the same name as the checkpoint in the text, "Spot"; links refer
    // to it by the record's id.
    TAnchor* anchor = target->Tabs().Get(0)->GetAnchors().AddNew();
    anchor->SetName(QStringLiteral("Spot"));
    target->Tabs().Get(0)->GetAnchors().SetModified(true);
    target->Tabs().Get(0)->SetModified(true);
    target->Tabs().Get(0)->Store(false);
    const QString tag = QString::number(anchor->idAnchor());
    const QByteArray plain = Rtf({Block(Para({Text(QStringLiteral("see"))}))});
    TNote* source = StoredNote(QStringLiteral("Source"), {plain, plain, plain, plain});
    std::vector<qint64> pages;
    // The page ids in tab order, which is the order that decides which page opens.
    for (qsizetype i = 0; i < source->Tabs().Count(); ++i) pages.push_back(source->Tabs().Get(i)->idItem());
    const qint32 list = qint32(NewItemID(itToDoList));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (%1, 1, -1, -1, 'Home')")
             .arg(list));
    const qint64 todo = NewItemID(itToDo);
    Exec(QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,Status,"
                        "Created,LastChanged) values (%1,0,%2,-1,-1,'Errand',0,current_timestamp,current_timestamp)")
             .arg(todo)
             .arg(list));
    const QString path =
        TRichEditFrame::AnchorPath(target->idItem(), target->Tabs().Get(0)->idItem(), tag);
    // Page 3 comes before page 1, so taking the first row would open the wrong page. The last id
    // is newly made and belongs to no stored page, so it must not appear in the list.
    for (qint64 id : {pages[3], pages[1], todo, pages[2], NewItemID(itNoteTab)}) InsertLinkRow(id, path);
    // One digit more than the real path, such as 70 for 7: comparing only the beginning of the
    // path would count it as a link to this anchor.
    InsertLinkRow(pages[0], path + u'0'); // another anchor

    TRichEditFrame* F = NewFrame();
    F->Load(target);
    const TLinkServices saved = LinkServices();
    std::vector<std::pair<qint64, QString>> opened;
    // Only the opener for items is replaced by a recorder; the other one stays as it was.
    SetLinkOpeners(saved.SelectRecord, [&](qint64 id, const QString& sub) { opened.emplace_back(id, sub); });

    ASSERT_TRUE(F->CollectAnchorReferences(tag));
    // Three linking pages of one note give one name, and the names are sorted although the rows
    // were not.
    EXPECT_EQ(F->FReferencedNames, (QStringList{QStringLiteral("Errand"), QStringLiteral("Source")}));
    EXPECT_FALSE(F->CollectAnchorReferences(tag + u'9'));
    // A search without a result must also clear the names of the one before.
    EXPECT_TRUE(F->FReferencedNames.isEmpty());

    // A press on the anchor shows the list; choosing the note opens it.
    ASSERT_TRUE(F->CollectAnchorReferences(tag));
    QTextCursor c(F->RichViewEdit->document());
    c.setPosition(0);
    // Two pixels inside the first character, where the checkpoint stands.
    const QPoint at = F->RichViewEdit->cursorRect(c).topLeft() + QPoint(2, 2);
    QStringList shown;
    // Stands in for the popup menu: keeps the names offered and returns the index of the choice.
    TRichEditFrame::ReferencePopupHook() = [&](QWidget*, const QPoint&, const QStringList& names) {
        shown = names;
        return int(names.indexOf(QStringLiteral("Source")));
    };
    // Neither the right button on the anchor nor the left button 200 pixels beside it counts as a
    // press on the anchor, so nothing opens.
    EXPECT_FALSE(F->SRichViewEditMouseDown(Qt::RightButton, at));
    EXPECT_FALSE(F->SRichViewEditMouseDown(Qt::LeftButton, at + QPoint(200, 0)));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(F->SRichViewEditMouseDown(Qt::LeftButton, at));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Errand"), QStringLiteral("Source")}));
    ASSERT_EQ(opened.size(), 1u);
    // The second value is the page to open: page 1, as page 0 links to the other anchor and pages
    // 2 and 3 come later.
    EXPECT_EQ(opened[0], std::make_pair(source->idItem(), QString::number(pages[1])));

    // Index 0 is "Errand" in the names collected last. A to-do has no pages, so its second value
    // is empty.
    F->OpenReferencingItem(0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::make_pair(todo, QString()));
    TRichEditFrame::ReferencePopupHook() = nullptr;
    SetLinkOpeners(saved.SelectRecord, saved.EditItem);
}

} // namespace
