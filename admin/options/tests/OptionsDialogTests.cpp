// The options dialog over a program database: the page tree, the start
// page, a show then OK that changes nothing, the normalisations at show,
// the refusals that leave everything as it was, the theme switch, the
// module switches and the deletion of a profile whose run is busy.

#include "admin/options/OptionsDlg.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include "admin/options/PortableRegistration.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/Autostart.h"
#include "core/settings/Languages.h"
#include <QCheckBox>
#include <QScrollArea>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include "core/settings/FileServices.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Startup.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/foundation/WindowUtils.h"
#include "core/web/AzureTranslate.h"
#include "core/utils/DesktopServices.h"
#include "core/platform/SecretStore.h"
#include "core/items/Template.h"
#include "core/items/Trash.h"
#include "testing/ProgramShellFake.h"
#include "testing/TestSupport.h"
#include "testing/SyncShellFake.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Calendar.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "admin/options/KeywordDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Every catalogue value as the settings file would hold it, with the
// values the dialog keeps below the settings layer.
QString SettingsSnapshot() {
    // The settings go through the same row writer into an in-memory ini, so two snapshots can be
    // compared as one string and a difference shows up in the failure text as a readable line.
    TMemIniFile ini;
    for (const TSettingRow& row : SettingsCatalogue()) WriteSettingRow(row, ini);
    QString text = ini.Text();
    // User name and password go in through one arg call, which replaces both markers in a single
    // pass. With two chained calls, a user name containing %5 would have the password written into
    // it.
    text += QStringLiteral("proxy=%1 %2 %3 %4 %5\n")
                .arg(UIValues::Proxy::Type.Get())
                .arg(UIValues::Proxy::Host.Get())
                .arg(UIValues::Proxy::Port.Get())
                .arg(UIValues::Proxy::Username.Get(), UIValues::Proxy::Password.Get());
    text += QStringLiteral("backup=%1 %2 strike=%3 system=%4 trans=%5\n")
                .arg(UIValues::Backup::FolderType.Get())
                .arg(UIValues::Backup::Folder.Get())
                .arg(UIValues::ToDos::DontStrike.Get())
                .arg(UIValues::Formats::UseSystem.Get())
                .arg(UIValues::Mail::TranslationEnabled.Get());
    // Module order, enabled flags and private flags live in global arrays, so their encoded forms
    // are added by hand. Without this line a test could change a module and the snapshots would
    // still match.
    text += QStringLiteral("modules=%1 %2 %3\n").arg(EncodeModulesOrder(), EncodeDisabledModules(), EncodeHidePrivate());
    return text;
}

// Fixture with a known start for the process-wide state the dialog reads: settings, module arrays,
// portable mode, last page, page hooks, texts and main database. A test that changes another
// global has to put it back itself.
class OptionsDialogTest : public vexatest::SchemaTest {
protected:
    // The base set-up comes first and the program's connection is opened last, on the file that
    // DatabaseFile() names. A test can therefore add rows through Program and find them again in
    // the dialog.
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        // The module flags are plain globals that tests overwrite. The page tree test, for
        // example, ends with modules 1 and 5 switched off, and without this loop the next test
        // would start without them.
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = true;
        DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
        for (int m = 0; m < ModuleCount; ++m) HidePrivateInModule[m] = false;
        PortableMode = false;
        // A dialog writes this value when it goes away, so the page of an earlier test would
        // otherwise decide where the next dialog starts.
        LastOptionsPage().clear();
        OptionsPageHooks() = TOptionsPageHooks();
        // A text with bars holds the entries of one list, in list order. The tests rely on these
        // positions: the theme list, for instance, has its dark entry at index 2.
        SetLangTexts({{899, QStringLiteral("(none)")},
                      {121, QStringLiteral("Calendar")},
                      {362, QStringLiteral("Light|Dark")},
                      {363, QStringLiteral("As the system")},
                      {1045, QStringLiteral("Name|Address|Both")},
                      {1529, QStringLiteral("Colour|Text")},
                      {1572, QStringLiteral("Ask|All|This only")},
                      {1581, QStringLiteral("None|Start|Start and end|Duration")},
                      {1585, QStringLiteral("Never|1 day|1 week|1 month|2 months|6 months|1 year|At once")},
                      {1631, QStringLiteral("Left to right|Top to bottom")},
                      {1703, QStringLiteral("Ask|Replace")},
                      {2105, QStringLiteral("Off|5|30|120")},
                      {2631, QStringLiteral("Release|Pre-release")},
                      {8209, QStringLiteral("Celsius|Fahrenheit")}});
        // The program's connection is a TDatabase of its own on the test's file.
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // The cast makes the name lookup start in TDB, whose Open takes the file name.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // The global gets a plain pointer and Program remains the owner, so it has to be cleared
        // again before Program goes.
        SetMainDatabase(Program.get());
    }
    void TearDown() override {
        // The global pointer is cleared before the connection is destroyed, otherwise it would
        // point at a dead object. The connection in turn closes before the base class cleans up.
        SetMainDatabase(nullptr);
        Program.reset();
        // Hooks set by a test often capture its local variables by reference. Those are gone by
        // now, so the hooks are dropped before a later dialog can call them.
        OptionsPageHooks() = TOptionsPageHooks();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }

    // Stores one profile through a list of its own and returns its id. Tests use the id as the
    // page name as well, because the tree and the remembered page name a profile by its number.
    qint32 AddProfile(TSyncType Type, const QString& Name) {
        TThreadParamList list(*Program);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(Type);
        p->SetName(Name);
        list.Store(false);
        // The id is read after Store and while the list still exists, since p points to an entry
        // of that list.
        return p->idThreadParam();
    }
    // Reads straight through the program's connection, so it shows what is stored in the database
    // and not what the dialog holds in memory.
    int CountRows(const QString& SQL) {
        return Program->ReadFieldAsInteger(SQL);
    }

    // Stays open for the whole test. Tests that want a dialog without a database pass a null
    // pointer to SetMainDatabase and can still use this connection for their own checks.
    std::unique_ptr<TDatabase> Program;
};

// Compares the whole outline, so a page in the wrong place or at the wrong depth fails as well as
// a missing one. One profile of each kind is stored first, because the kinds land under different
// nodes.
TEST_F(OptionsDialogTest, thePageTreeFollowsTheModulesThePortableModeAndTheProfiles) {
    const qint32 cloud = AddProfile(stVexaCloud, QStringLiteral("Cloud"));
    const qint32 google = AddProfile(stGoogle, QStringLiteral("Google"));
    const qint32 feed = AddProfile(stiCalFeed, QStringLiteral("Feed"));
    struct TCase {
        QString Off; // modules switched off
        bool Portable;
        bool Database;
        QStringList Expected;
    };
    // Two blanks stand for one level of the tree. Profiles appear by id: the cloud profile at the
    // top level, the Google one under TabSheet2 and the feed under SubsNodeTS.
    const QStringList all = {
        "GeneralTS", "  AutoSaveTS", "  BackupTS", "  ShortCutsTS", "  SpellingTS", "  DropboxTS", "  ProxyTS",
        "  AppearanceTS", "  PrevVersionsTS", "ModulesTS", "  TodayTS", "  SheduleTS", "    TaskViewOptTS",
        "    WeatherTS", "    GoogleMeetingTS", "  ToDosTS", "  NotesTS", "    StickyTS", "  ContactsTS", "  MailTS",
        "    MailDisplayTS", "    MailNotifTS", "    MailQuickActionsTS", "    TranslationTS", "    SpamTS",
        "  PasswordsTS", "  TrashTS", "TabSheet2", QString("  %1").arg(google), QString::number(cloud),
        "SubsNodeTS", QString("  %1").arg(feed), "SecurityTS"};
    // Index 1 is directly behind GeneralTS, which makes the portable page the first child of the
    // general node.
    QStringList portable = all;
    portable.insert(1, QStringLiteral("  PortableTS"));
    QStringList noDatabase = all;
    // Without a database the profiles and the Dropbox page go, but their group nodes TabSheet2 and
    // SubsNodeTS stay. The leading blanks matter, since removeAll compares whole entries and would
    // silently remove nothing for a wrong depth.
    for (const QString& gone : {QString("  %1").arg(google), QString::number(cloud), QString("  %1").arg(feed),
                                QStringLiteral("  DropboxTS")})
        noDatabase.removeAll(gone);
    QStringList noCalendarMail = all;
    // Switching off a module takes its sub-pages along, so all the deeper entries below the
    // calendar and mail pages are listed here too.
    for (const char* gone : {"  SheduleTS", "    TaskViewOptTS", "    WeatherTS", "    GoogleMeetingTS", "  MailTS",
                             "    MailDisplayTS", "    MailNotifTS", "    MailQuickActionsTS", "    TranslationTS",
                             "    SpamTS"})
        noCalendarMail.removeAll(QString::fromLatin1(gone));
    const TCase cases[] = {
        {"", false, true, all},
        {"", true, true, portable},
        {"", false, false, noDatabase},
        {"15", false, true, noCalendarMail},
    };
    for (const TCase& c : cases) {
        // Turns the digits of Off into flags. For "15", m = 5 gives the character '5', which is
        // found, so module 5 is off, while m = 2 is not found and stays on. It works because
        // module numbers have one digit.
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = !c.Off.contains(QChar(u'0' + m));
        PortableMode = c.Portable;
        // The database is switched before the dialog is constructed, so its constructor and
        // FormShow see the same state.
        SetMainDatabase(c.Database ? Program.get() : nullptr);
        TOptionsDialog dialog;
        dialog.FormShow();
        EXPECT_EQ(dialog.TreeOutline(), c.Expected) << c.Off.toStdString() << c.Portable << c.Database;
        // The two profile buttons depend on the database alone: they stay enabled in the portable
        // case and with modules switched off.
        auto* delAll = dialog.findChild<QPushButton*>(QStringLiteral("SyncDelAllBtn"));
        EXPECT_EQ(delAll->isEnabled(), c.Database);
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("AddSubsBtn"))->isEnabled(), c.Database);
    }
}

