// The program's message box and the choice dialogs on the offscreen
// platform: sizes by text length and markup, the check box and button
// variants, links with and without a handler, the radio choices with the
// attach-files setting, the three-way question and the check list; also the
// control and text-fitting helpers.

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TextFit.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/forms/MessageDlg.h"
#include "ui/foundation/forms/RBDlg.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/TagText.h"

#include <QToolButton>
#include <QHBoxLayout>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using vexauitest::Once;

namespace {

// Shared set-up for the dialog tests. RunMessage shows one message box and returns what was read
// from it while it was open. Opened collects what reaches the desktop hand-off, so a test can tell
// whether a link got there or was kept by a handler.
class ChoiceDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ids are the ones the tests pass in or whose text they expect back. 7001 and 7002 are
        // long on purpose, so that captions taken from them outgrow the standard button width.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {25, QStringLiteral("Yes")},
                      {26, QStringLiteral("No")},
                      {232, QStringLiteral("Select")},
                      {958, QStringLiteral("Apply to all")},
                      {2322, QStringLiteral("Attach files")},
                      {8912, QStringLiteral("Do not show this message again")},
                      {7001, QStringLiteral("Keep the long-winded original version")},
                      {7002, QStringLiteral("Replace it with the newer copy, please")}});
        // Both callbacks only note what they were given and return true, so a clicked link starts
        // nothing on the machine running the tests.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
                           [this](const QString& Program, const QStringList&) {
                               Opened << Program;
                               return true;
                           }});
    }
    // The hand-off callbacks hold this fixture's pointer, and googletest destroys the fixture
    // after each test, so they have to be replaced here. Texts and the attachment setting are
    // global too and would otherwise carry over into the next test.
    void TearDown() override {
        SetDesktopHandOff({});
        ClearLangTexts();
        Settings::Options::AddAttachmentByDefault.Reset();
    }

    // What the message box looked like while it was shown, and the answer.
    struct TSeen {
        // Values are copied out of the dialog while it is open, so the tests can compare them
        // after the modal call has returned.
        QSize Client;
        int LabelHeight = 0;
        int LabelWidth = 0;
        int ExpectedLabelHeight = 0;
        bool CheckVisible = false;
        QString CheckText;
        int CheckHeight = 0;
        bool OK = false, Yes = false, No = false;
        QRect YesGeometry, NoGeometry;
        bool Result = false;
        bool Show = true;
    };
    // Shows one message box and returns its state and answer. The handler has to be registered
    // before ShowMessageDialog, which does not return until the dialog is closed. Press must
    // therefore end the dialog, by a button or by closing the window.
    TSeen RunMessage(const QString& Text, int CheckTextID, int YesTextID, int NoTextID,
                     std::function<void(TMessageDialog*)> Press, bool Show = true) {
        TSeen seen;
        auto handled = Once<TMessageDialog>([&](TMessageDialog* d) {
            seen.Client = d->size();
            seen.LabelHeight = d->TagText1->height();
            seen.LabelWidth = d->TagText1->width();
            // The one-pixel image only gives the painter a device to measure on; nothing drawn
            // there is looked at. It is declared before the painter so that it outlives it.
            QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&scratch);
            painter.setFont(d->TagText1->font());
            // Measures the same markup at the label's real width, with the label's font and line
            // spacing. The 100000 is just a height no test text reaches, so the rectangle doesn't
            // limit the result.
            seen.ExpectedLabelHeight = CalcTagTextHeight(painter, Text, QRect(0, 0, d->TagText1->width(), 100000),
                                                         DT_WORDBREAK, d->TagText1->LineSpacing());
            seen.CheckVisible = d->DontShowCB->isVisible();
            seen.CheckText = d->DontShowCB->text();
            seen.CheckHeight = d->DontShowCB->height();
            seen.OK = d->OKBtn->isVisible();
            seen.Yes = d->YesBtn->isVisible();
            seen.No = d->NoBtn->isVisible();
            seen.YesGeometry = d->YesBtn->geometry();
            seen.NoGeometry = d->NoBtn->geometry();
            // Comes last because it closes the dialog; isVisible would answer false for the
            // controls afterwards.
            Press(d);
        });
        // Show goes in as the starting state and is overwritten by the call, so after the return
        // seen.Show holds the dialog's answer.
        seen.Show = Show;
        seen.Result = ShowMessageDialog(nullptr, QStringLiteral("Caption"), Text, seen.Show, CheckTextID, YesTextID,
                                        NoTextID, nullptr);
        // EXPECT and not ASSERT, because a fatal googletest assertion returns without a value and
        // can't be used in a function that returns one.
        EXPECT_TRUE(*handled);
        return seen;
    }

    QStringList Opened;
};

