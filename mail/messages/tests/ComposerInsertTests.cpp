// The composer's Insert, Format, File and Options commands on offscreen
// windows over the embedded database: table and picture markup, the link
// editing rules of the HTML editor, the date into the subject, printing
// (to a PDF file), the priority submenu, auto-save and save.
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/MailAccount.h"
#include "mail/window/TagsFr.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/DialogAnswerer.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// The tests trigger the composer's own actions and answer the dialogs these open from inside the
// test. A modal dialog holds up the trigger() call that opened it, so its answer must be armed
// before the trigger. Hooks stand in for the printer and for the date text, and TearDown puts them
// back because a test's hook may refer to locals that are gone by then.
class ComposerInsert : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        vexatest::UseEnglishTexts();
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
        Drafts = Account->GetSpecialFolders(mftDrafts);
        // Composers open with an HTML body unless a test changes this before it calls Open, as the
        // printing test does.
        Settings::Mail::DefTextFormat = false;
        // The auto-save test calls the timer's handler itself instead of waiting for the clock.
        Settings::Mail::AutoSaveAfter = 0;
        InstallMessageEditor();
        ASSERT_TRUE(Folder.isValid());
    }
    void TearDown() override {
        CloseAllMessageEditors();
        // Objects waiting on deleteLater are destroyed now, before the hooks and settings they
        // might still use are put back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The printing tests install lambdas that capture their locals by reference. Those locals
        // no longer exist here, so the hook must be replaced before something else prints.
        TMessageEditForm::PrintDocumentHook() = FPrint;
        SetGetDateTimeTextHook({});
        Settings::Mail::DefTextFormat.Reset();
        Settings::Mail::AutoSaveAfter.Reset();
        MailWindowBaseTest::TearDown();
    }
    // Succeeds if exactly one window was added, so several composers may be open at once. Params
    // is an address that may be followed by percent-encoded fields, as in "?subject=Meeting%20".
    TMessageEditForm* Open(const QString& Params = QStringLiteral("ann@example.org")) {
        const int Before = int(MessageEditorsList().size());
        if (!::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, Params)) return nullptr;
        if (MessageEditorsList().size() != Before + 1) return nullptr;
        TMessageEditForm* F = MessageEditorsList().last();
        F->resize(900, 600);
        QCoreApplication::processEvents();
        // The HTML editor may still be loading; text put into it before it settles could be lost
        // or overwritten. A composer without an HTML editor skips the wait.
        if (F->FHTMLEd && !vexauitest::SpinUntil([F] { return !F->FHTMLEd->Busy(); }, 10000)) return nullptr;
        return F;
    }
    // An empty HTML body holding Markup, the caret at its start.
    static void SetBody(TWebBrowser& Ed, const QString& Markup) {
        // Selecting everything first makes InsertHTML replace the old body, so each part of a test
        // starts from known content.
        Ed.SelectAll();
        Ed.InsertHTML(Markup);
        // A cursor made from a document stands at position 0.
        QTextCursor C(Ed.document());
        Ed.setTextCursor(C);
    }
    // Equal ends give a bare caret, which the link test uses to stand inside a link without
    // selecting it.
    static void Select(TWebBrowser& Ed, int From, int To) {
        QTextCursor C(Ed.document());
        C.setPosition(From);
        C.setPosition(To, QTextCursor::KeepAnchor);
        Ed.setTextCursor(C);
    }
    // The dialog's address field without an address (at most its scheme).
    static bool NoAddress(const QString& URL) {
        return URL.isEmpty() || URL == QLatin1String("http://") || URL == QLatin1String("https://");
    }
    static int Find(TWebBrowser& Ed, const QString& Text) {
        // Gives the first match, without regard to case. A text that is not there yields a null
        // cursor, whose selectionStart() is -1.
        return Ed.document()->find(Text).selectionStart();
    }
    static int PicturePos(TWebBrowser& Ed) {
        // The first picture's position, or -1 if the body has none.
        return int(Ed.document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter));
    }
    // The character format of the character at Pos.
    static QTextCharFormat At(TWebBrowser& Ed, int Pos) {
        QTextCursor C(Ed.document());
        // charFormat() describes the character before the cursor, so the cursor goes one further:
        // for Pos 3 it stands at 4 and reads character 3.
        C.setPosition(Pos + 1);
        return C.charFormat();
    }
    // The width is what the tests vary, since the 96 percent rule looks at the width; the height
    // is a fixed 10.
    QString Picture(const QString& Name, int Width) {
        QImage I(Width, 10, QImage::Format_RGB32);
        I.fill(Qt::red);
        const QString Path = Folder.filePath(Name);
        I.save(Path);
        return Path;
    }
    qint64 CountDrafts() {
        return Program->ReadFieldAsInt64(
            QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Drafts);
    }
    // Answers the link dialog once: the text and address it opened with are
    // kept, the given ones typed.
    std::shared_ptr<bool> AnswerLink(QString& SeenText, QString& SeenURL, const QString& Text,
                                     const QString& URL) {
        // The returned flag turns true once the dialog has been answered, so a test can tell that
        // it opened at all. SeenText and SeenURL are captured by reference and must outlive the
        // dialog, while Text and URL are copied into the lambda.
        return vexauitest::Once<THyperlinkDialog>([&SeenText, &SeenURL, Text, URL](THyperlinkDialog* D) {
            SeenText = D->TextEd->text();
            SeenURL = D->IntLinkEd->text();
            D->InternetRB->setChecked(true);
            // setChecked() does not emit clicked(), so the handler for the radio buttons is called
            // by hand before the address is typed.
            D->RBClick();
            D->IntLinkEd->setText(URL);
            D->TextEd->setText(Text);
            D->OKBtn->click();
        });
    }

    TMailAccount* Account = nullptr;
    qint64 Drafts = 0;
    QTemporaryDir Folder;
    // Taken when the fixture is built, which is before a test body can install its own hook.
    std::function<void(QWidget*, QTextDocument&)> FPrint = TMessageEditForm::PrintDocumentHook();
};

