// The page strip's commands on a real database: deleting to the trash and
// for good, when deleting asks, counts under a search filter, renaming,
// colours, the read-only flag and renumbering after a move.
#include "testing/ProgramShellFake.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MainServices.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

class TabCommandsDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Trash::Enabled.Set(true);
    }
    qint64 Rows(qint64 tab) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNoteTab=:P0"), tab);
    }
    qint64 Status(qint64 tab) {
        return DB->ReadFieldAsInt64(QStringLiteral("select Status from NoteTabs where idNoteTab=:P0"), tab);
    }
    QString TrashPath(qint64 tab) {
        return DB->ReadFieldAsString(QStringLiteral("select Path from NoteTabs where idNoteTab=:P0"), tab);
    }
    TRichEditFrame* Frame(TNote* note) {
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    static TRVBody PictureOnly() {
        TRVBody body;
        body.push_back(Block(Para({Picture(10, 10)})));
        return body;
    }
};

TEST_F(TabCommandsDBTest, deletingGoesToTheTrashWithTheTitleOrForGoodAndAsksForAnyContent) {
    TNote* note = StoredNote(QStringLiteral("Journal"), {QByteArray(), QByteArray(), Rtf(PictureOnly()), QByteArray()},
                             {QStringLiteral("first"), QStringLiteral("second"), QString(), QString()});
    const qint64 first = note->Tabs().Get(0)->idItem(), second = note->Tabs().Get(1)->idItem(),
                 picture = note->Tabs().Get(2)->idItem(), empty = note->Tabs().Get(3)->idItem();
    TRichEditFrame* F = Frame(note);
    TPromptAnswerer answers;

    // A page with text asks; No keeps it.
    answers.AnswerButton(IDNO);
    F->TabDelete(true);
    EXPECT_EQ(Rows(first), 1);
    EXPECT_EQ(Status(first), 0);
    // Yes sends it to the trash under the note's title.
    answers.AnswerButton(IDYES);
    F->TabDelete(true);
    EXPECT_EQ(Status(first), 1);
    EXPECT_EQ(TrashPath(first), QStringLiteral("Journal"));
    EXPECT_EQ(F->StripCount(), 3);
    // For good (Shift held).
    answers.AnswerButton(IDYES);
    ASSERT_EQ(F->CurrentTab()->idItem(), second);
    F->TabDelete(false);
    EXPECT_EQ(Rows(second), 0);
    // A page of only a picture asks too.
    ASSERT_EQ(F->CurrentTab()->idItem(), picture);
    answers.AnswerButton(IDNO);
    F->TabDelete(false);
    EXPECT_EQ(Rows(picture), 1);
    EXPECT_EQ(answers.Calls().size(), 4);
    // An empty page asks nothing.
    F->SetStripIndex(1);
    ASSERT_EQ(F->CurrentTab()->idItem(), empty);
    F->TabDelete(false);
    EXPECT_EQ(Rows(empty), 0);
    EXPECT_EQ(answers.Calls().size(), 4);
    EXPECT_EQ(answers.Unanswered(), 0);
}

TEST_F(TabCommandsDBTest, underASearchFilterTheMenuCountsTheNotesPagesInTheDatabase) {
    TNote* note = StoredNote(QStringLiteral("Filter"), {QByteArray(), QByteArray()},
                             {QStringLiteral("apple pie"), QStringLiteral("banana")});
    TRichEditFrame* F = NewFrame();
    F->FHideTabs = true;
    F->SetTextToFind(QStringLiteral("apple"));
    F->Load(note);
    ASSERT_EQ(F->StripCount(), 1);
    F->TabPMPopup();
    EXPECT_TRUE(F->TabDeleteMI->isEnabled());
    EXPECT_TRUE(F->TabCutMI->isEnabled());

    TNote* single = StoredNote(QStringLiteral("Single"), {QByteArray()}, {QStringLiteral("only")});
    TRichEditFrame* G = Frame(single);
    G->TabPMPopup();
    EXPECT_FALSE(G->TabDeleteMI->isEnabled());
    EXPECT_TRUE(G->TabRenameMI->isEnabled());
}

TEST_F(TabCommandsDBTest, namesAreCutToTheColumnColoursAndTheReadOnlyFlagAreStoredAtOnce) {
    TNote* note = StoredNote(QStringLiteral("Names"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = Frame(note);
    const qint64 id = F->CurrentTab()->idItem();
    F->TabsTCTabEditDone(QString(250, u'n'));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from NoteTabs where idNoteTab=:P0"), id),
              QString(100, u'n'));
    F->SetTabColor(RGBColor(0, 128, 0));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Color from NoteTabs where idNoteTab=:P0"), id),
              RGBColor(0, 128, 0));
    F->ReadOnlyMIClick();
    EXPECT_TRUE(F->CurrentTab()->GetReadOnly());
    EXPECT_TRUE(F->RichViewEdit->isReadOnly());
    F->TabPMPopup();
    EXPECT_TRUE(F->ReadOnlyMI->isChecked());
    EXPECT_FALSE(F->TabRenameMI->isEnabled());
    F->ReadOnlyMIClick();
    EXPECT_FALSE(F->RichViewEdit->isReadOnly());
}

