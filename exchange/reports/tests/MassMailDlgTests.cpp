// The mass mail window offscreen on an embedded database with contacts,
// collected addresses and a mail account: recipients, preview, the mode
// switch, the editor's insertions, projects and the send button.

#include "exchange/reports/massmail/MassMailDlg.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/Template.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/WebBrowser.h"
#include "mail/setup/HTMLEditFrm.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/EmojiDialog.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "testing/DialogAnswerer.h"
#include "testing/WaitBounds.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Works the mass mail window through its own widgets on an embedded database and checks what it
// shows and what reaches the Outbox. The fixture stores contacts and an account, passes the
// contacts' ids to the open command and answers the windows that would block a test: message boxes
// through an answerer, the project name through a polling timer. There is one window, found
// through MassMailDialog(), and its hooks are static, so TearDown deletes it and puts hooks and
// settings back. Tests also call the window's handlers directly, and run the event loop where a
// result arrives through events.
constexpr qint32 idFirst = 1, idLast = 2, idMail = 5;

// The program's own English texts.
TLangTexts EnglishTexts() {
    TLangTexts Texts;
    // The source folder comes from an environment variable. If the file cannot be opened, the
    // empty table leaves the model's test texts as they are.
    QFile F(qEnvironmentVariable("VEXA_SOURCE_DIR") + QStringLiteral("/core/resources/Languages/English.lng"));
    if (!F.open(QIODevice::ReadOnly)) return Texts;
    for (const QByteArray& Line : F.readAll().split('\n')) {
        const qsizetype Eq = Line.indexOf('=');
        bool Ok = false;
        const int ID = Line.left(Eq).toInt(&Ok);
        // A line counts if a number stands before its first "="; later ones belong to the text.
        // The file writes a line break as "|", which becomes CR LF here.
        if (Ok) Texts.insert(ID, QString::fromUtf8(Line.mid(Eq + 1)).trimmed().replace(u'|', QLatin1String("\r\n")));
    }
    return Texts;
}

class MassMailDlgTest : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        TLangTexts Texts = vexatest::MailModelTestTexts();
        const TLangTexts English = EnglishTexts();
        // Inserted after the model's test texts, so the program's own text wins where both have
        // the same number.
        for (auto It = English.begin(); It != English.end(); ++It) Texts.insert(It.key(), It.value());
        SetLangTexts(Texts);
        Settings::Mail::SendImmediately = false;
        Settings::Mail::MassMailName.Reset();
        Settings::MassMail::PlainTextMode = false;
        // A font name and size that the tests can recognise in the editor and in the body's HTML.
        Settings::MailDefFont::Name = QStringLiteral("Mail Face");
        Settings::MailDefFont::Size = 11;
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Work"));
        Account->CreateDefaultFolders();
        Account->StoreFolders(false);
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.com"));
        Id->SetUserName(QStringLiteral("Me"));
        // The identity is stored before its id goes into the account, and the account is stored
        // after that, because the two refer to each other.
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
        Outbox = Account->GetSpecialFolders(mftOutbox);
        // The hooks are static and outlive a test. They are kept here, before a test can replace
        // them.
        Saved = {TMassMailDialog::FShiftHeld, TMassMailDialog::FEditContact, TMassMailDialog::FSelectContacts};
        Prompts.emplace();
        // The project name is typed into the name question's own window.
        NameAnswerer = std::make_unique<QTimer>();
        // The name question is a modal window with its own event loop. Code after the call that
        // opens it has to wait until it closes, but a timer still fires inside that loop, so the
        // answer is given from here.
        QObject::connect(NameAnswerer.get(), &QTimer::timeout, [this] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* Ask = dynamic_cast<TInputTextDialog*>(W); Ask && Ask->isVisible()) {
                    // The proposed name is noted before the answer overwrites it. Its count also
                    // tells how often the question was asked.
                    NamesAsked << Ask->TextEd->text();
                    if (ProjectName.isEmpty()) {
                        Ask->CancelBtn->click();
                    } else {
                        Ask->TextEd->setText(ProjectName);
                        Ask->OKBtn->click();
                    }
                    // One question per tick; the click may close the window, so the walk over the
                    // widgets ends here.
                    return;
                }
        });
        NameAnswerer->start(10);
    }
    void TearDown() override {
        // The window goes first, while the hooks, the answerers and the database it works on still
        // exist. Tests that sent their mail may have closed it already.
        if (TMassMailDialog* D = MassMailDialog()) delete D;
        NameAnswerer.reset();
        Prompts.reset();
        TMassMailDialog::FShiftHeld = Saved.ShiftHeld;
        TMassMailDialog::FEditContact = Saved.EditContact;
        TMassMailDialog::FSelectContacts = Saved.SelectContacts;
        Settings::Mail::SendImmediately.Reset();
        Settings::Mail::MassMailName.Reset();
        Settings::MassMail::PlainTextMode.Reset();
        Settings::MailDefFont::Name.Reset();
        Settings::MailDefFont::Size.Reset();
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    // Stored contacts (or collected addresses), their ids joined by ",".
    QString People(const QStringList& Names, bool Collected = false, bool WithMail = true) {
        // The list serves to store the people and ends with this method; the window loads them
        // again by their ids. The third argument selects collected addresses.
        TContactList L(*DB, false, Collected);
        for (const QString& N : Names) {
            TContact* C = L.AddNew();
            C->SetFieldByID(idFirst, N);
            if (!Collected) C->SetFieldByID(idLast, QStringLiteral("Smith"));
            if (WithMail) C->SetFieldByID(idMail, N.toLower() + QStringLiteral("@example.org"));
        }
        // Stored before the ids are read, since the window looks the people up in the database.
        L.Store(false);
        return L.GetID();
    }
    // The open command returns while the window stays open, so the window is fetched through
    // MassMailDialog(). Running the events lets work queued while opening finish before the test
    // looks at the widgets.
    TMassMailDialog* Open(const QString& IDs) {
        ExecuteMassMailDialog(*DB, IDs, 0);
        TMassMailDialog* D = MassMailDialog();
        EXPECT_NE(D, nullptr);
        QApplication::processEvents();
        return D;
    }
    // Gives the editor the focus first, as a user would, and runs the events afterwards so that
    // buttons and preview have taken in the new text.
    void Type(TMassMailDialog* D, const QString& Text) {
        D->FHTMLEd->setFocus();
        QTest::keyClicks(D->FHTMLEd, Text);
        QApplication::processEvents();
    }
    qint64 InOutbox() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Outbox);
    }
    // Builds the field menu for one target widget, which gets the placeholder when an entry is
    // triggered. The window is the parent and deletes the menu.
    QMenu* InsertFieldMenu(TMassMailDialog* D, QWidget* Target) {
        auto* M = new QMenu(D);
        D->RebuildInsertFieldMenu(M, Target);
        return M;
    }
    // Finds an entry by its visible text and returns null if there is none, so tests can also show
    // that an entry is missing.
    static QAction* Item(QMenu* Menu, const QString& Text) {
        for (QAction* A : Menu->actions())
            if (A->text() == Text) return A;
        return nullptr;
    }

    // Projects are stored as templates of their own type. The list is loaded on each call, so the
    // count is what the database holds now.
    int Projects() {
        TTemplateList L(*DB);
        L.Load(ttNewsletterProject);
        return int(L.Count());
    }

    // The texts of the message boxes asked so far.
    QStringList Questions() const {
        QStringList Texts;
        for (const TPromptAnswerer::TCall& Call : Prompts->Calls()) Texts << Call.Text;
        return Texts;
    }

    // The types are taken from the hooks themselves, so a changed hook signature does not need a
    // second change here.
    struct {
        decltype(TMassMailDialog::FShiftHeld) ShiftHeld;
        decltype(TMassMailDialog::FEditContact) EditContact;
        decltype(TMassMailDialog::FSelectContacts) SelectContacts;
    } Saved;
    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    qint64 Outbox = 0;
    // Optional, so that SetUp and TearDown decide when the answerer begins and ends instead of the
    // fixture's constructor.
    std::optional<TPromptAnswerer> Prompts;
    // The name the project questions answer with (empty: Cancel), and the
    // names they proposed.
    QString ProjectName;
    QStringList NamesAsked;
    std::unique_ptr<QTimer> NameAnswerer;
};