// The markup functions are static, so no window or database is needed here.
TEST(ComposerInsertMarkup, tableCellsAndPictureWidthTable) {
    // Cell widths are whole numbers with the fraction dropped: 100 / 3 gives 33, 600 / 4 gives 150
    // and 50 / 3 gives 16. Percent decides whether the sign follows the number in both the cell
    // and the table.
    const struct {
        int Rows, Cols, Width;
        bool Percent;
        const char* Cell;
        const char* Table;
    } Tables[] = {
        {3, 3, 100, true, "<td width=33%></td>", "width=100%>"},
        {2, 4, 600, false, "<td width=150></td>", "width=600>"},
        {1, 3, 50, true, "<td width=16%></td>", "width=50%>"},
    };
    for (const auto& T : Tables) {
        const QString HTML = TMessageEditForm::TableHTML(T.Rows, T.Cols, T.Width, T.Percent);
        // The exact cell markup must occur once per cell, so the 3 by 3 table needs 9 matches.
        EXPECT_EQ(HTML.count(QLatin1String(T.Cell)), T.Rows * T.Cols) << HTML.toStdString();
        EXPECT_EQ(HTML.count(QLatin1String("<tr>")), T.Rows);
        EXPECT_TRUE(HTML.startsWith(QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 ") +
                                    QLatin1String(T.Table)))
            << HTML.toStdString();
    }
    // The limit is 96 percent of the client width with the fraction dropped. For 500 it is 480, so
    // 480 is wide and 479 is not; for 501 it is 480.96, yet 480 still counts as wide. A picture of
    // width 0 gets no width attribute, even with a client width of 0.
    const struct {
        int Picture, Client;
        bool Wide;
    } Pictures[] = {{480, 500, true}, {479, 500, false}, {481, 501, true},
                    {480, 501, true}, {0, 0, false},     {2000, 500, true}};
    for (const auto& P : Pictures)
        EXPECT_EQ(TMessageEditForm::PictureHTML(QStringLiteral("a.png"), P.Picture, P.Client)
                      .contains(QLatin1String("width=\"96%\"")),
                  P.Wide)
            << P.Picture << " in " << P.Client;
}

