// The message box with links: where the extra buttons stand, what each way
// of closing returns, the close caption and the links handed to OpenLink.
#include "modules/frames/InfoDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/TagText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

class InfoDlgTest : public ::testing::Test {
protected:
    // Text 10 is the caption of the close button when the caller gives none; the first test relies
    // on it.
    void SetUp() override { SetLangTexts({{10, QStringLiteral("OK")}, {11, QStringLiteral("Cancel")}}); }
    // Texts and hand-off are global. The hand-off set by the link test also refers to a local list
    // of that test, so it must not outlive it.
    void TearDown() override {
        ClearLangTexts();
        SetDesktopHandOff({});
    }
};

TEST_F(InfoDlgTest, withoutExtraButtonsEveryCloseReturnsZero) {
    const std::function<void(TInfoDialog*)> ways[] = {
        [](TInfoDialog* d) { d->CloseBtn->click(); },
        [](TInfoDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](TInfoDialog* d) {
            d->CloseBtn->setFocus();
            QTest::keyClick(d->CloseBtn, Qt::Key_Return);
        },
        [](TInfoDialog* d) { d->close(); },
    };
    for (const auto& way : ways) {
        // Armed before the dialog is shown, because ShowInfoDialog returns only after the dialog
        // has closed; the handler has to act while that call is running.
        auto handled = Once<TInfoDialog>([&](TInfoDialog* d) {
            EXPECT_TRUE(d->FButtons.isEmpty());
            EXPECT_EQ(d->CloseBtn->text(), QStringLiteral("OK"));
            way(d);
        });
        EXPECT_EQ(ShowInfoDialog(QStringLiteral("Caption"), QStringLiteral("Title"), QStringLiteral("Text"), {}), 0);
        // Without this check a dialog that never appeared would pass too, as the expected result
        // is 0.
        EXPECT_TRUE(*handled);
    }
}

TEST_F(InfoDlgTest, extraButtonsStandLeftToRightAndReturnTheirNumbers) {
    // Picks 0 and 1 click the extra buttons; 2 to 5 are the four ways of closing without choosing
    // one.
    for (int pick = 0; pick <= 5; ++pick) {
        auto handled = Once<TInfoDialog>([&](TInfoDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Reminder"));
            EXPECT_EQ(d->TitleLab->text(), QStringLiteral("A reminder exists"));
            EXPECT_EQ(d->CloseBtn->text(), QStringLiteral("Cancel")) << "the close caption replaces OK";
            EXPECT_EQ(d->height(), 150);
            EXPECT_EQ(d->TitleLab->font(), d->TextLab->font());
            ASSERT_EQ(d->FButtons.size(), 2);
            QPushButton* first = d->FButtons[0];
            QPushButton* second = d->FButtons[1];
            EXPECT_EQ(first->text(), QStringLiteral(" Change "));
            EXPECT_EQ(second->text(), QStringLiteral("Delete"));
            // QRect::right() is the last pixel inside, so adding 1 gives the edge and 10 more the
            // gap. A button at x 100 with width 50 has right() 149, and its neighbour starts at
            // 160.
            EXPECT_EQ(second->geometry().right() + 1 + 10, d->CloseBtn->x());
            EXPECT_EQ(first->geometry().right() + 1 + 10, second->x());
            EXPECT_EQ(first->y(), d->CloseBtn->y());
            EXPECT_EQ(second->height(), d->CloseBtn->height());
            switch (pick) {
            case 0: QTest::mouseClick(first, Qt::LeftButton); break;
            case 1: QTest::mouseClick(second, Qt::LeftButton); break;
            case 2: d->CloseBtn->click(); break;
            case 3: QTest::keyClick(d, Qt::Key_Escape); break;
            case 4:
                d->CloseBtn->setFocus();
                QTest::keyClick(d->CloseBtn, Qt::Key_Return);
                break;
            default: d->close(); break;
            }
        });
        const int result = ShowInfoDialog(QStringLiteral("Reminder"), QStringLiteral("A reminder exists"),
                                          QStringLiteral("Set for <b>today</b>"), QStringLiteral(" Change |Delete"),
                                          QStringLiteral("Cancel"));
        EXPECT_TRUE(*handled);
        // The extra buttons are numbered from 1 in the order of the "|" list, which leaves 0 for
        // every way of closing without one.
        EXPECT_EQ(result, pick == 0 ? 1 : pick == 1 ? 2 : 0) << pick;
    }
}

TEST_F(InfoDlgTest, aClickedLinkIsOpened) {
    QList<QUrl> opened;
    // The first function receives the address and returns true, so the test records the link and
    // no browser starts.
    SetDesktopHandOff({[&](const QUrl& Url) {
                           opened << Url;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    auto handled = Once<TInfoDialog>([&](TInfoDialog* d) {
        TTagText* text = d->TextLab;
        QPoint hit;
        // Looks for the link on a grid of two pixels, since its place depends on the font. The
        // point (0, 0) counts as null for QPoint, so a hit there would not end the search.
        for (int y = 0; y < text->height() && hit.isNull(); y += 2)
            for (int x = 0; x < text->width(); x += 2)
                if (!text->URLAt({x, y}).isEmpty()) {
                    hit = {x, y};
                    break;
                }
        ASSERT_FALSE(hit.isNull());
        QTest::mouseClick(text, Qt::LeftButton, {}, hit);
        d->CloseBtn->click();
    });
    ShowInfoDialog(QStringLiteral("Thanks"), QStringLiteral("Thank you"),
                   QStringLiteral("<a href=\"https://example.org/help\">help page</a>"), {});
    EXPECT_TRUE(*handled);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://example.org/help"));
}

} // namespace
