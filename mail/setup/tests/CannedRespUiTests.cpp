// The small HTML editor and the canned responses and signatures dialog
// offscreen on the embedded database: the placeholder of an empty
// fragment, pictures-only fragments, the default font after emptying, the
// change events, the emoji and symbol insertions; the dialog's list rules,
// the shortcut questions, one transaction for OK with the shortcut changes
// after the commit, the signature list of an identity, the window placement
// and the signatures editor inside the account editor, whose Cancel leaves
// the database as it was.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Tags.h"
#include "core/items/Template.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Tags.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShortCutActions.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/setup/AccountEditDlg.h"
#include "mail/setup/CannedRespDlg.h"
#include "mail/setup/HTMLEditFrm.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/EmojiDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Tests the HTML editor by itself, then the dialog that embeds it, then that dialog inside the
// account editor. Edits made through the widgets stay in memory until StoreResponses or an OK
// writes them, so the tests check the widgets and objects first and then lists loaded anew from
// the database. Static hooks replace what a run can't control, such as the emoji font, the symbol
// dialog and a failing commit. These hooks, the shortcut settings and the tag shortcuts outlive a
// single test, so the fixtures set and reset them around it.
const QString CID = QStringLiteral("cid:0123456789ABCDEF");

// The fill is needed because a new QImage has undefined pixels. Callers pick the size so that they
// can recognise the picture later.
QByteArray PngBytes(int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ContentID must start with "cid:", since mid(4) cuts that prefix without a check:
// "cid:0123456789ABCDEF" becomes the file name 0123456789ABCDEF.png. The attachment is added in
// memory; storing the list is up to the caller.
void AddPicture(TAttachmentList& List, const QString& ContentID, const QByteArray& Data) {
    TAttachment* a = List.AddNew();
    a->CID = ContentID;
    a->SetFileName(ContentID.mid(4) + QStringLiteral(".png"));
    QBuffer buffer;
    // setData has to come before open, as an open QBuffer doesn't accept it.
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    a->LoadDataFromStream(buffer);
}

// Runs the event loop while it waits, because the awaited work may need events to finish. The
// condition is tested before the deadline, so one that already holds returns true at once, even
// with Ms at 0. A false result means that the time ran out.
bool WaitUntil(const std::function<bool()>& Condition, int Ms = 10000) {
    QDeadlineTimer deadline(Ms);
    while (!Condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The character formats of the document's text, character by character.
QTextCharFormat FormatAt(QTextDocument* D, int Position) {
    // With a selection, charFormat() gives the format of the character before the cursor.
    // Selecting from Position to Position + 1 therefore reads the character at Position itself;
    // for 0 the cursor ends at 1 and the format is that of the first character. Position must be
    // below the length of the text.
    QTextCursor c(D);
    c.setPosition(Position);
    c.setPosition(Position + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// Shows an editor frame without the dialog around it. The frame gets a raw pointer to FList in
// Init, so the list must outlive it: it is created first and released last.
class HTMLEditFrameUi : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        // Must precede Init, which is where the frame decides whether to show the emoji button.
        SetEmojiFontInstalledHook([] { return true; });
        // The number is the id of the attachments' parent. The tests of this fixture leave the
        // list unstored.
        FList = std::make_unique<TAttachmentList>(*DB, 5000);
        FFrame = std::make_unique<THTMLEditFrame>();
        // Colour 0 is black and gives the #000000 that the placeholder test expects.
        FFrame->FDefTextColor = 0;
        FFrame->resize(500, 300);
        FFrame->show();
        FFrame->Init(FList.get());
    }
    void TearDown() override {
        FFrame.reset();
        FList.reset();
        SetEmojiFontInstalledHook({});
        // Puts back a hook that declines, because the one set by the symbol test holds references
        // to that test's local variables.
        THTMLEditFrame::SymbolDialogHook() = [](QWidget* Owner, QString& FontName, int& Char) {
            return false && Owner && FontName.isEmpty() && Char;
        };
        MailModelDBTest::TearDown();
    }
    QTextDocument* Doc() { return FFrame->HTMLEd->document(); }

    std::unique_ptr<TAttachmentList> FList;
    std::unique_ptr<THTMLEditFrame> FFrame;
};

TEST_F(HTMLEditFrameUi, anEmptyTextIsThePlaceholderDivisionAndIsEmpty) {
    EXPECT_EQ(FFrame->PlaceholderHTML(),
              QStringLiteral("<DIV style=\"COLOR:#000000;FONT-SIZE:12pt;FONT-FAMILY:'Arial'\">&#8203;</DIV>"));
    FFrame->SetText(QString());
    // 8203 in the markup is the zero-width space U+200B. It gives the default font a character to
    // sit on, so the text has a length of 1 and IsEmpty() must still be true.
    EXPECT_EQ(Doc()->toPlainText(), QString(QChar(0x200B)));
    const QTextCharFormat f = FormatAt(Doc(), 0);
    EXPECT_TRUE(f.fontFamilies().toStringList().contains(QStringLiteral("Arial")));
    EXPECT_EQ(f.fontPointSize(), 12);
    EXPECT_TRUE(FFrame->IsEmpty());
    EXPECT_FALSE(FFrame->HTMLEd->GetModified());
}

TEST_F(HTMLEditFrameUi, aFragmentOfOnlyAnInlinePictureIsNotEmptyAndShowsTheAttachmentsBytes) {
    // Added before SetText, so that the list can answer for the picture when the text refers to
    // it.
    AddPicture(*FList, CID, PngBytes(7, 5));
    FFrame->SetText(QStringLiteral("<img src=\"%1\">").arg(CID));
    EXPECT_FALSE(FFrame->IsEmpty());
    EXPECT_EQ(FList->Count(), 1) << "the picture's attachment stays";
    // The picture came through the "cid:" answerer from the registered list.
    const QVariant shown = Doc()->resource(QTextDocument::ImageResource, QUrl(CID));
    QImage image;
    // The document may keep the resource as a decoded image or as raw bytes; both are accepted,
    // and the size of 7 by 5 then identifies the picture.
    if (shown.canConvert<QImage>()) image = shown.value<QImage>();
    if (image.isNull() && shown.canConvert<QByteArray>()) image.loadFromData(shown.toByteArray());
    EXPECT_EQ(image.size(), QSize(7, 5));
    EXPECT_TRUE(FFrame->Text().contains(CID));
}

TEST_F(HTMLEditFrameUi, typingAfterDeletingEverythingStartsInTheDefaultFont) {
    // Font and size both differ from the default, so a remnant of the old format would show in the
    // typed letters.
    FFrame->SetText(QStringLiteral("<p><span style=\"font-family:'Courier New'; font-size:20pt\">Old text</span></p>"));
    FFrame->HTMLEd->setFocus();
    FFrame->HTMLEd->selectAll();
    // Real key events, so that emptying the text and typing take the same path as a user's input.
    QTest::keyClick(FFrame->HTMLEd, Qt::Key_Delete);
    QTest::keyClicks(FFrame->HTMLEd, QStringLiteral("Ab"));
    EXPECT_EQ(Doc()->blockCount(), 1);
    // The placeholder's invisible character may still stand before the letters. It is removed for
    // the comparison, and below the position of "Ab" is searched for and not taken as 0.
    EXPECT_EQ(Doc()->toPlainText().remove(QChar(0x200B)), QStringLiteral("Ab"));
    for (int i : {0, 1}) {
        const QTextCharFormat f = FormatAt(Doc(), Doc()->toPlainText().indexOf(QStringLiteral("Ab")) + i);
        EXPECT_TRUE(f.fontFamilies().toStringList().contains(QStringLiteral("Arial"))) << i;
        EXPECT_EQ(f.fontPointSize(), 12) << i;
    }
    EXPECT_TRUE(FFrame->Text().contains(QStringLiteral("Ab")));
}

TEST_F(HTMLEditFrameUi, loadingATextRaisesNoChangeAndTheFirstEditDoes) {
    int changes = 0;
    FFrame->FOnChange = [&] { ++changes; };
    FFrame->SetText(QStringLiteral("<p>Hello</p>"));
    // The empty text counts as loading too, though the editor then fills in its placeholder.
    FFrame->SetText(QString());
    EXPECT_EQ(changes, 0);
    FFrame->SetText(QStringLiteral("<p>Hello</p>"));
    FFrame->HTMLEd->setFocus();
    FFrame->HTMLEd->moveCursor(QTextCursor::End);
    QTest::keyClick(FFrame->HTMLEd, Qt::Key_X);
    // Exactly 1: the two earlier loads and the one just before the key must add nothing.
    EXPECT_EQ(changes, 1);
}

TEST_F(HTMLEditFrameUi, theEmojiButtonShowsOnlyWithTheEmojiFont) {
    for (bool installed : {false, true}) {
        SetEmojiFontInstalledHook([installed] { return installed; });
        // Init is run again because it is what applies the hook's answer to the button.
        FFrame->Init(FList.get());
        EXPECT_EQ(FFrame->EmojiA->isVisible(), installed);
    }
}

TEST_F(HTMLEditFrameUi, anEmojiCellInsertsItsCodePointInTheEmojiFace) {
    const struct {
        const char* Name;
        const char* HTML;
    } cases[] = {
        {"0001_1f600", "<font face=\"Segoe UI Emoji\">&#128512;</font>"},
        {"0040_1f4af", "<font face=\"Segoe UI Emoji\">&#128175;</font>"},
        {"0007_abc", "<font face=\"Segoe UI Emoji\">&#2748;</font>"},
    };
    // The part after the underscore is read as hexadecimal and written as a decimal entity: 1f600
    // gives 128512, 1f4af gives 128175 and the short abc gives 2748. The digits before the
    // underscore leave no trace in the result.
    for (const auto& c : cases) EXPECT_EQ(EmojiInsertHTML(QString::fromLatin1(c.Name)), QString::fromLatin1(c.HTML));

    TEmojiDialog::LoadEmoji();
    // Loading ends later, through the event loop, so the cells can be used once Loaded() is true.
    ASSERT_TRUE(WaitUntil([] { return TEmojiDialog::Loaded(); }));
    EXPECT_TRUE(FFrame->EmojiSMI->isEnabled()) << "the load's end enables the palette";
    FFrame->SetText(QStringLiteral("<p>x</p>"));
    FFrame->HTMLEd->moveCursor(QTextCursor::End);
    FFrame->EmojiCellClick(0);
    const QString text = Doc()->toPlainText();
    // The character takes two UTF-16 units; the index found is that of the first, and FormatAt
    // reads the format there.
    const qsizetype at = text.indexOf(QString::fromUcs4(U"\U0001F600", 1));
    ASSERT_GE(at, 0) << text.toStdString();
    EXPECT_TRUE(FormatAt(Doc(), int(at)).fontFamilies().toStringList().contains(QStringLiteral("Segoe UI Emoji")));
    EXPECT_TRUE(FFrame->Text().contains(QStringLiteral("Segoe UI Emoji")));
}

TEST_F(HTMLEditFrameUi, theSymbolDialogsCharacterIsInsertedInItsFont) {
    QString offered;
    // FontName goes both ways: it arrives with the font the editor offers and leaves with the one
    // chosen. Returning true stands for confirming the dialog.
    THTMLEditFrame::SymbolDialogHook() = [&](QWidget*, QString& FontName, int& Char) {
        offered = FontName;
        FontName = QStringLiteral("DejaVu Sans");
        Char = 0x263A;
        return true;
    };
    FFrame->SetText(QStringLiteral("<p>x</p>"));
    FFrame->HTMLEd->moveCursor(QTextCursor::End);
    // Read before the insertion, since the box may follow the cursor into the new font afterwards.
    const QString current = FFrame->FontsCB->currentText();
    FFrame->InsertSymbolClick();
    const qsizetype at = Doc()->toPlainText().indexOf(QChar(0x263A));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(FormatAt(Doc(), int(at)).fontFamilies().toStringList().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(offered, current) << "the dialog opens with the font box's font";
}

// The name is the first line without outer blanks, limited to 27 UTF-16 units. Text of 27 digits
// stays whole, 28 digits become 27 and "...". In the emoji case 26 digits, a pair and an x make 29
// units; a cut after 27 would split the pair, so 26 digits remain. An empty text gives an empty
// name without dots.
TEST(CannedRespShortNames, firstLineTrimmedAndCutBeforeASurrogatePair) {
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    const struct {
        QString HTML;
        QString Name;
    } cases[] = {
        {QStringLiteral("<p>Short</p>"), QStringLiteral("Short")},
        {QStringLiteral("<p>  line one  </p><p>two</p>"), QStringLiteral("line one")},
        {QStringLiteral("<p>123456789012345678901234567</p>"), QStringLiteral("123456789012345678901234567")},
        {QStringLiteral("<p>1234567890123456789012345678</p>"), QStringLiteral("123456789012345678901234567...")},
        // The 27th unit is the first half of a pair: the cut moves before it.
        {QStringLiteral("<p>12345678901234567890123456") + emoji + QStringLiteral("x</p>"),
         QStringLiteral("12345678901234567890123456...")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(CannedRespShortName(c.HTML), c.Name) << c.HTML.toStdString();
}

// Opens the dialog on an empty set of responses and tag shortcuts and counts how often it reports
// changed shortcuts. The settings it touches are shared by the whole process, so they are saved
// before a test and put back after it.
class CannedRespUi : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        SetEmojiFontInstalledHook([] { return false; });
        TCannedRespDialog::BeforeCommit = nullptr;
        // The lambda holds this, so TearDown has to remove it before the fixture goes away.
        TCannedRespDialog::AfterShortcutsChanged = [this] { ++FRefreshes; };
        FSavedShortcuts = ShortCutSettings();
        TagShortcuts.Clear();
    }
    void TearDown() override {
        TCannedRespDialog::BeforeCommit = nullptr;
        TCannedRespDialog::AfterShortcutsChanged = nullptr;
        // Pictures of signatures wait in a store shared by the dialogs; what a broken-off test
        // left there must not reach the next one.
        TCannedRespDialog::DiscardPendingSignatureAttachments();
        SetShortCutSettings(FSavedShortcuts);
        TagShortcuts.Clear();
        SetEmojiFontInstalledHook({});
        MailModelDBTest::TearDown();
    }
    // Adds to the list in memory; the caller stores it. A shortcut of 0 means none.
    TTemplate* AddResponse(TTemplateList& List, const QString& Name, const QString& HTML, quint16 ShortCut = 0) {
        TTemplate* t = List.AddNew();
        t->SetTemplateType(ttCannedResponse);
        t->SetName(Name);
        t->SetText({HTML});
        t->SetCannedResponseShortcut(ShortCut);
        return t;
    }
    // With an identity the dialog edits that identity's signatures, without one the canned
    // responses. The events let the dialog finish what it does on being shown before a test looks
    // at it.
    std::unique_ptr<TCannedRespDialog> Open(TMailIdentity* Identity = nullptr) {
        auto d = std::make_unique<TCannedRespDialog>(*DB, nullptr, Identity);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    // Loads from the database into a list apart from the dialog's, so edits that weren't stored
    // don't appear in it.
    std::unique_ptr<TTemplateList> Stored() {
        auto list = std::make_unique<TTemplateList>(*DB);
        list->Load(ttCannedResponse);
        return list;
    }
    // A command of the shortcut table.
    static int SomeCommand() {
        // Takes the first row that is neither a group title nor without a name. The result is 0 if
        // there is none, so callers must check for that before they give the command a key.
        for (const TShortCutAction& row : ShortCutActions())
            if (!IsShortCutGroupTitle(row) && row.NameText) return row.ActionId;
        return 0;
    }
    // Sets the key box and then calls the handler, which may ask a question. An answer must be
    // queued in a TPromptAnswerer before this when the key is already taken.
    void SetKey(TCannedRespDialog& D, TShortCut Key) {
        D.ShortCutHK->setKeySequence(ShortCutToKeySequence(Key));
        D.ShortCutHKChange();
    }

    // How often AfterShortcutsChanged has run in this test.
    int FRefreshes = 0;
    TShortCutSettings FSavedShortcuts;
};

TEST_F(CannedRespUi, withoutResponsesTheListAndEditorAreDisabledUntilAdd) {
    auto d = Open();
    EXPECT_FALSE(d->ListSG->isEnabled());
    EXPECT_FALSE(d->HTMLEditFrame1->isEnabled());
    // The table keeps one empty row when there are no responses, so RowCount() is no count of
    // responses. RowTemplate tells whether a row has one behind it.
    EXPECT_EQ(d->RowCount(), 1);
    EXPECT_TRUE(d->ListSG->item(0, 0)->text().isEmpty());
    EXPECT_FALSE(d->DeleteBtn->isEnabled());
    EXPECT_EQ(d->windowTitle(), GetLangStr(6227).isEmpty() ? QStringLiteral("Canned responses") : GetLangStr(6227));
    d->AddBtnClick();
    EXPECT_TRUE(d->ListSG->isEnabled());
    EXPECT_TRUE(d->HTMLEditFrame1->isEnabled());
    EXPECT_EQ(d->RowCount(), 1) << "the single empty row is reused";
    ASSERT_NE(d->RowTemplate(0), nullptr);
    EXPECT_TRUE(d->DeleteBtn->isEnabled());
    // Typing names the response after its first line.
    d->HTMLEditFrame1->HTMLEd->setFocus();
    // Moves past the invisible placeholder character before typing. The name expected below shows
    // that this character doesn't get into it.
    d->HTMLEditFrame1->HTMLEd->moveCursor(QTextCursor::End);
    QTest::keyClicks(d->HTMLEditFrame1->HTMLEd, QStringLiteral("Thanks a lot"));
    QCoreApplication::processEvents();
    EXPECT_EQ(d->ListSG->item(0, 0)->text(), QStringLiteral("Thanks a lot"));
}

TEST_F(CannedRespUi, saveAsResponseKeepsTheInlinePictureAndStoresInOneTransaction) {
    TAttachmentList composer(*DB, 777);
    AddPicture(composer, CID, PngBytes(4, 4));
    TAttachment* file = composer.AddNew(); // a real attachment is not taken
    file->SetFileName(QStringLiteral("report.pdf"));
    // Built by hand and not with Open, because FNewHTML and FNewAtt have to be set before show(),
    // which turns them into the new row.
    auto d = std::make_unique<TCannedRespDialog>(*DB, nullptr);
    d->FNewHTML = QStringLiteral("<p>This first line is longer than the cut</p><p><img src=\"%1\"></p>").arg(CID);
    d->FNewAtt = &composer;
    d->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(d->RowCount(), 1);
    // The first 27 characters of the line end in the "t" of "than"; the three dots follow.
    EXPECT_EQ(d->ListSG->item(0, 0)->text(), QStringLiteral("This first line is longer t..."));

    // A failing store leaves nothing behind.
    TCannedRespDialog::BeforeCommit = [] { throw std::runtime_error("disk full"); };
    // The error must come out to the caller. The counts after it show that neither the response
    // nor its picture stayed behind, with the composer's own parent id 777 left out.
    EXPECT_THROW(d->StoreResponses(), std::runtime_error);
    EXPECT_EQ(Stored()->Count(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentEditView where idParent > 0 and idParent <> 777")), 0);

    TCannedRespDialog::BeforeCommit = nullptr;
    // The second attempt uses the same dialog, so the rolled-back one must not have marked the
    // response or the picture as stored.
    d->StoreResponses();
    auto stored = Stored();
    ASSERT_EQ(stored->Count(), 1);
    TTemplate* t = stored->Get(0);
    EXPECT_EQ(t->TemplateType(), ttCannedResponse);
    EXPECT_EQ(t->Name(), QStringLiteral("This first line is longer t..."));
    EXPECT_EQ(t->Index(), 0);
    EXPECT_TRUE(t->Text().join(QString()).contains(CID));
    // The picture has a new parent, the id of the stored response, so it no longer depends on the
    // composer's list. The equal size below shows that its data came along.
    TAttachmentList pictures(*DB, t->idTemplate());
    pictures.Load(true);
    ASSERT_EQ(pictures.Count(), 1);
    EXPECT_EQ(pictures.Get(0)->CID, CID);
    EXPECT_EQ(pictures.Get(0)->GetSize(), composer.Get(0)->GetSize());
}

TEST_F(CannedRespUi, aShortcutOfAnotherResponseACommandOrATagIsAskedForInOrder) {
    TTemplateList list(*DB);
    const TShortCut ctrl1 = scCtrl | '1', ctrl2 = scCtrl | '2', ctrl3 = scCtrl | '3';
    AddResponse(list, QStringLiteral("First"), QStringLiteral("<p>one</p>"), ctrl1);
    AddResponse(list, QStringLiteral("Second"), QStringLiteral("<p>two</p>"));
    list.Store(false);
    const int command = SomeCommand();
    ASSERT_NE(command, 0);
    // Gives a command Ctrl+2 and a tag Ctrl+3, so that with "First" on Ctrl+1 there is one owner
    // of each kind. Tag shortcuts are kept as decimal text.
    SetShortCut(command, ctrl2);
    TagShortcuts.SetValue(QStringLiteral("Work"), QString::number(ctrl3));

    auto d = Open();
    ASSERT_EQ(d->RowCount(), 2);
    d->ListSGSelectCell(1);
    TTemplate* second = d->RowTemplate(1);
    {
        // No: the box shows the response's own shortcut again.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        SetKey(*d, ctrl1);
        // The answerer lives for this block alone, so its calls are the questions of this one key.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("\"First\""))) << answers.Calls()[0].Text.toStdString();
        EXPECT_EQ(second->CannedResponseShortcut(), 0);
        EXPECT_TRUE(d->ShortCutHK->keySequence().isEmpty());
        EXPECT_EQ(d->RowTemplate(0)->CannedResponseShortcut(), ctrl1);
    }
    {
        TPromptAnswerer answers;
        // The same key again, now with a yes: "Second" takes it over and "First" is left with 0.
        answers.AnswerButton(IDYES);
        SetKey(*d, ctrl1);
        EXPECT_EQ(second->CannedResponseShortcut(), ctrl1);
        EXPECT_EQ(d->RowTemplate(0)->CannedResponseShortcut(), 0) << "taken from the other response at once";
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        SetKey(*d, ctrl2);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("/"))) << "group / command";
        EXPECT_EQ(second->CannedResponseShortcut(), ctrl1);
        // The box falls back to the shortcut the response has now, Ctrl+1 from the step before,
        // and not to an empty one.
        EXPECT_EQ(KeySequenceToShortCut(d->ShortCutHK->keySequence()), ctrl1);
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        SetKey(*d, ctrl3);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("\"Work\"")));
        EXPECT_EQ(second->CannedResponseShortcut(), ctrl3);
    }
    EXPECT_EQ(GetTagShortcut(QStringLiteral("Work")), int(ctrl3)) << "settings change only with OK";

    // Give the command's key too, then OK: the failed commit changes no setting.
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // "First" lost its key above, so it can take the command's Ctrl+2, which "Second" was
        // refused.
        d->ListSGSelectCell(0);
        SetKey(*d, ctrl2);
        EXPECT_EQ(d->RowTemplate(0)->CannedResponseShortcut(), ctrl2);
    }
    TCannedRespDialog::BeforeCommit = [] { throw std::runtime_error("lost connection"); };
    EXPECT_THROW(d->StoreResponses(), std::runtime_error);
    // Command and tag keep their keys, no refresh is reported, and the row of "First" still has
    // Ctrl+1, although in memory it is on Ctrl+2 by now.
    EXPECT_EQ(GetShortCut(command, false), ctrl2);
    EXPECT_EQ(GetTagShortcut(QStringLiteral("Work")), int(ctrl3));
    EXPECT_EQ(FRefreshes, 0);
    EXPECT_EQ(Stored()->FindTemplate(QStringLiteral("First"), false)->CannedResponseShortcut(), ctrl1);

    TCannedRespDialog::BeforeCommit = nullptr;
    d->StoreResponses();
    // After the commit the previous owners are cleared to 0, so a key isn't left on two actions.
    EXPECT_EQ(GetShortCut(command, false), 0);
    EXPECT_EQ(GetTagShortcut(QStringLiteral("Work")), 0);
    // One report for the whole OK, though two settings changed.
    EXPECT_EQ(FRefreshes, 1);
    auto stored = Stored();
    EXPECT_EQ(stored->FindTemplate(QStringLiteral("First"), false)->CannedResponseShortcut(), ctrl2);
    EXPECT_EQ(stored->FindTemplate(QStringLiteral("Second"), false)->CannedResponseShortcut(), ctrl3);
}

TEST_F(CannedRespUi, deleteAndMoveKeepRowsIndexesAndAttachmentsConsistent) {
    TTemplateList list(*DB);
    AddResponse(list, QStringLiteral("A"), QStringLiteral("<p>a</p>"));
    TTemplate* b = AddResponse(list, QStringLiteral("B"), QStringLiteral("<p><img src=\"%1\"></p>").arg(CID));
    AddResponse(list, QStringLiteral("C"), QStringLiteral("<p>c</p>"));
    list.Store(false);
    // Created after the responses were stored, as it needs the id of B as parent.
    TAttachmentList pictures(*DB, b->idTemplate());
    AddPicture(pictures, CID, PngBytes(3, 3));
    pictures.Store(false);

    auto d = Open();
    ASSERT_EQ(d->RowCount(), 3);
    d->ListSGSelectCell(2);
    // Moves C above B: A, B, C becomes A, C, B, which is why B is in row 2 below.
    d->MoveUpBtnClick(true);
    EXPECT_EQ(d->ListSG->item(1, 0)->text(), QStringLiteral("C"));
    EXPECT_EQ(d->ListSG->currentRow(), 1) << "the moved row stays selected";
    EXPECT_FALSE(d->MoveDownBtn->isEnabled() && d->ListSG->currentRow() == 2);
    d->ListSGSelectCell(2); // B
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        d->DeleteBtnClick();
    }
    EXPECT_EQ(d->RowCount(), 2);
    EXPECT_EQ(d->ListSG->currentRow(), 1) << "the new last row";
    // A failed OK deletes nothing; the next one still does.
    TCannedRespDialog::BeforeCommit = [] { throw std::runtime_error("lock conflict"); };
    // The deletion is so far made in the dialog alone. After the failure the three rows and B's
    // picture are still there, and the dialog must still know what to delete.
    EXPECT_THROW(d->StoreResponses(), std::runtime_error);
    EXPECT_EQ(Stored()->Count(), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentEditView where idParent=%1").arg(b->idTemplate())), 1);
    TCannedRespDialog::BeforeCommit = nullptr;
    d->StoreResponses();
    auto stored = Stored();
    ASSERT_EQ(stored->Count(), 2);
    // The indexes follow the rows from 0 without a gap: A is 0 and C, moved up before B went, is
    // 1.
    EXPECT_EQ(stored->FindTemplate(QStringLiteral("C"), false)->Index(), 1);
    EXPECT_EQ(stored->FindTemplate(QStringLiteral("A"), false)->Index(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentEditView where idParent=%1").arg(b->idTemplate())), 0)
        << "the deleted response's pictures go with it";
}

// Adds an account whose default identity has the signatures Formal, Short and Work. New mails
// default to index 2, Work, and replies to index 1, Short, so deleting from the top shifts one
// default and hits the other.
class SignaturesUi : public CannedRespUi {
protected:
    void SetUp() override {
        CannedRespUi::SetUp();
        FAccounts = std::make_unique<TMailAccountList>(*DB);
        FAccount = FAccounts->AddNew();
        FAccount->SetName(QStringLiteral("Pop"));
        FAccount->SetInProtocol(0);
        FAccount->SetInServer(QStringLiteral("pop.example"));
        TMailIdentity* identity = FAccount->GetDefIdentity();
        identity->SetUserName(QStringLiteral("Pop User"));
        identity->InsertSignature(0, QStringLiteral("Formal"), QStringLiteral("<p>Kind regards</p>"));
        identity->InsertSignature(1, QStringLiteral("Short"), QStringLiteral("<p>Cheers</p>"));
        identity->InsertSignature(2, QStringLiteral("Work"), QStringLiteral("<p>The team</p>"));
        identity->SetDefSignIndex(2);
        identity->SetDefRepSignIndex(1);
        FAccount->Store(false);
        FAccount->GetIdentities().Store(false);
    }
    // The accounts go before the base class takes down the database they were loaded from.
    void TearDown() override {
        FAccounts.reset();
        CannedRespUi::TearDown();
    }
    // The caller supplies the list, because the identity returned belongs to it and must not
    // outlive it. The result is null if the account isn't found.
    TMailIdentity* StoredIdentity(TMailAccountList& Into) {
        Into.LoadAll();
        TMailAccount* a = Into.FindAccount(FAccount->GetidAccount());
        return a ? a->GetDefIdentity() : nullptr;
    }
    std::unique_ptr<TMailAccountList> FAccounts;
    TMailAccount* FAccount = nullptr;
};

TEST_F(SignaturesUi, deletingAboveTheDefaultKeepsItAndDeletingTheDefaultClearsIt) {
    TMailIdentity* identity = FAccount->GetDefIdentity();
    auto d = Open(identity);
    EXPECT_TRUE(d->DefaultsPan->isVisible());
    EXPECT_FALSE(d->ShortCutHK->isVisible());
    EXPECT_FALSE(d->MoveUpBtn->isVisible());
    ASSERT_EQ(d->RowCount(), 3);
    // Entry 0 of the boxes is "none", so an entry is the signature's index plus one: 2 shows as 3
    // and 1 as 2.
    EXPECT_EQ(d->DefNewCB->currentIndex(), 3);
    EXPECT_EQ(d->DefRepCB->currentIndex(), 2);
    EXPECT_EQ(d->DefNewCB->itemText(0), GetLangStr(899).isEmpty() ? QStringLiteral("(none)") : GetLangStr(899));
    TPromptAnswerer answers;
    // Two answers for the two deletions below, used in turn.
    answers.AnswerButton(IDYES);
    answers.AnswerButton(IDYES);
    d->ListSGSelectCell(0);
    d->DeleteBtnClick();
    // Formal was at index 0, above both defaults, so 2 becomes 1 and 1 becomes 0.
    EXPECT_EQ(d->FDefSignIndex, 1) << "still on Work";
    EXPECT_EQ(d->FDefRepSignIndex, 0) << "still on Short";
    d->ListSGSelectCell(0);
    d->DeleteBtnClick();
    // Now row 0 is Short, the default for replies itself, so that default becomes -1. Work moves
    // up once more, from 1 to 0.
    EXPECT_EQ(d->FDefRepSignIndex, -1);
    EXPECT_EQ(d->FDefSignIndex, 0);
    d->OKBtnClick();
    EXPECT_EQ(identity->SignatureCount(), 1);
    // A signature is kept as one text: the name, a CR LF, then the HTML.
    EXPECT_EQ(identity->Signatures().value(0), QStringLiteral("Work\r\n<p>The team</p>"));

    TMailAccountList reloaded(*DB);
    TMailIdentity* stored = StoredIdentity(reloaded);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->SignatureCount(), 1);
    EXPECT_EQ(stored->GetSignatureName(0), QStringLiteral("Work"));
    EXPECT_EQ(stored->GetSignatureText(0), QStringLiteral("<p>The team</p>"));
    EXPECT_EQ(stored->GetDefSignIndex(), 0);
    EXPECT_EQ(stored->GetDefRepSignIndex(), -1);
}

TEST_F(SignaturesUi, theAccountEditorsSignaturesReachTheDatabaseOnlyWithItsOK) {
    // Cancel goes first, so the database still has its three signatures when the OK round starts.
    for (bool ok : {false, true}) {
        TAccountEditDialog editor(*FAccount);
        editor.show();
        QCoreApplication::processEvents();
        TCannedRespDialog* sign = editor.FSignaturesForm;
        ASSERT_NE(sign, nullptr);
        ASSERT_EQ(sign->RowCount(), 3);
        // The embedded form has no OK of its own to offer; storing is decided by the account
        // editor's.
        EXPECT_FALSE(sign->OKBtn->isVisible());
        sign->AddBtnClick();
        sign->HTMLEditFrame1->HTMLEd->setFocus();
        QTest::keyClicks(sign->HTMLEditFrame1->HTMLEd, QStringLiteral("Added"));
        // A pasted picture becomes an inline attachment of the identity.
        sign->HTMLEditFrame1->HTMLEd->InsertHTML(
            QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(PngBytes(2, 2).toBase64())));
        // Entry 4 is the new signature at index 3. The handler is called directly after the index
        // is set.
        sign->DefNewCB->setCurrentIndex(4);
        sign->DefNewCBChange();
        // Switching away and back (the identities dialog does) keeps the edit in memory.
        sign->SaveToIdentity();
        // The picture is still held in memory, under the identity's id but without a row.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentEditView where idParent=%1")
                            .arg(FAccount->GetDefIdentity()->GetidIdentity())),
                  0);
        if (ok) editor.OKClick();
        else editor.reject();
        TMailAccountList reloaded(*DB);
        TMailIdentity* stored = StoredIdentity(reloaded);
        ASSERT_NE(stored, nullptr);
        // Both rounds made the same edits. OK stores a fourth signature, the default 3 and one
        // picture; Cancel leaves three signatures, the default 2 and no picture.
        EXPECT_EQ(stored->SignatureCount(), ok ? 4 : 3) << ok;
        EXPECT_EQ(stored->GetDefSignIndex(), ok ? 3 : 2) << ok;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentEditView where idParent=%1")
                            .arg(FAccount->GetDefIdentity()->GetidIdentity())),
                  ok ? 1 : 0)
            << ok;
        if (ok) {
            EXPECT_TRUE(stored->GetSignatureText(3).contains(QStringLiteral("Added")));
            EXPECT_TRUE(stored->GetSignatureText(3).contains(QStringLiteral("cid:")));
        }
    }
    // Neither way out may leave a picture waiting, as it could otherwise be stored with a later
    // OK.
    EXPECT_FALSE(TCannedRespDialog::HasPendingSignatureAttachments());
}