TEST_F(ComposerInsert, tableDialogPicturesAndATextFileInTheBody) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F && F->FHTMLEd);
    ASSERT_FALSE(F->FTextMode);
    TWebBrowser& Ed = *F->FHTMLEd;
    // The table dialog opens with 3 by 3 at 100 %; 2 by 4 at 600 pixels asked.
    int Rows = 0, Cols = 0, Width = 0, Unit = -1;
    // The values the dialog opened with are read before they are overwritten, and compared after
    // the command has returned.
    auto Asked = vexauitest::Once<TTableParamDialog>([&](TTableParamDialog* D) {
        Rows = D->RowCountUD->value();
        Cols = D->ColCountUD->value();
        Width = D->WidthUD->value();
        Unit = D->WidthCB->currentIndex();
        D->RowCountUD->setValue(2);
        D->ColCountUD->setValue(4);
        D->WidthUD->setValue(600);
        D->WidthCB->setCurrentIndex(1);
        D->OKBtn->click();
    });
    // The update handler is called directly, so the enabled state is fresh without waiting for the
    // interface to refresh it.
    F->InsTableUpdate();
    ASSERT_TRUE(F->InsTable->isEnabled());
    F->InsTable->trigger();
    ASSERT_TRUE(*Asked);
    EXPECT_EQ(Rows, 3);
    EXPECT_EQ(Cols, 3);
    EXPECT_EQ(Width, 100);
    EXPECT_EQ(Unit, 0);
    QTextTable* Table = nullptr;
    // A table is a child frame of the document's root frame; the cast skips frames of other kinds.
    for (QTextFrame* Frame : Ed.document()->rootFrame()->childFrames())
        if (auto* T = qobject_cast<QTextTable*>(Frame)) Table = T;
    ASSERT_TRUE(Table);
    EXPECT_EQ(Table->rows(), 2);
    EXPECT_EQ(Table->columns(), 4);
    EXPECT_TRUE(F->FModified);

    // Pictures: one exactly 96 % of the client width, one a pixel narrower,
    // and a text file, which is skipped.
    SetBody(Ed, QStringLiteral("<p>x</p>"));
    // Measured on the live viewport, because the real width depends on the window's layout. A
    // client width of 800 gives pictures of 768 and 767 pixels.
    const int Client = Ed.viewport()->width();
    ASSERT_GT(Client, 100);
    const QString Wide = Picture(QStringLiteral("wide.png"), int(Client * 0.96));
    const QString Narrow = Picture(QStringLiteral("narrow.png"), int(Client * 0.96) - 1);
    const QString Text = Folder.filePath(QStringLiteral("notes.txt"));
    {
        // The inner scope closes the file, so its content is on disk before the picture command
        // reads it.
        QFile T(Text);
        ASSERT_TRUE(T.open(QIODevice::WriteOnly));
        T.write("not a picture");
    }
    // Answers are used up in order: the first trigger gets three files, the second the text file
    // alone, and the third finds none left, which acts as Cancel.
    TDialogAnswerer Pictures;
    Pictures.AnswerFiles({Wide, Narrow, Text});
    Pictures.AnswerFiles({Text});
    F->InsImage->trigger();
    ASSERT_EQ(Pictures.Calls.size(), 1);
    EXPECT_EQ(Pictures.Calls[0].Kind, TDialogKind::OpenFiles) << "several pictures at once";
    EXPECT_TRUE(Pictures.Calls[0].File.Filter.contains(QStringLiteral("*.png")));
    const QString HTML = Ed.toHtml();
    EXPECT_EQ(Ed.document()->toPlainText().count(QChar::ObjectReplacementCharacter), 2);
    EXPECT_TRUE(HTML.contains(QStringLiteral("wide.png")));
    EXPECT_TRUE(HTML.contains(QStringLiteral("narrow.png")));
    EXPECT_FALSE(HTML.contains(QStringLiteral("notes.txt")));
    // The inserted files are also noted by path.
    EXPECT_TRUE(F->FUserPictureFiles.contains(Wide));
    EXPECT_TRUE(F->FUserPictureFiles.contains(Narrow));
    // A text file alone inserts nothing.
    SetBody(Ed, QStringLiteral("<p>x</p>"));
    F->InsImage->trigger();
    EXPECT_EQ(Ed.document()->toPlainText().count(QChar::ObjectReplacementCharacter), 0);
    // Cancel inserts nothing either.
    F->InsImage->trigger();
    // The third call shows that the file dialog did open and was cancelled, so the empty body is
    // not due to a command that never ran.
    EXPECT_EQ(Pictures.Calls.size(), 3);
    EXPECT_EQ(Ed.document()->toPlainText().count(QChar::ObjectReplacementCharacter), 0);
}