TEST_F(OptionsDialogTest, theTreeShowsPageCaptionsWithoutTheBlankOfAPictureTab) {
    // Text 1597 is shared with a picture tab and starts with a blank.
    SetLangTexts({{1404, QStringLiteral("General")}, {1597, QStringLiteral(" Appearance")}});
    TOptionsDialog dialog;
    dialog.FormShow();
    QStringList shown;
    // Nodes without a text in this small table are skipped. The iterator walks in tree order,
    // which is why Dropbox comes between General and Appearance although no text is set for it
    // here.
    for (QTreeWidgetItemIterator it(dialog.findChild<QTreeWidget*>(QStringLiteral("ContentsVT"))); *it; ++it)
        if (!(*it)->text(0).isEmpty()) shown << (*it)->text(0);
    // The captions were copied into the list above, so the texts can be cleared before the
    // comparison.
    ClearLangTexts();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("General"), QStringLiteral("Dropbox"), QStringLiteral("Appearance")}));
}

namespace {

// A list, edit or spin box has words when a label stands beside it, or a
// check box, radio button or label right above it says what it holds.
bool OptionsFieldHasWords(QWidget* Field) {
    // Widgets that are no input field count as having words, so the caller can pass every child of
    // a page without sorting them first.
    const bool isField = qobject_cast<QComboBox*>(Field) || qobject_cast<QAbstractSpinBox*>(Field) ||
                         qobject_cast<QLineEdit*>(Field);
    // Editable combo boxes and spin boxes contain a line edit of their own. It is passed over here
    // because the outer control is judged instead.
    if (!isField || qobject_cast<QComboBox*>(Field->parentWidget()) ||
        qobject_cast<QAbstractSpinBox*>(Field->parentWidget()))
        return true;
    // The date and time previews show what the format beside them gives.
    if (Field->objectName().endsWith(QLatin1String("PreviewEd"))) return true;
    // Accepts null, since layout items such as spacers have no widget. An item view counts too: a
    // field right below a list is taken as belonging to it.
    const auto words = [](QWidget* W) {
        return W && (qobject_cast<QLabel*>(W) || qobject_cast<QCheckBox*>(W) || qobject_cast<QRadioButton*>(W) ||
                     qobject_cast<QAbstractItemView*>(W));
    };
    // Searches the layout tree and answers 1 for a field with words, 0 for one without and -1 when
    // the field is not in this layout. The third answer lets the search go on in the next nested
    // layout. It is a std::function because the lambda calls itself.
    std::function<int(QLayout*)> look = [&](QLayout* L) -> int {
        for (int i = 0; i < L->count(); ++i) {
            QLayoutItem* item = L->itemAt(i);
            if (item->widget() == Field) {
                // A field in a form layout is accepted without a look at its row.
                if (qobject_cast<QFormLayout*>(L)) return 1;
                auto* box = qobject_cast<QBoxLayout*>(L);
                // In a horizontal row a label on either side is enough, wherever it stands. A
                // check box does not count here: a row of check box and spin box without a label
                // answers 0.
                if (box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)) {
                    for (int j = 0; j < L->count(); ++j)
                        if (qobject_cast<QLabel*>(L->itemAt(j)->widget())) return 1;
                    return 0;
                }
                // In other layouts the nearest visible widget before the field decides alone. With
                // a check box, a hidden edit and then the field at index 2, index 1 is skipped and
                // the check box at index 0 gives 1. A field at index 0 has nothing above it and
                // gives 0.
                for (int j = i - 1; j >= 0; --j) {
                    QWidget* above = L->itemAt(j)->widget();
                    if (!above || above->isHidden()) continue;
                    return words(above) ? 1 : 0;
                }
                return 0;
            }
            // Only nested layouts are entered, not the widgets inside them, because the search
            // starts at the field's own parent. A found 0 or 1 ends the search and only -1
            // continues it.
            if (item->layout()) {
                const int found = look(item->layout());
                if (found >= 0) return found;
            }
        }
        return -1;
    };
    // A layout places the direct children of its widget, so the parent's layout is the right
    // start. A parent without a layout, and a field that its layout does not contain, both count
    // as having no words.
    QWidget* parent = Field->parentWidget();
    return parent && parent->layout() && look(parent->layout()) == 1;
}

} // namespace

TEST_F(OptionsDialogTest, theDialogFitsAnEightHundredPixelScreenAndEveryShownCheckBoxHasACaption) {
    // Tall pages scroll inside the dialog: OK and Cancel stay on a 1280x800
    // screen whichever page is shown, and no switch stands without words.
    const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    // The real English texts are needed, since a missing caption is what the test looks for. The
    // path comes from the environment variable VEXA_SOURCE_DIR. If the file cannot be added the
    // test stops here, before it would report one blank after another.
    const int english = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_GE(english, 0);
    ASSERT_TRUE(SetLanguage(english));
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        // The dialog is really shown, because isVisible on the OK button is true only when all its
        // parents are visible too.
        dialog.show();
        QStringList blank, unnamed;
        int pages = 0;
        for (QTreeWidgetItemIterator it(dialog.ContentsVT); *it; ++it) {
            // FocusNode is called for its effect as well: it switches the page that the checks
            // below look at. Nodes that refuse the focus and profile nodes are passed over.
            if (!dialog.FocusNode(*it) || dialog.NodeProfile(*it)) continue;
            TOptionsPage* page = dialog.CurrentPage();
            ASSERT_NE(page, nullptr);
            ++pages;
            // Lets the layout work that the page switch has queued run first, so that the sizes
            // measured below belong to the new page.
            QCoreApplication::processEvents();
            // The hint is the smallest height the layout accepts and the other value is the actual
            // height. Both are needed: a dialog can have a small hint and still be too tall, or be
            // forced to grow later.
            EXPECT_LE(dialog.minimumSizeHint().height(), 740) << page->objectName().toStdString();
            EXPECT_LE(dialog.height(), 760) << page->objectName().toStdString();
            EXPECT_TRUE(dialog.OKBtn->isVisible());
            // The lower edge of the button is converted into dialog coordinates, because its own
            // position is relative to its parent. A button pushed below the edge would still count
            // as visible.
            EXPECT_LE(dialog.OKBtn->mapTo(&dialog, QPoint(0, dialog.OKBtn->height())).y(), dialog.height());
            // isVisibleTo leaves out controls that the page itself has hidden. The names are
            // collected, so one run lists all blank boxes rather than the first one.
            for (QCheckBox* box : page->findChildren<QCheckBox*>())
                if (box->isVisibleTo(page) && box->text().trimmed().isEmpty())
                    blank << page->objectName() + u'/' + box->objectName();
            for (QWidget* field : page->findChildren<QWidget*>())
                if (field->isVisibleTo(page) && !OptionsFieldHasWords(field))
                    unnamed << page->objectName() + u'/' + field->objectName();
        }
        // Guards the two lists below, which would also be empty if the loop had visited no page at
        // all.
        EXPECT_GT(pages, 20);
        EXPECT_TRUE(blank.isEmpty()) << blank.join(u' ').toStdString();
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
    }
    ClearLangTexts();
}

// The remembered page can be a page name or a profile id. Both kinds are tried, as well as names
// that can no longer be found.
TEST_F(OptionsDialogTest, theStartPageIsTheNamedOneTheNodeBeforeAHiddenOneOrTheFirstAndProfilesAreRemembered) {
    const qint32 google = AddProfile(stGoogle, QStringLiteral("Google"));
    struct TCase {
        QString Start;
        QString Off;
        QString Focused;
    };
    const TCase cases[] = {
        {"SpamTS", "", "SpamTS"},
        {"SpamTS", "5", "ContactsTS"}, // mail off: the node added last before it
        {"NoSuchPage", "", "GeneralTS"},
        {"", "", "GeneralTS"},
        {QString::number(google), "", QString::number(google)},
    };
    for (const TCase& c : cases) {
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = !c.Off.contains(QChar(u'0' + m));
        // Set again in each round, since the dialog of the round before has overwritten it on
        // closing.
        LastOptionsPage() = c.Start;
        TOptionsDialog dialog;
        dialog.FormShow();
        QTreeWidgetItem* node = dialog.ContentsVT->currentItem();
        ASSERT_NE(node, nullptr);
        // A node stands either for a profile or for a page. NodeProfile is null for a page, and
        // then the page name is compared.
        const QString focused = dialog.NodeProfile(node) ? QString::number(dialog.NodeProfile(node)->idThreadParam())
                                                         : dialog.NodePageName(node);
        EXPECT_EQ(focused, c.Focused) << c.Start.toStdString();
        // All profiles share the one page SyncTS, so the page name cannot tell which profile is
        // shown. That is why the node was compared first.
        if (dialog.NodeProfile(node))
            EXPECT_EQ(dialog.CurrentPage()->objectName(), QStringLiteral("SyncTS"));
        else
            EXPECT_EQ(dialog.CurrentPage()->objectName(), c.Focused);
    }
    // Closing on a profile reopens there.
    LastOptionsPage().clear();
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        ASSERT_TRUE(dialog.FocusNode(dialog.FindProfileNode(google)));
        EXPECT_EQ(dialog.CurrentPage()->objectName(), QStringLiteral("SyncTS"));
    }
    // Checked after the block, because the page is remembered when the dialog closes.
    EXPECT_EQ(LastOptionsPage(), QString::number(google));
}

// Covers both directions: the stored names collapse nodes at show, and the state of the nodes is
// written back when the dialog goes.
TEST_F(OptionsDialogTest, collapsedPagesAreRememberedByNameAndUnknownNamesAreIgnored) {
    Settings::Options::CollapsedItems = QStringList{QStringLiteral("MailTS"), QStringLiteral("Unknown")};
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        EXPECT_FALSE(dialog.FindPageNode(QStringLiteral("MailTS"))->isExpanded());
        EXPECT_TRUE(dialog.FindPageNode(QStringLiteral("SheduleTS"))->isExpanded());
        dialog.FindPageNode(QStringLiteral("SheduleTS"))->setExpanded(false);
        dialog.FindPageNode(QStringLiteral("MailTS"))->setExpanded(true);
    }
    // MailTS was expanded and leaves the list, and SheduleTS is added at the end. The unknown name
    // has no effect on the tree but stays in the list.
    EXPECT_EQ(Settings::Options::CollapsedItems.Get(), (QStringList{"Unknown", "SheduleTS"}));
    TOptionsDialog again;
    again.FormShow();
    EXPECT_FALSE(again.FindPageNode(QStringLiteral("SheduleTS"))->isExpanded());
    EXPECT_TRUE(again.FindPageNode(QStringLiteral("MailTS"))->isExpanded());
}