// Delivers a left click straight to the widget, without the window system. Pos is in the widget's
// own coordinates. sendEvent handles each event before it returns, so the click's effects are
// there when this function ends.
void ChoiceDialogsClick(QWidget* Widget, QPoint Pos) {
    const QPointF global = Widget->mapToGlobal(QPointF(Pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(Pos), global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(Widget, &press);
    // The buttons argument is the state after the event, so the release names the left button as
    // its cause but reports none as still held.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Pos), global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(Widget, &release);
}

// Checks both sides of the limit: 200 characters still give the 434 wide form, 201 give the wide
// one. The -1 hides the check box and the two zeros leave a single OK button.
TEST_F(ChoiceDialogsTest, messagesOfMoreThan200CharactersGetTheWideForm) {
    const auto pressOK = [](TMessageDialog* d) { d->OKBtn->click(); };
    const TSeen at200 = RunMessage(QString(200, u'x'), -1, 0, 0, pressOK);
    EXPECT_EQ(at200.Client.width(), 434);
    const TSeen at201 = RunMessage(QString(201, u'x'), -1, 0, 0, pressOK);
    EXPECT_EQ(at201.Client.width(), ScaleByDPI(560));
    // The text keeps its margins and spans the wider form.
    EXPECT_EQ(at201.LabelWidth - at200.LabelWidth, ScaleByDPI(560) - 434);
}

// Tags take up characters but no room on screen, so the label's height has to come from the
// laid-out markup and not from the raw string.
TEST_F(ChoiceDialogsTest, theLabelIsAsTallAsTheMarkupItDrawsSoLongMessagesAreNotClipped) {
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("<b>bold words</b> and <font color=\"#ff0000\">coloured ones</font> ");
    const TSeen seen = RunMessage(text, 0, 0, 0, [](TMessageDialog* d) { d->OKBtn->click(); });
    EXPECT_EQ(seen.LabelHeight, seen.ExpectedLabelHeight);
    // Makes sure the text really wraps over several lines; with a single line the comparison above
    // would prove little.
    EXPECT_GT(seen.LabelHeight, 3 * QFontMetrics(QApplication::font()).height());
    // The check box follows below the text, the form grows with it.
    EXPECT_EQ(seen.Client.height(), seen.LabelHeight + 72 + 8);
}

// CheckTextID has three meanings: 0 takes the built-in text 8912, a positive id takes that text,
// and -1 leaves the check box out.
TEST_F(ChoiceDialogsTest, checkTextIDZeroShowsTheOwnTextAndMinusOneHidesTheBoxAndShrinksTheForm) {
    const auto pressOK = [](TMessageDialog* d) { d->OKBtn->click(); };
    const TSeen own = RunMessage(QStringLiteral("Short"), 0, 0, 0, pressOK);
    EXPECT_TRUE(own.CheckVisible);
    EXPECT_EQ(own.CheckText, QStringLiteral("Do not show this message again"));
    const TSeen given = RunMessage(QStringLiteral("Short"), 7001, 0, 0, pressOK);
    EXPECT_EQ(given.CheckText, QStringLiteral("Keep the long-winded original version"));
    const TSeen hidden = RunMessage(QStringLiteral("Short"), -1, 0, 0, pressOK);
    EXPECT_FALSE(hidden.CheckVisible);
    // Hiding the box gives back its height and the 8 pixel gap: a box 17 high makes the form 25
    // lower.
    EXPECT_EQ(own.Client.height() - hidden.Client.height(), own.CheckHeight + 8);
}

TEST_F(ChoiceDialogsTest, buttonsAndResultsAndShowAlwaysTheNegatedCheckBox) {
    // Yes and No appear only when both ids are given; with just one of them the dialog falls back
    // to OK. Closing the window answers false in either form. The tick has no influence on the
    // result, and the second row shows that it counts even when the window is merely closed.
    struct TCase {
        int Yes, No;
        bool OK; // OK shown instead of Yes and No
        int Press; // 0 OK, 1 Yes, 2 No, 3 close the window
        bool Tick;
        bool Result;
    } cases[] = {
        {25, 0, true, 0, false, true},  {25, 0, true, 3, true, false}, {0, 26, true, 0, true, true},
        {25, 26, false, 1, true, true}, {25, 26, false, 2, false, false}, {25, 26, false, 3, true, false},
    };
    for (const TCase& c : cases) {
        const TSeen seen = RunMessage(
            QStringLiteral("Question"), 0, c.Yes, c.No,
            [&](TMessageDialog* d) {
                // Set in both directions, since Show is passed as false here and the box therefore
                // starts ticked.
                d->DontShowCB->setChecked(c.Tick);
                if (c.Press == 0) d->OKBtn->click();
                if (c.Press == 1) d->YesBtn->click();
                if (c.Press == 2) d->NoBtn->click();
                if (c.Press == 3) d->close();
            },
            false);
        EXPECT_EQ(seen.OK, c.OK) << c.Yes << "/" << c.No;
        EXPECT_EQ(seen.Yes, !c.OK);
        EXPECT_EQ(seen.No, !c.OK);
        EXPECT_EQ(seen.Result, c.Result) << c.Yes << "/" << c.No << " press " << c.Press;
        // Show went in as false, so the rows without a tick prove that the dialog also writes true
        // back.
        EXPECT_EQ(seen.Show, !c.Tick);
    }
    // Show false ticks the box at the start.
    bool ticked = false;
    // The tick is read before OK is clicked and nothing else touches the box, so it can only come
    // from the Show argument.
    RunMessage(QStringLiteral("q"), 0, 0, 0, [&](TMessageDialog* d) {
        ticked = d->DontShowCB->isChecked();
        d->OKBtn->click();
    }, false);
    EXPECT_TRUE(ticked);
}

// Growing buttons extend to the left. No keeps its right edge, and Yes moves along so that the gap
// between them stays the same.
TEST_F(ChoiceDialogsTest, longYesAndNoCaptionsWidenTheButtonsKeepingNosRightEdgeAndTheGap) {
    const TSeen plain = RunMessage(QStringLiteral("q"), -1, 25, 26, [](TMessageDialog* d) { d->NoBtn->click(); });
    // No covers 337 to 416, which is the right edge the wide captions must keep. Yes starts at
    // 241; at the same width of 80 it ends at 320, leaving 16 pixels between them.
    EXPECT_EQ(plain.NoGeometry, QRect(337, plain.NoGeometry.y(), 80, 26));
    EXPECT_EQ(plain.YesGeometry.x(), 241);
    const TSeen wide = RunMessage(QStringLiteral("q"), -1, 7001, 7002, [](TMessageDialog* d) { d->NoBtn->click(); });
    EXPECT_GT(wide.NoGeometry.width(), 80);
    EXPECT_EQ(wide.NoGeometry.right(), plain.NoGeometry.right());
    EXPECT_GT(wide.YesGeometry.width(), 80);
    // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1: with the plain
    // numbers 337 - 320 - 1 = 16.
    EXPECT_EQ(wide.NoGeometry.left() - wide.YesGeometry.right() - 1, 16);
}

TEST_F(ChoiceDialogsTest, aLinkWithoutHandlerGoesToTheLinkOpenerAndWithOneOnlyToTheHandler) {
    const QString text = QStringLiteral("<a href=\"https://example.org/help\">help</a> follows");
    // Clicked on the link's first letters.
    auto clickLink = [](TMessageDialog* d) {
        // The link opens the text, so x = 3 falls on its first letter, and half the height hits
        // the only line. OK is clicked afterwards to end the modal call.
        ChoiceDialogsClick(d->TagText1, QPoint(3, d->TagText1->height() / 2));
        d->OKBtn->click();
    };
    auto handled = Once<TMessageDialog>(clickLink);
    ShowMessageDialog(text);
    ASSERT_TRUE(*handled);
    EXPECT_EQ(Opened, QStringList({"https://example.org/help"}));

    // Emptied so that the later isEmpty check speaks about the second click alone.
    Opened.clear();
    bool fromDialog = false;
    QString url;
    handled = Once<TMessageDialog>(clickLink);
    ShowMessageDialog(text, -1, 0, 0, [&](QWidget* Sender, const QString& URL) {
        // The handler is to receive the dialog itself as sender, not the label that was clicked.
        fromDialog = dynamic_cast<TMessageDialog*>(Sender) != nullptr;
        url = URL;
    });
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_EQ(url, QStringLiteral("https://example.org/help"));
    EXPECT_TRUE(fromDialog);
}

// Each row calls another overload of ShowMessageDialog and states what must be filled in for the
// arguments it lacks. Without a caption the application's display name is used, and the bool after
// show chooses between Yes/No and OK.
TEST_F(ChoiceDialogsTest, overloadsFillInCaptionButtonsAndCheckBox) {
    struct TCase {
        std::function<bool()> Call;
        bool Check;
        bool YesNo;
        QString Caption;
    };
    // Passed by reference to several rows. None of them ticks the box, so it should still be true
    // for the next one.
    bool show = true;
    const QString title = QGuiApplication::applicationDisplayName();
    const TCase cases[] = {
        {[] { return ShowMessageDialog(QStringLiteral("t")); }, false, false, title},
        {[] { return ShowMessageDialog(QStringLiteral("t"), 25, 26); }, false, true, title},
        {[&] { return ShowMessageDialog(QStringLiteral("t"), show, true, 0); }, true, true, title},
        {[&] { return ShowMessageDialog(QStringLiteral("Cap"), QStringLiteral("t"), show, false, 0); }, true, false,
         QStringLiteral("Cap")},
        {[&] { return ShowMessageDialog(QStringLiteral("t"), show, -1, 25, 26, nullptr); }, false, true, title},
        {[] { return ShowMessageDialog(QStringLiteral("t"), 0, 0, 0, nullptr); }, true, false, title},
    };
    for (const TCase& c : cases) {
        bool check = false, yes = false;
        QString caption;
        auto handled = Once<TMessageDialog>([&](TMessageDialog* d) {
            check = d->DontShowCB->isVisible();
            yes = d->YesBtn->isVisible();
            caption = d->windowTitle();
            (yes ? d->YesBtn : d->OKBtn)->click();
        });
        // True for each row, because the handler presses Yes when it is visible and OK otherwise.
        EXPECT_TRUE(c.Call());
        ASSERT_TRUE(*handled);
        EXPECT_EQ(check, c.Check) << caption.toStdString();
        EXPECT_EQ(yes, c.YesNo) << caption.toStdString();
        EXPECT_EQ(caption, c.Caption);
    }
}

// The index serves both ways: it preselects an item and receives the choice, but only on OK.
TEST_F(ChoiceDialogsTest, radioDialogWritesTheIndexOnlyOnOKAndGrowsForLongItemsAndThePrompt) {
    const QStringList items{QStringLiteral("one"), QStringLiteral("a rather long option that needs a wide form")};
    int index = 0;
    QSize plainSize;
    auto handled = Once<TRBDialog>([&](TRBDialog* d) {
        EXPECT_EQ(d->ItemIndex(), 0);
        EXPECT_EQ(d->Items(), items);
        EXPECT_FALSE(d->Label1->isVisible());
        // Kept for the second run, which shows the same items, so that the difference in height is
        // due to the prompt and the group caption.
        plainSize = d->size();
        EXPECT_GE(d->width(), QFontMetrics(d->font()).horizontalAdvance(items[1]) + ScaleByDPI(48));
        // Moves the choice away from the initial item before cancelling; otherwise an index
        // wrongly written back would still be 0 and go unnoticed.
        d->findChildren<QRadioButton*>()[1]->setChecked(true);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ExecuteRadioDialog(nullptr, QStringLiteral("Choose"), items, index));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(index, 0);

    handled = Once<TRBDialog>([&](TRBDialog* d) {
        EXPECT_TRUE(d->Label1->isVisible());
        EXPECT_EQ(d->Label1->text(), QStringLiteral("Pick one"));
        EXPECT_EQ(d->RadioGroup1->title(), QStringLiteral("Options"));
        // The prompt adds its own height; a group caption takes room of its own.
        EXPECT_GE(d->height(), plainSize.height() + d->Label1->height() + 10);
        EXPECT_GE(d->RadioGroup1->y(), d->Label1->geometry().bottom());
        d->findChildren<QRadioButton*>()[1]->setChecked(true);
        d->OKBtn->click();
    });
    EXPECT_TRUE(ExecuteRadioDialog(nullptr, QStringLiteral("Choose"), QStringLiteral("Pick one"),
                                   QStringLiteral("Options"), items, index));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(index, 1);
}

// Compares each radio button with its size hint, the room its whole text needs, and checks that it
// lies within the group and the group ends above the buttons.
TEST_F(ChoiceDialogsTest, radioDialogShowsEachOptionWholeInsideItsGroup) {
    const struct {
        const char* Name;
        QString Prompt, Group;
        QStringList Items;
    } cases[] = {
        {"long last option, prompt and group caption", QStringLiteral("2 contacts are alike."),
         QStringLiteral("What to do?"),
         {QStringLiteral("Skip the contacts that already exist"),
          QStringLiteral("Import all contacts, also those that already exist"),
          QStringLiteral("Update the existing contacts with the imported values")}},
        {"short options", QString(), QString(), {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int index = 0;
        auto handled = Once<TRBDialog>([&](TRBDialog* d) {
            // contentsRect is in the group's own coordinates, the same system as the geometry of
            // its direct children, so the two can be compared without mapping.
            const QRect inside = d->RadioGroup1->contentsRect();
            for (QRadioButton* radio : d->RadioGroup1->findChildren<QRadioButton*>()) {
                EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
                EXPECT_GE(radio->height(), radio->sizeHint().height()) << radio->text().toStdString();
                EXPECT_TRUE(inside.contains(radio->geometry())) << radio->text().toStdString();
            }
            EXPECT_LE(d->RadioGroup1->geometry().bottom(), d->OKBtn->y());
            d->CancelBtn->click();
        });
        ExecuteRadioDialog(nullptr, QStringLiteral("Choose"), c.Prompt, c.Group, c.Items, index);
        ASSERT_TRUE(*handled);
    }
}

// The caption decides: "Attach files" is text 2322 from SetUp, and under it the dialog starts from
// the setting and stores the answer there. Item 0 stands for true and item 1 for false, so with
// the setting on and item 1 picked, OK turns it off. Cancel changes nothing.
TEST_F(ChoiceDialogsTest, theAttachFilesChoicePresetsAndStoresItsSetting) {
    const QStringList items{QStringLiteral("Attach"), QStringLiteral("Link")};
    struct TCase {
        bool Setting;
        int Preset;
        int Pick;
        bool OK;
        bool SettingAfter;
    } cases[] = {{true, 0, 1, true, false}, {false, 1, 0, true, true}, {false, 1, 0, false, false}};
    for (const TCase& c : cases) {
        Settings::Options::AddAttachmentByDefault = c.Setting;
        int preset = -2;
        auto handled = Once<TRBDialog>([&](TRBDialog* d) {
            preset = d->ItemIndex();
            d->findChildren<QRadioButton*>()[c.Pick]->setChecked(true);
            (c.OK ? d->OKBtn : d->CancelBtn)->click();
        });
        // Outside the two items on purpose: the preset must come from the setting and not from
        // here, and after Cancel the 5 must still be there.
        int index = 5;
        EXPECT_EQ(ExecuteRadioDialog(nullptr, QStringLiteral("Attach files"), items, index), c.OK);
        ASSERT_TRUE(*handled);
        EXPECT_EQ(preset, c.Preset);
        EXPECT_EQ(bool(Settings::Options::AddAttachmentByDefault), c.SettingAfter);
        EXPECT_EQ(index, c.OK ? c.Pick : 5);
    }
    // Another caption leaves the setting alone.
    Settings::Options::AddAttachmentByDefault = true;
    auto handled = Once<TRBDialog>([](TRBDialog* d) {
        d->findChildren<QRadioButton*>()[1]->setChecked(true);
        d->OKBtn->click();
    });
    int index = 0;
    EXPECT_TRUE(ExecuteRadioDialog(nullptr, QStringLiteral("Other"), items, index));
    // Item 1 was confirmed with OK, which would have switched the setting off under the
    // attach-files caption.
    EXPECT_TRUE(Settings::Options::AddAttachmentByDefault);
}

// An index without a matching choice falls back to the first option: 5, -1, and also 2 when there
// are only two choices. On return a ticked box adds 100, so option 2 for all comes back as 102.
// The caller has to take the 100 off again to get the option.
TEST_F(ChoiceDialogsTest, radioChoiceHidesTheThirdOptionPresetsTheFirstForOddChoicesAndAdds100ForApplyToAll) {
    struct TCase {
        QStringList Choices;
        int In;
        bool ApplyToAll;
        int Preset;
        int Pick;
        bool Tick;
        bool OK;
        int Out;
    } cases[] = {
        {{"a", "b"}, 5, false, 0, 1, false, true, 1},
        {{"a", "b"}, 2, false, 0, 0, false, true, 0},
        {{"a", "b", "c"}, 2, true, 2, 2, true, true, 102},
        {{"a", "b", "c"}, 1, true, 1, 0, true, false, 101}, // Cancel keeps Choice, the box still counts
        {{"a", "b", "c"}, -1, true, 0, 1, false, true, 1},
    };
    for (const TCase& c : cases) {
        bool third = false, apply = false;
        int preset = -1;
        QString question;
        auto handled = Once<TRBDialog2>([&](TRBDialog2* d) {
            third = d->RadioButton3->isVisible();
            apply = d->ApplyToAllCB->isVisible();
            question = d->Label1->text();
            QRadioButton* radios[] = {d->RadioButton1, d->RadioButton2, d->RadioButton3};
            // Reads the preselected button before the pick below changes it.
            for (int i = 0; i < 3; ++i)
                if (radios[i]->isChecked()) preset = i;
            radios[c.Pick]->setChecked(true);
            d->ApplyToAllCB->setChecked(c.Tick);
            (c.OK ? d->OKBtn : d->CancelBtn)->click();
        });
        int choice = c.In;
        EXPECT_EQ(ShowRadioChoiceDialog(QStringLiteral("Conflict"), QStringLiteral("Which one?"), c.Choices, choice,
                                        c.ApplyToAll),
                  c.OK);
        ASSERT_TRUE(*handled);
        EXPECT_EQ(third, c.Choices.size() >= 3);
        EXPECT_EQ(apply, c.ApplyToAll);
        EXPECT_EQ(question, QStringLiteral("Which one?"));
        // The streamed input choice tells which row failed.
        EXPECT_EQ(preset, c.Preset) << c.In;
        EXPECT_EQ(choice, c.Out) << c.In;
    }
}

// The incoming checks are matched regardless of case and order, and the blank after a comma is
// ignored: "gamma, ALPHA" ticks Alpha and Gamma. In the list itself quotes hold an item with a
// comma together.
TEST_F(ChoiceDialogsTest, checkListReadsCommaAndBlankJoinedChecksAndAnswersInListOrder) {
    QStringList texts;
    QList<bool> checks;
    auto handled = Once<TCheckListDialog>([&](TCheckListDialog* d) {
        for (int i = 0; i < d->ListCLB->count(); ++i) {
            texts << d->ListCLB->item(i)->text();
            checks << (d->ListCLB->item(i)->checkState() == Qt::Checked);
        }
        // Ticks the item "x, y" as well, to see how a text with its own comma is returned.
        d->ListCLB->item(3)->setCheckState(Qt::Checked);
        d->OKBtn->click();
    });
    QString checked = QStringLiteral("gamma, ALPHA");
    EXPECT_TRUE(ShowCheckListDialog(nullptr, QStringLiteral("Columns"), QStringLiteral("Alpha,Beta,Gamma,\"x, y\""),
                                    checked));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(texts, QStringList({"Alpha", "Beta", "Gamma", "x, y"}));
    EXPECT_EQ(checks, QList<bool>({true, false, true, false}));
    // The answer follows the list's order, uses the list's spelling and joins the items with a
    // comma and a blank, without quotes.
    EXPECT_EQ(checked, QStringLiteral("Alpha, Gamma, x, y"));

    handled = Once<TCheckListDialog>([](TCheckListDialog* d) {
        d->ListCLB->item(0)->setCheckState(Qt::Unchecked);
        d->CancelBtn->click();
    });
    checked = QStringLiteral("Alpha");
    EXPECT_FALSE(ShowCheckListDialog(nullptr, QString(), QStringLiteral("Alpha,Beta"), checked));
    ASSERT_TRUE(*handled);
    // Cancel leaves the caller's string as it was, although the item had been unticked.
    EXPECT_EQ(checked, QStringLiteral("Alpha"));
}

// Quotes count only at the start of a part; later ones are ordinary characters. Inside quotes a
// doubled quote stands for one, and a missing end quote takes the rest of the text. A comma at
// either end yields an empty part, while an empty text yields no parts at all.
TEST(CheckListTextTest, strictCommaTextKeepsBlanksAndReadsQuotes) {
    const struct {
        QString Text;
        QStringList Parts;
    } cases[] = {
        {"a, b", {"a", " b"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"", {}},
        {"\"open", {"open"}},
        {"it's \"q\"", {"it's \"q\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitStrictCommaText(c.Text), c.Parts) << c.Text.toStdString();
}

// Depth 0 reaches only the widget itself, 1 also its children and 2 their children.
TEST(ControlHelpersTest, enableControlsReachesChildrenToTheGivenDepth) {
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* leaf = new QLineEdit(middle);
    for (const int depth : {0, 1, 2}) {
        // Undoes the previous round; 5 is deeper than this tree, so every widget starts enabled.
        EnableControls(&top, true, 5);
        EnableControls(&top, false, depth);
        // Qt disables the children of a disabled widget anyway, so isEnabled would say false at
        // any depth. WA_ForceDisabled is set only on widgets that were disabled explicitly, which
        // is what shows how far the call went.
        EXPECT_TRUE(top.testAttribute(Qt::WA_ForceDisabled));
        EXPECT_EQ(middle->testAttribute(Qt::WA_ForceDisabled), depth >= 1) << depth;
        EXPECT_EQ(leaf->testAttribute(Qt::WA_ForceDisabled), depth >= 2) << depth;
    }
    // A null widget has to be accepted; the test passes if the call simply returns.
    EnableControls(nullptr, true, 1);
}

// A row of page buttons narrower than their texts: the texts are shortened
// so that no button covers another and each text fits its button; the
// whole text is the tooltip; with room again the whole texts come back, and
// a text set meanwhile (another language) is the new whole text.
TEST(ControlHelpersTest, aButtonRowNarrowerThanItsTextsShortensThemInsteadOfOverlapping) {
    // The row as a squeezed parent places it: its geometry set from outside.
    QWidget parent;
    parent.resize(1000, 40);
    QWidget& row = *new QWidget(&parent);
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(4, 0, 4, 0);
    const QStringList texts{QStringLiteral("Main"), QStringLiteral("All attachments"), QStringLiteral("Related items")};
    std::vector<QToolButton*> buttons;
    for (const QString& t : texts) {
        auto* b = new QToolButton(&row);
        b->setText(t);
        // Only the first button has a tooltip of its own, which must survive the shortening and
        // restoring of the row.
        if (t == texts[0]) b->setToolTip(QStringLiteral("The note's own text"));
        b->setAutoRaise(true);
        layout->addWidget(b);
        buttons.push_back(b);
    }
    // The stretch takes the spare room, so in a wide row the buttons stay at their natural width.
    layout->addStretch(1);
    // Called just once. From here on the row has to refit its texts by itself whenever its
    // geometry changes.
    FitButtonTexts(&row);
    row.setGeometry(0, 0, 1000, 30);
    parent.show();
    QApplication::processEvents();
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->text(), texts[int(i)]);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("The note's own text"));
    EXPECT_TRUE(buttons[1]->toolTip().isEmpty());
    // Measured while the texts are whole. Three quarters of it can't hold them all: a hint of 240
    // leaves 180 pixels.
    const int wide = row.sizeHint().width();
    row.setGeometry(0, 0, wide * 3 / 4, 30);
    QApplication::processEvents();
    int shortened = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        QToolButton* b = buttons[i];
        if (b->text() != texts[int(i)]) {
            ++shortened;
            EXPECT_EQ(b->toolTip(), texts[int(i)]);
        }
        EXPECT_LE(b->sizeHint().width(), b->width() + 1) << b->text().toStdString();
        // right() is the last pixel a button covers, so it may at most touch the left edge of the
        // next one.
        if (i + 1 < buttons.size()) EXPECT_LE(b->geometry().right(), buttons[i + 1]->geometry().left()) << i;
        EXPECT_LE(b->geometry().right(), row.width());
    }
    EXPECT_GE(shortened, 1);
    // The short name stays whole while the long ones give way.
    EXPECT_EQ(buttons[0]->text(), texts[0]);
    // Another language, then room again.
    buttons[2]->setText(QStringLiteral("Verwandte Elemente"));
    row.setGeometry(0, 0, 1000, 30);
    QApplication::processEvents();
    EXPECT_EQ(buttons[0]->text(), texts[0]);
    EXPECT_EQ(buttons[1]->text(), texts[1]);
    EXPECT_EQ(buttons[2]->text(), QStringLiteral("Verwandte Elemente"));
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("The note's own text"));
    // The tooltip that held the whole text must go once the button shows that text again.
    EXPECT_TRUE(buttons[1]->toolTip().isEmpty());
}

// The last argument chooses between a single line and several. Text that is too long is broken at
// blanks while the rectangle has height for another line, and otherwise cut with three dots.
TEST(TextFitTest, fitsTextIntoTheRectangleWithBreaksAndAnEllipsis) {
    QImage image(10, 10, QImage::Format_RGB32);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    const QFontMetrics m(font, &image);
    const QString word = QStringLiteral("Supercalifragilistic");
    // Half the word's width, so the word can't fit and, having no blank, can't be broken either.
    const int w = m.horizontalAdvance(word) / 2;
    const int h = m.height();
    // A single long word in one line: its longest prefix that fits with "...".
    const QString cut = FitTextToWidth(m, word, QRect(0, 0, w, h), false);
    ASSERT_TRUE(cut.endsWith(QStringLiteral("...")));
    const QString prefix = cut.chopped(3);
    EXPECT_TRUE(word.startsWith(prefix));
    EXPECT_LE(m.horizontalAdvance(cut), w);
    // One letter more would no longer fit, which proves that the prefix is the longest possible
    // and not just a short enough one.
    EXPECT_GT(m.horizontalAdvance(word.left(prefix.size() + 1) + QStringLiteral("...")), w);

    EXPECT_EQ(FitTextToWidth(m, QString(), QRect(0, 0, 100, 100), true), QString());
    // No width gives an empty text, not a lone ellipsis.
    EXPECT_EQ(FitTextToWidth(m, word, QRect(0, 0, 0, 100), true), QString());
    EXPECT_EQ(FitTextToWidth(m, QStringLiteral("ab"), QRect(0, 0, 1000, h), true), QStringLiteral("ab"));

    // Several lines break after the last blank that fits, in a tall rectangle.
    const QString text = QStringLiteral("aaa bbb ccc ddd");
    // Wide enough for "aaa bbb c" but not for "aaa bbb ccc", so the break has to go back to the
    // blank before ccc. That blank is replaced by the line break.
    const int lineWidth = m.horizontalAdvance(QStringLiteral("aaa bbb c"));
    const QString lines = FitTextToWidth(m, text, QRect(0, 0, lineWidth, 40 * h), true);
    EXPECT_EQ(lines, QStringLiteral("aaa bbb\r\nccc ddd"));
    // Without room for a second line the first is cut.
    const QString one = FitTextToWidth(m, text, QRect(0, 0, lineWidth, h), true);
    EXPECT_TRUE(one.endsWith(QStringLiteral("...")));
    EXPECT_FALSE(one.contains(u'\r'));
}

} // namespace
