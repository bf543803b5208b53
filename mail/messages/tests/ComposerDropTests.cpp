// The composer's drops on offscreen widgets with synthesised drag events:
// the two zones over an HTML body (upper inserts, lower attaches), the
// attach zone alone for mixed files and in plain text, the message's own
// attachments refused, leaving and releasing hiding the zones; the two
// attachment views switched with attachments present; a grabbed picture
// resized in proportion (halves to even, no natural size followed as it is).
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/platform/PointerButtons.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/DropForm.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Each test opens a real composer window and feeds it synthesised drag events through Enter,
// MoveTo and DropOn. SetUp fixes the state the drag handlers depend on before a window exists, and
// TearDown undoes it once the windows are closed. The settings, the drag source id and the
// pretended mouse button outlive a test, so they are put back in TearDown, which also runs when an
// ASSERT ends a test early.
class ComposerDrop : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        vexatest::UseEnglishTexts();
        // The zone checks compare literal pixel counts such as 20 and 18, so the density is pinned
        // before a window opens.
        SetPixelsPerInch(96);
        // Sending events presses no real button, and a move with the button up hides the zones, so
        // the button is declared held from the start.
        SetLeftMouseButtonForTesting(true);
        Account = AddAccount(QStringLiteral("Work"), 0, false);
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.org"));
        Id->SetUserName(QStringLiteral("Me"));
        // The identities are stored before the new id is read, and the account that refers to it
        // is stored last.
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
        // With immediate sending off, a sent message can still be found in the Outbox, where the
        // view-switching test looks for it.
        Settings::Mail::SendImmediately = false;
        InstallMessageEditor();
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override {
        CloseAllMessageEditors();
        // Objects waiting on deleteLater are destroyed now, while the settings and the base
        // fixture are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An ASSERT may leave the own-attachment test before it clears this id, and a stale id
        // could get a later test's drag refused.
        DragSourceItemID = 0;
        Settings::Mail::DefTextFormat.Reset();
        Settings::Mail::SendImmediately.Reset();
        Settings::Layout::AttFullMode.Reset();
        ClearLeftMouseButtonForTesting();
        SetPixelsPerInch(0);
        MailWindowBaseTest::TearDown();
    }

    // Gives nullptr unless exactly one editor exists afterwards, so a test that wants another
    // composer must close the first one. The format setting is written before the window opens
    // because the new window starts in that format.
    TMessageEditForm* Open(bool Plain) {
        Settings::Mail::DefTextFormat = Plain;
        if (!::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")))
            return nullptr;
        const auto L = MessageEditorsList();
        if (L.size() != 1) return nullptr;
        TMessageEditForm* F = L.first();
        F->move(100, 100);
        F->resize(900, 700);
        QCoreApplication::processEvents();
        return F;
    }
    // Saves PNG data whatever the suffix, so q.jpg holds PNG bytes too. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    QString Picture(const QString& Name, int W, int H) {
        QImage Image(W, H, QImage::Format_RGB32);
        Image.fill(Qt::blue);
        const QString Path = Dir.filePath(Name);
        EXPECT_TRUE(Image.save(Path, "PNG"));
        return Path;
    }
    QString TextFile(const QString& Name) {
        const QString Path = Dir.filePath(Name);
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("text");
        return Path;
    }
    // The caller must keep the mime data alive while events are sent: Qt's drag events hold a bare
    // pointer to it, not a copy.
    static std::unique_ptr<QMimeData> Files(const QStringList& Paths) {
        auto Data = std::make_unique<QMimeData>();
        QList<QUrl> Urls;
        for (const QString& P : Paths) Urls << QUrl::fromLocalFile(P);
        Data->setUrls(Urls);
        return Data;
    }
    // A drag that enters the widget, moves to the screen point At (where
    // the zones light up) and drops there on Target.
    static bool Enter(QWidget* Widget, const QMimeData& Data) {
        QDragEnterEvent E(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &Data, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent runs the handlers before it returns, so the accepted state read next is their
        // answer.
        QCoreApplication::sendEvent(Widget, &E);
        return E.isAccepted();
    }
    static void MoveTo(QWidget* Widget, const QMimeData& Data, const QPoint& Global) {
        // The cursor moves together with the event's position, so code that asks QCursor::pos()
        // and code that reads the event see the same point.
        QCursor::setPos(Global);
        QDragMoveEvent E(Widget->mapFromGlobal(Global), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(Widget, &E);
    }
    static bool DropOn(QWidget* Widget, const QMimeData& Data) {
        // The position is local to the receiving widget. The widget passed in decides who gets the
        // drop, not the cursor.
        QDropEvent E(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Widget, &E);
        return E.isAccepted();
    }
    // The zones are windows of their own, so geometry() is in screen coordinates and the centre
    // can go straight to MoveTo.
    static QPoint Centre(QWidget* Zone) { return Zone->geometry().center(); }
    // Qt keeps an inline picture as one object replacement character in the text, so counting that
    // character counts the pictures.
    static int Pictures(TWebBrowser* Ed) {
        return int(Ed->document()->toPlainText().count(QChar::ObjectReplacementCharacter));
    }
    static int Attachments(TMessageEditForm* F) { return int(F->GetAttachmentList()->Count()); }

    TMailAccount* Account = nullptr;
    // Deleted with its files after TearDown has closed the windows, so the files outlive the
    // composers that refer to them.
    QTemporaryDir Dir;
};

// The same drag runs twice over one window, first into the upper zone and then into the lower, so
// the second half also shows that attaching leaves the inserted pictures alone.
TEST_F(ComposerDrop, twoPicturesShowBothZonesTheUpperInsertsAndTheLowerAttaches) {
    TMessageEditForm* F = Open(false);
    ASSERT_TRUE(F);
    TWebBrowser* Ed = F->GetHTMLEd();
    ASSERT_TRUE(Ed && Ed->isVisible());
    // b.png is 2000 pixels wide, more than the 900 pixel window, so a picture too wide for the
    // editor is inserted as well.
    const QString A = Picture(QStringLiteral("a.png"), 40, 30), B = Picture(QStringLiteral("b.png"), 2000, 20);
    const auto Data = Files({A, B});
    const int Before = Pictures(Ed);

    ASSERT_TRUE(Enter(Ed->viewport(), *Data));
    ASSERT_TRUE(F->FDropInlineForm->isVisible());
    ASSERT_TRUE(F->FDropAttachForm->isVisible());
    // The editor's halves without the scroll bar's room, inline above attach.
    const QRect E(F->TextTS->mapToGlobal(Ed->geometry().topLeft()), Ed->geometry().size());
    const QRect Up = F->FDropInlineForm->geometry(), Down = F->FDropAttachForm->geometry();
    EXPECT_EQ(Up.left(), E.left() + 20);
    // Twenty pixels stay free at each side and 18 more for the scroll bar: an editor 600 wide
    // gives a zone of 600 - 18 - 40 = 542.
    EXPECT_EQ(Up.width(), E.width() - 18 - 40);
    EXPECT_EQ(Up.top(), E.top() + 15 + 5);
    EXPECT_EQ(Down.left(), Up.left());
    EXPECT_EQ(Down.bottom(), E.bottom() - 15 - 5);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: an upper zone
    // ending at 299 and a lower one starting at 320 leave 20 free rows. The tolerance covers a
    // height that does not halve evenly.
    EXPECT_NEAR(Down.top() - Up.bottom() - 1, 20, 1);

    // Over the upper zone: it lights, the drop inserts both pictures.
    MoveTo(Ed->viewport(), *Data, Centre(F->FDropInlineForm));
    EXPECT_TRUE(F->FDropInlineForm->FActive);
    EXPECT_FALSE(F->FDropAttachForm->FActive);
    EXPECT_TRUE(DropOn(F->FDropInlineForm, *Data));
    EXPECT_FALSE(F->FDropInlineForm->isVisible());
    EXPECT_FALSE(F->FDropAttachForm->isVisible());
    EXPECT_EQ(Pictures(Ed), Before + 2);
    EXPECT_EQ(Attachments(F), 0);
    const QString HTML = Ed->document()->toHtml();
    // The body refers to each picture by its file URL, not by embedded data.
    EXPECT_TRUE(HTML.contains(QUrl::fromLocalFile(A).toString()));
    EXPECT_TRUE(HTML.contains(QUrl::fromLocalFile(B).toString()));
    EXPECT_TRUE(F->FUserPictureFiles.contains(A)) << "sent along as an inline picture";

    // Over the lower zone: the drop attaches both, the body keeps its pictures.
    ASSERT_TRUE(Enter(Ed->viewport(), *Data));
    MoveTo(Ed->viewport(), *Data, Centre(F->FDropAttachForm));
    EXPECT_TRUE(F->FDropAttachForm->FActive);
    EXPECT_FALSE(F->FDropInlineForm->FActive);
    EXPECT_TRUE(DropOn(F->FDropAttachForm, *Data));
    EXPECT_FALSE(F->FDropAttachForm->isVisible());
    EXPECT_EQ(Pictures(Ed), Before + 2);
    ASSERT_EQ(Attachments(F), 2);
    EXPECT_EQ(F->GetAttachmentList()->Get(0)->FileName(), QStringLiteral("a.png"));
}

// Each pass drops two files on a fresh composer. In the first the text file beside the picture
// rules out inserting, in the second the plain text body does, so both must offer attaching alone.
TEST_F(ComposerDrop, onlyTheAttachZoneShowsForMixedFilesAndInPlainText) {
    struct TCase {
        const char* Name;
        bool Plain;
        bool WithDocument;
    } Cases[] = {{"picture and document", false, true}, {"plain text", true, false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMessageEditForm* F = Open(C.Plain);
        ASSERT_TRUE(F);
        QStringList Paths{Picture(QStringLiteral("p.png"), 30, 30)};
        if (C.WithDocument) Paths << TextFile(QStringLiteral("notes.txt"));
        else Paths << Picture(QStringLiteral("q.jpg"), 10, 10);
        const auto Data = Files(Paths);
        // The two editors are different classes, so both are cast to their scroll area base to
        // give the conditional one type.
        QAbstractScrollArea* Ed = C.Plain ? static_cast<QAbstractScrollArea*>(F->TextEd)
                                          : static_cast<QAbstractScrollArea*>(F->GetHTMLEd());
        ASSERT_TRUE(Ed && Ed->isVisible());
        const QString Text = C.Plain ? F->GetPlainText() : QString();
        ASSERT_TRUE(Enter(Ed->viewport(), *Data));
        EXPECT_TRUE(F->FDropAttachForm->isVisible());
        EXPECT_FALSE(F->FDropInlineForm->isVisible());
        // The editor less 20 pixels on every side (and the scroll bar's room).
        const QRect E(F->TextTS->mapToGlobal(Ed->geometry().topLeft()), Ed->geometry().size());
        // The right edge moves in by 38, which is the margin of 20 plus the 18 of the scroll bar:
        // an editor of 600 by 400 gives a zone of 542 by 360.
        EXPECT_EQ(F->FDropAttachForm->geometry(), E.adjusted(20, 20, -18 - 20, -20));
        // Dropped on the editor itself: attached, nothing inserted.
        MoveTo(Ed->viewport(), *Data, E.topLeft() + QPoint(3, 3));
        // The point 3 pixels from the corner lies in the margin outside the zone, so here the
        // editor's viewport takes the drop while the zone is showing.
        EXPECT_TRUE(DropOn(Ed->viewport(), *Data));
        EXPECT_FALSE(F->FDropAttachForm->isVisible());
        EXPECT_EQ(Attachments(F), 2);
        if (C.Plain) EXPECT_EQ(F->GetPlainText(), Text);
        else EXPECT_EQ(Pictures(F->FHTMLEd), 0);
        // Open accepts a single editor, so this one has to be gone before the next pass.
        CloseAllMessageEditors();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ComposerDrop, theMessagesOwnAttachmentIsRefusedAndLeavingOrReleasingHidesTheZones) {
    TMessageEditForm* F = Open(false);
    ASSERT_TRUE(F);
    TWebBrowser* Ed = F->GetHTMLEd();
    const auto Data = Files({Picture(QStringLiteral("own.png"), 20, 20)});
    // A drag out of this message's own attachments.
    DragSourceItemID = F->FirstMessageID();
    // Zero is the value the fixture uses for no drag source; with it the refusal below would prove
    // nothing.
    ASSERT_NE(DragSourceItemID.load(), 0);
    EXPECT_FALSE(Enter(Ed->viewport(), *Data));
    EXPECT_FALSE(F->FDropAttachForm->isVisible());
    EXPECT_FALSE(F->FDropInlineForm->isVisible());
    // The drop is sent although the enter was refused, and its result is ignored: what counts is
    // that nothing gets attached or inserted.
    DropOn(Ed->viewport(), *Data);
    EXPECT_EQ(Attachments(F), 0);
    EXPECT_EQ(Pictures(Ed), 0);
    DragSourceItemID = 0;

    // Leaving the window with the button held hides both zones.
    ASSERT_TRUE(Enter(Ed->viewport(), *Data));
    ASSERT_TRUE(F->FDropInlineForm->isVisible() && F->FDropAttachForm->isVisible());
    // QDragLeaveEvent carries no position, so the cursor is put well outside the window first, for
    // a handler that looks it up.
    QCursor::setPos(F->frameGeometry().bottomRight() + QPoint(300, 300));
    QDragLeaveEvent Leave;
    QCoreApplication::sendEvent(Ed->viewport(), &Leave);
    EXPECT_FALSE(F->FDropInlineForm->isVisible());
    EXPECT_FALSE(F->FDropAttachForm->isVisible());
    // Releasing the button outside the zones hides them at the next move.
    ASSERT_TRUE(Enter(Ed->viewport(), *Data));
    ASSERT_TRUE(F->FDropAttachForm->isVisible());
    // Released after the zones are up. The next move goes to a point in the editor's 20 pixel
    // margin, outside both zones.
    SetLeftMouseButtonForTesting(false);
    MoveTo(Ed->viewport(), *Data, Ed->mapToGlobal(QPoint(2, 2)));
    EXPECT_FALSE(F->FDropInlineForm->isVisible());
    EXPECT_FALSE(F->FDropAttachForm->isVisible());
    EXPECT_EQ(Attachments(F), 0);
}

TEST_F(ComposerDrop, aVanishedPictureInsertsNothingAndADragWithoutFilesShowsNoZone) {
    TMessageEditForm* F = Open(false);
    ASSERT_TRUE(F);
    TWebBrowser* Ed = F->GetHTMLEd();
    const QString Gone = Picture(QStringLiteral("gone.png"), 20, 20);
    const auto Data = Files({Gone});
    ASSERT_TRUE(Enter(Ed->viewport(), *Data));
    ASSERT_TRUE(F->FDropInlineForm->isVisible());
    MoveTo(Ed->viewport(), *Data, Centre(F->FDropInlineForm));
    ASSERT_TRUE(F->FDropInlineForm->FActive);
    // The file exists while the zones are shown and lit, and disappears between the last move and
    // the drop.
    ASSERT_TRUE(QFile::remove(Gone));
    DropOn(F->FDropInlineForm, *Data);
    EXPECT_EQ(Pictures(Ed), 0);
    // The vanished picture does not become an attachment instead.
    EXPECT_EQ(Attachments(F), 0);
    EXPECT_FALSE(F->FDropInlineForm->isVisible());
    // Text is the editor's own drag: no zone.
    QMimeData Text;
    Text.setText(QStringLiteral("dragged words"));
    // The result is not checked, because the editor may accept a text drag for itself; the zones
    // are what matters.
    Enter(Ed->viewport(), Text);
    EXPECT_FALSE(F->FDropInlineForm->isVisible());
    EXPECT_FALSE(F->FDropAttachForm->isVisible());
}

// One attachment list is followed through both views: two files are added, a third is dropped and
// the first is removed, so two must survive the switch back and the sending.
TEST_F(ComposerDrop, switchingTheAttachmentViewKeepsAddedDroppedRemovedAndSentFiles) {
    TMessageEditForm* F = Open(true);
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->AttachmFilesFrame2);
    EXPECT_EQ(F->AttachmentsView(), static_cast<TAttachmentsFrame*>(F->AttachmFilesFrame1));
    F->AttachmentsView()->AddFiles(QStringList{TextFile(QStringLiteral("one.txt")), TextFile(QStringLiteral("two.txt"))},
                                   0, false);
    ASSERT_EQ(Attachments(F), 2);
    // The tiles' list button: the list shows the same two.
    F->AttachmFilesFrame1->HideBtnClick();
    ASSERT_EQ(F->AttachmentsView(), static_cast<TAttachmentsFrame*>(F->AttachmFilesFrame2));
    EXPECT_TRUE(F->AttachmFilesFrame1->isHidden());
    EXPECT_EQ(F->AttachmFilesFrame2->Listed().size(), 2u);
    // A drop goes to the list; a removal there leaves the others.
    const auto Data = Files({TextFile(QStringLiteral("three.txt"))});
    ASSERT_TRUE(Enter(F->TextEd->viewport(), *Data));
    EXPECT_TRUE(DropOn(F->TextEd->viewport(), *Data));
    EXPECT_EQ(F->AttachmFilesFrame2->Listed().size(), 3u);
    // Set before the deletion, because this test has no answer ready for a question dialog.
    F->AttachmFilesFrame2->FDeleteNotConfirm = true;
    // Row 0 is one.txt, the first file added; the names compared further down show that it is the
    // one gone.
    F->AttachmFilesFrame2->SelectRows({0});
    F->AttachmFilesFrame2->DeleteSelected();
    ASSERT_EQ(Attachments(F), 2);
    EXPECT_EQ(F->SubjectCB->currentText(), F->GetAttachmentsCaption()) << "the subject follows the list's changes";
    // Back to the tiles: the same two, then Send stores them.
    F->AttachmFilesFrame2->HideClick();
    ASSERT_EQ(F->AttachmentsView(), static_cast<TAttachmentsFrame*>(F->AttachmFilesFrame1));
    EXPECT_TRUE(F->AttachmFilesFrame2->isHidden());
    EXPECT_EQ(F->AttachmFilesFrame1->Tiles().size(), 2u);
    QStringList Names;
    for (qsizetype I = 0; I < F->GetAttachmentList()->Count(); ++I) Names << F->GetAttachmentList()->Get(I)->FileName();
    // Sorted so that the check does not depend on the list's order; "three" comes before "two"
    // because h precedes w.
    Names.sort();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("three.txt"), QStringLiteral("two.txt")}));
    const qint64 Outbox = Account->GetSpecialFolders(mftOutbox);
    F->SendClick(false);
    const qint64 Sent = Program->ReadFieldAsInt64(
        QStringLiteral("select first 1 idMessage from MessageView where idFolder=:P0"), Outbox);
    ASSERT_GT(Sent, 0);
    // Read back from the database by message id, so the count does not come from the composer's
    // memory.
    TAttachmentList Stored(*Program, Sent);
    Stored.Load(false);
    EXPECT_EQ(Stored.Count(), 2);
}

