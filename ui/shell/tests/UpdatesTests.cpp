// The main window as the desktop's mail program, the update notice, the
// trash command's rule and the automatic weather location, without a
// database.
#include "ui/shell/MainForm.h"

#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"
#include "testing/WeatherShellFake.h"
#include "ui/shell/LauncherEntry.h"
#include "ui/shell/MailClientRegistration.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/SenderPictures.h"
#include "ui/shell/UpdateNotice.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MailWindowShellFake.h"
#include "testing/MessageWindowsShellFake.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include <QPainter>

#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QTimer>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

QString UpdatesReadFile(const QString& Name) {
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed open stops just this helper, as the assertion returns from the function it stands in;
// the test itself goes on. Folders are not created here.
void UpdatesWriteFile(const QString& Name, const QByteArray& Text) {
    QFile file(Name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Text);
}

// Builds a main window without a database and replaces its ways to the system: the launcher entry
// and mimeapps.list lie in a temporary folder, and the program path is a fixed one. These are
// static, as are the settings and texts, so TearDown has to undo them for the tests that follow.
class UpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        SetLangTexts({{2605, QStringLiteral("Make it the mail program?")},
                      {2606, QStringLiteral("Ask no more")},
                      {2647, QStringLiteral("Mail program")}});
        // The mail flag belongs to the process, not to the window: LauncherEntryText takes no
        // argument for it. It is cleared here and in TearDown, so a registration in one test
        // doesn't add a MimeType line in the next.
        SetLauncherHandlesMail(false);
        TMainForm::FLauncherEntryFile = Folder.File(QStringLiteral("applications/VexaPlanner.desktop"));
        TMainForm::FMimeAppsFile = Folder.File(QStringLiteral("config/mimeapps.list"));
        TMainForm::FProgramPathQuery = [] { return QStringLiteral("/opt/vexa/VexaPlanner"); };
        Form = std::make_unique<TMainForm>();
    }
    void TearDown() override {
        // The window is destroyed while its paths and hooks still point at the temporary ones.
        Form.reset();
        CloseUpdateNoticeForTesting();
        SetDesktopHandOff({});
        SetLauncherHandlesMail(false);
        TMainForm::FLauncherEntryFile.clear();
        TMainForm::FMimeAppsFile.clear();
        TMainForm::FProgramPathQuery = nullptr;
        TMainForm::FIPLocation = nullptr;
        Settings::Mail::CheckDefClient.Reset();
        Settings::Trash::Enabled.Reset();
        for (auto* setting : {&Settings::Tasks::WeatherWeatherLat, &Settings::Tasks::WeatherWeatherLng,
                              &Settings::Tasks::WeatherWeatherCurrLat, &Settings::Tasks::WeatherWeatherCurrLng})
            setting->Reset();
        Settings::Tasks::WeatherCurrLocation = QString();
        Settings::Tasks::WeatherLocation = QStringLiteral("0");
        Settings::Tasks::WeatherEnabled.Reset();
        ClearLangTexts();
    }
    vexatest::TempFolder Folder;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