TEST_F(ComposerInsert, aSymbolComesInItsFontAndCancelInsertsNothing) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F && F->FHTMLEd);
    TWebBrowser& Ed = *F->FHTMLEd;
    SetBody(Ed, QStringLiteral("<p>x</p>"));
    int Code = 0;
    QString Font;
    auto Chosen = vexauitest::Once<TfrmRVInsertSymbol>([&](TfrmRVInsertSymbol* D) {
        // As a click on a cell does.
        D->FSelected = true;
        // The grid is 28 cells wide and 8 high. The search starts at cell 31, which is row 31 / 28
        // = 1 and column 31 % 28 = 3, and takes the first cell the font lets it choose.
        for (int Cell = 28 + 3; Cell < 8 * 28; ++Cell)
            if (D->IsCellChoosable(Cell / 28, Cell % 28)) {
                D->SelectCell(Cell / 28, Cell % 28);
                break;
            }
        // Read from the dialog after the selection, since the cell that gets chosen depends on the
        // fonts present.
        Code = D->SelectedCode();
        Font = D->FontName;
        // Without a usable cell OK stays disabled; rejecting closes the modal dialog, so the test
        // fails at a check instead of hanging.
        if (D->btnOk->isEnabled())
            D->btnOk->click();
        else
            D->reject();
    });
    F->InsHTMLUpdate();
    ASSERT_TRUE(F->InsSymbol->isEnabled());
    F->InsSymbol->trigger();
    ASSERT_TRUE(*Chosen);
    // Above 32, so the symbol is not a space or a control character.
    ASSERT_GT(Code, 32);
    const QString Text = Ed.document()->toPlainText();
    EXPECT_TRUE(Text.contains(QString::fromUcs4(reinterpret_cast<const char32_t*>(&Code), 1)))
        << Code << " " << Text.toStdString() << " " << Ed.toHtml().toStdString();
    const int Pos = int(Text.indexOf(QString::fromUcs4(reinterpret_cast<const char32_t*>(&Code), 1)));
    const QTextCharFormat Symbol = At(Ed, Pos);
    // The family may be listed in the character format itself or in the font built from it, so
    // either place counts.
    EXPECT_TRUE(Symbol.fontFamilies().toStringList().contains(Font) ||
                Symbol.font().families().contains(Font))
        << Font.toStdString() << " " << Ed.toHtml().toStdString();
    auto Cancelled =
        vexauitest::Once<TfrmRVInsertSymbol>([](TfrmRVInsertSymbol* D) { D->btnCancel->click(); });
    F->InsSymbol->trigger();
    ASSERT_TRUE(*Cancelled);
    EXPECT_EQ(Ed.document()->toPlainText(), Text);
}