TEST_F(TabCommandsDBTest, movingTheFirstPageToTheThirdPlaceRenumbersAscendingAndAddingAppends) {
    TNote* note = StoredNote(QStringLiteral("Order"), {QByteArray(), QByteArray(), QByteArray(), QByteArray()},
                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    TRichEditFrame* F = Frame(note);
    const qint64 a = F->CurrentTab()->idItem();
    F->TabsTCTabOrderChange(0, 2);
    // Read back in the stored order.
    TNoteList list(*DB);
    list.SetDefaultidTree(Tree);
    list.Load(QString::number(note->idItem()));
    list.LoadTabs(true);
    ASSERT_EQ(list.Count(), 1);
    TNoteTabList& stored = list.Get(0)->Tabs();
    ASSERT_EQ(stored.Count(), 4);
    QStringList texts;
    std::vector<qint32> indexes;
    for (qsizetype i = 0; i < stored.Count(); ++i) {
        texts << stored.Get(i)->Text();
        indexes.push_back(stored.Get(i)->Index());
    }
    EXPECT_EQ(texts, (QStringList{"b", "c", "a", "d"}));
    EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
    EXPECT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end());
    EXPECT_EQ(F->FNote->Tabs().Get(2)->idItem(), a);
    EXPECT_EQ(F->StripIndex(), 2);

    F->TabAddMIClick();
    EXPECT_EQ(F->StripCount(), 5);
    EXPECT_EQ(F->StripIndex(), 4);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNote=:P0"), note->idItem()), 5);
}

} // namespace

namespace {

TEST_F(TabCommandsDBTest, aRightClickBelowTheLastRowOrALeftClickOpensNoMenu) {
    TNote* note = StoredNote(QStringLiteral("Menu"), {QByteArray(), QByteArray()}, {QStringLiteral("a"), QStringLiteral("b")});
    TRichEditFrame* F = Frame(note);
    // Far below every row of tabs.
    F->TabsTCMouseUp(Qt::RightButton, QPoint(5, 5000), QPoint(5, 5000));
    EXPECT_FALSE(F->TabPM->isVisible());
    F->TabsTCMouseUp(Qt::LeftButton, QPoint(5, 5), QPoint(5, 5));
    EXPECT_FALSE(F->TabPM->isVisible());
}

} // namespace

namespace {

TEST_F(TabCommandsDBTest, pastingATwoPageVexaNoteAppendsBothPagesAndDamagedDataChangesNothing) {
    TNote* note = StoredNote(QStringLiteral("Target"), {QByteArray()}, {QStringLiteral("own")});
    TRichEditFrame* F = Frame(note);
    // The clipboard data of a copied note with two pages.
    TNoteList copied(*DB);
    copied.SetDefaultidTree(Tree);
    TNote* source = copied.AddNew();
    source->SetTitle(QStringLiteral("Source"));
    for (const char* text : {"pasted one", "pasted two"}) {
        TNoteTab* t = source->Tabs().AddNew();
        t->SetName(QString::fromLatin1(text));
        t->SetText(QString::fromLatin1(text));
    }
    TMemoryStream stream;
    copied.StoreToStream(stream);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-vexa-note"), stream.Data());
    QGuiApplication::clipboard()->setMimeData(data);
    F->TabPasteMIClick();
    EXPECT_EQ(F->StripCount(), 3);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNote=:P0"), note->idItem()), 3);
    EXPECT_EQ(F->CurrentTab()->Text(), QStringLiteral("pasted two"));

    auto* damaged = new QMimeData;
    damaged->setData(QStringLiteral("application/x-vexa-note"), QByteArray("\x05\x00\x00\x00garbage", 11));
    QGuiApplication::clipboard()->setMimeData(damaged);
    F->TabPasteMIClick();
    EXPECT_EQ(F->StripCount(), 3);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNote=:P0"), note->idItem()), 3);
}

} // namespace