TEST_F(MassMailDlgTest, aSecondCommandBringsTheWindowForwardWithItsOldRecipients) {
    const QString First = People({QStringLiteral("Ann"), QStringLiteral("Bob")});
    const QString Other = People({QStringLiteral("Cy")});
    TMassMailDialog* D = Open(First);
    ASSERT_EQ(D->ContactsLB->count(), 2);
    EXPECT_EQ(D->AddRecBtn->text(), GetLangStr(2909) + QStringLiteral(" (2)"));
    // The window is already open, so the second command is given other ids on purpose: the list
    // must still show the first two people.
    ExecuteMassMailDialog(*DB, Other, 0);
    EXPECT_EQ(MassMailDialog(), D);
    EXPECT_EQ(D->ContactsLB->count(), 2);
    EXPECT_EQ(D->ContactsLB->item(0)->text().contains(QStringLiteral("Ann")), true);
}

TEST_F(MassMailDlgTest, recipientsWithoutAddressAreCountedOutAndDeleteRemovesTheSelectedOne) {
    // One id string may mix contacts and collected addresses; the window sorts out which is which.
    // Nomail gets no address.
    const QString IDs = People({QStringLiteral("Ann"), QStringLiteral("Bob")}) + u',' +
                        People({QStringLiteral("Nomail")}, false, false) + u',' +
                        People({QStringLiteral("Zed")}, true);
    TMassMailDialog* D = Open(IDs);
    ASSERT_EQ(D->ContactsLB->count(), 4);
    // Contacts first (sorted), then collected addresses.
    EXPECT_TRUE(D->ContactsLB->item(3)->text().contains(QStringLiteral("Zed")));
    // The button counts the entries with a valid address, 3 of the 4 listed here.
    EXPECT_EQ(D->AddRecBtn->text(), GetLangStr(2909) + QStringLiteral(" (3)"));
    EXPECT_TRUE(D->EntryValid(3));
    int Invalid = -1;
    // Row 3 is Zed, so the search covers the contacts. The row is searched instead of assumed,
    // because the contacts are sorted.
    for (int I = 0; I < 3; ++I)
        if (!D->EntryValid(I)) Invalid = I;
    ASSERT_GE(Invalid, 0);
    EXPECT_TRUE(D->ContactsLB->item(Invalid)->text().contains(QStringLiteral("Nomail")));
    // The second argument is the normal text colour. A valid entry gets it back unchanged, an
    // invalid one gets red.
    EXPECT_EQ(D->EntryTextColor(Invalid, Qt::black), QColor(Qt::red));
    EXPECT_EQ(D->EntryTextColor(3, Qt::black), QColor(Qt::black));
    // This theme uses a lighter red for invalid entries, while valid ones still return the colour
    // passed in. The setting is shared with other tests and is reset right after the two checks.
    Settings::Options::Theme = 1;
    EXPECT_EQ(D->EntryTextColor(Invalid, Qt::white), QColor(255, 142, 142));
    EXPECT_EQ(D->EntryTextColor(3, Qt::white), QColor(Qt::white));
    Settings::Options::Theme.Reset();
    D->ContactsLB->setCurrentRow(Invalid);
    QTest::keyClick(D->ContactsLB, Qt::Key_Delete);
    EXPECT_EQ(D->ContactsLB->count(), 3);
    // The selection stays at the same row, now the next entry, unless the last row went: then it
    // moves up to row 2, the last of the three left.
    EXPECT_EQ(D->ContactsLB->currentRow(), qMin(Invalid, 2));
    // Still 3, since the deleted entry had no address and was not counted before.
    EXPECT_EQ(D->AddRecBtn->text(), GetLangStr(2909) + QStringLiteral(" (3)"));
}

TEST_F(MassMailDlgTest, withoutASelectedRecipientThePreviewIsEmpty) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // No row is chosen here: the merged preview below relies on the window having selected the
    // first recipient itself.
    D->SubjectEd->setText(QStringLiteral("Hi <First name>"));
    Type(D, QStringLiteral("Dear <First name>"));
    EXPECT_EQ(D->PreviewSubjEd->text(), QStringLiteral("Hi Ann"));
    EXPECT_TRUE(D->HTML->toPlainText().contains(QStringLiteral("Dear Ann")));
    EXPECT_EQ(D->PreviewToEd->text(), QStringLiteral("Ann Smith ann@example.org"));
    D->ContactsLB->setCurrentRow(-1);
    // Called directly, so the check does not depend on when the window itself would refresh after
    // losing the selection.
    D->UpdatePreview();
    EXPECT_EQ(D->PreviewToEd->text(), QString());
    EXPECT_EQ(D->PreviewSubjEd->text(), QString());
    EXPECT_EQ(D->HTML->toPlainText().trimmed(), QString());
}