TEST_F(OptionsDialogTest, showThenOKWithoutAChangeLeavesEverySettingButTheNormalisedOnes) {
    // Values off the lists and ranges, kept unless the user changes them.
    Settings::Tasks::YearViewMonths = 20;
    Settings::Tasks::ShowTimesType = 2;
    Settings::ToDos::DeleteCompletedDaysAfter = 3;
    Settings::Options::AutoSaveTime = 500;
    Settings::Options::GridLinesColor = 0x123456;
    Settings::Mail::QAActions = QStringLiteral("23");
    Settings::Tasks::WeatherLocation = QStringLiteral("Oslo");
    Settings::Tasks::WeatherWeatherLat = 59.91;
    Settings::Tasks::WeatherWeatherLng = 10.75;
    // The history already has the chosen place with the same coordinates on top, in the form
    // name=latitude;longitude. OK can therefore store the place without changing the list.
    Settings::Tasks::WeatherLocHistory = QStringList{QStringLiteral("Oslo=59.91;10.75")};
    WriteParam2(*Program, QStringLiteral("TodayTasksShowCatego"), QStringLiteral("5,7"), 0);
    // Taken before the dialog exists, since FormShow already changes a setting: the 3 days above
    // become 1.
    const QString before = SettingsSnapshot();
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        EXPECT_EQ(Settings::ToDos::DeleteCompletedDaysAfter, 1); // at show already
        // A control may show a value that differs from the stored one: 20 months appear as 18 and
        // an interval of 500 as 120. The checks after OK tell which of these are written back.
        EXPECT_EQ(dialog.Control<QComboBox>(QStringLiteral("TasksYearMonthsCB"))->currentText(), QStringLiteral("18"));
        EXPECT_EQ(dialog.Control<QSpinBox>(QStringLiteral("AutoSaveUD"))->value(), 120);
        EXPECT_EQ(dialog.Control<QComboBox>(QStringLiteral("GridLinesColorCB"))->currentIndex(), 24);
        // Filling the controls must not count as a change by the user, even where the shown value
        // was adjusted.
        EXPECT_FALSE(dialog.ApplyBtn->isEnabled());
        EXPECT_TRUE(dialog.OKBtnClick());
        EXPECT_TRUE(dialog.FChanged);
        EXPECT_FALSE(dialog.FNeedReopen);
    }
    // Of the odd values, 20 months become 18, the times type 2 becomes 1 and the actions "23"
    // become "023". The interval 500 and the line colour stay, although the controls cannot show
    // them as they are.
    EXPECT_EQ(Settings::Tasks::YearViewMonths, 18);
    EXPECT_EQ(Settings::Tasks::ShowTimesType, 1);
    EXPECT_EQ(Settings::Options::AutoSaveTime, 500);
    EXPECT_EQ(Settings::Options::GridLinesColor, 0x123456);
    EXPECT_EQ(Settings::Mail::QAActions.Get(), QStringLiteral("023"));
    // The four normalised values are put back to what they were, so a single comparison of the
    // snapshots proves that nothing else has moved.
    Settings::Tasks::YearViewMonths = 20;
    Settings::Tasks::ShowTimesType = 2;
    Settings::ToDos::DeleteCompletedDaysAfter = 3;
    Settings::Mail::QAActions = QStringLiteral("23");
    EXPECT_EQ(SettingsSnapshot().toStdString(), before.toStdString());
    // This value lies in the database and not in the snapshot, so it is compared separately.
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("TodayTasksShowCatego"), 0), QStringLiteral("5,7"));
}

// The normalisation happens in FormShow and goes directly into the settings, so Cancel has nothing
// to take back: 3 days are 1 from then on.
TEST_F(OptionsDialogTest, theNormalisedDeleteAfterValueStaysWhenTheDialogIsCancelled) {
    Settings::ToDos::DeleteCompletedDaysAfter = 3;
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        dialog.reject();
    }
    EXPECT_EQ(Settings::ToDos::DeleteCompletedDaysAfter, 1);
}

// Two points of refusal are tried: the check of the profile, and Cancel at the question about the
// reminder. In both cases the changes made on the pages must not reach the settings, not even in
// part.
TEST_F(OptionsDialogTest, aRefusedStoreLeavesEverySettingAndTheDatabaseAsTheyWere) {
    const QString before = SettingsSnapshot();
    struct TCase {
        const char* Why;
        int ReminderAnswer; // 0: the profile check refuses
    };
    for (const TCase& c : {TCase{"profile", 0}, TCase{"reminder", IDCANCEL}}) {
        TPromptAnswerer answers;
        if (c.ReminderAnswer) answers.AnswerButton(c.ReminderAnswer);
        // The hook refers to the loop variable, so each round installs its own. It refuses in the
        // first round and lets the second one through to the question.
        OptionsPageHooks().StoreSyncParams = [&](TOptionsDialog&) { return c.ReminderAnswer != 0; };
        TOptionsDialog dialog;
        dialog.FormShow();
        // The changes touch a check box, a spin box, the module list and the reminder. A store
        // that began before the refusal would show up in the snapshot through one of them.
        dialog.Control<QCheckBox>(QStringLiteral("MinimizeCB"))->setChecked(true);
        dialog.Control<QSpinBox>(QStringLiteral("StDefWidthUD"))->setValue(500);
        dialog.Control<QListWidget>(QStringLiteral("ModulesCBL"))->item(3)->setCheckState(Qt::Unchecked);
        dialog.Control<QComboBox>(QStringLiteral("TasksDefReminderCB"))->setCurrentIndex(3);
        EXPECT_FALSE(dialog.OKBtnClick()) << c.Why;
        EXPECT_FALSE(dialog.FChanged);
        // No question in the profile case shows that the profile check comes before the reminder
        // question.
        EXPECT_EQ(answers.Calls().size(), c.ReminderAnswer ? 1 : 0) << c.Why;
        dialog.reject();
        EXPECT_EQ(SettingsSnapshot().toStdString(), before.toStdString()) << c.Why;
    }
}

// The setting itself is stored with any of the answers tried here. The answer decides only whether
// the calendars in the database take over the new lead time.
TEST_F(OptionsDialogTest, theReminderQuestionSetsTheCalendarsOnYesOnlyAndIsNotAskedWithoutADatabase) {
    {
        TCalendarList made(*Program);
        made.AddNew()->SetName(QStringLiteral("Work"));
        made.Store(false);
    }
    // A second list reads the calendars back from the database, so the old lead time below is the
    // stored one and not a value left in the list that made them.
    TCalendarList calendars(*Program);
    calendars.LoadAll();
    ASSERT_GT(calendars.Count(), 0);
    const qint32 own = calendars.Get(0)->ReminderMinutesBefore();
    struct TCase {
        bool Database;
        int Answer;
        int Questions;
        bool CalendarsSet;
    };
    // Raised before use, so the rounds choose entries 3, 4 and 5. Choosing the entry that is
    // already stored would be no change, and then no question comes.
    int item = 2;
    for (const TCase& c : {TCase{true, IDNO, 1, false}, TCase{true, IDYES, 1, true}, TCase{false, 0, 0, false}}) {
        SetMainDatabase(c.Database ? Program.get() : nullptr);
        TPromptAnswerer answers;
        if (c.Answer) answers.AnswerButton(c.Answer);
        TOptionsDialog dialog;
        dialog.FormShow();
        auto* combo = dialog.Control<QComboBox>(QStringLiteral("TasksDefReminderCB"));
        combo->setCurrentIndex(++item);
        // The entries carry the lead time in seconds and the setting holds minutes: 900 would
        // become 15.
        const int minutes = int(std::lround(combo->currentData().toLongLong() / 60.0));
        EXPECT_TRUE(dialog.OKBtnClick());
        EXPECT_EQ(answers.Calls().size(), c.Questions);
        EXPECT_EQ(Settings::Tasks::DefaultReminderMinutesBefore, minutes);
        TCalendarList after(*Program);
        after.LoadAll();
        // Yes writes the new minutes and No keeps the original ones. The round without a main
        // database compares nothing here, because Yes has already changed the calendars.
        if (c.CalendarsSet)
            EXPECT_EQ(after.Get(0)->ReminderMinutesBefore(), minutes);
        else if (c.Database)
            EXPECT_EQ(after.Get(0)->ReminderMinutesBefore(), own);
    }
}

// The first case has light colours that are replaced by fixed dark ones. In the second the line
// colour only gets darker and the grid colour is kept as it is.
TEST_F(OptionsDialogTest, switchingToTheDarkThemeMovesTheLineColours) {
    struct TCase {
        int Alternate;
        int Grid;
        int AlternateAfter; // -1: darker than before
        int GridAfter;
    };
    for (const TCase& c : {TCase{0xFFEEEE, 0xE3E3E3, 0x383838, 0x626262}, TCase{0xC0F0C0, 0x808080, -1, 0x808080}}) {
        // Set in each round, because the OK of the round before has stored the dark theme and
        // there would be no switch left to test.
        Settings::Options::Theme = 0;
        Settings::Options::AlternateLinesColor = c.Alternate;
        Settings::Options::GridLinesColor = c.Grid;
        TOptionsDialog dialog;
        dialog.FormShow();
        dialog.Control<QComboBox>(QStringLiteral("ThemeCB"))->setCurrentIndex(2); // dark
        EXPECT_TRUE(dialog.OKBtnClick());
        // The list position is one above the stored number: index 2 is stored as 1.
        EXPECT_EQ(Settings::Options::Theme, 1);
        EXPECT_EQ(Settings::Options::GridLinesColor, c.GridAfter);
        if (c.AlternateAfter >= 0) {
            EXPECT_EQ(Settings::Options::AlternateLinesColor, c.AlternateAfter);
        } else {
            // The settings hold colours in BGR order, so they are converted before the lightness
            // is compared. No exact result is expected here, only a darker one.
            const QColor before = ColorFromBGR(c.Alternate), after = ColorFromBGR(Settings::Options::AlternateLinesColor);
            EXPECT_LT(after.lightnessF(), before.lightnessF());
        }
    }
}

TEST_F(OptionsDialogTest, aModuleSwitchAsksForAReopenAndTheListOrderBecomesTheModuleOrder) {
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* list = dialog.Control<QListWidget>(QStringLiteral("ModulesCBL"));
    // takeItem hands the row out of the list and insertItem gives it back, so the list owns it
    // again. Moving the last module to the front turns the order 05123467 into 70512346.
    list->insertItem(0, list->takeItem(list->count() - 1)); // trash to the top
    EXPECT_TRUE(dialog.OKBtnClick());
    // A new order alone can be taken over without reopening. Only the module switch further down
    // asks for it.
    EXPECT_FALSE(dialog.FNeedReopen);
    EXPECT_EQ(Settings::Options::ModulesOrder.Get(), QStringLiteral("70512346"));
    // ModulePosition is the reverse of the order text: it is asked by module and gives the place.
    EXPECT_EQ(ModulePosition[miTrash], 0);
    // Trash is at row 0 now, so Today has moved to row 1. The same dialog takes a second OK, which
    // shows that storing does not use it up.
    list->item(1)->setCheckState(Qt::Unchecked); // Today
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_TRUE(dialog.FNeedReopen);
    EXPECT_FALSE(ModuleEnabled[miToday]);
}

