// Command pictures: the fallback icon theme under the offscreen platform, the
// drawn placeholder for names no theme knows, and the pictures given to
// toolbar commands and buttons that have none.
#include "ui/foundation/ProgramIcon.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QImage ProgramIconImage(const QIcon& Icon, int Side = 24) {
    return Icon.pixmap(Side, Side).toImage().convertToFormat(QImage::Format_ARGB32);
}

int ProgramIconColourCount(const QImage& Image) {
    QSet<QRgb> colours;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) colours.insert(Image.pixel(x, y));
    return int(colours.size());
}

// Opaque white pixels inside the square: the letter.
int ProgramIconWhitePixels(const QImage& Image) {
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QColor c = Image.pixelColor(x, y);
            if (c.alpha() == 255 && c.red() > 240 && c.green() > 240 && c.blue() > 240) ++count;
        }
    return count;
}

} // namespace

TEST(ProgramIcon, theFallbackThemeIsInstalledAndItsPicturesLoadOffscreen) {
    InstallIconTheme();
    EXPECT_EQ(QIcon::fallbackThemeName(), QString::fromLatin1(ProgramFallbackIconTheme));
    // The offscreen platform has no desktop theme: the program's own is the theme.
    EXPECT_FALSE(QIcon::themeName().isEmpty());
    for (const char* name : {"document-print", "x-office-calendar", "x-office-address-book", "user-trash",
                             "dialog-password", "accessories-text-editor", "list-add", "edit-delete"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromLatin1(name)));
        const QImage themed = ProgramIconImage(ProgramIcon(QString::fromLatin1(name), QStringLiteral("Print")));
        ASSERT_FALSE(themed.isNull());
        EXPECT_NE(themed, ProgramIconImage(PlaceholderIcon(QStringLiteral("Print"))));
        EXPECT_GT(ProgramIconColourCount(themed), 4);
    }
}

TEST(ProgramIcon, aPictureAtASizeTheThemeLacksIsDrawnFromALargerOne) {
    // The theme's error picture comes in 24 and 48 pixels.
    const QIcon error = ProgramIcon(QStringLiteral("dialog-error"), QStringLiteral("Error"));
    for (int side : {16, 24, 32, 40}) {
        SCOPED_TRACE(side);
        const QPixmap pixmap = ProgramIconPixmap(error, side);
        EXPECT_EQ(pixmap.size(), QSize(side, side));
        EXPECT_GT(ProgramIconColourCount(pixmap.toImage()), 4);
    }
}

TEST(ProgramIcon, aNameNoThemeKnowsGivesAPlaceholderWithTheCaptionsLetter) {
    struct TCase {
        const char* Name;
        const char* Caption;
        const char* Letter;
    };
    const TCase cases[] = {
        {"vexa-no-such-picture", "&Print item", "P"},
        {"", "  42 days", "4"},
        {"vexa-no-such-picture", "&&Save", "S"},
        {"vexa-no-such-picture", "\xC3\xA9v\xC3\xA9nement", "\xC3\x89"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        const QString caption = QString::fromUtf8(c.Caption);
        EXPECT_EQ(PlaceholderLetter(caption), QString::fromUtf8(c.Letter));
        const QImage image = ProgramIconImage(ProgramIcon(QString::fromLatin1(c.Name), caption));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image, ProgramIconImage(PlaceholderIcon(caption)));
        // The rounded square in the accent colour, transparent corners, a white letter.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        const QColor centre = image.pixelColor(image.width() / 2, 2);
        EXPECT_EQ(centre, QColor(0x01, 0x76, 0xD1));
        EXPECT_GT(ProgramIconWhitePixels(image), 8);
        EXPECT_GT(ProgramIconColourCount(image), 3);
    }
    // The letter is drawn: different letters, different pictures.
    EXPECT_NE(ProgramIconImage(PlaceholderIcon(QStringLiteral("Add"))),
              ProgramIconImage(PlaceholderIcon(QStringLiteral("Move"))));
    // Nothing to draw but the square: still a picture, never blank.
    EXPECT_TRUE(PlaceholderLetter(QStringLiteral("...")).isEmpty());
    EXPECT_FALSE(PlaceholderIcon(QStringLiteral("...")).isNull());
}

