// The hyperlink dialog offscreen: which page a target opens, how the text
// follows the target, what OK gives back, the item picker answered by the
// test, the file link rule and the remembered page.
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

// The remembered page, the program folder and the two hooks outlive a dialog, so a value left by
// one test would change the next. Resetting them on both sides keeps the tests independent of
// their order.
class HyperlinkDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        // Page 0 is the starting point the tests count on: an empty target opens the remembered
        // page.
        THyperlinkDialog::RememberedPage = 0;
        THyperlinkDialog::ProgramFolder = nullptr;
        SetSelectItemLinksHook(nullptr);
    }
    void TearDown() override {
        // Tests install lambdas that hold references to their own local variables. Those variables
        // are gone once the test body ends, so the hooks have to be dropped here before anything
        // can call them.
        SetSelectItemLinksHook(nullptr);
        THyperlinkDialog::ProgramFolder = nullptr;
        THyperlinkDialog::RememberedPage = 0;
        SetDesktopHandOff({});
    }
};

// With no text given, Prepare copies the target into the text field and sets FChangeText. While
// that flag is set, a change of the address is copied too, even one made by setText.
TEST_F(HyperlinkDialogTest, anEmptyTextFollowsAnInternetTargetUntilTheUserTypesOwnText) {
    THyperlinkDialog D;
    D.Prepare(QString(), QStringLiteral("https://one.test/"), false);
    EXPECT_EQ(D.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(D.InternetRB->isChecked());
    EXPECT_EQ(D.TextEd->text(), QStringLiteral("https://one.test/"));
    EXPECT_TRUE(D.FChangeText);
    D.IntLinkEd->setText(QStringLiteral("https://two.test/"));
    EXPECT_EQ(D.TextEd->text(), QStringLiteral("https://two.test/"));

    // A real key event stands for the user typing, and it clears FChangeText. From then on the
    // text belongs to the user, so the third address below must not overwrite it.
    QTest::keyClick(D.TextEd, Qt::Key_X);
    EXPECT_FALSE(D.FChangeText);
    D.TextEd->setText(QStringLiteral("My words"));
    D.IntLinkEd->setText(QStringLiteral("https://three.test/"));
    EXPECT_EQ(D.TextEd->text(), QStringLiteral("My words"));
}

TEST_F(HyperlinkDialogTest, theTargetChoosesThePageWhateverPageWasUsedLast) {
    struct TCase {
        int Remembered;
        QString Target;
        int Page;
    };
    // In the rows with a target, the remembered page differs from the expected one, so a dialog
    // that followed the memory would fail. File paths give page 2, item links page 0 in either
    // letter case, and a bare www address page 1. The last two rows have no target and fall back
    // to the remembered page.
    const TCase Cases[] = {
        {1, QStringLiteral("/home/user/notes/plan.txt"), 2},
        {0, QStringLiteral("C:\\Users\\plan.txt"), 2},
        {1, QStringLiteral("VEXA://db/notes/12"), 0},
        {2, QStringLiteral("vexa://db/notes/12"), 0},
        {0, QStringLiteral("www.example.test"), 1},
        {2, QString(), 2},
        {1, QString(), 1},
    };
    for (const TCase& C : Cases) {
        THyperlinkDialog::RememberedPage = C.Remembered;
        THyperlinkDialog D;
        D.Prepare(QStringLiteral("text"), C.Target, false);
        EXPECT_EQ(D.PageControl1->currentIndex(), C.Page) << C.Target.toStdString();
        // Comparing two truth values checks both directions: the text must be there on page 0 and
        // must be absent on the others.
        EXPECT_EQ(D.Label6->text().contains(GetLangStr(586)), C.Page == 0);
    }
}

TEST_F(HyperlinkDialogTest, okNormalisesTheTargetAndRemovesDoubleQuotes) {
    struct TCase {
        QString Target, Result;
    };
    const TCase Cases[] = {
        {QStringLiteral("www.example.test"), QStringLiteral("https://www.example.test")},
        {QStringLiteral("someone@example.test"), QStringLiteral("mailto:someone@example.test")},
        {QStringLiteral("mailto:someone@example.test"), QStringLiteral("mailto:someone@example.test")},
        {QStringLiteral("https://example.test/\"q\""), QStringLiteral("https://example.test/q")},
    };
    for (const TCase& C : Cases) {
        THyperlinkDialog D;
        D.Prepare(QStringLiteral("Text"), QString(), false);
        // The empty target opened the remembered page 0, so the Internet kind has to be chosen
        // before its field counts.
        D.InternetRB->setChecked(true);
        D.IntLinkEd->setText(C.Target);
        QString Text, Target;
        D.GetResult(Text, Target);
        EXPECT_EQ(Target, C.Result) << C.Target.toStdString();
        EXPECT_EQ(Text, QStringLiteral("Text"));
    }
    // A quoted path loses its quotes but keeps the space inside, and gets no scheme put in front.
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("Text"), QStringLiteral("\"/tmp/a b.txt\""), false);
    QString Text, Target;
    D.GetResult(Text, Target);
    EXPECT_EQ(Target, QStringLiteral("/tmp/a b.txt"));
}