TEST_F(ComposerInsert, theLinkCommandCreatesChangesAndRemovesLinks) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F && F->FHTMLEd);
    TWebBrowser& Ed = *F->FHTMLEd;
    QString SeenText, SeenURL;

    // An existing link, the caret inside it: the dialog shows its text and
    // address; what the user typed replaces both.
    SetBody(Ed, QStringLiteral("<p>Go <a href=\"http://a.example/\">Example</a> now</p>"));
    // Both ends are equal: a bare caret three characters into the link, with nothing selected.
    Select(Ed, Find(Ed, QStringLiteral("Example")) + 3, Find(Ed, QStringLiteral("Example")) + 3);
    auto Done = AnswerLink(SeenText, SeenURL, QStringLiteral("Other"), QStringLiteral("http://b.example/"));
    F->InsHyperlink->trigger();
    ASSERT_TRUE(*Done);
    EXPECT_EQ(SeenText, QStringLiteral("Example"));
    EXPECT_EQ(SeenURL, QStringLiteral("http://a.example/"));
    EXPECT_EQ(Ed.document()->toPlainText(), QStringLiteral("Go Other now"));
    EXPECT_EQ(At(Ed, Find(Ed, QStringLiteral("Other"))).anchorHref(), QStringLiteral("http://b.example/"));
    // "Other" starts at 3, so this looks at character 7, its last letter: the new address must
    // cover the whole word, not just its start.
    EXPECT_EQ(At(Ed, Find(Ed, QStringLiteral("Other")) + 4).anchorHref(),
              QStringLiteral("http://b.example/"));
    // The link must not spread to the words behind it.
    EXPECT_FALSE(At(Ed, Find(Ed, QStringLiteral("now"))).isAnchor());

    // Clearing the address removes the link and keeps its text.
    Select(Ed, Find(Ed, QStringLiteral("Other")) + 1, Find(Ed, QStringLiteral("Other")) + 1);
    // A null address with the text left as it was stands for the user emptying the address field.
    Done = AnswerLink(SeenText, SeenURL, QStringLiteral("Other"), QString());
    F->InsHyperlink->trigger();
    ASSERT_TRUE(*Done);
    EXPECT_EQ(Ed.document()->toPlainText(), QStringLiteral("Go Other now"));
    // Each of the five letters is looked at, so a link removed in part would show.
    for (int I = 0; I < 5; ++I)
        EXPECT_FALSE(At(Ed, Find(Ed, QStringLiteral("Other")) + I).isAnchor());

    // Selected plain text becomes a link in one undo step.
    Select(Ed, Find(Ed, QStringLiteral("now")), Find(Ed, QStringLiteral("now")) + 3);
    Done = AnswerLink(SeenText, SeenURL, QStringLiteral("now"), QStringLiteral("http://c.example/"));
    F->InsHyperlink->trigger();
    ASSERT_TRUE(*Done);
    EXPECT_EQ(SeenText, QStringLiteral("now"));
    // Plain text has no address yet, so the field may be empty or offer a bare scheme.
    EXPECT_TRUE(NoAddress(SeenURL)) << SeenURL.toStdString();
    EXPECT_EQ(At(Ed, Find(Ed, QStringLiteral("now"))).anchorHref(), QStringLiteral("http://c.example/"));
    // A single undo has to take the link away and leave the words as they were before the command.
    Ed.Undo();
    EXPECT_FALSE(At(Ed, Find(Ed, QStringLiteral("now"))).isAnchor());
    EXPECT_EQ(Ed.document()->toPlainText(), QStringLiteral("Go Other now"));

    // A picture standing in its block is wrapped in a new link; a picture
    // inside a link gets that link's new address.
    const QString Pic = QUrl::fromLocalFile(Picture(QStringLiteral("p.png"), 20)).toString();
    // Before is the address the picture has to begin with; an empty one means that it is not
    // linked yet.
    const struct {
        QString Markup;
        QString Before;
    } Pictures[] = {
        {QStringLiteral("<div><img src=\"%1\"></div>").arg(Pic), QString()},
        {QStringLiteral("<div><a href=\"http://old.example/\"><img src=\"%1\"></a></div>").arg(Pic),
         QStringLiteral("http://old.example/")},
    };
    for (const auto& P : Pictures) {
        SetBody(Ed, P.Markup);
        const int Pos = PicturePos(Ed);
        ASSERT_GE(Pos, 0);
        ASSERT_TRUE(At(Ed, Pos).isImageFormat());
        EXPECT_EQ(At(Ed, Pos).anchorHref(), P.Before);
        Select(Ed, Pos, Pos + 1);
        // Selecting just the picture's character counts as a control selection, which is the state
        // this part is about.
        ASSERT_TRUE(Ed.IsControlSelection());
        // A picture has no link text, so none is typed.
        Done = AnswerLink(SeenText, SeenURL, QString(), QStringLiteral("http://new.example/"));
        F->InsHyperlink->trigger();
        ASSERT_TRUE(*Done);
        if (P.Before.isEmpty())
            EXPECT_TRUE(NoAddress(SeenURL));
        else
            EXPECT_EQ(SeenURL, P.Before);
        EXPECT_TRUE(At(Ed, PicturePos(Ed)).isImageFormat()) << "the picture stays";
        // The position is looked up again, because the command may have replaced the picture's
        // character.
        EXPECT_EQ(At(Ed, PicturePos(Ed)).anchorHref(), QStringLiteral("http://new.example/"));
    }

    // An empty address with a bare caret outside any link: no link to
    // remove, the text stays as it is.
    SetBody(Ed, QStringLiteral("<p>plain words</p>"));
    Select(Ed, 3, 3);
    // Text is typed although the address stays empty, so a command that inserted it regardless
    // would be caught.
    Done = AnswerLink(SeenText, SeenURL, QStringLiteral("typed"), QString());
    F->InsHyperlink->trigger();
    ASSERT_TRUE(*Done);
    EXPECT_EQ(Ed.document()->toPlainText(), QStringLiteral("plain words"));

    // Cancel changes nothing.
    SetBody(Ed, QStringLiteral("<p>plain</p>"));
    Select(Ed, 0, 5);
    auto Cancelled = vexauitest::Once<THyperlinkDialog>([](THyperlinkDialog* D) { D->CancelBtn->click(); });
    F->InsHyperlink->trigger();
    ASSERT_TRUE(*Cancelled);
    EXPECT_FALSE(At(Ed, 0).isAnchor());
}

