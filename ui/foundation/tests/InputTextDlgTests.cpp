// The one-line text prompt on the offscreen platform: when OK may be
// pressed (blank text, e-mail addresses), a wrapped prompt pushing the edit
// down, the check-box variants and their sizes, and the caller's values
// changing only on OK.

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using vexauitest::Once;

namespace {

class InputTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language table is global. Texts 513 and 501 come back below as the title and prompt
        // of InputFindText, so a wrong id would show there.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {501, QStringLiteral("Find what:")},
                      {513, QStringLiteral("Find")}});
        Form = std::make_unique<QWidget>();
        Form->setGeometry(100, 100, 400, 300);
        // A child that is not a window itself. Passing it instead of Form shows that the prompts
        // find the window around the given widget.
        Inner = new QWidget(Form.get());
        Form->show();
    }
    void TearDown() override {
        // Deletes Inner too, as a child, and does so before the texts are cleared.
        Form.reset();
        ClearLangTexts();
    }
    std::unique_ptr<QWidget> Form;
    QWidget* Inner = nullptr;
};

TEST_F(InputTextTest, okFollowsTheTextRules) {
    struct Case {
        bool DenyEmpty, EMail;
        const char* Text;
        bool Ok;
    };
    // Without DenyEmpty only a text of length 0 is refused. With it, blanks count as empty, though
    // blanks around a real character do no harm. The e-mail rule accepts a plain address or a name
    // followed by one in angle brackets, but not a bare name.
    const Case cases[] = {
        {false, false, "", false},
        {false, false, "   ", true}, // blanks are a text without DenyEmpty
        {true, false, "   ", false},
        {true, false, " x ", true},
        {true, true, "Ann <ann@example.org>", true},
        {true, true, "ann@example.org", true},
        {true, true, "Ann", false},
        {true, true, "  ", false},
    };
    TInputTextDialog dialog(Form.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        dialog.FDenyEmpty = c.DenyEmpty;
        dialog.FMustBeEMail = c.EMail;
        dialog.TextEd->setText(QString::fromLatin1(c.Text));
        // Called directly because a change signal is not enough here: the second and third rows
        // hold the same three blanks and differ only in DenyEmpty.
        dialog.TextEdChange();
        EXPECT_EQ(dialog.OKBtn->isEnabled(), c.Ok);
    }
}

