// The cloud banner offscreen on a screen width of the test's choosing: the
// widening for long texts, the price caption's lines, the start button's
// widening and shrinking, the two themes' colours read from grab(), and
// what its buttons lead to.

#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "sync/forms/accounts/CloudBannerDlg.h"
#include "sync/forms/accounts/tests/EnglishTexts.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Opens the cloud banner for a pretended screen width and chosen texts, then checks its geometry,
// its painted colours and what its buttons start. The width comes from a replaced function that
// reads Screen at call time, so a test changes the number and calls Open again. Text changes one
// entry and installs the whole table, after which the tests open a new banner. The fake targets
// note in Calls whether a banner was still visible when they ran. TearDown destroys the banner
// before it restores the functions, texts and settings behind it.
class CloudBannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        SetPixelsPerInch(96);
        Texts = EnglishTexts();
        SetLangTexts(Texts);
        // The function itself is kept, not the width it answers, because the next line assigns
        // another function in its place.
        SavedScreen = TCloudBannerDialog::ScreenWidth();
        TCloudBannerDialog::ScreenWidth() = [this] { return Screen; };
        SavedTargets = CloudBannerTargets();
        CloudBannerTargets().StartSubscription = [this] {
            // A bool prints as 1 or 0 here, so "banner gone 1" means that no banner was visible at
            // the time of the call.
            Calls << QStringLiteral("store and wizard, banner gone %1").arg(!vexauitest::VisibleTopLevel<TCloudBannerDialog>());
        };
        CloudBannerTargets().AddCloudAccount = [this] {
            Calls << QStringLiteral("sign-in, banner gone %1").arg(!vexauitest::VisibleTopLevel<TCloudBannerDialog>());
            return true;
        };
    }
    void TearDown() override {
        Banner.reset();
        CloudBannerTargets() = SavedTargets;
        TCloudBannerDialog::ScreenWidth() = SavedScreen;
        ClearLangTexts();
        SetPixelsPerInch(0);
        ResetSettingsForTesting();
    }
    void Text(int Id, const QString& Value) {
        // Changes add up within a test: an id set earlier keeps its value, because the same table
        // is installed again with one more entry changed.
        Texts[Id] = Value;
        SetLangTexts(Texts);
    }
    TCloudBannerDialog& Open() {
        // The former banner is destroyed by this assignment, so a reference from an earlier Open
        // must not be used afterwards.
        Banner = std::make_unique<TCloudBannerDialog>();
        Banner->show();
        return *Banner;
    }
    // grab() paints the widget into an image, so no real screen is needed. P counts from the
    // widget's own corner and matches image pixels at a device pixel ratio of 1.
    static QColor At(QWidget* W, QPoint P) { return W->grab().toImage().pixelColor(P); }

    TLangTexts Texts;
    int Screen = 1920;
    std::function<int()> SavedScreen;
    TCloudBannerTargets SavedTargets;
    std::unique_ptr<TCloudBannerDialog> Banner;
    QStringList Calls;
};