TEST_F(UpdatesTest, yesRegistersTheLauncherForMailLinksAndKeepsHandEditedLines) {
    QDir().mkpath(Folder.File(QStringLiteral("config")));
    // Holds a comment line, a group of no concern and another program's mailto entry. Comparing
    // the whole file further down shows that nothing but the value of that entry changes.
    UpdatesWriteFile(TMainForm::FMimeAppsFile, "# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                               "[Default Applications]\ntext/html=browser.desktop\n"
                                               "x-scheme-handler/mailto=other.desktop;\n");
    EXPECT_FALSE(Form->CheckDefaultEmailClient());
    Settings::Mail::CheckDefClient = true;
    TPromptAnswerer answers;
    // The answer has to stand ready, since SetDefaultEmailClient asks its question before it
    // returns. The second argument is the tick box.
    answers.AnswerButton(IDOK, false);
    Form->SetDefaultEmailClient();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Make it the mail program?"));
    EXPECT_EQ(answers.Calls().first().Caption, QStringLiteral("Mail program"));
    EXPECT_EQ(answers.Calls().first().Note, QStringLiteral("Ask no more"));
    // Yes without the box: later offers stay on.
    EXPECT_TRUE(Settings::Mail::CheckDefClient.Get());

    EXPECT_EQ(UpdatesReadFile(TMainForm::FMimeAppsFile),
              QStringLiteral("# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n"
                             "[Default Applications]\ntext/html=browser.desktop\n"
                             "x-scheme-handler/mailto=VexaPlanner.desktop;\n"));
    const TDesktopEntryFile entry = ParseDesktopEntry(UpdatesReadFile(TMainForm::FLauncherEntryFile));
    EXPECT_TRUE(entry.Errors.isEmpty());
    EXPECT_TRUE(CheckLauncherEntry(entry).isEmpty());
    const TDesktopEntryGroup* main = entry.Group(QStringLiteral("Desktop Entry"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Value(QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/mailto;"));
    // The program gets one URL: %u is the desktop entry's place for it. The value is compared
    // after splitting, so quoting in the file doesn't matter.
    EXPECT_EQ(SplitDesktopExec(main->Value(QStringLiteral("Exec")), nullptr),
              QStringList({QStringLiteral("/opt/vexa/VexaPlanner"), QStringLiteral("%u")}));
    EXPECT_TRUE(Form->CheckDefaultEmailClient());

    // The jump list's later rewrites keep the mail type.
    EXPECT_TRUE(LauncherEntryText(QStringLiteral("/opt/vexa/VexaPlanner"), {}).contains(QStringLiteral("MimeType=")));
}

TEST_F(UpdatesTest, registrationKeepsTheTasksOfAnExistingLauncherEntry) {
    TLauncherTask task{QStringLiteral("newnote"), QStringLiteral("New note"), QStringLiteral("/jumplist newnote"), {}};
    // An entry with one task, written while the mail flag is off. Registration has to add the mail
    // type without losing the task.
    WriteLauncherEntryFile(TMainForm::FLauncherEntryFile, LauncherEntryText(QStringLiteral("/opt/vexa/VexaPlanner"), {task}));
    Form->RegisterMailClient();
    const TDesktopEntryFile entry = ParseDesktopEntry(UpdatesReadFile(TMainForm::FLauncherEntryFile));
    EXPECT_TRUE(CheckLauncherEntry(entry).isEmpty());
    ASSERT_NE(entry.Group(QStringLiteral("Desktop Action newnote")), nullptr);
    EXPECT_TRUE(Form->CheckDefaultEmailClient());
    // A second registration changes nothing.
    const QString before = UpdatesReadFile(TMainForm::FLauncherEntryFile);
    Form->RegisterMailClient();
    EXPECT_EQ(UpdatesReadFile(TMainForm::FLauncherEntryFile), before);
}

TEST_F(UpdatesTest, noWithTheBoxTickedStopsLaterOffersAndRegistersNothing) {
    Settings::Mail::CheckDefClient = true;
    // PortableMode is a global that TearDown doesn't touch. It is on just for the call and off
    // again ahead of the assertion that can leave the test.
    PortableMode = true;
    SetLangTexts({{2605, QStringLiteral("Q")}, {2645, QStringLiteral("Portable")}});
    TPromptAnswerer answers;
    answers.AnswerButton(IDCANCEL, true);
    Form->SetDefaultEmailClient();
    PortableMode = false;
    EXPECT_FALSE(Settings::Mail::CheckDefClient.Get());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Q\r\n\r\n<i>Portable</i>"));
    EXPECT_FALSE(QFile::exists(TMainForm::FMimeAppsFile));
    EXPECT_FALSE(QFile::exists(TMainForm::FLauncherEntryFile));
    EXPECT_FALSE(Form->CheckDefaultEmailClient());
}

// A run that ends without a clean exit (a crash, a kill) must not ask again
// at the next start: the answer is in the settings file once it is given.
TEST_F(UpdatesTest, theAnswerToTheMailProgramOfferReachesTheSettingsFileAtOnce) {
    // Both names are globals, saved for the end of the test. The older one points into a folder
    // that isn't made, so there is no earlier file whose settings could come in.
    const QString savedIni = IniFileName, savedOlderIni = OlderIniFileName;
    IniFileName = Folder.File(QStringLiteral("Vexa.ini"));
    OlderIniFileName = Folder.File(QStringLiteral("none/Vexa.ini"));
    // Stored is the reverse of Tick in all four rows: the box alone decides about later offers,
    // and Yes or No makes no difference to it. IDOK with the box ticked still stores false.
    struct TCase {
        int Button;
        bool Tick;
        bool Stored;
    };
    for (const TCase c : {TCase{IDCANCEL, true, false}, TCase{IDOK, false, true}, TCase{IDCANCEL, false, true},
                          TCase{IDOK, true, false}}) {
        // Each round starts without the file, so one left by the round before can't pass for this
        // round's.
        QFile::remove(IniFileName);
        LoadSettings();
        Settings::Mail::CheckDefClient = true;
        TPromptAnswerer answers;
        answers.AnswerButton(c.Button, c.Tick);
        Form->SetDefaultEmailClient();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(Settings::Mail::CheckDefClient.Get(), c.Stored);
        // What the next start reads, with no save at exit in between.
        ASSERT_TRUE(QFile::exists(IniFileName)) << c.Button << c.Tick;
        // The opposite value goes into memory first; after an answer stored as false it is true.
        // What is compared next can't be the value left over from the question.
        Settings::Mail::CheckDefClient = !c.Stored;
        LoadSettings();
        EXPECT_EQ(Settings::Mail::CheckDefClient.Get(), c.Stored) << c.Button << c.Tick;
    }
    ResetSettingsForTesting();
    IniFileName = savedIni;
    OlderIniFileName = savedOlderIni;
}

TEST_F(UpdatesTest, mimeAppsListWithoutTheGroupGetsItAndAMailLinkArgumentGetsItsSlash) {
    // The text ends without a line break: it gets one, then a blank line and the new group. Empty
    // text gets the group alone, with no blank line before it.
    EXPECT_EQ(SetDefaultMailHandler(QStringLiteral("[Added Associations]\na=b;"), QStringLiteral("V.desktop")),
              QStringLiteral("[Added Associations]\na=b;\n\n[Default Applications]\nx-scheme-handler/mailto=V.desktop;\n"));
    EXPECT_EQ(SetDefaultMailHandler(QString(), QStringLiteral("V.desktop")),
              QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=V.desktop;\n"));
    // The same key in another group doesn't count as the default.
    EXPECT_EQ(DefaultMailHandler(QStringLiteral("[Other]\nx-scheme-handler/mailto=x.desktop\n")), QString());
    // The slash gives a mail link the form of the program's other arguments. It is added to the
    // first argument alone, whatever the case of the scheme, which comes out in small letters;
    // behind /autorun the link stays as it is.
    EXPECT_EQ(RewriteMailtoArgument({QStringLiteral("mailto:a@b")}), QStringList{QStringLiteral("/mailto:a@b")});
    EXPECT_EQ(RewriteMailtoArgument({QStringLiteral("MAILTO:a@b?subject=x"), QStringLiteral("x")}),
              QStringList({QStringLiteral("/mailto:a@b?subject=x"), QStringLiteral("x")}));
    EXPECT_EQ(RewriteMailtoArgument({QStringLiteral("/autorun"), QStringLiteral("mailto:a@b")}),
              QStringList({QStringLiteral("/autorun"), QStringLiteral("mailto:a@b")}));
}

TEST_F(UpdatesTest, emptyTrashIsThereOnlyWhileTheTrashIsOn) {
    Settings::Trash::Enabled = false;
    EXPECT_FALSE(Form->EmptyTrashUpdate());
    Settings::Trash::Enabled = true;
    EXPECT_TRUE(Form->EmptyTrashUpdate());
    // Without a database the Go commands are hidden.
    EXPECT_FALSE(Form->ItemUpdate(256 + 1).Visible);
}

TEST_F(UpdatesTest, theNoticeShowsTheHistorySizedByItsFirstCommentAndIsMadeOnce) {
    EXPECT_EQ(UpdateNoticeSize(QStringLiteral("<!--640x480-->"), 96, QSize(2000, 2000)), QSize(640, 480));
    // At 192 dpi the size doubles to 1280x960, and both sides are cut to 800 of the 1000
    // available. A size that can't be read gives an invalid QSize, not a default one.
    EXPECT_EQ(UpdateNoticeSize(QStringLiteral("<!--640x480-->"), 192, QSize(1000, 1000)), QSize(800, 800));
    EXPECT_FALSE(UpdateNoticeSize(QStringLiteral("<!--abcxdef-->"), 96, QSize(1000, 1000)).isValid());
    EXPECT_FALSE(UpdateNoticeSize(QStringLiteral("no comment"), 96, QSize(1000, 1000)).isValid());

    QList<QUrl> opened;
    SetDesktopHandOff({[&opened](const QUrl& Url) { opened << Url; return true; },
                       [](const QString&, const QStringList&) { return false; }});
    ShowUpdateNotice(QStringLiteral("<!--300x200-->\r\n<p>New <img src=\"https://tracker.invalid/x.png\"></p>"),
                     QStringLiteral("https://example.invalid/setup"));
    TAutoUpdateForm* notice = UpdateNoticeWindow();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->Browser()->toPlainText().contains(QStringLiteral("New")));
    // A second call while the notice is open changes nothing: same window and still the first
    // download address.
    ShowUpdateNotice(QStringLiteral("second"), QStringLiteral("https://example.invalid/other"));
    EXPECT_EQ(UpdateNoticeWindow(), notice);
    EXPECT_EQ(notice->DownloadURL(), QStringLiteral("https://example.invalid/setup"));
    EXPECT_TRUE(opened.isEmpty()); // nothing of the page was fetched or opened
}

TEST_F(UpdatesTest, automaticLocationFallsBackToTheIPPositionAndLooksTheNameUpOnce) {
    vexatest::TWeatherShellFake weather;
    const int& refreshed = weather.Refreshes;
    const QList<QPair<double, double>>& lookups = weather.Lookups;
    // The fake answers inside the look-up call itself, so the place name is already stored when
    // AutoLocationResult returns.
    weather.OnStartPlaceNameLookup = [&](double Lat, double Lon, const QString&) {
        Form->PlaceNameResult(Lat, Lon, QStringLiteral("Munich"));
    };
    TMainForm::FIPLocation = [](double& Lat, double& Lon) {
        Lat = 48.1;
        Lon = 11.5;
        return true;
    };
    Settings::Tasks::WeatherEnabled = false;
    // 999 is outside the range of both coordinates and stands for an unknown position, so the
    // callback's 48.1 and 11.5 are taken. A position found this way also switches the weather on.
    Form->AutoLocationResult(999, 999);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 48.1);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLng.Get(), 11.5);
    EXPECT_TRUE(Settings::Tasks::WeatherEnabled.Get());
    EXPECT_EQ(Settings::Tasks::WeatherLocation.Get(), QStringLiteral("1"));
    ASSERT_EQ(lookups.size(), 1);
    EXPECT_EQ(Settings::Tasks::WeatherCurrLocation.Get(), QStringLiteral("Munich"));
    EXPECT_EQ(refreshed, 1);

    // A move below 0.1 degree: no new look-up; a larger one: one.
    Form->AutoLocationResult(48.15, 11.45);
    // 48.15 is 0.05 from the 48.1 before, and 11.45 is 0.05 from 11.5. The next result, 48.3, is
    // at least 0.15 from either earlier latitude and asks for the name again.
    EXPECT_EQ(lookups.size(), 1);
    Form->AutoLocationResult(48.3, 11.5);
    EXPECT_EQ(lookups.size(), 2);
    Form->ChosenLocationResult(48.35, 11.5);
    EXPECT_EQ(lookups.size(), 2);
    EXPECT_EQ(refreshed, 3);

    // Both sources unknown: no look-up, the views still refresh.
    TMainForm::FIPLocation = [](double&, double&) { return false; };
    Form->AutoLocationResult(999, 999);
    // The unknown value is stored as it is; the last good position isn't kept.
    EXPECT_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 999);
    EXPECT_EQ(lookups.size(), 2);
    EXPECT_EQ(refreshed, 4);
}