TEST_F(InputTextTest, okHandsTheTextBackAndCancelLeavesIt) {
    QString value = QStringLiteral("old");
    // Armed before the call, since InputText does not return until the dialog has been closed.
    auto handled = Once<TInputTextDialog>([](TInputTextDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Name"));
        EXPECT_EQ(d->SubTitleLab->text(), QStringLiteral("New name:"));
        EXPECT_EQ(d->TextEd->text(), QStringLiteral("old"));
        EXPECT_EQ(d->OKBtn->text(), QStringLiteral("OK"));
        EXPECT_FALSE(d->CheckBox->isVisible());
        d->TextEd->setText(QStringLiteral("new"));
        d->OKBtn->click();
    });
    EXPECT_TRUE(InputText(Inner, QStringLiteral("Name"), QStringLiteral("New name:"), value));
    // Confirms that the handler ran; without this, the expectations inside it could be skipped
    // unnoticed.
    EXPECT_TRUE(*handled);
    EXPECT_EQ(value, QStringLiteral("new"));

    // The text is changed before Cancel, so a value that is still "new" shows that the edit was
    // not copied back.
    handled = Once<TInputTextDialog>([](TInputTextDialog* d) {
        d->TextEd->setText(QStringLiteral("other"));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(InputText(Inner, QStringLiteral("Name"), QStringLiteral("New name:"), value));
    EXPECT_EQ(value, QStringLiteral("new"));
}

TEST_F(InputTextTest, dialogBelongsToTheWindowOfTheComponent) {
    QString value;
    auto handled = Once<TInputTextDialog>([this](TInputTextDialog* d) {
        // Inner was passed, but the owner must be its top-level window.
        EXPECT_EQ(d->Owner(), Form.get());
        d->CancelBtn->click();
    });
    InputText(Inner, QString(), QString(), value);
    EXPECT_TRUE(*handled);
}

TEST_F(InputTextTest, aLongPromptWrapsAndPushesTheEditDown) {
    TInputTextDialog dialog(Form.get());
    dialog.Prepare(ScaleByDPI(209), QString(), QStringLiteral("Short:"), QString(), 0);
    // Kept as plain numbers, because the same dialog is laid out again further down and its
    // geometry changes.
    const int shortHeight = dialog.height();
    const int shortEdit = dialog.TextEd->y();
    // The height of 94 is meant for a label 13 high, and any other label height adds its
    // difference. At 96 DPI a 16 pixel label would give 94 + 16 - 13 = 97.
    EXPECT_EQ(shortHeight, ScaleByDPI(94) + dialog.SubTitleLab->height() - ScaleByDPI(13));
    QString prompt;
    // Thirty words make 150 characters, far too many for one line at a width of 209.
    for (int i = 0; i < 30; ++i) prompt += QStringLiteral("word ");
    dialog.Prepare(ScaleByDPI(209), QString(), prompt, QString(), 0);
    EXPECT_GT(dialog.SubTitleLab->height(), QFontMetrics(dialog.SubTitleLab->font()).height());
    EXPECT_GT(dialog.height(), shortHeight);
    EXPECT_GT(dialog.TextEd->y(), shortEdit);
    // Beyond having moved, the edit must not overlap the taller label, and the button in turn must
    // stay below the edit.
    EXPECT_GE(dialog.TextEd->y(), dialog.SubTitleLab->geometry().bottom());
    EXPECT_EQ(dialog.SubTitleLab->width(), dialog.TextEd->width());
    EXPECT_GE(dialog.OKBtn->y(), dialog.TextEd->geometry().bottom());
}

TEST_F(InputTextTest, emailDialogIsWiderAndRefusesANameAlone) {
    QString value = QStringLiteral("Ann");
    auto handled = Once<TInputTextDialog>([](TInputTextDialog* d) {
        EXPECT_EQ(d->width(), ScaleByDPI(300));
        // The rule already applies to the initial text, before anything has been typed.
        EXPECT_FALSE(d->OKBtn->isEnabled());
        d->TextEd->setText(QStringLiteral("Ann <ann@example.org>"));
        EXPECT_TRUE(d->OKBtn->isEnabled());
        d->OKBtn->click();
    });
    EXPECT_TRUE(InputEmail(Inner, QStringLiteral("Address"), QStringLiteral("E-mail:"), value));
    EXPECT_EQ(value, QStringLiteral("Ann <ann@example.org>"));
}

TEST_F(InputTextTest, findTextUsesItsTextsAndRefusesBlanks) {
    // Starting with blanks shows that the find prompt refuses them, unlike a prompt without
    // DenyEmpty.
    QString value = QStringLiteral("   ");
    auto handled = Once<TInputTextDialog>([](TInputTextDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Find"));
        EXPECT_EQ(d->SubTitleLab->text(), QStringLiteral("Find what:"));
        EXPECT_FALSE(d->OKBtn->isEnabled());
        d->TextEd->setText(QStringLiteral("meeting"));
        QTest::keyClick(d->TextEd, Qt::Key_Return); // Enter is the default button's

    });
    EXPECT_TRUE(InputFindText(Form.get(), value));
    EXPECT_EQ(value, QStringLiteral("meeting"));
}

TEST_F(InputTextTest, checkBoxVariantsGrowTheDialogAndHandBackTheStates) {
    struct Case {
        const char* Check2;
        const char* Check3;
        int Growth;
        bool Shown2, Shown3;
    };
    // Growth is the extra height over a dialog without check boxes: 20 for one box, 28 more for
    // the second and 24 more for the third. An empty caption leaves its box out.
    const Case cases[] = {{"", "", 20, false, false}, {"Two", "", 48, true, false}, {"Two", "Three", 72, true, true}};
    // Serves as the measure for each row; it is only laid out and never shown.
    TInputTextDialog plain(Form.get());
    plain.Prepare(ScaleByDPI(209), QString(), QStringLiteral("Name:"), QString(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Growth);
        QString value = QStringLiteral("Template");
        // The second state starts as true, so the test can tell a state passed into the dialog
        // from a box's default.
        bool one = false, two = true, three = false;
        auto handled = Once<TInputTextDialog>([&](TInputTextDialog* d) {
            EXPECT_EQ(d->height(), plain.height() + ScaleByDPI(c.Growth));
            // The edit stays where it was, so all the added height lies below it.
            EXPECT_EQ(d->TextEd->y(), plain.TextEd->y());
            EXPECT_TRUE(d->CheckBox->isVisible());
            EXPECT_EQ(d->CheckBox2->isVisible(), c.Shown2);
            EXPECT_EQ(d->CheckBox3->isVisible(), c.Shown3);
            EXPECT_EQ(d->CheckBox->text(), QStringLiteral("One"));
            EXPECT_GE(d->CheckBox->y(), d->TextEd->geometry().bottom());
            EXPECT_TRUE(d->CheckBox2->isChecked());
            d->CheckBox->setChecked(true);
            // In the first row this box is hidden, yet its state is still handed back: two turns
            // false there as well.
            d->CheckBox2->setChecked(false);
            d->OKBtn->click();
        });
        EXPECT_TRUE(InputTextWithChecks(Inner, QStringLiteral("Save as"), QStringLiteral("Name:"), QStringLiteral("One"),
                                        QString::fromLatin1(c.Check2), QString::fromLatin1(c.Check3), value, one, two,
                                        three));
        EXPECT_TRUE(*handled);
        EXPECT_TRUE(one);
        EXPECT_FALSE(two);
        EXPECT_FALSE(three);
    }
    // Cancel keeps the caller's states.
    QString value = QStringLiteral("kept");
    // The states and the text differ from what the handler sets, so any copying on Cancel would be
    // noticed.
    bool one = false, two = true, three = true;
    auto handled = Once<TInputTextDialog>([](TInputTextDialog* d) {
        d->CheckBox->setChecked(true);
        d->CheckBox2->setChecked(false);
        d->TextEd->setText(QStringLiteral("changed"));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(InputTextWithChecks(Inner, QString(), QString(), QStringLiteral("One"), QStringLiteral("Two"),
                                     QStringLiteral("Three"), value, one, two, three));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_FALSE(one);
    EXPECT_TRUE(two);
    EXPECT_TRUE(three);
}

} // namespace