TEST_F(ComposerInsert, theDateGoesIntoTheFocusedSubjectAndTheBackgroundIsHTMLOnly) {
    // A fixed text replaces the current date and makes the results comparable.
    SetGetDateTimeTextHook([](QWidget*, bool) { return QStringLiteral("21.12.2026 10:00"); });
    // The subject ends in an encoded space, so the date can follow it directly.
    TMessageEditForm* F = Open(QStringLiteral("ann@example.org?subject=Meeting%20"));
    ASSERT_TRUE(F && F->FHTMLEd);
    F->show();
    F->activateWindow();
    // Keyboard focus takes effect in the active window, so the test waits for activation before it
    // relies on hasFocus().
    ASSERT_TRUE(vexauitest::SpinUntil([F] { return QApplication::activeWindow() == F; }, 5000));
    F->SubjectCB->lineEdit()->setFocus();
    // Moves the caret behind the text without selecting it; a selection would be replaced by the
    // date.
    F->SubjectCB->lineEdit()->end(false);
    ASSERT_TRUE(vexauitest::SpinUntil([F] { return F->SubjectCB->lineEdit()->hasFocus(); }, 5000));
    const QString Body = F->FHTMLEd->document()->toPlainText();
    F->InsDateTimeUpdate();
    EXPECT_TRUE(F->InsDateTime->isEnabled());
    F->InsDateTime->trigger();
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Meeting 21.12.2026 10:00"));
    EXPECT_EQ(F->FHTMLEd->document()->toPlainText(), Body) << "not the body";
    // With the body focused the date goes there.
    F->FHTMLEd->setFocus();
    ASSERT_TRUE(vexauitest::SpinUntil([F] { return F->FHTMLEd->hasFocus(); }, 5000));
    F->InsDateTime->trigger();
    EXPECT_TRUE(F->FHTMLEd->document()->toPlainText().contains(QStringLiteral("21.12.2026 10:00")));
    // The second date must not reach the subject as well.
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Meeting 21.12.2026 10:00"));
    // With a recipient field focused it goes nowhere.
    const QString WithDate = F->FHTMLEd->document()->toPlainText();
    F->ToTF->setFocus();
    // The date command depends on where the focus is, so the test waits until the body has really
    // lost it.
    ASSERT_TRUE(vexauitest::SpinUntil([F] { return !F->FHTMLEd->hasFocus(); }, 5000));
    F->InsDateTimeUpdate();
    EXPECT_FALSE(F->InsDateTime->isEnabled());
    F->EnableDateTimeKeys();
    F->InsDateTime->trigger();
    // Even when the command is triggered, both texts stay as they were while a recipient field has
    // the focus.
    EXPECT_EQ(F->FHTMLEd->document()->toPlainText(), WithDate);
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Meeting 21.12.2026 10:00"));

    // The page colour through the colour dialog; the Background submenu
    // shows in HTML mode only.
    {
        TDialogAnswerer Colours;
        // Three different channel values, so a mix-up of red and blue would show.
        Colours.AnswerColor(RGBColor(0x10, 0x20, 0x30));
        F->BGColorMI->trigger();
        ASSERT_EQ(Colours.Calls.size(), 1);
        EXPECT_EQ(Colours.Calls[0].Kind, TDialogKind::ChooseColor);
    }
    EXPECT_EQ(F->FHTMLEd->BgColor(), RGBColor(0x10, 0x20, 0x30));
    F->FormatMIPopup();
    EXPECT_TRUE(F->BackgroundMI->menuAction()->isVisible());
    // The mode flag alone is switched, without converting the body, to see how the menu and the
    // commands react. It is put back at the end because the window still has its HTML editor.
    F->FTextMode = true;
    F->FormatMIPopup();
    EXPECT_FALSE(F->BackgroundMI->menuAction()->isVisible());
    F->InsTableUpdate();
    F->InsHTMLUpdate();
    EXPECT_FALSE(F->InsTable->isVisible());
    EXPECT_FALSE(F->InsImage->isVisible());
    F->FTextMode = false;
}