// Plays the mouse by hand: Grab loads a body and starts a resize, Step writes a size as the
// handles would and reports what the composer made of it. Both work on the character at FPosition,
// so Grab has to succeed before Step is called.
class ComposerPictureResize : public ComposerDrop {
protected:
    // A composer whose HTML body holds one picture of the file at Width ×
    // Height, grabbed and its resize started.
    TMessageEditForm* Grab(const QString& Source, int Width, int Height) {
        TMessageEditForm* F = Open(false);
        if (!F) return nullptr;
        TWebBrowser* Ed = F->GetHTMLEd();
        Ed->SetSource(QStringLiteral("<html><body><p>ab<img src=\"%1\" width=\"%2\" height=\"%3\">cd</p></body></html>")
                          .arg(Source)
                          .arg(Width)
                          .arg(Height));
        // With "ab" before it the picture's character is at index 2; -1 means that the body holds
        // no picture.
        FPosition = int(Ed->document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter));
        if (FPosition < 0) return nullptr;
        F->GrabPicture(FPosition);
        F->PictureEvent(1040);
        return F;
    }
    // The user's drag: the picture's size as its handles set it, then a step.
    QSize Step(TMessageEditForm* F, int Width, int Height) {
        QTextCursor C(F->FHTMLEd->document());
        C.setPosition(FPosition);
        C.setPosition(FPosition + 1, QTextCursor::KeepAnchor);
        // The format carries just the two sizes, so merging it changes them and keeps the
        // picture's source.
        QTextImageFormat Size;
        Size.setWidth(Width);
        Size.setHeight(Height);
        C.mergeCharFormat(Size);
        F->PictureEvent(1016);
        C.setPosition(FPosition);
        // charFormat() describes the character before the cursor, so the cursor has to end behind
        // the picture, at FPosition + 1.
        C.setPosition(FPosition + 1, QTextCursor::KeepAnchor);
        const QTextImageFormat Now = C.charFormat().toImageFormat();
        return QSize(int(Now.width()), int(Now.height()));
    }
    // Stays valid from step to step, because a resize changes the format of this one character and
    // moves no text.
    int FPosition = -1;
};