// SetUp has removed the picker hook, and the button is already disabled after construction, before
// Prepare runs.
TEST_F(HyperlinkDialogTest, withoutAPickerTheItemPageCannotBrowse) {
    THyperlinkDialog D;
    EXPECT_FALSE(D.BrowseBtn->isEnabled());
}

TEST_F(HyperlinkDialogTest, pickingThreeItemsGivesTheirTitlesAndLinksAndLocksTheFields) {
    QString Asked;
    int AskedMax = 0;
    // Titles come as a comma-separated list in which a title with its own comma is quoted; links
    // come one to a line. The line break after the third link must not produce a fourth, empty
    // one.
    QString Titles = QStringLiteral("One,\"Two, too\",Three");
    QString Links = QStringLiteral("vexa://db/notes/1\nvexa://db/notes/2\nvexa://db/notes/3\n");
    // The hook has to be in place before the dialog is built, because the button is checked
    // straight after construction. It reads Titles and Links by reference, so changing them later
    // changes what the second click returns.
    SetSelectItemLinksHook([&](QWidget*, const QString& Link, int Max, QString& T, QString& L) {
        Asked = Link;
        AskedMax = Max;
        T = Titles;
        L = Links;
        return true;
    });
    THyperlinkDialog D;
    ASSERT_TRUE(D.BrowseBtn->isEnabled());
    D.Prepare(QString(), QStringLiteral("vexa://db/notes/9"), false);
    D.BrowseBtn->click();
    // The picker is told the link now in the field, so it can start from there, and a limit of ten
    // items.
    EXPECT_EQ(Asked, QStringLiteral("vexa://db/notes/9"));
    EXPECT_EQ(AskedMax, 10);
    EXPECT_EQ(D.ItemLinkEd->text(),
              QStringLiteral("vexa://db/notes/1, vexa://db/notes/2, vexa://db/notes/3"));
    // The field shows the titles without their quotes, so "Two, too" can no longer be told from
    // two titles. GetResult therefore gives the quoted list as the picker returned it, not the
    // text of the field.
    EXPECT_EQ(D.TextEd->text(), QStringLiteral("One, Two, too, Three"));
    EXPECT_TRUE(D.TextEd->isReadOnly());
    EXPECT_TRUE(D.ItemLinkEd->isReadOnly());
    // Several items cannot be turned into an address or a file, so the other kinds are locked
    // along with the fields.
    EXPECT_FALSE(D.InternetRB->isEnabled());
    EXPECT_FALSE(D.FileRB->isEnabled());
    QString Text, Target;
    D.GetResult(Text, Target);
    EXPECT_EQ(Text, Titles);
    EXPECT_EQ(Target, QStringLiteral("vexa://db/notes/1, vexa://db/notes/2, vexa://db/notes/3"));

    // Once more with one item: editable again.
    Titles = QStringLiteral("Four");
    Links = QStringLiteral("vexa://db/notes/4");
    // The second pick must undo the locks of the first; otherwise the user could not edit a single
    // link after having chosen several.
    D.BrowseBtn->click();
    EXPECT_FALSE(D.TextEd->isReadOnly());
    EXPECT_FALSE(D.ItemLinkEd->isReadOnly());
    EXPECT_TRUE(D.InternetRB->isEnabled());
    EXPECT_TRUE(D.FileRB->isEnabled());
    EXPECT_EQ(D.ItemLinkEd->text(), QStringLiteral("vexa://db/notes/4"));
    EXPECT_EQ(D.TextEd->text(), QStringLiteral("Four"));
}