namespace {

// A landscape photo in three bands: red, green, blue.
QImage UpdatesBandedPhoto() {
    QImage photo(300, 100, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(100, 0, 100, 100, Qt::green);
    painter.fillRect(200, 0, 100, 100, Qt::blue);
    return photo;
}

// fromRgba keeps the alpha value, which a QColor made from the number alone would drop; the check
// outside the circle needs it.
QColor UpdatesPixel(const QImage& Image, int X, int Y) { return QColor::fromRgba(Image.pixel(X, Y)); }

} // namespace

TEST(SenderPictures, landscapePhotoShowsItsCentreSquareOrTheCropEdgeInACircle) {
    const QImage photo = UpdatesBandedPhoto();
    // An empty crop means the middle: the photo is 100 high, so the square runs from x = (300 -
    // 100) / 2 = 100 to 199, the green band.
    const QImage centred = ContactAvaImage(photo, QRect(), QSize(40, 40));
    EXPECT_EQ(UpdatesPixel(centred, 20, 20), QColor(Qt::green));
    // Outside the circle stays transparent.
    EXPECT_EQ(UpdatesPixel(centred, 0, 0).alpha(), 0);
    // The crop is 120 wide and 100 high. A square of 100 from its left edge holds red alone and
    // none of the 20 green columns.
    EXPECT_EQ(UpdatesPixel(ContactAvaImage(photo, QRect(0, 0, 120, 100), QSize(40, 40)), 20, 20), QColor(Qt::red));
    // A crop rectangle beyond the picture is clamped to its last square.
    EXPECT_EQ(UpdatesPixel(ContactAvaImage(photo, QRect(280, 0, 50, 50), QSize(40, 40)), 20, 20), QColor(Qt::blue));
    const QImage portrait = photo.transformed(QTransform().rotate(90));
    EXPECT_EQ(UpdatesPixel(ContactAvaImage(portrait, QRect(), QSize(30, 30)), 15, 15), QColor(Qt::green));
    // No photo, or a size with a side of 0, gives a null image and not an empty circle.
    EXPECT_TRUE(ContactAvaImage(QImage(), QRect(), QSize(30, 30)).isNull());
    EXPECT_TRUE(ContactAvaImage(photo, QRect(), QSize(0, 30)).isNull());
}

TEST(SenderPictures, relaySenderGetsInitialsAndPicturesAreCachedPerSize) {
    // No database stands behind these pictures; the Lookup callback takes its place. loads counts
    // the reading of photos and lookups the questions for a contact, so a cached picture can be
    // told from one made again.
    TSenderPictures pictures(nullptr);
    int loads = 0, lookups = 0;
    QList<bool> icons;
    pictures.Lookup = [&](const QString& Address, TSenderPictures::TContactPhoto& Photo) {
        ++lookups;
        Photo.ID = Address == QStringLiteral("ann@x.com") ? 7 : 8;
        Photo.HasPhoto = Address != QStringLiteral("bob@x.com");
        Photo.Load = [&loads] {
            ++loads;
            return UpdatesBandedPhoto();
        };
        return true;
    };
    pictures.IconPainter = [&icons](QPainter&, const QRect&, const QString&, const QString&, bool InitialsOnly) {
        icons << InitialsOnly;
    };
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // A name like "Shop via Info" marks a relay, whose address isn't the shop's own. It gets
    // initials at once, before a contact is asked for, so lookups stays 0.
    pictures.DrawMailIcon(painter, QRect(0, 0, 32, 32), QStringLiteral("info@x.com"), QStringLiteral("Shop via Info"));
    EXPECT_EQ(icons, QList<bool>{true});
    EXPECT_EQ(lookups, 0);

    pictures.DrawMailIcon(painter, QRect(0, 0, 32, 32), QStringLiteral("ann@x.com"), QStringLiteral("Ann"));
    pictures.DrawMailIcon(painter, QRect(0, 0, 32, 32), QStringLiteral("ann@x.com"), QStringLiteral("Ann"));
    // Three drawings but two sizes: 32x32 is read once and then taken from the cache, 48x48 is
    // read for itself. The photo takes the icon's place, so icons doesn't grow.
    pictures.DrawMailIcon(painter, QRect(50, 50, 48, 48), QStringLiteral("ann@x.com"), QStringLiteral("Ann"));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(pictures.CachedCount(), 2);
    EXPECT_EQ(icons.size(), 1);
    // No photo: the sender icon, with the fetched image allowed.
    pictures.DrawMailIcon(painter, QRect(0, 0, 32, 32), QStringLiteral("bob@x.com"), QStringLiteral("Bob"));
    EXPECT_EQ(icons, QList<bool>({true, false}));
    // Nothing is drawn into an empty rectangle.
    pictures.DrawMailIcon(painter, QRect(0, 0, 0, 32), QStringLiteral("bob@x.com"), QStringLiteral("Bob"));
    EXPECT_EQ(icons.size(), 2);
    pictures.ContactsChanged();
    EXPECT_EQ(pictures.CachedCount(), 0);
    painter.end();
    // (74, 74) is the middle of the 48x48 rectangle drawn at (50, 50), and the photo's middle band
    // is green.
    EXPECT_EQ(UpdatesPixel(canvas, 74, 74), QColor(Qt::green));
}

TEST(SenderPictures, cacheKeepsFiveHundredPicturesAndDropsTheOldestFirst) {
    TSenderPictures pictures(nullptr);
    QList<qint64> loaded;
    // ID is captured by value because Load runs after this function has returned. loaded keeps the
    // order of the reads, so it shows which pictures were missing from the cache.
    const auto photoOf = [&loaded](qint64 ID) {
        TSenderPictures::TContactPhoto photo;
        photo.ID = ID;
        photo.HasPhoto = true;
        photo.Load = [&loaded, ID] {
            loaded << ID;
            return UpdatesBandedPhoto();
        };
        return photo;
    };
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // Fills the cache to its limit with one size; 1 is now the oldest entry and 500 the newest.
    for (qint64 id = 1; id <= 500; ++id) pictures.DrawContactAva(painter, QRect(0, 0, 32, 32), photoOf(id), false);
    EXPECT_EQ(pictures.CachedCount(), 500);
    // The same contact at another size, and a width and height swapped, are
    // pictures of their own; each pushes out the oldest one.
    pictures.DrawContactAva(painter, QRect(0, 0, 48, 48), photoOf(500), false);
    pictures.DrawContactAva(painter, QRect(0, 0, 32, 16), photoOf(3), false);
    pictures.DrawContactAva(painter, QRect(0, 0, 16, 32), photoOf(3), false);
    // The new entries are 500 at 48x48, 3 at 32x16 and 3 at 16x32. With the limit reached they
    // push out 1, 2 and 3 at 32x32, and the count stays.
    EXPECT_EQ(pictures.CachedCount(), 500);
    loaded.clear();
    // 4 is the oldest picture still kept, so its hit shows that no more than three were dropped.
    for (const qint64 id : {qint64(4), qint64(500)})
        pictures.DrawContactAva(painter, QRect(0, 0, 32, 32), photoOf(id), false);
    pictures.DrawContactAva(painter, QRect(0, 0, 48, 48), photoOf(500), false);
    pictures.DrawContactAva(painter, QRect(0, 0, 32, 16), photoOf(3), false);
    pictures.DrawContactAva(painter, QRect(0, 0, 16, 32), photoOf(3), false);
    EXPECT_EQ(loaded, QList<qint64>{}) << "cached pictures were read again";
    for (const qint64 id : {qint64(1), qint64(2), qint64(3)})
        pictures.DrawContactAva(painter, QRect(0, 0, 32, 32), photoOf(id), false);
    EXPECT_EQ(loaded, QList<qint64>({1, 2, 3}));
    // Drawing without the cache neither reads from it nor fills it.
    loaded.clear();
    pictures.DrawContactAva(painter, QRect(0, 0, 32, 32), photoOf(4), true);
    EXPECT_EQ(loaded, QList<qint64>{4});
    EXPECT_EQ(pictures.CachedCount(), 500);
    painter.end();
}

TEST(SenderPictures, undecodablePhotoDrawsNothingButCountsAsTheContacts) {
    TSenderPictures pictures(nullptr);
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    TSenderPictures::TContactPhoto photo;
    photo.ID = 3;
    photo.HasPhoto = true;
    photo.Load = [] { return QImage(); };
    // The result tells whether the contact has a photo, not whether something was drawn. It is
    // true for a null image, and that image isn't kept in the cache. Without HasPhoto it is false,
    // and the caller can draw something else.
    EXPECT_TRUE(pictures.DrawContactAva(painter, QRect(0, 0, 40, 40), photo, false));
    EXPECT_EQ(pictures.CachedCount(), 0);
    photo.HasPhoto = false;
    EXPECT_FALSE(pictures.DrawContactAva(painter, QRect(0, 0, 40, 40), photo, false));
    painter.end();
    EXPECT_EQ(UpdatesPixel(canvas, 20, 20), QColor(Qt::white));
}

TEST(AddressMenus, trailingCommaAndTheRulesOriginFlags) {
    // A header button's text may end in the comma of a list. It goes, with the spaces after it; a
    // comma alone leaves nothing, and text without an @ stays as it is.
    EXPECT_EQ(AddressCommandText(QStringLiteral("Ann <ann@x.com>,")), QStringLiteral("Ann <ann@x.com>"));
    EXPECT_EQ(AddressCommandText(QStringLiteral("ann@x.com, ")), QStringLiteral("ann@x.com"));
    EXPECT_EQ(AddressCommandText(QStringLiteral(",")), QString());
    EXPECT_EQ(AddressCommandText(QStringLiteral("noat")), QStringLiteral("noat"));
    // The origin is made of flags: with 1 set, as in 1 and 3, the rule field is 0; without it, as
    // in 2, it is 1. A 3 also applies the rule to outgoing mail, a 1 doesn't.
    EXPECT_EQ(AddressRuleField(1), 0);
    EXPECT_EQ(AddressRuleField(2), 1);
    EXPECT_FALSE(AddressRuleApplyToOut(1));
    EXPECT_TRUE(AddressRuleApplyToOut(3));
}


TEST(AddressMenus, firstBareAddressOfAnAddressText) {
    const struct {
        const char* Text;
        const char* Address;
    } cases[] = {
        {"Ann Lee <ann@x.com>", "ann@x.com"},
        {"ann@x.com, bob@y.org", "ann@x.com"},
        {"Ann <ann@x.com>, Bob <bob@y.org>", "ann@x.com"},
        {"Ann ann@x.com", "ann@x.com"},
        {"noat", "noat"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMainForm::FirstEMailAddress(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Address)) << c.Text;
}

// Adds to the main window a panel with one address button, like those in the message headers. The
// button's text is the address, and the panel's Tag property gives its origin.
class AddressMenusTest : public UpdatesTest {
protected:
    void SetUp() override {
        UpdatesTest::SetUp();
        SetLangTexts({{6103, QStringLiteral("Add to contacts")}, {6140, QStringLiteral("Open contact")},
                      {6136, QStringLiteral("Write a message")}, {6109, QStringLiteral("Copy address")},
                      {6138, QStringLiteral("Copy name and address")}, {6139, QStringLiteral("Create a rule")}});
        // Only "known@x.com" has a contact.
        Form->SenderPictures().Lookup = [](const QString& Address, TSenderPictures::TContactPhoto& Photo) {
            if (Address.compare(QStringLiteral("known@x.com"), Qt::CaseInsensitive) != 0) return false;
            Photo.ID = 77;
            return true;
        };
        // Owned by their parents: the window deletes the panel and the button with it, so the
        // plain pointers need no delete.
        Panel = new QWidget(Form.get());
        Button = new QToolButton(Panel);
        // The clipboard is shared by the process; text from an earlier test could otherwise pass
        // for a fresh copy.
        QGuiApplication::clipboard()->clear();
    }
    QWidget* Panel = nullptr;
    QToolButton* Button = nullptr;
};

TEST_F(AddressMenusTest, popupShowsTheAddressWithoutItsCommaAndCaptionsTheAddItemByTheContact) {
    Button->setText(QStringLiteral("Ann <ann@x.com>,"));
    Form->AddrPMPopup(Button);
    ASSERT_NE(Form->AddrTBXPM, nullptr);
    EXPECT_EQ(Form->FAddrTB.Edit->text(), QStringLiteral("Ann <ann@x.com>"));
    EXPECT_TRUE(Form->FAddrTB.Edit->isReadOnly());
    EXPECT_EQ(Form->FAddrTB.AddToCont->text(), QStringLiteral("Add to contacts"));
    // No services: only the copy commands stay (no add without its service
    // when there is no contact to open).
    EXPECT_FALSE(Form->FAddrTB.AddToCont->isVisible());
    EXPECT_FALSE(Form->FAddrTB.ComposeMessage->isVisible());
    EXPECT_FALSE(Form->FAddrTB.CreateMessRule->isVisible());
    EXPECT_TRUE(Form->FAddrTB.CopyEmail->isVisible());
    // The contact is found whatever the case of the address. The item then opens it, which works
    // without the mail window's service, so it shows even here.
    Form->AddrSMIPopup(QStringLiteral("Known <KNOWN@x.com>"), 0);
    EXPECT_EQ(Form->FAddrS.AddToCont->text(), QStringLiteral("Open contact"));
    EXPECT_TRUE(Form->FAddrS.AddToCont->isVisible());
    EXPECT_EQ(Form->FAddrS.EmailEd->objectName(), QStringLiteral("AddrEmailEdSTBMI"));
    EXPECT_EQ(Form->FAddrTB.CreateMessRule->objectName(), QStringLiteral("AddrCreateMessRuleTBMI"));
}

TEST_F(AddressMenusTest, theHeadersMenuIsThereFromTheStartAndOpensOnThePressedButtonsAddress) {
    // The headers hand this menu to their address buttons as they are made.
    ASSERT_NE(Form->AddrTBXPM, nullptr);
    Button->setText(QStringLiteral("Known <known@x.com>,"));
    Form->AddrTBXPM->setProperty("Tag", QVariant::fromValue<QObject*>(Button));
    QString shown, add;
    // exec doesn't return while the menu is open. The timer fires inside its event loop, reads the
    // texts as they show and closes the menu; without it the test would hang.
    QTimer::singleShot(0, Form->AddrTBXPM, [&] {
        shown = Form->FAddrTB.Edit->text();
        add = Form->FAddrTB.AddToCont->text();
        Form->AddrTBXPM->close();
    });
    Form->AddrTBXPM->exec(QPoint(0, 0));
    EXPECT_EQ(shown, QStringLiteral("Known <known@x.com>"));
    EXPECT_EQ(add, QStringLiteral("Open contact"));
    // Its commands take that button's address.
    Form->AddrCopyEmailMIClick(Form->FAddrTB.CopyEmail);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("known@x.com"));
}

TEST_F(AddressMenusTest, copyCommandsTakeTheBareOrFullAddressOfTheirMenu) {
    Button->setText(QStringLiteral("Ann <ann@x.com>,"));
    Form->AddrPMPopup(Button);
    // The submenu is opened after the first menu and for another address. Each keeps its own, so
    // Ann's commands still copy Ann afterwards.
    Form->AddrSMIPopup(QStringLiteral("Bob <bob@y.org>"), 0);
    Form->FAddrTB.CopyEmail->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ann@x.com"));
    Form->FAddrTB.CopyFull->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ann <ann@x.com>"));
    Form->FAddrS.CopyEmail->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bob@y.org"));
    Form->FAddrS.CopyFull->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bob <bob@y.org>"));
}

TEST_F(AddressMenusTest, ruleFieldAndOutboxFlagFollowTheOriginOfTheAddress) {
    vexatest::TMailWindowShellFake mailWindow;
    struct TRule {
        int Field;
        QString Text;
        bool ApplyToOut;
    };
    std::vector<TRule> rules;
    mailWindow.OnCreateAddressMailRule = [&rules](int Field, const QString& Text, bool ApplyToOut) {
        rules.push_back({Field, Text, ApplyToOut});
    };
    // The button's flags come from its panel: the sender's header in Sent Items.
    Panel->setProperty("Tag", 3);
    Button->setText(QStringLiteral("Ann <ann@x.com>"));
    Form->AddrPMPopup(Button);
    EXPECT_TRUE(Form->FAddrTB.CreateMessRule->isVisible());
    Form->FAddrTB.CreateMessRule->trigger();
    // The submenu's flags are its own: a recipient of a received message.
    Form->AddrSMIPopup(QStringLiteral("bob@y.org,"), 0);
    Form->FAddrS.CreateMessRule->trigger();
    ASSERT_EQ(rules.size(), 2u);
    // Origin 3 gives field 0 and outgoing mail too, origin 0 gives field 1 without it. Both rules
    // take the bare address, without name or comma.
    EXPECT_EQ(rules[0].Field, 0);
    EXPECT_EQ(rules[0].Text, QStringLiteral("ann@x.com"));
    EXPECT_TRUE(rules[0].ApplyToOut);
    EXPECT_EQ(rules[1].Field, 1);
    EXPECT_EQ(rules[1].Text, QStringLiteral("bob@y.org"));
    EXPECT_FALSE(rules[1].ApplyToOut);
}

TEST_F(AddressMenusTest, addFromTheButtonSkipsTheEditorAndWriteTakesTheWindowsOrModulesAccount) {
    vexatest::TMailWindowShellFake mailWindow;
    std::vector<std::pair<QString, bool>> added;
    mailWindow.OnAddContactFromAddress = [&added](const QString& Text, bool EditMode) {
        added.emplace_back(Text, EditMode);
    };
    Button->setText(QStringLiteral("Ann <ann@x.com>,"));
    Form->AddrPMPopup(Button);
    Form->FAddrTB.AddToCont->trigger();
    // The same command, started from the button instead of the menu. The sender passed in decides
    // the edit mode: true from the menu, false from the button.
    Form->AddrAddToContMIClick(Button);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], std::make_pair(QStringLiteral("Ann <ann@x.com>"), true));
    EXPECT_EQ(added[1], std::make_pair(QStringLiteral("Ann <ann@x.com>"), false));

    std::vector<std::pair<qint64, QString>> written;
    qint64 window = -1;
    vexatest::TMessageWindowsShellFake messageWindows;
    messageWindows.OnNewMessageTo = [&written](qint64 Account, const QString& To) { written.emplace_back(Account, To); };
    messageWindows.OnActiveMessageWindowAccount = [&window] { return window; };
    mailWindow.OnMailSelectedAccount = [](TSyncForm*) { return qint64(9); };
    // The account depends on what is active. With no module and no message window it is 0, with
    // the mail module it is that module's 9, and an active message window's 4 goes before both.
    Form->FAddrTB.ComposeMessage->trigger();
    FakeModule module(Form.get());
    Form->FActiveForm = &module;
    Form->FViewMode = vmMail;
    Form->FAddrTB.ComposeMessage->trigger();
    window = 4;
    Form->FAddrTB.ComposeMessage->trigger();
    // The module is a local that goes before the window does. The pointer is cleared ahead of the
    // assertion, which may leave the test early, so the window isn't left with a dead one.
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], std::make_pair(qint64(0), QStringLiteral("Ann <ann@x.com>")));
    EXPECT_EQ(written[1].first, 9);
    EXPECT_EQ(written[2].first, 4);
}