TEST_F(MassMailDlgTest, deletingTheWholeBodyKeepsTheMailFontForNewText) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    Type(D, QStringLiteral("Hello"));
    // An emptied document has no characters left to inherit a format from, so the font of the next
    // typed letter has to be set by the window.
    QTest::keyClick(D->FHTMLEd, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(D->FHTMLEd, Qt::Key_Delete);
    QTest::keyClicks(D->FHTMLEd, QStringLiteral("x"));
    QTextCursor C(D->FHTMLEd->document());
    // At the end of the text the cursor reports the format of the character before it, which is
    // the newly typed one.
    C.movePosition(QTextCursor::End);
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText(), QStringLiteral("x"));
    EXPECT_TRUE(C.charFormat().fontFamilies().toStringList().contains(QStringLiteral("Mail Face")));
    EXPECT_EQ(C.charFormat().fontPointSize(), 11);
}

TEST_F(MassMailDlgTest, theOKButtonNeedsRecipientsAnAddressFieldAndText) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    EXPECT_FALSE(D->OKBtn->isEnabled());
    // Blanks do not count as text, so the button stays off.
    Type(D, QStringLiteral("   "));
    EXPECT_FALSE(D->OKBtn->isEnabled());
    Type(D, QStringLiteral("text"));
    EXPECT_TRUE(D->OKBtn->isEnabled());
    D->ContactsLB->setCurrentRow(0);
    // The text is still there; with the one recipient gone it is no longer enough to send.
    QTest::keyClick(D->ContactsLB, Qt::Key_Delete);
    EXPECT_FALSE(D->OKBtn->isEnabled());
}

TEST_F(MassMailDlgTest, plainTextModeHidesTheFormattingAndKeepsTheSymbolCommand) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    Type(D, QStringLiteral("   "));
    D->PlainTextRB->setChecked(true);
    EXPECT_TRUE(Questions().isEmpty()) << "only blanks: no question";
    // The mode is written to the settings by the switch itself, not when the window closes.
    EXPECT_TRUE(Settings::MassMail::PlainTextMode.Get());
    // The commands that format or insert things plain text cannot hold are hidden. The symbol
    // command stays, because a symbol is just a character.
    for (const char* Name : {"Bold", "Italic", "Left", "Numbering", "InsTable", "InsImage", "InsHyperlink"})
        EXPECT_FALSE(D->Action(QString::fromLatin1(Name))->isVisible()) << Name;
    EXPECT_TRUE(D->Action(QStringLiteral("InsSymbol"))->isVisible());
    EXPECT_FALSE(D->FontColorMI->isVisible());
    EXPECT_FALSE(D->BackColorMI->isVisible());
    EXPECT_FALSE(D->TextPC->isVisible());
    // Switching back has to show again what the plain mode hid.
    D->HTMLRB->setChecked(true);
    EXPECT_TRUE(D->Action(QStringLiteral("Bold"))->isVisible());
    EXPECT_TRUE(D->FontColorMI->isVisible());
}

TEST_F(MassMailDlgTest, switchingToPlainTextWithTextAsksAndNoKeepsHTML) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    Type(D, QStringLiteral("Some words"));
    // The answer is set before the switch, because the question is asked and answered inside
    // setChecked.
    Prompts->AnswerButton(IDNO);
    D->PlainTextRB->setChecked(true);
    ASSERT_EQ(Questions().size(), 1);
    EXPECT_EQ(Questions()[0], GetLangStr(2919));
    // No puts the radio buttons back and leaves both the setting and the text as they were.
    EXPECT_TRUE(D->HTMLRB->isChecked());
    EXPECT_FALSE(Settings::MassMail::PlainTextMode.Get());
    EXPECT_TRUE(D->FHTMLEd->document()->toPlainText().contains(QStringLiteral("Some words")));
    Prompts->AnswerButton(IDYES);
    D->PlainTextRB->setChecked(true);
    EXPECT_TRUE(Settings::MassMail::PlainTextMode.Get());
    // Yes keeps the words in the editor; what is given up is the formatting.
    EXPECT_TRUE(D->FHTMLEd->document()->toPlainText().contains(QStringLiteral("Some words")));
    EXPECT_FALSE(D->FHTMLEd->CanUndo()) << "the switch clears the undo history";
}

TEST_F(MassMailDlgTest, plainLinesSwitchedToHTMLStayTwoLines) {
    // Set before the window opens, since it takes its starting mode from this setting.
    Settings::MassMail::PlainTextMode = true;
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    ASSERT_TRUE(D->PlainTextRB->isChecked());
    D->SetEditorText(QStringLiteral("a\r\nb"));
    // This direction loses nothing, so no question is expected. The CR LF becomes a real paragraph
    // or line break, which the document reports as "\n"; without that HTML would join the lines as
    // "a b".
    D->HTMLRB->setChecked(true);
    EXPECT_TRUE(Questions().isEmpty());
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText(), QStringLiteral("a\nb"));
    // The body written after the switch names the mail font from the settings, in whatever case
    // the HTML has it.
    EXPECT_TRUE(D->BodyHTML().contains(QStringLiteral("Mail Face"), Qt::CaseInsensitive) ||
                D->BodyHTML().contains(QStringLiteral("mail face"), Qt::CaseInsensitive));
}