// No notices shell is set up here, so the panel for system notices is hidden.
TEST_F(OptionsDialogTest, withTheSystemNoticesHiddenTheToastSettingsKeepTheirValues) {
    Settings::Mail::ShowToasts = false;
    Settings::Mail::ShowIndividual = false;
    TOptionsDialog dialog;
    dialog.FormShow();
    // The box can still be set from code while its panel is hidden. OK must not take that value,
    // since the user could not have chosen it.
    dialog.Control<QCheckBox>(QStringLiteral("MailShowToastsCB"))->setChecked(true);
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_FALSE(Settings::Mail::ShowToasts);
    EXPECT_FALSE(Settings::Mail::ShowIndividual);
}

// Deleting a profile with a live run has an order to keep: stop the run, wait for its end, then
// remove the profile and its sync pairs. The feed was added and deleted in the same dialog and
// must not be started.
TEST_F(OptionsDialogTest, aDeletedProfileGoesOnlyAfterItsRunEndedAndAddedFeedsDeletedAgainAreNotStarted) {
    const qint32 busy = AddProfile(stGoogle, QStringLiteral("Busy"));
    const qint32 feed = AddProfile(stiCalFeed, QStringLiteral("Feed"));
    bool finished = false;
    int rowsWhileBusy = -1;
    vexatest::TSyncShellFake sync;
    const QList<qint32>& stopped = sync.Stopped;
    const QList<qint32>& started = sync.Started;
    // Only the busy profile has a registered run. Its end follows the local flag, so the test
    // decides when the dialog may go on.
    sync.State = [&](qint32 id) {
        ISyncShell::TSyncThreadState state;
        state.Registered = id == busy;
        state.Finished = finished;
        return state;
    };
    // Gives the busy profile one sync pair. The transaction is committed before the dialog opens,
    // so the row is there for the counts below and for the deletion.
    TWriteTransaction tr(*Program);
    TSQL& pair = *Program->PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, Hash, idLocalRecord, "
                          "LastChanged, IDStr) values (6, :P0, 0, 1, 0, 1, current_timestamp, 'r')"));
    pair.Params()[0].SetAsInt64(busy);
    pair.ExecQuery();
    tr.Commit();
    int pairsWhileBusy = -1;
    // Fires while OK waits for the run, and only if that wait handles events. It counts the rows
    // first and ends the run afterwards, so the counts show the database while the run was still
    // alive. If it did not fire, they would stay at -1.
    QTimer::singleShot(200, [&] {
        rowsWhileBusy = CountRows(QStringLiteral("select count(*) from ThreadView where idThread=%1").arg(busy));
        pairsWhileBusy = CountRows(QStringLiteral("select count(*) from SyncInfoView where idDevice=%1").arg(busy));
        finished = true;
    });
    TOptionsDialog dialog;
    dialog.FormShow();
    // Marks the feed as added in this dialog, as if the user had just created it.
    dialog.FAddedSubs << QString::number(feed);
    // A profile is marked as deleted by the type stUnknown and goes from the database only with
    // OK.
    dialog.FThreadParams->FindParam(busy)->SetSyncType(stUnknown);
    dialog.FThreadParams->FindParam(feed)->SetSyncType(stUnknown);
    EXPECT_TRUE(dialog.OKBtnClick());
    // Both rows were still there 200 milliseconds into the wait, so nothing was deleted under the
    // running sync.
    EXPECT_EQ(rowsWhileBusy, 1);
    EXPECT_EQ(pairsWhileBusy, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from SyncInfoView where idDevice=%1").arg(busy)), 0);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from ThreadView where idThread in (%1,%2)").arg(busy).arg(feed)),
              0);
    EXPECT_TRUE(stopped.contains(busy));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(dialog.FThreadsUpdate);
}

// The pairs may be cleared only between the end of the old run and the start of the new one. The
// test records both the count and the order of the calls to show it.
TEST_F(OptionsDialogTest, theGoogleBookkeepingIsClearedWithNoGoogleRunAliveAndTheProfilesStartAfterwards) {
    const qint32 google = AddProfile(stGoogle, QStringLiteral("Google"));
    TWriteTransaction tr(*Program);
    TSQL& insert = *Program->PrepareWriteSQL(
        1, QStringLiteral("insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, Hash, idLocalRecord, "
                          "LastChanged, IDStr) values (6, :P0, 0, 1, 0, 1, current_timestamp, 'r')"));
    insert.Params()[0].SetAsInt64(google);
    insert.ExecQuery();
    tr.Commit();
    bool running = true;
    int pairsWhileRunning = -1;
    QStringList events;
    vexatest::TSyncShellFake sync;
    // The run does not end with the call: it goes on for another 100 milliseconds. The pairs are
    // counted just before it ends, so clearing them right after the stop request would give 0 and
    // fail.
    sync.OnStop = [&](qint32) {
        events << QStringLiteral("stop");
        QTimer::singleShot(100, [&] {
            pairsWhileRunning = CountRows(QStringLiteral("select count(*) from SyncInfoView where SyncType=6"));
            running = false;
        });
    };
    sync.OnStart = [&](qint32 id) { events << QStringLiteral("start %1").arg(id); };
    sync.State = [&](qint32) {
        ISyncShell::TSyncThreadState state;
        state.Registered = running;
        state.Finished = !running;
        return state;
    };
    TOptionsDialog dialog;
    dialog.FormShow();
    // Set directly, to test what OK does with the flag without going through the controls that
    // lead to it.
    dialog.FGoogleSyncAllCalChanged = true;
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_EQ(pairsWhileRunning, 1);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from SyncInfoView where SyncType=6")), 0);
    // Comparing the whole list catches a second stop, a missing start and a start that came before
    // the stop.
    EXPECT_EQ(events, (QStringList{"stop", QStringLiteral("start %1").arg(google)}));
}

// Folders of the desktop of its own: the user's XDG folders point into a
// temporary folder for the test's life.
class OptionsDesktopTest : public OptionsDialogTest {
protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        // Saved before they are overwritten, config first and data second. TearDown reads them
        // back by index, so both places must keep this order.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) FSaved.push_back(qgetenv(name));
        qputenv("XDG_CONFIG_HOME", Folder.File(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", Folder.File(QStringLiteral("data")).toUtf8());
        QDir().mkpath(Folder.File(QStringLiteral("config")));
        // The desktop folder is set in the user-dirs file and not by one of the two variables, so
        // it needs an entry of its own. Otherwise the test would write to the real desktop.
        Write(Folder.File(QStringLiteral("config/user-dirs.dirs")),
              QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(Folder.File(QStringLiteral("Desktop"))));
    }
    void TearDown() override {
        // Runs while the variables still point into the temporary folder. After the next two lines
        // it would act on the user's own autostart entry.
        SetStartupTaskEnabled(false);
        // A variable that was not set before comes back as an empty one, which the XDG rules treat
        // as not set.
        qputenv("XDG_CONFIG_HOME", FSaved[0]);
        qputenv("XDG_DATA_HOME", FSaved[1]);
        OptionsDialogTest::TearDown();
    }
    // Replaces the whole file, as WriteOnly truncates it. The folder must exist already, since
    // QFile does not create it. A failed ASSERT leaves this helper only and the calling test goes
    // on.
    static void Write(const QString& File, const QString& Text) {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.toUtf8());
    }
    // A file that is missing gives an empty text, so a check with contains fails cleanly instead
    // of needing a test for existence first.
    static QString Read(const QString& File) {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Checks the four boxes of start at logon and portable mode, then OK.
    void SetBoxes(bool On) {
        TOptionsDialog dialog;
        dialog.FormShow();
        for (const char* name : {"AutoRunCB", "AssociateExtCB", "DesktopCB", "StartMenuCB"}) {
            auto* box = dialog.Control<QCheckBox>(QString::fromLatin1(name));
            // Before setting a box it must show the opposite state. This proves that the boxes
            // read what is really registered, and it means the calls have to alternate: first on,
            // then off.
            EXPECT_EQ(box->isChecked(), !On) << name;
            box->setChecked(On);
        }
        EXPECT_TRUE(dialog.OKBtnClick());
    }

    vexatest::TempFolder Folder;
    std::vector<QByteArray> FSaved;
};

TEST_F(OptionsDesktopTest, startAtLogonAndThePortableRegistrationsAreWrittenAndRemovedKeepingOtherLines) {
    PortableMode = true;
    const QString other = QStringLiteral("[Default Applications]\ntext/html=browser.desktop\n");
    // A line of another program is there from the start, because the file is shared and
    // registering must neither drop nor change it.
    Write(PortableMimeAppsFile(), other);
    SetBoxes(true);
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_TRUE(StartupTaskEnabled());
    EXPECT_TRUE(Read(DatabaseMimePackageFile()).contains(QLatin1String("<glob pattern=\"*.vexa\"/>")));
    EXPECT_TRUE(Read(DatabaseMimePackageFile()).contains(QLatin1String("application/x-vexa-database")));
    const QString entry = Read(DatabaseDesktopEntryFile());
    // The path is in quotes so that blanks in it do not split the command. In a desktop entry %u
    // stands for one URL, the form in which the x-scheme-handler below passes its links.
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"%1\" %u").arg(program))) << vexatest::S(entry);
    EXPECT_TRUE(entry.contains(QLatin1String("x-scheme-handler/vexa;")));
    EXPECT_TRUE(DatabaseTypeRegistered(program));
    const QString list = Read(PortableMimeAppsFile());
    // The foreign line must still be there beside the two new ones, which name the same desktop
    // entry for the file type and for the link scheme.
    EXPECT_TRUE(list.contains(QLatin1String("text/html=browser.desktop")));
    EXPECT_TRUE(list.contains(QLatin1String("application/x-vexa-database=vexa-database.desktop")));
    EXPECT_TRUE(list.contains(QLatin1String("x-scheme-handler/vexa=vexa-database.desktop")));
    const QString link = Read(Folder.File(QStringLiteral("Desktop/Vexa Pro.desktop")));
    EXPECT_TRUE(link.contains(QStringLiteral("Exec=\"%1\"").arg(program))) << vexatest::S(link);
    EXPECT_TRUE(link.contains(QStringLiteral("Path=%1").arg(QFileInfo(program).absolutePath())));
    // The start menu group is a folder of its own below the applications folder, so removing it
    // later means removing the folder too.
    const QString group = Folder.File(QStringLiteral("data/applications/Vexa Pro/"));
    for (const char* name : {"Vexa Pro.desktop", "Vexa Pro Help.desktop", "Vexa Pro Web Site.desktop"})
        EXPECT_TRUE(QFile::exists(group + QString::fromLatin1(name))) << name;
    EXPECT_TRUE(Read(group + QStringLiteral("Vexa Pro Web Site.desktop")).contains(QLatin1String("Type=Link")));

    SetBoxes(false);
    EXPECT_FALSE(StartupTaskEnabled());
    EXPECT_FALSE(QFile::exists(DatabaseMimePackageFile()));
    EXPECT_FALSE(QFile::exists(DatabaseDesktopEntryFile()));
    EXPECT_FALSE(QFile::exists(Folder.File(QStringLiteral("Desktop/Vexa Pro.desktop"))));
    EXPECT_FALSE(QDir(group).exists());
    // The text must be exactly the one from the start, which also rules out blank lines or section
    // headers left behind.
    EXPECT_EQ(Read(PortableMimeAppsFile()), other);
}