TEST_F(AddressMenusTest, ctrlXInTheAddressLineCopiesLikeCtrlC) {
    Button->setText(QStringLiteral("ann@x.com"));
    Form->AddrPMPopup(Button);
    QLineEdit* edit = Form->FAddrTB.Edit;
    edit->setSelection(0, 3);
    // The line is read-only, where cutting would normally do nothing. The key copies the selected
    // "ann" instead and leaves the text whole.
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QCoreApplication::sendEvent(edit, &cut);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ann"));
    EXPECT_EQ(edit->text(), QStringLiteral("ann@x.com"));
    // Position 4 and length 5 select "x.com". The result tells whether the key was handled; with
    // Shift added it isn't.
    edit->setSelection(4, 5);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(Form->AddrEmailEdTBMITyping(edit, &shifted));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Form->AddrEmailEdTBMITyping(edit, &copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("x.com"));
}

TEST_F(AddressMenusTest, aFetchedIconRepaintsOnlyTheActiveMailModule) {
    vexatest::TMailWindowShellFake mailWindow;
    int repaints = 0;
    mailWindow.OnRepaintMailSenders = [&repaints](TSyncForm*) { ++repaints; };
    FakeModule module(Form.get());
    Form->FActiveForm = &module;
    // A module is active, but the view isn't the mail one, so the icon causes no repaint; in the
    // mail view the same call causes one.
    Form->FViewMode = vmContacts;
    Form->MailIconLoaded();
    Form->FViewMode = vmMail;
    Form->MailIconLoaded();
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
    EXPECT_EQ(repaints, 1);
}

} // namespace vexashelltest