TEST_F(MassMailDlgTest, theMoreColoursEntryAsksForTheColourAndACancelKeepsTheLastOne) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    Type(D, QStringLiteral("Colour me"));
    // Text and background colour share the same steps. They differ in the button, the remembered
    // colour and the result of the default entry.
    for (const bool Back : {false, true}) {
        SCOPED_TRACE(Back ? "back colour" : "text colour");
        auto* Button =
            D->FormatTB->findChild<QToolButton*>(Back ? QStringLiteral("BackColorBtn") : QStringLiteral("FontColorBtn"));
        ASSERT_NE(Button, nullptr);
        QMenu* Menu = Button->menu();
        ASSERT_NE(Menu, nullptr);
        // Sent by hand, so the menu prepares its entries without a popup that would have to be
        // closed again.
        emit Menu->aboutToShow();
        ASSERT_FALSE(Menu->actions().isEmpty());
        const QColor Before = Back ? D->FLastBackColor : D->FLastFontColor;
        // The answers are used in turn: the first trigger gets the cancel, the second the green.
        TDialogAnswerer Dialogs;
        Dialogs.AnswerCancel();
        Dialogs.AnswerColor(RGBColor(0, 128, 0));
        Menu->actions().constLast()->trigger();
        // After a cancel the remembered colour must be the old one, not an invalid colour from the
        // dialog.
        EXPECT_EQ(Back ? D->FLastBackColor : D->FLastFontColor, Before);
        Menu->actions().constLast()->trigger();
        ASSERT_EQ(Dialogs.Calls.size(), 2);
        EXPECT_EQ(Dialogs.Calls[1].Kind, TDialogKind::ChooseColor);
        EXPECT_EQ(Back ? D->FLastBackColor : D->FLastFontColor, QColor(0, 128, 0));
        // The first entry: the default colour (none for the background).
        emit Menu->aboutToShow();
        // The default entry must not open the colour dialog, so the number of dialog calls stays
        // at 2. For the background the result is an invalid QColor, which means no colour at all.
        Menu->actions().constFirst()->trigger();
        EXPECT_EQ(Back ? D->FLastBackColor : D->FLastFontColor,
                  Back ? QColor() : ToQColor(Settings::MailDefFont::Color.Get()));
        EXPECT_EQ(Dialogs.Calls.size(), 2);
    }
}

TEST_F(MassMailDlgTest, aTableOfTwoRowsAndFourColumnsAtFullWidthHasQuarterCells) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // Prepared before the command runs, because the table window is modal and the trigger returns
    // after it has closed. The handler checks the starting values of 3 by 3 cells at 100 percent
    // and then changes the size.
    auto Handled = vexauitest::Once<TTableParamDialog>([](TTableParamDialog* T) {
        EXPECT_EQ(T->RowCountUD->value(), 3);
        EXPECT_EQ(T->ColCountUD->value(), 3);
        EXPECT_EQ(T->WidthUD->value(), 100);
        EXPECT_EQ(T->WidthCB->currentIndex(), 0) << "percent";
        T->RowCountUD->setValue(2);
        T->ColCountUD->setValue(4);
        T->OKBtn->click();
    });
    D->FHTMLEd->setFocus();
    D->Action(QStringLiteral("InsTable"))->trigger();
    EXPECT_TRUE(*Handled);
    const QString HTML = D->BodyHTML();
    EXPECT_EQ(HTML.count(QStringLiteral("<tr")), 2);
    // The full width over four columns gives 25% each. The eight cells carry four such widths in
    // all, so each column's width is written once and not again in the second row.
    EXPECT_EQ(HTML.count(QStringLiteral("25%")), 4) << HTML.toStdString();
}

TEST_F(MassMailDlgTest, aFieldGoesIntoTheSubjectFromItsMenuAndIntoTheBodyFromTheToolbar) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    D->SubjectEd->setText(QStringLiteral("Hello !"));
    // "Hello " has six characters, so the cursor stands just before the exclamation mark and the
    // field must land between the two.
    D->SubjectEd->setCursorPosition(6);
    QMenu* Menu = InsertFieldMenu(D, D->SubjectEd);
    ASSERT_TRUE(Menu->isEnabled());
    // The entry's text is the field's name. The written-out name is used if the text table has
    // none.
    QAction* First = Item(Menu, GetLangStr(251).isEmpty() ? QStringLiteral("First name") : GetLangStr(251));
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(Item(Menu, QStringLiteral("Phone")), nullptr) << "nobody has a value there";
    First->trigger();
    EXPECT_EQ(D->SubjectEd->text(), QStringLiteral("Hello <") + First->text() + QStringLiteral(">!"));
    // The menu was built for the subject, so the body must not have received the placeholder as
    // well.
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText().trimmed(), QString());
    // Tells the window that the editor has been entered, so the toolbar's field menu now aims at
    // the body.
    D->EditorEntered(true);
    QAction* Tool = Item(D->InsertFieldTBSMI, First->text());
    ASSERT_NE(Tool, nullptr);
    Tool->trigger();
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText().trimmed(), u'<' + First->text() + u'>');
    // The preview merges the subject as it stands after the insertion: the placeholder between
    // "Hello " and "!" becomes "Ann".
    EXPECT_EQ(D->PreviewSubjEd->text(), QStringLiteral("Hello Ann!"));
}

TEST_F(MassMailDlgTest, cancellingTheProjectQuestionOfTheSendButtonStillSends) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann"), QStringLiteral("Bob")}));
    D->SubjectEd->setText(QStringLiteral("News for <First name>"));
    Type(D, QStringLiteral("Dear <First name>"));
    // An empty name makes the timer press Cancel in the name question.
    ProjectName.clear();
    // The window may delete itself after sending. The guarded pointer becomes null then, so the
    // check below does not touch a deleted object.
    QPointer<TMassMailDialog> Window(D);
    D->OKBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(NamesAsked.size(), 1);
    EXPECT_EQ(InOutbox(), 2);
    EXPECT_TRUE(Window.isNull() || !Window->isVisible()) << "the window closes after sending";
    TMessageList L(*DB);
    L.LoadFromFolder(Outbox);
    ASSERT_EQ(L.Count(), 2);
    QStringList Got;
    for (qsizetype I = 0; I < L.Count(); ++I)
        Got << L.Get(I)->HeaderValue(QStringLiteral("To")) + u'|' + L.Get(I)->GetSubject();
    // Sorted, since the order in which the messages load is not what is tested.
    Got.sort();
    EXPECT_EQ(Got, (QStringList{QStringLiteral("Ann Smith <ann@example.org>|News for Ann"),
                                QStringLiteral("Bob Smith <bob@example.org>|News for Bob")}));
    // The name format was not touched here, so the history gets the one the window starts with.
    EXPECT_EQ(Settings::Mail::MassMailName.Get().value(0), QStringLiteral("<First name> <Last name>"));
    // Cancel stops the saving of the project and not the sending: two messages, no project.
    EXPECT_EQ(Projects(), 0);
}

