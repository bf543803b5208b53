/*
 * Checks the window helpers against values set by the tests: scaling, image lists, theme and
 * fonts, date formats, screen placement, modal loops, status texts and key numbers. Much of this
 * code reads program-wide state, such as pixels per inch, the screen list, the theme, format
 * settings, language texts and hooks. A test therefore sets what it needs, calls the helper and
 * puts the state back at its end or through a scope object. Expected results are mostly literal
 * tables, so a changed rounding or placement rule shows up as one named case.
 */
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "testing/TestSupport.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Sets the core's pixels per inch for one test.
class PixelsPerInchScope {
public:
    // 0 gives the choice back to the screen. The destructor does not restore an earlier set value,
    // so scopes of this kind should not be nested.
    explicit PixelsPerInchScope(double ppi) { SetPixelsPerInch(ppi); }
    ~PixelsPerInchScope() { SetPixelsPerInch(0); }
};

// Replaces the real monitors with a given list for the lifetime of the object and takes the
// provider away afterwards, so the placement tests do not depend on the machine.
class ScreensScope {
public:
    explicit ScreensScope(QList<QRect> screens) {
        // The list is captured by copy, so the provider holds its own data.
        SetScreenListProvider([screens] { return screens; });
    }
    ~ScreensScope() { SetScreenListProvider({}); }
};

// One flat colour per image lets a test recognise by a single pixel which list an image came from.
QImage Filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

// --- Scaling -----------------------------------------------------------------------

TEST(ScaleByDPI, RoundsHalvesToEvenAt120And144) {
    struct Case {
        double ppi;
        int value;
        int expected;
    };
    // The value is multiplied by ppi / 96 and an exact half goes to the even neighbour. At 120, 6
    // gives 7.5 and becomes 8, while 10 gives 12.5 and becomes 12. At 144, 13 gives 19.5 and
    // becomes 20. Rounding halves up would fail at 10.
    const Case cases[] = {
        {120, 2, 2}, {120, 6, 8}, {120, 10, 12}, {120, 13, 16}, {120, 14, 18}, {120, -2, -2}, {144, 1, 2},
        {144, 3, 4}, {144, 5, 8}, {144, 7, 10},  {144, 13, 20}, {144, 0, 0},   {96, 13, 13},  {192, 13, 26},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleByDPI(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
        // The form without a ppi argument uses the set value and must agree with the explicit one.
        PixelsPerInchScope scope(c.ppi);
        EXPECT_EQ(ScaleByDPI(c.value), c.expected) << c.value << " at the set " << c.ppi;
    }
}

TEST(ScaleByDPI, FollowsTheScreenUntilAValueIsSet) {
    // Clears any set value first, so that the number read next is the screen's own.
    SetPixelsPerInch(0);
    const double screen = PixelsPerInch();
    EXPECT_GT(screen, 0);
    {
        PixelsPerInchScope scope(144);
        EXPECT_EQ(PixelsPerInch(), 144);
    }
    EXPECT_EQ(PixelsPerInch(), screen);
}

// --- Image lists -------------------------------------------------------------------

TEST(ImageLists, At144TheReadyMadeVariantIsUsedUnscaled) {
    PixelsPerInchScope scope(144);
    QWidget form;
    // The lists are locals with the form as parent. Declared after the form, they are destroyed
    // before it and are not deleted twice.
    TImageList images(&form, QStringLiteral("Images"), 16, 16);
    images.Add(Filled(16, 16, Qt::red));
    // 144 / 96 is 150 percent, and the variant is found by the list's name with that number behind
    // it.
    TImageList variant(&form, QStringLiteral("Images150"), 24, 24);
    variant.Add(Filled(24, 24, Qt::blue));
    variant.Add(Filled(24, 24, Qt::green));

    ScaleFormImageLists(&form);

    EXPECT_EQ(images.Size(), QSize(24, 24));
    // The variant's contents replace the list as a whole: one red image goes and two come in, so
    // even the count changes.
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.Image(0), variant.Image(0));
    EXPECT_EQ(images.Image(1).pixelColor(12, 12), QColor(Qt::green));
    // The variant itself is never scaled.
    EXPECT_EQ(variant.Size(), QSize(24, 24));
}