TEST_F(CloudBannerTest, longLeftTextsWidenTheBannerButNeverPastTheScreenLess60) {
    const QString shortText = QStringLiteral("A");
    // One-letter texts ask for the least room, so the width measured next is the one the banner
    // has without widening.
    for (int id : {2651, 2652, 2653, 2654}) Text(id, shortText);
    // The 1142 are 762 for the left panel, 378 for the right one and one pixel of edge on either
    // side.
    EXPECT_EQ(Open().width(), 1142);
    EXPECT_EQ(Banner->RightPan->width(), 378);
    EXPECT_EQ(Banner->height(), 399);
    // A headline too long on a wide screen: widened until it keeps 60 to the edge.
    Screen = 8000;
    Text(2651, QString(60, u'W'));
    TCloudBannerDialog& b = Open();
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the first
    // column after the text.
    const int headlineRight = b.HeaderLbl->geometry().right() + 1;
    // These two lines check the example, not the banner: with the font in use the headline must be
    // too long for 762 and still fit the wide screen, or the widths below would prove nothing.
    ASSERT_GT(headlineRight + 60, 1142 - 2 - 378);
    ASSERT_LE(headlineRight + 60 + 378 + 2, Screen - 60);
    EXPECT_EQ(b.LeftPan->width(), headlineRight + 60);
    EXPECT_EQ(b.width(), headlineRight + 60 + 378 + 2);
    EXPECT_EQ(b.RightPan->geometry().right(), b.width() - 2);
    // Far too long: the screen width less 60.
    Screen = 1400;
    Text(2652, QString(300, u'W'));
    EXPECT_EQ(Open().width(), 1340);
    // The right panel gives nothing up: of the 1340, the left one gets 1340 - 378 - 2 = 960.
    EXPECT_EQ(Banner->RightPan->width(), 378);
    // A screen narrower than the banner never shrinks it.
    Screen = 800;
    // 800 less 60 would be 740, but the limit only caps the widening; 1142 stays the least width
    // even with the long text still set.
    EXPECT_EQ(Open().width(), 1142);
}

TEST_F(CloudBannerTest, thePriceCaptionTakesOneOrTwoBalancedLines) {
    struct TCase {
        QString Caption, Per, Month;
    };
    // An empty Per marks a caption whose break depends on font measures. That case goes to the
    // else branch, which checks the rules of the break instead of fixed words.
    const TCase cases[] = {
        {QStringLiteral("monthly"), QStringLiteral("monthly"), QString()},
        {QStringLiteral("per month"), QStringLiteral("per"), QStringLiteral("month")},
        {QStringLiteral("a month, billed yearly"), QString(), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption.toStdString());
        Text(2656, c.Caption);
        TCloudBannerDialog& b = Open();
        if (!c.Per.isEmpty()) {
            EXPECT_EQ(b.FPer, c.Per);
            EXPECT_EQ(b.FMonth, c.Month);
        } else {
            // Several words: two lines, the first no wider than the caption.
            EXPECT_FALSE(b.FPer.isEmpty());
            EXPECT_FALSE(b.FMonth.isEmpty());
            // Joined with one space the two lines must give the caption back, so no word is lost
            // or doubled.
            EXPECT_EQ(b.FPer + u' ' + b.FMonth, c.Caption);
        }
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(14);
        const QFontMetrics caption(font);
        EXPECT_LE(caption.horizontalAdvance(b.FPer), qMax(b.FCaptionWidth, 30));
        // Applies from three words on. The first line has to be full: with the first word of the
        // second line added, it would be wider than the caption width.
        if (!b.FMonth.isEmpty() && c.Caption.count(u' ') > 1)
            EXPECT_GT(caption.horizontalAdvance(b.FPer + u' ' + b.FMonth.section(u' ', 0, 0)), b.FCaptionWidth);
        // The tag: ends of 20, price, 16 and 6 around the caption; centred.
        QFont priceFont(QStringLiteral("Segoe UI"));
        priceFont.setPixelSize(28);
        priceFont.setBold(true);
        const int price = QFontMetrics(priceFont).horizontalAdvance(CloudPriceText());
        EXPECT_EQ(b.PricePB->width(), price + 16 + 40 + b.FCaptionWidth + 6);
        EXPECT_EQ(b.PricePB->height(), 45);
        // Centred means that twice x plus the width equals the panel's width; halving an odd rest
        // can leave it off by one.
        EXPECT_LE(qAbs(2 * b.PricePB->x() + b.PricePB->width() - b.RightPan->width()), 1);
    }
}