TEST_F(ComposerInsert, printingEscapesTheSubjectKeepsPlainLineBreaksAndShowsCcOnlyWithCc) {
    // Set before Open, because the window takes its format when it is created.
    Settings::Mail::DefTextFormat = true;
    TMessageEditForm* F =
        Open(QStringLiteral("ann@example.org?subject=%3Cb%3Ebold%3C/b%3E&body=line%20one%0D%0Aline%20two"));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    const QString Pdf = Folder.filePath(QStringLiteral("out.pdf"));
    QString Printed;
    // Takes the place of the print dialog: the document is written to a PDF file, and its text is
    // kept after layout, when escaped characters read as themselves again.
    TMessageEditForm::PrintDocumentHook() = [&](QWidget*, QTextDocument& Document) {
        QPrinter Printer(QPrinter::ScreenResolution);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Pdf);
        Document.print(&Printer);
        Printed = Document.toPlainText();
    };
    F->FilePrintMI->trigger();
    QFile File(Pdf);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_TRUE(File.read(4).startsWith("%PDF"));
    // The subject has to appear with its angle brackets; markup that was interpreted would leave
    // just the word "bold" here.
    EXPECT_TRUE(Printed.contains(GetLangStr(1902) + QStringLiteral(": <b>bold</b>")))
        << Printed.toStdString();
    // HTML folds line breaks into spaces, so a plain body printed without conversion would put
    // both lines on one.
    EXPECT_TRUE(Printed.contains(QStringLiteral("line one\nline two"))) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(GetLangStr(6001) + QStringLiteral(": Me <me@example.org>")))
        << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(GetLangStr(6002) + QStringLiteral(": <ann@example.org>")))
        << Printed.toStdString();
    EXPECT_FALSE(Printed.contains(GetLangStr(6006) + QStringLiteral(": "))) << "no Cc line without Cc";
    // The same subject seen from the markup side: its tag must not stand there unescaped.
    EXPECT_FALSE(F->PrintHTML().contains(QStringLiteral("<b>bold"))) << "the subject is text, not markup";
    F->CcTF->SetTags(QStringLiteral("Bo <bo@example.org>"));
    // PrintHTML builds its markup anew on each call, so the recipient just added shows up. The
    // brackets around the address are escaped, while the address itself becomes a mailto link.
    EXPECT_TRUE(F->PrintHTML().contains(GetLangStr(6006) +
                                        QStringLiteral(": Bo &lt;<a href=\"mailto:bo@example.org\">")));
    // A sender text that gives no address is text as well.
    F->FromCB->addItem(QStringLiteral("<i>nobody"));
    // Selects the entry just added, which is the last one.
    F->FromCB->setCurrentIndex(F->FromCB->count() - 1);
    EXPECT_TRUE(F->PrintHTML().contains(QStringLiteral("&lt;i&gt;nobody")));
    // The main toolbar's entry prints as well.
    Printed.clear();
    // The hook is still installed, so a filled Printed proves that this second way reaches it too.
    F->PrintTBI->trigger();
    EXPECT_FALSE(Printed.isEmpty());
}

TEST_F(ComposerInsert, theHTMLBodyPrintsWithoutLosingItsChangeMark) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F && F->FHTMLEd);
    SetBody(*F->FHTMLEd, QStringLiteral("<p><b>Strong</b> words</p>"));
    // Marked as changed beforehand, since printing a body that is unmodified could not show the
    // mark getting lost.
    F->FHTMLEd->SetModified(true);
    QString Printed;
    TMessageEditForm::PrintDocumentHook() = [&](QWidget*, QTextDocument& Document) {
        Printed = Document.toHtml();
    };
    F->FilePrintMIClick();
    EXPECT_TRUE(Printed.contains(QStringLiteral("Strong")));
    // Qt writes bold text as a font-weight style, so this shows that the formatting reaches the
    // printed document and not just the words.
    EXPECT_TRUE(Printed.contains(QStringLiteral("font-weight")));
    EXPECT_TRUE(F->FHTMLEd->GetModified());
}

TEST_F(ComposerInsert, thePrioritySubmenuHasFiveEntriesAndTheFourthIsLow) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    // Emitting the signal runs what opening the submenu would, without showing a popup.
    emit F->PriorityMI->aboutToShow();
    QList<QAction*> Entries = F->PriorityMI->actions();
    ASSERT_EQ(Entries.size(), 5);
    // A new message starts with the third, middle entry.
    EXPECT_TRUE(Entries.at(2)->isChecked());
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(Entries.at(I)->text(), F->PriorityCB->itemText(I));
    // Cleared so that the mark seen below can come from the priority change alone.
    F->FModified = false;
    Entries.at(3)->trigger();
    EXPECT_EQ(F->PriorityCB->currentIndex(), 3);
    // The choice has to reach the content that gets composed, not just the box.
    EXPECT_EQ(F->ComposedContent().PriorityIndex, 3);
    EXPECT_TRUE(F->FModified);
    // Filled once: opening again keeps the five and checks the new one.
    emit F->PriorityMI->aboutToShow();
    // Fetched again because the first list is a copy and would not show entries added by the
    // second opening.
    Entries = F->PriorityMI->actions();
    ASSERT_EQ(Entries.size(), 5);
    EXPECT_TRUE(Entries.at(3)->isChecked());
    EXPECT_FALSE(Entries.at(2)->isChecked());
    // The box's entries are drawn with the highlight when selected.
    QImage Canvas(120, 20, QImage::Format_ARGB32);
    Canvas.fill(Qt::transparent);
    {
        // The painter has to be finished before the image is read, hence the inner scope.
        QPainter P(&Canvas);
        F->PriorityCBDrawItem(P, QRect(0, 0, 120, 20), 3, true);
    }
    // Pixel 119, 19 is the last corner of the 120 by 20 area, far from the entry's text, so it
    // shows the background. The canvas began transparent, so the colour must have been painted.
    EXPECT_EQ(Canvas.pixelColor(119, 19), F->PriorityCB->palette().color(QPalette::Highlight));
}