TEST(ImageLists, At144TheDoubleSizeVariantIsScaledByThreeQuarters) {
    PixelsPerInchScope scope(144);
    QWidget form;
    TImageList images(&form, QStringLiteral("Images"), 16, 16);
    images.Add(Filled(16, 16, Qt::red));
    // There is no 150 percent list here, so the 200 percent one serves: 32 pixels at three
    // quarters give 24. The blue pixel below shows that the red original was not stretched
    // instead.
    TImageList variant(&form, QStringLiteral("Images200"), 32, 32);
    variant.Add(Filled(32, 32, Qt::blue));

    ScaleFormImageLists(&form);

    EXPECT_EQ(images.Size(), QSize(24, 24));
    ASSERT_EQ(images.Count(), 1);
    EXPECT_EQ(images.Image(0).size(), QSize(24, 24));
    EXPECT_EQ(images.Image(0).pixelColor(12, 12), QColor(Qt::blue));
}

TEST(ImageLists, At144WithoutVariantsTheImagesAreStretched) {
    PixelsPerInchScope scope(144);
    QWidget form;
    TImageList images(&form, QStringLiteral("Images"), 16, 12);
    // The left half is red and the right half clear. At 1.5 times the size the border moves from 8
    // to 12, and the checks at 2 and 21 keep well away from the blended columns around it.
    QImage half = Filled(16, 12, Qt::transparent);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x)
            half.setPixelColor(x, y, Qt::red);
    images.Add(half);
    // A list of this name is exempt from scaling and must still be 16 by 16 afterwards.
    TImageList fixed(&form, QStringLiteral("Tool100IL"), 16, 16);
    fixed.Add(Filled(16, 16, Qt::red));

    ScaleFormImageLists(&form);

    EXPECT_EQ(images.Size(), QSize(24, 18));
    const QImage scaled = images.Image(0);
    EXPECT_EQ(scaled.size(), QSize(24, 18));
    // Transparency survives the smooth stretch.
    EXPECT_EQ(scaled.pixelColor(2, 9), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(21, 9).alpha(), 0);
    EXPECT_EQ(fixed.Size(), QSize(16, 16));
}

TEST(ImageLists, At96OnlyDoubleSizeListsAreHalved) {
    PixelsPerInchScope scope(96);
    QWidget form;
    TImageList normal(&form, QStringLiteral("Images"), 16, 16, 0);
    normal.Add(Filled(16, 16, Qt::red));
    // The last argument marks images drawn at double size. At 96 they are halved from 32 to 16,
    // while the normal list already fits.
    TImageList doubled(&form, QStringLiteral("BigImages"), 32, 32, 1);
    doubled.Add(Filled(32, 32, Qt::blue));

    ScaleFormImageLists(&form);

    EXPECT_EQ(normal.Size(), QSize(16, 16));
    EXPECT_EQ(doubled.Size(), QSize(16, 16));
    EXPECT_EQ(doubled.Image(0).size(), QSize(16, 16));
}

TEST(ImageLists, At192DoubleSizeListsStayAndNormalOnesDouble) {
    PixelsPerInchScope scope(192);
    QWidget form;
    TImageList normal(&form, QStringLiteral("Images"), 16, 16, 0);
    normal.Add(Filled(16, 16, Qt::red));
    TImageList doubled(&form, QStringLiteral("BigImages"), 32, 32, 1);
    doubled.Add(Filled(32, 32, Qt::blue));

    ScaleFormImageLists(&form);

    // At 192 the normal list is doubled from 16 to 32, and the double-size list already has that
    // size, so both end up equal.
    EXPECT_EQ(normal.Size(), QSize(32, 32));
    EXPECT_EQ(doubled.Size(), QSize(32, 32));
}

TEST(ImageLists, ResizeKeepsAnUnchangedListAsItIs) {
    TImageList list(nullptr, QStringLiteral("L"), 16, 16);
    list.Add(Filled(16, 16, Qt::red));
    const QImage before = list.Image(0);
    ResizeImageList(list, 16, 16);
    // Comparing the addresses of the pixel data shows that the image was not touched at all; a
    // resize to the same size would give equal pixels in a new buffer.
    EXPECT_EQ(list.Image(0).constBits(), before.constBits());
    // Width and height are taken separately, so the proportions need not be kept.
    ResizeImageList(list, 8, 4);
    EXPECT_EQ(list.Size(), QSize(8, 4));
    EXPECT_EQ(list.Image(0).size(), QSize(8, 4));
}

