// The about window: the build pill of a numbered and of a development
// build, the form's face in the name and the pill, Escape and the link, and
// the theme read at each showing.

#include "admin/about/AboutFrm.h"

#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Saves the three build globals before each test and puts them back afterwards, together with the
// theme and the desktop hand-off, so that no test sees the values another one set.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts carry what FormShow works on: the word it swaps for the program title and the
        // %d it fills with the year.
        SetLangTexts({{182, QStringLiteral("About Vexa")}, {183, QStringLiteral("Notice %d")}});
        FBuild = ExeBuildNumber;
        FPackaged = Packaged;
        FFileDate = ExeFileDate;
    }
    void TearDown() override {
        ExeBuildNumber = FBuild;
        Packaged = FPackaged;
        ExeFileDate = FFileDate;
        Settings::Options::Theme.Reset();
        // Drops the functions a test handed over; the link test's one refers to a local list that
        // is gone by now.
        SetDesktopHandOff({});
    }
    quint16 FBuild = 0;
    bool FPackaged = false;
    TDateTime FFileDate;
};

TEST_F(AboutTest, thePillShowsTheBuildNumberOrTheFileDateOfADevelopmentBuild) {
    ExeBuildNumber = 1234;
    Packaged = false;
    {
        // The form reads the build globals when it is shown, so each case makes its own form after
        // setting them.
        TAboutForm form;
        form.show();
        EXPECT_EQ(form.FBuildText, QStringLiteral("BUILD 1234"));
        EXPECT_TRUE(form.BuildLab->isVisible());
        // SetPill adds letter spacing and padding, so the box must be wider than the bare text.
        EXPECT_GT(form.BuildLab->width(), form.MeasurePillText(form.FBuildText, 11, true, 0));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("About ") + ProgramTitle);
        EXPECT_EQ(form.NameLab->text(), ProgramTitle + u' ' + ProgramVersion);
        EXPECT_TRUE(form.Label2->text().startsWith(QStringLiteral("Notice ")));
        EXPECT_FALSE(form.Label2->text().contains(QStringLiteral("%d")));
    }
    // Packaged is still false here, so a zero number leads to the file date.
    ExeBuildNumber = 0;
    ExeFileDate = TDateTime::EncodeDate(2026, 3, 4);
    {
        TAboutForm form;
        form.show();
        EXPECT_EQ(form.FBuildText,
                  QStringLiteral("BUILD ") + FormatDateTime(FormatSettings()->ShortDateFormat, ExeFileDate));
    }
    Packaged = true; // a packaged install always has its number
    {
        TAboutForm form;
        form.show();
        EXPECT_EQ(form.FBuildText, QStringLiteral("BUILD 0"));
    }
}

TEST_F(AboutTest, anotherFaceThanSegoeUIGoesBoldInTheNameAndThePill) {
    TAboutForm form;
    // The font starts without a family of its own; SetPillFont must take "Segoe UI" from the
    // form's constructor.
    QFont semibold;
    form.SetPillFont(semibold, 20);
    EXPECT_EQ(semibold.family(), QStringLiteral("Segoe UI Semibold"));
    EXPECT_FALSE(semibold.bold());
    EXPECT_EQ(semibold.pixelSize(), 20);

    QFont other(QStringLiteral("DejaVu Sans"));
    other.setPixelSize(14);
    // Set before the showing, as FormShow derives the name's font from the form's.
    form.setFont(other);
    form.show();
    EXPECT_EQ(form.NameLab->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(form.NameLab->font().bold());
    QFont pill;
    form.SetPillFont(pill, 11);
    EXPECT_EQ(pill.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(pill.bold());
    EXPECT_FALSE(pill.italic());
}

TEST_F(AboutTest, escapeClosesAndTheLinkOpensTheWebSite) {
    QList<QUrl> opened;
    // The first function collects the address and reports success, so no browser is started by the
    // test.
    SetDesktopHandOff({[&opened](const QUrl& Url) { opened << Url; return true; },
                       [](const QString&, const QStringList&) { return false; }});
    TAboutForm form;
    form.show();
    EXPECT_EQ(form.Label3->toolTip(), WebsiteURL);
    EXPECT_EQ(form.Label3->cursor().shape(), Qt::PointingHandCursor);
    // The events go straight to the label. Its handler runs on the release, so one press and
    // release must give one opening.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(form.Label3, &press);
    QApplication::sendEvent(form.Label3, &release);
    // An assertion that ends the test, because first() on an empty list is not allowed.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(WebsiteURL));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Reaches keyPressEvent, where reject() hides the form.
    QApplication::sendEvent(&form, &escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(AboutTest, eachShowingTakesTheThemeOfTheMoment) {
    Settings::Options::Theme = 0;
    TAboutForm light;
    light.show();
    EXPECT_FALSE(light.FDark);
    EXPECT_EQ(light.FBackColor, 0xFFFFFF);
    // Blue is in the high byte: 0xDCCDC3 is red C3, green CD, blue DC.
    EXPECT_EQ(light.FPillLine, 0xDCCDC3);
    EXPECT_EQ(light.FPillText, 0x866D5F);
    EXPECT_EQ(light.Label3->palette().color(QPalette::WindowText), QColor(0x16, 0x9C, 0xF2));
    // Taken while the light form is the current case, to be compared with the dark picture below.
    const QImage lightPicture = light.Background();

    Settings::Options::Theme = 1;
    TAboutForm dark;
    // The light form is still open; the new theme must show in the form made and shown after the
    // change.
    dark.show();
    EXPECT_TRUE(dark.FDark);
    EXPECT_EQ(dark.FBackColor, 0x262626);
    EXPECT_EQ(dark.FPillLine, 0x4A4A4A);
    EXPECT_EQ(dark.FPillText, 0xA3A3A3);
    EXPECT_EQ(dark.NameLab->palette().color(QPalette::WindowText), QColor(0xED, 0xED, 0xED));
    EXPECT_EQ(dark.Label3->palette().color(QPalette::WindowText), QColor(0x4D, 0xB4, 0xFF));
    EXPECT_FALSE(dark.Background().isNull());
    EXPECT_NE(dark.Background(), lightPicture);
    // The painted window shows the dark picture at its top-left corner.
    const QImage shot = dark.grab().toImage();
    // The name starts at (64, 60) and the arcs lie at the right, so this pixel shows only the wash
    // that Image1 paints.
    EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(dark.Background().pixel(1, 1)));
}

TEST_F(AboutTest, theShellFindsTheAboutWindow) {
    // Needs an empty registry, which is why the test unregisters the shell at its end.
    ASSERT_EQ(ShellInterface<IAboutShell>(), nullptr);
    InstallAboutForm();
    IAboutShell* about = ShellInterface<IAboutShell>();
    EXPECT_NE(about, nullptr);
    UnregisterShellInterface<IAboutShell>(about);
}

} // namespace