TEST_F(ComposerInsert, autoSaveWaitsForTheSetUpAndSaveStoresADraft) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    const qint64 Before = CountDrafts();
    // Marked as changed, so the set-up flag is what holds the first save back.
    F->FModified = true;
    F->FSettingUp = true;
    F->AutoSaveTimerTimer();
    EXPECT_EQ(CountDrafts(), Before) << "no auto-save while the window is being set up";
    F->FSettingUp = false;
    F->AutoSaveTimerTimer();
    EXPECT_EQ(CountDrafts(), Before + 1);
    // Ctrl+S stores the draft again, Esc closes.
    EXPECT_EQ(F->FileSaveMI->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(F->FileCloseMI->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(F->FileCloseMI->shortcutContext(), Qt::WidgetWithChildrenShortcut)
        << "the tool windows keep their Escape";
    EXPECT_EQ(F->FilePrintMI->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    F->SubjectCB->setEditText(QStringLiteral("Saved"));
    F->FileSaveMI->trigger();
    // The count stays the same: saving again updates the draft that auto-save made and adds no
    // second one.
    EXPECT_EQ(CountDrafts(), Before + 1);
    // Reading one row is enough, as the drafts folder gained a single message in this test.
    EXPECT_EQ(Program->ReadFieldAsString(
                  QStringLiteral("select first 1 Subject from MessageView where idFolder=:P0"), Drafts),
              QStringLiteral("Saved"));
    // New opens a second window of the same account.
    F->FileNewMI->trigger();
    ASSERT_EQ(MessageEditorsList().size(), 2);
    // The newest window is the last in the list.
    EXPECT_EQ(MessageEditorsList().last()->FAccount->GetidAccount(), Account->GetidAccount());
}

TEST_F(ComposerInsert, theMenusHoldTheInsertFileAndFormatEntriesCaptionedByTheirTags) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F && F->TopPan);
    QList<QAction*> Menus = F->TopPan->actions();
    // Separators are left out, so the positions checked below count real entries.
    auto Entries = [](QMenu* M) {
        QList<QAction*> Out;
        for (QAction* A : M->actions())
            if (!A->isSeparator()) Out << A;
        return Out;
    };
    const QList<QAction*> File = Entries(Menus.at(0)->menu());
    EXPECT_TRUE(File.contains(F->FilePrintMI));
    EXPECT_EQ(File.last(), F->FileCloseMI);
    const QList<QAction*> Insert = Entries(Menus.at(3)->menu());
    ASSERT_GE(Insert.size(), 6);
    EXPECT_EQ(Insert.mid(0, 4),
              (QList<QAction*>{F->InsertAttachmMI, F->InsImage, F->InsTable, F->InsHyperlink}));
    EXPECT_TRUE(Insert.contains(F->InsSymbol));
    EXPECT_FALSE(Insert.contains(F->AttachAC)) << "the attachment entry is the menu's own";
    EXPECT_TRUE(Entries(Menus.at(4)->menu()).contains(F->BackgroundMI->menuAction()));
    // The submenu mirrors the insert commands with entries of its own, which have their own tags
    // and must follow the originals.
    const QList<QAction*> Sub = Entries(F->InsertSMI);
    ASSERT_EQ(Sub.size(), 5);
    QList<int> Tags;
    for (QAction* A : Sub)
        Tags << TagOf(A);
    // A tag is the negated number of the caption's language string, so an entry tagged -467 must
    // show text 467.
    EXPECT_EQ(Tags, (QList<int>{-467, -470, -468, -476, -477}));
    EXPECT_EQ(Sub.at(3)->property("HelpContext").toInt(), 100);
    EXPECT_EQ(Sub.at(4)->property("HelpContext").toInt(), 100);
    // Captions are compared through the tags, so the check holds for whichever language texts are
    // loaded.
    for (QAction* A : Insert.mid(0, 4) + QList<QAction*>{F->InsSymbol} + Sub + Entries(F->BackgroundMI))
        EXPECT_EQ(A->text(), GetLangStr(-TagOf(A))) << A->objectName().toStdString();
    // A mirrored entry follows its command.
    F->InsImage->setEnabled(false);
    // Sub.at(0) mirrors InsImage: disabling the command must reach the entry without the submenu
    // being opened.
    EXPECT_FALSE(Sub.at(0)->isEnabled());
    F->InsImage->setEnabled(true);
    EXPECT_TRUE(Sub.at(0)->isEnabled());
}

} // namespace