TEST_F(OptionsDesktopTest, anEntryOfAnotherProgramDoesNotCountAsRegistered) {
    Write(PortableMimeAppsFile(), QString());
    // The type is registered, but for another path. A check that looked only for the entry and not
    // for the program in it would answer yes for both.
    RegisterDatabaseType(QStringLiteral("/opt/other/VexaPro"));
    EXPECT_FALSE(DatabaseTypeRegistered(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(DatabaseTypeRegistered(QStringLiteral("/opt/other/VexaPro")));
    UnregisterDatabaseType();
    // The file was empty before, so nothing may be left after the removal, not even a section
    // header.
    EXPECT_TRUE(Read(PortableMimeAppsFile()).isEmpty());
}

TEST_F(OptionsDesktopTest, refreshingShortcutIconsRewritesOnlyTheEntriesOfTheTarget) {
    const QString folder = Folder.File(QStringLiteral("links"));
    QDir().mkpath(folder);
    CreateShellLink(QStringLiteral("/opt/vexa/VexaPro"), folder + QStringLiteral("/ours.desktop"));
    Write(folder + QStringLiteral("/other.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nExec=/usr/bin/other\nIcon=other\n"));
    // The argument is read completely before Write opens the same file and truncates it. The icon
    // is set to an old value, so the refresh has something to put right.
    Write(folder + QStringLiteral("/ours.desktop"),
          Read(folder + QStringLiteral("/ours.desktop")).replace(QLatin1String("Icon=/opt/vexa/VexaPro"),
                                                                  QLatin1String("Icon=old")));
    RefreshShortcutIcons(folder, QStringLiteral("/opt/vexa/VexaPro"));
    // The line end belongs to the comparison, so a longer path that merely begins the same way
    // would not pass.
    EXPECT_TRUE(Read(folder + QStringLiteral("/ours.desktop")).contains(QLatin1String("Icon=/opt/vexa/VexaPro\n")));
    EXPECT_TRUE(Read(folder + QStringLiteral("/other.desktop")).contains(QLatin1String("Icon=other\n")));
    // A folder that does not exist must simply be passed over. There is nothing to compare; the
    // call only has to return.
    RefreshShortcutIcons(Folder.File(QStringLiteral("missing")), QStringLiteral("/opt/vexa/VexaPro"));
}

TEST_F(OptionsDesktopTest, theProxyPasswordGoesToTheSecretStoreNeverIntoTheSettingsFile) {
    // The fixture does not reset these global paths, so they are kept here and put back at the end
    // of the test.
    const QStringList saved{IniFileName, TempDir, DefaultOpenDir, OlderIniFileName};
    IniFileName = Folder.File(QStringLiteral("Vexa.ini"));
    TempDir = Folder.File(QStringLiteral("temp/"));
    QDir().mkpath(TempDir);
    DefaultOpenDir = Folder.File(QStringLiteral("docs/"));
    OlderIniFileName.clear();
    // Puts the secret store into the temporary folder, so the password does not reach the store of
    // the user who runs the tests.
    TSecretStore::ResetForTests(Folder.File(QStringLiteral("secrets")));
    Write(IniFileName, QStringLiteral("[Files]\nFileClosed=1\n"));
    LoadSettings();
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        dialog.Control<QCheckBox>(QStringLiteral("ProxyCB"))->setChecked(true);
        dialog.Control<QLineEdit>(QStringLiteral("ProxyHostEd"))->setText(QStringLiteral("proxy.lan"));
        dialog.Control<QLineEdit>(QStringLiteral("ProxyPortEd"))->setText(QStringLiteral("no number"));
        dialog.Control<QCheckBox>(QStringLiteral("ProxyAuthCB"))->setChecked(true);
        dialog.Control<QLineEdit>(QStringLiteral("ProxyUserNameEd"))->setText(QStringLiteral("me"));
        dialog.Control<QLineEdit>(QStringLiteral("ProxyPassEd"))->setText(QStringLiteral("Pr0xyS3cret"));
        EXPECT_TRUE(dialog.OKBtnClick());
    }
    // Text that is no number is stored as port 0 and does not make OK refuse.
    EXPECT_EQ(UIValues::Proxy::Port.Get(), 0);
    SaveSettings();
    // The host is looked for as well. Without it, a file that was not written at all would pass
    // the check for the password.
    EXPECT_FALSE(Read(IniFileName).contains(QLatin1String("Pr0xyS3cret")));
    EXPECT_TRUE(Read(IniFileName).contains(QLatin1String("proxy.lan")));
    // Memory is cleared and the store opened again on the same folder, so the values checked next
    // can only come from disk.
    ResetSettingsForTesting();
    TSecretStore::ResetForTests(Folder.File(QStringLiteral("secrets")));
    LoadSettings();
    EXPECT_EQ(UIValues::Proxy::Password.Get(), QStringLiteral("Pr0xyS3cret"));
    EXPECT_EQ(UIValues::Proxy::Username.Get(), QStringLiteral("me"));
    TOptionsDialog again;
    again.FormShow();
    EXPECT_TRUE(again.Control<QCheckBox>(QStringLiteral("ProxyAuthCB"))->isChecked());
    ResetSettingsForTesting();
    TSecretStore::ResetForTests();
    IniFileName = saved[0];
    TempDir = saved[1];
    DefaultOpenDir = saved[2];
    OlderIniFileName = saved[3];
}

// A shortcut may belong to one action only. Giving it to a command therefore takes it from the
// canned response, which has its own place in the database.
TEST_F(OptionsDialogTest, aCommandShortcutIsStoredAndTakenFromTheCannedResponseThatHadIt) {
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    ASSERT_FALSE(table.empty());
    TTemplateList responses(*Program);
    TTemplate* response = responses.AddNew();
    response->SetTemplateType(ttCannedResponse);
    response->SetName(QStringLiteral("Thanks"));
    const TShortCut word = TShortCut('K' | scCtrl | scAlt);
    response->SetCannedResponseShortcut(word);
    responses.Store(false);
    int command = 0;
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        auto* tree = dialog.Control<QTreeWidget>(QStringLiteral("ShortCutsVT"));
        QTreeWidgetItem* node = tree->currentItem();
        ASSERT_NE(node, nullptr);
        // The upper 16 bits of the node's data are the index into the table of default shortcuts:
        // 0x00030000 gives 3. The command number is kept because the tree is gone when the result
        // is checked.
        command = table[node->data(0, Qt::UserRole).toUInt() >> 16].Command;
        auto* hotKey = dialog.findChild<TShortCutHotKey*>(QStringLiteral("ShortCutHK"));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // sendEvent delivers at once, so the event can be a local object and the node already
        // shows the new key on the next line.
        QCoreApplication::sendEvent(hotKey, &press);
        EXPECT_TRUE(node->text(0).endsWith(QStringLiteral(":  ") + ShortCutDisplayText(word))) << node->text(0).toStdString();
        EXPECT_TRUE(dialog.ApplyBtn->isEnabled());
        dialog.Control<QPushButton>(QStringLiteral("ShortCutDisableBtn"))->click();
        EXPECT_FALSE(tree->isEnabled());
        EXPECT_TRUE(dialog.OKBtnClick());
    }
    // The new key is stored although shortcuts were switched off in the same OK, so it is there
    // when they are switched on again.
    EXPECT_EQ(GetShortCut(command, false), word);
    EXPECT_FALSE(ShortCutSettings().Enabled);
    TTemplateList after(*Program);
    after.Load(ttCannedResponse);
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(after.Get(0)->CannedResponseShortcut(), 0);
    // Shortcuts are switched on again, so the tests that follow do not inherit the disabled state.
    TShortCutSettings back = ShortCutSettings();
    back.Enabled = true;
    SetShortCutSettings(back);
}

// Two things depend on whether something counted as a change: the event about the font, and the
// write of the categories to the database.
TEST_F(OptionsDialogTest, aNewMailFontIsCountedOnceAndTheTodayCategoriesAreWrittenOnlyAfterAChange) {
    QStringList events;
    SetAnaliticsSink([&](const QString& Name, const QString& Value, const QString&) { events << Name + u'=' + Value; });
    ResetAnaliticsForTesting();
    Settings::Options::StoreStatistics = true;
    const QString name = QStringLiteral("TodayTasksShowCatego");
    WriteParam2(*Program, name, QStringLiteral("5"), 0);
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        EXPECT_EQ(dialog.FTodayTasksShowCategories, QStringList{QStringLiteral("5")});
        // The field is set without a call of UpdateButtons, so the dialog does not see a change
        // and OK leaves the stored "5" alone.
        dialog.FTodayTasksShowCategories = QStringList{QStringLiteral("8")};
        EXPECT_TRUE(dialog.OKBtnClick()); // Apply was off: nothing changed on a page
        EXPECT_EQ(ReadParam2(*Program, name, 0), QStringLiteral("5"));
        EXPECT_TRUE(events.isEmpty());
        auto* font = dialog.Control<QLineEdit>(QStringLiteral("MailFontEd"));
        QFont bigger = font->font();
        bigger.setPointSize(bigger.pointSize() + 4);
        font->setFont(bigger);
        font->setText(QStringLiteral("Arial 16"));
        dialog.FTodayTasksShowCategories = QStringList{QStringLiteral("8"), QStringLiteral("9")};
        // Makes the dialog compare its state again. This is what counts the change, so that the
        // next OK writes "8,9".
        dialog.UpdateButtons();
        EXPECT_TRUE(dialog.OKBtnClick());
    }
    EXPECT_EQ(ReadParam2(*Program, name, 0), QStringLiteral("8,9"));
    EXPECT_EQ(events, QStringList{QStringLiteral("MailFontOptions=Arial 16")});
    EXPECT_EQ(Settings::MailDefFont::Size, 16);
    // The sink writes into a local list, so it is taken away before that list is destroyed.
    SetAnaliticsSink({});
}