TEST_F(ComposerPictureResize, widthLedAndHeightLedDragsKeepTheProportionsRoundingHalvesToEven) {
    const QString Wide = QUrl::fromLocalFile(Picture(QStringLiteral("wide.png"), 200, 100)).toString();
    TMessageEditForm* F = Grab(Wide, 200, 100);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->FOrigImgWidth, 200);
    EXPECT_EQ(F->FOrigImgHeight, 100);
    // The width went from 200 to 300 and leads, so the height becomes 300 × 100 / 200 = 150.
    EXPECT_EQ(Step(F, 300, 100), QSize(300, 150));
    EXPECT_TRUE(F->FDimHorizOnly);
    EXPECT_EQ(F->FCurrWidth, 300);
    EXPECT_EQ(F->FCurrHeight, 150);
    F->PictureEvent(1041);
    // No picture is held any more, so the next drag has to grab it again.
    EXPECT_EQ(F->FResizingImg, -1);

    // The first step changed the height only: the width follows the height.
    F->GrabPicture(FPosition);
    F->PictureEvent(1040);
    // The picture is still 300 × 150 from the first drag, so 300 × 50 differs in height alone and
    // the width becomes 50 × 200 / 100 = 100.
    EXPECT_EQ(Step(F, 300, 50), QSize(100, 50));
    EXPECT_FALSE(F->FDimHorizOnly);
    // This step starts from 100 × 50 and the height still leads: 75 × 200 / 100 = 150.
    EXPECT_EQ(Step(F, 100, 75), QSize(150, 75));
    EXPECT_FALSE(F->FImgResizing);
    CloseAllMessageEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // 300 × 103 / 200 = 154.5: the even neighbour.
    const QString Odd = QUrl::fromLocalFile(Picture(QStringLiteral("odd.png"), 200, 103)).toString();
    F = Grab(Odd, 200, 103);
    ASSERT_TRUE(F);
    // Rounding halves up would give 155 here.
    EXPECT_EQ(Step(F, 300, 103), QSize(300, 154));
}

TEST_F(ComposerPictureResize, aPictureWithoutNaturalSizeFollowsTheDragUnchanged) {
    TMessageEditForm* F = Grab(QStringLiteral("missing-picture.png"), 40, 30);
    ASSERT_TRUE(F);
    // The source cannot be loaded, so both natural sizes stay 0 and there is no ratio to keep.
    EXPECT_EQ(F->FOrigImgWidth, 0);
    EXPECT_EQ(F->FOrigImgHeight, 0);
    EXPECT_EQ(Step(F, 60, 30), QSize(60, 30));
    // Kept in proportion to the 60 × 30 before it, this step would come out as 80 × 40.
    EXPECT_EQ(Step(F, 80, 45), QSize(80, 45));
    EXPECT_FALSE(F->FImgResizing);
}

} // namespace