namespace {

TEST_F(TabCommandsDBTest, aCtrlDropAppendsACopyAndDragsOverTheirOwnTabAreRefusedWithoutCtrl) {
    TNote* note = StoredNote(QStringLiteral("Drag"), {QByteArray(), QByteArray(), QByteArray()},
                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TRichEditFrame* F = Frame(note);
    F->SetStripIndex(1);
    struct Case {
        bool fromStrip;
        int target;
        bool ctrl, accept;
        int marker;
    } cases[] = {{true, 1, false, false, -1}, {true, 2, false, true, 3}, {true, 0, false, true, 0},
                 {true, -1, false, false, -1}, {true, 1, true, true, 1}, {true, -1, true, true, -1},
                 {false, 2, false, false, -1}};
    for (const Case& c : cases) {
        int marker = 99;
        EXPECT_EQ(F->TabsTCDragOver(c.fromStrip, c.target, c.ctrl, marker), c.accept) << c.target << c.ctrl;
        EXPECT_EQ(marker, c.marker) << c.target << c.ctrl;
    }
    F->TabsTCDragDrop(true);
    EXPECT_EQ(F->StripCount(), 4);
    EXPECT_EQ(F->StripIndex(), 3);
    EXPECT_EQ(F->CurrentTab()->Text(), QStringLiteral("b"));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNote=:P0"), note->idItem()), 4);
    F->TabsTCDragDrop(false);
    EXPECT_EQ(F->StripCount(), 4);
}

TEST_F(TabCommandsDBTest, aCtrlDropOnTheStripCopiesThePageAndAPlainDragOverItselfIsRefused) {
    TNote* note = StoredNote(QStringLiteral("Strip"), {QByteArray(), QByteArray()},
                             {QStringLiteral("a"), QStringLiteral("b")});
    TRichEditFrame* F = Frame(note);
    F->SetStripIndex(0);
    QWidget* strip = reinterpret_cast<QWidget*>(F->TabsTC);
    QMimeData own;
    // The strip's own drag data names the strip.
    own.setData(QStringLiteral("application/x-vexa-tab-drag"), QByteArray::number(quintptr(strip)));
    const QPoint empty(strip->width() - 3, strip->height() - 3);
    ASSERT_LT(F->StripTabAt(empty), 0);
    // Ctrl over the empty part of the strip: accepted as a copy.
    QDragEnterEvent enter(empty, Qt::CopyAction | Qt::MoveAction, &own, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(strip, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent over(empty, Qt::CopyAction | Qt::MoveAction, &own, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(strip, &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(empty), Qt::CopyAction | Qt::MoveAction, &own, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(strip, &drop);
    EXPECT_EQ(F->StripCount(), 3);
    EXPECT_EQ(F->StripIndex(), 2);
    EXPECT_EQ(F->CurrentTab()->Text(), QStringLiteral("a"));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNote=:P0"), note->idItem()), 3);
    // A plain drag over the page on screen is refused.
    QPoint onCurrent(-1, -1);
    for (int y = 0; y < strip->height() && onCurrent.x() < 0; y += 2)
        for (int x = 0; x < strip->width(); x += 2)
            if (F->StripTabAt(QPoint(x, y)) == 2) {
                onCurrent = QPoint(x + 4, y + 4);
                break;
            }
    ASSERT_EQ(F->StripTabAt(onCurrent), 2);
    QDragEnterEvent again(onCurrent, Qt::CopyAction | Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &again);
    QDragMoveEvent self(onCurrent, Qt::CopyAction | Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &self);
    EXPECT_FALSE(self.isAccepted());
}

TEST_F(TabCommandsDBTest, statusEntriesMakeThePagePrivatePublicOrSharedWithTheChosenUsers) {
    TNote* note = StoredNote(QStringLiteral("Shared"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = Frame(note);
    const qint64 id = F->CurrentTab()->idItem();
    auto access = [&] {
        return quint64(DB->ReadFieldAsInt64(QStringLiteral("select ReadAccess from NoteTabEditView where idNoteTab=:P0"), id));
    };
    F->TabPMPopup();
    const QList<QAction*> entries = F->TabStatusMI->actions();
    ASSERT_GE(entries.size(), 3);
    F->TabStatusMIClick(entries[1]);
    EXPECT_EQ(access(), 0u);
    EXPECT_EQ(F->CurrentTab()->GetStatus(), isPrivate);
    F->TabStatusMIClick(entries[0]);
    EXPECT_NE(access(), 0u);
    EXPECT_EQ(F->CurrentTab()->GetStatus(), isPublic);

    // The user selection: a cancel changes nothing, a choice is stored.
    AddUser("ANN", 4, "Ann Archer");
    const quint64 shared = Program->UserMask() | 4;
    SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                  {3464, QStringLiteral("Choose users...")}});
    QAction choose(QStringLiteral("Choose users..."));
    auto asked = ChooseUsersOnce({});
    const quint64 before = access();
    F->TabStatusMIClick(&choose);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(access(), before);
    asked = ChooseUsersOnce({QStringLiteral("Ann Archer")});
    F->TabStatusMIClick(&choose);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(access(), shared);
    EXPECT_EQ(quint64(qint64(UIValues::Sharing::LastSharedMask)), shared);
}

TEST_F(TabCommandsDBTest, moreColoursAsksTheColourDialogAndACancelKeepsTheColour) {
    TNote* note = StoredNote(QStringLiteral("Colours"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = Frame(note);
    const qint64 id = F->CurrentTab()->idItem();
    auto stored = [&] {
        return DB->ReadFieldAsInt64(QStringLiteral("select Color from NoteTabs where idNoteTab=:P0"), id);
    };
    F->SetTabColor(RGBColor(10, 20, 30));
    TDialogAnswerer colours;
    colours.AnswerCancel();
    F->SetTabColor(-1);
    ASSERT_EQ(colours.Calls.size(), 1);
    EXPECT_EQ(colours.Calls[0].StartColor, RGBColor(10, 20, 30));
    EXPECT_EQ(stored(), RGBColor(10, 20, 30));
    colours.AnswerColor(RGBColor(200, 0, 0));
    F->SetTabColor(-1);
    EXPECT_EQ(stored(), RGBColor(200, 0, 0));
}

TEST_F(TabCommandsDBTest, aPageGoesByMailFormattedWithItsPicturesWithAnAccountElseAsText) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("first line"))})));
    TNote* note = StoredNote(QStringLiteral("Minutes"), {Rtf(body), Rtf(body)},
                             {QStringLiteral("first line"), QStringLiteral("first line")});
    note->Tabs().Get(1)->SetName(QStringLiteral("Agenda"));
    note->Tabs().Get(1)->Store(false);
    const qint64 page = note->Tabs().Get(1)->idItem();
    TRichEditFrame* F = Frame(note);
    F->SelectTab(page);
    ASSERT_EQ(F->CurrentTab()->idItem(), page);
    // Typed just before sending: the body is built from the stored page.
    F->RichViewEdit->moveCursor(QTextCursor::End);
    F->RichViewEdit->insertPlainText(QStringLiteral(" typed last"));

    bool account = false;
    SetMailAccountCheck([&account](TDB&, bool) { return account; });
    struct TAsked {
        QString Notes, Pages, StoredText;
        bool AsHTML = false;
    } asked;
    // Stands in for the note exporter: HTML with the picture as an inline
    // part, or plain text.
    TRichEditFrame::MailBodyHook() = [&](const QString& Notes, const QString& Pages, bool AsHTML,
                                         TAttachmentList& Attachments) {
        asked = {Notes, Pages, DB->ReadFieldAsString(QStringLiteral("select Text from NoteTabs where idNoteTab=:P0"),
                                                     Pages.toLongLong()), AsHTML};
        if (!AsHTML) return QStringLiteral("first line typed last");
        TAttachment* picture = Attachments.AddNew();
        picture->SetFileName(QStringLiteral("image1.png"));
        picture->CID = QStringLiteral("cid:1");
        return QStringLiteral("<html><body><p><b>first line</b></p><img src=\"cid:1\"></body></html>");
    };
    struct TSent {
        QString Subject, Body;
        QStringList Files;
    };
    QList<TSent> sent;
    vexatest::TProgramShellFake program;
    program.OnSendMailMessage = [&sent](const QString& Subject, const QString& Body, TAttachmentList* Attachments) {
        TSent s{Subject, Body, {}};
        for (qsizetype i = 0; Attachments && i < Attachments->Count(); ++i)
            s.Files << Attachments->Get(i)->FileName() + u' ' + Attachments->Get(i)->CID;
        sent << s;
        return true;
    };
    const struct {
        bool Account;
        const char* Body;
        QStringList Files;
    } cases[] = {
        {true, "<html><body><p><b>first line</b></p><img src=\"cid:1\"></body></html>", {"image1.png cid:1"}},
        {false, "first line typed last", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Account ? "with an account" : "without an account");
        account = c.Account;
        sent.clear();
        F->TabSendMailMI->trigger();
        EXPECT_EQ(asked.Notes, QString::number(note->idItem()));
        EXPECT_EQ(asked.Pages, QString::number(page));
        EXPECT_EQ(asked.AsHTML, c.Account);
        EXPECT_TRUE(asked.StoredText.contains(QStringLiteral("typed last"))) << asked.StoredText.toStdString();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].Subject, QStringLiteral("Minutes - Agenda"));
        EXPECT_EQ(sent[0].Body, QString::fromUtf8(c.Body));
        EXPECT_EQ(sent[0].Files, c.Files);
    }
    TRichEditFrame::MailBodyHook() = nullptr;
    SetMailAccountCheck({});
}

} // namespace