TEST_F(CloudBannerTest, aLongStartCaptionWidensTheButtonThenShrinksItsFont) {
    TCloudBannerDialog& plain = Open();
    // Forces a paint before the geometry is read, since offscreen nothing else in this test makes
    // sure the button was painted.
    plain.StartPB->grab();
    EXPECT_EQ(plain.StartPB->geometry(), QRect(66, 218, 250, 48));
    // The shadow is the button's own rectangle moved 5 right and 5 down, which must still hold
    // after the widening below.
    EXPECT_EQ(plain.StartShPB->geometry(), QRect(71, 223, 250, 48));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(18);
    // A caption of the right length for a button of 300.
    QString medium;
    while (QFontMetrics(font).horizontalAdvance(medium + u'W') <= 260) medium += u'W';
    Text(2659, medium);
    TCloudBannerDialog& wider = Open();
    wider.StartPB->grab();
    const int w = wider.StartPB->width();
    // The button grows by what the caption has over 210: a caption of 260 gives 250 + 260 - 210 =
    // 300.
    EXPECT_EQ(w, 250 + QFontMetrics(font).horizontalAdvance(medium) - 210);
    EXPECT_LE(qAbs(2 * wider.StartPB->x() + w - 378), 1);
    EXPECT_EQ(wider.StartShPB->geometry(), wider.StartPB->geometry().translated(5, 5));
    EXPECT_EQ(wider.FStartFontPixels, 18);
    // Far too long: the panel less 40, and a smaller font.
    Text(2659, QString(60, u'W'));
    TCloudBannerDialog& shrunk = Open();
    shrunk.StartPB->grab();
    // 378 less 40 is 338, the widest the button gets; from there on the font has to give way.
    EXPECT_EQ(shrunk.StartPB->width(), 338);
    EXPECT_LT(shrunk.FStartFontPixels, 18);
    EXPECT_GE(shrunk.FStartFontPixels, 5);
    QFont small = font;
    small.setPixelSize(shrunk.FStartFontPixels);
    // The caption must fit 338 less 40, which is 298, unless the font has already reached its
    // floor of 5. At the floor the text may be wider, so nothing is checked there.
    if (shrunk.FStartFontPixels > 5) EXPECT_LE(QFontMetrics(small).horizontalAdvance(QString(60, u'W')), 298);
}

TEST_F(CloudBannerTest, eachThemePaintsItsPanelsTagAndShadowAndKeepsTheAccentColours) {
    struct TCase {
        int Theme;
        TColor Left, Right, Middle, Shadow;
    };
    const TCase cases[] = {{0, clWhite, 16184305, clWhite, 15131618}, {1, 2301466, 1906965, 3354153, 1709586}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Theme);
        // Set before Open, so that the banner is built and painted under the theme of this case.
        Settings::Options::Theme = c.Theme;
        TCloudBannerDialog& b = Open();
        EXPECT_EQ(b.Dark(), c.Theme == 1);
        const QImage shot = b.grab().toImage();
        EXPECT_EQ(shot.pixelColor(b.LeftPan->geometry().topLeft() + QPoint(10, 10)), ToQColor(c.Left));
        EXPECT_EQ(shot.pixelColor(b.RightPan->geometry().bottomLeft() + QPoint(10, -10)), ToQColor(c.Right));
        EXPECT_EQ(shot.pixelColor(0, 0), ToQColor(clScrollBar));
        // The shadow shows 5 beyond the button's lower right corner.
        const QPoint shadow = b.RightPan->mapTo(&b, b.StartShPB->geometry().bottomRight() - QPoint(1, 1));
        // A child's geometry is relative to its parent, so the point was mapped from the right
        // panel to the banner that shot covers.
        EXPECT_EQ(shot.pixelColor(shadow), ToQColor(c.Shadow));
        const QImage tag = b.PricePB->grab().toImage();
        // Column 22 lies just past the tag's left end of 20, so this reads the fill of the middle
        // part and not the end's.
        EXPECT_EQ(tag.pixelColor(22, tag.height() - 3), ToQColor(c.Middle));
        // The accents stay: the button in its three states.
        b.StartPB->SetStateForTesting(false, false);
        EXPECT_EQ(At(b.StartPB, QPoint(3, 3)), ToQColor(TCloudBannerDialog::StartColor));
        b.StartPB->SetStateForTesting(true, false);
        // The second state is 18 darker than the plain button and the third twice that, in both
        // themes alike.
        EXPECT_EQ(At(b.StartPB, QPoint(3, 3)), ToQColor(AdjustLuminance(TCloudBannerDialog::StartColor, -18)));
        b.StartPB->SetStateForTesting(true, true);
        EXPECT_EQ(At(b.StartPB, QPoint(3, 3)), ToQColor(AdjustLuminance(TCloudBannerDialog::StartColor, -36)));
        // The link's box takes the right panel's colour; its text the link colour.
        const QImage link = b.SignInPB->grab().toImage();
        EXPECT_EQ(link.pixelColor(1, 1), ToQColor(c.Right));
        // Where the letters fall depends on the font, and smoothed edges are blends, so the whole
        // image is searched until one pixel has the exact colour.
        bool linkColour = false;
        for (int x = 0; x < link.width() && !linkColour; ++x)
            for (int y = 0; y < link.height() && !linkColour; ++y)
                linkColour = link.pixelColor(x, y) == ToQColor(TCloudBannerDialog::LinkColor);
        EXPECT_TRUE(linkColour);
    }
}