// One control each: what the page shows for a stored value, and what OK
// stores after the user's change.
TEST_F(OptionsDialogTest, eachControlShowsItsSettingByItsRuleAndStoresTheUsersChange) {
    // A case runs in a fixed order: Before stores a value, Shown checks the controls, Change acts
    // as the user, and Stored checks the settings after OK. An empty Change tests what OK does by
    // itself.
    struct TCase {
        const char* Name;
        std::function<void()> Before;
        std::function<void(TOptionsDialog&)> Shown; // asserts
        std::function<void(TOptionsDialog&)> Change;
        std::function<void()> Stored; // asserts
    };
    // The number in a setting and the position in its list are often different things. Contact
    // type 1 is shown at index 0 and index 1 is stored as 0; a lock interval of 20 is shown at
    // index 2 and stored as 30, even without a change.
    const TCase cases[] = {
        {"proxy type", [] { UIValues::Proxy::Type = 3; },
         [](TOptionsDialog& d) {
             // Type 0 means no proxy and belongs to the check box, so the list starts at type 1
             // and type 3 has index 2.
             EXPECT_TRUE(d.Control<QCheckBox>("ProxyCB")->isChecked());
             EXPECT_EQ(d.Control<QComboBox>("ProxyTypeCB")->currentIndex(), 2);
         },
         [](TOptionsDialog& d) { d.Control<QCheckBox>("ProxyCB")->setChecked(false); },
         [] { EXPECT_EQ(UIValues::Proxy::Type.Get(), 0); }},
        {"mark read", [] { Settings::Mail::MarkReadAfter = -1; },
         [](TOptionsDialog& d) { EXPECT_FALSE(d.Control<QCheckBox>("MailMarkReadCB")->isChecked()); },
         [](TOptionsDialog& d) {
             d.Control<QCheckBox>("MailMarkReadCB")->setChecked(true);
             d.Control<QSpinBox>("MailMarkReadUD")->setValue(7);
         },
         [] { EXPECT_EQ(Settings::Mail::MarkReadAfter, 7); }},
        {"clipboard clearing", [] { Settings::Passwords::ClearCBSecondsAfter = 0; },
         [](TOptionsDialog& d) {
             // The stored 0 means off, but the spin box offers 60 instead. Ticking the box alone
             // is then enough to store a useful value.
             EXPECT_FALSE(d.Control<QCheckBox>("PassClearCBCB")->isChecked());
             EXPECT_EQ(d.Control<QSpinBox>("PassClearCBUD")->value(), 60);
         },
         [](TOptionsDialog& d) { d.Control<QCheckBox>("PassClearCBCB")->setChecked(true); },
         [] { EXPECT_EQ(Settings::Passwords::ClearCBSecondsAfter, 60); }},
        {"trash cleaning", [] { Settings::Trash::DeleteDays = 0; },
         [](TOptionsDialog& d) {
             // 0 days does not mean off here: cleaning is on and the choice is to empty the trash.
             // A number above 0 belongs to the other choice, the purge after some days.
             EXPECT_TRUE(d.Control<QCheckBox>("CleaningCB")->isChecked());
             EXPECT_TRUE(d.Control<QRadioButton>("EmptyTrashRB")->isChecked());
         },
         [](TOptionsDialog& d) {
             d.Control<QRadioButton>("AutoPurgeRB")->setChecked(true);
             d.Control<QSpinBox>("AutoPurgeUD")->setValue(14);
         },
         [] { EXPECT_EQ(Settings::Trash::DeleteDays, 14); }},
        {"trash off", [] { Settings::Trash::Enabled = true; },
         [](TOptionsDialog& d) { EXPECT_FALSE(d.Control<QCheckBox>("TrashDisabledCB")->isChecked()); },
         [](TOptionsDialog& d) { d.Control<QCheckBox>("TrashDisabledCB")->setChecked(true); },
         [] { EXPECT_FALSE(Settings::Trash::Enabled); }},
        {"view options list", [] { Settings::ToDos::ViewOptionsList = 1; },
         [](TOptionsDialog& d) { EXPECT_FALSE(d.Control<QCheckBox>("ToDosViewOptionsListCB")->isChecked()); },
         [](TOptionsDialog& d) { d.Control<QCheckBox>("ToDosViewOptionsListCB")->setChecked(true); },
         [] { EXPECT_EQ(Settings::ToDos::ViewOptionsList, 0); }},
        {"parent completion", [] { Settings::ToDos::CalcParentCompletion = -1; },
         [](TOptionsDialog& d) { EXPECT_FALSE(d.Control<QCheckBox>("ToDosCalcParentCompletionCB")->isChecked()); },
         [](TOptionsDialog&) {},
         [] { EXPECT_EQ(Settings::ToDos::CalcParentCompletion, -1); }},
        {"part items", [] { Settings::Tasks::DontAskForPartItems = -1; },
         [](TOptionsDialog& d) { EXPECT_EQ(d.Control<QComboBox>("TasksPartItemsCB")->currentIndex(), 2); },
         [](TOptionsDialog& d) { d.Control<QComboBox>("TasksPartItemsCB")->setCurrentIndex(1); },
         [] { EXPECT_EQ(Settings::Tasks::DontAskForPartItems, 1); }},
        {"work days", [] { Settings::Tasks::WorkDays = 31; },
         [](TOptionsDialog& d) {
             // The days are bits: 31 is bits 0 to 4, so box 1 is on and box 6, bit 5, is off.
             // Clearing bit 0 and setting bit 5 gives 62, the 30 | 32 below.
             EXPECT_TRUE(d.Control<QCheckBox>("CheckBox1")->isChecked());
             EXPECT_FALSE(d.Control<QCheckBox>("CheckBox6")->isChecked());
         },
         [](TOptionsDialog& d) {
             d.Control<QCheckBox>("CheckBox1")->setChecked(false);
             d.Control<QCheckBox>("CheckBox6")->setChecked(true);
         },
         [] { EXPECT_EQ(Settings::Tasks::WorkDays, 30 | 32); }},
        {"lock interval", [] { Settings::Lock::Interval = 20; },
         [](TOptionsDialog& d) { EXPECT_EQ(d.Control<QComboBox>("LockIntervalCB")->currentIndex(), 2); },
         [](TOptionsDialog&) {},
         [] { EXPECT_EQ(Settings::Lock::Interval, 30); }},
        {"lock masks", [] { Settings::Lock::Modules = 1 << miNotes; },
         [](TOptionsDialog& d) {
             auto* list = d.Control<QListWidget>("LockModulesCBL");
             // The rows are matched by the module number in their data and not by their position,
             // since the order of the modules can be changed.
             for (int i = 0; i < list->count(); ++i)
                 EXPECT_EQ(list->item(i)->checkState() == Qt::Checked,
                           list->item(i)->data(Qt::UserRole).toInt() == miNotes);
         },
         [](TOptionsDialog& d) {
             // The data password rule of a tick has tests of its own; here
             // only the mask is stored.
             auto* list = d.Control<QListWidget>("LockModulesCBL");
             const QSignalBlocker blocker(list);
             for (int i = 0; i < list->count(); ++i)
                 if (list->item(i)->data(Qt::UserRole).toInt() == miMail) list->item(i)->setCheckState(Qt::Checked);
         },
         [] { EXPECT_EQ(Settings::Lock::Modules & 0xFF, (1 << miNotes) | (1 << miMail)); }},
        {"private items of some modules", [] { HidePrivateInModule[miNotes] = true; },
         [](TOptionsDialog& d) {
             // The one box stands for the flags of all modules, so a mixed state shows as partly
             // checked. Left like that, OK keeps the single flags; a clear choice sets them all.
             EXPECT_EQ(d.Control<QCheckBox>("ShowPrivateCB")->checkState(), Qt::PartiallyChecked);
         },
         [](TOptionsDialog&) {},
         [] {
             EXPECT_TRUE(HidePrivateInModule[miNotes]);
             EXPECT_FALSE(HidePrivateInModule[miContacts]);
         }},
        {"private items hidden everywhere", [] { HidePrivateInModule[miNotes] = true; },
         [](TOptionsDialog&) {},
         [](TOptionsDialog& d) { d.Control<QCheckBox>("ShowPrivateCB")->setCheckState(Qt::Unchecked); },
         [] {
             for (int m = 0; m < ModuleCount; ++m) EXPECT_TRUE(HidePrivateInModule[m]) << m;
         }},
        {"font size that is no number", [] { Settings::Layout::FontSize = 11; },
         [](TOptionsDialog& d) { EXPECT_EQ(d.Control<QComboBox>("FontSizeCB")->currentText(), "11"); },
         [](TOptionsDialog& d) { d.Control<QComboBox>("FontSizeCB")->setEditText("large"); },
         [] { EXPECT_EQ(Settings::Layout::FontSize, 11); }},
        {"start module", [] { Settings::Options::StartModule = -1; },
         [](TOptionsDialog& d) { EXPECT_TRUE(d.Control<QRadioButton>("StartLastRB")->isChecked()); },
         [](TOptionsDialog& d) {
             d.Control<QRadioButton>("StartModuleRB")->setChecked(true);
             auto* combo = d.Control<QComboBox>("StartModuleCB");
             // The entry is looked up by module number, because its row in the list need not be
             // the same number.
             combo->setCurrentIndex(combo->findData(int(miNotes)));
         },
         [] { EXPECT_EQ(Settings::Options::StartModule, int(miNotes)); }},
        {"quick actions", [] { Settings::Mail::QAActions = QStringLiteral("506"); },
         [](TOptionsDialog& d) {
             // One digit stands for one button, so "506" is action 5, then 0, then 6. Changing the
             // second button to action 2 gives "526" and leaves its neighbours alone.
             EXPECT_EQ(d.Control<QComboBox>("MailAction1CB")->currentData().toInt(), 5);
             EXPECT_EQ(d.Control<QComboBox>("MailAction2CB")->currentData().toInt(), 0);
         },
         [](TOptionsDialog& d) {
             auto* combo = d.Control<QComboBox>("MailAction2CB");
             combo->setCurrentIndex(combo->findData(2));
         },
         [] { EXPECT_EQ(Settings::Mail::QAActions.Get(), QStringLiteral("526")); }},
        {"contact display type", [] { Settings::Mail::ContactsShowType2 = 1; },
         [](TOptionsDialog& d) { EXPECT_EQ(d.Control<QComboBox>("MailContTypeCB")->currentIndex(), 0); },
         [](TOptionsDialog& d) { d.Control<QComboBox>("MailContTypeCB")->setCurrentIndex(1); },
         [] { EXPECT_EQ(Settings::Mail::ContactsShowType2, 0); }},
        {"spelling bits", [] { Settings::Options::SpellCheckModules = 0x7FFF; },
         [](TOptionsDialog& d) { EXPECT_TRUE(d.Control<QCheckBox>("SpChMailsCB")->isChecked()); },
         [](TOptionsDialog& d) { d.Control<QCheckBox>("SpChMailsCB")->setChecked(false); },
         [] { EXPECT_EQ(Settings::Options::SpellCheckModules, 0x7FFF & ~128); }},
        {"backup targets", [] {
             // For both targets -1 means off. The folder type list then falls back to its first
             // entry, while the service list shows the stored number 2 directly.
             UIValues::Backup::FolderType = -1;
             Settings::Backup::OnlineType = 2;
         },
         [](TOptionsDialog& d) {
             EXPECT_FALSE(d.Control<QCheckBox>("BackupFolderCB")->isChecked());
             EXPECT_EQ(d.Control<QComboBox>("BackupFolderTypeCB")->currentIndex(), 0);
             EXPECT_EQ(d.Control<QComboBox>("BackupServiceCB")->currentIndex(), 2);
         },
         [](TOptionsDialog& d) {
             d.Control<QCheckBox>("BackupFolderCB")->setChecked(true);
             d.Control<QComboBox>("BackupFolderTypeCB")->setCurrentIndex(1);
             d.Control<QCheckBox>("BackupOnlineCB")->setChecked(false);
         },
         [] {
             EXPECT_EQ(UIValues::Backup::FolderType.Get(), 1);
             EXPECT_EQ(Settings::Backup::OnlineType, -1);
         }},
    };
    for (const TCase& c : cases) {
        // Each case starts from the defaults, otherwise the OK of one case would decide what the
        // next one shows. The private flags are an array outside the settings and are cleared
        // separately.
        ResetSettingsForTesting();
        for (int m = 0; m < ModuleCount; ++m) HidePrivateInModule[m] = false;
        c.Before();
        TOptionsDialog dialog;
        dialog.FormShow();
        {
            // The checks sit in lambdas of the table, so without this trace a failure would not
            // say which case it belongs to.
            SCOPED_TRACE(c.Name);
            c.Shown(dialog);
            c.Change(dialog);
            EXPECT_TRUE(dialog.OKBtnClick());
            c.Stored();
        }
    }
}