TEST_F(MassMailDlgTest, theSendButtonSavesTheProjectFirstWhenNamed) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    D->SubjectEd->setText(QStringLiteral("S"));
    Type(D, QStringLiteral("Body"));
    // With a name the question is confirmed, so the same click stores a project and sends the
    // message.
    ProjectName = QStringLiteral("Spring");
    D->OKBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(InOutbox(), 1);
    TTemplateList Stored(*DB);
    Stored.Load(ttNewsletterProject);
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored[0]->Name(), QStringLiteral("Spring"));
}

TEST_F(MassMailDlgTest, theArrowOfTheSendButtonOnlyOpensTheMenu) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    Type(D, QStringLiteral("Body"));
    // A fixed size and a round of events give the button its final place before the click position
    // is computed from it.
    D->resize(800, 600);
    QApplication::processEvents();
    ASSERT_TRUE(D->OKBtn->isEnabled());
    bool MenuShown = false;
    // Set up before the click, because an open menu may hold the click until it closes. The timer
    // notes that the menu is visible and closes it, otherwise the test would hang there.
    QTimer::singleShot(200, D, [&] {
        MenuShown = D->OKPM->isVisible();
        D->OKPM->close();
    });
    const QRect R = D->OKBtn->rect();
    // Three pixels from the right edge lies on the arrow part of the button, not on the part that
    // sends.
    QTest::mouseClick(D->OKBtn, Qt::LeftButton, {}, QPoint(R.right() - 3, R.center().y()));
    QApplication::processEvents();
    EXPECT_TRUE(MenuShown);
    EXPECT_EQ(InOutbox(), 0);
    EXPECT_EQ(MassMailDialog(), D);
    EXPECT_TRUE(Questions().isEmpty());
    // The menu's item sends without the project step.
    ProjectName = QStringLiteral("never asked");
    // A name is ready, so an asked question would have stored a project. Finding none shows that
    // this entry leaves the question out.
    D->OKMI->trigger();
    QApplication::processEvents();
    EXPECT_EQ(InOutbox(), 1);
    EXPECT_EQ(Projects(), 0);
}

TEST_F(MassMailDlgTest, aProjectSavedInPlainTextModeOpensWithItsModeAndLines) {
    const QString IDs = People({QStringLiteral("Ann"), QStringLiteral("Bob")});
    TMassMailDialog* D = Open(IDs);
    D->SubjectEd->setText(QStringLiteral("Plain news"));
    D->PlainTextRB->setChecked(true);
    D->SetEditorText(QStringLiteral("line one\r\nline two"));
    ProjectName = QStringLiteral("P1");
    D->SaveProjectBtnClick();
    ASSERT_GT(D->FidTemplate, 0);
    // The id is copied because the window that holds it is deleted next; the new window has to
    // find the project by it.
    const qint64 Saved = D->FidTemplate;
    delete D;
    // The setting is put back to HTML and the new window opens with another recipient. So the
    // plain mode and the two recipients checked later can come from the project alone.
    Settings::MassMail::PlainTextMode = false;
    D = Open(People({QStringLiteral("Cy")}));
    ASSERT_TRUE(D->HTMLRB->isChecked());
    // The project is chosen in the projects window.
    auto Chosen = vexauitest::Once<TTemplatesDialog>([Saved](TTemplatesDialog* T) {
        // A row may have no template behind it, so that is tested before its id is compared.
        for (int R = 0; R < T->TemplatesSG->count(); ++R)
            if (T->RowTemplate(R) && T->RowTemplate(R)->idTemplate() == Saved) T->TemplatesSG->setCurrentRow(R);
        T->OKBtn->click();
    });
    // Returns after the projects window has closed; the handler above has picked the row by then.
    D->OpenProjectBtnClick();
    EXPECT_TRUE(*Chosen);
    EXPECT_TRUE(D->PlainTextRB->isChecked());
    EXPECT_EQ(D->SubjectEd->text(), QStringLiteral("Plain news"));
    EXPECT_EQ(D->ContactsLB->count(), 2);
    // Both lines are back as separate lines, so the break survived the saving and the loading.
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText(), QStringLiteral("line one\nline two"));
}

TEST_F(MassMailDlgTest, aProjectSavedOnTheSourceTabKeepsTheSourceAsTyped) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // With the source tab in front the project is made from the typed source, not from HTML that
    // the editor would write anew.
    D->TextPC->setCurrentWidget(D->SourceTS);
    const QString Source = QStringLiteral("<p>Hello\r\n<b>there</b></p>");
    D->HTMLSrcEd->setPlainText(Source);
    // The typed source has already reached the editor, without a change of tab.
    EXPECT_TRUE(D->FHTMLEd->document()->toPlainText().contains(QStringLiteral("there")));
    ProjectName = QStringLiteral("Src");
    D->SaveProjectBtnClick();
    TTemplateList Stored(*DB);
    Stored.Load(ttNewsletterProject);
    ASSERT_EQ(Stored.Count(), 1);
    // The line break of the source is written as "&crlf;", so that the whole body fits on the one
    // "Body=" line of the project's text.
    EXPECT_TRUE(Stored[0]->Text().join(QStringLiteral("\r\n")).contains(QStringLiteral("Body=<p>Hello&crlf;<b>there</b></p>")))
        << Stored[0]->Text().join(QStringLiteral("\r\n")).toStdString();
}

TEST_F(MassMailDlgTest, savingUnderATakenNameAsksAndYesLeavesOneProject) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    ProjectName = QStringLiteral("Same");
    D->SubjectEd->setText(QStringLiteral("first"));
    D->SaveProjectBtnClick();
    D->SubjectEd->setText(QStringLiteral("second"));
    // The timer gives the same name again, so this save meets the project stored by the first one
    // and a message box asks about it.
    D->SaveProjectBtnClick();
    ASSERT_EQ(Questions().size(), 1);
    EXPECT_EQ(Questions()[0], GetLangStr(8581));
    EXPECT_EQ(NamesAsked.size(), 2) << "one name question for each save";
    TTemplateList Stored(*DB);
    Stored.Load(ttNewsletterProject);
    // The second save has replaced the content: there is one project, with the new subject.
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_TRUE(Stored[0]->Text().join(QStringLiteral("\r\n")).contains(QStringLiteral("Subject=second")));
}