TEST(ImageLists, DarkListsExchangeTheirImagesWithTheNormalOnes) {
    QWidget form;
    TImageList normal(&form, QStringLiteral("Images"), 16, 16);
    normal.Add(Filled(16, 16, Qt::black));
    TImageList dark(&form, QStringLiteral("DarkImages"), 16, 16);
    // The pair is found by name: "Dark" in front of the normal list's name.
    dark.Add(Filled(16, 16, Qt::white));
    dark.Add(Filled(16, 16, Qt::gray));
    // A dark list's ready-made variant is no dark list of its own.
    TImageList darkVariant(&form, QStringLiteral("DarkImages150"), 24, 24);
    darkVariant.Add(Filled(24, 24, Qt::yellow));
    // A dark list without a normal partner has nothing to exchange with and keeps its image.
    TImageList orphan(&form, QStringLiteral("DarkNothing"), 16, 16);
    orphan.Add(Filled(16, 16, Qt::cyan));

    ApplyThemeImageLists(&form);

    // The contents are exchanged, not copied: the normal list now has the two dark images and the
    // dark one holds the single black image, so nothing is lost.
    ASSERT_EQ(normal.Count(), 2);
    EXPECT_EQ(normal.Image(0).pixelColor(0, 0), QColor(Qt::white));
    ASSERT_EQ(dark.Count(), 1);
    EXPECT_EQ(dark.Image(0).pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(darkVariant.Image(0).pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(orphan.Image(0).pixelColor(0, 0), QColor(Qt::cyan));
}

// --- Theme and fonts -----------------------------------------------------------------

TEST(DarkTheme, GtkSettingsFileAnswersAndIsKept) {
    vexatest::TempFolder folder;
    // A null array means the variable was not set, which differs from an empty value; the end of
    // the test needs that to restore it properly.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.Path().toUtf8());
    QDir(folder.Path()).mkpath(QStringLiteral("gtk-3.0"));
    // The ASSERT inside leaves only this lambda, not the test, which is why the lambda returns
    // nothing.
    auto write = [&](const QByteArray& text) {
        QFile file(folder.File(QStringLiteral("gtk-3.0/settings.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };

    // No file: no answer, nothing kept.
    ResetSystemDarkThemeCache(false);
    // The false given without a file must not be kept, or the file written next would go
    // unnoticed.
    EXPECT_FALSE(SystemUsesDarkTheme());
    write("[Settings]\ngtk-application-prefer-dark-theme=1\n");
    EXPECT_TRUE(SystemUsesDarkTheme());
    // The answer is kept for the run.
    write("[Settings]\ngtk-application-prefer-dark-theme=0\n");
    EXPECT_TRUE(SystemUsesDarkTheme());

    struct Case {
        QByteArray text;
        bool dark;
    };
    // Either the preference or a theme name ending in "dark" answers yes; blanks around the sign,
    // quotes and capitals do not matter. The same key under another section is ignored.
    const Case cases[] = {
        {"[Settings]\ngtk-application-prefer-dark-theme=0\n", false},
        {"[Settings]\ngtk-application-prefer-dark-theme = true\n", true},
        {"[Settings]\ngtk-theme-name=Adwaita-dark\n", true},
        {"[Settings]\ngtk-theme-name=\"Yaru-Dark\"\n", true},
        {"[Settings]\ngtk-theme-name=Adwaita\n", false},
        {"[Other]\ngtk-application-prefer-dark-theme=1\n", false},
    };
    for (const Case& c : cases) {
        write(c.text);
        // Without this each case would get the answer kept from the one before.
        ResetSystemDarkThemeCache(false);
        EXPECT_EQ(SystemUsesDarkTheme(), c.dark) << c.text.constData();
    }

    // Theme 2 follows the desktop, 0 and 1 do not ask it.
    write("[Settings]\ngtk-application-prefer-dark-theme=1\n");
    // Makes the question reach the file again, where the answer is now dark. Theme 0 must still be
    // light, which shows that it does not ask.
    ResetSystemDarkThemeCache(false);
    const int oldTheme = Settings::Options::Theme.Get();
    Settings::Options::Theme.Set(2);
    EXPECT_TRUE(IsDarkTheme());
    Settings::Options::Theme.Set(0);
    EXPECT_FALSE(IsDarkTheme());
    Settings::Options::Theme.Set(1);
    EXPECT_TRUE(IsDarkTheme());
    Settings::Options::Theme.Set(oldTheme);

    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    // Drops the answer taken from the temporary folder, so that later tests ask the real desktop
    // again.
    ResetSystemDarkThemeCache();
}

TEST(ApplyFormFont, SetsScaledSizeColourAndSemiboldBoundLabels) {
    PixelsPerInchScope scope(144);
    const int oldTheme = Settings::Options::Theme.Get();
    for (int theme : {0, 1}) {
        Settings::Options::Theme.Set(theme);
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* bound = new QLabel(QStringLiteral("&Name:"), &form);
        auto* edit = new QLineEdit(&form);
        // Having a buddy control is what makes a label semibold; the plain label below has none
        // and must keep its weight.
        bound->setBuddy(edit);
        auto* plain = new QLabel(QStringLiteral("Plain"), &form);
        // Qt does not hand a parent's font and palette down to a child that is a window, so the
        // dialog shows whether the helper treats it separately.
        auto* inner = new QDialog(&form);
        layout->addWidget(bound);
        layout->addWidget(edit);
        layout->addWidget(plain);

        ApplyFormFont(&form);

        // 13 times 1.5 is 19.5, and the half goes to the even 20.
        EXPECT_EQ(form.font().pixelSize(), 20) << "13 at 144 pixels per inch";
        const QColor expected = theme == 1 ? QColor(204, 204, 204) : QColor(51, 51, 51);
        EXPECT_EQ(form.palette().color(QPalette::WindowText), expected);
        EXPECT_EQ(plain->palette().color(QPalette::WindowText), expected);
        EXPECT_EQ(bound->font().weight(), QFont::DemiBold);
        EXPECT_EQ(bound->font().pixelSize(), 20) << "size still from the form";
        EXPECT_EQ(bound->font().family(), form.font().family());
        EXPECT_NE(plain->font().weight(), QFont::DemiBold);
        EXPECT_EQ(edit->font().pixelSize(), 20);
        // A dialog inside the component is a form of its own and gets the same.
        EXPECT_EQ(inner->font().pixelSize(), 20);
        EXPECT_EQ(inner->palette().color(QPalette::WindowText), expected);
        // Disabled controls keep the style's greyed text, so they do not look enabled.
        const QPalette app = QApplication::palette();
        // The form's colour is set for the active and inactive groups; the disabled group has to
        // match the application's palette.
        EXPECT_EQ(form.palette().color(QPalette::Inactive, QPalette::ButtonText), expected);
        EXPECT_EQ(form.palette().color(QPalette::Disabled, QPalette::ButtonText),
                  app.color(QPalette::Disabled, QPalette::ButtonText));
        EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Text), app.color(QPalette::Disabled, QPalette::Text));
    }
    Settings::Options::Theme.Set(oldTheme);
}

// Forms take the application's font, so that the classic look's font (and the
// test programs' own) reaches them too, not only the desktop's.
TEST(ApplyFormFont, StartsFromTheApplicationFont) {
    const QFont oldFont = QGuiApplication::font();
    // The second family is not expected to be installed. QFont keeps the name it was asked for, so
    // the test proves that the name is passed on without being looked up.
    for (const QString& family : {QStringLiteral("DejaVu Serif"), QStringLiteral("Vexa No Such Family")}) {
        // The size of 11 points must not come through: only the family is taken over, and the
        // height is the form's own 13, scaled.
        QGuiApplication::setFont(QFont(family, 11));
        QWidget form;
        auto* bound = new QLabel(QStringLiteral("&Name:"), &form);
        bound->setBuddy(new QLineEdit(&form));
        ApplyFormFont(&form);
        EXPECT_EQ(DefaultFormFont().family(), family);
        EXPECT_EQ(form.font().family(), family);
        EXPECT_EQ(bound->font().family(), family);
        EXPECT_EQ(form.font().pixelSize(), ScaleByDPI(13)) << "the form height, not the application's";
    }
    QGuiApplication::setFont(oldFont);
}

// What the shared test main sets up: every test program that draws measures
// text in the same font file and style, whatever the machine has installed.
TEST(TestMain, DrawsInTheTestFontWithTheFusionStyle) {
    const QFont font = QGuiApplication::font();
    EXPECT_EQ(font.family(), u"DejaVu Sans");
    // QFont answers with the requested name and QFontInfo with the font really used, so both are
    // checked.
    EXPECT_EQ(QFontInfo(font).family(), u"DejaVu Sans") << "the font resolves to the loaded file";
    EXPECT_EQ(font.pointSize(), 9);
    ASSERT_NE(QApplication::style(), nullptr);
    EXPECT_EQ(QApplication::style()->name(), u"fusion");
    QWidget form;
    ApplyFormFont(&form);
    EXPECT_EQ(QFontInfo(form.font()).family(), u"DejaVu Sans");
}

TEST(DatePickers, TakeTheProgramFormats) {
    TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    // The shared pointer keeps the former settings alive while others are in force, and they are
    // put back from it at the end.
    const std::shared_ptr<const TFormatSettings> old = FormatSettings();
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    SetFormatSettings(fs);
    const bool oldUseSystem = UIValues::Formats::UseSystem.Get();

    QWidget form;
    auto* date = new QDateEdit(&form);
    auto* time = new QTimeEdit(&form);
    UIValues::Formats::UseSystem.Set(false);
    SetDatePickerFormats(&form);
    // The slash in the picture stands for the date separator, here a dot, and is quoted so that Qt
    // takes it literally. Months change from mm to MM and minutes from nn to mm, because Qt tells
    // the two apart by case.
    EXPECT_EQ(date->displayFormat(), QStringLiteral("dd'.'MM'.'yyyy"));
    EXPECT_EQ(time->displayFormat(), QStringLiteral("hh':'mm"));
    date->setDate(QDate(2024, 3, 7));
    EXPECT_EQ(date->text(), QStringLiteral("07.03.2024"));

    UIValues::Formats::UseSystem.Set(true);
    // The pickers do not follow the setting by themselves; the formats have to be applied again
    // after each change.
    SetDatePickerFormats(&form);
    QString expected = QLocale::system().dateFormat(QLocale::ShortFormat);
    // The short weekday is left out of the system's format when it stands with a comma and a
    // blank.
    expected.remove(QStringLiteral("ddd, "));
    EXPECT_EQ(date->displayFormat(), expected);

    UIValues::Formats::UseSystem.Set(oldUseSystem);
    SetFormatSettings(*old);
}

TEST(DatePickers, PictureConversion) {
    TFormatSettings fs = *FormatSettings();
    const std::shared_ptr<const TFormatSettings> old = FormatSettings();
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    SetFormatSettings(fs);
    // The same mm becomes MM in a date but stays mm behind an hour, where it means minutes. Quoted
    // text passes unchanged, and a lone t is quoted because Qt would read it as the time zone.
    const std::pair<QString, QString> cases[] = {
        {"d/m/yy", "d'/'M'/'yy"},     {"mmmm d, yyyy", "MMMM d, yyyy"}, {"h:mm am/pm", "h':'mm AP"},
        {"hh:nn:ss", "hh':'mm':'ss"}, {"dddd 'at' t", "dddd 'at' 't'"},
    };
    for (const auto& [picture, qt] : cases)
        EXPECT_EQ(PictureToQtFormat(picture), qt) << picture.toStdString();
    SetFormatSettings(*old);
}

// --- Screens -------------------------------------------------------------------------

TEST(FitRectToScreen, KeepsWindowsOnTheFakeScreens) {
    PixelsPerInchScope scope(96);
    // Two monitors side by side: 0..1920 and 1920..3200, heights 1080 and 1024.
    ScreensScope screens({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    // Placement works with the rectangle around all monitors, so the height is 1080 even beside
    // the lower second one.
    ASSERT_EQ(VirtualScreenRect(), QRect(0, 0, 3200, 1080));
    struct Case {
        const char* what;
        QRect in;
        QRect out;
    };
    // A window far over the right edge is moved so that it ends there: 3200 - 800 = 2400, but 200
    // pixels beyond are tolerated. Below, 700 + 600 overflows 1080 by 220, and with 20 more the
    // top goes from 700 to 460. For the tall window that sum would give -10, so it stops at 0. In
    // the oversized case the height is first limited to 1080 and then loses the 50 above the top,
    // leaving 1030.
    const Case cases[] = {
        {"on the screen", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"on a monitor now gone, to the right", QRect(3500, 100, 800, 600), QRect(2400, 100, 800, 600)},
        {"half beyond the right edge", QRect(2900, 100, 800, 600), QRect(2400, 100, 800, 600)},
        {"a little beyond the right edge stays", QRect(2600, 100, 800, 600), QRect(2600, 100, 800, 600)},
        {"larger than all screens", QRect(-100, -50, 4000, 2000), QRect(-100, 0, 3200, 1030)},
        {"mostly left of the screens: left edge cut", QRect(-500, 100, 800, 600), QRect(0, 100, 300, 600)},
        {"wholly left of the screens: moved on", QRect(-2000, 100, 800, 600), QRect(0, 100, 800, 600)},
        {"wholly above the screens: moved on", QRect(100, -900, 800, 600), QRect(100, 0, 800, 600)},
        {"partly above: top cut", QRect(100, -100, 800, 600), QRect(100, 0, 800, 500)},
        {"below the bottom: up by the overflow and 20", QRect(100, 700, 800, 600), QRect(100, 460, 800, 600)},
        {"tall and low: never above the top", QRect(100, 500, 800, 1070), QRect(100, 0, 800, 1070)},
        {"wholly left and above", QRect(-3000, -3000, 800, 600), QRect(0, 0, 800, 600)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitRectToScreen(c.in), c.out) << c.what;
}

TEST(FitRectToScreen, ScreensLeftOfAndAboveTheOrigin) {
    PixelsPerInchScope scope(96);
    ScreensScope screens({QRect(-1280, -200, 1280, 1024), QRect(0, 0, 1920, 1080)});
    // The area runs from -1280 to 1920 and from -200 to 1080, which gives 3200 by 1280. Negative
    // positions inside it are valid, so the limits must be its edges and not 0.
    EXPECT_EQ(VirtualScreenRect(), QRect(-1280, -200, 3200, 1280));
    EXPECT_EQ(FitRectToScreen(QRect(-5000, 100, 800, 600)), QRect(-1280, 100, 800, 600));
    EXPECT_EQ(FitRectToScreen(QRect(-100, -900, 400, 300)), QRect(-100, -200, 400, 300));
}

TEST(FitRectToScreen, WithoutScreensTheRectangleStays) {
    // The provider answers with an empty list, so there is no area to fit into and even a far-off
    // position has to stay.
    ScreensScope screens({});
    EXPECT_EQ(FitRectToScreen(QRect(-5000, 10, 20, 30)), QRect(-5000, 10, 20, 30));
}

// --- Names and frames ----------------------------------------------------------------

namespace {
// Stands in for a message window: a widget that also answers which message it shows, always number
// 42.
class FakeMessageEditor : public QWidget, public TMessageEditorInfo {
public:
    qint64 FirstMessageID() const override { return 42; }
};
} // namespace

TEST(WindowNames, HasParentNamedAndCurrentMessageFrame) {
    FakeMessageEditor editor;
    editor.setObjectName(QStringLiteral("MessageEditForm"));
    auto* panel = new QWidget(&editor);
    panel->setObjectName(QStringLiteral("TopPan"));
    auto* frame = new QWidget(panel);
    // The search climbs through all ancestors, so both the direct parent and the window are found.
    // Names must match in case, and a null frame simply gives false.
    EXPECT_TRUE(HasParentNamed(QStringLiteral("TopPan"), frame));
    EXPECT_TRUE(HasParentNamed(QStringLiteral("MessageEditForm"), frame));
    EXPECT_FALSE(HasParentNamed(QStringLiteral("toppan"), frame));
    EXPECT_FALSE(HasParentNamed(QStringLiteral("Other"), frame));
    EXPECT_FALSE(HasParentNamed(QStringLiteral("X"), nullptr));

    QWidget otherForm;
    auto* otherFrame = new QWidget(&otherForm);
    // First the dragged item is the editor's own message, so its frame counts as current. With 7
    // it no longer does, whereas the frame in a form without message information is accepted both
    // times.
    DragSourceItemID = 42;
    EXPECT_TRUE(IsCurrentMessageFrame(frame));
    EXPECT_TRUE(IsCurrentMessageFrame(otherFrame));
    DragSourceItemID = 7;
    EXPECT_FALSE(IsCurrentMessageFrame(frame));
    EXPECT_TRUE(IsCurrentMessageFrame(otherFrame));
    // The variable is shared by the program, so it must not keep the test's value.
    DragSourceItemID = 0;
}

// --- Find result label ---------------------------------------------------------------

TEST(FindResultLabel, ShowsCountOrNotFoundAndRelaysOutOnChange) {
    SetLangTexts({{8841, QStringLiteral("Not found")}, {8842, QStringLiteral("Found: %d")}});
    int relayouts = 0;
    // Counts how often the toolbar is asked to lay itself out, which should happen only when the
    // label's text or visibility changes.
    SetSearchToolbarRelayoutHook([&] { ++relayouts; });
    QWidget bar;
    auto* label = new QLabel(&bar);
    // Hidden explicitly, so the first call finds the label already in its wanted state. The bar is
    // not shown, hence the checks use isHidden() rather than isVisible().
    label->hide();

    SetFindResultLabel(label, QString(), 5, false);
    EXPECT_TRUE(label->isHidden()) << "an empty search text hides the label";
    EXPECT_EQ(relayouts, 0) << "nothing changed";

    SetFindResultLabel(label, QStringLiteral("abc"), 5, false);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("Found: 5"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(relayouts, 1);

    // The search text is different but the label would read "Found: 5" as before, so no new layout
    // is asked for.
    SetFindResultLabel(label, QStringLiteral("abcd"), 5, false);
    EXPECT_EQ(relayouts, 1) << "same text and visibility";

    SetFindResultLabel(label, QStringLiteral("abcd"), 0, false);
    EXPECT_EQ(label->text(), QStringLiteral("Not found"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(relayouts, 2);

    // The last argument hides the label for a count of 0 instead of showing "Not found".
    SetFindResultLabel(label, QStringLiteral("abcd"), 0, true);
    EXPECT_TRUE(label->isHidden()) << "hidden when nothing was found";
    EXPECT_EQ(relayouts, 3);

    SetFindResultLabel(label, QString(), 3, true);
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(relayouts, 3);

    // The hook refers to a local counter and must be gone before the test returns.
    SetSearchToolbarRelayoutHook({});
    ClearLangTexts();
}

// --- Bringing windows to the front and the modal loop ---------------------------------

TEST(ShowModalLoop, EndsWithTheResultOrWhenHiddenAndRestoresModality) {
    QDialog dialog;
    // The timer has to be set before the loop starts, because ShowModalLoop returns only when the
    // dialog ends. Its checks run inside the loop, where the dialog must be modal.
    QTimer::singleShot(50, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        dialog.done(5);
    });
    EXPECT_EQ(ShowModalLoop(&dialog), 5);
    EXPECT_FALSE(dialog.isVisible());
    // The modality is changed only for the loop and set back afterwards.
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);

    // Hiding gives no result, so the answer is 0; the 5 from the first run must not come back.
    QTimer::singleShot(50, &dialog, [&] { dialog.hide(); });
    EXPECT_EQ(ShowModalLoop(&dialog), 0);
}

TEST(ShowModalLoop, EndsWhenTheSessionEnds) {
    QDialog dialog;
    // Only the flag is set and the dialog is told nothing, so the loop itself has to notice it,
    // return 0 and hide the dialog.
    QTimer::singleShot(50, &dialog, [] { SessionEnding = true; });
    EXPECT_EQ(ShowModalLoop(&dialog), 0);
    EXPECT_FALSE(dialog.isVisible());
    // Shared by the whole program, so it is reset for whatever runs next.
    SessionEnding = false;
}

TEST(BringWindowToFront, ShowsAHiddenWindowWhileTheMainWindowIsMinimised) {
    QWidget main;
    main.showMinimized();
    SetMainForm(&main);
    QWidget window;
    BringWindowToFront(&window);
    EXPECT_TRUE(window.isVisible());
    // If the window was shown without activation because of the minimised main window, that
    // attribute must not remain for later showings.
    EXPECT_FALSE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    // The main window is a local here, so the global pointer to it is cleared before it goes. The
    // call with null then has to do nothing.
    SetMainForm(nullptr);
    BringWindowToFront(nullptr);
}

// --- Main window services -------------------------------------------------------------

TEST(StatusbarText, KeepsOneTrimmedTextPerThreadFromAnyThread) {
    ClearStatusbarTexts();
    // Atomic because the hook runs in the calling threads, four of them at once.
    std::atomic<int> calls{0};
    // Called within StatusbarText: the count is complete right after the joins, although no events
    // were processed in between.
    SetStatusbarTextHook([&] { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([t] {
            // Every thread writes only to its own number, so whatever the order between threads,
            // its last text is "step 199", with the blanks and the line break trimmed off.
            for (int i = 0; i < 200; ++i)
                StatusbarText(QStringLiteral("  step %1 \n").arg(i), t, t % 2 == 0);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 800);
    const QList<QPair<QString, QString>> texts = StatusbarTexts();
    // The key is M or S, depending on the last argument, followed by the number: even threads pass
    // true and get M. The list comes sorted by key.
    const QList<QPair<QString, QString>> expected = {
        {"M2", "step 199"}, {"M4", "step 199"}, {"S1", "step 199"}, {"S3", "step 199"}};
    EXPECT_EQ(texts, expected);
    // The answer tells whether there was a text to remove, and the checks below use that to see if
    // a message was shown.
    EXPECT_TRUE(RemoveStatusbarText(QStringLiteral("S1")));
    EXPECT_FALSE(RemoveStatusbarText(QStringLiteral("S1")));
    EXPECT_EQ(StatusbarTexts().size(), 3);

    // A connection message comes once per connection.
    SetLangTexts({{8667, QStringLiteral("Connecting to %s ...")}});
    StatusbarText(QStringLiteral("Connecting to imap.example.org"), 9, true);
    RemoveStatusbarText(QStringLiteral("M9"));
    // The same server again is suppressed even though its text was removed in between, so key M9
    // stays empty. Another server name is a new connection and is shown.
    StatusbarText(QStringLiteral("Connecting to imap.example.org"), 9, true);
    EXPECT_FALSE(RemoveStatusbarText(QStringLiteral("M9"))) << "not shown again";
    StatusbarText(QStringLiteral("Connecting to smtp.example.org"), 9, true);
    EXPECT_TRUE(RemoveStatusbarText(QStringLiteral("M9")));
    ClearLangTexts();
    // The hook counts in a local variable, so it is taken out before the test ends.
    SetStatusbarTextHook({});
    ClearStatusbarTexts();
}

TEST(SearchHistory, NewestFirstWithoutEmptiesOrDoubles) {
    TUIValue<QStringList> history;
    UIValues::SearchHistory::AddSearchText(history, QStringLiteral("a"));
    UIValues::SearchHistory::AddSearchText(history, QStringLiteral("b"));
    UIValues::SearchHistory::AddSearchText(history, QString());
    // "a" is already in the list, so it moves to the front instead of appearing twice; the empty
    // text before it was skipped. The result is a, b.
    UIValues::SearchHistory::AddSearchText(history, QStringLiteral("a"));
    EXPECT_EQ(history.Get(), (QStringList{"a", "b"}));
    EXPECT_EQ(UIValues::Proxy::Type.Default(), -1);
    EXPECT_EQ(UIValues::WindowSizes::FilterWindowHeight.Default(), 290);
    EXPECT_TRUE(UIValues::Mail::TranslationEnabled.Default());
}

TEST(VirtualKeyOfEvent, MapsKeysToTheirWindowsNumbers) {
    struct Case {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Expected;
    };
    // The keypad modifier separates keys that share a Qt code: 5 is 0x35 on the main keyboard but
    // 0x65 on the keypad, and plus is 187 or 107. Letters keep their number with Ctrl held. A key
    // outside the mapping, like MediaPlay here, gives 0.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Home, Qt::NoModifier, 36},
        {Qt::Key_Delete, Qt::NoModifier, 46},
        {Qt::Key_Equal, Qt::NoModifier, 187},
        {Qt::Key_Plus, Qt::ShiftModifier, 187}, // Shift+"=" of the main keyboard
        {Qt::Key_Minus, Qt::NoModifier, 189},
        {Qt::Key_Plus, Qt::KeypadModifier, 107},
        {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_Menu, Qt::NoModifier, 0x5D},
        {Qt::Key_A, Qt::ControlModifier, 0x41},
        {Qt::Key_5, Qt::NoModifier, 0x35},
        {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_F5, Qt::NoModifier, 0x74},
        {Qt::Key_Down, Qt::NoModifier, 40},
        {Qt::Key_Space, Qt::NoModifier, 32},
        {Qt::Key_MediaPlay, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        // The event carries no text and no native codes, so the mapping has to come from the Qt
        // key and the modifiers alone.
        const QKeyEvent press(QEvent::KeyPress, c.Key, c.Modifiers);
        EXPECT_EQ(VirtualKeyOfEvent(press), c.Expected) << "key 0x" << std::hex << c.Key;
    }
}