TEST(ProgramIcon, toolbarCommandsAndButtonsWithoutPicturesGetOneAndPlaceholdersFollowTheirCaptions) {
    QToolBar bar;
    QAction* known = bar.addAction(QString());
    known->setObjectName(QStringLiteral("AddTBI"));
    QAction* unknown = bar.addAction(QString());
    unknown->setObjectName(QStringLiteral("VexaNoSuchCommand"));
    const QIcon own = PlaceholderIcon(QStringLiteral("Own"));
    QAction* owned = bar.addAction(own, QStringLiteral("Zoom"));
    auto* button = new QToolButton(&bar);
    button->setToolTip(QStringLiteral("Layout"));
    bar.addWidget(button);
    bar.addSeparator();
    QMenu drop;
    QAction* arrow = bar.addAction(QString());
    arrow->setObjectName(QStringLiteral("YearViewArrow"));
    arrow->setMenu(&drop);
    QAction* captioned = bar.addAction(QStringLiteral("Year"));
    captioned->setObjectName(QStringLiteral("VexaNoSuchCommandEither"));

    GiveToolbarIcons(&bar);
    // A caption shown for want of a picture stays beside it; a bare button shows the picture alone.
    auto* captionedButton = qobject_cast<QToolButton*>(bar.widgetForAction(captioned));
    ASSERT_NE(captionedButton, nullptr);
    EXPECT_EQ(captionedButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(ProgramIconImage(captioned->icon()), ProgramIconImage(PlaceholderIcon(QStringLiteral("Y"))));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(arrow->icon().isNull()) << "a drop-down arrow shows its arrow, not a letter";
    EXPECT_EQ(ProgramIconImage(known->icon()), ProgramIconImage(QIcon::fromTheme(QStringLiteral("list-add"))));
    EXPECT_FALSE(unknown->icon().isNull());
    EXPECT_EQ(ProgramIconImage(owned->icon()), ProgramIconImage(own));
    EXPECT_EQ(ProgramIconImage(button->icon()), ProgramIconImage(PlaceholderIcon(QStringLiteral("L"))));

    // The language arrives after the picture: the placeholder takes the caption's letter.
    unknown->setText(QStringLiteral("Week"));
    EXPECT_EQ(ProgramIconImage(unknown->icon()), ProgramIconImage(PlaceholderIcon(QStringLiteral("W"))));
    button->setText(QStringLiteral("Filter"));
    GiveToolbarIcons(&bar);
    EXPECT_EQ(ProgramIconImage(button->icon()), ProgramIconImage(PlaceholderIcon(QStringLiteral("F"))));
    // A picture set by its owner later is kept.
    unknown->setIcon(own);
    GiveToolbarIcons(&bar);
    unknown->setText(QStringLiteral("Month"));
    EXPECT_EQ(ProgramIconImage(unknown->icon()), ProgramIconImage(own));
}

TEST(ProgramIcon, aLettersPlaceholderIsDrawnOnceForEachApplicationFont) {
    const QIcon add = PlaceholderIcon(QStringLiteral("Add"));
    EXPECT_EQ(PlaceholderIcon(QStringLiteral("&apply")).cacheKey(), add.cacheKey());
    EXPECT_NE(PlaceholderIcon(QStringLiteral("Move")).cacheKey(), add.cacheKey());
    // Another application font draws the letter again.
    const QFont before = QGuiApplication::font();
    QFont other = before;
    other.setFamily(before.family() + QStringLiteral(" Other"));
    QGuiApplication::setFont(other);
    const QIcon again = PlaceholderIcon(QStringLiteral("Add"));
    QGuiApplication::setFont(before);
    EXPECT_NE(again.cacheKey(), add.cacheKey());
    EXPECT_EQ(PlaceholderIcon(QStringLiteral("Add")).cacheKey(), add.cacheKey());
}

namespace {
// A drop-down button of the form's own on a toolbar, running a command
// without a picture: the command gets the picture of the button's name.
TEST(ProgramIcon, aToolbarsOwnButtonGivesItsCommandThePictureOfItsName) {
    QToolBar bar;
    QAction command(QStringLiteral("New entry"));
    command.setObjectName(QStringLiteral("Add"));
    auto* button = new QToolButton(&bar);
    button->setObjectName(QStringLiteral("AddBtn"));
    button->setDefaultAction(&command);
    button->setMenu(new QMenu(button));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    bar.addWidget(button);
    GiveToolbarIcons(&bar);
    ASSERT_FALSE(command.icon().isNull());
    EXPECT_FALSE(button->icon().isNull());
    // The name's picture, not the caption's placeholder.
    EXPECT_NE(command.icon().cacheKey(), PlaceholderIcon(command.text()).cacheKey());
}
} // namespace