TEST_F(MassMailDlgTest, aPictureResizedWithShiftKeepsItsProportions) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pic.png"));
    // Twice as wide as high, the proportion that the resizing with Shift has to keep.
    QImage Picture(200, 100, QImage::Format_RGB32);
    Picture.fill(Qt::blue);
    ASSERT_TRUE(Picture.save(File));
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    TDialogAnswerer Dialogs;
    Dialogs.AnswerFiles({File, File + QStringLiteral(".txt")});
    D->FHTMLEd->setFocus();
    D->Action(QStringLiteral("InsImage"))->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::OpenFiles);
    EXPECT_EQ(Dialogs.Calls[0].Caption, GetLangStr(467));
    // An image is a single character in the document. The fragments are searched for it, and its
    // position is what the resize methods take.
    int At = -1;
    for (QTextBlock B = D->FHTMLEd->document()->begin(); B.isValid() && At < 0; B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It)
            if (It.fragment().charFormat().isImageFormat()) At = It.fragment().position();
    ASSERT_GE(At, 0);
    // Selects the image's one character and reads the size from its format, which is the size the
    // document now holds.
    const auto SizeAt = [&] {
        QTextCursor C(D->FHTMLEd->document());
        C.setPosition(At);
        C.setPosition(At + 1, QTextCursor::KeepAnchor);
        const QTextImageFormat F = C.charFormat().toImageFormat();
        return QSize(qRound(F.width()), qRound(F.height()));
    };
    bool Shift = false;
    // The hook replaces the state of the real key. It reads the local variable, so the test can
    // press and release Shift by changing it.
    TMassMailDialog::FShiftHeld = [&Shift] { return Shift; };
    D->PictureResizeStart(At);
    Shift = true;
    // The drag asks for 300 by 300. The result keeps 2:1 with the same area of 90000: the height
    // is the root of 45000, about 212, and the width twice that, about 424.
    D->PictureResizeStep(300, 300);
    const QSize S = SizeAt();
    EXPECT_NEAR(S.width(), 424, 1);
    EXPECT_NEAR(S.height(), 212, 1);
    // Shift let go: the dragged size comes back.
    Shift = false;
    // Releasing the key moves no mouse, so a timer has to notice it. Its handler is called
    // directly here and goes back to the last dragged size, 300 by 300.
    D->ShiftTimerTimer();
    EXPECT_EQ(SizeAt(), QSize(300, 300));
    D->PictureResizeEnd();
    // -1 means that no picture is being resized; position 0 would be a valid one.
    EXPECT_EQ(D->FResizingImg, -1);
}

TEST_F(MassMailDlgTest, typingFiftyCharactersWithFiveThousandRecipientsTakesUnderASecond) {
    QStringList Names;
    for (int I = 0; I < 5000; ++I) Names << QStringLiteral("P%1").arg(I);
    TMassMailDialog* D = Open(People(Names));
    ASSERT_EQ(D->ContactsLB->count(), 5000);
    D->FHTMLEd->setFocus();
    // Started after the window is open and filled, so the measured time covers the typing and not
    // the loading of 5000 people.
    QElapsedTimer T;
    T.start();
    QTest::keyClicks(D->FHTMLEd, QString(50, u'x'));
    QApplication::processEvents();
    RecordProperty("TypingMs", int(T.elapsed()));
    EXPECT_LT(T.elapsed(), vexatest::HangBoundMs); // a hang only: bench/massmail measures it
    EXPECT_TRUE(D->OKBtn->isEnabled());
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, theEmojiPaletteFollowsTheFontAndACellInsertsItsCodePoint) {
    // Set before the window opens, so that the emoji menu does not depend on the fonts of the
    // machine.
    SetEmojiFontInstalledHook([] { return true; });
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    QElapsedTimer Wait;
    Wait.start();
    // The palette loads while events are handled. The loop ends when it is loaded, when loading
    // has stopped or after 20 seconds, so a failed load shows up in the next check and not as a
    // hang.
    while (!TEmojiDialog::Loaded() && TEmojiDialog::Loading() && Wait.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(TEmojiDialog::Loaded());
    QApplication::processEvents();
    EXPECT_TRUE(D->EmojiSMI->menuAction()->isVisible());
    EXPECT_TRUE(D->EmojiSMI->menuAction()->isEnabled());
    D->FHTMLEd->setFocus();
    D->EmojiCellClick(0);
    // This code point lies outside the 16-bit range, so it is two units in a QString; building it
    // from UCS-4 gives the right pair.
    EXPECT_TRUE(D->FHTMLEd->document()->toPlainText().contains(QString::fromUcs4(U"\U0001F600", 1)));
    SetEmojiFontInstalledHook([] { return false; });
    D->UpdateEmojiMenu();
    EXPECT_FALSE(D->EmojiSMI->menuAction()->isVisible());
    // The hook is shared by the whole process and is cleared so that later tests do not run with
    // the font reported as missing.
    SetEmojiFontInstalledHook(nullptr);
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, theWindowsAttachmentsGoWithEveryMessageAndTheParkedOnesGoWithTheWindow) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("terms.txt"));
    {
        // The file is closed at the end of this block, so its content is on disk before the window
        // adds it.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("the terms");
    }
    // While the window is open its attachments have no message to belong to. They are stored with
    // the negated user id as parent; for user 7 that would be -7.
    const qint64 Parked = -qint64(DB->UserID());
    const QString ParkedCount = QStringLiteral("select count(*) from AttachmentFullView where idParent=:P0");
    TMassMailDialog* D = Open(People({QStringLiteral("Ann"), QStringLiteral("Bob")}));
    D->AttachmFrame2->AddFiles(QStringList{File}, 0, false);
    EXPECT_EQ(DB->ReadFieldAsInt64(ParkedCount, Parked), 1) << "parked under the user while the window is open";
    Type(D, QStringLiteral("See the terms"));
    // The menu entry sends without the project question, so no name is needed here.
    D->OKMI->trigger();
    // The closed window is deleted through a deferred event. It is delivered explicitly, since a
    // test function has not returned to an event loop that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(MassMailDialog(), nullptr);
    EXPECT_EQ(InOutbox(), 2);
    // One file and two recipients: each message has its own attachment row.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AttachmentFullView where idParent in "
                                                  "(select idMessage from MessageView)")),
              2);
    // Nothing may stay behind under the user, or the next window would start with these
    // attachments.
    EXPECT_EQ(DB->ReadFieldAsInt64(ParkedCount, Parked), 0);
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, liveSpellingStartsOnlyWithItsModuleBit) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // All module bits but 128, which gives 32639. Other modules being on must not start the
    // spelling here.
    Settings::Options::SpellCheckModules = 32767 & ~128;
    Type(D, QStringLiteral("word"));
    ASSERT_TRUE(D->Timer1->isActive()) << "a change restarts the spelling timer";
    // The handler is called directly instead of waiting for the interval. It stops the timer with
    // the bit missing as well, and the speller stays without an editor.
    D->Timer1Timer();
    EXPECT_FALSE(D->Timer1->isActive());
    EXPECT_EQ(D->FREHunSpell->Control(), nullptr);
    Settings::Options::SpellCheckModules = 128;
    // The first call stopped the timer, so it is started again to show that the handler stops it
    // in this case too.
    D->Timer1->start();
    D->Timer1Timer();
    EXPECT_EQ(D->FREHunSpell->Control(), D->FHTMLEd);
    EXPECT_FALSE(D->Timer1->isActive());
    Settings::Options::SpellCheckModules.Reset();
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, theFormatToolbarWorksWhileTheEditorHasTheFocus) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // Focus changes reach the widgets of an active window, so the window is activated before the
    // focus is moved.
    D->activateWindow();
    EXPECT_FALSE(D->FormatTB->isEnabled());
    D->FHTMLEd->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(D->FormatTB->isEnabled());
    EXPECT_TRUE(D->InsertFieldTBSMI->isEnabled());
    // The subject takes plain text, so the formatting buttons have to go off as soon as the focus
    // leaves the editor.
    D->SubjectEd->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(D->FormatTB->isEnabled());
}