TEST_F(OptionsDialogTest, thePreviousVersionsButtonIsShownWithADatabaseAndEnabledOnlyWithStoredVersions) {
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* button = dialog.Control<QPushButton>("PrevVerDelBtn");
    // isHidden is asked and not isVisible, because the dialog is never shown here and isVisible
    // would be false for all its controls.
    EXPECT_FALSE(button->isHidden());
    EXPECT_FALSE(button->isEnabled()); // a fresh database keeps no versions
}

TEST_F(OptionsDialogTest, withoutADatabaseTheDatabaseControlsAreOffAndOKTouchesNoDatabase) {
    // Set before the dialog is made. Program remains open, but the dialog must not find a
    // connection through the global.
    SetMainDatabase(nullptr);
    TOptionsDialog dialog;
    dialog.FormShow();
    EXPECT_EQ(dialog.DB(), nullptr);
    EXPECT_FALSE(dialog.FThreadParams);
    // Two ways are in use without a database: choices that need one are disabled, while the
    // buttons for stored data are hidden.
    EXPECT_FALSE(dialog.Control<QComboBox>("TasksDefCalendarCB")->isEnabled());
    EXPECT_FALSE(dialog.Control<QComboBox>("ToDosDefListCB")->isEnabled());
    EXPECT_TRUE(dialog.Control<QPushButton>("PrevVerDelBtn")->isHidden());
    EXPECT_TRUE(dialog.Control<QPushButton>("SpamResetBtn")->isHidden());
    EXPECT_FALSE(dialog.Control<QPushButton>("MailDefClientCheckBtn")->isEnabled());
    // A setting outside the database has to be stored all the same, which shows that OK does its
    // work and does not just return early.
    dialog.Control<QCheckBox>("MinimizeCB")->setChecked(true);
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_TRUE(Settings::Options::MinimizeToTray);
    EXPECT_FALSE(dialog.FThreadsUpdate);
}

TEST_F(OptionsDialogTest, aDisabledPageAndAProfileWithInvalidInputKeepTheFocus) {
    const qint32 google = AddProfile(stGoogle, QStringLiteral("Google"));
    bool valid = false;
    // The hook reads a local flag by reference, so the same dialog can be switched from refusing
    // to accepting further down.
    OptionsPageHooks().StoreSyncParams = [&](TOptionsDialog&) { return valid; };
    QStringList shownProfiles;
    OptionsPageHooks().ShowSyncParams = [&](TOptionsDialog&, TThreadParam& P) { shownProfiles << P.Name(); };
    TOptionsDialog dialog;
    dialog.FormShow();
    // Disabling the page does not change the tree by itself. UpdateButtons carries the state over
    // and greys the node.
    dialog.Page(QStringLiteral("ProxyTS"))->setEnabled(false);
    dialog.UpdateButtons();
    QTreeWidgetItem* proxy = dialog.FindPageNode(QStringLiteral("ProxyTS"));
    EXPECT_EQ(proxy->foreground(0).color(), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(dialog.FocusNode(proxy));
    EXPECT_EQ(dialog.NodePageName(dialog.ContentsVT->currentItem()), QStringLiteral("GeneralTS"));
    ASSERT_TRUE(dialog.FocusNode(dialog.FindProfileNode(google)));
    EXPECT_EQ(shownProfiles, QStringList{QStringLiteral("Google")});
    // Leaving a profile stores its input first. As long as the hook refuses, the dialog stays on
    // the profile so that the wrong input can be corrected.
    EXPECT_FALSE(dialog.FocusNode(dialog.FindPageNode(QStringLiteral("ModulesTS"))));
    EXPECT_EQ(dialog.CurrentPage()->objectName(), QStringLiteral("SyncTS"));
    valid = true;
    EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode(QStringLiteral("ModulesTS"))));
    EXPECT_EQ(dialog.CurrentPage()->objectName(), QStringLiteral("ModulesTS"));
}

TEST_F(OptionsDialogTest, applyReloadsTheViewsEvenAfterARefusalAndTheDialogAnswersWhetherItStored) {
    int reloads = 0;
    SetUpdateActiveFormDataHook([&] { ++reloads; });
    vexatest::TSyncShellFake sync;
    OptionsPageHooks().StoreSyncParams = [](TOptionsDialog&) { return false; };
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        // Called directly, because the button itself is off until something has changed and a
        // click on it would do nothing.
        dialog.ApplyBtnClick();
        EXPECT_EQ(reloads, 1);
        EXPECT_FALSE(dialog.FChanged);
    }
    OptionsPageHooks().StoreSyncParams = {};
    // Apply then Cancel: stored, so true, but no schedule reload.
    bool reopen = true;
    // The helper has to be set up before the dialog opens, since ShowOptionsDialog does not return
    // until the dialog is closed.
    vexauitest::Once<TOptionsDialog>([](TOptionsDialog* d) {
        d->ApplyBtn->click(); // off until something changed
        EXPECT_FALSE(d->FChanged);
        d->Control<QCheckBox>("MinimizeCB")->toggle();
        EXPECT_TRUE(d->ApplyBtn->isEnabled());
        d->ApplyBtn->click();
        EXPECT_FALSE(d->ApplyBtn->isEnabled());
        d->CancelBtn->click();
    });
    // Cancel closed the dialog, but Apply had stored before, so the answer is true. The variable
    // went in as true, which proves that the call sets it to false.
    EXPECT_TRUE(ShowOptionsDialog(QString(), reopen));
    EXPECT_FALSE(reopen);
    EXPECT_EQ(sync.Calls.count(QStringLiteral("ReloadSyncSchedule")), 0);
    // OK reloads the schedule after the profiles were stored.
    vexauitest::Once<TOptionsDialog>([](TOptionsDialog* d) { d->OKBtn->click(); });
    EXPECT_TRUE(ShowOptionsDialog(QStringLiteral("ProxyTS"), reopen));
    // The count covers the whole test, so 1 means that this OK reloaded the schedule and the Apply
    // before it did not.
    EXPECT_EQ(sync.Calls.count(QStringLiteral("ReloadSyncSchedule")), 1);
    EXPECT_EQ(LastOptionsPage(), QStringLiteral("ProxyTS"));
    // Cancel alone: nothing stored.
    vexauitest::Once<TOptionsDialog>([](TOptionsDialog* d) { d->CancelBtn->click(); });
    EXPECT_FALSE(ShowOptionsDialog(QString(), reopen));
    SetUpdateActiveFormDataHook({});
}