TEST_F(CloudBannerTest, theLinkFollowsTheBottomTextAndThePairIsCentred) {
    TCloudBannerDialog& b = Open();
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(15);
    EXPECT_EQ(b.SignInPB->width(), QFontMetrics(font).horizontalAdvance(GetLangStr(2661)) + 12);
    EXPECT_EQ(b.SignInPB->x(), b.BottomTextLbl->geometry().right() + 1 + 9);
    // What the text, the link and 3 more leave of the 378 is halved: widths of 200 and 100 would
    // give (378 - 200 - 100 - 3) / 2 = 37.
    EXPECT_EQ(b.BottomTextLbl->x(), (378 - b.BottomTextLbl->width() - b.SignInPB->width() - 3) / 2);
    EXPECT_EQ(b.SignInPB->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(CloudBannerTest, theButtonsLeadOnOnceTheBannerIsGoneAndFreeSpotsDragIt) {
    vexauitest::Once<TCloudBannerDialog>([](TCloudBannerDialog* b) { QTest::mouseClick(b->StartPB, Qt::LeftButton); });
    // The banner runs modally inside this call, so each helper is armed on the line before it.
    EXPECT_TRUE(ShowCloudBanner());
    vexauitest::Once<TCloudBannerDialog>([](TCloudBannerDialog* b) { QTest::mouseClick(b->SignInPB, Qt::LeftButton); });
    EXPECT_TRUE(ShowCloudBanner());
    vexauitest::Once<TCloudBannerDialog>([](TCloudBannerDialog* b) { b->CloseBtn->click(); });
    EXPECT_FALSE(ShowCloudBanner());
    // Closing adds no line, and both lines end in 1: the banner had gone before its target was
    // called.
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("store and wizard, banner gone 1"),
                                  QStringLiteral("sign-in, banner gone 1")}));
    TCloudBannerDialog& b = Open();
    EXPECT_FALSE(b.DragStarted());
    // Only a press is sent, without a release, so the button does not count as clicked and the
    // banner stays open for the next press.
    QTest::mousePress(b.StartPB, Qt::LeftButton);
    EXPECT_FALSE(b.DragStarted());
    QTest::mousePress(b.HeaderLbl, Qt::LeftButton);
    EXPECT_TRUE(b.DragStarted());
    EXPECT_TRUE(b.isVisible());
}

TEST_F(CloudBannerTest, thePriceIsInEurosWhereTheLocaleUsesTheEuro) {
    // A default-built QLocale holds the current default. It is kept because setDefault acts on the
    // whole process.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The digits stay the same in both locales; the sign, its place and the decimal mark change.
    EXPECT_EQ(CloudPriceText(), QStringLiteral("2,99 \u20AC"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CloudPriceText(), QStringLiteral("$2.99"));
    // The checks above are EXPECT, not ASSERT, so this line is reached after a mismatch too.
    QLocale::setDefault(saved);
}

} // namespace