TEST_F(SignaturesUi, aPictureTakenOutOfTheSignatureAgainIsNotStored) {
    TAccountEditDialog editor(*FAccount);
    editor.show();
    QCoreApplication::processEvents();
    TCannedRespDialog* sign = editor.FSignaturesForm;
    ASSERT_NE(sign, nullptr);
    sign->ListSGSelectCell(0);
    TWebBrowser* ed = sign->HTMLEditFrame1->HTMLEd;
    ed->setFocus();
    ed->moveCursor(QTextCursor::End);
    ed->InsertHTML(QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(PngBytes(2, 2).toBase64())));
    QCoreApplication::processEvents();
    // Typing over the full selection replaces the signature, picture included. The events before
    // let the editor deal with the inserted picture first, so that it is really added and then
    // dropped.
    ed->selectAll();
    QTest::keyClicks(ed, QStringLiteral("Plain"));
    QCoreApplication::processEvents();
    editor.OKClick();
    TMailAccountList reloaded(*DB);
    TMailIdentity* stored = StoredIdentity(reloaded);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->GetSignatureText(0).contains(QStringLiteral("Plain")));
    EXPECT_FALSE(stored->GetSignatureText(0).contains(QStringLiteral("cid:")));
    // An attachment that the text no longer refers to must not leave a row behind either.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentEditView where idParent=%1")
                        .arg(FAccount->GetDefIdentity()->GetidIdentity())),
              0);
}