TEST_F(OptionsDialogTest, theWeatherListSkipsBrokenHistoryLinesAndOKPutsANewPlaceOnTop) {
    SetLangTexts({{8214, QStringLiteral("Current location")}});
    // Three lines of history: a good one, one without a separator and one with the latitude only.
    // The list shows just the first, and the current location is added after it.
    Settings::Tasks::WeatherLocHistory =
        QStringList{QStringLiteral("Bergen=60.39;5.32"), QStringLiteral("no separator"), QStringLiteral("Oslo=59.9")};
    Settings::Tasks::WeatherCurrLocation = QStringLiteral("Here");
    Settings::Tasks::WeatherLocation = QStringLiteral("0");
    Settings::Tasks::WeatherExpires = 5;
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* combo = dialog.Control<QComboBox>("WeatherLocationCB");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"Bergen", "Current location (Here)"}));
    EXPECT_FALSE(dialog.Control<QCheckBox>("WeatherCB")->isChecked()); // no place chosen
    // The found place is set directly, as a search would leave it, so the test needs no network.
    dialog.FWeatherDescr = QStringLiteral("Tromsø");
    dialog.FWeatherLat = 69.65;
    dialog.FWeatherLng = 18.96;
    dialog.Control<QCheckBox>("WeatherCB")->setChecked(true);
    dialog.Control<QCheckBox>("WeatherLocalUSCB")->setChecked(true);
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_TRUE(Settings::Tasks::WeatherEnabled);
    EXPECT_EQ(Settings::Tasks::WeatherLocation.Get(), QStringLiteral("Tromsø"));
    EXPECT_EQ(Settings::Tasks::WeatherLocalProviders.Get(), QStringLiteral("US "));
    // A new place sets the stored 5 back to 0.
    EXPECT_EQ(Settings::Tasks::WeatherExpires, 0);
    // The new place comes first, and the two broken lines are gone because the list is written
    // from the entries that could be read.
    EXPECT_EQ(Settings::Tasks::WeatherLocHistory.Get(),
              (QStringList{QStringLiteral("Tromsø=69.65;18.96"), QStringLiteral("Bergen=60.39;5.32")}));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Tromsø"));
}

TEST_F(OptionsDialogTest, aBrokenModuleOrderShowsTheDefaultOrder) {
    // Names only four of the modules. Showing it as it is would leave rows out, so the dialog
    // falls back to the full default order.
    DecodeModulesOrder(QStringLiteral("0512"));
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* list = dialog.Control<QListWidget>("ModulesCBL");
    QString order;
    for (int i = 0; i < list->count(); ++i) order += QString::number(list->item(i)->data(Qt::UserRole).toInt());
    EXPECT_EQ(order, QString::fromLatin1(DefaultModulesOrder));
}

TEST_F(OptionsDialogTest, theKeywordButtonEditsAWorkingCopyThatOKMakesTheProgramsList) {
    Settings::Mail::MailAttachmentsKeywords = QStringList{QStringLiteral("file"), QStringLiteral("attach")};
    TOptionsDialog dialog;
    dialog.FormShow();
    // The button opens the keyword dialog and waits for it, so the helper that fills it has to be
    // ready before the click.
    vexauitest::Once<TKeywordDialog>([](TKeywordDialog* d) {
        d->AddBtnClick();
        // A new keyword is added as the last row, so the last row is the one to name.
        d->KeywordSG->item(d->KeywordSG->count() - 1)->setText(QStringLiteral("CV"));
        d->OKBtn->click();
    });
    dialog.Control<QPushButton>("MailKeywordsBtn")->click();
    // The copy in the dialog has the new word while the setting does not have it yet. Cancel could
    // still drop it, as the setting changes only with OK.
    EXPECT_EQ(dialog.FMailAttKeywords, (QStringList{"file", "attach", "CV"}));
    EXPECT_EQ(Settings::Mail::MailAttachmentsKeywords.Get(), (QStringList{"file", "attach"}));
    EXPECT_TRUE(dialog.ApplyBtn->isEnabled());
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_EQ(Settings::Mail::MailAttachmentsKeywords.Get(), (QStringList{"file", "attach", "CV"}));
}

TEST_F(OptionsDialogTest, singleCopyTakesTheProgramsLockAndUncheckingReleasesIt) {
    // The lock belongs to the whole process. If something held it already, the checks below would
    // prove nothing, so the test stops here.
    ASSERT_FALSE(SingleCopyMutex.Held());
    TOptionsDialog dialog;
    dialog.FormShow();
    dialog.Control<QCheckBox>("SingleCopyCB")->setChecked(true);
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_TRUE(Settings::Options::SingleCopy);
    EXPECT_TRUE(SingleCopyMutex.Held());
    // The second OK gives the lock back, which also keeps it from staying taken for the tests that
    // follow.
    dialog.Control<QCheckBox>("SingleCopyCB")->setChecked(false);
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_FALSE(Settings::Options::SingleCopy);
    EXPECT_FALSE(SingleCopyMutex.Held());
}

TEST_F(OptionsDialogTest, theLeftPanelTakesTheColoursOfTheTheme) {
    struct TCase {
        int Theme;
        QColor Panel;
        bool HorizontalLine;
    };
    for (const TCase& c : {TCase{0, QColor(0xFA, 0xFA, 0xFA), true}, TCase{1, QColor(0x26, 0x26, 0x26), false}}) {
        Settings::Options::Theme = c.Theme;
        TOptionsDialog dialog;
        // FormShow is not called, so the colours have to come from the constructor. The theme is
        // therefore set before the dialog is made.
        EXPECT_EQ(dialog.LeftPan->palette().color(QPalette::Window), c.Panel) << c.Theme;
        EXPECT_EQ(!dialog.findChild<QFrame*>(QStringLiteral("HorzLine"))->isHidden(), c.HorizontalLine) << c.Theme;
        EXPECT_EQ(dialog.LeftPan->width(), ScaleByDPI(217));
    }
}

TEST_F(OptionsDialogTest, aReminderLeadTimeThatIsNotListedIsAppendedAndKept) {
    Settings::Tasks::DefaultReminderMinutesBefore = 37;
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* combo = dialog.Control<QComboBox>("TasksDefReminderCB");
    // The added entry goes in front of the last one, which stays the entry for a custom time. Its
    // data is in seconds, so 37 minutes are 2220.
    EXPECT_EQ(combo->currentIndex(), combo->count() - 2); // before the custom entry
    EXPECT_EQ(combo->currentData().toLongLong(), 37 * 60);
    // No answer is prepared. An unchanged lead time must not lead to a question, and a call would
    // be recorded here.
    TPromptAnswerer answers;
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_TRUE(answers.Calls().isEmpty()); // unchanged: no question
    EXPECT_EQ(Settings::Tasks::DefaultReminderMinutesBefore, 37);
    combo->setCurrentIndex(0);
    // The answer has to be ready before OK, which asks while it runs. The first entry of the list
    // is then stored as -1.
    answers.AnswerButton(IDNO);
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_EQ(Settings::Tasks::DefaultReminderMinutesBefore, -1);
}

TEST_F(OptionsDialogTest, theTranslationListsNameTheLanguagesSortedAndTheInterfaceLanguageStoresAsEmpty) {
    Settings::Mail::TranslationNever = QStringLiteral("fr,xx-unknown,de");
    // Empty stands for the language of the interface, and the list shows that language as chosen.
    UIValues::Mail::TranslationLanguage = QString();
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* combo = dialog.Control<QComboBox>("MailTransLangCB");
    ASSERT_GT(combo->count(), 2);
    for (int i = 1; i < combo->count(); ++i) EXPECT_LE(combo->itemText(i - 1), combo->itemText(i));
    const QString ui = LanguageOfUIFile(Settings::Options::LanguageFile.Get());
    EXPECT_EQ(combo->currentData().toString(), ui);
    auto* never = dialog.Control<QListWidget>("MailTransNeverLB");
    ASSERT_EQ(never->count(), 2); // the unknown code is dropped
    EXPECT_LE(never->item(0)->text(), never->item(1)->text());
    EXPECT_TRUE(dialog.OKBtnClick());
    // Choosing the interface language is stored as empty and not as its code, so the setting goes
    // on following the interface when that changes.
    EXPECT_TRUE(UIValues::Mail::TranslationLanguage.Get().isEmpty());
    const QStringList codes = Settings::Mail::TranslationNever.Get().split(u',');
    // Compared as sets, because the list is sorted by the names of the languages and may give the
    // codes back in another order.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()), (QSet<QString>{"fr", "de"}));
    combo->setCurrentIndex(combo->findData(QStringLiteral("de")));
    EXPECT_TRUE(dialog.OKBtnClick());
    EXPECT_EQ(UIValues::Mail::TranslationLanguage.Get(), QStringLiteral("de"));
}

TEST_F(OptionsDialogTest, theShortcutTreeLeavesOutTheCommandsOfSwitchedOffModules) {
    // Collects the command numbers of a dialog's shortcut tree. The upper 16 bits of a node's data
    // are the index into the table of default shortcuts, which gives the command.
    const auto commands = [](TOptionsDialog& Dialog) {
        QList<int> out;
        const std::vector<TDefaultShortCut> table = DefaultShortCuts();
        for (QTreeWidgetItemIterator it(Dialog.Control<QTreeWidget>("ShortCutsVT")); *it; ++it)
            out << table[(*it)->data(0, Qt::UserRole).toUInt() >> 16].Command;
        return out;
    };
    TOptionsDialog all;
    all.FormShow();
    EXPECT_TRUE(commands(all).contains(101)); // a calendar command
    // Switched off after the first dialog was filled, so a second one is needed to see the effect.
    ModuleEnabled[miCalendar] = false;
    TOptionsDialog without;
    without.FormShow();
    EXPECT_FALSE(commands(without).contains(101));
    EXPECT_TRUE(commands(without).contains(100)); // of no module
}

TEST_F(OptionsDialogTest, withoutSystemNoticesTheProgramsGroupStandsAloneAtSeventyPixels) {
    TOptionsDialog dialog;
    dialog.FormShow();
    EXPECT_TRUE(dialog.Control<QWidget>("MailNotifSysPan")->isHidden());
    EXPECT_EQ(dialog.Control<QWidget>("MailNotifVexaPan")->height(), ScaleByDPI(70));
    // Provides system notices from here to the end of the test. The first dialog was filled
    // without them, so a new one is made to show the panel.
    vexatest::TDesktopNoticesShellFake notices;
    TOptionsDialog shown;
    shown.FormShow();
    EXPECT_FALSE(shown.Control<QWidget>("MailNotifSysPan")->isHidden());
    // The choice between single and combined notices makes sense only with notices on, so it is
    // disabled with the box. As the panel is shown this time, OK does store the value.
    shown.Control<QCheckBox>("MailShowToastsCB")->setChecked(false);
    EXPECT_FALSE(shown.Control<QWidget>("MailShowIndividualRB")->isEnabled());
    EXPECT_TRUE(shown.OKBtnClick());
    EXPECT_FALSE(Settings::Mail::ShowToasts);
}

} // namespace
