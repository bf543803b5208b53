// The dialog service: the desktop's dialogs answer through their widgets,
// a test's answerer takes their place for every caller (the shared open and
// colour dialogs, the folder picker) and gives back what it was told, and a
// cancelled question leaves the caller's value as it was.

#include "testing/DialogAnswerer.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/FileDialogs.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QInputDialog>
#include <gtest/gtest.h>

using vexauitest::Once;

// Dialogs() gives the service in force, and helpers such as BrowseForFolder and AskText ask
// through it. A TDialogAnswerer takes that place while it lives, and when it is destroyed
// DesktopDialogs() is back. The tests cover the filter conversion, then the scripted answers, then
// the real input dialogs, whose Once handlers must be set before the call that opens the window.
TEST(DialogServiceTest, programFiltersBecomeQtFilters) {
    // A program filter is a run of name|masks pairs. Semicolons between masks become spaces and
    // pairs are joined by ";;", so "*.png;*.jpg" turns into "(*.png *.jpg)". A last name without
    // masks is dropped.
    const struct {
        const char* Program;
        const char* Qt;
    } cases[] = {
        {"", ""},
        {"Text files|*.txt", "Text files (*.txt)"},
        {"Text files|*.txt|All files|*.*", "Text files (*.txt);;All files (*.*)"},
        {"Pictures|*.png;*.jpg;*.gif", "Pictures (*.png *.jpg *.gif)"},
        {"Odd entry|*.a|Dangling", "Odd entry (*.a)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.Program)), QString::fromUtf8(c.Qt)) << c.Program;
}

TEST(DialogServiceTest, anAnswererStandsInForEveryCallerAndCancelsWhatItWasNotTold) {
    QString folder = QStringLiteral("/start");
    QString file = QStringLiteral("old.txt");
    TColor color = 5;
    {
        // The inner block bounds the answerer's life, so that the check after it sees the desktop
        // service again.
        TDialogAnswerer dialogs;
        EXPECT_EQ(&Dialogs(), &dialogs);
        // Answers are scripted before the calls and in the order of the calls below.
        dialogs.AnswerFolder(QStringLiteral("/chosen"));
        dialogs.AnswerFile(QStringLiteral("/chosen/new.txt"));
        dialogs.AnswerColor(42);
        ASSERT_TRUE(BrowseForFolder(nullptr, QStringLiteral("Pick"), folder));
        // The folder comes back with a closing slash that the answer did not have.
        EXPECT_EQ(folder, QStringLiteral("/chosen/"));
        ASSERT_TRUE(ExecuteOpenDialog(nullptr, file, QStringLiteral("txt"), QStringLiteral("Text|*.txt")));
        EXPECT_EQ(file, QStringLiteral("/chosen/new.txt"));
        ASSERT_TRUE(ExecuteColorDialog(nullptr, color));
        EXPECT_EQ(color, 42);
        // Nothing scripted: cancelled, and the values stay.
        EXPECT_FALSE(BrowseForFolder(nullptr, QStringLiteral("Again"), folder));
        EXPECT_EQ(folder, QStringLiteral("/chosen/"));
        QString text = QStringLiteral("kept");
        dialogs.AnswerCancel();
        EXPECT_FALSE(AskText(nullptr, QStringLiteral("Name"), QStringLiteral("Name:"), text));
        EXPECT_EQ(text, QStringLiteral("kept"));
        int index = 1;
        // The list offered below has one item, so index 7 can't be a choice.
        dialogs.AnswerItem(7); // out of range: cancelled
        EXPECT_FALSE(Dialogs().ChooseItem(nullptr, QString(), QString(), {QStringLiteral("a")}, index));
        EXPECT_EQ(index, 1);

        // Cancelled questions are recorded like answered ones: three answered, one unscripted, one
        // cancelled, one out of range.
        ASSERT_EQ(dialogs.Calls.size(), 6);
        EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::ChooseFolder);
        EXPECT_EQ(dialogs.Calls[0].Start, QStringLiteral("/start"));
        EXPECT_EQ(dialogs.Calls[1].Kind, TDialogKind::OpenFile);
        // Recorded in the program's own notation, before any conversion for Qt.
        EXPECT_EQ(dialogs.Calls[1].File.Filter, QStringLiteral("Text|*.txt"));
        EXPECT_EQ(dialogs.Calls[1].File.DefaultExt, QStringLiteral("txt"));
        // The name the caller passed in, not the answer that later replaced it.
        EXPECT_EQ(dialogs.Calls[1].File.FileName, QStringLiteral("old.txt"));
        EXPECT_EQ(dialogs.Calls[2].Kind, TDialogKind::ChooseColor);
        EXPECT_FALSE(dialogs.Calls[3].Answered);
        EXPECT_EQ(dialogs.Calls[4].Kind, TDialogKind::InputText);
        EXPECT_EQ(dialogs.Calls[4].Start, QStringLiteral("kept"));
        EXPECT_EQ(dialogs.Calls[5].Kind, TDialogKind::ChooseItem);
        // The out-of-range answer is used up as well and does not wait for the next question.
        EXPECT_EQ(dialogs.Pending(), 0);
    }
    EXPECT_EQ(&Dialogs(), &DesktopDialogs());
}

TEST(DialogServiceTest, theDesktopDialogsAnswerThroughTheirWindows) {
    // With an answerer still in place no window would open, and the handlers below would have
    // nothing to act on.
    ASSERT_EQ(&Dialogs(), &DesktopDialogs());
    QString text = QStringLiteral("start");
    auto typed = Once<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->textValue(), QStringLiteral("start"));
        EXPECT_EQ(d->labelText(), QStringLiteral("Name:"));
        d->setTextValue(QStringLiteral("typed"));
        d->accept();
    });
    ASSERT_TRUE(AskText(nullptr, QStringLiteral("Caption"), QStringLiteral("Name:"), text));
    // The flag tells that the handler really met a dialog, apart from what the call returned.
    EXPECT_TRUE(*typed);
    EXPECT_EQ(text, QStringLiteral("typed"));

    auto cancelled = Once<QInputDialog>([](QInputDialog* d) {
        // Changed before the reject, to show that an edited text is lost on Cancel and the caller
        // keeps "typed".
        d->setTextValue(QStringLiteral("thrown away"));
        d->reject();
    });
    EXPECT_FALSE(AskText(nullptr, QStringLiteral("Caption"), QStringLiteral("Name:"), text));
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(text, QStringLiteral("typed"));

    int index = 0;
    auto chosen = Once<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->comboBoxItems(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        // The choice is made by its text; the caller gets the position in the list, 1 for "two".
        d->setTextValue(QStringLiteral("two"));
        d->accept();
    });
    ASSERT_TRUE(Dialogs().ChooseItem(nullptr, QStringLiteral("C"), QStringLiteral("P"),
                                     {QStringLiteral("one"), QStringLiteral("two")}, index));
    EXPECT_TRUE(*chosen);
    EXPECT_EQ(index, 1);
}