// A comma in the target is not enough to treat the text as a list of titles. Without a pick, the
// typed text comes back as it is.
TEST_F(HyperlinkDialogTest, typedLinksWithACommaKeepTheTypedText) {
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("Both"), QString(), false);
    D.ItemRB->setChecked(true);
    D.ItemLinkEd->setText(QStringLiteral("vexa://db/notes/1, vexa://db/notes/2"));
    QString Text, Target;
    D.GetResult(Text, Target);
    EXPECT_EQ(Text, QStringLiteral("Both"));
    EXPECT_EQ(Target, QStringLiteral("vexa://db/notes/1, vexa://db/notes/2"));
}

TEST_F(HyperlinkDialogTest, aCancelledPickerChangesNothing) {
    // The hook fills both results and still returns false, which shows that the dialog goes by the
    // return value and not by whether the strings changed.
    SetSelectItemLinksHook([](QWidget*, const QString&, int, QString& T, QString& L) {
        T = QStringLiteral("X");
        L = QStringLiteral("vexa://db/notes/7");
        return false;
    });
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("Mine"), QStringLiteral("vexa://db/notes/1"), false);
    D.BrowseBtn->click();
    EXPECT_EQ(D.ItemLinkEd->text(), QStringLiteral("vexa://db/notes/1"));
    EXPECT_EQ(D.TextEd->text(), QStringLiteral("Mine"));
}

TEST_F(HyperlinkDialogTest, aFileLinkIsTheBareNameInTheProgramFolderAndTheFullNameElsewhere) {
    QTemporaryDir Program, Other;
    ASSERT_TRUE(Program.isValid() && Other.isValid());
    const QString Inside = Program.filePath(QStringLiteral("Readme.txt"));
    const QString Outside = Other.filePath(QStringLiteral("data.txt"));
    // Both files must exist, because a chosen name without a file is handled differently, as the
    // last case shows.
    for (const QString& F : {Inside, Outside}) {
        QFile File(F);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    THyperlinkDialog::ProgramFolder = [&] { return Program.path(); };
    TDialogAnswerer Files;
    // The name the file question started from.
    const auto Preset = [&] { return Files.Calls.isEmpty() ? QString() : Files.Calls.last().File.FileName; };
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("t"), QString(), false);
    D.FileRB->setChecked(true);

    // The answer has to be queued before the click, since the click asks the question and returns
    // with it answered.
    Files.AnswerFile(Inside);
    D.FileBrowseBtn->click();
    ASSERT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(Files.Calls[0].Kind, TDialogKind::OpenFile);
    // With an empty field the question starts from a language text; once the field has a name, it
    // starts from that name, as the second click shows.
    EXPECT_EQ(Preset(), GetLangStr(2325));
    EXPECT_EQ(D.FileNameEd->text(), QStringLiteral("Readme.txt"));

    Files.AnswerFile(Outside);
    D.FileBrowseBtn->click();
    EXPECT_EQ(Preset(), QStringLiteral("Readme.txt"));
    EXPECT_EQ(D.FileNameEd->text(), Outside);

    // Folders are compared exactly: another case is another folder.
    const QString Upper = Program.path().toUpper();
    // A path without lower-case letters equals its upper-case form and would prove nothing, so the
    // case is skipped then.
    if (Upper != Program.path()) {
        THyperlinkDialog::ProgramFolder = [&] { return Upper; };
        Files.AnswerFile(Inside);
        D.FileBrowseBtn->click();
        EXPECT_EQ(D.FileNameEd->text(), Inside);
    }

    // For a file that does not exist, only its folder is kept, ending in a slash.
    Files.AnswerFile(Other.filePath(QStringLiteral("missing.txt")));
    D.FileBrowseBtn->click();
    EXPECT_EQ(D.FileNameEd->text(), QDir(Other.path()).absolutePath() + u'/');
}