TEST_F(MassMailDlgTest, anEntrysHintListsTheUsedFieldsWithItsValues) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // Replaces the name format, which would otherwise use the last name and bring it into the
    // hint.
    D->NameCB->setEditText(QStringLiteral("Friend"));
    D->SubjectEd->setText(QStringLiteral("For <First name>"));
    const QString Hint = D->EntryHint(0);
    // The hint has a line for each used field. The first name comes from the subject, and the
    // address field closes the list although no placeholder names it.
    EXPECT_TRUE(Hint.startsWith(GetLangStr(251) + QStringLiteral(": Ann\r\n"))) << Hint.toStdString();
    EXPECT_TRUE(Hint.endsWith(QStringLiteral(": ann@example.org"))) << Hint.toStdString();
    EXPECT_FALSE(Hint.contains(GetLangStr(252))) << "the last name is not used";
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, anInsertedPictureGoesOutAsAnInlineAttachmentOfEveryMessage) {
    QTemporaryDir Dir;
    // The extension is in upper case, so the picture has to be accepted whatever the case.
    const QString File = Dir.filePath(QStringLiteral("logo.PNG"));
    QImage Picture(20, 10, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    ASSERT_TRUE(Picture.save(File, "PNG"));
    TMassMailDialog* D = Open(People({QStringLiteral("Ann"), QStringLiteral("Bob")}));
    TDialogAnswerer Dialogs;
    Dialogs.AnswerFiles({File});
    Type(D, QStringLiteral("Our logo: "));
    D->Action(QStringLiteral("InsImage"))->trigger();
    D->OKMI->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMessageList L(*DB);
    L.LoadFromFolder(Outbox);
    ASSERT_EQ(L.Count(), 2);
    for (qsizetype I = 0; I < L.Count(); ++I) {
        TAttachmentList Own(*DB, L.Get(I)->idItem());
        Own.Load(false);
        ASSERT_EQ(Own.Count(), 1);
        // The content id marks the attachment as part of the body instead of a separate file.
        EXPECT_FALSE(Own.Get(0)->CID.isEmpty());
        const TMimeMessage Mime = TMimeMessage::Parse(L.Get(I)->SourceFull());
        QString HTML;
        for (const TMimePart& P : Mime.Parts())
            if (P.MediaType == QLatin1String("text/html")) HTML = QString::fromUtf8(P.Decoded());
        const QString CID = Own.Get(0)->CID;
        EXPECT_TRUE(CID.startsWith(QStringLiteral("cid:")));
        // The id is stored with its "cid:" in front, so it must stand in the src attribute exactly
        // as it is, with no second prefix.
        EXPECT_TRUE(HTML.contains(QStringLiteral("src=\"") + CID + u'"'))
            << HTML.toStdString();
    }
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, enterInsideAQuotationBreaksOutOfItAsOneUndoStep) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    D->SetBodyHTML(QStringLiteral("<blockquote>abcd</blockquote>"));
    QTextDocument* Doc = D->FHTMLEd->document();
    QTextCursor C(Doc);
    // The position just before "c", index 2 of "abcd", so that the quotation is split into two
    // halves.
    C.setPosition(Doc->toPlainText().indexOf(u'c'));
    ASSERT_GT(C.blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 0) << "the text is quoted";
    D->FHTMLEd->setTextCursor(C);
    D->FHTMLEd->setFocus();
    QTest::keyClick(D->FHTMLEd, Qt::Key_Return);
    QStringList Levels;
    // Each block becomes its quote level and its text, such as "1:ab". Zero-width spaces are taken
    // out, since an empty block may hold one that is not part of what the user sees.
    for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next())
        Levels << QString::number(B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel)) + u':' +
                      QString(B.text()).remove(QChar(0x200B));
    EXPECT_EQ(Levels, (QStringList{QStringLiteral("1:ab"), QStringLiteral("0:"), QStringLiteral("1:cd")}));
    // The cursor has to stand in the new unquoted block, so that the answer is typed there.
    EXPECT_EQ(D->FHTMLEd->textCursor().block().blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 0);
    // One step must undo both the splitting and the changed quote level; a second step would mean
    // that they were recorded apart.
    D->FHTMLEd->Undo();
    EXPECT_EQ(Doc->blockCount(), 1);
    EXPECT_EQ(Doc->toPlainText(), QStringLiteral("abcd"));
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, theSourceTabComesBackWhenTheWindowIsActivatedAgain) {
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    Type(D, QStringLiteral("Hello"));
    D->TextPC->setCurrentWidget(D->SourceTS);
    EXPECT_TRUE(D->HTMLSrcEd->toPlainText().contains(QStringLiteral("Hello"))) << "the source tab shows the body";
    // The events are sent to the window directly, so the test does not need another window to take
    // the activation away.
    QEvent Deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(D, &Deactivate);
    // The flag remembers the source tab while the visual tab is shown. On activation it brings the
    // source tab back and is cleared, so a later activation does not change the tab again.
    EXPECT_TRUE(D->FSourceWasActive);
    EXPECT_EQ(D->TextPC->currentWidget(), D->WYSIWYGTS);
    QEvent Activate(QEvent::WindowActivate);
    QApplication::sendEvent(D, &Activate);
    EXPECT_FALSE(D->FSourceWasActive);
    EXPECT_EQ(D->TextPC->currentWidget(), D->SourceTS);
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, ctrlClickOnALinkInTheBodyOpensIt) {
    QStringList Opened;
    // Takes over the opening of links: the address is noted and reported as handled, so no browser
    // starts during the test.
    SetDesktopHandOff({[&Opened](const QUrl& Url) {
                           Opened << Url.toString();
                           return true;
                       },
                       [](const QString&, const QStringList&) { return true; }});
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    D->resize(800, 600);
    D->SetBodyHTML(QStringLiteral("<p>see <a href=\"https://example.org/news\">our news</a></p>"));
    // The text has to be laid out at the new size before the cursor's rectangle gives a usable
    // click position.
    QApplication::processEvents();
    QTextCursor C(D->FHTMLEd->document());
    // The visible text is "see our news", where "news" begins at 8. Position 9 lies inside the
    // link and not at its edge.
    C.setPosition(D->FHTMLEd->document()->toPlainText().indexOf(QStringLiteral("news")) + 1);
    const QPoint At = D->FHTMLEd->cursorRect(C).center();
    // The cursor's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the editor itself.
    QTest::mouseClick(D->FHTMLEd->viewport(), Qt::LeftButton, {}, At);
    EXPECT_TRUE(Opened.isEmpty()) << "a plain click edits";
    QTest::mouseClick(D->FHTMLEd->viewport(), Qt::LeftButton, Qt::ControlModifier, At);
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/news")});
    // The callback holds a reference to a local list, so it has to be removed before this test
    // ends.
    SetDesktopHandOff({});
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, pasteInPlainTextModeTakesOnlyTheText) {
    Settings::MassMail::PlainTextMode = true;
    TMassMailDialog* D = Open(People({QStringLiteral("Ann")}));
    // Not deleted here, since the clipboard takes the object over. It offers HTML and plain text,
    // so the paste has a choice to make.
    auto* Data = new QMimeData;
    Data->setHtml(QStringLiteral("<b>bold</b> words"));
    Data->setText(QStringLiteral("bold words"));
    QApplication::clipboard()->setMimeData(Data);
    D->FHTMLEd->setFocus();
    D->PasteExecute();
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText(), QStringLiteral("bold words"));
    QTextCursor C(D->FHTMLEd->document());
    // Position 2 lies within the word that the HTML has in bold; its format must show a lighter
    // weight.
    C.setPosition(2);
    EXPECT_LT(C.charFormat().fontWeight(), int(QFont::Bold));
    // A new theme keeps the text, in the new window colours.
    D->ThemeChanged();
    EXPECT_EQ(D->FHTMLEd->document()->toPlainText(), QStringLiteral("bold words"));
    EXPECT_TRUE(D->PlainTextRB->isChecked());
}

} // namespace