TEST_F(CannedRespUi, theWindowPlacementIsRestoredAndRemembered) {
    // Both values are set before the dialog is opened, which reads them then.
    Settings::Layout::SetWindowBounds(QStringLiteral("CannResp"), QRect(40, 50, 520, 460));
    Settings::Layout::CannRespTopHeight.Set(180);
    {
        auto d = Open();
        EXPECT_EQ(d->size(), QSize(520, 460));
        // A few pixels of tolerance, since the splitter may shift the height to suit its contents.
        EXPECT_NEAR(d->TopPan->height(), 180, 12);
        d->resize(560, 480);
        QCoreApplication::processEvents();
        EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("CannResp")).size(), QSize(560, 480));
        // The block ends right after this and destroys the dialog; the remembered height is read
        // when it is gone.
        d->Splitter->setSizes({150, d->Splitter->height() - 150});
    }
    EXPECT_NEAR(Settings::Layout::CannRespTopHeight.Get(), 150, 12);
}

TEST_F(CannedRespUi, theHooksOpenTheDialogs) {
    // Installs the hooks through which other code reaches the dialogs. They are global, so the
    // three are emptied again and later tests start without them.
    InstallCannedRespDialog();
    EXPECT_TRUE(HasCannedRespDialog());
    EXPECT_TRUE(HasSignaturesDialog());
    SetShowCannedRespDialogHook({});
    SetShowCannedRespPicturesHook({});
    SetShowSignaturesDialogHook({});
}

} // namespace