TEST_F(HyperlinkDialogTest, aCancelledFileChooserKeepsTheName) {
    TDialogAnswerer Files;
    Files.AnswerCancel();
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("t"), QStringLiteral("/tmp/kept.txt"), false);
    D.FileBrowseBtn->click();
    // The count shows that the chooser really was asked, so the kept name is due to the cancel and
    // not to a click without effect.
    EXPECT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(D.FileNameEd->text(), QStringLiteral("/tmp/kept.txt"));
}

TEST_F(HyperlinkDialogTest, onlyInternetDisablesTheOtherKinds) {
    // Both the remembered page and the file target speak for page 2, and the last argument of
    // Prepare must win over both.
    THyperlinkDialog::RememberedPage = 2;
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("t"), QStringLiteral("/tmp/file.txt"), true);
    EXPECT_FALSE(D.ItemRB->isEnabled());
    EXPECT_FALSE(D.FileRB->isEnabled());
    EXPECT_TRUE(D.InternetRB->isChecked());
    EXPECT_EQ(D.PageControl1->currentIndex(), 1);
}

TEST_F(HyperlinkDialogTest, theTestButtonOpensTheAddress) {
    QList<QUrl> Opened;
    // The lambda receives the address in place of the desktop and reports success, so the test
    // starts no browser.
    SetDesktopHandOff({[&](const QUrl& U) {
                           Opened << U;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return true; }});
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("t"), QStringLiteral("https://example.test/page"), false);
    D.TestBtn->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://example.test/page")));
}

TEST_F(HyperlinkDialogTest, okRemembersThePageAndCancelLeavesEverything) {
    QString Text = QStringLiteral("Site"), Target = QStringLiteral("www.example.test");
    // The answer must be arranged first, because ExecuteHyperlinkDialog does not return until the
    // dialog is closed. The window variant is used as it searches the top-level windows instead of
    // asking for the active modal widget.
    AnswerNextWindow<THyperlinkDialog>([](THyperlinkDialog* D) { D->reject(); });
    EXPECT_FALSE(ExecuteHyperlinkDialog(nullptr, Text, Target, false));
    EXPECT_EQ(Text, QStringLiteral("Site"));
    EXPECT_EQ(Target, QStringLiteral("www.example.test"));
    // The www target had opened page 1, yet the memory still holds 0: a cancelled dialog does not
    // store its page.
    EXPECT_EQ(THyperlinkDialog::RememberedPage, 0);

    AnswerNextWindow<THyperlinkDialog>([](THyperlinkDialog* D) {
        D->TextEd->setText(QStringLiteral("Example"));
        D->OKBtn->click();
    });
    EXPECT_TRUE(ExecuteHyperlinkDialog(nullptr, Text, Target, false));
    EXPECT_EQ(Text, QStringLiteral("Example"));
    // The target was not touched in the dialog, so the added scheme comes from OK alone.
    EXPECT_EQ(Target, QStringLiteral("https://www.example.test"));
    EXPECT_EQ(THyperlinkDialog::RememberedPage, 1);

    // The next dialog opens on the Internet page.
    THyperlinkDialog D;
    D.Prepare(QStringLiteral("t"), QString(), false);
    EXPECT_EQ(D.PageControl1->currentIndex(), 1);
}

} // namespace