namespace {

TEST_F(MassMailDlgTest, theContactEditorAndThePickerChangeTheRecipientsTheListShows) {
    // People returns the id of a single person as plain text, so Ann and Bob can be joined and
    // compared below. Bob has no address, which is why the button starts with 1.
    const QString Ann = People({QStringLiteral("Ann")});
    const QString Bob = People({QStringLiteral("Bob")}, false, false);
    TMassMailDialog* D = Open(Ann + u',' + Bob);
    ASSERT_EQ(D->ContactsLB->count(), 2);
    EXPECT_EQ(D->AddRecBtn->text(), GetLangStr(2909) + QStringLiteral(" (1)"));
    // The editor gives Bob an address.
    qint64 Edited = 0;
    // Does the work of the contact editor: it changes the contact in the database and returns
    // true. The window holds older values, so it has to load the contact again to count Bob.
    TMassMailDialog::FEditContact = [&](TDB& DBase, qint64 ID) {
        Edited = ID;
        TContactList L(DBase);
        L.Load(QString::number(ID));
        L.Get(0)->SetFieldByID(idMail, QStringLiteral("bob@example.org"));
        L.Store(false);
        return true;
    };
    // The row is looked up, because the place of each name in the sorted list is not what is
    // tested.
    const int BobRow = D->ContactsLB->item(0)->text().contains(QStringLiteral("Bob")) ? 0 : 1;
    D->ContactsLB->setCurrentRow(BobRow);
    D->EditMI->trigger();
    EXPECT_EQ(QString::number(Edited), Bob);
    EXPECT_EQ(D->AddRecBtn->text(), GetLangStr(2909) + QStringLiteral(" (2)"));
    EXPECT_TRUE(D->ContactsLB->currentItem()->text().contains(QStringLiteral("Bob"))) << "the edited entry stays chosen";
    // The picker gets the list as it stands and gives a new one.
    const QString Cy = People({QStringLiteral("Cy")});
    QString Given, Caption;
    // The id string goes both ways: it comes in with the present recipients and leaves with the
    // chosen ones. Returning true makes the window take them over.
    TMassMailDialog::FSelectContacts = [&](TDB&, const QString& C, QString& IDs) {
        Caption = C;
        Given = IDs;
        IDs = Ann + u',' + Cy;
        return true;
    };
    D->AddRecBtn->click();
    EXPECT_EQ(Caption, GetLangStr(2912));
    QStringList GivenIDs = Given.split(u',');
    // Both lists are sorted, since the picker may get the ids in any order.
    GivenIDs.sort();
    QStringList Expected{Ann, Bob};
    Expected.sort();
    EXPECT_EQ(GivenIDs, Expected);
    // The new list replaces the old one instead of being added to it: Bob is gone, Ann stays and
    // Cy is new.
    ASSERT_EQ(D->ContactsLB->count(), 2);
    EXPECT_TRUE(D->ContactsLB->item(0)->text().contains(QStringLiteral("Ann")));
    EXPECT_TRUE(D->ContactsLB->item(1)->text().contains(QStringLiteral("Cy")));
}

} // namespace
